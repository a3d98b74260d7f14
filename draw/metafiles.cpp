/*
** Metafile contexts, units and files. The items draw through QuickDraw,
** which the platform maps onto the current port's device context; recording
** swaps a metafile context in as that context, lets the items draw, swaps
** the old one back and closes the metafile.
**
** Units: metafile frames and extents are hundredths of a millimetre. On
** Win32s the program converts with a fixed 26 per pixel, elsewhere with the
** device's own size and resolution; every conversion rounds half away from
** zero. The ".wmf" placeable header gives its box in 1/96 inch (units per
** inch 96) converted from the picture's hundredths of a millimetre, so that
** the file has the same size whatever display wrote it.
*/
#include "view_items_metafiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "app_shell.h"
#include "om_flatten.h"
#include "platform/gdi/qd_bridge.h"
#include "platform/memory/memory.h"
#include "platform/scrap/scrap.h"
#include "platform/win32/system_calls.h"

using namespace win32;

namespace {

constexpr OSErr kBadSize = paramErr;
constexpr UInt16 kPlaceableUnitsPerInch = 96;
constexpr double kHimetricPerInch = 2540.0;

SInt16 gRecordingKind = kRecordingNothing;

/* Rounded half away from zero and held to what a 32-bit coordinate holds:
   a stored extent can be anything, and converting a double past that range
   is undefined. */
SInt32 RoundAway(double x) {
  const double r = x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
  if (!(r > double(INT32_MIN))) return INT32_MIN + 1;
  return r < double(INT32_MAX) ? SInt32(r) : INT32_MAX;
}

MetafileHolder* HolderOf(Handle h) {
  return h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(MetafileHolder))
             ? nullptr
             : reinterpret_cast<MetafileHolder*>(*h);
}

void DeviceValues(HDC dc, SInt32* resH, SInt32* resV, SInt32* sizeH, SInt32* sizeV) {
  *resH = GetDeviceCaps(dc, HORZRES);
  *resV = GetDeviceCaps(dc, VERTRES);
  *sizeH = GetDeviceCaps(dc, HORZSIZE);
  *sizeV = GetDeviceCaps(dc, VERTSIZE);
}

/* Sets the port's face to another and back, so that the port's font is
   selected into a context that was just swapped in. */
void ReapplyTextFace() {
  GrafPtr port = nullptr;
  GetPort(&port);
  if (port == nullptr) return;
  const int16_t face = port->txFace;
  TextFace(int16_t(face ^ 1));
  TextFace(face);
}

/* 1/96 inch from hundredths of a millimetre. */
int16_t PlaceableUnits(LONG himetric) {
  return int16_t(RoundAway(double(himetric) * kPlaceableUnitsPerInch / kHimetricPerInch));
}

OSErr WritePlaceableHeader(ObjectID stream, LONG width, LONG height) {
  BYTE header[kPlaceableHeaderBytes];
  GdiPlaceableHeader(PlaceableUnits(width), PlaceableUnits(height), kPlaceableUnitsPerInch, header);
  return DataStreamWrite(stream, header, kPlaceableHeaderBytes);
}

/* Asks for the size, fills a buffer of that size, asks again; a second
   answer that differs is a failure. */
template <typename Fill>
OSErr WriteBits(ObjectID stream, Fill fill) {
  const UINT size = fill(0u, nullptr);
  if (size == 0) return kBadSize;
  Handle buffer = NewHandle(Size(size));
  if (buffer == nullptr) return memFullErr;
  HLock(buffer);
  OSErr status = noErr;
  if (fill(size, reinterpret_cast<BYTE*>(*buffer)) != size) {
    status = OSErr(GetLastError());
    if (status == noErr) status = kBadSize;
  } else {
    status = DataStreamWrite(stream, *buffer, size);
  }
  HUnlock(buffer);
  DisposeHandle(buffer);
  return status;
}

}  // namespace

