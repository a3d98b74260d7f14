/*
** Defaults, stored blocks and the change comparison of the control-chart
** settings. The blocks are little-endian, written byte by byte; bytes not
** named are 0 and are not looked at when read.
*/
#include "plugins/qc/qc_settings.h"

#include <bit>
#include <cstring>

#include "foundation/missing_values.h"

namespace qc {

namespace {

// The writers place each byte by its own offset, so neither the host's byte order nor its
// alignment matters; the common block, for one, keeps doubles at offsets such as 10 and 46. None
// of them checks the block's length.
void Put8(UInt8* b, size_t at, UInt8 v) { b[at] = v; }
void Put16(UInt8* b, size_t at, SInt16 v) {
  // Going through the unsigned type gives negative values a defined byte pattern: -2 becomes
  // 0xFFFE and is stored as FE FF.
  const UInt16 u = UInt16(v);
  b[at] = UInt8(u);
  b[at + 1] = UInt8(u >> 8);
}
void Put32(UInt8* b, size_t at, UInt32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = UInt8(v >> (8 * i));
}
void PutF64(UInt8* b, size_t at, double v) {
  // The bits are stored, not a converted number, so a missing value comes back with exactly the
  // pattern it had.
  const UInt64 u = std::bit_cast<UInt64>(v);
  for (int i = 0; i < 8; ++i) b[at + i] = UInt8(u >> (8 * i));
}
// The bytes are joined as an int from 0 to 65535 and only then narrowed to a signed value: FE FF
// gives 65534, which becomes -2.
SInt16 Get16(const UInt8* b, size_t at) { return SInt16(UInt16(b[at] | (b[at + 1] << 8))); }
UInt32 Get32(const UInt8* b, size_t at) {
  UInt32 v = 0;
  // Each byte is widened before the shift; as a plain int, a byte of 0x80 or more moved up by 24
  // would run into the sign bit.
  for (int i = 0; i < 4; ++i) v |= UInt32(b[at + i]) << (8 * i);
  return v;
}
double GetF64(const UInt8* b, size_t at) {
  UInt64 v = 0;
  // The widening to 64 bits is needed here because the shifts go up to 56.
  for (int i = 0; i < 8; ++i) v |= UInt64(b[at + i]) << (8 * i);
  return std::bit_cast<double>(v);
}

// The specs follow the chart count at bytes 88 and 89. Each has three sources of 12 bytes: 4 for
// the kind and 8 for its value or variable. The upper source of the second spec therefore starts
// at 90 + 36 + 12 = 138, and three full specs end at byte 198, which the common block has to hold.
constexpr size_t kSpecsAt = 90;
constexpr size_t kSpecBytes = 36;
constexpr size_t kSourceBytes = 12;

// The index is also the stored order of the sources: 0 centre, 1 upper, anything else lower.
// Changing it would swap the lines of blocks already written.
const LimitSource& SourceOf(const ChartLimitSpec& spec, int i) {
  return i == 0 ? spec.centre : i == 1 ? spec.upper : spec.lower;
}
LimitSource& SourceOf(ChartLimitSpec& spec, int i) {
  return i == 0 ? spec.centre : i == 1 ? spec.upper : spec.lower;
}

}  // namespace

size_t ChartSettingsSize(ChartFamily family) {
  switch (family) {
    case kChartCU:
    case kChartPNP:
      return sizeof(QCAttributeChartSettings);
    case kChartIndividual:
      return sizeof(QCIndividualChartSettings);
    case kChartSubgroup:
      return sizeof(QCSubgroupChartSettings);
  }
  // A value outside the four families has no settings record and gets size 0.
  return 0;
}

void SetStandardTestParameters(SpecialCauseTests& t, bool attribute) {
  t.beyondSigma = 3.0;
  t.runLength = 9;
  t.trendLength = 6;
  t.alternatingLength = 14;
  // Attribute charts have only the first four tests, so the zone, stratification and mixture
  // fields keep whatever the record held before.
  if (attribute) return;
  t.zoneACount = 2;
  t.zoneAWindow = 3;
  t.zoneASigma = 2.0;
  t.zoneBCount = 4;
  t.zoneBWindow = 5;
  t.zoneBSigma = 1.0;
  t.stratificationLength = 15;
  t.stratificationSigma = 1.0;
  t.mixtureLength = 8;
  t.mixtureSigma = 1.0;
}

void SetDefaultChartSettings(ChartFamily family, void* settings) {
  // The record must be ChartSettingsSize(family) bytes long and begin with its common part, which
  // this cast relies on. Only the fields assigned here are set; the others, the limit specs among
  // them, keep their contents, so the caller has to clear a new record first.
  auto* common = static_cast<QCCommonSettings*>(settings);
  const bool attribute = IsAttributeChart(family);
  common->limitMethod = kLimitKSigma;
  common->limitParameter = 3.0;
  common->tests.testMode = kTestsNone;
  // Four of the eight test bits are set for attribute charts and all eight for the others,
  // matching the number of tests whose parameters are filled next.
  common->tests.testBits = attribute ? 0xF0 : 0xFF;
  SetStandardTestParameters(common->tests, attribute);
  common->chartCount = family == kChartSubgroup ? 3 : 2;
  if (attribute) return;
  // The individuals record is written through the subgroup type too, so both must keep the common
  // and variable parts at the same place. A field put before them in only one of the two would
  // break this.
  auto* chart = static_cast<QCSubgroupChartSettings*>(settings);
  QCVariableSettings& v = chart->variable;
  v.sigmaMethod = 0;
  v.specifiedSigma = 1.0;
  v.cusumSettings.shift = 1.0;
  v.cusumSettings.decisionInterval = 4.0;
  v.cusumSettings.markSignals = 1;
  v.cusumSettings.lowerBelowZero = 1;
  // The specification limits start as missing rather than 0, because 0 is itself a possible limit.
  v.capabilitySettings.upperSpec = ReturnMissingDouble();
  v.capabilitySettings.lowerSpec = ReturnMissingDouble();
  v.capabilitySettings.specTarget = ReturnMissingDouble();
  // The span exists only in the individuals record, so it is reached through that type.
  if (family == kChartIndividual) static_cast<QCIndividualChartSettings*>(settings)->movingRangeSpan = 2;
}

/* ---- Common block ---- */

OMStatus EncodeCommonBlock(const QCCommonSettings& s, const ObjectIdMap& toStored,
                           UInt8 block[kCommonBlockBytes]) {
  // Clearing first sets the bytes no field uses, such as 9, 22, 24 and 27, and the places of specs
  // not in use, so equal settings always give equal blocks.
  std::memset(block, 0, kCommonBlockBytes);
  Put32(block, 0, kQCBlockVersion);
  Put32(block, 4, UInt32(s.limitMethod));
  Put8(block, 8, s.limitParameterEdited);
  PutF64(block, 10, s.limitParameter);
  const SpecialCauseTests& t = s.tests;
  Put32(block, 18, UInt32(t.testMode));
  Put8(block, 23, t.testBits);
  Put8(block, 25, t.showTestDefinitions);
  Put8(block, 26, t.labelFailures);
  PutF64(block, 28, t.beyondSigma);
  Put16(block, 36, t.runLength);
  Put16(block, 38, t.trendLength);
  Put16(block, 40, t.alternatingLength);
  Put16(block, 42, t.zoneACount);
  Put16(block, 44, t.zoneAWindow);
  PutF64(block, 46, t.zoneASigma);
  Put16(block, 54, t.zoneBCount);
  Put16(block, 56, t.zoneBWindow);
  PutF64(block, 58, t.zoneBSigma);
  Put16(block, 66, t.stratificationLength);
  PutF64(block, 68, t.stratificationSigma);
  Put16(block, 76, t.mixtureLength);
  PutF64(block, 78, t.mixtureSigma);
  Put8(block, 86, s.showSigmaZones);
  Put8(block, 87, s.reserved);
  Put16(block, 88, s.chartCount);
  // A count the record cannot hold is stored as it is (the reader refuses
  // it), but never read past the three specs.
  const int specs = s.chartCount < 0 ? 0 : s.chartCount > kMaxCharts ? kMaxCharts : s.chartCount;
  for (int c = 0; c < specs; ++c) {
    for (int i = 0; i < 3; ++i) {
      const LimitSource& src = SourceOf(s.limitSpecs[c], i);
      const size_t at = kSpecsAt + c * kSpecBytes + i * kSourceBytes;
      // The kind decides what follows it: a value takes 8 bytes, a variable takes 4 at the same
      // place, and for any other kind those bytes stay 0.
      Put32(block, at, UInt32(src.kind));
      if (KindHasValue(src.kind)) {
        PutF64(block, at + 4, src.value);
      } else if (KindHasVariable(src.kind)) {
        UInt32 stored = 0;
        // 0 stands for no variable and is stored as 0 without asking the map; an empty map also
        // leaves 0.
        if (src.variable != 0 && toStored) {
          const OMStatus status = toStored(src.variable, &stored);
          // A failed mapping ends the encoding with the block partly filled, so the caller must
          // not write it out.
          if (status != 0) return status;
        }
        Put32(block, at + 4, stored);
      }
    }
  }
  return 0;
}

OMStatus DecodeCommonBlock(const UInt8 block[kCommonBlockBytes], const ObjectIdMap& fromStored,
                           QCCommonSettings& out) {
  // The version is checked before any other byte, since the offsets below hold only for this
  // layout.
  if (Get32(block, 0) != kQCBlockVersion) return kBadStoredBlock;
  const SInt16 count = Get16(block, 88);
  // The count bounds the walk over limitSpecs below, so one outside 0 to kMaxCharts is refused
  // before anything is read by it.
  if (count < 0 || count > kMaxCharts) return kBadStoredBlock;
  // The fields go into a copy, so a refused block or a failed mapping leaves the caller's settings
  // untouched. Starting from the present settings also keeps the specs beyond the stored count as
  // they were.
  QCCommonSettings s = out;
  s.limitMethod = SInt32(Get32(block, 4));
  s.limitParameterEdited = block[8];
  s.limitParameter = GetF64(block, 10);
  SpecialCauseTests& t = s.tests;
  t.testMode = SInt32(Get32(block, 18));
  t.testBits = block[23];
  t.showTestDefinitions = block[25];
  t.labelFailures = block[26];
  t.beyondSigma = GetF64(block, 28);
  t.runLength = Get16(block, 36);
  t.trendLength = Get16(block, 38);
  t.alternatingLength = Get16(block, 40);
  t.zoneACount = Get16(block, 42);
  t.zoneAWindow = Get16(block, 44);
  t.zoneASigma = GetF64(block, 46);
  t.zoneBCount = Get16(block, 54);
  t.zoneBWindow = Get16(block, 56);
  t.zoneBSigma = GetF64(block, 58);
  t.stratificationLength = Get16(block, 66);
  t.stratificationSigma = GetF64(block, 68);
  t.mixtureLength = Get16(block, 76);
  t.mixtureSigma = GetF64(block, 78);
  s.showSigmaZones = block[86];
  s.reserved = block[87];
  s.chartCount = count;
  for (int c = 0; c < count; ++c) {
    for (int i = 0; i < 3; ++i) {
      LimitSource& src = SourceOf(s.limitSpecs[c], i);
      const size_t at = kSpecsAt + c * kSpecBytes + i * kSourceBytes;
      src.kind = SInt32(Get32(block, at));
      if (KindHasValue(src.kind)) {
        src.value = GetF64(block, at + 4);
      } else if (KindHasVariable(src.kind)) {
        // The copy may still hold a value from an earlier kind; it is cleared because a variable
        // source carries none.
        src.value = 0.0;
        const UInt32 stored = Get32(block, at + 4);
        UInt32 object = 0;
        // The variable stays 0, meaning none, when nothing was stored or no map was given.
        if (stored != 0 && fromStored) {
          const OMStatus status = fromStored(stored, &object);
          if (status != 0) return status;
        }
        src.variable = object;
      }
    }
  }
  // Nothing can fail from here on, so the whole record is handed over at once.
  out = s;
  return 0;
}

/* ---- Family blocks ---- */

void EncodeAttributeBlock(const QCAttributeSettings& s, UInt8 block[kAttributeBlockBytes]) {
  // Clearing covers byte 5, which lies unused between the flag and the double at 6 to 13, and
  // whatever follows.
  std::memset(block, 0, kAttributeBlockBytes);
  Put32(block, 0, kQCBlockVersion);
  Put8(block, 4, s.useStandardCentre);
  PutF64(block, 6, s.standardCentre);
}

OMStatus DecodeAttributeBlock(const UInt8 block[kAttributeBlockBytes], QCAttributeSettings& s) {
  // This is the only refusal, and it comes before the first assignment, so the settings can be
  // filled in place without a copy.
  if (Get32(block, 0) != kQCBlockVersion) return kBadStoredBlock;
  s.useStandardCentre = block[4];
  s.standardCentre = GetF64(block, 6);
  return 0;
}

void EncodeVariableBlock(const QCVariableSettings& s, UInt8 block[kVariableBlockBytes]) {
  // Bytes 55 and 61 belong to no field and stay 0. The last double ends at byte 85, so the block
  // has to hold at least 86 bytes.
  std::memset(block, 0, kVariableBlockBytes);
  const CusumSettings& c = s.cusumSettings;
  const CapabilitySettings& p = s.capabilitySettings;
  Put32(block, 0, kQCBlockVersion);
  Put32(block, 4, UInt32(s.sigmaMethod));
  PutF64(block, 8, s.specifiedSigma);
  PutF64(block, 16, c.shift);
  PutF64(block, 24, c.decisionInterval);
  PutF64(block, 32, c.target);
  PutF64(block, 40, c.startValue);
  Put8(block, 48, c.useTarget);
  Put8(block, 49, c.restartAfterSignal);
  Put8(block, 50, c.markSignals);
  Put8(block, 51, c.lowerBelowZero);
  Put8(block, 52, c.labelSignals);
  Put8(block, 53, c.fastInitialResponse);
  Put8(block, 54, c.intervalEdited);
  Put8(block, 56, p.showIndices);
  Put8(block, 57, p.showPercentages);
  Put8(block, 58, p.useUpperSpec);
  Put8(block, 59, p.useLowerSpec);
  Put8(block, 60, p.useSpecTarget);
  // The three specification values are stored whatever their use flags say, so a limit that is
  // switched off keeps its number through saving and reading. The cusum target is treated the same
  // way.
  PutF64(block, 62, p.upperSpec);
  PutF64(block, 70, p.lowerSpec);
  PutF64(block, 78, p.specTarget);
}

OMStatus DecodeVariableBlock(const UInt8 block[kVariableBlockBytes], QCVariableSettings& s) {
  // As in the attribute block, the version is the only thing checked, and on refusal nothing has
  // been changed. Offsets here must stay in step with EncodeVariableBlock.
  if (Get32(block, 0) != kQCBlockVersion) return kBadStoredBlock;
  CusumSettings& c = s.cusumSettings;
  CapabilitySettings& p = s.capabilitySettings;
  s.sigmaMethod = SInt32(Get32(block, 4));
  s.specifiedSigma = GetF64(block, 8);
  c.shift = GetF64(block, 16);
  c.decisionInterval = GetF64(block, 24);
  c.target = GetF64(block, 32);
  c.startValue = GetF64(block, 40);
  c.useTarget = block[48];
  c.restartAfterSignal = block[49];
  c.markSignals = block[50];
  c.lowerBelowZero = block[51];
  c.labelSignals = block[52];
  c.fastInitialResponse = block[53];
  c.intervalEdited = block[54];
  p.showIndices = block[56];
  p.showPercentages = block[57];
  p.useUpperSpec = block[58];
  p.useLowerSpec = block[59];
  p.useSpecTarget = block[60];
  p.upperSpec = GetF64(block, 62);
  p.lowerSpec = GetF64(block, 70);
  p.specTarget = GetF64(block, 78);
  return 0;
}

size_t ChartBlockBytes(ChartFamily family) {
  // Only the individuals block is longer, as it also carries the moving-range span.
  return family == kChartIndividual ? kIndividualChartBlockBytes : kChartBlockBytes;
}

void EncodeChartBlock(ChartFamily family, SInt16 span, UInt8* block) {
  // The caller's buffer must hold ChartBlockBytes(family) bytes, all of which are cleared here.
  // For the other families the span is ignored and the block holds nothing but its version.
  std::memset(block, 0, ChartBlockBytes(family));
  Put32(block, 0, kQCBlockVersion);
  if (family == kChartIndividual) Put16(block, 4, span);
}

OMStatus DecodeChartBlock(ChartFamily family, const UInt8* block, SInt16* span) {
  if (Get32(block, 0) != kQCBlockVersion) return kBadStoredBlock;
  // A nil span lets a caller check the version alone; for the other families the span is left as
  // it was.
  if (family == kChartIndividual && span != nullptr) *span = Get16(block, 4);
  return 0;
}

/* ---- Comparison ---- */

bool LimitSourcesDiffer(const LimitSource& a, const LimitSource& b) {
  // Once the kinds agree, only the part that kind uses is compared. Two variable sources naming
  // the same variable are equal even if old values of 3 and 5 remain in them.
  if (a.kind != b.kind) return true;
  if (KindHasValue(a.kind)) return a.value != b.value;
  if (KindHasVariable(a.kind)) return a.variable != b.variable;
  return false;
}

namespace {

/* Equal bits count as equal, so two missing values do not differ. */
bool DoublesDiffer(double a, double b) {
  // Both tests have to fail for the values to count as equal. A NaN is unequal even to itself, so
  // the bits settle that case, while 0.0 and -0.0 have different bits but already compare equal.
  return a != b && std::bit_cast<UInt64>(a) != std::bit_cast<UInt64>(b);
}

bool SpecsDiffer(const ChartLimitSpec& a, const ChartLimitSpec& b) {
  return LimitSourcesDiffer(a.centre, b.centre) || LimitSourcesDiffer(a.upper, b.upper) ||
         LimitSourcesDiffer(a.lower, b.lower);
}

/* The limit and test fields, the same in both families; `tests` is the
   number of special-cause tests the family has. */
bool LimitsAndTestsDiffer(const QCCommonSettings& a, const QCCommonSettings& b, int tests) {
  // These fields count as a change in every test mode, including whether the limit parameter was
  // edited by hand.
  if (a.limitMethod != b.limitMethod || a.limitParameterEdited != b.limitParameterEdited ||
      a.limitParameter != b.limitParameter)
    return true;
  const SpecialCauseTests& s = a.tests;
  const SpecialCauseTests& t = b.tests;
  if (s.testMode != t.testMode || s.testBits != t.testBits ||
      s.showTestDefinitions != t.showTestDefinitions || s.labelFailures != t.labelFailures)
    return true;
  // The test parameters matter only in custom mode, so editing one while another mode is chosen is
  // not a change. The modes and the test bits are known to be equal by now, so looking at one side
  // is enough.
  if (s.testMode == kTestsCustom) {
    for (int n = 1; n <= tests; ++n) {
      // A test that is off is passed over: a different run length, for example, is not noticed
      // while test 2 is off.
      if (!TestIsOn(s.testBits, n)) continue;
      bool differ = false;
      switch (n) {
        case 1: differ = s.beyondSigma != t.beyondSigma; break;
        case 2: differ = s.runLength != t.runLength; break;
        case 3: differ = s.trendLength != t.trendLength; break;
        case 4: differ = s.alternatingLength != t.alternatingLength; break;
        case 5:
          differ = s.zoneACount != t.zoneACount || s.zoneAWindow != t.zoneAWindow ||
                   s.zoneASigma != t.zoneASigma;
          break;
        case 6:
          differ = s.zoneBCount != t.zoneBCount || s.zoneBWindow != t.zoneBWindow ||
                   s.zoneBSigma != t.zoneBSigma;
          break;
        case 7:
          differ = s.stratificationLength != t.stratificationLength ||
                   s.stratificationSigma != t.stratificationSigma;
          break;
        // Only test 8 arrives here, as callers pass 4 or 8 as the number of tests.
        default:
          differ = s.mixtureLength != t.mixtureLength || s.mixtureSigma != t.mixtureSigma;
          break;
      }
      if (differ) return true;
    }
  }
  return false;
}

bool VariableChartDiffer(ChartFamily family, const void* settings, const void* copy) {
  // Individuals settings are also read through the subgroup type, which relies on the same shared
  // leading layout as SetDefaultChartSettings; only the span needs the record's own type.
  const auto& a = *static_cast<const QCSubgroupChartSettings*>(settings);
  const auto& b = *static_cast<const QCSubgroupChartSettings*>(copy);
  if (family == kChartIndividual &&
      static_cast<const QCIndividualChartSettings*>(settings)->movingRangeSpan !=
          static_cast<const QCIndividualChartSettings*>(copy)->movingRangeSpan)
    return true;
  if (a.common.showSigmaZones != b.common.showSigmaZones) return true;
  const QCVariableSettings& v = a.variable;
  const QCVariableSettings& w = b.variable;
  if (v.sigmaMethod != w.sigmaMethod) return true;
  // The specified sigma plays a part only under the method that uses it. The methods are equal at
  // this point, so testing one side covers both.
  if (v.sigmaMethod == kSigmaSpecified && v.specifiedSigma != w.specifiedSigma) return true;
  const CusumSettings& c = v.cusumSettings;
  const CusumSettings& d = w.cusumSettings;
  // Fields that only concern the drawing, such as marking and labelling signals, count as changes
  // just as the numeric ones do.
  if (c.shift != d.shift || c.decisionInterval != d.decisionInterval ||
      c.startValue != d.startValue || c.useTarget != d.useTarget ||
      c.restartAfterSignal != d.restartAfterSignal || c.markSignals != d.markSignals ||
      c.lowerBelowZero != d.lowerBelowZero || c.labelSignals != d.labelSignals ||
      c.fastInitialResponse != d.fastInitialResponse || c.intervalEdited != d.intervalEdited)
    return true;
  // The target is left out of the test above because it matters only while it is in use; both use
  // flags are equal here.
  if (c.useTarget && c.target != d.target) return true;
  const CapabilitySettings& p = v.capabilitySettings;
  const CapabilitySettings& q = w.capabilitySettings;
  if (p.showIndices != q.showIndices || p.showPercentages != q.showPercentages ||
      p.useUpperSpec != q.useUpperSpec || p.useLowerSpec != q.useLowerSpec ||
      p.useSpecTarget != q.useSpecTarget)
    return true;
  // Unused limits are skipped. Used ones go through DoublesDiffer because they start as missing,
  // and a plain comparison could report two untouched limits as different each time.
  if (p.useUpperSpec && DoublesDiffer(p.upperSpec, q.upperSpec)) return true;
  if (p.useLowerSpec && DoublesDiffer(p.lowerSpec, q.lowerSpec)) return true;
  if (p.useSpecTarget && DoublesDiffer(p.specTarget, q.specTarget)) return true;
  if (LimitsAndTestsDiffer(a.common, b.common, 8)) return true;
  // The number of specs compared comes from the family, not from the stored chartCount, so the
  // walk stays within the record whatever that field holds.
  const int charts = family == kChartSubgroup ? 3 : 2;
  for (int i = 0; i < charts; ++i)
    if (SpecsDiffer(a.common.limitSpecs[i], b.common.limitSpecs[i])) return true;
  return false;
}

bool AttributeChartDiffer(const void* settings, const void* copy) {
  const auto& a = *static_cast<const QCAttributeChartSettings*>(settings);
  const auto& b = *static_cast<const QCAttributeChartSettings*>(copy);
  if (a.common.showSigmaZones != b.common.showSigmaZones) return true;
  if (a.attribute.useStandardCentre != b.attribute.useStandardCentre) return true;
  // The standard centre counts only when it is in use, so a number left behind by a cleared option
  // does not make the settings differ.
  if (a.attribute.useStandardCentre && a.attribute.standardCentre != b.attribute.standardCentre)
    return true;
  // Attribute charts stop at test 4; the parameters of the later tests, which their defaults never
  // set, cannot cause a difference.
  if (LimitsAndTestsDiffer(a.common, b.common, 4)) return true;
  for (int i = 0; i < 2; ++i)
    if (SpecsDiffer(a.common.limitSpecs[i], b.common.limitSpecs[i])) return true;
  return false;
}

}  // namespace

bool ChartSettingsDiffer(ChartFamily family, const void* settings, const void* copy) {
  // Two nil records are equal and one nil record differs from any settings, so neither comparison
  // below is given a nil pointer.
  if (settings == nullptr || copy == nullptr) return settings != copy;
  return IsAttributeChart(family) ? AttributeChartDiffer(settings, copy)
                                  : VariableChartDiffer(family, settings, copy);
}

}  // namespace qc
