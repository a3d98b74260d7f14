#include "support/test_classes.h"

#include <algorithm>
#include <cstring>

#include "om_classes.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "view_items.h"

namespace nbtest {

ClassID AddTestClass(OMDispatcher dispatcher, ClassID parent, const char* name, UInt32 code) {
  Str255 pascalName;
  pascalName[0] = UInt8(std::min<size_t>(std::strlen(name), 255));
  std::memcpy(pascalName + 1, name, pascalName[0]);
  const ClassID c = OMAddClass(OMReturnClassRegistry(kTObjectClass), dispatcher, parent, code, pascalName);
  if (c != 0) OMInitializeClass(c);
  return c;
}

OMStatus CreateTestViewItem(OMMessage* m) {
  auto& a = OMArgs<OMCreateMessage>(m);
  a.data = NewHandleClear(sizeof(ViewItemRecord));
  if (a.data == nullptr) return memFullErr;
  m->code = kOMInitializeData;
  const OMStatus status = OMInheritMessage(m);
  m->code = kOMCreate;
  return status;
}

}  // namespace nbtest
