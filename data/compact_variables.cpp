/*
** Compacts and clumps. A compact stacks its member columns into one long
** column: with M members of R rows, rows 1..R are member 1's, R+1..2R
** member 2's and so on. The members are the cells of a nested layout of
** one or more depths; the clump of a depth answers, for each row of the
** compact, the level of its depth (the deepest depth varies fastest).
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "data/data_access_internal.h"
#include "data/data_classes.h"
#include "data/data_variables_internal.h"
#include "data_types.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_streams.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "value_text.h"

namespace nbdata {
namespace {

// Written at the start of both the compact's and the clump's block; each reader returns kBadTag
// when it finds another value.
constexpr UInt32 kBlockVersion = 0x00010001;
// The fields take the first 10 bytes (4 + 2 + 4); the other 16 are written as zeros. The reader
// takes the full size, so changing it would shift everything that follows in the stream.
constexpr UInt32 kCompactBlockSize = 26;
// Each entry uses 10 bytes (2 + 4 + 4) followed by 8 zeros. The size also enters the check of the
// counts in CompactUnflatten.
constexpr UInt32 kDepthEntrySize = 18;
// The fields take 22 bytes, and the remaining 16 are zeros.
constexpr UInt32 kClumpBlockSize = 38;

// One depth of the layout. The level count goes into the strides of shallower clumps, a change in
// the category is passed on as a change of the compact, and the clump is kept at the compact's row
// count. An id of 0 means there is none.
struct DepthEntry {
  SInt16 levels;
  ObjectID category;
  ObjectID clump;
};

// The column record has to stay first, because the same block is also read through Record() as a
// plain column. The two handles belong to the compact and are disposed by FreeCompactFields.
struct CompactRecord {
  DataVariableRecord column;
  SInt16 depth;
  Handle entries; /* depth x DepthEntry */
  SInt32 memberCount;
  Handle members; /* memberCount x ObjectID */
};

// Like CompactRecord, this starts with the column record so that Record() can read the same block.
// No levels are stored per row; ClumpValue works them out from stride and levels.
struct ClumpRecord {
  DataVariableRecord column;
  ObjectID compact;
  SInt16 depth;
  SInt16 levels;
  ObjectID levelNames;
  // Number of consecutive rows that share one level. It is computed at the first prep, and 0 means
  // that no row has a value.
  SInt32 stride;
};

// The pointer is good only until something moves the block, which is why the code calls this again
// after sending messages or allocating.
CompactRecord* Compact(Handle h) { return reinterpret_cast<CompactRecord*>(*h); }
ClumpRecord* Clump(Handle h) { return reinterpret_cast<ClumpRecord*>(*h); }

// The stored count is limited by what the handle really holds, at 4 bytes per id, so loops up to
// this number stay inside the list. A missing list or negative count gives 0.
SInt32 Members(Handle h) {
  const CompactRecord& c = *Compact(h);
  if (c.members == nullptr || c.memberCount < 0) return 0;
  return std::min<SInt32>(c.memberCount, SInt32(GetHandleSize(c.members) / 4));
}

// Counts from 0 and checks nothing: the index must be below Members(h), which also ensures that
// the list exists.
ObjectID Member(Handle h, SInt32 i) { return reinterpret_cast<const ObjectID*>(*Compact(h)->members)[i]; }

// Limited by the size of the handle in the same way as Members.
SInt16 Depth(Handle h) {
  const CompactRecord& c = *Compact(h);
  if (c.entries == nullptr) return 0;
  return SInt16(std::min<Size>(c.depth, GetHandleSize(c.entries) / Size(sizeof(DepthEntry))));
}

// Depths count from 1, so d must lie in 1..Depth(h). The reference points into a movable block and
// should not be kept across calls that may allocate.
DepthEntry& Entry(Handle h, SInt16 d) { return reinterpret_cast<DepthEntry*>(*Compact(h)->entries)[d - 1]; }

// Disposes nothing, so it suits only a block whose list fields are not yet set or whose lists have
// just been freed.
void ClearCompactFields(CompactRecord* c) {
  c->depth = 0;
  c->entries = nullptr;
  c->memberCount = 0;
  c->members = nullptr;
}

// The fields are cleared after disposal, so a second call finds null handles and does nothing.
void FreeCompactFields(Handle h) {
  CompactRecord* c = Compact(h);
  if (c->entries != nullptr) DisposeHandle(c->entries);
  if (c->members != nullptr) DisposeHandle(c->members);
  ClearCompactFields(c);
}

// Neither class stores elements of its own, so a new shape changes only the bounds. What was
// derived from the column is marked stale whatever the status.
OMStatus ShapeOnly(OMMessage* m) {
  const OMStatus status = SetBoundsOnly(m, 1, kVarBadIndexCount);
  MarkStale(m->data, kStaleAll);
  return status;
}

/* ---- compact ---- */

/* The member and its row for a row of the compact. */
OMStatus MapRow(Handle h, SInt16 count, const SInt32* indexes, ObjectID* member, SInt32* row) {
  if (count != 1 || indexes == nullptr) return kVarBadIndexCount;
  const VariableRecord& v = Compact(h)->column.variable;
  if (v.dimensionCount < 1 || indexes[0] < v.lower[0] || indexes[0] > v.upper[0]) return kVarNoElement;
  const SInt32 members = Members(h);
  // Worked out in 64 bits, since the distance between two 32-bit bounds can exceed 32 bits.
  const SInt64 rows = SInt64(v.upper[0]) - v.lower[0] + 1;
  // Fewer rows than members would make perMember 0 and the divisions below would fail.
  if (members == 0 || rows < members) return kVarNoElement;
  // With 3 members and bounds 1..12, each member has 4 rows. Row 6 gives (6 - 1) / 4 = 1, the
  // second member, and 1 + 5 % 4 = 2, its second row.
  const SInt64 perMember = rows / members;
  const SInt64 index = (indexes[0] - v.lower[0]) / perMember;
  // Rows left over by an uneven division belong to no member: with 13 rows and 3 members, row 13
  // gives index 3 and is refused.
  if (index >= members) return kVarNoElement;
  *member = Member(h, SInt32(index));
  *row = SInt32(v.lower[0] + (indexes[0] - v.lower[0]) % perMember);
  return kOMDone;
}

