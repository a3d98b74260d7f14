/*
** TSurvival and TSurvResult, the base classes of both survival analyses
** and their results. TSurvival keeps the survival preferences (the one
** global of the library, loaded at the first message that needs it), the
** common first part of every survival settings block with its stored
** form, the role names and the status texts of 500-549; TSurvResult
** writes and reads the common head of every survival result record: the
** row records and the per-case values.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "cmdo_dialogs.h"
#include "draw_helpers.h"
#include "list_control.h"
#include "memory_wrappers.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_preferences.h"
#include "om_streams.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/analysis_rep.h"
#include "plugins/common/object_blocks.h"
#include "plugins/common/rep_access.h"
#include "plugins/survival/survival_classes.h"
#include "string_store.h"
#include "variable_usage.h"

namespace survival {

namespace {

using namespace nbplugin;

// Answers the messages sent to the two base classes by switching on the message code. TSurvival
// deals with class set-up and disposal first and then loads the preferences, so the handlers after
// that point find gPrefs filled, or null when memory ran out. The preferences dialog writes into
// that record directly, while the check list works on a copy of the message whose mask goes back
// only after OK. Settings and result heads are stored as plain sequences of fields behind the
// parent's data, so a writer and its reader must change together, field by field.
constexpr SInt32 kCopySettings = 10103;
constexpr SInt32 kDisposeSettings = 10104;
constexpr SInt32 kRoleHelp = 1034;
// Zero bytes written after the fields and read past again. Since later data follows directly,
// writer and reader have to use the same length; a new field could take its bytes from here
// without moving what follows.
constexpr UInt32 kCommonPadBytes = 16;
constexpr UInt32 kHeaderPadBytes = 30;
enum : SInt16 { kCensorRoleName = 8, kStratumRoleName = 9 };

// Stays null until LoadSurvivalPrefs succeeds. If the allocation fails it remains null and the
// next message tries again, so code using it tests for null first.
Handle gPrefs = nullptr;

// The sender fills in role; the answer is the string list and item holding the help text for it.
struct RoleHelpMessage {
  OMMessage header;
  SInt16 role;
  SInt16 list;
  SInt16 item;
};

void LoadSurvivalPrefs() {
  if (gPrefs != nullptr) return;
  // A Pascal string: the leading octal 4 is the length byte and must match the number of
  // characters after it. PreferencesDialog stores the record under the same name.
  const unsigned char name[] = "\004SURV";
  Handle record = nullptr;
  /* Only the stored version is asked for: asking for another would remove
     the record before a later version of this library could convert it. */
  const UInt32 stored = StoredPreferenceVersion(name);
  // The record is used as a SurvivalPrefs without further checks, so both its version and its
  // exact size have to match. On a match gPrefs takes over the handle itself, not a copy.
  if (stored == kSurvBlockVersion && GetNamedPreference(name, stored, &record) == kOMDone && record != nullptr &&
      GetHandleSize(record) == Size(sizeof(SurvivalPrefs))) {
    gPrefs = record;
    return;
  }
  // A record that was read but has the wrong size is released here, and a cleared one takes its
  // place, with all four choices of the dialog off.
  if (record != nullptr) DisposeHandle(record);
  gPrefs = NiceNewHandleClear(sizeof(SurvivalPrefs));
  if (gPrefs != nullptr) reinterpret_cast<SurvivalPrefs*>(*gPrefs)->version = kSurvBlockVersion;
}

/* The preferences dialog: the four choices of the record, kept in the
   record and stored in the preferences file when the user confirms. */
enum : SInt16 { kPrefsDialog = 11400, kPrefsOK = 1, kCheckExpandedNP = 4, kCheckExpandedRM = 5, kCheckKeepRM = 6,
                kPopZeroCensored = 7 };

