/*
** The nominal axis settings dialog ('DCmd' 20800, message 565): grid
** lines, every n-th label, the tick kind and the label rows.
**
** As every settings dialog of graphs, the run is one transaction: Apply
** (item 3) stores inside it, OK ends it as the document's undo step (none
** without a change), Cancel (item 2) undoes it. A refused change
** announcement stores nothing and leaves the change pending.
*/
#include "cmdo_dialogs.h"
#include "graph/axis_internal.h"
#include "graph/graph_internal.h"
#include "om_changes.h"
#include "om_classes.h"
#include "view_text.h"

namespace {

using namespace nbgraph;

constexpr SInt16 kOK = 1, kCancel = 2, kApply = 3, kGridBox = 4, kEveryPopUp = 5, kTickPopUp = 6, kStaggerPopUp = 7;
constexpr SInt32 kLastTickKind = 5, kSeparators = 5;
constexpr SInt16 kMostRows = 19;

bool Same(const NominalAxisDialogValues& a, const NominalAxisDialogValues& b) {
  return a.grid == b.grid && a.showEvery == b.showEvery && a.tickKind == b.tickKind && a.stagger == b.stagger;
}

NominalAxisDialogValues ValuesOf(const NominalAxisData& d) {
  return NominalAxisDialogValues{UInt8(d.nominal.nomGridPlacement != 0 ? 1 : 0), d.nominal.nomShowEvery,
                                 d.nominal.nomTickAttributes.placement, d.nominal.nomStagger};
}

/* Stores the values; false when the change is refused. */
bool Store(NominalAxisDialogRun* run, const NominalAxisDialogValues& v) {
  const ObjectID axis = run->axis;
  NominalAxisData* d = nbaxis::NominalOf(OMGetObjectData(axis));
  if (d == nullptr) return false;
  const NominalAxisDialogValues was = ValuesOf(*d);
  if (Same(was, v)) return true;
  if (OMImChanging(axis, kChangeEdit) != kOMDone) return false;
  if ((d = nbaxis::NominalOf(OMGetObjectData(axis))) == nullptr) return false;
  const ObjectID graph = d->axis.axGraph;
  if (v.tickKind != was.tickKind) {
    if (d->axis.axFramed) AxisInvalFramedRect(d->item.view, axis);
    d = nbaxis::NominalOf(OMGetObjectData(axis));
    if (d == nullptr) return false;
    d->nominal.nomTickAttributes.placement = v.tickKind;
    /* Separators place the levels differently along the line. */
    if ((v.tickKind == kSeparators) != (was.tickKind == kSeparators)) {
      AxisSetLine(axis, d->axis.axStart, d->axis.axEnd, d->axis.axLabelSide);
      if (graph != 0) ViewItemInvalidate(graph);
    }
  }
  if ((d = nbaxis::NominalOf(OMGetObjectData(axis))) == nullptr) return false;
  if (v.grid != was.grid) {
    d->nominal.nomGridPlacement = v.grid != 0 ? 1 : 0;
    if (graph != 0) ViewItemInvalidate(graph);
  }
  d->nominal.nomStagger = v.stagger;
  d->nominal.nomShowEvery = v.showEvery;
  if (v.tickKind != was.tickKind || v.stagger != was.stagger || v.showEvery != was.showEvery)
    OMSendSimpleMsg(axis, kItemComputeExtent);
  return true;
}

NominalAxisDialogRun* gRun = nullptr;

void Fill(ObjectID dialog) {
  const NominalAxisDialogValues& v = gRun->values;
  DlgSetCheckBox(dialog, kGridBox, v.grid);
  DlgSetPopUp(dialog, kEveryPopUp, v.showEvery);
  DlgSetPopUp(dialog, kTickPopUp, SInt16(v.tickKind + 1));
  DlgSetPopUp(dialog, kStaggerPopUp, v.stagger);
}

NominalAxisDialogValues Read(CmdoDialogState state) {
  NominalAxisDialogValues v = gRun->values;
  v.grid = DlgGetCheckBox(state, kGridBox) != 0 ? 1 : 0;
  v.showEvery = DlgGetPopUp(state, kEveryPopUp);
  v.tickKind = DlgGetPopUp(state, kTickPopUp) - 1;
  v.stagger = DlgGetPopUp(state, kStaggerPopUp);
  return v;
}

UInt8 Handler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  if (gRun == nullptr || state == nullptr || (*state)->itemCount < kStaggerPopUp)
    return event == kCmdoButtonHit ? 0 : 1;
  switch (event) {
    case kCmdoBuilt: Fill(dialog); [[fallthrough]];
    case kCmdoItemHit: {
      const NominalAxisDialogValues v = Read(state);
      NominalAxisDialogTake(gRun, &v);
      EnableApply(dialog, kApply, gRun->unapplied != 0);
      return 1;
    }
    case kCmdoButtonHit:
      if (item != kApply) return 0;
      NominalAxisDialogApply(gRun);
      EnableApply(dialog, kApply, gRun->unapplied != 0);
      return 1;
    default: return 1;
  }
}

}  // namespace

extern "C" {

OMStatus NominalAxisDialogBegin(NominalAxisDialogRun* run, ObjectID axis) {
  *run = NominalAxisDialogRun{};
  run->axis = axis;
  const NominalAxisData* d = nbaxis::NominalOf(OMGetObjectData(axis));
  if (d == nullptr) return nilHandleErr;
  run->values = ValuesOf(*d);
  return DialogBeginTransaction(&run->transaction);
}

void NominalAxisDialogTake(NominalAxisDialogRun* run, const NominalAxisDialogValues* values) {
  const NominalAxisDialogValues& v = *values;
  if (v.showEvery < 1 || v.showEvery > kMostRows || v.stagger < 1 || v.stagger > kMostRows || v.tickKind < 0 ||
      v.tickKind > kLastTickKind || Same(v, run->values))
    return;
  run->values = v;
  run->values.grid = v.grid != 0 ? 1 : 0;
  run->unapplied = run->changed = 1;
}

OMStatus NominalAxisDialogApply(NominalAxisDialogRun* run) { return ApplyAxisDialogRun(run, Store); }

OMStatus NominalAxisDialogFinish(NominalAxisDialogRun* run, Boolean ok) {
  if (ok && run->changed) {
    NominalAxisDialogApply(run);
  } else if (!ok && run->applied) {
    ViewItemInvalidate(run->axis);
  }
  return DialogFinishTransaction(&run->transaction, run->axis, run->changed != 0, ok);
}

UInt8 NominalAxisSettingsDialog(ObjectID axis) {
  return RunAxisSettingsDialog(axis, gRun, kNominalAxisDCmd, Handler, kOK, kCancel, NominalAxisDialogBegin, NominalAxisDialogFinish);
}

}  // extern "C"
