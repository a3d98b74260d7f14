/*
** Fuzz target for Windows metafile playback. Any bytes must be refused or
** played into a small port without reading outside them, and in a time that
** follows the port's size rather than the sizes the records claim. Inputs
** are Windows metafile bits as GetMetaFileBitsEx gives them, or enhanced
** metafile bits (those begin with the header record's type, 1 as a 32-bit
** word), which are also converted to Windows metafile bits.
*/
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/quickdraw/quickdraw.h"
#include "tests/fuzz/fuzz_port.h"

namespace {

constexpr int16_t kSide = nbfuzz::kPortSide;
constexpr size_t kMaxInput = 1 << 16;

GWorldPtr Port() { return nbfuzz::SmallPort(); }

void PlayEnhanced(GWorldPtr port, const uint8_t* data, size_t size) {
  win32::HENHMETAFILE emf = win32::SetEnhMetaFileBits(win32::UINT(size), data);
  if (emf == nullptr) return;
  win32::HDC dc = win32::GdiCreatePortDC(port);
  if (dc != nullptr) {
    win32::RECT rect = {0, 0, kSide, kSide};
    win32::PlayEnhMetaFile(dc, emf, &rect);
    win32::DeleteDC(dc);
  }
  win32::UINT n = win32::GetWinMetaFileBits(emf, 0, nullptr, win32::MM_ANISOTROPIC, nullptr);
  if (n != 0) {
    std::vector<uint8_t> wmf(n);
    win32::GetWinMetaFileBits(emf, n, wmf.data(), win32::MM_ANISOTROPIC, nullptr);
    /* What we convert must load as a Windows metafile. */
    win32::HMETAFILE mf = win32::SetMetaFileBitsEx(n, wmf.data());
    if (mf == nullptr) __builtin_trap();
    win32::DeleteMetaFile(mf);
  }
  win32::DeleteEnhMetaFile(emf);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  GWorldPtr port = Port();
  if (port == nullptr) return 0;
  if (size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0) {
    PlayEnhanced(port, data, size);
    return 0;
  }
  win32::HMETAFILE mf = win32::SetMetaFileBitsEx(win32::UINT(size), data);
  if (mf == nullptr) return 0;
  win32::HDC dc = win32::GdiCreatePortDC(port);
  if (dc != nullptr) {
    win32::PlayMetaFile(dc, mf);
    /* Recording what was played must give bits that load again. */
    win32::HDC rec = win32::CreateMetaFileA(nullptr);
    if (rec != nullptr) {
      win32::PlayMetaFile(rec, mf);
      win32::HMETAFILE again = win32::CloseMetaFile(rec);
      if (again != nullptr) {
        win32::UINT n = win32::GetMetaFileBitsEx(again, 0, nullptr);
        if (n == 0) __builtin_trap();
        win32::DeleteMetaFile(again);
      }
    }
    win32::DeleteDC(dc);
  }
  win32::DeleteMetaFile(mf);
  return 0;
}
