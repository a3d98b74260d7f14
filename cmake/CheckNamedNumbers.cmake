# Fails when production code spells out a number that a header names: a
# `case` label that is a bare three- or four-digit number (message codes,
# statuses, display types, resource ids all have names), the out-of-memory
# status -108 (memFullErr in platform/types.h), the computation statuses 401
# and 402 returned or compared bare (kOMStoppedByUser and
# kOMComputationOutOfMemory in objects/om.h), or a class id given a local
# name by its number (objects/om_classes.h names every class).
# Run by CTest:  cmake -DSOURCE_DIR=<tree> -P cmake/CheckNamedNumbers.cmake
#
# Tests are not checked: a test may well say the number it expects on the
# wire. Comments are not checked either; a comment may cite a code.
# docs/objects.md ("Names for numbers") states the rule; keep the two in step.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckNamedNumbers: pass -DSOURCE_DIR=<source tree>")
endif()

set(folders platform foundation objects data formula analysis shell ui datasheet draw graph view plugins)

# The headers that give a number its name hold the one place it is spelt.
set(naming_headers
    "platform/types.h"
    "objects/om.h"
    "objects/om_classes.h")

set(rules bare_case memory_status computation_status class_id)
set(rule_bare_case_regex "(^|[^A-Za-z0-9_])case[ \t]+\\(?-?[0-9][0-9][0-9][0-9]?\\)?[ \t]*:")
set(rule_bare_case_text "a bare number as a case label; use the name its header gives it")
set(rule_memory_status_regex "(^|[^A-Za-z0-9_])-108([^0-9]|$)")
set(rule_memory_status_text "-108 spelt out; use memFullErr (platform/types.h)")
set(rule_computation_status_regex "(return[ \t]+|[=!]=[ \t]*)40[12]([^0-9]|$)")
set(rule_computation_status_text "a computation status spelt out; use kOMStoppedByUser or kOMComputationOutOfMemory (objects/om.h)")
set(rule_class_id_regex "ClassID[ \t]+k[A-Za-z0-9_]+[ \t]*=[ \t]*[0-9]+")
set(rule_class_id_text "a class id by its number; use the name objects/om_classes.h gives it")

set(candidate_regex "")
foreach(rule IN LISTS rules)
  if(candidate_regex)
    string(APPEND candidate_regex "|")
  endif()
  string(APPEND candidate_regex "${rule_${rule}_regex}")
endforeach()

set(failures "")
set(count 0)
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.c")
  foreach(source IN LISTS sources)
    if(source IN_LIST naming_headers)
      continue()
    endif()
    # Most files hold no candidate line at all: the native filter skips them.
    file(STRINGS "${SOURCE_DIR}/${source}" candidates REGEX "${candidate_regex}" LIMIT_COUNT 1)
    if(NOT candidates)
      continue()
    endif()
    # One list element per line: the characters a CMake list would read as
    # separators or brackets are taken out first (no rule looks for them).
    file(READ "${SOURCE_DIR}/${source}" content)
    string(REGEX REPLACE "[][;\\]" " " content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(line_number 0)
    set(in_comment FALSE)
    foreach(line IN LISTS lines)
      math(EXPR line_number "${line_number} + 1")
      # Drop comments: a block comment may run over several lines.
      set(code "${line}")
      if(in_comment)
        string(FIND "${code}" "*/" close)
        if(close EQUAL -1)
          continue()
        endif()
        math(EXPR after "${close} + 2")
        string(SUBSTRING "${code}" ${after} -1 code)
        set(in_comment FALSE)
      endif()
      string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " code "${code}")
      string(FIND "${code}" "/*" open)
      if(NOT open EQUAL -1)
        string(SUBSTRING "${code}" 0 ${open} code)
        set(in_comment TRUE)
      endif()
      string(REGEX REPLACE "//.*$" "" code "${code}")
      # String literals may hold anything.
      string(REGEX REPLACE "\"[^\"]*\"" "\"\"" code "${code}")
      foreach(rule IN LISTS rules)
        if(code MATCHES "${rule_${rule}_regex}")
          string(APPEND failures "  ${source}:${line_number}: ${rule_${rule}_text}\n")
          math(EXPR count "${count} + 1")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(count GREATER 0)
  message(FATAL_ERROR "CheckNamedNumbers: ${count} number(s) spelt out where a name exists:\n${failures}")
endif()
message(STATUS "CheckNamedNumbers: every checked number goes by its name")
