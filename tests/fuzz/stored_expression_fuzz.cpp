/*
** Fuzz target for the expression's stored form: the input is a string store
** block (its length first, as a little-endian u32) and then the bytes of the
** stored form, read back as the expression and each of its kinds, and as
** both criteria classes (whose block comes before the expression's).
**
** What must hold: a read either fails with nothing left behind or gives an
** expression whose text agrees with its length, that passes its own
** validation (a recode may lack its source column), has no code, and can be
** stored again; a criteria's name fits its length byte.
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

void Probe(ObjectID o, ClassID c) {
  OMValidateMessage v{};
  v.header.target = o;
  v.header.code = kOMValidate;
  const bool recode = c == kTRecodeMissingExpressionClass || c == kTRecodeContinExpressionClass;
  Check(OMSendMessage(&v.header) == kOMDone && (v.valid == 1 || recode));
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
  if (OMIsMemberOf(o, kTCriteriaClass)) {
    unsigned char name[256];
    OMGetNameMessage n{};
    n.header.target = o;
    n.header.code = kOMGetName;
    n.text = name;
    Check(OMSendMessage(&n.header) == kOMDone && n.length <= 255);
  }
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
  Probe(o, c);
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
  for (ClassID c : {kTExpressionClass, kTGenericExpressionClass, kTSeriesExpressionClass,
                    kTRandomSeriesExpressionClass, kTRecodeMissingExpressionClass, kTRecodeContinExpressionClass, kTCriteriaClass,
                    kTComplexCriteriaClass}) {
    ReadAs(c, stream, store);
  }
  SSDispose(&store);
  nbfuzz::DisposeAllStreams();
  return 0;
}
