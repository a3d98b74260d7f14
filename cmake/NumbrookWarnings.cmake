# Warning and sanitizer flags shared by every target of the project.
add_library(nb_options INTERFACE)
target_compile_options(nb_options INTERFACE
  -Wall -Wextra -Wno-multichar
  $<$<BOOL:${NB_WERROR}>:-Werror>)
if(NB_SANITIZE)
  # -Og after the build type's own level: the sanitizers' checks are the
  # same, the tests run several times faster than at -O0, and the build
  # compiles faster than at -O0 with full debug information.
  target_compile_options(nb_options INTERFACE
    -Og -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(nb_options INTERFACE -fsanitize=address,undefined)
endif()
# Line tables alone (-g1) still give every backtrace and sanitizer report
# its files and lines, and cost far less to compile and link than full
# debug information; the test command builds with them.
if(NB_LINE_TABLES)
  target_compile_options(nb_options INTERFACE -g1)
endif()

# The standard headers most of the program's sources include, compiled once
# per target as a precompiled header: in C++20 they are tens of thousands
# of lines, and parsing them took most of a typical source's compile. Only
# the standard library goes in, so no source's meaning can change;
# -fpch-preprocess lets the compiler cache take these compiles.
function(nb_standard_headers target)
  target_precompile_headers(${target} PRIVATE <algorithm> <cmath> <cstdint> <cstdlib> <cstring> <string> <vector>)
  target_compile_options(${target} PRIVATE -fpch-preprocess)
endfunction()
