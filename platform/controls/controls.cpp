/*
** Control records and their list: creation from arguments or 'CNTL',
** disposal, values and their range, titles, references, visibility and
** hiliting. Drawing and hit testing live in control_draw.cpp, tracking and
** the combo box in control_track.cpp.
**
** Invariant: contrlMin <= contrlMax and contrlMin <= contrlValue <=
** contrlMax after every call, because the program reads the fields directly
** (scroll positions of lists are taken from contrlValue).
*/
#include <algorithm>
#include <cstring>

#include "platform/controls/controls_internal.h"
#include "platform/memory/memory.h"
#include "platform/resources/native_fields.h"
#include "platform/resources/resource_manager.h"
#include "platform/win32/session.h"

namespace {

using nbres::NativeI16;
using nbres::NativeI32;

/* 'CNTL': rect 8, value 2, visible 1, fill 1, max 2, min 2, procID 2,
   refCon 4, then the title as a Pascal string. */
constexpr size_t kCntlFixedBytes = 22;

void Clamp(ControlPtr c) {
  if (c->contrlMax < c->contrlMin) c->contrlMax = c->contrlMin;
  c->contrlValue = std::clamp(c->contrlValue, c->contrlMin, c->contrlMax);
}

void Redraw(ControlHandle h) {
  if ((*h)->contrlVis) Draw1Control(h);
}

/* A maximum below the minimum is raised to it; the value follows. */
void SetRange(ControlHandle h, SInt16 min, SInt16 max) {
  (*h)->contrlMin = min;
  (*h)->contrlMax = max;
  Clamp(*h);
  Redraw(h);
}

void CopyTitle(ControlPtr c, ConstStr255Param title) {
  if (title == nullptr) {
    c->contrlTitle[0] = 0;
    return;
  }
  std::memcpy(c->contrlTitle, title, size_t(title[0]) + 1);
}

}  // namespace

namespace nbcontrols {

std::unordered_map<ControlPtr, ControlExtra>& Extras() {
  static std::unordered_map<ControlPtr, ControlExtra> extras;
  return extras;
}

ControlExtra* ExtraOf(ControlHandle h) {
  if (h == nullptr || *h == nullptr) return nullptr;
  auto it = Extras().find(*h);
  return it == Extras().end() ? nullptr : &it->second;
}

}  // namespace nbcontrols

using nbcontrols::ExtraOf;

SInt16 PlatformControlProcID(ControlHandle h) {
  if (h == nullptr || *h == nullptr || (*h)->contrlDefProc == nullptr) return -1;
  SInt16 id = 0;
  std::memcpy(&id, *(*h)->contrlDefProc, sizeof id);
  return id;
}

ControlHandle PlatformFirstControl(WindowPtr w) {
  if (w == nullptr) return nullptr;
  return reinterpret_cast<ControlHandle>(reinterpret_cast<WindowPeek>(w)->controlList);
}

