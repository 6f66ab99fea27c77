# SPDX-License-Identifier: MIT
# What `cmake --install` puts where (GNU layout), and the files made for it:
#   bin/korvex, bin/korvex-pack
#   share/korvex/                     the sample issue and its KORVEX.NFO
#   share/applications/korvex.desktop opens the installed sample issue
#   share/icons/hicolor/NxN/apps/korvex.png  cut from the issue's backdrop
#   share/man/man1/korvex.1.gz, korvex-pack.1.gz
#   share/doc/korvex/                 README, LICENSE, copyright, docs/
#   share/korvex/web/                 the reader's web page (KORVEX_WEB_IN_PACKAGE,
#                                     or KORVEX_WEB_PAGE)
# The target `installed` builds these and nothing else (the release preset).
include(GNUInstallDirs)

set(KORVEX_INSTALL_SAMPLE_DIR ${CMAKE_INSTALL_DATADIR}/korvex)
# Where korvex looks for the sample issue: beside its binary first (a tree
# installed or unpacked anywhere), then where this build installs it.
file(RELATIVE_PATH KORVEX_SAMPLE_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/korvex)
target_compile_definitions(korvex_front PRIVATE
  KORVEX_SAMPLE_FROM_BIN="${KORVEX_SAMPLE_FROM_BIN}"
  KORVEX_SAMPLE_DIR="${CMAKE_INSTALL_FULL_DATADIR}/korvex")

# The icon in the theme's sizes and the window's icon, from the backdrop.
set(KORVEX_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(KORVEX_ICON_SIZES 32 64 128 256)
set(_icons "")
foreach(_size IN LISTS KORVEX_ICON_SIZES)
  list(APPEND _icons ${KORVEX_ICON_DIR}/korvex-${_size}.png)
endforeach()
add_executable(gen_icon ${CMAKE_SOURCE_DIR}/tools/gen/gen_icon.cpp)
target_link_libraries(gen_icon PRIVATE korvex_png korvex_warnings)
add_custom_command(
  OUTPUT ${_icons} ${KORVEX_ICON_DIR}/window_icon.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KORVEX_ICON_DIR}
  COMMAND gen_icon ${CMAKE_SOURCE_DIR}/magazine/art/backdrop.png ${KORVEX_ICON_DIR}
  DEPENDS gen_icon ${CMAKE_SOURCE_DIR}/magazine/art/backdrop.png
  COMMENT "Cutting the icon from the backdrop"
  VERBATIM)
add_custom_target(icons ALL DEPENDS ${_icons})
# korvex-pack site writes the icon as the page's favicon.
target_sources(korvex-pack PRIVATE ${KORVEX_ICON_DIR}/window_icon.cpp)
add_dependencies(korvex-pack icons)
if(TARGET korvex_window)
  target_sources(korvex_window PRIVATE ${KORVEX_ICON_DIR}/window_icon.cpp)
  add_dependencies(korvex_window icons)
  target_compile_definitions(korvex_window PRIVATE KORVEX_WINDOW_ICON=1)
endif()

