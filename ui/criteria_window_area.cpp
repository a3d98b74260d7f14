/*
** The criteria window's editor area: the clicks on its buttons, radios and
** browsers, the keys that narrow the typing aids, the cursor and balloons,
** the layout and the drawing (see criteria_window_parts.h).
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app_shell.h"
#include "browsers.h"
#include "data_access.h"
#include "data_set.h"
#include "datasheet_commands.h"
#include "datasheet_window.h"
#include "draw_helpers.h"
#include "expressions.h"
#include "formula_windows.h"
#include "hints.h"
#include "message_texts.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_tasks.h"
#include "om_transactions.h"
#include "platform/controls/controls.h"
#include "platform/events/events.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/textedit/textedit.h"
#include "platform/win32/session.h"
#include "text_fitting.h"
#include "ui/criteria_internal.h"
#include "ui/criteria_window_parts.h"
#include "ui/formula_window_internal.h"
#include "ui/series_recode_shared.h"
#include "ui/ui_classes.h"
#include "user_functions.h"
#include "variables.h"
#include "window_class.h"
#include "window_layer.h"

namespace nbcritwin {

/* ---- Editor area ---- */

static ControlHandle Partner(CriteriaWindowRecord* w, ControlHandle c) {
  // The four radios form two pairs, one for each end of the interval. Whatever is not one of the
  // first three falls through to highIncluded, so the caller must pass one of the four.
  if (c == w->lowIncluded) return w->lowOpen;
  if (c == w->lowOpen) return w->lowIncluded;
  if (c == w->highIncluded) return w->highOpen;
  return w->highIncluded;
}

// Copies the interval list, sets both ends of the selected interval from the radios, and stores
// the list back before overlaps are merged and the text is rewritten. That order matters: the
// merge works on the record, which still holds the old ends until SetIntervals has run.
static void ApplyRadiosToSelection(CriteriaWindowRecord* w) {
  RangeEditorRecord* r = &w->range;
  std::vector<nbcrit::Interval> list = nbcrit::Intervals(r);
  // The selection counts from 1, so with three intervals 3 reads list[2], while 0 and 4 leave
  // everything as it is. A missing interval is left alone too.
  if (r->selected < 1 || size_t(r->selected) > list.size() || list[size_t(r->selected - 1)].Missing()) return;
  nbcrit::Interval& v = list[size_t(r->selected - 1)];
  v.lowIncluded = w->lowIncluded != nullptr && GetControlValue(w->lowIncluded) != 0;
  v.highIncluded = w->highIncluded != nullptr && GetControlValue(w->highIncluded) != 0;
  nbcrit::SetIntervals(r, list);
  RangeEditorMergeOverlaps(r);
  CriteriaSegmentWriteBack(w);
}

/* The levels selected in the variable browser, in its order. */
static std::vector<SInt16> LevelsFromBrowser(CriteriaWindowRecord* w) {
  std::vector<SInt16> levels;
  const ObjectID browser = w->base.variablesTile;
  UInt16 count = 0;
  Handle lines = nullptr;
  if (browser == 0 || ReturnCurrentListSelection(browser, &count, &lines) != kOMDone || lines == nullptr) return levels;
  // The count is capped by what the handle really holds: a count of 5 with a 12-byte handle reads
  // 3 entries.
  const UInt32 n = std::min<UInt32>(count, UInt32(GetHandleSize(lines) / Size(sizeof(UInt32))));
  for (UInt32 i = 0; i < n; ++i) {
    GrazerLineMessage q{};
    q.header.target = browser;
    q.header.code = kGrazerLineLevel;
    // The handle is not locked, so it is dereferenced again on each pass; a pointer kept across
    // OMSendMessage could go stale if memory moved.
    q.line = SInt16(reinterpret_cast<const UInt32*>(*lines)[i]);
    // Lines without a positive level are skipped, as are those of another variable. A variable of
    // 0, which is also what q starts with, is accepted.
    if (OMSendMessage(&q.header) == kOMDone && q.level > 0 && (q.variable == w->range.variable || q.variable == 0)) {
      levels.push_back(q.level);
    }
  }
  DisposeHandle(lines);
  return levels;
}

