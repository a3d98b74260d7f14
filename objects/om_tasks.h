/*
** The task queue: work queued for an object and run one task per idle
** event by sending the object message 14; tasks of type 1 also run when a
** transaction's change propagation ends. Positions are 1-based and the
** first entry runs first.
*/
#ifndef NB_INCLUDE_OM_TASKS_H
#define NB_INCLUDE_OM_TASKS_H

#include "om.h"

enum : UInt16 {
  kTaskPlain = 0,
  kTaskAtPropagationEnd = 1,
};

struct TaskEntry {
  ObjectID object;
  UInt32 parameter;
  UInt16 type;
};

extern "C" {
void AppendTypedTaskToQueue(ObjectID object, UInt32 parameter, UInt16 type);
void AppendTaskToQueue(ObjectID object, UInt32 parameter);
void RemoveTaskEntry(UInt32 i);
Boolean IsTaskOnQueue(ObjectID object, UInt32 parameter);
Boolean IsThereATaskOnQueue(void);
UInt32 GetObjectsTaskQueueEntry(ObjectID object);
void GetTaskEntry(UInt32 i, ObjectID* object, UInt32* parameter);
/* The type of entry i, 0 when out of range. */
UInt16 GetTaskEntryType(UInt32 i);
UInt32 GetTaskCount(void);
void ExecuteThisTask(UInt32 i);
void ExecuteNextTask(void);
void RemoveAllOfObjectsTasks(ObjectID object);
void PostTaskNotification(void);
void RemoveTaskNotification(void);
/* Empties the queue without telling anyone (start-up and quit). */
void ClearTaskQueue(void);
}

#endif
