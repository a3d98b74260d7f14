/*
** TMetafile (class 141): a view item showing an enhanced metafile (kind 1)
** or a Windows metafile in its holder (kind 2) scaled into its bounds. It
** enters a view as the picture of a table or graph that was copied, cut,
** duplicated or grouped, or as a pasted metafile; there is no tool for it
** and it has no pen or fill of its own.
**
** The record owns its content: deleting the item deletes the metafile, and
** a clone gets copies, so two items never share a metafile. Drawing never
** fails visibly: a Windows metafile drawn to the screen goes through an
** off-screen bitmap when it can and is played directly when it cannot, and
** while it is recorded into another metafile its records are rewritten so
** that its own window origin and extent fit the place it is drawn.
*/
#include <algorithm>
#include <cstring>

#include "app_shell.h"
#include "draw/metafile_item_internal.h"
#include "draw/shape_internal.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/gdi/qd_bridge.h"
#include "platform/memory/memory.h"
#include "window_transactions.h"

using namespace win32;

namespace nbmetafile {

UInt32 InitialKind() { return AppRunsOnWin32s() ? kMetafileItemWindows : kMetafileItemEnhanced; }

OMStatus WindowsErrorStatus() {
  const DWORD error = GetLastError();
  return error == 0 ? kBadMetafile : OMStatus(error);
}

void DeleteContent(MetafileItemRecord* r) {
  if (r == nullptr) return;
  DeleteEnhMetafileHandle(r->enhanced);
  r->enhanced = nullptr;
  Handle holder = r->holder;
  r->holder = nullptr;
  if (holder != nullptr) DeleteWinMetafileHandle(holder);
}

OMStatus AnswerTrue(ItemByteMessage& m) {
  m.value = 1;
  return kOMDone;
}

Handle CopyHolder(Handle holder, OMStatus* status) {
  *status = kOMDone;
  const MetafileHolder* source = nbdraw::RecordAs<MetafileHolder>(holder);
  if (source == nullptr) return nullptr;
  const METAFILEPICT picture = source->picture;
  Handle copy = NewHandleClear(sizeof(MetafileHolder));
  if (copy == nullptr) {
    *status = memFullErr;
    return nullptr;
  }
  HMETAFILE mf = nullptr;
  if (picture.hMF != nullptr) {
    mf = CopyMetaFileA(picture.hMF, nullptr);
    if (mf == nullptr) {
      *status = WindowsErrorStatus();
      DisposeHandle(copy);
      return nullptr;
    }
  }
  MetafileHolder* made = nbdraw::RecordAs<MetafileHolder>(copy);
  made->picture = picture;
  made->picture.hMF = mf;
  return copy;
}

}  // namespace nbmetafile

