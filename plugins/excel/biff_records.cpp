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
#include <cstring>

#include "om_flatten.h"
#include "plugins/excel/excel.h"

namespace nbexcel {

namespace {

/* Large enough for the biggest record (a 4-byte header and 65,535 bytes)
   and for many small ones per stream read. */
constexpr size_t kWindowSize = 1 << 18;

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

bool IsCellRecord(UInt16 id) {
  switch (id) {
    case kNumber:
    case kRK:
    case kLabel:
    case kBoolErr:
    case kFormula3:
    case kFormula4: return true;
    default: return false;
  }
}

OMStatus OpenRecordInput(ObjectID stream, RecordInput* in) {
  in->stream = stream;
  in->filled = 0;
  in->at = 0;
  OMStatus status = ReturnStreamLength(stream, &in->length);
  if (status == kOMDone) status = ReturnStreamPosition(stream, &in->base);
  if (status != kOMDone) return status;
  try {
    in->window.resize(kWindowSize);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return kOMDone;
}

SInt32 InputPosition(const RecordInput& in) { return in.base + SInt32(in.at); }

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
  if (count > in->window.size()) return eofErr;
  /* Keep what is left at the front, then fill the rest from the stream. */
  const size_t left = in->filled - in->at;
  std::memmove(in->window.data(), in->window.data() + in->at, left);
  in->base += SInt32(in->at);
  in->at = 0;
  in->filled = left;
  const SInt32 end = in->base + SInt32(in->filled);
  const size_t room = in->window.size() - in->filled;
  const size_t wanted = size_t(std::max<SInt32>(0, in->length - end));
  const UInt32 ask = UInt32(std::min(room, wanted));
  if (ask > 0) {
    UInt32 got = 0;
    OMStatus status = DataStreamReadCount(in->stream, in->window.data() + in->filled, ask, &got);
    in->filled += std::min<UInt32>(got, ask);
    if (status != kOMDone && got < ask) return status;
  }
  if (in->filled < count) return eofErr;
  return kOMDone;
}

}  // namespace nbexcel
