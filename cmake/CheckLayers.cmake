# Fails when an #include in the program's folders or in plugins/ points to
# a higher layer: a quoted one, or a <...> one naming the program's own
# header. Run by CTest:  cmake -DSOURCE_DIR=<tree> -P cmake/CheckLayers.cmake
#
# Layers, lowest first; a file may include its own layer and those below it.
# pending/ holds the stand-ins and may be included from any layer; a stand-in
# itself includes only exported headers (include/, the platform's manager
# headers) and other stand-ins, never a layer's internal header.
# docs/README.md ("Layers and allowed includes") explains the rules; keep the
# two in step.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers: pass -DSOURCE_DIR=<source tree>")
endif()

# Folder -> layer rank. Folders without code yet keep their place so that
# their first files are checked from the start.
set(NB_LAYER_platform 1)
set(NB_LAYER_foundation 2)
set(NB_LAYER_objects 3)
set(NB_LAYER_data 4)
set(NB_LAYER_formula 5)
set(NB_LAYER_analysis 6)
set(NB_LAYER_shell 7)
# The dialog system (dialogs, their items and custom controls, the list
# control, the drawing helpers) lies under the whole top floor, which runs
# its dialogs through it.
set(NB_LAYER_dialogs 8)
# The top floor: the drawing items, the views on them, the graphs on the
# views, and the windows and data sheet, which call each other both ways.
set(NB_LAYER_draw 9)
set(NB_LAYER_view 10)
set(NB_LAYER_graph 11)
set(NB_LAYER_ui 12)
set(NB_LAYER_datasheet 12)
# A plug-in sees the exported headers of every layer (and its own folder and
# plugins/common): analyses run their options dialogs through the dialog
# system and translators show progress and alerts, so the dialog and shell
# headers are part of what a plug-in is written against.
set(NB_LAYER_plugins 12)
set(NB_LAYER_FOLDERS platform foundation objects data formula analysis shell dialogs ui datasheet draw graph view plugins)

# The layer each exported header belongs to is the folder it lies in,
# include/<layer folder>/; a header anywhere else in include/ fails the
# check.
file(GLOB exported_headers LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}/include" "${SOURCE_DIR}/include/*/*.h")
foreach(header IN LISTS exported_headers)
  get_filename_component(folder "${header}" DIRECTORY)
  get_filename_component(name "${header}" NAME)
  if(DEFINED NB_LAYER_${folder} AND NOT folder STREQUAL "plugins")
    set(NB_HEADER_${name} ${folder})
  endif()
endforeach()

# The foundations and the object manager export from beside their sources.
foreach(folder foundation objects)
  file(GLOB beside LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}/${folder}" "${SOURCE_DIR}/${folder}/*.h")
  foreach(name IN LISTS beside)
    set(NB_HEADER_${name} ${folder})
  endforeach()
endforeach()

# Sanctioned upward includes, as "including/file.cpp:included.h" pairs; each
# one is listed with its reason in docs/README.md. None at present.
set(NB_LAYER_EXCEPTIONS "")


set(failures "")

# Sets ${out} to the layer folder an include names, "pending", or "" when the
# include cannot be placed.
function(nb_included_layer includer_dir included out)
  if(included MATCHES "^pending/")
    set(${out} pending PARENT_SCOPE)
    return()
  endif()
  if(EXISTS "${SOURCE_DIR}/${includer_dir}/${included}" AND NOT included MATCHES "/")
    # Beside the including file: the same folder.
    string(REGEX MATCH "^[^/]+" folder "${includer_dir}")
    if(folder STREQUAL "include")
      set(${out} "${NB_HEADER_${included}}" PARENT_SCOPE)
    else()
      set(${out} ${folder} PARENT_SCOPE)
    endif()
    return()
  endif()
  string(REGEX MATCH "^[^/]+" first "${included}")
  if(included MATCHES "/" AND DEFINED NB_LAYER_${first})
    set(${out} ${first} PARENT_SCOPE)
    return()
  endif()
  if(NOT included MATCHES "/" AND DEFINED NB_HEADER_${included})
    set(${out} "${NB_HEADER_${included}}" PARENT_SCOPE)
    return()
  endif()
  set(${out} "" PARENT_SCOPE)
endfunction()

set(scanned 0)
foreach(folder IN LISTS NB_LAYER_FOLDERS ITEMS include pending)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.hpp"
       "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.c")
  foreach(file IN LISTS files)
    math(EXPR scanned "${scanned} + 1")
    get_filename_component(name "${file}" NAME)
    get_filename_component(dir "${file}" DIRECTORY)
    if(folder STREQUAL "include")
      get_filename_component(folder_of_header "${dir}" NAME)
      if(NOT dir MATCHES "^include/[^/]+$" OR NOT "${NB_HEADER_${name}}" STREQUAL folder_of_header)
        list(APPEND failures "${file}: an exported header lies in include/<layer folder>/, under a name no other layer exports")
        continue()
      endif()
      set(own "${NB_HEADER_${name}}")
    else()
      set(own ${folder})
    endif()
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" included "${line}")
      # A <...> include is the program's own when it names an exported
      # header or a file of a layer folder; any other is the system's.
      if(line MATCHES "include[ \t]*<")
        string(REGEX MATCH "^[^/]+" first "${included}")
        if(NOT (DEFINED NB_HEADER_${included} OR
                (included MATCHES "/" AND DEFINED NB_LAYER_${first} AND EXISTS "${SOURCE_DIR}/${included}")))
          continue()
        endif()
      endif()
      if("${file}:${included}" IN_LIST NB_LAYER_EXCEPTIONS)
        continue()
      endif()
      nb_included_layer("${dir}" "${included}" target)
      if(target STREQUAL "")
        list(APPEND failures "${file}: includes \"${included}\", which belongs to no layer")
        continue()
      endif()
      if(own STREQUAL "pending")
        if(target STREQUAL "pending" OR (target STREQUAL "platform" AND NOT included MATCHES "internal")
           OR (NOT included MATCHES "/" AND DEFINED NB_HEADER_${included}))
          continue()
        endif()
        list(APPEND failures "${file}: a stand-in includes the internal header \"${included}\"")
        continue()
      endif()
      if(target STREQUAL "pending")
        continue()
      endif()
      if(NB_LAYER_${target} GREATER NB_LAYER_${own})
        list(APPEND failures "${file} (${own}) includes \"${included}\" (${target}), a higher layer")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(LENGTH failures count)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${count} include(s) break the layering:\n  ${text}")
endif()
message(STATUS "Layering holds in ${scanned} files")
