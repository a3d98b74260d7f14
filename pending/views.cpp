/*
** Stand-ins for view windows and results tables, until that work is built:
** class dispatchers that inherit everything (pending_classes.h), the view
** window's services that view items call (views.h), and a page composite
** that keeps its items in a list so that composites can be exercised.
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
#include "pending/pending_classes.h"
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

void ViewGatherSelectionStyle(Handle items, ItemStyleAttributes* style) {
  const UInt32 n = IdListCount(items);
  bool first = true;
  for (UInt32 i = 0; i < n; ++i) {
    ItemStyleAttributes answer{};
    ItemStyleMessage m{};
    m.header.target = reinterpret_cast<ObjectID*>(*items)[i];
    m.header.code = kItemGetStyle;
    m.style = &answer;
    if (OMSendMessage(&m.header) != kOMDone) continue;
    if (first) {
      *style = answer;
      style->allHave = answer.present;
      style->someHave = answer.present;
      first = false;
    } else {
      style->allHave &= answer.present;
      style->someHave |= answer.present;
    }
  }
}


/* ---- What the analysis framework asks of views ---- */

namespace {

Boolean gStoresResults = true;

}  // namespace

extern "C" {

void ViewSend1456(ObjectID, ObjectID) {}

Boolean ViewClassStoresResults(void) { return gStoresResults; }
void SetViewClassStoresResultsForTesting(Boolean on) { gStoresResults = on; }

}  // extern "C"

/* ---- The drawing tools' state of a view ---- */

namespace {

std::map<ObjectID, ViewToolState>& ToolStates() {
  static std::map<ObjectID, ViewToolState> states;
  return states;
}

/* The style fields each tool's new items take (0x0FFF restricted). */
UInt16 ToolFieldMask(SInt16 tool) {
  switch (tool) {
    case 1: return 0xF01F;
    case 2: return 0xF1C8;
    case 3: return 0xF3E8;
    case 5: return 0xFAE8;
    case 4:
    case 6:
    case 7:
    case 8: return 0xF2E8;
    default: return 0xFFFF;
  }
}

constexpr Fixed kPaletteWidths[] = {0, 1 << 16, 2 << 16, 4 << 16, 6 << 16};

RGBColor ColourOfMenuItem(SInt16 item) {
  RGBColor rgb{0, 0, 0};
  const SInt16 fewer = GetColorCount() < 16 ? 1 : 0;
  GetPaletteRGB(&rgb, SInt16(item - fewer));
  return rgb;
}

}  // namespace

ViewToolState* ViewToolsOf(const ViewRecord* view) {
  if (view == nullptr) return nullptr;
  auto [it, made] = ToolStates().try_emplace(view->viewObject);
  if (made) it->second = ViewToolState{0, 0, 0, 1, 5, RGBColor{0, 0, 0}};
  return &it->second;
}

void ViewToolsReset(void) { ToolStates().clear(); }

void ViewStyleFieldMask(ViewRecord* view, ItemStyleAttributes* style) {
  *style = ItemStyleAttributes{};
  if (view == nullptr) return;
  ItemWordMessage ask{};
  ask.header.target = view->pageComposite;
  ask.header.code = kComSelectedCopy;
  Handle selected = OMSendMessage(&ask.header) == kOMDone ? reinterpret_cast<Handle>(ask.value) : nullptr;
  if (selected != nullptr && IdListCount(selected) > 0) {
    ViewGatherSelectionStyle(selected, style);
  } else {
    const ViewToolState* tools = ViewToolsOf(view);
    style->fillPattern = view->fillPattern;
    style->penPattern = view->penPattern;
    style->penWidth = view->penWidth;
    style->color = view->penColor;
    style->fillColor = view->fillColor;
    style->lineEnds = view->arrowheads;
    style->secondColor = tools->secondColor;
    style->plotSymbol = tools->plotSymbol;
    style->plotSymbolSize = tools->plotSymbolSize;
    const UInt16 mask = UInt16(0x0FFF & ToolFieldMask(tools->tool));
    style->present = mask;
    style->allHave = mask;
    style->someHave = mask;
  }
  if (selected != nullptr) DisposeHandle(selected);
  view->selectionStyleStale = 0;
}

void ViewApplyStyleCommand(ViewRecord* view, SInt16 area, SInt16 item, Boolean commandKey) {
  if (view == nullptr || item <= 0) return;
  ItemStyleAttributes s{};
  switch (area) {
    case 13: s.present = 0x0020; s.fillPattern = SInt16(1 - item); break;
    case 14: s.present = 0x0040; s.penPattern = item; break;
    case 15:
      if (item > 5) return;
      s.present = 0x0080;
      s.penWidth = kPaletteWidths[item - 1];
      break;
    case 16: s.present = 0x0100; s.lineEnds = UInt32(item - 1); break;
    case 17: s.present = 0x4000; s.plotSymbol = UInt32(item); break;
    case 18: s.present = 0x8000; s.plotSymbolSize = UInt32(item); break;
    case 19:
    case 20: {
      const RGBColor rgb = ColourOfMenuItem(item);
      s.color = rgb;
      s.fillColor = rgb;
      s.present = area == 19 ? 0x0008 : 0x0200;
      if (commandKey) s.present = 0x0008 | 0x0200;
      break;
    }
    case 21: s.present = 0x0400; s.secondColor = ColourOfMenuItem(item); break;
    default: return;
  }
  s.allHave = s.present;
  s.someHave = s.present;
  ItemWordMessage ask{};
  ask.header.target = view->pageComposite;
  ask.header.code = kComSelectedCopy;
  Handle selected = OMSendMessage(&ask.header) == kOMDone ? reinterpret_cast<Handle>(ask.value) : nullptr;
  const UInt32 n = selected == nullptr ? 0 : IdListCount(selected);
  if (n > 0) {
    for (UInt32 i = 0; i < n; ++i) {
      ItemStyleMessage m{};
      m.header.target = reinterpret_cast<ObjectID*>(*selected)[i];
      m.header.code = kItemSetStyle;
      m.style = &s;
      m.allParts = 1;
      OMSendMessage(&m.header);
    }
  } else {
    ViewToolState* tools = ViewToolsOf(view);
    if (s.present & 0x0020) view->fillPattern = s.fillPattern;
    if (s.present & 0x0040) view->penPattern = s.penPattern;
    if (s.present & 0x0080) view->penWidth = s.penWidth;
    if (s.present & 0x0100) view->arrowheads = s.lineEnds;
    if (s.present & 0x0008) view->penColor = s.color;
    if (s.present & 0x0200) view->fillColor = s.fillColor;
    if (s.present & 0x0400) tools->secondColor = s.secondColor;
    if (s.present & 0x4000) tools->plotSymbol = s.plotSymbol;
    if (s.present & 0x8000) tools->plotSymbolSize = s.plotSymbolSize;
  }
  if (selected != nullptr) DisposeHandle(selected);
  view->selectionStyleStale = 1;
  DrawPaletteRedrawTools(view);
}

/* ---- Line-width comments ---- */

namespace {

void LineWidthComment() {
  GrafPtr port = nullptr;
  GetPort(&port);
  if (port == nullptr || port->picSave == nullptr) return;
  Handle scale = NewHandle(sizeof(Point));
  if (scale == nullptr) return;
  *reinterpret_cast<Point*>(*scale) = Point{1, 1};
  PicComment(SetLineWidth, SInt16(sizeof(Point)), scale);
  DisposeHandle(scale);
}

}  // namespace

extern "C" void BeginLineWidthComment(void) { LineWidthComment(); }
extern "C" void ResetLineWidthComment(void) { LineWidthComment(); }
