/*
** Fuzz target for the criteria's stored form: the input is a string store
** block (its length first, as a little-endian u32) and then the bytes of the
** stored form (the criteria block, then the expression's), read back as
** both criteria classes.
**
** What must hold: a read either fails with nothing left behind or gives a
** criteria whose name fits its length byte, whose text agrees with its
** length, that passes its own validation, has no code, and can be stored
** again.
*/
#include <cstdint>
#include <cstdlib>

#include "expressions.h"
#include "formula_engine.h"
#include "fuzz_objects.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "string_store.h"

namespace {

using nbfuzz::Check;
using nbfuzz::Rewind;

void Probe(ObjectID o) {
  OMValidateMessage v{};
  v.header.target = o;
  v.header.code = kOMValidate;
  Check(OMSendMessage(&v.header) == kOMDone && v.valid == 1);
  unsigned char name[256];
  OMGetNameMessage n{};
  n.header.target = o;
  n.header.code = kOMGetName;
  n.text = name;
  Check(OMSendMessage(&n.header) == kOMDone && n.length <= 255);
  ExpressionTextMessage t{};
  t.header.target = o;
  t.header.code = kExprGetText;
  Check(OMSendMessage(&t.header) == kOMDone);
  Check((t.text == nullptr) == (t.length == 0));
  if (t.text != nullptr) {
    Check(GetHandleSize(t.text) == Size(t.length));
    DisposeHandle(t.text);
  }
  Check(!ExpressionHasCode(o));
}

void ReadAs(ClassID c, ObjectID stream, StringStore store) {
  Rewind(stream);
  Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
  Check(ids != nullptr);
  ObjectID o = reinterpret_cast<ObjectID*>(*ids)[0];
  DisposeHandle(ids);
  UnflattenMessage u{};
  u.stream = stream;
  u.stringStore = store;
  if (OMUnFlatten(c, o, &u) != kOMDone) return;
  Probe(o);
  StringStore again = SSCreate();
  Check(again != nullptr);
  FlattenMessage f{};
  f.header.target = o;
  f.header.code = kOMFlatten;
  f.stream = nbfuzz::NewMemoryStream();
  f.stringStore = again;
  Check(OMSendMessage(&f.header) == kOMDone);
  SSDispose(&again);
  OMDisposeObject(&o);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nbfuzz::ObjectWorld world;
  StringStore store = nullptr;
  size_t at = 0;
  if (size >= 4) {
    const UInt32 length = nble::GetU32(data);
    at = 4;
    if (length <= size - 4) {
      if (SSUnflattenBlock(data + 4, length, &store) != noErr) store = nullptr;
      at += length;
    }
  }
  if (store == nullptr) store = SSCreate();
  ObjectID stream = nbfuzz::InputStream(data + at, size - at);
  for (ClassID c : {kTCriteriaClass, kTComplexCriteriaClass}) {
    ReadAs(c, stream, store);
  }
  SSDispose(&store);
  nbfuzz::DisposeAllStreams();
  return 0;
}
