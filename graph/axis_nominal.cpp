/*
** TNominalAxis (class 109, parent TAxis): the category axis of a graph. It
** shows the levels of one or more category dimensions of an analysis
** display's result side by side: dimension 1 innermost (the cells within a
** group), dimension 2 the outermost groups, then 3 ... inside dimension 2.
** It spreads the levels over the axis (a margin and a fill fraction for a
** simple source, nested groups for a multi-dimensional one), maps a cell's
** level indices to a pixel for the plots, offers a cell's column width, and
** draws a tick shape and a label per level. TLevelAxis (axis_level.cpp)
** shares the drawing, label box and auto-turn helpers defined here.
**
** Invariants: the level counts live in nomDimSet, nomNumDimensions entries
** long, and are rebuilt at every refresh from the source; a refresh that
** drops the handle sets the count to 0, so the count never claims entries
** the handle lacks. Every routine that reads the counts bounds its index
** by the handle's size as well.
*/
#include <algorithm>
#include <cmath>
#include <cstring>

#include "rgb_colors.h"
#include "finger.h"
#include "graph/axis_internal.h"
#include "graph/graph_classes.h"
#include "graph/innard_internal.h"
#include "innards.h"
#include "numeric_helpers.h"
#include "om_changes.h"
#include "plots.h"
#include "platform/fixmath/fixmath.h"
#include "platform/fonts/fonts.h"
#include "platform/little_endian.h"
#include "platform/resources/resource_manager.h"
#include "variables.h"
#include "view_set.h"
#include "view_shapes.h"
#include "view_text.h"

namespace nbaxis {

namespace {

// Pixels of air kept on each side of a label. ThinnedEvery adds it twice to a label's extent and
// CrowdingCheck grows both neighbours by it, so both treat labels less than 8 pixels apart as
// running together.
constexpr SInt16 kLabelGrowth = 4;
// A bracket starts this many pixels off the axis line. The tick reach, the margins and the title
// point add it as well, so a change here moves the labels and the title along with the brackets.
constexpr SInt16 kBracketDrop = 2;
// Share of a level's slot that its bracket spans; a slot of 50 pixels gives a bracket of 40 and
// leaves 10 between neighbours.
constexpr double kBracketShare = 0.8;

// Label side 1 lies toward larger coordinates (down or right) and gives +1; any other side gives
// -1 (up or left).
SInt16 Sign(SInt32 labelSide) { return labelSide == 1 ? 1 : -1; }

/* The point of the axis line at `position` along it. */
Point OnLine(const AxisRecord& a, bool horizontal, SInt16 position) {
  // Point lists v before h, so a horizontal axis puts the position second and a vertical one puts
  // it first.
  return horizontal ? Point{a.axStart.v, position} : Point{position, a.axStart.h};
}

/* Where a label is anchored: beyond the label-side tick reach and the gap,
   shifted outward by the stagger row. */
Point LabelAnchor(const AxisRecord& a, const NominalAxisRecord& n, bool horizontal, Point at, SInt16 staggerShift) {
  // Only one of the two reaches is used, the one on the side where the labels stand; a tick
  // pointing the other way does not push the labels off.
  SInt16 inward = 0, outward = 0;
  CategoryTickReach(n.nomTickAttributes.placement, n.nomTickAttributes.length, &inward, &outward);
  /* The outer side is below a horizontal axis and left of a vertical one. */
  const bool labelsOutside = horizontal ? a.axLabelSide == 1 : a.axLabelSide == 0;
  // With the labels below the axis, a gap of 3 and a bracket of length 2, the outward reach is 2 +
  // 2 = 4, so the label is anchored 7 pixels under the line.
  const SInt16 reach = SInt16(a.axLabelGap + (labelsOutside ? outward : inward));
  const SInt16 sign = Sign(a.axLabelSide);
  Point p = at;
  // Stagger rows apply on the outer side alone; labels on the plot side keep a single row.
  if (horizontal) p.v = SInt16(p.v + sign * reach + (a.axLabelSide == 1 ? staggerShift : 0));
  else p.h = SInt16(p.h + sign * reach - (a.axLabelSide == 0 ? staggerShift : 0));
  return p;
}

// What all the tick shapes of one drawing share. The outward direction is a unit vector, so a
// shape multiplies it by the length and needs no separate code for the two orientations in most
// cases.
struct TickPen {
  bool horizontal;
  SInt16 outH, outV;      /* one pixel outward */
  SInt16 gridLength;
  SInt32 kind;
  SInt16 length;
  bool grid;
  bool mirrored;
  SInt16 bracketWidth;
  SInt16 separatorWidth;
};

void Stroke(Point from, SInt16 dh, SInt16 dv) {
  MoveTo(from.h, from.v);
  Line(dh, dv);
}

// Moves the pen, which does not disturb the tick shapes because each of their strokes begins with
// its own MoveTo.
void GridFrom(const TickPen& p, Point at) {
  if (!p.grid) return;
  MoveTo(at.h, at.v);
  DrawDottedStroke(p.horizontal ? 1 : 0, p.gridLength);
}

/* Along the axis, toward higher levels (right, or up). */
Point Along(const TickPen& p, Point at, SInt16 d) {
  // Pixel rows count downward, so going up a vertical axis means subtracting from v.
  return p.horizontal ? Point{at.v, SInt16(at.h + d)} : Point{SInt16(at.v - d), at.h};
}

/* One tick shape at `at`, length t (negative: turned the other way). */
void DrawTickShape(const TickPen& p, Point at, SInt16 t, bool firstLevel, bool withGrid) {
  // The sign of t carries the mirroring: on a horizontal axis outV is 1, so t = 3 draws 3 pixels
  // down and t = -3 draws 3 pixels up, away from the plot at its top edge.
  const SInt16 oh = SInt16(p.outH * t), ov = SInt16(p.outV * t);
  // Kind 1 points away from the plot, 2 into it, 3 both ways, 4 is a bracket over the level and 5
  // marks the borders between levels. Kind 0 and unknown kinds draw nothing.
  switch (p.kind) {
    case 1: Stroke(at, oh, ov); break;
    case 2: Stroke(at, SInt16(-oh), SInt16(-ov)); break;
    // Starts one length inside and runs two lengths outward, so the stroke is centred on the axis
    // line.
    case 3: Stroke(Point{SInt16(at.v - ov), SInt16(at.h - oh)}, SInt16(2 * oh), SInt16(2 * ov)); break;
    case 4: {
      // With a width of 40 around h = 100 the bracket starts at h = 80, goes out by the tick
      // length, runs across to 120 and comes back.
      const SInt16 w = p.bracketWidth, half = SInt16(w / 2);
      /* Half the width left (or up), 2 pixels out, then out, across, back. */
      const Point edge = p.horizontal ? Point{at.v, SInt16(at.h - half)} : Point{SInt16(at.v - half), at.h};
      // The gap to the axis line turns with the legs, so a negative length keeps the whole bracket
      // on one side of the line.
      const SInt16 dropSign = t < 0 ? -1 : 1;
      const Point start{SInt16(edge.v + p.outV * kBracketDrop * dropSign),
                        SInt16(edge.h + p.outH * kBracketDrop * dropSign)};
      MoveTo(start.h, start.v);
      Line(oh, ov);
      if (p.horizontal) Line(w, 0);
      else Line(0, w);
      Line(SInt16(-oh), SInt16(-ov));
      if (withGrid) {
        // Grid lines rise from both ends of the bracket, on the axis line itself, and not from the
        // level's centre.
        GridFrom(p, edge);
        GridFrom(p, p.horizontal ? Point{at.v, SInt16(edge.h + w)} : Point{SInt16(edge.v + w), at.h});
      }
      break;
    }
    case 5: {
      // The mark lies half a slot beyond the level, on the border with the next one.
      const SInt16 half = SInt16(p.separatorWidth / 2);
      const Point after = Along(p, at, half);
      Stroke(after, oh, ov);
      if (withGrid) GridFrom(p, after);
      // Each level draws the border after itself, so only the first needs the one before it as
      // well: 4 levels give 5 marks and no border is drawn twice.
      if (firstLevel) {
        const Point before = Along(p, at, SInt16(-half));
        Stroke(before, oh, ov);
        if (withGrid) GridFrom(p, before);
      }
      break;
    }
    default: break;
  }
}

}  // namespace

// Answers how far a tick extends to each side of the line, both cleared first so that kind 0 or an
// unknown kind gives none. For a length of 2, kind 3 gives 2 and 2, kind 4 gives 0 inward and 4
// outward.
void CategoryTickReach(SInt32 kind, SInt16 length, SInt16* inward, SInt16* outward) {
  *inward = *outward = 0;
  switch (kind) {
    case 1: *outward = length; break;
    case 2: *inward = length; break;
    case 3:
    case 5: *inward = *outward = length; break;
    case 4: *outward = SInt16(length + kBracketDrop); break;
    default: break;
  }
}

// Measures the labels through `nameOf`, which fills in the Pascal string for an index counted from
// 0. `parts` decides how many names are read; a part not asked for stays 0, while the line height
// is filled in regardless. The label font is left set. Names 30, 50 and 20 pixels wide give a
// width of 50 and halves of 15 and 10 when both parts are wanted.
CategoryLabelBox MeasureCategoryLabels(const AxisTextStyle& style, SInt32 count,
                                       const std::function<void(SInt32, Str255)>& nameOf, UInt8 parts) {
  SetLabelFont(style);
  FontInfo info{};
  GetFontInfo(&info);
  CategoryLabelBox box{0, SInt16(info.ascent + info.descent), 0, 0};
  const bool widest = (parts & kLabelBoxWidest) != 0, ends = (parts & kLabelBoxEnds) != 0;
  Str255 name;
  auto widthOf = [&](SInt32 i) {
    // Cleared before each call, so a `nameOf` that writes nothing is measured as an empty label
    // and not as the previous name.
    name[0] = 0;
    nameOf(i, name);
    return StringWidth(name);
  };
  if (widest) {
    for (SInt32 i = 0; i < count; ++i) {
      const SInt16 width = widthOf(i);
      box.width = std::max(box.width, width);
      // The ends are picked up during the pass over all names, which saves reading them again; a
      // lone level is both first and last.
      if (ends && i == 0) box.firstHalf = SInt16(width >> 1);
      if (ends && i == count - 1) box.lastHalf = SInt16(width >> 1);
    }
  } else if (ends && count > 0) {
    // Two reads are enough here however many levels there are, which matters for axes with
    // thousands of them.
    box.firstHalf = SInt16(widthOf(0) >> 1);
    box.lastHalf = SInt16(widthOf(count - 1) >> 1);
  }
  return box;
}

CategoryLabelBox MeasureCategoryLabels(const AxisTextStyle& style, const std::vector<LevelName>& names) {
  return MeasureCategoryLabels(style, SInt32(names.size()), [&](SInt32 i, Str255 name) {
    const LevelName& n = names[size_t(i)];
    // A LevelName holds its length byte first, so it is copied as it is; 256 bytes is all a Str255
    // can hold.
    if (!n.empty()) BlockMoveData(n.data(), name, Size(std::min<size_t>(n.size(), 256)));
  });
}

/* The extent widens by the end labels' half widths when the labels lie
   along the axis, by the widest label when they stand across it on the
   outer side, and by neither otherwise. */
UInt8 CategoryMarginParts(Handle h) {
  const NominalAxisData* d = NominalOf(h);
  if (d == nullptr) return 0;
  const bool horizontal = AxisIsHorizontal(h);
  // CategoryMargins branches on the same tests. If the two drift apart, it would use a part that
  // was never measured and is therefore 0.
  if (!AxisLabelsPerpendicular(horizontal, &d->axis.axValueStyle)) return kLabelBoxEnds;
  return d->axis.axLabelSide == (horizontal ? 1 : 0) ? kLabelBoxWidest : 0;
}

/* The title stands beyond the labels' depth: their height when they lie
   along a horizontal axis (or across a vertical one), the widest label
   otherwise. */
UInt8 CategoryTitleParts(Handle h) {
  const NominalAxisData* d = NominalOf(h);
  if (d == nullptr) return 0;
  // 90 and 270 degrees both count as turned. Where the widest name is not needed, the line height
  // serves, and that is measured for any parts; CategoryTitlePoint makes the same choice.
  const bool quarterTurned = d->axis.axValueStyle.angle % 180 != 0;
  return quarterTurned == bool(AxisIsHorizontal(h)) ? kLabelBoxWidest : 0;
}

// Widens the rectangle by what the labels and ticks need beyond the axis line. Labels standing
// across the axis on the plot side match none of the four branches and add nothing, leaving just
// the tick depth.
void CategoryMargins(Handle h, const CategoryLabelBox& box, Rect* r) {
  const NominalAxisData* d = NominalOf(h);
  if (d == nullptr) return;
  const AxisRecord& a = d->axis;
  const NominalAxisRecord& n = d->nominal;
  const bool horizontal = AxisIsHorizontal(h);
  const bool perpendicular = AxisLabelsPerpendicular(horizontal, &a.axValueStyle);
  const SInt16 W = box.width, H = box.height;
  // Extra depth of the stagger rows beyond the first: 3 rows of 12-pixel lines add 24. The lower
  // bound of 1 keeps a stagger of 0 from giving a negative depth.
  const SInt16 S = SInt16((std::max<SInt16>(n.nomStagger, 1) - 1) * H);
  if (horizontal && !perpendicular) {
    // End labels may reach past the ends of the axis by half their width, so each side grows by
    // the half width of its own label.
    r->left = SInt16(r->left - box.firstHalf);
    r->right = SInt16(r->right + box.lastHalf);
    r->bottom = SInt16(r->bottom + S);
  } else if (horizontal && a.axLabelSide == 1) {
    // Labels standing on end are as deep as the widest name, while past the ends of the axis they
    // reach by just half a line height.
    r->bottom = SInt16(r->bottom + W + S);
    r->left = SInt16(r->left - H / 2);
    r->right = SInt16(r->right + H / 2);
  } else if (!horizontal && !perpendicular) {
    // Levels count upward on a vertical axis, so the last label widens the top and the first one
    // the bottom.
    r->top = SInt16(r->top - box.lastHalf);
    r->bottom = SInt16(r->bottom + box.firstHalf);
    r->left = SInt16(r->left - S);
  } else if (!horizontal && a.axLabelSide == 0) {
    r->left = SInt16(r->left - W - S);
    r->top = SInt16(r->top - H / 2);
    r->bottom = SInt16(r->bottom + H / 2);
  }
  const SInt32 kind = n.nomTickAttributes.placement;
  if (kind != 0) {
    // The tick depth goes to the bottom or the left whichever way the ticks point; length 2 with a
    // bracket adds 4.
    const SInt16 t = SInt16(n.nomTickAttributes.length + (kind == 4 || kind == 5 ? kBracketDrop : 0));
    if (horizontal) r->bottom = SInt16(r->bottom + t);
    else r->left = SInt16(r->left - t);
  }
}

// Puts the title at the middle of the axis, beyond gap, ticks and labels. With the line at v =
// 200, a gap of 3, plain ticks of length 2 and labels 12 pixels high it answers v = 217. The box
// must have been measured with CategoryTitleParts or with all parts.
Point CategoryTitlePoint(Handle h, const CategoryLabelBox& box) {
  const NominalAxisData* d = NominalOf(h);
  if (d == nullptr) return Point{0, 0};
  const AxisRecord& a = d->axis;
  const SInt32 kind = d->nominal.nomTickAttributes.placement;
  const SInt16 t = SInt16(d->nominal.nomTickAttributes.length + (kind == 4 || kind == 5 ? kBracketDrop : 0));
  const bool quarterTurned = a.axValueStyle.angle % 180 != 0;
  if (AxisIsHorizontal(h))
    return Point{SInt16(a.axStart.v + a.axLabelGap + t + (quarterTurned ? box.width : box.height)),
                 SInt16((a.axStart.h + a.axEnd.h) / 2)};
  return Point{SInt16((a.axStart.v + a.axEnd.v) / 2),
               SInt16(a.axStart.h - t - a.axLabelGap - (quarterTurned ? box.height : box.width))};
}

namespace {

/* Hands the levels of a list to a sink; an empty name is no label. */
CategoryLevelWalk WalkList(const std::vector<CategoryLevel>& levels) {
  // The walk keeps a reference to the list and no copy, so it may be run only while the list
  // lives; both callers use it up within their own call.
  return [&levels](CategoryLevelSink& sink) {
    for (const CategoryLevel& level : levels)
      if (!sink.Level(level.position, level.number, level.name.empty() ? nullptr : level.name.data())) return;
  };
}

// Base of the sinks that label every n-th level. Level numbers start at 1, so a step of 3 labels
// levels 1, 4, 7 and the first level has a label for any step.
class EveryNth : public CategoryLevelSink {
 public:
  // A step below 1 is raised to 1, since WantsLabel divides by it.
  explicit EveryNth(SInt16 every) : every_(std::max<SInt16>(every, 1)) {}
  bool WantsLabel(SInt32 number) const override { return (number - 1) % every_ == 0; }

