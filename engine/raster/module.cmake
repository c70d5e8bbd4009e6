orlenza_module_link(raster orlenza_base Threads::Threads)
