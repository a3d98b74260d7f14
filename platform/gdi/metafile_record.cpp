/*
** Recording Windows metafiles in memory. A recording DC keeps the records
** after the 18-byte header; CloseMetaFile writes the header (memory type,
** nine header words, version 0x0300, the size and longest record in words,
** the size of the object table) and the end record in front of and behind
** them. These bytes are stored in documents and exported, so each record
** keeps the standard layout: a 32-bit size in words, the function, then
** parameter words, all little-endian.
**
** Objects: a pen, brush or font is written (CreatePenIndirect,
** CreateBrushIndirect, CreateFontIndirect) the first time it is selected,
** into the lowest free slot of the table, and that slot is freed with a
** DeleteObject record when the program deletes the object.
*/
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gdi/gdi_internal.h"
#include "platform/little_endian.h"

namespace nbgdi {

namespace {

using namespace win32;

constexpr uint16_t kSelectObject = 0x012D, kDeleteObject = 0x01F0, kCreatePenIndirect = 0x02FA,
                   kCreateBrushIndirect = 0x02FC, kCreateFontIndirect = 0x02FB;
constexpr uint16_t kMemoryMetafile = 1, kHeaderWords = 9, kVersion = 0x0300;
constexpr uint32_t kRecordHeaderWords = 3;
constexpr size_t kHeaderBytes = 18;
constexpr size_t kMaxRecordingBytes = size_t(1) << 30;

std::vector<uint16_t> Words(const uint8_t* bytes, size_t count) {
  std::vector<uint16_t> words;
  for (size_t i = 0; i < count; i += 2) words.push_back(uint16_t(bytes[i] | (i + 1 < count ? bytes[i + 1] << 8 : 0)));
  return words;
}

std::vector<uint16_t> CreateParams(const GdiObject& o, uint16_t* function) {
  switch (o.kind) {
    case ObjKind::kPen:
      *function = kCreatePenIndirect;
      return {uint16_t(o.pen.lopnStyle), Word(o.pen.lopnWidth.x), 0, uint16_t(o.pen.lopnColor),
              uint16_t(o.pen.lopnColor >> 16)};
    case ObjKind::kBrush:
      *function = kCreateBrushIndirect;
      return {uint16_t(o.brush.lbStyle), uint16_t(o.brush.lbColor), uint16_t(o.brush.lbColor >> 16),
              uint16_t(o.brush.lbHatch)};
    case ObjKind::kFont: {
      *function = kCreateFontIndirect;
      const LOGFONTA& f = o.font;
      std::vector<uint16_t> params = {Word(f.lfHeight), Word(f.lfWidth), Word(f.lfEscapement), Word(f.lfOrientation),
                                      Word(f.lfWeight)};
      const uint8_t bytes[8] = {f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet,
                                f.lfOutPrecision, f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily};
      for (uint16_t w : Words(bytes, 8)) params.push_back(w);
      /* The face name with its terminator, padded to a whole word. */
      size_t n = strnlen(f.lfFaceName, LF_FACESIZE - 1) + 1;
      for (uint16_t w : Words(reinterpret_cast<const uint8_t*>(f.lfFaceName), n)) params.push_back(w);
      return params;
    }
    case ObjKind::kBitmap: break; /* only memory DCs take bitmaps, and they never record */
  }
  return {};
}

}  // namespace

void WmfRecord(HDC dc, uint16_t function, const std::vector<uint16_t>& params) {
  WmfRecord(dc, function, params.data(), params.size());
}

void WmfRecord(HDC dc, uint16_t function, std::initializer_list<uint16_t> params) {
  WmfRecord(dc, function, params.begin(), params.size());
}

void WmfRecord(HDC dc, uint16_t function, const uint16_t* params, size_t count) {
  WmfRecorder* rec = dc->recorder;
  if (rec == nullptr || rec->failed) return;
  uint32_t words = kRecordHeaderWords + uint32_t(count);
  if (rec->records.size() + words * 2 > kMaxRecordingBytes) {
    rec->failed = true;
    return;
  }
  try {
    nble::AppendU32(&rec->records, words);
    nble::AppendU16(&rec->records, function);
    for (size_t i = 0; i < count; ++i) nble::AppendU16(&rec->records, params[i]);
  } catch (const std::bad_alloc&) {
    rec->failed = true;
    return;
  }
  rec->maxRecordWords = std::max(rec->maxRecordWords, words);
}

void WmfSelect(HDC dc, GdiObject* obj) {
  WmfRecorder* rec = dc->recorder;
  if (rec == nullptr) return;
  auto at = std::find(rec->slots.begin(), rec->slots.end(), obj);
  if (at == rec->slots.end()) {
    at = std::find(rec->slots.begin(), rec->slots.end(), nullptr);
    if (at == rec->slots.end()) {
      rec->slots.push_back(nullptr);
      at = rec->slots.end() - 1;
    }
    *at = obj;
    uint16_t function = 0;
    std::vector<uint16_t> params = CreateParams(*obj, &function);
    WmfRecord(dc, function, params);
    rec->slotsUsed = std::max(rec->slotsUsed, rec->slots.size());
  }
  WmfRecord(dc, kSelectObject, {uint16_t(at - rec->slots.begin())});
}

void WmfForget(GdiObject* obj) {
  for (HDC dc : LiveDCs()) {
    WmfRecorder* rec = dc->recorder;
    if (rec == nullptr) continue;
    auto at = std::find(rec->slots.begin(), rec->slots.end(), obj);
    if (at == rec->slots.end()) continue;
    WmfRecord(dc, kDeleteObject, {uint16_t(at - rec->slots.begin())});
    *at = nullptr;
  }
  for (HDC dc : LiveDCs()) {
    if (dc->recorder == nullptr) continue;
    auto drop = [obj](DcState& s) {
      if (s.pen == obj) s.pen = nullptr;
      if (s.brush == obj) s.brush = nullptr;
      if (s.font == obj) s.font = nullptr;
    };
    drop(dc->s);
    for (DcState& s : dc->saved) drop(s);
  }
}

win32::UINT CopyBitsOut(const std::vector<uint8_t>& bits, win32::UINT bytes, void* buffer) {
  if (buffer == nullptr) return win32::UINT(bits.size());
  if (bytes < bits.size()) {
    SetLastErrorCode(win32::ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::memcpy(buffer, bits.data(), bits.size());
  return win32::UINT(bits.size());
}

/* The header for records of the given size. */
std::vector<uint8_t> WmfHeader(size_t recordBytes, uint16_t objects, uint32_t maxRecordWords) {
  std::vector<uint8_t> h;
  nble::AppendU16(&h, kMemoryMetafile);
  nble::AppendU16(&h, kHeaderWords);
  nble::AppendU16(&h, kVersion);
  nble::AppendU32(&h, uint32_t((kHeaderBytes + recordBytes) / 2));
  nble::AppendU16(&h, objects);
  nble::AppendU32(&h, maxRecordWords);
  nble::AppendU16(&h, 0);
  return h;
}

}  // namespace nbgdi

namespace win32 {

HDC CreateMetaFileA(LPCSTR fileName) {
  /* Disk metafiles are never asked for; refusing a name keeps callers from
     writing where the name points. */
  if (fileName != nullptr) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HDC dc = new (std::nothrow) HDC__;
  nbgdi::WmfRecorder* rec = new (std::nothrow) nbgdi::WmfRecorder;
  if (dc == nullptr || rec == nullptr) {
    delete dc;
    delete rec;
    nbgdi::SetLastErrorCode(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  dc->recorder = rec;
  /* Nothing is selected yet, so the first selection of each kind records. */
  nbgdi::LiveDCs().push_back(dc);
  return dc;
}

HMETAFILE CloseMetaFile(HDC dc) {
  if (!nbgdi::ValidDC(dc) || dc->recorder == nullptr) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  nbgdi::WmfRecord(dc, 0x0000, {});
  nbgdi::WmfRecorder* rec = dc->recorder;
  HMETAFILE mf = nullptr;
  if (!rec->failed && rec->slotsUsed <= UINT16_MAX) {
    mf = new (std::nothrow) HMETAFILE__;
    if (mf != nullptr) {
      try {
        mf->bits = nbgdi::WmfHeader(rec->records.size(), uint16_t(rec->slotsUsed), rec->maxRecordWords);
        mf->bits.insert(mf->bits.end(), rec->records.begin(), rec->records.end());
      } catch (const std::bad_alloc&) {
        delete mf;
        mf = nullptr;
      }
    }
  }
  if (mf == nullptr) nbgdi::SetLastErrorCode(ERROR_NOT_ENOUGH_MEMORY);
  DeleteDC(dc);
  return mf;
}

BOOL DeleteMetaFile(HMETAFILE mf) {
  if (mf == nullptr) return 0;
  delete mf;
  return 1;
}

HMETAFILE CopyMetaFileA(HMETAFILE mf, LPCSTR fileName) {
  if (mf == nullptr || fileName != nullptr) {
    nbgdi::SetLastErrorCode(mf == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return SetMetaFileBitsEx(UINT(mf->bits.size()), mf->bits.data());
}

UINT GetMetaFileBitsEx(HMETAFILE mf, UINT bytes, void* buffer) {
  if (mf == nullptr) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_HANDLE);
    return 0;
  }
  return nbgdi::CopyBitsOut(mf->bits, bytes, buffer);
}

HMETAFILE SetMetaFileBitsEx(UINT bytes, const BYTE* bits) {
  uint16_t objects;
  if (bits == nullptr || !nbgdi::WmfCheck(bits, bytes, &objects)) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_DATA);
    return nullptr;
  }
  HMETAFILE mf = new (std::nothrow) HMETAFILE__;
  if (mf == nullptr) {
    nbgdi::SetLastErrorCode(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  try {
    mf->bits.assign(bits, bits + bytes);
  } catch (const std::bad_alloc&) {
    delete mf;
    nbgdi::SetLastErrorCode(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return mf;
}

void GdiPlaceableHeader(int16_t width, int16_t height, uint16_t unitsPerInch, BYTE out[22]) {
  nble::PutU32(out, kPlaceableKey);
  nble::PutU16(out + 4, 0);
  nble::PutI16(out + 6, 0);
  nble::PutI16(out + 8, 0);
  nble::PutI16(out + 10, width);
  nble::PutI16(out + 12, height);
  nble::PutU16(out + 14, unitsPerInch);
  nble::PutU32(out + 16, 0);
  uint16_t sum = 0;
  for (int i = 0; i < 10; ++i) sum ^= nble::GetU16(out + 2 * i);
  nble::PutU16(out + 20, sum);
}

BOOL GdiReadPlaceableHeader(const BYTE* bits, UINT bytes, int16_t* width, int16_t* height) {
  if (bits == nullptr || bytes < kPlaceableHeaderBytes || nble::GetU32(bits) != kPlaceableKey) return 0;
  uint16_t sum = 0;
  for (int i = 0; i < 10; ++i) sum ^= nble::GetU16(bits + 2 * i);
  if (sum != nble::GetU16(bits + 20)) return 0;
  if (width) *width = int16_t(nble::GetI16(bits + 10) - nble::GetI16(bits + 6));
  if (height) *height = int16_t(nble::GetI16(bits + 12) - nble::GetI16(bits + 8));
  return 1;
}

}  // namespace win32
