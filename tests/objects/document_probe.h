/*
** A class for document file tests and the document reader's fuzz target:
** its objects store a value, a name and one reference, and read back
** exactly what they wrote.
*/
#ifndef NB_TESTS_OBJECTS_DOCUMENT_PROBE_H
#define NB_TESTS_OBJECTS_DOCUMENT_PROBE_H

#include <algorithm>
#include <cstring>

#include "om.h"
#include "om_flatten.h"
#include "om_documents.h"
#include "om_messages.h"
#include "string_store.h"
#include "platform/memory/memory.h"
#include "platform/types.h"

namespace omtest {

struct ProbeData {
  UInt32 value;
  UInt32 storedRef;
  ObjectID ref;
  UInt8 name[64];
};

/* The value whose block a probe refuses to read (0: none). */
inline UInt32& ProbeRefusedValue() {
  static UInt32 value = 0;
  return value;
}

/* The value whose block a probe fails to write (0: none), and how many
   times probes were told they were saved (439). */
inline UInt32& ProbeFailingWriteValue() {
  static UInt32 value = 0;
  return value;
}
inline int& ProbeSavedCount() {
  static int count = 0;
  return count;
}

inline ProbeData* ProbeOf(Handle h) { return reinterpret_cast<ProbeData*>(*h); }

inline OMStatus Probe(OMMessage* m) {
  constexpr UInt32 kVersion = 0x00010001;
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: OMArgs<OMCreateMessage>(m).data = NewHandleClear(sizeof(ProbeData)); return kOMDone;
    case kOMDispose:
      if (m->data != nullptr) DisposeHandle(m->data);
      OMSetObjectData(m->target, nullptr);
      return kOMDone;
    case kOMFlatten: {
      auto& f = OMArgs<FlattenMessage>(m);
      ProbeData p = *ProbeOf(m->data);
      if (ProbeFailingWriteValue() != 0 && p.value == ProbeFailingWriteValue()) return OMStatus(ioErr);
      UInt32 stored = 0;
      if (p.ref != 0) FlattenObjectId(f.stream, m->target, p.ref, &stored);
      OMStatus s = WriteU32ToStream(f.stream, kVersion);
      if (s == kOMDone) s = WriteU32ToStream(f.stream, p.value);
      if (s == kOMDone) s = WriteU32ToStream(f.stream, stored);
      if (s == kOMDone) s = WritePString(p.name, f.stream);
      return s;
    }
    case kOMUnflatten: {
      auto& u = OMArgs<UnflattenMessage>(m);
      ProbeData p{};
      UInt32 version = 0;
      OMStatus s = ReadU32FromStream(u.stream, &version);
      if (s == kOMDone && version != kVersion) s = kOMWrongRecordVersion;
      if (s == kOMDone) s = ReadU32FromStream(u.stream, &p.value);
      if (s == kOMDone) s = ReadU32FromStream(u.stream, &p.storedRef);
      Str255 name;
      if (s == kOMDone) s = ReadPString(name, u.stream);
      if (s == kOMDone && ProbeRefusedValue() != 0 && p.value == ProbeRefusedValue()) s = kOMWrongRecordVersion;
      if (s != kOMDone) return s;
      std::memcpy(p.name, name, std::min<size_t>(name[0], 63) + 1u);
      p.name[0] = std::min<UInt8>(name[0], 63);
      u.data = NewHandle(sizeof p);
      std::memcpy(*u.data, &p, sizeof p);
      return kOMDone;
    }
    case kOMGetName: {
      auto& g = OMArgs<OMGetNameMessage>(m);
      const ProbeData* p = ProbeOf(m->data);
      g.length = p->name[0];
      std::memcpy(g.text, p->name + 1, p->name[0]);
      return kOMDone;
    }
    case kOMSetName: {
      auto& n = OMArgs<OMSetNameMessage>(m);
      ProbeData* p = ProbeOf(m->data);
      p->name[0] = UInt8(std::min<UInt32>(n.length, 63));
      std::memcpy(p->name + 1, n.text, p->name[0]);
      return kOMDone;
    }
    case kOMResolveStoredIds: {
      UInt32 stored = ProbeOf(m->data)->storedRef;
      ObjectID ref = UnflattenObjectId(m->target, &stored);
      ProbeOf(m->data)->ref = ref;
      return kOMDone;
    }
    case 439: ++ProbeSavedCount(); return kOMDone;
    case kOMStringsQuery: {
      /* As an analysis answers: its use of a variable, and one pair of texts. */
      auto& q = OMArgs<UsageQueryMessage>(m);
      const ProbeData* p = ProbeOf(m->data);
      q.usage = p->value & 0x3;
      q.usage2 = p->value;
      const UInt8 uses[] = {4, 'u', 's', 'e', 's'};
      q.texts[0] = SSNewPString(q.stringStore, uses);
      q.texts[1] = SSNewPString(q.stringStore, p->name);
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

}  // namespace omtest

#endif
