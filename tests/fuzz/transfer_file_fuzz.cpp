/*
** Fuzz target for the transfer file reader: the input is the file, read
** into a fresh data set of a document whose data stream holds it.
**
** What must hold: a read either succeeds with no column longer than the
** data set, or fails leaving the data set without columns and the document
** without any column or category the read made.
*/
#include <cstdint>

#include "data_set_file_fuzz.h"
#include "data_set_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nbfuzz::ObjectWorld world;
  nbfuzz::ReadDataSetFile(data, size, ReadTransferFile);
  return 0;
}
