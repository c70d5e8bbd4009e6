# Colour-managed proofing (the CMYK proof effect): Little CMS 2.
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
orlenza_module_link(effects orlenza_core PkgConfig::LCMS2)
