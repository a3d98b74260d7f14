/*
** What the smaller variable classes share: reaching the data set that holds
** a variable, marking its columns' caches stale, and value texts formatted
** from the class's own value answer.
*/
#ifndef NB_DATA_DATA_VARIABLES_INTERNAL_H
#define NB_DATA_DATA_VARIABLES_INTERNAL_H

#include "data/data_column_internal.h"
#include "data_variables.h"

namespace nbdata {

constexpr OMStatus kNotSupported = 6;
constexpr OMStatus kBadTag = 7;

/* The data set messages these classes send. */
enum : SInt32 {
  kDataSetListVariables = 1752,
  kDataSetGetInclusion = 1854,
  kDataSetCompactList = 1867,
  kDataSetSetActiveCriteria = 1865,
};

struct DataSetVariablesMessage {
  OMMessage header;
  SInt16 mode;
  SInt32 count;  /* out */
  Handle list;   /* out */
  UInt8 owned;   /* out: the list is the caller's */
};

struct DataSetListMessage {
  OMMessage header;
  SInt32 count; /* out */
  Handle list;  /* out; the data set keeps it */
};

/* The first data set of the object's document; 0 when none. */
ObjectID DataSetOfDocument(ObjectID object);
/* Sends 1793 to every column and compact of the data set holding the
   variable, so their included-rows caches are rebuilt. */
OMStatus MarkDataSetColumnsChanged(ObjectID variable);
/* 928 answered through the class's own 923. */
OMStatus ValueAsTextBySelf(OMMessage* m, UInt16 digits);
/* The bytes between a stream's position and its end: no count read from
   a stream may promise more. */
UInt64 RemainingStreamBytes(ObjectID stream);
/* 902 and 923 read as one: the Finger, the index count and the indexes. */
void ValueArguments(OMMessage* m, Finger** f, SInt16* indexCount, const SInt32** indexes);

/* 901 and 922 read as one; false when the bounds are not given or the
   count is outside 1..4. */
bool ShapeArguments(OMMessage* m, SInt16* count, const SInt32** upper, const SInt32** lower);
/* Sets the shape's bounds without touching the data block. */
void SetBounds(VariableRecord* v, SInt16 count, const SInt32* upper, const SInt32* lower);
/* 901 and 922 for data that is not elements of the shape: the change is
   announced and the bounds set. `required` is the dimension count asked
   (0 for any); a shape not taken answers `refused`. */
OMStatus SetBoundsOnly(OMMessage* m, SInt16 required, OMStatus refused);
/* A value message read as one; for a write the change is announced first.
   Answers that status, or 100 without a Finger or indexes. */
OMStatus ValueAccess(OMMessage* m, Finger** f, SInt16* count, const SInt32** indexes, bool* reading);

}  // namespace nbdata

#endif