OMStatus CompactValue(OMMessage* m) {
  Finger* f;
  SInt16 count;
  const SInt32* indexes;
  ValueArguments(m, &f, &count, &indexes);
  ObjectID member = 0;
  SInt32 row = 0;
  OMStatus status = MapRow(m->data, count, indexes, &member, &row);
  if (status != kOMDone) return status;
  // A new value goes straight to the member that holds the row, as the compact has no storage to
  // update.
  if (m->code == kVarSetValue || m->code == kVarSetValueAt) {
    const UInt32 index[4] = {UInt32(row), 0, 0, 0};
    return SendVariableSetValue(member, f, 1, index);
  }
  // A single read outside a prepared stretch prepares the compact, and through it the members,
  // just for this value. Inside one, the count is already above zero and neither call is made.
  const bool prepared = Record(m->data)->prepCount == 0 && PrepVariableForAccess(m->target);
  auto get = Message<VariableValueMessage>(member, kVarGetValue);
  get.value = f;
  get.indexCount = 1;
  get.indexes[0] = row;
  status = OMSendMessage(&get.header);
  if (prepared) UnprepVariableForAccess(m->target);
  return status;
}

// The answers are ignored, so one member's failure does not keep the message from the rest.
void SendToMembers(Handle h, SInt32 code) {
  for (SInt32 i = 0; i < Members(h); ++i) (void)OMSendSimpleMsg(Member(h, i), code);
}

OMStatus SetMembers(OMMessage* m) {
  const CompactMembersMessage& a = OMArgs<CompactMembersMessage>(m);
  // The list must really hold count ids of 4 bytes each. A count of 0 with no handle is accepted
  // and empties the compact.
  if (a.count < 0 || (a.count > 0 && (a.ids == nullptr || GetHandleSize(a.ids) < Size(a.count) * 4))) {
    return kOMNotHandled;
  }
  // The change is announced before anything is altered, and a refusal leaves the compact as it
  // was.
  OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
  if (status != kOMDone) return status;
  // The old dependencies are removed while the old list still exists to name them.
  for (SInt32 i = 0; i < Members(m->data) && status == kOMDone; ++i) {
    status = OMRemoveDependency(Member(m->data, i), m->target);
  }
  if (status != kOMDone) return status;
  Handle ids = a.ids;
  // With adopt set, the compact takes over the caller's handle and will dispose it later, so the
  // caller must let go of it. Otherwise it keeps a copy and the caller's handle remains the
  // caller's.
  if (ids != nullptr && !a.adopt && NiceHandToHand(a.ids, &ids) != noErr) return kOMNoMemory;
  if (Compact(m->data)->members != nullptr) DisposeHandle(Compact(m->data)->members);
  Compact(m->data)->members = ids;
  Compact(m->data)->memberCount = a.count;
  // The dependencies make the members' changes arrive as kOMChangeNotice. The row count is not set
  // here; that is the work of UpdateRowCount.
  for (SInt32 i = 0; i < Members(m->data) && status == kOMDone; ++i) {
    status = OMMakeDependent(Member(m->data, i), m->target);
  }
  return status;
}

OMStatus SetDepthEntry(OMMessage* m) {
  const CompactDepthMessage a = OMArgs<CompactDepthMessage>(m);
  if (a.depth < 1) return kOMNotHandled;
  OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
  if (status != kOMDone) return status;
  // The list grows up to the depth asked for, and the entries in between start as zeros: setting
  // depth 3 when only 1 exists leaves entry 2 with no levels, category or clump until it is set
  // too.
  if (a.depth > Depth(m->data)) {
    const Size old = Size(Depth(m->data)) * Size(sizeof(DepthEntry));
    Handle entries = Compact(m->data)->entries;
    // The resize works on a local handle, and the record gets handle and depth only after it has
    // succeeded, so the recorded depth never runs ahead of the list.
    if (NiceNewOrSetHandleSize(&entries, Size(a.depth) * Size(sizeof(DepthEntry))) != noErr) return kOMNoMemory;
    std::memset(*entries + old, 0, size_t(Size(a.depth) * Size(sizeof(DepthEntry)) - old));
    Compact(m->data)->entries = entries;
    Compact(m->data)->depth = a.depth;
  }
  Entry(m->data, a.depth) = {SInt16(a.levels), a.category, a.clump};
  // Being dependent on the category lets CompactChangeNotice hear of changes in it.
  if (a.category != 0) status = OMMakeDependent(a.category, m->target);
  if (status == kOMDone && a.clump != 0) status = OMMakeDependent(a.clump, m->target);
  return status;
}

OMStatus UpdateRowCount(Handle h, ObjectID compact) {
  const SInt32 members = Members(h);
  // The first member stands for all, so the members need equal row counts: 3 members whose first
  // has 4 rows give 12. The product is taken in 64 bits and cut to the largest SInt32 below
  // instead of wrapping.
  const SInt64 rows = members == 0 ? 0 : SInt64(members) * GetVariableRowCount(Member(h, 0));
  OMStatus status = SetVariableRowCount(compact, SInt32(std::min<SInt64>(rows, 0x7FFFFFFF)));
  // The record is fetched anew on each turn because setting a row count sends messages that may
  // move it. The clumps get the same count as the compact, since they answer for the same rows.
  for (SInt16 d = 1; d <= Depth(OMGetObjectData(compact)) && status == kOMDone; ++d) {
    const ObjectID clump = Entry(OMGetObjectData(compact), d).clump;
    if (clump != 0) status = SetVariableRowCount(clump, SInt32(std::min<SInt64>(rows, 0x7FFFFFFF)));
  }
  return status;
}

