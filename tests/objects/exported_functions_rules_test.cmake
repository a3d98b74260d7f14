# The exported-functions check on a small build of its own: a function no
# other object calls and no header declares is reported, under its source's
# name; one another object calls, one a header declares, a static one, an
# inline one, a listed exception and the members of a listed class are not.
# A tree with nothing to report passes.
# Run by CTest:  cmake -DCHECK=<script> -DCXX=<compiler> -DWORK=<scratch> -P <this file>
cmake_minimum_required(VERSION 3.25)

set(tree "${WORK}/tree")
set(build "${WORK}/build")
file(REMOVE_RECURSE "${WORK}")

file(WRITE "${tree}/include/demo.h" [=[
int Declared(int x);
struct Pimpl { struct Impl; };
]=])
file(WRITE "${tree}/demo/demo.cpp" [=[
#include "demo.h"
int Declared(int x) { return x + 1; }
int CalledElsewhere(int x) { return x * 2; }
int OwnHelper(int x) { return x - 1; }
int UsesOwnHelper(int x) { return OwnHelper(x); }
static int Hidden(int x) { return x * 3; }
inline int Inlined(int x) { return Hidden(x); }
int CallsInlined(int x) { return Inlined(x); }
namespace demo { int Forgotten(double y) { return int(y); } }
int ExplainWinClassStructure() { return 0; }
struct Pimpl::Impl { int Step(); };
int Pimpl::Impl::Step() { return 1; }
]=])
file(WRITE "${tree}/tests/caller.cpp" [=[
int CalledElsewhere(int x);
int UsesOwnHelper(int x);
int CallsInlined(int x);
int main() { return CalledElsewhere(1) + UsesOwnHelper(2) + CallsInlined(3); }
]=])

function(compile source object)
  get_filename_component(folder "${object}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  execute_process(COMMAND "${CXX}" -std=c++20 -c "${source}" -I "${tree}/include" -o "${object}"
                  RESULT_VARIABLE failed ERROR_VARIABLE message)
  if(failed)
    message(FATAL_ERROR "compiling ${source}: ${message}")
  endif()
endfunction()

set(demo_object "${build}/CMakeFiles/nb_layer_demo.dir/demo/demo.cpp.o")
compile("${tree}/demo/demo.cpp" "${demo_object}")
compile("${tree}/tests/caller.cpp" "${build}/tests/CMakeFiles/test_demo.dir/caller.cpp.o")
file(WRITE "${WORK}/objects.txt" "${demo_object}\n")

# The check's own list of exceptions holds ExplainWinClassStructure; the
# planted class stands in for one listed by its members.
file(READ "${CHECK}" script)
string(REPLACE "nbdisplay::X11Selection::Impl::*" "Pimpl::Impl::*" script "${script}")
file(WRITE "${WORK}/check.sh" "${script}")

execute_process(COMMAND sh "${WORK}/check.sh" "${tree}" "${build}" "${WORK}/objects.txt"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with dead functions:\n${output}${errors}")
endif()
set(expected
    "2 functions with external linkage that no other object file calls and no header declares:\n"
    "demo/demo.cpp: OwnHelper\n"
    "demo/demo.cpp: demo::Forgotten\n")
string(JOIN "" expected ${expected})
string(FIND "${output}" "${expected}" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "expected the report to begin\n${expected}but it was\n${output}${errors}")
endif()

# With those two gone (made static), nothing is left to report.
file(READ "${tree}/demo/demo.cpp" source)
string(REPLACE "int OwnHelper" "static int OwnHelper" source "${source}")
string(REPLACE "namespace demo { int Forgotten(double y) { return int(y); } }" "" source "${source}")
file(WRITE "${tree}/demo/demo.cpp" "${source}")
compile("${tree}/demo/demo.cpp" "${demo_object}")
execute_process(COMMAND sh "${WORK}/check.sh" "${tree}" "${build}" "${WORK}/objects.txt"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the check failed a clean tree:\n${output}${errors}")
endif()

# An object list naming a file that was never built is an error, not a pass.
file(WRITE "${WORK}/missing.txt" "${build}/CMakeFiles/nb_layer_demo.dir/demo/gone.cpp.o\n")
execute_process(COMMAND sh "${WORK}/check.sh" "${tree}" "${build}" "${WORK}/missing.txt"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "a missing object gave status ${status}:\n${output}${errors}")
endif()
file(REMOVE_RECURSE "${WORK}")
