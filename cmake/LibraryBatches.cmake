# Which sources of the library's layers and of the plug-ins the sanitizer
# build compiles together (docs/build.md). Written by
# scripts/library_batches.py; a source listed nowhere is compiled alone.
nb_library_batch(nb_layer_analysis 0
  analysis/analysis_calc.cpp
  analysis/analysis_classes.cpp
  analysis/analysis_hooks.cpp
  analysis/analysis_rep.cpp
  analysis/analysis_result.cpp
  analysis/analysis_set_kinds.cpp)
nb_library_batch(nb_layer_analysis 1
  analysis/analysis_status.cpp
  analysis/analysis_stored.cpp
  analysis/analysis_stored_blocks.cpp
  analysis/analysis_vars.cpp
  analysis/calc_variables.cpp
  analysis/column_data_set.cpp
  analysis/display.cpp
  analysis/display_stored.cpp)
nb_library_batch(nb_layer_analysis 2
  analysis/item_list.cpp
  analysis/item_list_messages.cpp
  analysis/result_variables.cpp
  analysis/result_variables_table.cpp
  analysis/support_covariance.cpp
  analysis/support_curves.cpp
  analysis/support_inference.cpp
  analysis/support_pairs.cpp)
nb_library_batch(nb_layer_analysis 3
  analysis/analysis_class.cpp
  analysis/support_reals.cpp
  analysis/table_headers.cpp
  analysis/view_display.cpp
  analysis/view_services.cpp)
nb_library_batch(nb_layer_data 0
  data/access_methods.cpp
  data/calculated_variables.cpp
  data/category_variables.cpp
  data/cell_arrays.cpp
  data/code_pages.cpp
  data/column_values.cpp
  data/compact_variables.cpp
  data/data_selection.cpp)
nb_library_batch(nb_layer_data 1
  data/compacts_access.cpp
  data/data_access.cpp
  data/data_classes.cpp
  data/data_column.cpp
  data/data_hooks.cpp
  data/data_set_files.cpp
  data/text_import.cpp)
nb_library_batch(nb_layer_data 2
  data/data_set_files_common.cpp
  data/data_set_preferences.cpp
  data/data_set_stream.cpp
  data/inclusion_variable.cpp
  data/level_maps.cpp
  data/make_compact.cpp
  data/structured_variables.cpp)
nb_library_batch(nb_layer_data 3
  data/subsets.cpp
  data/text_export.cpp
  data/text_import_reader.cpp
  data/transfer_file.cpp
  data/univariates.cpp
  data/variable.cpp
  data/variable_access.cpp)
nb_library_batch(nb_layer_data 4
  data/variable_changes.cpp
  data/variable_dependents.cpp
  data/variable_selection.cpp
  data/variable_stream.cpp
  data/variable_usage.cpp)
nb_library_batch(nb_layer_data 5
  data/data_set.cpp
  data/keyed_index.cpp)
nb_library_batch(nb_layer_datasheet 0
  datasheet/attribute_choices.cpp
  datasheet/attribute_rows.cpp
  datasheet/data_set_window.cpp
  datasheet/datasheet_classes.cpp
  datasheet/insert_rows.cpp)
nb_library_batch(nb_layer_datasheet 1
  datasheet/derived_columns.cpp
  datasheet/name_lookup.cpp
  datasheet/sheet_draw.cpp
  datasheet/sheet_geometry.cpp
  datasheet/sheet_menus.cpp)
nb_library_batch(nb_layer_datasheet 2
  datasheet/sheet_printing.cpp
  datasheet/sheet_script_probe.cpp
  datasheet/sheet_selection.cpp
  datasheet/sheet_source.cpp
  datasheet/sort_keys.cpp
  datasheet/sort_rows.cpp
  datasheet/top_bar.cpp
  datasheet/window_codes.cpp)
nb_library_batch(nb_layer_datasheet 3
  datasheet/category_dialogs.cpp
  datasheet/new_variables.cpp)
nb_library_batch(nb_layer_dialogs 0
  dialogs/custom_menus.cpp
  dialogs/dialog_font_size.cpp)
