# Runs the built program the way a user does, without a screen, driven by an
# input script (docs/headless_script.md), and checks what it showed.
# Arguments: EXE (the executable), SCRIPT (the input script), WORK (a scratch
# folder, also the working folder and the user's home), DATA (tests/data);
# optional: EXPECTED (a file stdout must equal), STATUS (the exit status,
# 0 when not given), STDERR (text stderr must hold; without it stderr must
# be empty), ARGS (a ;-list of arguments), PLUGINS (a |-list of plug-in
# files: the program is then copied into WORK/program with these added to
# its plug-in folder, and run from there), FILES (a |-list of files,
# relative to WORK, the run must leave there, each not empty), PDF_TEXT (a
# |-list of FILE=TEXT: the text pdftotext reads from the PDF file, relative
# to WORK, must hold TEXT, and its first page drawn by pdftoppm must show
# something dark), FOLDERS (a |-list of folders, relative to WORK, made
# before the run: a templates folder beside the program's copy), CUPS_SERVER
# (the socket of the test's own print server).
# In the script and the expected output, @WORK@ and @DATA@ stand for those
# folders.

cmake_policy(VERSION 3.25)
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{DBUS_SESSION_BUS_ADDRESS})
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
set(ENV{HOME} ${WORK}/home)
unset(ENV{XDG_CONFIG_HOME})
# Jobs go to PDF files, or to the print server a test starts for itself
# (CUPS_SERVER, its socket), never to the machine's printers.
if(DEFINED CUPS_SERVER AND NOT CUPS_SERVER STREQUAL "")
  set(ENV{CUPS_SERVER} ${CUPS_SERVER})
else()
  set(ENV{CUPS_SERVER} ${WORK}/no-print-server)
endif()
# In the sanitizer build the leak checker reads the program's suppressions
# (the font library's caches); elsewhere the variable is not read. It must
# not list the suppressions it used: whether the font library's caches are
# still held at exit depends on timing, and a program test wants stderr empty.
set(ENV{LSAN_OPTIONS} "suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan_suppressions.txt:print_suppressions=0")