OMStatus CompactChangeNotice(OMMessage* m) {
  Handle enquirer = OMArgs<OMChangeNoticeMessage>(m).enquirer;
  UInt32 memberKind = 0;
  UInt32 nameKind = 0;
  // The strongest change among the members is gathered separately from that among the categories,
  // because the two have different consequences.
  for (SInt32 i = 0; i < Members(m->data); ++i) {
    memberKind = ReturnGreatestChange(memberKind, LevelOfObjectsChange(enquirer, Member(m->data, i)));
  }
  for (SInt16 d = 1; d <= Depth(m->data); ++d) {
    const ObjectID category = Entry(m->data, d).category;
    if (category != 0) nameKind = ReturnGreatestChange(nameKind, LevelOfObjectsChange(enquirer, category));
  }
  // Only level 3 is acted on here, for categories as for members. A category supplies names and
  // leaves the row count alone, so the change is passed on quietly.
  if (nameKind == 3) return OMImChangingQuietly(m->target, kChangeEdit);
  if (memberKind == 3) {
    // A member may have gained or lost rows, so after the change is announced the compact and its
    // clumps are counted again.
    OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
    return status == kOMDone ? UpdateRowCount(m->data, m->target) : status;
  }
  return kOMDone;
}

/* Extremes of a block held in its type, as doubles and back. */
void PutExtremes(UnivariateBlock& b, UInt32 type, double low, double high) {
  // The two values lie side by side in the column's own type: a short takes bytes 0-1 for the low
  // and 2-3 for the high, a double bytes 0-7 and 8-15.
  auto put = [&b]<class T>(T lo, T hi) {
    std::memcpy(b.minMax, &lo, sizeof(T));
    std::memcpy(b.minMax + sizeof(T), &hi, sizeof(T));
  };
  switch (type) {
    case kShortType:
    case kTextType: put(SInt16(low), SInt16(high)); break;
    case kLongType: put(SInt32(low), SInt32(high)); break;
    case kDateType: put(UInt32(low), UInt32(high)); break;
    case kEnumType: put(SInt8(low), SInt8(high)); break;
    case kSingleType: put(float(low), float(high)); break;
    default: put(low, high); break;
  }
}

// Sums that can be added member by member, from which FinishPool rebuilds the statistics. NaN in
// low and high means that no extreme has been seen yet.
struct Pool {
  double count = 0, missing = 0, sum = 0, squares = 0, within = 0, logs = 0, inverses = 0;
  double low = NAN, high = NAN;
  bool positive = true;
};

void AddMember(Pool& p, const UnivariateBlock& b, UInt32 type) {
  const double n = b.count;
  p.count += n;
  p.missing += b.missingCount;
  p.sum += b.sum;
  p.squares += b.sumOfSquares;
  // Multiplying the variance by n - 1 gives back the sum of squared deviations from the member's
  // own mean: 1, 2, 3 have variance 1 and contribute 2. A member with fewer than two values adds
  // nothing.
  if (b.count > 1 && std::isfinite(b.variance)) p.within += (n - 1) * b.variance;
  // Empty members are skipped, so their missing means do not spoil the pooled geometric and
  // harmonic means.
  if (b.count > 0) {
    if (std::isfinite(b.geometricMean) && b.geometricMean > 0 && std::isfinite(b.harmonicMean) && b.harmonicMean > 0) {
      // The two means are turned back into sums. For 2 and 8 the geometric mean is 4, and 2 ln 4 =
      // ln 2 + ln 8; the harmonic mean is 3.2, and 2 / 3.2 = 0.625 = 1/2 + 1/8.
      p.logs += n * std::log(b.geometricMean);
      p.inverses += n / b.harmonicMean;
    } else {
      // One member with values but without usable positive means makes both means missing for the
      // whole pool.
      p.positive = false;
    }
    double low = 0, high = 0;
    ConvertMinMax(&b, type, &low, &high);
    // The first real value replaces the NaN; the explicit test is needed because comparing with
    // NaN is always false.
    if (!std::isnan(low) && (std::isnan(p.low) || low < p.low)) p.low = low;
    if (!std::isnan(high) && (std::isnan(p.high) || high > p.high)) p.high = high;
  }
}

/* The between-member part of the variance needs the members' means, so
   the blocks are pooled in two passes. */
void FinishPool(UnivariateBlock& b, const Pool& p, double between, UInt32 type) {
  const double missing = std::nan("");
  b = UnivariateBlock{};
  b.count = SInt32(p.count);
  b.missingCount = SInt32(p.missing);
  b.sum = p.sum;
  b.sumOfSquares = p.squares;
  const double n = p.count;
  b.mean = n > 0 ? p.sum / n : missing;
  b.geometricMean = n > 0 && p.positive ? std::exp(p.logs / n) : missing;
  b.harmonicMean = n > 0 && p.positive && p.inverses > 0 ? n / p.inverses : missing;
  PutExtremes(b, type, p.low, p.high);
  b.range = n > 0 && !std::isnan(p.low) ? p.high - p.low : missing;
  // One value has no spread, and n - 1 would be 0, so the measures of spread are missing while
  // count, sum and means remain.
  if (n < 2) {
    b.variance = b.standardDeviation = b.standardError = b.coefficientOfVariation = missing;
    return;
  }
  // For members {1, 2, 3} and {5, 7}, within is 2 + 2 = 4. The overall mean is 3.6, so between is
  // 3 x 1.6² + 2 x 2.4² = 19.2, and the variance is 23.2 / 4 = 5.8, the same as over the five
  // values directly.
  b.variance = std::max(0.0, (p.within + between) / (n - 1));
  b.standardDeviation = std::sqrt(b.variance);
  b.standardError = b.standardDeviation / std::sqrt(n);
  // A mean of zero gives a missing coefficient instead of a division by zero.
  b.coefficientOfVariation = b.mean == 0 ? missing : b.standardDeviation / b.mean;
}

