# Compiling readable resource sources into resource files.
#
# nb_add_resource_file(<output> <source folder> [generated source ...])
# compiles every *.nbres file of the folder, in name order, and then the
# generated sources given (outputs of custom commands of the same folder),
# into one resource file. An empty folder gives a resource file with no
# resources. The outputs are collected in the
# global property NB_RESOURCE_FILES for the numbrook_resources target.
function(nb_add_resource_file output source_dir)
  file(GLOB sources CONFIGURE_DEPENDS ${source_dir}/*.nbres)
  list(SORT sources)
  list(APPEND sources ${ARGN})
  get_filename_component(output_dir ${output} DIRECTORY)
  get_filename_component(output_name ${output} NAME)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
    COMMAND nb_rescomp -o ${output} ${sources}
    DEPENDS nb_rescomp ${sources}
    COMMENT "Compiling resources ${output_name}"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY NB_RESOURCE_FILES ${output})
endfunction()
