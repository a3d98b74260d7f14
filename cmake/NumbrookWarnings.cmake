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
