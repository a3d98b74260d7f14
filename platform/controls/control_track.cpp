/*
** Tracking controls on the display's input, the combo box's list and
** focus, and the control fonts.
**
** TrackControl polls with WaitMouseUp, one input item per poll, and reads
** the mouse that item left, so a scripted drag is followed step by step;
** the loop ends on the mouse-up that WaitMouseUp consumes, and the position
** of that mouse-up decides whether the release counts.
*/
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/controls/controls_internal.h"
#include "platform/events/events.h"
#include "platform/events/events_internal.h"
#include "platform/memory/memory.h"

namespace {

constexpr SInt16 kComboMenuID = -32000; /* a menu id no program menu uses */
constexpr size_t kMaxControlFonts = 64;

struct ControlFont {
  bool used = false;
  SInt16 font = 0;
  SInt16 size = 0;
};
std::array<ControlFont, kMaxControlFonts> gFonts;
ControlHandle gFocus = nullptr;

/* The mouse as of the input the last poll read, in the current port. Read
   without pumping, so the position of the mouse-up that ended a loop is not
   replaced by whatever input follows it. */
Point MouseNow() {
  Point pt = nbevents::MouseGlobal();
  GlobalToLocal(&pt);
  return pt;
}

void OutlineThumb(const Rect& r) {
  PenState pen;
  GetPenState(&pen);
  PenMode(patXor);
  FrameRect(&r);
  SetPenState(&pen);
}

SInt16 TrackThumb(ControlHandle h, Point start) {
  ControlPtr c = *h;
  nbcontrols::ScrollGeometry g = nbcontrols::ScrollBarGeometry(c);
  SInt16 startOffset = g.vertical ? SInt16(g.thumb.top - g.track.top) : SInt16(g.thumb.left - g.track.left);
  Rect outline = g.thumb;
  OutlineThumb(outline);
  Point pt = start;
  while (WaitMouseUp()) {
    pt = MouseNow();
    SInt32 along = g.vertical ? pt.v - start.v : pt.h - start.h;
    SInt32 offset = std::clamp<SInt32>(startOffset + along, 0, g.thumbSpan);
    Rect next = g.thumb;
    if (g.vertical)
      OffsetRect(&next, 0, SInt16(offset - startOffset));
    else
      OffsetRect(&next, SInt16(offset - startOffset), 0);
    if (!EqualRect(&next, &outline)) {
      OutlineThumb(outline);
      outline = next;
      OutlineThumb(outline);
    }
  }
  pt = MouseNow();
  OutlineThumb(outline);
  SInt32 along = g.vertical ? pt.v - start.v : pt.h - start.h;
  SetControlValue(h, nbcontrols::ThumbValue(c, startOffset + along));
  return inThumb;
}

}  // namespace

bool nbcontrols::ControlFontOf(SInt32 fontRef, SInt16* font, SInt16* size) {
  if (fontRef < 0 || size_t(fontRef) >= kMaxControlFonts || !gFonts[size_t(fontRef)].used) return false;
  *font = gFonts[size_t(fontRef)].font;
  *size = gFonts[size_t(fontRef)].size;
  return true;
}

