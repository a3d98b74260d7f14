/*
** How a cell plot follows its variables and named parameters (notice 25),
** and what it tells its legend and the style commands about its rows.
**
** A change is sorted into four refreshes the plot base performs (axes,
** legend, marks, labels) and a plain redraw; the keys and item types that
** ask for each differ a little between the plain cell plots, the plots
** whose marks start at a reference value, and the box plot. Nothing is
** drawn here: refreshes invalidate, and the view's next update draws.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "char_classes.h"
#include "data_variables.h"
#include "graph/plot_cell_internal.h"
#include "om_changes.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "variable_usage.h"
#include "window_transactions.h"

namespace nbcell {

namespace {

// The low four bits each name one refresh. kRedraw only invalidates the plot's interior, and
// kAxesIfLinesWiden is a question, not a refresh: CellPlotReact turns it into kAxes when the
// graph's axes take the lines into account.
enum : UInt32 {
  kAxes = 0x01,
  kLegend = 0x02,
  kMarks = 0x04,
  kLabels = 0x08,
  kRedraw = 0x10,
  kAxesIfLinesWiden = 0x20,
};
// Leaves out kRedraw and kAxesIfLinesWiden on purpose: with all four bits set neither can add
// work, which is what lets SortChanges stop early.
constexpr UInt32 kAllRefreshes = kAxes | kLegend | kMarks | kLabels;

struct KeyRule {
  const char* key;
  UInt32 flags;
  UInt8 families; /* bit per CellReactionFamily */
};
// One bit per family value, tested as 1 << family: plain is 1, reference 2 and box 4, so kNotBox
// is 3 and kAll is 7. A new family needs its own bit here and a place in the combined masks.
constexpr UInt8 kPlain = 1 << kCellFamilyPlain, kRef = 1 << kCellFamilyReference, kBox = 1 << kCellFamilyBox;
constexpr UInt8 kAll = kPlain | kRef | kBox, kNotBox = kPlain | kRef;

// A key that is absent, or whose mask lacks the family, asks for nothing: "plRefLn" refreshes the
// axes of a reference plot and leaves the others alone. The first matching row wins, so a key that
// needs several refreshes combines them in one row.
const KeyRule kKeyRules[] = {
    {"Title", kLabels, kAll},
    {"xAxisLabel", kLabels, kAll},
    {"yAxisLabel", kLabels, kAll},
    {"horizontalLineLabel", kLabels, kNotBox},
    {"hLinePreLabel", kLabels, kNotBox},
    {"hLinePreLabelPos", kLabels, kNotBox},
    {"LegendUsage", kLegend, kAll},
    {"xAxisLocked", kAxes, kAll},
    {"xAxisLowerBound", kAxes, kAll},
    {"xAxisUpperBound", kAxes, kAll},
    {"yAxisLocked", kAxes, kAll},
    {"yAxisLowerBound", kAxes, kAll},
    {"yAxisUpperBound", kAxes, kAll},
    {"plRefLn", kAxes, kRef},
    {"constantErrorTerm", kAxes, kNotBox},
    {"constantErrorProportion", kAxes, kNotBox},
    {"horizontalLineValue", kRedraw | kLabels | kAxesIfLinesWiden, kNotBox},
    {"hLineVU", kRedraw | kLabels | kAxesIfLinesWiden, kNotBox},
    {"horizontalLineSaturation", kRedraw, kNotBox},
};

struct ItemRule {
  SInt16 itemType;
  UInt32 flags;
  UInt8 families;
};
const ItemRule kItemRules[] = {
    {kCellMarkerItem, kRedraw, kNotBox},
    {kCellValueItem, kMarks | kAxes, kAll},
    {kCellErrorItem, kAxes, kNotBox},
    {kCellLabelItem, kMarks, kAll},
    {kCellLegendItem, kLegend, kAll},
    {kCellReferenceItem, kAxes, kRef},
};

