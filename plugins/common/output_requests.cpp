/*
** Message 1014's answer; see output_requests.h.
*/
#include "plugins/common/output_requests.h"

#include <algorithm>

#include "memory_wrappers.h"
#include "platform/memory/memory.h"

namespace nbplugin {

OMStatus AnswerOutputTypes(OutputsOfRequestMessage& m, const OutputTypeOf& typeOf) {
  m.displayCount = 0;
  m.displayTypes = nullptr;
  if (m.count < 1 || m.outputItems == nullptr || *m.outputItems == nullptr) return kOMDone;
  const SInt32 ids = SInt32(std::min<Size>(m.count, GetHandleSize(m.outputItems) / 4));
  Handle types = NiceNewHandleClear(Size(m.count) * 2);
  if (types == nullptr) return kOMDone;
  SInt16 found = 0;
  for (SInt32 i = 0; i < ids; ++i) {
    const SInt16 type = typeOf(reinterpret_cast<const UInt32*>(*m.outputItems)[i]);
    if (type != 0) reinterpret_cast<SInt16*>(*types)[found++] = type;
  }
  SetHandleSize(types, Size(found) * 2);
  m.displayCount = found;
  m.displayTypes = types;
  return kOMDone;
}

}  // namespace nbplugin
