/*
** The regression's scatter plots and what is drawn on the regression
** plot: the per-row result variables (residuals, predicted values and,
** with split variables, each cell's own copies of the data), the axis
** labels, the fitted line or curve, the bands of the mean, the lines at
** the slope's confidence limits and the equation notes.
**
** A straight line is two named parameters the graph reads; a curve is
** drawn from the function the result answers for it (message 1060), so a
** curve is only told to redraw. The slope lines take their limits from
** the coefficient record, which a new confidence level moves in place.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis_display.h"
#include "analysis_support.h"
#include "data_types.h"
#include "om_changes.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "plugins/regress/regress_display.h"
#include "result_variables.h"
#include "variable_usage.h"

namespace regress {

using namespace nbplugin;

namespace {

// Keeps the plots in step with the latest fit. The row variables are looked up in the display's
// item lists by type, created when absent and filled from the last step's arrays, while lines and
// equation notes use the coefficients of step 0. AddRegrLinesToPlot creates missing line items and
// updates each at once; the update functions can then run again whenever results change.
// RetieRegrPlotDependencies decides which data variables can trigger a redraw.
constexpr SInt32 kParameterId = 1;
constexpr SInt16 kLimitSaturation = 50;
// The keys are Pascal strings, so the first byte must equal the number of characters: 9 for
// lineSlope, 13 (0x0d) for lineIntercept. Splitting each literal ends the hex escape before the
// text begins.
const unsigned char kSlopeKey[] = "\x09" "lineSlope";
const unsigned char kInterceptKey[] = "\x0d" "lineIntercept";
const unsigned char kSaturationKey[] = "\x15" "lineOrCurveSaturation";
const unsigned char kXLabelKey[] = "\x0a" "xAxisLabel";
const unsigned char kYLabelKey[] = "\x0a" "yAxisLabel";

// Slope and intercept are set or removed as a pair, so the graph does not meet one without the
// other's matching value.
void SetLine(ObjectID item, bool have, double slope, double intercept) {
  if (!have) {
    ParameterRemove(item, kSlopeKey, kParameterId);
    ParameterRemove(item, kInterceptKey, kParameterId);
    return;
  }
  ParameterAddValue(item, kSlopeKey, kParameterId, sizeof slope, &slope);
  ParameterAddValue(item, kInterceptKey, kParameterId, sizeof intercept, &intercept);
}

void SetLabel(ObjectID plot, ConstStr255Param key, const std::string& text) {
  Str255 s;
  RegrPascal(text, s);
  // The stored size covers the length byte as well as the text: "Age" takes 4 bytes.
  ParameterAddValue(plot, key, kParameterId, s[0] + 1u, s);
}

// Gives null when there is no step 0 or it has no coefficients, and callers test for that before
// indexing. The pointer leads into the step's own block and is not the caller's to free.
const RegrCoef* StepZeroCoefs(const RegrFrame& f) {
  const RegrStep* step = RegrStepOf(f, 0);
  return step == nullptr || step->coefficients == nullptr ? nullptr : CoefsOf(step->coefficients);
}

/* b0 of the fitted model: 0 when the intercept record is out. */
double Intercept(const RegrCoef* b) { return b[0].kind == kCoefOut ? 0.0 : b[0].coefficient; }

// The sign comes from the text list and the number from the absolute value, so -2.5 becomes the
// minus text followed by 2.5 and no second sign appears.
std::string Signed(ObjectID object, double v) {
  return RegrText(kDisplayTexts, v < 0 ? kTextMinus : kTextPlus) + RegrNumber(object, kGraphFormatClass, std::fabs(v));
}

