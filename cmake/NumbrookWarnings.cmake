# Warning and sanitizer flags shared by every target of the project.
add_library(nb_options INTERFACE)
target_compile_options(nb_options INTERFACE
  -Wall -Wextra -Wno-multichar
  $<$<BOOL:${NB_WERROR}>:-Werror>)
if(NB_SANITIZE)
  target_compile_options(nb_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(nb_options INTERFACE -fsanitize=address,undefined)
endif()