// Event 1 fills the controls from gPrefs and event 13 on the OK item reads them back. Other items
// leave the record alone, so cancelling needs no undo.
static UInt8 PrefsDialogEvent(SInt16 event, intptr_t item, CmdoDialogState, ObjectID dialog) {
  if (gPrefs == nullptr) return 1;
  SurvivalPrefs& p = *reinterpret_cast<SurvivalPrefs*>(*gPrefs);
  switch (event) {
    case 1:
      DlgSetCheckBox(dialog, kCheckExpandedNP, p.expandedNP);
      DlgSetCheckBox(dialog, kCheckExpandedRM, p.expandedRM);
      DlgSetCheckBox(dialog, kCheckKeepRM, p.keepDataRM);
      // The pop-up has two items: 1 stands for zeroCensored set and 2 for clear. The reading under
      // event 13 must keep the same mapping.
      DlgSetPopUp(dialog, kPopZeroCensored, p.zeroCensored ? 1 : 2);
      return 1;
    case 13:
      if (item == kPrefsOK) {
        CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
        // keepDataNP has no control in this dialog, so confirming leaves it at the value that was
        // loaded.
        p.expandedNP = DlgGetCheckBox(state, kCheckExpandedNP) ? 1 : 0;
        p.expandedRM = DlgGetCheckBox(state, kCheckExpandedRM) ? 1 : 0;
        p.keepDataRM = DlgGetCheckBox(state, kCheckKeepRM) ? 1 : 0;
        p.zeroCensored = DlgGetPopUp(state, kPopZeroCensored) == 1 ? 1 : 0;
      }
      return 0;
    default: return 1;
  }
}

OMStatus PreferencesDialog(OMShowPreferencePanelMessage& m) {
  // TSurvival lists a single preference topic, so 1 is the only panel number answered.
  if (m.panel != 1 || gPrefs == nullptr) return 4;
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return kOMDone;
  SInt16 ending = 0;
  if (GetNewCmdoDialog(dialog, kPrefsDialog, PrefsDialogEvent, 0) == kOMDone &&
      DoModalCmdoDialog(dialog, &ending) == kOMDone && ending == kPrefsOK) {
    // HandToHand replaces the handle it is given with one to a duplicate. Working on a local
    // variable keeps gPrefs pointing at the live record, and only the duplicate is sealed and
    // offered to the file.
    Handle copy = gPrefs;
    if (HandToHand(&copy) == noErr) {
      const unsigned char name[] = "\004SURV";
      /* The record in memory keeps the choices whether or not the file
         takes them; the file takes the copy over when it adds it. */
      if (SealNamedPreference(copy, kSurvBlockVersion) == kOMDone)
        AddUniqueResource(PreferencesFileObject, &copy, 'PREF', name, 0);
      // Whatever is left in copy is released here, as after a failed seal. This relies on
      // AddUniqueResource clearing the variable when it takes the handle over.
      if (copy != nullptr) DisposeHandle(copy);
    }
  }
  OMDisposeObject(&dialog);
  return kOMDone;
}

/* ---- The check list of saved-result columns (10101) ---- */

/* What the check list keeps while it runs; line n stands for mask bit n. */
struct CheckListState {
  ObjectID dialog;
  // Points to the message RunCheckList was given and is not owned. The mask in it is changed at
  // each click, so it is the only record of what is checked.
  CheckListMessage* message;
  UInt16 lines;
  // The line whose check box the last mouse press hit, or 0 if the press missed the boxes.
  SInt16 lastClick;
  UInt8 buttonMode;           /* 1 the button checks the selected lines, 0 unchecks */
};

enum : SInt16 { kCheckListDialog = 11401, kCheckListOK = 1, kCheckListTitle = 3, kCheckListLines = 4,
                kCheckListButton = 5, kCheckIcons = 155, kIconSize = 16 };

bool LineChecked(const CheckListState& c, SInt16 line) { return (c.message->mask >> line) & 1u; }

// OK is available only while the mask is not zero, so each place that changes the mask calls this
// afterwards.
void EnableOK(const CheckListState& c) {
  if (c.message->mask != 0) SetCmdoItemEnabled(c.dialog, kCheckListOK);
  else SetCmdoItemDisabled(c.dialog, kCheckListOK);
}

void TitleButton(const CheckListState& c) {
  CmdoDialogState state = GetCmdoDialogStateHdl(c.dialog);
  // The button is item 5 and items are stored from index 0, so at least five must exist before
  // items[4] is touched.
  if (state == nullptr || (*state)->itemCount < kCheckListButton) return;
  Str255 title;
  GetIndString(title, kSurvCheckListButtons, c.buttonMode ? 1 : 2);
  CmdoItem& item = (*state)->items[kCheckListButton - 1];
  // The title is kept twice, in the item and in the control on screen. Both are set so that they
  // agree; the control may not exist yet.
  item.title.assign(reinterpret_cast<const char*>(title + 1), title[0]);
  if (item.control != nullptr) SetControlTitle(item.control, title);
}

