# The named-numbers check on a small tree of its own: every form a rule is
# meant to catch is caught at its line, and the look-alikes that production
# code writes every day (a small case number outside a message switch, a
# bare `code`, a display type by name, a range check) are let through.
# Run by CTest:  cmake -DSOURCE_DIR=<tree> -DWORK=<scratch> -P <this file>
cmake_minimum_required(VERSION 3.25)

set(tree "${WORK}/tree")
file(REMOVE_RECURSE "${tree}")

# Lines marked HIT must be reported, every other line must not.
file(WRITE "${tree}/plugins/demo/demo_analysis.cpp" [=[
OMStatus TDemoResult(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize: return kOMDone;
    case 16: return kAnalysisNotAnswered;                     // HIT
    case kDemoPick: {
      switch (entry.role) {
        case 4:
        case 10: return Pick(m);
        default: break;
      }
      char open = '{';
      return kOMDone;
    }
    case (18): return kOMDone;                                 // HIT
    case 24: return kOMNotHandled;                             // HIT
    case 19: return kOMNotHandled;
    case 10: /* 10 */ return kOMDone;                          // HIT
    default: return OMInheritMessage(m);
  }
}

SInt16 Width(SInt16 code) {
  switch (code) {
    case 10: return 29;
    case 18: return 31;
  }
  return code == 10 ? 1 : 0;
}

void Tell(ObjectID dataSet, DemoMessage& w, OMMessage* message) {
  OMSendSimpleMsg(dataSet, 20);                                // HIT
  OMSendSimpleMsg(dataSet, kOMApplicationStart);
  OMSendSimpleMsg(dataSet, 2477);
  w.header.code = 10;                                          // HIT
  w.header.code = 1375;
  if (message->code == 18) return;                             // HIT
  if (message->code != kOMObjectAcknowledge) return;
  // OMSendSimpleMsg(dataSet, 20) in a comment is a citation
}

void Ask(Handle rep, ObjectID analysis, SInt16 displayType, SInt16 type) {
  if (displayType == 5) return;                                // HIT
  if (3 != displayType) return;                                // HIT
  if (displayType < 1 || displayType > kDisplayTypeCount) return;
  if (displayType == kPairTable) return;
  if (displayType == 0 || 10 < displayType) return;
  DemoRequest r{};
  r.displayType = 3;                                           // HIT
  r.displayType = kPairTable;
  r.displayType = 0;
  if (DisplayIsRequested(&RepOf(rep)->requests, 5)) return;    // HIT
  if (DisplayIsRequested(&RepOf(rep)->requests, kPairTable)) return;
  SInt32 n = GetDisplayCount(analysis, 4);                     // HIT
  UpdateDisplayRequests(rep, 24, 1, 1);                        // HIT
  UpdateDisplayRequests(rep, type, 1, 0);
  if (type == 4) return;
  DisplayNonBalloonHintFromRes(kList, 2, 'STR#', 3, 0);         // HIT
  DisplayNonBalloonHintFromRes(kList, SInt16(s - 499), 'STR#', kAlertHint, 2);  // HIT
  DisplayNonBalloonHintFromRes(kList, SInt16(s - 499), 'STR#', kAlertHint, nbplugin::kAlertLevelNote);
  DisplayNonBalloonHintFromRes(kList, 2, 'STR#', kInformationalHint, 0);
}
]=])

# The folders the check reaches: the dialog layer and the exported headers.
file(WRITE "${tree}/dialogs/demo_dialog.cpp" [=[
OMStatus TDemoDialog(OMMessage* m) {
  switch (m->code) {
    case 1234: return kOMDone;                                 // HIT
    default: return kOMNotHandled;
  }
}
]=])
file(WRITE "${tree}/include/demo/demo.h" [=[
inline OSErr Short() { return -108; }                          // HIT
constexpr OSErr kDemoStopped = 401;                            // HIT
constexpr AnalysisStatus kDemoNoMemory = 402;                  // HIT
constexpr OSErr kDemoStoppedToo = kOMStoppedByUser;
constexpr OSErr kDemoTooFewRows = 404;
]=])
# Tests are not checked.
file(WRITE "${tree}/tests/demo_test.cpp" [=[
  OMSendSimpleMsg(dataSet, 20);
]=])

set(expected "")
foreach(source plugins/demo/demo_analysis.cpp dialogs/demo_dialog.cpp include/demo/demo.h)
  file(STRINGS "${tree}/${source}" lines)
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    if(line MATCHES "// HIT$")
      list(APPEND expected "${source}:${n}")
    endif()
  endforeach()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree full of bare numbers:\n${out}")
endif()
string(REGEX MATCHALL "[a-z/_]+\\.(cpp|h):[0-9]+:" reported "${out}")
list(TRANSFORM reported REPLACE ":$" "")
list(SORT reported)
list(SORT expected)
if(NOT reported STREQUAL expected)
  message(FATAL_ERROR "reported lines differ\n  expected: ${expected}\n  reported: ${reported}\n${out}")
endif()
list(LENGTH expected hits)
message(STATUS "named numbers: all ${hits} planted numbers caught, no look-alike reported")
