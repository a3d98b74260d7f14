/*
** The clipboard conversion callback: the Scrap Manager speaks in scrap
** types ('TEXT', 'PICT', 'MTFL' and the metafile picture, 6), the system
** clipboard in Windows formats, and this callback translates between them.
** It also hears the program's activation changes and sets the event loop's
** sleep time from them.
**
** Text crosses with its line ends changed: CR LF becomes CR on the way in,
** a lone CR becomes CR LF on the way out. The export buffer is sized from
** the number of line ends to add, so text of any length reaches the system
** clipboard; when the buffer cannot be had the export fails with a hint to
** the user, and nothing is left on the clipboard from it.
**
** Every failing path frees what it made: a metafile or a handle the
** clipboard did not take is disposed before the callback answers.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "hints.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/qd_bridge.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/big_endian.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/scrap/scrap.h"
#include "platform/text/charsets.h"
#include "platform/win32/session.h"
#include "shell/shell_internal.h"

namespace nbshell {
namespace {

constexpr ResType kTextType = 'TEXT';
constexpr ResType kPictType = 'PICT';
constexpr ResType kMetafileType = 'MTFL';
constexpr ResType kMetafilePictType = 6;
constexpr SInt32 kConvertPiece = 16384;
constexpr size_t kPictHeaderBytes = 10;
constexpr size_t kBitmapInfoBytes = 40;
constexpr SInt32 kAnisotropic = 8;
constexpr SInt32 kHimetricPerInch = 2540;
constexpr SInt32 kPointsPerInch = 72;
constexpr SInt32 kPixelsPerInch = 96;
constexpr UInt32 kBackgroundSleep = 120;
constexpr SInt16 kBackgroundSystemValue = 6;
constexpr intptr_t kBackgroundValue = 64;
constexpr SInt16 kExportTexts = 611;
constexpr SInt16 kTextExportFailed = 3;
constexpr UInt8 kCR = 13;
constexpr UInt8 kLF = 10;

void* (*gMakeProcInstance)(void*, void*) = nullptr;
void (*gFreeProcInstance)(void*) = nullptr;
win32::UINT gMacPictFormat = 0;

bool IsTextFormat(win32::UINT format) {
  return format == win32::CF_TEXT || format == win32::CF_OEMTEXT || format == win32::CF_DSPTEXT;
}

void FailureHint(SInt16 item) {
  Str255 text;
  GetIndString(text, kExportTexts, item);
  if (text[0] > 0) DisplayAlertHint(text[0], text + 1);
}

/* Windows text to Mac text: converted in pieces, every LF dropped, ended at
   the text's terminator. */
bool ImportText(Handle source, Handle dest, SInt32* length) {
  const SInt32 stored = SInt32(GetHandleSize(source));
  if (dest == nullptr) {
    *length = stored;
    return true;
  }
  const char* bytes = *source;
  SInt32 size = 0;
  while (size < stored && bytes[size] != 0) ++size;
  SetHandleSize(dest, size);
  if (MemError() != noErr) return false;
  for (SInt32 at = 0; at < size; at += kConvertPiece) {
    const SInt32 piece = std::min(kConvertPiece, size - at);
    ASI_AnsiToMacBuf(*source + at, *dest + at, piece, 1);
  }
  SInt32 kept = 0;
  for (SInt32 i = 0; i < size; ++i)
    if (UInt8((*dest)[i]) != kLF) (*dest)[kept++] = (*dest)[i];
  SetHandleSize(dest, kept);
  *length = kept;
  return true;
}

/* A picture handle in the porting layer's Windows-picture form: a 10-byte
   header (size, then the frame 0, 0, height, width) and the whole DIB. */
bool ImportDib(Handle source, Handle dest, SInt32* length) {
  const size_t size = size_t(GetHandleSize(source));
  if (size < kBitmapInfoBytes) return false;
  *length = SInt32(size + kPictHeaderBytes);
  if (dest == nullptr) return true;
  const auto* dib = reinterpret_cast<const UInt8*>(*source);
  const SInt32 width = SInt32(nble::GetU32(dib + 4));
  const SInt32 height = SInt32(nble::GetU32(dib + 8));
  SetHandleSize(dest, *length);
  if (MemError() != noErr) return false;
  auto* out = reinterpret_cast<UInt8*>(*dest);
  std::memset(out, 0, kPictHeaderBytes);
  nbbe::PutU16(out, UInt16(*length));
  nbbe::PutU16(out + 6, UInt16(height < 0 ? -height : height));
  nbbe::PutU16(out + 8, UInt16(width));
  std::memcpy(out + kPictHeaderBytes, *source, size);
  HSetCBit(dest);
  return true;
}