/* The button follows the selection: off without one, else it checks when
   any selected line is unchecked. */
void FollowSelection(CheckListState& c, ListRecord* list) {
  SInt16 selected = 0;
  bool anyUnchecked = false;
  for (SInt16 line = 1; line <= SInt16(c.lines); ++line) {
    if (!IsListSelected(list, line)) continue;
    ++selected;
    if (!LineChecked(c, line)) anyUnchecked = true;
  }
  if (selected == 0) {
    SetCmdoItemDisabled(c.dialog, kCheckListButton);
    return;
  }
  SetCmdoItemEnabled(c.dialog, kCheckListButton);
  const UInt8 mode = anyUnchecked ? 1 : 0;
  if (mode != c.buttonMode) {
    c.buttonMode = mode;
    TitleButton(c);
  }
}

UInt32 CheckListProc(ListProcParams* p) {
  // The client reference is set only after ReInitList has been given this procedure, so a call
  // without a state has to be answered too.
  CheckListState* c = reinterpret_cast<CheckListState*>(ListGetClientRef(p->list));
  if (c == nullptr) return 1;
  switch (p->message) {
    case kListLineText: GetIndString(p->text, SInt16(c->message->list), p->line); return 0;
    case kListDrawLine: {
      Rect r = p->lineRect;
      EraseRect(&r);
      InsetRect(&r, kLineInset, 0);
      // Centres the icon in the line: for a line from 40 to 60 the top is 40 + (20 - 16) / 2 = 42
      // and the box ends at 58.
      const SInt16 top = SInt16(r.top + (r.bottom - r.top - kIconSize) / 2);
      Rect box{top, r.left, SInt16(top + kIconSize), SInt16(r.left + kIconSize)};
      PlotNSICN(kCheckIcons, LineChecked(*c, p->line) ? 2 : 1, &box, false, srcCopy);
      Str255 text;
      GetIndString(text, SInt16(c->message->list), p->line);
      MoveTo(SInt16(box.right + 4), SInt16(r.bottom - 3));
      DrawString(text);
      return 0;
    }
    case kListMouseDown: {
      c->lastClick = 0;
      /* The check box: 5 to 20 pixels from the line's left edge. */
      if (p->where.h < kLineInset || p->where.h > kLineInset + kIconSize - 1) return 1;
      c->message->mask ^= 1u << p->line;
      c->lastClick = p->line;
      DrawLineInList(p->list, p->line);
      EnableOK(*c);
      FollowSelection(*c, p->list);
      return 0;
    }
    case kListMouseTrack:
    // Tracking and release are claimed only if the press hit a check box; otherwise they get the
    // same answer as messages not handled here.
    case kListMouseUp: return c->lastClick != 0 ? 0 : 1;
    default: return 1;
  }
}

// The states of the check lists now running, innermost last. They are local variables of
// RunCheckList, so an entry is valid only until that call removes it.
std::vector<CheckListState*>& CheckLists() {
  static std::vector<CheckListState*> running;
  return running;
}

static UInt8 CheckListEvent(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  CheckListState* c = nullptr;
  // An event brings only the dialog's id, so the state is found by comparing ids. An event for a
  // dialog with no running check list changes nothing.
  for (auto it = CheckLists().rbegin(); it != CheckLists().rend(); ++it)
    if ((*it)->dialog == dialog) c = *it;
  if (c == nullptr) return 1;
  ListRecord* list = GetItemListPtr(state, kCheckListLines);
  switch (event) {
    case 1:
      SetDynamicText(dialog, kCheckListTitle, c->message->title);
      EnableOK(*c);
      if (list != nullptr) {
        ReInitList(list, SInt16(c->lines), CheckListProc);
        ListSetClientRef(list, reinterpret_cast<uintptr_t>(c));
        SetListsSelectionMethod(list, false, false);
      }
      SetCmdoItemDisabled(dialog, kCheckListButton);
      return 1;
    case 10:
      if (item == kCheckListLines && list != nullptr) FollowSelection(*c, list);
      return 1;
    case 13:
      if (item != kCheckListButton) return 0;
      if (list != nullptr) {
        for (SInt16 line = 1; line <= SInt16(c->lines); ++line) {
          if (!IsListSelected(list, line)) continue;
          if (c->buttonMode) c->message->mask |= 1u << line;
          else c->message->mask &= ~(1u << line);
          DrawLineInList(list, line);
        }
      }
      // After a press all selected lines are in the same state, so the opposite action is the one
      // that makes sense next. This is also what FollowSelection would work out.
      c->buttonMode = c->buttonMode ? 0 : 1;
      TitleButton(*c);
      EnableOK(*c);
      return 1;
    default: return 1;
  }
}

