# Fails when production code spells out a number that a header names: a
# `case` label that is a bare three- or four-digit number (message codes,
# statuses, display types, resource ids all have names), a `case` range
# with a bare number at either end, the out-of-memory status -108
# (memFullErr in platform/types.h), any other status platform/types.h names
# (nilHandleErr -109, paramErr -50, notAFileErr -1302 ...) defined, returned,
# cast, compared or failed with by its number, the computation statuses 401
# and 402 returned or compared bare (kOMStoppedByUser and
# kOMComputationOutOfMemory in objects/om.h), a class id given a local name by
# its number (objects/om_classes.h names every class), a message code sent,
# set or compared by its number (`m.header.code = 427`,
# `OMSendSimpleMsg(window, 414)`, `m->code < 29`), a code range compared by
# number (`code >= 1750 && code <= 1754`), a lifecycle code that objects/om.h
# names (1-18 and 20-26: kOMClassInitialize ... kOMClassDisplayName) written
# as a case label of a switch on a message's code, a local message code that
# copies one a shared header names (`constexpr SInt32 kDataSetRenamed = 20`
# sent as a message), or a display type spelt out where the analysis
# framework takes one (compared with or given to a `displayType`, a case
# label of a switch on one, or passed to DisplayIsRequested,
# GetDisplayCount, UpdateDisplayRequests and the display counters, or to a
# lambda that hands its argument to one of them), an update kind spelt out
# (compared with a `changeKind` or a name copied from one, a case label of
# a switch on one, given to UpdateOutputs or to an update context), a change
# kind given to OMImChanging and its kin by its number, a local constant of
# the same value used where the shared update or change kind goes (the
# `enum : UInt32` families of include/analysis/analysis.h and
# objects/om_changes.h), and a message code set or compared through an
# `OMMessage&` or an `OMMessage` by value (`m.code = 427`).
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

# A message's code is `m->code`, `message->code` or `m.header.code`. A bare
# `code` may be anything (a sweep's, a key's, a category's), so it counts
# only against a number of three or more digits, where only a message code
# reaches.
set(lifecycle "([1-9]|1[0-8]|2[0-6])")
set(message_code "(->|header\\.)code")

# The statuses platform/types.h names, read from it: every one but -108,
# which has a rule of its own. A status is spelt where it is defined as a
# constant of a status type, returned, cast to a status type, compared,
# failed with or opens an entry of a table (`{-43, ...}`); the
# same digits after a minus elsewhere (an offset, an exponent) are let be.
file(STRINGS "${SOURCE_DIR}/platform/types.h" status_lines REGEX "^[ \t]*[A-Za-z0-9_]+[ \t]*=[ \t]*-[0-9]+[ \t]*,")
set(platform_statuses "")
foreach(status_line IN LISTS status_lines)
  string(REGEX REPLACE "^[ \t]*([A-Za-z0-9_]+)[ \t]*=[ \t]*-([0-9]+).*$" "\\2" value "${status_line}")
  if(NOT value STREQUAL "108")
    list(APPEND platform_statuses "${value}")
  endif()
endforeach()
if(NOT platform_statuses)
  message(FATAL_ERROR "CheckNamedNumbers: no statuses read from platform/types.h")
endif()
list(JOIN platform_statuses "|" platform_status)
set(platform_status "-(${platform_status})\\)?([^0-9.]|$)")

