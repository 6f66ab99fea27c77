# SPDX-License-Identifier: MIT
# The reader for the web browser: with the Emscripten toolchain (the `web`
# preset) the reader library, the host layer and the browser backend become
# korvex-web.js and korvex-web.wasm, laid out with the page in
# ${CMAKE_BINARY_DIR}/site. The archives of an issue come from a native
# build (korvex-pack build; korvex-pack site puts page and issue together).

# The generators run under node at build time and read their sources from
# the host's files.
foreach(_gen gen_menu gen_screens gen_font)
  if(TARGET ${_gen})
    target_link_options(${_gen} PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1)
  endif()
endforeach()

# korvex-web.js and korvex-web.wasm: the module factory createKorvex().
add_executable(korvex-web ${CMAKE_SOURCE_DIR}/src/front/run_web.cpp
                          ${CMAKE_SOURCE_DIR}/src/front/web_view.cpp
                          ${CMAKE_SOURCE_DIR}/src/front/position.cpp
                          ${CMAKE_SOURCE_DIR}/src/front/find.cpp
                          ${CMAKE_SOURCE_DIR}/src/backends/web/browser_page.cpp)
target_link_libraries(korvex-web PRIVATE korvex_web korvex_headless korvex_warnings)
set_target_properties(korvex-web PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site)
target_link_options(korvex-web PRIVATE
  -sASYNCIFY -sALLOW_MEMORY_GROWTH -sENVIRONMENT=web -sMODULARIZE -sEXPORT_NAME=createKorvex
  -sEXPORTED_FUNCTIONS=_korvex_add_file,_korvex_run,_korvex_open,_korvex_check,_korvex_position,_korvex_find,_korvex_message,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=ccall -sINCOMING_MODULE_JS_API=korvexPage,locateFile,print,printErr
  -sFILESYSTEM=0 -sTOTAL_STACK=1048576 -sMALLOC=emmalloc -sSUPPORT_LONGJMP=0 -sTEXTDECODER=2)

# The page beside them, copied whenever it changes.
set(_page_outputs "")
foreach(_page_file index.html korvex-page.js korvex-zip.js korvex-shelf.js)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/site/${_page_file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${_page_file} ${CMAKE_BINARY_DIR}/site/${_page_file}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/${_page_file}
    VERBATIM)
  list(APPEND _page_outputs ${CMAKE_BINARY_DIR}/site/${_page_file})
endforeach()
add_custom_target(korvex-web-page ALL DEPENDS ${_page_outputs})

# The reference decoder is compiled too, though not linked, so that wasm32's
# narrowing warnings reach it as they reach the decruncher.
file(GLOB _oracle_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/oracle/*.cpp)
add_library(korvex_oracle_wasm32 OBJECT ${_oracle_sources})
target_link_libraries(korvex_oracle_wasm32 PRIVATE korvex_reader korvex_warnings)