OMStatus CompactUnivariates(OMMessage* m) {
  const UInt32 type = Record(m->data)->dataType;
  Pool included, all;
  std::vector<UnivariateBlock> blocks[2];
  for (SInt32 i = 0; i < Members(m->data); ++i) {
    Handle stats = GetVariablesUnivariates(Member(m->data, i));
    // Without one member's statistics no total can be given, so the earlier result is discarded
    // and marked out of date instead of being left to look current.
    if (stats == nullptr) {
      if (Compact(m->data)->column.univariates != nullptr) DisposeHandle(Compact(m->data)->column.univariates);
      Compact(m->data)->column.univariates = nullptr;
      Compact(m->data)->column.univariatesOutOfDate = 1;
      return kOMNotHandled;
    }
    // The statistics are copied out of the handle, since asking the next member may move or
    // rebuild blocks.
    const UnivariateStats s = *reinterpret_cast<const UnivariateStats*>(*stats);
    AddMember(included, s.included, type);
    AddMember(all, s.all, type);
    blocks[0].push_back(s.included);
    blocks[1].push_back(s.all);
  }
  // An existing result block is filled again; one is allocated only the first time or after the
  // result was discarded.
  Handle h = Compact(m->data)->column.univariates;
  if (h == nullptr) {
    h = NiceNewHandleClear(Size(sizeof(UnivariateStats)));
    if (h == nullptr) return kOMNoMemory;
    Compact(m->data)->column.univariates = h;
  }
  UnivariateStats* s = reinterpret_cast<UnivariateStats*>(*h);
  s->dataType = type;
  const Pool* pools[2] = {&included, &all};
  UnivariateBlock* outs[2] = {&s->included, &s->all};
  // Index 0 is the included rows and index 1 all rows, in blocks, pools and outs alike.
  for (int k = 0; k < 2; ++k) {
    const double mean = pools[k]->count > 0 ? pools[k]->sum / pools[k]->count : 0;
    double between = 0;
    for (const UnivariateBlock& b : blocks[k]) {
      // Each member's mean is compared with the pooled mean and weighted by its count; this second
      // pass has to wait until the pool's total is known.
      if (b.count > 0) between += b.count * (b.sum / b.count - mean) * (b.sum / b.count - mean);
    }
    FinishPool(*outs[k], *pools[k], between, type);
  }
  Compact(m->data)->column.univariatesOutOfDate = 0;
  // The caller is handed the column's own handle, which the compact goes on using and disposes
  // itself.
  OMArgs<UnivariatesMessage>(m).stats = h;
  return kOMDone;
}

// The order in the stream is the fixed block, the member ids if there are any, one entry per
// depth, and then the inherited column. CompactUnflatten reads in this order, so the two must be
// changed together.
OMStatus CompactFlatten(OMMessage* m) {
  const ObjectID stream = OMArgs<FlattenMessage>(m).stream;
  const SInt32 members = Members(m->data);
  const SInt16 depth = Depth(m->data);
  UInt8 b[kCompactBlockSize] = {};
  nble::PutU32(b, kBlockVersion);
  nble::PutU16(b + 4, UInt16(depth));
  nble::PutU32(b + 6, UInt32(members));
  OMStatus status = DataStreamWrite(stream, b, sizeof b);
  if (status == kOMDone && members > 0) {
    status = WriteOutObjectIndex(m->target, UInt32(members), Compact(m->data)->members, stream);
  }
  for (SInt16 d = 1; d <= depth && status == kOMDone; ++d) {
    const DepthEntry e = Entry(m->data, d);
    UInt8 entry[kDepthEntrySize] = {};
    UInt32 category = 0, clump = 0;
    // An absent category or clump stays 0 in the stream, which the reader takes as no object
    // without trying to translate it.
    if (e.category != 0) FlattenObjectId(stream, m->target, e.category, &category);
    if (e.clump != 0) FlattenObjectId(stream, m->target, e.clump, &clump);
    nble::PutU16(entry, UInt16(e.levels));
    nble::PutU32(entry + 2, category);
    nble::PutU32(entry + 6, clump);
    status = DataStreamWrite(stream, entry, sizeof entry);
  }
  return status == kOMDone ? OMInheritMessage(m) : status;
}

/* Counts are checked against what the stream can still hold before the
   lists are allocated. */
