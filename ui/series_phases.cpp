/*
** What a series window's apply does around the formula: before it, the
** data set is lengthened to the rows asked for and the extra columns are
** made like the result column; after it, they join the data set and each
** is computed by its own copy of the formula.
**
** The preparation is not undoable: it runs in a transaction of its own that
** is ended and dropped, or undone when any step fails, so a refused apply
** leaves the data set as it found it.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "data_column.h"
#include "data_set.h"
#include "data_types.h"
#include "datasheet_window.h"
#include "expressions.h"
#include "hints.h"
#include "om_transactions.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "ui/formula_window_internal.h"
#include "ui/series_windows_internal.h"
#include "value_text.h"
#include "variables.h"
#include "window_class.h"

namespace nbseries {

namespace {

enum : SInt16 {
  kErrorCannotMake = 17,
  kErrorOutOfRange = 18,
  kErrorNotAnInteger = 19,
};

ObjectID* Extras(const SeriesWindowRecord& s) {
  return s.extraColumns == nullptr ? nullptr : reinterpret_cast<ObjectID*>(*s.extraColumns);
}

/* The field's text read as an integer of the given type; false when it is
   empty, too long or no integer. A missing value reads as kMissing. */
bool ReadInteger(Handle text, SInt32 length, UInt32 type, SInt32* value) {
  if (text == nullptr || length < 1 || length > 255) return false;
  Str255 s;
  s[0] = UInt8(length);
  std::memcpy(s + 1, *text, size_t(length));
  Finger f;
  ClearFinger(&f);
  const bool read = DoStatEdits(s, type, 0, &f) == kValueRead;
  if (read) {
    double x = 0;
    ConvertType(&f, &x);
    /* A missing value fails every range test below. */
    *value = IsMissing(&f) ? SInt32(INT32_MIN) : SInt32(x);
  }
  DisposeFinger(&f);
  return read;
}

void SetExtraCount(SeriesWindowRecord& s, SInt32 count) {
  s.extraCount = count;
  if (count <= 0) {
    if (s.extraColumns != nullptr) DisposeHandle(s.extraColumns);
    s.extraColumns = nullptr;
    s.extraCount = 0;
    return;
  }
  SetHandleSize(s.extraColumns, Size(count) * Size(sizeof(ObjectID)));
}

void DisposeIfHere(ObjectID column) {
  if (column != 0 && OMObjectIsReallyHere(column)) OMDisposeObject(&column);
}

/* A new column like the result column, of the given length, following its
   own formula on request. */
ObjectID NewColumnLike(ObjectID result, SInt32 rows) {
  ObjectID column = OMNewObject(OMGetObjectClass(result), OMGetObjectDocument(result));
  if (column == 0) return 0;
  UInt32 type = 0, appearance = 0;
  UInt8 flavor = 0;
  UInt16 digits = 0;
  ObjectID category = 0;
  GetVariableAttributeFields(result, &type, &flavor, &appearance, &digits, &category);
  SetVariableAttributeFields(column, type, flavor, appearance, digits, category);
  Str255 name;
  OMGetNameString(column, name);
  SetVariableWidth(column, UInt16(DefaultColumnWidth(name)));
  if (SetVariableRowCount(column, rows) != noErr) {
    OMDisposeObject(&column);
    return 0;
  }
  SetVariablesCalcState(column, kCalcOnRequest);
  return column;
}

void ShowError(SInt16 item) {
  Str255 text;
  GetIndString(text, kExprWinErrorTexts, item);
  DisplayErrorHint(text[0], text + 1);
}

}  // namespace

void FocusAndSelect(ObjectID window, SeriesWindowRecord& s, SInt32 field) {
  nbfwin::SendFocus(window, field);
  if (s.base.editor != nullptr) TESetSelect(0, 32767, s.base.editor);
}