# The message codes the shared headers name: every enumerator of an
# `enum : SInt32` in include/ and objects/, by value. A local constant of
# the same value that a file sends, sets, compares or switches on as a
# message code is a copy of it, where the file may include that header: a
# layer sees the headers of the layers below it (the order
# cmake/NumbrookCore.cmake links them in), the plug-ins see them all, and
# a lower layer keeps its own name for a code a higher one answers.
set(layer_rank 0)
if(EXISTS "${SOURCE_DIR}/cmake/NumbrookCore.cmake")
  file(STRINGS "${SOURCE_DIR}/cmake/NumbrookCore.cmake" layer_lines REGEX "^set\\(NB_LAYER")
  foreach(layer_line IN LISTS layer_lines)
    if(layer_line MATCHES "^set\\(NB_LAYERS ([a-z ]+)\\)")
      string(REPLACE " " ";" layers "${CMAKE_MATCH_1}")
    elseif(layer_line MATCHES "^set\\(NB_LAYER_([a-z]+)_(FOLDERS|BESIDE) ([a-z ]+)\\)")
      string(REPLACE " " ";" layer_${CMAKE_MATCH_1}_${CMAKE_MATCH_2} "${CMAKE_MATCH_3}")
    endif()
  endforeach()
  foreach(layer IN LISTS layers)
    math(EXPR layer_rank "${layer_rank} + 1")
    foreach(folder IN LISTS layer_${layer}_FOLDERS)
      set(rank_${folder} ${layer_rank})
      set(beside_${folder} "")
      foreach(beside IN LISTS layer_${layer}_BESIDE)
        list(APPEND beside_${folder} ${layer_${beside}_FOLDERS})
      endforeach()
    endforeach()
  endforeach()
endif()
# The folder a header belongs to (include/data/x.h: data; objects/x.h:
# objects) and the folder of a source file.
macro(owning_folder path out)
  string(REGEX REPLACE "^(include/)?([^/]+)/.*$" "\\2" ${out} "${path}")
endmacro()
# Whether a file of one folder may include a header of another.
macro(sees from to out)
  set(${out} TRUE)
  if(DEFINED rank_${from} AND DEFINED rank_${to})
    set(header_side "${to}")
    if(rank_${to} GREATER rank_${from} AND NOT header_side IN_LIST beside_${from})
      set(${out} FALSE)
    endif()
  endif()
endmacro()

# The object manager's own headers come first: a lifecycle code is theirs
# before any other family's enumerator of the same value.
file(GLOB manager_headers LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/objects/om*.h")
file(GLOB_RECURSE code_headers LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}"
     "${SOURCE_DIR}/objects/*.h" "${SOURCE_DIR}/include/*.h")
list(REMOVE_ITEM code_headers ${manager_headers})
list(PREPEND code_headers ${manager_headers})
set(sint32_enum_regex "enum[ \t]*:[ \t]*SInt32[ \t]*{[^}]*}")
set(enumerator_regex "k[A-Za-z0-9_]+[ \t]*=[ \t]*[0-9]+")
# The named codes of `file` in the blocks `block_regex` finds (comments
# dropped), as name|value items of `out`.
function(named_codes file block_regex out)
  file(READ "${SOURCE_DIR}/${file}" content)
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " content "${content}")
  string(REGEX REPLACE "[][;\\]" " " content "${content}")
  string(REGEX MATCHALL "${block_regex}" blocks "${content}")
  set(codes "")
  foreach(block IN LISTS blocks)
    string(REGEX MATCHALL "${enumerator_regex}" enumerators "${block}")
    foreach(enumerator IN LISTS enumerators)
      string(REGEX REPLACE "^(k[A-Za-z0-9_]+)[ \t]*=[ \t]*([0-9]+)$" "\\1|\\2" code "${enumerator}")
      list(APPEND codes "${code}")
    endforeach()
  endforeach()
  set(${out} "${codes}" PARENT_SCOPE)
endfunction()
foreach(header IN LISTS code_headers)
  file(STRINGS "${SOURCE_DIR}/${header}" has_enum REGEX "enum[ \t]*:[ \t]*SInt32" LIMIT_COUNT 1)
  if(NOT has_enum)
    continue()
  endif()
  named_codes("${header}" "${sint32_enum_regex}" codes)
  foreach(code IN LISTS codes)
    string(REPLACE "|" ";" pair "${code}")
    list(GET pair 0 name)
    list(GET pair 1 value)
    list(APPEND shared_code_${value} "${name}|${header}")
  endforeach()
endforeach()
set(local_code_regex "constexpr[ \t]+SInt32[ \t]+k|enum[ \t]*:[ \t]*SInt32")
set(named_code_regex
    "(${message_code}[ \t]*[=!]?=[ \t]*\\(?|OMSendSimpleMsg[ \t]*\\([^,()]*,[ \t]*\\(?)(k[A-Za-z0-9_]+)([^A-Za-z0-9_(]|$)")

