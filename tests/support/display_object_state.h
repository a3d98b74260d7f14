/*
** For tests: what a display object holds; its innards are read from the
** display's record, top to bottom.
*/
#ifndef NB_TESTS_SUPPORT_DISPLAY_OBJECT_STATE_H
#define NB_TESTS_SUPPORT_DISPLAY_OBJECT_STATE_H

#include <vector>

#include "om.h"

struct TestDisplayObjectState {
  std::vector<ObjectID> innards;
};
/* Nil when the object is no display object. The answer stays valid until
   the next call for the same object. */
TestDisplayObjectState* TestDisplayObjectOf(ObjectID object);

#endif