function(substituted in out)
  file(READ ${in} text)
  string(REPLACE "@WORK@" "${WORK}" text "${text}")
  string(REPLACE "@DATA@" "${DATA}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The plug-in folder is the one beside the program's library, so a run with
# extra plug-ins runs a copy of the program whose folder holds them.
# MODULES keeps only the named built modules (with their companion files)
# in that copy's folder.
if((DEFINED PLUGINS AND NOT PLUGINS STREQUAL "") OR (DEFINED MODULES AND NOT MODULES STREQUAL ""))
  string(REPLACE "|" ";" PLUGINS "${PLUGINS}")
  string(REPLACE "|" ";" MODULES "${MODULES}")
  get_filename_component(bin ${EXE} DIRECTORY)
  file(GLOB program_files ${bin}/*)
  file(REMOVE_RECURSE ${WORK}/program)
  file(COPY ${program_files} DESTINATION ${WORK}/program)
  if(NOT MODULES STREQUAL "")
    file(GLOB built ${WORK}/program/Plug-ins/*.so ${WORK}/program/Plug-ins/*.rsr)
    foreach(path IN LISTS built)
      get_filename_component(module ${path} NAME_WE)
      if(NOT module IN_LIST MODULES)
        file(REMOVE ${path})
      endif()
    endforeach()
  endif()
  if(NOT PLUGINS STREQUAL "")
    file(COPY ${PLUGINS} DESTINATION ${WORK}/program/Plug-ins)
  endif()
  get_filename_component(exe_name ${EXE} NAME)
  set(EXE ${WORK}/program/${exe_name})
  set(ENV{LD_LIBRARY_PATH} ${WORK}/program)
endif()

string(REPLACE "|" ";" FOLDERS "${FOLDERS}")
foreach(folder IN LISTS FOLDERS)
  file(MAKE_DIRECTORY ${WORK}/${folder})
endforeach()

substituted(${SCRIPT} script)
file(WRITE ${WORK}/input.script "${script}")
set(ENV{NUMBROOK_SCRIPT} ${WORK}/input.script)
string(REPLACE "@WORK@" "${WORK}" ARGS "${ARGS}")
string(REPLACE "@DATA@" "${DATA}" ARGS "${ARGS}")
execute_process(COMMAND ${EXE} ${ARGS} WORKING_DIRECTORY ${WORK} TIMEOUT 120
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)

if(NOT DEFINED STATUS)
  set(STATUS 0)
endif()
set(report "stdout:\n${out}\nstderr:\n${err}")
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\n${report}")
endif()
if(DEFINED STDERR AND NOT STDERR STREQUAL "")
  string(FIND "${err}" "${STDERR}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "stderr should hold [${STDERR}]\n${report}")
  endif()
elseif(NOT err STREQUAL "")
  message(FATAL_ERROR "stderr should be empty\n${report}")
endif()
if(DEFINED EXPECTED AND NOT EXPECTED STREQUAL "")
  substituted(${EXPECTED} expected)
  if(NOT out STREQUAL expected)
    message(FATAL_ERROR "stdout differs from ${EXPECTED}\nexpected:\n${expected}\n${report}")
  endif()
endif()

string(REPLACE "|" ";" FILES "${FILES}")
string(REPLACE "|" ";" PDF_TEXT "${PDF_TEXT}")
foreach(name IN LISTS FILES)
  if(NOT EXISTS ${WORK}/${name})
    message(FATAL_ERROR "the run left no file ${name}\n${report}")
  endif()
  file(SIZE ${WORK}/${name} size)
  if(size EQUAL 0)
    message(FATAL_ERROR "the run left ${name} empty\n${report}")
  endif()
endforeach()
if(DEFINED PDF_TEXT AND NOT PDF_TEXT STREQUAL "")
  find_program(PDFTOTEXT pdftotext REQUIRED)
  foreach(pair IN LISTS PDF_TEXT)
    string(FIND "${pair}" "=" at)
    string(SUBSTRING "${pair}" 0 ${at} name)
    math(EXPR after "${at} + 1")
    string(SUBSTRING "${pair}" ${after} -1 wanted)
    execute_process(COMMAND ${PDFTOTEXT} ${WORK}/${name} - RESULT_VARIABLE read OUTPUT_VARIABLE text)
    string(FIND "${text}" "${wanted}" found)
    if(NOT read EQUAL 0 OR found EQUAL -1)
      message(FATAL_ERROR "${name} should hold the text [${wanted}]; pdftotext read [${text}]\n${report}")
    endif()
    # Its first page, rasterised, must show something dark: text that only
    # reaches pdftotext (white, clipped or off the page) does not count.
    find_program(PDFTOPPM pdftoppm REQUIRED)
    execute_process(COMMAND ${PDFTOPPM} -r 72 -gray -singlefile -f 1 -l 1 ${WORK}/${name} ${WORK}/${name}.page
                    RESULT_VARIABLE drawn)
    if(NOT drawn EQUAL 0 OR NOT EXISTS ${WORK}/${name}.page.pgm)
      message(FATAL_ERROR "pdftoppm could not draw ${name}\n${report}")
    endif()
    file(READ ${WORK}/${name}.page.pgm pixels HEX)
    string(FIND "${pixels}" "3235350a" header)
    math(EXPR header "${header} + 8")
    string(SUBSTRING "${pixels}" ${header} -1 pixels)
    string(REGEX REPLACE "(..)" "\\1;" pixels "${pixels}")
    string(REGEX MATCH "(^|;)[0-7][0-9a-f];" dark "${pixels}")
    if(dark STREQUAL "")
      message(FATAL_ERROR "the first page of ${name} draws nothing dark\n${report}")
    endif()
  endforeach()
endif()
