/*
** Fuzz target for the worksheet reader: the fuzzed bytes are the file of a
** new document, read into its new data set as message 401 reads it.
**
** What must hold: the reading either fails and leaves the data set without
** a column, or gives columns whose every row reads back; nothing is read
** outside the input. The data set's columns are then disposed with the
** document. Memory is held to a limit, so a worksheet that claims a huge
** sheet ends with the out-of-memory status instead of exhausting the host.
*/
#include <cstdint>
#include <string>

#include "browsers.h"
#include "fuzz_objects.h"
#include "om_documents.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/excel/excel.h"
#include "support/test_paths.h"
#include "variables.h"

namespace {

using nbfuzz::Check;

constexpr size_t kMemoryLimit = size_t(256) << 20;

/* The companion file holds the number format tables the reader consults. */
void OpenCompanionFile() {
  static const SInt16 file = PlatformOpenResFilePath((nbtest::BinDir() + "/Plug-ins/Excel.rsr").c_str(), 1);
  Check(file > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nbfuzz::ObjectWorld world;
  (void)world;
  OpenCompanionFile();
  ObjectID stream = nbfuzz::InputStream(data, size);
  nbfuzz::Rewind(stream);
  ObjectID document = OMNewObject(kTDocumentClass, 0);
  Check(document != 0 && SetDocumentsDataStream(document, stream) == kOMDone);
  const ObjectID dataSet = OMNewObject(kTDataSetClass, document);
  Check(dataSet != 0);
  const size_t limit = PlatformGetAllocationLimit();
  PlatformSetAllocationLimit(PlatformBytesInUse() + kMemoryLimit);
  const OMStatus status = excel::ReadWorksheet(nullptr, dataSet);
  PlatformSetAllocationLimit(limit);
  UInt32 count = 0;
  Handle ids = nullptr;
  Check(TellMeYourVariables(dataSet, &count, &ids) == kOMDone);
  if (status != kOMDone) Check(count == 0);
  for (UInt32 i = 0; ids != nullptr && i < count; ++i) {
    const ObjectID v = reinterpret_cast<ObjectID*>(*ids)[i];
    Str255 text;
    for (SInt32 r = 1; r <= GetVariableRowCount(v); ++r) Check(GetValueAsText(v, r, text) == noErr);
  }
  if (ids != nullptr) DisposeHandle(ids);
  OMDisposeObject(&document);
  nbfuzz::DisposeAllStreams();
  return 0;
}
