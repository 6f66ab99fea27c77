# SPDX-License-Identifier: MIT
# The sample issue: korvex-pack builds the three archive files from
# magazine/ into ${CMAKE_BINARY_DIR}/magazine, as part of the default build,
# so that the reader has an issue to show: korvex -C <build dir>/magazine.
# The archives are rebuilt whenever a file of magazine/ or korvex-pack changes.
file(GLOB_RECURSE KORVEX_MAGAZINE_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/magazine/*)
set(KORVEX_MAGAZINE_DIR ${CMAKE_BINARY_DIR}/magazine)
set(KORVEX_MAGAZINE_ARCHIVES
    ${KORVEX_MAGAZINE_DIR}/korvex1.dat
    ${KORVEX_MAGAZINE_DIR}/korvex2.dat
    ${KORVEX_MAGAZINE_DIR}/korvex3.dat)
add_custom_command(
  OUTPUT ${KORVEX_MAGAZINE_ARCHIVES}
  COMMAND korvex-pack build ${CMAKE_SOURCE_DIR}/magazine ${KORVEX_MAGAZINE_DIR}
  DEPENDS korvex-pack ${KORVEX_MAGAZINE_SOURCES}
  COMMENT "Building the sample issue from magazine/"
  VERBATIM)
add_custom_target(magazine ALL DEPENDS ${KORVEX_MAGAZINE_ARCHIVES})
