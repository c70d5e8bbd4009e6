# Project files compress the document archive with zlib.
orlenza_module_link(project orlenza_editing orlenza_metafile ZLIB::ZLIB)
