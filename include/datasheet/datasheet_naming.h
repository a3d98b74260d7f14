/*
** Column names of a data set sheet: names must be usable in formulas, so
** they are unique among the sheet's columns and compacts (case aside), not
** empty, shorter than 80 characters, and not read by the formula tokenizer
** as a number, a range or a quoted text. New columns get default names
** from a pattern, and names are made unique by a number.
*/
#ifndef NB_INCLUDE_DATASHEET_NAMING_H
#define NB_INCLUDE_DATASHEET_NAMING_H

#include "om.h"

/* Answers of the column-name check. */
enum : SInt16 {
  kNameAcceptable = 0,
  kNameEmpty = 1,
  kNameTooLong = 2,
  kNameInUse = 3,
  kNameColonRefused = 4,
  kNameLeadingNumber = 6,
  kNameNotAName = 7,
};

/* Names of 80 characters or more are refused. */
constexpr SInt16 kMaxColumnNameLength = 79;

extern "C" {
/* Trims the name in place, then checks it; with showAlerts each refusal is
   explained and the two cautions ask. Not a data set: kNameInUse. */
SInt16 DataSetCheckColumnName(ObjectID dataSet, ObjectID variable, StringPtr name, Boolean showAlerts);
/* The next default column name ("Column n", n from the column count, the
   input column counted; oneLess starts one lower). */
void MakeUniqueColumnName(ObjectID dataSet, Boolean oneLess, StringPtr name);
/* Renames the variable until no other column or compact has its name:
   resNotFound when the numbered-name text is missing, dupFNErr when no
   number it tries is free (a text that does not number). */
OSErr MakeVarNameUnique(ObjectID dataSet, ObjectID variable, Boolean alwaysNumber);
Boolean ColumnNameInUse(ObjectID dataSet, ObjectID variable, ConstStr255Param name);
/* The decimal places a new number column starts with: the data set
   preferences'. */
UInt16 NewColumnDigits(void);
}

/* The data set's hooks for 1878 and the naming of the columns it takes in
   at once (each named as if those before it were in already). */
SInt16 HookCheckColumnName(UInt32 dataSet, UInt32 variable, StringPtr name, Boolean showAlerts);
void HookNameNewColumns(UInt32 dataSet, SInt32 count, const UInt32* variables);

#endif