bool PrepareRowsAndColumns(ObjectID window, SeriesWindowRecord& s) {
  ExpressionWindowRecord& w = s.base;
  SInt32 field = kColumnsField;
  SInt16 item = 0;
  SInt32 columns = 0, rows = 0;
  const SInt32 rowCount = GetDataSetRowCount(w.dataSet);
  if (!ReadInteger(s.columnsText, s.columnsLength, kShortType, &columns)) {
    item = kErrorNotAnInteger;
  } else if (columns < 1) {
    item = kErrorOutOfRange;
  } else if (field = kRowsField, !ReadInteger(s.rowsText, s.rowsLength, kLongType, &rows)) {
    item = kErrorNotAnInteger;
  } else if (rows < rowCount) {
    item = kErrorOutOfRange;
  }
  if (item != 0) {
    ShowError(item);
    FocusAndSelect(window, s, field);
    return false;
  }

  Str255 name;
  OMGetNameString(window, name);
  ObjectID transaction = 0;
  const SInt32 held = s.extraCount;
  std::vector<ObjectID> made;
  bool failed = OMBeginTransaction(name, &transaction) != kOMDone;
  if (!failed && rows > rowCount && SetDataSetRowCount(w.dataSet, rows) != kOMDone) {
    failed = true;
    field = kRowsField;
  }
  field = failed ? field : kColumnsField;
  const SInt32 wanted = columns - 1;
  if (!failed && wanted < held) {
    for (SInt32 i = wanted; i < held; ++i) DisposeIfHere(Extras(s)[i]);
    SetExtraCount(s, wanted);
  } else if (!failed) {
    /* Columns kept from an earlier apply take the length asked for now. */
    for (SInt32 i = 0; i < held && !failed; ++i) {
      failed = OMObjectIsReallyHere(Extras(s)[i]) && SetVariableRowCount(Extras(s)[i], rows) != noErr;
    }
    if (!failed && wanted > held) {
      if (s.extraColumns == nullptr) s.extraColumns = NewHandle(0);
      failed = s.extraColumns == nullptr;
    }
    if (!failed && wanted > held) {
      SetHandleSize(s.extraColumns, Size(wanted) * Size(sizeof(ObjectID)));
      failed = MemError() != noErr;
    }
    /* Default widths are measured in the data set window's font. */
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(&w.window.port);
    if (DataSetWindow* sheet = FindDataSetWindow(w.dataSet); sheet != nullptr && sheet->port != nullptr) {
      SetPort(sheet->port);
    }
    for (SInt32 i = held; i < wanted && !failed; ++i) {
      const ObjectID column = NewColumnLike(w.resultColumn, rows);
      failed = column == 0;
      if (!failed) {
        made.push_back(column);
        Extras(s)[i] = column;
      }
    }
    if (!failed) s.extraCount = std::max(wanted, held);
    SetPort(saved != nullptr ? saved : &w.window.port);
  }
  if (!failed) {
    OMEndTransaction(transaction);
    OMDisposeObject(&transaction);
    return true;
  }

  if (transaction != 0) {
    ObjectID redo = 0;
    if (OMUndoTransaction(transaction, &redo) == kOMDone) made.clear();
    if (redo != 0) OMDisposeObject(&redo);
    if (OMValidObjectID(transaction)) OMDisposeObject(&transaction);
  }
  for (ObjectID column : made) DisposeIfHere(column);
  SetExtraCount(s, held);
  ShowError(kErrorCannotMake);
  FocusAndSelect(window, s, field);
  return false;
}

void HandOverExtraColumns(SeriesWindowRecord& s) {
  ExpressionWindowRecord& w = s.base;
  if (s.extraCount > 0 && s.extraColumns != nullptr) {
    /* Only columns still alive are handed over (an undo may have taken some). */
    std::vector<ObjectID> alive;
    for (SInt32 i = 0; i < s.extraCount; ++i) {
      if (OMObjectIsReallyHere(Extras(s)[i])) alive.push_back(Extras(s)[i]);
    }
    bool ok = true;
    if (!alive.empty()) {
      Handle list = NewHandle(Size(alive.size() * sizeof(ObjectID)));
      ok = list != nullptr;
      if (ok) {
        std::memcpy(*list, alive.data(), alive.size() * sizeof(ObjectID));
        ok = TackVariablesOntoDataSet(w.dataSet, SInt32(alive.size()), list, -1) == kOMDone;
        DisposeHandle(list);
      }
    }
    for (size_t i = 0; ok && i < alive.size(); ++i) {
      const ObjectID clone = OMCloneObject(w.expression, OMGetObjectDocument(alive[i]));
      ok = clone != 0;
      if (ok) {
        SetVariablesDataSource(alive[i], clone);
        ok = ExpressionCompile(clone, w.dataSet, alive[i]) == kOMDone &&
             ExpressionEvaluate(clone, alive[i], 0) == kOMDone;
      }
    }
    if (!ok) {
      for (ObjectID column : alive) DisposeIfHere(column);
      ShowError(kErrorCannotMake);
    }
  }
  SetExtraCount(s, 0);
}

}  // namespace nbseries