OMStatus CompactUnflatten(OMMessage* m) {
  UnflattenMessage& a = OMArgs<UnflattenMessage>(m);
  UInt8 b[kCompactBlockSize];
  OMStatus status = DataStreamRead(a.stream, b, sizeof b);
  if (status != kOMDone) return status;
  if (nble::GetU32(b) != kBlockVersion) return kBadTag;
  const SInt16 depth = nble::GetI16(b + 4);
  const SInt32 members = nble::GetI32(b + 6);
  // With 3 members and 2 depths, at least 3 x 4 + 2 x 18 = 48 bytes must remain.
  // RemainingStreamBytes answers 0 when the stream cannot tell, and then only an empty compact
  // passes.
  if (depth < 0 || members < 0 ||
      UInt64(members) * 4 + UInt64(depth) * kDepthEntrySize > RemainingStreamBytes(a.stream)) {
    return kOMWrongRecordVersion;
  }
  // Remembers who made the block: after a failure, one made here is disposed and a.data reset,
  // while a block supplied by the caller is only emptied.
  bool allocated = false;
  if (a.data == nullptr) {
    a.data = NiceNewHandleClear(Size(sizeof(CompactRecord)));
    if (a.data == nullptr) return kOMNoMemory;
    allocated = true;
  }
  Handle h = a.data;
  ClearCompactFields(Compact(h));
  Compact(h)->column.variable.object = m->target;
  // Both lists stay in local handles until everything has been read, so the record never holds a
  // half-read list.
  Handle list = nullptr;
  if (members > 0) status = ReadInObjectIndex(UInt32(members), &list, a.stream);
  Handle entries = nullptr;
  if (status == kOMDone && depth > 0) {
    entries = NiceNewHandleClear(Size(depth) * Size(sizeof(DepthEntry)));
    if (entries == nullptr) status = kOMNoMemory;
  }
  for (SInt16 d = 0; d < depth && status == kOMDone; ++d) {
    UInt8 entry[kDepthEntrySize];
    status = DataStreamRead(a.stream, entry, sizeof entry);
    if (status != kOMDone) break;
    UInt32 category = nble::GetU32(entry + 2);
    UInt32 clump = nble::GetU32(entry + 6);
    DepthEntry e{nble::GetI16(entry), 0, 0};
    e.category = category == 0 ? 0 : UnflattenObjectId(a.stream, &category);
    e.clump = clump == 0 ? 0 : UnflattenObjectId(a.stream, &clump);
    // The entry is completed first and stored through a fresh dereference, as translating the ids
    // may move the block.
    reinterpret_cast<DepthEntry*>(*entries)[d] = e;
  }
  if (status == kOMDone) {
    Compact(h)->members = list;
    Compact(h)->memberCount = members;
    Compact(h)->entries = entries;
    Compact(h)->depth = depth;
    // The record owns the lists from here on. Clearing the locals keeps the disposals below from
    // freeing them a second time.
    list = entries = nullptr;
    status = OMInheritMessage(m);
  }
  if (list != nullptr) DisposeHandle(list);
  if (entries != nullptr) DisposeHandle(entries);
  if (status != kOMDone) {
    // When the inherited part fails, the lists are already in the record and are freed here.
    FreeCompactFields(h);
    if (allocated) {
      DisposeHandle(h);
      a.data = nullptr;
    }
  }
  return status;
}

OMStatus CompactCreate(OMMessage* m) {
  OMCreateMessage& a = OMArgs<OMCreateMessage>(m);
  // Initializing works on a block the caller must supply and does not call the inherited handler;
  // creating makes a block when there is none.
  if (m->code == kOMInitializeData) {
    if (a.data == nullptr) return nilHandleErr;
    ClearCompactFields(Compact(a.data));
    Compact(a.data)->column.variable.object = m->target;
    return kOMDone;
  }
  bool allocated = false;
  if (a.data == nullptr) {
    a.data = NiceNewHandleClear(Size(sizeof(CompactRecord)));
    if (a.data == nullptr) return kOMNoMemory;
    allocated = true;
  }
  // The fields are cleared before the inherited creation, so a message that reaches the compact
  // meanwhile finds no members and no depths.
  ClearCompactFields(Compact(a.data));
  Handle h = a.data;
  OMStatus status = OMInheritMessage(m);
  if (status != kOMDone && allocated) {
    DisposeHandle(h);
    a.data = nullptr;
  }
  return status;
}

// The compact's own column is updated first, then the clumps from depth 1 on, so that both use the
// same inclusion. The first failure stops the forwarding.
OMStatus ForwardToClumps(OMMessage* m) {
  OMStatus status = OMInheritMessage(m);
  for (SInt16 d = 1; d <= Depth(m->data) && status == kOMDone; ++d) {
    const ObjectID clump = Entry(m->data, d).clump;
    if (clump != 0) status = OMForwardMessage(m, clump);
  }
  return status;
}

/* ---- clump ---- */

void ComputeStride(Handle h) {
  const ClumpRecord c = *Clump(h);
  // Zero is set before the checks, so each early return leaves a stride with which ClumpValue
  // answers kVarNoElement.
  Clump(h)->stride = 0;
  Handle compact = c.compact == 0 ? nullptr : OMGetObjectData(c.compact);
  // The class is checked before Members and Depth read the block, because they take it to be a
  // CompactRecord.
  if (compact == nullptr || !OMIsMemberOf(c.compact, kTCompactVariableClass)) return;
  const SInt32 members = Members(compact);
  SInt64 stride = members == 0 ? 0 : GetVariableRowCount(c.compact) / members;
  // Starts from the rows of one member and multiplies by the levels of each deeper depth. With 24
  // rows, 6 members and depths of 2 and 3 levels, a member has 4 rows: depth 2 gets stride 4, and
  // depth 1 gets 4 x 3 = 12.
  for (SInt16 d = SInt16(c.depth + 1); d <= Depth(compact); ++d) stride *= Entry(compact, d).levels;
  Clump(h)->stride = SInt32(std::clamp<SInt64>(stride, 0, 0x7FFFFFFF));
}

OMStatus ClumpValue(OMMessage* m) {
  Finger* f;
  SInt16 count;
  const SInt32* indexes;
  ValueArguments(m, &f, &count, &indexes);
  if (count != 1 || indexes == nullptr) return kVarBadIndexCount;
  // Preparing may compute the stride, so it has to come before the record is copied on the next
  // line.
  const bool prepared = Record(m->data)->prepCount == 0 && PrepVariableForAccess(m->target);
  const ClumpRecord c = *Clump(m->data);
  const VariableRecord& v = c.column.variable;
  OMStatus status = kVarNoElement;
  if (v.dimensionCount >= 1 && indexes[0] >= v.lower[0] && indexes[0] <= v.upper[0] && c.stride > 0 && c.levels > 0) {
    // The old content is released before the fields are overwritten, and only when the row has a
    // value; otherwise the caller's finger is left as it was.
    DisposeFinger(f);
    f->type = kEnumType;
    f->digits = 0;
    f->owner = c.levelNames;
    f->flavor = 0;
    f->owns = 0;
    std::memset(f->value, 0, sizeof f->value);
    // With lower bound 1, stride 4 and 3 levels, rows 1-4 give level 1, 5-8 level 2 and 9-12 level
    // 3, and row 13 begins again: 12 / 4 = 3, 3 % 3 = 0, level 1. Levels count from 1.
    f->value[1] = UInt8(((indexes[0] - v.lower[0]) / c.stride) % c.levels + 1);
    status = kOMDone;
  }
  if (prepared) UnprepVariableForAccess(m->target);
  return status;
}

