/*
** The page composite's clipboard flavours: what a copied set of view items
** can be written as (a picture, text, or a metafile on platforms that have
** them), writing one flavour into a stream, and drawing the set into a
** rect. These are class messages: the clipboard holds the class, the
** count and the item list, not a page composite.
**
** Every count is checked against the list it claims to describe, so a
** damaged or short list draws or writes only the items it holds.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "draw_helpers.h"
#include "om_flatten.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/windows/windows.h"
#include "view_items_metafiles.h"
#include "view_set.h"
#include "view_shapes.h"

namespace {

constexpr UInt8 kPictBit = 1 << 1, kTextBit = 1 << 2;
constexpr UInt32 kPictFlavour = 1, kTextFlavour = 2;
constexpr OMStatus kNothingWritten = 3, kOtherFlavour = 4;
constexpr Fixed k72Dpi = 0x00480000;
constexpr SInt16 kPictVersion2 = -2;
constexpr SInt16 kClipboardInset = 4;

bool gMetafileOutput = true;

/* The items the list really holds, at most `count`. */
std::vector<ObjectID> ItemsOf(UInt32 count, Handle items) {
  std::vector<ObjectID> out;
  if (items == nullptr || *items == nullptr) return out;
  const UInt32 held = UInt32(GetHandleSize(items) / Size(sizeof(ObjectID)));
  const UInt32 n = std::min(count, held);
  out.resize(n);
  if (n > 0) std::memcpy(out.data(), *items, n * sizeof(ObjectID));
  return out;
}

bool HasText(ObjectID item) {
  ItemByteMessage ask{};
  ask.header.target = item;
  ask.header.code = kItemHasText;
  return OMSendMessage(&ask.header) == kOMDone && ask.value != 0;
}

Rect UnionOfExtents(const std::vector<ObjectID>& items) {
  Rect all = kViewEmptyRect;
  for (ObjectID item : items) {
    ItemRectMessage extent{};
    extent.header.target = item;
    extent.header.code = kItemGetExtent2;
    if (OMSendMessage(&extent.header) != kOMDone) continue;
    all = UnionRectIgnoringEmpty(&all, &extent.rect);
  }
  return all;
}

void DrawItems(const std::vector<ObjectID>& items) {
  for (ObjectID item : items) {
    ItemByteMessage ask{};
    ask.header.target = item;
    ask.header.code = kItemNeedsDrawing;
    ask.value = 1;
    if (OMSendMessage(&ask.header) == kOMDone && ask.value == 0) continue;
    OMSendSimpleMsg(item, kItemDraw);
  }
}

/* A hidden window gives the drawing a port of its own. */
struct HiddenPort {
  explicit HiddenPort(const Rect& frame) {
    GetPort(&saved);
    Rect bounds{0, 0, SInt16(std::max(1, frame.bottom - frame.top)), SInt16(std::max(1, frame.right - frame.left))};
    window = NewCWindow(nullptr, &bounds, reinterpret_cast<const unsigned char*>("\0"), false, 0, nullptr, false, 0);
    if (window != nullptr) SetPort(window);
  }
  ~HiddenPort() {
    if (window != nullptr) DisposeWindow(window);
    SetPort(saved);
  }
  GrafPtr saved = nullptr;
  WindowPtr window = nullptr;
};

OMStatus WritePicture(const std::vector<ObjectID>& items, ObjectID stream) {
  const Rect frame = UnionOfExtents(items);
  if (frame.left == kEmptyCoordinate) return kNothingWritten;
  PicHandle picture = nullptr;
  {
    HiddenPort port(frame);
    if (port.window == nullptr) return kNothingWritten;
    OpenCPicParams header{frame, k72Dpi, k72Dpi, kPictVersion2, 0, 0};
    picture = OpenCPicture(&header);
    if (picture == nullptr) return kNothingWritten;
    DrawItems(items);
    ClosePicture();
  }
  const Size size = GetHandleSize(reinterpret_cast<Handle>(picture));
  HLock(reinterpret_cast<Handle>(picture));
  const OMStatus status = DataStreamWrite(stream, *reinterpret_cast<Handle>(picture), UInt32(size));
  KillPicture(picture);
  return status;
}

OMStatus WriteText(const std::vector<ObjectID>& items, ObjectID stream) {
  UseAltMissingText();
  bool wrote = false;
  OMStatus status = kOMDone;
  for (ObjectID item : items) {
    if (!HasText(item)) continue;
    ItemExportTextMessage m{};
    m.header.target = item;
    m.header.code = kItemExportText;
    m.stream = stream;
    status = OMSendMessage(&m.header);
    if (status != kOMDone) break;
    wrote = true;
  }
  UseStdMissingText();
  if (status != kOMDone) return status;
  return wrote ? kOMDone : kNothingWritten;
}

