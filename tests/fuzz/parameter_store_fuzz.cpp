/*
** Fuzz target for the reader of a stored parameter store. Any input must be
** refused or read without reading outside it; a store that reads must
** write back and read again to the same entries, since a document keeps
** what it writes.
*/
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "om.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/memory/memory.h"

namespace {

struct Boot {
  Boot() {
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    file = OMNewObject(kTMemoryFileClass, 0);
    stream = OMNewObject(kTStreamClass, 0);
    StreamRedirect(stream, file);
  }
  OMRegistry* registry = nullptr;
  ObjectID file = 0, stream = 0;
};

Boot& Booted() {
  static Boot boot;
  return boot;
}

void Load(const uint8_t* data, size_t size) {
  ObjectID stream = Booted().stream;
  PositionStream(stream, 0);
  SetFileEOF(stream, 0);
  if (size > 0) DataStreamWrite(stream, data, UInt32(size));
  PositionStream(stream, 0);
}

ObjectID Read() {
  Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
  if (ids == nullptr) return 0;
  ObjectID id = *reinterpret_cast<ObjectID*>(*ids);
  DisposeHandle(ids);
  UnflattenMessage m{};
  m.stream = Booted().stream;
  if (OMUnFlatten(kTParameterClass, id, &m) != kOMDone) {
    OMDisposeObject(&id);
    return 0;
  }
  return id;
}

std::vector<uint8_t> Written(ObjectID store) {
  ObjectID stream = Booted().stream;
  PositionStream(stream, 0);
  SetFileEOF(stream, 0);
  FlattenMessage m{};
  m.header.target = store;
  m.header.code = kOMFlatten;
  m.stream = stream;
  if (OMSendMessage(&m.header) != kOMDone) std::abort();
  SInt32 length = 0;
  ReturnStreamPosition(stream, &length);
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  PositionStream(stream, 0);
  if (length > 0 && DataStreamRead(stream, bytes.data(), UInt32(length)) != kOMDone) std::abort();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Load(data, size);
  ObjectID store = Read();
  if (store == 0) return 0;
  std::vector<uint8_t> first = Written(store);
  OMDisposeObject(&store);
  Load(first.data(), first.size());
  ObjectID again = Read();
  if (again == 0) std::abort();
  if (Written(again) != first) std::abort();
  OMDisposeObject(&again);
  return 0;
}
