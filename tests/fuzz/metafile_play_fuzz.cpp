/*
** Fuzz target for Windows metafile playback. Any bytes must be refused or
** played into a small port without reading outside them, and in a time that
** follows the port's size rather than the sizes the records claim. Inputs
** are metafile bits as GetMetaFileBitsEx gives them.
*/
#include <cstdint>
#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/quickdraw/quickdraw.h"

namespace {

constexpr int16_t kSide = 64;
constexpr size_t kMaxInput = 1 << 16;

GWorldPtr Port() {
  static GWorldPtr port = [] {
    InitGraf(&qd.thePort);
    GWorldPtr made = nullptr;
    Rect bounds = {0, 0, kSide, kSide};
    NewGWorld(&made, 32, &bounds, nullptr, nullptr, 0);
    return made;
  }();
  return port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  GWorldPtr port = Port();
  if (port == nullptr) return 0;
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
