/*
** Classes that tests add to the object manager: registering one under a
** C++ name, and the record a test view item makes when it is created, so
** the item's parents find a ViewItemRecord to initialise as for a real
** item.
*/
#ifndef NB_TESTS_SUPPORT_TEST_CLASSES_H
#define NB_TESTS_SUPPORT_TEST_CLASSES_H

#include "om.h"

namespace nbtest {

/* Adds a class of `dispatcher` under `parent` to the object registry and
   initialises it; 0 when the registry refuses it. */
ClassID AddTestClass(OMDispatcher dispatcher, ClassID parent, const char* name, UInt32 code);

/* kOMCreate of a test view item: makes the item's record and lets its
   parents initialise it (kOMInitializeData), answering their status. */
OMStatus CreateTestViewItem(OMMessage* m);

}  // namespace nbtest

#endif
