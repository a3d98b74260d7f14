/*
** The substitution dialog ('DCmd' 1102): when a document's references to
** another document's variables cannot all be bound, each reference gets a
** substitute, a container variable, and the user fills the substitutes with
** variables chosen in an embedded variables browser.
**
** The list shows each substitute as a heading (its name) followed by one
** line per row of its container variable (the variable's name, or nothing
** for an empty row). A substitute always keeps at least one row, so every
** substitute has a line to select. A variable sits in at most one
** substitute, and only a variable of the appearance the reference's usage
** asks for is taken; the first refusal says why.
**
** The rows of one substitute are framed together, and each row line
** carries at its left the appearance icon of the reference's usage
** ('SICN' 153: 3 compact when the usage has 0x04, 1 continuous when it
** has 0x01 or is 0, else 2 nominal), so the user sees what kind of
** variable each substitute takes.
**
** A variable dragged from the browser onto a line of a substitute joins
** that substitute (the same usage test as a choice). A press on a line
** shows the foreign object's usage pairs (the two texts the referencing
** object gave about its use, read from the document's tables) as an
** informational hint.
**
** A row dragged onto a line of another substitute moves its variable
** there (the same usage test as a choice); dropped on another row of its
** own substitute, the two rows swap; dropped on the browser, or double
** clicked, it leaves its substitute. With balloon hints wanted, the
** browser's area has its own balloon.
**
** The dialog's user data is 32 bits, too narrow for an address, so each
** run's state is kept here by dialog. The container variables' rows are
** their data: one object identifier per row.
*/
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "analysis.h"
#include "app_shell.h"
#include "browsers.h"
#include "cmdo_dialogs.h"
#include "data_access.h"
#include "draw_helpers.h"
#include "hints.h"
#include "layer_hooks.h"
#include "dialog_hooks.h"
#include "message_texts.h"
#include "om_classes.h"
#include "om_container.h"
#include "om_documents.h"
#include "platform/controls/controls.h"
#include "platform/events/events.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/windows/windows.h"
#include "string_store.h"
#include "ui/own_dialogs.h"
#include "variables.h"
#include "window_class.h"
#include "window_transactions.h"

