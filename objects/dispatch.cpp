/*
** Message dispatch: the core that fills the header and calls a class's
** dispatcher, the ways of sending, and inheritance to the parent class.
**
** Every message passes through OMDispatchMessage, so it allocates nothing
** and searches nothing: the object and class entries are found by index.
** Dispatchers may create and dispose objects and so move the tables; only
** ids are kept across a nested call and entries are re-derived after it.
** The one slow path is the first message to a plug-in class, which loads
** and binds its library.
**
** Plug-ins and parts of the core keep their working arrays in standard
** containers, which report exhausted memory by throwing; the rest of the
** program speaks in statuses and nothing above a dispatcher catches. The
** core therefore turns a failed allocation under any dispatcher into the
** out-of-memory status of that one message, so the sender sees an ordinary
** failure (an analysis says it ran short of memory) and the program goes on.
*/
#include <cstring>
#include <new>

#include "objects/registry_internal.h"
#include "platform/types.h"
#include "om_messages.h"
#include "om_plugins.h"

namespace {

using nbom::ClassAt;
using nbom::ObjectAt;

OMDispatcher DispatcherOf(OMRegistry* r, ClassID c) {
  OMClassEntry* e = ClassAt(r, c);
  switch (e->kind) {
    case kOMDispatchBuiltIn:
    case kOMDispatchPluginBound:
      return e->dispatcher;
    case kOMDispatchPluginUnloaded:
      return BindPluginLibrary(r, e->libraryPath, e->ordinal);
    default:
      return nullptr;
  }
}

bool IsDisplaced(OMRegistry* r, ClassID c) { return (ClassAt(r, c)->flags & kOMClassDisplaced) != 0; }

/* Class initialise inherited: only a displaced parent is initialised. */
OMStatus InheritClassInitialize(OMRegistry* r, OMMessage* m, ClassID handling, ClassID parent) {
  auto& args = OMArgs<OMClassInitMessage>(m);
  if (ClassAt(r, handling)->classData == 0 && args.classData != 0) {
    ClassAt(r, handling)->classData = args.classData;
  }
  if (!IsDisplaced(r, parent)) return kOMInvalidObject;
  OMStatus status = OMInitializeClass(parent);
  args.hasClassData = (ClassAt(r, parent)->flags & kOMClassHasData) != 0 ? 1 : 0;
  return status;
}

/* The core, called directly by the senders below. */
OMStatus DispatchCore(OMMessage* message, ClassID classID) {
  OMRegistry* r = nbom::Registry();
  if (r == nullptr) return kOMInvalidClass;
  ObjectID target = message->target;
  if (target != 0) {
    OMObjectEntry* o = nbom::ValidObject(target);
    message->data = o == nullptr ? nullptr : o->data;
    if (classID == 0) classID = o == nullptr ? 0 : o->classID;
  } else {
    message->data = nullptr;
    if (classID == 0) return kOMInvalidObject;
  }
  if (classID < 1 || classID > r->classCount) {
    message->classID = 0;
    return kOMInvalidClass;
  }
  OMClassEntry* e = ClassAt(r, classID);
  message->classID = classID;
  message->classData = e->classData;
  if ((e->flags & kOMClassInitialized) == 0) return kOMInvalidClass;
  OMDispatcher dispatcher = DispatcherOf(r, classID);
  if (dispatcher == nullptr) return kOMInvalidClass;
  try {
    return dispatcher(message);
  } catch (const std::bad_alloc&) {
    return OMStatus(memFullErr);
  }
}

}  // namespace

extern "C" {

OMStatus OMDispatchMessage(OMMessage* message, ClassID classID) { return DispatchCore(message, classID); }

OMStatus OMSendMessage(OMMessage* message) {
  if (message->target == 0 || nbom::ValidObject(message->target) == nullptr) return kOMInvalidObject;
  return DispatchCore(message, 0);
}

OMStatus OMSendMessageToClass(OMMessage* message, ClassID classID) {
  if (nbom::ValidClass(classID) == nullptr) return kOMInvalidClass;
  message->target = 0;
  return DispatchCore(message, classID);
}

OMStatus OMOverride(OMMessage* message, ClassID classID) {
  if (message->target == 0 || nbom::ValidObject(message->target) == nullptr ||
      nbom::ValidClass(classID) == nullptr) {
    return kOMInvalidObject;
  }
  return DispatchCore(message, classID);
}

OMStatus OMInheritMessage(OMMessage* message) {
  OMRegistry* r = nbom::Registry();
  ClassID handling = message->classID;
  if (r == nullptr || handling < 1 || handling > r->classCount) return kOMInvalidObject;
  ClassID parent = ClassAt(r, handling)->parent;
  if (parent == 0) return kOMInvalidObject;

  OMMessage saved = *message;
  bool converted = false;
  OMCreateMessage createArgs{};
  switch (message->code) {
    case kOMClassInitialize:
      return InheritClassInitialize(r, message, handling, parent);
    case kOMClassDispose:
    case kOMClassNotice:
      if (!IsDisplaced(r, parent)) return kOMInvalidObject;
      break;
    case kOMCreate: {
      auto& args = OMArgs<OMCreateMessage>(message);
      OMObjectEntry* o = nbom::ValidObject(message->target);
      if (message->target != 0 && o != nullptr && o->data == nullptr && args.data != nullptr) {
        o->data = args.data;
        message->data = args.data;
        message->code = kOMInitializeData;
        createArgs = args;
        converted = true;
      }
      break;
    }
    case kOMClone: {
      auto& args = OMArgs<OMCloneMessage>(message);
      OMObjectEntry* fresh = nbom::ValidObject(args.newObject);
      if (message->target != 0 && fresh != nullptr && fresh->data == nullptr &&
          args.newData != nullptr) {
        fresh->data = args.newData;
      }
      break;
    }
    default:
      break;
  }

  OMStatus status = DispatchCore(message, parent);
  *message = saved;
  if (converted) {
    auto& args = OMArgs<OMCreateMessage>(message);
    args.initArg = createArgs.initArg;
    args.data = createArgs.data;
    args.announceEdit = createArgs.announceEdit;
    args.announceOtherEdit = createArgs.announceOtherEdit;
  }
  return status;
}

OMStatus OMForwardMessage(OMMessage* message, ObjectID object) {
  OMMessage saved = *message;
  message->target = object;
  OMStatus status = OMSendMessage(message);
  *message = saved;
  return status;
}

OMStatus OMSendSimpleMsg(ObjectID object, SInt32 code) {
  OMMessage m{};
  m.target = object;
  m.code = code;
  return OMSendMessage(&m);
}

ObjectID OMGetClassFile(ClassID) { return 0; }

void LoadClassCodeResource(ClassID, ClassCodeConnection* connection) {
  if (connection == nullptr) return;
  *connection = ClassCodeConnection{};
  connection->refNum = -1;
}

void ReleaseClassCodeResource(ClassCodeConnection* connection) {
  if (connection == nullptr) return;
  connection->file = 0;
  connection->refNum = -1;
}

}  // extern "C"