OMStatus RunCheckList(CheckListMessage& m) {
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return kAnalysisNotAnswered;
  Handle strings = GetResource('STR#', SInt16(m.list));
  SInt16 count = 0;
  // A 'STR#' resource begins with a two-byte count of its strings. A missing or too short resource
  // leaves the count at 0 and the list empty.
  if (strings != nullptr && *strings != nullptr && GetHandleSize(strings) >= 2) std::memcpy(&count, *strings, 2);
  /* Line n is mask bit n, so a u32 mask holds 31 lines. */
  CheckListState state{dialog, &m, UInt16(std::clamp<SInt16>(count, 0, 31)), 0, 1};
  // The state is registered before the dialog is built with CheckListEvent, so an event sent while
  // it is being built can already find it. It must come off again before this function returns,
  // because it lives on this stack frame.
  CheckLists().push_back(&state);
  SInt16 ending = 0;
  OMStatus status = GetNewCmdoDialog(dialog, kCheckListDialog, CheckListEvent, 0);
  if (status == kOMDone) status = DoModalCmdoDialog(dialog, &ending);
  CheckLists().pop_back();
  OMDisposeObject(&dialog);
  if (status == kOMDone && ending != kCheckListOK) status = kAnalysisCancelled;
  return status;
}

OMStatus AnswerPrefs(PrefQuery& q) {
  if (gPrefs == nullptr) return kAnalysisBadRep;
  // An unknown code gets all three answers cleared and status 4. The plain survival code gets
  // zeroCensored only, since the other two choices are kept per analysis.
  const SurvivalPrefs p = *reinterpret_cast<const SurvivalPrefs*>(*gPrefs);
  q.expanded = q.keepData = 0;
  switch (q.analysisCode) {
    case kNPSurvCode: q.expanded = p.expandedNP, q.keepData = p.keepDataNP; break;
    case kRMSurvCode: q.expanded = p.expandedRM, q.keepData = p.keepDataRM; break;
    case kSurvivalCode: break;
    default: q.zeroCensored = 0; return 4;
  }
  q.zeroCensored = p.zeroCensored;
  return kOMDone;
}

OMStatus FlattenCommon(FlattenMessage& m) {
  Handle rep = m.header.data;
  return FlattenAfterParent(m, ValidRep(rep), kAnalysisBadRep, 0, [&](BlockWriter& w, FailContext& context) {
    Handle settings = RepOf(rep)->parameters;
    if (settings == nullptr || *settings == nullptr) FailWithStatus(context, kAnalysisBadRep);
    // The settings are copied out of the handle first, so no pointer into the block is held while
    // the stream is written.
    const SurvivalCommonSettings s = *reinterpret_cast<const SurvivalCommonSettings*>(*settings);
    w.U32(kSurvBlockVersion);
    w.U8(s.failureMarks), w.U8(s.censorMarks), w.U8(s.expandedDialog), w.U8(0);
    w.U32(s.savedMode);
    w.U32(s.savedMask);
    const UInt8 zero[kCommonPadBytes] = {};
    w.Bytes(zero, kCommonPadBytes);
  });
}

/* The analysis the parent read but that is not made: its result entries
   are stored ids not yet resolved, so they are forgotten, not disposed. */