// The area spans the full window width from the top of the mode label to 4 pixels above the apply
// button. Without that button it shrinks to the mode label's height.
static bool InEditorArea(CriteriaWindowRecord* w, Point p) {
  const Rect area{w->modeLabel.top, 0, w->base.applyButton != nullptr ? SInt16((**w->base.applyButton).contrlRect.top - 4) : w->modeLabel.bottom,
                  Win(w)->portRect.right};
  return PtInRect(p, &area) != 0;
}

// Tries this window's own parts first (name box, buttons, range editor) and leaves the rest to the
// inherited click. Work that depends on what the inherited click did, such as reading the
// browser's new selection, follows after it.
OMStatus Click(OMMessage* m, CriteriaWindowRecord* w) {
  EventContext* c = OMArgs<WindowEventMessage>(m).context;
  if (c == nullptr) return OMInheritMessage(m);
  const ObjectID self = m->target;
  const Point p = c->local;
  SetPort(Win(w));
  if (PtInRect(p, &w->nameBox)) {
    // The focus moves before the click is passed on, because base.editor is read afterwards and
    // has to be the editor serving the name box.
    nbfwin::SendFocus(self, kCriteriaNameField);
    if (w->base.editor != nullptr) TEClick(p, c->shift != 0, w->base.editor);
    return kOMDone;
  }
  for (ControlHandle button : {w->selectButton, w->compileButton}) {
    if (button == nullptr || !PtInRect(p, &(**button).contrlRect)) continue;
    // TrackControl returns 0 when the mouse is released outside the button. The click is used up
    // even so, and also when the button is disabled.
    if (!Enabled(button) || TrackControl(button, p, nullptr) == 0) return kOMDone;
    return button == w->selectButton ? SelectRows(self) : CompileOnly(self);
  }
  // Set before the inherited click runs, so that a plain click on a level is handled as a
  // command-click, the usual Mac gesture for adding or removing single lines.
  if (w->mode == kCriteriaSegmentLevels && PtInRect(p, &w->base.variablesTileArea)) c->command = 1;
  if (w->mode == kCriteriaSegmentRange) {
    RangeEditorRecord* r = &w->range;
    if (PtInRect(p, &r->strip) || PtInRect(p, &r->lowLabel) || PtInRect(p, &r->highLabel)) {
      TextFont(w->base.font);
      TextSize(w->base.size);
      const UInt8 low = w->lowIncluded != nullptr && GetControlValue(w->lowIncluded) != 0;
      const UInt8 high = w->highIncluded != nullptr && GetControlValue(w->highIncluded) != 0;
      // The radios' state goes along as the inclusion of the two ends. The text is rewritten only
      // when the range editor returns true.
      if (RangeEditorClick(r, p, low, high, 1)) CriteriaSegmentWriteBack(w);
      return kOMDone;
    }
    for (ControlHandle radio : {w->lowIncluded, w->lowOpen, w->highIncluded, w->highOpen}) {
      if (radio == nullptr || !PtInRect(p, &(**radio).contrlRect)) continue;
      if (!Enabled(radio) || TrackControl(radio, p, nullptr) == 0) return kOMDone;
      // Read before the radio is set, so that a click on a radio already on does not rewrite the
      // interval and the text.
      const bool wasSet = GetControlValue(radio) != 0;
      SetControlValue(radio, 1);
      // The Control Manager does not switch off the other radio of a pair by itself.
      SetControlValue(Partner(w, radio), 0);
      if (!wasSet) ApplyRadiosToSelection(w);
      return kOMDone;
    }
    // A click that reached no part of the range editor drops the selected interval and then still
    // goes on to the inherited handling.
    if (InEditorArea(w, p)) RangeEditorDeselect(r);
  }
  const OMStatus status = OMInheritMessage(m);
  // The inherited click may close the window or change its record, so w is used further only if
  // the object still has this same record.
  if (Rec(self) != w) return status;
  if (PtInRect(p, &w->base.formulaBox)) Locate(w);
  // The bottom 16 pixels of the tile are left out: with a bottom of 200, a click at 183 writes the
  // levels back and one at 184 does not.
  if (w->mode == kCriteriaSegmentLevels && PtInRect(p, &w->base.variablesTileArea) &&
      p.v < w->base.variablesTileArea.bottom - 16) {
    const std::vector<SInt16> levels = LevelsFromBrowser(w);
    // The whole selection is written, not just the line clicked; with nothing selected the count
    // is 0.
    CriteriaWriteBackLevels(w, SInt16(levels.size()), levels.data());
  }
  return status;
}

