/*
** The record frame of a worksheet: RK numbers, and the window through which
** the reader takes records from the worksheet's stream.
**
** The window holds whole records: before a record's body is looked at, all
** of its bytes are brought into the window, so every field a reader takes
** is checked against the record's body length alone, and a record cut off
** by the end of the file is reported (eofErr) rather than read beyond. The
** stream's own position always equals `base + filled`; seeking inside the
** window moves nothing in the stream.
*/
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "om_flatten.h"
#include "om_streams.h"
#include "plugins/excel/excel.h"

namespace excel {

namespace {

/* The smallest window: large enough for the biggest record (a 4-byte
   header and 65,535 bytes) and for many small ones per stream read. */
constexpr size_t kSmallestWindow = 1 << 18;
/* The window of a larger worksheet: each stream read hands over a
   megabyte, and the records are parsed while the window is still in the
   processor's cache. A window the size of the file was tried: the first
   touch of its pages cost more than reading the file twice. */
constexpr size_t kLargestWindow = size_t(1) << 20;

}  // namespace

double DecodeRK(UInt32 rk) {
  double x = 0;
  if ((rk & 0x2) != 0) {
    /* The upper 30 bits, the sign kept. */
    x = double(SInt32(rk) >> 2);
  } else {
    const UInt64 bits = UInt64(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&x, &bits, sizeof x);
  }
  if ((rk & 0x1) != 0) x /= 100;
  return x;
}

RecordInput::~RecordInput() { std::free(window); }

OMStatus OpenRecordInput(ObjectID stream, RecordInput* in) {
  in->stream = stream;
  in->filled = 0;
  in->at = 0;
  OMStatus status = ReturnStreamLength(stream, &in->length);
  if (status == kOMDone) status = ReturnStreamPosition(stream, &in->base);
  if (status != kOMDone) return status;
  /* Nobody reads the sum of a worksheet's stream; summing would pass over
     every byte once more. */
  StreamStopChecksum(stream);
  const size_t rest = size_t(std::max<SInt32>(0, in->length - in->base));
  const size_t wanted = std::max(kSmallestWindow, std::min(rest, kLargestWindow));
  std::free(in->window);
  in->window = static_cast<UInt8*>(std::malloc(wanted));
  in->size = wanted;
  if (in->window == nullptr) {
    in->size = 0;
    return memFullErr;
  }
  return kOMDone;
}

OMStatus SeekInput(RecordInput* in, SInt32 position) {
  if (position >= in->base && position <= in->base + SInt32(in->filled)) {
    in->at = size_t(position - in->base);
    return kOMDone;
  }
  OMStatus status = PositionStream(in->stream, position);
  if (status != kOMDone) return status;
  in->base = position;
  in->filled = 0;
  in->at = 0;
  return kOMDone;
}

OMStatus NeedBytes(RecordInput* in, size_t count) {
  if (in->filled - in->at >= count) return kOMDone;
  if (count > in->size) return eofErr;
  /* Keep what is left at the front, then fill the rest from the stream. */
  const size_t left = in->filled - in->at;
  std::memmove(in->window, in->window + in->at, left);
  in->base += SInt32(in->at);
  in->at = 0;
  in->filled = left;
  const SInt32 end = in->base + SInt32(in->filled);
  const size_t room = in->size - in->filled;
  const size_t wanted = size_t(std::max<SInt32>(0, in->length - end));
  const UInt32 ask = UInt32(std::min(room, wanted));
  if (ask > 0) {
    UInt32 got = 0;
    OMStatus status = DataStreamReadCount(in->stream, in->window + in->filled, ask, &got);
    in->filled += std::min<UInt32>(got, ask);
    if (status != kOMDone && got < ask) return status;
  }
  if (in->filled < count) return eofErr;
  return kOMDone;
}

}  // namespace excel
