/*
** What the fuzz targets of stored objects share: one registry with the
** built-in classes and the data type table, made once per process, and
** memory streams to read the input from.
*/
#ifndef NB_TESTS_FUZZ_FUZZ_OBJECTS_H
#define NB_TESTS_FUZZ_FUZZ_OBJECTS_H

#include <cstdlib>

#include "data_types.h"
#include "om.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_streams.h"

namespace nbfuzz {

/* A broken invariant must stop the run where the fuzzer sees it. */
inline void Check(bool condition) {
  if (!condition) std::abort();
}

struct ObjectWorld {
  ObjectWorld() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    Check(registry != nullptr && OMInstallClasses(registry) == kOMDone);
    InitDataTypeTable();
  }
  OMRegistry* registry;
};

/* A stream over an empty memory file. */
inline ObjectID NewMemoryStream() {
  ObjectID file = OMNewObject(kTMemoryFileClass, 0);
  ObjectID stream = OMNewObject(kTStreamClass, 0);
  Check(file != 0 && stream != 0 && StreamRedirect(stream, file) == kOMDone);
  return stream;
}

inline void Rewind(ObjectID stream) {
  StreamLongMessage m{};
  m.header.target = stream;
  m.header.code = kFileSetPosition;
  m.value = 0;
  Check(OMSendMessage(&m.header) == kOMDone);
}

}  // namespace nbfuzz

#endif
