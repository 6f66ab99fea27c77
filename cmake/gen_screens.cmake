# SPDX-License-Identifier: MIT
# The two stored text screens, encoded from their readable sources into
# crunched streams: the detail prompt from src/data/screens/, the closing
# screen (the issue's own texts) from magazine/closing.txt.
set(_screens_dir ${CMAKE_SOURCE_DIR}/src/data/screens)
set(_closing ${CMAKE_SOURCE_DIR}/magazine/closing.txt)
add_executable(gen_screens ${CMAKE_SOURCE_DIR}/tools/gen/gen_screens.cpp)
target_link_libraries(gen_screens PRIVATE korvex_formats korvex_warnings)
add_custom_command(
  OUTPUT ${KORVEX_GENERATED_DIR}/screens_data.cpp
  COMMAND gen_screens ${KORVEX_GENERATED_DIR}/screens_data.cpp
          DETAIL_SCREEN=${_screens_dir}/detail.txt CLOSING_SCREEN=${_closing}
  DEPENDS gen_screens ${_screens_dir}/detail.txt ${_closing}
  COMMENT "Encoding the detail prompt and the closing screen")
list(APPEND KORVEX_GENERATED_SOURCES ${KORVEX_GENERATED_DIR}/screens_data.cpp)
