/*
** Stand-in transaction calls: objects of the transaction class on a plain
** stack, ended, undone and aborted by sending them the transaction
** messages; the change recording itself is the transaction class's.
*/
#include "pending/transactions_api.h"

#include <vector>

#include "om_classes.h"
#include "om_messages.h"
#include "pending/transactions.h"

namespace {

constexpr OMStatus kNoMemory = -108;
constexpr SInt32 kEnd = 2001, kAbort = 2002, kSettle = 2004, kReplay = 2005, kSetDirection = 2006,
                 kGetDirection = 2007;

ClassID gClass = 0;
std::vector<ObjectID> gStack;

struct DirectionMessage {
  OMMessage header;
  UInt8 direction;
  UInt32 partner;
};

/* A transaction disposed while open leaves the stack. */
void Prune() {
  std::erase_if(gStack, [](ObjectID t) { return !OMValidObjectID(t); });
  PendingSetTopTransaction(gStack.empty() ? 0 : gStack.back());
}

void Pop() {
  if (gStack.empty()) return;
  OMSendSimpleMsg(gStack.back(), kSettle);
  gStack.pop_back();
  PendingSetTopTransaction(gStack.empty() ? 0 : gStack.back());
}

}  // namespace

void PendingUseTransactionClass(ClassID classID) {
  gClass = classID;
  gStack.clear();
  PendingSetTopTransaction(0);
}

extern "C" {

OMStatus OMBeginTransaction(ConstStr255Param name, ObjectID* id) {
  Prune();
  *id = 0;
  ObjectID t = OMNewObject(gClass == 0 ? ClassID(kTTransactionClass) : gClass, 0);
  if (t == 0) return kNoMemory;
  OMSetNameMessage m{};
  m.header.target = t;
  m.header.code = kOMSetName;
  m.length = name[0];
  m.text = name + 1;
  OMSendMessage(&m.header);
  gStack.push_back(t);
  PendingSetTopTransaction(t);
  *id = t;
  return kOMDone;
}

OMStatus OMEndTransaction(ObjectID id) {
  Prune();
  if (!OMValidObjectID(id)) return kOMInvalidObject;
  if (gStack.empty() || gStack.back() != id) return kOMUsageError;
  OMStatus status = OMSendSimpleMsg(id, kEnd);
  if (!gStack.empty() && gStack.back() == id) Pop();
  return status;
}

OMStatus OMUndoTransaction(ObjectID id, ObjectID* redo) {
  *redo = 0;
  if (!OMValidObjectID(id)) return kOMInvalidObject;
  OMStatus status = OMSendSimpleMsg(id, kReplay);
  if (status != kOMDone) return status;
  DirectionMessage direction{};
  direction.header.target = id;
  direction.header.code = kGetDirection;
  if (OMSendMessage(&direction.header) != kOMDone) direction.direction = 1;
  Str255 name;
  OMGetNameString(id, name);
  ObjectID made = 0;
  status = OMBeginTransaction(name, &made);
  if (status != kOMDone) return status;
  gStack.pop_back();
  PendingSetTopTransaction(gStack.empty() ? 0 : gStack.back());
  DirectionMessage set{};
  set.header.target = made;
  set.header.code = kSetDirection;
  set.direction = direction.direction == 0 ? 1 : 0;
  set.partner = id;
  OMSendMessage(&set.header);
  *redo = made;
  return kOMDone;
}

void OMAbortTheTransaction(UInt8) {
  Prune();
  if (gStack.empty()) return;
  OMSendSimpleMsg(gStack.back(), kAbort);
  Pop();
}
}