// `key` is a Pascal string with its length in byte 0, `name` a C string; the lengths are compared
// first, so a key that merely begins with the name does not match.
bool SameKeyIgnoringCase(const unsigned char* key, const char* name) {
  const size_t n = std::strlen(name);
  if (key[0] != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (!CharsEqualIgnoringCase(key[i + 1], UInt8(name[i]))) return false;
  return true;
}

UInt32 KeyFlags(const unsigned char* key, CellReactionFamily family) {
  for (const KeyRule& r : kKeyRules)
    if ((r.families & (1 << family)) != 0 && SameKeyIgnoringCase(key, r.key)) return r.flags;
  return 0;
}

UInt32 ItemFlags(SInt16 itemType, CellReactionFamily family) {
  for (const ItemRule& r : kItemRules)
    if ((r.families & (1 << family)) != 0 && r.itemType == itemType) return r.flags;
  return 0;
}

// Gathers the flags of all notes in the enquirer. `disposal` is set when a note of kind 4 concerns
// an object that is neither the parameters nor in the usage: its role can no longer be looked up,
// so the caller has to infer it.
UInt32 SortChanges(const CellPlotData* d, Handle enquirer, VarUsage usage, CellReactionFamily family,
                   bool* disposal) {
  UInt32 flags = 0;
  const UInt32 count = nble::GetU32(*enquirer + 4);
  // The stored count is also bounded by the notes that fit in the handle, so a count larger than
  // the block does not read past its end.
  const Size room = (GetHandleSize(enquirer) - kChangeEnquirerHeaderSize) / Size(sizeof(ChangeNote));
  for (UInt32 i = 0; i < count && Size(i) < room; ++i) {
    ChangeNote note;
    // The note is copied out, and the handle dereferenced anew each round, because the calls below
    // may move the block.
    std::memcpy(&note, *enquirer + kChangeEnquirerHeaderSize + i * sizeof(ChangeNote), sizeof note);
    const SInt16 at = usage != nullptr ? LocateVarInUsage(note.object, usage) : 0;
    // The test for 0 keeps a note without an object from matching a plot that has no parameters.
    if (note.object != 0 && note.object == d->innard.parameters) {
      ParameterChangeRecord record{};
      if (note.change != 0 && GetParameterChangeRecord(note.change, &record) == kOMDone) {
        flags |= KeyFlags(record.key, family);
      }
    } else if (at > 0) {
      VarUsageEntry e{};
      // A note of kind 2 about a variable in use asks for nothing, and it does not count as a
      // disposal either.
      if (note.kind != 2 && GetUsageEntry(usage, at, &e)) flags |= ItemFlags(e.role, family);
    } else if (note.kind == 4 && !*disposal && (flags & kLegend) == 0) {
      *disposal = true;
    }
    if ((flags & kAllRefreshes) == kAllRefreshes) break;
  }
  return flags;
}

}  // namespace

OMStatus CellPlotReact(Handle plot, ObjectID self, Handle enquirer, CellReactionFamily family) {
  const CellPlotData* d = CellDataOf(plot);
  if (d == nullptr || !IsAChangeEnquirer(enquirer)) return kOMNotHandled;
  SetNoteStringFromResource(kPlotNotesList, kPlotBusyNote);
  const DisplayItemRef spec{self, d->innard.itemType, d->innard.itemNumber};
  VarUsage usage = nullptr;
  if (d->innard.analysisDisplay != 0) MapVarSpecToVarUsage(d->innard.analysisDisplay, 0, nullptr, &spec, &usage);
  bool disposal = false;
  UInt32 flags = SortChanges(CellDataOf(plot), enquirer, usage, family, &disposal);
  // The lost variable may have been the legend's, so the legend is refreshed when the usage now
  // holds no legend variable or, except for box plots, no error variable. This can refresh once
  // too often: a plain plot that still has its legend but never had error variables qualifies too.
  if (disposal && (flags & kLegend) == 0) {
    const bool noLegend = CountUsage(usage, kCellLegendItem) == 0;
    const bool noErrors = CountUsage(usage, kCellErrorItem) == 0;
    if (noLegend || (family != kCellFamilyBox && noErrors)) flags |= kLegend;
  }
  if (usage != nullptr) DisposeVarUsage(&usage);
  // Taken again because the calls since the last use may have moved the plot's block.
  d = CellDataOf(plot);
  // Must come before the redraw test. A change of "hLineVU" gives 0x38; if the axes include lines
  // it becomes 0x39 and the axes refresh replaces the plain invalidation, otherwise the interior
  // is invalidated here and only the labels are refreshed.
  if ((flags & kAxesIfLinesWiden) != 0 && GraphAxesIncludeLines(d->innard.display)) flags |= kAxes;
  if ((flags & kRedraw) != 0 && (flags & (kAxes | kLegend)) == 0) InvalItemInterior(d->innard.display);
  OMStatus status = kOMDone;
  if ((flags & kAllRefreshes) != 0) {
    // The change is announced before any refresh; if that fails, its status is returned and no
    // refresh runs. A plain redraw is not announced.
    status = OMImChanging(self, kChangeOtherEdit);
    if (status == kOMDone) {
      // Asked once, before the first refresh, so that all of them work from the same answer.
      const Boolean idle = PlotViewIsIdle(plot);
      if (flags & kAxes) PlotRefreshAxes(plot, self, idle);
      if (flags & kLegend) PlotRefreshLegend(plot, idle);
      if (flags & kMarks) PlotRefreshMarks(plot, idle);
      if (flags & kLabels) PlotRefreshLabels(plot, idle);
    }
  }
  SetIdleNote();
  return status;
}