// Narrows the data set and compile set to what fits the segment at the insertion point, lets the
// inherited handling see them so, then puts the saved values back and parses the text again.
OMStatus Key(OMMessage* m, CriteriaWindowRecord* w) {
  EventContext* c = OMArgs<WindowEventMessage>(m).context;
  if (c == nullptr) return OMInheritMessage(m);
  const ObjectID self = m->target;
  const UInt8 ch = c->character != 0 ? c->character : UInt8(c->event.message & charCodeMask);
  // Backspace (8) first tries to delete the selected interval; if there was none to delete, it
  // goes on to the text as usual.
  if (ch == 8 && CriteriaDeleteSelectedInterval(w)) return kOMDone;
  ExpressionWindowRecord& b = w->base;
  gNarrowed = Narrowed{b.dataSet, b.compileSet, true};
  // Enter (3) and Tab (9) are passed on with the full sets.
  if (ch != 3 && ch != 9) {
    switch (w->mode) {
      case kCriteriaSegmentRelation: b.compileSet = w->relationSet; break;
      case kCriteriaSegmentConnective: b.compileSet = w->connectiveSet; break;
      default: b.compileSet = 0; break;
    }
    // The data set stays visible just for the variable and level segments; in the others it is
    // hidden by setting it to 0.
    if (w->mode != kCriteriaSegmentVariable && w->mode != kCriteriaSegmentLevels) b.dataSet = 0;
  }
  const OMStatus status = OMInheritMessage(m);
  if (ch == 3) {
    gNarrowed = Narrowed{};
    return status;
  }
  // The key may have closed the window, so the record is fetched anew before the sets are put
  // back.
  w = Rec(self);
  if (w == nullptr) return status;
  // If gNarrowed was cleared during the inherited call, held is false and the sets keep the values
  // they have now.
  if (gNarrowed.held) {
    w->base.dataSet = gNarrowed.dataSet;
    w->base.compileSet = gNarrowed.compileSet;
  }
  gNarrowed = Narrowed{};
  EventRecord waiting{};
  // EventAvail looks without removing the event. While more keys wait, parsing is put off, so a
  // fast burst of typing is parsed once, after its last key.
  if (ch != 9 && !EventAvail(keyDownMask | autoKeyMask, &waiting)) Reparse(w);
  return status;
}

/* The inherited idle turns the apply button on for any text, this window
   only for a complete criteria (or, in the name box, as it was). Were the
   inherited idle to find the button in this window's state, it would
   invalidate it at every idle moment, each drawing would be followed by
   another idle moment, and an unfinished text would be redrawn without
   end. So it finds the button as it would set it, and the state is put
   back without drawing; SetButtons then invalidates only a real change. */
OMStatus AdjustCursor(OMMessage* m, CriteriaWindowRecord* w) {
  ControlHandle apply = w->base.applyButton;
  const bool applyWasOn = Enabled(apply);
  if (apply != nullptr) {
    const ExpressionWindowRecord& b = w->base;
    // With focus 0 the length comes from the live editor, otherwise from the stored textLength.
    const bool inherited = b.focus == 0 ? b.editor != nullptr && (**b.editor).teLength > 0 : b.textLength > 0;
    (**apply).contrlHilite = inherited ? 0 : 255;
  }
  const OMStatus status = OMInheritMessage(m);
  // The field is written directly because HiliteControl would redraw the button; 0 means active
  // and 255 disabled.
  if (apply != nullptr) (**apply).contrlHilite = applyWasOn ? 0 : 255;
  SetButtons(w, w->base.focus == 0 ? Complete(w) : applyWasOn);
  SetPort(Win(w));
  TextFont(w->base.font);
  TextSize(w->base.size);
  if (w->mode == kCriteriaSegmentRange) {
    Point mouse;
    GetMouse(&mouse);
    RangeEditorShowValue(&w->range, 0, 0, mouse.h, mouse.h);
  }
  return status;
}

