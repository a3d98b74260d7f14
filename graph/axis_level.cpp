/*
** TLevelAxis (class 110, parent TNominalAxis): a category axis whose
** categories are the levels of one category variable of a data set (the
** grouping variable of a row or univariate plot). It spreads the levels
** evenly over the whole axis, maps a level number to a pixel, and draws the
** line, one tick and one label per level with the nominal axis's tick
** shapes, grid lines, staggering and every-n-th labelling.
**
** Invariant: the mapping is laid out only for a variable with at least one
** level (and, for a clump, a category variable naming them); otherwise the
** scale and offset stay as they were and nothing but the line is drawn, so
** no per-level division by zero is ever made.
*/
#include <algorithm>
#include <cmath>
#include <cstring>

#include "data_access.h"
#include "data_column.h"
#include "graph/axis_internal.h"
#include "graph/graph_classes.h"
#include "graph/innard_internal.h"
#include "numeric_helpers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "platform/fixmath/fixmath.h"
#include "platform/little_endian.h"
#include "variables.h"
#include "view_set.h"
#include "view_text.h"

namespace {

using nbaxis::CategoryLevel;
using nbaxis::LevelName;
using nbaxis::LevelOf;
using nbaxis::kAxisChangeKind;

constexpr SInt16 kTurnedAngle = 90;

void Defaults(Handle h) {
  if (LevelAxisData* d = LevelOf(h)) d->level.levVariable = 0;
}

ObjectID VariableOf(ObjectID self) {
  const LevelAxisData* d = LevelOf(OMGetObjectData(self));
  return d == nullptr ? 0 : d->level.levVariable;
}

/* The category variable naming a clump's levels; 0 when it has none. */
ObjectID ClumpCategory(ObjectID variable) {
  VariableAttributes attributes{};
  qimGetVariableAttributes(variable, &attributes);
  return attributes.category;
}

/* The names of the variable's levels over the included rows; empty when
   there is no variable, no level, or a clump without a category. */
std::vector<LevelName> Names(ObjectID variable) {
  std::vector<LevelName> names;
  if (variable == 0 || !OMObjectIsReallyHere(variable)) return names;
  const SInt16 n = GetVariableNumLevels(variable, 1);
  if (n <= 0) return names;
  const bool clump = ItsAClump(variable);
  const ObjectID category = clump ? ClumpCategory(variable) : 0;
  if (clump && category == 0) return names;
  for (SInt16 i = 1; i <= n; ++i) {
    Str255 text{};
    if (clump) {
      if (GetCategoryValueText(category, i, text) != noErr) text[0] = 0;
    } else {
      ReturnLevelName(variable, kIncludedRows, i, text);
    }
    names.emplace_back(text, text + 1 + text[0]);
  }
  return names;
}

Fixed LevelToPixel(Handle axis, float value, SInt16* const* third) {
  const float number = value == 0 || std::isnan(value) ? 0.5f : value;
  return AxisLinearValueToPixel(axis, number, third);
}

std::vector<CategoryLevel> Levels(ObjectID self, const std::vector<LevelName>& names) {
  std::vector<CategoryLevel> levels;
  Handle h = OMGetObjectData(self);
  for (size_t i = 0; i < names.size(); ++i) {
    const SInt32 number = SInt32(i + 1);
    levels.push_back(CategoryLevel{FixRound(LevelToPixel(h, float(number), nullptr)), number, names[i]});
  }
  return levels;
}

void Layout(ObjectID self, bool autoTurn) {
  OMImChanging(self, kAxisChangeKind);
  const ObjectID variable = VariableOf(self);
  if (variable == 0) return;
  const std::vector<LevelName> names = Names(variable);
  const SInt32 n = SInt32(names.size());
  if (n == 0) return;
  LevelAxisData* d = LevelOf(OMGetObjectData(self));
  if (d == nullptr) return;
  const AxisRecord& a = d->axis;
  const bool alongH = a.axStart.h != a.axEnd.h;
  const double L = alongH ? a.axEnd.h - a.axStart.h : a.axEnd.v - a.axStart.v;
  const double s = alongH ? a.axStart.h : a.axStart.v;
  if (d->nominal.nomTickAttributes.placement == 5) {
    d->axis.axPixelScale = L / double(n + 1);
    d->axis.axPixelOffset = s;
  } else {
    d->axis.axPixelScale = L / double(n);
    d->axis.axPixelOffset = s - d->axis.axPixelScale / 2;
  }
  if (autoTurn) nbaxis::AutoTurnCategoryLabels(self, Levels(self, names), kTurnedAngle);
}

nbaxis::CategoryLabelBox LabelBox(ObjectID self) {
  const LevelAxisData* d = LevelOf(OMGetObjectData(self));
  if (d == nullptr) return {};
  const AxisTextStyle style = d->axis.axValueStyle;
  return nbaxis::MeasureCategoryLabels(style, Names(d->level.levVariable));
}

/* ---- Stored block: tag, the variable as in memory 4, its stored id 8,
   8 zeros. ---- */

OMStatus Flatten(FlattenMessage& m) {
  const ObjectID self = m.header.target;
  if (LevelOf(m.header.data) == nullptr) return nilHandleErr;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  const LevelAxisData* d = LevelOf(OMGetObjectData(self));
  if (d == nullptr) return nilHandleErr;
  const ObjectID variable = d->level.levVariable;
  UInt8 b[kLevelAxisBlockSize] = {};
  nble::PutU32(b, kAxisBlockTag);
  nble::PutU32(b + 4, variable);
  nble::PutU32(b + 8, nbinnard::StoredIdOrNone(self, m.stream, variable));
  return DataStreamWrite(m.stream, b, kLevelAxisBlockSize);
}

OMStatus Unflatten(UnflattenMessage& m) {
  const ObjectID self = m.header.target;
  bool made = false;
  if (m.data == nullptr) {
    m.data = NewHandleClear(Size(sizeof(LevelAxisData)));
    if (m.data == nullptr) return memFullErr;
    made = true;
  } else if (LevelOf(m.data) == nullptr) {
    return nilHandleErr;
  }
  OMStatus status = OMInheritMessage(&m.header);
  UInt8 b[kLevelAxisBlockSize] = {};
  if (status == kOMDone) {
    UInt32 got = 0;
    status = DataStreamReadCount(m.stream, b, kLevelAxisBlockSize, &got);
    if (status == kOMDone && got != kLevelAxisBlockSize) status = eofErr;
  }
  if (status == kOMDone && nble::GetU32(b) != kAxisBlockTag) status = kOMWrongRecordVersion;
  if (status == kOMDone) {
    const ObjectID variable = nbinnard::LiveId(self, m.stream, nble::GetU32(b + 8));
    LevelOf(m.data)->level.levVariable = variable;
  }
  if (status != kOMDone && made) {
    /* The nominal reader made the counts' handle inside our record. */
    NominalAxisData* d = nbaxis::NominalOf(m.data);
    if (d != nullptr && d->nominal.nomDimSet != nullptr) DisposeHandle(d->nominal.nomDimSet);
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

/* ---- Handlers ---- */

OMStatus Draw(OMMessage* message) {
  const ObjectID self = message->target;
  OMMessage line{};
  nbaxis::SendSelf(line, self, kAxisDrawLineOnly);
  Handle h = OMGetObjectData(self);
  const LevelAxisData* d = LevelOf(h);
  if (d == nullptr || d->level.levVariable == 0) return kOMDone;
  const std::vector<LevelName> names = Names(d->level.levVariable);
  if (names.empty()) return kOMDone;
  const double slot = LevelOf(h)->axis.axPixelScale;
  nbaxis::DrawCategoryLevels(h, slot, Levels(self, names));
  return kOMDone;
}

/* 548-550 and 620: the axis base's own handling, not the nominal axis's
   level layout, then ours. */
OMStatus BaseThenLayout(OMMessage* message, bool autoTurn) {
  TAxis(message);
  Layout(message->target, autoTurn);
  return kOMDone;
}

OMStatus SetVariable(AxisRangeMessage& m) {
  const ObjectID self = m.header.target;
  LevelAxisData* d = LevelOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  d->level.levVariable = m.axisVariable;
  Layout(self, true);
  ViewItemRecomputeExtent(self);
  return kOMDone;
}

OMStatus Margins(AxisRectMessage& m) {
  const ObjectID self = m.header.target;
  /* The base's margins: the nominal axis would widen for its own names. */
  const OMStatus status = TAxis(&m.header);
  if (status != kOMDone) return status;
  nbaxis::CategoryMargins(OMGetObjectData(self), LabelBox(self), &m.rect);
  return kOMDone;
}

OMStatus AnswerMapping(AxisMappingMessage& m) {
  if (LevelOf(m.header.data) == nullptr) return kOMNotHandled;
  m.context = m.header.data;
  m.function = LevelToPixel;
  return kOMDone;
}

OMStatus GiveSource(AxisSettingsMessage& m) {
  std::memset(m.settings, 0, 8);
  return kOMDone;
}

}  // namespace

extern "C" {

OMStatus TLevelAxis(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate: return nbaxis::CreateRecord(message, Size(sizeof(LevelAxisData)), Defaults);
    case kOMInitializeData:
      nbaxis::InitialiseRecord(message, Defaults);
      return kOMDone;
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(message));
    case kItemDraw: return Draw(message);
    case kItemMapByUser:
    case kItemMapByContainer:
    case kItemMapByUndo:
      return BaseThenLayout(message, MappingChangesSize(&OMArgs<ItemMappingMessage>(message).mapping));
    case kAxisSetLine: return BaseThenLayout(message, true);
    case kAxisFitRange: return SetVariable(OMArgs<AxisRangeMessage>(message));
    /* The line's ends: the axis base's answer, not the nominal axis's
       columns interval. */
    case kAxisGetPixelRange: return TAxis(message);
    case kAxisGetTitlePoint:
      OMArgs<AxisPointMessage>(message).point =
          nbaxis::CategoryTitlePoint(OMGetObjectData(message->target), LabelBox(message->target));
      return kOMDone;
    case kAxisGetMapping: return AnswerMapping(OMArgs<AxisMappingMessage>(message));
    case kAxisGetMargins: return Margins(OMArgs<AxisRectMessage>(message));
    case kAxisGetUnitWidth: {
      const LevelAxisData* d = LevelOf(message->data);
      OMArgs<AxisPairMessage>(message).first =
          d == nullptr ? SInt16(0) : SInt16(std::clamp<SInt32>(RoundToLong(d->axis.axPixelScale), -32768, 32767));
      return kOMDone;
    }
    case kAxisRefresh: return kOMDone;
    case kAxisRecomputeMapping: Layout(message->target, true); return kOMDone;
    case kAxisTakeSettings: return kOMDone;
    case kAxisGiveSettings: return GiveSource(OMArgs<AxisSettingsMessage>(message));
    default: return OMInheritMessage(message);
  }
}

}  // extern "C"
