/*
** What the access method's two files share: access_methods.cpp keeps the
** cursor, the stepping and the value getters, access_block_reads.cpp the
** reads of whole blocks of rows straight from the columns' storage and the
** decoding of stored numbers.
*/
#ifndef NB_DATA_ACCESS_METHODS_INTERNAL_H
#define NB_DATA_ACCESS_METHODS_INTERNAL_H

#include <cstring>

#include "data/data_access_internal.h"
#include "data/data_column_internal.h"
#include "platform/memory/handle_span.h"

namespace nbaccess {

/* An entry's column storage while a block of rows is read (AccessReadRows):
   the rows first .. first + held.count - 1 and the value header a read
   through the getter gave. */
struct RowsSpan {
  SInt32 wanted = 0;   /* rows the block may still read */
  bool asked = false;
  bool usable = false;
  SInt32 first = 0;
  ColumnRowSpan held{};
  Finger header{};
};

template <class T>
T StoredElement(const UInt8* at) {
  T x;
  std::memcpy(&x, at, sizeof x);
  return x;
}

/* The cursor (access_methods.cpp). */
void ReleaseEntryValue(Finger* value);
SInt32 NextMatchingRow(AccessHeader* h, SInt32 from);
bool NextRowFromStorage(AccessHeader* h, const RowsSpan* spans, SInt16 n, Finger* out);
Boolean FirstRow(AccessHeader* h, RowsSpan* spans = nullptr);
Boolean NextRow(AccessHeader* h, RowsSpan* spans = nullptr);
bool RowExcluded(AccessHeader* h);
bool RowMissing(AccessHeader* h);

/* Stored values as numbers (access_block_reads.cpp). */
double ContinuousOf(const Finger& value);
bool ExcludedInBitmap(const HandleSpan& bitmap, SInt32 row);
bool StoredAsDouble(UInt32 type);
bool ReadsDirectly(const ColumnRowSpan& s);
void DecodeNumbers(UInt32 type, const UInt8* column, SInt32 rows, double* out);
double NumberOfValue(const Finger& f);

}  // namespace nbaccess

#endif
