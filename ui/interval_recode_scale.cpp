/*
** The interval editor's arithmetic: rows and values on the scale, cuts
** inserted, deleted and limited, level labels placed, and the chain of
** conditionals the window writes for the user.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "formula_tokenizer.h"
#include "platform/memory/memory.h"
#include "platform/numerics/fenv.h"
#include "ui/interval_recode_internal.h"

namespace nbrecode {

namespace {

SInt16 CutCount(const RecodeContinWindowRecord& r) { return r.intervalCount > 0 ? SInt16(r.intervalCount - 1) : 0; }

}  // namespace

void MeasureScaleIn(RecodeContinWindowRecord& r, const Rect& e) {
  r.scale.left = SInt16(e.left + 100);
  r.scale.top = SInt16(e.top + 10);
  r.scale.right = SInt16(std::min(e.left + 200, e.right - 10));
  r.scale.bottom = SInt16(e.bottom - 10);
  const double height = double(r.scale.bottom) - double(r.scale.top);
  const double span = r.maximum - r.minimum;
  /* A constant column (or no room) maps no values: factor 0, never a divisor. */
  r.scaleFactor = (height > 0 && span > 0 && std::isfinite(span)) ? span / height : 0;
}

bool ScaleIsFlat(const RecodeContinWindowRecord& r) { return !(r.scaleFactor > 0) || !(r.maximum > r.minimum); }

SInt16 ValueToScaleRow(const RecodeContinWindowRecord& r, double value) {
  if (std::isnan(value) || value > r.maximum) return r.scale.top;
  if (value < r.minimum) return r.scale.bottom;
  /* On a flat scale every value left is the minimum, drawn at the bottom. */
  if (ScaleIsFlat(r)) return r.scale.bottom;
  const SInt32 row = rinttol(double(r.scale.bottom) - (value - r.minimum) / r.scaleFactor);
  return SInt16(std::clamp<SInt32>(row, r.scale.top, r.scale.bottom));
}

double ScaleRowToRawValue(const RecodeContinWindowRecord& r, SInt16 row) {
  if (row >= r.scale.bottom) return r.minimum;
  if (row <= r.scale.top) return r.maximum;
  return double(r.scale.bottom - row) * r.scaleFactor + r.minimum;
}

SInt16 CutRow(const RecodeContinWindowRecord& r, SInt16 cut) {
  return ValueToScaleRow(r, Intervals(r)[cut - 1].bound);
}

SInt16 SnapToCut(const RecodeContinWindowRecord& r, SInt16 row) {
  for (SInt16 c = 1; c <= CutCount(r); ++c) {
    const SInt16 at = CutRow(r, c);
    if (std::abs(row - at) <= kSnapPixels) return at;
  }
  return row;
}

void CutLimits(const RecodeContinWindowRecord& r, SInt16 cut, SInt16* lowerRow, SInt16* upperRow) {
  *lowerRow = cut > 1 ? CutRow(r, SInt16(cut - 1)) : r.scale.bottom;
  *upperRow = cut < CutCount(r) ? CutRow(r, SInt16(cut + 1)) : r.scale.top;
}

bool InsertCut(RecodeContinWindowRecord& r, SInt16 row, double value, SInt16 levelCount) {
  if (r.intervals == nullptr || r.intervalCount < 1) return false;
  const SInt16 cuts = CutCount(r);
  SInt16 at = cuts;   /* before the last interval unless a cut lies above */
  for (SInt16 c = 1; c <= cuts; ++c) {
    const SInt16 cutRow = CutRow(r, c);
    if (cutRow == row) {
      r.selected = c;
      return false;
    }
    if (cutRow < row) {
      at = SInt16(c - 1);
      break;
    }
  }
  if (r.intervalCount == std::numeric_limits<SInt16>::max()) return false;
  SetHandleSize(r.intervals, Size(sizeof(RecodeInterval)) * (r.intervalCount + 1));
  if (MemError() != noErr) return false;
  RecodeInterval* list = Intervals(r);
  std::memmove(list + at + 1, list + at, sizeof(RecodeInterval) * size_t(r.intervalCount - at));
  ++r.intervalCount;
  RecodeInterval& added = list[at];
  RecodeInterval& split = list[at + 1];
  added.bound = value;
  added.level = split.level;
  added.label = Rect{};
  const SInt32 next = SInt32(split.level) + 1;
  split.level = UInt16(next > levelCount ? std::min<SInt32>(levelCount, 1) : next);
  r.selected = SInt16(at + 1);
  return true;
}

