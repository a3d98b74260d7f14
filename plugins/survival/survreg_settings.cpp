/*
** The survival regression's model record; see survival_reg_settings.h.
*/
#include "plugins/survival/survival_reg_settings.h"

#include <cstring>

#include "memory_wrappers.h"

namespace survival {

using nbplugin::BlockReader;
using nbplugin::BlockWriter;

// Fills, copies, frees, compares and serialises the settings of a survival regression. The record
// holds three handles: the start values, the size of each test set, and one flat list of the
// variables of the test sets. Plain struct assignment shares these handles, so the list copy
// functions must run afterwards to give a copy its own. Writing and reading go through the fields
// in the same order, the fixed part first and then the lists whose lengths it announced, so a
// change to one side needs the same change to the other.
SurvRegSettings DefaultSurvRegSettings(UInt8 expanded) {
  SurvRegSettings s{};
  s.common.failureMarks = 1;
  s.common.expandedDialog = expanded;
  s.confidence = 95.0;
  s.leadMode[0] = 1, s.leadMode[1] = 1, s.leadMode[2] = 2;
  s.leadValue[0] = 0.0, s.leadValue[1] = 1.0, s.leadValue[2] = 1.0;
  s.pEnter = 0.05;
  s.pRemove = 0.05;
  s.startKind = 1;
  s.convergence = 1e-6;
  s.maxIterations = 25;
  s.singularity = 1e-10;
  return s;
}

// On entry the handle is still the one shared with the source record; on success it is replaced by
// a duplicate. On failure it is cleared but not disposed, since the source still uses it, and the
// count and kind go back to the state without a list.
OMStatus CopyStartValueList(SurvRegSettings* s) {
  if (s->startValues == nullptr) return kOMDone;
  Handle copy = nullptr;
  if (NiceHandToHand(s->startValues, &copy) != noErr || copy == nullptr) {
    s->startValues = nullptr;
    s->startCount = 0;
    s->startKind = 1;
    return memFullErr;
  }
  s->startValues = copy;
  return kOMDone;
}

// Both duplicates are made before either is stored, so a failure leaves the record with neither
// list rather than with sizes that have no variables.
OMStatus CopyTestSetLists(SurvRegSettings* s) {
  Handle sizes = nullptr, vars = nullptr;
  bool lost = false;
  if (s->testSetSizes != nullptr && (NiceHandToHand(s->testSetSizes, &sizes) != noErr || sizes == nullptr)) lost = true;
  if (!lost && s->testSetVars != nullptr && (NiceHandToHand(s->testSetVars, &vars) != noErr || vars == nullptr))
    lost = true;
  if (lost) {
    // Reached with a duplicate of the sizes when the second copy failed; nothing else refers to it
    // yet.
    if (sizes != nullptr) DisposeHandle(sizes);
    s->testSetSizes = s->testSetVars = nullptr;
    s->testSetCount = 0;
    // Clears the low three bits, which select the tests, and keeps the others: 0x0F becomes 0x08.
    s->testKinds &= UInt8(~0x07);
    return memFullErr;
  }
  s->testSetSizes = sizes;
  s->testSetVars = vars;
  return kOMDone;
}

// Copies only the handles, so the counts and kinds in the target must already be set. Handles the
// target held before are overwritten without being disposed. After a failed copy the target has
// had that list and its count reset.
void CopySurvRegLists(const SurvRegSettings& from, SurvRegSettings* to) {
  to->startValues = from.startValues;
  to->testSetSizes = from.testSetSizes;
  to->testSetVars = from.testSetVars;
  CopyStartValueList(to);
  CopyTestSetLists(to);
}

// Touches only the handles; startCount and testSetCount keep their values.
void ReleaseSurvRegSettingsParts(SurvRegSettings* s) {
  DisposeAndClear(&s->startValues);
  DisposeAndClear(&s->testSetSizes);
  DisposeAndClear(&s->testSetVars);
}

namespace {

Size SizeOf(Handle h) { return h == nullptr ? 0 : GetHandleSize(h); }

}  // namespace

// Compares lists by content, not by handle, so a record and its copy with separate lists count as
// equal. Scalars are tested first, which also ensures equal counts before the lists are read.
bool SurvRegSettingsDiffer(const SurvRegSettings& a, const SurvRegSettings& b) {
  const SurvivalCommonSettings &x = a.common, &y = b.common;
  if (x.failureMarks != y.failureMarks || x.censorMarks != y.censorMarks || x.expandedDialog != y.expandedDialog ||
      x.savedMode != y.savedMode || x.savedMask != y.savedMask)
    return true;
  if (a.model != b.model || a.logTime != b.logTime || a.plotProductLimit != b.plotProductLimit ||
      a.tableProductLimit != b.tableProductLimit || a.extraDataSet != b.extraDataSet || a.reserved != b.reserved ||
      a.confidence != b.confidence || a.extraDataSetId != b.extraDataSetId || a.calcDataSetId != b.calcDataSetId)
    return true;
  for (int i = 0; i < 2; ++i) {
    if (a.leadMode[i] != b.leadMode[i]) return true;
    // A lead value matters only where its mode is nonzero: with mode 0 in both records, values 0.0
    // and 1.0 are no difference.
    if (a.leadMode[i] != 0 && a.leadValue[i] != b.leadValue[i]) return true;
  }
  if (a.stepMethod != b.stepMethod || a.stepFlag != b.stepFlag || a.pEnter != b.pEnter || a.pRemove != b.pRemove)
    return true;
  if (a.convergence != b.convergence || a.maxIterations != b.maxIterations || a.singularity != b.singularity)
    return true;
  if (a.startKind != b.startKind || a.startFlag != b.startFlag || a.startCount != b.startCount) return true;
  if ((a.testKinds & 7) != (b.testKinds & 7) || a.testFlag != b.testFlag || a.testSetCount != b.testSetCount)
    return true;
  if (a.testSetCount > 0) {
    const Size n = SizeOf(a.testSetVars);
    if (n != SizeOf(b.testSetVars)) return true;
    // Only whole four-byte entries are compared; a handle of 10 bytes is compared over 8.
    if (n > 0 && std::memcmp(*a.testSetVars, *b.testSetVars, size_t(n / 4) * 4) != 0) return true;
    // Both handles must hold two bytes per set before memcmp may read them; three sets need 6
    // bytes.
    if (SizeOf(a.testSetSizes) < Size(a.testSetCount) * 2 || SizeOf(b.testSetSizes) < Size(a.testSetCount) * 2)
      return SizeOf(a.testSetSizes) != SizeOf(b.testSetSizes);
    if (std::memcmp(*a.testSetSizes, *b.testSetSizes, size_t(a.testSetCount) * 2) != 0) return true;
  }
  // Start values count only when startKind is 2; otherwise a leftover list makes no difference.
  if (a.startKind == 2 && a.startCount > 0) {
    const Size need = Size(a.startCount) * Size(sizeof(StartValueEntry));
    if (SizeOf(a.startValues) < need || SizeOf(b.startValues) < need) return true;
    // Entries are compared field by field, so padding bytes in the struct cannot make equal lists
    // differ.
    const auto* p = reinterpret_cast<const StartValueEntry*>(*a.startValues);
    const auto* q = reinterpret_cast<const StartValueEntry*>(*b.startValues);
    for (SInt16 i = 0; i < a.startCount; ++i)
      if (p[i].variable != q[i].variable || p[i].level != q[i].level || p[i].value != q[i].value) return true;
  }
  return false;
}

void FlattenSurvRegSettings(BlockWriter& w, const SurvRegSettings& s, UInt8 mode) {
  const Size startCount = s.startValues == nullptr ? 0 : GetHandleSize(s.startValues) / Size(sizeof(StartValueEntry));
  // The count written never exceeds what the handle holds: a startCount of 5 with three entries is
  // written as 3, which keeps count, byte length and entries in agreement for the reader.
  const SInt16 starts = SInt16(startCount < s.startCount ? startCount : s.startCount);
  const Size sizesBytes = SizeOf(s.testSetSizes);
  // Rounded down to whole entries, because the reader refuses a length that is not a multiple of
  // 4.
  const Size varsBytes = SizeOf(s.testSetVars) / 4 * 4;
  w.U32(kSurvRegBlockVersion);
  w.I32(s.model);
  w.U8(s.logTime), w.U8(s.plotProductLimit), w.U8(s.tableProductLimit), w.U8(s.extraDataSet), w.U8(s.reserved);
  // A filler byte that the reader skips at the same place; the later zero bytes after single flags
  // work the same way.
  w.U8(0);
  w.F64(s.confidence);
  w.ObjectReference(s.extraDataSetId);
  // The reference keeps its place in the block in every mode, but carries a value only in mode 1.
  w.ObjectReference(mode == 1 ? s.calcDataSetId : 0);
  for (SInt32 m : s.leadMode) w.I32(m);
  w.U8(s.leadFlag), w.U8(0);
  for (double v : s.leadValue) w.F64(v);
  w.I32(s.stepMethod);
  w.U8(s.stepFlag), w.U8(0);
  w.F64(s.pEnter), w.F64(s.pRemove);
  w.I32(s.startKind);
  w.U8(s.startFlag), w.U8(0);
  w.I16(starts);
  // The length counts packed entries of kStartValueBytes, not the size of the struct in memory.
  w.I32(SInt32(starts) * SInt32(kStartValueBytes));
  w.F64(s.convergence);
  w.I16(s.maxIterations);
  w.F64(s.singularity);
  w.U8(s.testKinds), w.U8(s.testFlag);
  w.I16(s.testSetCount);
  w.I32(SInt32(sizesBytes));
  w.U32(UInt32(varsBytes));
  const UInt8 zero[16] = {};
  w.Bytes(zero, 16);
  for (SInt16 i = 0; i < starts; ++i) {
    // The entry is copied out before the writer is called, so no pointer into the handle's block
    // is held across those calls.
    const StartValueEntry e = reinterpret_cast<const StartValueEntry*>(*s.startValues)[i];
    w.ObjectReference(e.variable);
    w.I16(e.level);
    w.F64(e.value);
  }
  for (Size i = 0; i < sizesBytes / 2; ++i) w.I16(reinterpret_cast<const SInt16*>(*s.testSetSizes)[i]);
  for (Size i = 0; i < varsBytes / 4; ++i) w.ObjectReference(reinterpret_cast<const ObjectID*>(*s.testSetVars)[i]);
}

// Overwrites the record without disposing its handles, so it must not hold lists on entry. The
// common part is kept because this block does not contain it. Each list is attached to the record
// before its entries are read, so one that is only partly read can still be released through the
// record.
void UnflattenSurvRegSettings(BlockReader& r, UInt8 mode, SurvRegSettings* s) {
  const SurvivalCommonSettings common = s->common;
  *s = SurvRegSettings{};
  s->common = common;
  r.Version({kSurvRegBlockVersion});
  s->model = r.I32();
  s->logTime = r.U8(), s->plotProductLimit = r.U8(), s->tableProductLimit = r.U8(), s->extraDataSet = r.U8();
  s->reserved = r.U8();
  (void)r.U8();
  s->confidence = r.F64();
  s->extraDataSetId = r.ObjectReference();
  // Read in every mode to keep the stream position right, then dropped unless the mode is 1.
  const ObjectID calc = r.ObjectReference();
  s->calcDataSetId = mode == 1 ? calc : 0;
  for (SInt32& m : s->leadMode) m = r.I32();
  s->leadFlag = r.U8();
  (void)r.U8();
  for (double& v : s->leadValue) v = r.F64();
  s->stepMethod = r.I32();
  s->stepFlag = r.U8();
  (void)r.U8();
  s->pEnter = r.F64(), s->pRemove = r.F64();
  s->startKind = r.I32();
  s->startFlag = r.U8();
  (void)r.U8();
  s->startCount = r.I16();
  const SInt32 startBytes = r.I32();
  s->convergence = r.F64();
  s->maxIterations = r.I16();
  s->singularity = r.F64();
  s->testKinds = r.U8(), s->testFlag = r.U8();
  s->testSetCount = r.I16();
  const SInt32 sizesBytes = r.I32();
  const UInt32 varsBytes = r.U32();
  UInt8 pad[16];
  r.Bytes(pad, 16);
  r.Require(s->model >= 0 && s->model <= 4);
  // The counts must agree with the sizes before anything is allocated.
  r.Require(s->startCount >= 0 && SInt64(startBytes) == SInt64(s->startCount) * kStartValueBytes);
  // Each set size takes two bytes, so three sets must announce exactly 6.
  r.Require(s->testSetCount >= 0 && SInt64(sizesBytes) == SInt64(s->testSetCount) * 2);
  r.Require(varsBytes % 4 == 0);
  if (startBytes > 0) {
    r.NeedElements(s->startCount, kStartValueBytes);
    // Sized by the struct in memory, which need not equal the packed length announced in the
    // stream.
    s->startValues = NiceNewHandleClear(Size(s->startCount) * Size(sizeof(StartValueEntry)));
    if (s->startValues == nullptr) nbplugin::FailWithStatus(r.Context(), memFullErr);
    for (SInt16 i = 0; i < s->startCount; ++i) {
      StartValueEntry e{};
      e.variable = r.ObjectReference();
      e.level = r.I16();
      e.value = r.F64();
      reinterpret_cast<StartValueEntry*>(*s->startValues)[i] = e;
    }
  } else {
    s->startCount = 0;
  }
  SInt64 listed = 0;
  if (sizesBytes > 0) {
    r.NeedElements(s->testSetCount, 2);
    s->testSetSizes = NiceNewHandleClear(sizesBytes);
    if (s->testSetSizes == nullptr) nbplugin::FailWithStatus(r.Context(), memFullErr);
    for (SInt16 i = 0; i < s->testSetCount; ++i) {
      const SInt16 n = r.I16();
      // An empty test set is refused.
      r.Require(n > 0);
      reinterpret_cast<SInt16*>(*s->testSetSizes)[i] = n;
      listed += n;
    }
  }
  // The set sizes must account for the whole variable list: sizes 2 and 3 need 20 bytes. Without
  // any sets the list must be empty too.
  r.Require(listed * 4 == SInt64(varsBytes));
  if (varsBytes > 0) {
    r.NeedElements(varsBytes / 4, 4);
    s->testSetVars = NiceNewHandleClear(Size(varsBytes));
    if (s->testSetVars == nullptr) nbplugin::FailWithStatus(r.Context(), memFullErr);
    for (UInt32 i = 0; i < varsBytes / 4; ++i) reinterpret_cast<ObjectID*>(*s->testSetVars)[i] = r.ObjectReference();
  }
}

}  // namespace survival
