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
  OMSendSimpleMsg(dataSet, 2477);                              // HIT
  OMSendSimpleMsg(dataSet, kRowDisownData);
  w.header.code = 10;                                          // HIT
  w.header.code = 1375;                                        // HIT
  w.header.code = 2394 + (code - kWinCut);                     // HIT
  w.header.code = kSelCut + (code - kWinCut);
  w.header.code = 0;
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

# Code ranges: a message's code against any number, a bare `code` only
# against three or more digits (a category's or a key's code is small).
file(WRITE "${tree}/ui/demo_forward.cpp" [=[
OMStatus Forward(OMMessage* m, SInt32 code, SInt16 key) {
  if (m->code < 29) return OMInheritMessage(m);               // HIT
  if (m->code >= 400 && m->code <= 446) return Window(m);     // HIT
  if (400 <= m->code) return Window(m);                       // HIT
  if (code == 1004 || (code >= 1750 && code <= 1754)) return kOMDone;  // HIT
  if (2550 <= code) return kOMDone;                            // HIT
  if (m->code < kOMLifecycleCodesEnd) return kOMDone;
  if (m->code >= kWinFirstCode && m->code <= kWinLastCode) return Window(m);
  if (code >= kBrowseRequest && code <= kBrowseUseVariables) return kOMDone;
  if (code >= 1 && code <= 11) return kOMDone;
  if (key <= 0xFF && code <= 17) return kOMDone;
  return code << 100 ? kOMDone : kOMNotHandled;
}
]=])

# Statuses platform/types.h names (its own copy here), where a status is
# spelt: defined, returned, cast, compared, failed with, a table's entry.
file(WRITE "${tree}/platform/types.h" [=[
enum : OSErr {
  noErr = 0,
  dirFulErr = -33,
  posErr = -40,
  paramErr = -50,
  memFullErr = -108,
  nilHandleErr = -109,
  notAFileErr = -1302,
};
]=])
file(WRITE "${tree}/objects/demo_status.cpp" [=[
constexpr OMStatus kNoData = -109;                             // HIT
constexpr OSErr kNotAFile = -1302;                             // HIT
constexpr OMStatus kNoMemory = memFullErr, kNoRoom = -40;      // HIT
constexpr AnalysisStatus kBadCells = -50;                      // HIT
constexpr OMStatus kNoDataToo = nilHandleErr;
constexpr SInt16 kLeftMargin = -40;
const double kEps = std::scalbn(1.0, -33);
const ErrorText kTexts[] = {
    {-33, 4, 4}, {posErr, 9, 9},                               // HIT
    {notAFileErr, 24, 25},
};
OMStatus Check(Handle h, OSErr err, SInt16 x) {
  if (h == nullptr) return -109;                               // HIT
  if (err == -50) return OMStatus(-40);                        // HIT
  if (*h == nullptr) FailWithStatus(w.Context(), -109);        // HIT
  SetRect(&r, -40, -40, x - 50, 40);
  return err == paramErr ? OMStatus(nilHandleErr) : noErr;
}
]=])

# A file's own message code that copies one a shared header names counts
# where it is used as a message code, not where it is a count or the case
# of a switch on something else; a code of its own is let be.
file(WRITE "${tree}/objects/om.h" [=[
enum : SInt32 {
  kOMClassAcknowledge = 10,
  kOMApplicationStart = 20,
};
]=])
file(WRITE "${tree}/include/data/demo_codes.h" [=[
enum : SInt32 { kDSelContainsPoint = 2382 };
constexpr SInt32 kDemoLimit = 4000;
]=])
file(WRITE "${tree}/plugins/demo/demo_copies.cpp" [=[
constexpr SInt32 kDataSetRenamed = 20;
constexpr SInt32 kRowsPerRange = 20, kNothing10 = 10;
constexpr SInt32 kOwnLimit = 4000;
enum : SInt32 {
  kEditorPointIn = 2382,
  kEditorOwn = 2359,
};
OMStatus TDemo(OMMessage* m) {
  switch (m->code) {
    case kNothing10: return kOMDone;                           // HIT
    case kEditorOwn: return kOMDone;
    case kOwnLimit: return kOMDone;
    default: break;
  }
  switch (m->target) {
    case kNothing10: return kOMDone;
    default: break;
  }
  OMSendSimpleMsg(dataSet, kDataSetRenamed);                   // HIT
  q.header.code = kEditorPointIn;                              // HIT
  q.header.code = kEditorOwn;
  if (m->code == kEditorPointIn) return kOMDone;               // HIT
  Fill(kRowsPerRange);
  return kOMDone;
}

/* A display type as a case label, and case ranges by number. */
bool TypeOn(const Settings& s, SInt16 displayType, SInt16 kind) {
  switch (displayType) {
    case 1: return s.matrix;                                   // HIT
    case kPairTable: return s.pairs;
    default: break;
  }
  switch (kind) {
    case 1: return true;
    case 2 ... 7: return false;                                // HIT
    case kFirstKind ... kLastKind: return true;
    default: return false;
  }
}
]=])