void DeleteInterval(RecodeContinWindowRecord& r, SInt16 index) {
  if (index < 1 || index > r.intervalCount || r.intervalCount <= 1) return;
  RecodeInterval* list = Intervals(r);
  if (index < r.intervalCount) list[index].level = list[index - 1].level;
  std::memmove(list + index - 1, list + index, sizeof(RecodeInterval) * size_t(r.intervalCount - index));
  --r.intervalCount;
  SetHandleSize(r.intervals, Size(sizeof(RecodeInterval)) * r.intervalCount);
  if (r.selected == index) {
    r.selected = 0;
  } else if (r.selected > index) {
    --r.selected;
  }
}

void PlaceLevelLabels(RecodeContinWindowRecord& r, SInt16 h) {
  RecodeInterval* list = Intervals(r);
  for (SInt16 k = 1; k <= r.intervalCount; ++k) {
    const SInt16 lower = k == 1 ? r.scale.bottom : CutRow(r, SInt16(k - 1));
    const SInt16 upper = k == r.intervalCount ? r.scale.top : CutRow(r, k);
    const SInt16 room = SInt16(std::max(0, lower - upper - h) / 2);
    Rect& label = list[k - 1].label;
    label.bottom = SInt16(lower - room);
    label.top = SInt16(label.bottom - (h + 2));
    label.left = label.right = SInt16(r.scale.right + 10);
  }
}

void TypedValueRange(const RecodeContinWindowRecord& r, double* low, double* high) {
  *low = r.minimum;
  *high = r.maximum;
  const SInt16 s = r.selected;
  if (s < 1 || s > CutCount(r)) return;
  const RecodeInterval* list = Intervals(r);
  if (s > 1) *low = list[s - 2].bound;
  if (s < CutCount(r)) *high = list[s].bound;
}

OSErr SetIntervals(RecodeContinWindowRecord& r, const std::vector<double>& bounds, const std::vector<UInt16>& levels) {
  bool usable = !bounds.empty() && bounds.size() == levels.size() &&
                bounds.size() <= size_t(std::numeric_limits<SInt16>::max()) && std::isinf(bounds.back()) &&
                bounds.back() > 0;
  /* Cuts out of order would give intervals the scale cannot show or drag. */
  for (size_t i = 0; usable && i < bounds.size(); ++i) {
    usable = !std::isnan(bounds[i]) && levels[i] >= 1 && (i == 0 || bounds[i] > bounds[i - 1]);
  }
  const size_t n = usable ? bounds.size() : 1;
  if (r.intervals != nullptr) DisposeHandle(r.intervals);
  r.intervals = NewHandleClear(Size(sizeof(RecodeInterval) * n));
  r.selected = 0;
  if (r.intervals == nullptr) {
    r.intervalCount = 0;
    return memFullErr;
  }
  RecodeInterval* list = Intervals(r);
  for (size_t i = 0; i < n; ++i) {
    list[i].bound = usable ? bounds[i] : std::numeric_limits<double>::infinity();
    list[i].level = usable ? levels[i] : 1;
  }
  r.intervalCount = SInt16(n);
  return noErr;
}

std::string ChainText(const ChainWords& w, const std::string& name, const std::vector<std::string>& cuts,
                      const std::vector<std::string>& levels) {
  std::string text;
  for (size_t i = 0; i + 1 < levels.size() && i < cuts.size(); ++i) {
    text += w.ifWord + ' ' + name + ' ' + w.lessWord + ' ' + cuts[i];
    text += "\r " + w.thenWord + ' ' + levels[i];
    text += "\r " + w.elseWord + ' ';
  }
  if (!levels.empty()) text += levels.back();
  return text;
}

std::string QuotedForFormula(const unsigned char* text) {
  Str255 copy;
  std::memcpy(copy, text, size_t(text[0]) + 1);
  QuoteNameIfNeeded(copy);
  return std::string(reinterpret_cast<const char*>(copy + 1), copy[0]);
}

}  // namespace nbrecode
