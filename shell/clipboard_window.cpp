/*
** The application clipboard: the one object of class TClipboard holding
** what Cut and Copy put there (a picture, styled text, a list of objects of
** one class, or a metafile from the system clipboard), and the window that
** shows it. It is brought into line with the system clipboard through the
** Scrap Manager: exported when the program goes to the background and at
** quit, imported when another program changed the system clipboard.
**
** The scrap count seen at the last exchange decides whether an import is
** needed, so switching back to the program without a change elsewhere
** keeps the styles of text copied inside it. An export that fails keeps
** the changed flag, so the next occasion tries again.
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

namespace nbshell {
namespace clip {

ObjectID gClipboard = 0;
bool gTransferring = false;

ClipboardStorage* StorageOf(Handle data) {
  if (data == nullptr || *data == nullptr) return nullptr;
  ClipboardStorage* storage = nullptr;
  std::memcpy(&storage, *data, sizeof storage);
  return storage;
}

WindowPtr WindowOf(ClipboardStorage* s) { return s != nullptr ? &s->window.port : nullptr; }

bool Visible(ClipboardStorage* s) { return s != nullptr && s->window.visible; }

static void InvalidateContent(ClipboardStorage* s) {
  if (!Visible(s)) return;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(WindowOf(s));
  InvalRect(&WindowOf(s)->portRect);
  SetPort(saved);
}

static void SetEditItem(SInt16 textItem) {
  MenuHandle edit = GetMenuHandle(kEditMenu);
  if (edit == nullptr) return;
  Str255 text;
  GetIndString(text, kEditTexts, textItem);
  if (text[0] > 0) SetMenuItemText(edit, kClipboardItem, text);
}

/* Records the content about to be released in the open transaction, once
   per transaction, so that undoing it gives the clipboard its objects back. */
static OMStatus EmitClipboardChange(ObjectID clipboard) {
  if (clipboard == 0 || OMReturnTopTransaction() == 0 || OMChangeAlreadyRecorded(clipboard, kChangeOtherEdit)) {
    return kOMDone;
  }
  ObjectID change = OMNewObject(kTClipboardChangeClass, 0);
  if (change == 0) return memFullErr;
  ChangeInfoMessage m{};
  m.header.target = change;
  m.header.code = kChangeSet;
  m.object = clipboard;
  m.kind = kChangeOtherEdit;
  m.flag = kChangeNeverSnapshot;
  OMStatus status = OMSendMessage(&m.header);
  if (status == kOMDone) status = SetSpecificChangeKind(change, kClipboardChangeKindCode);
  if (status != kOMDone) {
    OMDisposeObject(&change);
    return status;
  }
  return OMEmitChangeWithInfo(change, clipboard, kChangeOtherEdit, kChangeNeverSnapshot);
}

/* With `keep` the listed objects stay: an undone clipboard change hands
   them back to the content it restores. */
OMStatus Release(ClipboardStorage* s, bool keep) {
  const OMStatus recorded = EmitClipboardChange(gClipboard);
  if (recorded != kOMDone) return recorded;
  switch (s->kind) {
    case kPicture:
      if (s->picture != nullptr) KillPicture(s->picture);
      s->picture = nullptr;
      break;
    case kText:
      if (s->text != nullptr) DisposeHandle(s->text);
      if (s->style != nullptr) DisposeHandle(s->style);
      s->text = s->style = nullptr;
      s->textLength = 0;
      break;
    case kObjects:
      if (s->objects != nullptr) {
        if (!keep) {
          DropTransactionsReferringTo(UInt32(s->objectCount), s->objects);
          auto* ids = reinterpret_cast<ObjectID*>(*s->objects);
          for (SInt32 i = 0; i < s->objectCount; ++i) {
            ObjectID object = ids[i];
            if (OMValidObjectID(object)) OMDisposeObject(&object);
            ids = reinterpret_cast<ObjectID*>(*s->objects);
          }
        }
        DisposeHandle(s->objects);
      }
      s->objects = nullptr;
      s->objectCount = 0;
      s->objectClass = 0;
      break;
    default:
      s->metafileHeld = false;
      break;
  }
  s->kind = kEmpty;
  s->changed = true;
  InvalidateContent(s);
  return kOMDone;
}

