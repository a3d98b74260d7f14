/*
** The application clipboard, as a hook record the shell installs while the
** library loads (shell/clipboard_window.cpp), so that the object manager's
** clipboard change class and the data layer's text import link without the
** shell above them.
*/
#ifndef NB_OBJECTS_CLIPBOARD_HOOKS_H
#define NB_OBJECTS_CLIPBOARD_HOOKS_H

#include "platform/types.h"

struct ClipboardData;

/* The application clipboard, for the clipboard's change class (its
   content descriptor, releasing the content and giving it back on undo)
   and for text import (the content as text, `copied` set when the caller
   owns the handle). */
struct ClipboardHooks {
  SInt16 (*getContent)(UInt32 clipboard, struct ClipboardData* content);
  void (*releaseContent)(UInt32 clipboard, Boolean keep);
  SInt16 (*setContent)(UInt32 clipboard, const struct ClipboardData* content);
  OSErr (*getText)(UInt32 clipboard, Handle* text, Boolean* copied);
};

extern "C" {
/* The record is copied; nullptr removes what was installed. */
void InstallClipboardHooks(const ClipboardHooks* hooks);
}

namespace nbhooks {

/* Without a shell there is no clipboard: no content (3), nothing to
   release or give back, and no text (3). */
SInt16 ClipboardContent(UInt32 clipboard, struct ClipboardData* content);
void ClipboardReleaseContent(UInt32 clipboard, bool keep);
SInt16 ClipboardSetContent(UInt32 clipboard, const struct ClipboardData* content);
OSErr ClipboardText(UInt32 clipboard, Handle* text, Boolean* copied);

}  // namespace nbhooks

#endif