SInt32 Import(win32::UINT format, Handle dest, ResType type, SInt32* length) {
  Handle data = static_cast<Handle>(win32::GetClipboardData(format));
  bool ok = false;
  if (IsTextFormat(format)) {
    ok = data != nullptr && ImportText(data, dest, length) && type == kTextType;
  } else if (format == win32::CF_DIB) {
    ok = data != nullptr && ImportDib(data, dest, length) && type == kPictType;
  } else if (format == win32::CF_METAFILEPICT || format == win32::CF_ENHMETAFILE) {
    if (type == kMetafileType && data != nullptr) {
      *length = SInt32(GetHandleSize(data));
      ok = *length > 0;
    }
  }
  if (!ok) *length = noTypeErr;
  return ok ? 1 : 0;
}

/* Mac text to Windows text: a lone CR gains an LF. The buffer holds the
   text, one byte per LF added and the terminating zero. */
SInt32 ExportText(const void* source, SInt32 length) {
  const auto* text = static_cast<const UInt8*>(source);
  size_t added = 0;
  for (SInt32 i = 0; i < length; ++i)
    if (text[i] == kCR && (i + 1 >= length || text[i + 1] != kLF)) ++added;
  Handle converted = NewHandle(length);
  Handle out = NewHandle(Size(size_t(length) + added + 1));
  if (converted == nullptr || out == nullptr) {
    if (converted != nullptr) DisposeHandle(converted);
    if (out != nullptr) DisposeHandle(out);
    FailureHint(kTextExportFailed);
    return 0;
  }
  ASI_MacToAnsiBuf(static_cast<const char*>(source), *converted, length, 1);
  size_t at = 0;
  for (SInt32 i = 0; i < length; ++i) {
    (*out)[at++] = (*converted)[i];
    if (text[i] == kCR && (i + 1 >= length || text[i + 1] != kLF)) (*out)[at++] = char(kLF);
  }
  (*out)[at] = 0;
  DisposeHandle(converted);
  return win32::SetClipboardData(win32::CF_TEXT, out) != nullptr ? 1 : 0;
}

/* A picture drawn into a new enhanced metafile, its frame in hundredths of
   a millimetre from the picture's points. */
win32::HENHMETAFILE RenderPicture(const void* source, SInt32 length) {
  const auto* bytes = static_cast<const UInt8*>(source);
  const SInt16 top = SInt16(nbbe::GetU16(bytes + 2));
  const SInt16 left = SInt16(nbbe::GetU16(bytes + 4));
  const SInt16 bottom = SInt16(nbbe::GetU16(bytes + 6));
  const SInt16 right = SInt16(nbbe::GetU16(bytes + 8));
  const SInt32 w = right - left;
  const SInt32 h = bottom - top;
  GrafPtr port = nullptr;
  GetPort(&port);
  if (port == nullptr) return nullptr;
  const win32::RECT frame = {0, 0, w * kHimetricPerInch / kPointsPerInch, h * kHimetricPerInch / kPointsPerInch};
  win32::HDC reference = win32::ASI_GetCurrentDC();
  win32::HDC dc = win32::CreateEnhMetaFileA(reference, nullptr, &frame, nullptr);
  if (dc == nullptr) return nullptr;
  Handle copy = nullptr;
  if (PtrToHand(source, &copy, length) == noErr) {
    const Rect saveClip = (**port->clipRgn).rgnBBox;
    Rect open = {0, 0, (**port->visRgn).rgnBBox.bottom, (**port->visRgn).rgnBBox.right};
    ClipRect(&open);
    win32::HDC before = win32::ASI_SwaphDC(dc, win32::kSwapEmf);
    const Rect target = {0, 0, SInt16(h), SInt16(w)};
    DrawPicture(reinterpret_cast<PicHandle>(copy), &target);
    win32::ASI_SwaphDC(before, win32::kSwapNone);
    ClipRect(&saveClip);
    DisposeHandle(copy);
  }
  return win32::CloseEnhMetaFile(dc);
}

bool PutEnhMetafile(win32::HENHMETAFILE emf) {
  Handle data = win32::GdiEnhMetaFileToClipboard(emf);
  return data != nullptr && win32::SetClipboardData(win32::CF_ENHMETAFILE, data) != nullptr;
}

SInt32 ExportPicture(const void* source, SInt32 length) {
  if (length < SInt32(kPictHeaderBytes)) return 0;
  if (gMacPictFormat == 0) gMacPictFormat = win32::RegisterClipboardFormatA("Mac-PICT");
  Handle bytes = NewHandle(length - SInt32(kPictHeaderBytes));
  if (bytes == nullptr) return 0;
  std::memcpy(*bytes, static_cast<const char*>(source) + kPictHeaderBytes, size_t(length) - kPictHeaderBytes);
  const bool macPict = win32::SetClipboardData(gMacPictFormat, bytes) != nullptr;
  win32::HENHMETAFILE emf = RenderPicture(source, length);
  const bool rendered = emf != nullptr && PutEnhMetafile(emf);
  if (emf != nullptr) win32::DeleteEnhMetaFile(emf);
  return macPict && rendered ? 1 : 0;
}

