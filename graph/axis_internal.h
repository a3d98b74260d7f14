/*
** What the axis classes' files share: record access, the port set-up for
** labels, change announcing, the stored blocks' handlers, and the tick
** count and tick value rules of the numeric axes.
*/
#ifndef NB_GRAPH_AXIS_INTERNAL_H
#define NB_GRAPH_AXIS_INTERNAL_H

#include <functional>
#include <vector>

#include "graph_axes.h"
#include "graphs.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/memory/memory.h"

namespace nbaxis {

template <typename T>
inline T* As(Handle h) {
  return h == nullptr || *h == nullptr || size_t(GetHandleSize(h)) < sizeof(T) ? nullptr
                                                                               : reinterpret_cast<T*>(*h);
}
inline AxisData* AxisOf(Handle h) { return As<AxisData>(h); }
inline NumericAxisData* NumericOf(Handle h) { return As<NumericAxisData>(h); }
inline IntegerAxisData* IntegerOf(Handle h) { return As<IntegerAxisData>(h); }
inline DataRowAxisData* DataRowOf(Handle h) { return As<DataRowAxisData>(h); }
inline RealAxisData* RealOf(Handle h) { return As<RealAxisData>(h); }
inline NominalAxisData* NominalOf(Handle h) { return As<NominalAxisData>(h); }
inline LevelAxisData* LevelOf(Handle h) { return As<LevelAxisData>(h); }

/* Change kind every axis edit announces. */
constexpr UInt32 kAxisChangeKind = 0;

/* Sets the current port's text font, face and size from the label style. */
void SetLabelFont(const AxisTextStyle& style);
SInt16 LabelAscent(const AxisTextStyle& style);

/* The rect a rect query (517) of `item` answers; false when refused. */
bool ItemRect(ObjectID item, SInt32 code, Rect* rect);

/* Sends a message to the axis itself with the given record filled. */
OMStatus SendSelf(OMMessage& header, ObjectID self, SInt32 code);

/* Floor and ceiling of a double as whole 32-bit numbers (clamped). */
SInt32 FloorToLong(double x);
SInt32 CeilToLong(double x);
SInt32 RoundedLong(double x);

/* Tick count of a real range: max(0, floor(range / (step x 0.99)) + 1),
   clamped to 32 bits. */
SInt32 RealTickCount(float lower, float upper, float step);
/* Scale value of tick i: 0 exactly when within a hundredth of a step. */
float RealTickValue(float lower, float step, SInt32 i);
/* Integer ticks: (upper - lower) / width + 1, a width below 1 taken as 1. */
SInt32 IntegerTickCount(SInt32 lower, SInt32 upper, SInt32 width);
SInt32 IntegerWidth(SInt32 width);

/* The real axis's label of a tick at scale value v. */
void RealTickLabel(const RealAxisData& r, float v, Str255 text);
/* The real axis's label skip, recomputed (fonts or range changed). */
void RealAxisRecomputeLabelSkip(ObjectID axis);
/* The exponents of a positive range lo..hi to `base`: floor and ceiling. */
void RealAxisLogBounds(float lo, float hi, float base, float* lower, float* upper);

/* The integer axis's label of tick i. */
void IntegerTickLabel(const IntegerAxisData& r, SInt32 i, Str255 text);

/* Sends 626 with the list and disposes it. */
OMStatus DrawTickList(ObjectID self, Handle ticks, SInt16 count, SInt32 scale, float logBase);

/* 3 of a concrete class: a cleared record of `size` with the class's
   defaults, then the parents' parts (they receive 4); the record goes again
   when a parent fails. */
OMStatus CreateRecord(OMMessage* message, Size size, void (*defaults)(Handle));
/* 4: the parents' parts first, then the class's defaults. */
OMStatus InitialiseRecord(OMMessage* message, void (*defaults)(Handle));

/* 627 and 631 of a class with its own logarithmic mapping: answered with
   `mapping` on a logarithmic scale, passed to the parent otherwise. */
OMStatus AnswerMapping(AxisMappingMessage& m, bool logarithmic, AxisValueToPixelProc mapping);
OMStatus AnswerMapValue(AxisMapValueMessage& m, bool logarithmic, AxisValueToPixelProc mapping);

/* Widens margins (628) for labels: half the lower and upper labels' widths
   along the axis, the widest label across it, as the labels lie. */
void WidenForLabels(Handle h, Rect* margins, SInt16 halfLower, SInt16 halfUpper, SInt16 widest);

/* 632 and 579 of the axis base. */
OMStatus DrawReferenceLine(AxisReferenceLineMessage& m);
OMStatus DragAxis(ItemClickMessage& m);

/* Stored blocks, one pair per class. */
OMStatus FlattenAxis(FlattenMessage& m);
OMStatus UnflattenAxis(UnflattenMessage& m);
OMStatus FlattenNumeric(FlattenMessage& m);
OMStatus UnflattenNumeric(UnflattenMessage& m);
OMStatus FlattenInteger(FlattenMessage& m);
OMStatus UnflattenInteger(UnflattenMessage& m);
OMStatus FlattenDataRow(FlattenMessage& m);
OMStatus UnflattenDataRow(UnflattenMessage& m);
OMStatus FlattenReal(FlattenMessage& m);
OMStatus UnflattenReal(UnflattenMessage& m);

/* Copies a C string into an STR# item's placeholders and the result into
   the name message's destination. */
OMStatus AnswerName(OMMessage* message, SInt16 item, const char* first, const char* second);

/* ---- What the nominal and level axes share (graph/axis_nominal.cpp) ---- */

/* A level's name as a length-prefixed string. */
using LevelName = std::vector<UInt8>;

/* The label box of a list of names: widest name, ascent + descent, and the
   first and last names' half widths. */
struct CategoryLabelBox {
  SInt16 width, height, firstHalf, lastHalf;
};
/* The parts of the label box a caller reads: the widest name (all names
   measured) and the half widths of the first and last names. A part not
   asked for stays 0, and no name is read for it. */
enum : UInt8 { kLabelBoxWidest = 1, kLabelBoxEnds = 2, kLabelBoxAll = 3 };
CategoryLabelBox MeasureCategoryLabels(const AxisTextStyle& style, const std::vector<LevelName>& names);
/* The same over `count` names that `nameOf` writes one at a time (index
   from 0) into one buffer, so that an axis of a million categories measures
   them without keeping them. */
CategoryLabelBox MeasureCategoryLabels(const AxisTextStyle& style, SInt32 count,
                                       const std::function<void(SInt32, Str255)>& nameOf,
                                       UInt8 parts = kLabelBoxAll);
/* The parts of the box that the extent (628) and the title anchor (624)
   read for the axis as it lies and as its labels are turned. */
UInt8 CategoryMarginParts(Handle h);
UInt8 CategoryTitleParts(Handle h);
/* 628 from the base's margins, widened for labels, stagger and ticks. */
void CategoryMargins(Handle h, const CategoryLabelBox& box, Rect* r);
/* 624 with the label box. */
Point CategoryTitlePoint(Handle h, const CategoryLabelBox& box);
/* 637: reach toward the plot and away from it. */
void CategoryTickReach(SInt32 kind, SInt16 length, SInt16* inward, SInt16* outward);

/* One level to draw: its pixel along the axis and its name (empty: no
   label); `number` counts from 1 for the every-n-th rule. */
struct CategoryLevel {
  SInt16 position;
  SInt32 number;
  LevelName name;
};
/* What draws or measures the levels, handed them one at a time in order.
   A walker asks `WantsLabel` first and reads a level's name only when it
   is wanted, so a walk of a million levels keeps no names and reads only
   those of the labels shown. */
class CategoryLevelSink {
 public:
  virtual ~CategoryLevelSink() = default;
  /* Whether level `number` (from 1) carries a label: the every-n-th rule. */
  virtual bool WantsLabel(SInt32 number) const = 0;
  /* One level at `position`; `name` is its label (length-prefixed, possibly
     empty), nil for none. Answers false to stop the walk. */
  virtual bool Level(SInt16 position, SInt32 number, ConstStr255Param name) = 0;
};
/* Hands every level to the sink in order until it answers false. */
using CategoryLevelWalk = std::function<void(CategoryLevelSink&)>;
/* Draws ticks, grid lines, mirrored ticks and labels of the levels with a
   slot width of `slot` pixels; the pen is restored afterwards. */
void DrawCategoryLevels(Handle h, double slot, const std::vector<CategoryLevel>& levels);
void DrawCategoryLevels(Handle h, double slot, const CategoryLevelWalk& walk);
/* The auto-turn of crowded labels: on a horizontal axis whose angle the
   user has not set and whose labels are not staggered, the angle becomes
   0, or `turned` when neighbouring shown labels' boxes (grown by 4) meet.
   The walk stops at the first pair that meets. Answers whether the angle
   changed. */
bool AutoTurnCategoryLabels(ObjectID self, const std::vector<CategoryLevel>& levels, SInt16 turned);
bool AutoTurnCategoryLabels(ObjectID self, const CategoryLevelWalk& walk, SInt16 turned);

/* Stored blocks of the category axes. */
OMStatus FlattenNominal(FlattenMessage& m);
OMStatus UnflattenNominal(UnflattenMessage& m);

}  // namespace nbaxis

#endif
