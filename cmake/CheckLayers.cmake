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
# The top floor: the drawing items, the views on them, the graphs on the
# views, and the dialogs, windows and data sheet, which call each other and
# the views both ways.
set(NB_LAYER_draw 8)
set(NB_LAYER_view 9)
set(NB_LAYER_graph 10)
set(NB_LAYER_ui 11)
set(NB_LAYER_datasheet 11)
# A plug-in sees the exported headers of every layer (and its own folder and
# plugins/common): analyses run their options dialogs through the dialog
# system and translators show progress and alerts, so the dialog and shell
# headers are part of what a plug-in is written against.
set(NB_LAYER_plugins 11)
# The one sanctioned include upward: the drawing items, the views and the
# graphs run their dialogs through ui/'s dialog system (docs/README.md says
# why; the link check of cmake/NumbrookCore.cmake allows the same calls).
set(NB_LAYER_draw_INCLUDES_ABOVE ui)
set(NB_LAYER_view_INCLUDES_ABOVE ui)
set(NB_LAYER_graph_INCLUDES_ABOVE ui)
set(NB_LAYER_FOLDERS platform foundation objects data formula analysis shell ui datasheet draw graph view plugins)

# The layer each exported header in include/ belongs to. A header missing
# here fails the check: place it when adding it.
set(NB_INCLUDE_foundation
    char_classes.h data_types.h finger.h formula_tokenizer.h index.h layer_hooks.h low_memory.h matrix.h
    memory_wrappers.h menu_helpers.h message_texts.h modifier_keys.h numeric_helpers.h
    pascal_strings.h prefix_search.h probability.h random_seed.h range_values.h string_store.h
    text_fitting.h value_list.h value_list_text.h value_text.h)
set(NB_INCLUDE_objects
    busy_signals.h om.h om_changes.h om_classes.h om_container.h om_documents.h om_flatten.h om_messages.h
    om_plugins.h om_preferences.h om_selections.h om_streams.h om_tasks.h om_transactions.h plugin_interface.h
    stored_finger.h app_paths.h)
set(NB_INCLUDE_data variables.h data_column.h variable_usage.h data_set.h data_variables.h data_access.h data_set_files.h text_transfer.h)
set(NB_INCLUDE_formula user_functions.h formula_engine.h function_library.h expressions.h)
set(NB_INCLUDE_formula user_functions.h formula_engine.h function_library.h expressions.h)
set(NB_INCLUDE_analysis analysis.h analysis_support.h analysis_display.h analysis_sets.h result_variables.h)
list(APPEND NB_INCLUDE_analysis view_services.h)
set(NB_INCLUDE_shell app_shell.h window_layer.h window_class.h window_transactions.h thermometer.h open_documents.h hints.h
    application_object.h)
list(APPEND NB_INCLUDE_shell script_probes.h)
set(NB_INCLUDE_ui browsers.h cmdo_dialogs.h draw_helpers.h list_control.h program_dialogs.h formula_windows.h analysis_browser.h)
list(APPEND NB_INCLUDE_ui draw_palette.h)
set(NB_INCLUDE_datasheet datasheet_attributes.h datasheet_naming.h datasheet_selection.h datasheet_geometry.h datasheet_draw.h datasheet_window.h datasheet_editing.h)
list(APPEND NB_INCLUDE_datasheet datasheet_commands.h)
set(NB_INCLUDE_draw view_items.h view_items_gdi.h view_items_metafiles.h view_shapes.h view_text.h display_objects.h)
list(APPEND NB_INCLUDE_draw view_groups.h item_geometry.h view_record.h item_view_services.h innard_messages.h)
set(NB_INCLUDE_graph innards.h graph_reactions.h graph_axes.h)
list(APPEND NB_INCLUDE_graph plot_drawing.h)
list(APPEND NB_INCLUDE_graph results_table.h)
list(APPEND NB_INCLUDE_graph graphs.h)
list(APPEND NB_INCLUDE_graph plotted_lines.h)
list(APPEND NB_INCLUDE_graph plots.h)
set(NB_INCLUDE_view view_set.h)
list(APPEND NB_INCLUDE_view view_front_target.h)

# Sanctioned upward includes, as "including/file.cpp:included.h" pairs; each
# one is listed with its reason in docs/README.md. None at present.
set(NB_LAYER_EXCEPTIONS "")

foreach(layer foundation objects data formula analysis shell ui datasheet draw graph view)
  foreach(header IN LISTS NB_INCLUDE_${layer})
    set(NB_HEADER_${header} ${layer})
  endforeach()
endforeach()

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
  if(NOT included MATCHES "/" AND EXISTS "${SOURCE_DIR}/include/${included}")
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
      set(own "${NB_HEADER_${name}}")
      if(NOT own)
        list(APPEND failures "${file}: exported header has no layer in cmake/CheckLayers.cmake")
        continue()
      endif()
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
        if(NOT (EXISTS "${SOURCE_DIR}/include/${included}" OR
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
           OR (NOT included MATCHES "/" AND EXISTS "${SOURCE_DIR}/include/${included}"))
          continue()
        endif()
        list(APPEND failures "${file}: a stand-in includes the internal header \"${included}\"")
        continue()
      endif()
      if(target STREQUAL "pending" OR target IN_LIST NB_LAYER_${own}_INCLUDES_ABOVE)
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
