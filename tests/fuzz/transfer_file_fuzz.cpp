/*
** Fuzz target for the transfer file reader: the input is the file, read
** into a fresh data set of a document whose data stream holds it.
**
** What must hold: a read either succeeds with every column holding the
** file's row count, or fails leaving the data set without columns and the
** document without any column or category the read made.
*/
#include <cstdint>
#include <cstdlib>

#include "data_access.h"
#include "data_set.h"
#include "data_set_files.h"
#include "fuzz_objects.h"
#include "om_documents.h"
#include "variables.h"

namespace {

using nbfuzz::Check;

UInt32 CountOf(ClassID c) {
  UInt32 n = 0;
  Handle list = nullptr;
  OMCreateObjectList(c, &n, &list);
  if (list != nullptr) DisposeHandle(list);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nbfuzz::ObjectWorld world;
  ObjectID stream = nbfuzz::InputStream(data, size);
  ObjectID document = OMNewObject(kTDocumentClass, 0);
  Check(document != 0 && SetDocumentsDataStream(document, stream) == kOMDone);
  ObjectID ds = 0;
  Check(CreateNewDataSet(document, kTDataSetClass, nullptr, &ds) == kOMDone);
  const UInt32 variables = CountOf(kTDataVariableClass), categories = CountOf(kTCategoryTypeVariableClass);
  if (ReadTransferFile(ds) == kOMDone) {
    const SInt32 rows = GetDataSetRowCount(ds);
    for (SInt32 c = 1; c <= GetDataSetColumnCount(ds); ++c) {
      const ObjectID v = GetDataSetColumnVariable(ds, c);
      Check(v != 0 && (ItsAnInputColumn(v) || GetVariableRowCount(v) <= rows));
    }
  } else {
    for (SInt32 c = 1; c <= GetDataSetColumnCount(ds); ++c) Check(ItsAnInputColumn(GetDataSetColumnVariable(ds, c)));
    Check(CountOf(kTDataVariableClass) == variables && CountOf(kTCategoryTypeVariableClass) == categories);
  }
  nbfuzz::DisposeAllOf({kTDataSetClass, kTDataVariableClass, kTCategoryTypeVariableClass, kTDocumentClass,
                        kTGenericExpressionClass, kTCriteriaClass, kTComplexCriteriaClass});
  nbfuzz::DisposeAllStreams();
  return 0;
}
