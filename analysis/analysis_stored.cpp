/*
** The stored blocks of analyses and results: what TAnalysis and
** TAnalysisResult write on message 7 before the plug-in class appends its
** own part, read back on 8 and map to live objects on 22.
**
** Stored results are optional. A block says whether its results came with
** it; a reader trusts the stored status only when they did and the file
** keeps its numbers as this program does (the read's byte-order and
** float-format flags, the two bytes after the font table in
** UnflattenMessage, both clear). Otherwise the analysis and its results
** come back at status 400 and compute again when asked.
**
** Layouts (little-endian, reserved bytes written as zero, never read):
**   analysis: 44-byte header, the display request block (32-byte header,
**     then i32 counts), (result, display) stored id pairs, the usage, the
**     subset information;
**   result: 34-byte header, the cell description block, the private data;
**   cell description: u32 size (0: none), 30-byte header, then per split
**     variable a 16-byte record and the level value as a stored Finger.
** Every count read is checked against the bytes left and against the
** counts it must agree with before it is used (analysis_stored.h).
*/
#include <cstring>
#include <vector>

#include "analysis/analysis_stored.h"
#include "memory_wrappers.h"
#include "om_tasks.h"
#include "view_services.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "stored_finger.h"
#include "variables.h"

namespace {

CellDescHead* DescHead(CellDesc d) { return reinterpret_cast<CellDescHead*>(*d); }
CellDescEntry* DescEntries(CellDesc d) { return reinterpret_cast<CellDescEntry*>(DescHead(d) + 1); }

}  // namespace

namespace nbstored {

Boolean StoredResultsTrusted(const UnflattenMessage& m, UInt8 resultsStored) {
  return resultsStored != 0 && m.merge == 0 && m.spare == 0;
}

namespace {

/* Cell description: version, non-empty cell, cell, variables, 16 reserved;
   then per variable: stored id, access index, level, 8 reserved. */
constexpr UInt32 kCellDescHeaderBytes = 30;
constexpr UInt32 kCellDescEntryBytes = 16;
/* The least a stored Finger takes: its 16-byte header. */
constexpr UInt32 kStoredFingerHeaderBytes = 16;

}  // namespace

OMStatus FlattenCellDesc(ObjectID writer, ObjectID stream, CellDesc cell, UInt8 mode) {
  std::vector<uint8_t> out;
  if (cell == nullptr || *cell == nullptr) {
    nble::AppendU32(&out, 0);
    return WriteBytes(stream, out);
  }
  const Size size = GetHandleSize(cell);
  const SInt16 n = size >= Size(sizeof(CellDescHead)) ? DescHead(cell)->count : SInt16(-1);
  if (n < 0 || size < Size(sizeof(CellDescHead) + size_t(n) * sizeof(CellDescEntry))) return paramErr;
  const CellDescHead head = *DescHead(cell);
  nble::AppendU32(&out, UInt32(size));
  nble::AppendU32(&out, kCellDescBlockVersion);
  nble::AppendU32(&out, head.nonEmpty);
  nble::AppendU32(&out, head.cell);
  nble::AppendI16(&out, head.count);
  out.insert(out.end(), 16, 0);
  OMStatus status = WriteBytes(stream, out);
  for (SInt16 i = 0; i < n && status == kOMDone; ++i) {
    CellDescEntry e = DescEntries(cell)[i];
    out.clear();
    nble::AppendU32(&out, StoredId(stream, writer, e.variable));
    nble::AppendI16(&out, e.accessIndex);
    nble::AppendI16(&out, e.level);
    out.insert(out.end(), 8, 0);
    status = WriteBytes(stream, out);
    /* A document does not keep the run's owner objects; undo records do. */
    if (mode == 0) e.value.owner = 0;
    if (status == kOMDone) status = FlattenFinger(writer, stream, &e.value);
  }
  return status;
}

OMStatus UnflattenCellDesc(ObjectID reader, ObjectID stream, CellDesc* cell) {
  *cell = nullptr;
  std::vector<uint8_t> b;
  OMStatus status = ReadBlock(stream, &b, 4);
  if (status != kOMDone || nble::GetU32(b.data()) == 0) return status;
  if ((status = ReadBlock(stream, &b, kCellDescHeaderBytes)) != kOMDone) return status;
  if (nble::GetU32(b.data()) != kCellDescBlockVersion) return kAnalysisBadVersion;
  const SInt16 n = nble::GetI16(b.data() + 12);
  if (n < 0) return kAnalysisBadVersion;
  if ((status = NeedBytes(stream, UInt64(n) * (kCellDescEntryBytes + kStoredFingerHeaderBytes))) != kOMDone)
    return status;
  CellDesc d = NewHandleClear(Size(sizeof(CellDescHead) + size_t(n) * sizeof(CellDescEntry)));
  if (d == nullptr) return memFullErr;
  DescHead(d)->nonEmpty = nble::GetU32(b.data() + 4);
  DescHead(d)->cell = nble::GetU32(b.data() + 8);
  /* The count grows with each entry read, so a failed read disposes
     exactly the values it made. */
  DescHead(d)->count = 0;
  for (SInt16 i = 0; i < n && status == kOMDone; ++i) {
    if ((status = ReadBlock(stream, &b, kCellDescEntryBytes)) != kOMDone) break;
    CellDescEntry e{};
    e.variable = MappedId(stream, b.data());
    e.accessIndex = nble::GetI16(b.data() + 4);
    e.level = nble::GetI16(b.data() + 6);
    ClearFinger(&e.value);
    std::memset(e.value.value, 0, sizeof e.value.value);
    status = UnflattenFinger(reader, stream, &e.value);
    if (status != kOMDone) {
      DisposeFinger(&e.value);
      break;
    }
    if (e.level < 0) {
      DisposeFinger(&e.value);
      status = kAnalysisBadVersion;
      break;
    }
    DescEntries(d)[i] = e;
    DescHead(d)->count = SInt16(i + 1);
  }
  if (status != kOMDone) {
    DisposeSubsetCellDesc(&d);
    return status;
  }
  *cell = d;
  return kOMDone;
}

void DisposeReadRep(Handle* rep) {
  if (*rep == nullptr) return;
  AnalysisRep* r = reinterpret_cast<AnalysisRep*>(**rep);
  Handle counts = r->requests.requestCounts;
  VarUsage usage = r->usage;
  SubsetInfoHandle subset = r->subsetInfo;
  if (counts != nullptr) DisposeHandle(counts);
  DisposeVarUsage(&usage);
  DisposeSubsetInfo(&subset);
  DisposeHandle(*rep);
  *rep = nullptr;
}

}  // namespace nbstored