// The layout is balanced, so no rows are scanned: each level gets an equal share of the total.
OMStatus ClumpLevels(OMMessage* m) {
  LevelMapMessage& a = OMArgs<LevelMapMessage>(m);
  const ClumpRecord c = *Clump(m->data);
  SInt64 total = 0;
  if (c.compact != 0) {
    Handle compact = OMGetObjectData(c.compact);
    if (a.included) {
      SInt32 rows = 0;
      (void)CountIncludedRows(c.column.inclusion, &rows);
      // Without an inclusion column all rows of a member count, which is the clump's row count
      // divided by the members. The lower limit of 1 keeps the division valid for an empty or
      // absent compact.
      if (c.column.inclusion == 0) rows = GetVariableRowCount(m->target) / std::max<SInt32>(1, compact ? Members(compact) : 1);
      total = SInt64(compact == nullptr ? 0 : Members(compact)) * rows;
    } else {
      total = GetVariableRowCount(c.compact);
    }
  }
  const SInt16 levels = std::max<SInt16>(c.levels, 0);
  // There is one head more than levels: head 0 stays zero and level k is found at index k.
  Handle map = NiceNewHandleClear(Size(levels + 1) * kLevelMapHeadSize);
  if (map == nullptr) return kOMNoMemory;
  for (SInt16 k = 1; k <= levels; ++k) {
    UInt8* e = reinterpret_cast<UInt8*>(*map) + Size(k) * kLevelMapHeadSize;
    // For 24 rows and 3 levels each gets 8; a remainder is dropped. With no levels the loop does
    // not run, so there is no division by zero.
    const UInt32 rows = UInt32(total / levels);
    std::memcpy(e, &k, 2);
    std::memcpy(e + 2, &rows, 4);
  }
  // The record is dereferenced only after the allocation above, which could have moved it.
  DataVariableRecord& col = Clump(m->data)->column;
  Handle& slot = a.included ? col.includedMap : col.allMap;
  // The column keeps one map for included rows and one for all rows. The new map replaces the old
  // and is only lent to the caller, so a map obtained earlier is no longer valid after this.
  if (slot != nullptr) DisposeHandle(slot);
  slot = map;
  (a.included ? col.includedLevelCount : col.allLevelCount) = levels;
  a.levelCount = levels;
  a.map = map;
  return kOMDone;
}

OMStatus SetClumpCompact(OMMessage* m) {
  const ClumpCompactMessage a = OMArgs<ClumpCompactMessage>(m);
  OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
  if (status != kOMDone) return status;
  ClumpRecord* c = Clump(m->data);
  if (c->levelNames != 0) (void)OMRemoveDependency(c->levelNames, m->target);
  // Fetched again because removing the dependency may have moved the record.
  c = Clump(m->data);
  c->compact = a.compact;
  c->depth = a.depth;
  c->levels = a.levels;
  c->levelNames = a.levelNames;
  // The column's category follows the level names, so both describe the same names.
  c->column.variable.category = a.levelNames;
  // Only the names are watched. Changes of the compact come through UpdateRowCount and
  // ForwardToClumps, and the stride is computed again at the next first prep.
  return a.levelNames != 0 ? OMMakeDependent(a.levelNames, m->target) : kOMDone;
}

OMStatus ClumpFlatten(OMMessage* m) {
  const ObjectID stream = OMArgs<FlattenMessage>(m).stream;
  const ClumpRecord c = *Clump(m->data);
  UInt8 b[kClumpBlockSize] = {};
  UInt32 compact = 0, names = 0;
  if (c.compact != 0) FlattenObjectId(stream, m->target, c.compact, &compact);
  if (c.levelNames != 0) FlattenObjectId(stream, m->target, c.levelNames, &names);
  nble::PutU32(b, kBlockVersion);
  nble::PutU32(b + 4, compact);
  nble::PutU16(b + 8, UInt16(c.depth));
  // The level count takes 4 bytes here although the record holds 16 bits, which puts the names at
  // offset 14.
  nble::PutU32(b + 10, UInt32(SInt32(c.levels)));
  nble::PutU32(b + 14, names);
  nble::PutU32(b + 18, UInt32(c.stride));
  OMStatus status = DataStreamWrite(stream, b, sizeof b);
  return status == kOMDone ? OMInheritMessage(m) : status;
}

OMStatus ClumpUnflatten(OMMessage* m) {
  UnflattenMessage& a = OMArgs<UnflattenMessage>(m);
  UInt8 b[kClumpBlockSize];
  OMStatus status = DataStreamRead(a.stream, b, sizeof b);
  if (status != kOMDone) return status;
  if (nble::GetU32(b) != kBlockVersion) return kBadTag;
  bool allocated = false;
  if (a.data == nullptr) {
    a.data = NiceNewHandleClear(Size(sizeof(ClumpRecord)));
    if (a.data == nullptr) return kOMNoMemory;
    allocated = true;
  }
  Handle h = a.data;
  UInt32 compact = nble::GetU32(b + 4);
  UInt32 names = nble::GetU32(b + 14);
  ClumpRecord* c = Clump(h);
  c->compact = compact == 0 ? 0 : UnflattenObjectId(a.stream, &compact);
  // Translating an id may move the record, so the pointer is taken again before the plain fields
  // are set.
  c = Clump(h);
  c->depth = nble::GetI16(b + 8);
  // Reads the low half of the 4-byte count, which comes first in little-endian order: 300 is
  // stored as 2C 01 00 00 and reads back as 300.
  c->levels = nble::GetI16(b + 10);
  c->levelNames = names == 0 ? 0 : UnflattenObjectId(a.stream, &names);
  // A negative stored stride becomes 0, meaning no values, until a prep computes it.
  Clump(h)->stride = std::max<SInt32>(nble::GetI32(b + 18), 0);
  status = OMInheritMessage(m);
  if (status != kOMDone && allocated) {
    DisposeHandle(h);
    a.data = nullptr;
  }
  return status;
}

}  // namespace