nb_library_batch(nb_layer_dialogs 1
  dialogs/custom_buttons.cpp
  dialogs/custom_controls.cpp
  dialogs/custom_icons.cpp
  dialogs/dialog_items.cpp)
nb_library_batch(nb_layer_dialogs 2
  dialogs/dialog_build.cpp
  dialogs/dialog_commando.cpp
  dialogs/dialog_font_menus.cpp
  dialogs/dialog_interface.cpp
  dialogs/dialog_keys.cpp)
nb_library_batch(nb_layer_dialogs 3
  dialogs/dialog_passes.cpp
  dialogs/dialog_template.cpp)
nb_library_batch(nb_layer_dialogs 4
  dialogs/dialogs_classes.cpp
  dialogs/draw_helpers.cpp)
nb_library_batch(nb_layer_dialogs 5
  dialogs/hier_list.cpp
  dialogs/hier_stored.cpp
  dialogs/list_control.cpp
  dialogs/list_draw.cpp
  dialogs/list_mouse.cpp
  dialogs/list_panels.cpp)
nb_library_batch(nb_layer_dialogs 6
  dialogs/list_stored.cpp)
nb_library_batch(nb_layer_draw 0
  draw/align_dialog.cpp
  draw/align_items.cpp
  draw/anchor_text.cpp
  draw/anchoring.cpp
  draw/arc_geometry.cpp
  draw/composite.cpp
  draw/composite_edit.cpp
  draw/display_object_notes.cpp)
nb_library_batch(nb_layer_draw 1
  draw/display_object.cpp
  draw/display_object_store.cpp
  draw/draw_classes.cpp
  draw/font_dialog_hook.cpp
  draw/gdi_bridge.cpp
  draw/group_commands.cpp
  draw/item_pictures.cpp)
nb_library_batch(nb_layer_draw 2
  draw/item_geometry.cpp
  draw/item_interface.cpp
  draw/item_selection.cpp
  draw/item_support.cpp
  draw/item_tracking.cpp
  draw/item_view_services.cpp
  draw/metafile_item.cpp)
nb_library_batch(nb_layer_draw 3
  draw/metafile_item_store.cpp
  draw/metafile_item_text.cpp
  draw/metafiles.cpp
  draw/shape_boxes.cpp
  draw/shape_corner_dialog.cpp
  draw/shape_geometry.cpp)
nb_library_batch(nb_layer_draw 4
  draw/shape_line.cpp
  draw/shape_outline_tracking.cpp
  draw/shape_picture.cpp
  draw/spline_curve.cpp
  draw/spline_edit.cpp)
nb_library_batch(nb_layer_draw 5
  draw/spline_store.cpp
  draw/text_block.cpp
  draw/text_draw.cpp
  draw/text_item.cpp
  draw/text_script.cpp
  draw/toolbox_start.cpp)
nb_library_batch(nb_layer_formula 0
  formula/criteria.cpp
  formula/data_file_hooks.cpp
  formula/expression_kinds.cpp
  formula/expressions_calls.cpp
  formula/expressions_recalc.cpp
  formula/formula_classes.cpp
  formula/formula_evaluator.cpp
  formula/formula_parser_binding.cpp)
nb_library_batch(nb_layer_formula 1
  formula/formula_parser.cpp
  formula/function_binding.cpp
  formula/function_set_browser.cpp
  formula/function_sets.cpp
  formula/function_sets_cache.cpp
  formula/operator_matching.cpp
  formula/user_function_class.cpp)
nb_library_batch(nb_layer_formula 2
  formula/expressions.cpp
  formula/user_function_class_cache.cpp
  formula/user_function_class_names.cpp)
nb_library_batch(nb_layer_foundation 0
  foundation/char_classes.cpp
  foundation/checksums.cpp
  foundation/currency.cpp
  foundation/currency_text.cpp
  foundation/data_types.cpp
  foundation/date_text.cpp
  foundation/finger.cpp
  foundation/formula_tokenizer.cpp)
nb_library_batch(nb_layer_foundation 1
  foundation/index.cpp
  foundation/layer_hooks.cpp
  foundation/matrix_arith.cpp
  foundation/matrix_eigen.cpp
  foundation/matrix_storage.cpp
  foundation/matrix_sweep.cpp
  foundation/memory_wrappers.cpp
  foundation/prob_gamma_beta.cpp)
