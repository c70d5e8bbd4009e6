# base: the foundation; links no other module.
orlenza_module_link(base PkgConfig::PUGIXML Threads::Threads)
