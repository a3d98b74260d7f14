/*
** Cut, copy, paste (plain and transposed), clear and delete of a plain data
** selection. Columns travel to and from the application clipboard as
** variables; every command that changes data runs in one undoable window
** transaction of the data set, undone and forgotten when any step fails,
** so a failed command leaves the sheet as it was.
*/
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "app_shell.h"
#include "cell_editors_internal.h"
#include "data_access.h"
#include "data_column.h"
#include "data_set.h"
#include "data_types.h"
#include "data_variables.h"
#include "datasheet_editing.h"
#include "hints.h"
#include "message_texts.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_selections.h"
#include "om_streams.h"
#include "om_flatten.h"
#include "om_transactions.h"
#include "platform/memory/memory.h"
#include "platform/numerics/numtext.h"
#include "platform/cursors/cursors.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "text_fitting.h"
#include "text_transfer.h"
#include "variables.h"
#include "window_transactions.h"

namespace {

constexpr SInt16 kCommandNames = 1022;
constexpr SInt16 kCutName = 1, kPasteName = 2, kClearName = 3, kDeleteName = 11;
constexpr SInt16 kSheetComplaints = 1002, kKeptColumnsItem = 18, kEmptyClipboardItem = 42;
constexpr SInt16 kLowMemoryTexts = 608, kLowMemoryItem = 5;
constexpr SInt16 kBusyTexts = 1500, kBusyItem = 11;
constexpr SInt16 kColumnTexts = 1007, kTooManyRowsItem = 4, kTooManyColumnsItem = 5, kEditFailedItem = 13;
constexpr SInt16 kFileErrors = 202, kCommandWordItem = 22;
// ReportDataSetEditError stays silent for kCancelled and kRefusedQuietly; the other two have their
// own handling there or fall to the general text.
constexpr OMStatus kCancelled = 5, kRefusedQuietly = 102, kBusy = 9, kNotApplicable = 3;
constexpr OMStatus kNoRoom = mFulErr;
constexpr SInt32 kBeforeInputColumn = -2;
constexpr UInt16 kTransposedFormat = 3;

using Ids = std::vector<ObjectID>;

// Zero ids and objects that are already gone are skipped, and the list ends empty, so a second
// call on the same list does nothing. The error paths rely on this.
void DisposeAll(Ids* ids) {
  for (ObjectID& id : *ids) {
    if (id != 0 && OMValidObjectID(id)) OMDisposeObject(&id);
  }
  ids->clear();
}

// Answers 0 when the selection does not reply or its owner is not a data set; the commands turn
// that into kNotApplicable before they touch anything.
ObjectID OwnerOf(ObjectID selection) {
  SelectionOwnerMessage m{};
  m.header.target = selection;
  m.header.code = kSelectionGetOwner;
  if (OMSendMessage(&m.header) != kOMDone) return 0;
  return OMIsMemberOf(m.owner, kTDataSetClass) ? m.owner : 0;
}

// A message that fails reads as "no", so a selection that cannot answer also refuses the command.
Boolean AskFlag(ObjectID selection, SInt32 code) {
  DSelFlagMessage m{};
  m.header.target = selection;
  m.header.code = code;
  return OMSendMessage(&m.header) == kOMDone && m.flag != 0;
}

void HintFrom(SInt16 list, SInt16 item) {
  Str255 text;
  GetIndString(text, list, item);
  if (text[0] > 0) DisplayAlertHint(text[0], text + 1);
}

/* Ranges of the selection, ordered. */
std::vector<CellRange> RangesOf(ObjectID selection) {
  SInt32 n = 0;
  Handle h = nullptr;
  std::vector<CellRange> out;
  if (SelectionGetRanges(selection, &n, &h) != kOMDone || h == nullptr) return out;
  // The count is limited to what the block really holds, so a count larger than the handle cannot
  // lead to reading past its end.
  const SInt32 held = SInt32(GetHandleSize(h) / Size(sizeof(CellRange)));
  for (SInt32 i = 0; i < std::min(n, held); ++i) out.push_back(reinterpret_cast<const CellRange*>(*h)[i]);
  return out;
}

// The handle is disposed here, but the selection objects in it pass to the caller, who must call
// DisposeAll on the list whether or not the later steps succeed.
OMStatus VariableSelections(ObjectID selection, Ids* out) {
  out->clear();
  SInt32 n = 0;
  Handle h = nullptr;
  const OMStatus status = GetSelectionVariables(selection, &n, &h);
  if (status != kOMDone) return status;
  if (h != nullptr) {
    const SInt32 held = SInt32(GetHandleSize(h) / Size(sizeof(ObjectID)));
    out->assign(reinterpret_cast<const ObjectID*>(*h), reinterpret_cast<const ObjectID*>(*h) + std::min(n, held));
    DisposeHandle(h);
  }
  return kOMDone;
}

// Unlike VariableSelections, this gives the ids of the columns themselves and not of helper
// objects, so a caller must not dispose them as mere cleanup.
OMStatus ColumnVariables(ObjectID selection, bool expandCompacts, Ids* out) {
  out->clear();
  DSelVariablesMessage m{};
  m.header.target = selection;
  m.header.code = kDSelVariables;
  m.expandCompacts = expandCompacts ? 1 : 0;
  const OMStatus status = OMSendMessage(&m.header);
  if (status != kOMDone) return status;
  if (m.ids != nullptr) {
    const SInt32 held = SInt32(GetHandleSize(m.ids) / Size(sizeof(ObjectID)));
    out->assign(reinterpret_cast<const ObjectID*>(*m.ids),
                reinterpret_cast<const ObjectID*>(*m.ids) + std::min(m.count, held));
    DisposeHandle(m.ids);
  }
  return kOMDone;
}

/* One of 1784-1786 over every variable selection; the new variables that
   are not empty are collected. */
OMStatus TakeCells(const Ids& selections, OSErr (*take)(ObjectID, ObjectID*), Ids* made) {
  for (ObjectID s : selections) {
    ObjectID v = 0;
    const OMStatus status = take(s, &v);
    // Variables collected before the failure stay in `made`; the caller disposes them.
    if (status != kOMDone) return status;
    if (v != 0) made->push_back(v);
  }
  return kOMDone;
}

// The caller owns the handle. An empty list gives a handle of size 0, so null means only that
// memory ran out.
Handle ToHandle(const Ids& ids) {
  Handle h = NewHandle(Size(ids.size() * sizeof(ObjectID)));
  if (h != nullptr && !ids.empty()) std::memcpy(*h, ids.data(), ids.size() * sizeof(ObjectID));
  return h;
}

/* The clipboard owns the list once it takes it. */
OMStatus PutColumnsOnClipboard(ObjectID clipboard, Ids* columns) {
  // Nothing to put there counts as success and leaves the clipboard's present content alone.
  if (columns->empty()) return kOMDone;
  for (ObjectID v : *columns) {
    // Only columns without a width get one: 60 when unnamed, otherwise the name's width plus 25,
    // so a name 40 wide gives 65.
    if (GetVariableWidth(v) != 0) continue;
    Str255 name;
    GetVariableName(v, name);
    (void)SetVariableWidth(v, UInt16(name[0] == 0 ? 60 : StringWidth(name) + 25));
  }
  Handle h = ToHandle(*columns);
  if (h == nullptr) return kOMNoMemory;
  /* The clipboard asks the data set class to describe, write and draw them. */
  ClipboardData content{kClipboardHoldsObjects, kTDataSetClass, UInt32(columns->size()), h};
  const OMStatus status = ClipboardSetContent(clipboard, &content);
  // On failure the id list is disposed here, but the variables stay in `columns` and remain the
  // caller's to dispose.
  if (status != kOMDone) {
    DisposeHandle(h);
    return status;
  }
  // The variables now belong to the clipboard. Emptying the list keeps the DisposeAll that follows
  // in DataSelectionCopy from disposing them.
  columns->clear();
  return kOMDone;
}

/* The columns a clipboard message names, as many as the handle holds. */
Ids ClipboardIds(UInt32 count, Handle ids) {
  Ids out;
  if (ids == nullptr || *ids == nullptr) return out;
  const UInt32 held = UInt32(GetHandleSize(ids) / Size(sizeof(ObjectID)));
  const auto* p = reinterpret_cast<const ObjectID*>(*ids);
  for (UInt32 i = 0; i < std::min(count, held); ++i) {
    // Ids that no longer name a variable are dropped, so the result can be shorter than the
    // message's count; callers use its size instead.
    if (OMValidObjectID(p[i]) && ItsAVariable(p[i])) out.push_back(p[i]);
  }
  return out;
}

constexpr SInt16 kClipboardCaptions = 1027;
constexpr SInt16 kOneColumnCaption = 1, kColumnsCaption = 2, kOneValueCaption = 3, kOneRowCaption = 4;
constexpr SInt16 kPreviewInset = 5, kUnsizedColumnWidth = 80;
constexpr UInt8 kVariablesKind = 4, kTextKind = 2;

/* Text from another program, read as a text file is: a first line of
   names over the values names the columns (a spreadsheet's table comes
   with one), while a first line that reads as values stays data. Without
   that, one header word would turn a column of numbers into text. */
OMStatus ParseClipboardTable(ObjectID clipboard, SInt32* count, Handle* columns) {
  *count = 0;
  *columns = nullptr;
  Handle shared = nullptr;
  SInt32 length = 0;
  if (GetClipboardText(clipboard, &shared, &length, nullptr) != noErr || shared == nullptr || length <= 0)
    return kClipboardEmptyErr;
  /* The clipboard keeps its own text; the import reads a copy. */
  Handle text = shared;
  if (HandToHand(&text) != noErr || text == nullptr) return kOMNoMemory;
  // The handle may be longer than the text in it, so the copy is cut to `length`; taking the
  // smaller value means it never grows.
  SetHandleSize(text, std::min<Size>(GetHandleSize(text), length));
  ObjectID file = OMNewObject(kTMemoryFileClass, 0);
  ObjectID stream = file == 0 ? 0 : OMNewObject(kTStreamClass, 0);
  // The stream is tried only if the file was made, so this one test covers both failures. The text
  // copy still belongs to this function and is disposed here.
  if (stream == 0) {
    if (file != 0) OMDisposeObject(&file);
    DisposeHandle(text);
    return kOMNoMemory;
  }
  OMStatus status = MemoryFileAdoptHandle(file, text);
  if (status == kOMDone) status = StreamRedirect(stream, file);
  if (status == kOMDone) {
    TextImportOptions options;
    GetPasteImportOptions(&options);
    // Set after GetPasteImportOptions, so that this choice holds over whatever that call filled
    // in.
    options.namesLine = 1;
    status = ImportTextStream(stream, count, columns, &options);
  }
  SInt32 held = 0;
  Handle back = nullptr;
  // The text is taken back before the file goes, whatever the import's outcome, and then disposed
  // once below.
  MemoryFileDetachHandle(file, &held, &back);
  OMDisposeObject(&stream);
  // The stream was redirected to this file and has just been disposed, so the file is checked for
  // before it is disposed in turn.
  if (OMObjectIsReallyHere(file)) OMDisposeObject(&file);
  if (back != nullptr) DisposeHandle(back);
  return status;
}

/* The variables to paste; `temporary` holds what the paste must dispose. */
OMStatus GetClipboardColumns(ObjectID clipboard, Ids* columns, Ids* temporary) {
  // Clipboard objects are preferred and are only borrowed, so they go into `columns` alone.
  // Failing that, the clipboard's text is parsed into new variables, which the paste must dispose.
  columns->clear();
  ClipboardData content{};
  if (ClipboardGetContentDescriptor(clipboard, &content) == kOMDone && content.kind == kClipboardHoldsObjects &&
      content.ids != nullptr) {
    const UInt32 held = UInt32(GetHandleSize(content.ids) / Size(sizeof(ObjectID)));
    for (UInt32 i = 0; i < std::min(content.count, held); ++i) {
      const ObjectID v = reinterpret_cast<const ObjectID*>(*content.ids)[i];
      if (OMValidObjectID(v) && ItsAVariable(v)) columns->push_back(v);
    }
  } else {
    SInt32 n = 0;
    Handle h = nullptr;
    if (ParseClipboardTable(clipboard, &n, &h) == kOMDone && h != nullptr) {
      const SInt32 held = SInt32(GetHandleSize(h) / Size(sizeof(ObjectID)));
      for (SInt32 i = 0; i < std::min(n, held); ++i) {
        const ObjectID v = reinterpret_cast<const ObjectID*>(*h)[i];
        // Entered in both lists: `columns` is what gets pasted, `temporary` is what
        // DataSelectionPaste disposes at the end.
        temporary->push_back(v);
        columns->push_back(v);
      }
      DisposeHandle(h);
    }
  }
  // kOMDone thus promises at least one column, which MakeTransposedColumns needs when it reads
  // columns[0].
  return columns->empty() ? OMStatus(kClipboardEmptyErr) : kOMDone;
}

// This is the height of the pasted block: columns of 3 and 5 rows make it 5. An empty list gives
// 0.
SInt32 LongestColumn(const Ids& columns) {
  SInt32 most = 0;
  for (ObjectID v : columns) most = std::max(most, GetVariableRowCount(v));
  return most;
}

/* Row i of the clipboard columns read across them, one row variable per
   row; they share one list of the columns, owned by the first. */
OMStatus MakeTransposedColumns(const Ids& columns, Ids* rows) {
  // The number of row variables to make. Three columns, the longest with 5 rows, become 5
  // variables of 3 rows each.
  const SInt32 r = LongestColumn(columns);
  if (r < 1) return kClipboardEmptyErr;
  UInt32 type = GetVariableDataType(columns[0]);
  ObjectID category = GetVariableCategory(columns[0]);
  for (ObjectID v : columns) {
    // One differing column is enough to lose the common type: all numbers stay numbers, while
    // numbers beside text become kAnyType. The category is kept or lost in the same way.
    if (GetVariableDataType(v) != type) type = kAnyType;
    if (GetVariableCategory(v) != category) category = 0;
  }
  // Enumerated values mean something only with one shared category, so without it the type falls
  // back to kAnyType; the next line drops the category of any other type.
  if (type == kEnumType && category == 0) type = kAnyType;
  if (type != kEnumType) category = 0;
  const UInt32 appearance = type == kEnumType                       ? kAppearanceNominal
                            : (type == kTextType || type == kAnyType) ? kAppearanceNotAnalysed
                                                                      : kAppearanceContinuous;
  Handle list = ToHandle(columns);
  if (list == nullptr) return kOMNoMemory;
  for (SInt32 row = 1; row <= r; ++row) {
    ObjectID v = OMNewObject(kTRowVariableClass, 0);
    if (v == 0) {
      // While `rows` is empty no variable owns the shared list, so it is disposed here. Later it
      // goes with the first row variable, when the caller disposes `rows`.
      if (rows->empty()) DisposeHandle(list);
      return kOMNoMemory;
    }
    SetVariableAttributeFields(v, type, 0, appearance, kTransposedFormat, category);
    OMStatus status = SetVariableRowCount(v, SInt32(columns.size()));
    if (status == kOMDone) status = SetRowVariableSource(v, UInt32(row));
    if (status == kOMDone) {
      // The call takes the handle's address, so it gets a copy; `list` itself is still needed for
      // the rows that follow.
      Handle shared = list;
      status = GiveDataToVariable(v, &shared);
    }
    // Skipped for the first row variable, the one that owns the shared list.
    if (status == kOMDone && !rows->empty()) status = ClearRowVariableCache(v);
    if (status != kOMDone) {
      // The first variable can fail only up to and including the handover of the list, so the list
      // is still to be disposed here; for later ones the first variable already owns it.
      if (rows->empty()) DisposeHandle(list);
      OMDisposeObject(&v);
      return status;
    }
    rows->push_back(v);
  }
  return kOMDone;
}

/* A new column of the data set modelled on a clipboard column. */
OMStatus NewColumnLike(ObjectID dataSet, ObjectID source, SInt32 rows, std::map<ObjectID, ObjectID>* categories,
                       ObjectID* made) {
  *made = 0;
  const ObjectID document = OMGetObjectDocument(dataSet);
  ObjectID v = OMNewObject(kTDataVariableClass, document);
  if (v == 0) return kOMNoMemory;
  VariableAttributes a{};
  qimGetVariableAttributes(source, &a);
  // A sheet column is not left with kAnyType, which mixed clipboard columns can have; it becomes
  // text, and text carries no category.
  if (a.dataType == kAnyType) a.dataType = kTextType;
  if (a.dataType == kAnyType || a.dataType == kTextType) a.category = 0;
  // A category from another document must be cloned into this one. The map holds one clone for
  // each source, so two pasted columns that shared a category share the clone as well.
  if (a.category != 0 && OMGetObjectDocument(a.category) != document) {
    auto it = categories->find(a.category);
    if (it == categories->end()) {
      const ObjectID clone = OMCloneObject(a.category, document);
      it = categories->emplace(a.category, clone).first;
    }
    a.category = it->second;
  }
  OMStatus status = qimSetVariableAttributes(v, &a);
  Str255 name;
  GetVariableName(source, name);
  if (status == kOMDone && name[0] > 0) status = SetVariableName(v, name);
  if (status == kOMDone) status = SetVariableRowCount(v, rows);
  if (status == kOMDone) status = SetVariableWidth(v, UInt16(name[0] == 0 ? 60 : StringWidth(name) + 25));
  if (status != kOMDone) {
    // The half-made column is disposed and `made` stays 0, so the caller has only finished columns
    // to look after.
    OMDisposeObject(&v);
    return status;
  }
  *made = v;
  return kOMDone;
}

/* Pasting into the input column or row makes the cells first. */
OMStatus PrepareAppendTargets(ObjectID dataSet, ObjectID selection, const Ids& columns, bool inColumn, bool inRow) {
  const SInt32 m = LongestColumn(columns);
  const SInt32 n = GetDataSetRowCount(dataSet);
  SInt32 addedColumns = 0, addedRows = 0;
  OMStatus status = kOMDone;
  if (inColumn) {
    SInt32 newRows = n;
    // Input column and input row together: the block goes below the existing rows, so 10 rows and
    // a block of 4 make 14.
    if (inRow) {
      newRows = n + m;
      addedRows = m;
    } else if (SelectionHasWholeColumns(selection)) {
      // A whole input column starts at the top, so the sheet grows only if the block is taller: 10
      // rows and a block of 25 make 25, a block of 4 leaves 10. With one cell selected,
      // ExtendOneCellToBlock adds the rows later.
      newRows = std::max(n, m);
      addedRows = newRows;
    }
    // Both limits are tested before any column is made. The column sum is taken in 64 bits so that
    // it cannot overflow.
    if (SInt64(GetDataSetColumnCount(dataSet)) + SInt64(columns.size()) > 32765) return kTooManyColumns;
    if (newRows > 536870913) return kTooManyRows;
    std::map<ObjectID, ObjectID> categories;
    Ids made;
    for (ObjectID c : columns) {
      ObjectID v = 0;
      status = NewColumnLike(dataSet, c, newRows, &categories, &v);
      if (status != kOMDone) break;
      made.push_back(v);
    }
    if (status == kOMDone) {
      Handle h = ToHandle(made);
      // All the columns join in one call. The handle carries only their ids and is disposed here
      // afterwards.
      status = h == nullptr ? kOMNoMemory : TackVariablesOntoDataSet(dataSet, SInt32(made.size()), h, kBeforeInputColumn);
      if (h != nullptr) DisposeHandle(h);
    }
    if (status != kOMDone) {
      DisposeAll(&made);
      return status;
    }
    // The new columns were made with newRows rows already; this brings the rest of the sheet to
    // the same height.
    if (newRows > n) status = SetDataSetRowCount(dataSet, newRows);
    addedColumns = SInt32(made.size());
  } else if (inRow) {
    if (SInt64(n) + m > 536870913) return kTooManyRows;
    // With only the input row selected no column is added; m rows go in after the present last row
    // n.
    status = InsertDataSetRows(dataSet, m, n);
    addedRows = m;
  }
  if (status != kOMDone) return status;
  // The selection already covers one cell, so 3 added columns extend it by 2. The lower bound of 0
  // covers the direction in which nothing was added.
  return SelectionExtendForAppend(selection, std::max<SInt32>(0, addedColumns - 1), std::max<SInt32>(0, addedRows - 1));
}

/* A paste into one cell fills the clipboard's whole block from that cell
   down and to the right, as far as there are columns, adding rows when
   the block reaches past the last one; otherwise a table would arrive as
   its first line only. A column appended from the input column is already
   counted in the selection. */
OMStatus ExtendOneCellToBlock(ObjectID dataSet, ObjectID selection, const Ids& columns, bool appendedColumns) {
  SInt32 count = 0;
  Handle ranges = nullptr;
  // Without a range to work from, the selection is left as it is and the paste goes on.
  if (SelectionGetRanges(selection, &count, &ranges) != kOMDone || ranges == nullptr || count < 1) return kOMDone;
  // Copied out of the handle at once, since later calls may allocate and move the block it points
  // to.
  const CellRange cell = *reinterpret_cast<const CellRange*>(*ranges);
  const SInt32 m = LongestColumn(columns);
  if (m < 1 || cell.top < 1) return kOMDone;
  SInt32 across = 0;
  if (!appendedColumns) {
    // Looks one column ahead each time. From column 3 with 4 clipboard columns and the input
    // column at 6, it passes 4 and 5 and stops with `across` at 2; the fourth clipboard column
    // then has no target and is not pasted.
    while (across + 1 < SInt32(columns.size())) {
      const ObjectID v = GetDataSetColumnVariable(dataSet, cell.left + across + 1);
      if (v == 0 || ItsAnInputColumn(v)) break;
      ++across;
    }
  }
  const SInt32 last = cell.top + m - 1;
  if (SInt64(cell.top) + m - 1 > 536870913) return kTooManyRows;
  // A block of 5 rows from row 8 ends at row 12, so a sheet of 10 rows grows to 12. A block that
  // ends within the sheet leaves the row count alone.
  if (last > GetDataSetRowCount(dataSet)) {
    const OMStatus grown = SetDataSetRowCount(dataSet, last);
    if (grown != kOMDone) return grown;
  }
  return SelectionExtendForAppend(selection, across, m - 1);
}

// Tiling needs clipboard columns of equal length and a target that is an exact multiple both ways.
// A block of 2 columns by 3 rows tiles over 4 by 6, but not over 4 by 7.
bool ShouldTilePaste(const Ids& targets, const Ids& columns) {
  if (targets.empty() || columns.empty()) return false;
  const SInt32 c = GetVariableRowCount(columns[0]);
  if (c <= 0) return false;
  for (ObjectID v : columns) {
    if (GetVariableRowCount(v) != c) return false;
  }
  Handle list = ToHandle(targets);
  if (list == nullptr) return false;
  const SInt32 s = MaxSelectedRangeCount(SInt32(targets.size()), list);
  DisposeHandle(list);
  if (s % c != 0 || targets.size() % columns.size() != 0) return false;
  // A target of just the block's size is an ordinary paste, not a tiling.
  return s != c || targets.size() != columns.size();
}

OMStatus ReplaceSelectedFromClipboard(const Ids& targets, const Ids& columns, bool tile) {
  for (size_t i = 0; i < targets.size(); ++i) {
    // With 4 targets and 2 columns, tiling uses columns 0, 1, 0, 1; without it the last two
    // targets get source 0. Clipboard columns beyond the targets are not used.
    const ObjectID source = i < columns.size() ? columns[i] : tile ? columns[i % columns.size()] : 0;
    const OMStatus status = VariableReplaceSelectedRows(targets[i], source, tile ? 1 : 0);
    if (status != kOMDone) return status;
  }
  return kOMDone;
}

/* Whole columns leave the data set: their compacts go, the variables are
   disposed (the transaction keeps them for Undo). */
OMStatus RemoveSelectedColumns(ObjectID dataSet, ObjectID selection) {
  Ids variables;
  OMStatus status = ColumnVariables(selection, true, &variables);
  if (status != kOMDone) return status;
  std::vector<std::pair<SInt32, ObjectID>> byColumn;
  for (ObjectID v : variables) {
    // A column number of 0 means the variable is not in this data set, and it is passed over.
    const SInt32 column = GetColumnIndexFromId(dataSet, v);
    if (column > 0) byColumn.emplace_back(column, v);
  }
  std::sort(byColumn.begin(), byColumn.end());
  Ids compacts;
  // Columns leave from right to left, so the numbers still to come stay true. If columns 2 and 5
  // went the other way round, 5 would have become 4 by its turn.
  for (auto it = byColumn.rbegin(); it != byColumn.rend() && status == kOMDone; ++it) {
    const ObjectID compact = ReturnVariablesCompact(it->second);
    // Several variables can share one compact, so each compact is noted once and later disposed
    // once.
    if (compact != 0 && std::find(compacts.begin(), compacts.end(), compact) == compacts.end()) {
      compacts.push_back(compact);
    }
    status = YankVariablesFromDataSet(dataSet, it->first, it->first, 1);
  }
  if (status != kOMDone) return status;
  for (auto& [column, v] : byColumn) {
    // The variables let go of their compacts before those are disposed, so that none is left
    // pointing at an object that is gone.
    if (ReturnVariablesCompact(v) != 0) status = SetVariablesCompact(v, 0);
    if (status != kOMDone) return status;
  }
  DisposeAll(&compacts);
  // The list is rebuilt after the compacts are gone. The variables are disposed even if this step
  // fails; the caller then undoes the whole transaction.
  status = RebuildDataSetCompactList(dataSet);
  for (auto& [column, v] : byColumn) OMDisposeObject(&v);
  return status;
}

/* A variable selection over the inclusion variable of the selection's
   whole rows; none (and 0) when the data set has no inclusion variable. */
OMStatus InclusionRowsSelection(ObjectID dataSet, ObjectID selection, ObjectID* out) {
  *out = 0;
  ObjectID inclusion = 0;
  if (GetDataSetInclusionVariable(dataSet, &inclusion) != noErr || inclusion == 0) return kOMDone;
  const std::vector<CellRange> ranges = RangesOf(selection);
  if (ranges.empty()) return kNotApplicable;
  for (const CellRange& r : ranges) {
    // Only whole rows qualify, which here means that left and right are both 0; any other range
    // refuses the request.
    if (r.left != 0 || r.right != 0) return kNotApplicable;
  }
  ObjectID made = OMNewObject(kTDataVariableSelectionClass, OMGetObjectDocument(dataSet));
  if (made == 0) return kOMNoMemory;
  OMStatus status = kOMDone;
  for (const CellRange& r : ranges) {
    // One selection object takes in the ranges one after another. A range may have been drawn
    // upwards, so its ends are put in order first.
    if (status == kOMDone) status = SetVariableSelectionRanges(made, std::min(r.top, r.bottom), std::max(r.top, r.bottom));
  }
  if (status == kOMDone) status = SetSelectionVariable(made, inclusion);
  if (status != kOMDone) {
    OMDisposeObject(&made);
    return status;
  }
  *out = made;
  return kOMDone;
}

/* The selected rows leave the inclusion variable too, so every row keeps
   its flag; then the data set counts its rows again. */
OMStatus DropInclusionRows(ObjectID dataSet, ObjectID selection) {
  ObjectID inclusion = 0;
  OMStatus status = InclusionRowsSelection(dataSet, selection, &inclusion);
  if (status == kOMDone && inclusion != 0) {
    status = VariableDeleteSelectedRows(inclusion);
    OMDisposeObject(&inclusion);
  }
  // The rows are counted again even when there is no inclusion variable, since the other columns
  // have lost rows too.
  return status == kOMDone ? UpdateDataSetRowCount(dataSet) : status;
}

/* The data set keeps no selection after whole columns or rows went. */
void DropSelection(ObjectID dataSet) {
  // With the pen hidden, line and text drawing while the selection is taken away does not reach
  // the screen. HidePen and ShowPen must stay paired, because QuickDraw counts them.
  HidePen();
  (void)SetDataSetSelection(dataSet, 0);
  ShowPen();
}

// Guards one window transaction. Set dataSet before Begin; if the object goes out of scope while
// still open, the changes are undone and the undo step is forgotten, so an early return cannot
// leave half a command behind.
struct Transaction {
  ObjectID dataSet = 0;
  bool open = false;
  OMStatus Begin(SInt16 nameItem) {
    Str255 name;
    GetIndString(name, kCommandNames, nameItem);
    const SInt16 status = BeginWindowTransaction(dataSet, name);
    // A Begin that failed leaves this false, so that nothing is undone for a transaction that
    // never started.
    open = status == kOMDone;
    return status;
  }
  /* Ending answers the window's notice of the change, not a failure. */
  OMStatus End() {
    // Cleared first, so the destructor does not undo the work just completed.
    open = false;
    (void)EndWindowTransaction(dataSet);
    return kOMDone;
  }
  ~Transaction() {
    if (!open) return;
    UndoWindowTransaction(dataSet);
    ForgetWindowUndo(dataSet);
  }
};

// The common way out for a failed command. It undoes before it reports, so the sheet is restored
// by the time the hint appears, and hands the status back so that callers can return it directly.
// Pass null when no transaction was opened.
OMStatus Fail(Transaction* t, OMStatus status) {
  if (t != nullptr && t->open) {
    // Cleared so that the destructor does not undo a second time.
    t->open = false;
    UndoWindowTransaction(t->dataSet);
    ForgetWindowUndo(t->dataSet);
  }
  InitCursor();
  ReportDataSetEditError(status);
  return status;
}

OMStatus ClearCells(ObjectID dataSet, ObjectID selection, Transaction* t) {
  SetCursor(&WatchCursor);
  OMStatus status = t->Begin(kClearName);
  if (status != kOMDone) return Fail(nullptr, status);
  Ids selections, copies;
  status = VariableSelections(selection, &selections);
  // This is the same call a cut of plain cells uses. It hands out the cells' old content as new
  // variables, which a clear does not need and disposes at once, even after a failure halfway.
  if (status == kOMDone) status = TakeCells(selections, DataVariableQuery1784, &copies);
  DisposeAll(&copies);
  DisposeAll(&selections);
  if (status == kOMDone) status = OMImChanging(selection, kChangeOtherEdit);
  if (status != kOMDone) return Fail(t, status);
  (void)InvalidateSelectionArea(dataSet, selection, false);
  status = t->End();
  InitCursor();
  return status;
}

}  // namespace

