/*
** Items as pictures. A results table or a graph depends on its analysis
** and cannot be copied as an object, so copying, cutting, duplicating and
** grouping replace it by a metafile item that shows how it looks now,
** with its text when the view class keeps text with copied pictures.
** Recording draws the item into a hidden window whose drawing context is
** swapped for a metafile context (an enhanced metafile, or a Windows
** metafile on Win32s). Also the creators of picture items that pasting
** uses, and the view code's two drawing switches.
**
** Invariants: the drawing switches and the current port are restored on
** every path out of a recording, and the missing-value text is the
** standard one again after the item's text was taken. A metafile belongs
** to the item it was handed to; until then a failure deletes it.
*/
#include <algorithm>
#include <cstring>

#include "app_shell.h"
#include "draw/item_support.h"
#include "draw_helpers.h"
#include "rgb_colors.h"
#include "item_geometry.h"
#include "item_view_services.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_streams.h"
#include "platform/gdi/qd_bridge.h"
#include "platform/memory/memory.h"
#include "view_items_metafiles.h"
#include "view_shapes.h"
#include "window_layer.h"

using namespace win32;

namespace {

constexpr SInt16 kHiddenWindowDefinition = 3;
constexpr unsigned char kEmptyTitle[] = {0};

Boolean gDrawEverything = false;
Boolean gClipToRect = false;

/* Both switches on while an item is recorded, as they were afterwards. */
class RecordingSwitches {
 public:
  RecordingSwitches() : everything_(SetDrawEverythingSwitch(true)), clip_(SetClipToRectSwitch(true)) {}
  ~RecordingSwitches() {
    SetDrawEverythingSwitch(everything_);
    SetClipToRectSwitch(clip_);
  }
  RecordingSwitches(const RecordingSwitches&) = delete;
  RecordingSwitches& operator=(const RecordingSwitches&) = delete;

 private:
  Boolean everything_;
  Boolean clip_;
};

/* An invisible window of the extent's size, current while it lives; the
   port that was current is current again afterwards. */
class HiddenWindow {
 public:
  explicit HiddenWindow(const Rect& extent) {
    GetPort(&saved_);
    const Rect bounds{0, 0, SInt16(std::max(1, extent.bottom - extent.top)),
                      SInt16(std::max(1, extent.right - extent.left))};
    if (WLNewWindow(&window_, nullptr, &bounds, kEmptyTitle, false, kHiddenWindowDefinition, kWLInFront, false, 0) !=
        noErr) {
      window_ = nullptr;
    }
    if (window_ != nullptr) SetPort(window_);
  }
  ~HiddenWindow() {
    if (window_ != nullptr) WLDisposeWindow(window_);
    SetPort(saved_);
  }
  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;
  bool Made() const { return window_ != nullptr; }

