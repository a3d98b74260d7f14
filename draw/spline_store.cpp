/*
** The stored block of a spline's curve, written after its shape's block and
** read from the same place: a 20-byte header (tag, arrowheads, closed flag,
** reserved bytes, node count) and one 24-byte record per node, little-endian
** as every document record. Tangents are stored as they are, never
** recomputed, so a reopened spline has exactly the shape it was saved with.
**
** The reserved bytes are written as zeros so that equal curves store equal
** bytes; the reader ignores them. The node count is checked against the
** bytes at hand before any node is made.
*/
#include "om.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "view_text.h"

namespace {

constexpr Size kClosedAt = 8;
constexpr Size kCountAt = 18;

}  // namespace

extern "C" OSErr SplineBlockWrite(SplineCurveHandle curve, UInt32 arrowheads, Handle* block) {
  *block = nullptr;
  const SInt32 n = curve == nullptr ? 0 : CurveCountNodes(curve);
  if (n > 32767) return paramErr;
  Handle h = NewHandleClear(Size(kSplineBlockHeaderSize + kSplineNodeRecordSize * Size(n)));
  if (h == nullptr) return memFullErr;
  UInt8* b = reinterpret_cast<UInt8*>(*h);
  nble::PutU32(b, kSplineBlockTag);
  nble::PutU32(b + 4, arrowheads);
  b[kClosedAt] = curve != nullptr && (*curve)->closed ? 1 : 0;
  nble::PutI16(b + kCountAt, SInt16(n));
  UInt8* at = b + kSplineBlockHeaderSize;
  CurveForEachNode(
      curve,
      [](CurveNodeHandle node, void* data) {
        UInt8*& p = *static_cast<UInt8**>(data);
        const CurveNode& c = **node;
        const Fixed values[6] = {c.h, c.v, c.outAngle, c.inAngle, c.outScale, c.inScale};
        for (Fixed value : values) {
          nble::PutI32(p, value);
          p += 4;
        }
      },
      &at);
  *block = h;
  return noErr;
}

extern "C" OSErr SplineBlockRead(const UInt8* bytes, Size size, SInt16 penWidth, UInt32* arrowheads,
                                 SplineCurveHandle* curve, Size* used) {
  *curve = nullptr;
  if (used != nullptr) *used = 0;
  if (bytes == nullptr || size < Size(kSplineBlockHeaderSize)) return eofErr;
  if (nble::GetU32(bytes) != kSplineBlockTag) return OSErr(kOMWrongRecordVersion);
  const SInt16 n = nble::GetI16(bytes + kCountAt);
  if (n < 0) return paramErr;
  const Size need = Size(kSplineBlockHeaderSize + kSplineNodeRecordSize * Size(n));
  if (need > size) return paramErr;
  SplineCurveHandle made = NewCurve(penWidth);
  if (made == nullptr) return memFullErr;
  (*made)->closed = bytes[kClosedAt] != 0 ? 1 : 0;
  for (SInt16 i = 0; i < n; ++i) {
    const UInt8* p = bytes + kSplineBlockHeaderSize + kSplineNodeRecordSize * Size(i);
    const SplineNodeRecord r = {nble::GetI32(p),      nble::GetI32(p + 4),  nble::GetI32(p + 8),
                                nble::GetI32(p + 12), nble::GetI32(p + 16), nble::GetI32(p + 20)};
    CurveNodeHandle before = (*made)->last;
    CurveAppendNodeRecord(made, &r);
    if ((*made)->last == before) {
      DisposeCurveSegments(made);
      return memFullErr;
    }
  }
  if (arrowheads != nullptr) *arrowheads = nble::GetU32(bytes + 4);
  if (used != nullptr) *used = need;
  *curve = made;
  return noErr;
}
