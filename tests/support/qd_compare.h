/*
** Points and rectangles compared and printed in the tests' messages. One
** definition for every test program: test sources are compiled in batches,
** and inline functions defined twice in one batch do not compile.
*/
#ifndef NB_TESTS_SUPPORT_QD_COMPARE_H
#define NB_TESTS_SUPPORT_QD_COMPARE_H

#include <ostream>

#include "platform/types.h"

inline bool operator==(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "(" << r.top << "," << r.left << "," << r.bottom << "," << r.right << ")";
}
inline bool operator==(Point a, Point b) { return a.h == b.h && a.v == b.v; }
inline std::ostream& operator<<(std::ostream& os, Point p) { return os << "(h " << p.h << ", v " << p.v << ")"; }

#endif