nb_library_batch(nb_layer_foundation 2
  foundation/menu_helpers.cpp
  foundation/message_texts.cpp
  foundation/missing_values.cpp
  foundation/modifier_keys.cpp
  foundation/number_format.cpp
  foundation/numeric_helpers.cpp
  foundation/pascal_strings.cpp
  foundation/prefix_search.cpp)
nb_library_batch(nb_layer_foundation 3
  foundation/low_memory.cpp
  foundation/prob_chisq.cpp
  foundation/prob_discrete.cpp
  foundation/prob_tails.cpp
  foundation/quick_sort.cpp
  foundation/random_seed.cpp
  foundation/range_values.cpp
  foundation/value_parse.cpp)
nb_library_batch(nb_layer_foundation 4
  foundation/prob_normal_t_f.cpp
  foundation/string_store.cpp
  foundation/rgb_colors.cpp
  foundation/text_fitting.cpp
  foundation/type_conversion.cpp
  foundation/value_list_text.cpp
  foundation/value_lists.cpp
  foundation/value_text.cpp)
nb_library_batch(nb_layer_objects 0
  objects/app_paths.cpp
  objects/builtin_classes.cpp
  objects/busy_signals.cpp
  objects/change_classes.cpp
  objects/class_cache.cpp
  objects/class_cache_state.cpp
  objects/resource_files.cpp
  objects/root_object.cpp
  objects/window_hooks.cpp)
nb_library_batch(nb_layer_objects 1
  objects/container.cpp
  objects/data_streams.cpp
  objects/dispatch.cpp
  objects/file_utilities.cpp
  objects/files.cpp)
nb_library_batch(nb_layer_objects 2
  objects/font_tables.cpp
  objects/foundation_hooks.cpp
  objects/generic_open_save.cpp
  objects/memory_files.cpp
  objects/names.cpp
  objects/object_references.cpp
  objects/objects.cpp)
nb_library_batch(nb_layer_objects 3
  objects/objects_classes.cpp
  objects/parameters.cpp
  objects/plugin_loader.cpp
  objects/preferences.cpp
  objects/registry.cpp
  objects/selections.cpp)
nb_library_batch(nb_layer_objects 4
  objects/stored_fingers.cpp
  objects/streams.cpp
  objects/task_queue.cpp)
nb_library_batch(nb_layer_platform 0
  platform/choosers/chooser_texts.cpp
  platform/choosers/color_picker.cpp
  platform/choosers/font_record.cpp
  platform/choosers/modal_window.cpp)
nb_library_batch(nb_layer_platform 1
  platform/controls/control_draw.cpp
  platform/controls/control_track.cpp
  platform/controls/controls.cpp)
nb_library_batch(nb_layer_platform 2
  platform/display/desktop_text.cpp
  platform/display/display.cpp
  platform/display/headless.cpp
  platform/display/port_png.cpp
  platform/display/sdl_display.cpp)
nb_library_batch(nb_layer_platform 3
  platform/events/keyboard.cpp
  platform/events/queue.cpp
  platform/events/system.cpp)
nb_library_batch(nb_layer_platform 4
  platform/files/alias.cpp
  platform/files/catalog.cpp
  platform/files/finder_info.cpp
  platform/files/folders.cpp
  platform/files/fork_reader.cpp
  platform/files/forks.cpp
  platform/files/paths.cpp
  platform/files/profile.cpp)
nb_library_batch(nb_layer_platform 5
  platform/files/resource_forks.cpp
  platform/files/simulate.cpp
  platform/files/volumes.cpp
  platform/files/whole_file.cpp
  platform/files/win32_files.cpp)
nb_library_batch(nb_layer_platform 6
  platform/fonts/fonts.cpp
  platform/fonts/symbol_encoding.cpp)
nb_library_batch(nb_layer_platform 7
  platform/gdi/bitmaps.cpp
  platform/gdi/clipboard_formats.cpp
  platform/gdi/device_context.cpp
  platform/gdi/metafile_play.cpp
  platform/gdi/objects.cpp)
