/*
** Search by prefix: a binary search that, having found one matching entry,
** keeps going until it has seen both neighbours of the match, because only
** then is the match known to be the only one. The callback may also declare
** the search ambiguous itself (state 1) when it knows more than the order.
*/
#include "prefix_search.h"

extern "C" void FindByPrefix(PrefixSearchRecord* r) {
  SInt32 low = 1, high = r->count, found = -1;
  UInt32 savedExtra = 0;
  r->result = -1;
  r->extra = 0;
  r->state = kPrefixNoMatch;
  while (low <= high) {
    SInt32 middle = low + (high - low) / 2;
    SInt16 order = r->compare(middle, r);
    if (order < 0) {
      if (low == high) {
        low = high + 1;
      } else {
        high = middle - 1;
      }
    } else if (order == 0) {
      if ((found != -1 && found != middle) || r->state == kPrefixAmbiguous) {
        if (found == -1) {
          found = middle;
          savedExtra = r->extra;
        }
        r->state = kPrefixAmbiguous;
        r->result = found;
        r->extra = savedExtra;
        return;
      }
      found = middle;
      savedExtra = r->extra;
      if (middle == low) {
        low = middle + 1;
      } else {
        high = middle - 1;
      }
    } else {
      /* Reaching the match's left neighbour turns the search to its right side. */
      if (low == high && found != -1 && low + 1 == found) {
        high = r->count;
        low = found + 1;
      } else {
        low = middle + 1;
      }
    }
  }
  if (found != -1) {
    r->state = kPrefixUnique;
    r->result = found;
    r->extra = savedExtra;
  } else {
    r->result = -1;
    r->state = kPrefixNoMatch;
    if (r->keepExtra == 0) r->extra = 0;
  }
}
