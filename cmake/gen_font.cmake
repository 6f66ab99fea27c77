# SPDX-License-Identifier: MIT
# The 8x16 font, drawn as ASCII art in src/data/font.txt.
add_executable(gen_font ${CMAKE_SOURCE_DIR}/tools/gen/gen_font.cpp)
target_link_libraries(gen_font PRIVATE korvex_warnings)
add_custom_command(
  OUTPUT ${KORVEX_GENERATED_DIR}/font_data.cpp
  COMMAND gen_font ${CMAKE_SOURCE_DIR}/src/data/font.txt ${KORVEX_GENERATED_DIR}/font_data.cpp
  DEPENDS gen_font ${CMAKE_SOURCE_DIR}/src/data/font.txt
  COMMENT "Generating the font table")
list(APPEND KORVEX_GENERATED_SOURCES ${KORVEX_GENERATED_DIR}/font_data.cpp)
