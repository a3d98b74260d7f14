/*
** TMetafileTextHolder (class 142): a metafile item that also carries the
** text of what it pictures (a table's cells), so that a view exported as
** text still says what the table said. The text is characters without a
** length prefix; the record owns it, a clone gets its own copy.
**
** Stored after the metafile item's part: a 20-byte block (tag 0x00010001,
** 16 zero bytes), then the text as a stored handle.
*/
#include "draw/metafile_item_internal.h"
#include "draw/shape_internal.h"
#include "memory_wrappers.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"

namespace {

using namespace nbmetafile;

void NoText(Handle data) { MetafileTextOf(data)->text = nullptr; }

OMStatus Clone(OMCloneMessage& m) {
  MetafileTextRecord* r = MetafileTextOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  Handle text = nullptr;
  const OSErr err = NiceHandToHand(r->text, &text);
  if (err != noErr) return err;
  const OMStatus status = OMInheritMessage(&m.header);
  MetafileTextRecord* copy = status == kOMDone ? MetafileTextOf(m.newData) : nullptr;
  if (copy != nullptr) {
    copy->text = text;
  } else {
    if (text != nullptr) DisposeHandle(text);
  }
  return status;
}

OMStatus Dispose(OMMessage* message) {
  if (MetafileTextRecord* r = MetafileTextOf(message->data)) {
    if (r->text != nullptr) DisposeHandle(r->text);
    r->text = nullptr;
  }
  return OMInheritMessage(message);
}

OMStatus Flatten(FlattenMessage& m) {
  if (MetafileTextOf(m.header.data) == nullptr) return nilHandleErr;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  UInt8 block[kMetafileBlockBytes] = {};
  nble::PutU32(block, kMetafileTextBlockTag);
  status = DataStreamWrite(m.stream, block, sizeof block);
  if (status != kOMDone) return status;
  return WriteHandleToStream(m.stream, MetafileTextOf(m.header.data)->text);
}

OMStatus Unflatten(UnflattenMessage& m) {
  bool made = false;
  OMStatus status = UseOrMakeRecord(m, sizeof(MetafileTextRecord), &made);
  if (status != kOMDone) return status;
  status = OMInheritMessage(&m.header);
  UInt8 block[kMetafileBlockBytes];
  if (status == kOMDone) status = DataStreamRead(m.stream, block, sizeof block);
  if (status == kOMDone && nble::GetU32(block) != kMetafileTextBlockTag) status = kOMWrongRecordVersion;
  Handle text = nullptr;
  if (status == kOMDone) status = ReadHandleFromStream(m.stream, &text);
  if (status == kOMDone) {
    MetafileTextRecord* r = MetafileTextOf(m.data);
    if (r->text != nullptr) DisposeHandle(r->text);
    r->text = text;
  } else if (made) {
    /* The metafile part may have been read already: it goes with the
       record. */
    DeleteContent(MetafileOf(m.data));
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

OMStatus SetText(ItemHandleMessage& m) {
  MetafileTextRecord* r = MetafileTextOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  if (r->text != nullptr && r->text != m.handle) DisposeHandle(r->text);
  r->text = m.handle;
  return kOMDone;
}

OMStatus AnswerText(ItemHandleMessage& m) {
  MetafileTextRecord* r = MetafileTextOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  m.handle = r->text;
  return kOMDone;
}

OMStatus ExportText(ItemExportTextMessage& m) {
  MetafileTextRecord* r = MetafileTextOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  if (r->text == nullptr || GetHandleSize(r->text) == 0) return kOMDone;
  Handle text = r->text;
  HLock(text);
  const OMStatus status = DataStreamWrite(m.stream, *text, UInt32(GetHandleSize(text)));
  HUnlock(text);
  return status;
}

}  // namespace

extern "C" OMStatus TMetafileTextHolder(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMValidate:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return nbshape::CreateOrInitialise(message, sizeof(MetafileTextRecord), NoText);
    case kOMClone: return Clone(OMArgs<OMCloneMessage>(message));
    case kOMDispose: return Dispose(message);
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(message));
    case kItemSetText: return SetText(OMArgs<ItemHandleMessage>(message));
    case kItemGetText: return AnswerText(OMArgs<ItemHandleMessage>(message));
    case kItemHasText: return AnswerTrue(OMArgs<ItemByteMessage>(message));
    case kItemExportText: return ExportText(OMArgs<ItemExportTextMessage>(message));
    default: return OMInheritMessage(message);
  }
}
