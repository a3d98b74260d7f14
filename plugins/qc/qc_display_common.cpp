/*
** What the fill and view routines of every chart display share: reaching
** the results and settings of an update, the label variable, the shape of
** a chart's series and the text of a point's failed tests.
*/
#include <cstring>

#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/qc/qc_display.h"
#include "variable_usage.h"
#include "variables.h"

namespace qc {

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

bool TestsAreOn(const QCCommonSettings& s) { return s.tests.testMode != kTestsNone && s.tests.testBits != 0; }

ObjectID LabelVariableOf(VarUsage usage) { return usage == nullptr ? 0 : FindNthUsageID(kRoleNominal, 1, usage); }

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

void FormatViolationCodes(UInt8 flags, SInt16 lastTest, Str255 text) {
  text[0] = 0;
  for (SInt16 t = 1; t <= lastTest && t <= 8; ++t) {
    if (!TestIsOn(flags, t)) continue;
    if (text[0] > 0) {
      text[++text[0]] = ',';
      text[++text[0]] = ' ';
    }
    text[++text[0]] = UInt8('0' + t);
  }
}

}  // namespace qc