// Builds the equation as text from step 0 and attaches it to the given object. The transformed
// models are fitted on logs, so their coefficients are turned back into an equation for y itself.
// Only the simple and polynomial notes include R squared.
void EquationNote(const RegrFrame& f, ObjectID object) {
  const RegrCoef* b = StepZeroCoefs(f);
  if (b == nullptr) return;
  auto text = [](SInt16 item) { return RegrText(kDisplayTexts, item); };
  auto number = [&](double v) { return RegrNumber(object, kGraphFormatClass, v); };
  const double b0 = Intercept(b), b1 = b[1].coefficient;
  const double r2 = RegrStepOf(f, 0)->rSquared;
  std::string note = text(kTextYEquals);
  switch (f.s.modelType) {
    case kSimpleLinear:
      note += number(b0) + Signed(object, b1) + text(kTextTimesX) + text(kTextRSquared) + number(r2);
      break;
    case kPolynomial:
      note += number(b0);
      // Bounded by the term count as well as the degree, so no record past the last fitted term is
      // read. The power is written from the second term on: degree 2 gives a plain x term, then
      // one with power 2.
      for (SInt16 k = 1; k <= f.s.model.polynomialDegree && k <= ResultsOf(f.results)->termCount; ++k) {
        note += Signed(object, b[k].coefficient) + text(kTextTimesX);
        if (k > 1) note += text(kTextPower) + std::to_string(k);
      }
      note += text(kTextRSquared) + number(r2);
      break;
    case kExponential:
      // The fit is ln y = b0 + b1 x, so y = exp(b0) times exp(b1 x). With b0 = 0 the leading
      // factor is 1.
      note += number(std::exp(b0)) + text(kTextTimes) + text(kTextExpOpen) + number(b1) + text(kTextTimesX) +
              text(kTextClose);
      break;
    case kLogarithmic: note += number(b0) + Signed(object, b1) + text(kTextTimesLnX); break;
    // From ln y = b0 + b1 ln x follows y = exp(b0) times x to the power b1, which is why b0 is
    // converted and b1 is not.
    case kPower: note += number(std::exp(b0)) + text(kTextTimesXPower) + number(b1) + text(kTextClose); break;
    case kLogY:
      // Same log scale as the exponential model, but b0 stays inside the exponent and is shown
      // unconverted.
      note += text(kTextExpOpen) + number(b0) + Signed(object, b1) + text(kTextTimesX) + text(kTextClose);
      break;
    // Multiple and stepwise models have no equation in a single x, so no note is added.
    default: return;
  }
  Str255 s;
  RegrPascal(note, s);
  AddNoteToDisplayObject(object, s, kVolatileNote);
}

// Takes the arrays from the last step, unlike the coefficients, which come from step 0. Null means
// no results, no such step, an unknown type or an array that was not computed.
Handle RowArray(const RegrFrame& f, SInt16 type) {
  const RegrStep* step = f.results == nullptr ? nullptr : RegrStepOf(f, ResultsOf(f.results)->lastStep);
  if (step == nullptr) return nullptr;
  switch (type) {
    case kVarResiduals: return step->residuals;
    case kVarPredicted: return step->predicted;
    case kVarPredictedMissing: return step->predictedMissing;
    case kVarDependent: return step->dependentValues;
    case kVarIndependent: return step->independentValues;
    default: return nullptr;
  }
}

std::string RowArrayName(const RegrFrame& f, SInt16 type) {
  const std::string dependent = RegrName(RegrDependent(f.usage));
  switch (type) {
    case kVarResiduals: return RegrText(kSavedColumnPrefixes, 2) + dependent;
    case kVarPredicted: return RegrText(kSavedColumnPrefixes, 3) + dependent;
    case kVarPredictedMissing: return RegrText(kSavedColumnPrefixes, 4) + dependent;
    case kVarDependent: return dependent;
    default: return RegrName(RegrIndependent(f.usage));
  }
}

}  // namespace

