/*
** The axes' stored blocks, little-endian like every document record, each
** written after its parent's block and read in the same order:
**   axis 84 bytes: tag 0, graph (stored id) 4, label font 8, face 10,
**     size 12, colour 14, alignment 20, angle 22, angle changed 24,
**     start 26 and end 30 (v, h), end inset 34, drag offset 36, label side
**     40, line colour 44, width 50, pattern 54, framed 56, spare 57, label
**     gap 58, pixel offset 60 and scale 64 (singles), 16 zeros;
**   numeric 64 bytes: tag, major ticks 4 (colour, width, pattern,
**     placement, length), minor ticks 22, grid 40, minor count 44, minor
**     locked 46, upper/lower locked 47/48, upper/lower parameter locked
**     49/50, include zero 51, alternate form 52, label skip 54, 8 zeros;
**   integer 42 bytes: tag, scale 4, log base 8, data min 12, max 16,
**     upper 20, lower 24, major width 28, 10 zeros;
**   data row 16 bytes: tag, show ticks 4, user set 5, whole pixels 6;
**   real 46 bytes: tag, flavour 4, digits 6, scale 8, log base 12, data
**     min 16, max 20, lower 24, upper 28, step 32, step locked 36.
** Documents written by earlier runs rely on these layouts.
**
** Each reader takes its whole block before it changes a field, so a short
** stream or a wrong tag (807) leaves the record as the parents' readers
** left it; a handle the reader allocated itself is disposed again when any
** step fails. A handle given by the caller must be large enough for the
** class's records, or the read is refused.
*/
#include <bit>
#include <cstring>

#include "graph/axis_internal.h"
#include "graph/innard_internal.h"
#include "platform/little_endian.h"
#include "view_set.h"