namespace {

using nbstored::DisposeReadRep;
using nbstored::MappedId;
using nbstored::NeedBytes;
using nbstored::ReadBlock;
using nbstored::StoredId;
using nbstored::WriteBytes;

constexpr UInt32 kAnalysisHeaderBytes = 44;
constexpr UInt32 kRequestHeaderBytes = 32;
constexpr UInt32 kResultPairBytes = 8;
constexpr UInt32 kResultHeaderBytes = 34;

/* Roles of a usage stored by the older analysis block: the removal and
   conflict markers and the plain roles keep their numbers, the plug-in
   roles 11 to 22 moved to 5000 to 5011, anything else is no role. */
constexpr SInt16 kOldFirstPluginRole = 11;
constexpr SInt16 kOldLastPluginRole = 22;
constexpr SInt16 kFirstPluginRole = 5000;
constexpr SInt16 kOldLastPlainRole = 10;

SInt16 ConvertOldRole(SInt16 role) {
  if (role >= kRoleBoth && role <= kOldLastPlainRole) return role;
  if (role >= kOldFirstPluginRole && role <= kOldLastPluginRole)
    return SInt16(kFirstPluginRole + (role - kOldFirstPluginRole));
  return 0;
}

void ConvertOldRoles(VarUsage usage) {
  for (SInt16 i = 1; i <= UsageCount(usage); ++i) {
    VarUsageEntry e{};
    if (!GetUsageEntry(usage, i, &e)) continue;
    e.role = ConvertOldRole(e.role);
    SetUsageEntry(usage, i, &e);
  }
}

AnalysisRep* RepOf(Handle h) { return reinterpret_cast<AnalysisRep*>(*h); }
AnalysisResultData* ResultOf(Handle h) { return reinterpret_cast<AnalysisResultData*>(*h); }

OMStatus ReadRequestBlock(ObjectID stream, Handle rep) {
  std::vector<uint8_t> b;
  OMStatus status = ReadBlock(stream, &b, kRequestHeaderBytes);
  if (status != kOMDone) return status;
  if (nble::GetU32(b.data()) != kDisplayRequestBlockVersion) return kAnalysisBadVersion;
  const SInt16 types = nble::GetI16(b.data() + 4);
  const SInt32 bytes = nble::GetI32(b.data() + 14);
  /* The counts are indexed by display type 1..types. */
  if (types < 0 || (bytes != 0 && bytes != SInt32(types) * 4)) return kAnalysisBadVersion;
  DisplayRequestBlock& q = RepOf(rep)->requests;
  q.displayTypeCount = types;
  q.calculationTotal = nble::GetI32(b.data() + 6);
  q.viewTotal = nble::GetI32(b.data() + 10);
  if (bytes == 0) return kOMDone;
  if ((status = NeedBytes(stream, UInt64(bytes))) != kOMDone) return status;
  if ((status = ReadBlock(stream, &b, UInt32(bytes))) != kOMDone) return status;
  Handle counts = NewHandleClear(Size(bytes));
  if (counts == nullptr) return memFullErr;
  RepOf(rep)->requests.requestCounts = counts;
  for (SInt16 t = 0; t < types; ++t) {
    const SInt32 n = nble::GetI32(b.data() + size_t(t) * 4);
    if (n < 0) return kAnalysisBadVersion;
    reinterpret_cast<SInt32*>(*counts)[t] = n;
  }
  return kOMDone;
}

}  // namespace

