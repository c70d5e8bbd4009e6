# Image codecs: libjpeg-turbo (DCT-scaled decoding), libpng, libtiff, giflib,
# libwebp (with its demuxer for animations); BMP, ICO/CUR, TGA, PNM, PCX, PSD and HCK are our own readers.
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(TIFF REQUIRED)
find_package(GIF REQUIRED)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
orlenza_module_link(images orlenza_raster orlenza_base ZLIB::ZLIB JPEG::JPEG PNG::PNG TIFF::TIFF GIF::GIF
                    PkgConfig::WEBP Threads::Threads)
