/*
** What the fuzz targets of the data set file readers share: the input
** becomes the data stream of a new document holding an empty data set, the
** reader runs, and its outcome is checked: success leaves columns no longer
** than the data set, failure leaves no column and no column or category of
** the read behind.
*/
#ifndef NB_TESTS_FUZZ_DATA_SET_FILE_FUZZ_H
#define NB_TESTS_FUZZ_DATA_SET_FILE_FUZZ_H

#include "data_access.h"
#include "data_set.h"
#include "fuzz_objects.h"
#include "om_documents.h"
#include "variables.h"

namespace nbfuzz {

inline UInt32 CountOf(ClassID c) {
  UInt32 n = 0;
  Handle list = nullptr;
  OMCreateObjectList(c, &n, &list);
  if (list != nullptr) DisposeHandle(list);
  return n;
}

inline void ReadDataSetFile(const uint8_t* data, size_t size, OMStatus (*reader)(ObjectID dataSet)) {
  ObjectID stream = InputStream(data, size);
  ObjectID document = OMNewObject(kTDocumentClass, 0);
  Check(document != 0 && SetDocumentsDataStream(document, stream) == kOMDone);
  ObjectID ds = 0;
  Check(CreateNewDataSet(document, kTDataSetClass, nullptr, &ds) == kOMDone);
  const UInt32 variables = CountOf(kTDataVariableClass), categories = CountOf(kTCategoryTypeVariableClass);
  const bool read = reader(ds) == kOMDone;
  const SInt32 rows = GetDataSetRowCount(ds);
  for (SInt32 c = 1; c <= GetDataSetColumnCount(ds); ++c) {
    const ObjectID v = GetDataSetColumnVariable(ds, c);
    Check(v != 0 && (ItsAnInputColumn(v) || (read && GetVariableRowCount(v) <= rows)));
  }
  if (!read) Check(CountOf(kTDataVariableClass) == variables && CountOf(kTCategoryTypeVariableClass) == categories);
  DisposeAllOf({kTDataSetClass, kTDataVariableClass, kTInputColumnClass, kTCategoryTypeVariableClass,
                kTDocumentClass});
  DisposeAllStreams();
}

}  // namespace nbfuzz

#endif
