/*
** The application clipboard's services (clipboard_hooks.h). The record is
** constant-initialised, so an installation made while the library's other
** globals are still being built always lands.
*/
#include "clipboard_hooks.h"

#include "om.h"

namespace {

constinit ClipboardHooks gClipboard = {};

}  // namespace

extern "C" void InstallClipboardHooks(const ClipboardHooks* hooks) {
  gClipboard = hooks == nullptr ? ClipboardHooks{} : *hooks;
}

namespace nbhooks {

SInt16 ClipboardContent(UInt32 clipboard, struct ClipboardData* content) {
  return gClipboard.getContent == nullptr ? OSErr(kOMNotHandled) : gClipboard.getContent(clipboard, content);
}

void ClipboardReleaseContent(UInt32 clipboard, bool keep) {
  if (gClipboard.releaseContent != nullptr) gClipboard.releaseContent(clipboard, keep ? kTrue : kFalse);
}

SInt16 ClipboardSetContent(UInt32 clipboard, const struct ClipboardData* content) {
  return gClipboard.setContent == nullptr ? OSErr(kOMNotHandled) : gClipboard.setContent(clipboard, content);
}

OSErr ClipboardText(UInt32 clipboard, Handle* text, Boolean* copied) {
  *text = nullptr;
  *copied = kFalse;
  return gClipboard.getText == nullptr ? OSErr(kOMNotHandled) : gClipboard.getText(clipboard, text, copied);
}

}  // namespace nbhooks