# A layer may keep its own name for a code of a layer above it, whose
# header it cannot include; a copy of a code from below is caught.
file(WRITE "${tree}/cmake/NumbrookCore.cmake" [=[
set(NB_LAYERS platform foundation objects data formula ui datasheet)
set(NB_LAYER_platform_FOLDERS platform)
set(NB_LAYER_foundation_FOLDERS foundation)
set(NB_LAYER_objects_FOLDERS objects)
set(NB_LAYER_data_FOLDERS data)
set(NB_LAYER_formula_FOLDERS formula)
set(NB_LAYER_ui_FOLDERS ui)
set(NB_LAYER_datasheet_FOLDERS datasheet)
set(NB_LAYER_ui_BESIDE datasheet)
]=])
file(WRITE "${tree}/include/formula/demo_expressions.h" [=[
enum : SInt32 { kExprRecalculate = 1112 };
]=])
file(WRITE "${tree}/include/datasheet/demo_sheet.h" [=[
enum : SInt32 { kSheetRedraw = 2390 };
]=])
file(WRITE "${tree}/data/demo_upward.cpp" [=[
constexpr SInt32 kRecalculate = 1112;
constexpr SInt32 kPointIn = 2382;
void Tell(ObjectID source, OMMessage& m) {
  m.header.code = kRecalculate;
  m.header.code = kPointIn;                                    // HIT
}
]=])
file(WRITE "${tree}/ui/demo_beside.cpp" [=[
constexpr SInt32 kRedraw = 2390, kRecalculate = 1112;
void Tell(ObjectID source, OMMessage& m) {
  m.header.code = kRedraw;                                     // HIT
  m.header.code = kRecalculate;                                // HIT
}
]=])

# Update kinds, change kinds, request numbers through a lambda and message
# codes through a message held by reference or by value.
file(WRITE "${tree}/include/analysis/analysis.h" [=[
enum : UInt32 { kUpdateCosmetic = 0, kUpdateBuild = 1, kUpdateNewParameters = 3, kUpdateNumberFormat = 5 };
]=])
file(WRITE "${tree}/plugins/demo/demo_kinds.cpp" [=[
constexpr UInt32 kMyFormat = 5;
enum : UInt32 { kMyBuild = 1, kMyOwn = 12 };
constexpr UInt32 kMyEdit = 3;
bool Refills(const ADUpdateContext* u, SInt16 type, const ChangeNote& note) {
  const UInt32 kind = u->changeKind;
  switch (u->changeKind) {
    case kUpdateBuild: return true;
    case 7: return true;                                       // HIT
    case kMyBuild: return true;                                // HIT
    default: break;
  }
  switch (type) {
    case 7: return false;
  }
  if (u->changeKind == 4) return true;                         // HIT
  if (kind != 0) return false;                                 // HIT
  if (kind == kMyFormat) return false;                         // HIT
  if (kind == kUpdateNumberFormat) return false;
  if ((type - 3) % 2 == kind - 1) return false;
  if (note.kind != 4) return false;
  UpdateOutputs(result, 3, 0, rep);                            // HIT
  UpdateOutputs(result, kUpdateNewParameters, 0, rep);
  ADUpdateContext b{data, rep, UInt16(status), 1, 0};          // HIT
  ADUpdateContext c{data, rep, UInt16(status), kUpdateBuild, 0};
  OMImChanging(self, 3);                                       // HIT
  OMImChanging(self, kChangeOtherEdit);
  if (OMImChanging(Owner(self), 0) == kOMDone) return true;    // HIT
  OMImChanging(self, kMyOwn);
  return false;
}
void Announce(ObjectID self, OMMessage& m, Handle rep) {
  OMImChanging(self, kMyEdit);                                 // HIT
  auto requested = [&](SInt16 t) { return DisplayIsRequested(&RepOf(rep)->requests, t) != 0; };
  if (requested(3)) return;                                    // HIT
  if (requested(kPairTable)) return;
  m.code = 427;                                                // HIT
  if (m.code == 1375) return;                                  // HIT
  m.code = kDemoPick;
  OMMessage copy{};
  copy.code = 12;                                              // HIT
  item.code = 12;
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
foreach(source plugins/demo/demo_analysis.cpp dialogs/demo_dialog.cpp include/demo/demo.h ui/demo_forward.cpp
               objects/demo_status.cpp plugins/demo/demo_copies.cpp data/demo_upward.cpp ui/demo_beside.cpp
               plugins/demo/demo_kinds.cpp)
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
