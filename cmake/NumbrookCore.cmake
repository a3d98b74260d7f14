# libnumbrook: the platform layer and every subsystem of the main program,
# one shared library that the executable, the plug-ins and the tests link.
#
# Each layer is an object library of its own, built from all the sources of
# its folders (adding a file needs no edit here) and linked on the layers
# below it, lowest first:
#   platform < foundation < objects < data < formula < analysis < shell
#   < dialogs < draw < view (view, graph) < ui, datasheet
# pending/ (the stand-ins) is one more object library on top, since any
# layer may call a stand-in. A layer without sources yet has no library.
# The check libraries below keep the calls going down, the test
# layer_includes (cmake/CheckLayers.cmake) the includes; docs/README.md
# states the rules.
set(NB_LAYERS platform foundation objects data formula analysis shell dialogs draw view ui datasheet pending)
set(NB_LAYER_platform_FOLDERS platform)
set(NB_LAYER_foundation_FOLDERS foundation)
set(NB_LAYER_objects_FOLDERS objects)
set(NB_LAYER_data_FOLDERS data)
set(NB_LAYER_formula_FOLDERS formula)
set(NB_LAYER_analysis_FOLDERS analysis)
set(NB_LAYER_shell_FOLDERS shell)
set(NB_LAYER_dialogs_FOLDERS dialogs)
set(NB_LAYER_draw_FOLDERS draw)
set(NB_LAYER_view_FOLDERS view graph)
set(NB_LAYER_ui_FOLDERS ui)
set(NB_LAYER_datasheet_FOLDERS datasheet)
set(NB_LAYER_pending_FOLDERS pending)
# The foundations and the object manager keep the headers they export
# beside their sources (their files include each other by bare name, the
# object manager names a foundation header by its folder); every other
# layer exports from include/<folder>/.
set(NB_HEADERS_BESIDE_SOURCES foundation objects)
# The windows and the data sheet stand beside each other on the top floor
# and call each other both ways (docs/README.md says why): the one pair of
# layers that is not ordered.
set(NB_LAYER_ui_BESIDE datasheet)

# Text goes through FreeType with fontconfig choosing the installed families;
# libpng is public so that test helpers can write what a port holds.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NB_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(NB_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(NB_PNG REQUIRED IMPORTED_TARGET libpng)
# SDL2 shows the one real window when a display is present.
pkg_check_modules(NB_SDL2 REQUIRED IMPORTED_TARGET sdl2)
# On X the program owns the clipboard selection itself for pictures.
find_package(X11 REQUIRED)
# The session bus carries a second start's file names to the running one.
pkg_check_modules(NB_DBUS REQUIRED IMPORTED_TARGET dbus-1)
# cairo writes printed pages as PDF.
pkg_check_modules(NB_CAIRO REQUIRED IMPORTED_TARGET cairo)
# libcups lists the printers and takes print jobs (Debian ships no
# pkg-config file for it; CMake's own module finds it).
find_package(Cups REQUIRED)
# The text import reads long decimals with fast_float (header-only).
find_path(NB_FAST_FLOAT_INCLUDE_DIR fast_float/fast_float.h REQUIRED)

# Every core source, for builds that compile the library again (the fuzzers).
set(NB_CORE_SOURCES "")
set(NB_LAYER_TARGETS "")
set(NB_EXPORTED_INCLUDE_DIRS "")
set(below "")
foreach(layer IN LISTS NB_LAYERS)
  set(sources "")
  foreach(folder IN LISTS NB_LAYER_${layer}_FOLDERS)
    file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
    list(APPEND sources ${folder_sources})
  endforeach()
  # Process start-up is the executable's own.
  list(FILTER sources EXCLUDE REGEX "/shell/numbrook_main\\.cpp$")
  if(NOT sources)
    continue()
  endif()
  set(target nb_layer_${layer})
  add_library(${target} OBJECT ${sources})
  # A layer's compile sees its own exported headers and, through the
  # layers it links, those below it; include/<folder> holds the headers a
  # folder exports.
  set(exported "")
  foreach(folder IN LISTS NB_LAYER_${layer}_FOLDERS)
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/include/${folder})
      list(APPEND exported ${CMAKE_SOURCE_DIR}/include/${folder})
    elseif(folder IN_LIST NB_HEADERS_BESIDE_SOURCES)
      list(APPEND exported ${CMAKE_SOURCE_DIR}/${folder})
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${exported})
  foreach(beside IN LISTS NB_LAYER_${layer}_BESIDE)
    foreach(folder IN LISTS NB_LAYER_${beside}_FOLDERS)
      target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/include/${folder})
    endforeach()
  endforeach()
  list(APPEND NB_EXPORTED_INCLUDE_DIRS ${exported})
  target_link_libraries(${target} PUBLIC nb_options PkgConfig::NB_PNG ${below})
  add_dependencies(${target} numbrook_resources)
  list(APPEND NB_LAYER_TARGETS ${target})
  list(APPEND NB_CORE_SOURCES ${sources})
  set(below ${target})
