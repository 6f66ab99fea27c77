# SPDX-License-Identifier: MIT
# The Debian package, made by CPack from the install rules (cmake/install.cmake):
#   cpack -G DEB --config <build>/CPackConfig.cmake
# Its dependencies come from the binaries' shared libraries (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Korvex developers")
set(CPACK_PACKAGE_CONTACT "The Korvex developers <korvex@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "disk magazine reader for the VGA screen, with its authoring toolkit")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Korvex is a 1990s disk magazine for the VGA PC, rebuilt: korvex reads an\n"
  "issue exactly as it looked and moved on the VGA screen (a menu of article\n"
  "titles on a packed backdrop picture, a section strip that slides in, the\n"
  "articles page by page, with the period program's fades and timing, in\n"
  "640x400 pixels and sixteen colours).\n"
  "\n"
  "The reader runs in a window (SDL2); in a terminal, as text in colours or as\n"
  "sixel or kitty pixels; headless, on virtual time with a key script, for\n"
  "screenshots, recordings and automation; and in a web browser, compiled to\n"
  "WebAssembly, on a static site that korvex-pack site makes.\n"
  "\n"
  "The package holds the reader (korvex), the authoring toolkit (korvex-pack),\n"
  "which builds an issue's archive files from a folder of plain texts and PNG\n"
  "pictures and takes them apart again, the reader's web page, and a sample\n"
  "issue with its own articles and art.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The install tree and the package, as a user gets them (tests/package).
if(KORVEX_BUILD_TESTS)
  foreach(_mode install deb)
    add_test(NAME package.${_mode}
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/package_test.sh ${_mode} ${CMAKE_BINARY_DIR})
    # (The install rules write the desktop entry into the build tree: one install at a time.)
    set_tests_properties(package.${_mode} PROPERTIES LABELS package SKIP_RETURN_CODE 77 TIMEOUT 300
                         RESOURCE_LOCK korvex_install)
  endforeach()
endif()
