/*
** What the GDI modules share: the device context and object records, the
** logical-to-device mapping, and the metafile recorder hooks every call on a
** recording DC goes through.
*/
#ifndef NB_PLATFORM_GDI_INTERNAL_H
#define NB_PLATFORM_GDI_INTERNAL_H

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/gdi/gdi.h"

namespace nbgdi {

enum class ObjKind { kPen, kBrush, kFont, kBitmap };

struct GdiObject {
  ObjKind kind;
  bool stock;
  win32::LOGPEN pen;
  win32::LOGBRUSH brush;
  win32::LOGFONTA font;
  /* A bitmap's pixels: an off-screen 32-bit world at origin (0, 0). */
  GrafPtr world = nullptr;
};

GdiObject* ObjectOf(win32::HGDIOBJ obj);
win32::HGDIOBJ HandleOf(GdiObject* obj);

struct DcState {
  int mapMode = win32::MM_TEXT;
  win32::POINT windowOrg = {0, 0};
  win32::SIZE windowExt = {1, 1};
  win32::POINT viewportOrg = {0, 0};
  win32::SIZE viewportExt = {1, 1};
  int bkMode = win32::OPAQUE;
  win32::COLORREF bkColor = win32::RGB(255, 255, 255);
  win32::COLORREF textColor = 0;
  int rop2 = win32::R2_COPYPEN;
  win32::UINT textAlign = 0;
  win32::POINT position = {0, 0};
  GdiObject* pen = nullptr;
  GdiObject* brush = nullptr;
  GdiObject* font = nullptr;
  /* Applied after the mapping: where an enhanced metafile being played puts
     its picture frame (device = outer * mapped + outerOffset). */
  double outerScaleX = 1, outerScaleY = 1, outerX = 0, outerY = 0;
  /* A recording DC playing an enhanced metafile into itself: what the
     picture draws is recorded already placed (its own mapping and the
     outer transform applied, in the recording's logical units), and its
     mapping calls change only this state, so the recording needs no
     transform its players could not keep. */
  bool flattening = false;
};

/* A memory metafile being recorded: the records after the header, the
   longest record in words, and which object sits in each slot of the
   metafile's object table (null for a free slot). */
struct WmfRecorder {
  std::vector<uint8_t> records;
  uint32_t maxRecordWords = 0;
  std::vector<GdiObject*> slots;
  size_t slotsUsed = 0;
  bool failed = false;
  bool enhanced = false;   /* closed by CloseEnhMetaFile */
  win32::RECT frame = {};  /* hundredths of a millimetre, enhanced only */
};

}  // namespace nbgdi

namespace win32 {

struct HDC__ {
  GrafPtr port = nullptr;              /* drawing target, or null */
  nbgdi::WmfRecorder* recorder = nullptr; /* recording target, or null */
  nbgdi::DcState s;
  std::vector<nbgdi::DcState> saved;
  /* While a metafile plays, the saved states below its own that its
     RestoreDC records may not reach. */
  size_t saveFloor = 0;
  /* Objects a playing metafile deleted while one of its saved states still
     held them; freed once playing has given the caller's state back. */
  std::vector<HGDIOBJ> orphans;
  /* A memory DC draws into the world of the bitmap selected into it. */
  bool memory = false;
  nbgdi::GdiObject* bitmap = nullptr;
};

struct HMETAFILE__ {
  std::vector<uint8_t> bits;
};

struct HENHMETAFILE__ {
  std::vector<uint8_t> bits;
};

}  // namespace win32

namespace nbgdi {

bool ValidDC(win32::HDC dc);
/* Every DC not yet deleted, so that objects and recorders can find who holds them. */
std::vector<win32::HDC>& LiveDCs();
/* Whether a port DC has the object selected, now or in a saved state. A
   recording DC only writes its selections, so the object may go while
   selected there, as programs recording metafiles expect. */
bool ObjectInUse(const GdiObject* obj);
/* The 1 x 1 bitmap every memory DC starts with (null when out of memory). */
GdiObject* StockBitmap();
/* Selects a bitmap into a memory DC; answers the previous one, or null. */
win32::HGDIOBJ SelectBitmap(win32::HDC dc, GdiObject* bitmap);
void DisposeBitmap(GdiObject* bitmap);
void SetLastErrorCode(win32::DWORD code);
/* Logical to device coordinates of a DC. */
win32::POINT ToDevice(const DcState& s, win32::LONG x, win32::LONG y);
/* Where a recording DC writes a logical point: the point itself, or, while
   it flattens a nested picture, the point placed in its own logical units. */
win32::POINT RecordedPoint(win32::HDC dc, win32::LONG x, win32::LONG y);
/* A logical pen width in device units (at least 1). */
int32_t PenWidth(const DcState& s);

/* Recording: one record of `function` with the given parameter words. */
void WmfRecord(win32::HDC dc, uint16_t function, const std::vector<uint16_t>& params);
/* The short records' form: their few words are not copied into a vector
   first, so drawing without a recorder allocates nothing. */
void WmfRecord(win32::HDC dc, uint16_t function, std::initializer_list<uint16_t> params);
void WmfRecord(win32::HDC dc, uint16_t function, const uint16_t* params, size_t count);
/* Makes sure the object sits in the metafile's table and selects it there. */
void WmfSelect(win32::HDC dc, GdiObject* obj);
/* An object is going away: every recording that holds it frees its slot. */
void WmfForget(GdiObject* obj);
uint16_t Word(win32::LONG v); /* a coordinate clamped into a record word */
/* One 8 x 8 cell of a hatch style (0-5), bit 1 the hatch colour. */
const Pattern& HatchPattern(int hatch);

/* One metafile record's parameter words, read only within its size. */
struct RecordWords {
  const uint8_t* p;
  size_t n;
  bool Has(size_t k) const { return n >= k; }
  int16_t I(size_t i) const { return int16_t(uint16_t(p[2 * i] | (p[2 * i + 1] << 8))); }
  uint16_t U(size_t i) const { return uint16_t(p[2 * i] | (p[2 * i + 1] << 8)); }
  uint32_t U32(size_t i) const { return uint32_t(U(i)) | (uint32_t(U(i + 1)) << 16); }
};

/* Copies bits out as the Get...Bits calls do: the size with a nil buffer,
   0 when the buffer is too small. */
win32::UINT CopyBitsOut(const std::vector<uint8_t>& bits, win32::UINT bytes, void* buffer);

/* Metafile bits checked end to end: false when any size is wrong. */
bool WmfCheck(const uint8_t* bits, size_t bytes, uint16_t* objects);
/* The header of memory metafile bits whose records take `recordBytes`. */
std::vector<uint8_t> WmfHeader(size_t recordBytes, uint16_t objects, uint32_t maxRecordWords);
/* Each character's advance in the font, in the same units TextOutA draws. */
std::vector<int32_t> CharAdvances(const win32::LOGFONTA& font, const char* text, int count);

}  // namespace nbgdi

#endif
