/*
** The attribute rows of a data set sheet's top panes (rows -10000 to
** -9984): the text of each attribute cell, the menus and current items of
** the five editable rows, and checking and applying a choice made in one
** of them to a column or to every selected column.
*/
#ifndef NB_INCLUDE_DATASHEET_ATTRIBUTES_H
#define NB_INCLUDE_DATASHEET_ATTRIBUTES_H

#include "om.h"

/* Attribute rows by meaning; the editable ones carry pop-up menus. */
enum : SInt32 {
  kAttrTypeRow = -10000,
  kAttrCalcStateRow = -9999,
  kAttrFormatRow = -9998,
  kAttrFlavorRow = -9997,
  kAttrDigitsRow = -9996,
  kAttrMeanRow = -9995,
  kAttrStdDevRow = -9994,
  kAttrStdErrorRow = -9993,
  kAttrVarianceRow = -9992,
  kAttrCoeffVarRow = -9991,
  kAttrMinimumRow = -9990,
  kAttrMaximumRow = -9989,
  kAttrRangeRow = -9988,
  kAttrCountRow = -9987,
  kAttrMissingRow = -9986,
  kAttrSumRow = -9985,
  kAttrSumSquaresRow = -9984,
};

/* Menu-table entries of the editable rows ('MENU' resources of the same id). */
enum : SInt16 {
  kTypeMenu = 22,
  kCalcStateMenu = 23,
  kFormatMenu = 24,
  kDigitsMenu = 25,
  kNumberFlavorMenu = 26,
  kDateFlavorMenu = 27,
  kCurrencyFlavorMenu = 28,
};

/* One entry per editable row, in the order -10000 .. -9996; item 0 is no
   choice. */
struct AttributeChoice {
  UInt16 menu;
  UInt16 item;
};
struct AttributeChoices {
  AttributeChoice rows[5];
};

/* Refusals of a choice (each shown in stop alert 600 first). */
enum : OMStatus {
  kAttrCancelled = 5,
  kAttrAnalysisDepends = 200,
  kAttrCompactMember = 201,
  kAttrVariablesDepend = 202,
  kAttrLocked = 203,
  kAttrFormulaDriven = 204,
  kAttrDriverHasDependents = 205,
  kAttrNominalNeedsFormat = 211,
  kAttrTypeChangeRefused = 212,
};

extern "C" {
/* The text of one attribute cell of a column. */
void FormatColumnHeaderItem(ObjectID variable, SInt32 row, StringPtr text);
}

bool IsAttributePopUpRow(SInt32 row);
bool IsMomentStatisticRow(SInt32 row);
/* The data type an item of the type menu stands for (0: no change), and back. */
UInt32 TypeMenuItemToType(SInt16 item);
SInt16 TypeToTypeMenuItem(UInt32 type);
/* The menu and current item of an editable row for the variable; menu 0
   when the row offers none. Enables and disables the menu's items. */
void GetAttributeMenu(ObjectID variable, SInt32 row, SInt16* menu, SInt16* item);
void FillAttributeMenuChoices(ObjectID variable, AttributeChoices* choices);
/* Checks, confirms and applies choices in one window transaction; with
   toSelection, to every selected whole column when the selection holds
   this variable's column. */
OMStatus ApplyAttributeChoices(ObjectID dataSet, ObjectID variable, const AttributeChoices& choices,
                               bool toSelection);

#endif
