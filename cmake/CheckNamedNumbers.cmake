# Fails when production code spells out a number that a header names: a
# `case` label that is a bare three- or four-digit number (message codes,
# statuses, display types, resource ids all have names), the out-of-memory
# status -108 (memFullErr in platform/types.h), the computation statuses 401
# and 402 returned or compared bare (kOMStoppedByUser and
# kOMComputationOutOfMemory in objects/om.h), a class id given a local name by
# its number (objects/om_classes.h names every class), a lifecycle code that
# objects/om.h names (1-18 and 20-26: kOMClassInitialize ...
# kOMClassDisplayName) sent, set or compared as a message's code or written
# as a case label of a switch on a message's code, or a display type spelt
# out where the analysis framework takes one (compared with or given to a
# `displayType`, or passed to DisplayIsRequested, GetDisplayCount,
# UpdateDisplayRequests and the display counters).
# Run by CTest:  cmake -DSOURCE_DIR=<tree> -P cmake/CheckNamedNumbers.cmake
#
# Tests are not checked: a test may well say the number it expects on the
# wire. Comments are not checked either; a comment may cite a code.
# docs/objects.md ("Names for numbers") states the rule; keep the two in step.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckNamedNumbers: pass -DSOURCE_DIR=<source tree>")
endif()

set(folders include platform foundation objects data formula analysis shell dialogs ui datasheet draw graph view plugins)

# The headers that give a number its name hold the one place it is spelt.
set(naming_headers
    "platform/types.h"
    "objects/om.h"
    "objects/om_classes.h")

# A message's code is `m->code`, `message->code` or `m.header.code`: a bare
# `code` may be anything (a sweep's, a key's), so it is left alone.
set(lifecycle "([1-9]|1[0-8]|2[0-6])")
set(message_code "(->|header\\.)code")

set(rules bare_case memory_status computation_status status_copy hint_kind hint_level class_id lifecycle_code display_type_compare
    display_type_given display_type_passed)
set(rule_bare_case_regex "(^|[^A-Za-z0-9_])case[ \t]+\\(?-?[0-9][0-9][0-9][0-9]?\\)?[ \t]*:")
set(rule_bare_case_text "a bare number as a case label; use the name its header gives it")
set(rule_memory_status_regex "(^|[^A-Za-z0-9_])-108([^0-9]|$)")
set(rule_memory_status_text "-108 spelt out; use memFullErr (platform/types.h)")
set(rule_computation_status_regex "(return[ \t]+|[=!]=[ \t]*)40[12]([^0-9]|$)")
set(rule_computation_status_text "a computation status spelt out; use kOMStoppedByUser or kOMComputationOutOfMemory (objects/om.h)")
# A layer may give the computation statuses a name of its own type, but by
# the object manager's name, not by their numbers.
set(rule_status_copy_regex "(Status|OSErr)[ \t]+k[A-Za-z0-9_]+[ \t]*=[ \t]*40[12]([^0-9]|$)")
set(rule_status_copy_text "a computation status named by its number; give it as kOMStoppedByUser or kOMComputationOutOfMemory (objects/om.h)")
# A hint from a resource: its kind is hints.h's (kAlertHint, kErrorHint,
# kInformationalHint), an alert's level plugins/common/hint_levels.h's.
set(rule_hint_kind_regex "'(STR |STR#|Wst#)'[ \t]*,[ \t]*[0-9]+[ \t]*,")
set(rule_hint_kind_text "a hint's kind by its number; use the name hints.h gives it")
set(rule_hint_level_regex "'(STR |STR#|Wst#)'[ \t]*,[^,]*,[ \t]*[1-9][0-9]*[ \t]*\\)")
set(rule_hint_level_text "an alert hint's level by its number; use the name plugins/common/hint_levels.h gives it")
set(rule_class_id_regex "ClassID[ \t]+k[A-Za-z0-9_]+[ \t]*=[ \t]*[0-9]+")
set(rule_class_id_text "a class id by its number; use the name objects/om_classes.h gives it")
set(rule_lifecycle_code_regex
    "${message_code}[ \t]*[=!]?=[ \t]*\\(?${lifecycle}([^0-9]|$)|OMSendSimpleMsg[ \t]*\\([^,()]*,[ \t]*\\(?${lifecycle}[ \t]*\\)")
set(rule_lifecycle_code_text "a lifecycle code sent or compared by its number; use the name objects/om.h gives it")
set(rule_display_type_compare_regex
    "(^|[^A-Za-z0-9_])displayType[ \t]*[=!]=[ \t]*\\(?[1-9]|(^|[^A-Za-z0-9_.])[1-9][0-9]*\\)?[ \t]*[=!]=[ \t]*displayType([^A-Za-z0-9_]|$)")
set(rule_display_type_compare_text "a display type compared by its number; use the name the analysis gives it")
set(rule_display_type_given_regex "(^|[^A-Za-z0-9_])displayType[ \t]*=[ \t]*\\(?[1-9][0-9]*\\)?[ \t]*([;,)}]|$)")
set(rule_display_type_given_text "a display type given by its number; use the name the analysis gives it")
set(rule_display_type_passed_regex
    "(DisplayIsRequested|GetDisplayCount|UpdateDisplayRequests|IncrementAnalysisDisplayCount|DecrementAnalysisDisplayCount)[ \t]*\\([^,()]*(\\([^()]*\\)[^,()]*)*,[ \t]*\\(?[1-9][0-9]*\\)?[ \t]*[,)]")
