/*
** What the clipboard's two files share: clipboard_window.cpp holds the
** clipboard object, its window and its transfers with the system
** clipboard; clipboard_calls.cpp the functions the rest of the program
** calls, each a message to the clipboard object.
*/
#ifndef NB_SHELL_CLIPBOARD_WINDOW_INTERNAL_H
#define NB_SHELL_CLIPBOARD_WINDOW_INTERNAL_H

#include "om_messages.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/windows/windows.h"
#include "shell_command_hooks.h"

namespace nbshell::clip {

enum ClipboardKind : SInt32 {
  kEmpty = 0,
  kPicture = 1,
  kText = 2,
  kObjects = 4,
  kEnhMetafile = 5,
  kMetafilePicture = 6,
};

enum : SInt32 {
  kMsgClipboardKind = 750,
  kMsgStoreText = 753,
  kMsgStorePicture = 754,
  kMsgStoreObjects = 755,
  kMsgAppendObjects = 756,
  kMsgGetText = 757,
  kMsgGetPicture = 758,
  kMsgGetObjects = 759,
  kMsgClearContent = 760,
  kMsgImport = 761,
  kMsgExport = 762,
  kMsgEnhMetafile = 763,
  kMsgMetafilePicture = 764,
};

constexpr SInt16 kEditTexts = 606;
constexpr SInt16 kShowItemText = 1;
constexpr SInt16 kHideItemText = 2;
constexpr SInt16 kWindowTitle = 7;
constexpr SInt16 kLowMemoryTexts = 608;
constexpr SInt16 kImportTooBig = 2;
constexpr SInt16 kExportTexts = 611;
constexpr SInt16 kExportingNote = 2;
constexpr SInt16 kCaptionTexts = 1200;
constexpr SInt16 kClearAlert = 1200;
constexpr SInt16 kStopAlert = 600;
constexpr SInt16 kHintList = 1200;
constexpr SInt16 kClipboardItem = 17;
constexpr SInt16 kClearItem = 7;
constexpr Size kImportHeadroom = 40960;
constexpr SInt16 kCaptionHeight = 20;
constexpr SInt16 kContentTop = 23;
constexpr SInt16 kTextInset = 4;
constexpr SInt16 kClipboardProcID = 8;
constexpr SInt16 kClipboardFontSize = 9;

/* The window storage and the content; it never moves, as the window
   record lies in it. */
struct ClipboardStorage {
  WindowRecord window;
  SInt16 lastScrapCount;
  bool changed;
  SInt32 kind;
  PicHandle picture;
  SInt32 textLength;
  Handle text;
  Handle style;
  ClassID objectClass;
  SInt32 objectCount;
  Handle objects;
  bool metafileHeld;
};

/* The clipboard object, and whether a transfer with the system clipboard
   is under way. */
extern ObjectID gClipboard;
extern bool gTransferring;

enum : UInt32 { kFlavourPicture = 1, kFlavourText = 2, kFlavourEnhMetafile = 5, kFlavourMetafilePicture = 6 };
constexpr OSErr kWrongFormat = 6;

/* Text, style and length out of 757 and 752 share one record. */
using TextMessage = ClipboardTextMessage;

struct KindMessage {
  OMMessage header;
  SInt32 kind;
};

struct HandleMessage {
  OMMessage header;
  Handle handle;
};

struct ObjectsMessage {
  OMMessage header;
  ClassID objectClass;
  SInt32 count;
  Handle objects;
};

ClipboardStorage* StorageOf(Handle data);
WindowPtr WindowOf(ClipboardStorage* s);
bool Visible(ClipboardStorage* s);
OMStatus Release(ClipboardStorage* s, bool keep = false);
Handle WrittenFlavour(ClipboardStorage* s, UInt32 flavour);
OMStatus StoreObjects(ClipboardStorage* s, ClassID objectClass, SInt32 count, Handle objects);

}  // namespace nbshell::clip

#endif
