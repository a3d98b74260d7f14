/*
** The legend options dialog ('DCmd' 21300, message 1507 on a legend): the
** frame's border, rounded corners and shadow, and the layout of the pairs
** (one column, two columns, one row).
**
** As every settings dialog of graphs, the run is one transaction: Apply
** (item 2) stores the pending settings inside it, OK ends it as the
** document's undo step, Cancel (item 3) undoes it. A run without a change
** leaves no undo step. One dialog runs at a time, so the handler finds its
** run in a file variable.
*/
#include "cmdo_dialogs.h"
#include "graph/graph_internal.h"
#include "graph/legend_internal.h"
#include "om_changes.h"
#include "om_classes.h"
#include "view_text.h"

namespace {

using namespace nbgraph;

constexpr SInt16 kOK = 1, kApply = 2, kCancel = 3;
constexpr SInt16 kBorderBox = 4, kCornersBox = 5, kShadowBox = 6, kLayoutPopUp = 7;
constexpr UInt32 kLastLayout = 2;

LegendOptionValues ValuesOf(ObjectID legend) {
  LegendOptionValues v{};
  if (LegendRecord* r = RecordAs<LegendRecord>(OMGetObjectData(legend))) {
    v.hasBorder = r->hasBorder;
    v.hasShadow = r->hasShadow;
    v.hasRoundCorners = r->hasRoundCorners;
    v.layout = r->layout;
  }
  return v;
}

bool Same(const LegendOptionValues& a, const LegendOptionValues& b) {
  return a.hasBorder == b.hasBorder && a.hasShadow == b.hasShadow && a.hasRoundCorners == b.hasRoundCorners &&
         a.layout == b.layout;
}

LegendOptionsState* gRun = nullptr;

void ReadItems(ObjectID dialog, CmdoDialogState state) {
  LegendOptionValues v = gRun->values;
  v.hasBorder = DlgGetCheckBox(state, kBorderBox);
  v.hasRoundCorners = DlgGetCheckBox(state, kCornersBox);
  v.hasShadow = DlgGetCheckBox(state, kShadowBox);
  if (const SInt16 layout = DlgGetPopUp(state, kLayoutPopUp); layout >= 1 && UInt32(layout - 1) <= kLastLayout)
    v.layout = UInt32(layout - 1);
  LegendOptionsTake(gRun, &v);
  EnableApply(dialog, kApply, gRun->unapplied != 0);
}

UInt8 Handler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  if (gRun == nullptr || state == nullptr || (*state)->itemCount < kLayoutPopUp)
    return event == kCmdoButtonHit ? 0 : 1;
  switch (event) {
    case kCmdoBuilt: {
      const LegendOptionValues& v = gRun->values;
      DlgSetCheckBox(dialog, kBorderBox, v.hasBorder);
      DlgSetCheckBox(dialog, kCornersBox, v.hasRoundCorners);
      DlgSetCheckBox(dialog, kShadowBox, v.hasShadow);
      DlgSetPopUp(dialog, kLayoutPopUp, SInt16(v.layout + 1));
      ReadItems(dialog, state);
      return 1;
    }
    case kCmdoItemHit: ReadItems(dialog, state); return 1;
    case kCmdoButtonHit:
      if (item != kApply) return 0;
      if (gRun->unapplied) LegendOptionsApply(gRun);
      ReadItems(dialog, state);
      return 1;
    default: return 1;
  }
}

}  // namespace

extern "C" {

OMStatus LegendOptionsBegin(LegendOptionsState* s, ObjectID legend) {
  *s = LegendOptionsState{};
  s->legend = legend;
  if (RecordAs<LegendRecord>(OMGetObjectData(legend)) == nullptr) return nilHandleErr;
  s->values = ValuesOf(legend);
  return DialogBeginTransaction(&s->transaction);
}

void LegendOptionsTake(LegendOptionsState* s, const LegendOptionValues* v) {
  if (Same(s->values, *v)) return;
  s->values = *v;
  s->unapplied = s->changed = 1;
}

OMStatus LegendOptionsApply(LegendOptionsState* s) {
  const ObjectID legend = s->legend;
  ViewItemInvalidate(legend);
  OMStatus status = kOMDone;
  if (!Same(s->values, ValuesOf(legend))) {
    status = OMImChanging(legend, kChangeSavedOnly);
    Handle data = OMGetObjectData(legend);
    LegendRecord* r = RecordAs<LegendRecord>(data);
    /* A refused announcement leaves the legend as it was and the values
       pending. */
    if (status != kOMDone || r == nullptr) return status != kOMDone ? status : OMStatus(nilHandleErr);
    r->hasBorder = s->values.hasBorder;
    r->hasShadow = s->values.hasShadow;
    r->hasRoundCorners = s->values.hasRoundCorners;
    r->layout = s->values.layout;
    LegendLayOut(data, legend);
    LegendStyleFrame(data);
    OMSendSimpleMsg(legend, kItemPlaceAtAnchor);
    ViewItemRecomputeExtent(legend);
  }
  ViewItemInvalidate(legend);
  s->unapplied = 0;
  s->applied = 1;
  return status;
}

OMStatus LegendOptionsFinish(LegendOptionsState* s, Boolean ok) {
  if (ok && s->changed) {
    const bool now = s->unapplied != 0;
    if (now) LegendOptionsApply(s);
    if (now) ViewItemInvalidate(s->legend);
  } else if (!ok && s->applied) {
    ViewItemInvalidate(s->legend);
  }
  return DialogFinishTransaction(&s->transaction, s->legend, s->changed != 0, ok);
}

UInt8 LegendOptionsDialog(ObjectID legend) {
  LegendOptionsState run;
  if (LegendOptionsBegin(&run, legend) != kOMDone) {
    LegendOptionsFinish(&run, false);
    return 1;
  }
  LegendOptionsState* outer = gRun;
  gRun = &run;
  const bool ok = RunSettingsDialog(kLegendOptionsDCmd, Handler, {kOK, kCancel}) == kOK;
  gRun = outer;
  LegendOptionsFinish(&run, ok);
  return ok ? 0 : 1;
}

}  // extern "C"
