# libnumbrook: the platform layer and every subsystem of the main program,
# one shared library that the executable, the plug-ins and the tests link.
# Each folder contributes all of its sources; adding a file needs no edit here.
set(NB_CORE_FOLDERS platform foundation objects data formula analysis shell ui
    datasheet draw graph view pending)
set(NB_CORE_SOURCES "")
foreach(folder IN LISTS NB_CORE_FOLDERS)
  file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
  list(APPEND NB_CORE_SOURCES ${folder_sources})
endforeach()
# Process start-up is the executable's own.
list(FILTER NB_CORE_SOURCES EXCLUDE REGEX "/shell/numbrook_main\\.cpp$")

add_library(numbrook_core SHARED ${NB_CORE_SOURCES})
set_target_properties(numbrook_core PROPERTIES OUTPUT_NAME numbrook)
target_include_directories(numbrook_core PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
# Text goes through FreeType with fontconfig choosing the installed families;
# libpng is public so that test helpers can write what a port holds.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NB_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(NB_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(NB_PNG REQUIRED IMPORTED_TARGET libpng)
# SDL2 shows the one real window when a display is present.
pkg_check_modules(NB_SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(numbrook_core PUBLIC nb_options PkgConfig::NB_PNG
                      PRIVATE ${CMAKE_DL_LIBS} PkgConfig::NB_FREETYPE PkgConfig::NB_FONTCONFIG
                              PkgConfig::NB_SDL2)
add_dependencies(numbrook_core numbrook_resources)

add_executable(numbrook ${CMAKE_SOURCE_DIR}/shell/numbrook_main.cpp)
target_link_libraries(numbrook PRIVATE numbrook_core)
