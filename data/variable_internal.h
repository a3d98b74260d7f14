/*
** What the data layer's classes share about a variable's record: element
** addressing, element reads and writes, and the record behind an object.
*/
#ifndef NB_DATA_VARIABLE_INTERNAL_H
#define NB_DATA_VARIABLE_INTERNAL_H

#include "platform/memory/handle_span.h"
#include "variables.h"

namespace nbdata {


/* A message record of type T addressed to an object, every argument 0. */
template <class T>
T Message(ObjectID target, SInt32 code) {
  T m{};
  m.header.target = target;
  m.header.code = code;
  return m;
}

inline VariableRecord* Record(Handle h) { return h == nullptr ? nullptr : reinterpret_cast<VariableRecord*>(*h); }

/* 1-based position of the element the indexes name; 0 when there is none. */
UInt32 ElementPosition(const VariableRecord& v, SInt16 indexCount, const SInt32* indexes);
/* The number of elements the shape holds. */
UInt32 ElementCount(const VariableRecord& v);

/* The variable's element block, checked once for a loop over elements:
   good until the block is resized or replaced. */
HandleSpan ElementSpan(const VariableRecord& v);

/* Reads element `position` (1-based) into f, whose type, digits, owner and
   flavor the caller has set; a position the block does not hold reads
   missing (kVarNoElement). The form without a span checks the block once
   for this one element. */
OMStatus ReadElement(const VariableRecord& v, const HandleSpan& data, UInt32 position, Finger* f);
OMStatus ReadElement(const VariableRecord& v, UInt32 position, Finger* f);
/* Writes f (already of the variable's type) into element `position`. */
OMStatus WriteElement(VariableRecord& v, const HandleSpan& data, UInt32 position, const Finger* f);
OMStatus WriteElement(VariableRecord& v, UInt32 position, const Finger* f);
/* Sets elements first..last (1-based) to the type's missing value. */
void SetElementsMissing(VariableRecord& v, UInt32 first, UInt32 last);
/* Gives f the variable's type, digits, owner and flavor. */
void MimicRecord(const VariableRecord& v, Finger* f);

/* The change records a variable emits before it overwrites a value or an
   incidental (variable_changes.cpp). */
OMStatus EmitVariableValueChange(ObjectID variable, SInt16 indexCount, const SInt32* indexes, const Finger* old);
OMStatus EmitVariableIncidentalChange(ObjectID variable, UInt32 kind);
/* Records a row edit of a column (kinds 'Isrt', 'Extr', 'CutV', 'Fill'). */
OMStatus EmitDataVariableChange(ObjectID variable, UInt32 kindCode, UInt32 a, UInt32 b);
/* Records a reorder of a column's rows by the order it is about to get
   (count old row numbers, 1-based); the undo puts the rows back. */
OMStatus EmitColumnReorderChange(ObjectID variable, SInt32 count, Handle rows);
/* Between on and off every column reorders by the same order, so their
   records in one undo stream write it once. */
void ShareColumnReorderOrder(bool on);
/* Between begin and end a data set reorders its columns by one order:
   the order is checked once, and the threads that gather its large columns
   are started once (data_column.cpp). */
void BeginColumnMoves();
void EndColumnMoves();
/* Tests: the threads a column's move uses (0: four, or the processors if
   fewer; 1: this one alone) and the rows from which it uses them (below 2:
   the usual size). */
void SetColumnMoveThreads(unsigned threads, SInt32 minimumRows);
/* How many column moves have run on several threads in this process. */
UInt32 ThreadedColumnMoves();

/* The class's names store, nil when the class has no data. */
StringStore NamesStore();

}  // namespace nbdata

#endif
