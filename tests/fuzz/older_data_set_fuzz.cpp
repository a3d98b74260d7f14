/*
** Fuzz target for the older data set file reader and the flat one: the
** first byte picks the layout (even: older, odd: flat), the rest is the
** file, read into a fresh data set of a document whose data stream holds
** it. The damaged-file question is answered "do not open", as the alert
** stand-in answers by default.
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
  if (size == 0) return 0;
  nbfuzz::ReadDataSetFile(data + 1, size - 1, (data[0] & 1) != 0 ? ReadNativeDataSet : ReadOlderDataSet);
  return 0;
}