# Man pages, compressed as Debian ships them (gzip -n: no name or time, so
# the same page gives the same bytes).
set(KORVEX_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(_pages "")
foreach(_page korvex.1 korvex-pack.1)
  add_custom_command(
    OUTPUT ${KORVEX_MAN_DIR}/${_page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KORVEX_MAN_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/man/${_page} ${KORVEX_MAN_DIR}/${_page}
    COMMAND gzip -9nf ${KORVEX_MAN_DIR}/${_page}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${_page}
    VERBATIM)
  list(APPEND _pages ${KORVEX_MAN_DIR}/${_page}.gz)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/dist/changelog.in ${KORVEX_MAN_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${KORVEX_MAN_DIR}/changelog.gz
  COMMAND gzip -9nkf ${KORVEX_MAN_DIR}/changelog
  DEPENDS ${KORVEX_MAN_DIR}/changelog
  VERBATIM)
add_custom_target(man ALL DEPENDS ${_pages} ${KORVEX_MAN_DIR}/changelog.gz)

install(TARGETS korvex korvex-pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The window front end, which korvex loads from the module folder beside its
# bin folder: private to korvex, in the architecture's library folder where
# there is one (lib/x86_64-linux-gnu/korvex: no folder ldconfig reads, so the
# package's scripts need not run it), else lib/korvex.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(KORVEX_MODULE_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/korvex)
else()
  set(KORVEX_MODULE_DIR lib/korvex)
endif()
target_compile_definitions(korvex PRIVATE KORVEX_MODULE_DIR_FROM_BIN="../${KORVEX_MODULE_DIR}")
if(TARGET korvex_window_module)
  install(TARGETS korvex_window_module LIBRARY DESTINATION ${KORVEX_MODULE_DIR})
endif()

if(TARGET magazine)
  install(FILES ${KORVEX_MAGAZINE_ARCHIVES} ${CMAKE_SOURCE_DIR}/magazine/KORVEX.NFO
          DESTINATION ${KORVEX_INSTALL_SAMPLE_DIR})
endif()

# The desktop entry names the sample issue where this install puts it: the
# prefix is known only at install time (--prefix, or the package's /usr).
install(CODE "
  set(KORVEX_INSTALLED_SAMPLE_DIR \"\${CMAKE_INSTALL_PREFIX}/${KORVEX_INSTALL_SAMPLE_DIR}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/dist/korvex.desktop.in\"
                 \"${CMAKE_BINARY_DIR}/dist/korvex.desktop\" @ONLY)
")
install(FILES ${CMAKE_BINARY_DIR}/dist/korvex.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

foreach(_size IN LISTS KORVEX_ICON_SIZES)
  install(FILES ${KORVEX_ICON_DIR}/korvex-${_size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps
          RENAME korvex.png)
endforeach()

install(FILES ${_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
              ${CMAKE_SOURCE_DIR}/dist/copyright ${KORVEX_MAN_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        PATTERN man EXCLUDE)

# The reader for the browser, so that an installed `korvex-pack site` has its
# page: with KORVEX_WEB_IN_PACKAGE (the release preset) and Emscripten at
# hand, the web preset is built into web/ of this build and its page
# installed in share/korvex/web.
# Or KORVEX_WEB_PAGE names the page of a web build made beside this one
# (its site/ folder), which is installed as it is: so the tests package
# their optimised build with the page the browser tests use, without
# building either again.
option(KORVEX_WEB_IN_PACKAGE "Build the reader for the browser and install its page" OFF)
set(KORVEX_WEB_PAGE "" CACHE PATH
    "Install the reader's web page from this folder, a web build's site/ (in place of KORVEX_WEB_IN_PACKAGE)")
set(KORVEX_WEB_PAGE_FILES index.html korvex-page.js korvex-web.js korvex-web.wasm korvex-find.js
    korvex-find.wasm korvex-zip.js korvex-shelf.js)
add_custom_target(installed)
add_dependencies(installed korvex korvex-pack icons man)
if(TARGET magazine)
  add_dependencies(installed magazine)
endif()
if(KORVEX_WEB_PAGE)
  set(_page "")
  foreach(_file IN LISTS KORVEX_WEB_PAGE_FILES)
    list(APPEND _page ${KORVEX_WEB_PAGE}/${_file})
  endforeach()
  install(FILES ${_page} DESTINATION ${KORVEX_INSTALL_SAMPLE_DIR}/web)
elseif(KORVEX_WEB_IN_PACKAGE)
  set(_emscripten_toolchain /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
  find_program(KORVEX_EMXX em++)
  if(KORVEX_EMXX AND EXISTS ${_emscripten_toolchain})
    set(_web ${CMAKE_BINARY_DIR}/web)
    set(_page "")
    foreach(_file IN LISTS KORVEX_WEB_PAGE_FILES)
      list(APPEND _page ${_web}/site/${_file})
    endforeach()
    include(ProcessorCount)
    ProcessorCount(_jobs)
    if(_jobs EQUAL 0)
      set(_jobs 4)
    endif()
    add_custom_target(web_site ALL
      COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
              ${CMAKE_COMMAND} --preset web -B ${_web} >/dev/null
      COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
              ${CMAKE_COMMAND} --build ${_web} --parallel ${_jobs}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      BYPRODUCTS ${_page}
      COMMENT "Building the reader for the browser (Emscripten) into ${_web}")
    add_dependencies(installed web_site)
    install(FILES ${_page} DESTINATION ${KORVEX_INSTALL_SAMPLE_DIR}/web)
    target_compile_definitions(korvex-pack PRIVATE KORVEX_BUILD_WEB_SITE_DIR="${_web}/site")
  else()
    message(STATUS "Emscripten (em++) not found: the reader's web page is not built or installed")
  endif()
endif()
