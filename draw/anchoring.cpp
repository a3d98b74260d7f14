/*
** Anchoring: an item (a note, a title, a legend) that keeps its place
** beside another object. The record says on which side of the anchor's
** rectangle the item sits, how far along that side (a proportion, measured
** clockwise) and how far across it; placing the item applies the record,
** computing the side reads it back from where the item now is.
**
** A side of zero length has no proportion along it: the record then stores
** 0 (the side's start) rather than the result of a division by zero.
*/
#include <cmath>
#include <cstring>

#include "draw/item_support.h"
#include "item_geometry.h"
#include "item_view_services.h"
#include "om_flatten.h"
#include "platform/little_endian.h"

namespace {

constexpr UInt32 kAnchorTag = 0x00010001;
constexpr SInt16 kAnchorDistanceLimit = 500;
constexpr UInt32 kReferenceOfSide[4] = {6, 7, 0, 3};

/* A point's position along and across a side of the anchor rect. */
void Measures(const Rect& a, UInt32 side, Point p, float* proportion, SInt16* distance) {
  int along = 0;
  int length = 0;
  int across = 0;
  switch (side) {
    case 0: along = p.h - a.left, length = a.right - a.left, across = p.v - a.top; break;
    case 1: along = p.v - a.top, length = a.bottom - a.top, across = p.h - a.right; break;
    case 2: along = p.h - a.right, length = a.left - a.right, across = p.v - a.bottom; break;
    case 3: along = p.v - a.bottom, length = a.top - a.bottom, across = p.h - a.left; break;
    default: break;
  }
  *proportion = length == 0 ? 0.0f : float(along) / float(length);
  *distance = SInt16(across);
}

/* x taken to the nearest integer, halves away from zero. */
int Nearest(double x) { return int(std::lround(x)); }

}  // namespace

extern "C" void AnchorComputeSide(ObjectID item, AnchorRecord* anchor) {
  if (item == 0 || anchor->anchoredTo == 0) return;
  const Rect e = nbdraw::AskRect(item, kItemGetExtent2);
  const Rect a = nbdraw::AskRect(anchor->anchoredTo, kItemAnchorRect);
  const int gaps[4] = {std::abs(a.top - e.bottom), std::abs(a.right - e.left), std::abs(a.bottom - e.top),
                       std::abs(a.left - e.right)};
  UInt32 side = 0;
  for (UInt32 s = 1; s < 4; ++s) {
    if (gaps[s] < gaps[side]) side = s;
  }
  anchor->side = side;
  anchor->reference = kReferenceOfSide[side];
  const Point p = RectReferencePoint(&e, SInt32(anchor->reference));
  Measures(a, side, p, &anchor->proportion, &anchor->distance);
}

extern "C" void AnchorPlaceItem(ObjectID item, const AnchorRecord* anchor) {
  if (item == 0 || anchor->anchoredTo == 0) return;
  const Rect e = nbdraw::AskRect(item, kItemGetExtent2);
  const Rect a = nbdraw::AskRect(anchor->anchoredTo, kItemAnchorRect);
  const Point p = RectReferencePoint(&e, SInt32(anchor->reference));
  const double prop = anchor->proportion;
  const int d = anchor->distance;
  int h = p.h;
  int v = p.v;
  switch (anchor->side) {
    case 0: h = a.left + Nearest(prop * (a.right - a.left)), v = a.top + d; break;
    case 1: h = a.right + d, v = a.top + Nearest(prop * (a.bottom - a.top)); break;
    case 2: h = a.right + Nearest(prop * (a.left - a.right)), v = a.bottom + d; break;
    case 3: h = a.left + d, v = a.bottom + Nearest(prop * (a.top - a.bottom)); break;
    default: break;
  }
  const SInt16 dh = SInt16(h - p.h);
  const SInt16 dv = SInt16(v - p.v);
  if (dh == 0 && dv == 0) return;
  ItemMapping move;
  const Rect page{0, 0, 500, 500};
  Rect moved = page;
  OffsetRect(&moved, dh, dv);
  MappingInit(&move, &page, &moved);
  nbdraw::SendMapping(item, kItemMapByUser, move, nullptr);
}

extern "C" Boolean AnchorValidate(const AnchorRecord* anchor) {
  if (anchor->anchoredTo != 0 && !OMValidObjectID(anchor->anchoredTo)) return false;
  if (!(anchor->proportion >= 0.0f && anchor->proportion <= 1.0f)) return false;
  return std::abs(int(anchor->distance)) < kAnchorDistanceLimit;
}

/* The item code's name for the same check. */
extern "C" Boolean AnchorRecordIsValid(const AnchorRecord* anchor) { return AnchorValidate(anchor); }

/* 30 bytes: tag, stored anchor id, side, proportion (f32 bits), reference
   point, distance, 8 zeros. The anchor is named through the transaction in
   an undo stream, so that Undo and Redo find it again; through the
   writer's document otherwise. */
extern "C" OMStatus AnchorRecordFlatten(ObjectID stream, ObjectID writer, const AnchorRecord* anchor) {
  UInt32 stored = 0;
  if (anchor->anchoredTo != 0) {
    OMStatus status = FlattenObjectId(ReferenceContext(writer, stream), writer, anchor->anchoredTo, &stored);
    if (status != kOMDone) return status;
  }
  UInt8 block[kAnchorBlockSize] = {};
  UInt32 bits = 0;
  std::memcpy(&bits, &anchor->proportion, sizeof bits);
  nble::PutU32(block, kAnchorTag);
  nble::PutU32(block + 4, stored);
  nble::PutU32(block + 8, anchor->side);
  nble::PutU32(block + 12, bits);
  nble::PutU32(block + 16, anchor->reference);
  nble::PutI16(block + 20, anchor->distance);
  return DataStreamWrite(stream, block, sizeof block);
}

extern "C" OMStatus AnchorRecordUnflatten(ObjectID stream, ObjectID object, AnchorRecord* anchor) {
  UInt8 block[kAnchorBlockSize];
  OMStatus status = DataStreamRead(stream, block, sizeof block);
  if (status != kOMDone) return status;
  if (nble::GetU32(block) != kAnchorTag) return kOMWrongRecordVersion;
  const UInt32 stored = nble::GetU32(block + 4);
  const UInt32 bits = nble::GetU32(block + 12);
  anchor->anchoredTo = stored == 0 ? 0 : UnflattenObjectId(ReferenceContext(object, stream), &stored);
  anchor->side = nble::GetU32(block + 8);
  std::memcpy(&anchor->proportion, &bits, sizeof bits);
  anchor->reference = nble::GetU32(block + 16);
  anchor->distance = nble::GetI16(block + 20);
  return kOMDone;
}

extern "C" OMStatus ViewItemAnchorTo(ObjectID item, ObjectID anchor) {
  return item == 0 ? kOMDone : nbdraw::SendPart(item, kItemAnchorTo, anchor);
}
