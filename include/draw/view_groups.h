/*
** Groups: several items of a view made into one item (`TGroup`, class 84)
** that is moved, styled, drawn, copied, stored and deleted as a unit, and
** the Group and Ungroup commands of the view's Arrange menu.
**
** The members keep their view and their owner (the page composite); only
** the group is in the view's item list. The stored block after the item's
** own block is 20 bytes (a version tag and 16 zeros, little-endian like
** every document record), then the members as an object list.
*/
#ifndef NB_INCLUDE_VIEW_GROUPS_H
#define NB_INCLUDE_VIEW_GROUPS_H

#include "om.h"
#include "view_items.h"
#include "view_record.h"

/* The instance data of a group: the item record, then the members (a
   handle of ObjectIDs, front first as they were in the view, or nil). */
struct GroupRecord {
  ViewItemRecord item;
  Handle members;
};

constexpr UInt32 kGroupBlockTag = 0x00010001;
constexpr UInt32 kGroupBlockSize = 20;
/* The group's handles sit this far inside its members' outer edge. */
constexpr SInt16 kGroupHandleInset = 4;

enum : SInt32 {
  kItemTakeMembers = 506,
  kItemHasAnalysisOutput = 525,
  kItemCanUngroup = 530,
  kGroupUngroup = 2225,
  kGroupSetDocument = 2226,
};

/* 506 {members in}; 2225 {members out: the caller's handle}. */
struct GroupMembersMessage {
  OMMessage header;
  Handle members;
};

extern "C" {

/* Moves the group and all its members (nested groups too) into a document. */
OMStatus GroupSendMembers(ObjectID group, ObjectID document);
OMStatus GroupSetDocument(ObjectID group, ObjectID document);
/* At least one item is selected and every selected item is an unlocked
   group. */
Boolean ViewSelectionHasGroup(ViewRecord* view);
/* Arrange menu items Group and Ungroup, each one undoable transaction. */
void GroupSelectedItems(ViewRecord* view);
void UngroupSelectedItems(ViewRecord* view);

}  // extern "C"

#endif
