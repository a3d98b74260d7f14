/*
** Drawing the sheet of a data set window into the current port: grid,
** column headers with the level bands of compacts, row numbers (excluded
** rows grey) or the attribute rows' labels, attribute cells and values, and
** the grey of the input row and column and of the area past the sheet.
**
** What is drawn comes from a SheetSource, so the same drawing serves a data
** set (DataSetSheetSource) and the benchmark's synthetic sheets.
*/
#ifndef NB_INCLUDE_DATASHEET_DRAW_H
#define NB_INCLUDE_DATASHEET_DRAW_H

#include "datasheet_geometry.h"
#include "om.h"

/* A compact as its member columns see it. */
struct SheetCompact {
  SInt32 first = 0; /* columns of its first and last members */
  SInt32 last = 0;
  SInt16 depth = 0;
};

class SheetSource {
 public:
  virtual ~SheetSource() = default;
  /* Column count includes the input column, which is last. */
  virtual SInt32 ColumnCount() const = 0;
  virtual void ColumnName(SInt32 column, StringPtr name) const = 0;
  /* False when the cell has no value to draw. */
  virtual bool CellText(SInt32 column, SInt32 row, StringPtr text, bool* leftJustified) const = 0;
  virtual bool RowExcluded(SInt32 row) const = 0;
  virtual void AttributeText(SInt32 column, SInt32 row, StringPtr text) const = 0;
  /* The compact a column belongs to; false for none. */
  virtual bool ColumnCompact(SInt32 column, SheetCompact* compact) const {
    (void)column;
    (void)compact;
    return false;
  }
  virtual void CompactName(SInt32 column, StringPtr name) const { name[0] = 0; (void)column; }
  /* The level (1-based) of a member column at a depth, its name, and the
     level count at that depth. */
  virtual SInt16 MemberLevel(SInt32 column, SInt16 depth) const { (void)column; (void)depth; return 1; }
  virtual void LevelName(SInt32 column, SInt16 depth, StringPtr name) const { (void)column; (void)depth; name[0] = 0; }
  virtual SInt16 LevelCount(SInt32 column, SInt16 depth) const { (void)column; (void)depth; return 1; }
  /* Prepares a column's values for a run of reads, and releases them. */
  virtual void BeginColumn(SInt32 column) const { (void)column; }
  virtual void EndColumn(SInt32 column) const { (void)column; }
};

/* The sheet's colours. */
extern const RGBColor kSheetBlack, kSheetWhite, kSheetLightGrey, kSheetMiddleGrey, kSheetDarkGrey;

/* Draws one pane inside `area` (port coordinates); the port's font and size
   must be the sheet's. fillEmpty paints the area past the sheet grey. */
void DrawDataSetPane(const SheetGeometry& g, const SheetSource& source, SInt16 pane, const Rect& area, bool fillEmpty);
/* Every shown pane, then the pane frames of a split sheet. */
void DrawDataSetGrid(const SheetGeometry& g, const SheetSource& source, const Rect& area);
void FramePanes(const SheetGeometry& g);
/* The grey past the last column and below the last row of a pane (empty
   unless a range shows its end), into the caller's region. */
void EmptyPaneArea(const SheetGeometry& g, SInt16 pane, RgnHandle result);

/* The mark of a pop-up row in its label rectangle: the tallest of the
   marks 15, 13, 11 and 9 pixels high that fits, none when even 9 does not. */
void DrawPopUpIcon(const Rect& label);
/* A text in a rectangle at its baseline: justification -1 right, 0 left,
   1 centred; the fitted form shortens it with an ellipsis first. */
void DrawTextInRect(ConstStr255Param text, const Rect& r, SInt16 justification);
void DrawFittedTextInRect(ConstStr255Param text, const Rect& r, SInt16 justification);

/* A source over a live data set's record (its columns, rows, inclusion). */
class DataSetSheetSource : public SheetSource {
 public:
  explicit DataSetSheetSource(ObjectID dataSet);
  SInt32 ColumnCount() const override;
  void ColumnName(SInt32 column, StringPtr name) const override;
  bool CellText(SInt32 column, SInt32 row, StringPtr text, bool* leftJustified) const override;
  bool RowExcluded(SInt32 row) const override;
  void AttributeText(SInt32 column, SInt32 row, StringPtr text) const override;
  bool ColumnCompact(SInt32 column, SheetCompact* compact) const override;
  void CompactName(SInt32 column, StringPtr name) const override;
  SInt16 MemberLevel(SInt32 column, SInt16 depth) const override;
  void LevelName(SInt32 column, SInt16 depth, StringPtr name) const override;
  SInt16 LevelCount(SInt32 column, SInt16 depth) const override;
  void BeginColumn(SInt32 column) const override;
  void EndColumn(SInt32 column) const override;

 private:
  ObjectID Column(SInt32 column) const;
  ObjectID dataSet_;
};

#endif
