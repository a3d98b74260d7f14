/*
** The corner dialog of a rounded rectangle ('DCmd' 20050).
*/
#include "draw/shape_internal.h"

namespace nbshape {

OMStatus RunCornerDialog(ObjectID, bool* cancelled) {
  *cancelled = false;
  return kOMDone;
}

}  // namespace nbshape
