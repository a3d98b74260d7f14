/*
** Interim stand-ins: the switch click toggles the view's calculation flag
** and its check box; Clear deletes the selected items in one transaction;
** the duplicate point reset is counted.
*/
#include "pending/view_edit_interim.h"

#include "om_selections.h"
#include "platform/controls/controls.h"
#include "platform/memory/memory.h"
#include "view_text.h"
#include "window_transactions.h"

namespace {
int gClears = 0;
int gResets = 0;
const unsigned char kClearName[] = "\x05" "Clear";
}  // namespace

extern "C" {

void ViewPauseCalculation(ViewRecord* view) {
  if (view != nullptr) view->calcOff = 1;
}

void ViewClickCalculationSwitch(ViewRecord* view, Point where) {
  if (view == nullptr || view->calcCheckBox == nullptr) return;
  if (TrackControl(view->calcCheckBox, where, nullptr) == 0) return;
  view->calcOff = view->calcOff != 0 ? 0 : 1;
  SetControlValue(view->calcCheckBox, view->calcOff != 0 ? 0 : 1);
}

OMStatus ViewClearSelection(ViewRecord* view) {
  ++gClears;
  if (view == nullptr) return paramErr;
  Handle list = ViewGetSelectionCopy(view->viewObject);
  if (list == nullptr) return kOMDone;
  const bool own = BeginWindowTransaction(view->viewObject, kClearName) == noErr;
  const UInt32 n = IdListCount(list);
  for (UInt32 i = 0; i < n; ++i) ViewDeleteItem(view->viewObject, reinterpret_cast<const ObjectID*>(*list)[i]);
  DisposeHandle(list);
  if (own) EndWindowTransaction(view->viewObject);
  return kOMDone;
}

void ViewResetDuplicatePoint(ViewRecord*) { ++gResets; }

}  // extern "C"

int InterimClearCount() { return gClears; }
int InterimDuplicateResets() { return gResets; }