extern "C" {

ControlHandle NewControl(WindowPtr theWindow, const Rect* boundsRect, ConstStr255Param title,
                         Boolean visible, SInt16 value, SInt16 min, SInt16 max, SInt16 procID,
                         SInt32 refCon) {
  if (theWindow == nullptr || boundsRect == nullptr) return nullptr;
  ControlHandle h = reinterpret_cast<ControlHandle>(NewHandleClear(sizeof(ControlRecord)));
  if (h == nullptr) return nullptr;
  Handle def = NewHandle(sizeof(SInt16));
  if (def == nullptr) {
    DisposeHandle(reinterpret_cast<Handle>(h));
    return nullptr;
  }
  std::memcpy(*def, &procID, sizeof procID);
  ControlPtr c = *h;
  c->contrlOwner = theWindow;
  c->contrlRect = *boundsRect;
  c->contrlValue = value;
  c->contrlMin = min;
  c->contrlMax = max;
  c->contrlDefProc = def;
  c->contrlRfCon = refCon;
  auto& extra = nbcontrols::Extras()[c];
  extra = {};
  if ((procID & ~useWFont) == kComboBoxProc) {
    /* The title slot carries the menu; the style is kept apart from the
       range so the value can hold the selection. */
    extra.comboStyle = min;
    c->contrlMin = 0;
    c->contrlMax = 0;
    c->contrlValue = 0;
    if (title != nullptr)
      ASI_ReBuildComboBox(h, reinterpret_cast<MenuHandle>(const_cast<unsigned char*>(title)), value);
  } else {
    CopyTitle(c, title);
    Clamp(c);
  }
  WindowPeek w = reinterpret_cast<WindowPeek>(theWindow);
  c->nextControl = reinterpret_cast<ControlHandle>(w->controlList);
  w->controlList = reinterpret_cast<Handle>(h);
  if (visible) ShowControl(h);
  return h;
}

ControlHandle GetNewControl(SInt16 controlID, WindowPtr owner) {
  Handle res = GetResource('CNTL', controlID);
  if (res == nullptr) return nullptr;
  Size size = GetHandleSize(res);
  if (size < Size(kCntlFixedBytes) + 1) return nullptr;
  const UInt8* p = reinterpret_cast<const UInt8*>(*res);
  Rect r = {NativeI16(p), NativeI16(p + 2), NativeI16(p + 4), NativeI16(p + 6)};
  SInt16 value = NativeI16(p + 8);
  Boolean visible = NativeI16(p + 10) != 0; /* the visible byte and its fill swap as one word */
  SInt16 max = NativeI16(p + 12);
  SInt16 min = NativeI16(p + 14);
  SInt16 procID = NativeI16(p + 16);
  SInt32 refCon = NativeI32(p + 18);
  if (size_t(p[kCntlFixedBytes]) + kCntlFixedBytes + 1 > size_t(size)) return nullptr;
  Str255 title;
  std::memcpy(title, p + kCntlFixedBytes, size_t(p[kCntlFixedBytes]) + 1);
  return NewControl(owner, &r, title, visible, value, min, max, procID, refCon);
}

void DisposeControl(ControlHandle theControl) {
  if (theControl == nullptr || *theControl == nullptr) return;
  ControlPtr c = *theControl;
  HideControl(theControl);
  WindowPeek w = reinterpret_cast<WindowPeek>(c->contrlOwner);
  ControlHandle* link = reinterpret_cast<ControlHandle*>(&w->controlList);
  while (*link != nullptr && *link != theControl) link = &(**link)->nextControl;
  if (*link == theControl) *link = c->nextControl;
  if (ASI_GetCtlFocus() == theControl) ASI_SetDlgFocus(c->contrlOwner);
  nbcontrols::Extras().erase(c);
  DisposeHandle(c->contrlDefProc);
  DisposeHandle(reinterpret_cast<Handle>(theControl));
}

void KillControls(WindowPtr theWindow) {
  while (ControlHandle h = PlatformFirstControl(theWindow)) DisposeControl(h);
}

void ShowControl(ControlHandle theControl) {
  if (theControl == nullptr || (*theControl)->contrlVis) return;
  (*theControl)->contrlVis = 255;
  Draw1Control(theControl);
}

void HideControl(ControlHandle theControl) {
  if (theControl == nullptr || !(*theControl)->contrlVis) return;
  ControlPtr c = *theControl;
  c->contrlVis = 0;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(c->contrlOwner);
  EraseRect(&c->contrlRect);
  InvalRect(&c->contrlRect);
  SetPort(saved);
}

void HiliteControl(ControlHandle theControl, SInt16 hiliteState) {
  if (theControl == nullptr) return;
  UInt8 state = UInt8(std::clamp<SInt16>(hiliteState, 0, 255));
  if ((*theControl)->contrlHilite == state) return;
  (*theControl)->contrlHilite = state;
  Redraw(theControl);
}

void MoveControl(ControlHandle theControl, SInt16 h, SInt16 v) {
  if (theControl == nullptr) return;
  bool shown = (*theControl)->contrlVis != 0;
  HideControl(theControl);
  Rect& r = (*theControl)->contrlRect;
  OffsetRect(&r, SInt16(h - r.left), SInt16(v - r.top));
  if (shown) ShowControl(theControl);
}

/* A combo box shows at the platform's combo height whatever height it is
   given: the height callers pass is the length of its dropped list. */
void SizeControl(ControlHandle theControl, SInt16 w, SInt16 h) {
  if (theControl == nullptr) return;
  if (PlatformControlProcID(theControl) == kComboBoxProc) h = SInt16(ASI_SystemValue(kSystemValueRead, 64, 0));
  bool shown = (*theControl)->contrlVis != 0;
  HideControl(theControl);
  Rect& r = (*theControl)->contrlRect;
  r.right = SInt16(r.left + w);
  r.bottom = SInt16(r.top + h);
  if (shown) ShowControl(theControl);
}

void SetControlValue(ControlHandle theControl, SInt16 value) {
  if (theControl == nullptr) return;
  if (PlatformControlProcID(theControl) == kComboBoxProc) {
    ASI_SetComboBoxSelect(theControl, value);
    return;
  }
  ControlPtr c = *theControl;
  SInt16 clamped = std::clamp(value, c->contrlMin, c->contrlMax);
  if (clamped == c->contrlValue) return;
  c->contrlValue = clamped;
  Redraw(theControl);
}

SInt16 GetControlValue(ControlHandle theControl) {
  return theControl == nullptr ? 0 : (*theControl)->contrlValue;
}

void SetControlMinimum(ControlHandle theControl, SInt16 value) {
  if (theControl != nullptr) SetRange(theControl, value, std::max(value, (*theControl)->contrlMax));
}

SInt16 GetControlMinimum(ControlHandle theControl) {
  return theControl == nullptr ? 0 : (*theControl)->contrlMin;
}

void SetControlMaximum(ControlHandle theControl, SInt16 value) {
  if (theControl != nullptr) SetRange(theControl, (*theControl)->contrlMin, value);
}

SInt16 GetControlMaximum(ControlHandle theControl) {
  return theControl == nullptr ? 0 : (*theControl)->contrlMax;
}

void SetControlReference(ControlHandle theControl, SInt32 data) {
  if (theControl != nullptr) (*theControl)->contrlRfCon = data;
}

SInt32 GetControlReference(ControlHandle theControl) {
  return theControl == nullptr ? 0 : (*theControl)->contrlRfCon;
}

void SetControlTitle(ControlHandle theControl, ConstStr255Param title) {
  if (theControl == nullptr) return;
  CopyTitle(*theControl, title);
  Redraw(theControl);
}

void GetControlTitle(ControlHandle theControl, Str255 title) {
  if (title == nullptr) return;
  title[0] = 0;
  if (theControl != nullptr) std::memcpy(title, (*theControl)->contrlTitle, size_t((*theControl)->contrlTitle[0]) + 1);
}

void SetControlAction(ControlHandle theControl, ControlActionProcPtr action) {
  if (theControl != nullptr) (*theControl)->contrlAction = action;
}

}  // extern "C"
