# Fonts: fontconfig finds the faces, FreeType reads their outlines, FriBidi
# reorders right-to-left text.
pkg_check_modules(FONTLIBS REQUIRED IMPORTED_TARGET freetype2 fontconfig fribidi)
orlenza_module_link(text orlenza_shapes PkgConfig::FONTLIBS)
