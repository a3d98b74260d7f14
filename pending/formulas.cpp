/*
** Stand-in for the formula layer's keyword category set, which the program
** start makes once the keyword categories are built.
*/
#include "pending/formulas.h"

#include "pending/browsers.h"

extern "C" ObjectID CreateKeywordCategorySet(ConstStr255Param) {
  PendingRecordStartCall('K');
  return 0;
}