namespace {

constexpr SInt16 kSubstitutionDialog = 1102;
constexpr SInt16 kListItem = 3;
constexpr SInt16 kBrowserItem = 4;
constexpr SInt16 kBrowserFont = -3;
constexpr SInt16 kBrowserSize = 8;
constexpr SInt16 kLineHeight = 16;
constexpr SInt16 kRowIndent = 16;
constexpr SInt16 kTextBaseline = 12;
constexpr SInt16 kIconSize = 16;

constexpr SInt16 kContinuousIcon = 1, kNominalIcon = 2, kCompactIcon = 3;

constexpr SInt16 kSubstituteTexts = 1101;
constexpr SInt16 kUsagePairText = 3;
constexpr SInt16 kPairTextLimit = 63;
/* Foreign entry words: the first usage pair's number and their count. */
constexpr UInt32 kForeignFirstPair = 8, kForeignPairCount = 12;
constexpr SInt16 kContinuousOnly = 4;
constexpr SInt16 kNominalOnly = 5;
constexpr SInt16 kCompactOnly = 6;

constexpr UInt32 kUsageCompact = 0x04;
constexpr UInt32 kUsageContinuous = 0x01;
constexpr UInt32 kUsageNominal = 0x02;

constexpr SInt16 kBalloonTexts = 1100;
constexpr SInt16 kBrowserBalloon = 17;

constexpr char kTabKey = 9;
constexpr char kDeleteKey = 8;

struct Substitute {
  ObjectID container = 0;
  UInt32 usage = 0;
  UInt32 foreign = 0; /* the document's foreign entry number */
  std::vector<ObjectID> rows; /* never empty; 0 is an empty row */
};

struct Line {
  size_t substitute;
  SInt32 row; /* -1: the heading */
};

/* The window's size and the four items' areas as the dialog was built:
   a resize places the items from them, and the dialog is never made
   smaller than that. */
struct BuiltLayout {
  bool known = false;
  SInt16 width = 0, height = 0;
  Rect items[4] = {};
};

struct SubstitutionRun {
  ObjectID document = 0;
  BuiltLayout layout;
  std::vector<Substitute> substitutes;
  ObjectID browser = 0;
  SInt16 selected = 0; /* 1-based line */
  VarUsage inUse = nullptr;
  bool refusalShown = false;
  /* The data set the browser's next request is answered with, once. */
  ObjectID firstListed = 0;
};

std::map<ObjectID, SubstitutionRun> gRuns;

/* ---- Container variables ---- */

std::vector<ObjectID> ReadRows(ObjectID container) {
  std::vector<ObjectID> rows;
  Handle data = OMValidObjectID(container) ? ReturnVariablesDataHandle(container) : nullptr;
  if (data != nullptr) {
    const Size n = GetHandleSize(data) / Size(sizeof(ObjectID));
    const auto* ids = reinterpret_cast<const ObjectID*>(*data);
    rows.assign(ids, ids + n);
  }
  if (rows.empty()) rows.push_back(0);
  return rows;
}

OSErr WriteRows(ObjectID container, const std::vector<ObjectID>& rows) {
  Handle data = NewHandle(Size(rows.size() * sizeof(ObjectID)));
  if (data == nullptr) return memFullErr;
  std::memcpy(*data, rows.data(), rows.size() * sizeof(ObjectID));
  const OSErr e = GiveDataToVariable(container, &data);
  if (data != nullptr) DisposeHandle(data);
  return e;
}

/* ---- Lines ---- */

std::vector<Line> Lines(const SubstitutionRun& run) {
  std::vector<Line> lines;
  for (size_t s = 0; s < run.substitutes.size(); ++s) {
    lines.push_back(Line{s, -1});
    for (size_t r = 0; r < run.substitutes[s].rows.size(); ++r) lines.push_back(Line{s, SInt32(r)});
  }
  return lines;
}

SInt16 FirstRowLine(const SubstitutionRun& run, size_t substitute) {
  SInt16 line = 0;
  for (size_t s = 0; s < substitute && s < run.substitutes.size(); ++s) line = SInt16(line + 1 + run.substitutes[s].rows.size());
  return SInt16(line + 2);
}

bool SelectedLine(const SubstitutionRun& run, Line* out) {
  const std::vector<Line> lines = Lines(run);
  if (run.selected < 1 || size_t(run.selected) > lines.size()) return false;
  *out = lines[size_t(run.selected) - 1];
  return true;
}

/* ---- The usage test ---- */

/* 0 when the variable fits the usage, else the text that says why not. */
SInt16 Refusal(ObjectID variable, UInt32 usage) {
  UInt32 wanted = kAppearanceContinuous;
  SInt16 refusal = kContinuousOnly;
  if ((usage & kUsageCompact) != 0) {
    wanted = kAppearanceNone;
    refusal = kCompactOnly;
  } else if ((usage & kUsageContinuous) == 0 && (usage & kUsageNominal) != 0) {
    wanted = kAppearanceNominal;
    refusal = kNominalOnly;
  }
  if (GetVariableAppearance(variable) == wanted) return 0;
  if (wanted == kAppearanceNone && ItsACompact(variable)) return 0;
  return refusal;
}

bool InAnySubstitute(const SubstitutionRun& run, ObjectID variable) {
  for (const Substitute& s : run.substitutes)
    if (std::find(s.rows.begin(), s.rows.end(), variable) != s.rows.end()) return true;
  return false;
}

void RebuildInUse(SubstitutionRun& run) {
  std::vector<ObjectID> used;
  for (const Substitute& s : run.substitutes)
    for (ObjectID v : s.rows)
      if (v != 0) used.push_back(v);
  VarUsage fresh = NewVarUsage(SInt16(used.size()));
  if (fresh == nullptr) return;
  for (size_t i = 0; i < used.size(); ++i) {
    VarUsageEntry e{used[i], 1, kUsageOwnAppearance, 0};
    SetUsageEntry(fresh, SInt16(i + 1), &e);
  }
  if (run.inUse != nullptr) DisposeVarUsage(&run.inUse);
  run.inUse = fresh;
}

/* ---- Changes ---- */

void InvalidateList(ObjectID dialog) {
  if (WindowPtr w = GetWindowPtrFromId(dialog)) {
    Rect r;
    DlgGetItemRect(GetCmdoDialogStateHdl(dialog), kListItem, &r);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    InvalRect(&r);
    SetPort(saved);
  }
}

void Changed(ObjectID dialog, SubstitutionRun& run, size_t substitute) {
  Substitute& s = run.substitutes[substitute];
  WriteRows(s.container, s.rows);
  RebuildInUse(run);
  InvalidateList(dialog);
}

/* False, with the first refusal's reason shown, when the variable does
   not fit the substitute's usage. */
bool Fits(SubstitutionRun& run, size_t substitute, ObjectID variable) {
  const SInt16 refusal = Refusal(variable, run.substitutes[substitute].usage);
  if (refusal == 0) return true;
  if (!run.refusalShown) {
    Str255 text;
    GetIndString(text, kSubstituteTexts, refusal);
    DisplayAlertHint(text[0], text + 1);
    run.refusalShown = true;
  }
  return false;
}

/* Fills the only row when it is empty, else appends a row. */
void PutRow(Substitute& s, ObjectID variable) {
  if (s.rows.size() == 1 && s.rows[0] == 0) {
    s.rows[0] = variable;
  } else {
    s.rows.push_back(variable);
  }
}

/* Takes a row out; a substitute keeps one empty row. */
void TakeRow(Substitute& s, size_t row) {
  s.rows.erase(s.rows.begin() + SInt32(row));
  if (s.rows.empty()) s.rows.push_back(0);
}

/* False when the variable was refused for its appearance. */
bool Add(ObjectID dialog, SubstitutionRun& run, size_t substitute, ObjectID variable) {
  if (variable == 0 || InAnySubstitute(run, variable)) return true;
  if (!Fits(run, substitute, variable)) return false;
  PutRow(run.substitutes[substitute], variable);
  Changed(dialog, run, substitute);
  return true;
}

/* The line that shows row `row` of substitute `substitute`. */
SInt16 RowLine(const SubstitutionRun& run, size_t substitute, size_t row) {
  return SInt16(FirstRowLine(run, substitute) + SInt16(row));
}

/* A row dropped on line `to` (1-based; a heading names its substitute). */
void DropRow(ObjectID dialog, SubstitutionRun& run, const Line& from, const Line& to) {
  Substitute& source = run.substitutes[from.substitute];
  const ObjectID variable = source.rows[size_t(from.row)];
  if (variable == 0) return;
  if (to.substitute == from.substitute) {
    if (to.row < 0 || to.row == from.row) return;
    std::swap(source.rows[size_t(from.row)], source.rows[size_t(to.row)]);
    run.selected = RowLine(run, to.substitute, size_t(to.row));
    Changed(dialog, run, from.substitute);
    return;
  }
  run.refusalShown = false;
  if (!Fits(run, to.substitute, variable)) return;
  TakeRow(source, size_t(from.row));
  Substitute& target = run.substitutes[to.substitute];
  PutRow(target, variable);
  Changed(dialog, run, from.substitute);
  Changed(dialog, run, to.substitute);
  run.selected = RowLine(run, to.substitute, target.rows.size() - 1);
}

void RemoveSelected(ObjectID dialog, SubstitutionRun& run) {
  Line at{};
  if (!SelectedLine(run, &at) || at.row < 0) return;
  Substitute& s = run.substitutes[at.substitute];
  if (s.rows[size_t(at.row)] == 0) return;
  TakeRow(s, size_t(at.row));
  if (size_t(at.row) >= s.rows.size()) run.selected = SInt16(run.selected - 1);
  Changed(dialog, run, at.substitute);
}

void Tab(SubstitutionRun& run, bool backwards) {
  Line at{};
  if (run.substitutes.empty()) return;
  const size_t n = run.substitutes.size();
  const size_t from = SelectedLine(run, &at) ? at.substitute : 0;
  const size_t to = backwards ? (from + n - 1) % n : (from + 1) % n;
  run.selected = FirstRowLine(run, to);
}

/* Variables chosen in the browser go to the selected line's substitute;
   the selection then moves on, unless the Command key is held. */
void UseVariables(ObjectID dialog, SubstitutionRun& run, const BrowseUseVariablesMessage& m) {
  Line at{};
  if (!SelectedLine(run, &at)) return;
  run.refusalShown = false;
  bool refused = false;
  for (SInt16 i = 1; m.usage != nullptr && i <= UsageCount(m.usage); ++i) {
    VarUsageEntry e{};
    if (GetUsageEntry(m.usage, i, &e) && !Add(dialog, run, at.substitute, e.variable)) refused = true;
  }
  if (!refused && (m.modifiers & kTileCommandCode) == 0 && at.substitute + 1 < run.substitutes.size()) {
    run.selected = FirstRowLine(run, at.substitute + 1);
  }
}

/* ---- Usage pairs ---- */

/* The text of a pair's word, cut to what the hint shows of it. */
void PairWord(StringStore store, UInt32 k, StringPtr text) {
  text[0] = 0;
  if (k == 0 || store == nullptr || !SSValidIndex(store, k)) return;
  SSGetString(store, k, text);
  if (text[0] > kPairTextLimit) text[0] = kPairTextLimit;
}

/* One line per usage pair of the substitute's foreign object; every
   number is checked against the tables before use (they come from the
   document being read). */
std::vector<UInt8> UsagePairsText(ObjectID document, const Substitute& s) {
  std::vector<UInt8> out;
  Handle data = document != 0 && OMValidObjectID(document) ? OMGetObjectData(document) : nullptr;
  if (data == nullptr || *data == nullptr || GetHandleSize(data) < Size(sizeof(DocumentRecord))) return out;
  const DocumentRecord& r = *reinterpret_cast<const DocumentRecord*>(*data);
  const UInt8* fe = r.foreignObjects == nullptr ? nullptr
                                                : ContainerTableEntry(r.foreignObjects, s.foreign, kContainerForeignEntrySize);
  if (fe == nullptr || r.usagePairs == nullptr) return out;
  const UInt32 first = nble::GetU32(fe + kForeignFirstPair);
  const UInt32 count = std::min(nble::GetU32(fe + kForeignPairCount), ContainerTableCount(r.usagePairs));
  for (UInt32 i = 0; first != 0 && i < count; ++i) {
    const UInt8* pe = ContainerTableEntry(r.usagePairs, first + i, kContainerUsagePairSize);
    if (pe == nullptr) break;
    Str255 a, b, line;
    PairWord(r.stringStore, nble::GetU32(pe), a);
    PairWord(r.stringStore, nble::GetU32(pe + 4), b);
    GetIndString(line, kSubstituteTexts, kUsagePairText);
    ParamTextInPlace(line, a, b, nullptr, nullptr);
    if (!out.empty()) out.push_back('\r');
    out.insert(out.end(), line + 1, line + 1 + line[0]);
  }
  return out;
}

/* The data set of the first document opened for the document's linked
   files, 0 when none has one. The tables are the reading document's own,
   so every entry is checked before use. */
ObjectID LinkedDataSet(ObjectID document) {
  Handle data = document != 0 && OMValidObjectID(document) ? OMGetObjectData(document) : nullptr;
  if (data == nullptr || *data == nullptr || GetHandleSize(data) < Size(sizeof(DocumentRecord))) return 0;
  const Handle linked = reinterpret_cast<const DocumentRecord*>(*data)->linkedFiles;
  const UInt32 n = ContainerTableCount(linked);
  for (UInt32 i = 1; i <= n; ++i) {
    const UInt8* e = ContainerTableEntry(linked, i, kContainerLinkedFileEntrySize);
    const ObjectID opened = e == nullptr ? 0 : nble::GetU32(e);
    if (opened == 0 || !OMValidObjectID(opened) || !OMIsMemberOf(opened, kTDocumentClass)) continue;
    DocumentWordMessage root{};
    root.header.target = opened;
    root.header.code = kDocGetRoot;
    if (OMSendMessage(&root.header) != kOMDone || root.value == 0) continue;
    if (OMObjectIsReallyHere(root.value) && OMIsMemberOf(root.value, kTDataSetClass)) return root.value;
  }
  return 0;
}

void ShowUsagePairs(const SubstitutionRun& run, size_t substitute) {
  const std::vector<UInt8> text = UsagePairsText(run.document, run.substitutes[substitute]);
  if (!text.empty()) DisplayInformationalHint(SInt32(text.size()), text.data());
}

/* ---- Drawing and the mouse ---- */

SInt16 AppearanceIconOf(UInt32 usage) {
  if ((usage & kUsageCompact) != 0) return kCompactIcon;
  if ((usage & kUsageContinuous) != 0 || usage == 0) return kContinuousIcon;
  return kNominalIcon;
}

void DrawSubstitutes(CmdoDialogState state, const SubstitutionRun& run) {
  Rect r;
  DlgGetItemRect(state, kListItem, &r);
  EraseRect(&r);
  FrameRect(&r);
  const std::vector<Line> lines = Lines(run);
  const SInt16 left = SInt16(r.left + 4);
  for (size_t i = 0; i < lines.size(); ++i) {
    const SInt16 top = SInt16(r.top + 1 + SInt16(i) * kLineHeight);
    if (top + kLineHeight > r.bottom) break;
    const Substitute& s = run.substitutes[lines[i].substitute];
    Str255 text = {0};
    Rect line = {top, SInt16(r.left + 1), SInt16(top + kLineHeight), SInt16(r.right - 1)};
    if (lines[i].row < 0) {
      OMGetNameString(s.container, text);
      MoveTo(left, SInt16(top + kTextBaseline));
    } else {
      /* The rows' frame, drawn with the last row that is shown. */
      const bool lastShown = size_t(lines[i].row) + 1 == s.rows.size() || top + 2 * kLineHeight > r.bottom;
      if (lastShown) {
        const SInt16 firstTop = SInt16(top - lines[i].row * kLineHeight);
        Rect frame = {firstTop, SInt16(left + 2), SInt16(top + kLineHeight), SInt16(r.right - 3)};
        FrameRect(&frame);
      }
      const Rect icon = {top, SInt16(left + 3), SInt16(top + kIconSize), SInt16(left + 3 + kIconSize)};
      DrawAppearanceIcon(&icon, AppearanceIconOf(s.usage), kTrue);
      if (const ObjectID v = s.rows[size_t(lines[i].row)]; v != 0 && OMValidObjectID(v)) GetVariableName(v, text);
      MoveTo(SInt16(left + kRowIndent + kIconSize), SInt16(top + kTextBaseline));
      line = Rect{SInt16(top + 1), SInt16(left + 3), SInt16(top + kLineHeight - 1), SInt16(r.right - 4)};
    }
    DrawString(text);
    if (SInt16(i + 1) == run.selected) InvertRect(&line);
  }
}

/* The list line under a local point, 0 when none. */
SInt16 LineAt(CmdoDialogState state, const SubstitutionRun& run, Point local) {
  Rect r;
  DlgGetItemRect(state, kListItem, &r);
  if (!PtInRect(local, &r)) return 0;
  const SInt16 line = SInt16((local.v - r.top - 1) / kLineHeight + 1);
  return line >= 1 && size_t(line) <= Lines(run).size() ? line : 0;
}

/* Where the mouse is let go, local to the dialog's window. */
Point Release(ObjectID dialog, Point down) {
  GrafPtr saved;
  GetPort(&saved);
  if (WindowPtr w = GetWindowPtrFromId(dialog)) SetPort(w);
  Point at = down;
  while (StillDown()) GetMouse(&at);
  GetMouse(&at);
  SetPort(saved);
  return at;
}

/* A press on a row selects it; a double click takes its variable out, and
   a drag drops it where the mouse is let go. */
void PressOnRow(ObjectID dialog, CmdoDialogState state, SubstitutionRun& run, SInt16 line,
                const EventContext& context) {
  run.selected = line;
  InvalidateList(dialog);
  if (context.doubleClick != 0) {
    RemoveSelected(dialog, run);
    return;
  }
  const Point up = Release(dialog, context.local);
  const std::vector<Line> lines = Lines(run);
  const Line from = lines[size_t(line) - 1];
  Rect browser;
  DlgGetItemRect(state, kBrowserItem, &browser);
  if (PtInRect(up, &browser)) {
    RemoveSelected(dialog, run);
    return;
  }
  const SInt16 target = LineAt(state, run, up);
  if (target != 0 && target != line) DropRow(dialog, run, from, lines[size_t(target) - 1]);
}

UInt8 MouseDown(ObjectID dialog, CmdoDialogState state, SubstitutionRun& run, EventContext* context) {
  if (context == nullptr) return 1;
  Rect r;
  DlgGetItemRect(state, kListItem, &r);
  if (PtInRect(context->local, &r)) {
    const SInt16 line = LineAt(state, run, context->local);
    if (line != 0) ShowUsagePairs(run, Lines(run)[size_t(line) - 1].substitute);
    if (line != 0 && Lines(run)[size_t(line) - 1].row >= 0) PressOnRow(dialog, state, run, line, *context);
    return 0;
  }
  DlgGetItemRect(state, kBrowserItem, &r);
  if (!PtInRect(context->local, &r)) return 1;
  MouseOnBrowserTile(run.browser, context);
  return 0;
}

/* The browser's balloon; the items' own elsewhere. */
UInt8 Balloon(ObjectID dialog, CmdoDialogState state, const EventContext* context) {
  if (context == nullptr) return 1;
  Rect r;
  DlgGetItemRect(state, kBrowserItem, &r);
  if (!PtInRect(context->local, &r)) return 1;
  WindowPtr w = GetWindowPtrFromId(dialog);
  if (w == nullptr) return 1;
  LocalRectToGlobal(w, &r);
  DisplayBalloonHintFromRes(kBalloonTexts, kBrowserBalloon, &r, context->event.where);
  return 0;
}

/* ---- The handler ---- */

void PutDocumentNameInTitle(ObjectID dialog, ObjectID document) {
  WindowPtr w = GetWindowPtrFromId(dialog);
  if (w == nullptr) return;
  Str255 title, name = {0};
  GetWTitle(w, title);
  if (document != 0 && OMValidObjectID(document)) OMGetNameString(document, name);
  ParamTextInPlace(title, name, nullptr, nullptr, nullptr);
  SetWTitle(w, title);
}

UInt8 Built(ObjectID dialog, CmdoDialogState state, SubstitutionRun& run) {
  if (BeginNonUndoableWindowTransaction(dialog) != noErr) return 0;
  PutDocumentNameInTitle(dialog, run.document);
  if (AttachVariableBrowserToDialog(GetWindowPtrFromId(dialog), &run.browser) != kOMDone) return 0;
  Rect r;
  DlgGetItemRect(state, kBrowserItem, &r);
  BrowserTileSetRect(run.browser, &r);
  BrowserTileSetFontNSize(run.browser, kBrowserFont, kBrowserSize);
  (void)GrazerStartDrags(run.browser);
  run.selected = 2;
  RebuildInUse(run);
  /* The browser lists the data set of the front data set window. A data
     set read for this document (picked for a template with no data set
     open, or the one a view links to) gets its window only once the
     reading is done, and the browser would list nothing. So with no data
     set window its first request is answered with that data set, which the
     browser then keeps listed while it offers the choice of data sets. */
  if (FindWindowObjectOfClass(kTDataSetClass) == 0) {
    run.firstListed = LinkedDataSet(run.document);
    if (run.firstListed != 0) GrazerRefreshNow(run.browser, dialog);
    run.firstListed = 0;
  }
  GrazerRefreshNow(run.browser, dialog);
  return 1;
}

/* The buttons keep their distance to the bottom right corner; the list
   and the browser share the new width and take the new height. */
void Resized(ObjectID dialog, CmdoDialogState state, SubstitutionRun& run) {
  WindowPtr w = GetWindowPtrFromId(dialog);
  if (w == nullptr || state == nullptr || (*state)->itemCount < kBrowserItem) return;
  const SInt16 width = SInt16(w->portRect.right - w->portRect.left);
  const SInt16 height = SInt16(w->portRect.bottom - w->portRect.top);
  BuiltLayout& built = run.layout;
  if (!built.known) {
    built.known = true;
    built.width = width;
    built.height = height;
    for (SInt16 i = 0; i < kBrowserItem; ++i) built.items[i] = (*state)->items[size_t(i)].rect;
    return;
  }
  const SInt16 dx = SInt16(std::max(0, width - built.width)), dy = SInt16(std::max(0, height - built.height));
  for (SInt16 item : {SInt16(1), SInt16(2)}) {
    CmdoItem& button = (*state)->items[size_t(item - 1)];
    button.rect = built.items[item - 1];
    OffsetRect(&button.rect, dx, dy);
    if (button.control != nullptr) MoveControl(button.control, button.rect.left, button.rect.top);
  }
  Rect& list = (*state)->items[kListItem - 1].rect;
  list = built.items[kListItem - 1];
  list.right = SInt16(list.right + dx / 2);
  list.bottom = SInt16(list.bottom + dy);
  Rect& browser = (*state)->items[kBrowserItem - 1].rect;
  browser = built.items[kBrowserItem - 1];
  browser.left = SInt16(browser.left + dx / 2);
  browser.right = SInt16(browser.right + dx);
  browser.bottom = SInt16(browser.bottom + dy);
  if (run.browser != 0) BrowserTileSetRect(run.browser, &browser);
  GrafPtr saved;
  GetPort(&saved);
  SetPort(w);
  InvalRect(&w->portRect);
  SetPort(saved);
}

UInt8 KeyDown(SubstitutionRun& run, ObjectID dialog, const EventContext* context) {
  if (context == nullptr) return 1;
  const char c = char(context->event.message & charCodeMask);
  if (c == kTabKey) {
    Tab(run, (context->event.modifiers & (shiftKey | optionKey)) != 0);
    InvalidateList(dialog);
    return 0;
  }
  if (c == kDeleteKey) {
    RemoveSelected(dialog, run);
    return 0;
  }
  return 1;
}

/* A variable dragged from the browser and let go over a line of the list
   joins that line's substitute. */
void Drop(ObjectID dialog, SubstitutionRun& run, GrazerDropMessage& m) {
  const SInt16 line = LineAt(GetCmdoDialogStateHdl(dialog), run, m.where);
  if (line == 0) return;
  m.taken = 1;
  const size_t substitute = Lines(run)[size_t(line) - 1].substitute;
  run.refusalShown = false;
  if (InAnySubstitute(run, m.variable) || !Add(dialog, run, substitute, m.variable)) return;
  run.selected = RowLine(run, substitute, run.substitutes[substitute].rows.size() - 1);
  InvalidateList(dialog);
}

UInt8 Foreign(ObjectID dialog, SubstitutionRun& run, OMMessage* m) {
  switch (m->code) {
    case kGrazerDropVariable: Drop(dialog, run, OMArgs<GrazerDropMessage>(m)); return 0;
    case kBrowseRequest: {
      auto& q = OMArgs<BrowseRequestMessage>(m);
      /* Only a request that offers no choice names what the browser lists. */
      q.offersChoice = run.firstListed == 0 ? 1 : 0;
      q.listed = run.firstListed != 0 ? run.firstListed : FindWindowObjectOfClass(kTDataSetClass);
      q.buttonCount = 0;
      q.buttons = nullptr;
      q.made = 0;
      return 0;
    }
    case kBrowseUseVariables: UseVariables(dialog, run, OMArgs<BrowseUseVariablesMessage>(m)); return 0;
    case kAnalysisGetUsage: OMArgs<AnalysisUsageMessage>(m).usage = run.inUse; return 0;
    default: return 1;
  }
}

UInt8 SubstitutionHandler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  auto found = gRuns.find(dialog);
  if (found == gRuns.end()) return event == kCmdoBuilt ? 0 : 1;
  SubstitutionRun& run = found->second;
  switch (event) {
    case kCmdoBuilt: return Built(dialog, state, run);
    case kCmdoDisposing:
      if (run.browser != 0 && OMValidObjectID(run.browser)) OMDisposeObject(&run.browser);
      EndWindowTransaction(dialog);
      return 1;
    /* OK and Cancel end the dialog; nothing here keeps it open. */
    case kCmdoButtonHit: return 0;
    case kCmdoMouseDown: return MouseDown(dialog, state, run, reinterpret_cast<EventContext*>(item));
    case kCmdoKeyDown: return KeyDown(run, dialog, reinterpret_cast<const EventContext*>(item));
    case kCmdoBalloon: return Balloon(dialog, state, reinterpret_cast<const EventContext*>(item));
    case kCmdoUpdateBegins:
      DrawSubstitutes(state, run);
      DrawBrowserTile(run.browser);
      return 1;
    case kCmdoForeignMessage: return Foreign(dialog, run, reinterpret_cast<OMMessage*>(item));
    case kCmdoResized: Resized(dialog, state, run); return 1;
    case kCmdoMinimumSize: {
      auto* m = reinterpret_cast<WinSizeMessage*>(item);
      if (m == nullptr || !run.layout.known) return 0;
      m->width = run.layout.width;
      m->height = run.layout.height;
      return 1;
    }
    default: return 1;
  }
}

}  // namespace

