/*
** TSpreadSheet (class 102): the grid of cells inside a results table, an
** innard. This file holds the dispatcher, the class defaults, creation and
** disposal, the change reaction and the cell formats; the stored block is
** in spreadsheet_stored.cpp, measuring in spreadsheet_layout.cpp, drawing
** and text in spreadsheet_draw.cpp.
**
** Invariants: the grid owns `columnSizes` and `rowSizes` (both or neither
** after a layout); the three variables are references it never disposes.
** Cell formats live in the innard's keyed index table, which the grid asks
** for with 1429 (keys of two words, 8-byte entries).
*/
#include <cstring>

#include "data_variables.h"
#include "graph/spreadsheet_internal.h"
#include "memory_wrappers.h"
#include "numeric_helpers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_preferences.h"
#include "platform/cursors/cursors.h"
#include "platform/little_endian.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/globals.h"
#include "view_set.h"
#include "view_text.h"
#include "window_transactions.h"

namespace {


// One handle serves the whole class. ClassInitialise fills and replaces it, the class-dispose case
// frees it and sets it back to null, and FillFromDefaults reads it for each new record, so it has
// to cope with null.
Handle gDefaults = nullptr;

/* 3 and 4: the grid's own fields from the class defaults. */
void FillFromDefaults(SpreadSheetRecord* r) {
  // These values stand when the class defaults are missing or shorter than the expected block: no
  // rules, no alternate format and a row height factor of 1.
  r->rowLabelVariable = r->columnLabelVariable = r->bodyVariable = 0;
  std::memset(r->rules, 0, sizeof r->rules);
  r->alternateFormat = 0;
  r->rowHeightFactor = 1.0f;
  if (gDefaults != nullptr && GetHandleSize(gDefaults) >= Size(kSpreadSheetDefaultsSize)) {
    const UInt8* d = reinterpret_cast<const UInt8*>(*gDefaults);
    std::memcpy(r->rules, d + kDefaultsRules, kTableRuleCount);
    r->alternateFormat = d[kDefaultsAlternate];
    // The factor is kept as the little-endian bits of a float. It is read as an integer first and
    // then copied, so neither the host's byte order nor the alignment of the block matters.
    const UInt32 bits = nble::GetU32(d + kDefaultsRowFactor);
    std::memcpy(&r->rowHeightFactor, &bits, sizeof bits);
  }
  r->userSized = r->transposeDecided = r->transposed = 0;
  r->columnCount = r->rowCount = 0;
  // The two size handles are overwritten, not disposed. The record must therefore not own size
  // arrays when it is passed in, or they would be lost; both null means that no layout has been
  // made yet.
  r->columnSizes = r->rowSizes = nullptr;
  r->textFont = LMGetApFontID();
  r->textSize = 9;
  r->textFace = 0;
  r->textColor = RGBColor{0, 0, 0};
  r->linePattern = 1;
  r->lineWidth = 0x00010000;
  r->lineColor = RGBColor{0, 0, 0};
  r->backColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
}

/* 1. */
OMStatus ClassInitialise(OMClassInitMessage& m) {
  // The new block is allocated and filled before the old one goes, so when memory runs out the
  // class keeps the defaults it had.
  Handle defaults = NewHandleClear(Size(kSpreadSheetDefaultsSize));
  if (defaults == nullptr) return memFullErr;
  SpreadSheetLoadDefaults(defaults);
  if (gDefaults != nullptr) DisposeHandle(gDefaults);
  gDefaults = defaults;
  // The class data is the same handle as gDefaults, not a copy. Disposing of it in one place
  // therefore ends it for both.
  m.classData = reinterpret_cast<uintptr_t>(defaults);
  m.hasClassData = 1;
  m.offersPreferences = 1;
  return kOMDone;
}

/* 3. */
OMStatus Create(OMMessage* message) {
  auto& m = OMArgs<OMCreateMessage>(message);
  // A record passed in by the sender counts as already filled and is not reset from the defaults.
  // The flag also tells InheritCreate whether the record is this call's to free on failure.
  const bool made = m.data == nullptr;
  if (made) {
    m.data = NewHandleClear(Size(sizeof(SpreadSheetRecord)));
    if (m.data == nullptr) return memFullErr;
    FillFromDefaults(SpreadSheetOf(m.data));
  }
  const OMStatus status = nbsheet::InheritCreate(message, made);
  if (status != kOMDone) return status;
  // The starting size is set after the inherited create, measured from whatever top left corner
  // the record then has. The pointer is taken from the handle again here because the inherited
  // code may have moved the block.
  if (SpreadSheetRecord* r = SpreadSheetOf(m.data)) {
    r->innard.item.bounds.bottom = SInt16(r->innard.item.bounds.top + kTableNewHeight);
    r->innard.item.bounds.right = SInt16(r->innard.item.bounds.left + kTableNewWidth);
    r->innard.item.extent = r->innard.item.bounds;
  }
  return kOMDone;
}

/* 6: the sizes go with the record; the innard frees the record itself. */
OMStatus Dispose(OMMessage* message) {
  // Both handles are taken out first because the record is gone after the inherited call. Clearing
  // the fields means that a record which survives a failed disposal holds no stale handles, and
  // the arrays are freed whatever the status is.
  SpreadSheetRecord* r = SpreadSheetOf(message->data);
  Handle columns = r == nullptr ? nullptr : r->columnSizes;
  Handle rows = r == nullptr ? nullptr : r->rowSizes;
  if (r != nullptr) r->columnSizes = r->rowSizes = nullptr;
  const OMStatus status = OMInheritMessage(message);
  if (columns != nullptr) DisposeHandle(columns);
  if (rows != nullptr) DisposeHandle(rows);
  return status;
}

/* 9. */
OMStatus Validate(OMValidateMessage& m) {
  const OMStatus parent = OMInheritMessage(&m.header);
  // When the inherited check fails or finds the object invalid, its verdict in m.valid is left as
  // it stands and the grid's own checks are skipped.
  if (parent != kOMDone || m.valid == 0) return kOMNotHandled;
  const SpreadSheetRecord* r = SpreadSheetOf(OMGetObjectData(m.header.target));
  if (r == nullptr) {
    // A missing size array is valid, since a grid that has not been laid out has none. What makes
    // the grid invalid is a record that cannot be read or a non-null handle that fails
    // ValidHandle.
    m.valid = 0;
  } else if (r->columnSizes != nullptr && !ValidHandle(r->columnSizes)) {
    m.valid = 0;
  } else if (r->rowSizes != nullptr && !ValidHandle(r->rowSizes)) {
    m.valid = 0;
  } else {
    m.valid = 1;
  }
  return kOMDone;
}

/* 22: the table's number format follows the body variable. */
OMStatus SyncNumberFormat(ObjectID self) {
  const SpreadSheetRecord* r = SpreadSheetOf(OMGetObjectData(self));
  if (r == nullptr || r->bodyVariable == 0) return kOMDone;
  // The variable and the alternate flag are copied out before any message is sent, because r
  // points into a block that may move while the display handles the message.
  const ObjectID body = r->bodyVariable;
  const UInt8 alternate = r->alternateFormat;
  DisplayNumberInfoMessage get{};
  get.header.target = r->innard.display;
  get.header.code = kDisplayObjectGetNumberInfo;
  if (get.header.target == 0) return kOMDone;
  OMStatus status = OMSendMessage(&get.header);
  if (status != kOMDone) return status;
  VariableAttributes attributes{};
  qimGetVariableAttributes(body, &attributes);
  // The set message is sent when the digits or the alternate flag differ from what the display
  // reports. Ending here otherwise spares the display a needless change.
  if (attributes.digits == get.info.format && alternate == get.info.spare) return kOMDone;
  DisplayNumberInfoMessage set{};
  set.header.target = get.header.target;
  set.header.code = kDisplayObjectSetNumberInfo;
  set.info = NumberInfo{attributes.digits, attributes.flavor, alternate};
  return OMSendMessage(&set.header);
}

// Levels 1, 3 and 4 count as a change that needs a new layout. Any other level does not, including
// the 0 that ChangeNotice uses for a variable that is not set.
bool Changed(UInt32 level) { return level == 3 || level == 1 || level == 4; }

/* 25 and 1408 (no enquirer: every level reads 0). */
OMStatus ChangeNotice(ObjectID self, Handle enquirer) {
  // The busy note stays up until SetIdleNote is called, so every way out of this function has to
  // call it, and a new early return must do so too.
  SetNoteStringFromResource(kTableBusyList, kTableBusyItem);
  OMImChanging(self, kChangeOtherEdit);
  Handle data = OMGetObjectData(self);
  SpreadSheetRecord* r = SpreadSheetOf(data);
  if (r == nullptr) {
    SetIdleNote();
    return kOMDone;
  }
  // This is noted before the variables are mapped and the grid is laid out again, to be compared
  // with missingNow further down.
  const bool missingBefore = r->columnSizes == nullptr || r->rowSizes == nullptr;
  const UInt32 parameterLevel =
      enquirer == nullptr || r->innard.parameters == 0 ? 0 : LevelOfObjectsChange(enquirer, r->innard.parameters);
  if ((parameterLevel == 3 || parameterLevel == 1) && r->innard.display != 0)
    OMSendSimpleMsg(r->innard.display, kDisplayReleaseTitleCode);
  SpreadSheetMapVariables(self, data);
  // Mapping the variables may move or change the record, so the pointer is fetched again before
  // the levels are asked for.
  r = SpreadSheetOf(data);
  const auto level = [&](ObjectID v) { return enquirer == nullptr || v == 0 ? 0u : LevelOfObjectsChange(enquirer, v); };
  // With no enquirer all three levels are 0, so a sync message remaps the variables and stops here
  // without a new layout.
  if (!Changed(level(r->rowLabelVariable)) && !Changed(level(r->columnLabelVariable)) &&
      !Changed(level(r->bodyVariable))) {
    SetIdleNote();
    return kOMDone;
  }
  // The extent is read before the recount and again after the layout, and the union of the two is
  // invalidated. When a grid shrinks, the strip it gives up lies in the old extent alone and would
  // otherwise keep its old pixels.
  const Rect before = ViewItemGetRect(self, kInnardDisplayExtent);
  SpreadSheetRecount(data);
  SpreadSheetLayout(self, data, 0);
  r = SpreadSheetOf(data);
  const bool hasData = r != nullptr && r->bodyVariable != 0 && DoesVariableHaveData(r->bodyVariable);
  const bool missingNow = r == nullptr || r->columnSizes == nullptr || r->rowSizes == nullptr;
  // Without body data there is nothing new to show, unless the size arrays have just appeared or
  // gone. In that case the grid changes between table and empty frame and has to be redrawn.
  if (!hasData && missingNow == missingBefore) {
    SetIdleNote();
    return kOMDone;
  }
  const Rect after = ViewItemGetRect(self, kInnardDisplayExtent);
  Rect both{};
  UnionRect(&before, &after, &both);
  if (ViewRecord* view = GetViewPtrFromId(ViewItemGetView(self))) ViewInvalRect(view, &both);
  SetIdleNote();
  return kOMDone;
}

/* 1828 carries the format inline; the index table takes it by address. */
OMStatus InsertCellFormat(ObjectID self, const CellFormatMessage& m) {
  const SpreadSheetRecord* r = SpreadSheetOf(OMGetObjectData(self));
  if (r == nullptr || r->innard.indexTable == 0) return kOMInvalidObject;
  // The key must be exactly two 32-bit words, 8 bytes, to agree with the key width of 2 that the
  // grid gives in its answer to kInnardIndexSetUp.
  if (m.key == nullptr || GetHandleSize(m.key) != Size(2 * sizeof(SInt32))) return paramErr;
  UInt8 format[sizeof m.format];
  std::memcpy(format, m.format, sizeof format);
  IndexEntryMessage e{};
  e.header.target = r->innard.indexTable;
  e.header.code = kIndexInsert;
  e.key = m.key;
  // The entry points at the local copy, which exists until this function returns; the address must
  // not be kept beyond the message.
  e.value = format;
  return OMSendMessage(&e.header);
}

/* 529. */
OMStatus MinimumSize(ObjectID self, ItemSizeMessage& m) {
  const SpreadSheetRecord* r = SpreadSheetOf(OMGetObjectData(self));
  SInt16 rows = 0, columns = 0;
  if (r != nullptr) {
    // Transposing swaps what is shown down and across. With 10 rows and 4 columns the minimum is
    // 70 high and 80 wide; transposed it is 28 high and 200 wide. A count of 0 is taken as 1, so
    // the size never becomes zero.
    rows = r->transposed ? r->columnCount : r->rowCount;
    columns = r->transposed ? r->rowCount : r->columnCount;
  }
  m.size.v = SInt16(7 * (rows > 1 ? rows : 1));
  m.size.h = SInt16(20 * (columns > 1 ? columns : 1));
  return kOMDone;
}

/* 501: the view's text defaults. */
OMStatus Attach(OMMessage* message) {
  const OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return status;
  // The view is looked up after the inherited attach has succeeded. If there is no view or no
  // readable record, the text settings from FillFromDefaults stay in force.
  ViewRecord* view = GetViewPtrFromId(ViewItemGetView(message->target));
  SpreadSheetRecord* r = SpreadSheetOf(OMGetObjectData(message->target));
  if (view == nullptr || r == nullptr) return status;
  r->textFont = view->textFont;
  r->textSize = view->textSize;
  r->textFace = view->textFace;
  r->textColor = view->penColor;
  r->lineColor = view->fillColor;
  return status;
}

/* 536. */
OMStatus GetStyle(ItemStyleMessage& m) {
  // Failure of the inherited call is not passed on: the answer is still done, but the grid adds
  // none of its own attributes.
  if (OMInheritMessage(&m.header) != kOMDone || m.style == nullptr) return kOMDone;
  const SpreadSheetRecord* r = SpreadSheetOf(OMGetObjectData(m.header.target));
  if (r == nullptr) return kOMDone;
  ItemStyleAttributes& s = *m.style;
  // 0x2CF is the sum of the seven bits that SetStyle tests: 0x001, 0x002, 0x004 and 0x008 for the
  // text, 0x040, 0x080 and 0x200 for the lines. A new attribute needs its bit here and a matching
  // test there.
  s.present = UInt16(s.present | 0x2CF);
  s.allHave = s.someHave = s.present;
  s.font = r->textFont;
  s.face = r->textFace;
  s.size = r->textSize;
  s.color = r->textColor;
  s.penPattern = r->linePattern;
  s.penWidth = r->lineWidth;
  // The grid's line colour travels in the style's fill colour; Attach and SetStyle use the same
  // pairing.
  s.fillColor = r->lineColor;
  return kOMDone;
}

/* 537. */
OMStatus SetStyle(ItemStyleMessage& m) {
  const ObjectID self = m.header.target;
  // The item is invalidated here at its old size and again after the layout, since a new font or
  // text size can change the area it covers.
  ViewItemInvalidate(self);
  // The change is announced last in the condition, so it is not reported for a style without a bit
  // of interest, and it comes before any field is touched. If the announcement is refused, the
  // fields stay as they are.
  if (OMInheritMessage(&m.header) == kOMDone && m.style != nullptr && (m.style->present & 0x6CF) != 0 &&
      OMImChanging(self, kChangeSavedOnly) == kOMDone) {
    const ItemStyleAttributes& s = *m.style;
    if (SpreadSheetRecord* r = SpreadSheetOf(OMGetObjectData(self))) {
      // Each field is copied under its own bit, so a style that carries just a new size leaves the
      // font, the colours and the rest alone.
      if (s.present & 0x001) r->textFont = s.font;
      if (s.present & 0x002) r->textFace = s.face;
      if (s.present & 0x004) r->textSize = s.size;
      if (s.present & 0x008) r->textColor = s.color;
      if (s.present & 0x040) r->linePattern = s.penPattern;
      if (s.present & 0x080) r->lineWidth = s.penWidth;
      if (s.present & 0x200) r->lineColor = s.fillColor;
    }
  }
  SpreadSheetLayout(self, OMGetObjectData(self), 0);
  ViewItemInvalidate(self);
  return kOMDone;
}

/* 557: the boundary cursor near a column boundary, the arrow elsewhere. */
OMStatus CursorAt(ItemPointMessage& m) {
  const SpreadSheetRecord* r = SpreadSheetOf(OMGetObjectData(m.header.target));
  if (r == nullptr) return kOMDone;
  const Rect b = r->innard.item.bounds;
  // Left and top belong to the grid, right and bottom do not. A point outside answers 0 and leaves
  // the cursor untouched.
  if (m.point.h < b.left || m.point.h >= b.right || m.point.v < b.top || m.point.v >= b.bottom) {
    m.value = 0;
    return kOMDone;
  }
  // Any result of 0 or more means that a boundary is near. If the cursor resource cannot be
  // loaded, the present cursor stays, and the message is still answered with 1.
  if (SpreadSheetBoundaryAt(OMGetObjectData(m.header.target), m.point.h) >= 0) {
    CursHandle boundary = GetCursor(kTableBoundaryCursor);
    if (boundary != nullptr) SetCursor(*boundary);
  } else {
    InitCursor();
  }
  m.value = 1;
  return kOMDone;
}

/* 565 and 1507. */
OMStatus FormatTable(OMMessage* message) {
  // The flag starts at 0, so the answer reads as not cancelled unless the dialog says otherwise.
  UInt8 cancelled = 0;
  TableFormatDialog(message->target, OMGetObjectData(message->target), &cancelled);
  OMArgs<ItemByteMessage>(message).value = cancelled;
  return kOMDone;
}

/* 548-550. */
OMStatus Map(ItemMappingMessage& m) {
  const ObjectID self = m.header.target;
  // The old bounds must be read before the inherited mapping changes them, because the comparison
  // below is what tells a resize from a move.
  const Rect before = ViewItemGetRect(self, kItemGetBounds);
  if (OMInheritMessage(&m.header) != kOMDone) return kOMDone;
  if (m.changed && (m.mapping.kind == 0 || m.mapping.kind == 4)) {
    const Rect after = ViewItemGetRect(self, kItemGetBounds);
    // Width and height are compared, not positions. A grid moved by 30 keeps its sizes as they
    // were; one stretched from 200 to 260 wide is marked as sized by the user and fitted to its
    // new bounds.
    if (after.right - after.left != before.right - before.left ||
        after.bottom - after.top != before.bottom - before.top) {
      if (SpreadSheetRecord* r = SpreadSheetOf(OMGetObjectData(self))) r->userSized = 1;
      SpreadSheetResizeToBounds(self, OMGetObjectData(self));
    }
    ViewItemRecomputeAndInval(self);
  }
  return kOMDone;
}

}  // namespace