set(rules bare_case case_range memory_status platform_status computation_status status_copy hint_kind hint_level class_id
    message_code code_range display_type_compare display_type_given display_type_passed update_kind_given change_kind_given)
set(rule_bare_case_regex "(^|[^A-Za-z0-9_])case[ \t]+\\(?-?[0-9][0-9][0-9][0-9]?\\)?[ \t]*:")
set(rule_bare_case_text "a bare number as a case label; use the name its header gives it")
set(rule_case_range_regex "(^|[^A-Za-z0-9_])case[ \t]+\\(?-?[0-9]+\\)?[ \t]*\\.\\.\\.|(^|[^A-Za-z0-9_])case[ \t][^:]*\\.\\.\\.[ \t]*\\(?-?[0-9]+\\)?[ \t]*:")
set(rule_case_range_text "a case range bounded by a bare number; use the names its header gives the ends")
set(rule_memory_status_regex "(^|[^A-Za-z0-9_])-108([^0-9]|$)")
set(rule_memory_status_text "-108 spelt out; use memFullErr (platform/types.h)")
set(rule_platform_status_regex
    "((OSErr|Status)[ \t]+(k[A-Za-z0-9_]+[ \t]*=[^,;]*,[ \t]*)*k[A-Za-z0-9_]+[ \t]*=|return|[=!]=|(OSErr|Status)[ \t]*\\(|(FailWithStatus|FailComputation)[ \t]*\\([^,()]*(\\([^()]*\\)[^,()]*)*,|\\{)[ \t]*\\(?${platform_status}")
set(rule_platform_status_text "a status spelt out; use the name platform/types.h gives it")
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
set(rule_message_code_regex
    "${message_code}[ \t]*[=!]?=[ \t]*\\(?[1-9][0-9]*([^0-9]|$)|OMSendSimpleMsg[ \t]*\\([^,()]*,[ \t]*\\(?[1-9][0-9]*[ \t]*\\)")
set(rule_message_code_text "a message code sent, set or compared by its number; use the name its header gives it")
set(rule_code_range_regex
    "${message_code}[ \t]*[<>]=?[ \t]*\\(?[1-9]|[0-9]\\)?[ \t]*[<>]=?[ \t]*[A-Za-z0-9_.]*${message_code}([^A-Za-z0-9_]|$)|(^|[^A-Za-z0-9_.>])code[ \t]*([<>]=?|[=!]=)[ \t]*\\(?[1-9][0-9][0-9]+([^0-9]|$)|(^|[^A-Za-z0-9_])[1-9][0-9][0-9]+\\)?[ \t]*([<>]=?|[=!]=)[ \t]*code([^A-Za-z0-9_]|$)")
set(rule_code_range_text "a message code range or code compared by its number; use the names its header gives the ends")
set(rule_display_type_compare_regex
    "(^|[^A-Za-z0-9_])displayType[ \t]*[=!]=[ \t]*\\(?[1-9]|(^|[^A-Za-z0-9_.])[1-9][0-9]*\\)?[ \t]*[=!]=[ \t]*displayType([^A-Za-z0-9_]|$)")
set(rule_display_type_compare_text "a display type compared by its number; use the name the analysis gives it")
set(rule_display_type_given_regex "(^|[^A-Za-z0-9_])displayType[ \t]*=[ \t]*\\(?[1-9][0-9]*\\)?[ \t]*([;,)}]|$)")
set(rule_display_type_given_text "a display type given by its number; use the name the analysis gives it")
set(rule_display_type_passed_regex
    "(DisplayIsRequested|GetDisplayCount|UpdateDisplayRequests|IncrementAnalysisDisplayCount|DecrementAnalysisDisplayCount)[ \t]*\\([^,()]*(\\([^()]*\\)[^,()]*)*,[ \t]*\\(?[1-9][0-9]*\\)?[ \t]*[,)]")