// Bytes from the current position to the end: position 452 of 500 leaves 48. A position at or past
// the end gives 0, as does a stream that fails to answer either question, so callers can use the
// result as an upper limit.
UInt64 RemainingStreamBytes(ObjectID stream) {
  auto at = Message<StreamLongMessage>(stream, kFileGetPosition);
  auto end = Message<StreamLongMessage>(stream, kFileGetEOF);
  if (OMSendMessage(&at.header) != kOMDone || OMSendMessage(&end.header) != kOMDone) return 0;
  return end.value > at.value ? UInt64(end.value - at.value) : 0;
}

}  // namespace nbdata

using namespace nbdata;

extern "C" OMStatus TCompactVariable(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMClassNotice: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return CompactCreate(m);
    case kOMUnflatten: return CompactUnflatten(m);
    default: break;
  }
  // The messages below read the record, so without one they go to the inherited handler. The cases
  // above come first because they can arrive before there is any data.
  if (m->data == nullptr) return OMInheritMessage(m);
  switch (m->code) {
    case kOMClone: return kOMNotHandled;
    // The member and depth lists are freed while the record still exists; the inherited handler
    // then disposes of the column part.
    case kOMDispose: FreeCompactFields(m->data); return OMInheritMessage(m);
    case kOMFlatten: return CompactFlatten(m);
    case kOMResolveStoredIds: {
      OMStatus status = OMInheritMessage(m);
      if (status == kOMDone && Members(m->data) > 0) status = ResolveIdList(UInt32(Members(m->data)), Compact(m->data)->members);
      for (SInt16 d = 1; d <= Depth(m->data) && status == kOMDone; ++d) {
        // The entry is copied and both ids resolved before they are stored through fresh
        // references, in case resolving moves the list.
        const DepthEntry e = Entry(m->data, d);
        const ObjectID category = SimpleResolution(e.category);
        const ObjectID clump = SimpleResolution(e.clump);
        Entry(m->data, d).category = category;
        Entry(m->data, d).clump = clump;
      }
      return status;
    }
    case kOMChangeNotice: return CompactChangeNotice(m);
    case kVarSetShape:
    case kVarSetShapeByAddress: return ShapeOnly(m);
    case kVarGetValue:
    case kVarGetValueAt:
    case kVarSetValue:
    case kVarSetValueAt: return CompactValue(m);
    case kVarGetData:
    case kVarReplaceData:
    case kVarReservedFourth:
    case kVarValueFromText: return kOMNotHandled;
    case kVarPrep:
      // Preps nest. Only the first reaches the members and only the last unprep releases them, so
      // each member sees one matching pair. An unprep without a prep is ignored.
      if (Record(m->data)->prepCount == 0) SendToMembers(m->data, kVarPrep);
      Record(m->data)->prepCount += 1;
      return kOMDone;
    case kVarUnprep:
      if (Record(m->data)->prepCount > 0 && --Record(m->data)->prepCount == 0) SendToMembers(m->data, kVarUnprep);
      return kOMDone;
    case kVarHasData: OMArgs<VariableWordMessage>(m).word = Members(m->data) > 0 ? 1 : 0; return kOMDone;
    case kVarValueAsText: return ValueAsTextBySelf(m, Record(m->data)->digits);
    case kColSetInclusion:
    case kColInclusionChanged: return ForwardToClumps(m);
    case kColGetLevelMap:
    case kColReadValues:
    case kColWriteValues:
    case kColInsertRows:
    case kColClearRows:
    case kColCopyRows:
    case kColDeleteRows:
    case kColCutRows:
    case kColFillRows:
    case kColReorderRows: return kOMNotHandled;
    case kColGetUnivariates: return CompactUnivariates(m);
    case kColFastAccess: return kNotSupported;
    case kCompactGetMembers: {
      OMArgs<CompactMembersMessage>(m).count = Members(m->data);
      // The compact's own handle is returned, not a copy; the caller must neither dispose nor
      // resize it.
      OMArgs<CompactMembersMessage>(m).ids = Compact(m->data)->members;
      return kOMDone;
    }
    case kCompactSetMembers: return SetMembers(m);
    case kCompactGetDepth: OMArgs<VariableWordMessage>(m).word = UInt32(Depth(m->data)); return kOMDone;
    case kCompactGetDepthEntry: {
      CompactDepthMessage& a = OMArgs<CompactDepthMessage>(m);
      if (a.depth < 1 || a.depth > Depth(m->data)) return kOMNotHandled;
      const DepthEntry e = Entry(m->data, a.depth);
      a.levels = e.levels;
      a.category = e.category;
      a.clump = e.clump;
      return kOMDone;
    }
    case kCompactSetDepthEntry: return SetDepthEntry(m);
    case kCompactUpdateRowCount: return UpdateRowCount(m->data, m->target);
    default: return OMInheritMessage(m);
  }
}