OMStatus UnflattenCommon(UnflattenMessage& m) {
  // The parent reads its part first, which both creates the rep and leaves the stream at the start
  // of the common settings.
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle rep = m.data;
  if (!ValidRep(rep)) return kAnalysisBadRep;
  FailContext context;
  SurvivalCommonSettings s{};
  // Fields are read into a local structure, so a failure partway leaves no half-filled settings in
  // the rep. The lone U8 read passes over the filler byte FlattenCommon writes after
  // expandedDialog.
  status = RunInFailContext(context, [&] {
    BlockReader r(m.stream, context);
    r.Version({kSurvBlockVersion});
    s.failureMarks = r.U8(), s.censorMarks = r.U8(), s.expandedDialog = r.U8();
    r.U8();
    s.savedMode = r.U32();
    s.savedMask = r.U32();
    UInt8 pad[kCommonPadBytes];
    r.Bytes(pad, kCommonPadBytes);
  });
  Handle settings = status == kOMDone ? NiceNewHandleClear(sizeof s) : nullptr;
  if (status == kOMDone && settings == nullptr) status = memFullErr;
  if (status != kOMDone) {
    return DropUnmadeAnalysis(m, status);
  }
  *reinterpret_cast<SurvivalCommonSettings*>(*settings) = s;
  // Settings the rep already holds are released before the new block takes their place, and this
  // happens only once reading and allocation have both succeeded.
  DisposeAndClear(&RepOf(rep)->parameters);
  RepOf(rep)->parameters = settings;
  return kOMDone;
}

OMStatus DescribeRole(DescribeVariableUseMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisBadRep;
  VarUsage usage = RepOf(rep)->usage;
  const SInt16 index = usage == nullptr ? 0 : LocateVarInUsage(m.variable, usage);
  VarUsageEntry e{};
  if (index < 1 || !GetUsageEntry(usage, index, &e) || e.role < 1) return kAnalysisNotAnswered;
  // Roles 1 to 11 serve directly as item numbers, so role 3 takes item 3. Censor and stratum have
  // names in the survival list and are tested before the upper limit is applied.
  SInt16 list = kAnalysisRoleUseNamesList, item = e.role;
  if (e.role == kRoleCensor) list = kSurvRoleNamesList, item = kCensorRoleName;
  else if (e.role == kRoleStratum) list = kSurvRoleNamesList, item = kStratumRoleName;
  else if (e.role > 11) return kAnalysisNotAnswered;
  m.stringIndex = SSNewStringFromRes(m.store, list, item);
  m.extra = 0;
  // Sets bit 2 for a nominal variable and bit 1 for any other; flags already set by the sender are
  // kept.
  m.flags |= GetVarAppearanceFromUsage(usage, index) == 1 ? 2 : 1;
  return kOMDone;
}

OMStatus BaseStatusText(StatusTextMessage& m) {
  m.extra = 0;
  if (m.status >= 500 && m.status <= 549) {
    GetIndString(m.text, kSurvStatusList, SInt16(m.status - 499));
    return kOMDone;
  }
  // These numbers mean something different in each analysis, which looks them up in its own list
  // through SurvivalStatusText.
  if (m.status >= 550 && m.status <= 599) return kAnalysisNotAnswered;
  if (m.status >= 400 && m.status <= 499) {
    GetNKAErrorString(m.status, m.text);
    return kOMDone;
  }
  return 4;
}

/* ---- The result's common part ---- */

Handle* ResultsField(Handle data) { return &reinterpret_cast<AnalysisResultData*>(*data)->results; }

OMStatus FlattenResultHead(FlattenMessage& m) {
  Handle data = m.header.data;
  return FlattenAfterParent(m, ValidResult(data), kAnalysisBadRep, 0,
                            [&](BlockWriter& w, FailContext&) { SurvResultFlatten(w, *ResultsField(data), m.mode); });
}

OMStatus UnflattenResultHead(UnflattenMessage& m) {
  return UnflattenResultAfterParent(m, kAnalysisBadRep, [](BlockReader& r, Handle data) {
    // The record is read completely before the address of the results field is taken, because
    // reading allocates memory.
    Handle record = SurvResultUnflatten(r, sizeof(SurvResultHeader));
    *ResultsField(data) = record;
  });
}

}  // namespace