extern "C" {

Boolean SelectionCanEdit(ObjectID selection) { return AskFlag(selection, kDSelMayEdit); }
Boolean SelectionCanCopy(ObjectID selection) { return AskFlag(selection, kDSelMayPaste); }
// Cut asks this for whole columns only; Delete asks it for whole columns and whole rows.
Boolean SelectionCanDelete(ObjectID selection) { return AskFlag(selection, kDSelMayDelete); }
Boolean SelectionCanChangeInclusion(ObjectID selection) { return AskFlag(selection, kDSelMayInclude); }

// Cancelled and quietly refused commands end without a hint, known codes have their own text, and
// everything else shows a general text. The cursor is reset first because the commands may have
// left the watch showing.
void ReportDataSetEditError(OMStatus status) {
  InitCursor();
  switch (status) {
    case kOMDone:
    case kCancelled:
    case kRefusedQuietly: return;
    case kNoRoom:
    case kOMNoMemory: HintFrom(kLowMemoryTexts, kLowMemoryItem); return;
    case kBusy: HintFrom(kBusyTexts, kBusyItem); return;
    case kClipboardEmptyErr: HintFrom(kSheetComplaints, kEmptyClipboardItem); return;
    case kColumnsKeptErr: HintFrom(kSheetComplaints, kKeptColumnsItem); return;
    case kTooManyRows: HintFrom(kColumnTexts, kTooManyRowsItem); return;
    case kTooManyColumns: HintFrom(kColumnTexts, kTooManyColumnsItem); return;
    default: break;
  }
  Str255 text, word, number;
  GetIndString(text, kColumnTexts, kEditFailedItem);
  GetIndString(word, kFileErrors, kCommandWordItem);
  NumToString(status, number);
  // Puts the command word and the status number into the general text, so that an unlisted code
  // can still be told from the hint.
  ParamTextInPlace(text, word, number, nullptr, nullptr);
  if (text[0] > 0) DisplayAlertHint(text[0], text + 1);
}

OMStatus DataSelectionCutRows(ObjectID selection, ObjectID clipboard) {
  const ObjectID dataSet = OwnerOf(selection);
  if (dataSet == 0) return Fail(nullptr, kNotApplicable);
  const bool columns = SelectionHasWholeColumns(selection);
  const bool rows = !columns && SelectionHasWholeRows(selection);
  // Checked before the transaction begins, so a refusal leaves nothing to undo.
  if (columns && !SelectionCanDelete(selection)) return Fail(nullptr, kColumnsKeptErr);
  SetCursor(&WatchCursor);
  Transaction t{dataSet};
  OMStatus status = t.Begin(kCutName);
  if (status != kOMDone) return Fail(nullptr, status);
  (void)InvalidateSelectionArea(dataSet, selection, columns || rows);
  status = OMImChanging(selection, kChangeOtherEdit);
  Ids selections, clip;
  if (status == kOMDone) status = VariableSelections(selection, &selections);
  if (status == kOMDone && columns) {
    // This call only copies, as its use in DataSelectionCopy shows, so whole columns need
    // RemoveSelectedColumns as a second step.
    status = TakeCells(selections, DataVariableQuery1786, &clip);
    if (status == kOMDone) status = RemoveSelectedColumns(dataSet, selection);
  } else if (status == kOMDone && rows) {
    // Here the call takes the rows out of each column itself; what remains is the inclusion
    // variable and the row count.
    status = TakeCells(selections, DataVariableQuery1785, &clip);
    if (status == kOMDone) status = DropInclusionRows(dataSet, selection);
  } else if (status == kOMDone) {
    status = TakeCells(selections, DataVariableQuery1784, &clip);
  }
  DisposeAll(&selections);
  // Comes after the data steps, so a cut that failed earlier leaves the clipboard alone. If the
  // clipboard refuses, the cut is undone as well.
  if (status == kOMDone) status = PutColumnsOnClipboard(clipboard, &clip);
  if (status != kOMDone) {
    DisposeAll(&clip);
    return Fail(&t, status);
  }
  // Done before the transaction ends, because the selection still names columns or rows that are
  // no longer there.
  if (columns || rows) DropSelection(dataSet);
  status = t.End();
  InitCursor();
  return status;
}

/* The selection protocol's name for the same cut. */
OMStatus DataSelectionCut(ObjectID selection, ObjectID clipboard) { return DataSelectionCutRows(selection, clipboard); }

// Nothing in the data set changes, so there is no transaction. After success the clipboard owns
// the columns and `clip` is empty; the second DisposeAll has work only after a failure.
OMStatus DataSelectionCopy(ObjectID selection, ObjectID clipboard) {
  SetCursor(&WatchCursor);
  Ids selections, clip;
  OMStatus status = VariableSelections(selection, &selections);
  if (status == kOMDone) status = TakeCells(selections, DataVariableQuery1786, &clip);
  DisposeAll(&selections);
  if (status == kOMDone) status = PutColumnsOnClipboard(clipboard, &clip);
  DisposeAll(&clip);
  if (status != kOMDone) return Fail(nullptr, status);
  InitCursor();
  return kOMDone;
}

OMStatus DataSelectionPaste(ObjectID selection, ObjectID clipboard, Boolean transpose) {
  const ObjectID dataSet = OwnerOf(selection);
  if (dataSet == 0) return Fail(nullptr, kNotApplicable);
  SetCursor(&WatchCursor);
  Ids columns, temporary, transposed, targets;
  /* An empty clipboard leaves no transaction behind. */
  OMStatus status = GetClipboardColumns(clipboard, &columns, &temporary);
  if (status == kOMDone && transpose) {
    status = MakeTransposedColumns(columns, &transposed);
    // The row variables take the place of the clipboard columns as the paste's source, while
    // `temporary` keeps the parsed columns they read from alive.
    if (status == kOMDone) columns = transposed;
  }
  if (status != kOMDone) {
    DisposeAll(&transposed);
    DisposeAll(&temporary);
    return Fail(nullptr, status);
  }
  Transaction t{dataSet};
  status = t.Begin(kPasteName);
  // Asked before PrepareAppendTargets runs, since that turns the input column or row into real
  // cells and extends the selection.
  const bool inColumn = SelectionInInputColumn(selection), inRow = SelectionInInputRow(selection);
  const bool oneCell = SelectionIsOneCell(selection) != 0 && !SelectionHasWholeColumns(selection) &&
                       !SelectionHasWholeRows(selection);
  if (status == kOMDone) status = OMImChanging(selection, kChangeOtherEdit);
  if (status == kOMDone && (inColumn || inRow)) {
    status = PrepareAppendTargets(dataSet, selection, columns, inColumn, inRow);
  }
  // Left out for the input row, where PrepareAppendTargets has already added the rows and extended
  // the selection. For the input column it still adds the rows downwards.
  if (status == kOMDone && oneCell && !inRow) status = ExtendOneCellToBlock(dataSet, selection, columns, inColumn);
  // Collected only now, so that the targets include the cells added by the two steps above.
  if (status == kOMDone) status = VariableSelections(selection, &targets);
  if (status == kOMDone) status = ReplaceSelectedFromClipboard(targets, columns, ShouldTilePaste(targets, columns));
  DisposeAll(&targets);
  /* Row variables only borrow the columns: they go before the columns. */
  DisposeAll(&transposed);
  DisposeAll(&temporary);
  // If Begin itself failed, t.open is false and there is only a status to report.
  if (status != kOMDone) return Fail(t.open ? &t : nullptr, status);
  (void)InvalidateSelectionArea(dataSet, selection, inColumn || inRow || oneCell);
  status = t.End();
  // Appended columns bring new headers, which lie outside the cell area invalidated above.
  if (inColumn) RedrawHeaderPanes(dataSet);
  InitCursor();
  return status;
}

OMStatus DataSelectionClear(ObjectID selection) {
  const ObjectID dataSet = OwnerOf(selection);
  if (dataSet == 0) return Fail(nullptr, kNotApplicable);
  // Declared here but opened and closed inside ClearCells; should that return with it still open,
  // this object undoes the changes.
  Transaction t{dataSet};
  return ClearCells(dataSet, selection, &t);
}

OMStatus DataSelectionDelete(ObjectID selection) {
  const ObjectID dataSet = OwnerOf(selection);
  if (dataSet == 0) return Fail(nullptr, kNotApplicable);
  const bool columns = SelectionHasWholeColumns(selection);
  const bool rows = !columns && SelectionHasWholeRows(selection);
  Transaction t{dataSet};
  if (!columns && !rows) {
    // A selection of neither whole columns nor whole rows only has its cells emptied, and the undo
    // step is named as a clear.
    const OMStatus cleared = ClearCells(dataSet, selection, &t);
    return cleared == kOMDone ? kOMDone : cleared;
  }
  if (!SelectionCanDelete(selection)) return Fail(nullptr, kColumnsKeptErr);
  SetCursor(&WatchCursor);
  OMStatus status = t.Begin(kDeleteName);
  if (status != kOMDone) return Fail(nullptr, status);
  (void)InvalidateSelectionArea(dataSet, selection, true);
  if (columns) {
    status = RemoveSelectedColumns(dataSet, selection);
  } else {
    Ids selections;
    status = VariableSelections(selection, &selections);
    for (ObjectID s : selections) {
      // Once a column fails the rest are skipped. Columns may then differ in length for a moment,
      // until Fail undoes the transaction.
      if (status == kOMDone) status = VariableDeleteSelectedRows(s);
    }
    DisposeAll(&selections);
    if (status == kOMDone) status = DropInclusionRows(dataSet, selection);
  }
  if (status != kOMDone) return Fail(&t, status);
  DropSelection(dataSet);
  status = t.End();
  InitCursor();
  return status;
}

}  // extern "C"