/* The kind of what the system clipboard holds, from the lengths the Scrap
   Manager answers for each scrap type. */
static OMStatus Import(ClipboardStorage* s) {
  ScrapStuff* scrap = InfoScrap();
  if (scrap == nullptr || scrap->scrapCount == s->lastScrapCount) return kOMDone;
  Release(s);
  SInt32 offset = 0;
  const SInt32 text = GetScrap(nullptr, 'TEXT', &offset);
  const SInt32 picture = GetScrap(nullptr, 'PICT', &offset);
  const SInt32 metafile = GetScrap(nullptr, 'MTFL', &offset);
  SInt32 kind = kEmpty;
  SInt32 length = 0;
  if (text >= 0 || picture >= 0 || metafile >= 0) {
    if (text != noTypeErr) {
      kind = kText;
      length = text;
    } else if (metafile == noTypeErr) {
      kind = kPicture;
      length = picture;
    } else {
      kind = kEnhMetafile;
      length = metafile;
    }
  }
  if (length > 0 && MinMemCheck(length + kImportHeadroom)) { /* true: memory is short */
    Str255 message;
    GetIndString(message, kLowMemoryTexts, kImportTooBig);
    static const unsigned char kNone[] = {0};
    ParamText(message, kNone, kNone, kNone);
    WLStopAlert(kStopAlert, 0);
    return memFullErr;
  }
  if (kind == kPicture) {
    Handle h = NewHandle(0);
    if (h != nullptr && GetScrap(h, 'PICT', &offset) >= 0) {
      s->picture = reinterpret_cast<PicHandle>(h);
    } else {
      if (h != nullptr) DisposeHandle(h);
      kind = kEmpty;
    }
  } else if (kind == kText) {
    Handle h = NewHandle(0);
    if (h != nullptr && GetScrap(h, 'TEXT', &offset) >= 0) {
      s->text = h;
      s->textLength = SInt32(GetHandleSize(h));
    } else {
      if (h != nullptr) DisposeHandle(h);
      kind = kEmpty;
    }
  }
  s->kind = kind;
  s->lastScrapCount = InfoScrap()->scrapCount;
  s->changed = false;
  InvalidateContent(s);
  return kOMDone;
}

/* 2100, 2101 and 2102 to the class of copied objects: the kinds it can
   produce (bit k for kind k) and the one it prefers, one kind written into
   a stream, and the objects drawn in the window. */
struct FlavoursMessage {
  OMMessage header;
  UInt32 count;
  Handle objects;
  UInt8 flavours;
  UInt32 preferred;
};
struct DrawObjectsMessage {
  OMMessage header;
  Rect rect;
  UInt32 count;
  Handle objects;
};
struct WriteFlavourMessage {
  OMMessage header;
  UInt32 flavour;
  UInt32 count;
  Handle objects;
  ObjectID stream;
};
constexpr SInt32 kMaxFlavour = 5;
constexpr SInt32 kMetafileBytes = 4; /* a metafile or a record, by reference */
constexpr OMStatus kExportCancelled = 5;

}  // namespace clip

using namespace clip;
}  // namespace nbshell

OMStatus ClassWriteClipboardObjects(ClassID objectClass, SInt32 count, Handle objects, ObjectID stream, UInt32 format) {
  nbshell::WriteFlavourMessage w{};
  w.header.code = kDataSetClipboardWrite;
  w.flavour = format;
  w.count = UInt32(count);
  w.objects = objects;
  w.stream = stream;
  return OMSendMessageToClass(&w.header, objectClass);
}