extern "C" UInt8 AnalysisResultsShouldFlatten(SInt32 mode) {
  if (mode == 1 || mode == 2) return 1;
  if (mode == 0) return nbviews::ViewSetClassFlag14() != 0 ? 1 : 0;
  return 0;
}

/* ---- Analysis block ---- */

OMStatus FlattenAnalysisBlock(FlattenMessage& m) {
  Handle rep = m.header.data;
  if (!SetUpCurrentAnalysis(rep, nullptr)) return kAnalysisBadRep;
  const ObjectID writer = m.header.target;
  const ObjectID stream = m.stream;
  const AnalysisRep r = *RepOf(rep);
  const SInt16 n = r.resultCount < 0 ? SInt16(0) : r.resultCount;
  if (GetHandleSize(rep) < AnalysisRepSize(n)) return kAnalysisBadRep;
  std::vector<uint8_t> out;
  nble::AppendU32(&out, kAnalysisBlockVersion);
  nble::AppendU32(&out, StoredId(stream, writer, r.analysisSet));
  nble::AppendI16(&out, r.status);
  out.push_back(r.calculationState);
  out.push_back(r.countRowsPerCell);
  out.push_back(r.resultsPerCell);
  out.push_back(r.byLevelAccess);
  nble::AppendU16(&out, r.resultDataSize);
  nble::AppendI16(&out, n);
  out.push_back(AnalysisResultsShouldFlatten(m.mode));
  out.insert(out.end(), 25, 0);
  const DisplayRequestBlock q = r.requests;
  const SInt16 types = q.displayTypeCount < 0 ? SInt16(0) : q.displayTypeCount;
  const bool haveCounts = q.requestCounts != nullptr && GetHandleSize(q.requestCounts) >= Size(types) * 4;
  nble::AppendU32(&out, kDisplayRequestBlockVersion);
  nble::AppendI16(&out, types);
  nble::AppendI32(&out, q.calculationTotal);
  nble::AppendI32(&out, q.viewTotal);
  nble::AppendI32(&out, haveCounts ? SInt32(types) * 4 : 0);
  out.insert(out.end(), 14, 0);
  for (SInt16 t = 0; haveCounts && t < types; ++t) {
    nble::AppendI32(&out, reinterpret_cast<const SInt32*>(*q.requestCounts)[t]);
  }
  for (SInt16 i = 0; i < n; ++i) {
    const AnalysisResultEntry e = AnalysisRepResults(RepOf(rep))[i];
    nble::AppendU32(&out, StoredId(stream, writer, e.result));
    nble::AppendU32(&out, StoredId(stream, writer, e.display));
  }
  OMStatus status = WriteBytes(stream, out);
  if (status == kOMDone) status = FlattenVarUsage(writer, stream, RepOf(rep)->usage);
  if (status == kOMDone) status = FlattenSubsetInfo(writer, stream, RepOf(rep)->subsetInfo);
  return status;
}

