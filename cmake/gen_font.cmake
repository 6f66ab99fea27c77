# The 8x16 font, drawn as ASCII art in src/data/font.txt.
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/gen/gen_font.cpp AND EXISTS ${CMAKE_SOURCE_DIR}/src/data/font.txt)
  add_executable(gen_font ${CMAKE_SOURCE_DIR}/tools/gen/gen_font.cpp)
  add_custom_command(
    OUTPUT ${KORVEX_GENERATED_DIR}/font_data.cpp
    COMMAND gen_font ${CMAKE_SOURCE_DIR}/src/data/font.txt ${KORVEX_GENERATED_DIR}/font_data.cpp
    DEPENDS gen_font ${CMAKE_SOURCE_DIR}/src/data/font.txt
    COMMENT "Generating the font table")
else()
  # Bootstrap until the font source exists: an empty font.
  file(WRITE ${KORVEX_GENERATED_DIR}/font_data.cpp
       "#include \"display/font.h\"\nnamespace korvex { const std::array<std::uint8_t, 4096> FONT{}; }\n")
endif()
list(APPEND KORVEX_GENERATED_SOURCES ${KORVEX_GENERATED_DIR}/font_data.cpp)