/* ---- Rows: legend entries and styles ---- */

namespace {

// `record` is the buffer through which the plot base hands over one row at a time. Its address is
// passed along with the walk, so it must not be resized meanwhile. Reading uses `to` and `match`,
// writing only `from`; the unused ones are nil.
struct StyleWalk {
  std::vector<UInt8> record;
  ItemStyleAttributes* attributes;
  void (*to)(const void*, ItemStyleAttributes*);
  void (*match)(const void*, ItemStyleAttributes*);
  void (*from)(void*, const ItemStyleAttributes*);
};

// Row 1 sets the attributes and later rows are matched against them, so the result depends on row
// 1 coming first.
void GetRowStyle(SInt16 entry, void* refcon) {
  auto* w = static_cast<StyleWalk*>(refcon);
  if (entry == 1) w->to(w->record.data(), w->attributes);
  else w->match(w->record.data(), w->attributes);
}

// Edits the row in the shared buffer; which rows are visited is settled by the entry given to
// PlotUpdateRowRecords.
void SetRowStyle(void* refcon) {
  auto* w = static_cast<StyleWalk*>(refcon);
  w->from(w->record.data(), w->attributes);
}

constexpr SInt16 kUsageTexts = 7705;
constexpr SInt16 kUnnamedRow = 10;

}  // namespace

OMStatus CellPlotGetStyle(OMMessage* m, UInt32 recordSize, void (*to)(const void*, ItemStyleAttributes*),
                          void (*match)(const void*, ItemStyleAttributes*)) {
  StyleWalk w{std::vector<UInt8>(recordSize, 0), OMArgs<ItemStyleMessage>(m).style, to, match, nullptr};
  if (w.attributes == nullptr) return kOMDone;
  PlotForEachRowRecord(m->data, m->target, w.record.data(), GetRowStyle, &w);
  return kOMDone;
}

OMStatus CellPlotSetStyle(OMMessage* m, UInt32 recordSize, void (*from)(void*, const ItemStyleAttributes*)) {
  auto& a = OMArgs<PlotEntryStyleMessage>(m);
  StyleWalk w{std::vector<UInt8>(recordSize, 0), a.style, nullptr, nullptr, from};
  if (w.attributes == nullptr) return kOMDone;
  PlotUpdateRowRecords(m->data, m->target, a.entry, w.record.data(), SetRowStyle, &w);
  return kOMDone;
}

OMStatus CellPlotLegendEntries(OMMessage* m, UInt32 kind) {
  auto& a = OMArgs<PlotLegendEntriesMessage>(m);
  PlotAddLegendSymbols(m->data, m->target, kind, a.tally, a.styles, &a.count);
  return kOMDone;
}

OMStatus CellPlotLegendEntry(OMMessage* m, UInt32 kind, UInt32 recordSize) {
  auto& a = OMArgs<PlotLegendEntryMessage>(m);
  // The buffer holds at least 34 bytes even for a smaller record, but only `recordSize` bytes of
  // it are passed on below.
  std::vector<UInt8> record(std::max<UInt32>(recordSize, 34), 0);
  Str255 label{};
  const OMStatus status = PlotGetRowEntry(m->data, m->target, a.entry, label, record.data());
  if (status != kOMDone) return status;
  if (a.style != nullptr) {
    *a.style = LegendStyleEntry{};
    std::memcpy(a.style->bytes, &kind, sizeof kind);
    // The kind fills the first four bytes, so the record starts at byte 4 and is cut to what
    // remains of the entry.
    std::memcpy(a.style->bytes + 4, record.data(), std::min<UInt32>(recordSize, kLegendStyleEntrySize - 4));
  }
  if (label[0] == 0) GetIndString(label, kUsageTexts, kUnnamedRow);
  // Copies the length byte and the used characters only; the caller's label must have room for a
  // full Str255.
  if (a.label != nullptr) std::memcpy(a.label, label, size_t(label[0]) + 1);
  return kOMDone;
}

}  // namespace nbcell
