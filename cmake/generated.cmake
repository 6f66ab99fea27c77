# Built-in tables generated at build time from readable sources.
# Each generator is a standalone host program in tools/gen/; each piece of
# generated data has its own cmake/gen_*.cmake, which appends the sources it
# makes to KORVEX_GENERATED_SOURCES.
set(KORVEX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${KORVEX_GENERATED_DIR})
set(KORVEX_GENERATED_SOURCES "")

file(GLOB _korvex_gen_modules ${CMAKE_SOURCE_DIR}/cmake/gen_*.cmake)
foreach(_module IN LISTS _korvex_gen_modules)
  include(${_module})
endforeach()
