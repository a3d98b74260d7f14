/*
** Fuzz target for picture playback. Any bytes must play into a small port
** without reading outside the picture, and within a time that follows the
** port's size rather than the sizes the picture claims. Inputs are stored
** pictures: the 10-byte header big-endian as in a file, converted to the
** native header a PicHandle holds in memory.
*/
#include <cstdint>
#include <cstring>

#include "platform/big_endian.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "tests/fuzz/fuzz_port.h"

namespace {

constexpr int16_t kSide = nbfuzz::kPortSide;
constexpr size_t kHeaderBytes = 10;
constexpr size_t kMaxInput = 1 << 16;

GWorldPtr Port() { return nbfuzz::SmallPort(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes || size > kMaxInput) return 0;
  GWorldPtr port = Port();
  if (port == nullptr) return 0;
  SetPort(port);
  Handle h = NewHandle(Size(size));
  if (h == nullptr) return 0;
  std::memcpy(*h, data, size);
  PicHandle pic = reinterpret_cast<PicHandle>(h);
  (**pic).picSize = nbbe::GetI16(data);
  (**pic).picFrame =
      Rect{nbbe::GetI16(data + 2), nbbe::GetI16(data + 4), nbbe::GetI16(data + 6), nbbe::GetI16(data + 8)};
  Rect frame = {0, 0, kSide, kSide};
  EraseRect(&frame);
  DrawPicture(pic, &frame);
  DisposeHandle(h);
  return 0;
}