namespace {

using namespace nbmetafile;
using nbshape::kChangeKindEdit;

constexpr SInt16 kNaturalSizeName = 12;
constexpr OMStatus kHeaderUnreadable = 4;
constexpr UInt32 kWordsBeforeTwoParameters = 5;   /* size (2 words), function, 2 parameters */

void NoContent(Handle data) {
  MetafileItemRecord* r = MetafileOf(data);
  r->kind = InitialKind();
  r->enhanced = nullptr;
  r->holder = nullptr;
}

SInt16 Clamp16(SInt32 v) { return SInt16(std::clamp<SInt32>(v, -32767, 32767)); }

void DeviceValues(HDC dc, SInt32* resH, SInt32* resV, SInt32* sizeH, SInt32* sizeV) {
  *resH = GetDeviceCaps(dc, HORZRES);
  *resV = GetDeviceCaps(dc, VERTRES);
  *sizeH = GetDeviceCaps(dc, HORZSIZE);
  *sizeV = GetDeviceCaps(dc, VERTSIZE);
}

/* Width and height in hundredths of a millimetre to pixels of the current
   device context. */
Point HimetricToPixels(SInt32 width, SInt32 height) {
  SInt32 r[4] = {0, 0, width, height};
  SInt32 resH, resV, sizeH, sizeV;
  DeviceValues(ASI_GetCurrentDC(), &resH, &resV, &sizeH, &sizeV);
  ConvertRectToHimetric(r, resH, resV, sizeH, sizeV, kHimetricToPixels);
  return Point{Clamp16(r[3]), Clamp16(r[2])};
}

/* ---- Content and natural size ---- */

OMStatus SetContent(ItemHandleMessage& m) {
  if (MetafileOf(m.header.data) == nullptr) return nilHandleErr;
  if (OMImChanging(m.header.target, kChangeKindEdit) != kOMDone) return kOMDone;
  MetafileItemRecord* r = MetafileOf(m.header.data);
  const Size size = m.handle == nullptr || *m.handle == nullptr ? -1 : GetHandleSize(m.handle);
  if (size == Size(sizeof(MetafileHolder))) {
    DeleteContent(r);
    r->kind = kMetafileItemWindows;
    r->holder = m.handle;
  } else if (size == Size(sizeof(HENHMETAFILE)) && r->kind == kMetafileItemEnhanced) {
    HENHMETAFILE emf = nullptr;
    std::memcpy(&emf, *m.handle, sizeof emf);
    DeleteEnhMetafileHandle(r->enhanced);
    r->enhanced = emf;
  } else {
    return kOMNotHandled;
  }
  return MetafileItemFitToPicture(m.header.target);
}

OMStatus AnswerHolder(ItemHandleMessage& m) {
  MetafileItemRecord* r = MetafileOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  m.handle = nullptr;
  if (r->kind != kMetafileItemWindows) return kNotThatKind;
  m.handle = r->holder;
  return kOMDone;
}

OMStatus RestoreNaturalSize(OMMessage* message) {
  MetafileItemRecord* r = MetafileOf(message->data);
  if (r == nullptr) return nilHandleErr;
  const ObjectID view = r->shape.item.view;
  OMStatus status = OMImChanging(message->target, kChangeKindEdit);
  if (status != kOMDone) return status;
  const bool transaction = nbshape::BeginNamedWindowTransaction(view, kNaturalSizeName) == noErr;
  OMSendSimpleMsg(message->target, kItemInvalidate);
  MetafileItemFitToPicture(message->target);
  if (transaction) EndWindowTransaction(view);
  return kOMDone;
}

/* ---- Drawing ---- */

void DrawEnhanced(HDC dc, HENHMETAFILE emf, const Rect& b) {
  LONG left = b.left, top = b.top;
  XformXY(&left, &top);
  RECT target{left, top, left + (b.right - b.left), top + (b.bottom - b.top)};
  if (GetDrawEverythingSwitch()) {
    LONG right = b.right, bottom = b.bottom;
    XformXY(&right, &bottom);
    target.right = right;
    target.bottom = bottom;
  }
  MetafileSaveDC(dc);
  PlayEnhMetaFile(dc, emf, &target);
  MetafileRestoreDC(dc, -1);
}

/* Where a Windows metafile is played and the playback's first failure. */
struct RecordedPlayback {
  LONG left, top, width, height;
  DWORD error;
  WORD function;
};

int PlayRewrittenRecord(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data) {
  auto* s = reinterpret_cast<RecordedPlayback*>(data);
  const WORD function = record->rdFunction;
  if (function == META_SELECTPALETTE) return 1;
  BOOL ok = 0;
  if ((function == META_SETWINDOWORG || function == META_SETWINDOWEXT) &&
      record->rdSize >= kWordsBeforeTwoParameters) {
    /* Parameters are stored last first: y, then x. */
    SInt16 yx[2];
    std::memcpy(yx, record->rdParm, sizeof yx);
    const LONG y = yx[0], x = yx[1];
    if (function == META_SETWINDOWORG) {
      ok = OffsetWindowOrgEx(dc, x - s->left, y - s->top, nullptr);
    } else {
      ok = ScaleWindowExtEx(dc, x == 0 ? s->width : x, s->width, y == 0 ? s->height : y, s->height, nullptr);
    }
  } else {
    ok = PlayMetaFileRecord(dc, table, record, UINT(objects));
  }
  if (ok) return 1;
  s->error = GetLastError();
  s->function = function;
  return 0;
}

/* The screen area under the picture is copied into a bitmap, the picture
   played over it there and the result copied back, so the screen never
   shows the picture half drawn. False when any step failed. */
bool DrawOffScreen(HDC dc, const METAFILEPICT& picture, LONG left, LONG top, LONG w, LONG h) {
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = memory == nullptr ? nullptr : CreateCompatibleBitmap(dc, w, h);
  bool ok = bitmap != nullptr && SelectObject(memory, bitmap) != nullptr &&
            BitBlt(memory, 0, 0, w, h, dc, left, top, SRCCOPY);
  if (ok) {
    SaveDC(memory);
    SetMapMode(memory, MM_ANISOTROPIC);
    SetViewportOrgEx(memory, 0, 0, nullptr);
    SetViewportExtEx(memory, w, h, nullptr);
    SetWindowExtEx(memory, w, h, nullptr);
    ok = PlayMetaFile(memory, picture.hMF);
    RestoreDC(memory, -1);
    ok = ok && BitBlt(dc, left, top, w, h, memory, 0, 0, SRCCOPY);
  }
  if (memory != nullptr) DeleteDC(memory);
  if (bitmap != nullptr) DeleteObject(bitmap);
  return ok;
}

void DrawWindows(HDC dc, const METAFILEPICT& picture, const Rect& b) {
  const bool recording = IsRecordingMetafile();
  const bool everything = GetDrawEverythingSwitch();
  const LONG width = b.right - b.left, height = b.bottom - b.top;
  LONG left = b.left, top = b.top;
  XformXY(&left, &top);
  LONG w = width, h = height;
  if (everything && !recording) {
    LONG right = b.right, bottom = b.bottom;
    XformXY(&right, &bottom);
    w = right - left;
    h = bottom - top;
  }
  if (!recording && !everything && DrawOffScreen(dc, picture, left, top, w, h)) return;
  MetafileSaveDC(dc);
  if (!recording) {
    SetMapMode(dc, picture.mm);
    if (everything) SetWindowExtEx(dc, width, height, nullptr);
    SetViewportOrgEx(dc, left, top, nullptr);
    SetViewportExtEx(dc, w, h, nullptr);
    PlayMetaFile(dc, picture.hMF);
  } else if (w != 0 && h != 0) {
    SetMapMode(dc, picture.mm);
    RecordedPlayback state{left, top, w, h, 0, 0};
    EnumMetaFile(dc, picture.hMF, PlayRewrittenRecord, reinterpret_cast<LPARAM>(&state));
  }
  MetafileRestoreDC(dc, -1);
}

OMStatus Draw(OMMessage* message) {
  MetafileItemRecord* r = MetafileOf(message->data);
  if (r == nullptr) return nilHandleErr;
  HDC dc = ASI_GetCurrentDC();
  if (dc == nullptr) return kOMDone;
  const Rect b = r->shape.item.bounds;
  if (r->kind == kMetafileItemEnhanced && r->enhanced != nullptr) {
    DrawEnhanced(dc, r->enhanced, b);
  } else if (r->kind == kMetafileItemWindows) {
    const MetafileHolder* holder = nbdraw::RecordAs<MetafileHolder>(r->holder);
    if (holder != nullptr && holder->picture.hMF != nullptr) DrawWindows(dc, holder->picture, b);
  }
  return kOMDone;
}

/* ---- Clone ---- */

/* The copy gets its own metafile; the parents then give it the item's
   common clone rules (its owner becomes the page composite). */
OMStatus Clone(OMCloneMessage& m) {
  MetafileItemRecord* source = MetafileOf(m.header.data);
  if (source == nullptr) return nilHandleErr;
  const bool made = m.newData == nullptr;
  Handle copy = m.newData;
  if (made) {
    OSErr err = NiceHandToHand(m.header.data, &copy);
    if (err != noErr) return err;
  }
  source = MetafileOf(m.header.data);
  MetafileItemRecord* target = MetafileOf(copy);
  if (target == nullptr) return nilHandleErr;
  target->kind = source->kind;
  target->enhanced = nullptr;
  target->holder = nullptr;
  OMStatus status = kOMDone;
  if (source->kind == kMetafileItemWindows) {
    Handle holder = CopyHolder(source->holder, &status);
    MetafileOf(copy)->holder = holder;
  } else if (source->kind == kMetafileItemEnhanced) {
    if (source->enhanced != nullptr) {
      HENHMETAFILE emf = CopyEnhMetaFileA(source->enhanced, nullptr);
      if (emf == nullptr) status = WindowsErrorStatus();
      MetafileOf(copy)->enhanced = emf;
    }
  } else {
    status = kNotThatKind;
  }
  if (status == kOMDone) {
    m.newData = copy;
    status = OMInheritMessage(&m.header);
  }
  if (status != kOMDone) {
    DeleteContent(MetafileOf(copy));
    if (made) {
      DisposeHandle(copy);
      m.newData = nullptr;
    }
  }
  return status;
}

OMStatus Dispose(OMMessage* message) {
  DeleteContent(MetafileOf(message->data));
  return OMInheritMessage(message);
}

}  // namespace