 private:
  SInt16 every_;
};

/* The widest label of the levels a walk hands over, in the current font. */
class WidestLabel : public CategoryLevelSink {
 public:
  // Wants all names, because the step that decides which labels are shown is worked out from the
  // widest of them.
  bool WantsLabel(SInt32) const override { return true; }
  bool Level(SInt16, SInt32, ConstStr255Param name) override {
    if (name != nullptr) widest_ = std::max(widest_, StringWidth(name));
    return true;
  }
  SInt16 Widest() const { return widest_; }

 private:
  SInt16 widest_ = 0;
};

/* The smallest of 1, 2, 5, 10, 20, 50 ... that is at least `n`, so that
   thinned labels still count in round steps. */
SInt32 RoundStep(SInt32 n) {
  // 7 gives 10, 13 gives 20 and 23 gives 50. The last decade tried is 100000000, and the one after
  // it still fits in 32 bits, so the loop ends without overflow.
  for (SInt32 decade = 1; decade <= 100000000; decade *= 10) {
    for (SInt32 m : {1, 2, 5}) {
      if (m * decade >= n) return m * decade;
    }
  }
  return n;
}

/* How many levels apart labels must stand for none to run into the next:
   an axis of thousands of levels (a control chart's observations) would
   otherwise draw its labels as one band of text. The labels' extent along
   the axis is their line height when they stand across it (turned on a
   horizontal axis), else the widest label; the user's every-n-th choice
   is kept when it thins more.
   Measures in the current font. */
SInt16 ThinnedEvery(const AxisRecord& a, const NominalAxisRecord& n, bool horizontal, double slot,
                    const CategoryLevelWalk& walk) {
  // Works out the step from the slot width: 1000 levels on 500 pixels have slots of 0.5, labels 12
  // pixels deep need 12 + 8 = 20 pixels, so 40 levels apart, which RoundStep makes 50.
  const SInt16 chosen = std::max<SInt16>(n.nomShowEvery, 1);
  const double width = std::fabs(slot);
  // A slot of no width would lead to a division by zero; the user's step is kept then.
  if (width <= 0) return chosen;
  FontInfo info{};
  GetFontInfo(&info);
  const bool across = (a.axValueStyle.angle % 180 != 0) == horizontal;
  SInt32 extent = info.ascent + info.descent;
  if (!across) {
    // Needs a whole extra walk over the levels, reading each name. When the labels stand across
    // the axis the line height is enough and this walk is saved.
    WidestLabel widest;
    walk(widest);
    extent = widest.Widest();
  }
  const double needed = std::ceil(double(extent + 2 * kLabelGrowth) / width);
  if (needed <= chosen) return chosen;
  // A tiny slot can make the quotient larger than an integer holds, so it is capped before the
  // conversion, and the step is capped again to fit 16 bits.
  return SInt16(std::min<SInt32>(RoundStep(SInt32(std::min(needed, 1e8))), 0x7FFF));
}

/* Ticks closer than this run together into a bar; only labelled levels
   keep theirs then. */
constexpr double kLeastTickSpacing = 3.0;

// Draws tick, grid lines and label of each level as a walk hands it over. The constructor sets up
// pen and font once for all levels and the destructor puts the pen state back, so the painter must
// live exactly as long as the drawing.
class LevelPainter : public EveryNth {
 public:
  // Keeps references into `copy`, which therefore has to outlive the painter.
  LevelPainter(const NominalAxisData& copy, Handle h, double slot, SInt16 every)
      : EveryNth(every), a_(copy.axis), n_(copy.nominal) {
    p_.horizontal = AxisIsHorizontal(h);
    // Outward is down for a horizontal axis and left for a vertical one.
    p_.outH = p_.horizontal ? 0 : -1;
    p_.outV = p_.horizontal ? 1 : 0;
    Rect b{0, 0, 0, 0};
    ItemRect(a_.axGraph, kItemGetBounds, &b);
    // Grid lines cross the whole graph, so their length is its size at right angles to the axis;
    // the same distance finds the far side for mirrored ticks.
    p_.gridLength = p_.horizontal ? SInt16(b.bottom - b.top) : SInt16(b.right - b.left);
    p_.kind = n_.nomTickAttributes.placement;
    p_.length = n_.nomTickAttributes.length;
    p_.grid = n_.nomGridPlacement != 0;
    // Ticks are repeated on the far side of a framed graph, except brackets.
    p_.mirrored = a_.axFramed != 0 && p_.kind != 4;
    const double width = std::fabs(slot);
    // The slot may be negative on a vertical axis, hence the absolute width. Both widths are
    // clamped to the 16 bits that the drawing calls take.
    p_.bracketWidth = SInt16(std::clamp<SInt32>(RoundToLong(kBracketShare * width), 0, 0x7FFF));
    p_.separatorWidth = SInt16(std::clamp<SInt32>(RoundToLong(width), 0, 0x7FFF));
    everyTick_ = width >= kLeastTickSpacing;
    // Saves the pen state that the destructor restores, and so has to come before the pattern is
    // set.
    PushLineStyle(&n_.nomTickAttributes.pen, &saved_);
    Pattern pattern = qd.black;
    // The ticks take the pattern of the axis line and not that of their own pen; width and colour
    // come from the tick pen.
    GetIndPattern(&pattern, kPlotPatternList, a_.axLine.pattern);
    PenPat(&pattern);
    SetLabelFont(a_.axValueStyle);
    GetFontInfo(&info_);
    lineHeight_ = SInt16(info_.ascent + info_.descent);
    textColourDiffers_ = !EqualRGB(&a_.axValueStyle.color, &n_.nomTickAttributes.pen.color);
    direction_ = AxisLabelDirection(a_.axLabelSide, p_.horizontal);
    stagger_ = std::max<SInt16>(n_.nomStagger, 1);
  }
  ~LevelPainter() override { SetPenState(&saved_); }