OMStatus Balloon(OMMessage* m, CriteriaWindowRecord* w) {
  EventContext* c = OMArgs<WindowEventMessage>(m).context;
  if (c == nullptr) return OMInheritMessage(m);
  const Point p = c->local;
  struct Part {
    const Rect* rect;
    SInt16 item;
    bool shown;
  };
  // The pointer leads into the control's record behind its handle, so it must not be kept. The
  // rectangle found is copied before any further call is made.
  auto control = [](ControlHandle h) { return h != nullptr ? &(**h).contrlRect : nullptr; };
  const bool range = w->mode == kCriteriaSegmentRange;
  const Part parts[] = {
      {&w->nameBox, kHintName, true},
      {control(w->selectButton), kHintSelect, true},
      {control(w->compileButton), kHintCompile, true},
      {control(w->lowOpen), kHintLowOpen, range && Enabled(w->lowOpen)},
      {control(w->lowIncluded), kHintLowIncluded, range && Enabled(w->lowIncluded)},
      {control(w->highOpen), kHintHighOpen, range && Enabled(w->highOpen)},
      {control(w->highIncluded), kHintHighIncluded, range && Enabled(w->highIncluded)},
      {&w->range.strip, kHintStrip, range},
      {&w->range.lowLabel, kHintLowLabel, range},
      {&w->range.highLabel, kHintHighLabel, range},
      {&w->range.centreLabel, kHintCentre, range},
  };
  // The first part that is shown and contains the point wins. Disabled radios, and range parts in
  // other modes, fall through to the inherited balloon.
  for (const Part& part : parts) {
    if (!part.shown || part.rect == nullptr || !PtInRect(p, part.rect)) continue;
    Rect global = *part.rect;
    LocalRectToGlobal(Win(w), &global);
    DisplayBalloonHintFromRes(kExprWinHints, part.item, &global, c->event.where);
    return kOMDone;
  }
  return OMInheritMessage(m);
}

// Finds a part by name and answers with its rectangle in global coordinates. Controls go by their
// own titles, while the name box and mode label take their names from the string resource.
OMStatus FindPart(OMMessage* m, CriteriaWindowRecord* w) {
  auto& a = OMArgs<OMObjectPathMessage>(m);
  if (a.frame == nullptr || a.path == nullptr || a.remaining <= 0) return OMInheritMessage(m);
  struct Part {
    ControlHandle control;
    SInt16 item;
    const Rect* rect;
  };
  const Part parts[] = {{w->selectButton, 0, nullptr}, {w->compileButton, 0, nullptr}, {w->lowOpen, 0, nullptr},
                        {w->lowIncluded, 0, nullptr},  {w->highOpen, 0, nullptr},      {w->highIncluded, 0, nullptr},
                        {nullptr, kPartNameBox, &w->nameBox}, {nullptr, kPartModeLabel, &w->modeLabel}};
  for (const Part& part : parts) {
    Str255 name = {0};
    if (part.item == 0) {
      if (part.control == nullptr) continue;
      GetControlTitle(part.control, name);
    } else {
      GetIndString(name, kExprWinPartNames, part.item);
    }
    // The lengths must be equal, so a name matches just when it is the entire rest of the path,
    // not a beginning of it. An empty title matches nothing.
    if (name[0] == 0 || name[0] != a.remaining || IUMagIDString(name + 1, a.path, name[0], a.remaining) != 0) continue;
    *a.frame = part.rect != nullptr ? *part.rect : (**part.control).contrlRect;
    LocalRectToGlobal(Win(w), a.frame);
    a.found = m->target;
    a.referenceKind = 2;
    a.reserved = 0;
    return kOMDone;
  }
  return OMInheritMessage(m);
}