OMStatus UnflattenAnalysisBlock(UnflattenMessage& m) {
  m.data = nullptr;
  const ObjectID stream = m.stream;
  std::vector<uint8_t> b;
  OMStatus status = ReadBlock(stream, &b, kAnalysisHeaderBytes);
  if (status != kOMDone) return status;
  const UInt32 version = nble::GetU32(b.data());
  if (version != kAnalysisBlockVersion && version != kAnalysisBlockOldVersion) return kAnalysisBadVersion;
  const SInt16 n = nble::GetI16(b.data() + 16);
  if (n < 0) return kAnalysisBadVersion;
  Handle rep = NewHandleClear(AnalysisRepSize(n));
  if (rep == nullptr) return memFullErr;
  AnalysisRep* r = RepOf(rep);
  r->analysis = m.header.target;
  r->status = nbstored::StoredResultsTrusted(m, b[18]) ? nble::GetI16(b.data() + 8) : SInt16(kAnalysisNoResults);
  r->calculationState = b[10];
  r->countRowsPerCell = b[11];
  r->resultsPerCell = b[12];
  r->byLevelAccess = b[13];
  r->analysisSet = MappedId(stream, b.data() + 4);
  r->resultDataSize = nble::GetU16(b.data() + 14);
  r->resultCount = n;
  status = ReadRequestBlock(stream, rep);
  if (status == kOMDone) status = NeedBytes(stream, UInt64(n) * kResultPairBytes);
  if (status == kOMDone) status = ReadBlock(stream, &b, UInt32(n) * kResultPairBytes);
  for (SInt16 i = 0; status == kOMDone && i < n; ++i) {
    AnalysisResultEntry& e = AnalysisRepResults(RepOf(rep))[i];
    e.result = MappedId(stream, b.data() + size_t(i) * kResultPairBytes);
    e.display = MappedId(stream, b.data() + size_t(i) * kResultPairBytes + 4);
  }
  VarUsage usage = nullptr;
  /* The older block kept its usage without the usage's own version tag. */
  if (status == kOMDone) status = ReadVarUsage(m.header.target, stream, &usage, version == kAnalysisBlockVersion);
  if (usage != nullptr) {
    if (version == kAnalysisBlockOldVersion) ConvertOldRoles(usage);
    RepOf(rep)->usage = usage;
  }
  SubsetInfoHandle subset = nullptr;
  if (status == kOMDone) status = UnflattenSubsetInfo(stream, &subset);
  /* Cells numbered by a file of another number layout are rebuilt. */
  if (subset != nullptr && (m.merge != 0 || m.spare != 0)) DisposeSubsetInfo(&subset);
  RepOf(rep)->subsetInfo = subset;
  if (status != kOMDone) {
    DisposeReadRep(&rep);
    return status;
  }
  m.data = rep;
  return kOMDone;
}

OMStatus ResolveAnalysisBlock(ResolveIdentifiersMessage& m) {
  Handle rep = m.header.data;
  if (!SetUpCurrentAnalysis(rep, nullptr)) return kAnalysisBadRep;
  const SInt16 n = RepOf(rep)->resultCount;
  for (SInt16 i = 0; i < n && GetHandleSize(rep) >= AnalysisRepSize(i + 1); ++i) {
    AnalysisResultEntry e = AnalysisRepResults(RepOf(rep))[i];
    /* A single reference that does not resolve is passed over. */
    (void)SimpleResolutionWErr(&e.result);
    (void)SimpleResolutionWErr(&e.display);
    AnalysisRepResults(RepOf(rep))[i] = e;
  }
  VarUsage usage = RepOf(rep)->usage;
  if (usage != nullptr) {
    OMStatus status = ResolveVarUsageContainers(&usage);
    RepOf(rep)->usage = usage;
    if (status != kOMDone) return status;
  }
  if (m.readFlag != 0) {
    RepOf(rep)->status = kAnalysisToReestablish;
    return kOMDone;
  }
  SubsetInfoHandle subset = RepOf(rep)->subsetInfo;
  return subset != nullptr ? SubsetInfoResolveReferences(subset) : kOMDone;
}

/* ---- Result block ---- */