nb_library_batch(nb_layer_platform 8
  platform/gdi/drawing.cpp
  platform/gdi/metafile_record.cpp
  platform/gdi/qd_bridge.cpp
  platform/gdi/text.cpp)
nb_library_batch(nb_layer_platform 9
  platform/intl/compare.cpp
  platform/intl/intl_resources.cpp
  platform/intl/roman.cpp
  platform/intl/script.cpp
  platform/intl/tokenize.cpp)
nb_library_batch(nb_layer_platform 10
  platform/menus/menu_bar.cpp
  platform/menus/menu_records.cpp
  platform/menus/standard_mdef.cpp)
nb_library_batch(nb_layer_platform 11
  platform/modules/elf_image.cpp
  platform/modules/module_strings.cpp
  platform/modules/modules.cpp)
nb_library_batch(nb_layer_platform 12
  platform/numerics/decimal.cpp
  platform/numerics/fenv.cpp
  platform/numerics/numtext.cpp
  platform/numerics/random.cpp)
nb_library_batch(nb_layer_platform 13
  platform/printing/page_setup.cpp
  platform/printing/printing.cpp)
nb_library_batch(nb_layer_platform 14
  platform/quickdraw/bits.cpp
  platform/quickdraw/devices.cpp
  platform/quickdraw/drawing.cpp
  platform/quickdraw/geometry.cpp
  platform/quickdraw/picture_play.cpp
  platform/quickdraw/picture_record.cpp)
nb_library_batch(nb_layer_platform 15
  platform/quickdraw/dib_pictures.cpp
  platform/quickdraw/raster.cpp
  platform/quickdraw/regions.cpp
  platform/quickdraw/text.cpp)
nb_library_batch(nb_layer_platform 16
  platform/resources/resource_access.cpp
  platform/resources/resource_files_by_name.cpp
  platform/resources/resource_manager.cpp
  platform/resources/resource_map.cpp
  platform/resources/standard_types.cpp
  platform/resources/system_resources.cpp)
nb_library_batch(nb_layer_platform 17
  platform/scrap/clipboard.cpp
  platform/scrap/scrap.cpp)
nb_library_batch(nb_layer_platform 18
  platform/system/bits.cpp
  platform/system/clock.cpp
  platform/system/gestalt.cpp
  platform/system/globals.cpp)
nb_library_batch(nb_layer_platform 19
  platform/text/charsets.cpp
  platform/text/cp1252.cpp
  platform/text/macroman.cpp
  platform/text/pascal.cpp)
nb_library_batch(nb_layer_platform 20
  platform/win32/device_context.cpp
  platform/win32/event_glue.cpp
  platform/win32/frame.cpp
  platform/win32/framework.cpp
  platform/win32/framework_windows.cpp
  platform/win32/session.cpp
  platform/win32/session_bus.cpp
  platform/win32/system_calls.cpp)
nb_library_batch(nb_layer_platform 21
  platform/windows/frames.cpp
  platform/windows/tracking.cpp
  platform/windows/window_template.cpp
  platform/windows/window_update.cpp)
nb_library_batch(nb_layer_shell 0
  shell/about_box.cpp
  shell/analysis_services.cpp
  shell/app_commands.cpp
  shell/apple_events.cpp
  shell/arrow_menu.cpp
  shell/automation.cpp
  shell/automation_bus.cpp)
nb_library_batch(nb_layer_shell 1
  shell/clipboard_conversion.cpp
  shell/command_line.cpp
  shell/data_file_services.cpp
  shell/event_loop.cpp
  shell/file_types.cpp
  shell/headless_script.cpp
  shell/hints.cpp)
nb_library_batch(nb_layer_shell 2
  shell/application_object.cpp
  shell/intro_dialog.cpp
  shell/main_frame.cpp
  shell/menu_bar.cpp
  shell/modal_events.cpp
  shell/program_init.cpp
  shell/resource_byte_order.cpp
  shell/screen_factors.cpp)
nb_library_batch(nb_layer_shell 3
  shell/shell_classes.cpp
  shell/splash_window.cpp
  shell/startup.cpp
  shell/templates_menu.cpp
  shell/thermometer.cpp
  shell/toolbox_globals.cpp
  shell/win_utilities.cpp
  shell/window_class.cpp)
