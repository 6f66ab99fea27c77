# SPDX-License-Identifier: MIT
# Fails when a source of the reader library includes a header of SDL, libspng
# or the threads library (the reader runs on the standard library alone), or
# when one of the magazine's subsystems includes anything of the platform but
# its contract, platform/platform.h.
# Usage: cmake -DROOT=<source dir> -P check_reader.cmake
set(_reader_dirs util platform state app display menu reader archive textmode hwreport)
set(_magazine_dirs state app display menu reader archive textmode hwreport)
set(_bad "")
foreach(_dir IN LISTS _reader_dirs)
  file(GLOB_RECURSE _files ${ROOT}/src/${_dir}/*.cpp ${ROOT}/src/${_dir}/*.h)
  list(FIND _magazine_dirs ${_dir} _magazine)
  foreach(_file IN LISTS _files)
    file(RELATIVE_PATH _rel ${ROOT} ${_file})
    file(STRINGS ${_file} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(_line IN LISTS _includes)
      if(_line MATCHES "[<\"](SDL[^>\"]*|spng\\.h|png\\.h|thread|pthread\\.h|mutex|condition_variable|future|atomic)[>\"]")
        list(APPEND _bad "${_rel}: ${_line} (the reader runs on the standard library alone)")
      endif()
      if(_magazine GREATER -1 AND _line MATCHES "\"platform/" AND NOT _line MATCHES "\"platform/platform\\.h\"")
        list(APPEND _bad "${_rel}: ${_line} (the magazine sees only the platform's contract)")
      endif()
    endforeach()
  endforeach()
endforeach()
if(_bad)
  list(JOIN _bad "\n  " _text)
  message(FATAL_ERROR "the reader library must not include these headers:\n  ${_text}")
endif()
