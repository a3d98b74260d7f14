/*
** Stand-in for the object manager's busy signals until they exist: no
** event is ever read, so no computation is ever stopped.
*/
#include "pending/object_manager.h"

extern "C" {

Boolean StopComputation(void) { return kFalse; }
}