// Safe to call repeatedly: an existing variable is returned as it is, without being refilled. A
// new one is filled before it is returned, and 0 means it could not be made or listed.
ObjectID FindOrMakeRegrRowVariable(const RegrFrame& f, SInt16 type) {
  const ObjectID existing = ADGetItemID(f.displayData, kADResultVariables, UInt16(type), 1, nullptr, 0);
  if (existing != 0) return existing;
  Str255 name;
  RegrPascal(RowArrayName(f, type), name);
  const ObjectID v = CreateResultVariable(kExtendedType, f.display, name, 1);
  if (v == 0) return 0;
  const ADItem item{v, type, 1, 0};
  // A variable that cannot be entered in the list would not be found again, so it is disposed
  // here.
  if (InsertADItem(f.display, kADResultVariables, &item) != kOMDone) {
    ObjectID gone = v;
    OMDisposeObject(&gone);
    return 0;
  }
  FillRegrRowArrayVariable(f, item);
  return v;
}

// The dependent and independent get result variables only with split variables. Without a split
// the plot hangs directly on the data's own variables, as RetieRegrPlotDependencies arranges.
void MakeRegrPlotVariables(const RegrFrame& f, bool dependent, bool independent, bool residuals, bool predicted,
                           bool predictedMissing) {
  if (dependent && f.split) FindOrMakeRegrRowVariable(f, kVarDependent);
  if (independent && f.split) FindOrMakeRegrRowVariable(f, kVarIndependent);
  if (residuals) FindOrMakeRegrRowVariable(f, kVarResiduals);
  if (predicted) FindOrMakeRegrRowVariable(f, kVarPredicted);
  if (predictedMissing) FindOrMakeRegrRowVariable(f, kVarPredictedMissing);
}

void FillRegrRowArrayVariable(const RegrFrame& f, const ADItem& item) {
  // A failed computation is treated like a missing array, so the variable is cleared and does not
  // show old values.
  Handle values = f.resultStatus == 0 ? RowArray(f, item.type) : nullptr;
  /* The shape goes first: new data does not bring a cleared shape back. */
  const SInt32 rows = values == nullptr ? 0 : SInt32(GetHandleSize(values) / Size(sizeof(double)));
  if (values == nullptr || Adjust2DAGVarDimensions(item.object, rows, 0) != kOMDone ||
      ReplaceVariableData(item.object, values, 1) != kOMDone)
    ClearAGVariable(item.object);
  /* A saved column reads its values from this variable but keeps its own
     row count, which the data sheet shows: it follows the values. */
  if (item.type >= kVarResiduals && item.type <= kVarPredictedMissing && values != nullptr) {
    // Maps the array to its saved column by position, so both sets of codes must run in the same
    // order: the residuals give 18 and the array two codes later gives 20.
    const SInt16 saved = SInt16(item.type - kVarResiduals + kItemSavedResiduals);
    const ObjectID column = ADGetItemID(f.displayData, kADCalculatedVariables, UInt16(saved), 1, nullptr, 0);
    if (column != 0) Adjust2DAGVarDimensions(column, rows, 0);
  }
}

void NameRegrRowArrayVariable(const RegrFrame& f, const ADItem& item) {
  Str255 name;
  RegrPascal(RowArrayName(f, item.type), name);
  OMSetNameString(item.object, name);
}

// Only the first item of a type is labelled. The two flags pick the axes to write, so a rename of
// one variable can leave the other axis alone.
void SetRegrAxisLabel(const RegrFrame& f, const ADItem& item, bool horizontal, bool vertical) {
  if (item.number != 1) return;
  const ObjectID plot = item.object;
  // With several predictors the regression plot has no single x or y to name, so labels left from
  // an earlier model are removed.
  if (item.type == kItemRegressionPlot && !f.oneVariable) {
    ParameterRemove(plot, kXLabelKey, kParameterId);
    ParameterRemove(plot, kYLabelKey, kParameterId);
    return;
  }
  const std::string dependent = RegrName(RegrDependent(f.usage));
  const std::string residuals = RegrText(kSavedColumnPrefixes, 2) + dependent;
  const std::string predicted = RegrText(kSavedColumnPrefixes, 3) + dependent;
  std::string y, x;
  switch (item.type) {
    case kItemRegressionPlot: y = dependent; x = RegrName(RegrIndependent(f.usage)); break;
    case kItemResidualsPredicted: y = residuals; x = predicted; break;
    case kItemDependentPredicted: y = dependent; x = predicted; break;
    case kItemResidualsDependent: y = residuals; x = dependent; break;
    default: return;
  }
  if (horizontal) SetLabel(plot, kXLabelKey, x);
  if (vertical) SetLabel(plot, kYLabelKey, y);
}

