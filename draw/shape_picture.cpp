/*
** TPicture (class 89) shows a QuickDraw picture scaled into its bounds;
** TPictureTextHolder (class 93) also carries a text, so that a view
** exported as text still holds what the picture showed. Neither has a pen
** or fill of its own. Each record owns its picture and text: they go with
** the item and are copied by clone, so a clone never shares them.
**
** A stored picture shorter than its own header (size word and frame) is
** refused: drawing it or taking its natural size would read past it.
*/
#include "draw/draw_classes.h"
#include "draw/shape_internal.h"
#include "om_changes.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/qd_records.h"
#include "window_transactions.h"

namespace {

using namespace nbshape;

constexpr SInt16 kNaturalSizeName = 12;
// Two bytes of size word and eight of frame make 10, so a stored picture of 9 bytes is refused and
// one of 10 is accepted.
constexpr Size kPictureHeaderSize = 10;

// Callers test the result for null, and they fetch it again after calls such as OMImChanging
// rather than keep a pointer into a record that may have moved.
PictureRecord* PictureOf(Handle h) { return nbdraw::RecordAs<PictureRecord>(h); }
PictureTextRecord* TextHolderOf(Handle h) { return nbdraw::RecordAs<PictureTextRecord>(h); }

// CreateOrInitialise gets this as the step that sets up the class's own field. A null picture is
// what disposing, drawing and replacing test for before they touch the handle.
void NoPicture(Handle data) { PictureOf(data)->picture = nullptr; }
void NoText(Handle data) { TextHolderOf(data)->text = nullptr; }

// A null result has two meanings, and `failed` tells them apart: with nothing to copy it stays
// false, and when HandToHand fails it becomes true. On success HandToHand has replaced the local
// `copy` with the new handle, so the source is left alone.
Handle CopyOfHandle(Handle h, bool* failed) {
  *failed = false;
  if (h == nullptr) return nullptr;
  Handle copy = h;
  if (HandToHand(&copy) != noErr) {
    *failed = true;
    return nullptr;
  }
  return copy;
}

/* ---- Pictures ---- */

OMStatus PictureClone(OMCloneMessage& m) {
  // Works in two ways. With no newData it copies the record itself; when a derived class such as
  // the text holder has already made its larger record, it only fills in the picture. `made`
  // remembers which, because only a record made here may be disposed of here.
  PictureRecord* source = PictureOf(m.header.data);
  if (source == nullptr) return nilHandleErr;
  bool made = false;
  if (m.newData == nullptr) {
    Handle copy = m.header.data;
    if (HandToHand(&copy) != noErr) return kOMNotHandled;
    m.newData = copy;
    made = true;
  }
  bool failed = false;
  Handle picture = CopyOfHandle(reinterpret_cast<Handle>(PictureOf(m.header.data)->picture), &failed);
  // The byte copy still holds the source's picture handle, so it is overwritten even when copying
  // failed. The null stored then keeps a later cleanup of the new record from killing the source's
  // picture.
  PictureOf(m.newData)->picture = reinterpret_cast<PicHandle>(picture);
  if (failed) {
    if (made) {
      DisposeHandle(m.newData);
      m.newData = nullptr;
    }
    return kOMNotHandled;
  }
  OMStatus status = OMInheritMessage(&m.header);
  // When the record came from a derived class, the copied picture stays in it after a failure and
  // the derived clone must release both; TextClone does so.
  if (status != kOMDone && made) {
    if (picture != nullptr) DisposeHandle(picture);
    DisposeHandle(m.newData);
    m.newData = nullptr;
  }
  return status;
}

OMStatus PictureDispose(OMMessage* message) {
  // The picture goes before the inherited dispose, while the record can still be read. Clearing
  // the field keeps a repeated dispose from killing the same picture twice.
  if (PictureRecord* r = PictureOf(message->data)) {
    if (r->picture != nullptr) KillPicture(r->picture);
    r->picture = nullptr;
  }
  return OMInheritMessage(message);
}

OMStatus PictureFlatten(FlattenMessage& m) {
  PictureRecord* r = PictureOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  // The handle and the stream are taken out first, so the callback needs neither the message nor a
  // pointer into the record. The empty filler adds no fields to the block; the picture is all this
  // class stores.
  const Handle picture = reinterpret_cast<Handle>(r->picture);
  const ObjectID stream = m.stream;
  return WriteBlock(m, kPictureBlockSize, [](UInt8*) {}, [&] { return WriteHandleToStream(stream, picture); });
}

/* A stored handle after its block; pictures must hold their header. */
OMStatus ReadOwnedHandle(ObjectID stream, Size smallest, Handle* out) {
  OMStatus status = ReadHandleFromStream(stream, out);
  if (status != kOMDone) return status;
  // A null handle passes, since an item may have no picture or text. One that is too short is
  // freed here and `out` is cleared, so the caller has nothing to release on an error.
  if (*out != nullptr && GetHandleSize(*out) < smallest) {
    DisposeHandle(*out);
    *out = nullptr;
    return kOMTableDamaged;
  }
  return kOMDone;
}

OMStatus PictureUnflatten(UnflattenMessage& m) {
  const ObjectID stream = m.stream;
  return ReadBlock(m, sizeof(PictureRecord), kPictureBlockSize, [stream](Handle data, const UInt8*) {
    Handle picture = nullptr;
    // The new picture is read completely before the record is touched, so a failed or refused read
    // leaves the old picture in place. The record pointer is fetched only after that read.
    OMStatus status = ReadOwnedHandle(stream, kPictureHeaderSize, &picture);
    if (status != kOMDone) return status;
    PictureRecord* r = PictureOf(data);
    if (r->picture != nullptr) KillPicture(r->picture);
    r->picture = reinterpret_cast<PicHandle>(picture);
    return kOMDone;
  });
}

/* The picture's frame size from the bounds' top-left corner. */
void PictureFitToFrame(ObjectID item, Handle data) {
  PictureRecord* r = PictureOf(data);
  if (r == nullptr || r->picture == nullptr) return;
  const Rect frame = (*r->picture)->picFrame;
  const Rect b = r->shape.item.bounds;
  // Only the frame's height and width count, not its position. With bounds starting at top 20,
  // left 30 and a frame of 5, 5, 105, 205, the result is 20, 30, 120, 230.
  const Rect natural{b.top, b.left, SInt16(b.top + (frame.bottom - frame.top)),
                     SInt16(b.left + (frame.right - frame.left))};
  // When the size already fits, no change is announced; when the change is refused, the bounds
  // stay. Either way the item is still recomputed and invalidated below, because the picture
  // itself may be a new one.
  if (!EqualRect(&natural, &b) && OMImChanging(item, kChangeKindEdit) == kOMDone) {
    r = PictureOf(data);
    r->shape.item.bounds = natural;
    // The stored extent belonged to the old bounds, so it is marked stale before RecomputeAndInval
    // runs.
    r->shape.item.extentValid = 0;
  }
  RecomputeAndInval(item);
}

OMStatus SetPicture(ItemHandleMessage& m) {
  if (PictureOf(m.header.data) == nullptr) return nilHandleErr;
  // Permission is asked before anything is released, so a refusal leaves the old picture in the
  // record and the passed handle untaken. Once accepted, the record owns the handle itself, not a
  // copy.
  OMStatus status = OMImChanging(m.header.target, kChangeKindEdit);
  if (status != kOMDone) return status;
  PictureRecord* r = PictureOf(m.header.data);
  if (r->picture != nullptr) KillPicture(r->picture);
  r->picture = reinterpret_cast<PicHandle>(m.handle);
  PictureFitToFrame(m.header.target, m.header.data);
  return kOMDone;
}

// Answers with the record's own handle, not a copy, so whoever asked must not dispose of it.
OMStatus AnswerHandle(ItemHandleMessage& m, Handle h) {
  m.handle = h;
  return kOMDone;
}

OMStatus AnswerTrue(ItemByteMessage& m) {
  m.value = 1;
  return kOMDone;
}

OMStatus DrawThePicture(OMMessage* message) {
  PictureRecord* r = PictureOf(message->data);
  if (r == nullptr) return nilHandleErr;
  if (r->picture != nullptr) {
    // DrawPicture can move memory, so it gets a local copy of the bounds instead of a pointer into
    // the relocatable record.
    const Rect b = r->shape.item.bounds;
    DrawPicture(r->picture, &b);
  }
  return kOMDone;
}

OMStatus RestoreNaturalSize(OMMessage* message) {
  PictureRecord* r = PictureOf(message->data);
  if (r == nullptr) return nilHandleErr;
  const ObjectID view = r->shape.item.view;
  OMStatus status = OMImChanging(message->target, kChangeKindEdit);
  if (status != kOMDone) return status;
  // The transaction begins only after the change is allowed, so a refusal leaves none open. If it
  // cannot begin, the resize still goes ahead, and the end call is skipped.
  const bool transaction = BeginNamedWindowTransaction(view, kNaturalSizeName) == noErr;
  // The old area is invalidated while the bounds still describe it; a picture that shrinks would
  // otherwise leave its former edge on the screen. PictureFitToFrame then invalidates the new
  // area.
  OMSendSimpleMsg(message->target, kItemInvalidate);
  PictureFitToFrame(message->target, message->data);
  if (transaction) EndWindowTransaction(view);
  return kOMDone;
}

/* ---- Picture text holders ---- */

OMStatus TextClone(OMCloneMessage& m) {
  if (TextHolderOf(m.header.data) == nullptr) return nilHandleErr;
  // The whole text holder is copied here, with its text, and then passed up in newData, where
  // PictureClone adds its own copy of the picture.
  Handle copy = m.header.data;
  if (HandToHand(&copy) != noErr) return kOMNotHandled;
  bool failed = false;
  Handle text = CopyOfHandle(TextHolderOf(m.header.data)->text, &failed);
  TextHolderOf(copy)->text = text;
  // Until PictureClone fills it, the copy must not name the source's picture, or the cleanup below
  // would kill a picture the source still owns.
  TextHolderOf(copy)->picture.picture = nullptr;
  if (failed) {
    DisposeHandle(copy);
    return kOMNotHandled;
  }
  m.newData = copy;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) {
    if (text != nullptr) DisposeHandle(text);
    // The inherited clone may have failed before or after the picture was copied, so both the
    // record and its picture are tested before they are released.
    if (m.newData != nullptr) {
      if (PicHandle picture = TextHolderOf(m.newData)->picture.picture) KillPicture(picture);
      DisposeHandle(m.newData);
    }
    m.newData = nullptr;
  }
  return status;
}

