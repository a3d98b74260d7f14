/*
** Fuzz target for the stored readers of the shell: the 'FTyp' cache of the
** Open dialog and the 'Wst#' long string lists of the hints. A cache that
** reads must write back to the same bytes apart from the reserved byte;
** an entry found must lie inside the input.
*/
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hints.h"
#include "shell/open_documents_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<TranslatorTypeList> records;
  if (ReadTypeListCache(data, size, &records)) {
    for (const TranslatorTypeList& r : records) {
      if (r.pairCount < 0 || r.pairCount > kMaxTranslatorPairs || r.menuName[0] > 31) std::abort();
    }
    std::vector<UInt8> back = WriteTypeListCache(records.data(), records.size());
    if (back.size() != size) std::abort();
    for (size_t i = 0; i < size; ++i) {
      if (i % 144 != 41 && back[i] != data[i]) std::abort();
    }
  }
  for (SInt16 index : {SInt16(-1), SInt16(0), SInt16(1), SInt16(2), SInt16(7)}) {
    const UInt8* text = nullptr;
    SInt32 length = 0;
    if (!FindLongStringEntry(data, size, index, &text, &length)) continue;
    if (text < data || length < 0 || size_t(text - data) + size_t(length) > size) std::abort();
  }
  return 0;
}