nb_library_batch(nb_layer_shell 4
  shell/clipboard_window.cpp
  shell/open_documents.cpp
  shell/window_font_menus.cpp
  shell/window_layer.cpp
  shell/window_procs.cpp
  shell/window_transactions.cpp)
nb_library_batch(nb_layer_ui 0
  ui/analysis_browser.cpp
  ui/analysis_browser_catalogue.cpp
  ui/browser_choose.cpp
  ui/browser_script_probe.cpp
  ui/browser_tile.cpp
  ui/criteria_window_complex.cpp)
nb_library_batch(nb_layer_ui 1
  ui/browser_building.cpp
  ui/browser_window.cpp
  ui/criteria_segments.cpp
  ui/criteria_window.cpp)
nb_library_batch(nb_layer_ui 2
  ui/data_set_chooser.cpp
  ui/dialog_substitution.cpp
  ui/draw_palette_draw.cpp)
nb_library_batch(nb_layer_ui 3
  ui/browser_grazer.cpp
  ui/dialog_make_compact.cpp
  ui/dialog_open_into.cpp
  ui/dialog_panels.cpp
  ui/dialog_script_probe.cpp)
nb_library_batch(nb_layer_ui 4
  ui/dialog_text_options.cpp
  ui/draw_palette.cpp
  ui/formula_window_aids.cpp
  ui/formula_window_generic.cpp
  ui/function_browser_hooks.cpp)
nb_library_batch(nb_layer_ui 5
  ui/interval_recode_scale.cpp
  ui/interval_recode_window.cpp)
nb_library_batch(nb_layer_ui 6
  ui/browser_results.cpp
  ui/missing_recode_window.cpp
  ui/own_dialogs.cpp
  ui/range_editor.cpp
  ui/series_phases.cpp
  ui/shell_tool_hooks.cpp
  ui/ui_classes.cpp)
nb_library_batch(nb_layer_ui 7
  ui/dialog_preferences.cpp
  ui/series_windows.cpp)
nb_library_batch(nb_layer_view 0
  graph/axis.cpp
  graph/axis_dialog_nominal.cpp
  graph/axis_interface.cpp
  graph/axis_stored.cpp
  graph/plot_cell.cpp
  graph/plot_curve.cpp
  graph/plot_data_rows.cpp
  graph/plot_draw_levels.cpp)
nb_library_batch(nb_layer_view 1
  graph/axis_lines.cpp
  graph/axis_nominal.cpp
  graph/graph_classes.cpp
  graph/graph_dialog.cpp
  graph/plot_curve_evaluated.cpp
  graph/table.cpp
  graph/table_dialog_rules.cpp)
nb_library_batch(nb_layer_view 2
  graph/axis_dialog_real.cpp
  graph/graph_layout.cpp
  graph/graph_parts.cpp
  graph/graph_reactions.cpp
  graph/graph_settings.cpp
  graph/graph_store.cpp
  graph/innard_lookups.cpp
  graph/innard_stored.cpp)
nb_library_batch(nb_layer_view 3
  graph/axis_level.cpp
  graph/legend.cpp
  graph/legend_dialog.cpp
  graph/legend_pair.cpp
  graph/legend_store.cpp
  graph/plot_bivariate.cpp
  graph/plot_cell_box.cpp)
nb_library_batch(nb_layer_view 4
  graph/axis_dialog_rows.cpp
  graph/axis_integer.cpp
  graph/plot_cell_dialog.cpp
  graph/plot_cell_line.cpp
  graph/plot_cell_react.cpp
  graph/plot_cell_ref.cpp
  graph/plot_chart_common.cpp
  graph/plot_curve_sampling.cpp)
nb_library_batch(nb_layer_view 5
  graph/axis_numeric.cpp
  graph/graph_dialog_defaults.cpp
  graph/plot_data.cpp
  graph/plot_data_cells.cpp
  graph/plot_draw.cpp
  graph/plot_draw_bars.cpp
  graph/plot_draw_numbers.cpp
  graph/plot_draw_pens.cpp)
