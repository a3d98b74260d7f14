#include "plugins/common/string_variables.h"

#include <algorithm>
#include <cstring>

#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "result_variables.h"
#include "string_store.h"

namespace nbplugin {

namespace {

UInt32 StoreText(StringStore store, const std::string& text, StoredText form) {
  if (form == StoredText::kWhole) return SSNewWString(store, SInt32(text.size()), text.data());
  Str255 s;
  s[0] = UInt8(std::min<size_t>(text.size(), 255));
  std::memcpy(s + 1, text.data(), s[0]);
  return SSNewPString(store, s);
}

}  // namespace

void FillStringVariable(ObjectID variable, const std::vector<std::string>& texts, StoredText form, bool shareRepeats) {
  if (texts.empty()) {
    ClearAGVariable(variable);
    return;
  }
  Handle indices = NiceNewHandleClear(Size(texts.size()) * 4);
  StringStore store = indices != nullptr ? SSCreate() : nullptr;
  bool ok = store != nullptr;
  UInt32 index = 0;
  const std::string* last = nullptr;
  for (size_t i = 0; ok && i < texts.size(); ++i) {
    if (!shareRepeats || last == nullptr || *last != texts[i]) {
      index = StoreText(store, texts[i], form);
      last = &texts[i];
    }
    ok = index != 0;
    if (ok) reinterpret_cast<UInt32*>(*indices)[i] = index;
  }
  /* The variable keeps the indices and the store it is given. */
  if (ok) ok = ReplaceStringVariableData(variable, indices, store, 0) == kOMDone;
  if (!ok) {
    if (store != nullptr) SSDispose(&store);
    if (indices != nullptr) DisposeHandle(indices);
    ClearAGVariable(variable);
  }
}

}  // namespace nbplugin
