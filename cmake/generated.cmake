# SPDX-License-Identifier: MIT
# Built-in tables generated at build time from readable sources.
# Each generator is a standalone host program in tools/gen/; each piece of
# generated data has its own cmake/gen_*.cmake, which appends the sources it
# makes to KORVEX_GENERATED_SOURCES.
set(KORVEX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${KORVEX_GENERATED_DIR})
set(KORVEX_GENERATED_SOURCES "")

# Every readable source must be there: a missing one fails the configure step.
foreach(_input src/data/font.txt src/data/screens/detail.txt magazine/contents.txt magazine/closing.txt)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${_input})
    message(FATAL_ERROR "${_input} is missing: the built-in tables are generated from it")
  endif()
endforeach()

file(GLOB _korvex_gen_modules ${CMAKE_SOURCE_DIR}/cmake/gen_*.cmake)
foreach(_module IN LISTS _korvex_gen_modules)
  include(${_module})
endforeach()
