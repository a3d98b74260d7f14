/*
** Test controls: a real view record without a window for exercising items
** on their own, and a scripted mouse for the real tracking loops over the
** headless display. The item, graph and analysis tests and the benchmarks
** use them; the program never calls them.
*/
#include <vector>

#include "om_classes.h"
#include "om_messages.h"
#include "platform/display/headless.h"
#include "platform/events/events.h"
#include "view_items.h"
#include "view_set.h"

namespace {

struct TestViews {
  std::vector<ViewRecord*> views;
};

TestViews& State() {
  static TestViews state;
  return state;
}

}  // namespace

ViewRecord* ViewAttachForTesting(ObjectID viewObject) {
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

void ViewResetForTesting(void) {
  for (ViewRecord* view : State().views) {
    ObjectID page = view->pageComposite;
    if (OMValidObjectID(page)) OMDisposeObject(&page);
    ViewReleaseRecord(view);
  }
  State() = TestViews{};
}

void ViewScriptMouseForTesting(const std::vector<Point>& track, bool shiftHeld) {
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