// Works from top to bottom, each rectangle resting on those before it: name box, formula box, mode
// label, buttons, strip, labels, browsers. Draw and the hit tests rely on these rectangles, so
// this must run after a change of size or font.
void Layout(CriteriaWindowRecord* w) {
  ExpressionWindowRecord& b = w->base;
  WindowPtr window = Win(w);
  SetPort(window);
  const SInt16 s = GetScrollBarWidth();
  const SInt16 H = SInt16(window->portRect.bottom - window->portRect.top);
  const SInt16 W = SInt16(window->portRect.right - window->portRect.left);
  FontInfo info{};
  TextFont(b.font);
  TextSize(b.size);
  GetFontInfo(&info);
  const SInt16 L = SInt16(info.ascent + info.descent + info.leading + 1);
  const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
  SetSmallLabelTextStyle(srcOr, &black, &white);
  GetFontInfo(&info);
  const SInt16 l = SInt16(info.ascent + info.descent + info.leading + 1);
  Str255 label;
  GetIndString(label, kExprWinLabels, kFormulaLabel);
  // Measured while the small label style is still set, since Draw uses that style for this label.
  const SInt16 T = StringWidth(label);
  TextFont(b.font);
  TextSize(b.size);
  // The label starts at s and Draw ends it 4 pixels before the name box, which leaves it T + 1
  // pixels.
  w->nameBox = Rect{6, SInt16(T + s + 5), SInt16(L + 6), SInt16(W - s)};
  Rect& f = b.formulaBox;
  // The division comes first, so the height grows in steps of 6: window heights of 400 and 410
  // both give 6 * 25 = 150.
  f = Rect{SInt16(w->nameBox.bottom + 33), s, SInt16(6 * (H / 16)), SInt16(W - 2 * s)};
  if (b.scrollBar != nullptr) {
    SizeControl(b.scrollBar, s, SInt16(f.bottom - f.top + 6));
    MoveControl(b.scrollBar, SInt16(f.right + 2), SInt16(f.top - 3));
  }
  w->modeLabel = Rect{SInt16(f.bottom + 20), f.left, SInt16(f.bottom + 35), SInt16(f.right + s)};
  const SInt16 buttonsTop = SInt16(H - 35);
  SInt16 right = SInt16(f.right + s);
  // Places the buttons from right to left with 10 pixels between them. With right at 480 and a
  // width of 70, the first starts at 410 and the next ends at 400. An absent button leaves no gap.
  for (ControlHandle c : {b.applyButton, w->selectButton, w->compileButton}) {
    if (c == nullptr) continue;
    const SInt16 width = SInt16((**c).contrlRect.right - (**c).contrlRect.left);
    MoveControl(c, SInt16(right - width), buttonsTop);
    right = SInt16(right - width - 10);
  }
  RangeEditorRecord& r = w->range;
  r.strip = Rect{w->modeLabel.bottom, SInt16(f.left + 25), SInt16(buttonsTop - 35), SInt16(f.right - 25)};
  const SInt16 third = SInt16((r.strip.right - r.strip.left) / 3);
  // The labels start one small line below the strip, which leaves room for the captions Draw puts
  // above them.
  r.lowLabel = Rect{SInt16(r.strip.bottom + l), r.strip.left, SInt16(r.strip.bottom + 2 * l), SInt16(r.strip.left + third)};
  r.highLabel = Rect{r.lowLabel.top, SInt16(r.strip.right - third), r.lowLabel.bottom, r.strip.right};
  // The centre takes what the division leaves over: a strip 301 wide gives 100, 101 and 100.
  r.centreLabel = Rect{r.lowLabel.top, r.lowLabel.right, r.lowLabel.bottom, r.highLabel.left};
  // The view limits are passed back unchanged; the call comes after the strip has been moved, so
  // that it works with the new rectangle.
  RangeEditorSetView(r.viewLow, r.viewHigh, &r);
  auto place = [](ControlHandle c, SInt16 h, SInt16 v) {
    if (c != nullptr) MoveControl(c, h, v);
  };
  auto width = [](ControlHandle c) { return c != nullptr ? SInt16((**c).contrlRect.right - (**c).contrlRect.left) : SInt16(0); };
  auto height = [](ControlHandle c) { return c != nullptr ? SInt16((**c).contrlRect.bottom - (**c).contrlRect.top) : SInt16(0); };
  place(w->lowIncluded, SInt16(r.strip.left - 5 - width(w->lowIncluded)), r.strip.top);
  place(w->lowOpen, SInt16(r.strip.left - 5 - width(w->lowOpen)), SInt16(r.strip.bottom - height(w->lowOpen)));
  place(w->highIncluded, SInt16(r.strip.right + 5), r.strip.top);
  place(w->highOpen, SInt16(r.strip.right + 5), SInt16(r.strip.bottom - height(w->highOpen)));
  // Both browsers share the middle half of the window: a width of 480 gives 120 to 360.
  const Rect tiles{r.strip.top, SInt16(W >> 2), SInt16(buttonsTop - 10), SInt16((W >> 2) + (W >> 1))};
  b.variablesTileArea = tiles;
  b.functionsTileArea = tiles;
  if (b.variablesTile != 0) BrowserTileSetRect(b.variablesTile, &tiles);
  if (b.functionTile != 0) BrowserTileSetRect(b.functionTile, &tiles);
}

