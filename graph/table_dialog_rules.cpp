/*
** The custom rules dialog ('DCmd' 20201) and its rules control: a
** schematic table in which each of the sixteen rule positions is drawn as
** it will be (none, single, double) and can be clicked. The schematic is
** the control's rectangle inset by 14, split at one third each way (the
** label band above and at the left, the body below and at the right);
** rules lie at four evenly spaced positions (leading edge, after the
** labels, between entries, closing edge). Gray ticks outside the schematic
** show where each rule's segment begins and ends, so that rules of kind 0
** can be found.
**
** The dialog edits a copy and writes it back only on OK after a change.
** One runs at a time (it is modal), so the handler finds its state in a
** file variable: the dialog's user data is 32 bits and cannot carry its
** address.
*/
#include <cstdlib>
#include <cstring>

#include "app_shell.h"
#include "cmdo_dialogs.h"
#include "draw_helpers.h"
#include "graph/table_dialog_internal.h"
#include "om_classes.h"
#include "platform/events/events.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/system/clock.h"
#include "window_class.h"

namespace nbtable {

namespace {

constexpr SInt16 kSchematicInset = 14;
constexpr SInt16 kHitOutset = 4;
constexpr SInt16 kControlOutset = 3;
constexpr SInt16 kTickGap = 2;
constexpr SInt16 kTickLength = 7;
constexpr SInt16 kCrossBarHalf = 7;
constexpr SInt16 kDoubleClickSlop = 3;

struct Schematic {
  SInt16 top, left, bottom, right; /* inclusive pixel rows and columns */
  SInt16 Y(int k) const { return SInt16(top + k * (bottom - top) / 3); }
  SInt16 X(int k) const { return SInt16(left + k * (right - left) / 3); }
};

Schematic SchematicOf(const Rect& item) {
  return Schematic{SInt16(item.top + kSchematicInset), SInt16(item.left + kSchematicInset),
                   SInt16(item.bottom - kSchematicInset - 1), SInt16(item.right - kSchematicInset - 1)};
}

/* The segment of a rule as two end points (first the outer end). */
void Segment(const Schematic& s, const RuleHit& h, Point* from, Point* to) {
  if (h.direction == 0) {
    const SInt16 y = s.Y(h.position);
    *from = Point{y, h.band == 0 ? s.left : s.right};
    *to = Point{y, s.X(1)};
  } else {
    const SInt16 x = s.X(h.position);
    *from = Point{h.band == 0 ? s.top : s.bottom, x};
    *to = Point{s.Y(1), x};
  }
}

void Line(Point a, Point b) {
  MoveTo(a.h, a.v);
  LineTo(b.h, b.v);
}

void DrawKind(const Schematic& s, const RuleHit& h, UInt8 kind) {
  Point a, b;
  Segment(s, h, &a, &b);
  if (kind == 1) {
    Line(a, b);
  } else if (kind == 2) {
    const SInt16 dv = h.direction == 0 ? 1 : 0, dh = h.direction == 0 ? 0 : 1;
    Line(Point{SInt16(a.v - dv), SInt16(a.h - dh)}, Point{SInt16(b.v - dv), SInt16(b.h - dh)});
    Line(Point{SInt16(a.v + dv), SInt16(a.h + dh)}, Point{SInt16(b.v + dv), SInt16(b.h + dh)});
  }
}

/* The gray tick beyond the outer end and the cross-bar through its start. */
void DrawTick(const Schematic& s, const RuleHit& h) {
  Point outer, inner;
  Segment(s, h, &outer, &inner);
  const SInt16 away = h.band == 0 ? -1 : 1;
  const SInt16 half = h.position == 1 || h.position == 2 ? kCrossBarHalf : 0;
  if (h.direction == 0) {
    const SInt16 x = SInt16(outer.h + away * kTickGap);
    Line(Point{outer.v, x}, Point{outer.v, SInt16(x + away * (kTickLength - 1))});
    Line(Point{SInt16(outer.v - half), x}, Point{SInt16(outer.v + half), x});
  } else {
    const SInt16 y = SInt16(outer.v + away * kTickGap);
    Line(Point{y, outer.h}, Point{SInt16(y + away * (kTickLength - 1)), outer.h});
    Line(Point{y, SInt16(outer.h - half)}, Point{y, SInt16(outer.h + half)});
  }
}

RuleHit HitOfByte(int byte) { return RuleHit{UInt8(byte / 8), UInt8((byte / 4) % 2), UInt8(byte % 4)}; }

void GiveKind(UInt8 rules[kTableRuleCount], std::initializer_list<int> bytes, UInt8 kind) {
  for (int b : bytes) rules[b] = kind;
}

/* ---- The dialog ---- */

struct RulesRun {
  UInt8 rules[kTableRuleCount];
  bool changed = false;
  Point lastPoint{-32000, -32000};
  UInt32 lastTick = 0;
  bool clicked = false;
};

RulesRun* gRun = nullptr;

Rect ControlRect(CmdoDialogState state) {
  Rect r;
  DlgGetItemRect(state, kRulesControlItem, &r);
  return r;
}

UInt8 ChosenKind(CmdoDialogState state) {
  return GetGroupsSetButton(state, kSingleLineItem) == kDoubleLineItem ? 2 : 1;
}

/* A mouse-down: 0 when the control took it. */
UInt8 MouseDown(RulesRun& run, CmdoDialogState state, const EventContext* context) {
  if (context == nullptr) return 1;
  const Rect item = ControlRect(state);
  Rect near = item;
  InsetRect(&near, -kControlOutset, -kControlOutset);
  if (!PtInRect(context->local, &near)) return 1;
  RuleHit hits[kTableRuleCount];
  const SInt16 count = RulesAt(item, context->local, hits);
  if (count == 0) return 0;
  Point release = context->local;
  while (StillDown()) GetMouse(&release);
  bool inside = false;
  for (SInt16 i = 0; i < count && !inside; ++i) {
    Rect line = RuleLine(item, hits[i]);
    InsetRect(&line, -kHitOutset, -kHitOutset);
    inside = PtInRect(release, &line) != 0;
  }
  if (!inside) return 0;
  Rect dirty = item;
  InsetRect(&dirty, -kControlOutset, -kControlOutset);
  InvalRect(&dirty);
  run.changed = true;
  const UInt32 tick = context->event.when != 0 ? context->event.when : TickCount();
  const bool twice = run.clicked && IsDoubleClickAt(run.lastPoint, context->local, run.lastTick, tick);
  RulesClick(run.rules, hits, count, ChosenKind(state), twice);
  run.lastPoint = context->local;
  run.lastTick = tick;
  run.clicked = true;
  return 0;
}

UInt8 RulesHandler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  RulesRun* run = gRun;
  if (run == nullptr || state == nullptr || (*state)->itemCount < kRulesControlItem)
    return event == kCmdoButtonHit ? 0 : 1;
  switch (event) {
    case kCmdoBuilt: DlgSetRadioButton(dialog, kSingleLineItem); return 1;
    case kCmdoItemsDrawn: DrawRulesControl(ControlRect(state), run->rules); return 1;
    case kCmdoMouseDown: return MouseDown(*run, state, reinterpret_cast<const EventContext*>(item));
    case kCmdoButtonHit: return item == kOKItem || item == kCancelItem ? 0 : 1;
    default: return 1;
  }
}

}  // namespace

