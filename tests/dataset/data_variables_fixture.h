/*
** What the tests of the smaller variable classes share: index keys, an
** edit run as one transaction, and undoing and redoing it.
*/
#ifndef NB_TESTS_DATASET_DATA_VARIABLES_FIXTURE_H
#define NB_TESTS_DATASET_DATA_VARIABLES_FIXTURE_H

#include <functional>

#include "data_variables.h"
#include "dataset_fixture.h"
#include "om_classes.h"
#include "om_transactions.h"
#include "platform/memory/memory.h"

namespace dstest {

/* A message record addressed to an object, every argument 0. */
template <class T>
T Msg(ObjectID target, SInt32 code) {
  T m{};
  m.header.target = target;
  m.header.code = code;
  return m;
}

class DataVariablesTest : public DataTest {
 protected:
  /* A handle of the key fields given (the caller disposes it). */
  static Handle Key(std::initializer_list<SInt32> fields) {
    Handle h = NewHandle(Size(fields.size() * 4));
    std::memcpy(*h, std::data(fields), fields.size() * 4);
    return h;
  }

  /* Runs the edit inside a transaction; answers the closed transaction. */
  static ObjectID Transact(const std::function<void()>& edit) {
    ObjectID t = 0;
    EXPECT_EQ(OMBeginTransaction(nbtest::PStr("Edit"), &t), kOMDone);
    edit();
    EXPECT_EQ(OMEndTransaction(t), kOMDone);
    return t;
  }

  /* Undoes a transaction; answers its redo. */
  ObjectID Undo(ObjectID t) {
    ObjectID redo = 0;
    EXPECT_EQ(OMUndoTransaction(t, &redo), kOMDone);
    OMDisposeObject(&t);
    return redo;
  }
};

}  // namespace dstest

#endif
