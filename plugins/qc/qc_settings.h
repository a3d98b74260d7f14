/*
** The control-chart analyses' settings: one record per chart, held in the
** analysis's parameters handle. The common part comes first, then the
** chart family's part, then (individuals only) the chart's own field.
**
** The records are laid out with 2-byte alignment, the layout the settings
** handles have always had (202 bytes for the attribute charts, 276 for
** individuals, 274 for subgroup); the sizes are checked below. Pointers
** into a settings copy are handed to the sub-dialogs, so the layout is
** part of the contract between the classes.
**
** The stored blocks are separate, fixed byte forms, encoded here field by
** field so they do not depend on the in-memory layout.
*/
#ifndef NB_PLUGINS_QC_QC_SETTINGS_H
#define NB_PLUGINS_QC_QC_SETTINGS_H

#include <cstddef>
#include <functional>

#include "om.h"

namespace qc {

/* The status texts every chart shares (STR#). */
constexpr SInt16 kCommonStatusTexts = 17000;

enum ChartFamily : SInt16 {
  kChartCU = 1,
  kChartPNP = 2,
  kChartIndividual = 3,
  kChartSubgroup = 4,
};

inline bool IsAttributeChart(ChartFamily f) { return f == kChartCU || f == kChartPNP; }

enum LimitMethod : SInt32 { kLimitKSigma = 0, kLimitProbability = 1 };
enum TestMode : SInt32 { kTestsNone = 0, kTestsStandard = 1, kTestsCustom = 2 };
enum LimitKind : SInt32 {
  kLimitComputed = 0,
  kLimitFixedValue = 1,
  kLimitValueVariable = 2,
  kLimitFixedDistance = 3,
  kLimitDistanceVariable = 4,
};
constexpr SInt32 kSigmaSpecified = 2;
constexpr SInt16 kMaxCharts = 3;

inline bool KindHasValue(SInt32 kind) { return kind == kLimitFixedValue || kind == kLimitFixedDistance; }
inline bool KindHasVariable(SInt32 kind) {
  return kind == kLimitValueVariable || kind == kLimitDistanceVariable;
}

#pragma pack(push, 2)

struct SpecialCauseTests {
  SInt32 testMode;
  UInt8 testBits;  // test n is the bit 0x80 >> (n - 1)
  UInt8 showTestDefinitions;
  UInt8 labelFailures;
  double beyondSigma;
  SInt16 runLength;
  SInt16 trendLength;
  SInt16 alternatingLength;
  SInt16 zoneACount;
  SInt16 zoneAWindow;
  double zoneASigma;
  SInt16 zoneBCount;
  SInt16 zoneBWindow;
  double zoneBSigma;
  SInt16 stratificationLength;
  double stratificationSigma;
  SInt16 mixtureLength;
  double mixtureSigma;
};

struct LimitSource {
  SInt32 kind;
  /* A double for the fixed kinds; the variable for the variable kinds,
     in the first 4 of the same 8 bytes. */
  union {
    double value;
    ObjectID variable;
  };
};

struct ChartLimitSpec {
  LimitSource centre;
  LimitSource upper;
  LimitSource lower;
};

struct QCCommonSettings {
  SInt32 limitMethod;
  UInt8 limitParameterEdited;
  double limitParameter;
  SpecialCauseTests tests;
  UInt8 showSigmaZones;
  UInt8 reserved;
  SInt16 chartCount;
  ChartLimitSpec limitSpecs[kMaxCharts];
};

struct QCAttributeSettings {
  UInt8 useStandardCentre;
  double standardCentre;
};

struct CusumSettings {
  double shift;
  double decisionInterval;
  double target;
  double startValue;
  UInt8 useTarget;
  UInt8 restartAfterSignal;
  UInt8 markSignals;
  UInt8 lowerBelowZero;
  UInt8 labelSignals;
  UInt8 fastInitialResponse;
  UInt8 intervalEdited;
};

struct CapabilitySettings {
  UInt8 showIndices;
  UInt8 showPercentages;
  UInt8 useUpperSpec;
  UInt8 useLowerSpec;
  UInt8 useSpecTarget;
  double upperSpec;
  double lowerSpec;
  double specTarget;
};

struct QCVariableSettings {
  SInt32 sigmaMethod;
  double specifiedSigma;
  CusumSettings cusumSettings;
  CapabilitySettings capabilitySettings;
};

struct QCAttributeChartSettings {
  QCCommonSettings common;
  QCAttributeSettings attribute;
};

struct QCSubgroupChartSettings {
  QCCommonSettings common;
  QCVariableSettings variable;
};

struct QCIndividualChartSettings {
  QCCommonSettings common;
  QCVariableSettings variable;
  SInt16 movingRangeSpan;
};

#pragma pack(pop)

static_assert(sizeof(SpecialCauseTests) == 66);
static_assert(sizeof(LimitSource) == 12 && sizeof(ChartLimitSpec) == 36);
static_assert(sizeof(QCCommonSettings) == 192);
static_assert(sizeof(QCAttributeSettings) == 10);
static_assert(sizeof(QCVariableSettings) == 82);
static_assert(sizeof(QCAttributeChartSettings) == 202);
static_assert(sizeof(QCIndividualChartSettings) == 276);
static_assert(sizeof(QCSubgroupChartSettings) == 274);

/* Size of a chart's settings record. */
size_t ChartSettingsSize(ChartFamily family);
/* Fills a zeroed record of ChartSettingsSize bytes with the defaults of a
   new analysis of the family. */
void SetDefaultChartSettings(ChartFamily family, void* settings);
/* The standard parameters of the special-cause tests; `attribute` keeps
   the parameters of tests 5 to 8 as they are. */
void SetStandardTestParameters(SpecialCauseTests& tests, bool attribute);

inline bool TestIsOn(UInt8 bits, int test) { return (bits & (0x80 >> (test - 1))) != 0; }

/* ---- Stored blocks ---- */

constexpr UInt32 kQCBlockVersion = 0x00010001;
constexpr size_t kCommonBlockBytes = 214;
constexpr size_t kAttributeBlockBytes = 30;
constexpr size_t kVariableBlockBytes = 102;
constexpr size_t kChartBlockBytes = 20;
constexpr size_t kIndividualChartBlockBytes = 22;
constexpr OMStatus kBadStoredBlock = 7;

/* Turns a variable of a limit source into the identifier the document
   stores, or back; a nonzero status stops the encoding. */
using ObjectIdMap = std::function<OMStatus(ObjectID in, UInt32* out)>;

OMStatus EncodeCommonBlock(const QCCommonSettings& s, const ObjectIdMap& toStored,
                           UInt8 block[kCommonBlockBytes]);
/* Leaves `s` untouched unless the answer is 0. A tag other than ours, or a
   chart count outside 0..3, is refused with 7. */
OMStatus DecodeCommonBlock(const UInt8 block[kCommonBlockBytes], const ObjectIdMap& fromStored,
                           QCCommonSettings& s);

void EncodeAttributeBlock(const QCAttributeSettings& s, UInt8 block[kAttributeBlockBytes]);
OMStatus DecodeAttributeBlock(const UInt8 block[kAttributeBlockBytes], QCAttributeSettings& s);
void EncodeVariableBlock(const QCVariableSettings& s, UInt8 block[kVariableBlockBytes]);
OMStatus DecodeVariableBlock(const UInt8 block[kVariableBlockBytes], QCVariableSettings& s);

/* The chart's own block: 22 bytes for individuals (with the span), else
   20. `span` is read and written only for individuals. */
size_t ChartBlockBytes(ChartFamily family);
void EncodeChartBlock(ChartFamily family, SInt16 span, UInt8* block);
OMStatus DecodeChartBlock(ChartFamily family, const UInt8* block, SInt16* span);

/* ---- Comparison after the options dialog ---- */

bool LimitSourcesDiffer(const LimitSource& a, const LimitSource& b);
/* Whether the copy differs from the analysis's settings in a field that
   counts; fields behind a switch count only while the analysis's switch
   is on. */
bool ChartSettingsDiffer(ChartFamily family, const void* settings, const void* copy);

}  // namespace qc

#endif  // NB_PLUGINS_QC_QC_SETTINGS_H