namespace nbshell {
namespace clip {

/* One flavour of copied objects, as the class writes it; nil when it
   writes none. */
Handle WrittenFlavour(ClipboardStorage* s, UInt32 flavour) {
  const ObjectID stream = NewMemoryStream();
  if (stream == 0) return nullptr;
  Handle bytes = nullptr;
  SInt32 length = 0;
  if (ClassWriteClipboardObjects(s->objectClass, s->objectCount, s->objects, stream, flavour) != kOMDone ||
      MemoryFileDetachHandle(MemoryStreamFile(stream), &length, &bytes) != kOMDone || bytes == nullptr ||
      GetHandleSize(bytes) < length) {
    if (bytes != nullptr) DisposeHandle(bytes);
    bytes = nullptr;
  } else {
    SetHandleSize(bytes, length);
  }
  DisposeMemoryStream(stream);
  return bytes;
}

static ResType ScrapTypeOf(UInt32 flavour) {
  switch (flavour) {
    case kFlavourPicture: return 'PICT';
    case kFlavourText: return 'TEXT';
    case kFlavourEnhMetafile: return 'MTFL';
    case kFlavourMetafilePicture: return ResType(6);
    default: return ResType(kOMUnknownClassCode); /* '????' */
  }
}

/* The held objects that still exist; the list shrinks to them. */
static void DropVanishedObjects(ClipboardStorage* s) {
  if (s->objects == nullptr) return;
  auto* ids = reinterpret_cast<ObjectID*>(*s->objects);
  const SInt32 held = std::min<SInt32>(s->objectCount, SInt32(GetHandleSize(s->objects) / Size(sizeof(ObjectID))));
  SInt32 kept = 0;
  for (SInt32 i = 0; i < held; ++i)
    if (OMValidObjectID(ids[i])) ids[kept++] = ids[i];
  s->objectCount = kept;
  SetHandleSize(s->objects, Size(kept) * Size(sizeof(ObjectID)));
}

/* One kind of the copied objects onto the system clipboard. Metafiles
   travel as the 4 bytes that name them, and are let go once put. */
static OMStatus PutFlavour(ClipboardStorage* s, UInt32 flavour) {
  Handle bytes = WrittenFlavour(s, flavour);
  if (bytes == nullptr) return kOMNotHandled;
  const SInt32 length = SInt32(GetHandleSize(bytes));
  OMStatus status = kOMDone;
  if (flavour == kFlavourEnhMetafile || flavour == kFlavourMetafilePicture) {
    if (length != kMetafileBytes && length != SInt32(sizeof(void*))) {
      status = paramErr;
    } else {
      status = OMStatus(PutScrap(length, ScrapTypeOf(flavour), *bytes));
      void* held = nullptr;
      std::memcpy(&held, *bytes, std::min<size_t>(size_t(length), sizeof held));
      if (flavour == kFlavourEnhMetafile) win32::DeleteEnhMetaFile(static_cast<win32::HENHMETAFILE>(held));
    }
  } else {
    status = OMStatus(PutScrap(length, ScrapTypeOf(flavour), *bytes));
  }
  DisposeHandle(bytes);
  return status;
}

/* The preferred kind first, then every other kind the class offers in
   increasing order; the first failure ends the export. */
static OMStatus ExportObjects(ClipboardStorage* s) {
  DropVanishedObjects(s);
  if (s->objects == nullptr || s->objectCount <= 0) {
    Release(s);
    return kOMDone;
  }
  FlavoursMessage f{};
  f.header.code = kDataSetClipboardKinds;
  f.count = UInt32(s->objectCount);
  f.objects = s->objects;
  const OMStatus asked = OMSendMessageToClass(&f.header, s->objectClass);
  if (asked != kOMDone) return asked;
  std::vector<UInt32> order;
  if (f.preferred != 0) order.push_back(f.preferred);
  for (SInt32 k = 1; k <= kMaxFlavour; ++k)
    if ((f.flavours & (1u << k)) != 0 && UInt32(k) != f.preferred) order.push_back(UInt32(k));
  for (UInt32 flavour : order) {
    const OMStatus status = PutFlavour(s, flavour);
    if (status != kOMDone) {
      if (status == kExportCancelled) ZeroScrap();
      return status;
    }
  }
  return kOMDone;
}

OMStatus Export(ClipboardStorage* s) {
  if (!s->changed) return kOMDone;
  gTransferring = true;
  SetCursor(&WatchCursor);
  Str255 note;
  GetIndString(note, kExportTexts, kExportingNote);
  note[note[0] < 255 ? note[0] + 1 : 255] = 0;
  SetStatusText(reinterpret_cast<const char*>(note + 1));
  ZeroScrap();
  OMStatus status = kOMDone;
  switch (s->kind) {
    case kPicture:
      status = OMStatus(PutScrap(SInt32(GetHandleSize(reinterpret_cast<Handle>(s->picture))), 'PICT',
                                 *reinterpret_cast<Handle>(s->picture)));
      break;
    case kText:
      status = OMStatus(PutScrap(s->textLength, 'TEXT', s->text != nullptr ? *s->text : ""));
      break;
    case kObjects:
      status = ExportObjects(s);
      break;
    default:
      break;
  }
  if (status == kOMDone) {
    s->lastScrapCount = InfoScrap()->scrapCount;
    s->changed = false;
    SetStatusText(nullptr);
  }
  InitCursor();
  gTransferring = false;
  return status;
}

static Rect DefaultRect() {
  Rect area;
  ClientAreaLocalRect(&area);
  const bool small = area.right - area.left <= 640 && area.bottom - area.top <= 480;
  if (small) return Rect{SInt16(area.bottom - 100), SInt16(area.left + 20), SInt16(area.bottom - 20),
                         SInt16(area.right - 20)};
  return Rect{SInt16(area.bottom - 300), SInt16(area.left + 20), SInt16(area.bottom - 50), SInt16(area.left + 320)};
}

OMStatus Create(OMMessage* message) {
  auto& m = OMArgs<OMCreateMessage>(message);
  if (gClipboard != 0 && OMValidObjectID(gClipboard)) return kOMNotHandled;
  auto* storage = reinterpret_cast<ClipboardStorage*>(NewPtrClear(sizeof(ClipboardStorage)));
  Handle data = NewHandle(sizeof storage);
  if (storage == nullptr || data == nullptr) {
    if (storage != nullptr) DisposePtr(reinterpret_cast<Ptr>(storage));
    if (data != nullptr) DisposeHandle(data);
    return memFullErr;
  }
  std::memcpy(*data, &storage, sizeof storage);
  Str255 title;
  GetIndString(title, kEditTexts, kWindowTitle);
  Rect bounds = DefaultRect();
  const intptr_t before = ASI_SystemValue(kSystemValueSet, 48, reinterpret_cast<intptr_t>("MDIClipBoardWndClass"));
  WindowPtr window = nullptr;
  WLNewWindow(&window, storage, &bounds, title, kFalse, kClipboardProcID, kWLInFront, kTrue, SInt32(message->target));
  ASI_SystemValue(kSystemValueSet, 48, before);
  if (window == nullptr) {
    DisposePtr(reinterpret_cast<Ptr>(storage));
    DisposeHandle(data);
    return memFullErr;
  }
  SetPort(window);
  TextFont(nbfont::kApplFont);
  TextSize(kClipboardFontSize);
  SetEditItem(kShowItemText);
  gClipboard = message->target;
  m.data = data;
  storage->lastScrapCount = 0;
  storage->changed = false;
  Import(storage);
  return kOMDone;
}

void Dispose(OMMessage* message) {
  ClipboardStorage* s = StorageOf(message->data);
  if (s == nullptr) return;
  Export(s);
  /* Going away is no edit of a document: nothing is recorded for undo. */
  if (gClipboard == message->target) gClipboard = 0;
  Release(s);
  CloseWindow(WindowOf(s));
  DisposePtr(reinterpret_cast<Ptr>(s));
}

void Draw(ClipboardStorage* s) {
  WindowPtr window = WindowOf(s);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(window);
  BeginUpdate(window);
  const Rect port = window->portRect;
  EraseRect(&port);
  MoveTo(0, kCaptionHeight);
  LineTo(port.right, kCaptionHeight);
  static const SInt16 kDescription[] = {2, 4, 3, 0, 6, 9, 8};
  SInt16 item = s->kind >= 0 && s->kind <= kMetafilePicture ? kDescription[s->kind] : 2;
  if (s->kind == kText && s->style != nullptr) item = 7;
  Str255 description;
  GetIndString(description, kCaptionTexts, item);
  Str255 line;
  ListItemWith(kCaptionTexts, 1, description, line);
  MoveTo(5, 18);
  DrawString(line);
  Rect content = {kContentTop, 0, port.bottom, port.right};
  if (s->kind == kPicture && s->picture != nullptr) {
    Rect frame = (**s->picture).picFrame;
    OffsetRect(&frame, SInt16(-frame.left), SInt16(kContentTop - frame.top));
    DrawPicture(s->picture, &frame);
  } else if (s->kind == kText && s->text != nullptr) {
    Rect box = {content.top, SInt16(content.left + kTextInset), content.bottom, SInt16(content.right - kTextInset)};
    HLock(s->text);
    TETextBox(*s->text, s->textLength, &box, 0);
    HUnlock(s->text);
  } else if (s->kind == kObjects && s->objects != nullptr) {
    DrawObjectsMessage d{};
    d.header.code = kDataSetClipboardDraw;
    d.rect = content;
    d.count = UInt32(s->objectCount);
    d.objects = s->objects;
    OMSendMessageToClass(&d.header, s->objectClass);
  }
  EndUpdate(window);
  SetPort(saved);
}

static void SetUpMenus(ClipboardStorage* s) {
  for (SInt16 id : {5, 7})
    if (MenuHandle m = GetMenuHandle(id)) DisableItem(m, 0);
  EnableWholeMenu(kViewMenu);
  if (MenuHandle data = GetMenuHandle(kDataMenu))
    for (SInt16 i = 1; i <= 14; ++i) DisableItem(data, i);
  if (MenuHandle file = GetMenuHandle(kFileMenu)) {
    EnableItem(file, 0);
    for (SInt16 i = 1; i <= 12; ++i) DisableItem(file, i);
    for (SInt16 i : {2, 3, 1, 4, 12}) EnableItem(file, i);
  }
  if (MenuHandle edit = GetMenuHandle(kEditMenu)) {
    for (SInt16 i = 1; i <= CountMItems(edit); ++i) DisableItem(edit, i);
    EnableItem(edit, 0);
    if (s->kind != kEmpty) EnableItem(edit, kClearItem);
    EnableItem(edit, kClipboardItem);
  }
  CheckWindowsMenuItems();
  InvalMenuBar(kFalse);
}

void MenuCommand(ClipboardStorage* s, const MenuCommandMessage& m) {
  if (m.menu != kEditMenu) return;
  if (m.item == kClearItem && s->kind != kEmpty) {
    static const unsigned char kNone[] = {0};
    ParamText(kNone, kNone, kNone, kNone);
    if (WLCautionAlert(kClearAlert, 0) == 2) {
      Release(s);
      if (MenuHandle edit = GetMenuHandle(kEditMenu)) DisableItem(edit, kClearItem);
    }
  } else if (m.item == kClipboardItem) {
    ToggleClipboardWindow();
  }
  InvalMenuBar(kFalse);
}

OMStatus StoreObjects(ClipboardStorage* s, ClassID objectClass, SInt32 count, Handle objects) {
  s->kind = kObjects;
  s->objectClass = objectClass;
  s->objectCount = count;
  s->objects = objects;
  s->changed = true;
  InvalidateContent(s);
  return kOMDone;
}

static OMStatus StoreText(ClipboardStorage* s, Handle text, SInt32 length, Handle style) {
  const OMStatus released = Release(s);
  if (released != kOMDone) return released;
  s->kind = kText;
  s->text = text;
  s->textLength = length;
  s->style = style;
  s->changed = true;
  InvalidateContent(s);
  return kOMDone;
}

/* The selected characters of a TextEdit record as plain text. */
static OMStatus StoreSelection(ClipboardStorage* s, TEHandle record) {
  if (record == nullptr || *record == nullptr) return paramErr;
  const SInt32 start = std::max<SInt32>(0, (**record).selStart);
  const SInt32 end = std::min<SInt32>((**record).teLength, (**record).selEnd);
  const SInt32 length = std::max<SInt32>(0, end - start);
  Handle text = NewHandle(length);
  if (text == nullptr) return memFullErr;
  if (length > 0) BlockMoveData(*(**record).hText + start, *text, length);
  const OMStatus status = StoreText(s, text, length, nullptr);
  if (status != kOMDone) DisposeHandle(text);
  return status;
}

}  // namespace clip

using namespace clip;

OMStatus TClipboardDispatch(OMMessage* message) {
  ClipboardStorage* s = StorageOf(message->data);
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMFlatten:
    case kOMUnflatten:
    case kOMClassAcknowledge:
      return kOMDone;
    case kOMCreate:
      return Create(message);
    case kOMInitializeData:
      return kOMNotHandled;
    case kOMClone:
      OMArgs<OMCloneMessage>(message).newData = nullptr;
      return kOMNotHandled;
    case kOMDispose:
      Dispose(message);
      return kOMDone;
    case kOMValidate:
      OMArgs<OMValidateMessage>(message).valid = 1;
      return kOMDone;
    default:
      break;
  }
  if (s == nullptr) return OMInheritMessage(message);
  switch (message->code) {
    case kOMOpenDocument:
      if (!Visible(s)) WLShowWindow(WindowOf(s));
      return kOMDone;
    case kWinClose:
      WLHideWindow(WindowOf(s));
      return kOMDone;
    case kWinActivate:
      if (OMArgs<WindowEventMessage>(message).context->active) {
        AdjustMenus();
        DisplayInformationalHintFromRes(kHintList, 1);
      } else {
        SetEditItem(kShowItemText);
      }
      return kOMDone;
    case kWinUpdate:
      Draw(s);
      return kOMDone;
    case kWinAdjustMenus:
      SetUpMenus(s);
      return kOMDone;
    case kWinMenuCommand:
      MenuCommand(s, OMArgs<MenuCommandMessage>(message));
      return kOMDone;
    case kWinKey:
      SysBeep(1);
      return kOMDone;
    case kWinShow:
    case kWinHide:
      SetEditItem(message->code == kWinShow ? kHideItemText : kShowItemText);
      InvalMenuBar(kFalse);
      if (message->code == kWinShow) WLShowWindow(WindowOf(s));
      else WLHideWindow(WindowOf(s));
      return kOMDone;
    case kWinSelect:
      WLSelectWindow(WindowOf(s));
      return kOMDone;
    case kWinListedInWindowsMenu:
    case kWinIsVisible:
      OMArgs<WinByteMessage>(message).answer = s->window.visible ? 1 : 0;
      return kOMDone;
    case kMsgClipboardKind:
      OMArgs<KindMessage>(message).kind = s->kind;
      return kOMDone;
    case kMsgStoreText: {
      auto& m = OMArgs<TextMessage>(message);
      return StoreText(s, m.text, m.length, m.style);
    }
    case kClipboardStoreSelection: return StoreSelection(s, OMArgs<ClipboardSelectionMessage>(message).record);
    case kClipboardTextQuery:
    case kMsgGetText: {
      auto& m = OMArgs<TextMessage>(message);
      if (s->kind != kText) {
        m.text = m.style = nullptr;
        m.length = 0;
        return kOMNotHandled;
      }
      m.text = s->text;
      m.length = s->textLength;
      m.style = s->style;
      return kOMDone;
    }
    case kMsgStorePicture:
      Release(s);
      s->kind = kPicture;
      s->picture = reinterpret_cast<PicHandle>(OMArgs<HandleMessage>(message).handle);
      s->changed = true;
      return kOMDone;
    case kMsgGetPicture: {
      auto& m = OMArgs<HandleMessage>(message);
      m.handle = s->kind == kPicture ? reinterpret_cast<Handle>(s->picture) : nullptr;
      return s->kind == kPicture ? kOMDone : kOMNotHandled;
    }
    case kMsgStoreObjects: {
      auto& m = OMArgs<ObjectsMessage>(message);
      const OMStatus released = Release(s);
      if (released != kOMDone) return released;
      return StoreObjects(s, OMGetObjectClass(ObjectID(m.objectClass)), m.count, m.objects);
    }
    case kMsgGetObjects: {
      auto& m = OMArgs<ObjectsMessage>(message);
      if (s->kind != kObjects) {
        m.objectClass = 0;
        m.count = 0;
        m.objects = nullptr;
        return kOMNotHandled;
      }
      m.objectClass = s->objectClass;
      m.count = s->objectCount;
      m.objects = s->objects;
      return kOMDone;
    }
    case kMsgClearContent:
      Release(s);
      return kOMDone;
    case kMsgImport:
      return Import(s);
    case kMsgExport:
      return Export(s);
    case kMsgEnhMetafile:
    case kMsgMetafilePicture:
      OMArgs<HandleMessage>(message).handle = nullptr;
      return kOMNotHandled;
    default:
      return OMInheritMessage(message);
  }
}

}  // namespace nbshell