extern "C" OMStatus TClumpVariable(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate: {
      OMCreateMessage& a = OMArgs<OMCreateMessage>(m);
      bool allocated = false;
      if (a.data == nullptr) {
        a.data = NiceNewHandleClear(Size(sizeof(ClumpRecord)));
        if (a.data == nullptr) return kOMNoMemory;
        allocated = true;
      }
      Handle h = a.data;
      OMStatus status = OMInheritMessage(m);
      if (status != kOMDone && allocated) {
        DisposeHandle(h);
        a.data = nullptr;
      }
      return status;
    }
    // A clump takes its name from its level names and cannot be given one directly.
    case kOMInitializeData:
    case kOMSetName: return kOMNotHandled;
    case kOMUnflatten: return ClumpUnflatten(m);
    default: break;
  }
  if (m->data == nullptr) return OMInheritMessage(m);
  switch (m->code) {
    case kOMFlatten: return ClumpFlatten(m);
    case kOMGetName: {
      const ObjectID names = Clump(m->data)->levelNames;
      // The names object answers in the clump's place; without one the name is empty but the
      // message still succeeds.
      if (names != 0) return OMForwardMessage(m, names);
      OMArgs<OMGetNameMessage>(m).length = 0;
      return kOMDone;
    }
    case kOMResolveStoredIds: {
      OMStatus status = OMInheritMessage(m);
      const ObjectID compact = SimpleResolution(Clump(m->data)->compact);
      const ObjectID names = SimpleResolution(Clump(m->data)->levelNames);
      Clump(m->data)->compact = compact;
      Clump(m->data)->levelNames = names;
      return status;
    }
    case kOMChangeNotice: {
      const ObjectID names = Clump(m->data)->levelNames;
      // Unlike the compact, which waits for level 3, a clump passes on a change of its names at
      // whatever level other than 0.
      if (names != 0 && LevelOfObjectsChange(OMArgs<OMChangeNoticeMessage>(m).enquirer, names) != 0) {
        return OMImChangingQuietly(m->target, kChangeEdit);
      }
      return kOMDone;
    }
    case kVarSetShape:
    case kVarSetShapeByAddress: return ShapeOnly(m);
    case kVarGetValue:
    case kVarGetValueAt: return ClumpValue(m);
    case kVarSetValue:
    case kVarReplaceData:
    case kVarSetValueAt:
    case kVarReservedFourth:
    case kVarValueFromText: return kOMNotHandled;
    case kVarSetAttributes: {
      const VariableAttributes& a = OMArgs<VariableAttributesMessage>(m).attributes;
      // The values a clump gives out are always enumerated levels, so attributes of another type
      // or appearance are refused.
      return a.dataType == kEnumType && a.appearance == kAppearanceNominal ? OMInheritMessage(m) : kOMNotHandled;
    }
    case kVarPrep:
      // The stride is computed once for a whole stretch of reads. A change in the compact's layout
      // during that stretch shows only after the count has returned to zero and a new prep begins.
      if (Record(m->data)->prepCount++ == 0) ComputeStride(m->data);
      return kOMDone;
    case kVarUnprep:
      if (Record(m->data)->prepCount > 0) --Record(m->data)->prepCount;
      return kOMDone;
    case kVarHasData: OMArgs<VariableWordMessage>(m).word = Clump(m->data)->levelNames != 0 ? 1 : 0; return kOMDone;
    case kVarValueAsText: return ValueAsTextBySelf(m, Record(m->data)->digits);
    case kColGetLevelMap: return ClumpLevels(m);
    case kColGetUnivariates:
    case kColReadValues:
    case kColWriteValues:
    case kColInsertRows:
    case kColClearRows:
    case kColCopyRows:
    case kColDeleteRows:
    case kColCutRows:
    case kColFillRows:
    case kColReorderRows: return kOMNotHandled;
    case kColFastAccess: return kNotSupported;
    case kClumpGetCompact: {
      ClumpCompactMessage& a = OMArgs<ClumpCompactMessage>(m);
      const ClumpRecord c = *Clump(m->data);
      a.compact = c.compact;
      a.depth = c.depth;
      a.levels = c.levels;
      a.levelNames = c.levelNames;
      return kOMDone;
    }
    case kClumpSetCompact: return SetClumpCompact(m);
    default: return OMInheritMessage(m);
  }
}

// Makes a clump and returns it, or 0 on failure. The caller still has to enter it in the compact's
// depth entry, through which it gets its row count.
extern "C" ObjectID NewClump(ObjectID compact, SInt16 depth, ObjectID levelNames) {
  ObjectID clump = OMNewObject(kTClumpVariableClass, OMGetObjectDocument(compact));
  if (clump == 0) return 0;
  UInt16 levels = 0;
  // The number of levels is the number of rows in the names variable; it stays 0 without one, and
  // ClumpValue then finds no element in any row.
  if (levelNames != 0) (void)GetVariableRowCountStatus(levelNames, &levels);
  auto set = Message<ClumpCompactMessage>(clump, 2051);
  set.compact = compact;
  set.depth = depth;
  set.levels = SInt16(levels);
  set.levelNames = levelNames;
  const VariableAttributes attributes{kEnumType, 0, kAppearanceNominal, 0, levelNames};
  // If either step fails, the new object is disposed, so no half-made clump remains in the
  // document.
  if (OMSendMessage(&set.header) != kOMDone || qimSetVariableAttributes(clump, &attributes) != kOMDone) {
    OMDisposeObject(&clump);
    return 0;
  }
  return clump;
}

/* The compact code's name for the same making. */
extern "C" ObjectID CreateClumpVariable(ObjectID compact, SInt16 depth, ObjectID levelNames) { return NewClump(compact, depth, levelNames); }

// Sets levels on failure too, to 0, so a caller that ignores the status still reads a defined
// number.
extern "C" OSErr GetClumpsLevelCount(ObjectID clump, SInt16* levels) {
  auto get = Message<ClumpCompactMessage>(clump, 2050);
  OSErr status = OMSendMessage(&get.header);
  *levels = status == noErr ? get.levels : 0;
  return status;
}
