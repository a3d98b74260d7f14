/*
** Fuzz target for the templates menu's cached list: any bytes, in a buffer
** of exactly their size. A list the reader admits must have come from bytes
** that hold all its entries, and must come back unchanged through the
** writer and the reader again.
*/
#include <cstdlib>
#include <cstring>
#include <memory>

#include "shell/templates_menu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(copy.get(), data, size);
  TemplateList list;
  if (!DecodeTemplateList(copy.get(), size, &list)) return 0;
  if (kTemplateListHeaderBytes + kTemplateEntryBytes * list.entries.size() > size) std::abort();
  const std::vector<UInt8> again = EncodeTemplateList(list);
  TemplateList second;
  if (!DecodeTemplateList(again.data(), again.size(), &second) || second.entries.size() != list.entries.size())
    std::abort();
  for (size_t i = 0; i < list.entries.size(); ++i)
    if (second.entries[i].name != list.entries[i].name || second.entries[i].dirID != list.entries[i].dirID)
      std::abort();
  return 0;
}