  bool Level(SInt16 position, SInt32 number, ConstStr255Param name) override {
    // With slots under 3 pixels, levels without a label are skipped altogether. Answering true
    // keeps the walk going.
    if (!everyTick_ && !WantsLabel(number)) return true;
    const Point at = OnLine(a_, p_.horizontal, position);
    // Kinds 4 and 5 draw their grid lines inside DrawTickShape, at the edges of the slot and not
    // at its centre.
    if (p_.grid && p_.kind >= 0 && p_.kind <= 2) GridFrom(p_, at);
    DrawTickShape(p_, at, p_.length, first_, p_.grid);
    if (p_.mirrored) {
      const Point far = p_.horizontal ? Point{SInt16(at.v - p_.gridLength), at.h}
                                      : Point{at.v, SInt16(at.h + p_.gridLength)};
      // The negative length turns the shape away from the plot, and no grid is asked for because
      // the near side has already drawn it.
      DrawTickShape(p_, far, SInt16(-p_.length), first_, false);
    }
    first_ = false;
    if (name == nullptr || !WantsLabel(number)) return true;
    // The row follows the count of labels shown and not the level number. With every second level
    // labelled and 2 rows, levels 1, 3, 5 fall in rows 0, 1, 0; by number they would all land in
    // row 0.
    const Point anchor = LabelAnchor(a_, n_, p_.horizontal, at, SInt16((shown_ % stagger_) * lineHeight_));
    ++shown_;
    if (textColourDiffers_) SetForeRGB(&a_.axValueStyle.color);
    const Rect clear{kEmptyCoordinate, kEmptyCoordinate, kEmptyCoordinate + 1, kEmptyCoordinate + 1};
    Rect box{};
    AxisDrawLabelAt(anchor, a_.axValueStyle.angle, direction_, a_.axValueStyle.alignment, info_.ascent, name, &box,
                    &clear, true);
    // Back to the tick colour, in which the next level's tick is drawn.
    if (textColourDiffers_) SetForeRGB(&n_.nomTickAttributes.pen.color);
    return true;
  }

 private:
  const AxisRecord& a_;
  const NominalAxisRecord& n_;
  TickPen p_{};
  PenState saved_{};
  FontInfo info_{};
  SInt16 lineHeight_ = 0;
  bool textColourDiffers_ = false;
  SInt16 direction_ = 0;
  SInt16 stagger_ = 1;
  SInt32 shown_ = 0;
  bool first_ = true;
  bool everyTick_ = true;
};

/* Lays the shown labels out at angle 0 without drawing and stops at the
   first whose grown box meets the previous one's. */
class CrowdingCheck : public EveryNth {
 public:
  // Uses the user's own label step, not the thinned one: turning the labels is decided first, and
  // thinning is worked out at drawing time for the angle that results.
  explicit CrowdingCheck(const NominalAxisData& copy)
      : EveryNth(copy.nominal.nomShowEvery), a_(copy.axis), n_(copy.nominal) {
    ascent_ = LabelAscent(a_.axValueStyle);
    // Horizontal is taken for granted here and in Level, because AutoTurnCategoryLabels leaves
    // vertical axes alone.
    direction_ = AxisLabelDirection(a_.axLabelSide, true);
  }
  bool Level(SInt16 position, SInt32 number, ConstStr255Param name) override {
    if (name == nullptr || !WantsLabel(number)) return true;
    // No stagger shift is needed, since the check is made only for axes with a single label row.
    const Point anchor = LabelAnchor(a_, n_, true, OnLine(a_, true, position), 0);
    const Rect clear{kEmptyCoordinate, kEmptyCoordinate, kEmptyCoordinate + 1, kEmptyCoordinate + 1};
    Rect box{};
    // The last argument is false here and true in LevelPainter: the box is worked out, nothing is
    // drawn.
    AxisDrawLabelAt(anchor, 0, direction_, a_.axValueStyle.alignment, ascent_, name, &box, &clear, false);
    // Labels spanning 10 to 40 and 46 to 76 grow to 6 to 44 and 42 to 80 and so count as crowded,
    // although 6 pixels lie between them.
    InsetRect(&box, -kLabelGrowth, -kLabelGrowth);
    Rect common{};
    if (havePrevious_ && SectRect(&box, &previous_, &common)) {
      crowded_ = true;
      // One collision settles the question, so the walk is stopped and the remaining names are not
      // read.
      return false;
    }
    previous_ = box;
    havePrevious_ = true;
    return true;
  }
  bool Crowded() const { return crowded_; }