nb_library_batch(nb_layer_view 6
  graph/plot_draw_rules.cpp
  graph/plot_draw_stamp.cpp
  graph/plot_draw_styles.cpp
  graph/plot_histogram.cpp
  graph/plot_hitmap.cpp
  graph/plot_line_dialog.cpp
  graph/plot_lines.cpp
  graph/plot_operations.cpp)
nb_library_batch(nb_layer_view 7
  graph/plot_params.cpp
  graph/plot_pass.cpp
  graph/plot_pie.cpp
  graph/plot_pie_arcs.cpp
  graph/plot_row.cpp
  graph/plot_row_univariate.cpp
  graph/plot_stored.cpp)
nb_library_batch(nb_layer_view 8
  graph/axis_real.cpp
  graph/plot.cpp
  graph/spreadsheet_drag.cpp
  graph/spreadsheet_draw.cpp
  graph/spreadsheet_layout.cpp
  graph/spreadsheet_stored.cpp
  graph/table_dialog.cpp
  graph/table_dialog_defaults.cpp)
nb_library_batch(nb_layer_view 9
  view/item_view_hooks.cpp
  view/view_analyses.cpp
  view/view_arrange.cpp
  view/view_arrange_items.cpp
  view/view_balloons.cpp
  view/view_class.cpp
  view/view_classes.cpp
  view/view_clipboard.cpp)
nb_library_batch(nb_layer_view 10
  view/view_commands.cpp
  view/view_drawing.cpp
  view/view_rulers.cpp)
nb_library_batch(nb_layer_view 11
  view/view_front_target.cpp
  view/view_holding_area.cpp
  view/view_page_composite.cpp
  view/view_pages.cpp
  view/view_palette_colors.cpp
  view/view_popup_symbols.cpp
  view/view_popups.cpp)
nb_library_batch(nb_layer_view 12
  view/view_edit.cpp
  view/view_edit_paste.cpp
  view/view_records.cpp
  view/view_ruler_dialog.cpp
  view/view_ruler_zero.cpp
  view/view_script_probe.cpp
  view/view_service_hooks.cpp
  view/view_set_change.cpp)
nb_library_batch(nb_layer_view 13
  view/view_size_dialog.cpp
  view/view_stored.cpp
  view/view_style.cpp
  view/view_take_over.cpp
  view/view_testing.cpp
  view/view_topic_list.cpp
  view/view_tracking.cpp)
nb_library_batch(nb_layer_view 14
  view/view_events.cpp
  view/view_frame.cpp
  view/view_settings_dialog.cpp)
nb_library_batch(nb_plugin_anova 0
  plugins/anova/anova_analysis.cpp
  plugins/anova/anova_cells.cpp
  plugins/anova/anova_comparisons.cpp
  plugins/anova/anova_distributions.cpp)
nb_library_batch(nb_plugin_anova 1
  plugins/anova/anova_kernels.cpp
  plugins/anova/anova_multivariate.cpp
  plugins/anova/anova_options.cpp
  plugins/anova/anova_plots.cpp
  plugins/anova/anova_result.cpp
  plugins/anova/anova_tables.cpp)
nb_library_batch(nb_plugin_anova 2
  plugins/anova/anova_changes.cpp
  plugins/anova/anova_fit.cpp)
nb_library_batch(nb_plugin_anova 3
  plugins/anova/anova_design.cpp
  plugins/anova/anova_display.cpp
  plugins/anova/anova_paths.cpp)
nb_library_batch(nb_plugin_basicstat 0
  plugins/basicstat/descriptive_analysis.cpp
  plugins/basicstat/descriptive_dialog.cpp
  plugins/basicstat/descriptive_math.cpp
  plugins/basicstat/descriptive_result.cpp
  plugins/basicstat/frequency_analysis.cpp
  plugins/basicstat/paired.cpp
  plugins/basicstat/percentiles_compute.cpp)
nb_library_batch(nb_plugin_basicstat 1
  plugins/basicstat/descriptive_compute.cpp
  plugins/basicstat/descriptive_settings.cpp
  plugins/basicstat/frequency_compute.cpp
  plugins/basicstat/frequency_dialog.cpp
  plugins/basicstat/inference_math.cpp
  plugins/basicstat/one_sample.cpp
  plugins/basicstat/percentiles_display.cpp)
