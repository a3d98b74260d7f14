/*
** The innard's stored block: 42 bytes after the item's own block, in the
** little-endian order of every document record. Offsets: tag 0, display 4,
** analysis 8, analysis display 12, parameters 16, index table 20 (stored
** ids, 0 for none), item type 24, item number 26, request value 28,
** request flag 32, then nine zero bytes. Documents written by earlier runs
** rely on this layout.
**
** The reader takes the whole block before it changes a field, so a short
** stream or a wrong tag leaves the record as the item's reader left it; a
** record the reader allocated itself goes again when any step fails.
*/
#include "graph/innard_internal.h"
#include "platform/little_endian.h"

namespace nbinnard {

/* "No object" is stored as 0 without asking the document. */
OMStatus StoredId(ObjectID self, ObjectID stream, ObjectID object, UInt32* stored) {
  *stored = 0;
  return object == 0 ? kOMDone : FlattenObjectId(ReferenceContext(self, stream), self, object, stored);
}

ObjectID LiveId(ObjectID self, ObjectID stream, UInt32 stored) {
  return stored == 0 ? 0 : UnflattenObjectId(ReferenceContext(self, stream), &stored);
}

UInt32 StoredIdOrNone(ObjectID self, ObjectID stream, ObjectID object) {
  UInt32 stored = 0;
  return StoredId(self, stream, object, &stored) == kOMDone ? stored : 0;
}

OMStatus FlattenInnard(FlattenMessage& m) {
  const ObjectID self = m.header.target;
  if (InnardOf(m.header.data) == nullptr) return nilHandleErr;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  const InnardRecord* r = InnardOf(OMGetObjectData(self));
  if (r == nullptr) return nilHandleErr;
  const InnardRecord copy = *r;
  const ObjectID references[5] = {copy.display, copy.analysis, copy.analysisDisplay, copy.parameters,
                                  copy.indexTable};
  UInt8 block[kInnardBlockSize] = {};
  nble::PutU32(block, kInnardBlockTag);
  for (int i = 0; i < 5 && status == kOMDone; ++i) {
    UInt32 stored = 0;
    status = StoredId(self, m.stream, references[i], &stored);
    nble::PutU32(block + 4 + 4 * i, stored);
  }
  if (status != kOMDone) return status;
  nble::PutI16(block + 24, copy.itemType);
  nble::PutI16(block + 26, copy.itemNumber);
  nble::PutU32(block + 28, copy.requestValue);
  block[32] = copy.requestFlag;
  return DataStreamWrite(m.stream, block, kInnardBlockSize);
}

OMStatus UnflattenInnard(UnflattenMessage& m) {
  const ObjectID self = m.header.target;
  bool made = false;
  if (m.data == nullptr) {
    m.data = NewHandleClear(Size(sizeof(InnardRecord)));
    if (m.data == nullptr) return memFullErr;
    made = true;
  } else if (InnardOf(m.data) == nullptr) {
    return nilHandleErr;
  }
  OMStatus status = OMInheritMessage(&m.header);
  UInt8 block[kInnardBlockSize];
  if (status == kOMDone) {
    UInt32 got = 0;
    status = DataStreamReadCount(m.stream, block, kInnardBlockSize, &got);
    if (status == kOMDone && got != kInnardBlockSize) status = eofErr;
  }
  if (status == kOMDone && nble::GetU32(block) != kInnardBlockTag) status = kOMWrongRecordVersion;
  if (status == kOMDone) {
    const ObjectID display = LiveId(self, m.stream, nble::GetU32(block + 4));
    const ObjectID analysis = LiveId(self, m.stream, nble::GetU32(block + 8));
    const ObjectID analysisDisplay = LiveId(self, m.stream, nble::GetU32(block + 12));
    const ObjectID parameters = LiveId(self, m.stream, nble::GetU32(block + 16));
    const ObjectID indexTable = LiveId(self, m.stream, nble::GetU32(block + 20));
    InnardRecord* r = InnardOf(m.data);
    r->display = display;
    r->analysis = analysis;
    r->analysisDisplay = analysisDisplay;
    r->parameters = parameters;
    r->indexTable = indexTable;
    r->itemType = nble::GetI16(block + 24);
    r->itemNumber = nble::GetI16(block + 26);
    r->requestValue = nble::GetU32(block + 28);
    r->requestFlag = block[32];
  }
  if (status != kOMDone && made) {
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

OMStatus ValidateInnard(OMValidateMessage& m) {
  if (OMInheritMessage(&m.header) != kOMDone) return kOMNotHandled;
  const InnardRecord* r = InnardOf(OMGetObjectData(m.header.target));
  if (m.valid == 0 || r == nullptr) return kOMDone;
  const bool valid = OMValidOrNoObject(r->display) && OMValidOrNoObject(r->analysis) &&
                     OMValidOrNoObject(r->analysisDisplay) && OMValidOrNoObject(r->parameters) &&
                     OMValidOrNoObject(r->indexTable);
  if (!valid) m.valid = 0;
  return kOMDone;
}

/* The item's own references (view, owner) are resolved by the parent, so
   a read innard knows its view again. */
OMStatus ResolveInnard(OMMessage* message) {
  const ObjectID self = message->target;
  InnardRecord* r = InnardOf(message->data);
  if (r != nullptr) {
    ObjectID fields[5] = {r->display, r->analysis, r->analysisDisplay, r->parameters, r->indexTable};
    for (ObjectID& f : fields) f = SimpleResolution(f);
    r = InnardOf(OMGetObjectData(self));
    if (r != nullptr) {
      r->display = fields[0];
      r->analysis = fields[1];
      r->analysisDisplay = fields[2];
      r->parameters = fields[3];
      r->indexTable = fields[4];
    }
  }
  return OMInheritMessage(message);
}

}  // namespace nbinnard
