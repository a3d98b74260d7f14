/*
** Classes that tests add to the object manager: registering one under a
** C++ name, and the record a test view item makes when it is created, so
** the item's parents find a ViewItemRecord to initialise as for a real
** item. Inline, since the benchmarks share the test worlds without the
** test support library.
*/
#ifndef NB_TESTS_SUPPORT_TEST_CLASSES_H
#define NB_TESTS_SUPPORT_TEST_CLASSES_H

#include <algorithm>
#include <cstring>

#include "om.h"
#include "om_classes.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "view_items.h"

namespace nbtest {

/* Adds a class of `dispatcher` under `parent` to the object registry and
   initialises it; 0 when the registry refuses it. */
inline ClassID AddTestClass(OMDispatcher dispatcher, ClassID parent, const char* name, UInt32 code) {
  Str255 pascalName;
  pascalName[0] = UInt8(std::min<size_t>(std::strlen(name), 255));
  std::memcpy(pascalName + 1, name, pascalName[0]);
  const ClassID c = OMAddClass(OMReturnClassRegistry(kTObjectClass), dispatcher, parent, code, pascalName);
  if (c != 0) OMInitializeClass(c);
  return c;
}

/* kOMCreate of a test view item: makes the item's record and lets its
   parents initialise it (kOMInitializeData), answering their status. */
inline OMStatus CreateTestViewItem(OMMessage* m) {
  auto& a = OMArgs<OMCreateMessage>(m);
  a.data = NewHandleClear(sizeof(ViewItemRecord));
  if (a.data == nullptr) return memFullErr;
  m->code = kOMInitializeData;
  const OMStatus status = OMInheritMessage(m);
  m->code = kOMCreate;
  return status;
}

}  // namespace nbtest

#endif
