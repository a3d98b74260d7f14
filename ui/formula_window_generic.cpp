/*
** The general formula window (class 41): the columns browser over the
** function browser on the left, a movable divider, and on the right the
** formula text, the keypad of operator and function keys and the column,
** cancel and apply buttons.
*/
#include <cstring>
#include <string>
#include <vector>

#include "app_shell.h"
#include "draw_helpers.h"
#include "formula_tokenizer.h"
#include "formula_windows.h"
#include "hints.h"
#include "om_classes.h"
#include "om_messages.h"
#include "browsers.h"
#include "platform/controls/controls.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/clock.h"
#include "platform/text/pascal.h"
#include "platform/win32/session.h"
#include "ui/formula_window_internal.h"
#include "ui/series_recode_shared.h"
#include "ui/ui_classes.h"
#include "user_functions.h"
#include "window_class.h"
#include "window_layer.h"

namespace {

constexpr SInt16 kColumnControl = 3102;
constexpr SInt16 kApplyTitle = 15;
constexpr SInt16 kKeypadPartName = 5;
constexpr SInt16 kKeypadBalloon = 19, kOpenedHint = 30;
constexpr SInt16 kButtonStyle = 5;
constexpr char kWindowClassName[] = "MDIExpressionWndClass";

struct Key {
  Rect rect;
  SInt16 mask = 0;
  std::string label;
  std::vector<std::pair<SInt16, std::string>> alternatives;
};

SInt16 Word(const char* p) {
  SInt16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

/* The keypad resource, read in the processor's order; every field is
   checked against the resource's size, and a damaged key ends the list. */
std::vector<Key> LoadKeys() {
  std::vector<Key> keys;
  Handle h = GetResource(kExprWinKeypadType, kExprWinKeypad);
  if (h == nullptr || *h == nullptr) return keys;
  const size_t size = size_t(GetHandleSize(h));
  const char* p = *h;
  if (size < 2) return keys;
  const SInt16 count = Word(p);
  const unsigned char decimal = GetFormulaNumberFormat()->decimalChar;
  size_t at = 2;
  auto text = [&](std::string* out) {
    if (at >= size) return false;
    const size_t n = UInt8(p[at]);
    if (at + 1 + n > size) return false;
    out->assign(p + at + 1, n);
    at += 1 + n;
    at += at & 1;
    return true;
  };
  for (SInt16 i = 0; i < count; ++i) {
    if (at + 12 > size) break;
    Key k;
    k.rect = Rect{Word(p + at), Word(p + at + 2), Word(p + at + 4), Word(p + at + 6)};
    k.mask = Word(p + at + 8);
    const SInt16 alternatives = Word(p + at + 10);
    at += 12;
    if (!text(&k.label)) break;
    if (k.label == ".") k.label = std::string(1, char(decimal));
    bool whole = alternatives >= 0;
    for (SInt16 a = 0; whole && a < alternatives; ++a) {
      if (at + 2 > size) {
        whole = false;
        break;
      }
      const SInt16 mask = Word(p + at);
      at += 2;
      std::string alt;
      if (!text(&alt)) {
        whole = false;
        break;
      }
      k.alternatives.emplace_back(mask, alt);
    }
    if (!whole) break;
    keys.push_back(std::move(k));
  }
  return keys;
}

GenericExpressionWindowRecord* Generic(OMMessage* m) {
  auto* g = reinterpret_cast<GenericExpressionWindowRecord*>(m->data);
  return g != nullptr && g->base.signature == kExpressionWindowSignature ? g : nullptr;
}

Str255& Pascal(const std::string& s, Str255& out) {
  CopyCStringToPascal(s.c_str(), out);
  return out;
}

Rect KeyRect(const GenericExpressionWindowRecord* g, const Key& k) {
  Rect r = k.rect;
  OffsetRect(&r, g->keypadBox.left, g->keypadBox.top);
  Rect cut{0, 0, 0, 0};
  SectRect(&r, &g->keypadBox, &cut);
  return cut;
}

bool ToggleDown(const GenericExpressionWindowRecord* g, const Key& k) {
  return k.mask != 0 && (g->toggles & k.mask) == k.mask;
}

void DrawKeypad(GenericExpressionWindowRecord* g) {
  ExpressionWindowRecord* w = &g->base;
  SetPort(&w->window.port);
  if (GetColorCount() >= 4) {
    const RGBColor grey{0xC000, 0xC000, 0xC000};
    RGBColor saved;
    GetForeRGB(&saved);
    RGBForeColor(&grey);
    PaintRect(&g->keypadBox);
    RGBForeColor(&saved);
  } else {
    FillRect(&g->keypadBox, &qd.ltGray);
  }
  TextFont(w->font);
  TextSize(w->size);
  RgnHandle old = NewRgn();
  GetClip(old);
  ClipRect(&g->keypadBox);
  Str255 label;
  for (const Key& k : LoadKeys()) {
    Rect r = KeyRect(g, k);
    if (EmptyRect(&r)) continue;
    if (ToggleDown(g, k)) DrawPressedTextButton(Pascal(k.label, label), &r);
    else DrawRaisedTextButton(Pascal(k.label, label), &r);
  }
  SetClip(old);
  DisposeRgn(old);
}

/* True when the click was on a key (handled even when nothing went in). */
bool KeypadClick(ObjectID self, GenericExpressionWindowRecord* g, Point p) {
  ExpressionWindowRecord* w = &g->base;
  SetPort(&w->window.port);
  TextFont(w->font);
  TextSize(w->size);
  const std::vector<Key> keys = LoadKeys();
  const Key* hit = nullptr;
  for (const Key& k : keys) {
    Rect r = KeyRect(g, k);
    if (!EmptyRect(&r) && PtInRect(p, &r)) {
      hit = &k;
      break;
    }
  }
  if (hit == nullptr) return false;
  Str255 label;
  Rect r = KeyRect(g, *hit);
  if (!TrackCustomButtonStyled(Pascal(hit->label, label), &r, kButtonStyle, p)) return true;
  if (hit->mask != 0) {
    g->toggles = SInt16(g->toggles ^ hit->mask);
    if (ToggleDown(g, *hit)) DrawPressedTextButton(label, &r);
    else DrawRaisedTextButton(label, &r);
  } else {
    DrawRaisedTextButton(label, &r);
  }
  std::string text = hit->mask != 0 ? std::string() : hit->label;
  for (const auto& alt : hit->alternatives) {
    if (alt.first == 0 || (g->toggles & alt.first) == alt.first) {
      text = alt.second;
      break;
    }
  }
  if (text.empty()) return true;
  for (const Key& k : keys) {
    if (!ToggleDown(g, k)) continue;
    Rect kr = KeyRect(g, k);
    if (!EmptyRect(&kr)) DrawRaisedTextButton(Pascal(k.label, label), &kr);
  }
  g->toggles = 0;
  Str255 insert;
  Pascal(text, insert);
  ExpressionWindowInsertText(self, insert, text.size() > 1 ? 1 : 0, 0);
  return true;
}

void Layout(GenericExpressionWindowRecord* g) {
  ExpressionWindowRecord* w = &g->base;
  const Rect& port = w->window.port.portRect;
  Rect& f = w->formulaBox;
  f.left = w->dividerBox.right;
  f.right = SInt16(port.right - 30);
  f.bottom = SInt16(port.bottom - 140);
  g->keypadBox = Rect{SInt16(f.bottom + 6), SInt16(f.left - 3), SInt16(f.bottom + 96), SInt16(f.right + 3)};
  const SInt16 buttonsTop = SInt16(g->keypadBox.bottom + 8);
  if (w->variableButton != nullptr) MoveControl(w->variableButton, g->keypadBox.left, buttonsTop);
  nbformulawin::PlaceApplyAndCancel(*w, f.right, buttonsTop);
  nbformulawin::PlaceScrollBarAtRightEdge(*w);
  const SInt16 line = w->dividerBox.left > 16 ? SInt16((w->dividerBox.left + w->dividerBox.right) / 2 - 2) : 0;
  w->variablesTileArea = Rect{0, 0, SInt16(port.bottom / 2), line};
  InsetRect(&w->variablesTileArea, 2, 2);
  w->functionsTileArea = Rect{SInt16(w->variablesTileArea.bottom + 5), 0, port.bottom, line};
  InsetRect(&w->functionsTileArea, 2, 2);
  w->functionsTileArea.top = SInt16(w->variablesTileArea.bottom + 1);
  if (w->variablesTile != 0) BrowserTileSetRect(w->variablesTile, &w->variablesTileArea);
  if (w->functionTile != 0) BrowserTileSetRect(w->functionTile, &w->functionsTileArea);
}

/* The window, its controls and tiles, in the record the caller allocated. */
OMStatus Build(OMMessage* m, GenericExpressionWindowRecord* g) {
  ExpressionWindowRecord* w = &g->base;
  const ObjectID self = m->target;
  w->functionTileController = ObjectID(m->classData);
  const intptr_t before = ASI_SystemValue(kSystemValueSet, 48, reinterpret_cast<intptr_t>(kWindowClassName));
  WindowPtr window = nullptr;
  const SInt16 made = WLGetNewWindow(&window, kExprWinTemplate, w, kWLInFront);
  ASI_SystemValue(kSystemValueSet, 48, before);
  if (made != noErr || window == nullptr) return memFullErr;
  SetPort(window);
  w->variableButton = GetNewControl(kColumnControl, window);
  nbformulawin::MakeApplyCancelAndScrollBar(*w, window, kApplyTitle, true);
  w->fourthButton = nullptr;
  w->expressionClass = kTGenericExpressionClass;
  w->focus = 0;
  w->formulaBox.top = 22;
  w->dividerBox = Rect{0, 172, 32765, 188};
  SetWRefCon(window, SInt32(self));
  ObjectID browser = 0;
  if (AttachVariableBrowserToWindow(window, &browser) == kOMDone) w->variablesTile = browser;
  w->completionEnabled = 1;
  w->functionTile = OMNewObject(kTBrowserTileClass, OMGetObjectDocument(self));
  if (w->functionTile != 0) BrowserTileSetActivation(w->functionTile, 0);
  g->toggles = 0;
  return kOMDone;
}

/* Once the parent initialised the record (4), the function tile wakes. */
OMStatus WakeFunctionTile(OMStatus initialised, OMMessage* m) {
  auto* g = reinterpret_cast<GenericExpressionWindowRecord*>(OMArgs<OMCreateMessage>(m).data);
  if (initialised == kOMDone && g->base.functionTile != 0) BrowserTileSetActivation(g->base.functionTile, 3);
  return initialised;
}

/* Each function once, by its first spelling; the random inclusion
   functions belong to criteria. */
UInt8 GeneralWindowFilter(UInt16, UInt32 groups, UInt32 flags) {
  return (flags & kFunctionPrimarySpelling) != 0 && (groups & kGroupRandomInclusion) == 0 ? 1 : 0;
}

}  // namespace

extern "C" OMStatus TGenericExpressionWindow(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize: {
      auto& a = OMArgs<OMClassInitMessage>(m);
      a.classData = uintptr_t(NewFunctionSetForClass(kTGenericExpressionWindowClass, GeneralWindowFilter));
      a.hasClassData = 1;
      return kOMDone;
    }
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMClassNotice:
      return kOMDone;
    case kOMCreate: {
      const OMStatus status = nbformulawin::CreateFormulaWindow<GenericExpressionWindowRecord>(
          m, [m](ObjectID, GenericExpressionWindowRecord& g) { return Build(m, &g); },
          [](GenericExpressionWindowRecord&) {});
      return WakeFunctionTile(status, m);
    }
    case kOMInitializeData: {
      auto* g = reinterpret_cast<GenericExpressionWindowRecord*>(m->data != nullptr ? m->data : OMArgs<OMCreateMessage>(m).data);
      if (g == nullptr) return paramErr;
      const OMStatus status = Build(m, g);
      if (status != kOMDone) return status;
      OMArgs<OMCreateMessage>(m).data = reinterpret_cast<Handle>(g);
      return WakeFunctionTile(OMInheritMessage(m), m);
    }
    default: break;
  }
  GenericExpressionWindowRecord* g = Generic(m);
  if (g == nullptr) return OMInheritMessage(m);
  switch (m->code) {
    case kOMValidate: return OMInheritMessage(m);
    case kOMResolvePath: {
      auto& a = OMArgs<OMObjectPathMessage>(m);
      if (a.frame != nullptr) {
        Str255 name = {0};
        GetIndString(name, kExprWinPartNames, kKeypadPartName);
        if (name[0] > 0 && name[0] == a.remaining && IUMagIDString(name + 1, a.path, name[0], a.remaining) == 0) {
          *a.frame = g->keypadBox;
          LocalRectToGlobal(&g->base.window.port, a.frame);
          a.found = 0;
          a.referenceKind = 2;
          return kOMDone;
        }
      }
      return OMInheritMessage(m);
    }
    case kWinClick: {
      auto* c = static_cast<EventContext*>(OMArgs<WinEventMessage>(m).context);
      if (c != nullptr && PtInRect(c->local, &g->keypadBox) && KeypadClick(m->target, g, c->local)) return kOMDone;
      return OMInheritMessage(m);
    }
    case kWinPointHelp: {
      auto* c = static_cast<EventContext*>(OMArgs<WinEventMessage>(m).context);
      if (c != nullptr && PtInRect(c->local, &g->keypadBox)) {
        Rect global = g->keypadBox;
        LocalRectToGlobal(&g->base.window.port, &global);
        DisplayBalloonHintFromRes(kExprWinHints, kKeypadBalloon, &global, c->event.where);
        return kOMDone;
      }
      return OMInheritMessage(m);
    }
    case kExprWinDrawExtra:
      DrawKeypad(g);
      return kOMDone;
    case kExprWinLayout:
      Layout(g);
      return OMInheritMessage(m);
    case kExprWinOpened:
      DisplayInformationalHintFromRes(kExprWinHints, kOpenedHint);
      return kOMDone;
    default: return OMInheritMessage(m);
  }
}
