/*
** What the column functions share: the handler frame for functions that
** read whole columns (the compile-time argument check, begin / row / end
** with private state), the row-set keyword, the cached univariates and the
** walks over a column's rows.
*/
#ifndef NB_PLUGINS_USERFUNC_COLUMN_COMMON_H
#define NB_PLUGINS_USERFUNC_COLUMN_COMMON_H

#include <vector>

#include "data_column.h"
#include "plugins/userfunc/userfunc.h"

namespace userfunc {

enum RowSetSelector : SInt16 { kRowSetAll = 1, kRowSetIncluded = 2, kRowSetExcluded = 3 };

/* What each argument must be at the compile-time check. */
enum ArgumentKind : UInt8 {
  kArgColumn,    /* a bare column: type 12 with a non-zero variable id */
  kArgRowSet,    /* a row-set keyword */
  kArgNotColumn, /* anything but a column or sub-expression */
  kArgNumberOrColumn,
};

struct ColumnCall {
  UserFunctionMessage* message;
  const Finger* args;
  SInt16 count;
};

/* Begin answers the status and leaves the state in message->state (or 0);
   row writes the result of a call whose state is not 0; end frees it. */
typedef SInt32 (*ColumnBeginProc)(const ColumnCall& call);
typedef void (*ColumnRowProc)(const ColumnCall& call);
typedef void (*ColumnEndProc)(uintptr_t state);

struct ColumnRules {
  SInt16 count;
  ArgumentKind kinds[3];
  SInt32 accepted; /* the check's answer for an accepted call */
  ColumnBeginProc begin;
  ColumnRowProc row;
  ColumnEndProc end;
};

SInt16 RunColumnHandler(UserFunctionMessage* message, UInt16 ordinal, const ColumnRules& rules);

/* The keyword's level number (1 all, 2 included, 3 excluded; 0 for none). */
SInt16 RowSetOf(const Finger* keyword);
/* The variable of column argument i, and the row set of the last argument. */
inline ObjectID ColumnOf(const ColumnCall& call, SInt16 i = 0) { return VariableIdOf(&call.args[i]); }
inline SInt16 SetOf(const ColumnCall& call) { return RowSetOf(&call.args[call.count - 1]); }

/* The column's cached statistics copied out; false when it has none. */
bool ReadUnivariates(ObjectID column, UnivariateStats* stats);
/* The block of the all-rows (1) or included (2) selector. */
const UnivariateBlock& RowSetBlock(const UnivariateStats& stats, SInt16 set);

/* A row is excluded only when the inclusion variable reads 0 there. */
bool IsExcludedRow(ObjectID inclusion, SInt32 row);
bool RowInSet(ObjectID inclusion, SInt32 row, SInt16 set);

/* The value at `row` as a number; false when the row cannot be read. */
bool ReadNumber(ObjectID column, SInt32 row, double* x);
bool IsMissingNumber(double x);
double MissingNumber();
void SetAnswer(Finger* result, double x);

/* The set's non-missing values in row order; false (status 8 in *status)
   when memory is short for `extraBytes` more per value. */
bool PresentValues(ObjectID column, SInt16 set, std::vector<double>* values, SInt32* status, Size extraBytes = 0);

/* Excluded-rows moments taken apart from the two blocks: false when fewer
   than two excluded values make the dispersion undefined. */
struct ExcludedMoments {
  double n;
  double mean;
  double sumOfSquares; /* of deviations from the mean */
};
bool ExcludedDispersion(const UnivariateStats& stats, ExcludedMoments* out);

/* An answer kept from begin to end: a pointer to one double. */
SInt32 KeepAnswer(const ColumnCall& call, double answer);
void AnswerKept(const ColumnCall& call);
void DisposeKept(uintptr_t state);

}  // namespace userfunc

#endif
