/*
** Checking and playing Windows metafiles. Bits from a document, a file or
** the clipboard are walked once before anything is kept: the header's type,
** length and version, then every record's size against the bytes left, up
** to the end record; anything else is refused. Playing then hands each
** record's parameter words to the same GDI calls a program would make, and
** every decoder checks that the record holds the words it reads, so a record
** whose size is short for its function is refused rather than read past.
**
** The handle table is the metafile's own: a create record fills the lowest
** free slot, select and delete records name a slot that must hold an object.
** Playing saves the DC's state first and restores it after, and deletes the
** objects the metafile made, so the caller's DC is left as it was.
*/
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gdi/gdi_internal.h"
#include "platform/little_endian.h"

namespace nbgdi {

namespace {

using namespace win32;

constexpr size_t kHeaderBytes = 18;
constexpr uint16_t kHeaderWords = 9;
constexpr uint32_t kRecordHeaderWords = 3;


/* The lowest free slot, or -1 when the table is full. */
int FreeSlot(HANDLETABLE* table, UINT objects) {
  for (UINT i = 0; i < objects; ++i)
    if (table->objectHandle[i] == nullptr) return int(i);
  return -1;
}

BOOL Keep(HANDLETABLE* table, UINT objects, HGDIOBJ made) {
  int slot = FreeSlot(table, objects);
  if (made == nullptr || slot < 0) {
    if (made) DeleteObject(made);
    return 0;
  }
  table->objectHandle[slot] = made;
  return 1;
}

HGDIOBJ Slot(HANDLETABLE* table, UINT objects, const RecordWords& a) {
  if (!a.Has(1) || a.U(0) >= objects) return nullptr;
  return table->objectHandle[a.U(0)];
}

/* A deleted object is first replaced in the DC by its stock counterpart. */
BOOL DeleteSlot(HDC dc, HANDLETABLE* table, UINT objects, const RecordWords& a) {
  HGDIOBJ obj = Slot(table, objects, a);
  if (obj == nullptr) return 0;
  GdiObject* o = ObjectOf(obj);
  int stock = o->kind == ObjKind::kPen ? BLACK_PEN : o->kind == ObjKind::kBrush ? WHITE_BRUSH : SYSTEM_FONT;
  if (dc->s.pen == o || dc->s.brush == o || dc->s.font == o) SelectObject(dc, GetStockObject(stock));
  table->objectHandle[a.U(0)] = nullptr;
  if (!DeleteObject(obj)) dc->orphans.push_back(obj);
  return 1;
}

BOOL CreateFont(HANDLETABLE* table, UINT objects, const RecordWords& a) {
  constexpr size_t kFixedWords = 9;
  if (!a.Has(kFixedWords)) return 0;
  LOGFONTA f{};
  f.lfHeight = a.I(0);
  f.lfWidth = a.I(1);
  f.lfEscapement = a.I(2);
  f.lfOrientation = a.I(3);
  f.lfWeight = a.I(4);
  const uint8_t* b = a.p + 10;
  f.lfItalic = b[0];
  f.lfUnderline = b[1];
  f.lfStrikeOut = b[2];
  f.lfCharSet = b[3];
  f.lfOutPrecision = b[4];
  f.lfClipPrecision = b[5];
  f.lfQuality = b[6];
  f.lfPitchAndFamily = b[7];
  size_t faceBytes = std::min<size_t>((a.n - kFixedWords) * 2, LF_FACESIZE - 1);
  std::memcpy(f.lfFaceName, a.p + 2 * kFixedWords, faceBytes);
  f.lfFaceName[faceBytes] = '\0';
  return Keep(table, objects, CreateFontIndirectA(&f));
}

BOOL Points(HDC dc, const RecordWords& a, bool closed) {
  if (!a.Has(1)) return 0;
  size_t count = a.U(0);
  if (count < 2 || !a.Has(1 + 2 * count)) return 0;
  std::vector<POINT> points(count);
  for (size_t i = 0; i < count; ++i) points[i] = {a.I(1 + 2 * i), a.I(2 + 2 * i)};
  return closed ? win32::Polygon(dc, points.data(), int(count)) : Polyline(dc, points.data(), int(count));
}

BOOL Text(HDC dc, const RecordWords& a) {
  if (!a.Has(1)) return 0;
  size_t count = a.U(0), textWords = (count + 1) / 2;
  if (!a.Has(1 + textWords + 2)) return 0;
  return TextOutA(dc, a.I(2 + textWords), a.I(1 + textWords), reinterpret_cast<const char*>(a.p + 2), int(count));
}

BOOL Play(HDC dc, HANDLETABLE* table, UINT objects, uint16_t function, const RecordWords& a) {
  switch (function) {
    case 0x001E: return SaveDC(dc) != 0;
    case 0x0127: return a.Has(1) && RestoreDC(dc, a.I(0));
    case 0x0102: return a.Has(1) && SetBkMode(dc, a.U(0)) != 0;
    case 0x0103: return a.Has(1) && SetMapMode(dc, a.U(0)) != 0;
    case 0x0104: return a.Has(1) && SetROP2(dc, a.U(0)) != 0;
    case 0x012E: return a.Has(1) && (SetTextAlign(dc, a.U(0)), true);
    case 0x0201: return a.Has(2) && (SetBkColor(dc, a.U32(0)), true);
    case 0x0209: return a.Has(2) && (SetTextColor(dc, a.U32(0)), true);
    case META_SETWINDOWORG: return a.Has(2) && SetWindowOrgEx(dc, a.I(1), a.I(0), nullptr);
    case META_SETWINDOWEXT: return a.Has(2) && SetWindowExtEx(dc, a.I(1), a.I(0), nullptr);
    case 0x020D: return a.Has(2) && SetViewportOrgEx(dc, a.I(1), a.I(0), nullptr);
    case 0x020E: return a.Has(2) && SetViewportExtEx(dc, a.I(1), a.I(0), nullptr);
    case 0x020F: return a.Has(2) && OffsetWindowOrgEx(dc, a.I(1), a.I(0), nullptr);
    case 0x0410: return a.Has(4) && ScaleWindowExtEx(dc, a.I(3), a.I(2), a.I(1), a.I(0), nullptr);
    case 0x0213: return a.Has(2) && LineTo(dc, a.I(1), a.I(0));
    case 0x0214: return a.Has(2) && MoveToEx(dc, a.I(1), a.I(0), nullptr);
    case 0x041B: return a.Has(4) && Rectangle(dc, a.I(3), a.I(2), a.I(1), a.I(0));
    case 0x0418: return a.Has(4) && Ellipse(dc, a.I(3), a.I(2), a.I(1), a.I(0));
    case 0x061C: return a.Has(6) && RoundRect(dc, a.I(5), a.I(4), a.I(3), a.I(2), a.I(1), a.I(0));
    case 0x0817:
      return a.Has(8) && Arc(dc, a.I(7), a.I(6), a.I(5), a.I(4), a.I(3), a.I(2), a.I(1), a.I(0));
    case 0x081A:
      return a.Has(8) && Pie(dc, a.I(7), a.I(6), a.I(5), a.I(4), a.I(3), a.I(2), a.I(1), a.I(0));
    case 0x0324: return Points(dc, a, true);
    case 0x0325: return Points(dc, a, false);
    case 0x0521: return Text(dc, a);
    case 0x012D: {
      /* A DC that had no object of the kind (a fresh recording) answers no
         previous one; the selection still took place. */
      HGDIOBJ obj = Slot(table, objects, a);
      if (obj == nullptr) return 0;
      if (SelectObject(dc, obj) != nullptr) return 1;
      const GdiObject* o = ObjectOf(obj);
      return dc->s.pen == o || dc->s.brush == o || dc->s.font == o || dc->bitmap == o;
    }
    case 0x01F0: return DeleteSlot(dc, table, objects, a);
    case 0x02FA: {
      if (!a.Has(5)) return 0;
      LOGPEN pen = {a.U(0), {a.I(1), 0}, a.U32(3)};
      return Keep(table, objects, CreatePenIndirect(&pen));
    }
    case 0x02FC: {
      if (!a.Has(4)) return 0;
      LOGBRUSH brush = {a.U(0), a.U32(1), a.U(3)};
      return Keep(table, objects, CreateBrushIndirect(&brush));
    }
    case 0x02FB: return CreateFont(table, objects, a);
    case META_SELECTPALETTE: return 1; /* every port shows direct colour */
    default: return 1;                 /* records the program never writes are passed over */
  }
}

/* Walks the checked records of `bits`, calling `each(function, record)` until
   it answers false or the end record. */
template <typename Each>
bool WalkRecords(const std::vector<uint8_t>& bits, Each each) {
  size_t at = kHeaderBytes;
  while (at + 6 <= bits.size()) {
    size_t bytes = size_t(nble::GetU32(bits.data() + at)) * 2;
    uint16_t function = nble::GetU16(bits.data() + at + 4);
    if (function == 0) return true;
    if (!each(function, bits.data() + at, bytes)) return false;
    at += bytes;
  }
  return true;
}

struct Table {
  std::vector<HGDIOBJ> slots;
  HANDLETABLE* Get() { return reinterpret_cast<HANDLETABLE*>(slots.data()); }
  ~Table() {
    for (HGDIOBJ obj : slots)
      if (obj) DeleteObject(obj);
  }
};

}  // namespace

bool WmfCheck(const uint8_t* bits, size_t bytes, uint16_t* objects) {
  if (bits == nullptr || bytes < kHeaderBytes) return false;
  uint16_t type = nble::GetU16(bits), headerWords = nble::GetU16(bits + 2), version = nble::GetU16(bits + 4);
  if ((type != 1 && type != 2) || headerWords != kHeaderWords || (version != 0x0100 && version != 0x0300))
    return false;
  *objects = nble::GetU16(bits + 10);
  size_t at = kHeaderBytes;
  while (bytes - at >= 6) {
    uint32_t words = nble::GetU32(bits + at);
    if (words < kRecordHeaderWords || words > (bytes - at) / 2) return false;
    if (nble::GetU16(bits + at + 4) == 0) return true;
    at += size_t(words) * 2;
  }
  return false;
}

}  // namespace nbgdi

