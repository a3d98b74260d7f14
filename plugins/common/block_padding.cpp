/*
** Reserved bytes of stored blocks; see block_padding.h.
*/
#include "plugins/common/block_padding.h"

namespace nbplugin {

namespace {
// Moves reserved bytes through a fixed buffer in pieces of at most 32, so 70 bytes go as 32, 32
// and 6, and 0 bytes leave the stream untouched.
constexpr UInt32 kChunk = 32;
}

void WriteZeroBytes(BlockWriter& writer, UInt32 n) {
  static const UInt8 zero[kChunk] = {};
  while (n > 0) {
    const UInt32 k = n < kChunk ? n : kChunk;
    writer.Bytes(zero, k);
    n -= k;
  }
}

void SkipBytes(BlockReader& reader, UInt32 n) {
  UInt8 bytes[kChunk];
  while (n > 0) {
    const UInt32 k = n < kChunk ? n : kChunk;
    reader.Bytes(bytes, k);
    n -= k;
  }
}

}  // namespace nbplugin
