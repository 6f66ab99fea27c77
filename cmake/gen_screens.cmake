# The two stored text screens, encoded from their readable sources in
# src/data/screens/ into crunched streams.
set(_screens_dir ${CMAKE_SOURCE_DIR}/src/data/screens)
add_executable(gen_screens ${CMAKE_SOURCE_DIR}/tools/gen/gen_screens.cpp
                           ${CMAKE_SOURCE_DIR}/src/textmode/screen_codec.cpp)
target_include_directories(gen_screens PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(gen_screens PRIVATE korvex_warnings)
add_custom_command(
  OUTPUT ${KORVEX_GENERATED_DIR}/screens_data.cpp
  COMMAND gen_screens ${KORVEX_GENERATED_DIR}/screens_data.cpp
          DETAIL_SCREEN=${_screens_dir}/detail.txt CLOSING_SCREEN=${_screens_dir}/closing.txt
  DEPENDS gen_screens ${_screens_dir}/detail.txt ${_screens_dir}/closing.txt
  COMMENT "Encoding the detail prompt and the closing screen")
list(APPEND KORVEX_GENERATED_SOURCES ${KORVEX_GENERATED_DIR}/screens_data.cpp)