 private:
  GrafPtr saved_ = nullptr;
  WindowPtr window_ = nullptr;
};

void DrawForRecording(ViewRecord* view, ObjectID item) {
  if (view != nullptr) SetBackRGB(&view->background);
  nbitemview::BeginLineWidthComment();
  OMSendSimpleMsg(item, kItemDraw);
  OMSendSimpleMsg(item, kItemPlotContent);
  if (view != nullptr) nbitemview::ViewNotifyContentChanged(view);
  nbitemview::ResetLineWidthComment();
}

/* Draws the item into a metafile context that `begin` makes for the
   item's extent in a hidden window, and answers what `close` makes of it
   (nothing when the window or the context cannot be made). */
template <typename Begin, typename Close>
auto RecordItem(ViewRecord* view, ObjectID item, SInt16 kind, Begin begin, Close close) -> decltype(close(HDC{})) {
  RecordingSwitches switches;
  const Rect extent = nbdraw::AskRect(item, kItemGetExtent2);
  HiddenWindow window(extent);
  if (!window.Made()) return {};
  HDC screen = ASI_GetCurrentDC();
  MetafileSaveDC(screen);
  HDC dc = begin(screen, extent);
  if (dc == nullptr) {
    MetafileRestoreDC(screen, -1);
    return {};
  }
  HDC previous = SwapMetafileDC(dc, kind);
  DrawForRecording(view, item);
  auto made = close(dc);
  MetafileRestoreDC(previous, -1);
  SwapMetafileDC(previous, kRecordingNothing);
  return made;
}

bool AskTrue(ObjectID item, SInt32 code) {
  ItemByteMessage m{};
  m.header.target = item;
  m.header.code = code;
  return OMSendMessage(&m.header) == kOMDone && m.value != 0;
}

/* The item's export text (573) with missing values in the alternate text:
   a new handle, nil when it wrote nothing. */
OMStatus ItemText(ObjectID item, Handle* text) {
  *text = nullptr;
  ObjectID stream = NewMemoryStream();
  if (stream == 0) return memFullErr;
  OMStatus status = OpenStream(stream);
  if (status == kOMDone) {
    UseAltMissingText();
    ItemExportTextMessage m{};
    m.header.target = item;
    m.header.code = kItemExportText;
    m.stream = stream;
    status = OMSendMessage(&m.header);
    UseStdMissingText();
  }
  SInt32 length = 0;
  if (status == kOMDone) status = FlushStream(stream);
  if (status == kOMDone) status = ReturnStreamPosition(stream, &length);
  if (status == kOMDone) status = SetFileEOF(stream, length);
  Handle contents = nullptr;
  if (status == kOMDone) status = MemoryFileDetachHandle(MemoryStreamFile(stream), &length, &contents);
  if (status == kOMDone && contents != nullptr) {
    if (length <= 0 || GetHandleSize(contents) < length) {
      DisposeHandle(contents);
      contents = nullptr;
    } else {
      SetHandleSize(contents, length);
    }
  }
  CloseStream(stream);
  DisposeMemoryStream(stream);
  *text = contents;
  return status;
}

/* A new item of class `c` in the owner's document, attached to the
   owner's view and the owner; none of either with owner 0. */
ObjectID NewAttachedItem(ViewRecord* view, ObjectID owner, ClassID c) {
  const ObjectID document = owner == 0 ? 0 : OMGetObjectDocument(owner);
  ObjectID item = OMNewObject(c, document);
  if (item == 0 || owner == 0) return item;
  ObjectID viewObject = view == nullptr ? 0 : nbitemview::ViewGetObjectID(view);
  if (viewObject == 0) {
    ItemIdsMessage ask{};
    ask.header.target = owner;
    ask.header.code = kItemGetView;
    if (OMSendMessage(&ask.header) == kOMDone) viewObject = ask.first;
  }
  ItemIdsMessage attach{};
  attach.header.target = item;
  attach.header.code = kItemAttach;
  attach.first = viewObject;
  attach.second = owner;
  if (OMSendMessage(&attach.header) != kOMDone) OMDisposeObject(&item);
  return item;
}

OMStatus SendHandle(ObjectID item, SInt32 code, Handle h) {
  ItemHandleMessage m{};
  m.header.target = item;
  m.header.code = code;
  m.handle = h;
  return OMSendMessage(&m.header);
}

/* Whether the item now holds this content (a refused change leaves it
   with the caller). */
bool HoldsContent(ObjectID item, HENHMETAFILE emf, Handle holder) {
  const MetafileItemRecord* r = nbdraw::RecordAs<MetafileItemRecord>(OMGetObjectData(item));
  if (r == nullptr) return false;
  return emf != nullptr ? r->enhanced == emf : r->holder == holder;
}

/* A metafile item of class `c` given the metafile; 0 with the metafile
   still the caller's when either cannot be made or the item refused it. */
ObjectID NewMetafileItem(ViewRecord* view, ObjectID owner, ClassID c, HENHMETAFILE emf, Handle holder) {
  if (emf == nullptr && holder == nullptr) return 0;
  ObjectID item = NewAttachedItem(view, owner, c);
  if (item == 0) return 0;
  if (emf != nullptr) {
    Handle held = NewHandle(sizeof emf);
    if (held == nullptr) {
      OMDisposeObject(&item);
      return 0;
    }
    std::memcpy(*held, &emf, sizeof emf);
    SendHandle(item, kItemSetContent, held);
    DisposeHandle(held);
  } else {
    SendHandle(item, kItemSetContent, holder);
  }
  if (!HoldsContent(item, emf, holder)) OMDisposeObject(&item);
  return item;
}

ObjectID NewTextHolder(ViewRecord* view, ObjectID owner, HENHMETAFILE* emf, Handle* holder, Handle* text) {
  ObjectID item = NewMetafileItem(view, owner, kTMetafileTextHolderClass, emf == nullptr ? nullptr : *emf,
                                  holder == nullptr ? nullptr : *holder);
  if (item == 0) return 0;
  if (emf != nullptr) *emf = nullptr;
  if (holder != nullptr) *holder = nullptr;
  if (text != nullptr && *text != nullptr) {
    SendHandle(item, kItemSetText, *text);
    *text = nullptr;
  }
  return item;
}

}  // namespace