namespace nbaxis {

namespace {

void PutF32(UInt8* p, float x) { nble::PutU32(p, std::bit_cast<UInt32>(x)); }
float GetF32(const UInt8* p) { return std::bit_cast<float>(nble::GetU32(p)); }

void PutColor(UInt8* p, const RGBColor& c) {
  nble::PutU16(p, c.red);
  nble::PutU16(p + 2, c.green);
  nble::PutU16(p + 4, c.blue);
}
RGBColor GetColor(const UInt8* p) { return RGBColor{nble::GetU16(p), nble::GetU16(p + 2), nble::GetU16(p + 4)}; }

void PutPoint(UInt8* p, Point pt) {
  nble::PutI16(p, pt.v);
  nble::PutI16(p + 2, pt.h);
}
Point GetPoint(const UInt8* p) { return Point{nble::GetI16(p), nble::GetI16(p + 2)}; }

OMStatus Write(FlattenMessage& m, UInt8* block, UInt32 size) {
  nble::PutU32(block, kAxisBlockTag);
  return DataStreamWrite(m.stream, block, size);
}

/* Reads a whole block and checks its tag. */
OMStatus ReadBlock(ObjectID stream, UInt8* block, UInt32 size) {
  UInt32 got = 0;
  OMStatus status = DataStreamReadCount(stream, block, size, &got);
  if (status == kOMDone && got != size) status = eofErr;
  if (status == kOMDone && nble::GetU32(block) != kAxisBlockTag) status = kOMWrongRecordVersion;
  return status;
}

/* The frame every reader shares: allocate when given no handle, refuse a
   handle too small for the class, let the parents read, read the block,
   take the fields, and undo the allocation on failure. */
template <typename Data, typename Take>
OMStatus Unflatten(UnflattenMessage& m, UInt32 size, Take take) {
  bool made = false;
  if (m.data == nullptr) {
    m.data = NewHandleClear(Size(sizeof(Data)));
    if (m.data == nullptr) return memFullErr;
    made = true;
  } else if (As<Data>(m.data) == nullptr) {
    return nilHandleErr;
  }
  OMStatus status = OMInheritMessage(&m.header);
  UInt8 block[kAxisBlockSize] = {};
  if (status == kOMDone) status = ReadBlock(m.stream, block, size);
  if (status == kOMDone) status = take(*As<Data>(m.data), block);
  if (status != kOMDone && made) {
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

template <typename Data, typename Fill>
OMStatus Flatten(FlattenMessage& m, UInt32 size, Fill fill) {
  const ObjectID self = m.header.target;
  if (As<Data>(m.header.data) == nullptr) return nilHandleErr;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  const Data* d = As<Data>(OMGetObjectData(self));
  if (d == nullptr) return nilHandleErr;
  const Data copy = *d;
  UInt8 block[kAxisBlockSize] = {};
  status = fill(copy, block);
  return status == kOMDone ? Write(m, block, size) : status;
}

void PutTicks(UInt8* p, const AxisTickAttributes& t) {
  PutColor(p, t.pen.color);
  nble::PutI32(p + 6, t.pen.width);
  nble::PutI16(p + 10, t.pen.pattern);
  nble::PutI32(p + 12, t.placement);
  nble::PutI16(p + 16, t.length);
}

AxisTickAttributes GetTicks(const UInt8* p) {
  AxisTickAttributes t{};
  t.pen.color = GetColor(p);
  t.pen.width = nble::GetI32(p + 6);
  t.pen.pattern = nble::GetI16(p + 10);
  t.placement = nble::GetI32(p + 12);
  t.length = nble::GetI16(p + 16);
  return t;
}

}  // namespace

OMStatus FlattenAxis(FlattenMessage& m) {
  const ObjectID self = m.header.target;
  return Flatten<AxisData>(m, kAxisBlockSize, [&](const AxisData& d, UInt8* b) {
    const AxisRecord& a = d.axis;
    UInt32 graph = 0;
    const OMStatus status = nbinnard::StoredId(self, m.stream, a.axGraph, &graph);
    if (status != kOMDone) return status;
    nble::PutU32(b + 4, graph);
    FlattenFont(m.fontTable, a.axValueStyle.font);
    nble::PutI16(b + 8, a.axValueStyle.font);
    b[10] = a.axValueStyle.face;
    nble::PutI16(b + 12, a.axValueStyle.size);
    PutColor(b + 14, a.axValueStyle.color);
    nble::PutI16(b + 20, a.axValueStyle.alignment);
    nble::PutI16(b + 22, a.axValueStyle.angle);
    b[24] = a.axAngleChanged;
    PutPoint(b + 26, a.axStart);
    PutPoint(b + 30, a.axEnd);
    nble::PutI16(b + 34, a.axEndInset);
    PutPoint(b + 36, a.axDragOffset);
    nble::PutI32(b + 40, a.axLabelSide);
    PutColor(b + 44, a.axLine.color);
    nble::PutI32(b + 50, a.axLine.width);
    nble::PutI16(b + 54, a.axLine.pattern);
    b[56] = a.axFramed;
    nble::PutI16(b + 58, a.axLabelGap);
    PutF32(b + 60, float(a.axPixelOffset));
    PutF32(b + 64, float(a.axPixelScale));
    return kOMDone;
  });
}

OMStatus UnflattenAxis(UnflattenMessage& m) {
  const ObjectID self = m.header.target;
  const OMStatus status = Unflatten<AxisData>(m, kAxisBlockSize, [&](AxisData& d, const UInt8* b) {
    const ObjectID graph = nbinnard::LiveId(self, m.stream, nble::GetU32(b + 4));
    AxisRecord& a = As<AxisData>(m.data)->axis;
    (void)d;
    a.axGraph = graph;
    a.axValueStyle.font = UnflattenFont(m.fontTable, nble::GetI16(b + 8));
    a.axValueStyle.face = b[10];
    a.axValueStyle.size = nble::GetI16(b + 12);
    a.axValueStyle.color = GetColor(b + 14);
    a.axValueStyle.alignment = nble::GetI16(b + 20);
    a.axValueStyle.angle = nble::GetI16(b + 22);
    a.axAngleChanged = b[24];
    a.axStart = GetPoint(b + 26);
    a.axEnd = GetPoint(b + 30);
    a.axEndInset = nble::GetI16(b + 34);
    a.axDragOffset = GetPoint(b + 36);
    a.axLabelSide = nble::GetI32(b + 40);
    a.axLine.color = GetColor(b + 44);
    a.axLine.width = nble::GetI32(b + 50);
    a.axLine.pattern = nble::GetI16(b + 54);
    a.axFramed = b[56];
    a.axLabelGap = nble::GetI16(b + 58);
    a.axPixelOffset = GetF32(b + 60);
    a.axPixelScale = GetF32(b + 64);
    return kOMDone;
  });
  if (status == kOMDone && m.mode == 1) {
    const AxisData* d = AxisOf(m.data);
    if (d != nullptr && d->axis.axGraph != 0 && OMObjectIsReallyHere(d->axis.axGraph))
      InvalItemInterior(d->axis.axGraph);
  }
  return status;
}

OMStatus FlattenNumeric(FlattenMessage& m) {
  return Flatten<NumericAxisData>(m, kNumericAxisBlockSize, [](const NumericAxisData& d, UInt8* b) {
    const NumericAxisRecord& n = d.numeric;
    PutTicks(b + 4, n.numMajorTicks);
    PutTicks(b + 22, n.numMinorTicks);
    nble::PutI32(b + 40, n.numGridPlacement);
    nble::PutI16(b + 44, n.numNumMinorPerMajor);
    b[46] = n.numMinorLocked;
    b[47] = n.numUpperLocked;
    b[48] = n.numLowerLocked;
    b[49] = n.numUpperParamLocked;
    b[50] = n.numLowerParamLocked;
    b[51] = n.numIncludeZero;
    b[52] = n.numAltNumberForm;
    nble::PutI16(b + 54, n.numLabelSkip);
    return kOMDone;
  });
}

OMStatus UnflattenNumeric(UnflattenMessage& m) {
  const UInt32 kind = m.mode;
  return Unflatten<NumericAxisData>(m, kNumericAxisBlockSize, [&](NumericAxisData&, const UInt8* b) {
    NumericAxisRecord& n = As<NumericAxisData>(m.data)->numeric;
    n.numMajorTicks = GetTicks(b + 4);
    n.numMinorTicks = GetTicks(b + 22);
    n.numGridPlacement = nble::GetI32(b + 40);
    n.numNumMinorPerMajor = nble::GetI16(b + 44);
    n.numMinorLocked = b[46];
    n.numUpperLocked = b[47];
    n.numLowerLocked = b[48];
    n.numUpperParamLocked = b[49];
    n.numLowerParamLocked = b[50];
    n.numIncludeZero = b[51];
    n.numAltNumberForm = b[52];
    n.numLabelSkip = nble::GetI16(b + 54);
    /* A document read (kind 0) keeps the user's lock over a parameter's. */
    if (kind == 0) {
      if (n.numUpperLocked) n.numUpperParamLocked = 0;
      if (n.numLowerLocked) n.numLowerParamLocked = 0;
    }
    return kOMDone;
  });
}

OMStatus FlattenInteger(FlattenMessage& m) {
  return Flatten<IntegerAxisData>(m, kIntegerAxisBlockSize, [](const IntegerAxisData& d, UInt8* b) {
    const IntegerAxisRecord& r = d.integer;
    nble::PutI32(b + 4, r.iaScale);
    PutF32(b + 8, r.iaLogBase);
    nble::PutI32(b + 12, r.iaDataMin);
    nble::PutI32(b + 16, r.iaDataMax);
    nble::PutI32(b + 20, r.iaUpper);
    nble::PutI32(b + 24, r.iaLower);
    nble::PutI32(b + 28, r.iaMajorWidth);
    return kOMDone;
  });
}

OMStatus UnflattenInteger(UnflattenMessage& m) {
  return Unflatten<IntegerAxisData>(m, kIntegerAxisBlockSize, [&](IntegerAxisData&, const UInt8* b) {
    IntegerAxisRecord& r = As<IntegerAxisData>(m.data)->integer;
    r.iaScale = nble::GetI32(b + 4);
    r.iaLogBase = GetF32(b + 8);
    r.iaDataMin = nble::GetI32(b + 12);
    r.iaDataMax = nble::GetI32(b + 16);
    r.iaUpper = nble::GetI32(b + 20);
    r.iaLower = nble::GetI32(b + 24);
    r.iaMajorWidth = nble::GetI32(b + 28);
    return kOMDone;
  });
}

OMStatus FlattenDataRow(FlattenMessage& m) {
  return Flatten<DataRowAxisData>(m, kDataRowAxisBlockSize, [](const DataRowAxisData& d, UInt8* b) {
    b[4] = d.dataRow.drShowTicksAndValues;
    b[5] = d.dataRow.drUserSet;
    b[6] = d.dataRow.drWholePixels;
    return kOMDone;
  });
}

OMStatus UnflattenDataRow(UnflattenMessage& m) {
  return Unflatten<DataRowAxisData>(m, kDataRowAxisBlockSize, [&](DataRowAxisData&, const UInt8* b) {
    DataRowAxisRecord& r = As<DataRowAxisData>(m.data)->dataRow;
    r.drShowTicksAndValues = b[4];
    r.drUserSet = b[5];
    r.drWholePixels = b[6];
    return kOMDone;
  });
}

OMStatus FlattenReal(FlattenMessage& m) {
  return Flatten<RealAxisData>(m, kRealAxisBlockSize, [](const RealAxisData& d, UInt8* b) {
    const RealAxisRecord& r = d.real;
    nble::PutI16(b + 4, r.raLabelFlavor);
    nble::PutI16(b + 6, r.raLabelDigits);
    nble::PutI32(b + 8, r.raScale);
    PutF32(b + 12, r.raLogBase);
    PutF32(b + 16, r.raDataMin);
    PutF32(b + 20, r.raDataMax);
    PutF32(b + 24, r.raLower);
    PutF32(b + 28, r.raUpper);
    PutF32(b + 32, r.raMajorStep);
    b[36] = r.raStepLocked;
    return kOMDone;
  });
}

OMStatus UnflattenReal(UnflattenMessage& m) {
  return Unflatten<RealAxisData>(m, kRealAxisBlockSize, [&](RealAxisData&, const UInt8* b) {
    RealAxisRecord& r = As<RealAxisData>(m.data)->real;
    r.raLabelFlavor = nble::GetI16(b + 4);
    r.raLabelDigits = nble::GetI16(b + 6);
    r.raScale = nble::GetI32(b + 8);
    r.raLogBase = GetF32(b + 12);
    r.raDataMin = GetF32(b + 16);
    r.raDataMax = GetF32(b + 20);
    r.raLower = GetF32(b + 24);
    r.raUpper = GetF32(b + 28);
    r.raMajorStep = GetF32(b + 32);
    r.raStepLocked = b[36];
    return kOMDone;
  });
}

}  // namespace nbaxis