set(rule_display_type_passed_text "a display type passed by its number; use the name the analysis gives it")
set(rule_local_copy_text "a local copy of a message code a shared header names; use its name")
# Update kinds (include/analysis/analysis.h) travel as a display update's
# `changeKind`, as UpdateOutputs' second argument and as the fourth field
# of an update context; change kinds (objects/om_changes.h) as the second
# argument of OMImChanging and its kin. Every value of either family has a
# name, 0 included.
set(rule_update_kind_given_regex
    "UpdateOutputs[ \t]*\\([^,()]*,[ \t]*\\(?[0-9]+\\)?[ \t]*,|UpdateContext[ \t]*[A-Za-z0-9_]*[ \t]*{[^,{}]*,[^,{}]*,[^,{}]*,[ \t]*\\(?[0-9]+\\)?[ \t]*,")
set(rule_update_kind_given_text "an update kind given by its number; use the name analysis/analysis.h gives it")
set(rule_change_kind_given_regex
    "(OMImChanging|OMImChangingQuietly|OMChangeAlreadyRecorded|OMTransactionHasChangeKind)[ \t]*\\([^,()]*(\\([^()]*\\)[^,()]*)*,[ \t]*\\(?[0-9]+\\)?[ \t]*\\)")
set(rule_change_kind_given_text "a change kind given by its number; use the name objects/om_changes.h gives it")
set(rule_update_kind_compare_text "an update kind compared by its number; use the name analysis/analysis.h gives it")
set(rule_update_case_text "an update kind as a case label; use the name analysis/analysis.h gives it")
set(rule_kind_copy_text "a local copy of a shared update or change kind; use the name analysis/analysis.h or objects/om_changes.h gives it")
set(rule_request_lambda_text "a display type passed by its number through a lambda; use the name the analysis gives it")
set(rule_message_value_text "a message code set or compared by its number; use the name its header gives it")

# What every rule's line holds, loosely and with one group (an expression
# may hold only nine, too few for the rules joined): a file with no such
# line is skipped unread, and so is every other line of a file that has one.
# A display type or message code 0 means none and is let through.
set(candidate_regex "case[ \t]+\\(?-?[0-9][0-9][0-9]|\\.\\.\\.|-108|-[1-9][0-9]|return[ \t]+40[12]|=[ \t]*40[12]|ClassID[ \t]+k[A-Za-z0-9_]+[ \t]*=[ \t]*[0-9]|[>.]code[ \t]*[<>=!]?=?[ \t]*\\(?[1-9]|[0-9]\\)?[ \t]*[<>=!]=?[ \t]*[A-Za-z0-9_.>-]*code|code[ \t]*[<>=!]=?[ \t]*\\(?[1-9]|OMSendSimpleMsg[ \t]*\\([^,()]*,[ \t]*\\(?[1-9]|displayType[ \t]*[=!]?=[ \t]*\\(?[0-9]|[0-9]\\)?[ \t]*[=!]=[ \t]*displayType|(DisplayIsRequested|GetDisplayCount|UpdateDisplayRequests|AnalysisDisplayCount)[^,;]*,[ \t]*\\(?[0-9]|'STR[ #]'[ \t]*,|'Wst#'[ \t]*,|UpdateOutputs[ \t]*\\(|UpdateContext|OMImChanging|OMChangeAlreadyRecorded|OMTransactionHasChangeKind")

# The rules that need to know where they are: a lifecycle code as a case
# label counts only inside a switch on a message's code, since a small case
# number elsewhere is a menu item, a key or a plug-in's own kind; a local
# copy of a message code likewise; and any number as a case label of a
# switch on a display type. Files that hold such a switch and a small case
# label or a local code are walked brace by brace.
set(message_switch_regex "switch[ \t]*\\([ \t]*([A-Za-z0-9_]+[ \t]*\\()?[ \t]*[A-Za-z0-9_.]*${message_code}[ \t]*\\)?[ \t]*\\)")
set(display_switch_regex "switch[ \t]*\\([ \t]*([A-Za-z0-9_]+[ \t]*\\()?[ \t]*[A-Za-z0-9_.>-]*displayType[ \t]*\\)?[ \t]*\\)")
set(uint32_enum_regex "enum[ \t]*:[ \t]*UInt32[ \t]*{[^}]*}")
# The headers that name the shared update and change kinds, and what puts a
# file up for the kind rules at all.
set(kind_headers "include/analysis/analysis.h" "objects/om_changes.h")
set(kind_lines_regex "changeKind|OMMessage[ \t]*&|OMMessage[ \t]+[A-Za-z_]|\\][ \t]*\\(|constexpr[ \t]+UInt32|enum[ \t]*:[ \t]*UInt32")
set(any_case_regex "^case[ \t]+\\(?[0-9]+\\)?[ \t]*:")
set(small_case_regex "case[ \t]+\\(?[0-9][0-9]?\\)?[ \t]*:")
set(lifecycle_case_regex "^case[ \t]+\\(?${lifecycle}\\)?[ \t]*:")
set(number_case_regex "^case[ \t]+\\(?[1-9][0-9]*\\)?[ \t]*:")
set(rule_lifecycle_case_text "a lifecycle code as a case label of a message switch; use the name objects/om.h gives it")
set(rule_display_case_text "a display type as a case label; use the name the analysis gives it")