/* The plot's predecessors that are data variables. */
static std::vector<ObjectID> DataVariablePredecessors(ObjectID plot) {
  // Returns an empty list when the plot has no predecessors, so callers need no separate test.
  UInt32 count = 0;
  Handle list = nullptr;
  OMReturnObjectPredecessors(plot, &count, &list);
  std::vector<ObjectID> found;
  if (list == nullptr) return found;
  // Trusts the smaller of the reported count and what the block can hold: a count of 5 with room
  // for 3 ids reads 3.
  const UInt32 held = std::min<UInt32>(count, UInt32(GetHandleSize(list) / Size(sizeof(ObjectID))));
  for (UInt32 i = 0; i < held; ++i) {
    const ObjectID p = reinterpret_cast<const ObjectID*>(*list)[i];
    if (p != 0 && OMValidObjectID(p) && OMIsMemberOf(p, kTDataVariableClass)) found.push_back(p);
  }
  // The list was handed over by the call above and is released here once the ids are copied.
  DisposeHandle(list);
  return found;
}

/* A plot follows the model's variables as they are now: a variable the
   model no longer uses must not keep redrawing it, so every data variable
   it hangs on that is not one of the display's own result variables is
   let go before the current ones are tied again. */
void RetieRegrPlotDependencies(const RegrFrame& f, ObjectID plot, SInt16 type) {
  // This plot draws residuals against predicted values, both result variables, so it has no data
  // variable to follow.
  if (type == kItemResidualsPredicted) return;
  bool changed = false;
  std::vector<ObjectID> held = DataVariablePredecessors(plot);
  for (ObjectID p : held) {
    UInt16 itemType = 0, number = 0, inList = 0;
    // Found in the display's own list, so it is a result variable and keeps its tie.
    if (ADIdentifyItem(f.displayData, kADResultVariables, p, &itemType, &number, &inList) == kOMDone) continue;
    if (OMRemoveDependency(p, plot) == kOMDone) changed = true;
  }
  // Read again after the removals. Variables still in the model were let go too, and a stale list
  // would make tie skip them.
  held = DataVariablePredecessors(plot);
  auto tie = [&](ObjectID v) {
    // Skips a missing variable and one that is already tied, so no dependency is made twice.
    if (v == 0 || std::find(held.begin(), held.end(), v) != held.end()) return;
    if (OMMakeDependent(v, plot) == kOMDone) changed = true;
  };
  /* With split variables the plot draws each cell's own copies, which
     tie themselves. */
  if (!f.split) {
    // The regression plot ties both variables, but only with one predictor; the other two plots
    // tie just the dependent.
    if (type != kItemRegressionPlot || f.oneVariable) {
      if (type == kItemRegressionPlot) tie(RegrIndependent(f.usage));
      tie(RegrDependent(f.usage));
    }
  }
  if (changed) SyncDisplayObject(plot);
}

// Draws the line from step 0's slope and intercept. Without a usable one-predictor fit the line is
// removed only after a calculation; other kinds of update leave it standing.
void UpdateRegrFittedLine(const RegrFrame& f, const ADItem& item, UInt32 kind) {
  const RegrCoef* b = StepZeroCoefs(f);
  if (b != nullptr && f.oneVariable && f.resultStatus == 0) {
    SetLine(item.object, true, b[1].coefficient, Intercept(b));
    EquationNote(f, item.object);
  } else if (kind == kUpdateAfterCalculation) {
    SetLine(item.object, false, 0, 0);
  }
}