nb_library_batch(nb_plugin_basicstat 2
  plugins/basicstat/descriptive_tables.cpp
  plugins/basicstat/frequency_display.cpp
  plugins/basicstat/frequency_math.cpp
  plugins/basicstat/percentiles_analysis.cpp
  plugins/basicstat/percentiles_math.cpp
  plugins/basicstat/test_analyses.cpp
  plugins/basicstat/test_stages.cpp
  plugins/basicstat/test_tables.cpp)
nb_library_batch(nb_plugin_basicstat 3
  plugins/basicstat/frequency_result.cpp
  plugins/basicstat/percentiles_result.cpp
  plugins/basicstat/unpaired.cpp)
nb_library_batch(nb_plugin_corrcov 0
  plugins/corrcov/corrcov_analysis.cpp
  plugins/corrcov/corrcov_compute.cpp)
nb_library_batch(nb_plugin_crosstab 0
  plugins/crosstab/crosstab_compute.cpp
  plugins/crosstab/crosstab_display.cpp)
nb_library_batch(nb_plugin_distfree 0
  plugins/distfree/distfree_analysis.cpp
  plugins/distfree/distfree_correlation.cpp
  plugins/distfree/distfree_entry.cpp
  plugins/distfree/distfree_ksample.cpp
  plugins/distfree/distfree_ranking.cpp
  plugins/distfree/distfree_result.cpp
  plugins/distfree/distfree_sign.cpp)
nb_library_batch(nb_plugin_distfree 1
  plugins/distfree/distfree_display.cpp
  plugins/distfree/distfree_two_sample.cpp)
nb_library_batch(nb_plugin_excel 0
  plugins/excel/biff_records.cpp
  plugins/excel/format_tables.cpp
  plugins/excel/worksheet_reader.cpp)
nb_library_batch(nb_plugin_factor 0
  plugins/factor/factor_analysis.cpp
  plugins/factor/factor_changes.cpp
  plugins/factor/factor_compute.cpp
  plugins/factor/factor_oblique.cpp
  plugins/factor/factor_records.cpp
  plugins/factor/factor_setup.cpp)
nb_library_batch(nb_plugin_factor 1
  plugins/factor/factor_dialog.cpp
  plugins/factor/factor_display.cpp
  plugins/factor/factor_scores.cpp
  plugins/factor/factor_solution.cpp)
nb_library_batch(nb_plugin_graph 0
  plugins/graph/biplot_analysis.cpp
  plugins/graph/biplot_compute.cpp
  plugins/graph/biplot_result.cpp
  plugins/graph/biplot_smoothers.cpp
  plugins/graph/biplot_stored.cpp
  plugins/graph/boxplot_analysis.cpp
  plugins/graph/boxplot_compute.cpp
  plugins/graph/cellplot_compute.cpp)
nb_library_batch(nb_plugin_graph 1
  plugins/graph/biplot_display.cpp
  plugins/graph/boxplot_display.cpp
  plugins/graph/boxplot_stored.cpp
  plugins/graph/cellplot_analysis.cpp
  plugins/graph/comparative_analysis.cpp
  plugins/graph/univariate_compute.cpp)
nb_library_batch(nb_plugin_graph 2
  plugins/graph/boxplot_rows.cpp
  plugins/graph/cellplot_display.cpp
  plugins/graph/comparative_display.cpp
  plugins/graph/univariate_analysis.cpp)
nb_library_batch(nb_plugin_graph 3
  plugins/graph/comparative_compute.cpp
  plugins/graph/univariate_display.cpp)
nb_library_batch(nb_plugin_logregress 0
  plugins/logregress/logistic_analysis.cpp
  plugins/logregress/logistic_calculation.cpp
  plugins/logregress/logistic_data.cpp
  plugins/logregress/logistic_fit.cpp
  plugins/logregress/logistic_model.cpp)
nb_library_batch(nb_plugin_logregress 1
  plugins/logregress/logistic_display.cpp
  plugins/logregress/logistic_statistics.cpp
  plugins/logregress/minimisers.cpp)