OMStatus DataSetClipboardKinds(OMMessage* m) {
  DataSetClipboardKindsMessage& a = OMArgs<DataSetClipboardKindsMessage>(m);
  a.kinds = kVariablesKind;
  a.preferred = kTextKind;
  return kOMDone;
}

OMStatus DataSetClipboardWrite(OMMessage* m) {
  const DataSetClipboardWriteMessage& a = OMArgs<DataSetClipboardWriteMessage>(m);
  // Text is the only kind written here; a request for any other is answered as not applicable.
  if (a.kind != kTextKind) return kNotApplicable;
  const Ids columns = ClipboardIds(a.count, a.ids);
  // Columns that have since gone were filtered out. If none is left the list is an empty handle,
  // not null, and the writer is called with a count of 0.
  Handle list = ToHandle(columns);
  if (list == nullptr) return kOMNoMemory;
  const OMStatus status = WriteColumnsAsText(a.stream, SInt32(columns.size()), list);
  DisposeHandle(list);
  return status;
}

OMStatus DrawColumnsForClipboard(OMMessage* m) {
  const DataSetClipboardDrawMessage& a = OMArgs<DataSetClipboardDrawMessage>(m);
  const Ids columns = ClipboardIds(a.count, a.ids);
  ForeColor(blackColor);
  BackColor(whiteColor);
  const Rect r = a.rect;
  EraseRect(&r);
  if (columns.empty()) return kOMDone;
  const SInt32 rows = LongestColumn(columns);
  FontInfo f;
  GetFontInfo(&f);
  const SInt16 line = SInt16(f.ascent + f.descent + f.leading);

  Str255 caption, count, second;
  NumToString(rows, count);
  SInt16 item;
  // One column shows its number of values and its name, several show the numbers of rows and of
  // columns. Each form has its own caption for a single row, so 1 row in 3 columns uses item 4.
  if (columns.size() == 1) {
    item = rows == 1 ? kOneValueCaption : kOneColumnCaption;
    GetVariableName(columns.front(), second);
  } else {
    item = rows == 1 ? kOneRowCaption : kColumnsCaption;
    NumToString(SInt32(columns.size()), second);
  }
  GetIndString(caption, kClipboardCaptions, item);
  ParamTextInPlace(caption, count, second, nullptr, nullptr);
  MoveTo(SInt16(r.left + kPreviewInset), SInt16(r.top + line));
  DrawString(caption);
  const SInt16 rule = SInt16(r.top + line + f.descent + 2);
  PenPat(&qd.gray);
  MoveTo(r.left, rule);
  LineTo(r.right, rule);
  // Resets the pen, so the gray pattern used for the rule does not stay in the port.
  PenNormal();

  SInt32 left = r.left + kPreviewInset;
  const SInt32 firstBaseline = rule + 2 + f.ascent;
  for (ObjectID v : columns) {
    // Columns that would start beyond the right edge are not drawn at all.
    if (left >= r.right) break;
    const SInt16 width = GetVariableWidth(v) != 0 ? SInt16(GetVariableWidth(v)) : kUnsizedColumnWidth;
    // The last column may be cut short: a width of 80 with 50 left shows 50, and its text is
    // squeezed to 48. `left` still moves on by the full width, which ends the loop.
    const SInt32 shown = std::min<SInt32>(width, r.right - left);
    const SInt32 values = GetVariableRowCount(v);
    for (SInt32 row = 1; row <= values; ++row) {
      const SInt32 baseline = firstBaseline + (row - 1) * line;
      // Stops at the first line that would not fit whole, so a long column costs only as many
      // value lookups as there are visible rows.
      if (baseline + f.descent > r.bottom) break;
      Str255 text;
      // A value that cannot be turned into text is drawn as a blank and the preview goes on.
      if (GetValueAsText(v, row, text) != noErr) text[0] = 0;
      SqueezeString(text, SInt16(shown - 2));
      MoveTo(SInt16(left), SInt16(baseline));
      DrawString(text);
    }
    left += width;
  }
  return kOMDone;
}

