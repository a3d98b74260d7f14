/*
** The clipboard calls: what the rest of the program asks of the
** application clipboard, each sent to the clipboard object as a message
** (see clipboard_window_internal.h).
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "application_object.h"
#include "hints.h"
#include "shell/shell_classes.h"
#include "window_class.h"
#include "memory_wrappers.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_protocols.h"
#include "window_layer.h"
#include "om_changes.h"
#include "om_selections.h"
#include "om_streams.h"
#include "om_transactions.h"
#include "layer_hooks.h"
#include "clipboard_hooks.h"
#include "platform/cursors/cursors.h"
#include "platform/gdi/gdi.h"
#include "platform/dialogs/dialogs.h"
#include "platform/fonts/fonts.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/scrap/scrap.h"
#include "platform/textedit/textedit.h"
#include "platform/win32/session.h"
#include "shell/shell_internal.h"
#include "shell_command_hooks.h"
#include "shell/clipboard_window_internal.h"

using namespace nbshell;
using namespace nbshell::clip;

extern "C" {

// Passes the clipboard object's messages to TClipboardDispatch and wraps them in plain functions,
// where object ID 0 stands for no clipboard. Text, picture and object-list calls fill a zeroed
// message, send it and unpack the answer; the descriptor, release, set and conversion calls reach
// the ClipboardStorage directly through StorageOf. Handles read from the storage are lent, and die
// when Release next empties the clipboard, while a successful put makes the clipboard owner of the
// handles passed in. Hooks installed at load time offer the direct calls to lower layers.
OMStatus TClipboard(OMMessage* message) { return TClipboardDispatch(message); }

// A zero ID is reported as memFullErr whatever the cause; Create itself also refuses, with
// kOMNotHandled, while a live clipboard exists.
OSErr CreateAppClipboard(void) { return OMNewObject(kTClipboardClass, 0) != 0 ? OSErr(noErr) : OSErr(memFullErr); }

// The remembered ID is checked on each call, so a stale one comes back as 0, which the calls below
// treat as no clipboard.
ObjectID AppClipboardObject(void) { return gClipboard != 0 && OMValidObjectID(gClipboard) ? gClipboard : 0; }

SInt32 GetClipboardKind(ObjectID clipboard) {
  KindMessage m{};
  m.header.target = clipboard;
  m.header.code = kMsgClipboardKind;
  return m.header.target != 0 && OMSendMessage(&m.header) == kOMDone ? m.kind : 0;
}

SInt32 GetAppClipboardKind(void) { return GetClipboardKind(AppClipboardObject()); }

Boolean AppClipboardHasData(void) { return GetAppClipboardKind() != kEmpty; }
Boolean AppClipboardHasText(void) { return GetAppClipboardKind() == kText; }

OSErr GetAppClipboardText(Handle* text, SInt32* length, Handle* style) {
  return GetClipboardText(AppClipboardObject(), text, length, style);
}

// On success text and style are the clipboard's own handles, not copies, so the caller must not
// dispose them. With no clipboard the zeroed message supplies null handles and length 0.
OSErr GetClipboardText(ObjectID clipboard, Handle* text, SInt32* length, Handle* style) {
  TextMessage m{};
  m.header.target = clipboard;
  m.header.code = kMsgGetText;
  const OMStatus status = m.header.target != 0 ? OMSendMessage(&m.header) : kOMInvalidObject;
  *text = m.text;
  *length = m.length;
  // Style may be null when the caller has no use for it; text and length are written
  // unconditionally and must be real pointers.
  if (style != nullptr) *style = m.style;
  return status;
}

// StoreText keeps these very handles once the old content is released. If the status is not
// kOMDone the caller still owns them, as StoreSelection shows by disposing its text in that case.
OSErr PutAppClipboardText(SInt32 length, Handle text, Handle style) {
  TextMessage m{};
  m.header.target = AppClipboardObject();
  m.header.code = kMsgStoreText;
  m.text = text;
  m.length = length;
  m.style = style;
  return m.header.target != 0 ? OMSendMessage(&m.header) : OSErr(kOMInvalidObject);
}

OSErr GetAppClipboardObjects(ClassID* objectClass, SInt32* count, Handle* objects) {
  return GetClipboardObjects(AppClipboardObject(), objectClass, count, objects);
}

// The list handed out is the one the clipboard holds, so it must be neither disposed nor changed.
// On failure the three results are cleared.
OSErr GetClipboardObjects(ObjectID clipboard, ClassID* objectClass, SInt32* count, Handle* objects) {
  ObjectsMessage m{};
  m.header.target = clipboard;
  m.header.code = kMsgGetObjects;
  const OMStatus status = m.header.target != 0 ? OMSendMessage(&m.header) : kOMInvalidObject;
  *objectClass = status == kOMDone ? m.objectClass : 0;
  *count = status == kOMDone ? m.count : 0;
  *objects = status == kOMDone ? m.objects : nullptr;
  return status;
}

OSErr GetAppClipboardObject(PicHandle* picture) {
  Handle h = nullptr;
  const OSErr status = GetClipboardObject(AppClipboardObject(), &h);
  *picture = reinterpret_cast<PicHandle>(h);
  return status;
}

static OSErr AskHandle(ObjectID clipboard, SInt32 code, Handle* out) {
  HandleMessage m{};
  m.header.target = clipboard;
  m.header.code = code;
  const OMStatus status = clipboard != 0 ? OMSendMessage(&m.header) : kOMInvalidObject;
  if (out != nullptr) *out = status == kOMDone ? m.handle : nullptr;
  return status;
}

OSErr ClipboardContentEnhMetafile(ObjectID clipboard, Handle* metafile) {
  return AskHandle(clipboard, kMsgEnhMetafile, metafile);
}

OSErr ClipboardContentMetafilePict(ObjectID clipboard, Handle* metafile) {
  return AskHandle(clipboard, kMsgMetafilePicture, metafile);
}

OSErr GetClipboardObject(ObjectID clipboard, Handle* picture) {
  HandleMessage m{};
  m.header.target = clipboard;
  m.header.code = kMsgGetPicture;
  const OMStatus status = m.header.target != 0 ? OMSendMessage(&m.header) : kOMInvalidObject;
  *picture = status == kOMDone ? m.handle : nullptr;
  return status;
}

// Finds the variables among the copied objects. newHandle tells who owns the result: false means
// the clipboard's own list is lent, true means a filtered list was made here and the caller must
// dispose it.
OSErr GetClipboardVariables(ObjectID clipboard, ClassID* objectClass, SInt32* count, Handle* variables,
                            Boolean* newHandle) {
  constexpr OSErr kNoVariables = 207;
  *objectClass = 0;
  *count = 0;
  *variables = nullptr;
  *newHandle = kFalse;
  ClassID held = 0;
  SInt32 n = 0;
  Handle ids = nullptr;
  if (GetClipboardKind(clipboard) != kObjects || GetClipboardObjects(clipboard, &held, &n, &ids) != noErr) {
    return kNoVariables;
  }
  *objectClass = held;
  // The count is capped by what the handle really holds, so the loop cannot read past its end: a
  // count of 5 over a handle with room for 3 IDs gives n = 3.
  const SInt32 stored = ids == nullptr ? 0 : SInt32(GetHandleSize(ids) / Size(sizeof(ObjectID)));
  n = std::min(n, stored);
  // An empty list is a success with count 0, unlike a list holding no variables, which answers
  // kNoVariables.
  if (n <= 0) return noErr;
  std::vector<ObjectID> kept;
  for (SInt32 i = 0; i < n; ++i) {
    // The handle is dereferenced anew on each pass, so no pointer into a movable block is kept
    // across OMIsMemberOf.
    const ObjectID id = reinterpret_cast<const ObjectID*>(*ids)[i];
    if (id != 0 && OMIsMemberOf(id, kTVariableClass)) kept.push_back(id);
  }
  if (kept.empty()) return kNoVariables;
  // When nothing was filtered out no copy is needed. With 5 IDs of which 3 are variables, the test
  // fails and a new 3-ID handle is made below.
  if (SInt32(kept.size()) == n) {
    *count = n;
    *variables = ids;
    return noErr;
  }
  Handle made = NewHandle(Size(kept.size() * sizeof(ObjectID)));
  if (made == nullptr) return memFullErr;
  std::memcpy(*made, kept.data(), kept.size() * sizeof(ObjectID));
  *count = SInt32(kept.size());
  *variables = made;
  *newHandle = kTrue;
  return noErr;
}

// Here ofClass is an object, not a class: the store handler passes it to OMGetObjectClass and
// keeps the class it gets back.
OSErr PutClipboardObjects(ObjectID clipboard, ObjectID ofClass, SInt32* count, Handle* objects) {
  ObjectsMessage m{};
  m.header.target = clipboard;
  m.header.code = kMsgStoreObjects;
  m.objectClass = ClassID(ofClass);
  m.count = *count;
  m.objects = *objects;
  const OMStatus status = clipboard != 0 ? OMSendMessage(&m.header) : kOMInvalidObject;
  // The clipboard now owns the list, so the caller's variables are cleared to prevent a second use
  // or disposal. On failure they stay as they were.
  if (status == kOMDone) {
    *count = 0;
    *objects = nullptr;
  }
  return status;
}

// The store handler releases the old content first, so this list replaces it rather than joining
// it. The caller gives up ids whatever the outcome, unlike with PutClipboardObjects.
OSErr AppendAppClipboardObjects(Handle ids, ObjectID pageComposite) {
  ObjectsMessage m{};
  m.header.target = AppClipboardObject();
  m.header.code = kMsgStoreObjects;
  m.objectClass = ClassID(pageComposite);
  m.count = ids == nullptr ? 0 : SInt32(GetHandleSize(ids) / Size(sizeof(ObjectID)));
  m.objects = ids;
  const OMStatus status = m.header.target != 0 ? OMSendMessage(&m.header) : kOMInvalidObject;
  if (status != kOMDone && ids != nullptr) IdListDisposeAll(&ids);
  return status;
}

// Kinds other than an object list report just the kind, with the other fields left cleared. The
// ids handle is the live one in the storage.
OMStatus ClipboardGetContentDescriptor(ObjectID clipboard, ClipboardData* content) {
  *content = ClipboardData{};
  // The class must be checked before StorageOf, which takes the object's first data bytes as a
  // ClipboardStorage pointer; another class's data would give a meaningless address.
  if (OMGetObjectClass(clipboard) != kTClipboardClass) return kOMNotHandled;
  ClipboardStorage* s = StorageOf(OMGetObjectData(clipboard));
  if (s == nullptr) return kOMNotHandled;
  content->kind = UInt32(s->kind);
  if (s->kind == kObjects) {
    content->classID = s->objectClass;
    content->count = UInt32(s->objectCount);
    content->ids = s->objects;
  }
  return kOMDone;
}

// With keep true the listed objects survive and just the handle listing them is disposed. With
// keep false the objects go too, after DropTransactionsReferringTo is called for them. Other kinds
// ignore keep.
void ClipboardReleaseContent(ObjectID clipboard, Boolean keep) {
  if (OMGetObjectClass(clipboard) != kTClipboardClass) return;
  if (ClipboardStorage* s = StorageOf(OMGetObjectData(clipboard))) Release(s, keep != kFalse);
}

OMStatus ClipboardSetContent(ObjectID clipboard, const ClipboardData* content) {
  ClipboardStorage* s =
      OMGetObjectClass(clipboard) == kTClipboardClass ? StorageOf(OMGetObjectData(clipboard)) : nullptr;
  if (s == nullptr || content == nullptr || content->kind != kObjects) return kOMNotHandled;
  // An empty clipboard skips Release, which would otherwise try to record an undo change for
  // content that is not there.
  if (s->kind != kEmpty) {
    const OMStatus released = Release(s);
    if (released != kOMDone) return released;
  }
  // The descriptor already carries a class, so StoreObjects is called directly; kMsgStoreObjects
  // would look up the class of that ID as if it were an object. The storage takes over the ids
  // handle.
  return StoreObjects(s, content->classID, SInt32(content->count), content->ids);
}

OSErr PutClipboardText(ObjectID clipboard, SInt32 length, Handle text, Handle style) {
  TextMessage m{};
  m.header.target = clipboard;
  m.header.code = kMsgStoreText;
  m.text = text;
  m.length = length;
  m.style = style;
  return clipboard != 0 ? OMSendMessage(&m.header) : OSErr(kOMInvalidObject);
}

// Has the objects' class write the asked format into a memory stream; the resulting handle is new
// and belongs to the caller.
OSErr ConvertClipboardObjects(ObjectID clipboard, SInt16 format, Handle* data) {
  *data = nullptr;
  ClipboardStorage* s =
      OMGetObjectClass(clipboard) == kTClipboardClass ? StorageOf(OMGetObjectData(clipboard)) : nullptr;
  if (s == nullptr || s->kind != kObjects) return kOMNotHandled;
  *data = WrittenFlavour(s, UInt32(format));
  return *data != nullptr ? OSErr(noErr) : OSErr(kOMNotHandled);
}

// A held picture or text is lent as it is with copied false; objects are converted into a new
// handle with copied true, which the caller must dispose.
OSErr GetClipboardDataAs(ObjectID clipboard, SInt16 format, Handle* data, Boolean* copied) {
  *data = nullptr;
  *copied = kFalse;
  ClipboardStorage* s =
      OMGetObjectClass(clipboard) == kTClipboardClass ? StorageOf(OMGetObjectData(clipboard)) : nullptr;
  // A negative format becomes 0 instead of wrapping: -1 would otherwise turn into 4294967295.
  const UInt32 wanted = format > 0 ? UInt32(format) : 0;
  if (s == nullptr || (wanted != kFlavourPicture && wanted != kFlavourText)) return kOMNotHandled;
  if (wanted == kFlavourPicture && s->kind == kPicture) {
    *data = reinterpret_cast<Handle>(s->picture);
    return noErr;
  }
  if (wanted == kFlavourText && s->kind == kText) {
    *data = s->text;
    return noErr;
  }
  // Text asked for as a picture, or the reverse, is a format mismatch; an empty clipboard or a
  // metafile falls to kOMNotHandled below.
  if (s->kind == kPicture || s->kind == kText) return kWrongFormat;
  if (s->kind != kObjects) return kOMNotHandled;
  const OSErr status = ConvertClipboardObjects(clipboard, format, data);
  *copied = *data != nullptr ? kTrue : kFalse;
  return status;
}

OSErr ClearAppClipboard(void) {
  const ObjectID clipboard = AppClipboardObject();
  return clipboard != 0 ? OMSendSimpleMsg(clipboard, kMsgClearContent) : OSErr(kOMInvalidObject);
}

// No clipboard counts as success here and in the export, as there is nothing to exchange, whereas
// clearing answers kOMInvalidObject. Import also does nothing while the scrap count is unchanged.
OSErr ImportSystemScrap(void) {
  const ObjectID clipboard = AppClipboardObject();
  return clipboard != 0 ? OMSendSimpleMsg(clipboard, kMsgImport) : OSErr(noErr);
}

OSErr ExportSystemScrap(void) {
  const ObjectID clipboard = AppClipboardObject();
  return clipboard != 0 ? OMSendSimpleMsg(clipboard, kMsgExport) : OSErr(noErr);
}

void ToggleClipboardWindow(void) {
  const ObjectID clipboard = AppClipboardObject();
  if (clipboard == 0) return;
  ClipboardStorage* s = StorageOf(OMGetObjectData(clipboard));
  if (s == nullptr) return;
  // Hides the window when it is already in front. One that is visible but covered is just
  // selected, and a hidden one is shown first and then selected.
  if (Visible(s) && WindowOf(s) == WLFrontNonFloatingWindow()) {
    HideObjectWindow(clipboard);
  } else {
    if (!Visible(s)) ShowObjectWindow(clipboard);
    SelectObjectWindow(clipboard);
  }
}

// Export raises this flag while it writes the system scrap and lowers it before returning; Import
// leaves it alone.
Boolean ScrapInUse(void) { return gTransferring; }
Boolean ClipboardTransferInUse(void) { return gTransferring; }
}

namespace {

/* The clipboard's change class and text import lie below the shell; they
   reach the application clipboard through these, installed when the
   library loads. */
SInt16 ContentHook(UInt32 clipboard, ClipboardData* content) {
  return ClipboardGetContentDescriptor(clipboard, content);
}
SInt16 SetContentHook(UInt32 clipboard, const ClipboardData* content) {
  return ClipboardSetContent(clipboard, content);
}
OSErr TextHook(UInt32 clipboard, Handle* text, Boolean* copied) {
  return GetClipboardDataAs(clipboard, kFlavourText, text, copied);
}
// The variable exists for its initializer, which installs the hooks during static initialization;
// its value is not read.
[[maybe_unused]] const bool gClipboardHooksInstalled = [] {
  // The entries are positional and must follow the field order of ClipboardHooks.
  ClipboardHooks hooks{ContentHook, ClipboardReleaseContent, SetContentHook, TextHook};
  InstallClipboardHooks(&hooks);
  return true;
}();

}  // namespace
