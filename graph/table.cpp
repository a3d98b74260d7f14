/*
** TTable (class 101): the display object of a results table. Its record is
** exactly the display object's; the table adds its number format at
** creation, a 288 x 144 default size, the routing of the format command and
** the minimum size to its grid (the first innard), and text export in
** reading order: title, innards, notes, each followed by CR LF.
*/
#include <cstring>
#include <vector>

#include "display_objects.h"
#include "graph/spreadsheet_internal.h"
#include "hints.h"
#include "om_changes.h"
#include "om_classes.h"
#include "platform/little_endian.h"
#include "platform/resources/resource_manager.h"
#include "view_shapes.h"
#include "view_text.h"
#include "window_transactions.h"

namespace {

/* 505's answer when the bounds are already those. */
constexpr OMStatus kBoundsUnchanged = 1;

// Gives a pointer into the handle's block, or null when the handle is missing, empty or shorter
// than a display object's record. The pointer holds only while the block stays put, so fetch it
// again after a call that may move or resize the handle.
DisplayObjectRecord* TableOf(Handle h) {
  return h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(DisplayObjectRecord))
             ? nullptr
             : reinterpret_cast<DisplayObjectRecord*>(*h);
}

// Returns 0 for no usable record and for an innard list shorter than one id, so callers test for 0
// before forwarding to the grid.
ObjectID FirstInnard(ObjectID table) {
  const DisplayObjectRecord* r = TableOf(OMGetObjectData(table));
  if (r == nullptr || r->innards == nullptr || GetHandleSize(r->innards) < Size(sizeof(ObjectID))) return 0;
  return *reinterpret_cast<const ObjectID*>(*r->innards);
}

// Copies the ids out of the handle, so a caller can send messages while looping even if the list
// moves or changes. A missing list gives an empty vector, and trailing bytes short of a whole id
// are ignored.
std::vector<ObjectID> Ids(Handle list) {
  std::vector<ObjectID> ids;
  if (list == nullptr || *list == nullptr) return ids;
  const Size n = GetHandleSize(list) / Size(sizeof(ObjectID));
  for (Size i = 0; i < n; ++i) ids.push_back(reinterpret_cast<const ObjectID*>(*list)[i]);
  return ids;
}

/* Whether one of the table's innards is among its selected parts. */
bool InnardSelected(ObjectID table) {
  const DisplayObjectRecord* r = TableOf(OMGetObjectData(table));
  if (r == nullptr) return false;
  // A selection holding just a title or note matches no innard and answers false.
  const std::vector<ObjectID> selected = Ids(r->composite.selected);
  for (ObjectID innard : Ids(r->innards))
    for (ObjectID s : selected)
      if (s == innard) return true;
  return false;
}

/* The number format of new tables from the grid's class defaults. */
NumberInfo DefaultNumberInfo() {
  // Without a complete defaults block the format falls back to 3 digits, flavour 0 and no
  // alternate format.
  Handle d = SpreadSheetClassDefaults();
  if (d == nullptr || *d == nullptr || GetHandleSize(d) < Size(kSpreadSheetDefaultsSize))
    return NumberInfo{3, 0, 0};
  const UInt8* p = reinterpret_cast<const UInt8*>(*d);
  // The flavour is stored as 16 bits but kept as its low byte: a stored 0x0102 would read as 2.
  return NumberInfo{UInt16(nble::GetI16(p + kDefaultsDigits)), UInt8(nble::GetU16(p + kDefaultsFlavour) & 0xFF),
                    p[kDefaultsAlternate]};
}

OMStatus Create(OMMessage* message) {
  auto& m = OMArgs<OMCreateMessage>(message);
  // Remembered before the allocation, because afterwards a record made here looks the same as one
  // a subclass passed in.
  const bool made = m.data == nullptr;
  if (made) {
    m.data = NewHandleClear(Size(sizeof(DisplayObjectRecord)));
    if (m.data == nullptr) return memFullErr;
  }
  const OMStatus status = nbsheet::InheritCreate(message, made);
  if (status != kOMDone) return status;
  // The table's own values go in after the inherited creation, so they replace whatever it set.
  // The top left corner is kept, and the extent is set equal to the new bounds.
  if (DisplayObjectRecord* r = TableOf(m.data)) {
    r->numberInfo = DefaultNumberInfo();
    Rect& b = r->composite.item.bounds;
    b.bottom = SInt16(b.top + kTableNewHeight);
    b.right = SInt16(b.left + kTableNewWidth);
    r->composite.item.extent = b;
  }
  return kOMDone;
}

OMStatus Flatten(FlattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  // The block is zeroed first, so bytes after the tag are written as zeros.
  UInt8 block[kTableBlockSize] = {};
  nble::PutU32(block, kTableBlockTag);
  return DataStreamWrite(m.stream, block, kTableBlockSize);
}