OMStatus TextDispose(OMMessage* message) {
  // Only the text is released here; the inherited dispose kills the picture.
  if (PictureTextRecord* r = TextHolderOf(message->data)) {
    if (r->text != nullptr) DisposeHandle(r->text);
    r->text = nullptr;
  }
  return OMInheritMessage(message);
}

OMStatus TextFlatten(FlattenMessage& m) {
  PictureTextRecord* r = TextHolderOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const Handle text = r->text;
  const ObjectID stream = m.stream;
  return WriteBlock(m, kPictureBlockSize, [](UInt8*) {}, [&] { return WriteHandleToStream(stream, text); });
}

OMStatus TextUnflatten(UnflattenMessage& m) {
  const ObjectID stream = m.stream;
  return ReadBlock(m, sizeof(PictureTextRecord), kPictureBlockSize, [stream](Handle data, const UInt8*) {
    Handle text = nullptr;
    // A smallest size of 0 sets no minimum length, so an empty text is accepted.
    OMStatus status = ReadOwnedHandle(stream, 0, &text);
    if (status != kOMDone) return status;
    PictureTextRecord* r = TextHolderOf(data);
    if (r->text != nullptr) DisposeHandle(r->text);
    r->text = text;
    return kOMDone;
  });
}

OMStatus SetText(ItemHandleMessage& m) {
  PictureTextRecord* r = TextHolderOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  // Setting the handle the record already holds must not free it, hence the comparison. A null
  // handle simply removes the text.
  if (r->text != nullptr && r->text != m.handle) DisposeHandle(r->text);
  r->text = m.handle;
  return kOMDone;
}

