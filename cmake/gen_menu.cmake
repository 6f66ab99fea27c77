# SPDX-License-Identifier: MIT
# The eight menu pages, laid out from the issue's contents file.
add_executable(gen_menu ${CMAKE_SOURCE_DIR}/tools/gen/gen_menu.cpp)
target_link_libraries(gen_menu PRIVATE korvex_formats korvex_warnings)
add_custom_command(
  OUTPUT ${KORVEX_GENERATED_DIR}/menu_pages.cpp
  COMMAND gen_menu ${CMAKE_SOURCE_DIR}/magazine/contents.txt ${KORVEX_GENERATED_DIR}/menu_pages.cpp
  DEPENDS gen_menu ${CMAKE_SOURCE_DIR}/magazine/contents.txt
  COMMENT "Laying out the menu pages from magazine/contents.txt")
list(APPEND KORVEX_GENERATED_SOURCES ${KORVEX_GENERATED_DIR}/menu_pages.cpp)
