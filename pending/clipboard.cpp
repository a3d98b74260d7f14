/*
** Stand-in clipboard contents, one descriptor per clipboard object.
*/
#include "pending/clipboard.h"

#include <map>

#include "platform/memory/memory.h"

namespace {
std::map<ObjectID, ClipboardContentDescriptor>& Contents() {
  static std::map<ObjectID, ClipboardContentDescriptor> contents;
  return contents;
}
void Release(ClipboardContentDescriptor* c) {
  if (c->ids != nullptr) DisposeHandle(c->ids);
  *c = ClipboardContentDescriptor{};
}
}  // namespace

extern "C" {

OMStatus ClipboardGetContentDescriptor(ObjectID clipboard, ClipboardContentDescriptor* content) {
  *content = ClipboardContentDescriptor{};
  if (OMGetObjectData(clipboard) == nullptr) return 3;
  auto it = Contents().find(clipboard);
  if (it != Contents().end()) *content = it->second;
  return 0;
}

void ClipboardReleaseContent(ObjectID clipboard, Boolean) {
  auto it = Contents().find(clipboard);
  if (it == Contents().end()) return;
  Release(&it->second);
  Contents().erase(it);
}

void ClipboardSetContent(ObjectID clipboard, const ClipboardContentDescriptor* content) {
  ClipboardReleaseContent(clipboard, true);
  Contents()[clipboard] = *content;
}
}

void PendingClipboardReset() {
  for (auto& [id, c] : Contents()) Release(&c);
  Contents().clear();
}
