/*
** Test controls that give items a view record without a window and
** script the headless mouse.
*/
#include "pending/views.h"

#include <cstring>
#include <map>
#include <string>
#include <memory>

#include "analysis.h"
#include "draw_helpers.h"
#include "draw_palette.h"
#include "numeric_helpers.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_selections.h"
#include "platform/display/headless.h"
#include "platform/events/events.h"
#include "platform/fixmath/fixmath.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"


namespace {

struct StandIn {
  std::vector<ViewRecord*> views;
};

StandIn& State() {
  static StandIn state;
  return state;
}

}  // namespace

/* ---- Stand-in controls ---- */

ViewRecord* ViewStandInAttach(ObjectID viewObject) {
  ObjectID page = OMNewObject(kTViewSetItemCompositeClass, OMGetObjectDocument(viewObject));
  if (page == 0) return nullptr;
  ViewRecord* view = ViewAttachRecordForTesting(viewObject);
  if (view == nullptr) {
    OMDisposeObject(&page);
    return nullptr;
  }
  view->pageComposite = page;
  /* Items are exercised at exact points: no grid snapping. */
  view->rulers.snapToGrid = 0;
  State().views.push_back(view);
  ItemIdsMessage attach{};
  attach.header.target = page;
  attach.header.code = kItemAttach;
  attach.first = viewObject;
  attach.second = viewObject;
  OMSendMessage(&attach.header);
  return view;
}

void ViewStandInReset(void) {
  for (ViewRecord* view : State().views) {
    ObjectID page = view->pageComposite;
    if (OMValidObjectID(page)) OMDisposeObject(&page);
    ViewReleaseRecord(view);
  }
  State() = StandIn{};
}

void ViewStandInScriptMouse(const std::vector<Point>& track, bool shiftHeld) {
  auto* display = dynamic_cast<nbdisplay::HeadlessDisplay*>(nbdisplay::Current());
  if (display == nullptr) return;
  const UInt16 mods = shiftHeld ? nbdisplay::kHostShift : 0;
  FlushEvents(mDownMask | mUpMask, 0);
  if (track.empty()) {
    /* Only the modifier state: read at once so GetKeys sees it. */
    Point at{0, 0};
    GetMouse(&at);
    if (qd.thePort != nullptr) LocalToGlobal(&at);
    display->MouseMove(at, mods);
    GetMouse(&at);
    return;
  }
  display->MouseDown(track.front(), mods);
  EventRecord down;
  GetNextEvent(mDownMask, &down);
  /* A loop polls twice a step (StillDown, then GetMouse). */
  for (Point p : track) {
    display->MouseMove(p, mods);
    display->MouseMove(p, mods);
  }
  display->MouseUp(track.back(), mods);
}

