/*
** Stand-ins for what the change classes ask of the application's clipboard
** object: its content descriptor, releasing its content and giving it a
** content back, and its content as text. The stand-in keeps one descriptor
** per clipboard object and one text for all.
*/
#ifndef NB_PENDING_CLIPBOARD_H
#define NB_PENDING_CLIPBOARD_H

#include "om.h"

struct ClipboardContentDescriptor {
  UInt32 kind;       /* 4 = objects */
  ClassID classID;
  UInt32 count;
  Handle ids;        /* the clipboard's own */
};

extern "C" {
/* 3 when the clipboard object has no data. */
OMStatus ClipboardGetContentDescriptor(ObjectID clipboard, ClipboardContentDescriptor* content);
/* Lets go of the content; with `keep` the listed objects are not disposed. */
void ClipboardReleaseContent(ObjectID clipboard, Boolean keep);
/* The clipboard takes the content (and owns its id handle). */
void ClipboardSetContent(ObjectID clipboard, const ClipboardContentDescriptor* content);
/* The clipboard's content as text: a copy the caller disposes (`copied`
   set), nil and 3 when it holds no text. */
OMStatus ClipboardGetText(ObjectID clipboard, Handle* text, Boolean* copied);
/* The clipboard takes a copy of the text as its content. */
OMStatus ClipboardPutText(ObjectID clipboard, const char* bytes, long length);
}

/* Test control: the text the clipboard holds (none after a reset). */
void PendingClipboardSetText(const char* bytes, long length);

/* Test control: forgets every clipboard's content. */
void PendingClipboardReset();

#endif