nb_library_batch(nb_plugin_qc 0
  plugins/qc/qc_analyses.cpp
  plugins/qc/qc_capability.cpp
  plugins/qc/qc_change_handling.cpp
  plugins/qc/qc_checks.cpp
  plugins/qc/qc_constants.cpp
  plugins/qc/qc_fill_variables.cpp)
nb_library_batch(nb_plugin_qc 1
  plugins/qc/qc_bases.cpp
  plugins/qc/qc_cusum.cpp
  plugins/qc/qc_display.cpp
  plugins/qc/qc_display_common.cpp
  plugins/qc/qc_fill_attribute.cpp
  plugins/qc/qc_limits_dialog.cpp
  plugins/qc/qc_pareto_analysis.cpp
  plugins/qc/qc_view_params.cpp)
nb_library_batch(nb_plugin_qc 2
  plugins/qc/qc_pareto_compute.cpp
  plugins/qc/qc_pareto_display.cpp
  plugins/qc/qc_result_records.cpp
  plugins/qc/qc_results.cpp
  plugins/qc/qc_root.cpp
  plugins/qc/qc_settings.cpp
  plugins/qc/qc_stored.cpp
  plugins/qc/qc_subdialogs.cpp)
nb_library_batch(nb_plugin_qc 3
  plugins/qc/qc_charts_attribute.cpp
  plugins/qc/qc_options_dialog.cpp
  plugins/qc/qc_tests.cpp
  plugins/qc/qc_titles.cpp)
nb_library_batch(nb_plugin_regress 0
  plugins/regress/regress_analysis.cpp
  plugins/regress/regress_changes.cpp
  plugins/regress/regress_data.cpp
  plugins/regress/regress_display.cpp
  plugins/regress/regress_fit.cpp
  plugins/regress/regress_options.cpp
  plugins/regress/regress_plots.cpp)
nb_library_batch(nb_plugin_regress 1
  plugins/regress/regress_compute.cpp
  plugins/regress/regress_residuals.cpp
  plugins/regress/regress_result.cpp
  plugins/regress/regress_statistics.cpp
  plugins/regress/regress_stored.cpp
  plugins/regress/regress_tables.cpp)
nb_library_batch(nb_plugin_survival 0
  plugins/survival/np_analysis.cpp
  plugins/survival/np_compute.cpp
  plugins/survival/np_dialogs.cpp
  plugins/survival/np_display.cpp
  plugins/survival/np_plots.cpp
  plugins/survival/np_result.cpp
  plugins/survival/np_tables.cpp
  plugins/survival/survival_analyses.cpp)
nb_library_batch(nb_plugin_survival 1
  plugins/survival/survival_base.cpp
  plugins/survival/survival_core.cpp
  plugins/survival/survival_display_build.cpp
  plugins/survival/survival_shared.cpp
  plugins/survival/survreg_analysis.cpp
  plugins/survival/survreg_compute.cpp
  plugins/survival/survreg_core.cpp
  plugins/survival/survreg_covariates.cpp)
nb_library_batch(nb_plugin_survival 2
  plugins/survival/survreg_dialogs.cpp
  plugins/survival/survreg_display.cpp
  plugins/survival/survreg_post.cpp
  plugins/survival/survreg_result.cpp
  plugins/survival/survreg_settings.cpp
  plugins/survival/survreg_tables.cpp)
nb_library_batch(nb_plugin_userfunc 0
  plugins/userfunc/arithmetic.cpp
  plugins/userfunc/column_args.cpp
  plugins/userfunc/column_summaries.cpp
  plugins/userfunc/column_transforms.cpp
  plugins/userfunc/dates.cpp
  plugins/userfunc/distributions.cpp
  plugins/userfunc/elementary.cpp
  plugins/userfunc/handler_frame.cpp)
nb_library_batch(nb_plugin_userfunc 1
  plugins/userfunc/lagged.cpp
  plugins/userfunc/logic.cpp
  plugins/userfunc/order_statistics.cpp
  plugins/userfunc/random.cpp
  plugins/userfunc/rows_series.cpp
  plugins/userfunc/sets_intervals.cpp
  plugins/userfunc/stateful_common.cpp
  plugins/userfunc/syntax_table.cpp)
nb_library_batch(nb_plugin_userfunc 2
  plugins/userfunc/text.cpp)
