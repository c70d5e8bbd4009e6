orlenza_module_link(core orlenza_raster orlenza_images PkgConfig::PUGIXML ZLIB::ZLIB)
