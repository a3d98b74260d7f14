/*
** Reading and writing a percentile list's settings block.
*/
#include "plugins/common/percentile_settings.h"

#include <cstring>

#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/stored_blocks.h"

namespace nbplugin {

namespace {

constexpr Size kHeld = 4;          /* flag, reserved, count */
constexpr Size kSmallestBlock = 12;
constexpr UInt32 kStoredGap = 16;
constexpr SInt16 kUsageTexts = 7705;
constexpr SInt16 kPooledCellName = 1;
constexpr SInt16 kContinuousRole = 1;

void Append(StringPtr name, const unsigned char* text, size_t length) {
  const size_t room = 255 - size_t(name[0]);
  if (length > room) length = room;
  std::memcpy(name + 1 + name[0], text, length);
  name[0] = UInt8(name[0] + length);
}

}  // namespace

OMStatus FlattenPercentileSettings(ObjectID stream, Handle settings) {
  if (settings == nullptr || *settings == nullptr || GetHandleSize(settings) < kHeld) return 3;
  FailContext context;
  return RunInFailContext(context, [&] {
    BlockWriter w(stream, context);
    SInt16 count = 0;
    std::memcpy(&count, *settings + 2, sizeof count);
    /* Never past the doubles the block holds. */
    const SInt64 room = (SInt64(GetHandleSize(settings)) - kHeld) / 8;
    if (count < 0) count = 0;
    if (count > room) count = SInt16(room);
    w.U32(kPluginBlockVersion);
    w.U8(UInt8((*settings)[0]));
    w.U8(UInt8((*settings)[1]));
    w.I16(count);
    for (UInt32 i = 0; i < kStoredGap; ++i) w.U8(0);
    for (SInt16 j = 0; j < count; ++j) {
      double p = 0;
      std::memcpy(&p, *settings + kHeld + Size(j) * 8, sizeof p);
      w.F64(p);
    }
  });
}

OMStatus UnflattenPercentileSettings(ObjectID stream, Handle* settings, bool keepSecondByte) {
  *settings = nullptr;
  Handle block = nullptr;
  FailContext context;
  const OMStatus status = RunInFailContext(context, [&] {
    BlockReader r(stream, context);
    r.Version({kPluginBlockVersion});
    const UInt8 lines = r.U8();
    const UInt8 second = r.U8();
    const SInt16 count = r.I16();
    for (UInt32 i = 0; i < kStoredGap; ++i) r.U8();
    r.NeedElements(count, 8);
    const Size size = kHeld + Size(count) * 8;
    block = NiceNewHandleClear(size < kSmallestBlock ? kSmallestBlock : size);
    if (block == nullptr) FailWithStatus(context, memFullErr);
    (*block)[0] = char(lines);
    if (keepSecondByte) (*block)[1] = char(second);
    std::memcpy(*block + 2, &count, sizeof count);
    for (SInt16 j = 0; j < count; ++j) {
      const double p = r.F64();
      std::memcpy(*block + kHeld + Size(j) * 8, &p, sizeof p);
    }
  });
  if (status != 0) {
    DisposeAndClear(&block);
    return status;
  }
  *settings = block;
  return 0;
}

void PercentilePlotVariableName(SInt16 k, VarUsage usage, SubsetInfoHandle info, StringPtr name) {
  name[0] = 0;
  const SInt16 n = usage == nullptr ? SInt16(0) : CountUsage(usage, kContinuousRole);
  SInt32 cell = k;
  if (n == 1 && info == nullptr) {
    GetVarNameForNthUsage(kContinuousRole, 1, usage, name);
    return;
  }
  if (n > 1) {
    cell = (k - 1) / n + 1;
    GetVarNameForNthUsage(kContinuousRole, SInt16(k - (cell - 1) * n), usage, name);
    if (info != nullptr) Append(name, reinterpret_cast<const unsigned char*>(": "), 2);
  }
  if (info == nullptr) return;
  Str255 cellName;
  cellName[0] = 0;
  if (cell >= 1) GetCellName(info, cell, 1, cellName);
  else GetIndString(cellName, kUsageTexts, kPooledCellName);
  Append(name, cellName + 1, cellName[0]);
}

}  // namespace nbplugin
