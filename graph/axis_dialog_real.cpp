/*
** The real axis settings dialog (565 to a real axis): bounds, major step,
** scale, label format, locks, grid and, in the long form ('DCmd' 20400),
** the tick attributes, the minor count and include-zero; the short form
** ('DCmd' 20401) offers a menu of round steps. A button switches forms and
** the choice is kept in the graph class settings.
**
** The run works on copies of the axis's numeric and real records inside
** one transaction: Apply stores them, OK ends the transaction as the
** document's undo step (none when nothing changed), Cancel undoes it.
** When the axis refuses the change announcement nothing is stored: the
** axis stays as it was and the values stay pending, so what the user sees
** is never half applied.
**
** Changing a lock, a bound, the step lock or include-zero refits the
** working range in the dialog, as automatic scaling would, to the data
** extremes the axis last saw. The steps are separate from the handlers so
** the rules hold whoever drives them; one dialog runs at a time.
*/
#include <cmath>
#include <cstring>

#include "app_shell.h"
#include "cmdo_dialogs.h"
#include "graph/axis_internal.h"
#include "graph/graph_internal.h"
#include "hints.h"
#include "numeric_helpers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "platform/little_endian.h"
#include "platform/resources/resource_manager.h"
#include "view_text.h"

namespace {

using namespace nbgraph;

// Button items have the same numbers in both forms, so Handler and the run loop test them without
// asking which form is open.
constexpr SInt16 kOK = 1, kCancel = 2, kApply = 3, kSwitchForm = 4;
constexpr SInt16 kRefusals = 20402;
constexpr double kStepCandidates[5] = {0.1, 0.2, 0.25, 0.5, 1.0};
constexpr SInt16 kStepMenuDigits = 6;
/* How near a field's number must be to the value the dialog showed there
   to count as unchanged. */
constexpr double kShownTolerance = 1e-6;

/* The items of one form. */
struct FormItems {
  SInt16 dcmd;
  SInt16 upper, lower, step, stepLock, flavor, digits, scale, grid, upperLock, lowerLock, alternate;
  // These items exist only in the long form; the short table holds 0 for them. Code that compares
  // a hit or focus item with one of them must rule out 0 first or return early for the short form.
  SInt16 minorLock, minorCount, includeZero, majorWidth, majorPlace, majorLength, minorWidth, minorPlace,
      minorLength;
};
constexpr FormItems kShort{kRealAxisShortDCmd, 10, 9, 6, 5, 11, 12, 13, 14, 7, 8, 18, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr FormItems kLong{kRealAxisLongDCmd, 10, 11, 12, 5, 20, 21, 22, 23, 8, 7, 35, 6, 13, 9, 18, 16, 14, 19, 17, 15};
constexpr SInt16 kBracketItem = 17;

const FormItems& Items(bool shortForm) { return shortForm ? kShort : kLong; }

// A byte comparison, so a difference in any field counts, including fields that have no item in
// the dialog.
bool SameNumeric(const NumericAxisRecord& a, const NumericAxisRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
bool SameReal(const RealAxisRecord& a, const RealAxisRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// The pen is left out on purpose of this test: a new tick width alone does not set ticksChanged,
// though SameNumeric still sees it and the record gets stored.
bool SameTicks(const AxisTickAttributes& a, const AxisTickAttributes& b) {
  return a.placement == b.placement && a.length == b.length;
}

// On a logarithmic axis (raScale 1) raLower and raUpper hold exponents, not axis values. With base
// 10 a stored 2 is the value 100; on a linear axis the stored number is the value itself.
float Value(const RealAxisRecord& r, float scaleValue) {
  return r.raScale == 1 ? float(std::pow(double(r.raLogBase), double(scaleValue))) : scaleValue;
}

/* Announces the change of the axis; false when it is refused. */
bool Store(RealAxisDialogRun* run) {
  Handle data = OMGetObjectData(run->axis);
  RealAxisData* d = nbaxis::RealOf(data);
  if (d == nullptr) return false;
  const bool differs = !SameNumeric(d->numeric, run->numeric) || !SameReal(d->real, run->real);
  if (!differs) return true;
  if (OMImChanging(run->axis, nbaxis::kAxisChangeKind) != kOMDone) return false;
  // The record is looked up again because the announcement runs other code, after which the
  // earlier pointer may no longer hold.
  if ((d = nbaxis::RealOf(OMGetObjectData(run->axis))) == nullptr) return false;
  d->numeric = run->numeric;
  d->real = run->real;
  // The cached extent is marked invalid along with the new values, before the messages below go
  // out, so whoever answers them works from the new records.
  d->item.extentValid = 0;
  if (run->graphNeedsRelayout) OMSendSimpleMsg(run->axis, kAxisRecomputeMapping);
  nbaxis::RealAxisRecomputeLabelSkip(run->axis);
  ViewItemRecomputeExtent(run->axis);
  if (run->graph != 0) OMSendSimpleMsg(run->graph, kComPlaceParts);
  return true;
}

void InvalidateAxis(ObjectID axis) {
  ViewItemInvalidate(axis);
  AxisInvalFramedRect(ViewItemGetView(axis), axis);
}

/* The graph's plots drop the named bounds of this axis's dimension whose
   parameter lock the user released. */
void ClearAxisBoundParameters(const RealAxisDialogRun* run, bool lower, bool upper) {
  if (run->graph == 0 || (!lower && !upper)) return;
  GraphRecord* g = GraphRecordOf(OMGetObjectData(run->graph));
  if (g == nullptr) return;
  // The parameter names depend on the dimension: the axis counts as x when it is in the graph's
  // xAxes list, otherwise as y.
  bool isX = false;
  for (UInt32 i = 0; i < ListCount(g->xAxes); ++i) isX = isX || ListAt(g->xAxes, i) == run->axis;
  Handle plots = PlotsOf(OMGetObjectData(run->graph));
  for (UInt32 i = 0; i < ListCount(plots); ++i) {
    Str255 key;
    for (int b = 0; b < 2; ++b) {
      if (!(b == 0 ? lower : upper)) continue;
      const char* text = isX ? (b == 0 ? "xAxisLowerBound" : "xAxisUpperBound") : (b == 0 ? "yAxisLowerBound" : "yAxisUpperBound");
      // Builds a Pascal string: the length byte first, then the characters without a terminating
      // zero.
      key[0] = UInt8(std::strlen(text));
      std::memcpy(key + 1, text, key[0]);
      ParameterRemoveAllValues(ListAt(plots, i), key);
    }
  }
  // The list of plots belongs to this function once PlotsOf has returned it; the plots themselves
  // are not touched by the disposal.
  if (plots != nullptr) DisposeHandle(plots);
}

}  // namespace

extern "C" {

// The run is cleared before anything can fail, so after an early return its transaction is 0 and
// the caller can tell that there is nothing to end.
OMStatus RealAxisDialogBegin(RealAxisDialogRun* run, ObjectID axis) {
  *run = RealAxisDialogRun{};
  run->axis = axis;
  const RealAxisData* d = nbaxis::RealOf(OMGetObjectData(axis));
  if (d == nullptr) return nilHandleErr;
  run->numeric = d->numeric;
  run->real = d->real;
  run->graph = d->axis.axGraph;
  // The parameter locks as they stood at the start are kept apart from the working copy;
  // RealAxisDialogFinish compares against them to see which ones the user released.
  run->lowerParamLockAtStart = d->numeric.numLowerParamLocked;
  run->upperParamLockAtStart = d->numeric.numUpperParamLocked;
  // The settings are read only when the handle is large enough to hold the form byte; otherwise
  // the short form opens.
  Handle settings = GraphGetClassSettings();
  run->shortForm = settings != nullptr && GetHandleSize(settings) >= Size(kGraphSettingsSize)
                       ? reinterpret_cast<const UInt8*>(*settings)[kGraphSetAxisDialogForm]
                       : 1;
  return DialogBeginTransaction(&run->transaction);
}

// Recomputes only what is not locked, by the user or by a parameter. A locked bound goes into the
// calculation as a fixed end, a free one starts from the data extreme. It changes the working copy
// only; Store carries the result to the axis.
void RealAxisDialogRefit(RealAxisDialogRun* run) {
  NumericAxisRecord& n = run->numeric;
  RealAxisRecord& r = run->real;
  const bool lowerLocked = n.numLowerLocked || n.numLowerParamLocked;
  const bool upperLocked = n.numUpperLocked || n.numUpperParamLocked;
  const bool logarithmic = r.raScale == 1;
  double lo = lowerLocked ? Value(r, r.raLower) : r.raDataMin;
  double hi = upperLocked ? Value(r, r.raUpper) : r.raDataMax;
  float lower = 0, upper = 0, step = 0;
  SInt16 minor = 0;
  if (logarithmic) {
    // Written as a negated test so that NaN is caught as well as zero and negatives, none of which
    // has a usable logarithm. The value 1 stands in, whose exponent is 0 in every base.
    if (!(lo > 0)) lo = 1.0;
    if (!(hi > 0)) hi = 1.0;
    nbaxis::RealAxisLogBounds(float(lo), float(hi), r.raLogBase, &lower, &upper);
    step = 1.0f;
    // Base 10 gives 9 minor intervals, base 2 gives 1, and base e, cut to 2, also gives 1.
    minor = SInt16(SInt32(r.raLogBase) - 1);
  } else {
    // Zero is drawn in only from the side that misses it: data from 3 to 9 starts at 0, data from
    // -9 to -3 ends at 0, and data on both sides of 0 is left alone. A locked bound is not moved
    // for it.
    if (n.numIncludeZero && !lowerLocked && lo > 0) lo = 0;
    if (n.numIncludeZero && !upperLocked && hi < 0) hi = 0;
    AxisNiceLinearScale(float(lo), float(hi), AxisPixelLength(OMGetObjectData(run->axis)), &lower, &upper, &step,
                        &minor);
  }
  if (!lowerLocked) r.raLower = lower;
  if (!upperLocked) r.raUpper = upper;
  // A locked bound can lie beyond all the data and leave the range empty or reversed. The free
  // bound then gives way: with the lower locked at 100 and the upper not above it, the upper
  // becomes 102. If both are free the lower one moves; if both are locked neither does.
  if (!(r.raLower < r.raUpper)) {
    /* A fiftieth of the bound apart; a whole unit when the bound is 0,
       so the bounds never meet. */
    if (!lowerLocked) {
      const float gap = std::fabs(r.raUpper / 50);
      r.raLower = r.raUpper - (gap > 0 ? gap : 1.0f);
    } else if (!upperLocked) {
      const float gap = std::fabs(r.raLower / 50);
      r.raUpper = r.raLower + (gap > 0 ? gap : 1.0f);
    }
  }
  if (!n.numMinorLocked) n.numNumMinorPerMajor = minor;
  // A step of 0 or less is not taken over, so the last usable step survives.
  if (!r.raStepLocked && step > 0) r.raMajorStep = step;
}

// Compares the values read from the items with the working copy, settles the locks, stores the
// result in the run and refits if needed. It returns false and leaves the run untouched when
// nothing differs; on true the caller has to refill the items, since a refit may have changed more
// than the user did.
Boolean RealAxisDialogTake(RealAxisDialogRun* run, const NumericAxisRecord* numeric, const RealAxisRecord* real,
                           const RealAxisDialogHit* hit) {
  NumericAxisRecord n = *numeric;
  RealAxisRecord r = *real;
  // These refer to the run's own records, so every comparison with the old values has to come
  // before the run is assigned further down.
  const NumericAxisRecord& was = run->numeric;
  const RealAxisRecord& wasReal = run->real;
  /* Parameter locks: typing a bound drops its parameter lock; unticking a
     lock box drops it; a box ticked only for the parameter's sake does not
     make a user lock. */
  if (hit->lowerTyped) n.numLowerParamLocked = 0;
  if (hit->upperTyped) n.numUpperParamLocked = 0;
  if (hit->lowerBoxHit || hit->upperBoxHit) {
    if (hit->lowerBoxHit && !n.numLowerLocked) n.numLowerParamLocked = 0;
    if (hit->upperBoxHit && !n.numUpperLocked) n.numUpperParamLocked = 0;
  } else {
    // The box shows either kind of lock, so a parameter lock alone reads back as a ticked box.
    // That tick is taken out again here unless the user had locked the bound before.
    if (n.numLowerParamLocked && !was.numLowerLocked) n.numLowerLocked = 0;
    if (n.numUpperParamLocked && !was.numUpperLocked) n.numUpperLocked = 0;
  }
  if (SameNumeric(n, was) && SameReal(r, wasReal)) return false;
  const bool longForm = !run->shortForm;
  const bool stepChanged = r.raMajorStep != wasReal.raMajorStep;
  // The graph has to be laid out again when the mapping or the grid moves. A changed step matters
  // here only with grid placements 2 and 3, and a changed minor count only with 3.
  if (r.raScale != wasReal.raScale || r.raLogBase != wasReal.raLogBase || r.raLower != wasReal.raLower ||
      r.raUpper != wasReal.raUpper || n.numGridPlacement != was.numGridPlacement ||
      (longForm && n.numIncludeZero != was.numIncludeZero) ||
      ((n.numGridPlacement == 2 || n.numGridPlacement == 3) && stepChanged) ||
      (longForm && n.numGridPlacement == 3 && n.numNumMinorPerMajor != was.numNumMinorPerMajor))
    run->graphNeedsRelayout = 1;
  if (longForm && (!SameTicks(n.numMajorTicks, was.numMajorTicks) || !SameTicks(n.numMinorTicks, was.numMinorTicks)))
    run->ticksChanged = 1;
  // Only releasing a bound or minor lock calls for a refit. Ticking one keeps the present value,
  // so by itself it leaves the range as it is.
  const bool released = (was.numLowerLocked && !n.numLowerLocked) || (was.numUpperLocked && !n.numUpperLocked) ||
                        (longForm && was.numMinorLocked && !n.numMinorLocked);
  const bool refit = released || n.numIncludeZero != was.numIncludeZero || r.raStepLocked != wasReal.raStepLocked ||
                     r.raLower != wasReal.raLower || r.raUpper != wasReal.raUpper || r.raScale != wasReal.raScale;
  run->numeric = n;
  run->real = r;
  if (refit) {
    RealAxisDialogRefit(run);
    run->graphNeedsRelayout = 1;
  }
  // RealAxisDialogApply clears graphNeedsRelayout, but this mark lasts to the end of the run, so
  // OK still tells the graph even when everything was applied before.
  if (run->graphNeedsRelayout) run->graphRelayoutAtEnd = 1;
  // pending means not yet stored and is cleared by Apply; changedOnce stays set and tells the end
  // of the run whether there is a change at all.
  run->pending = run->changedOnce = 1;
  return true;
}

// The axis is invalidated before and after storing, because its old and new areas can differ. On
// refusal all flags stay set, so a later Apply or OK tries again with the same values.
OMStatus RealAxisDialogApply(RealAxisDialogRun* run) {
  InvalidateAxis(run->axis);
  if (!Store(run)) return kOMNotHandled;
  InvalidateAxis(run->axis);
  if (run->graph != 0 && run->graphNeedsRelayout) {
    InvalItemInterior(run->graph);
    OMSendSimpleMsg(run->graph, kGraphAxesChanged);
  }
  if (run->graph != 0 && run->ticksChanged) {
    OMSendSimpleMsg(run->graph, kGraphAxisStyleChanged);
    SendAxisRebuild(run->graph);
  }
  run->graphNeedsRelayout = run->ticksChanged = run->pending = 0;
  run->applied = 1;
  return kOMDone;
}

OMStatus RealAxisDialogFinish(RealAxisDialogRun* run, Boolean ok) {
  if (!ok) {
    run->cancelled = 1;
    // Without an Apply the axis never received new values, so there is nothing on screen to
    // redraw.
    if (run->changedOnce && run->applied) InvalidateAxis(run->axis);
    return DialogFinishTransaction(&run->transaction, run->axis, run->changedOnce != 0, false);
  }
  if (run->changedOnce) {
    if (run->pending) {
      InvalidateAxis(run->axis);
      Store(run);
    }
    // The locks are read from the axis and not from the run: if Store was refused, the axis still
    // has its old locks and the plots keep their parameters.
    const RealAxisData* d = nbaxis::RealOf(OMGetObjectData(run->axis));
    if (d != nullptr)
      ClearAxisBoundParameters(run, d->numeric.numLowerParamLocked != run->lowerParamLockAtStart,
                           d->numeric.numUpperParamLocked != run->upperParamLockAtStart);
    if (run->graph != 0 && run->graphRelayoutAtEnd) {
      InvalItemInterior(run->graph);
      OMSendSimpleMsg(run->graph, kGraphAxesChanged);
    }
  }
  return DialogFinishTransaction(&run->transaction, run->axis, run->changedOnce != 0, true);
}

// Offers five rising round steps around the current one. The step must be above 0. For 25 the
// power is 100 and the fraction 0.25, the third candidate; two places back is 0.1, so the menu
// reads 10, 20, 25, 50, 100.
void RealAxisStepChoices(float step, double choices[5]) {
  // The factor 1.02 lets a step just under a power of ten count as that power: 0.99 becomes
  // 1.0098, so p is 10 and not 1.
  const int e = int(std::floor(std::log10(1.02 * double(step)))) + 1;
  double p = std::pow(10.0, e);
  const float t = float(step / p);
  int j = 5;
  for (int i = 1; i <= 5; ++i) {
    if (kStepCandidates[i - 1] >= t) {
      j = i;
      break;
    }
  }
  for (int move = 0; move < 2; ++move) {
    // Going down from 0.1 leads to 0.5 of the next lower power, passing over 1.0, which would
    // repeat the same step. The loop below does likewise upward, going from 1.0 to 0.2 of the next
    // power.
    if (j == 1) {
      j = 4;
      p /= 10;
    } else {
      --j;
    }
  }
  for (int item = 0; item < 5; ++item) {
    choices[item] = kStepCandidates[j - 1] * p;
    if (j == 5) {
      j = 2;
      p *= 10;
    } else {
      ++j;
    }
  }
}

// Returns 0 to accept the value, otherwise the index of the message in the string list kRefusals.
// Fields are 1 lower, 2 upper, 3 step and 4 minor count. A bound is judged against the other bound
// in the working copy, not against what the other field shows.
SInt16 RealAxisFieldRefusal(const RealAxisDialogRun* run, int field, double value, Boolean shortForm) {
  const RealAxisRecord& r = run->real;
  const bool logarithmic = r.raScale == 1;
  auto noLog = [&]() { return logarithmic && !std::isfinite(LogBase(r.raLogBase, value)); };
  const double lower = Value(r, r.raLower), upper = Value(r, r.raUpper);
  switch (field) {
    case 1:
      // The forms differ only in which refusal comes first. On a logarithmic axis whose lower
      // bound is 1, an upper bound of -5 gives 3 in the short form and 2 in the long one.
      if (shortForm && noLog()) return 3;
      if (!(value < upper)) return 1;
      return noLog() ? 3 : 0;
    case 2:
      if (shortForm && noLog()) return 3;
      if (!(value > lower)) return 2;
      return noLog() ? 3 : 0;
    case 3: return value > 0 ? 0 : 4;
    case 4: return value > 0 ? 0 : 5;
    default: return 0;
  }
}

}  // extern "C"

/* ---- The dialog ---- */

namespace {

// Handler gets no pointer to the run, so the item functions below find it here. It is set only
// while RealAxisSettingsDialog runs its loop.
RealAxisDialogRun* gRun = nullptr;

// The menu lists flavor 1 before flavor 0, and from 2 on the entry is one more than the flavor.
// FlavorOfEntry is the exact inverse, and the two must be changed together.
SInt16 FlavorEntry(SInt16 flavor) { return flavor == 1 ? 1 : flavor == 0 ? 2 : SInt16(flavor + 1); }
SInt16 FlavorOfEntry(SInt16 entry) { return entry == 1 ? 1 : entry == 2 ? 0 : SInt16(entry - 1); }

// Entries are 1 linear, 2 base 10, 3 base e and 4 base 2, matching the switch in ReadItems. The
// base is a float, so e is recognised within a tolerance; any other base shows as entry 2.
SInt16 ScaleEntry(const RealAxisRecord& r) {
  if (r.raScale != 1) return 1;
  if (r.raLogBase == 10.0f) return 2;
  if (r.raLogBase == 2.0f) return 4;
  return DoublesNearlyEqual(r.raLogBase, std::exp(1.0), 0.01) ? 3 : 2;
}

void SetReal(ObjectID dialog, SInt16 item, double value) { SetUserEnteredDouble(dialog, item, value); }

void FillStepMenu(ObjectID dialog, float step) {
  double choices[5];
  RealAxisStepChoices(step, choices);
  MenuHandle menu = NewMenu(0, reinterpret_cast<ConstStr255Param>("\0"));
  if (menu == nullptr) return;
  Finger pattern{};
  pattern.type = 13;
  pattern.digits = kStepMenuDigits;
  pattern.flavor = 1;
  for (int i = 0; i < 5; ++i) {
    Str255 text;
    FormatPlotNumber(float(choices[i]), 1, &pattern, text);
    // The item is added with a dummy text and named afterwards, because AppendMenu gives some
    // characters a special meaning while SetMenuItemText takes the text literally.
    AppendMenu(menu, reinterpret_cast<ConstStr255Param>("\001x"));
    SetMenuItemText(menu, SInt16(i + 1), text);
  }
  // Once the dialog accepts the menu it is no longer ours to dispose of; only a refused one is
  // released here.
  if (DlgSetItemMenu(dialog, kShort.step, menu) != kOMDone) DisposeMenu(menu);
}

void FillItems(ObjectID dialog) {
  const RealAxisDialogRun& run = *gRun;
  const FormItems& it = Items(run.shortForm != 0);
  const NumericAxisRecord& n = run.numeric;
  const RealAxisRecord& r = run.real;
  SetReal(dialog, it.upper, Value(r, r.raUpper));
  SetReal(dialog, it.lower, Value(r, r.raLower));
  SetReal(dialog, it.step, r.raMajorStep);
  DlgSetCheckBox(dialog, it.stepLock, r.raStepLocked);
  DlgSetPopUp(dialog, it.flavor, FlavorEntry(r.raLabelFlavor));
  DlgSetPopUp(dialog, it.digits, SInt16(r.raLabelDigits + 1));
  DlgSetPopUp(dialog, it.scale, ScaleEntry(r));
  DlgSetPopUp(dialog, it.grid, SInt16(n.numGridPlacement + 1));
  // One box stands for two locks, the user's and the parameter's. RealAxisDialogTake separates
  // them again when the box is read back.
  DlgSetCheckBox(dialog, it.upperLock, n.numUpperLocked || n.numUpperParamLocked ? 1 : 0);
  DlgSetCheckBox(dialog, it.lowerLock, n.numLowerLocked || n.numLowerParamLocked ? 1 : 0);
  DlgSetCheckBox(dialog, it.alternate, n.numAltNumberForm);
  if (run.shortForm) return;
  DlgSetCheckBox(dialog, it.minorLock, n.numMinorLocked);
  SetUserEnteredInteger(dialog, it.minorCount, n.numNumMinorPerMajor);
  DlgSetCheckBox(dialog, it.includeZero, r.raScale == 1 ? 0 : n.numIncludeZero);
  DlgSetEnableState(dialog, it.includeZero, r.raScale == 1 ? 0 : 1);
  // The pen width is a Fixed with 16 fraction bits, so the shift shows its whole part: 0x20000
  // appears as 2.
  SetUserEnteredInteger(dialog, it.majorWidth, SInt16(n.numMajorTicks.pen.width >> 16));
  SetUserEnteredInteger(dialog, it.minorWidth, SInt16(n.numMinorTicks.pen.width >> 16));
  DlgSetPopUpAutoSizeFlag(dialog, it.majorPlace, 0);
  DlgSetPopUpAutoSizeFlag(dialog, it.minorPlace, 0);
  DlgSetPopUp(dialog, it.majorPlace, SInt16(n.numMajorTicks.placement + 1));
  DlgSetPopUp(dialog, it.minorPlace, SInt16(n.numMinorTicks.placement + 1));
  SetUserEnteredInteger(dialog, it.majorLength, n.numMajorTicks.length);
  SetUserEnteredInteger(dialog, it.minorLength, n.numMinorTicks.length);
}

/* The items read into fresh copies of the working records. */
void ReadItems(ObjectID dialog, CmdoDialogState state, NumericAxisRecord* n, RealAxisRecord* r) {
  const FormItems& it = Items(gRun->shortForm != 0);
  *n = gRun->numeric;
  *r = gRun->real;
  switch (DlgGetPopUp(state, it.scale)) {
    case 1: r->raScale = 0; break;
    case 2: r->raScale = 1, r->raLogBase = 10.0f; break;
    case 3: r->raScale = 1, r->raLogBase = float(std::exp(1.0)); break;
    case 4: r->raScale = 1, r->raLogBase = 2.0f; break;
    default: break;
  }
  /* A field still showing its value as the dialog wrote it (rounded to
     the field, a power on a logarithmic axis) keeps the exact value. */
  auto shown = [](double typed, double value) { return DoublesNearlyEqual(typed, value, kShownTolerance); };
  const RealAxisRecord& was = gRun->real;
  auto bound = [&](SInt16 item, float* into, float before) {
    double v = 0;
    if (!GetUserEnteredDouble(dialog, item, &v)) return;
    // The shortcut holds only while scale and base are unchanged. After a switch from linear to
    // base 10 a field still showing 100 has to be converted, giving the exponent 2.
    if (r->raScale == was.raScale && r->raLogBase == was.raLogBase && shown(v, Value(was, before))) return;
    const double scaled = r->raScale == 1 ? LogBase(r->raLogBase, v) : v;
    // Zero or a negative number on a logarithmic axis has no finite logarithm and is dropped here.
    if (std::isfinite(scaled)) *into = float(scaled);
  };
  bound(it.upper, &r->raUpper, was.raUpper);
  bound(it.lower, &r->raLower, was.raLower);
  double step = 0;
  if (GetUserEnteredDouble(dialog, it.step, &step) && step > 0 && !shown(step, was.raMajorStep))
    r->raMajorStep = float(step);
  r->raStepLocked = DlgGetCheckBox(state, it.stepLock);
  if (const SInt16 e = DlgGetPopUp(state, it.flavor); e > 0) r->raLabelFlavor = FlavorOfEntry(e);
  if (const SInt16 e = DlgGetPopUp(state, it.digits); e > 0) r->raLabelDigits = SInt16(e - 1);
  if (const SInt16 e = DlgGetPopUp(state, it.grid); e > 0) n->numGridPlacement = e - 1;
  n->numUpperLocked = DlgGetCheckBox(state, it.upperLock);
  n->numLowerLocked = DlgGetCheckBox(state, it.lowerLock);
  n->numAltNumberForm = DlgGetCheckBox(state, it.alternate);
  if (gRun->shortForm) return;
  n->numMinorLocked = DlgGetCheckBox(state, it.minorLock);
  SInt16 value = 0;
  if (GetUserEnteredInteger(dialog, it.minorCount, &value) && value > 0) n->numNumMinorPerMajor = value;
  // On a logarithmic axis the box is forced off and tells nothing about the setting, so the value
  // in the record is kept.
  n->numIncludeZero = r->raScale == 1 ? gRun->numeric.numIncludeZero : DlgGetCheckBox(state, it.includeZero);
  if (GetUserEnteredInteger(dialog, it.majorWidth, &value) && value >= 0) n->numMajorTicks.pen.width = Fixed(value) << 16;
  if (GetUserEnteredInteger(dialog, it.minorWidth, &value) && value >= 0) n->numMinorTicks.pen.width = Fixed(value) << 16;
  if (const SInt16 e = DlgGetPopUp(state, it.majorPlace); e > 0) n->numMajorTicks.placement = e - 1;
  if (const SInt16 e = DlgGetPopUp(state, it.minorPlace); e > 0) n->numMinorTicks.placement = e - 1;
  if (GetUserEnteredInteger(dialog, it.majorLength, &value) && value >= 0) n->numMajorTicks.length = value;
  if (GetUserEnteredInteger(dialog, it.minorLength, &value) && value >= 0) n->numMinorTicks.length = value;
}

// Runs after each hit: first it notes typing in the focused field, then it reads all items, lets
// RealAxisDialogTake decide, and refills the items if anything changed.
void ChangeStep(ObjectID dialog, CmdoDialogState state, SInt16 hit) {
  RealAxisDialogRun& run = *gRun;
  const FormItems& it = Items(run.shortForm != 0);
  const SInt16 focus = (*state)->focus;
  RealAxisDialogHit h{};
  if (focus > 0 && GetUserChangedText(state, focus)) {
    SInt16 lock = 0;
    if (focus == it.upper) lock = it.upperLock, h.upperTyped = 1;
    else if (focus == it.lower) lock = it.lowerLock, h.lowerTyped = 1;
    else if (focus == it.step) lock = it.stepLock;
    else if (focus == it.minorCount && it.minorCount != 0) lock = it.minorLock;
    // Typing a value locks it, since the refit that follows would otherwise replace it. The box is
    // ticked before ReadItems so that the lock is read along with the value.
    if (lock != 0 && !DlgGetCheckBox(state, lock)) DlgSetCheckBox(dialog, lock, 1);
    run.lowerTyped |= h.lowerTyped;
    run.upperTyped |= h.upperTyped;
    run.pending = 1;
    SetUserChangedText(dialog, focus, 0);
  }
  const bool boundField = hit == it.upper || hit == it.lower;
  // Repeated hits in the bound field that already has the focus do not read the items, so a half
  // typed bound causes no refit. A hit elsewhere, such as OK or Apply, takes it.
  if (!(boundField && hit == focus && hit == run.currentItem)) {
    run.currentItem = focus;
    if (!run.shortForm && hit == it.scale) {
      const bool linear = DlgGetPopUp(state, it.scale) == 1;
      if (linear) DlgSetEnableState(dialog, it.includeZero, 1);
      else {
        DlgSetCheckBox(dialog, it.includeZero, 0);
        DlgSetEnableState(dialog, it.includeZero, 0);
      }
    }
    if (run.shortForm) {
      h.lowerTyped = run.lowerTyped;
      h.upperTyped = run.upperTyped;
    }
    h.lowerBoxHit = hit == it.lowerLock;
    h.upperBoxHit = hit == it.upperLock;
    NumericAxisRecord n;
    RealAxisRecord r;
    ReadItems(dialog, state, &n, &r);
    // Kept from before the call because a refit can change the step too; the menu is rebuilt only
    // when the step really differs.
    const float step = run.real.raMajorStep;
    if (RealAxisDialogTake(&run, &n, &r, &h)) {
      FillItems(dialog);
      if (run.shortForm && run.real.raMajorStep != step) FillStepMenu(dialog, run.real.raMajorStep);
    }
  }
  EnableApply(dialog, kApply, run.pending != 0);
}

// Returns 1 to let the field go and 0 to hold it. Text that is no number passes, as ReadItems
// ignores it anyway.
UInt8 FieldCheck(ObjectID dialog, SInt16 item) {
  const FormItems& it = Items(gRun->shortForm != 0);
  int field = 0;
  if (item == it.lower) field = 1;
  else if (item == it.upper) field = 2;
  else if (item == it.step) field = 3;
  else if (item == it.minorCount && it.minorCount != 0) field = 4;
  double value = 0;
  if (field == 0 || !GetUserEnteredDouble(dialog, item, &value)) return 1;
  const SInt16 refusal = RealAxisFieldRefusal(gRun, field, value, gRun->shortForm != 0);
  if (refusal == 0) return 1;
  Str255 text;
  GetIndString(text, kRefusals, refusal);
  if (text[0] != 0) DisplayAlertHint(text[0], text + 1);
  return 0;
}

// Draws a gray line from each side of the middle item to above the centre of a bound field, ending
// three pixels over its top. The last PenNormal keeps the gray pattern out of later drawing.
void DrawBrackets(CmdoDialogState state) {
  Rect middle, lower, upper;
  DlgGetItemRect(state, kBracketItem, &middle);
  DlgGetItemRect(state, kShort.lower, &lower);
  DlgGetItemRect(state, kShort.upper, &upper);
  PenNormal();
  PenPat(&qd.gray);
  const SInt16 v = SInt16((middle.top + middle.bottom) / 2);
  const SInt16 lowerH = SInt16((lower.left + lower.right) / 2), upperH = SInt16((upper.left + upper.right) / 2);
  MoveTo(SInt16(middle.left - 1), v);
  LineTo(lowerH, v);
  LineTo(lowerH, SInt16(lower.top - 3));
  MoveTo(middle.right, v);
  LineTo(upperH, v);
  LineTo(upperH, SInt16(upper.top - 3));
  PenNormal();
}

UInt8 Handler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  // For a button, 0 ends the dialog and 1 keeps it open. Without a run or with too few items every
  // button therefore closes it, so the user is not stuck.
  if (gRun == nullptr || state == nullptr) return event == kCmdoButtonHit ? 0 : 1;
  const FormItems& it = Items(gRun->shortForm != 0);
  // The highest item number each form uses; with fewer items, some calls below would address items
  // that do not exist.
  const SInt16 needed = gRun->shortForm ? 18 : 35;
  if ((*state)->itemCount < needed) return event == kCmdoButtonHit ? 0 : 1;
  switch (event) {
    case kCmdoBuilt:
      FillItems(dialog);
      ChangeStep(dialog, state, 0);
      if (gRun->shortForm) FillStepMenu(dialog, gRun->real.raMajorStep);
      DlgSelectEditText(dialog, gRun->shortForm ? it.lower : it.upper);
      EnableApply(dialog, kApply, gRun->pending != 0);
      return 1;
    case kCmdoUpdateBegins:
      if (gRun->shortForm) DrawBrackets(state);
      return 1;
    case kCmdoItemHit: ChangeStep(dialog, state, SInt16(item)); return 1;
    case kCmdoFieldCheck: return FieldCheck(dialog, SInt16(item));
    case kCmdoButtonHit:
      if (item == kOK) {
        // Takes over text still being typed before the dialog closes; RealAxisDialogFinish then
        // stores it.
        ChangeStep(dialog, state, kOK);
        return 0;
      }
      if (item == kApply) {
        ChangeStep(dialog, state, kApply);
        // A refused Apply leaves pending set, so the button stays enabled and the user can try
        // again.
        if (gRun->pending) RealAxisDialogApply(gRun);
        EnableApply(dialog, kApply, gRun->pending != 0);
        return 1;
      }
      return item == kCancel || item == kSwitchForm ? 0 : 1;
    default: return 1;
  }
}

// The run changes form even when the settings cannot be written. The choice is saved at once,
// whether the dialog later ends with OK or Cancel.
void FlipForm(RealAxisDialogRun* run) {
  run->shortForm = run->shortForm ? 0 : 1;
  Handle settings = GraphGetClassSettings();
  if (settings == nullptr || GetHandleSize(settings) < Size(kGraphSettingsSize)) return;
  reinterpret_cast<UInt8*>(*settings)[kGraphSetAxisDialogForm] = run->shortForm;
  SaveGraphClassDefaults();
}

}  // namespace

// Both forms work on the same run and transaction, so changes already taken survive a switch. Any
// ending other than OK counts as Cancel. Returns 1 when cancelled, and 0 after OK or when the
// dialog could not start.
extern "C" UInt8 RealAxisSettingsDialog(ObjectID axis) {
  RealAxisDialogRun run;
  if (RealAxisDialogBegin(&run, axis) != kOMDone) {
    if (run.transaction != 0) DialogFinishTransaction(&run.transaction, axis, false, false);
    return 0;
  }
  RealAxisDialogRun* outer = gRun;
  gRun = &run;
  SInt16 ending = 0;
  for (;;) {
    ending = RunSettingsDialog(Items(run.shortForm != 0).dcmd, Handler, {kOK, kCancel, kSwitchForm});
    if (ending != kSwitchForm) break;
    FlipForm(&run);
  }
  gRun = outer;
  RealAxisDialogFinish(&run, ending == kOK);
  return run.cancelled;
}
