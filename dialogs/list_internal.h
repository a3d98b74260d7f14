/*
** What the list control's files share: the procedure call, port saving,
** the highlight update by region difference, and the byte sources the
** stored-form readers read from (a stream in the program, a buffer in the
** fuzz target).
*/
#ifndef NB_UI_LIST_INTERNAL_H
#define NB_UI_LIST_INTERNAL_H

#include "list_control.h"

namespace nblist {

/* Sends one message to the list's procedure; a list without one answers 1,
   so the control's own handling runs. */
UInt32 CallProc(ListRecord* list, ListProcParams* params);
ListProcParams MakeParams(ListRecord* list, SInt32 message);

/* The port, font and size of a list around a drawing step. */
class ListPort {
 public:
  explicit ListPort(const ListRecord* list);
  ~ListPort();
  ListPort(const ListPort&) = delete;
  ListPort& operator=(const ListPort&) = delete;

 private:
  GrafPtr saved_ = nullptr;
  SInt16 font_ = 0;
  SInt16 size_ = 0;
};

/* Inverts, when the list is active, what differs between `before` (the
   highlight region taken before a change) and the region now. Disposes
   `before`. */
void FinishHighlight(ListRecord* list, RgnHandle before);
/* The highlight region now, or nil when the list is not active. */
RgnHandle HighlightBefore(ListRecord* list);

SInt16 LastVisibleSlot(const ListRecord* list);
Rect InnerRect(const ListRecord* list);

/* The bytes a stored-form reader reads, in order. */
struct ByteSource {
  OSErr (*read)(void* context, void* buffer, UInt32 count);
  void* context;
};
struct MemoryBytes {
  const UInt8* bytes;
  UInt32 size;
  UInt32 at;
};
ByteSource FromMemory(MemoryBytes* memory);
ByteSource FromStream(ObjectID* stream);

OSErr ReadListRecordFrom(ByteSource source, Handle fontTable, ListRecord* list);
OSErr ReadHierarchicalListFrom(ByteSource source, ObjectID owner, HierarchicalList* outList);

}  // namespace nblist

#endif
