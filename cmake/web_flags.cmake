# SPDX-License-Identifier: MIT
# Compiler and linker settings of the browser build (the `web` preset), set
# before any target is made.
#
# Every em++ link needs NODE_PATH to reach Debian's node modules (the
# optimised link fails without it): the link rules run under `env`.
set(KORVEX_NODE_PATH "/usr/share/nodejs" CACHE STRING "NODE_PATH for em++ links")
set(CMAKE_CXX_LINK_EXECUTABLE "env NODE_PATH=${KORVEX_NODE_PATH} ${CMAKE_CXX_LINK_EXECUTABLE}")
set(CMAKE_C_LINK_EXECUTABLE "env NODE_PATH=${KORVEX_NODE_PATH} ${CMAKE_C_LINK_EXECUTABLE}")

# The end of a run unwinds by exception to the run's entry: without
# exceptions at compile and link time the run never ends.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