// Passes the create message on and cleans up if that fails. A record is freed here when the caller
// made it; one handed in by the sender stays the sender's.
OMStatus nbsheet::InheritCreate(OMMessage* message, bool made) {
  auto& m = OMArgs<OMCreateMessage>(message);
  const OMStatus status = OMInheritMessage(message);
  if (status != kOMDone && made) {
    // The object lets go of the record before the handle is disposed, so it does not refer to
    // freed memory, and m.data is cleared for the same reason.
    OMSetObjectData(message->target, nullptr);
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

extern "C" {

// The result points into a relocatable block, so it holds until something moves memory; callers
// fetch it again after messages and layouts. A null, emptied or too short handle gives null.
SpreadSheetRecord* SpreadSheetOf(Handle h) {
  return h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(SpreadSheetRecord))
             ? nullptr
             : reinterpret_cast<SpreadSheetRecord*>(*h);
}

// The handle is lent and stays the property of the class. It is null before the class is
// initialised and after it is disposed.
Handle SpreadSheetClassDefaults(void) { return gDefaults; }

// Fills the block with the values used when no stored preference fits. A null or too short handle
// is left untouched.
void SpreadSheetBuiltInDefaults(Handle defaults) {
  if (defaults == nullptr || GetHandleSize(defaults) < Size(kSpreadSheetDefaultsSize)) return;
  UInt8* d = reinterpret_cast<UInt8*>(*defaults);
  std::memset(d, 0, kSpreadSheetDefaultsSize);
  nble::PutU32(d, kSpreadSheetDefaultsVersion);
  /* Without a preset the rules are none rather than whatever the handle held. */
  Handle preset = GetIndResource(kTableRulePresetType, 1);
  // A missing or short preset leaves the zeros from the memset in place. The handle is a resource
  // and belongs to the Resource Manager, so it is not disposed here.
  if (preset != nullptr && *preset != nullptr && GetHandleSize(preset) >= Size(kTableRuleCount))
    std::memcpy(d + kDefaultsRules, *preset, kTableRuleCount);
  const float one = 1.0f;
  UInt32 bits = 0;
  // 1.0f has the bits 0x3F800000, stored little-endian as 00 00 80 3F; FillFromDefaults turns them
  // back into a float.
  std::memcpy(&bits, &one, sizeof bits);
  nble::PutU32(d + kDefaultsRowFactor, bits);
  nble::PutU16(d + kDefaultsFlavour, 0);
  nble::PutU16(d + kDefaultsDigits, 3);
  d[kDefaultsAlternate] = 0;
}

// The handle must already hold kSpreadSheetDefaultsSize bytes, as the stored block is copied in
// without a check of the target's size.
void SpreadSheetLoadDefaults(Handle defaults) {
  /* Named by the class code as it reads, as every class names its own. */
  const Str255 name = {4, 'S', 'P', 'S', 'H'};
  Handle stored = nullptr;
  // A stored block of any other size is ignored in favour of the built-in values. The stored
  // handle is disposed on both paths.
  if (GetNamedPreference(name, kSpreadSheetDefaultsVersion, &stored) == kOMDone && stored != nullptr &&
      GetHandleSize(stored) == Size(kSpreadSheetDefaultsSize)) {
    std::memcpy(*defaults, *stored, kSpreadSheetDefaultsSize);
  } else {
    SpreadSheetBuiltInDefaults(defaults);
  }
  if (stored != nullptr) DisposeHandle(stored);
}

OMStatus TSpreadSheet(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize: return ClassInitialise(OMArgs<OMClassInitMessage>(message));
    case kOMClassDispose:
      if (gDefaults != nullptr) DisposeHandle(gDefaults);
      // Set to null so that a later class initialisation does not dispose of the same handle
      // twice.
      gDefaults = nullptr;
      return kOMDone;
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate: return Create(message);
    case kOMInitializeData: {
      // The grid's fields are reset after the innard has set up its own part, and left alone if
      // that fails.
      if (OMInheritMessage(message) == kOMDone)
        if (SpreadSheetRecord* r = SpreadSheetOf(OMGetObjectData(message->target))) FillFromDefaults(r);
      return kOMDone;
    }
    case kOMClone: return kOMNotHandled;
    case kOMDispose: return Dispose(message);
    case kOMFlatten: return nbsheet::Flatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return nbsheet::Unflatten(OMArgs<UnflattenMessage>(message));
    case kOMValidate: return Validate(OMArgs<OMValidateMessage>(message));
    case kOMResolveStoredIds: {
      /* The innard's references first, so the display is live again. */
      OMInheritMessage(message);
      return SyncNumberFormat(message->target);
    }
    case kOMChangeNotice: return ChangeNotice(message->target, OMArgs<OMChangeNoticeMessage>(message).enquirer);
    case kDisplayObjectSync: return ChangeNotice(message->target, nullptr);
    case kItemAttach: return Attach(message);
    case kItemMinimumSize: return MinimumSize(message->target, OMArgs<ItemSizeMessage>(message));
    case kItemCursor: return CursorAt(OMArgs<ItemPointMessage>(message));
    case kItemHandlesMouse: return nbsheet::DragBoundary(OMArgs<ItemClickMessage>(message));
    case kItemGetStyle: return GetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemSetStyle: return SetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemDraw: SpreadSheetDraw(message->target, OMGetObjectData(message->target)); return kOMDone;
    case kItemMapByUser:
    case kItemMapByContainer:
    case kItemMapByUndo: return Map(OMArgs<ItemMappingMessage>(message));
    case kItemExportText:
      return SpreadSheetExportText(OMGetObjectData(message->target), message->target,
                                   OMArgs<ItemExportTextMessage>(message).stream);
    case kItemComputeExtent:
      SpreadSheetRecomputeExtent(message->target, OMGetObjectData(message->target));
      return kOMDone;
    case kInnardIndexSetUp: {
      auto& m = OMArgs<InnardIndexSetUpMessage>(message);
      // The width counts 32-bit words, so it has to stay in step with the key size that
      // InsertCellFormat checks.
      m.keyWidth = 2;
      m.recordSize = sizeof(CellFormat);
      return kOMDone;
    }
    case kOMListPreferencePanels:
      /* One topic, named by STR# 1110 item 3. */
      return AnswerOnePreferenceTopic(&OMArgs<OMPreferencePanelsMessage>(message), kTablePreferenceTopicList,
                                      kTablePreferenceTopicItem);
    case kOMShowPreferencePanel: return TableDefaultsDialog(kTSpreadSheetClass, gDefaults);
    case kItemOptions:
    case kComOwnOptions: return FormatTable(message);
    case kSpreadSheetInsertCellFormat:
      return InsertCellFormat(message->target, OMArgs<CellFormatMessage>(message));
    default: return OMInheritMessage(message);
  }
}

}  // extern "C"
