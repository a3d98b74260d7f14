/*
** What the fill and view routines of every chart display share: reaching
** the results and settings of an update, the label variable, the shape of
** a chart's series and the text of a point's failed tests.
*/
#include <cstring>

#include "finger.h"
#include "memory_wrappers.h"
#include "pascal_strings.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"
#include "value_text.h"
#include "platform/memory/memory.h"
#include "plugins/qc/qc_display.h"
#include "variable_usage.h"
#include "variables.h"

namespace qc {

// Reaches what an update needs from its context, makes room for a chart's series, and puts failed
// tests and test definitions into words. A filler first takes the rep's results and settings,
// where nil stands for anything absent; these are the rep's own handles, not copies. For numeric
// series it then asks NewSeriesData for a block, which shapes the variable through
// ShapeSeriesVariable before it allocates.
Handle ResultsOfContext(const DisplayUpdateContext* u) {
  if (u == nullptr || !ValidRep(u->rep)) return nullptr;
  Handle results = RepOf(u->rep)->lentResults;
  return results == nullptr || *results == nullptr ? nullptr : results;
}

Handle SettingsOfContext(const DisplayUpdateContext* u) {
  if (u == nullptr || !ValidRep(u->rep)) return nullptr;
  Handle settings = RepOf(u->rep)->parameters;
  return CommonOf(settings) == nullptr ? nullptr : settings;
}

// A test mode with no test bits set counts as off, so a chart table then gets no violation column.
bool TestsAreOn(const QCCommonSettings& s) { return s.tests.testMode != kTestsNone && s.tests.testBits != 0; }

ObjectID LabelVariableOf(VarUsage usage) { return usage == nullptr ? 0 : FindNthUsageID(kRoleNominal, 1, usage); }

// The message carries the addresses of the two blocks, so they must outlive the send; they are
// freed right after it, whatever the status. For 25 points in one series the upper bounds are 1,
// 1, 25.
OMStatus ShapeSeriesVariable(ObjectID variable, SInt32 n, SInt32 series) {
  SInt32* upper = reinterpret_cast<SInt32*>(NiceNewPtr(12));
  SInt32* lower = reinterpret_cast<SInt32*>(NiceNewPtr(12));
  if (upper == nullptr || lower == nullptr) {
    if (upper != nullptr) DisposePtr(reinterpret_cast<Ptr>(upper));
    if (lower != nullptr) DisposePtr(reinterpret_cast<Ptr>(lower));
    return memFullErr;
  }
  upper[0] = series;
  upper[1] = 1;
  upper[2] = n;
  lower[0] = lower[1] = lower[2] = 1;
  VariableShapeAddressMessage m{};
  m.header.target = variable;
  m.header.code = kVarSetShapeByAddress;
  m.dimensionCount = 3;
  m.upper = upper;
  m.lower = lower;
  const OMStatus status = OMSendMessage(&m.header);
  DisposePtr(reinterpret_cast<Ptr>(upper));
  DisposePtr(reinterpret_cast<Ptr>(lower));
  return status;
}

// The block is not zeroed, so the caller must write all n x series values. It belongs to the
// caller until it is handed to ReplaceVariableData.
Handle NewSeriesData(ObjectID variable, SInt32 n, SInt32 series) {
  Handle data = ShapeSeriesVariable(variable, n, series) == kOMDone ? NiceNewHandle(Size(n) * series * 8) : nullptr;
  if (data == nullptr) ClearAGVariable(variable);
  return data;
}

void FormatViolationCodes(UInt8 flags, SInt16 lastTest, Str255 text) {
  text[0] = 0;
  // The cap of 8 matches the bits of the flag byte and keeps each number to one digit, which '0' +
  // t below relies on. Eight failures take 8 digits and 7 separators, 22 characters.
  for (SInt16 t = 1; t <= lastTest && t <= 8; ++t) {
    if (!TestIsOn(flags, t)) continue;
    if (text[0] > 0) {
      text[++text[0]] = ',';
      text[++text[0]] = ' ';
    }
    text[++text[0]] = UInt8('0' + t);
  }
}

namespace {

constexpr SInt16 kStandardDefinitions = 17008;
constexpr SInt16 kDefinitionPieces = 17021;
constexpr SInt16 kDefinitionDecimals = 9;
constexpr SInt32 kDefinitionWidth = 250;

}  // namespace

void FormatTestDefinition(const SpecialCauseTests& tests, SInt16 test, Str255 text) {
  text[0] = 0;
  if (test < 1 || test > 8) return;
  if (tests.testMode == kTestsStandard) {
    GetIndString(text, kStandardDefinitions, test);
    return;
  }
  NumToString(test, text);
  const unsigned char close[] = "\x02) ";
  MyConCat(text, close);
  Str255 piece;
  auto item = [&](SInt16 i) {
    GetIndString(piece, kDefinitionPieces, i);
    MyConCat(text, piece);
  };
  auto integer = [&](SInt32 x) {
    NumToString(x, piece);
    MyConCat(text, piece);
  };
  auto number = [&](double x) {
    Finger f{};
    f.type = kDoubleType;
    f.flavor = 1;
    f.digits = kDefinitionDecimals;
    std::memcpy(f.value, &x, sizeof x);
    MString(piece, &f, kDefinitionDecimals, kDefinitionWidth);
    MyConCat(text, piece);
  };
  // The numbered pieces are shared fragments: 2 closes each test that has a sigma, 6 and 7 join
  // count, window and sigma in tests 5 and 6. Test 2 with a run length of 9 gives "2) 9" followed
  // by piece 3.
  switch (test) {
    case 1: item(1); number(tests.beyondSigma); item(2); break;
    case 2: integer(tests.runLength); item(3); break;
    case 3: integer(tests.trendLength); item(4); break;
    case 4: integer(tests.alternatingLength); item(5); break;
    case 5: integer(tests.zoneACount); item(6); integer(tests.zoneAWindow); item(7); number(tests.zoneASigma); item(2); break;
    case 6: integer(tests.zoneBCount); item(6); integer(tests.zoneBWindow); item(7); number(tests.zoneBSigma); item(2); break;
    case 7: integer(tests.stratificationLength); item(8); number(tests.stratificationSigma); item(2); break;
    default: integer(tests.mixtureLength); item(9); number(tests.mixtureSigma); item(2); break;
  }
}

}  // namespace qc
