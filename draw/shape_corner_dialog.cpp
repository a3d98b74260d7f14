/*
** The corner dialog of a rounded rectangle ('DCmd' 20050): the corner size
** in ruler units with seven presets, corner ovals or rounded ends. The
** whole edit runs in one transaction opened before the dialog: Apply
** changes the item at once inside it, OK ends it and makes it the
** document's transaction (so Undo restores the old corners), Cancel undoes
** it, which leaves nothing to undo.
**
** The session's steps are separate from the dialog's handler so that the
** transaction rules hold whoever drives them. One corner dialog runs at a
** time (it is modal), so the handler finds its session in a file variable:
** the dialog's user data is 32 bits and cannot carry its address.
*/
#include <cstring>

#include "cmdo_dialogs.h"
#include "draw/shape_internal.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_transactions.h"
#include "platform/fixmath/fixmath.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace nbshape {

namespace {

constexpr SInt16 kCornerDialog = 20050;
constexpr SInt16 kPresetLists[2] = {20050, 20051};
constexpr SInt16 kUnitNames = 20052;
constexpr SInt16 kCornerTransactionName = 7;
constexpr SInt16 kOKItem = 1;
constexpr SInt16 kApplyItem = 2;
constexpr SInt16 kCancelItem = 3;
constexpr SInt16 kSizeItem = 4;
constexpr SInt16 kOvalsRadio = 5;
constexpr SInt16 kEndsRadio = 6;
constexpr SInt16 kUnitText = 7;
constexpr int kPresetCount = 7;
constexpr size_t kPresetTextLimit = 9;
// The second row serves unit kind 1 and the first any other kind. At the default 72 pixels per
// unit, 0.1875 comes to 13.5 pixels, so sizes are held as Fixed and not as whole pixels.
constexpr double kPresets[2][kPresetCount] = {{0, 0.125, 0.1875, 0.25, 0.3125, 0.375, 0.5},
                                              {0, 0.3, 0.5, 0.6, 0.8, 1.0, 1.5}};
/* Until the views' rulers exist, the ruler is in inches at 72 pixels. */
constexpr UInt32 kDefaultUnitKind = 0;
constexpr Fixed kDefaultPixelsPerUnit = 72 << 16;

RoundRectRecord* RoundOf(Handle h) { return nbdraw::RecordAs<RoundRectRecord>(h); }

bool SameCorners(const CornerSession& s, const RoundRectRecord& r) {
  return s.height == r.cornerOvalHeight && s.width == r.cornerOvalWidth && s.kind == r.cornerKind;
}

CornerSession* gSession = nullptr;
std::string gPresetTexts[kPresetCount];

}  // namespace

// Copies the corners out of the record before the resource call, because the raw pointer into the
// handle's block may go stale once memory moves. When the item has no record the transaction stays
// 0, which makes a later Finish do nothing.
OMStatus CornerSessionBegin(CornerSession* s, ObjectID item) {
  *s = CornerSession{};
  s->item = item;
  RoundRectRecord* r = RoundOf(OMGetObjectData(item));
  if (r == nullptr) return nilHandleErr;
  s->height = r->cornerOvalHeight;
  s->width = r->cornerOvalWidth;
  s->kind = r->cornerKind;
  s->unitKind = kDefaultUnitKind;
  s->pixelsPerUnit = kDefaultPixelsPerUnit;
  Str255 name;
  GetIndString(name, kTransactionNames, kCornerTransactionName);
  return OMBeginTransaction(name, &s->transaction);
}

double CornerPresetValue(UInt32 unitKind, int index) {
  return index < 1 || index > kPresetCount ? 0.0 : kPresets[unitKind == 1 ? 1 : 0][index - 1];
}

// One size stands for both height and width, so corners whose two sizes differ count as changed
// even when the field still shows the height. The early return leaves the flags alone, so an edit
// still waiting for Apply stays waiting.
void CornerSessionTake(CornerSession* s, double units, bool readable, bool roundedEnds) {
  const Fixed size = readable ? X2Fix(units * Fix2X(s->pixelsPerUnit)) : 0;
  const UInt32 kind = roundedEnds ? 1 : 0;
  if (size == s->height && size == s->width && kind == s->kind) return;
  s->height = s->width = size;
  s->kind = kind;
  s->unapplied = true;
  // Apply clears unapplied but leaves this set, so Finish still knows that the session did
  // something.
  s->changed = true;
}

OMStatus CornerSessionApply(CornerSession* s) {
  if (!s->unapplied) return kOMDone;
  OMSendSimpleMsg(s->item, kItemInvalidate);
  RoundRectRecord* r = RoundOf(OMGetObjectData(s->item));
  // A size changed and then changed back gets here with the item already holding it, and no style
  // message is sent.
  if (r != nullptr && !SameCorners(*s, *r)) {
    ItemStyleAttributes a{};
    a.present = kStyleCorner;
    a.cornerOvalHeight = s->height;
    a.cornerOvalWidth = s->width;
    a.cornerKind = s->kind;
    ItemStyleMessage m{};
    m.header.target = s->item;
    m.header.code = kItemSetStyle;
    m.style = &a;
    OMSendMessage(&m.header);
  }
  s->unapplied = false;
  s->applied = true;
  return kOMDone;
}

