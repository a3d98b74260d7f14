/*
** Stand-ins for data sets, variables and their selections, until that work is built:
** class dispatchers that inherit everything (pending_classes.h), and the code
** page conversion of transfer files, which never converts.
*/
#include "pending/data_sets.h"

#include "pending/pending_classes.h"

#include "om_messages.h"
#include "pending/substitution.h"
#include "platform/memory/memory.h"

extern "C" SInt16 ChooseCodePageConversion(SInt16, SInt16) { return 0; }

extern "C" void ConvertCodePageText(SInt16, UInt8*, SInt32) {}

/* A container variable holds the objects of its rows; the stand-in keeps
   them as a handle of ids and answers them as its container reference.
   Its data is no variable record, so nothing reaches the real variable
   class: what it does not answer goes straight to the root class. */
extern "C" OMStatus TContainerVariable(OMMessage* message) {
  switch (message->code) {
    case kOMCreate: {
      Handle rows = NewHandleClear(sizeof(ObjectID));
      OMArgs<OMCreateMessage>(message).data = rows;
      return rows == nullptr ? OMStatus(-108) : kOMDone;
    }
    case kOMDispose:
      if (message->data != nullptr) DisposeHandle(message->data);
      OMSetObjectData(message->target, nullptr);
      return kOMDone;
    case kOMContainerReference: {
      auto& m = OMArgs<OMContainerReferenceMessage>(message);
      m.isReference = 1;
      m.container = message->data != nullptr ? *reinterpret_cast<ObjectID*>(*message->data) : 0;
      return kOMDone;
    }
    case kOMInitializeData: return kOMDone;
    default: return OMDispatchMessage(message, kTObjectClass);
  }
}
PENDING_CLASS(TMatrixVariable)
PENDING_CLASS(TMultiVariable)
PENDING_CLASS(TRecordVariable)
PENDING_CLASS(TInputColumn)
PENDING_CLASS(TInclusionVariable)
PENDING_CLASS(TCompactVariable)
PENDING_CLASS(TClumpVariable)
PENDING_CLASS(TDBVarIndex)
PENDING_CLASS(TCalcVariable)
PENDING_CLASS(TRowVariable)
PENDING_CLASS(TRowNumberVariable)

