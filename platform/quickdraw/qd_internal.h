/*
** What the QuickDraw modules share among themselves and nobody else: the
** band form of a pixel set used by every shape and region, the rasterizer
** entry points that paint such a set into the current port, and the
** recorders that capture drawing while a region, polygon or picture is open.
**
** A SpanSet is a list of bands, each `top, bottom, count, x0, x1, ...` in one
** flat vector: rows top..bottom-1 hold the pixels x0..x1-1, x2..x3-1 and so
** on. Bands are sorted, do not overlap, hold at least one span, and two
** neighbouring bands that touch never have the same spans; every builder
** keeps that form so that equal sets have equal vectors.
*/
#ifndef NB_PLATFORM_QUICKDRAW_INTERNAL_H
#define NB_PLATFORM_QUICKDRAW_INTERNAL_H

#include <cstdint>
#include <vector>

#include "platform/quickdraw/quickdraw.h"

namespace nbqd {

struct SpanSet {
  std::vector<int32_t> v;
  size_t lastBand = 0; /* a hint for AddBand, checked before use */

  bool Empty() const { return v.empty(); }
  /* Appends rows top..bottom-1 holding the sorted span boundaries xs; joins a
     band equal to the last one and touching it, and drops empty rows. */
  void AddBand(int32_t top, int32_t bottom, const int32_t* xs, int32_t count);
  void AddRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  bool IsRect() const { return v.size() == 5; }
  Rect Bounds() const;
  void Offset(int32_t dh, int32_t dv);
  bool Contains(int32_t h, int32_t v) const;
};

enum class SetOp { kSect, kUnion, kDiff, kXor };

SpanSet RectSpans(const Rect& r);
SpanSet CombineSpans(const SpanSet& a, const SpanSet& b, SetOp op);
SpanSet LoadRgn(RgnHandle rgn);
/* False (QDError memFull, region emptied) when the handle cannot grow. */
bool StoreRgn(const SpanSet& set, RgnHandle rgn);

/*
** The part of the plane a drawing call can reach (the port's clip box). The
** shape builders make only the part of a shape inside it, so that drawing
** costs what the port's size costs, never what the shape's size costs; the
** pixels inside are exactly those of the whole shape.
*/
struct Box {
  int32_t left, top, right, bottom;
};
constexpr Box kWholePlane = {INT32_MIN / 4, INT32_MIN / 4, INT32_MAX / 4, INT32_MAX / 4};
/* False when the port has no pixels or nothing of it can be drawn. */
bool PortDrawBox(GrafPtr port, Box* box);
/* The box grown by `by` on every side (a pen's reach). */
Box GrowBox(const Box& box, Point by);

/* Shapes as pixel sets, in the coordinates of their rectangle. */
SpanSet OvalSpans(const Rect& r, const Box& window = kWholePlane);
SpanSet RoundRectSpans(const Rect& r, int ovalWidth, int ovalHeight, const Box& window = kWholePlane);
SpanSet WedgeSpans(const Rect& r, int startAngle, int arcAngle, const Box& window = kWholePlane);
SpanSet FrameSpans(const SpanSet& outer, const SpanSet& inner);
/* Even-odd interior of closed outlines given as segments between grid
   points, sampled at pixel centres. */
struct Segment {
  int32_t h0, v0, h1, v1;
};
SpanSet EvenOddSpans(const std::vector<Segment>& segments, const Box& window = kWholePlane);
/* The pixels a pen of the given size covers moving from a to b. */
SpanSet LineSpans(Point a, Point b, Point penSize, const Box& window = kWholePlane);
/* The pixels of `s` whose pen-sized neighbourhood (pen.h to each side, pen.v
   above and below) lies inside it. */
SpanSet ErodeSpans(const SpanSet& s, Point pen);
SpanSet BoxSpans(const Box& box);

/* Painting into the current port, clipped to its visible and clip regions
   and to its buffer. `pattern` bit 1 stands for the foreground. */
void PaintSpans(GrafPtr port, const SpanSet& shape, const Pattern& pattern, int mode);
/* A 1-bit mask (bit 1 = ink, MSB leftmost) whose top-left pixel lands on the
   local point (h, v), transferred with a source mode, within `clip` (the
   port's clip, computed once by callers that paint many masks). */
void PaintMask(GrafPtr port, const SpanSet& clip, int32_t h, int32_t v, int32_t width, int32_t height,
               const uint8_t* bits, int32_t pitch, int mode);
/* The port's clip: visible region, clip region and buffer bounds together. */
SpanSet PortClip(GrafPtr port);
/* The same when it is a rectangle (false when it is not), without building
   a set: the common case that thin lines take a shortcut on. */
bool PortClipRect(GrafPtr port, Rect* r);
/* A line drawn with a one-pixel pen inside a rectangular clip; the same
   pixels as LineSpans with a 1 x 1 pen. */
void PaintThinLine(GrafPtr port, Point a, Point b, const Rect& clip, const Pattern& pattern,
                   int mode);
uint32_t PixelOf(const RGBColor& c);
uint32_t* PortPixels(GrafPtr port, int32_t* width, int32_t* height, int32_t* pitch);

void SetQDError(OSErr err);
QDProcs* PortProcs(GrafPtr port);

/* Recorders opened by OpenRgn and OpenPoly; drawing calls feed them. */
void RecordRgnSegment(GrafPtr port, Point a, Point b);
void RecordRgnShape(GrafPtr port, const SpanSet& shape);
void RecordPolyPoint(GrafPtr port, Point pt, bool moveOnly);

/* The picture recorder: true while the port records one. */
bool PicRecording(GrafPtr port);
void PicRecordText(GrafPtr port, int16_t byteCount, const void* text, Point numer, Point denom);
void PicRecordLine(GrafPtr port, Point from, Point to);
void PicRecordShape(GrafPtr port, int opcodeBase, GrafVerb verb, const Rect* r, int16_t a1,
                    int16_t a2);
void PicRecordPoly(GrafPtr port, GrafVerb verb, PolyHandle poly);
void PicRecordRgn(GrafPtr port, GrafVerb verb, RgnHandle rgn);
void PicRecordBits(GrafPtr port, const BitMap* srcBits, const Rect* srcRect, const Rect* dstRect,
                   int16_t mode, RgnHandle maskRgn);
void PicRecordComment(GrafPtr port, int16_t kind, int16_t dataSize, Handle dataHandle);

/* Drops whatever a closing port was still recording. */
void DiscardRgnRecorder(GrafPtr port);
void DiscardPicRecorder(GrafPtr port);

/* The Windows-picture form (a marked handle holding a header and a DIB). */
bool IsDibPicture(PicHandle pic);
void DrawDibPicture(PicHandle pic, const Rect& dst);

/* Region save: classic picture bytes of a region and back. */
std::vector<uint8_t> RegionToPictBytes(const SpanSet& set);
bool RegionFromPictBytes(const uint8_t* p, size_t n, SpanSet* out, Rect* bbox);

}  // namespace nbqd

#endif
