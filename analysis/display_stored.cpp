/*
** The stored block of an analysis display: a 40-byte header (version
** 0x00010001, the result and the analysis as stored identifiers, the three
** list counts, 16 reserved bytes), then one 18-byte record per item, lists
** 1, 2 and 3 in order (stored identifier, type, number, use count, 8
** reserved bytes). Little-endian, as every stored record of documents and
** undo streams is; the display's own identifier is not stored.
**
** The reader refuses a negative count (kAnalysisBadVersion: the block is
** not in the stored form) and a total the stream cannot hold (eofErr)
** before it allocates anything, so a damaged count never sizes a handle.
*/
#include <cstring>
#include <vector>

#include "analysis/analysis_stored.h"
#include "analysis/display_internal.h"
#include "analysis/display_stored.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"

using namespace nbdisplay;

namespace {

using nbstored::MappedId;
using nbstored::StoredId;

constexpr UInt32 kDisplayBlockVersion = 0x00010001;
constexpr UInt32 kHeaderBytes = 40;
constexpr UInt32 kItemBytes = 18;

}  // namespace

OMStatus FlattenDisplayBlock(FlattenMessage& m) {
  Handle h = m.header.data;
  if (!Valid(h)) return kAnalysisBadRep;
  const ObjectID stream = m.stream;
  const ObjectID writer = m.header.target;
  std::vector<uint8_t> out;
  nble::AppendU32(&out, kDisplayBlockVersion);
  nble::AppendU32(&out, StoredId(stream, writer, Data(h)->result));
  nble::AppendU32(&out, StoredId(stream, writer, Data(h)->analysis));
  for (SInt32 c : Data(h)->counts) nble::AppendI32(&out, c);
  out.resize(kHeaderBytes, 0);
  for (SInt32 i = 0; i < Total(h); ++i) {
    const ADItem item = AnalysisDisplayItems(Data(h))[i];
    nble::AppendU32(&out, StoredId(stream, writer, item.object));
    nble::AppendI16(&out, item.type);
    nble::AppendI16(&out, item.number);
    nble::AppendI16(&out, item.useCount);
    out.resize(out.size() + 8, 0);
  }
  return nbstored::WriteBytes(stream, out);
}

OMStatus UnflattenDisplayBlock(UnflattenMessage& m) {
  m.data = nullptr;
  const ObjectID stream = m.stream;
  std::vector<uint8_t> b;
  OMStatus status = nbstored::ReadBlock(stream, &b, kHeaderBytes);
  if (status != kOMDone) return status;
  if (nble::GetU32(b.data()) != kDisplayBlockVersion) return kAnalysisBadVersion;
  SInt32 counts[3];
  SInt64 total = 0;
  for (int i = 0; i < 3; ++i) {
    counts[i] = nble::GetI32(b.data() + 12 + 4 * i);
    if (counts[i] < 0) return kAnalysisBadVersion;
    total += counts[i];
  }
  if ((status = nbstored::NeedBytes(stream, UInt64(total) * kItemBytes)) != kOMDone) return status;
  Handle h = NewHandleClear(AnalysisDisplayDataSize(SInt32(total)));
  if (h == nullptr) return memFullErr;
  Data(h)->display = m.header.target;
  Data(h)->result = MappedId(stream, b.data() + 4);
  Data(h)->analysis = MappedId(stream, b.data() + 8);
  for (SInt32 i = 0; i < SInt32(total); ++i) {
    if ((status = nbstored::ReadBlock(stream, &b, kItemBytes)) != kOMDone) break;
    ADItem& item = AnalysisDisplayItems(Data(h))[i];
    item.object = MappedId(stream, b.data());
    item.type = nble::GetI16(b.data() + 4);
    item.number = nble::GetI16(b.data() + 6);
    item.useCount = nble::GetI16(b.data() + 8);
  }
  if (status != kOMDone) {
    /* The identifiers read are the reading document's references, not
       objects of this display yet: only the handle goes. */
    DisposeHandle(h);
    return status;
  }
  std::memcpy(Data(h)->counts, counts, sizeof counts);
  m.data = h;
  return kOMDone;
}

OMStatus ResolveDisplayBlock(ResolveIdentifiersMessage& m) {
  Handle h = m.header.data;
  if (!Valid(h)) return kOMDone;
  /* Resolution may allocate: each identifier is resolved in a copy. */
  auto resolve = [](ObjectID id) {
    (void)SimpleResolutionWErr(&id);
    return id;
  };
  ObjectID result = resolve(Data(h)->result);
  Data(h)->result = result;
  ObjectID analysis = resolve(Data(h)->analysis);
  Data(h)->analysis = analysis;
  for (SInt32 i = 0; i < Total(h); ++i) {
    ObjectID object = resolve(AnalysisDisplayItems(Data(h))[i].object);
    AnalysisDisplayItems(Data(h))[i].object = object;
  }
  return kOMDone;
}