OMStatus CornerSessionFinish(CornerSession* s, bool ok) {
  ObjectID t = s->transaction;
  // Cleared first, so a second Finish, or one after a Begin that failed before opening the
  // transaction, finds 0 and returns.
  s->transaction = 0;
  if (t == 0) return kOMDone;
  // An unchanged session ends the same way for OK and Cancel, and the document keeps the
  // transaction it had.
  if (!s->changed) {
    OMEndTransaction(t);
    OMDisposeObject(&t);
    return kOMDone;
  }
  if (ok) {
    const bool redraw = s->unapplied;
    CornerSessionApply(s);
    OMStatus status = OMEndTransaction(t);
    if (status == kOMDone) status = SetDocumentsTransaction(OMGetObjectDocument(s->item), t);
    // On success the document has the transaction and it is not disposed of here. On failure the
    // edit is undone, and both the transaction and the redo that undoing produced are disposed of.
    if (status != kOMDone) {
      ObjectID redo = 0;
      OMUndoTransaction(t, &redo);
      if (redo != 0) OMDisposeObject(&redo);
      OMDisposeObject(&t);
      return status;
    }
    if (redraw) OMSendSimpleMsg(s->item, kItemInvalidate);
    return kOMDone;
  }
  // Invalidated on both sides of the undo, so that the applied corners and the restored ones are
  // both redrawn.
  if (s->applied) OMSendSimpleMsg(s->item, kItemInvalidate);
  OMEndTransaction(t);
  ObjectID redo = 0;
  OMStatus status = OMUndoTransaction(t, &redo);
  if (redo != 0) OMDisposeObject(&redo);
  OMDisposeObject(&t);
  if (s->applied) OMSendSimpleMsg(s->item, kItemInvalidate);
  return status;
}

namespace {

std::string FieldText(ObjectID dialog, SInt16 item) {
  Str255 text;
  GetUserEnteredText(dialog, item, text);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void ReadBack(CornerSession* s, ObjectID dialog, CmdoDialogState state) {
  const std::string text = FieldText(dialog, kSizeItem);
  for (int i = 0; i < kPresetCount; ++i) {
    // A string absent from the list loads as empty; the test keeps a blank field from turning into
    // that preset.
    if (!gPresetTexts[i].empty() && text == gPresetTexts[i]) {
      SetUserEnteredDouble(dialog, kSizeItem, CornerPresetValue(s->unitKind, i + 1));
      break;
    }
  }
  double units = 0;
  const bool readable = GetUserEnteredDouble(dialog, kSizeItem, &units) != 0;
  CornerSessionTake(s, units, readable, DlgGetRadioButton(state, kEndsRadio) != 0);
  if (s->unapplied) SetCmdoItemEnabled(dialog, kApplyItem);
  else SetCmdoItemDisabled(dialog, kApplyItem);
}

void Build(CornerSession* s, ObjectID dialog, CmdoDialogState state) {
  DlgSetRadioButton(dialog, s->kind == 1 ? kEndsRadio : kOvalsRadio);
  // The reverse of CornerSessionTake: a height of 18.0 pixels at 72 per unit shows as 0.25.
  SetUserEnteredDouble(dialog, kSizeItem, Fix2X(s->height) / Fix2X(s->pixelsPerUnit));
  const SInt16 list = kPresetLists[s->unitKind == 1 ? 1 : 0];
  // Dialog items count from 1 and the vector from 0. Without a state or a fourth item the menu is
  // not filled, but the preset texts are still loaded for ReadBack.
  MenuHandle menu = state != nullptr && (*state)->items.size() >= size_t(kSizeItem) ? (*state)->items[kSizeItem - 1].menu
                                                                                    : nullptr;
  for (int i = 0; i < kPresetCount; ++i) {
    Str255 text;
    GetIndString(text, list, SInt16(i + 1));
    gPresetTexts[i].assign(reinterpret_cast<const char*>(text + 1), std::min<size_t>(text[0], kPresetTextLimit));
    if (text[0] != 0 && menu != nullptr) SetMenuItemText(menu, SInt16(i + 1), text);
  }
  Str255 unit;
  GetIndString(unit, kUnitNames, SInt16(s->unitKind + 1));
  SetDynamicText(dialog, kUnitText, unit);
  ReadBack(s, dialog, state);
}

UInt8 Handler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  CornerSession* s = gSession;
  if (s == nullptr) return 0;
  switch (event) {
    case kCmdoBuilt: Build(s, dialog, state); break;
    case kCmdoItemHit: ReadBack(s, dialog, state); break;
    case kCmdoButtonHit:
      if (item == kApplyItem) {
        // The first ReadBack picks up what the field holds now; the second, after unapplied is
        // cleared, disables the Apply button again.
        ReadBack(s, dialog, state);
        CornerSessionApply(s);
        ReadBack(s, dialog, state);
      }
      break;
    default: break;
  }
  return 0;
}

}  // namespace

OMStatus RunCornerDialog(ObjectID item, bool* cancelled) {
  *cancelled = false;
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return memFullErr;
  CornerSession session;
  OMStatus status = CornerSessionBegin(&session, item);
  if (status != kOMDone) {
    OMDisposeObject(&dialog);
    return status;
  }
  CornerSession* outer = gSession;
  gSession = &session;
  status = GetNewCmdoDialog(dialog, kCornerDialog, Handler, 0);
  SInt16 ending = 0;
  while (status == kOMDone && ending != kOKItem && ending != kCancelItem) {
    status = DoModalCmdoDialog(dialog, &ending);
    // An ending of 0 counts as Cancel, so the loop cannot go round on it; other items, such as
    // Apply, do go round again.
    if (ending == 0) ending = kCancelItem;
  }
  // Put back before the session is finished and the dialog disposed of, so a late event does not
  // find this local session.
  gSession = outer;
  *cancelled = status != kOMDone || ending != kOKItem;
  // A dialog that fails is finished as a cancel, which undoes any corners already applied; its own
  // error is returned ahead of Finish's.
  const OMStatus finished = CornerSessionFinish(&session, !*cancelled);
  OMDisposeObject(&dialog);
  return status != kOMDone ? status : finished;
}

}  // namespace nbshape
