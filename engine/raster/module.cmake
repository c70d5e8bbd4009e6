orlenza_module_link(raster Threads::Threads)
