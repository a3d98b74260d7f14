/*
** Stand-in clipboard contents, one descriptor per clipboard object.
*/
#include "pending/clipboard.h"

#include "om_selections.h"

#include <cstring>
#include <map>
#include <string>

#include "platform/memory/memory.h"

namespace {
std::map<ObjectID, ClipboardContentDescriptor>& Contents() {
  static std::map<ObjectID, ClipboardContentDescriptor> contents;
  return contents;
}
std::string& Text() {
  static std::string text;
  return text;
}
bool& HasText() {
  static bool has = false;
  return has;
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

OMStatus ClipboardGetText(ObjectID, Handle* text, Boolean* copied) {
  *text = nullptr;
  *copied = kFalse;
  if (!HasText()) return 3;
  *text = NewHandle(Size(Text().size()));
  if (*text == nullptr) return memFullErr;
  if (!Text().empty()) std::memcpy(**text, Text().data(), Text().size());
  *copied = kTrue;
  return 0;
}

OMStatus ClipboardPutText(ObjectID clipboard, const char* bytes, long length) {
  ClipboardReleaseContent(clipboard, kFalse);
  PendingClipboardSetText(bytes, length);
  return 0;
}
}

void PendingClipboardSetText(const char* bytes, long length) {
  HasText() = bytes != nullptr;
  Text() = bytes != nullptr ? std::string(bytes, size_t(length)) : std::string();
}

void PendingClipboardReset() {
  for (auto& [id, c] : Contents()) Release(&c);
  Contents().clear();
  PendingClipboardSetText(nullptr, 0);
}
