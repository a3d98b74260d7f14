/*
** What the fuzz targets of stored objects share: one registry with the
** built-in classes and the data type table, made once per process, and
** memory streams to read the input from.
*/
#ifndef NB_TESTS_FUZZ_FUZZ_OBJECTS_H
#define NB_TESTS_FUZZ_FUZZ_OBJECTS_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "data_types.h"
#include "om.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_streams.h"
#include "platform/memory/memory.h"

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

/* A stream holding the fuzz input. */
inline ObjectID InputStream(const uint8_t* data, size_t size) {
  ObjectID stream = NewMemoryStream();
  if (size > 0) Check(DataStreamWrite(stream, data, UInt32(size)) == kOMDone);
  return stream;
}

/* What was read must store again; then it goes. */
inline void StoreAgainAndDispose(ObjectID* object) {
  FlattenMessage f{};
  f.header.target = *object;
  f.header.code = kOMFlatten;
  f.stream = NewMemoryStream();
  (void)OMSendMessage(&f.header);
  OMDisposeObject(object);
}

/* Every object of these classes goes (what a run left behind). */
inline void DisposeAllOf(std::initializer_list<ClassID> classes) {
  for (ClassID c : classes) {
    UInt32 n = 0;
    Handle list = nullptr;
    OMCreateObjectList(c, &n, &list);
    for (UInt32 i = 0; list != nullptr && i < n; ++i) {
      ObjectID o = reinterpret_cast<ObjectID*>(*list)[i];
      OMDisposeObject(&o);
    }
    if (list != nullptr) DisposeHandle(list);
  }
}

inline void DisposeAllStreams() { DisposeAllOf({kTStreamClass, kTMemoryFileClass}); }

/* A reserved id for an object a read makes. */
inline ObjectID NewObjectId() {
  Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
  Check(ids != nullptr);
  ObjectID o = reinterpret_cast<ObjectID*>(*ids)[0];
  DisposeHandle(ids);
  return o;
}

inline void Rewind(ObjectID stream) {
  StreamLongMessage m{};
  m.header.target = stream;
  m.header.code = kFileSetPosition;
  m.value = 0;
  Check(OMSendMessage(&m.header) == kOMDone);
}

/* Reads `size` bytes of stored blocks into an object of class `c`: over
   the record of an object made first when `givenRecord`, else into a fresh
   id for which the reader makes the record. What reads is exercised,
   stored again and goes; with `refusedMakesNothing` a refused fresh read
   must leave no record behind. The run's streams go at the end. */
template <typename Exercise>
inline void ReadStoredBlock(ClassID c, bool givenRecord, const uint8_t* data, size_t size, Exercise exercise,
                            bool refusedMakesNothing = false) {
  ObjectID stream = InputStream(data, size);
  Rewind(stream);
  UnflattenMessage u{};
  u.stream = stream;
  if (givenRecord) {
    ObjectID object = OMNewObject(c, 0);
    Check(object != 0);
    u.header.target = object;
    u.header.code = kOMUnflatten;
    u.data = OMGetObjectData(object);
    if (OMSendMessage(&u.header) == kOMDone) {
      exercise(object);
      StoreAgainAndDispose(&object);
    } else {
      OMDisposeObject(&object);
    }
  } else {
    ObjectID fresh = NewObjectId();
    if (OMUnFlatten(c, fresh, &u) == kOMDone) {
      Check(OMGetObjectData(fresh) != nullptr);
      exercise(fresh);
      StoreAgainAndDispose(&fresh);
    } else if (refusedMakesNothing) {
      Check(u.data == nullptr);
    }
  }
  DisposeAllStreams();
}

}  // namespace nbfuzz

#endif