set(rule_display_type_passed_text "a display type passed by its number; use the name the analysis gives it")

# What every rule's line holds, loosely and with one group (an expression
# may hold only nine, too few for the rules joined): a file with no such
# line is skipped unread, and so is every other line of a file that has one.
# A display type or lifecycle code 0 means none and is let through.
set(candidate_regex "case[ \t]+\\(?-?[0-9][0-9][0-9]|-108|return[ \t]+40[12]|=[ \t]*40[12]|ClassID[ \t]+k[A-Za-z0-9_]+[ \t]*=[ \t]*[0-9]|[>.]code[ \t]*[=!]?=[ \t]*\\(?[1-9]|OMSendSimpleMsg[ \t]*\\([^,()]*,[ \t]*\\(?[1-9]|displayType[ \t]*[=!]?=[ \t]*\\(?[0-9]|[0-9]\\)?[ \t]*[=!]=[ \t]*displayType|(DisplayIsRequested|GetDisplayCount|UpdateDisplayRequests|AnalysisDisplayCount)[^,;]*,[ \t]*\\(?[0-9]|'STR[ #]'[ \t]*,|'Wst#'[ \t]*,")

# The one rule that needs to know where it is: a lifecycle code as a case
# label counts only inside a switch on a message's code, since a small case
# number elsewhere is a menu item, a key or a plug-in's own kind. Files that
# hold both a message switch and a one- or two-digit case label are walked
# brace by brace.
set(message_switch_regex "switch[ \t]*\\([ \t]*([A-Za-z0-9_]+[ \t]*\\()?[ \t]*[A-Za-z0-9_.]*${message_code}[ \t]*\\)?[ \t]*\\)")
set(small_case_regex "case[ \t]+\\(?[0-9][0-9]?\\)?[ \t]*:")
set(lifecycle_case_regex "^case[ \t]+\\(?${lifecycle}\\)?[ \t]*:")
set(rule_lifecycle_case_text "a lifecycle code as a case label of a message switch; use the name objects/om.h gives it")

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
    set(walk FALSE)
    file(STRINGS "${SOURCE_DIR}/${source}" small_cases REGEX "${small_case_regex}" LIMIT_COUNT 1)
    if(small_cases)
      file(STRINGS "${SOURCE_DIR}/${source}" switches REGEX "${message_switch_regex}" LIMIT_COUNT 1)
      if(switches)
        set(walk TRUE)
      endif()
    endif()
    if(NOT candidates AND NOT walk)
      continue()
    endif()
    # The walk: the brace depth, the open switches as depth:is-a-message-
    # switch (innermost last), and a switch whose brace is still to come.
    set(depth 0)
    set(switches "")
    set(pending "")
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
      set(rules_here "")
      if(code MATCHES "${candidate_regex}")
        set(rules_here ${rules})
      endif()
      foreach(rule IN LISTS rules_here)
        if(code MATCHES "${rule_${rule}_regex}")
          string(APPEND failures "  ${source}:${line_number}: ${rule_${rule}_text}\n")
          math(EXPR count "${count} + 1")
        endif()
      endforeach()
      if(walk)
        # Character constants may hold a brace.
        string(REGEX REPLACE "'(\\\\.|[^'\\\\])+'" "' '" code "${code}")
        if(code MATCHES "${message_switch_regex}")
          set(pending 1)
        elseif(code MATCHES "(^|[^A-Za-z0-9_])switch[ \t]*\\(")
          set(pending 0)
        endif()
        string(REGEX MATCHALL "[{}]|case[ \t]+\\(?[0-9]+\\)?[ \t]*:" tokens "${code}")
        foreach(token IN LISTS tokens)
          if(token STREQUAL "{")
            math(EXPR depth "${depth} + 1")
            if(NOT pending STREQUAL "")
              list(APPEND switches "${depth}:${pending}")
              set(pending "")
            endif()
          elseif(token STREQUAL "}")
            if(switches)
              list(GET switches -1 innermost)
              if(innermost MATCHES "^${depth}:")
                list(POP_BACK switches)
              endif()
            endif()
            math(EXPR depth "${depth} - 1")
          elseif(switches AND token MATCHES "${lifecycle_case_regex}")
            list(GET switches -1 innermost)
            if(innermost MATCHES ":1$")
              string(APPEND failures "  ${source}:${line_number}: ${rule_lifecycle_case_text}\n")
              math(EXPR count "${count} + 1")
            endif()
          endif()
        endforeach()
      endif()
    endforeach()
  endforeach()
endforeach()

if(count GREATER 0)
  message(FATAL_ERROR "CheckNamedNumbers: ${count} number(s) spelt out where a name exists:\n${failures}")
endif()
message(STATUS "CheckNamedNumbers: every checked number goes by its name")
