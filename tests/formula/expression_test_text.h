/*
** What the expression and criteria tests share: reading an expression's
** text (1101), and writing an object's stored form to a stream with a
** string store and reading it back into a fresh object of a class.
*/
#ifndef NB_TESTS_FORMULA_EXPRESSION_TEST_TEXT_H
#define NB_TESTS_FORMULA_EXPRESSION_TEST_TEXT_H

#include <string>

#include <gtest/gtest.h>

#include "expressions.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "string_store.h"
#include "platform/memory/memory.h"

namespace extest {

inline std::string TextOf(ObjectID e) {
  ExpressionTextMessage m{};
  m.header.target = e;
  m.header.code = kExprGetText;
  EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  std::string out = m.text == nullptr ? "" : std::string(*m.text, m.length);
  if (m.text != nullptr) DisposeHandle(m.text);
  return out;
}

inline OMStatus StoreObject(ObjectID object, ObjectID stream, StringStore store) {
  FlattenMessage m{};
  m.header.target = object;
  m.header.code = kOMFlatten;
  m.stream = stream;
  m.stringStore = store;
  return OMSendMessage(&m.header);
}

/* The new object's id, or 0 when the read fails. */
inline OMStatus LoadObject(ClassID c, ObjectID stream, StringStore store, ObjectID* out) {
  Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
  ObjectID o = reinterpret_cast<ObjectID*>(*ids)[0];
  DisposeHandle(ids);
  UnflattenMessage m{};
  m.stream = stream;
  m.stringStore = store;
  OMStatus status = OMUnFlatten(c, o, &m);
  *out = status == kOMDone ? o : 0;
  return status;
}

}  // namespace extest

#endif