extern "C" OMStatus MetafileItemFitToPicture(ObjectID item) {
  Handle data = OMGetObjectData(item);
  MetafileItemRecord* r = MetafileOf(data);
  if (r == nullptr) return nilHandleErr;
  Point natural{0, 0};
  bool known = false;
  if (r->kind == kMetafileItemWindows) {
    if (const MetafileHolder* holder = nbdraw::RecordAs<MetafileHolder>(r->holder)) {
      natural = HimetricToPixels(holder->picture.xExt, holder->picture.yExt);
      known = true;
    }
  } else if (r->kind == kMetafileItemEnhanced) {
    ENHMETAHEADER header{};
    if (r->enhanced == nullptr || GetEnhMetaFileHeader(r->enhanced, sizeof header, &header) < kEnhMetaHeaderBytes) {
      return kHeaderUnreadable;
    }
    natural = HimetricToPixels(FrameExtent(header.rclFrame.left, header.rclFrame.right),
                               FrameExtent(header.rclFrame.top, header.rclFrame.bottom));
    known = true;
  } else {
    return kOMNotHandled;
  }
  r = MetafileOf(data);
  const Rect b = r->shape.item.bounds;
  const Rect fitted{b.top, b.left, Clamp16(SInt32(b.top) + natural.v), Clamp16(SInt32(b.left) + natural.h)};
  if (known && !EqualRect(&fitted, &b) && OMImChanging(item, kChangeKindEdit) == kOMDone) {
    r = MetafileOf(data);
    r->shape.item.bounds = fitted;
    r->shape.item.extentValid = 0;
  }
  const OMStatus computed = OMSendSimpleMsg(item, kItemComputeExtent);
  const OMStatus invalidated = OMSendSimpleMsg(item, kItemInvalidate);
  if (MetafileOf(data)->kind == kMetafileItemWindows) return kOMDone;
  return computed != kOMDone ? computed : invalidated;
}

extern "C" OMStatus TMetafile(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMValidate:
    case kOMClassAcknowledge:
    case kItemCreateByDrag:
    case kItemSetStyle: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return nbshape::CreateOrInitialise(message, sizeof(MetafileItemRecord), NoContent);
    case kOMClone: return Clone(OMArgs<OMCloneMessage>(message));
    case kOMDispose: return Dispose(message);
    case kOMFlatten: return MetafileFlatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return MetafileUnflatten(OMArgs<UnflattenMessage>(message));
    case kItemSetContent: return SetContent(OMArgs<ItemHandleMessage>(message));
    case kItemGetPicture: return AnswerHolder(OMArgs<ItemHandleMessage>(message));
    case kItemHasSettings: return AnswerTrue(OMArgs<ItemByteMessage>(message));
    case kItemGetStyle: return nbdraw::AnswerNoStyle(OMArgs<ItemStyleMessage>(message));
    case kItemDraw: return Draw(message);
    case kItemOptionsAgain: return RestoreNaturalSize(message);
    default: return OMInheritMessage(message);
  }
}