 private:
  const AxisRecord& a_;
  const NominalAxisRecord& n_;
  SInt16 ascent_ = 0;
  SInt16 direction_ = 0;
  bool crowded_ = false, havePrevious_ = false;
  Rect previous_{};
};

}  // namespace

// Runs the walk up to twice, first to measure the widest label when ThinnedEvery needs it and then
// to paint, so a walk must deliver the same levels each time.
void DrawCategoryLevels(Handle h, double slot, const CategoryLevelWalk& walk) {
  const NominalAxisData* d = NominalOf(h);
  if (d == nullptr) return;
  // The walk and the drawing may move the block behind the handle, so the painter works on a copy
  // and not through `d`.
  const NominalAxisData copy = *d;
  const bool horizontal = AxisIsHorizontal(h);
  // Must precede ThinnedEvery, which measures in the current font.
  SetLabelFont(copy.axis.axValueStyle);
  const SInt16 every = ThinnedEvery(copy.axis, copy.nominal, horizontal, slot, walk);
  LevelPainter painter(copy, h, slot, every);
  walk(painter);
}

void DrawCategoryLevels(Handle h, double slot, const std::vector<CategoryLevel>& levels) {
  DrawCategoryLevels(h, slot, WalkList(levels));
}

// Sets the labels of a horizontal axis level, or to the angle `turned` if level labels would crowd
// each other. Answers true only when the angle ends up different from before, so that the caller
// updates extents only then. The mapping must be laid out first, because the walk works out
// positions from it.
bool AutoTurnCategoryLabels(ObjectID self, const CategoryLevelWalk& walk, SInt16 turned) {
  Handle h = OMGetObjectData(self);
  NominalAxisData* d = NominalOf(h);
  // Leaves the angle alone on a vertical axis, when axAngleChanged is set, and when the labels are
  // staggered.
  if (d == nullptr || !AxisIsHorizontal(h) || d->axis.axAngleChanged != 0 || d->nominal.nomStagger != 1)
    return false;
  const SInt16 before = d->axis.axValueStyle.angle;
  // Cleared before the copy is taken, so that the check sees a level style; an earlier turned
  // angle would distort the measuring.
  d->axis.axValueStyle.angle = 0;
  const NominalAxisData copy = *d;
  CrowdingCheck check(copy);
  walk(check);
  // The walk may have moved or removed the record, so it is looked up again before it is written.
  d = NominalOf(OMGetObjectData(self));
  if (d == nullptr) return false;
  d->axis.axValueStyle.angle = check.Crowded() ? turned : SInt16(0);
  return d->axis.axValueStyle.angle != before;
}

bool AutoTurnCategoryLabels(ObjectID self, const std::vector<CategoryLevel>& levels, SInt16 turned) {
  return AutoTurnCategoryLabels(self, WalkList(levels), turned);
}

/* ---- Stored block ---- */

namespace {

// Stores the float's bit pattern through the same byte-order helper as the integers; memcpy avoids
// reading a float through an integer pointer.
void PutF32(UInt8* p, float x) {
  UInt32 bits;
  std::memcpy(&bits, &x, 4);
  nble::PutU32(p, bits);
}
float GetF32(const UInt8* p) {
  const UInt32 bits = nble::GetU32(p);
  float x;
  std::memcpy(&x, &bits, 4);
  return x;
}

ObjectID IdOfStored(ObjectID self, ObjectID stream, const UInt8* at) {
  return nbinnard::LiveId(self, stream, nble::GetU32(at));
}

// Writing limits the count to the range that UnflattenNominal accepts, so a block written here is
// not refused for its count.
SInt16 StoredDimensionCount(SInt16 count) { return std::clamp<SInt16>(count, 0, kNominalMaxDimensions); }

}  // namespace

/* The 98-byte block (tag 0; the record's fields from 4 in their 32-bit
   layout: tick colour 4, width 10, pattern 14, kind 16, length 20; grid 22,
   order 26, stagger 30, every 32, fill 34, column width 38; source 42
   (analysis, display, item type 50, number 52, request 54, flag 58); main
   plot 60, dimensions 64, handle 66 as 0; stored ids of the display 70,
   the analysis 74 and the main plot 78; 16 zeros), then exactly 2 bytes
   per dimension. The count written and the entries that follow always
   agree, so the objects stored after the axis are read where they are. */
OMStatus FlattenNominal(FlattenMessage& m) {
  const ObjectID self = m.header.target;
  if (NominalOf(m.header.data) == nullptr) return nilHandleErr;
  // The parent writes its part first, and the reader inherits first as well; the order of the two
  // must stay the same. The record is looked up again afterwards because the call may have moved
  // it.
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle h = OMGetObjectData(self);
  const NominalAxisData* d = NominalOf(h);
  if (d == nullptr) return nilHandleErr;
  const NominalAxisRecord n = d->nominal;
  const SInt16 dims = StoredDimensionCount(n.nomNumDimensions);
  // Zero-filled, so reserved fields and level counts that the handle lacks go out as 0. With 3
  // dimensions the block is 98 + 6 = 104 bytes long.
  std::vector<UInt8> block(kNominalAxisBlockSize + 2 * size_t(dims), 0);
  UInt8* b = block.data();
  nble::PutU32(b, kAxisBlockTag);
  const LineStyle& pen = n.nomTickAttributes.pen;
  nble::PutU16(b + 4, pen.color.red);
  nble::PutU16(b + 6, pen.color.green);
  nble::PutU16(b + 8, pen.color.blue);
  nble::PutI32(b + 10, pen.width);
  nble::PutI16(b + 14, pen.pattern);
  nble::PutI32(b + 16, n.nomTickAttributes.placement);
  nble::PutI16(b + 20, n.nomTickAttributes.length);
  nble::PutI32(b + 22, n.nomGridPlacement);
  nble::PutI32(b + 26, n.nomOrder);
  nble::PutI16(b + 30, n.nomStagger);
  nble::PutI16(b + 32, n.nomShowEvery);
  PutF32(b + 34, n.nomFillFraction);
  PutF32(b + 38, n.nomColumnWidthFraction);
  const DisplaySourceRecord& s = n.nomSourceInfo;
  // These two ids and the main plot at 60 are written as they are in memory, but the reader
  // ignores them and takes the stored ids at 70, 74 and 78.
  nble::PutU32(b + 42, s.analysis);
  nble::PutU32(b + 46, s.analysisDisplay);
  nble::PutI16(b + 50, s.itemType);
  nble::PutI16(b + 52, s.itemNumber);
  nble::PutU32(b + 54, s.displayOption);
  b[58] = s.displayFlag;
  b[59] = s.zero;
  nble::PutU32(b + 60, n.nomMainPlot);
  nble::PutI16(b + 64, dims);
  nble::PutU32(b + 70, nbinnard::StoredIdOrNone(self, m.stream, s.analysisDisplay));
  nble::PutU32(b + 74, nbinnard::StoredIdOrNone(self, m.stream, s.analysis));
  nble::PutU32(b + 78, nbinnard::StoredIdOrNone(self, m.stream, n.nomMainPlot));
  // Looked up again, since translating the ids may have moved the record; the counts are read from
  // its current handle.
  d = NominalOf(OMGetObjectData(self));
  const Handle set = d == nullptr ? nullptr : d->nominal.nomDimSet;
  // Number of counts really present; entries beyond it stay 0 while the count in the block still
  // matches its length.
  const SInt32 held = set == nullptr || *set == nullptr ? 0 : SInt32(GetHandleSize(set) / 2);
  for (SInt16 i = 0; i < dims && i < held; ++i)
    nble::PutI16(b + kNominalAxisBlockSize + 2 * i, reinterpret_cast<const SInt16*>(*set)[i]);
  return DataStreamWrite(m.stream, block.data(), UInt32(block.size()));
}

OMStatus UnflattenNominal(UnflattenMessage& m) {
  const ObjectID self = m.header.target;
  bool made = false;
  // Without a record one is made here, and freed again on failure. TLevelAxis passes in its own
  // larger record, of which this function fills the nominal part.
  if (m.data == nullptr) {
    m.data = NewHandleClear(Size(sizeof(NominalAxisData)));
    if (m.data == nullptr) return memFullErr;
    made = true;
  } else if (NominalOf(m.data) == nullptr) {
    return nilHandleErr;
  }
  UInt8 b[kNominalAxisBlockSize] = {};
  Handle set = nullptr;
  OMStatus status = OMInheritMessage(&m.header);
  if (status == kOMDone) {
    UInt32 got = 0;
    status = DataStreamReadCount(m.stream, b, kNominalAxisBlockSize, &got);
    if (status == kOMDone && got != kNominalAxisBlockSize) status = eofErr;
  }
  if (status == kOMDone && nble::GetU32(b) != kAxisBlockTag) status = kOMWrongRecordVersion;
  // After a failed read the buffer may still be all zeros, which gives a count of 0; the status
  // checks below keep such a count from being used.
  const SInt16 dims = nble::GetI16(b + 64);
  /* A count outside 0..20 is a damaged block: reading it would take the
     bytes of the objects stored after the axis. */
  if (status == kOMDone && (dims < 0 || dims > kNominalMaxDimensions)) status = kOMWrongRecordVersion;
  if (status == kOMDone) {
    // A count of 0 still makes a handle, just an empty one, so afterwards the record always holds
    // a handle for its counts.
    set = NewHandleClear(Size(dims) * 2);
    if (set == nullptr) status = memFullErr;
  }
  if (status == kOMDone && dims > 0) {
    // Has room for the largest count accepted above, so the read cannot run past it.
    UInt8 counts[2 * kNominalMaxDimensions] = {};
    UInt32 got = 0;
    status = DataStreamReadCount(m.stream, counts, UInt32(dims) * 2, &got);
    if (status == kOMDone && got != UInt32(dims) * 2) status = eofErr;
    for (SInt16 i = 0; status == kOMDone && i < dims; ++i)
      reinterpret_cast<SInt16*>(*set)[i] = nble::GetI16(counts + 2 * i);
  }
  if (status == kOMDone) {
    // Filled in completely before it replaces the record's nominal part, so a failure up to here
    // leaves the existing nominal fields as they were.
    NominalAxisRecord n{};
    n.nomTickAttributes.pen.color = RGBColor{nble::GetU16(b + 4), nble::GetU16(b + 6), nble::GetU16(b + 8)};
    n.nomTickAttributes.pen.width = nble::GetI32(b + 10);
    n.nomTickAttributes.pen.pattern = nble::GetI16(b + 14);
    n.nomTickAttributes.placement = nble::GetI32(b + 16);
    n.nomTickAttributes.length = nble::GetI16(b + 20);
    n.nomGridPlacement = nble::GetI32(b + 22);
    n.nomOrder = nble::GetI32(b + 26);
    n.nomStagger = nble::GetI16(b + 30);
    n.nomShowEvery = nble::GetI16(b + 32);
    n.nomFillFraction = GetF32(b + 34);
    n.nomColumnWidthFraction = GetF32(b + 38);
    n.nomSourceInfo.itemType = nble::GetI16(b + 50);
    n.nomSourceInfo.itemNumber = nble::GetI16(b + 52);
    n.nomSourceInfo.displayOption = nble::GetU32(b + 54);
    n.nomSourceInfo.displayFlag = b[58];
    n.nomSourceInfo.zero = b[59];
    // The ids come from the stored set and are turned into the ids the objects have now.
    n.nomSourceInfo.analysisDisplay = IdOfStored(self, m.stream, b + 70);
    n.nomSourceInfo.analysis = IdOfStored(self, m.stream, b + 74);
    n.nomMainPlot = IdOfStored(self, m.stream, b + 78);
    n.nomNumDimensions = dims;
    n.nomDimSet = set;
    NominalAxisData* d = NominalOf(m.data);
    // The record owns its counts, so the old handle is freed before the new one takes its place.
    // Clearing `set` then passes the ownership on and keeps the cleanup below from freeing it.
    if (d->nominal.nomDimSet != nullptr) DisposeHandle(d->nominal.nomDimSet);
    d->nominal = n;
    set = nullptr;
  }
  if (set != nullptr) DisposeHandle(set);
  // A record supplied by the caller is left for the caller to dispose of, as TLevelAxis does with
  // its own.
  if (status != kOMDone && made) {
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

}  // namespace nbaxis

namespace {

using nbaxis::NominalOf;
using nbaxis::kAxisChangeKind;

// Together with a margin of 0.065 at each end this makes up the whole axis: 0.065 + 0.87 + 0.065 =
// 1.
constexpr float kDefaultFill = 0.87f;
constexpr float kSimpleMarginShare = 0.065f;
constexpr SInt16 kDefaultTickLength = 2;
constexpr SInt16 kMaxTickLength = 71;
constexpr SInt16 kMaxStagger = 19;
constexpr SInt16 kMaxEvery = 19;
// Tick kinds run from 0 (none) to 5 (borders), the cases that DrawTickShape knows.
constexpr SInt32 kMaxTickKind = 5;
constexpr SInt32 kMaxGrid = 2;
constexpr SInt32 kMaxOrder = 2;
constexpr SInt16 kLevelNameItem = 5005;
constexpr SInt16 kValueItem = 5003;
constexpr SInt16 kTurnedAngle = 270;
// Bits of a style's `present` mask that concern the tick pen; SetStyle copies a field only when
// its bit is set.
constexpr UInt16 kStylePenColour = 0x08;
constexpr UInt16 kStylePenPattern = 0x40;
constexpr UInt16 kStylePenWidth = 0x80;

void SetDefaults(NominalAxisRecord& n) {
  // The handle is carried across the reset, which would otherwise lose it. The count drops to 0,
  // so DimCount reads nothing from it until the next refresh.
  const Handle keep = n.nomDimSet;
  n = NominalAxisRecord{};
  n.nomDimSet = keep;
  const RGBColor black{0, 0, 0};
  // The width is a 16.16 fixed number, so this is 1.0.
  MakeLineStyle(&black, Fixed(1) << 16, 1, &n.nomTickAttributes.pen);
  n.nomTickAttributes.placement = 1;
  n.nomTickAttributes.length = kDefaultTickLength;
  n.nomStagger = 1;
  n.nomShowEvery = 1;
  n.nomFillFraction = kDefaultFill;
  n.nomColumnWidthFraction = kDefaultFill;
}

void Defaults(Handle h) {
  if (NominalAxisData* d = NominalOf(h)) SetDefaults(d->nominal);
}

bool MultiDimensional(const NominalAxisRecord& n) { return n.nomSourceInfo.displayOption == kGatherCells; }

/* Level count of dimension `d` (from 1); 0 beyond the count or the handle. */
SInt32 DimCount(const NominalAxisRecord& n, SInt16 d) {
  // Checks the count and the handle's real size: with a count of 3 but just 4 bytes in the handle,
  // dimension 3 answers 0 and nothing is read past the end.
  const Handle set = n.nomDimSet;
  if (set == nullptr || *set == nullptr || d < 1 || d > n.nomNumDimensions) return 0;
  if (GetHandleSize(set) < Size(d) * 2) return 0;
  return reinterpret_cast<const SInt16*>(*set)[d - 1];
}

DisplayItemRef SourceSpec(const NominalAxisRecord& n) {
  return DisplayItemRef{n.nomMainPlot, n.nomSourceInfo.itemType, n.nomSourceInfo.itemNumber};
}

// Finds the variable whose rows hold the level names; 0 without an analysis display, which the
// callers take as no labels.
ObjectID NameVariable(const NominalAxisRecord& n) {
  if (n.nomSourceInfo.analysisDisplay == 0) return 0;
  const DisplayItemRef spec = SourceSpec(n);
  return GetVarSpecVariable(kLevelNameItem, n.nomSourceInfo.analysisDisplay, &spec);
}

/* Row `row` of the level-name variable as its text, into the caller's
   buffer; empty when it cannot be read. */
void NameOfRow(ObjectID variable, SInt32 row, Str255 text) {
  if (variable == 0 || GetValueAsText(variable, row, text) != noErr) text[0] = 0;
}

/* The label box with the parts `parts` names: every name is read only for
   the widest, the first and last only for the ends. */
nbaxis::CategoryLabelBox LabelBox(ObjectID self, UInt8 parts) {
  const NominalAxisData* d = NominalOf(OMGetObjectData(self));
  if (d == nullptr) return {};
  // Measuring reads values and may move the record, so style and source are taken from a copy.
  const NominalAxisData copy = *d;
  const ObjectID variable = NameVariable(copy.nominal);
  const SInt32 rows = variable == 0 ? 0 : std::max<SInt32>(GetVariableRowCount(variable), 0);
  return nbaxis::MeasureCategoryLabels(
      copy.axis.axValueStyle, rows, [variable](SInt32 i, Str255 name) { NameOfRow(variable, i + 1, name); }, parts);
}

/* ---- Layout and the cell position function ---- */

struct AxisSpan {
  double length, start;
};

// The length is signed. A vertical axis from v = 300 up to v = 100 has length -200, which makes
// the scale negative and lets higher levels stand higher without any special case.
AxisSpan Span(const AxisRecord& a) {
  if (a.axStart.h != a.axEnd.h) return {double(a.axEnd.h - a.axStart.h), double(a.axStart.h)};
  return {double(a.axEnd.v - a.axStart.v), double(a.axStart.v)};
}

Fixed CellPosition(Handle axis, float /*value*/, SInt16* const* keyHandle);

void WalkLevels(ObjectID self, nbaxis::CategoryLevelSink& sink);

// Works out scale and offset so that level k of the outermost dimension stands at k * scale +
// offset, then turns the labels if they crowd. It relies on the line's ends and the level counts
// being up to date.
void Layout(ObjectID self, bool autoTurn) {
  NominalAxisData* d = NominalOf(OMGetObjectData(self));
  if (d == nullptr) return;
  const NominalAxisRecord& n = d->nominal;
  SInt32 c = 1;
  // Dimension 1 is spread over the axis when it is alone, otherwise dimension 2, the outermost
  // groups. The lower bound of 1 keeps an empty source from dividing by zero.
  if (n.nomDimSet != nullptr) c = std::max<SInt32>(1, DimCount(n, n.nomNumDimensions == 1 ? 1 : 2));
  const AxisSpan span = Span(d->axis);
  const bool multi = MultiDimensional(n);
  // Nested groups fill the axis from end to end, and the spaces between them come from the fill
  // fraction that CellPosition applies.
  const double margin = multi ? 0.0 : kSimpleMarginShare * span.length;
  const double fill = multi ? 1.0 : double(kDefaultFill);
  if (n.nomTickAttributes.placement == 5 && !multi) {
    // Border marks need half a slot free at both ends: 4 levels on 500 pixels get a scale of 100,
    // stand at 100 to 400, and have their borders at 50 to 450.
    d->axis.axPixelScale = span.length / double(c + 1);
    d->axis.axPixelOffset = span.start;
  } else {
    // Five levels on 500 pixels of a simple source get a scale of 87 and an offset of 32.5 - 43.5
    // = -11, so they stand at 76, 163 and so on to 424, equally far from both ends.
    const double scale = span.length * fill / double(c);
    d->axis.axPixelScale = scale;
    d->axis.axPixelOffset = span.start + margin - scale / 2;
  }
  if (!autoTurn) return;
  // Has to follow the new scale and offset, because the walk places the levels through
  // CellPosition, which reads them.
  if (nbaxis::AutoTurnCategoryLabels(
          self, [self](nbaxis::CategoryLevelSink& sink) { WalkLevels(self, sink); }, kTurnedAngle)) {
    d = NominalOf(OMGetObjectData(self));
    if (d == nullptr) return;
    // A new angle changes the depth of the labels, so the extent of the axis and that of its graph
    // no longer hold.
    d->item.extentValid = 0;
    const ObjectID graph = d->axis.axGraph;
    if (graph != 0 && OMObjectIsReallyHere(graph)) OMSendSimpleMsg(graph, kItemInvalidateExtent);
  }
}

/* Visits dimensions 2, 3, ... N, then 1; each visited index places the
   position inside the enclosing group, and the next dimension's levels
   share the group by the fill fraction. A negative index (or one the key
   lacks) leaves the position at the enclosing group's centre. */
Fixed CellPosition(Handle axis, float, SInt16* const* keyHandle) {
  // With 3 groups of 2 cells on 300 pixels the scale is 100 and the offset -50. For cell 2 of
  // group 1 and a fill of 0.8, the group's centre is 50, the cell step 100 * 0.8 / 2 = 40 and the
  // new offset 50 - 20 * 3 = -10, so the cell stands at 70 and its neighbour at 30.
  const NominalAxisData* d = NominalOf(axis);
  if (d == nullptr || keyHandle == nullptr || *keyHandle == nullptr) return 0;
  const NominalAxisRecord& n = d->nominal;
  const SInt16 N = n.nomNumDimensions;
  if (N < 1) return 0;
  const Handle key = reinterpret_cast<Handle>(const_cast<SInt16**>(keyHandle));
  // The key's length is read from its handle, so a key shorter than the number of dimensions is
  // allowed; the indices it lacks count as -1.
  const SInt32 keyLength = SInt32(GetHandleSize(key) / 2);
  auto index = [&](SInt16 dim) -> SInt32 {
    return dim <= keyLength ? (*keyHandle)[dim - 1] : -1;
  };
  float scale = float(d->axis.axPixelScale);
  float offset = float(d->axis.axPixelOffset);
  const SInt16 firstDim = N == 1 ? 1 : 2;
  const SInt32 outer = std::max<SInt32>(1, DimCount(n, firstDim));
  // The middle of the whole spread, where the position stays if no index is given: -50 + 100 * 4 /
  // 2 = 150 for three groups on 300 pixels.
  float pos = offset + scale * float(outer + 1) / 2;
  const float fill = n.nomFillFraction;
  SInt16 dim = firstDim;
  for (SInt16 visited = 0; visited < N; ++visited) {
    const SInt32 k = index(dim);
    if (k >= 0) {
      pos = float(k) * scale + offset;
      // Remembers the centre just found, so that an index of 0 in the next dimension stays on it.
      offset = pos;
    }
    if (dim == 1) break;
    // After the last dimension comes dimension 1, the innermost; for three dimensions the order is
    // 2, 3, 1.
    const SInt16 next = dim == N ? SInt16(1) : SInt16(dim + 1);
    const SInt32 count = DimCount(n, next);
    if (index(next) > 0 && count > 0) {
      scale = scale * fill / float(count);
      // Whole-pixel steps keep the cells of a group equally far apart; a step under half a pixel
      // becomes 0 and puts them on one spot.
      if (next == 1) scale = float(RoundToLong(scale));
      // Centres the inner levels on the group: with 3 of them the offset is two steps back, so the
      // second lands on the centre.
      offset = pos - scale / 2 * float(count + 1);
    }
    dim = next;
  }
  return X2Fix(pos);
}

/* The position of a key given as a list of indices. */
Fixed PositionOf(Handle axis, const std::vector<SInt16>& indices) {
  // CellPosition takes its key as a handle and reads the size from it, so the list is copied into
  // a temporary one. If that cannot be had, the answer is 0.
  Handle key = NewHandle(Size(indices.size() * 2));
  if (key == nullptr) return 0;
  std::memcpy(*key, indices.data(), indices.size() * 2);
  const Fixed pixel = CellPosition(axis, 0, reinterpret_cast<SInt16* const*>(key));
  DisposeHandle(key);
  return pixel;
}

SInt32 CellProduct(const NominalAxisRecord& n) {
  if (n.nomDimSet == nullptr || n.nomNumDimensions == 0) return 1;
  SInt64 product = 1;
  /* Bounded both ways: a stored level count may be negative, and the sign
     of the product then alternates while it grows. */
  constexpr SInt64 kBound = SInt64(1) << 30;
  // Clamping after each factor keeps the product within 64 bits through all dimensions and lets
  // the result fit in 32. One dimension without levels makes it 0.
  for (SInt16 i = 1; i <= n.nomNumDimensions; ++i) product = std::clamp<SInt64>(product * DimCount(n, i), -kBound, kBound);
  return SInt32(product);
}

// Width of one column: a share of the whole axis for a single cell, else the same share of the
// distance between two neighbouring cells. A single cell on 300 pixels with a share of 0.87 is 261
// wide.
SInt16 ColumnWidth(Handle h) {
  const NominalAxisData* d = NominalOf(h);
  if (d == nullptr) return 0;
  const NominalAxisRecord n = d->nominal;
  if (CellProduct(n) == 1)
    return SInt16(RoundToLong(AxisPixelLength(h) * double(n.nomColumnWidthFraction)));
  const SInt16 N = n.nomNumDimensions;
  // Both keys start at the first cell and one index of `b` is then raised to 2. A product other
  // than 1 means there is at least one dimension, so b[0] exists.
  std::vector<SInt16> a(size_t(N), 1), b(size_t(N), 1);
  if (DimCount(n, 1) >= 2) {
    b[0] = 2;
  } else {
    // With one cell per group the nearest neighbour lies in the deepest dimension that has more
    // than one level. Dimension N is nested deepest after 1, hence the search from N down to 2.
    for (SInt16 dim = N; dim > 1; --dim)
      if (DimCount(n, dim) > 1) {
        b[size_t(dim - 1)] = 2;
        break;
      }
  }
  const SInt32 pa = FixRound(PositionOf(h, a)), pb = FixRound(PositionOf(h, b));
  // On a vertical axis the second cell has the smaller coordinate, so the sign is dropped. If no
  // dimension has a second level both keys are equal and the width is 0.
  return SInt16(std::abs(RoundToLong((pb - pa) * double(n.nomColumnWidthFraction))));
}

// Answers the stretch from the outer edge of the first column to that of the last. Five levels
// with centres from 76 to 424 and columns 76 wide give 38 and 462. On a vertical axis `first` is
// the lower end and so the larger number.
OMStatus ColumnsInterval(AxisPairMessage& m) {
  Handle h = m.header.data;
  const NominalAxisData* d = NominalOf(h);
  if (d == nullptr) return kOMNotHandled;
  const NominalAxisRecord n = d->nominal;
  const AxisRecord a = d->axis;
  const SInt16 w = ColumnWidth(h), half = SInt16(w / 2);
  const bool horizontal = AxisIsHorizontal(h);
  if (CellProduct(n) != 1) {
    const SInt16 N = n.nomNumDimensions;
    std::vector<SInt16> low(size_t(N), 1), high(size_t(N), 1);
    // The last cell has the highest index in every dimension.
    for (SInt16 dim = 1; dim <= N; ++dim) high[size_t(dim - 1)] = SInt16(DimCount(n, dim));
    SInt16 first = FixRound(PositionOf(h, low)), second = FixRound(PositionOf(h, high));
    if (horizontal) {
      first = SInt16(first - half);
      second = SInt16(second + half);
    } else {
      first = SInt16(first + half);
      second = SInt16(second - half);
    }
    m.first = first;
    m.second = second;
  } else if (horizontal) {
    m.first = SInt16((a.axStart.h + a.axEnd.h) / 2 - half);
    // Adds the full width and not another half, so an odd width is kept: 5 pixels around 100 run
    // from 98 to 103.
    m.second = SInt16(m.first + w);
  } else {
    m.first = SInt16((a.axStart.v + a.axEnd.v) / 2 + half);
    m.second = SInt16(m.first - w);
  }
  return kOMDone;
}

/* ---- Levels from the source ---- */

struct VisitState {
  Handle axis;
  // A key with one index, reused for each level of a simple source; WalkLevels makes and frees it.
  Handle singleKey;
  bool multi;
  // Counts the calls; in a simple source this is the level number and the row of its name.
  SInt32 visits;
  ObjectID names;
  nbaxis::CategoryLevelSink* sink;
};

/* Each visited level goes to the sink at once, with its name read into a
   stack buffer only when the sink shows its label. */
Boolean VisitCell(UInt32 cell, Handle cellDetail, Handle, void* context) {
  auto& v = *static_cast<VisitState*>(context);
  v.visits += 1;
  SInt16 position = 0;
  SInt32 number = 0;
  if (v.multi && cellDetail != nullptr && *cellDetail != nullptr && GetHandleSize(cellDetail) >= 2) {
    SInt16* key = reinterpret_cast<SInt16*>(*cellDetail);
    // Only the first cell of a group stands for it, so a group gets one tick and one label however
    // many cells it holds. True continues the gathering.
    if (key[0] >= 2) return true;
    const SInt16 kept = key[0];
    // With the innermost index negative, CellPosition stops at the centre of the group, where the
    // label belongs. The key belongs to the gathering, so its value is put back right after.
    key[0] = -1;
    position = FixRound(CellPosition(v.axis, 0, reinterpret_cast<SInt16* const*>(cellDetail)));
    reinterpret_cast<SInt16*>(*cellDetail)[0] = kept;
    number = SInt32(cell);
  } else {
    // Key entries have 16 bits, so levels past 32767 share the last index, while `number` goes on
    // counting.
    reinterpret_cast<SInt16*>(*v.singleKey)[0] = SInt16(std::min<SInt32>(v.visits, 0x7FFF));
    position = FixRound(CellPosition(v.axis, 0, reinterpret_cast<SInt16* const*>(v.singleKey)));
    number = v.visits;
  }
  Str255 name;
  // Reading names is saved for levels whose label is not shown; they are passed with a null name.
  // The buffer lasts only for this call, so a sink must not keep the pointer.
  const bool labelled = v.sink->WantsLabel(number);
  if (labelled) NameOfRow(v.names, number, name);
  return v.sink->Level(position, number, labelled ? name : nullptr);
}

/* Visits the source's levels as the gathering delivers them; nothing when
   the level-name variable is not there. */
void WalkLevels(ObjectID self, nbaxis::CategoryLevelSink& sink) {
  Handle h = OMGetObjectData(self);
  const NominalAxisData* d = NominalOf(h);
  if (d == nullptr) return;
  const NominalAxisRecord n = d->nominal;
  const ObjectID names = NameVariable(n);
  if (names == 0) return;
  Handle pairs = NewHandle(Size(sizeof(VarSpec)));
  Handle singleKey = NewHandleClear(2);
  // Either handle may be the one that failed, so each is tested before it is freed; the walk then
  // delivers no levels.
  if (pairs == nullptr || singleKey == nullptr) {
    if (pairs != nullptr) DisposeHandle(pairs);
    if (singleKey != nullptr) DisposeHandle(singleKey);
    return;
  }
  *reinterpret_cast<VarSpec*>(*pairs) = VarSpec{kValueItem, 1};
  const DisplaySourceRecord& s = n.nomSourceInfo;
  const GatherRequest request{s.analysis, s.analysisDisplay, s.itemType, s.itemNumber, s.displayOption,
                              s.displayFlag};
  const bool multi = MultiDimensional(n);
  // Passes on the handle and not a pointer into it, because CellPosition looks up the record anew
  // for each level.
  VisitState state{h, singleKey, multi, 0, names, &sink};
  GatherPlotData(&request, multi ? 1 : 0, 0, 1, pairs, n.nomMainPlot, kGatherValues, &state, VisitCell);
  DisposeHandle(pairs);
  DisposeHandle(singleKey);
}

/* ---- Handlers ---- */

OMStatus Dispose(OMMessage* message) {
  NominalAxisData* d = NominalOf(OMGetObjectData(message->target));
  if (d != nullptr && d->nominal.nomDimSet != nullptr) {
    // The counts are a separate block that only this class knows of, so they go before the parent
    // disposes of the rest. The cleared fields keep a later read from reaching the freed handle.
    DisposeHandle(d->nominal.nomDimSet);
    d->nominal.nomDimSet = nullptr;
    d->nominal.nomNumDimensions = 0;
  }
  return OMInheritMessage(message);
}

OMStatus Validate(OMValidateMessage& m) {
  const OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  const NominalAxisData* d = NominalOf(OMGetObjectData(m.header.target));
  if (m.valid == 0 || d == nullptr) return kOMDone;
  // Assumed invalid until all tests are passed, so each failing test can simply return. The
  // verdict is in `valid`; the status stays kOMDone.
  m.valid = 0;
  const NominalAxisRecord& n = d->nominal;
  const AxisTickAttributes& t = n.nomTickAttributes;
  if (!LineStyleWidthIsValid(&t.pen) || t.placement < 0 || t.placement > kMaxTickKind || t.length < 0 ||
      t.length > kMaxTickLength)
    return kOMDone; /* "Invalid nominal tick attributes" */
  if (n.nomGridPlacement < 0 || n.nomGridPlacement > kMaxGrid) return kOMDone;
  if (n.nomOrder < 0 || n.nomOrder > kMaxOrder) return kOMDone;
  if (n.nomStagger < 1 || n.nomStagger > kMaxStagger) return kOMDone;
  if (n.nomShowEvery < 1 || n.nomShowEvery > kMaxEvery) return kOMDone;
  // Written as a negated range so that a NaN, for which both comparisons are false, is refused
  // too.
  if (!(n.nomFillFraction >= 0 && n.nomFillFraction <= 1)) return kOMDone;
  if (!(n.nomColumnWidthFraction >= 0 && n.nomColumnWidthFraction <= 1)) return kOMDone;
  /* No source and no main plot (a new axis, a level axis) count as valid. */
  if (!OMValidOrNoObject(n.nomSourceInfo.analysisDisplay)) return kOMDone;
  if (!OMValidOrNoObject(n.nomMainPlot)) return kOMDone;
  if (n.nomNumDimensions < 0 || n.nomNumDimensions > kNominalMaxDimensions) return kOMDone;
  if (n.nomDimSet != nullptr && (*n.nomDimSet == nullptr || GetHandleSize(n.nomDimSet) < 0)) return kOMDone;
  m.valid = 1;
  return kOMDone;
}

OMStatus SetStyle(ItemStyleMessage& m) {
  const ObjectID self = m.header.target;
  // Copied before the parent handles the message, so the tests below see the values that were
  // sent, whatever the parent does with them.
  const ItemStyleAttributes s = m.style != nullptr ? *m.style : ItemStyleAttributes{};
  OMInheritMessage(&m.header);
  NominalAxisData* d = NominalOf(OMGetObjectData(self));
  if (d == nullptr || m.style == nullptr) return kOMDone;
  if (s.present & (kStylePenColour | kStylePenPattern | kStylePenWidth)) {
    LineStyle& pen = d->nominal.nomTickAttributes.pen;
    if (s.present & kStylePenPattern) pen.pattern = s.penPattern;
    if (s.present & kStylePenWidth) pen.width = s.penWidth;
    if (s.present & kStylePenColour) pen.color = s.color;
  }
  // A different tick width may change the space the axis takes, so the extent is renewed before
  // the redraw is asked for.
  ViewItemRecomputeExtent(self);
  ViewItemInvalidate(self);
  return kOMDone;
}

OMStatus Draw(OMMessage* message) {
  const ObjectID self = message->target;
  // The parent draws the axis line first; if it does not finish, ticks and labels are left out as
  // well.
  if (OMInheritMessage(message) != kOMDone) return kOMDone;
  Handle h = OMGetObjectData(self);
  const NominalAxisData* d = NominalOf(h);
  if (d == nullptr || d->nominal.nomSourceInfo.analysisDisplay == 0) return kOMDone;
  const NominalAxisRecord n = d->nominal;
  const ObjectID variable = NameVariable(n);
  if (variable == 0) return kOMDone;
  const SInt32 names = std::max<SInt32>(GetVariableRowCount(variable), 0);
  const double length = AxisPixelLength(h);
  const double count = double(std::max<SInt32>(names, 1));
  // The slot sets bracket width, border distance, tick thinning and label thinning; the positions
  // themselves come from the mapping. Five names on 500 pixels give 100.
  double slot = length / count;
  if (n.nomTickAttributes.placement == 5) {
    // One slot more than there are levels, the same division that Layout uses for border marks on
    // a simple source.
    slot = length / (double(names) + 1);
    if (MultiDimensional(n) && n.nomColumnWidthFraction > 0) slot /= double(n.nomColumnWidthFraction);
  }
  // The walk holds the axis's id and looks the record up at each run, so it does not depend on a
  // pointer staying good between runs.
  nbaxis::DrawCategoryLevels(h, slot, [self](nbaxis::CategoryLevelSink& sink) { WalkLevels(self, sink); });
  return kOMDone;
}

OMStatus AfterGeometry(OMMessage* message, bool autoTurn) {
  const OMStatus status = OMInheritMessage(message);
  // Layout reads the ends of the line, so it has to wait until the parent has moved them; after a
  // failure the old spacing is kept.
  if (status == kOMDone) Layout(message->target, autoTurn);
  return status;
}

OMStatus Mapping(OMMessage* message) {
  // A mere move keeps the distances between the labels, so the costly walk that checks for
  // crowding is made only when the size changes.
  const bool sizeChanges = MappingChangesSize(&OMArgs<ItemMappingMessage>(message).mapping);
  return AfterGeometry(message, sizeChanges);
}

OMStatus TitlePoint(AxisPointMessage& m) {
  Handle h = OMGetObjectData(m.header.target);
  m.point = nbaxis::CategoryTitlePoint(h, LabelBox(m.header.target, nbaxis::CategoryTitleParts(h)));
  return kOMDone;
}

OMStatus Margins(AxisRectMessage& m) {
  const ObjectID self = m.header.target;
  const OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  // Asks for just the parts the current angle and side use, so wide axes need not read all their
  // names.
  const nbaxis::CategoryLabelBox box = LabelBox(self, nbaxis::CategoryMarginParts(OMGetObjectData(self)));
  nbaxis::CategoryMargins(OMGetObjectData(self), box, &m.rect);
  return kOMDone;
}

OMStatus AnswerMapping(AxisMappingMessage& m) {
  if (NominalOf(m.header.data) == nullptr) return kOMNotHandled;
  // The asker calls the function with this context and a key of indices; unlike on a level axis
  // the number is ignored, and without a key the answer is 0.
  m.context = m.header.data;
  m.function = CellPosition;
  return kOMDone;
}

/* Disposes the counts, then sets them from the source (633, 1427). */
OMStatus Refresh(ObjectID self) {
  // Marks the old area for redrawing before anything changes; the new area is marked again at the
  // end.
  ViewItemInvalidate(self);
  NominalAxisData* d = NominalOf(OMGetObjectData(self));
  if (d == nullptr) return kOMNotHandled;
  if (d->nominal.nomDimSet != nullptr) DisposeHandle(d->nominal.nomDimSet);
  d->nominal.nomDimSet = nullptr;
  // Cleared together with the handle, so each early return below leaves a record that claims no
  // levels.
  d->nominal.nomNumDimensions = 0;
  const NominalAxisRecord n = d->nominal;
  const DisplayItemRef spec = SourceSpec(n);
  if (MultiDimensional(n)) {
    SInt16 count = 0;
    Handle extents = nullptr;
    const OMStatus status =
        GetVarSpecVariableDims(kValueItem, n.nomSourceInfo.analysisDisplay, &spec, &count, &extents);
    if (status != kOMDone) {
      if (extents != nullptr) DisposeHandle(extents);
      return status;
    }
    // The count is accepted only if the handle holds 2 bytes for each dimension. Until the record
    // takes the handle over, each way out has to free it.
    if (count > kNominalMaxDimensions || (count > 0 && (extents == nullptr || GetHandleSize(extents) < count * 2))) {
      if (extents != nullptr) DisposeHandle(extents);
      return kOMNotHandled;
    }
    d = NominalOf(OMGetObjectData(self));
    if (d == nullptr) {
      if (extents != nullptr) DisposeHandle(extents);
      return kOMNotHandled;
    }
    d->nominal.nomNumDimensions = count;
    d->nominal.nomDimSet = extents;
    if (count >= 1) {
      // Runs after the counts are stored, since both the spacing and the label walk depend on
      // them.
      Layout(self, true);
      d = NominalOf(OMGetObjectData(self));
      // Cells within a group touch one another (a share of 1), while groups of a single cell keep
      // the usual space between columns.
      if (d != nullptr) d->nominal.nomColumnWidthFraction = DimCount(d->nominal, 1) < 2 ? kDefaultFill : 1.0f;
    }
  } else {
    const ObjectID names = NameVariable(n);
    // The counts are stored in 16 bits, hence the upper bound; without a name variable the axis
    // has 0 levels.
    const SInt32 rows = names == 0 ? 0 : std::clamp<SInt32>(GetVariableRowCount(names), 0, 0x7FFF);
    Handle set = NewHandleClear(2);
    if (set == nullptr) return memFullErr;
    reinterpret_cast<SInt16*>(*set)[0] = SInt16(rows);
    d = NominalOf(OMGetObjectData(self));
    if (d == nullptr) {
      DisposeHandle(set);
      return kOMNotHandled;
    }
    d->nominal.nomColumnWidthFraction = kDefaultFill;
    d->nominal.nomNumDimensions = 1;
    d->nominal.nomDimSet = set;
    /* The levels' spacing follows their new count. */
    Layout(self, true);
  }
  ViewItemRecomputeExtent(self);
  ViewItemInvalidate(self);
  return kOMDone;
}

OMStatus RefreshAnnounced(OMMessage* message) {
  // The change is announced before anything is touched, and if that does not succeed the refresh
  // is not made.
  const OMStatus status = OMImChanging(message->target, kAxisChangeKind);
  if (status != kOMDone) return status;
  return Refresh(message->target);
}

OMStatus TakeSource(AxisSettingsMessage& m) {
  NominalAxisData* d = NominalOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  // Makes the compiler refuse a settings block larger than the source record, which the copy below
  // would overrun.
  static_assert(sizeof m.settings <= sizeof(DisplaySourceRecord));
  std::memcpy(&d->nominal.nomSourceInfo, m.settings, sizeof m.settings);
  // Source and main plot must both be in place before Refresh, which uses them together to find
  // the levels.
  d->nominal.nomMainPlot = m.source;
  return Refresh(m.header.target);
}

OMStatus GiveSource(AxisSettingsMessage& m) {
  const NominalAxisData* d = NominalOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  std::memcpy(m.settings, &d->nominal.nomSourceInfo, sizeof m.settings);
  return kOMDone;
}

OMStatus Reach(AxisPairMessage& m) {
  const NominalAxisData* d = NominalOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  // `first` is the reach toward the plot and `second` the reach away from it, the order in which
  // reference lines read them.
  nbaxis::CategoryTickReach(d->nominal.nomTickAttributes.placement, d->nominal.nomTickAttributes.length, &m.first,
                            &m.second);
  return kOMDone;
}

OMStatus FramedArea(AxisRectMessage& m) {
  const NominalAxisData* d = NominalOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  // An empty box stands as the answer if the graph gives no bounds.
  m.rect = Rect{kEmptyCoordinate, kEmptyCoordinate, kEmptyCoordinate + 1, kEmptyCoordinate + 1};
  Rect b{};
  if (!nbaxis::ItemRect(d->axis.axGraph, kItemGetBounds, &b)) return kOMDone;
  // Half the depth of a strip around the top or right edge, where the mirrored ticks lie. Length 2
  // and a pen of 1 pixel give 5, so the strip is 10 pixels deep.
  const SInt16 r = SInt16(d->nominal.nomTickAttributes.length +
                          PenWidthPixels(d->nominal.nomTickAttributes.pen.width) + 2);
  if (AxisIsHorizontal(m.header.data)) m.rect = Rect{SInt16(b.top - r), b.left, SInt16(b.top + r), b.right};
  else m.rect = Rect{b.top, SInt16(b.right - r), b.bottom, SInt16(b.right + r)};
  return kOMDone;
}

OMStatus Dimensions(AxisDimensionsMessage& m) {
  const NominalAxisData* d = NominalOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  m.count = d->nominal.nomNumDimensions;
  // Hands out the axis's own handle and not a copy, so the asker must not dispose of it, and it is
  // good only until the next refresh.
  m.dimensions = d->nominal.nomDimSet;
  return kOMDone;
}

OMStatus SetEndInset(AxisPairMessage& m) {
  const ObjectID self = m.header.target;
  const NominalAxisData* d = NominalOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  // Only the low byte counts; any bit set in it means no grid lines.
  const bool noGrid = (m.second & 0xFF) != 0;
  // Nothing is announced as a change when both values are already as asked.
  if (m.first == d->axis.axEndInset && noGrid == (d->nominal.nomGridPlacement == 0)) return kOMDone;
  const OMStatus status = OMImChanging(self, kAxisChangeKind);
  if (status != kOMDone) return status;
  NominalAxisData* e = NominalOf(OMGetObjectData(self));
  if (e == nullptr) return kOMNotHandled;
  e->axis.axEndInset = m.first;
  e->nominal.nomGridPlacement = noGrid ? 0 : 1;
  return kOMDone;
}

/* ---- Per-level reference line (645) ---- */

constexpr SInt16 kMaxReferenceDimensions = 3;
// Used when the other axis does not tell how far its ticks reach.
constexpr SInt16 kDefaultReach = 4;
constexpr SInt16 kLabelSpace = 3;
constexpr SInt16 kDefaultTextSize = 9;

/* The variable's shape (921) equals the axis's counts. */
bool ShapeMatches(ObjectID variable, const NominalAxisRecord& n) {
  // Compares the sizes dimension by dimension; bounds 1 to 4 count as 4 levels. The sum is made in
  // 64 bits so that extreme bounds cannot overflow.
  VariableShapeAddressMessage q{};
  q.header.target = variable;
  q.header.code = kVarGetShapeByAddress;
  if (OMSendMessage(&q.header) != kOMDone || q.dimensionCount != n.nomNumDimensions || q.upper == nullptr ||
      q.lower == nullptr)
    return false;
  for (SInt16 i = 0; i < q.dimensionCount; ++i)
    if (SInt64(q.upper[i]) + 1 - q.lower[i] != DimCount(n, SInt16(i + 1))) return false;
  return true;
}

double ValueAt(ObjectID variable, const std::vector<SInt32>& indexes) {
  Finger f{};
  ClearFinger(&f);
  VariableValueAtMessage m{};
  m.header.target = variable;
  m.header.code = kVarGetValueAt;
  m.value = &f;
  m.indexCount = SInt16(indexes.size());
  m.indexes = indexes.data();
  // Stays NaN if the value is missing or cannot be read, and ReferenceLine passes over such
  // levels.
  double x = NAN;
  if (OMSendMessage(&m.header) == kOMDone && !IsMissing(&f)) ConvertType(&f, &x);
  DisposeFinger(&f);
  return x;
}

// Draws a stepped reference line: for each level of the last dimension a piece at the variable's
// value there, measured on the other axis. Answers the box of the label, if one was drawn.
OMStatus ReferenceLine(AxisCategoryLineMessage& m) {
  const ObjectID self = m.header.target;
  Handle h = OMGetObjectData(self);
  const NominalAxisData* d = NominalOf(h);
  if (d == nullptr || m.variable == 0) return kOMNotHandled;
  const NominalAxisRecord n = d->nominal;
  const AxisRecord a = d->axis;
  const SInt16 N = n.nomNumDimensions;
  if (N < 1 || N > kMaxReferenceDimensions) return kOMNotHandled;
  // All dimensions but the last must have a single level, so that one running index is enough to
  // name a cell.
  for (SInt16 i = 1; i < N; ++i)
    if (DimCount(n, i) != 1) return kOMNotHandled;
  // From here on each way out has to send kVarUnprep to match.
  if (OMSendSimpleMsg(m.variable, kVarPrep) != kOMDone) return kOMNotHandled;
  if (!ShapeMatches(m.variable, n)) {
    OMSendSimpleMsg(m.variable, kVarUnprep);
    return kOMNotHandled;
  }
  AxisMappingMessage other{};
  other.header.target = m.otherAxis;
  other.header.code = kAxisGetMapping;
  const OMStatus mapped = m.otherAxis == 0 ? OMStatus(kOMInvalidObject) : OMSendMessage(&other.header);
  if (mapped != kOMDone || other.function == nullptr) {
    OMSendSimpleMsg(m.variable, kVarUnprep);
    return mapped != kOMDone ? mapped : OMStatus(kOMNotHandled);
  }
  ItemStyleAttributes style{};
  ItemStyleMessage ask{};
  ask.header.target = m.otherAxis;
  ask.header.code = kItemGetStyle;
  ask.style = &style;
  const bool styled = OMSendMessage(&ask.header) == kOMDone;
  PenState saved;
  GetPenState(&saved);
  SetPenSaturation(m.saturation);
  RGBColor colour{0, 0, 0};
  if (styled) {
    colour = style.color;
    Pattern pattern = qd.black;
    GetIndPattern(&pattern, kPlotPatternList, style.penPattern);
    PenPat(&pattern);
  }
  RGBForeColor(&colour);

  const SInt32 L = DimCount(n, N);
  const bool horizontal = AxisIsHorizontal(h);
  auto key = [&](SInt16 j) {
    std::vector<SInt16> k(size_t(N), 1);
    k[size_t(N - 1)] = j;
    return k;
  };
  // Half the distance between two levels, so that the pieces of neighbours meet: centres at 76 and
  // 163 give 43.5 to each side. A single level gets a piece as long as the axis.
  const double half = L >= 2 ? std::fabs(Fix2X(PositionOf(h, key(2))) - Fix2X(PositionOf(h, key(1)))) / 2
                             : double(AxisPixelLength(h)) / 2;
  Rect area{0, 0, 0, 0};
  nbaxis::ItemRect(a.axGraph, kItemGetBounds, &area);
  bool any = false;
  double last = 0;
  // Key entries have 16 bits, which bounds the levels that can be drawn.
  for (SInt32 j = 1; j <= L && j <= 0x7FFF; ++j) {
    std::vector<SInt32> indexes(size_t(N), 1);
    indexes[size_t(N - 1)] = j;
    const double value = ValueAt(m.variable, indexes);
    // A level without a value leaves a gap in the line and the next ones are still drawn.
    if (!std::isfinite(value)) continue;
    // The other axis maps by value, so it gets a number and no key.
    const double across = Fix2X(other.function(other.context, float(value), nullptr));
    const double along = Fix2X(PositionOf(h, key(SInt16(j))));
    Fixed x1, y1, x2, y2;
    if (horizontal) {
      x1 = X2Fix(along - half), x2 = X2Fix(along + half), y1 = y2 = X2Fix(across);
    } else {
      y1 = X2Fix(along - half), y2 = X2Fix(along + half), x1 = x2 = X2Fix(across);
    }
    /* The label goes beside the last piece drawn: a value outside the
       plot draws nothing, and a label there would stand off the graph. */
    if (ClipLineToRect(&x1, &y1, &x2, &y2, &area)) {
      MoveTo(FixRound(x1), FixRound(y1));
      LineTo(FixRound(x2), FixRound(y2));
      any = true;
      last = across;
    }
  }
  OMSendSimpleMsg(m.variable, kVarUnprep);
  // Empty unless a label is drawn below, so the caller always gets a defined box.
  m.textBox = Rect{kEmptyCoordinate, kEmptyCoordinate, kEmptyCoordinate + 1, kEmptyCoordinate + 1};
  if (any && m.label != nullptr && m.label[0] != 0) {
    AxisPairMessage reach{};
    reach.header.target = m.otherAxis;
    reach.header.code = kAxisGetTickOverhangs;
    const SInt16 b = OMSendMessage(&reach.header) == kOMDone ? reach.second : kDefaultReach;
    TextFont(styled ? style.font : LMGetApFontID());
    TextFace(styled ? style.face : 0);
    TextSize(styled ? style.size : kDefaultTextSize);
    FontInfo info{};
    GetFontInfo(&info);
    const SInt16 width = SInt16(StringWidth(m.label) + kLabelSpace);
    // Lowers the baseline by about half the ascent, which centres the text on the line: an ascent
    // of 9 gives 4.
    const SInt16 shift = SInt16((info.ascent - 1) >> 1);
    const SInt16 at = SInt16(RoundToLong(last));
    if (horizontal) {
      const SInt16 ph = SInt16(a.axEnd.h + b + kLabelSpace), pv = SInt16(at + shift);
      MoveTo(ph, pv);
      DrawString(m.label);
      m.textBox = Rect{SInt16(pv - info.ascent), ph, SInt16(pv + info.descent), SInt16(ph + width)};
    } else {
      // On a vertical axis the label stands beyond its upper end and runs upward from the pen, so
      // its box reaches from pv - width to pv.
      const SInt16 pv = SInt16(a.axEnd.v - b - kLabelSpace), ph = SInt16(at + shift);
      MoveTo(ph, pv);
      BeginRotatedText(m.label, 270);
      m.textBox = Rect{SInt16(pv - width), SInt16(ph - info.ascent), pv, SInt16(ph + info.descent)};
    }
  }
  // Restores the pen, but the text and line colour is set to black and not to what it was on
  // entry.
  SetPenState(&saved);
  const RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  return kOMDone;
}

}  // namespace

extern "C" {

// Answers the messages of the class and leaves the rest to TAxis. TLevelAxis passes on here what
// it does not handle itself, such as style, validation, disposal and tick overhangs, so those
// handlers have to work for an axis that has no source.
OMStatus TNominalAxis(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate: return nbaxis::CreateRecord(message, Size(sizeof(NominalAxisData)), Defaults);
    case kOMInitializeData:
      nbaxis::InitialiseRecord(message, Defaults);
      return kOMDone;
    case kOMDispose: return Dispose(message);
    case kOMFlatten: return nbaxis::FlattenNominal(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return nbaxis::UnflattenNominal(OMArgs<UnflattenMessage>(message));
    case kOMValidate: return Validate(OMArgs<OMValidateMessage>(message));
    case kItemSetStyle: return SetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemOptions: OMArgs<ItemByteMessage>(message).value = NominalAxisSettingsDialog(message->target); return kOMDone;
    case kItemDraw: return Draw(message);
    case kItemMapByUser:
    case kItemMapByContainer:
    case kItemMapByUndo: return Mapping(message);
    case kAxisSetLine: return AfterGeometry(message, true);
    case kAxisGetPixelRange: return ColumnsInterval(OMArgs<AxisPairMessage>(message));
    case kAxisGetTitlePoint: return TitlePoint(OMArgs<AxisPointMessage>(message));
    case kAxisGetMapping: return AnswerMapping(OMArgs<AxisMappingMessage>(message));
    case kAxisGetMargins: return Margins(OMArgs<AxisRectMessage>(message));
    case kAxisGetUnitWidth: OMArgs<AxisPairMessage>(message).first = ColumnWidth(message->data); return kOMDone;
    case kAxisRefresh: return RefreshAnnounced(message);
    case kAxisGetTickOverhangs: return Reach(OMArgs<AxisPairMessage>(message));
    // Lays out anew with the counts at hand; only kAxisRefresh and new settings read them again
    // from the source.
    case kAxisRecomputeMapping: Layout(message->target, true); return kOMDone;
    case kAxisGetFramedArea: return FramedArea(OMArgs<AxisRectMessage>(message));
    case kAxisGetDimensions: return Dimensions(OMArgs<AxisDimensionsMessage>(message));
    case kAxisSetEndInsetMessage: return SetEndInset(OMArgs<AxisPairMessage>(message));
    case kAxisDrawCategoryLine: return ReferenceLine(OMArgs<AxisCategoryLineMessage>(message));
    case kAxisTakeSettings: return TakeSource(OMArgs<AxisSettingsMessage>(message));
    case kAxisGiveSettings: return GiveSource(OMArgs<AxisSettingsMessage>(message));
    default: return OMInheritMessage(message);
  }
}

}  // extern "C"
