# The reader for the web browser: configured with the Emscripten toolchain
# (the `web` preset), it builds korvex-web.js and korvex-web.wasm and lays out
# the page beside them in ${CMAKE_BINARY_DIR}/site. The archives of an issue
# come from a native build (korvex-pack build, or korvex-pack site).
#
# Every em++ link needs NODE_PATH to reach Debian's node modules; the preset
# passes it through CMAKE_*_LINKER_LAUNCHER-free means: the link rule is
# prefixed with `env NODE_PATH=...` below.
set(KORVEX_NODE_PATH "/usr/share/nodejs" CACHE STRING "NODE_PATH for em++ links")
set(CMAKE_CXX_LINK_EXECUTABLE "env NODE_PATH=${KORVEX_NODE_PATH} ${CMAKE_CXX_LINK_EXECUTABLE}")
set(CMAKE_C_LINK_EXECUTABLE "env NODE_PATH=${KORVEX_NODE_PATH} ${CMAKE_C_LINK_EXECUTABLE}")

# The end of a run unwinds by exception to the run's entry.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# The generators run under node at build time and read their sources from
# the host's files.
include(cmake/generated.cmake)
foreach(_gen gen_menu gen_screens gen_font)
  if(TARGET ${_gen})
    target_link_options(${_gen} PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1)
  endif()
endforeach()

# The reader's sources: the magazine logic and the emulated PC, without the
# toolkit's encoders, PNG or threads.
file(GLOB_RECURSE KORVEX_WEB_READER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
list(FILTER KORVEX_WEB_READER_SOURCES EXCLUDE REGEX
     "/src/(platform/backends/(sdl|headless)/|authoring/|app/(main|runner)\\.cpp|platform/png\\.cpp|archive/(crunch|match_finder|reference_decoder|archive_file)\\.cpp|front/)")
add_library(korvex_web_reader STATIC ${KORVEX_WEB_READER_SOURCES} ${KORVEX_GENERATED_SOURCES})
target_include_directories(korvex_web_reader PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(korvex_web_reader PRIVATE korvex_warnings)

# korvex-web.js and korvex-web.wasm: the module factory createKorvex().
add_executable(korvex-web ${CMAKE_SOURCE_DIR}/src/front/run_web.cpp)
target_link_libraries(korvex-web PRIVATE korvex_web_reader korvex_warnings)
set_target_properties(korvex-web PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site)
target_link_options(korvex-web PRIVATE
  -sASYNCIFY -sALLOW_MEMORY_GROWTH -sENVIRONMENT=web -sMODULARIZE -sEXPORT_NAME=createKorvex
  -sEXPORTED_FUNCTIONS=_korvex_add_file,_korvex_run,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=ccall,HEAPU8 -sINCOMING_MODULE_JS_API=korvexPage,locateFile,print,printErr
  -sFILESYSTEM=0 -sTOTAL_STACK=1048576)

# The page beside them, copied whenever it changes.
set(_page_outputs "")
foreach(_page_file index.html korvex-page.js)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/site/${_page_file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${_page_file} ${CMAKE_BINARY_DIR}/site/${_page_file}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/${_page_file}
    VERBATIM)
  list(APPEND _page_outputs ${CMAKE_BINARY_DIR}/site/${_page_file})
endforeach()
add_custom_target(korvex-web-page ALL DEPENDS ${_page_outputs})