OMStatus ExportText(ItemExportTextMessage& m) {
  PictureTextRecord* r = TextHolderOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  if (r->text == nullptr || GetHandleSize(r->text) == 0) return kOMDone;
  // The stream gets a bare pointer into the text, so the handle is locked for the write in case
  // memory moves. A missing or empty text has already returned as done, with nothing written.
  HLock(r->text);
  OMStatus status = DataStreamWrite(m.stream, *r->text, UInt32(GetHandleSize(r->text)));
  HUnlock(r->text);
  return status;
}

}  // namespace

// The first group is answered as done without reaching the inherited class. That includes a style
// change, which has nothing to act on here, and creation by dragging.
extern "C" OMStatus TPicture(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMValidate:
    case kOMClassAcknowledge:
    case kItemCreateByDrag:
    case kItemSetStyle: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return CreateOrInitialise(message, sizeof(PictureRecord), NoPicture);
    case kOMClone: return PictureClone(OMArgs<OMCloneMessage>(message));
    case kOMDispose: return PictureDispose(message);
    case kOMFlatten: return PictureFlatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return PictureUnflatten(OMArgs<UnflattenMessage>(message));
    case kItemSetContent: return SetPicture(OMArgs<ItemHandleMessage>(message));
    case kItemGetPicture: {
      PictureRecord* r = PictureOf(message->data);
      return r == nullptr ? OMStatus(nilHandleErr) : AnswerHandle(OMArgs<ItemHandleMessage>(message), reinterpret_cast<Handle>(r->picture));
    }
    case kItemHasSettings: return AnswerTrue(OMArgs<ItemByteMessage>(message));
    case kItemGetStyle: return nbdraw::AnswerNoStyle(OMArgs<ItemStyleMessage>(message));
    case kItemDraw: return DrawThePicture(message);
    case kItemOptionsAgain: return RestoreNaturalSize(message);
    default: return OMInheritMessage(message);
  }
}

// Handles only what concerns the text; drawing, the picture and natural size fall through to the
// inherited class.
extern "C" OMStatus TPictureTextHolder(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMValidate:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return CreateOrInitialise(message, sizeof(PictureTextRecord), NoText);
    case kOMClone: return TextClone(OMArgs<OMCloneMessage>(message));
    case kOMDispose: return TextDispose(message);
    case kOMFlatten: return TextFlatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return TextUnflatten(OMArgs<UnflattenMessage>(message));
    case kItemSetText: return SetText(OMArgs<ItemHandleMessage>(message));
    case kItemGetText: {
      PictureTextRecord* r = TextHolderOf(message->data);
      return r == nullptr ? OMStatus(nilHandleErr) : AnswerHandle(OMArgs<ItemHandleMessage>(message), r->text);
    }
    case kItemHasText: return AnswerTrue(OMArgs<ItemByteMessage>(message));
    case kItemExportText: return ExportText(OMArgs<ItemExportTextMessage>(message));
    default: return OMInheritMessage(message);
  }
}