OMStatus FlattenResultBlock(FlattenMessage& m) {
  Handle data = m.header.data;
  if (!SetUpCurrentResult(data, nullptr)) return kAnalysisNotAnswered;
  const ObjectID writer = m.header.target;
  const ObjectID stream = m.stream;
  const AnalysisResultData d = *ResultOf(data);
  const Size privateSize = d.privateData != nullptr ? GetHandleSize(d.privateData) : 0;
  /* The stored size is a signed 16-bit field. */
  if (privateSize > 0x7FFF) return paramErr;
  std::vector<uint8_t> out;
  nble::AppendU32(&out, kResultBlockVersion);
  nble::AppendU32(&out, StoredId(stream, writer, d.analysis));
  nble::AppendI16(&out, d.status);
  nble::AppendI16(&out, SInt16(privateSize));
  nble::AppendU32(&out, StoredId(stream, writer, d.display));
  out.push_back(AnalysisResultsShouldFlatten(m.mode));
  out.insert(out.end(), 17, 0);
  OMStatus status = WriteBytes(stream, out);
  if (status == kOMDone) status = nbstored::FlattenCellDesc(writer, stream, d.cell, m.mode);
  if (status == kOMDone && privateSize > 0) {
    out.assign(size_t(privateSize), 0);
    std::memcpy(out.data(), *ResultOf(data)->privateData, size_t(privateSize));
    status = WriteBytes(stream, out);
  }
  return status;
}

OMStatus UnflattenResultBlock(UnflattenMessage& m) {
  m.data = nullptr;
  const ObjectID stream = m.stream;
  std::vector<uint8_t> b;
  OMStatus status = ReadBlock(stream, &b, kResultHeaderBytes);
  if (status != kOMDone) return status;
  if (nble::GetU32(b.data()) != kResultBlockVersion) return kAnalysisBadVersion;
  const SInt16 privateSize = nble::GetI16(b.data() + 10);
  const UInt8 resultsStored = b[16];
  Handle data = NewHandleClear(sizeof(AnalysisResultData));
  if (data == nullptr) return memFullErr;
  AnalysisResultData* d = ResultOf(data);
  d->result = m.header.target;
  d->analysis = MappedId(stream, b.data() + 4);
  d->display = MappedId(stream, b.data() + 12);
  d->status = nbstored::StoredResultsTrusted(m, resultsStored) ? nble::GetI16(b.data() + 8)
                                                               : SInt16(kAnalysisNoResults);
  CellDesc cell = nullptr;
  status = nbstored::UnflattenCellDesc(m.header.target, stream, &cell);
  ResultOf(data)->cell = cell;
  if (status == kOMDone && privateSize > 0) {
    status = NeedBytes(stream, UInt64(privateSize));
    Handle p = nullptr;
    if (status == kOMDone) {
      p = NewHandleClear(Size(privateSize));
      if (p == nullptr) status = memFullErr;
    }
    if (status == kOMDone) status = ReadBlock(stream, &b, UInt32(privateSize));
    if (status == kOMDone) std::memcpy(*p, b.data(), size_t(privateSize));
    ResultOf(data)->privateData = p;
  }
  if (status != kOMDone) {
    CellDesc c = ResultOf(data)->cell;
    DisposeSubsetCellDesc(&c);
    if (ResultOf(data)->privateData != nullptr) DisposeHandle(ResultOf(data)->privateData);
    DisposeHandle(data);
    return status;
  }
  /* An undo record without values: the analysis computes them again. */
  if (m.mode == 1 && resultsStored == 0 && ResultOf(data)->analysis != 0) {
    AppendTaskToQueue(ResultOf(data)->analysis, kAnalysisTaskCalculate);
  }
  m.data = data;
  return kOMDone;
}

OMStatus ResolveResultBlock(ResolveIdentifiersMessage& m) {
  Handle data = m.header.data;
  if (!SetUpCurrentResult(data, nullptr)) return kAnalysisNotAnswered;
  ObjectID analysis = ResultOf(data)->analysis;
  ObjectID display = ResultOf(data)->display;
  (void)SimpleResolutionWErr(&analysis);
  (void)SimpleResolutionWErr(&display);
  ResultOf(data)->analysis = analysis;
  ResultOf(data)->display = display;
  CellDesc cell = ResultOf(data)->cell;
  if (cell == nullptr) return kOMDone;
  if (m.readFlag != 0) {
    /* The cells are rebuilt, and a new description with them. */
    ResultOf(data)->cell = nullptr;
    DisposeSubsetCellDesc(&cell);
    return kOMDone;
  }
  const SInt16 n = DescHead(cell)->count;
  for (SInt16 i = 0; i < n; ++i) {
    CellDescEntry e = DescEntries(cell)[i];
    OMStatus status = SimpleResolutionWErr(&e.variable);
    if (status == kOMDone) status = ResolveFingerObjectIDs(&e.value);
    if (status != kOMDone) return status;
    e.value.owner = GetVariableCategory(e.variable);
    DescEntries(cell)[i] = e;
  }
  return kOMDone;
}
