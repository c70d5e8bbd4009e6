# Metafiles: libuemf gives the record layouts and the per-record safety
# checks; the player draws with raster and text.
find_library(UEMF_LIBRARY uemf REQUIRED)
find_path(UEMF_INCLUDE_DIR uemf.h REQUIRED)
orlenza_module_link(metafile orlenza_text ${UEMF_LIBRARY})
target_include_directories(orlenza_metafile SYSTEM PRIVATE ${UEMF_INCLUDE_DIR})
