/*
** Rectangle and point arithmetic. A rectangle holds the pixels whose top-left
** grid point lies in [left, right) x [top, bottom); it is empty when bottom
** <= top or right <= left. Angles are QuickDraw angles: degrees clockwise
** from 12 o'clock, measured in the rectangle's own proportions so that its
** top-right corner is always at 45.
*/
#include <algorithm>
#include <cmath>

#include "platform/quickdraw/qd_internal.h"

extern "C" {

void SetRect(Rect* r, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  r->top = top;
  r->left = left;
  r->bottom = bottom;
  r->right = right;
}

void OffsetRect(Rect* r, int16_t dh, int16_t dv) {
  r->left = int16_t(r->left + dh);
  r->right = int16_t(r->right + dh);
  r->top = int16_t(r->top + dv);
  r->bottom = int16_t(r->bottom + dv);
}

void InsetRect(Rect* r, int16_t dh, int16_t dv) {
  r->left = int16_t(r->left + dh);
  r->right = int16_t(r->right - dh);
  r->top = int16_t(r->top + dv);
  r->bottom = int16_t(r->bottom - dv);
  if (EmptyRect(r)) *r = Rect{0, 0, 0, 0};
}

Boolean SectRect(const Rect* a, const Rect* b, Rect* dst) {
  Rect r = {std::max(a->top, b->top), std::max(a->left, b->left),
            std::min(a->bottom, b->bottom), std::min(a->right, b->right)};
  if (EmptyRect(&r)) {
    *dst = Rect{0, 0, 0, 0};
    return false;
  }
  *dst = r;
  return true;
}

void UnionRect(const Rect* a, const Rect* b, Rect* dst) {
  Rect r = {std::min(a->top, b->top), std::min(a->left, b->left),
            std::max(a->bottom, b->bottom), std::max(a->right, b->right)};
  *dst = r;
}

Boolean EqualRect(const Rect* a, const Rect* b) {
  return a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right;
}

Boolean EmptyRect(const Rect* r) { return r->bottom <= r->top || r->right <= r->left; }

Boolean PtInRect(Point pt, const Rect* r) {
  return pt.h >= r->left && pt.h < r->right && pt.v >= r->top && pt.v < r->bottom;
}

void Pt2Rect(Point a, Point b, Rect* dst) {
  dst->top = std::min(a.v, b.v);
  dst->bottom = std::max(a.v, b.v);
  dst->left = std::min(a.h, b.h);
  dst->right = std::max(a.h, b.h);
}

void PtToAngle(const Rect* r, Point pt, int16_t* angle) {
  /* Twice the offsets from the centre keep half-pixel centres exact; scaling
     each axis by the other's extent puts the rectangle's corners at the
     diagonals. */
  int32_t width = std::max(1, r->right - r->left);
  int32_t height = std::max(1, r->bottom - r->top);
  double dx = double(2 * pt.h - (r->left + r->right)) * height;
  double dy = double(2 * pt.v - (r->top + r->bottom)) * width;
  if (dx == 0 && dy == 0) {
    *angle = 0;
    return;
  }
  double degrees = std::atan2(dx, -dy) * 180.0 / M_PI;
  int32_t a = int32_t(std::lround(degrees));
  a = ((a % 360) + 360) % 360;
  *angle = int16_t(a);
}

void SetPt(Point* pt, int16_t h, int16_t v) {
  pt->h = h;
  pt->v = v;
}

void AddPt(Point src, Point* dst) {
  dst->h = int16_t(dst->h + src.h);
  dst->v = int16_t(dst->v + src.v);
}

void SubPt(Point src, Point* dst) {
  dst->h = int16_t(dst->h - src.h);
  dst->v = int16_t(dst->v - src.v);
}

Boolean EqualPt(Point a, Point b) { return a.h == b.h && a.v == b.v; }

}  // extern "C"
