# SPDX-License-Identifier: MIT
# Script mode: writes OUT, a C++ source that defines each NAME=FILE given in
# FILES as a std::span<const std::uint8_t> korvex::NAME over the file's bytes.
#   cmake -DOUT=x.cpp -DHEADER=authoring/starter.h "-DFILES=A=a.png;B=b.png" -P embed_files.cmake
set(_text "// Generated from the files it embeds. Do not edit.\n#include \"${HEADER}\"\n\nnamespace korvex {\n\nnamespace {\n\n")
set(_defs "")
foreach(_pair IN LISTS FILES)
  string(FIND "${_pair}" "=" _eq)
  string(SUBSTRING "${_pair}" 0 ${_eq} _name)
  math(EXPR _from "${_eq} + 1")
  string(SUBSTRING "${_pair}" ${_from} -1 _file)
  file(READ "${_file}" _hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n    " _bytes "${_bytes}")
  string(APPEND _text "const std::uint8_t ${_name}_BYTES[] = {\n    ${_bytes}\n};\n\n")
  string(APPEND _defs "const std::span<const std::uint8_t> ${_name}{${_name}_BYTES};\n")
endforeach()
string(APPEND _text "} // namespace\n\n${_defs}\n} // namespace korvex\n")
file(WRITE "${OUT}.tmp" "${_text}")
file(RENAME "${OUT}.tmp" "${OUT}")
