/*
** Fuzz target for the 'DCmd' dialog template reader: any bytes, read from a
** buffer of exactly their size so that a read past the end is caught. The
** reader must never claim more items than the template declares.
*/
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dialogs/dialog_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(copy.get(), data, size);
  CmdoTemplate t;
  if (ReadCmdoTemplate(copy.get(), size, &t) && t.items.size() > size_t(t.declaredCount < 0 ? 0 : t.declaredCount)) {
    std::abort();
  }
  return 0;
}