set(failures "")
set(count 0)
macro(report source line_number rule text)
  string(APPEND failures "  ${source}:${line_number}: ${text}\n")
  math(EXPR count "${count} + 1")
endmacro()
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.c")
  foreach(source IN LISTS sources)
    if(source IN_LIST naming_headers)
      continue()
    endif()
    # Most files hold no candidate line at all: the native filter skips them.
    file(STRINGS "${SOURCE_DIR}/${source}" candidates REGEX "${candidate_regex}" LIMIT_COUNT 1)
    # The file's own message codes that copy a shared one, by name.
    set(copies "")
    owning_folder("${source}" source_folder)
    if(NOT source IN_LIST code_headers)
      file(STRINGS "${SOURCE_DIR}/${source}" local_codes REGEX "${local_code_regex}" LIMIT_COUNT 1)
      if(local_codes)
        named_codes("${source}" "${sint32_enum_regex}|constexpr[ \t]+SInt32[ \t]+k[^\n]*" codes)
        foreach(code IN LISTS codes)
          string(REPLACE "|" ";" pair "${code}")
          list(GET pair 0 name)
          list(GET pair 1 value)
          # The shared names of the value that this file can see.
          set(seen "")
          foreach(entry IN LISTS shared_code_${value})
            string(REPLACE "|" ";" entry "${entry}")
            list(GET entry 0 shared_name)
            list(GET entry 1 header)
            owning_folder("${header}" header_folder)
            sees("${source_folder}" "${header_folder}" visible)
            if(visible)
              list(APPEND seen "${shared_name} (${header})")
            endif()
          endforeach()
          if(seen)
            list(APPEND copies "${name}")
            list(JOIN seen " or " copy_of_${name})
          endif()
        endforeach()
      endif()
    endif()
    set(walk FALSE)
    file(STRINGS "${SOURCE_DIR}/${source}" small_cases REGEX "${small_case_regex}" LIMIT_COUNT 1)
    if(small_cases OR copies)
      file(STRINGS "${SOURCE_DIR}/${source}" switches REGEX "${message_switch_regex}" LIMIT_COUNT 1)
      if(switches)
        set(walk TRUE)
      endif()
    endif()
    file(STRINGS "${SOURCE_DIR}/${source}" switches REGEX "${display_switch_regex}" LIMIT_COUNT 1)
    if(switches)
      set(walk TRUE)
    endif()
    # What carries an update kind here (`changeKind` and the names copied
    # from one), the file's own constants of a shared kind's value, the
    # lambdas that hand their argument on as a display type, and the
    # messages held by reference or by value.
    set(kinds "")
    set(kind_copies "")
    set(change_copies "")
    set(request_lambdas "")
    set(message_names "")
    file(STRINGS "${SOURCE_DIR}/${source}" kind_lines REGEX "${kind_lines_regex}" LIMIT_COUNT 1)
    if(kind_lines)
      file(READ "${SOURCE_DIR}/${source}" content)
      string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " content "${content}")
      string(REGEX REPLACE "[][;\\]" " " content "${content}")
      if(content MATCHES "changeKind")
        list(APPEND kinds changeKind)
        string(REGEX MATCHALL "[A-Za-z0-9_]+[ \t]*=[ \t]*[A-Za-z0-9_]*(->|\\.)changeKind[^A-Za-z0-9_]" aliases "${content}")
        foreach(alias IN LISTS aliases)
          string(REGEX REPLACE "^([A-Za-z0-9_]+).*$" "\\1" alias "${alias}")
          list(APPEND kinds ${alias})
        endforeach()
      endif()
      if(NOT source IN_LIST kind_headers)
        string(REGEX MATCHALL "constexpr[ \t]+UInt32[ \t]+k[A-Za-z0-9_]+[ \t]*=[ \t]*[0-9]+|${uint32_enum_regex}" blocks "${content}")
        foreach(block IN LISTS blocks)
          string(REGEX MATCHALL "${enumerator_regex}" enumerators "${block}")
          foreach(enumerator IN LISTS enumerators)
            string(REGEX REPLACE "^(k[A-Za-z0-9_]+)[ \t]*=[ \t]*([0-9]+)$" "\\1;\\2" pair "${enumerator}")
            list(GET pair 0 name)
            list(GET pair 1 value)
            if(value LESS_EQUAL 7)
              list(APPEND kind_copies ${name})
            endif()
            if(value LESS_EQUAL 4)
              list(APPEND change_copies ${name})
            endif()
          endforeach()
        endforeach()
      endif()
      # The capture list's brackets are blanks by now.
      string(REGEX MATCHALL "auto[ \t\n]+[A-Za-z0-9_]+[ \t\n]*=[ \t\n]*[&=A-Za-z0-9_, \t]*\\([^(){}]*\\)[^(){}]*{[^{}]*(DisplayIsRequested|GetDisplayCount|UpdateDisplayRequests)[ \t\n]*\\("
             lambdas "${content}")
      foreach(lambda IN LISTS lambdas)
        string(REGEX REPLACE "^auto[ \t\n]+([A-Za-z0-9_]+).*$" "\\1" lambda "${lambda}")
        list(APPEND request_lambdas ${lambda})
      endforeach()
      string(REGEX MATCHALL "OMMessage[ \t]*&[ \t]*[A-Za-z0-9_]+|OMMessage[ \t]+[A-Za-z0-9_]+[ \t]*[{=,)]" names "${content}")
      foreach(name IN LISTS names)
        string(REGEX REPLACE "^OMMessage[ \t]*&?[ \t]*([A-Za-z0-9_]+).*$" "\\1" name "${name}")
        list(APPEND message_names ${name})
      endforeach()
    endif()
    foreach(family kinds kind_copies change_copies request_lambdas message_names)
      list(REMOVE_DUPLICATES ${family})
      list(JOIN ${family} "|" ${family}_alternation)
    endforeach()
    set(kind_rules "")
    if(kinds)
      set(kind_rules update_kind_compare)
      set(rule_update_kind_compare_regex
          "(->|\\.)changeKind[ \t]*[=!]=[ \t]*\\(?[0-9]+([^0-9A-Za-z_.]|$)|(^|[^A-Za-z0-9_.>])(${kinds_alternation})[ \t]*[=!]=[ \t]*\\(?[0-9]+([^0-9A-Za-z_.]|$)|(^|[(!&|?:,][ \t]*|return[ \t]+)[0-9]+\\)?[ \t]*[=!]=[ \t]*[A-Za-z0-9_]*(->|\\.)?(${kinds_alternation})([^A-Za-z0-9_]|$)")
      set(update_switch_regex "switch[ \t]*\\([ \t]*[A-Za-z0-9_]*(->|\\.)?(${kinds_alternation})[ \t]*\\)")
      file(STRINGS "${SOURCE_DIR}/${source}" switches REGEX "${update_switch_regex}" LIMIT_COUNT 1)
      if(switches)
        set(walk TRUE)
      endif()
      if(kind_copies)
        list(APPEND kind_rules kind_copy)
        set(rule_kind_copy_regex
            "(^|[^A-Za-z0-9_])(${kinds_alternation})[ \t]*[=!]=[ \t]*(${kind_copies_alternation})([^A-Za-z0-9_]|$)|UpdateOutputs[ \t]*\\([^,()]*,[ \t]*(${kind_copies_alternation})[ \t]*,")
      endif()
    endif()
    if(change_copies)
      list(APPEND kind_rules change_copy)
      set(rule_change_copy_regex
          "(OMImChanging|OMImChangingQuietly|OMChangeAlreadyRecorded|OMTransactionHasChangeKind)[ \t]*\\([^,()]*(\\([^()]*\\)[^,()]*)*,[ \t]*(${change_copies_alternation})[ \t]*\\)")
      set(rule_change_copy_text "${rule_kind_copy_text}")
    endif()
    if(request_lambdas)
      list(APPEND kind_rules request_lambda)
      set(rule_request_lambda_regex "(^|[^A-Za-z0-9_.>])(${request_lambdas_alternation})[ \t]*\\([ \t]*\\(?[1-9][0-9]*\\)?[ \t]*[,)]")
    endif()
    if(message_names)
      list(APPEND kind_rules message_value)
      set(rule_message_value_regex "(^|[^A-Za-z0-9_.>])(${message_names_alternation})\\.code[ \t]*[=!]?=[ \t]*\\(?[1-9]")
    endif()
    if(NOT candidates AND NOT walk AND NOT copies AND NOT kind_rules)
      continue()
    endif()
    # The walk: the brace depth, the open switches as depth:kind (1 on a
    # message's code, 2 on a display type, 0 any other; innermost last), and
    # a switch whose brace is still to come.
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
      foreach(rule IN LISTS rules_here kind_rules)
        if(code MATCHES "${rule_${rule}_regex}")
          report("${source}" ${line_number} ${rule} "${rule_${rule}_text}")
        endif()
      endforeach()
      if(copies AND code MATCHES "${named_code_regex}" AND CMAKE_MATCH_3 IN_LIST copies)
        report("${source}" ${line_number} local_copy "${rule_local_copy_text}: ${copy_of_${CMAKE_MATCH_3}}")
      endif()
      if(walk)
        # Character constants may hold a brace.
        string(REGEX REPLACE "'(\\\\.|[^'\\\\])+'" "' '" code "${code}")
        if(code MATCHES "${message_switch_regex}")
          set(pending 1)
        elseif(code MATCHES "${display_switch_regex}")
          set(pending 2)
        elseif(kinds AND code MATCHES "${update_switch_regex}")
          set(pending 3)
        elseif(code MATCHES "(^|[^A-Za-z0-9_])switch[ \t]*\\(")
          set(pending 0)
        endif()
        string(REGEX MATCHALL "[{}]|case[ \t]+\\(?[A-Za-z0-9_]+\\)?[ \t]*:" tokens "${code}")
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
          elseif(switches)
            list(GET switches -1 innermost)
            if(innermost MATCHES ":1$" AND token MATCHES "${lifecycle_case_regex}")
              report("${source}" ${line_number} lifecycle_case "${rule_lifecycle_case_text}")
            elseif(innermost MATCHES ":1$" AND token MATCHES "^case[ \t]+\\(?(k[A-Za-z0-9_]+)\\)?[ \t]*:"
                   AND CMAKE_MATCH_1 IN_LIST copies)
              report("${source}" ${line_number} local_copy "${rule_local_copy_text}: ${copy_of_${CMAKE_MATCH_1}}")
            elseif(innermost MATCHES ":2$" AND token MATCHES "${number_case_regex}")
              report("${source}" ${line_number} display_case "${rule_display_case_text}")
            elseif(innermost MATCHES ":3$" AND token MATCHES "${any_case_regex}")
              report("${source}" ${line_number} update_case "${rule_update_case_text}")
            elseif(innermost MATCHES ":3$" AND token MATCHES "^case[ \t]+\\(?(k[A-Za-z0-9_]+)\\)?[ \t]*:"
                   AND CMAKE_MATCH_1 IN_LIST kind_copies)
              report("${source}" ${line_number} kind_copy "${rule_kind_copy_text}")
            endif()
          endif()
        endforeach()
      endif()
    endforeach()
    foreach(name IN LISTS copies)
      unset(copy_of_${name})
    endforeach()
  endforeach()
endforeach()

if(count GREATER 0)
  message(FATAL_ERROR "CheckNamedNumbers: ${count} number(s) spelt out where a name exists:\n${failures}")
endif()
message(STATUS "CheckNamedNumbers: every checked number goes by its name")
