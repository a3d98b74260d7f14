/*
** Stand-in data-stream writes: message 1179 to the stream with the count
** and the buffer; id lists mapped one by one to stored ids first.
*/
#include "pending/data_streams.h"

#include <vector>

namespace {
constexpr SInt32 kStreamWrite = 1179;
struct StreamWriteMessage {
  OMMessage header;
  UInt32 count;
  const void* buffer;
};
}  // namespace

extern "C" {

OMStatus DataStreamWrite(ObjectID stream, const void* buffer, UInt32 count) {
  StreamWriteMessage m{};
  m.header.target = stream;
  m.header.code = kStreamWrite;
  m.count = count;
  m.buffer = buffer;
  return OMSendMessage(&m.header);
}

OMStatus FlattenIdArray(ObjectID writer, UInt32 n, const ObjectID* ids,
                                              ObjectID stream) {
  if (ids == nullptr) return nilHandleErr;
  std::vector<UInt32> stored(n, 0);
  for (UInt32 i = 0; i < n; ++i) FlattenObjectId(stream, writer, ids[i], &stored[i]);
  return DataStreamWrite(stream, stored.data(), UInt32(n * sizeof(UInt32)));
}

}  // extern "C"
