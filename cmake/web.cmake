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

# korvex-web.js and korvex-web.wasm: the module factory createKorvex(), the
# reader that the first frame waits for.
add_executable(korvex-web ${CMAKE_SOURCE_DIR}/src/front/run_web.cpp
                          ${CMAKE_SOURCE_DIR}/src/front/web_view.cpp
                          ${CMAKE_SOURCE_DIR}/src/front/position.cpp
                          ${CMAKE_SOURCE_DIR}/src/backends/web/browser_page.cpp)
target_link_libraries(korvex-web PRIVATE korvex_web korvex_headless korvex_warnings)
set_target_properties(korvex-web PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site)
set(_module_options -sALLOW_MEMORY_GROWTH -sENVIRONMENT=web -sMODULARIZE -sEXPORTED_RUNTIME_METHODS=ccall
  -sFILESYSTEM=0 -sTOTAL_STACK=1048576 -sMALLOC=emmalloc -sSUPPORT_LONGJMP=0 -sTEXTDECODER=2)
target_link_options(korvex-web PRIVATE ${_module_options} -sASYNCIFY -sEXPORT_NAME=createKorvex
  -sEXPORTED_FUNCTIONS=_korvex_add_file,_korvex_run,_korvex_open,_korvex_position,_malloc,_free
  -sINCOMING_MODULE_JS_API=korvexPage,locateFile,print,printErr)

# korvex-find.js and korvex-find.wasm: createKorvexFind(), the finder that
# checks positions, gives their keys and finds words over the whole issue.
# It never runs the magazine, so it needs no Asyncify; the page loads it
# only when an address names a position or the search field is used.
add_executable(korvex-find ${CMAKE_SOURCE_DIR}/src/front/find_web.cpp
                           ${CMAKE_SOURCE_DIR}/src/front/position.cpp
                           ${CMAKE_SOURCE_DIR}/src/front/find.cpp)
target_link_libraries(korvex-find PRIVATE korvex_headless korvex_warnings)
set_target_properties(korvex-find PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site)
target_link_options(korvex-find PRIVATE ${_module_options} -sEXPORT_NAME=createKorvexFind
  -sEXPORTED_FUNCTIONS=_korvex_add_file,_korvex_check,_korvex_keys,_korvex_find,_korvex_message,_malloc,_free
  -sINCOMING_MODULE_JS_API=instantiateWasm,print,printErr)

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

# Exceptions only where a run ends: the services that throw RunEnded and
# run_magazine, which catches it. The frames between are built without
# exceptions and so without a landing pad at each call (most of the
# module's size with Emscripten's exceptions); the throw passes through them
# all the same, only their destructors are skipped, and the logic keeps
# nothing to clean up on the way (platform.h).
set(_throwing ${CMAKE_SOURCE_DIR}/src/app/program.cpp ${CMAKE_SOURCE_DIR}/src/platform/pc.cpp
              ${CMAKE_SOURCE_DIR}/src/backends/web/web_host.cpp
              ${CMAKE_SOURCE_DIR}/src/backends/headless/headless.cpp)
foreach(_target korvex_util korvex_reader korvex_host korvex_web korvex_headless korvex-web korvex-find)
  get_target_property(_sources ${_target} SOURCES)
  foreach(_source IN LISTS _sources)
    if(NOT _source IN_LIST _throwing)
      set_source_files_properties(${_source} PROPERTIES COMPILE_OPTIONS -fno-exceptions)
    endif()
  endforeach()
endforeach()