extern "C" {

HDC SwapMetafileDC(HDC dc, SInt16 kind) {
  gRecordingKind = kind;
  return ASI_SwaphDC(dc, kind);
}

Boolean IsRecordingMetafile(void) { return gRecordingKind != kRecordingNothing; }

Boolean IsRecordingWinMetafile(void) { return gRecordingKind == kRecordingWinMetafile; }

int MetafileSaveDC(HDC dc) { return SaveDC(dc); }

Boolean MetafileRestoreDC(HDC dc, int level) { return RestoreDC(dc, level) != 0; }

SInt32 MetafileKindConstant(SInt16 request) {
  const bool win32s = AppRunsOnWin32s();
  switch (request) {
    case 1: return win32s ? 6 : 5;
    case 2: return win32s ? 64 : 32;
    default: return 0;
  }
}

void ConvertRectFixedHimetric(SInt32 rect[4], SInt16 direction) {
  for (int i = 0; i < 4; ++i) {
    if (rect[i] == 0) continue;
    rect[i] = direction == kPixelsToHimetric ? RoundAway(double(rect[i]) * kFixedHimetricPerPixel)
                                             : RoundAway(double(rect[i]) / kFixedHimetricPerPixel);
  }
}

void ConvertRectToHimetric(SInt32 rect[4], SInt32 resH, SInt32 resV, SInt32 sizeH, SInt32 sizeV, SInt16 direction) {
  if (AppRunsOnWin32s() || resH == 0 || resV == 0 || sizeH == 0 || sizeV == 0) {
    ConvertRectFixedHimetric(rect, direction);
    return;
  }
  for (int i = 0; i < 4; ++i) {
    if (rect[i] == 0) continue;
    const bool horizontal = i == 0 || i == 2;
    const double res = horizontal ? resH : resV;
    const double size = (horizontal ? sizeH : sizeV) * 100.0;
    rect[i] = direction == kPixelsToHimetric ? RoundAway(size * rect[i] / res) : RoundAway(rect[i] * res / size);
  }
}

HDC CreateEnhMetafileDC(HDC reference, const Rect* r) {
  SInt32 frame[4] = {r->left, r->top, r->right, r->bottom};
  SInt32 resH, resV, sizeH, sizeV;
  DeviceValues(reference, &resH, &resV, &sizeH, &sizeV);
  ConvertRectToHimetric(frame, resH, resV, sizeH, sizeV, kPixelsToHimetric);
  const RECT himetric{frame[0], frame[1], frame[2], frame[3]};
  HDC dc = CreateEnhMetaFileA(reference, nullptr, &himetric, nullptr);
  if (dc != nullptr) ReapplyTextFace();
  return dc;
}

Handle CreateWinMetafileDC(HDC, const Rect* origin, HDC* context) {
  *context = nullptr;
  Handle holder = NewHandleClear(sizeof(MetafileHolder));
  if (holder == nullptr) return nullptr;
  GrafPtr port = nullptr;
  GetPort(&port);
  const Rect p = port == nullptr ? Rect{0, 0, 0, 0} : port->portRect;
  HDC dc = CreateMetaFileA(nullptr);
  if (dc == nullptr) {
    DisposeHandle(holder);
    return nullptr;
  }
  const SInt32 width = p.right - p.left;
  const SInt32 height = p.bottom - p.top;
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, width, height, nullptr);
  SetWindowOrgEx(dc, origin->left, origin->top, nullptr);
  SInt32 extents[4] = {width, height, 0, 0};
  ConvertRectFixedHimetric(extents, kPixelsToHimetric);
  MetafileHolder* h = HolderOf(holder);
  h->picture.mm = MM_ANISOTROPIC;
  h->picture.xExt = extents[0];
  h->picture.yExt = extents[1];
  h->recording = dc;
  ReapplyTextFace();
  *context = dc;
  return holder;
}

HENHMETAFILE CloseEnhMetafileDC(HDC dc) { return CloseEnhMetaFile(dc); }

Handle CloseWinMetafileDC(Handle holder) {
  MetafileHolder* h = HolderOf(holder);
  if (h != nullptr && h->recording != nullptr) {
    h->picture.hMF = CloseMetaFile(h->recording);
    h->recording = nullptr;
  }
  return holder;
}

void DeleteEnhMetafileHandle(HENHMETAFILE emf) {
  if (emf != nullptr) DeleteEnhMetaFile(emf);
}

Boolean DeleteWinMetafileHandle(Handle holder) {
  MetafileHolder* h = HolderOf(holder);
  if (h == nullptr) return false;
  const bool deleted = h->picture.hMF != nullptr && DeleteMetaFile(h->picture.hMF);
  DisposeHandle(holder);
  return deleted;
}

OSErr WriteEnhMetafileBits(ObjectID stream, HENHMETAFILE emf) {
  return WriteBits(stream, [emf](UINT bytes, BYTE* buffer) { return GetEnhMetaFileBits(emf, bytes, buffer); });
}

OSErr WriteEnhAsWinMetafile(ObjectID stream, HENHMETAFILE emf) {
  ENHMETAHEADER header{};
  if (GetEnhMetaFileHeader(emf, sizeof header, &header) < sizeof header) return kBadSize;
  /* The frame comes from the metafile's own header: its extent is taken in
     64 bits, so a hostile frame cannot overflow it. */
  const auto extent = [](LONG low, LONG high) {
    return LONG(std::clamp<SInt64>(SInt64(high) - low, -INT32_MAX, INT32_MAX));
  };
  OSErr status = WritePlaceableHeader(stream, extent(header.rclFrame.left, header.rclFrame.right),
                                      extent(header.rclFrame.top, header.rclFrame.bottom));
  if (status != noErr) return status;
  HDC reference = ASI_GetCurrentDC();
  return WriteBits(stream, [emf, reference](UINT bytes, BYTE* buffer) {
    return GetWinMetaFileBits(emf, bytes, buffer, MM_ANISOTROPIC, reference);
  });
}

OSErr WriteWinMetafileBits(ObjectID stream, Handle holder) {
  MetafileHolder* h = HolderOf(holder);
  if (h == nullptr || h->picture.hMF == nullptr) return kBadSize;
  const METAFILEPICT picture = h->picture;
  OSErr status = WritePlaceableHeader(stream, picture.xExt, picture.yExt);
  if (status != noErr) return status;
  const HMETAFILE mf = picture.hMF;
  return WriteBits(stream, [mf](UINT bytes, BYTE* buffer) { return GetMetaFileBitsEx(mf, bytes, buffer); });
}