Rect RuleLine(const Rect& item, const RuleHit& h) {
  const Schematic s = SchematicOf(item);
  Point a, b;
  Segment(s, h, &a, &b);
  Rect r;
  r.top = SInt16(a.v < b.v ? a.v : b.v);
  r.bottom = SInt16((a.v > b.v ? a.v : b.v) + 1);
  r.left = SInt16(a.h < b.h ? a.h : b.h);
  r.right = SInt16((a.h > b.h ? a.h : b.h) + 1);
  return r;
}

SInt16 RulesAt(const Rect& item, Point p, RuleHit hits[kTableRuleCount]) {
  SInt16 n = 0;
  for (int byte = 0; byte < int(kTableRuleCount); ++byte) {
    const RuleHit h = HitOfByte(byte);
    Rect line = RuleLine(item, h);
    InsetRect(&line, -kHitOutset, -kHitOutset);
    if (PtInRect(p, &line)) hits[n++] = h;
  }
  return n;
}

void RulesClick(UInt8 rules[kTableRuleCount], const RuleHit* hits, SInt16 count, UInt8 chosenKind,
                bool doubleClick) {
  if (hits == nullptr || count < 1) return;
  const UInt8 first = rules[RuleByteOf(hits[0])];
  if (!doubleClick) {
    const UInt8 next = first == 0 ? chosenKind : first == chosenKind ? 0 : chosenKind;
    for (SInt16 i = 0; i < count; ++i) rules[RuleByteOf(hits[i])] = next;
    return;
  }
  bool between = false, inner = false, frame = false;
  for (SInt16 i = 0; i < count; ++i) {
    const RuleHit& h = hits[i];
    between = between || (h.band == 1 && h.position == 2);
    inner = inner || (h.band == 1 && h.position == 0) || (h.band == 0 && h.position >= 1);
    frame = frame || (h.band == 0 && h.position == 0);
  }
  if (between) GiveKind(rules, {5, 6, 7, 13, 14, 15}, first);
  if (inner) GiveKind(rules, {1, 2, 3, 4, 7, 9, 10, 11, 12, 15}, first);
  if (frame) GiveKind(rules, {0, 3, 4, 7, 8, 11, 12, 15}, first);
}

void DrawRulesControl(const Rect& item, const UInt8 rules[kTableRuleCount]) {
  const Schematic s = SchematicOf(item);
  PenNormal();
  ForeColor(blackColor);
  for (int byte = 0; byte < int(kTableRuleCount); ++byte) DrawKind(s, HitOfByte(byte), rules[byte]);
  PenPat(&qd.gray);
  for (int byte = 0; byte < int(kTableRuleCount); ++byte) DrawTick(s, HitOfByte(byte));
  PenNormal();
  FrameShadowRect(&item);
}

bool IsDoubleClickAt(Point previous, Point now, UInt32 previousTick, UInt32 tick) {
  return tick - previousTick <= GetDblTime() && std::abs(now.h - previous.h) <= kDoubleClickSlop &&
         std::abs(now.v - previous.v) <= kDoubleClickSlop;
}

}  // namespace nbtable

extern "C" UInt8 CustomRulesDialog(UInt8 rules[kTableRuleCount]) {
  if (rules == nullptr) return 0;
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return 0;
  nbtable::RulesRun run;
  std::memcpy(run.rules, rules, kTableRuleCount);
  nbtable::RulesRun* outer = nbtable::gRun;
  nbtable::gRun = &run;
  SInt16 ending = 0;
  OMStatus status = GetNewCmdoDialog(dialog, nbtable::kRulesDialog, nbtable::RulesHandler, 0);
  while (status == kOMDone && ending != nbtable::kOKItem && ending != nbtable::kCancelItem) {
    status = DoModalCmdoDialog(dialog, &ending);
    if (ending == 0) ending = nbtable::kCancelItem;
  }
  nbtable::gRun = outer;
  if (OMValidObjectID(dialog)) OMDisposeObject(&dialog);
  if (status != kOMDone || ending != nbtable::kOKItem || !run.changed) return 0;
  std::memcpy(rules, run.rules, kTableRuleCount);
  return 1;
}
