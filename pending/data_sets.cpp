/*
** Stand-ins for data sets, variables and their selections, until that work is built:
** class dispatchers that inherit everything (pending_classes.h).
*/
#include "pending/pending_classes.h"

#include "om_messages.h"
#include "pending/substitution.h"
#include "platform/memory/memory.h"

PENDING_CLASS(TDataSet)
PENDING_CLASS(TVariable)
/* A container variable holds the objects of its rows; the stand-in keeps
   them as a handle of ids and answers them as its container reference. */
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
    default: return PendingClassDispatch(message);
  }
}
PENDING_CLASS(TMatrixVariable)
PENDING_CLASS(TMultiVariable)
PENDING_CLASS(TRecordVariable)
PENDING_CLASS(TDataVariable)
PENDING_CLASS(TInputColumn)
PENDING_CLASS(TInclusionVariable)
PENDING_CLASS(TCompactVariable)
PENDING_CLASS(TClumpVariable)
PENDING_CLASS(TDBVarIndex)
PENDING_CLASS(TCategoryTypeVariable)
PENDING_CLASS(TDataSelection)
PENDING_CLASS(TCalcVariable)
PENDING_CLASS(TDataVariableSelection)
PENDING_CLASS(TAGDataSet)
PENDING_CLASS(TRowVariable)
PENDING_CLASS(TRowNumberVariable)

/* The data set change classes. */
PENDING_CLASS(TVarIncidentalChange)
PENDING_CLASS(TVariableValueChange)
PENDING_CLASS(TDataVariableChange)
PENDING_CLASS(TDataSetChange)
PENDING_CLASS(TDataSetInvalChange)
PENDING_CLASS(TDataSetSelectionChange)
