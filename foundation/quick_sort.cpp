/*
** The generic sort: Hoare's partition quicksort (C. A. R. Hoare, "Quicksort",
** Computer Journal 5, 1962) made non-recursive with an explicit stack, in the
** form of N. Wirth, "Algorithms + Data Structures = Programs" (1976). The
** larger part is always the one pushed, so 32 pending pairs cover any count;
** it allocates nothing. It is not stable.
**
** The pivot is addressed by position, never copied, so callbacks compare and
** swap whatever positions stand for; that is why the pivot's position is
** followed through each swap. The callbacks may set the stop flag (a user
** stop noticed during a long sort); the sort then ends at once and answers it.
*/
#include "index.h"

namespace {

constexpr int kMaxPendingParts = 32;

struct Part {
  SInt32 left;
  SInt32 right;
};

}  // namespace

extern "C" SInt16 QuickSort(SortRecord* record) {
  record->stop = 0;
  SInt32 n = record->count;
  if (n < 2) return 0;
  Part stack[kMaxPendingParts];
  int depth = 0;
  stack[depth++] = {1, n};
  while (depth > 0) {
    Part part = stack[--depth];
    SInt32 left = part.left, right = part.right;
    while (left < right) {
      SInt32 i = left, j = right;
      SInt32 pivot = left + (right - left) / 2;
      do {
        while (record->stop == 0 && record->less(record, i, pivot)) ++i;
        if (record->stop != 0) return record->stop;
        while (record->stop == 0 && record->less(record, pivot, j)) --j;
        if (record->stop != 0) return record->stop;
        if (i <= j) {
          if (i == pivot) {
            pivot = j;
          } else if (pivot == j) {
            pivot = i;
          }
          record->swap(record, i, j);
          ++i;
          --j;
        }
      } while (i <= j);
      if (j - left < right - i) {
        if (i < right) stack[depth++] = {i, right};
        right = j;
      } else {
        if (left < j) stack[depth++] = {left, j};
        left = i;
      }
    }
  }
  return 0;
}
