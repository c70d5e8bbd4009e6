# The Debian package (./orlenza.sh package, or cpack -G DEB in the build):
# what `cmake --install` puts under /usr. The libraries it links are declared
# by dpkg-shlibdeps from the executables themselves; what no executable links
# but the program needs at run time is listed by hand: the fonts the
# templates and text effects are drawn with, and (recommended) the colour
# profiles of the CMYK proof. The desktop's caches of file types, menu
# entries and icons are refreshed by those packages' own triggers.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orlenza)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orlenza")
set(CPACK_PACKAGE_CONTACT "Orlenza developers <developers@orlenza.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photo page composer")
set(CPACK_PACKAGE_DESCRIPTION
    "Compose photo pages: pick a paper format, place photos on pages, decorate them with frames, masks,\nbackgrounds, cliparts and text effects from the content library, then print the pages or export them\nas JPEG, PNG or PDF. Includes orlenza-cli, the command-line interface.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "icc-profiles-free, fonts-liberation2")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
