/*
** The task queue (see om_tasks.h) and the notification posted when the last
** task finishes while the program is in the background.
**
** A task is copied and removed before its message is sent, so a task may
** queue new tasks, itself included, and they run at a later idle event,
** never in the same call.
*/
#include <cstring>

#include "om_messages.h"
#include "om_tasks.h"
#include "platform/memory/memory.h"
#include "platform/process/process.h"
#include "platform/resources/resource_manager.h"

namespace {

UInt32 gCount = 0;
Handle gQueue = nullptr;
/* The posted background notification, nil when none. */
NMRecPtr gNotification = nullptr;
constexpr SInt16 kNotificationMark = 19;
constexpr SInt16 kNotificationIconID = 150;
const Handle kSystemAlertSound = reinterpret_cast<Handle>(-1);

TaskEntry* Entries() { return reinterpret_cast<TaskEntry*>(*gQueue); }

}  // namespace

extern "C" {

void AppendTypedTaskToQueue(ObjectID object, UInt32 parameter, UInt16 type) {
  if (gQueue == nullptr) {
    gQueue = NewHandle(0);
    if (gQueue == nullptr) return;
  }
  /* Without room the task is not queued; the queue stays as it was. */
  SetHandleSize(gQueue, Size((gCount + 1) * sizeof(TaskEntry)));
  if (MemError() != noErr) return;
  Entries()[gCount++] = TaskEntry{object, parameter, type};
}

void AppendTaskToQueue(ObjectID object, UInt32 parameter) {
  AppendTypedTaskToQueue(object, parameter, kTaskPlain);
}

void RemoveTaskEntry(UInt32 i) {
  if (i < 1 || i > gCount) return;
  std::memmove(Entries() + (i - 1), Entries() + i, (gCount - i) * sizeof(TaskEntry));
  --gCount;
  SetHandleSize(gQueue, Size(gCount * sizeof(TaskEntry)));
}

Boolean IsTaskOnQueue(ObjectID object, UInt32 parameter) {
  for (UInt32 i = 0; i < gCount; ++i) {
    if (Entries()[i].object == object && Entries()[i].parameter == parameter) return true;
  }
  return false;
}

Boolean IsThereATaskOnQueue(void) { return gCount > 0; }

UInt32 GetTaskCount(void) { return gCount; }

UInt32 GetObjectsTaskQueueEntry(ObjectID object) {
  for (UInt32 i = gCount; i >= 1; --i) {
    if (Entries()[i - 1].object == object) return i;
  }
  return 0;
}

void GetTaskEntry(UInt32 i, ObjectID* object, UInt32* parameter) {
  *object = 0;
  *parameter = 0;
  if (i < 1 || i > gCount) return;
  *object = Entries()[i - 1].object;
  *parameter = Entries()[i - 1].parameter;
}

UInt16 GetTaskEntryType(UInt32 i) { return i < 1 || i > gCount ? 0 : Entries()[i - 1].type; }

void ExecuteThisTask(UInt32 i) {
  if (i < 1 || i > gCount) return;
  TaskEntry task = Entries()[i - 1];
  RemoveTaskEntry(i);
  OMRunTaskMessage m{};
  m.header.target = task.object;
  m.header.code = kOMRunTask;
  m.parameter = task.parameter;
  OMSendMessage(&m.header);
  if (gCount == 0 && PlatformInBackground() && m.notify != 0) PostTaskNotification();
}

void ExecuteNextTask(void) { ExecuteThisTask(1); }

void RemoveAllOfObjectsTasks(ObjectID object) {
  for (UInt32 i = gCount; i >= 1; --i) {
    if (i > gCount || Entries()[i - 1].object != object) continue;
    OMTaskRemovedMessage m{};
    m.header.target = object;
    m.header.code = kOMTaskRemoved;
    m.parameter = Entries()[i - 1].parameter;
    OMSendMessage(&m.header);
    /* Message 15 may have changed the queue; remove this very entry only
       when it is still where it was. */
    if (i <= gCount && Entries()[i - 1].object == object && Entries()[i - 1].parameter == m.parameter) {
      RemoveTaskEntry(i);
    }
  }
}

void PostTaskNotification(void) {
  if (gNotification != nullptr) return;
  NMRecPtr n = reinterpret_cast<NMRecPtr>(NewPtrClear(sizeof(NMRec)));
  if (n == nullptr) return;
  n->qType = nmType;
  n->nmMark = kNotificationMark;
  n->nmIcon = GetResource('SICN', kNotificationIconID);
  if (n->nmIcon != nullptr) HNoPurge(n->nmIcon);
  n->nmSound = kSystemAlertSound;
  if (NMInstall(n) != noErr) {
    if (n->nmIcon != nullptr) HPurge(n->nmIcon);
    DisposePtr(reinterpret_cast<Ptr>(n));
    return;
  }
  gNotification = n;
}

void RemoveTaskNotification(void) {
  if (gNotification == nullptr) return;
  NMRemove(gNotification);
  if (gNotification->nmIcon != nullptr) HPurge(gNotification->nmIcon);
  DisposePtr(reinterpret_cast<Ptr>(gNotification));
  gNotification = nullptr;
}

void ClearTaskQueue(void) {
  if (gQueue != nullptr) DisposeHandle(gQueue);
  gQueue = nullptr;
  gCount = 0;
}

}  // extern "C"