void SurvResultFlatten(BlockWriter& w, Handle record, UInt8 mode) {
  // This byte tells the reader whether anything follows. It is 0 both for an absent record and for
  // a mode in which results are not stored, and SurvResultUnflatten then returns null.
  const bool present = record != nullptr && *record != nullptr && AnalysisResultsShouldFlatten(mode);
  w.U8(present ? 1 : 0);
  if (!present) return;
  const SurvResultHeader h = *reinterpret_cast<const SurvResultHeader*>(*record);
  // The counts come from the handle sizes, not from a stored field: a values handle of 80 bytes
  // holds 10 values, and a null handle counts as 0.
  const SInt32 rows = h.rows == nullptr ? 0 : SInt32(GetHandleSize(h.rows) / Size(sizeof(SurvivalRowRecord)));
  const SInt32 values = h.values == nullptr ? 0 : SInt32(GetHandleSize(h.values) / 8);
  w.U32(kSurvBlockVersion);
  w.U32(UInt32(kStoredDoubleFormat));
  w.I16(h.columnCount);
  w.U32(h.columnSet);
  w.U8(h.tiedFailures), w.U8(h.missingGroup);
  w.I32(rows), w.I32(values);
  w.U8(h.censorUndecided), w.U8(h.groupWithoutFailure);
  const UInt8 zero[kHeaderPadBytes] = {};
  w.Bytes(zero, kHeaderPadBytes);
  for (SInt32 i = 0; i < rows; ++i) {
    const SurvivalRowRecord row = reinterpret_cast<const SurvivalRowRecord*>(*h.rows)[i];
    w.I32(row.row), w.U8(row.censored), w.U8(0);
    w.F64(row.time);
  }
  if (values > 0) w.Doubles(h.values, UInt32(values));
}

// Returns a new record of recordSize bytes that the caller owns, zero beyond the common head.
// recordSize must be at least the size of SurvResultHeader. Failures leave by FailJump, so a null
// result means only that no record was stored.
Handle SurvResultUnflatten(BlockReader& r, Size recordSize) {
  if (r.U8() == 0) return nullptr;
  r.Version({kSurvBlockVersion});
  const ExtFormat format = ExtFormat(r.I32());
  SurvResultHeader h{};
  h.columnCount = r.I16();
  h.columnSet = r.U32();
  h.tiedFailures = r.U8(), h.missingGroup = r.U8();
  const SInt32 rows = r.I32(), values = r.I32();
  h.censorUndecided = r.U8(), h.groupWithoutFailure = r.U8();
  UInt8 pad[kHeaderPadBytes];
  r.Bytes(pad, kHeaderPadBytes);
  /* Each row record is stored in 14 bytes, each value in 8. */
  r.NeedElements(rows, 14);
  r.NeedElements(values, 8);
  // Negative counts are refused before they are used as sizes or loop limits.
  r.Require(rows >= 0 && values >= 0 && h.columnCount >= 0);
  Handle record = NiceNewHandleClear(recordSize);
  if (record == nullptr) FailWithStatus(r.Context(), memFullErr);
  try {
    if (rows > 0) {
      // The new handle goes into the record's header before any row is read. The catch block finds
      // it there, so a stream that ends in the middle of the rows leaves nothing allocated.
      h.rows = NiceNewHandleClear(Size(rows) * Size(sizeof(SurvivalRowRecord)));
      if (h.rows == nullptr) FailWithStatus(r.Context(), memFullErr);
      *reinterpret_cast<SurvResultHeader*>(*record) = h;
      for (SInt32 i = 0; i < rows; ++i) {
        SurvivalRowRecord row{};
        row.row = r.I32();
        row.censored = r.U8() != 0 ? 1 : 0;
        r.U8();
        row.time = ReadStoredDouble(r, format);
        reinterpret_cast<SurvivalRowRecord*>(*h.rows)[i] = row;
      }
    }
    *reinterpret_cast<SurvResultHeader*>(*record) = h;
    if (values > 0) {
      // Doubles allocates, so its result is held in v and the record is dereferenced only
      // afterwards, when its block can no longer move under the assignment.
      Handle v = r.Doubles(UInt32(values), format);
      reinterpret_cast<SurvResultHeader*>(*record)->values = v;
    }
  } catch (const FailJump&) {
    DisposeSurvResultHeader(record);
    DisposeHandle(record);
    // Thrown on so that the fail context of the caller still ends with the failure; only the
    // memory taken here has been given back.
    throw;
  }
  return record;
}

void DisposeSurvResultHeader(Handle record) {
  if (record == nullptr || *record == nullptr) return;
  SurvResultHeader* h = reinterpret_cast<SurvResultHeader*>(*record);
  // Both handles are copied and the fields cleared before anything is disposed, so h is not needed
  // afterwards and a second call finds nothing to release. The record itself remains the caller's.
  Handle rows = h->rows, values = h->values;
  h->rows = h->values = nullptr;
  if (rows != nullptr) DisposeHandle(rows);
  if (values != nullptr) DisposeHandle(values);
}