// The redraw is requested even without a fit, so a curve from an earlier result does not stay on
// screen; only the note depends on a valid one.
void UpdateRegrFittedCurve(const RegrFrame& f, const ADItem& item) {
  if (StepZeroCoefs(f) != nullptr && f.oneVariable && f.resultStatus == 0) EquationNote(f, item.object);
  UpdatePlottedCurve(item.object);
}

void UpdateRegrLimitLine(const RegrFrame& f, const ADItem& item, UInt32 kind) {
  if (kind == 1) {
    const SInt16 saturation = kLimitSaturation;
    ParameterAddValue(item.object, kSaturationKey, kParameterId, sizeof saturation, &saturation);
  }
  // The bands are curves and take no slope or intercept, so a redraw is enough.
  if (item.type == kItemLowerBand || item.type == kItemUpperBand) {
    UpdatePlottedCurve(item.object);
    return;
  }
  const RegrCoef* b = StepZeroCoefs(f);
  const Handle moments = f.results == nullptr ? nullptr : ResultsOf(f.results)->moments;
  // Unlike the fitted line, a limit line is removed on whatever update finds no usable result.
  if (b == nullptr || moments == nullptr || f.resultStatus != 0) {
    SetLine(item.object, false, 0, 0);
    return;
  }
  const double slope = item.type == kItemLowerSlope ? b[1].lower : b[1].upper;
  const RegrMoments* m = MomentsOf(moments);
  // The line is made to pass through the point of the means; record 0 is the dependent and record
  // 1 the predictor. With means 10 and 4 and a limit of 2, the intercept is 10 - 4 * 2 = 2.
  SetLine(item.object, true, slope, m[0].mean - m[1].mean * slope);
}

// Adds the wanted lines that the display does not have yet and returns true if at least one was
// made. Lines that are no longer wanted are not removed here.
bool AddRegrLinesToPlot(const RegrFrame& f, ObjectID plot, ObjectID view, bool fitted, bool bands, bool limits,
                        bool* announced) {
  bool made = false;
  struct Line {
    SInt16 type;
    bool wanted;
    ClassID innard;
  };
  // The innard class must suit how the item is updated: straight lines read their two parameters,
  // curves are redrawn from the result. Only the fitted line's class depends on the model.
  const Line lines[] = {
      {kItemFittedCurve, fitted, f.s.modelType == kSimpleLinear ? kStraightLineClass : kCurveClass},
      {kItemLowerBand, bands, kCurveClass},
      {kItemUpperBand, bands, kCurveClass},
      {kItemLowerSlope, limits, kStraightLineClass},
      {kItemUpperSlope, limits, kStraightLineClass},
  };
  for (const Line& l : lines) {
    if (!l.wanted || ADGetItemID(f.displayData, kADViewDisplays, UInt16(l.type), 1, nullptr, 0) != 0) continue;
    // The flag belongs to the caller, so the change is announced once across several calls, before
    // the first new item, and not at all if nothing is missing.
    if (!*announced) {
      OMImChanging(f.display, kChangeSavedOnly);
      *announced = true;
    }
    ViewDisplayRequest r{};
    r.displayData = f.displayData;
    r.itemType = l.type;
    r.itemNumber = 1;
    r.innardClass = l.innard;
    r.view = view;
    // Puts the line into the existing plot, so it shares that plot's view.
    r.existingInnard = plot;
    r.analysis = f.analysis;
    r.analysisDisplay = f.display;
    const ObjectID item = CreateLineOrCurveDisplay(&r);
    // One line that cannot be made does not stop the rest.
    if (item == 0) continue;
    made = true;
    UpdateDisplayRequests(f.rep, l.type, 1, 1);
    const ADItem added{item, l.type, 1, 0};
    // Updates the new item at once with the build kind, so it gets its parameters now and does not
    // wait for the next calculation.
    ADUpdateContext u{f.displayData, f.rep, UInt16(f.resultStatus), kUpdateBuild, 0};
    UpdateRegrViewDisplay(&added, &u);
  }
  return made;
}

}  // namespace regress
