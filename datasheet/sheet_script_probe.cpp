/*
** The cells a data set window shows in its main pane, for the input
** scripts' dump of them (script_probes.h): the visible columns and rows of
** the bottom-left pane (ranges 1 and 2), the input column left out, with
** each column's data type as its Type row shows it.
*/
#include "data_set.h"
#include "datasheet_attributes.h"
#include "datasheet_draw.h"
#include "datasheet_window.h"
#include "script_probes.h"

namespace {

/* The first attribute row, the column's data type. */
constexpr SInt32 kTypeRow = -10000;

std::string Text(const Str255 pascal) { return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]); }

bool SheetCells(WindowPtr window, ScriptSheet* sheet) {
  DataSetWindow* w = DataSetWindowOf(window);
  if (w == nullptr) return false;
  PullSheetState(w);
  const DataSetSheetSource source(w->dataSet);
  const SheetRange& columns = w->g.ranges[0];
  const SheetRange& rows = w->g.ranges[1];
  const SInt32 lastColumn = std::min(columns.lastShown, source.ColumnCount() - 1);
  for (SInt32 c = columns.firstShown; c <= lastColumn; ++c) {
    Str255 name;
    source.ColumnName(c, name);
    sheet->columns.push_back(Text(name));
    Str255 type;
    FormatColumnHeaderItem(GetDataSetColumnVariable(w->dataSet, c), kTypeRow, type);
    sheet->types.push_back(Text(type));
    source.BeginColumn(c);
  }
  for (SInt32 r = rows.firstShown; r <= rows.lastShown; ++r) {
    ScriptSheetRow row;
    row.number = r;
    row.excluded = source.RowExcluded(r);
    for (SInt32 c = columns.firstShown; c <= lastColumn; ++c) {
      Str255 text;
      bool left = false;
      const bool has = source.CellText(c, r, text, &left);
      row.cells.push_back(has ? Text(text) : std::string());
      row.hasValue = row.hasValue || has;
    }
    sheet->rows.push_back(std::move(row));
  }
  for (SInt32 c = columns.firstShown; c <= lastColumn; ++c) source.EndColumn(c);
  return true;
}

struct Installer {
  Installer() { SetScriptSheetProbe(SheetCells); }
} gInstaller;

}  // namespace