extern "C" {

SInt16 TrackControl(ControlHandle theControl, Point thePoint, ControlActionProcPtr actionProc) {
  if (theControl == nullptr) return kControlNoPart;
  SInt16 part = TestControl(theControl, thePoint);
  if (part == kControlNoPart) return kControlNoPart;
  /* A combo box drops its list down under the box and tracks it as a
     pop-up menu; the press counts when an item was let go on. */
  if (PlatformControlProcID(theControl) == kComboBoxProc)
    return ASI_GetComboBoxSelectAsControl(theControl) > 0 ? part : SInt16(kControlNoPart);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort((*theControl)->contrlOwner);
  if (actionProc == kControlOwnAction) actionProc = (*theControl)->contrlAction;
  if (part == inThumb) {
    SInt16 answer = TrackThumb(theControl, thePoint);
    SetPort(saved);
    return answer;
  }
  bool repeats = part == inUpButton || part == inDownButton || part == inPageUp || part == inPageDown;
  Point pt = thePoint;
  bool inside = true;
  HiliteControl(theControl, part);
  if (repeats && actionProc != nullptr) actionProc(theControl, part);
  while (WaitMouseUp()) {
    pt = MouseNow();
    /* The part may have moved under the mouse (the thumb after a page), so
       "inside" means the same part code as the press. */
    inside = nbcontrols::PartAt(theControl, pt) == part;
    HiliteControl(theControl, inside ? part : SInt16(kControlNoPart));
    if (inside && repeats && actionProc != nullptr) actionProc(theControl, part);
  }
  pt = MouseNow();
  inside = nbcontrols::PartAt(theControl, pt) == part;
  HiliteControl(theControl, 0);
  SetPort(saved);
  return inside ? part : SInt16(kControlNoPart);
}

void ASI_ReBuildComboBox(ControlHandle theControl, MenuHandle menu, SInt16 currentItem) {
  nbcontrols::ControlExtra* extra = nbcontrols::ExtraOf(theControl);
  if (extra == nullptr) return;
  extra->items.clear();
  SInt16 count = menu != nullptr ? CountMItems(menu) : 0;
  for (SInt16 i = 1; i <= count; ++i) {
    Str255 text;
    GetMenuItemText(menu, i, text);
    extra->items.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
  }
  ASI_SetComboBoxSelect(theControl, currentItem < 1 ? 1 : currentItem);
}

void ASI_SetComboBoxSelect(ControlHandle theControl, SInt16 item) {
  nbcontrols::ControlExtra* extra = nbcontrols::ExtraOf(theControl);
  if (extra == nullptr) return;
  SInt16 count = SInt16(extra->items.size());
  extra->selection = item >= 1 && item <= count ? item : 0;
  (*theControl)->contrlValue = extra->selection;
  if ((*theControl)->contrlVis) Draw1Control(theControl);
}

SInt16 ASI_GetComboBoxSelect(ControlHandle theControl) {
  nbcontrols::ControlExtra* extra = nbcontrols::ExtraOf(theControl);
  return extra == nullptr ? 0 : extra->selection;
}

SInt16 ASI_GetComboBoxSelectAsControl(ControlHandle theControl) {
  nbcontrols::ControlExtra* extra = nbcontrols::ExtraOf(theControl);
  if (extra == nullptr || !extra->enabled || extra->items.empty()) return 0;
  MenuHandle menu = NewMenu(kComboMenuID, reinterpret_cast<ConstStr255Param>("\0"));
  if (menu == nullptr) return 0;
  for (const std::string& item : extra->items) {
    /* Literal texts: an item may hold menu metacharacters. */
    AppendMenu(menu, reinterpret_cast<ConstStr255Param>("\1x"));
    Str255 text;
    text[0] = UInt8(std::min<size_t>(item.size(), 255));
    std::memcpy(text + 1, item.data(), text[0]);
    SetMenuItemText(menu, CountMItems(menu), text);
  }
  InsertMenu(menu, hierMenu);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort((*theControl)->contrlOwner);
  Point corner = {(*theControl)->contrlRect.bottom, (*theControl)->contrlRect.left};
  LocalToGlobal(&corner);
  SetPort(saved);
  SInt32 chosen = PopUpMenuSelect(menu, corner.v, corner.h, extra->selection > 0 ? extra->selection : 1);
  DeleteMenu(kComboMenuID);
  DisposeMenu(menu);
  SInt16 item = SInt16(chosen & 0xFFFF);
  if (SInt16(chosen >> 16) != kComboMenuID || item < 1) return 0;
  extra->editText.clear();
  ASI_SetComboBoxSelect(theControl, item);
  return item;
}

void ASI_SetComboBoxEditText(ControlHandle theControl, ConstStr255Param text) {
  nbcontrols::ControlExtra* extra = nbcontrols::ExtraOf(theControl);
  if (extra == nullptr || text == nullptr) return;
  extra->editText.assign(reinterpret_cast<const char*>(text + 1), text[0]);
  if ((*theControl)->contrlVis) Draw1Control(theControl);
}

void ASI_GetComboBoxEditText(ControlHandle theControl, Str255 text) {
  if (text == nullptr) return;
  text[0] = 0;
  nbcontrols::ControlExtra* extra = nbcontrols::ExtraOf(theControl);
  if (extra == nullptr) return;
  const std::string& shown = extra->comboStyle == kComboEditable || extra->selection < 1
                                 ? extra->editText
                                 : extra->items[size_t(extra->selection - 1)];
  text[0] = UInt8(std::min<size_t>(shown.size(), 255));
  std::memcpy(text + 1, shown.data(), text[0]);
}

void* ASI_ControlToHWND(ControlHandle theControl) { return theControl; }

void ASI_EnableControl(ControlHandle theControl, Boolean enable) {
  nbcontrols::ControlExtra* extra = nbcontrols::ExtraOf(theControl);
  if (extra == nullptr || extra->enabled == (enable != 0)) return;
  extra->enabled = enable != 0;
  if ((*theControl)->contrlVis) Draw1Control(theControl);
}

Boolean ASI_IsControlEnabled(ControlHandle theControl) {
  nbcontrols::ControlExtra* extra = nbcontrols::ExtraOf(theControl);
  return extra != nullptr && extra->enabled;
}

void ASI_SetCtlFocus(ControlHandle theControl) { gFocus = theControl; }
void ASI_SetDlgFocus(WindowPtr) { gFocus = nullptr; }
ControlHandle ASI_GetCtlFocus(void) { return gFocus; }

SInt32 ASI_AddControlFont(SInt16 font, SInt16 size) {
  for (size_t i = 0; i < kMaxControlFonts; ++i)
    if (gFonts[i].used && gFonts[i].font == font && gFonts[i].size == size) return SInt32(i);
  for (size_t i = 0; i < kMaxControlFonts; ++i) {
    if (gFonts[i].used) continue;
    gFonts[i] = {true, font, size};
    return SInt32(i);
  }
  return -1;
}

void ASI_SetControlFont(ControlHandle theControl, SInt32 fontRef) {
  nbcontrols::ControlExtra* extra = nbcontrols::ExtraOf(theControl);
  SInt16 font = 0, size = 0;
  if (extra == nullptr || !nbcontrols::ControlFontOf(fontRef, &font, &size)) return;
  extra->fontRef = fontRef;
  if ((*theControl)->contrlVis) Draw1Control(theControl);
}

void ASI_FlushThisControlFont(SInt32 fontRef) {
  if (fontRef < 0 || size_t(fontRef) >= kMaxControlFonts) return;
  gFonts[size_t(fontRef)] = {};
  for (auto& [control, extra] : nbcontrols::Extras())
    if (extra.fontRef == fontRef) extra.fontRef = -1;
}

void ASI_FlushControlFonts(void) {
  for (size_t i = 0; i < kMaxControlFonts; ++i) ASI_FlushThisControlFont(SInt32(i));
}

}  // extern "C"