endforeach()
target_link_libraries(nb_layer_platform PRIVATE PkgConfig::NB_FREETYPE PkgConfig::NB_FONTCONFIG PkgConfig::NB_SDL2
                      PkgConfig::NB_DBUS PkgConfig::NB_CAIRO Cups::Cups X11::X11)
# The shell offers the automation object on the session bus.
target_link_libraries(nb_layer_shell PRIVATE PkgConfig::NB_DBUS)
target_include_directories(nb_layer_data SYSTEM PRIVATE ${NB_FAST_FLOAT_INCLUDE_DIR})

add_library(numbrook_core SHARED)
foreach(target IN LISTS NB_LAYER_TARGETS)
  target_sources(numbrook_core PRIVATE $<TARGET_OBJECTS:${target}>)
endforeach()
set_target_properties(numbrook_core PROPERTIES OUTPUT_NAME numbrook)
target_include_directories(numbrook_core PUBLIC ${CMAKE_SOURCE_DIR} ${NB_EXPORTED_INCLUDE_DIRS})
target_link_libraries(numbrook_core PUBLIC nb_options PkgConfig::NB_PNG
                      PRIVATE ${CMAKE_DL_LIBS} PkgConfig::NB_FREETYPE PkgConfig::NB_FONTCONFIG
                              PkgConfig::NB_SDL2 PkgConfig::NB_DBUS PkgConfig::NB_CAIRO Cups::Cups X11::X11)

# The layer order as a link-time fact: for each layer up to the views, a
# check library of its objects and those of the layers below it, linked
# with every symbol defined (-z defs), so that a call up the layers fails
# the build with the symbol's name. The windows (ui/) and the data sheet
# (datasheet/) call each other both ways, so the core library itself is
# their check.
# The checks hold the same in every build, so the sanitizer build, whose
# objects the test command has just checked in the normal build, skips
# them; and they link without debug information, which no one reads there.
set(NB_CHECKED_LAYERS platform foundation objects data formula analysis shell dialogs draw view)
if(NB_SANITIZE)
  set(NB_CHECKED_LAYERS "")
endif()
set(NB_CHECK_OBJECTS "")
foreach(layer IN LISTS NB_CHECKED_LAYERS)
  list(APPEND NB_CHECK_OBJECTS $<TARGET_OBJECTS:nb_layer_${layer}>)
  set(check nb_layer_check_${layer})
  add_library(${check} SHARED ${NB_CHECK_OBJECTS})
  target_link_libraries(${check} PRIVATE nb_options PkgConfig::NB_PNG ${CMAKE_DL_LIBS} PkgConfig::NB_FREETYPE
                        PkgConfig::NB_FONTCONFIG PkgConfig::NB_SDL2 PkgConfig::NB_DBUS PkgConfig::NB_CAIRO Cups::Cups X11::X11)
  target_link_options(${check} PRIVATE LINKER:-z,defs LINKER:--strip-debug)
  set_target_properties(${check} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer_check)
endforeach()
target_link_options(numbrook_core PRIVATE LINKER:-z,defs)

add_executable(numbrook ${CMAKE_SOURCE_DIR}/shell/numbrook_main.cpp)
target_link_libraries(numbrook PRIVATE numbrook_core)
