/*
** Texts of the system dialogs (see chooser_texts.h). The string list read
** from the library is checked against its own length before each string
** is taken, as any stored list is.
*/
#include "platform/choosers/chooser_texts.h"

#include <cstring>
#include <vector>

#include "platform/modules/modules.h"
#include "platform/resources/resource_manager.h"
#include "platform/win32/framework.h"

namespace {

constexpr ResType kStringListType = 0x53545223;  // 'STR#'
constexpr size_t kCountBytes = 2;

bool FromList(const std::vector<UInt8>& list, SInt16 index, Str255 out) {
  if (list.size() < kCountBytes || index < 1) return false;
  const size_t count = (size_t(list[0]) << 8) | list[1];
  if (size_t(index) > count) return false;
  size_t at = kCountBytes;
  for (SInt16 i = 1; i < index; ++i) {
    if (at >= list.size()) return false;
    at += 1 + size_t(list[at]);
  }
  if (at >= list.size() || at + 1 + list[at] > list.size()) return false;
  std::memcpy(out, list.data() + at, size_t(list[at]) + 1);
  return true;
}

}  // namespace

namespace nbchoosers {

void ChooserText(SInt16 listID, SInt16 index, Str255 out) {
  out[0] = 0;
  GetIndString(out, listID, index);
  if (out[0] != 0) return;
  std::vector<UInt8> list;
  if (nbplatform::ReadModuleResource(win32::AfxGetResourceHandle(), kStringListType, listID, &list))
    (void)FromList(list, index, out);
}

}  // namespace nbchoosers
