# Runs the built executable the way a user starts it, then copies of it in
# folders that lack one resource file or both, and checks exit status and
# what it prints. Arguments: EXE (the executable), BIN (its folder, with the
# resource files), WORK (a scratch folder).

function(expect_run folder expected_status stream expected_text)
  execute_process(COMMAND ${folder}/numbrook
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "${folder}: exit status ${status}, expected ${expected_status}\nstdout: ${out}\nstderr: ${err}")
  endif()
  if(stream STREQUAL "stdout")
    set(text "${out}")
  else()
    set(text "${err}")
  endif()
  if(NOT text STREQUAL "${expected_text}\n")
    message(FATAL_ERROR "${folder}: ${stream} was [${text}], expected [${expected_text}]")
  endif()
endfunction()

function(make_copy name)
  set(folder ${WORK}/${name})
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})
  file(COPY ${EXE} DESTINATION ${folder})
  foreach(resource_file IN LISTS ARGN)
    file(COPY ${BIN}/${resource_file} DESTINATION ${folder})
  endforeach()
endfunction()

expect_run(${BIN} 0 stdout
  "Numbrook has opened its resources. Its window and menus are not available yet, so it ends here.")

make_copy(no-program-file NKWinRes.rsr)
expect_run(${WORK}/no-program-file 1 stderr
  "Numbrook cannot open its resource file \"Numbrook.RSR\".")

make_copy(no-library Numbrook.RSR)
expect_run(${WORK}/no-library 1 stderr
  "Numbrook cannot open its resource library \"NKWinRes.DLL\".")

make_copy(nothing)
expect_run(${WORK}/nothing 1 stderr "Numbrook cannot read its resource files.")

file(REMOVE_RECURSE ${WORK})