extern "C" {

Boolean GetDrawEverythingSwitch(void) { return gDrawEverything; }

Boolean SetDrawEverythingSwitch(Boolean on) {
  const Boolean was = gDrawEverything;
  gDrawEverything = on != 0;
  return was;
}

Boolean GetClipToRectSwitch(void) { return gClipToRect; }

Boolean SetClipToRectSwitch(Boolean on) {
  const Boolean was = gClipToRect;
  gClipToRect = on != 0;
  return was;
}

HENHMETAFILE ItemEnhMetafileOf(ViewRecord* view, ObjectID item) {
  return RecordItem(
      view, item, kRecordingEnhMetafile, [](HDC screen, const Rect& extent) { return CreateEnhMetafileDC(screen, &extent); },
      [](HDC dc) { return CloseEnhMetafileDC(dc); });
}

Handle ItemWinMetafileOf(ViewRecord* view, ObjectID item) {
  Handle holder = nullptr;
  RecordItem(
      view, item, kRecordingWinMetafile,
      [&holder](HDC screen, const Rect& extent) {
        HDC dc = nullptr;
        holder = CreateWinMetafileDC(screen, &extent, &dc);
        return dc;
      },
      [&holder](HDC) { return CloseWinMetafileDC(holder); });
  const MetafileHolder* h = nbdraw::RecordAs<MetafileHolder>(holder);
  if (holder != nullptr && (h == nullptr || h->picture.hMF == nullptr)) {
    DeleteWinMetafileHandle(holder);
    return nullptr;
  }
  return holder;
}

ObjectID ItemToMetafileItem(ViewRecord* view, ObjectID item, ObjectID owner) {
  const bool windows = AppRunsOnWin32s();
  HENHMETAFILE emf = nullptr;
  Handle holder = nullptr;
  if (windows) {
    holder = ItemWinMetafileOf(view, item);
  } else {
    emf = ItemEnhMetafileOf(view, item);
  }
  if (emf == nullptr && holder == nullptr) return 0;
  ObjectID made = 0;
  if (nbitemview::GetViewSetClassFlag() != 0 && AskTrue(item, kItemHasText)) {
    Handle text = nullptr;
    if (ItemText(item, &text) == kOMDone) {
      made = windows ? NewMetafileTextHolderFromWin(view, owner, &holder, &text)
                     : NewMetafileTextHolderFromEnh(view, owner, &emf, &text);
    }
    if (text != nullptr) DisposeHandle(text);
  } else {
    made = windows ? NewMetafileItemFromWin(view, owner, holder) : NewMetafileItemFromEnh(view, owner, emf);
    if (made != 0) {
      emf = nullptr;
      holder = nullptr;
    }
  }
  if (made == 0) {
    UseStdMissingText();
    DeleteEnhMetafileHandle(emf);
    if (holder != nullptr) DeleteWinMetafileHandle(holder);
  }
  return made;
}

ObjectID NewMetafileItemFromEnh(ViewRecord* view, ObjectID owner, HENHMETAFILE emf) {
  return NewMetafileItem(view, owner, kTMetafileClass, emf, nullptr);
}

ObjectID NewMetafileItemFromWin(ViewRecord* view, ObjectID owner, Handle holder) {
  return NewMetafileItem(view, owner, kTMetafileClass, nullptr, holder);
}

ObjectID NewMetafileTextHolderFromEnh(ViewRecord* view, ObjectID owner, HENHMETAFILE* emf, Handle* text) {
  return emf == nullptr ? 0 : NewTextHolder(view, owner, emf, nullptr, text);
}

ObjectID NewMetafileTextHolderFromWin(ViewRecord* view, ObjectID owner, Handle* holder, Handle* text) {
  return holder == nullptr ? 0 : NewTextHolder(view, owner, nullptr, holder, text);
}

ObjectID NewPictureItem(ViewRecord* view, ObjectID owner, PicHandle picture) {
  if (picture == nullptr) return 0;
  ObjectID item = NewAttachedItem(view, owner, kTPictureClass);
  if (item == 0) return 0;
  Handle copy = reinterpret_cast<Handle>(picture);
  const bool bitmap = (HGetState(copy) & (1 << kHandleDibPictureBit)) != 0;
  const bool copied = HandToHand(&copy) == noErr;
  /* A copy of the bytes loses the mark of a bitmap picture. */
  if (copied && bitmap) HSetCBit(copy);
  if (!copied || SendHandle(item, kItemSetContent, copy) != kOMDone) {
    if (copied) DisposeHandle(copy);
    OMSendSimpleMsg(item, kItemDeselect);
    OMDisposeObject(&item);
    return 0;
  }
  return item;
}

}  // extern "C"
