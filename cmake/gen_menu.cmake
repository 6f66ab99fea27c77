# The eight menu pages, laid out from the issue's contents file.
set(_menu_lib_sources
    ${CMAKE_SOURCE_DIR}/src/menu/contents.cpp
    ${CMAKE_SOURCE_DIR}/src/menu/codepage.cpp
    ${CMAKE_SOURCE_DIR}/src/menu/menu_table.cpp)
add_executable(gen_menu ${CMAKE_SOURCE_DIR}/tools/gen/gen_menu.cpp ${_menu_lib_sources})
target_include_directories(gen_menu PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(gen_menu PRIVATE korvex_warnings)
add_custom_command(
  OUTPUT ${KORVEX_GENERATED_DIR}/menu_pages.cpp
  COMMAND gen_menu ${CMAKE_SOURCE_DIR}/magazine/contents.txt ${KORVEX_GENERATED_DIR}/menu_pages.cpp
  DEPENDS gen_menu ${CMAKE_SOURCE_DIR}/magazine/contents.txt
  COMMENT "Laying out the menu pages from magazine/contents.txt")
list(APPEND KORVEX_GENERATED_SOURCES ${KORVEX_GENERATED_DIR}/menu_pages.cpp)
