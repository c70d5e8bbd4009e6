orlenza_module_link(core orlenza_raster PkgConfig::PUGIXML ZLIB::ZLIB)