OSErr GetClipboardEnhMetafile(HENHMETAFILE* emf) {
  *emf = nullptr;
  if (!OpenClipboard(nullptr)) return OSErr(GetLastError());
  Handle data = static_cast<Handle>(GetClipboardData(CF_ENHMETAFILE));
  HENHMETAFILE copy = data == nullptr ? nullptr : GdiEnhMetaFileFromClipboard(data);
  *emf = copy;
  const OSErr status = copy != nullptr ? OSErr(noErr) : OSErr(GetLastError());
  CloseClipboard();
  return status;
}

/* An x extent of 0 gives 100 by 100; a negative one (an aspect ratio only)
   is given the size of its absolute values, which keeps the aspect. */
OSErr GetClipboardMetafilePict(Handle* holder) {
  *holder = nullptr;
  if (!OpenClipboard(nullptr)) return OSErr(GetLastError());
  Handle data = static_cast<Handle>(GetClipboardData(CF_METAFILEPICT));
  if (data == nullptr) {
    const OSErr status = OSErr(GetLastError());
    CloseClipboard();
    return status;
  }
  Handle made = NewHandleClear(sizeof(MetafileHolder));
  if (made == nullptr) {
    CloseClipboard();
    return memFullErr;
  }
  METAFILEPICT picture{};
  HMETAFILE mf = GdiMetaFilePictFromClipboard(data, &picture);
  if (mf == nullptr) {
    DisposeHandle(made);
    const OSErr status = OSErr(GetLastError());
    CloseClipboard();
    return status;
  }
  if (picture.xExt == 0) {
    picture.xExt = picture.yExt = 100;
  } else if (picture.xExt < 0) {
    /* The most negative extent has no positive twin: held to the largest. */
    picture.xExt = picture.xExt == INT32_MIN ? INT32_MAX : -picture.xExt;
    picture.yExt = picture.yExt >= 0 ? picture.yExt : picture.yExt == INT32_MIN ? INT32_MAX : -picture.yExt;
  }
  picture.hMF = mf;
  HolderOf(made)->picture = picture;
  *holder = made;
  CloseClipboard();
  return noErr;
}

void PlayClipboardEnhMetafile(HENHMETAFILE emf, SInt16 offset) {
  bool opened = false;
  if (emf == nullptr) {
    if (!OpenClipboard(nullptr)) return;
    opened = true;
    Handle data = static_cast<Handle>(GetClipboardData(CF_ENHMETAFILE));
    emf = data == nullptr ? nullptr : GdiEnhMetaFileFromClipboard(data);
  }
  ENHMETAHEADER header{};
  HDC dc = ASI_GetCurrentDC();
  if (emf != nullptr && dc != nullptr && GetEnhMetaFileHeader(emf, sizeof header, &header) >= UINT(sizeof(ENHMETAHEADER))) {
    SInt32 r[4] = {header.rclFrame.left, header.rclFrame.top, header.rclFrame.right, header.rclFrame.bottom};
    SInt32 resH, resV, sizeH, sizeV;
    DeviceValues(dc, &resH, &resV, &sizeH, &sizeV);
    ConvertRectToHimetric(r, resH, resV, sizeH, sizeV, kHimetricToPixels);
    const RECT target{SInt16(r[0]), SInt16(r[1] + offset), SInt16(r[2]), SInt16(r[3] + offset)};
    SaveDC(dc);
    PlayEnhMetaFile(dc, emf, &target);
    RestoreDC(dc, -1);
  }
  if (opened) {
    if (emf != nullptr) DeleteEnhMetaFile(emf);
    CloseClipboard();
  }
}

void PlayClipboardMetafilePict(Handle holder, SInt16 offset) {
  bool opened = false;
  METAFILEPICT picture{};
  if (holder == nullptr) {
    if (!OpenClipboard(nullptr)) return;
    opened = true;
    Handle data = static_cast<Handle>(GetClipboardData(CF_METAFILEPICT));
    picture.hMF = data == nullptr ? nullptr : GdiMetaFilePictFromClipboard(data, &picture);
  } else if (MetafileHolder* h = HolderOf(holder)) {
    picture = h->picture;
  }
  HDC dc = ASI_GetCurrentDC();
  if (picture.hMF != nullptr && dc != nullptr) {
    SInt32 size[4] = {picture.xExt, picture.yExt, 0, 0};
    ConvertRectFixedHimetric(size, kHimetricToPixels);
    SaveDC(dc);
    SetMapMode(dc, picture.mm);
    SetWindowExtEx(dc, size[0], size[1], nullptr);
    SetViewportExtEx(dc, size[0], size[1], nullptr);
    SetViewportOrgEx(dc, 0, offset, nullptr);
    PlayMetaFile(dc, picture.hMF);
    RestoreDC(dc, -1);
  }
  if (opened) {
    if (picture.hMF != nullptr) DeleteMetaFile(picture.hMF);
    CloseClipboard();
  }
}

}  // extern "C"
