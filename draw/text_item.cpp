/*
** TText (class 95): the editable text box of a view. It draws from its
** styled block; while the user edits it, a styled TextEdit record takes the
** block's place and the box grows and shrinks with the text. Editing runs
** in one transaction (the text tool's for a new text, the item's own for an
** existing one) that the end of editing closes; a new text left empty
** undoes its transaction so that nothing of the attempt remains.
**
** Titles that analyses replace (589, 591) keep the user's text once the
** user has typed into them (the user-edited flag).
*/
#include <algorithm>
#include <cstring>
#include <string>

#include "app_shell.h"
#include "draw/draw_classes.h"
#include "draw/shape_internal.h"
#include "rgb_colors.h"
#include "item_geometry.h"
#include "item_view_services.h"
#include "numeric_helpers.h"
#include "om_changes.h"
#include "om_documents.h"
#include "om_transactions.h"
#include "platform/events/events.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "text_fitting.h"
#include "view_text.h"
#include "window_transactions.h"
#include "draw/text_item_parts.h"

namespace nbtextitem {

using namespace nbshape;

// The record sits in a relocatable handle, so a pointer from here goes stale once memory moves.
// That is why methods below fetch it again after calls that allocate, send messages or announce a
// change.
TextRecord* TextOf(Handle h) { return nbdraw::RecordAs<TextRecord>(h); }
ViewRecord* ViewOf(const TextRecord& r) { return nbitemview::GetViewPtrFromId(r.shape.item.view); }

// Sets the fields without disposing what they held, so it suits a record that owns no block or
// edit record yet.
static void ClearText(Handle data) {
  TextRecord* r = TextOf(data);
  r->block = nullptr;
  r->edit = nullptr;
  r->editTransactionOpen = 0;
}

// Negative insets push the sides outward: left 10 and right 20 grown by 4 become 6 and 24.
Rect Grown(Rect r, SInt16 by) {
  InsetRect(&r, SInt16(-by), SInt16(-by));
  return r;
}

void Inval(const TextRecord& r, const Rect& area) {
  if (ViewRecord* view = ViewOf(r)) nbitemview::ViewInvalRect(view, &area);
}

/* The style entries' font numbers, each passed to `f`. */
template <typename F>
void ForEachStyleFont(Handle block, F f) {
  // The layout may be read only after the check succeeds; a null or damaged block yields no calls
  // to f.
  TextBlockLayout l{};
  if (block == nullptr || TextBlockCheck(block, &l) != noErr) return;
  // f receives the address of the two-byte font number inside the entry, so it can rewrite it in
  // place. The handle is dereferenced afresh in each pass, because the block may have moved since
  // the last one.
  for (SInt16 s = 0; s < l.styles; ++s) f(reinterpret_cast<UInt8*>(*block) + l.stylesAt + size_t(s) * kTextBlockStyleSize + 6);
}

/* A temporary styled record on `r` holding the block; nil when the block
   cannot be loaded. */
static TEHandle LoadedRecord(Handle block, const Rect& r) {
  // The same rectangle serves as destination and view, so its width is the width at which the text
  // wraps.
  TEHandle te = TEStyleNew(&r, &r);
  if (te == nullptr) return nullptr;
  // A failed load disposes the record here, so callers need to test for null only; on success they
  // must call TEDispose themselves.
  if (block == nullptr || TextBlockToTE(te, block) != noErr) {
    TEDispose(te);
    return nullptr;
  }
  return te;
}

// The extent reaches 6 beyond the bounds on each side: bounds of top 10, left 10, bottom 30, right
// 50 give 4, 4, 36, 56. Code that changes the bounds clears extentValid so that this is worked out
// again.
void FinishExtent(TextRecord* r) {
  r->shape.item.extent = Grown(r->shape.item.bounds, 6);
  r->shape.item.extentValid = 1;
}

/* Sets the view's current text style on an empty record. */
void UseViewStyle(TEHandle te, const ViewRecord* view) {
  if (view == nullptr) return;
  TextStyle style{};
  style.tsFont = view->textFont;
  style.tsFace = view->textFace;
  style.tsSize = view->textSize;
  style.tsColor = view->textColor;
  // Redraw is off, so setting the style draws nothing. Alignment needs its own call because a
  // TextStyle has no field for it.
  TESetStyle(doFont | doFace | doSize | doColor, &style, false, te);
  TESetAlignment(view->textJustification, te);
}

/* ---- Lifecycle ---- */

static OMStatus Clone(OMCloneMessage& m) {
  TextRecord* r = TextOf(m.header.data);
  if (r == nullptr) return kOMNotHandled;
  // HandToHand replaces the handle in its argument with a copy, so the variable starts out as the
  // original.
  Handle copy = m.header.data;
  if (HandToHand(&copy) != noErr) return kOMNotHandled;
  Handle block = TextOf(m.header.data)->block;
  // The copied record still points at the original's block at this stage. On failure just the
  // record copy is disposed, and the original keeps its text.
  if (block != nullptr && HandToHand(&block) != noErr) {
    DisposeHandle(copy);
    return kOMNotHandled;
  }
  TextRecord* c = TextOf(copy);
  c->block = block;
  // The edit record belongs to the original; sharing it would lead both items to dispose it. A
  // copy made during editing therefore starts out not being edited, with the block as last stored.
  c->edit = nullptr;
  c->editTransactionOpen = 0;
  c->shape.item.owner = OMObjectIsReallyHere(c->shape.item.view) ? ViewGetPageComposite(c->shape.item.view) : 0;
  m.newData = copy;
  return kOMDone;
}

OMStatus Dispose(OMMessage* message) {
  if (TextRecord* r = TextOf(message->data)) {
    if (r->block != nullptr) DisposeHandle(r->block);
    r->block = nullptr;
    if (r->edit != nullptr) {
      // The area must be invalidated while the edit record still exists, since its destRect gives
      // the place on screen.
      Inval(*r, Grown((*r->edit)->destRect, 4));
      r = TextOf(message->data);
      TEDispose(r->edit);
      r->edit = nullptr;
    }
  }
  // The inherited disposal comes last because the steps above still need the record in
  // message->data.
  return OMInheritMessage(message);
}

OMStatus Validate(OMValidateMessage& m) {
  if (OMInheritMessage(&m.header) != kOMDone || m.valid == 0) return kOMNotHandled;
  TextRecord* r = TextOf(m.header.data);
  // An item is valid only at rest: one that is being edited, has no block or fails the block check
  // is reported as invalid, even when the inherited check passed.
  if (r == nullptr || r->edit != nullptr || r->block == nullptr || TextBlockCheck(r->block, nullptr) != noErr) {
    m.valid = 0;
    return kOMNotHandled;
  }
  return kOMDone;
}

/* ---- Stored block ---- */

static OMStatus WriteTextHandle(FlattenMessage& m, Handle block) {
  // The font numbers are handed to FlattenFont with the container's table, while the block itself
  // keeps its own numbers. ReadTextBlock maps them back when reading.
  if (m.fontTable != nullptr)
    ForEachStyleFont(block, [&](UInt8* font) { FlattenFont(m.fontTable, nble::GetI16(font)); });
  return WriteHandleToStream(m.stream, block);
}

OMStatus Flatten(FlattenMessage& m) {
  TextRecord* r = TextOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  SInt16 start = 0, end = 0;
  Handle snapshot = nullptr;
  if (r->edit != nullptr) {
    start = (*r->edit)->selStart;
    end = (*r->edit)->selEnd;
    // In mode 0 the live text replaces the stored block first, so the block and the snapshot
    // written below both hold it. In other modes the block goes out as last stored and only the
    // snapshot has the live text.
    if (m.mode == 0) {
      Handle saved = NewHandle(0);
      if (saved == nullptr) return memFullErr;
      // The text goes into a new handle that is swapped in on success, so running out of memory
      // leaves the old block in place.
      if (TextBlockFromTE(TextOf(m.header.data)->edit, saved) != noErr) {
        DisposeHandle(saved);
        return memFullErr;
      }
      r = TextOf(m.header.data);
      if (r->block != nullptr) DisposeHandle(r->block);
      r->block = saved;
    }
    // The snapshot carries the text being edited. When there is no edit record it stays null and
    // the selection is written as 0, 0.
    snapshot = NewHandle(0);
    if (snapshot == nullptr) return memFullErr;
    if (TextBlockFromTE(TextOf(m.header.data)->edit, snapshot) != noErr) {
      DisposeHandle(snapshot);
      return memFullErr;
    }
  }
  const OMStatus status = WriteBlock(
      m, kTextItemBlockSize,
      [&](UInt8* b) {
        // Unflatten reads the selection from the same offsets, 4 and 6, so both sides must change
        // together.
        nble::PutI16(b + 4, start);
        nble::PutI16(b + 6, end);
      },
      [&]() -> OMStatus {
        // The order is part of the stored form: first the block, then the snapshot, as Unflatten
        // reads them.
        OMStatus s = WriteTextHandle(m, TextOf(m.header.data)->block);
        if (s == kOMDone) s = WriteTextHandle(m, snapshot);
        return s;
      });
  if (snapshot != nullptr) DisposeHandle(snapshot);
  return status;
}

/* A sized handle holding a whole text block (nil for size 0), its fonts
   mapped to this container's. */
static OMStatus ReadTextBlock(UnflattenMessage& m, Handle* block) {
  OMStatus status = ReadHandleFromStream(m.stream, block);
  if (status != kOMDone) return status;
  if (*block == nullptr) return kOMDone;
  // A damaged block is disposed and the caller's handle set to null, so the caller's own cleanup
  // cannot dispose it a second time.
  if (TextBlockCheck(*block, nullptr) != noErr) {
    DisposeHandle(*block);
    *block = nullptr;
    return kOMTableDamaged;
  }
  if (m.fontTable != nullptr)
    ForEachStyleFont(*block, [&](UInt8* font) { nble::PutI16(font, UnflattenFont(m.fontTable, nble::GetI16(font))); });
  return kOMDone;
}

void BeginEditRecordFrom(ObjectID item, Handle data, Handle snapshot, SInt16 start, SInt16 end);

OMStatus Unflatten(UnflattenMessage& m) {
  const UInt32 mode = m.mode;
  const ObjectID item = m.header.target;
  return ReadBlock(m, sizeof(TextRecord), kTextItemBlockSize, [&](Handle data, const UInt8* b) -> OMStatus {
    const SInt16 start = nble::GetI16(b + 4), end = nble::GetI16(b + 6);
    Handle block = nullptr, snapshot = nullptr;
    OMStatus status = ReadTextBlock(m, &block);
    if (status == kOMDone) status = ReadTextBlock(m, &snapshot);
    // If the second read fails, the block from the first belongs to no record yet and has to be
    // disposed here. The record's own fields have not been touched at this point.
    if (status != kOMDone) {
      if (block != nullptr) DisposeHandle(block);
      return status;
    }
    TextRecord* r = TextOf(data);
    // The old block and edit record are released before their fields are overwritten, as nothing
    // else here refers to them.
    if (r->block != nullptr && r->block != block) DisposeHandle(r->block);
    if (r->edit != nullptr) TEDispose(r->edit);
    r->block = block;
    r->edit = nullptr;
    r->editTransactionOpen = 0;
    // Editing resumes only in mode 1 and with a snapshot, using the saved selection. The snapshot
    // is disposed right afterwards, so BeginEditRecordFrom must not keep the handle.
    if (mode == 1 && snapshot != nullptr) BeginEditRecordFrom(item, data, snapshot, start, end);
    if (snapshot != nullptr) DisposeHandle(snapshot);
    return kOMDone;
  });
}

/* ---- Text content ---- */

/* The block laid out in a temporary record: the bounds keep their
   top-left and take the natural size. Disposes it on failure. */
static OMStatus SetBlock(ObjectID item, Handle data, Handle block) {
  // Takes ownership of block: it ends up in the record or is disposed on failure, so the caller
  // must not use it after an error.
  TextRecord* r = TextOf(data);
  if (r->block != nullptr && r->block != block) DisposeHandle(r->block);
  // Cleared before the layout, so that a failure leaves an item without text and not a pointer to
  // a disposed handle.
  r->block = nullptr;
  // A null block empties the item and leaves its bounds as they were.
  if (block == nullptr) return kOMDone;
  const Rect layout = {0, 0, kLayoutExtent, kLayoutExtent};
  TEHandle te = LoadedRecord(block, layout);
  if (te == nullptr) {
    DisposeHandle(block);
    return paramErr;
  }
  const Rect natural = TextNaturalRect(nullptr, te, 0);
  // The block is refilled from the laid-out record, in the same handle, so the stored text matches
  // the layout just measured.
  const OSErr saved = TextBlockFromTE(te, block);
  TEDispose(te);
  if (saved != noErr) {
    DisposeHandle(block);
    return saved;
  }
  r = TextOf(data);
  Rect& b = r->shape.item.bounds;
  // With left at 20 and a natural width of 100, right becomes 120, whatever the width was before.
  b.right = SInt16(b.left + (natural.right - natural.left));
  b.bottom = SInt16(b.top + (natural.bottom - natural.top));
  r->block = block;
  r->shape.item.extentValid = 0;
  (void)item;
  return kOMDone;
}

static OMStatus TakeBlock(ItemHandleMessage& m) {
  if (TextOf(m.header.data) == nullptr) return nilHandleErr;
  // The change must be announced before anything is altered. If it is refused, the item and the
  // passed handle are left untouched; after this point SetBlock owns the handle.
  const OMStatus status = OMImChanging(m.header.target, kChangeKindEdit);
  if (status != kOMDone) return status;
  // Invalidating before the change covers the old area, and the recompute afterwards covers the
  // new one. Without the first, a shrinking text would leave its old edges on screen.
  ViewItemInvalidate(m.header.target);
  const OMStatus set = SetBlock(m.header.target, m.header.data, m.handle);
  ViewItemRecomputeAndInval(m.header.target);
  return set;
}

static OMStatus AppendBlock(ItemHandleMessage& m) {
  TextRecord* r = TextOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const OMStatus status = OMImChanging(m.header.target, kChangeKindEdit);
  if (status != kOMDone) return status;
  r = TextOf(m.header.data);
  // With nothing to append to, the passed handle itself becomes the item's block.
  if (r->block == nullptr) return TakeBlock(m);
  ViewItemInvalidate(m.header.target);
  Handle block = TextOf(m.header.data)->block;
  OSErr appended = TextBlockAppend(block, m.handle);
  if (appended == noErr) {
    // The record gives up the block for the call, since SetBlock either stores it again or
    // disposes it.
    TextOf(m.header.data)->block = nullptr;
    appended = OSErr(SetBlock(m.header.target, m.header.data, block));
  }
  // This also runs when the append failed, because the item's area has already been invalidated.
  ViewItemRecomputeAndInval(m.header.target);
  return appended;
}

static OMStatus DisposeText(OMMessage* message) {
  if (TextOf(message->data) == nullptr) return nilHandleErr;
  const OMStatus status = OMImChanging(message->target, kChangeKindEdit);
  if (status != kOMDone) return status;
  ViewItemInvalidate(message->target);
  TextRecord* r = TextOf(message->data);
  if (r->block != nullptr) DisposeHandle(r->block);
  r->block = nullptr;
  ViewItemRecomputeAndInval(message->target);
  return kOMDone;
}

static OMStatus SetFromChars(ObjectID item, Handle data, const char* text, SInt32 length) {
  TextRecord* r = TextOf(data);
  if (r == nullptr) return nilHandleErr;
  // Text the user has edited is kept, and the caller still gets success because there is nothing
  // for it to do.
  if ((r->shape.item.flags & kItemMadeByUser) != 0) return kOMDone;
  // Equal text returns early, which avoids a needless change and keeps mixed styles that the
  // rebuild below would flatten into one.
  if (r->block != nullptr && TextBlockEquals(r->block, length, text)) return kOMDone;
  const OMStatus status = OMImChanging(item, kChangeKindEdit);
  if (status != kOMDone) return status;
  r = TextOf(data);
  SInt16 font = 0, size = 0, just = 0;
  UInt8 face = 0;
  RGBColor color{0, 0, 0};
  // The new text takes the first style of the old block, or the view's current style if there was
  // none. With neither a block nor a view, the zeros and black set above remain.
  if (r->block != nullptr) {
    ViewItemInvalidate(item);
    r = TextOf(data);
    TextBlockFirstStyle(r->block, &font, &size, &face, &color, &just);
    DisposeHandle(r->block);
    // The item has no text until the new block is made; null here avoids a stale handle if that
    // fails.
    r->block = nullptr;
  } else if (ViewRecord* view = ViewOf(*r)) {
    font = view->textFont;
    size = view->textSize;
    face = view->textFace;
    color = view->textColor;
    just = view->textJustification;
  }
  Handle block = TextBlockFromText(text, length, font, size, face, &color, just);
  if (block == nullptr) return memFullErr;
  r = TextOf(data);
  r->block = block;
  const UInt8* b = reinterpret_cast<const UInt8*>(*block);
  Rect& bounds = r->shape.item.bounds;
  // Width and height come from the new block's header, and the top-left corner stays where it was.
  bounds.right = SInt16(bounds.left + nble::GetI16(b + kTBWidth));
  bounds.bottom = SInt16(bounds.top + nble::GetI16(b + kTBHeight));
  r->shape.item.extentValid = 0;
  ViewItemRecomputeAndInval(item);
  return kOMDone;
}

/* ---- Style ---- */

OMStatus GetStyle(ItemStyleMessage& m) {
  TextRecord* r = TextOf(m.header.data);
  if (r == nullptr || m.style == nullptr) return nilHandleErr;
  ItemStyleAttributes& a = *m.style;
  a.present = a.allHave = a.someHave = kTextStyleBits;
  a.rotateBy = 0;
  a.rotation = r->shape.item.rotatedBy;
  TEHandle te = r->edit;
  bool temporary = false;
  if (te == nullptr) {
    // Text is laid out upright, so rotated bounds are turned back before they serve as the layout
    // rectangle.
    te = LoadedRecord(r->block, TextUnrotateRect(&r->shape.item.bounds, r->shape.item.rotatedBy));
    if (te == nullptr) return kOMDone;
    // TEContinuousStyle looks at the selection. A temporary record selects all its text, while a
    // live one answers for what the user has selected.
    TESetSelect(0, 32000, te);
    temporary = true;
  }
  // The mode goes in as the attributes asked for and comes back with those that are uniform over
  // the selection.
  SInt16 mode = doFont | doFace | doSize | doColor;
  TextStyle style{};
  TEContinuousStyle(&mode, &style, te);
  // The low four bits are replaced by the uniform attributes. If just the size varies, mode
  // returns as 0x0B and the size bit (0x04) drops out of present.
  a.present = UInt16((a.present & ~0x000F) | (mode & 0x000F));
  a.font = style.tsFont;
  a.face = style.tsFace;
  a.size = style.tsSize;
  a.color = style.tsColor;
  a.justification = (*te)->just;
  if (temporary) TEDispose(te);
  return kOMDone;
}

OMStatus SetStyle(ItemStyleMessage& m) {
  const ObjectID item = m.header.target;
  TextRecord* r = TextOf(m.header.data);
  if (r == nullptr || m.style == nullptr) return nilHandleErr;
  const ItemStyleAttributes a = *m.style;
  ViewItemInvalidate(item);
  // Without a text attribute to set, or when the change is refused, the item is redrawn unchanged
  // and the call still reports success.
  if ((a.present & kTextStyleBits) == 0 || OMImChanging(item, kChangeKindEdit) != kOMDone) {
    ViewItemRecomputeAndInval(item);
    return kOMDone;
  }
  r = TextOf(m.header.data);
  Rect& bounds = r->shape.item.bounds;
  // Taken before any turn, as the later steps overwrite the bounds; it places rotated text of
  // mixed styles further down.
  const Point centre = {SInt16((bounds.top + bounds.bottom) / 2), SInt16((bounds.left + bounds.right) / 2)};
  // Rotation requests are ignored while the text is being edited.
  if (r->edit == nullptr) {
    if ((a.present & kStyleRotateBy) != 0) {
      RotateRectQuarterTurn(&bounds, a.rotateBy);
      r->shape.item.rotatedBy = NormalizeDegrees(SInt16(r->shape.item.rotatedBy + a.rotateBy));
    }
    if ((a.present & kStyleRotation) != 0) {
      // An absolute angle starts from the upright shape, which is turned only for 90 or 270.
      // Turning the present bounds directly would add the new angle to the old one.
      bounds = TextUnrotateRect(&bounds, r->shape.item.rotatedBy);
      const SInt16 to = NormalizeDegrees(a.rotation);
      if (to == 90 || to == 270) RotateRectQuarterTurn(&bounds, 90);
      r->shape.item.rotatedBy = to;
    }
  }
  const SInt16 rotation = r->shape.item.rotatedBy;
  TextBlockLayout layout{};
  const bool oneStyle = r->edit == nullptr && r->block != nullptr && TextBlockCheck(r->block, &layout) == noErr &&
                        layout.styles == 1;
  TEHandle te = r->edit;
  const bool editing = te != nullptr;
  const Rect upright = TextUnrotateRect(&bounds, rotation);
  if (!editing) te = LoadedRecord(r->block, upright);
  if (te != nullptr) {
    // Styles apply to the whole text, even during editing, so this replaces the user's selection.
    TESetSelect(0, 32000, te);
    if ((a.present & 0x10) != 0) TESetAlignment(a.justification, te);
    SInt16 mode = SInt16(a.present & 0x0F);
    // With doToggle, a face already present across the whole text is removed and otherwise added.
    // Face 0 has nothing to toggle, so it is set outright in a separate call.
    if ((a.present & 0x02) != 0 && a.face != 0) mode |= doToggle;
    TextStyle style{a.font, a.face, 0, a.size, a.color};
    if ((a.present & 0x02) != 0 && a.face == 0) TESetStyle(doFace, &style, editing, te);
    if ((a.present & 0x0F) != 0) TESetStyle(mode, &style, editing, te);
    r = TextOf(m.header.data);
    if (editing) {
      // A copy, because the refit changes destRect and still needs the former rectangle.
      const Rect old = (*te)->destRect;
      Inval(*r, Grown(old, 4));
      TextEditRefit(ViewOf(*r), te, &old, (r->shape.item.flags & kItemWrapsText) != 0);
      TextOf(m.header.data)->shape.item.bounds = Grown((*te)->destRect, 4);
    } else {
      // Wrapping text keeps its present width and changes only in height; 0 asks for the natural
      // width instead.
      const Fixed fixed = (r->shape.item.flags & kItemWrapsText) != 0 ? Long2Fix(upright.right - upright.left) : 0;
      Rect natural = TextNaturalRect(nullptr, te, fixed);
      // Text that measures no height keeps the old height, so the box does not collapse.
      if (natural.bottom == natural.top) natural.bottom = SInt16(natural.top + (upright.bottom - upright.top));
      (*te)->destRect = natural;
      (*te)->viewRect = natural;
      const Point anchor = TextRotationAnchor(&bounds, rotation);
      Rect turned = natural;
      if (rotation == 90 || rotation == 270) RotateRectQuarterTurn(&turned, 90);
      // Text that is upright or has a single style stays at its anchor, while rotated text of
      // mixed styles is centred on the old middle. With the old centre at 100 and the new box from
      // 60 to 100, the shift is 100 - 80 = 20.
      if (oneStyle || rotation == 0) {
        TextPlaceAtAnchor(&turned, rotation, anchor);
      } else {
        OffsetRect(&turned, SInt16(centre.h - (turned.left + turned.right) / 2),
                   SInt16(centre.v - (turned.top + turned.bottom) / 2));
      }
      Handle block = NewHandle(0);
      // The old block is disposed only once the new one is complete, so a failure here leaves the
      // item's text as it was.
      if (block != nullptr && TextBlockFromTE(te, block) == noErr) {
        r = TextOf(m.header.data);
        if (r->block != nullptr) DisposeHandle(r->block);
        r->block = block;
        r->shape.item.bounds = turned;
      } else if (block != nullptr) {
        DisposeHandle(block);
      }
      TEDispose(te);
    }
  } else if (!editing && r->block == nullptr) {
    // With no text to align, the justification goes to the view, where UseViewStyle picks it up
    // for an empty record.
    ViewRecord* view = ViewOf(*r);
    if (view != nullptr && (a.present & 0x10) != 0) view->textJustification = a.justification;
  }
  r = TextOf(m.header.data);
  r->shape.item.extentValid = 0;
  ViewItemRecomputeAndInval(item);
  return kOMDone;
}

/* ---- Geometry and drawing ---- */

static OMStatus ComputeExtent(OMMessage* message) {
  TextRecord* r = TextOf(message->data);
  if (r == nullptr) return nilHandleErr;
  // During editing the edit record's rectangle is the real one, and the bounds follow it.
  if (r->edit != nullptr) r->shape.item.bounds = (*r->edit)->destRect;
  FinishExtent(r);
  return kOMDone;
}

static OMStatus Invalidate(OMMessage* message) {
  TextRecord* r = TextOf(message->data);
  if (r == nullptr) return nilHandleErr;
  if (r->edit != nullptr) {
    Inval(*r, Grown((*r->edit)->destRect, 4));
    return kOMDone;
  }
  // The extent is computed on demand, by a message to the item and not a direct call. The record
  // is fetched again because the handler may have moved it.
  if (!r->shape.item.extentValid) OMSendSimpleMsg(message->target, kItemComputeExtent);
  r = TextOf(message->data);
  Inval(*r, r->shape.item.extent);
  return kOMDone;
}

OMStatus Draw(OMMessage* message) {
  TextRecord* r = TextOf(message->data);
  if (r == nullptr) return nilHandleErr;
  if (r->edit != nullptr) {
    TextEditDrawFrameAndText(*r);
    return kOMDone;
  }
  if (r->block == nullptr) return kOMDone;
  // Works on a copy, since the drawing calls below take the address of the bounds and the record's
  // handle may move while they run.
  const TextRecord t = *r;
  // The clip is saved here and put back at the end. If no region can be allocated, the text is
  // still drawn but the clip is not restored.
  RgnHandle clip = NewRgn();
  if (clip != nullptr) GetClip(clip);
  if (ViewRecord* view = ViewOf(t)) RGBBackColor(&view->background);
  HLock(t.block);
  if (t.shape.item.rotatedBy == 0) {
    TextBlockLayout l{};
    TextBlockCheck(t.block, &l);
    // This call and the PicComment after the drawing bracket the upright text and must stay
    // paired; the rotated branch has no such bracket.
    TextBeginComment(0, OnScreenJustification(l.justification));
    TextBlockDrawUpright(t.block, &t.shape.item.bounds);
    PicComment(151, 0, nullptr);
  } else {
    TextBlockDrawRotated(t.block, &t.shape.item.bounds, t.shape.item.rotatedBy);
  }
  HUnlock(t.block);
  if (clip != nullptr) {
    SetClip(clip);
    DisposeRgn(clip);
  }
  return kOMDone;
}

static OMStatus ShowHandles(ItemByteMessage& m) {
  TextRecord* r = TextOf(m.header.data);
  // Ordinary handles come from the inherited method. While editing, the message switches the
  // selection highlight or caret on and off instead.
  if (r == nullptr || r->edit == nullptr) return OMInheritMessage(&m.header);
  if (m.value) {
    TEActivate(r->edit);
  } else {
    TEDeactivate(r->edit);
  }
  return kOMDone;
}

/* Re-lays the text out at the width of its bounds. */
static void RelayoutToBounds(Handle data) {
  TextRecord* r = TextOf(data);
  const SInt16 rotation = r->shape.item.rotatedBy;
  const Rect upright = TextUnrotateRect(&r->shape.item.bounds, rotation);
  TEHandle te = LoadedRecord(r->block, upright);
  // If the block cannot be loaded, both text and bounds stay as they are.
  if (te == nullptr) return;
  TECalText(te);
  Handle block = NewHandle(0);
  // The width is held at that of the upright bounds, so only the height follows the new line
  // breaks.
  const Rect natural = TextNaturalRect(nullptr, te, Long2Fix(upright.right - upright.left));
  if (block != nullptr && TextBlockFromTE(te, block) == noErr) {
    r = TextOf(data);
    if (r->block != nullptr) DisposeHandle(r->block);
    r->block = block;
    Rect turned = natural;
    if (rotation == 90 || rotation == 270) RotateRectQuarterTurn(&turned, 90);
    // The anchor comes from the old bounds, so it must be worked out before the next line
    // overwrites them.
    TextPlaceAtAnchor(&turned, rotation, TextRotationAnchor(&r->shape.item.bounds, rotation));
    r->shape.item.bounds = turned;
  } else if (block != nullptr) {
    DisposeHandle(block);
  }
  TEDispose(te);
}

static OMStatus ApplyMapping(ItemMappingMessage& m) {
  const ItemMapping mapping = m.mapping;
  // Kind 0 shifts the bounds and kind 4 replaces them; other kinds are declined.
  if (mapping.kind != 0 && mapping.kind != 4) return kOMNotHandled;
  TextRecord* r = TextOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const Rect old = r->shape.item.bounds;
  Rect mapped = MappingMapRect(&mapping, &old);
  // A mapping that leaves the rectangle alone records no change and does not set m.changed.
  if (EqualRect(&mapped, &old)) return kOMDone;
  const ObjectID item = m.header.target;
  // Kind 4 may rewrite the block, so it is announced as an edit. Kind 0, or a refused edit, falls
  // back to a move change, and if that is refused too the item stays as it was.
  const bool announced = mapping.kind == 4 && OMImChanging(item, kChangeKindEdit) == kOMDone;
  if (!announced && EmitViewItemMoveChange(item) != kOMDone) return kOMDone;
  ViewItemInvalidate(item);
  r = TextOf(m.header.data);
  if (mapping.kind == 0) {
    // Only the offset is used and the size is kept: left going from 10 to 25 moves the box by 15.
    OffsetRect(&r->shape.item.bounds, SInt16(mapped.left - old.left), SInt16(mapped.top - old.top));
  } else {
    // Mapping can swap opposite corners; building the rectangle from two points puts its sides
    // back in order.
    mapped = RectFromPointPair(Point{mapped.top, mapped.left}, Point{mapped.bottom, mapped.right});
    r->shape.item.bounds = mapped;
    // A pure move skips the new layout. Once the size has changed, the wrap flag makes later style
    // changes keep the width chosen here.
    if (mapped.right - mapped.left != old.right - old.left || mapped.bottom - mapped.top != old.bottom - old.top) {
      RelayoutToBounds(m.header.data);
      TextOf(m.header.data)->shape.item.flags |= kItemWrapsText;
    }
  }
  TextOf(m.header.data)->shape.item.extentValid = 0;
  ViewItemRecomputeAndInval(item);
  m.changed = 1;
  return kOMDone;
}

static OMStatus Track(ItemClickMessage& m) {
  const OMStatus status = OMInheritMessage(&m.header);
  // Set after the inherited tracking has succeeded, so that drags and resizes both reach the kind
  // 4 branch of ApplyMapping.
  if (status == kOMDone) m.mapping.kind = 4;
  return status;
}

OMStatus Export(ItemExportTextMessage& m) {
  TextRecord* r = TextOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  std::string bytes;
  try {
    // Exports the stored block, not the text in an open edit record. Running out of memory in the
    // string becomes a status, so the exception does not leave through the extern "C" entry point.
    const OSErr made = TextExportBytes(r->block, &bytes);
    if (made != noErr) return made;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  // Empty text counts as success and writes nothing to the stream.
  if (bytes.empty()) return kOMDone;
  return DataStreamWrite(m.stream, bytes.data(), UInt32(bytes.size()));
}

OMStatus AnswerByte(ItemByteMessage& m, bool value) {
  m.value = value ? 1 : 0;
  return kOMDone;
}

}  // namespace nbtextitem

using namespace nbtextitem;

// The record may be null here, so the cases that use r directly test it first. Messages without a
// case go to the inherited class.
extern "C" OMStatus TText(OMMessage* message) {
  TextRecord* r = TextOf(message->data);
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return CreateOrInitialise(message, sizeof(TextRecord), ClearText);
    case kOMClone: return Clone(OMArgs<OMCloneMessage>(message));
    case kOMDispose: return Dispose(message);
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(message));
    case kOMValidate: return Validate(OMArgs<OMValidateMessage>(message));
    case kItemCreateByDrag: return CreateWithTool(OMArgs<ItemPointMessage>(message));
    case kItemSetContent:
    case kItemSetText: return TakeBlock(OMArgs<ItemHandleMessage>(message));
    case kItemAppendText: return AppendBlock(OMArgs<ItemHandleMessage>(message));
    case kItemDisposeText: return DisposeText(message);
    // Asks about the open edit record, not the stored block, unlike the text queries below.
    case kItemEditHasText: return AnswerByte(OMArgs<ItemByteMessage>(message), r != nullptr && !EditEmpty(r->edit));
    case kItemGetTextBlock: {
      auto& m = OMArgs<ItemHandleMessage>(message);
      // Hands out the item's own handle, not a copy, so the receiver must not dispose it.
      m.handle = r == nullptr ? nullptr : r->block;
      return kOMDone;
    }
    case kItemTextEquals: {
      auto& m = OMArgs<ItemTextEqualsMessage>(message);
      m.equal = r != nullptr && r->block != nullptr && TextBlockEquals(r->block, m.length, m.text);
      return kOMDone;
    }
    case kItemAcceptsText: OMArgs<ItemPointMessage>(message).value = 1; return kOMDone;
    case kItemIsEditingText:
    case kItemUpdateEditMenu:
    case kItemSelectAllText: {
      // The three messages share one answer, whether an edit is open; select-all also acts on the
      // edit record.
      const bool editing = r != nullptr && r->edit != nullptr;
      if (editing && message->code == kItemSelectAllText) TESetSelect(0, 32767, r->edit);
      return AnswerByte(OMArgs<ItemByteMessage>(message), editing);
    }
    // Answers yes for the class as such, even when the item has no block.
    case kItemHasText: return AnswerByte(OMArgs<ItemByteMessage>(message), true);
    case kItemGetStyle: return GetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemSetStyle: return SetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemDraw: return Draw(message);
    case kItemInvalidate: return Invalidate(message);
    case kItemDrawHandles: return ShowHandles(OMArgs<ItemByteMessage>(message));
    case kItemMapByUser:
    case kItemMapByContainer:
    case kItemMapByUndo: return ApplyMapping(OMArgs<ItemMappingMessage>(message));
    case kItemIdle:
      if (r != nullptr && r->edit != nullptr) TEIdle(r->edit);
      return kOMDone;
    case kItemTextToolClick: return Click(OMArgs<ItemTextClickMessage>(message));
    case kItemKey: return Key(OMArgs<ItemKeyMessage>(message));
    case kItemBeginEditing: return BeginEditing(OMArgs<ItemTextClickMessage>(message));
    case kItemEndEditing: return EndEditing(message);
    case kItemClear:
    case kItemCut:
    case kItemCopy:
    case kItemPaste: return EditCommand(OMArgs<ItemWordMessage>(message));
    case kItemExportText: return Export(OMArgs<ItemExportTextMessage>(message));
    case kItemComputeExtent: return ComputeExtent(message);
    case kItemDrag:
    case kItemResize: return Track(OMArgs<ItemClickMessage>(message));
    case kItemTakeTextString: {
      auto& m = OMArgs<ItemTextStringMessage>(message);
      if (m.text == nullptr) return paramErr;
      // A Pascal string: byte 0 is the length and the characters start at byte 1, so 5 followed by
      // "Hello" passes five characters.
      return SetFromChars(message->target, message->data, reinterpret_cast<const char*>(m.text + 1), m.text[0]);
    }
    case kItemTakeTextChars: {
      auto& m = OMArgs<ItemTextCharsMessage>(message);
      // A null pointer is accepted when the length is not positive, and then stands for empty
      // text.
      if (m.text == nullptr && m.length > 0) return paramErr;
      // The length is forced into range: -3 becomes 0, and longer text is cut at
      // kTextBlockMaxLength.
      return SetFromChars(message->target, message->data, m.text, std::clamp<SInt32>(m.length, 0, kTextBlockMaxLength));
    }
    default: return OMInheritMessage(message);
  }
}
