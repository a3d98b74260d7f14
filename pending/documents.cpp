/*
** Stand-in for the document class, until documents are built: a document
** keeps only the counter it numbers its objects with (messages 300 and
** 301), and the class makes the default document when it initialises.
*/
#include "om_classes.h"
#include "om_messages.h"
#include "platform/memory/memory.h"

namespace {

struct DocumentData {
  UInt32 lastIndex;
};

DocumentData* DataOf(OMMessage* m) {
  return m->data == nullptr ? nullptr : reinterpret_cast<DocumentData*>(*m->data);
}

OMStatus InitializeDocumentClass(OMMessage*) {
  OMSetDefaultDocument(OMNewObject(kTDocumentClass, 0));
  return kOMDone;
}

OMStatus CreateDocument(OMCreateMessage& m) {
  if (m.data == nullptr) m.data = NewHandleClear(sizeof(DocumentData));
  return m.data == nullptr ? OMStatus(memFullErr) : OMStatus(kOMDone);
}

OMStatus DisposeDocument(OMMessage* m) {
  if (m->target == OMGetDefaultDocument()) OMSetDefaultDocument(0);
  if (m->data != nullptr) DisposeHandle(m->data);
  OMSetObjectData(m->target, nullptr);
  return kOMDone;
}

OMStatus NewIndex(OMNewIndexMessage& m) {
  DocumentData* d = DataOf(&m.header);
  if (d == nullptr) return kOMNotHandled;
  m.index = ++d->lastIndex;
  return kOMDone;
}

OMStatus RaiseIndex(OMRaiseIndexMessage& m) {
  DocumentData* d = DataOf(&m.header);
  if (d == nullptr) return kOMNotHandled;
  if (m.largestIndex > d->lastIndex) d->lastIndex = m.largestIndex;
  return kOMDone;
}

}  // namespace

extern "C" OMStatus TDocument(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize: return InitializeDocumentClass(message);
    case kOMClassDispose: return kOMDone;
    case kOMCreate: return CreateDocument(OMArgs<OMCreateMessage>(message));
    case kOMDispose: return DisposeDocument(message);
    case kOMNewDocumentIndex: return NewIndex(OMArgs<OMNewIndexMessage>(message));
    case kOMRaiseDocumentIndex: return RaiseIndex(OMArgs<OMRaiseIndexMessage>(message));
    default: return OMInheritMessage(message);
  }
}