namespace nbdialogs {

UInt32 NewSubstituteContainer(UInt32 found) {
  ObjectID container = OMNewObject(kTContainerVariableClass, 0);
  if (container == 0) return 0;
  if (WriteRows(container, {ObjectID(found)}) != noErr) {
    OMDisposeObject(&container);
    return 0;
  }
  return container;
}

SInt16 RunSubstitutionDialog(UInt32 document, Handle substitutes, UInt32 count, const UInt32* usages) {
  if (substitutes == nullptr || count == 0 || usages == nullptr ||
      GetHandleSize(substitutes) < Size(count * sizeof(SubstituteRecord))) {
    return 0;
  }
  SubstitutionRun run;
  run.document = document;
  for (UInt32 i = 0; i < count; ++i) {
    const SubstituteRecord& r = reinterpret_cast<const SubstituteRecord*>(*substitutes)[i];
    if (r.substitute == 0 || !OMValidObjectID(r.substitute)) return 0;
    run.substitutes.push_back(Substitute{r.substitute, usages[i], r.foreign, ReadRows(r.substitute)});
  }
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return 0;
  const ObjectID made = dialog;
  gRuns[made] = std::move(run);
  SInt16 ending = 0;
  /* The grow box only lets the user resize; the dialog runs without it. */
  const bool built = GetNewCmdoDialog(dialog, kSubstitutionDialog, SubstitutionHandler, 0) == kOMDone;
  if (built) (void)AddGrowBoxToDCmdo(dialog);
  if (!built || DoModalCmdoDialog(dialog, &ending) != kOMDone) {
    ending = 0;
  }
  if (OMValidObjectID(dialog)) OMDisposeObject(&dialog);
  if (gRuns[made].inUse != nullptr) DisposeVarUsage(&gRuns[made].inUse);
  gRuns.erase(made);
  return ending;
}

}  // namespace nbdialogs