namespace win32 {

BOOL PlayMetaFileRecord(HDC dc, HANDLETABLE* table, const METARECORD* record, UINT objects) {
  if (!nbgdi::ValidDC(dc) || record == nullptr || (table == nullptr && objects != 0) || record->rdSize < 3) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(record);
  nbgdi::RecordWords a = {raw + 6, size_t(record->rdSize) - 3};
  if (!nbgdi::Play(dc, table, objects, record->rdFunction, a)) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_DATA);
    return 0;
  }
  return 1;
}

BOOL EnumMetaFile(HDC dc, HMETAFILE mf, MFENUMPROC proc, LPARAM data) {
  if (!nbgdi::ValidDC(dc) || mf == nullptr || proc == nullptr) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return 0;
  }
  uint16_t objects = 0;
  if (!nbgdi::WmfCheck(mf->bits.data(), mf->bits.size(), &objects)) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_DATA);
    return 0;
  }
  nbgdi::Table table;
  std::vector<uint8_t> record;
  try {
    table.slots.assign(std::max<size_t>(objects, 1), nullptr);
  } catch (const std::bad_alloc&) {
    nbgdi::SetLastErrorCode(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  int saved = SaveDC(dc);
  /* The metafile's RestoreDC records reach only the states it saved, so the
     caller's state comes back whatever the records say. */
  size_t floor = dc->saveFloor;
  dc->saveFloor = size_t(saved);
  bool ok = nbgdi::WalkRecords(mf->bits, [&](uint16_t, const uint8_t* raw, size_t bytes) {
    /* The callback gets an aligned copy it may rewrite, never the stored bytes. */
    std::vector<uint32_t> aligned((bytes + 3) / 4);
    std::memcpy(aligned.data(), raw, bytes);
    METARECORD* rec = reinterpret_cast<METARECORD*>(aligned.data());
    return proc(dc, table.Get(), rec, objects, data) != 0;
  });
  dc->saveFloor = floor;
  RestoreDC(dc, saved);
  if (floor == 0) {
    for (HGDIOBJ obj : dc->orphans) DeleteObject(obj);
    dc->orphans.clear();
  }
  return ok;
}

BOOL PlayMetaFile(HDC dc, HMETAFILE mf) {
  return EnumMetaFile(
      dc, mf,
      [](HDC target, HANDLETABLE* table, METARECORD* record, int objects, LPARAM) {
        return int(PlayMetaFileRecord(target, table, record, UINT(objects)));
      },
      0);
}

}  // namespace win32