void Draw(CriteriaWindowRecord* w) {
  ExpressionWindowRecord& b = w->base;
  WindowPtr window = Win(w);
  SetPort(window);
  const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
  SetSmallLabelTextStyle(srcOr, &black, &white);
  FontInfo info{};
  GetFontInfo(&info);
  const SInt16 line = SInt16(info.ascent + info.descent);
  for (ControlHandle c : {w->selectButton, w->compileButton, w->lowOpen, w->lowIncluded, w->highOpen, w->highIncluded}) {
    if (c != nullptr) Draw1Control(c);
  }
  Str255 text;
  GetIndString(text, kExprWinLabels, kFormulaLabel);
  Rect label{w->nameBox.top, b.formulaBox.left, w->nameBox.bottom, SInt16(w->nameBox.left - 4)};
  DrawFittedText(text, &label, -1);
  // The line lies halfway between the formula box and the mode label, which Layout puts 20 pixels
  // lower.
  MoveTo(b.formulaBox.left, SInt16(b.formulaBox.bottom + 10));
  LineTo(b.formulaBox.right, SInt16(b.formulaBox.bottom + 10));
  EraseRect(&w->modeLabel);
  if (w->mode >= 1 && w->mode <= 5) {
    // The mode itself is the string's index, except that a range with the equal relation takes
    // string 6.
    const SInt16 item = w->mode == kCriteriaSegmentRange && w->range.relation == kRangeRelationEqual ? 6 : SInt16(w->mode);
    GetIndString(text, kModeTexts, item);
    DrawFittedText(text, &w->modeLabel, 0);
  }
  if (w->mode == kCriteriaSegmentRange) {
    const RangeEditorRecord& r = w->range;
    const Rect* labels[3] = {&r.lowLabel, &r.centreLabel, &r.highLabel};
    for (SInt16 i = 0; i < 3; ++i) {
      Rect above = *labels[i];
      OffsetRect(&above, 0, SInt16(-line));
      // The captions are strings 7 to 9, and the same counter gives the alignments -1, 0 and 1 for
      // low, centre and high.
      GetIndString(text, kModeTexts, SInt16(7 + i));
      DrawFittedText(text, &above, SInt16(i - 1));
    }
    TextFont(b.font);
    TextSize(b.size);
    RangeEditorDraw(&w->range);
  }
  TextFont(b.font);
  TextSize(b.size);
  // While the name box has the focus its text belongs to the live editor, so the stored name is
  // not painted over it.
  if (b.focus != kCriteriaNameField) {
    EraseRect(&w->nameBox);
    if (w->nameText != nullptr) {
      // TETextBox gets a bare pointer into the handle, which must therefore not move during the
      // call.
      HLock(w->nameText);
      TETextBox(*w->nameText, w->nameLength, &w->nameBox, 0);
      HUnlock(w->nameText);
    }
  }
  Rect bevel = w->nameBox;
  InsetRect(&bevel, -2, -2);
  DrawSunkenBevel(&bevel);
}

}  // namespace nbcritwin
