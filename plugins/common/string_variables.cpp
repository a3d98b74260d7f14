/*
** Filling string variables from texts; see string_variables.h.
*/
#include "plugins/common/string_variables.h"

#include <cstring>

#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "result_variables.h"

namespace nbplugin {

std::string PascalText(ConstStr255Param text) { return std::string(reinterpret_cast<const char*>(text + 1), text[0]); }

std::string ListItemText(SInt16 list, SInt16 item) {
  Str255 text;
  GetIndString(text, list, item);
  return PascalText(text);
}

void CopyToPascal(const std::string& text, StringPtr out) {
  const size_t n = text.size() > 255 ? 255 : text.size();
  out[0] = UInt8(n);
  std::memcpy(out + 1, text.data(), n);
}

void FillStringVariable(ObjectID variable, SInt32 count, const StringMaker& make, bool niceAllocation) {
  if (count < 1) {
    ClearAGVariable(variable);
    return;
  }
  const Size bytes = Size(count) * 4;
  Handle indices = niceAllocation ? NiceNewHandleClear(bytes) : NewHandleClear(bytes);
  StringStore store = indices != nullptr ? SSCreate() : nullptr;
  bool ok = store != nullptr;
  for (SInt32 i = 0; ok && i < count; ++i) {
    const UInt32 k = make(store, i);
    ok = k != 0;
    if (ok) reinterpret_cast<UInt32*>(*indices)[i] = k;
  }
  if (ok) ok = ReplaceStringVariableData(variable, indices, store, 0) == kOMDone;
  if (!ok) {
    if (store != nullptr) SSDispose(&store);
    if (indices != nullptr) DisposeHandle(indices);
    ClearAGVariable(variable);
  }
}

void FillStringVariable(ObjectID variable, const std::vector<std::string>& texts) {
  FillStringVariable(variable, SInt32(texts.size()), [&](StringStore store, SInt32 i) {
    Str255 p;
    CopyToPascal(texts[size_t(i)], p);
    return SSNewPString(store, p);
  });
}

void FillStringVariableWide(ObjectID variable, const std::vector<std::basic_string<unsigned char>>& texts) {
  FillStringVariable(
      variable, SInt32(texts.size()),
      [&](StringStore store, SInt32 i) {
        return SSNewWString(store, SInt32(texts[size_t(i)].size()), texts[size_t(i)].data());
      },
      false);
}

}  // namespace nbplugin
