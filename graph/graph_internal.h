/*
** What the graph's files share: id lists, the record's parts and the small
** message senders the layout and the dispatcher both use.
*/
#ifndef NB_GRAPH_GRAPH_INTERNAL_H
#define NB_GRAPH_GRAPH_INTERNAL_H

#include <initializer_list>

#include "cmdo_dialogs.h"
#include "graphs.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "view_shapes.h"
#include "view_text.h"

namespace nbgraph {

inline UInt32 ListCount(Handle list) {
  return list == nullptr || *list == nullptr ? 0 : UInt32(GetHandleSize(list) / Size(sizeof(ObjectID)));
}
inline ObjectID ListAt(Handle list, UInt32 i) {
  return i < ListCount(list) ? reinterpret_cast<const ObjectID*>(*list)[i] : 0;
}
/* False when the list cannot grow. */
bool ListAppend(Handle* list, ObjectID id);
/* Takes every entry equal to `id` out of the list. */
void ListRemove(Handle list, ObjectID id);
/* A copy, nil for nil or when memory is short. */
Handle ListCopy(Handle list);

/* The graph's plots, a copy the caller disposes. */
Handle PlotsOf(Handle data);
ObjectID FirstPlot(Handle data);
ObjectID FirstAxis(Handle data, int dimension);

/* A rect query; the empty rect (top -32000) when it fails, so that
   unions skip it. */
Rect RectOf(ObjectID item, SInt32 code);
Boolean RectIsEmptyMark(const Rect& r);
void UnionIgnoringEmpty(Rect* into, const Rect& r);

/* Stored blocks: an object's stored id (0 for none), the object of a
   stored id at `at`, and an id list (u32 count, stored ids) whose count
   is checked against the bytes the stream still holds before anything
   is allocated for it. */
UInt32 StoredIdOf(ObjectID stream, ObjectID writer, ObjectID object);
ObjectID ObjectOfStoredId(ObjectID stream, const UInt8* at);
OMStatus ReadCheckedIdList(ObjectID stream, UInt32* count, Handle* list);

/* The record of a handle, nil when missing or too short. */
template <typename Record>
Record* RecordAs(Handle data) {
  return data == nullptr || *data == nullptr || GetHandleSize(data) < Size(sizeof(Record))
             ? nullptr
             : reinterpret_cast<Record*>(*data);
}

/* Message 3: the record is made (cleared) when no subclass made it, then
   the parents set up their parts; a failed create gives it back. */
template <typename Record>
OMStatus CreateRecordThenInherit(OMMessage* m) {
  Handle* data = &OMArgs<OMCreateMessage>(m).data;
  const bool made = *data == nullptr;
  if (made && (*data = NewHandleClear(Size(sizeof(Record)))) == nullptr) return memFullErr;
  const OMStatus status = OMInheritMessage(m);
  if (status != kOMDone && made) {
    DisposeHandle(*data);
    *data = nullptr;
  }
  return status;
}

/* A one-byte answer (ItemByteMessage). */
inline OMStatus AnswerByte(OMMessage* m, UInt8 value) {
  OMArgs<ItemByteMessage>(m).value = value;
  return kOMDone;
}


/* Settings dialogs: each run is one transaction named by STR# 1116 item 7.
   Finishing it: nothing changed (or nothing was stored), it is disposed;
   OK, it is ended and becomes the document's undo step (undone and
   disposed when that fails); cancel, it is undone (taking back whatever
   Apply stored) and disposed. */
OMStatus DialogBeginTransaction(ObjectID* transaction);
OMStatus DialogFinishTransaction(ObjectID* transaction, ObjectID object, bool changed, bool ok);
/* The number in the text of a pop-up's current entry; `otherwise` when it
   holds none. */
SInt32 PopUpNumber(ObjectID dialog, SInt16 item, SInt32 otherwise);
/* Apply (`item`) enabled while there is something to apply. */
void EnableApply(ObjectID dialog, SInt16 item, bool enable);
/* Builds dialog `dcmd` with `handler` and runs it until one of `endings`
   ends it (the first is OK, the second Cancel; a run ended otherwise
   counts as Cancel). `atOK` reads the dialog's items when it ended with
   OK, before it goes. Answers the ending item, 0 when the dialog could
   not be made or run. */
SInt16 RunSettingsDialog(SInt16 dcmd, CmdoHandlerProc handler, std::initializer_list<SInt16> endings,
                         void (*atOK)(ObjectID dialog) = nullptr);

/* The axis settings dialogs whose run is {axis, transaction, values,
   unapplied, changed, applied}. Apply stores the values taken, between two
   invalidations of the axis (its old and new look). */
template <class Run, class Values>
OMStatus ApplyAxisDialogRun(Run* run, bool (*store)(Run*, const Values&)) {
  if (!run->unapplied) return kOMDone;
  ViewItemInvalidate(run->axis);
  if (!store(run, run->values)) return kOMNotHandled;
  ViewItemInvalidate(run->axis);
  run->unapplied = 0;
  run->applied = 1;
  return kOMDone;
}
/* Runs such a dialog with `current` pointing at its run for the handler
   (the previous one is put back), from begin to finish; answers 0 for
   OK, 1 for Cancel, as message 565 does. */
template <class Run>
UInt8 RunAxisSettingsDialog(ObjectID axis, Run*& current, SInt16 dcmd, CmdoHandlerProc handler, SInt16 ok,
                            SInt16 cancel, OMStatus (*begin)(Run*, ObjectID), OMStatus (*finish)(Run*, Boolean)) {
  Run run;
  if (begin(&run, axis) != kOMDone) {
    finish(&run, false);
    return 0;
  }
  Run* outer = current;
  current = &run;
  const bool confirmed = RunSettingsDialog(dcmd, handler, {ok, cancel}) == ok;
  current = outer;
  finish(&run, confirmed);
  return confirmed ? 0 : 1;
}
/* Size fields: a length shown in a unit (2 decimals, none in drawing
   units), and the typed length back in drawing units (`otherwise` when
   the text is no number). */
constexpr SInt16 kDrawingUnitsItem = 4;
void ShowLength(ObjectID dialog, SInt16 item, SInt32 drawingUnits, SInt16 unit);
SInt16 ReadLength(ObjectID dialog, SInt16 item, SInt16 unit, SInt16 otherwise);

/* The graph's answers for its parts (graph_parts.cpp). */
OMStatus GraphOpenSettings(ItemByteMessage& m);
OMStatus GraphGetStyle(ItemStyleMessage& m);
OMStatus GraphSetStyle(ItemStyleMessage& m);
OMStatus GraphPartBalloon(ItemBalloonMessage& m);
OMStatus GraphExportText(ItemExportTextMessage& m);
OMStatus GraphDragChoice(ItemWordMessage& m);
OMStatus GraphDragPart(ItemClickMessage& m);
Point GraphNotePoint(Handle data);
Point GraphTitlePoint(Handle data, ObjectID graph);

}  // namespace nbgraph

#endif