OMStatus TSurvival(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize: OMArgs<OMClassInitMessage>(m).offersPreferences = 1; return kOMDone;
    case kOMClassDispose: return kOMDone;
    default: break;
  }
  // Placed after the class messages, which need no preferences, and before every other case, so no
  // handler below has to load them itself.
  LoadSurvivalPrefs();
  switch (m->code) {
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return kAnalysisNotAnswered;
    case kOMFlatten: return FlattenCommon(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return UnflattenCommon(OMArgs<UnflattenMessage>(m));
    case kAnalysisDescribeVariable: return DescribeRole(OMArgs<DescribeVariableUseMessage>(m));
    case kAnalysisOptionsDialog:
    case kAnalysisOutputsOfRequest:
    case kAnalysisReservedQuery: return kAnalysisNotAnswered;
    case kAnalysisStatusText: return BaseStatusText(OMArgs<StatusTextMessage>(m));
    case kRoleHelp: {
      RoleHelpMessage& h = OMArgs<RoleHelpMessage>(m);
      // Only the two roles special to survival are answered here; help for the others comes from
      // the parent class.
      if (h.role != kRoleCensor && h.role != kRoleStratum) return OMInheritMessage(m);
      h.list = kSurvStatusList;
      h.item = h.role == kRoleCensor ? 1 : 2;
      return kOMDone;
    }
    case kAnalysisHasOutputGroup:
    case kAnalysisHeadingCount:
    case kAnalysisHeading:
    case kAnalysisEntryCount:
    case kAnalysisEntry:
    case kAnalysisOutputHelp: return kAnalysisNotAnswered;
    case kAnalysisOutputKindCount: OMArgs<OutputKindCountMessage>(m).count = 1; return kOMDone;
    case kAnalysisOutputKind: {
      OutputKindMessage& k = OMArgs<OutputKindMessage>(m);
      if (k.kind == 1) {
        k.outputID = kSurvivalKind;
        GetIndString(k.name, kSurvNamesList, 1);
        return kOMDone;
      }
      // Any kind but 1 gets a zero id and an empty name, a length byte of 0, so the sender reads
      // no stale values.
      k.outputID = 0;
      k.name[0] = 0;
      return 4;
    }
    case kPrefQuery: return AnswerPrefs(OMArgs<PrefQuery>(m));
    case kOMListPreferencePanels:
      // Without a record there is nothing to edit, so no topic is offered; PreferencesDialog
      // refuses in the same case.
      if (gPrefs == nullptr) return 4;
      return AnswerOnePreferenceTopic(&OMArgs<OMPreferencePanelsMessage>(m), kSurvNamesList, 1);
    case kOMShowPreferencePanel: return PreferencesDialog(OMArgs<OMShowPreferencePanelMessage>(m));
    case 10101: {
      /* The mask is edited in a copy the caller takes only when confirmed. */
      CheckListMessage& c = OMArgs<CheckListMessage>(m);
      CheckListMessage work = c;
      const OMStatus status = RunCheckList(work);
      if (status == kOMDone) c.mask = work.mask;
      return status;
    }
    case 10102: return kAnalysisNotAnswered;
    case kCopySettings: {
      SettingsCopyMessage& c = OMArgs<SettingsCopyMessage>(m);
      c.settings = nullptr;
      if (!ValidRep(m->data) || RepOf(m->data)->parameters == nullptr) return kOMDone;
      // This is still the rep's own handle; the duplicate is made by the next call and belongs to
      // the sender, who returns it with kDisposeSettings. An analysis without settings gives null
      // and counts as done.
      Handle copy = RepOf(m->data)->parameters;
      if (NiceHandToHand(copy, &c.settings) != noErr) {
        c.settings = nullptr;
        return memFullErr;
      }
      return kOMDone;
    }
    case kDisposeSettings: DisposeAndClear(&OMArgs<SettingsCopyMessage>(m).settings); return kOMDone;
    default: return OMInheritMessage(m);
  }
}

OMStatus TSurvResult(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    // A result class with a longer record can call SurvResultFlatten and SurvResultUnflatten
    // itself and add its own fields after the head.
    case kOMFlatten: return FlattenResultHead(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return UnflattenResultHead(OMArgs<UnflattenMessage>(m));
    default: return OMInheritMessage(m);
  }
}

}  // namespace survival