OMStatus Unflatten(UnflattenMessage& m) {
  bool made = false;
  if (m.data == nullptr) {
    m.data = NewHandleClear(Size(sizeof(DisplayObjectRecord)));
    if (m.data == nullptr) return memFullErr;
    made = true;
  }
  // The inherited part is read first because Flatten writes it first; the table's block follows it
  // in the stream.
  OMStatus status = OMInheritMessage(&m.header);
  if (status == kOMDone) {
    UInt8 block[kTableBlockSize];
    UInt32 got = 0;
    status = DataStreamReadCount(m.stream, block, kTableBlockSize, &got);
    // A read can succeed with fewer bytes than asked for, so the count is checked before the tag
    // is looked at.
    if (status == kOMDone && got != kTableBlockSize) status = eofErr;
    if (status == kOMDone && nble::GetU32(block) != kTableBlockTag) status = kOMWrongRecordVersion;
  }
  // Only a record allocated here is disposed; one supplied by the caller stays the caller's.
  // Clearing the field keeps a dead handle from being passed back.
  if (status != kOMDone && made) {
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

/* 25. */
OMStatus ChangeNotice(OMMessage* message) {
  const ObjectID self = message->target;
  Handle enquirer = OMArgs<OMChangeNoticeMessage>(message).enquirer;
  const ObjectID owner = ViewItemGetOwner(self);
  // When the owner itself is being disposed, the notice ends here: no busy note, no saved extent
  // and no inherited handling.
  if (enquirer != nullptr && owner != 0 && LevelOfObjectsChange(enquirer, owner) == kChangeDisposed) return kOMDone;
  SetNoteStringFromResource(kTableBusyList, kTableBusyItem);
  // Saved before the inherited handling runs, so it holds the extent as it stood when the notice
  // arrived.
  if (DisplayObjectRecord* r = TableOf(OMGetObjectData(self))) r->previousExtent = r->composite.item.extent;
  const OMStatus status = OMInheritMessage(message);
  // The busy note is taken down whether or not the inherited handling succeeded.
  SetIdleNote();
  return status;
}

bool SameRect(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

/* 505. */
OMStatus SetBounds(ItemRectMessage& m) {
  const ObjectID self = m.header.target;
  DisplayObjectRecord* r = TableOf(OMGetObjectData(self));
  if (r == nullptr) return nilHandleErr;
  // Equal bounds leave before the change is announced, so they add nothing to a transaction and
  // redraw nothing.
  if (SameRect(r->composite.item.bounds, m.rect)) return kBoundsUnchanged;
  // Announced before the record is written, so that the old bounds can still be saved; a refusal
  // leaves the table untouched.
  OMStatus status = OMImChanging(self, kChangeSavedOnly);
  if (status != kOMDone) return status;
  // Fetched again because announcing the change may have moved the record.
  r = TableOf(OMGetObjectData(self));
  r->composite.item.bounds = m.rect;
  const Rect bounds = m.rect;
  // Every innard gets the table's whole rectangle. An innard that already has it answers
  // kBoundsUnchanged, which does not stop the loop.
  for (ObjectID innard : Ids(r->innards)) {
    status = ViewItemSetBounds(innard, &bounds);
    if (status != kOMDone && status != kBoundsUnchanged) return status;
  }
  // Notes are placed after the innards have their new bounds, and the final recompute then takes
  // in both.
  OMSendSimpleMsg(self, kDisplayPlaceNotes);
  return ViewItemRecomputeAndInval(self);
}

/* 565. */
OMStatus FormatCommand(OMMessage* message) {
  const ObjectID self = message->target;
  const ObjectID first = FirstInnard(self);
  const DisplayObjectRecord* r = TableOf(OMGetObjectData(self));
  SInt16 error = 0;
  UInt8 result = 0;
  bool firstSelected = false;
  size_t selectedCount = 0;
  if (r != nullptr && first != 0) {
    const std::vector<ObjectID> selected = Ids(r->composite.selected);
    selectedCount = selected.size();
    for (ObjectID s : selected) firstSelected = firstSelected || s == first;
  }
  if (firstSelected) {
    // With several parts selected the options are still offered; this error is shown only if they
    // answer 0.
    if (selectedCount > 1) error = kTableAlertManySelected;
    // Sent to the table itself, whose kComOwnOptions case forwards it to the first innard. The
    // value starts at 0, so an unanswered message counts as no change.
    ItemByteMessage own{};
    own.header.target = self;
    own.header.code = kComOwnOptions;
    OMSendMessage(&own.header);
    result = own.value;
  } else {
    error = kTableAlertGridNotSelected;
  }
  OMArgs<ItemByteMessage>(message).value = result;
  // For example, the grid plus a title selected and a result of 1 gives no alert, while a result
  // of 0 gives the many-selected one.
  if (result == 0 && error != 0) {
    Str255 text;
    GetIndString(text, kTableAlertList, error);
    DisplayAlertHint(text[0], text + 1);
  }
  return kOMDone;
}

/* 573. */
OMStatus ExportText(OMMessage* message) {
  const ObjectID self = message->target;
  const ObjectID stream = OMArgs<ItemExportTextMessage>(message).stream;
  const DisplayObjectRecord* r = TableOf(OMGetObjectData(self));
  if (r == nullptr) return nilHandleErr;
  // All ids are gathered before anything is forwarded, since the record pointer may not survive
  // the pieces' own work.
  std::vector<ObjectID> pieces;
  if (r->titleShown && r->title != 0) pieces.push_back(r->title);
  for (ObjectID innard : Ids(r->innards)) pieces.push_back(innard);
  // The list must hold as many entries as noteCount says: a count of 3 with room for 2 leaves out
  // all the notes rather than reading past the end.
  if (r->notes != nullptr && r->noteCount > 0 &&
      GetHandleSize(r->notes) >= Size(r->noteCount) * Size(sizeof(DisplayNoteEntry)))
    for (SInt16 i = 0; i < r->noteCount; ++i) pieces.push_back(reinterpret_cast<DisplayNoteEntry*>(*r->notes)[i].note);
  static const char kLineEnd[2] = {13, 10};
  for (ObjectID piece : pieces) {
    if (piece == 0 || !OMObjectIsReallyHere(piece)) continue;
    // The same message goes to each piece, so all of them write to the one stream. The first
    // failure ends the export, leaving what was already written.
    OMStatus status = OMForwardMessage(message, piece);
    if (status != kOMDone) return status;
    status = DataStreamWrite(stream, kLineEnd, 2);
    if (status != kOMDone) return status;
  }
  return kOMDone;
}

/* 1409. */
OMStatus DefaultSize(ObjectID self) {
  // Runs when an innard has been created; the size goes through ViewItemSetBounds rather than
  // straight into the record, so the new innard can be sized along with the table.
  const DisplayObjectRecord* r = TableOf(OMGetObjectData(self));
  if (r == nullptr || FirstInnard(self) == 0) return kOMDone;
  const Rect b = r->composite.item.bounds;
  const Rect sized{b.top, b.left, SInt16(b.top + kTableNewHeight), SInt16(b.left + kTableNewWidth)};
  ViewItemSetBounds(self, &sized);
  return kOMDone;
}

// While an innard is selected the message is answered here with the given value and is not
// inherited; otherwise the display object handles it as usual.
OMStatus WhenInnardSelected(OMMessage* message, uintptr_t answer) {
  if (!InnardSelected(message->target)) return OMInheritMessage(message);
  // The answer's place depends on the message's layout: a nudge reports in its changed byte, the
  // others in a word.
  switch (message->code) {
    case kItemNudge: OMArgs<ItemMappingMessage>(message).changed = UInt8(answer); break;
    default: OMArgs<ItemWordMessage>(message).value = answer; break;
  }
  return kOMDone;
}

}  // namespace

extern "C" {

OMStatus TTable(OMMessage* message) {
  const ObjectID self = message->target;
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: return Create(message);
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(message));
    case kOMChangeNotice: return ChangeNotice(message);
    case kItemSetBounds: return SetBounds(OMArgs<ItemRectMessage>(message));
    case kItemMinimumSize: {
      const ObjectID first = FirstInnard(self);
      // A table without an innard falls back to the display object's own minimum.
      return first != 0 ? OMForwardMessage(message, first) : OMInheritMessage(message);
    }
    case kItemSetStyle: {
      const OMStatus status = OMImChanging(self, kChangeSavedOnly);
      return status != kOMDone ? status : OMInheritMessage(message);
    }
    case kItemMapByUser:
    case kItemMapByContainer:
    case kItemMapByUndo: {
      // A failed inherited mapping is still answered as done, but without a redraw.
      if (OMInheritMessage(message) != kOMDone) return kOMDone;
      const auto& m = OMArgs<ItemMappingMessage>(message);
      if (m.changed && (m.mapping.kind == 0 || m.mapping.kind == 4)) ViewItemInvalidate(self);
      return kOMDone;
    }
    case kItemNudge: return WhenInnardSelected(message, 0);
    case kItemCut:
    case kItemCopy:
    case kItemDuplicate: return WhenInnardSelected(message, 0);
    case kComDragChoice: return WhenInnardSelected(message, 3);
    case kItemOptions: return FormatCommand(message);
    case kItemExportText: return ExportText(message);
    case kDisplayInnardCreated: return DefaultSize(self);
    case kDisplayObjectGetNumberInfo:
      // Target 0 means the class is asked rather than a table, so there is no record to read and
      // the class defaults answer.
      if (self == 0) {
        OMArgs<DisplayNumberInfoMessage>(message).info = DefaultNumberInfo();
        return kOMDone;
      }
      return OMInheritMessage(message);
    case kComOwnOptions: {
      const ObjectID first = FirstInnard(self);
      // With no innard the message's value is left as the sender set it.
      return first != 0 ? OMForwardMessage(message, first) : kOMDone;
    }
    case kComInnard: OMArgs<ItemWordMessage>(message).value = FirstInnard(self); return kOMDone;
    default: return OMInheritMessage(message);
  }
}

}  // extern "C"
