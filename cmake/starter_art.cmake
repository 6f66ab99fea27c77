# SPDX-License-Identifier: MIT
# The starter issue that korvex-pack new writes carries the sample issue's
# art: its PNGs are embedded in the toolkit.
set(_starter_art ${CMAKE_SOURCE_DIR}/magazine/art/backdrop.png ${CMAKE_SOURCE_DIR}/magazine/art/sheet.png)
add_custom_command(
  OUTPUT ${KORVEX_GENERATED_DIR}/starter_art.cpp
  COMMAND ${CMAKE_COMMAND} -DOUT=${KORVEX_GENERATED_DIR}/starter_art.cpp -DHEADER=authoring/starter.h
          "-DFILES=STARTER_BACKDROP_PNG=${CMAKE_SOURCE_DIR}/magazine/art/backdrop.png;STARTER_SHEET_PNG=${CMAKE_SOURCE_DIR}/magazine/art/sheet.png"
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
  DEPENDS ${_starter_art} ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
  COMMENT "Embedding the starter issue's art"
  VERBATIM)
target_sources(korvex_tools PRIVATE ${KORVEX_GENERATED_DIR}/starter_art.cpp)