SInt32 ExportEnhMetafile(const void* source) {
  win32::HENHMETAFILE emf = nullptr;
  std::memcpy(&emf, source, sizeof emf);
  if (emf == nullptr) return 0;
  bool put = false;
  win32::ENHMETAHEADER header{};
  const win32::UINT bits = win32::GetWinMetaFileBits(emf, 0, nullptr, kAnisotropic, win32::ASI_GetCurrentDC());
  if (bits > 0 && win32::GetEnhMetaFileHeader(emf, sizeof header, &header) > 0) {
    std::vector<win32::BYTE> buffer(bits);
    win32::GetWinMetaFileBits(emf, bits, buffer.data(), kAnisotropic, win32::ASI_GetCurrentDC());
    win32::HMETAFILE wmf = win32::SetMetaFileBitsEx(bits, buffer.data());
    if (wmf != nullptr) {
      const SInt32 width = win32::GdiHimetricToPixels(header.rclFrame.right - header.rclFrame.left);
      const SInt32 height = win32::GdiHimetricToPixels(header.rclFrame.bottom - header.rclFrame.top);
      win32::METAFILEPICT picture{kAnisotropic, width * kHimetricPerInch / kPixelsPerInch,
                                  height * kHimetricPerInch / kPixelsPerInch, wmf};
      Handle data = win32::GdiMetaFilePictToClipboard(&picture);
      put = data != nullptr && win32::SetClipboardData(win32::CF_METAFILEPICT, data) != nullptr;
      win32::DeleteMetaFile(wmf);
    }
  }
  win32::HENHMETAFILE copy = win32::CopyEnhMetaFileA(emf, nullptr);
  if (copy != nullptr) {
    put = PutEnhMetafile(copy) || put;
    win32::DeleteEnhMetaFile(copy);
  }
  return put ? 1 : 0;
}

SInt32 ExportMetafilePicture(const void* source) {
  const win32::METAFILEPICT* record = nullptr;
  std::memcpy(&record, source, sizeof record);
  if (record == nullptr || record->hMF == nullptr) return 0;
  win32::HMETAFILE copy = win32::CopyMetaFileA(record->hMF, nullptr);
  if (copy == nullptr) return 0;
  win32::METAFILEPICT picture{kAnisotropic, record->xExt, record->yExt, copy};
  Handle data = win32::GdiMetaFilePictToClipboard(&picture);
  const bool put = data != nullptr && win32::SetClipboardData(win32::CF_METAFILEPICT, data) != nullptr;
  win32::DeleteMetaFile(copy);
  return put ? 1 : 0;
}

SInt32 Export(ResType type, const void* source, SInt32 length) {
  if (source == nullptr || length < 0) return 0;
  switch (type) {
    case kTextType: return ExportText(source, length);
    case kPictType: return ExportPicture(source, length);
    case kMetafileType: return ExportEnhMetafile(source);
    case kMetafilePictType: return ExportMetafilePicture(source);
    default: return 0;
  }
}

/* The size a format would have as a scrap item, into the scrap record. */
SInt32 Information(win32::UINT format) {
  Handle data = static_cast<Handle>(win32::GetClipboardData(format));
  SInt32 size = 0;
  if (IsTextFormat(format) || format == win32::CF_METAFILEPICT || format == win32::CF_ENHMETAFILE) {
    if (data == nullptr) return 1;
    size = SInt32(GetHandleSize(data));
  } else if (format == win32::CF_DIB) {
    if (data == nullptr) return 1;
    size = SInt32(GetHandleSize(data) + kPictHeaderBytes);
  } else {
    return 0;
  }
  ScrapStuff* scrap = InfoScrap();
  if (scrap == nullptr) return 1;
  scrap->scrapSize = size;
  ++scrap->scrapCount;
  scrap->scrapHandle = reinterpret_cast<Handle>(1);
  scrap->scrapState = 1;
  return 1;
}

}  // namespace

SInt32 ClipboardConvert(UInt16 operation, win32::UINT format, win32::HDC, Handle dest, ResType type,
                        const void* source, SInt32* length) {
  switch (operation) {
    case kScrapImport: return Import(format, dest, type, length);
    case kScrapExport: return Export(type, source, length != nullptr ? *length : 0);
    case kScrapInfo: return Information(format);
    case kScrapDeactivated:
      Globals().sleepTime = kBackgroundSleep;
      ASI_SystemValue(kSystemValueSet, kBackgroundSystemValue, kBackgroundValue);
      return 0;
    case kScrapActivated:
      Globals().sleepTime = 0;
      ASI_SystemValue(kSystemValueSet, kBackgroundSystemValue, 0);
      return 0;
    default: return 0;
  }
}

void* MakeProcInstanceHook(void* proc, void*) { return proc; }
void FreeProcInstanceHook(void*) {}

void InstallProcInstanceHooks() {
  gMakeProcInstance = MakeProcInstanceHook;
  gFreeProcInstance = FreeProcInstanceHook;
}

void ClearProcInstanceHooks() {
  if (gMakeProcInstance != nullptr) gMakeProcInstance = nullptr;
  if (gFreeProcInstance != nullptr) gFreeProcInstance = nullptr;
}

}  // namespace nbshell
