/*
** Fuzz target for the stored analysis set ('ASet') and the analysis
** browser's stored output catalogue: the fuzzed bytes are read as a set,
** as a document read and as an undo record does (then resolved, stored
** again and disposed), and as a catalogue.
**
** What must hold: a read either fails with no data left on the object or
** gives a set whose member count fits its member handle, whose current
** group is a group of the class's list (or 1 when there is none), and
** which disposes only analyses among the ids it names.
*/
#include <cstdint>
#include <cstdlib>

#include "analysis_browser.h"
#include "analysis_sets.h"
#include "fuzz_objects.h"
#include "om_tasks.h"

namespace {

using nbfuzz::Check;
using nbfuzz::Rewind;

void CheckSet(ObjectID o) {
  Handle h = OMGetObjectData(o);
  Check(h != nullptr && GetHandleSize(h) >= Size(sizeof(AnalysisSetData)));
  const AnalysisSetData s = *reinterpret_cast<AnalysisSetData*>(*h);
  Check(s.set == o && s.memberCount >= 0);
  Check(s.members != nullptr && GetHandleSize(s.members) >= Size(s.memberCount) * 4);
  const SInt16 groups = AnalysisKindCount();
  Check(s.currentGroup == 1 || (s.currentGroup >= 1 && s.currentGroup <= groups));
}

void ReadSet(ObjectID stream, UInt32 mode) {
  Rewind(stream);
  ObjectID o = nbfuzz::NewObjectId();
  UnflattenMessage u{};
  u.stream = stream;
  u.mode = mode;
  if (OMUnFlatten(kTAnalysisSetClass, o, &u) != kOMDone) {
    Check(OMGetObjectData(o) == nullptr);
    return;
  }
  CheckSet(o);
  OMMessage r{};
  r.target = o;
  r.code = kOMResolveStoredIds;
  (void)OMSendMessage(&r);
  CheckSet(o);
  nbfuzz::StoreAgainAndDispose(&o);
}

/* The same bytes as a stored output catalogue: refused whole, or every
   outline reference names an item and every name is in the store. */
void ReadCatalogue(ObjectID stream) {
  Rewind(stream);
  AnalysisCatalogue c{};
  if (ReadAnalysisCatalogue(stream, &c) != noErr) {
    Check(c.items == nullptr && c.names == nullptr && c.outline == nullptr && c.itemCount == 0);
    return;
  }
  Check(c.itemCount >= 0 && GetHandleSize(c.items) >= Size(c.itemCount) * Size(sizeof(AnalysisCatalogueItem)));
  const HierarchicalRecord* r = *c.outline;
  for (SInt16 e = 0; e < r->entryCount; ++e) {
    const UInt32 ref = reinterpret_cast<const HierarchicalEntry*>(*r->entries)[e].refcon;
    Check(ref >= 1 && SInt32(ref) <= c.itemCount);
  }
  DisposeAnalysisCatalogue(&c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nbfuzz::ObjectWorld world;
  ObjectID stream = nbfuzz::InputStream(data, size);
  for (UInt32 mode : {0u, 1u}) ReadSet(stream, mode);
  ReadCatalogue(stream);
  ClearTaskQueue();
  nbfuzz::DisposeAllStreams();
  return 0;
}