/* A metafile records the items wherever they lie on the page: the hidden
   port is only the extent's size, and a recording port asks no item
   whether it shows, so every item draws, as into a picture. */
struct DrawEverything {
  DrawEverything() : before(SetDrawEverythingSwitch(true)) {}
  ~DrawEverything() { SetDrawEverythingSwitch(before); }
  DrawEverything(const DrawEverything&) = delete;
  DrawEverything& operator=(const DrawEverything&) = delete;
  Boolean before;
};

OMStatus WriteMetafile(const std::vector<ObjectID>& items, ObjectID stream, UInt32 kind) {
  const Rect frame = UnionOfExtents(items);
  if (frame.left == kEmptyCoordinate) return kNothingWritten;
  HiddenPort port(frame);
  if (port.window == nullptr) return kNothingWritten;
  DrawEverything everything;
  if (kind == 5) {
    win32::HDC dc = CreateEnhMetafileDC(nullptr, &frame);
    if (dc == nullptr) return kNothingWritten;
    win32::HDC previous = SwapMetafileDC(dc, kRecordingEnhMetafile);
    DrawItems(items);
    SwapMetafileDC(previous, kRecordingNothing);
    win32::HENHMETAFILE emf = CloseEnhMetafileDC(dc);
    if (emf == nullptr) return kNothingWritten;
    /* The whole handle: a 64-bit one cut to 4 bytes could not be used. */
    const OSErr err = DataStreamWrite(stream, &emf, sizeof emf);
    if (err != noErr) DeleteEnhMetafileHandle(emf);
    return err;
  }
  win32::HDC dc = nullptr;
  Handle holder = CreateWinMetafileDC(nullptr, &frame, &dc);
  if (holder == nullptr || dc == nullptr) return kNothingWritten;
  win32::HDC previous = SwapMetafileDC(dc, kRecordingWinMetafile);
  DrawItems(items);
  SwapMetafileDC(previous, kRecordingNothing);
  Handle closed = CloseWinMetafileDC(holder);
  if (closed == nullptr) return kNothingWritten;
  const OSErr err = DataStreamWrite(stream, &closed, sizeof closed);
  if (err != noErr) DeleteWinMetafileHandle(closed);
  return err;
}

}  // namespace

extern "C" {

void ViewSetMetafileOutput(Boolean on) { gMetafileOutput = on != 0; }

OMStatus ViewClipboardFlavours(ViewFlavoursMessage& m) {
  const std::vector<ObjectID> items = ItemsOf(m.count, m.items);
  if (!gMetafileOutput) {
    m.flavours = kPictBit;
    m.preferred = kPictFlavour;
  } else {
    const UInt32 kind = UInt32(MetafileKindConstant(1));
    m.flavours = UInt8(1u << kind);
    m.preferred = kind;
  }
  for (ObjectID item : items) {
    if (HasText(item)) {
      m.flavours |= kTextBit;
      break;
    }
  }
  return kOMDone;
}

OMStatus ViewClipboardWrite(ViewWriteFlavourMessage& m) {
  const std::vector<ObjectID> items = ItemsOf(m.count, m.items);
  switch (m.flavour) {
    case kPictFlavour: return WritePicture(items, m.stream);
    case kTextFlavour: return WriteText(items, m.stream);
    case 5:
    case 6: return WriteMetafile(items, m.stream, m.flavour);
    default: return kOtherFlavour;
  }
}

OMStatus ViewClipboardDraw(ViewDrawClipboardMessage& m) {
  const std::vector<ObjectID> items = ItemsOf(m.count, m.items);
  const Rect all = UnionOfExtents(items);
  if (all.left == kEmptyCoordinate) return kOMDone;
  Rect destination = all;
  OffsetRect(&destination, SInt16(m.rect.left + kClipboardInset - all.left),
             SInt16(m.rect.top + kClipboardInset - all.top));
  ItemMapping move;
  MappingInit(&move, &all, &destination);
  for (ObjectID item : items) {
    ItemMappingMessage map{};
    map.header.target = item;
    map.header.code = kItemMapByContainer;
    map.mapping = move;
    OMSendMessage(&map.header);
  }
  ResetPortToAppFont();
  BackColor(whiteColor);
  DrawItems(items);
  return kOMDone;
}

}  // extern "C"
