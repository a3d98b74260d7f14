/*
** Transactions a test begins and the redo transactions its Undos make,
** kept so the test can dispose them all at the end (or between cases).
*/
#ifndef NB_TESTS_SUPPORT_TRANSACTION_LOG_H
#define NB_TESTS_SUPPORT_TRANSACTION_LOG_H

#include <gtest/gtest.h>

#include <vector>

#include "om_transactions.h"
#include "support/pascal_text.h"

namespace nbtest {

class TransactionLog {
 public:
  ObjectID Begin() {
    ObjectID t = 0;
    EXPECT_EQ(OMBeginTransaction(PStr("Edit").bytes, &t), kOMDone);
    kept_.push_back(t);
    return t;
  }
  /* Undoing a redo transaction redoes. */
  ObjectID Undo(ObjectID t) {
    ObjectID redo = 0;
    EXPECT_EQ(OMUndoTransaction(t, &redo), kOMDone);
    kept_.push_back(redo);
    return redo;
  }
  void DisposeAll() {
    for (ObjectID t : kept_) {
      if (OMValidObjectID(t)) OMDisposeObject(&t);
    }
    kept_.clear();
  }

 private:
  std::vector<ObjectID> kept_;
};

}  // namespace nbtest

#endif
