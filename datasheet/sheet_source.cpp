/*
** The sheet's view of a live data set: its column list and row count from
** the data set's record, values as the columns format them, exclusion from
** the inclusion variable's bitmap, and compacts through their members.
** Everything is looked up afresh on each call: the record is a handle and
** any message may move it.
*/
#include <algorithm>

#include "data_access.h"
#include "data_column.h"
#include "data_set.h"
#include "data_types.h"
#include "data_variables.h"
#include "datasheet_draw.h"
#include "datasheet_attributes.h"
#include "platform/memory/memory.h"
#include "variables.h"

DataSetSheetSource::DataSetSheetSource(ObjectID dataSet) : dataSet_(dataSet) {}

ObjectID DataSetSheetSource::Column(SInt32 column) const {
  const DataSetRecord* r = ReturnDataSetPtr(dataSet_);
  if (r == nullptr || r->columns == nullptr || column < 1 || column > r->columnCount) return 0;
  if (GetHandleSize(r->columns) < Size(column) * Size(sizeof(ObjectID))) return 0;
  return reinterpret_cast<const ObjectID*>(*r->columns)[column - 1];
}

SInt32 DataSetSheetSource::ColumnCount() const {
  const DataSetRecord* r = ReturnDataSetPtr(dataSet_);
  return r == nullptr ? 0 : r->columnCount;
}

void DataSetSheetSource::ColumnName(SInt32 column, StringPtr name) const {
  name[0] = 0;
  if (const ObjectID v = Column(column)) GetVariableName(v, name);
}

bool DataSetSheetSource::CellText(SInt32 column, SInt32 row, StringPtr text, bool* leftJustified) const {
  text[0] = 0;
  const ObjectID v = Column(column);
  if (v == 0 || row < 1 || row > GetVariableRowCount(v)) return false;
  *leftJustified = GetVariableDataType(v) == kTextType;
  return GetValueAsText(v, row, text) == noErr;
}

bool DataSetSheetSource::RowExcluded(SInt32 row) const {
  const DataSetRecord* r = ReturnDataSetPtr(dataSet_);
  if (r == nullptr || r->inclusion == 0) return false;
  return IsRowExcludedInBitmap(GetInclusionBitmap(r->inclusion), row) != 0;
}

void DataSetSheetSource::AttributeText(SInt32 column, SInt32 row, StringPtr text) const {
  FormatColumnHeaderItem(Column(column), row, text);
}

bool DataSetSheetSource::ColumnCompact(SInt32 column, SheetCompact* compact) const {
  const ObjectID v = Column(column);
  const ObjectID k = v == 0 ? 0 : ReturnVariablesCompact(v);
  /* A compact without levels has no bands to draw: its members show as
     plain columns, as the header's height (one line per depth) allows. */
  if (k == 0 || GetVariablesDepth(k) < 1) return false;
  const ObjectID first = GetCompactsFirstMember(k), last = GetCompactsLastMember(k);
  compact->first = compact->last = column;
  const SInt32 columns = ColumnCount();
  for (SInt32 c = 1; c <= columns; ++c) {
    const ObjectID id = Column(c);
    if (id == first) compact->first = c;
    if (id == last) compact->last = c;
  }
  compact->depth = GetVariablesDepth(k);
  return true;
}

void DataSetSheetSource::CompactName(SInt32 column, StringPtr name) const {
  name[0] = 0;
  const ObjectID v = Column(column);
  if (const ObjectID k = v == 0 ? 0 : ReturnVariablesCompact(v)) GetVariableName(k, name);
}

SInt16 DataSetSheetSource::MemberLevel(SInt32 column, SInt16 depth) const {
  const ObjectID v = Column(column);
  return v == 0 ? 0 : GetMembersLevelAtDepth(v, depth);
}

void DataSetSheetSource::LevelName(SInt32 column, SInt16 depth, StringPtr name) const {
  name[0] = 0;
  const ObjectID v = Column(column);
  const ObjectID k = v == 0 ? 0 : ReturnVariablesCompact(v);
  if (k == 0) return;
  const ObjectID category = GetCategoryAtThisDepth(k, depth);
  const SInt16 level = GetMembersLevelAtDepth(v, depth);
  if (category == 0 || GetCategoryValueText(category, level, name) != noErr) MakeDefaultLevelName(level, name);
}

SInt16 DataSetSheetSource::LevelCount(SInt32 column, SInt16 depth) const {
  const ObjectID v = Column(column);
  const ObjectID k = v == 0 ? 0 : ReturnVariablesCompact(v);
  return k == 0 ? 1 : GetLevelCountAtThisDepth(k, depth);
}

void DataSetSheetSource::BeginColumn(SInt32 column) const {
  if (const ObjectID v = Column(column)) PrepVariableForAccess(v);
}

void DataSetSheetSource::EndColumn(SInt32 column) const {
  if (const ObjectID v = Column(column)) UnprepVariableForAccess(v);
}
