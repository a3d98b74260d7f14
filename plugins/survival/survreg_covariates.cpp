/*
** The survival regression's covariate list and what is ordered by it: the
** test sets as bit rows over the list (a set with fewer members first,
** sets of one size by their members' positions) and the start values (by
** their variable's position, then level). The record's lists are rebuilt
** from the sorted rows; a failure leaves the record without test sets.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "data_column.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/survival/survival_reg_result.h"
#include "variable_usage.h"

namespace survival {

namespace {


// Bits run from the high end of each byte: bit 0 is 0x80 of byte 0, and bit 9 is 0x40 of byte 1.
bool BitTest(const UInt8* row, SInt32 bit) { return (row[bit / 8] & (0x80 >> (bit % 8))) != 0; }
void BitOn(UInt8* row, SInt32 bit) { row[bit / 8] = UInt8(row[bit / 8] | (0x80 >> (bit % 8))); }

// Clears the count and the low three bits of testKinds along with both lists, so the record never
// claims sets it has no lists for.
void DropTestSets(SurvRegSettings* s) {
  DisposeAndClear(&s->testSetSizes);
  DisposeAndClear(&s->testSetVars);
  s->testSetCount = 0;
  s->testKinds &= UInt8(~0x07);
}

}  // namespace

// Returns a new list that the caller must dispose, or nullptr when no forced or candidate variable
// remains. With check set, the analysis is first asked which variables it accepts; otherwise usage
// is read as it stands and analysis is not consulted.
VarUsage BuildCovariateList(ObjectID analysis, VarUsage usage, Boolean check) {
  VarUsage list = usage, owned = nullptr;
  if (check) {
    CheckVariablesMessage m{};
    m.header.target = analysis;
    m.header.code = kAnalysisCheckVariables;
    m.usage = usage;
    if (OMSendMessage(&m.header) != kOMDone || m.acceptance == kAcceptNone || m.accepted == nullptr) {
      // A refusal can still carry a list; it is ours to dispose only when copied is set.
      if (m.copied && m.accepted != nullptr) DisposeVarUsage(&m.accepted);
      return nullptr;
    }
    if (m.acceptance == kAcceptAll) {
      list = m.accepted;
      if (m.copied) owned = m.accepted;
    } else {
      // The partly accepted list is reduced to a list of its own, so the reply's copy can go at
      // once and owned is what gets freed at the end.
      owned = ExtractOneAcceptResult(m.accepted, kVarAccepted);
      if (m.copied) DisposeVarUsage(&m.accepted);
      list = owned;
    }
  }
  const SInt16 n = list == nullptr ? 0 : SInt16(CountUsage(list, kRoleForced) + CountUsage(list, kRoleCandidate));
  VarUsage out = n > 0 ? NewVarUsage(n) : nullptr;
  if (out != nullptr) {
    SInt16 k = 0;
    // Two passes put the forced variables ahead of the candidates, each group in its original
    // order. These positions decide every later sort.
    for (SInt16 role : {kRoleForced, kRoleCandidate}) {
      for (SInt16 i = 1; i <= UsageCount(list); ++i) {
        VarUsageEntry e{};
        if (!GetUsageEntry(list, i, &e) || e.role != role) continue;
        // A variable of appearance 1 with fewer than two levels is left out, so k can end below n.
        if (GetVarAppearance(&e) == 1 && GetVariableNumLevels(e.variable, 1) < 2) continue;
        SetUsageEntry(out, ++k, &e);
      }
    }
    // The leading 16-bit count and the handle size are both cut to the k entries written, since
    // out was made for n.
    if (k < n) {
      *reinterpret_cast<SInt16*>(*out) = k;
      SetHandleSize(out, 2 + Size(kUsageEntrySize) * k);
    }
    if (k == 0) DisposeVarUsage(&out);
  }
  if (owned != nullptr) DisposeVarUsage(&owned);
  return out;
}

// Turns the flat variable list into one zeroed bit row per set. With sizes {2, 1} and variables
// {A, B, C}, row 0 gets A and B, row 1 gets C. Needs rowSize and covariates filled in beforehand.
OMStatus BuildTestSetBits(TestSetWork* w) {
  w->placed = 0;
  w->sets = w->record->testSetCount;
  w->rows = nullptr;
  if (w->sets <= 0) return kOMDone;
  w->rows = NiceNewHandleClear(Size(w->sets) * w->rowSize);
  if (w->rows == nullptr) return memFullErr;
  const SurvRegSettings& s = *w->record;
  const SInt32 ids = s.testSetVars == nullptr ? 0 : SInt32(GetHandleSize(s.testSetVars) / 4);
  const SInt32 sizes = s.testSetSizes == nullptr ? 0 : SInt32(GetHandleSize(s.testSetSizes) / 2);
  SInt32 at = 0;
  for (SInt16 set = 0; set < w->sets && set < sizes; ++set) {
    const SInt16 size = reinterpret_cast<const SInt16*>(*s.testSetSizes)[set];
    for (SInt16 k = 0; k < size && at < ids; ++k, ++at) {
      const ObjectID v = reinterpret_cast<const ObjectID*>(*s.testSetVars)[at];
      const SInt16 position = LocateVarInUsage(v, w->covariates);
      // A variable outside the covariate list sets no bit, but the loop still advances at, which
      // keeps the following sets aligned with their own variables.
      if (position <= 0) continue;
      BitOn(reinterpret_cast<UInt8*>(*w->rows) + Size(set) * w->rowSize, position - 1);
      // Counts placements, not distinct bits: a variable repeated within a set counts twice, so
      // placed is an upper bound for the rebuilt list.
      ++w->placed;
    }
  }
  return kOMDone;
}

// Writes both lists anew from the rows, which must already be sorted. Each set's variables come
// out in covariate order, without repeats or variables missing from the list.
OMStatus RebuildTestSetLists(TestSetWork* w) {
  SurvRegSettings* s = w->record;
  DisposeAndClear(&s->testSetSizes);
  DisposeAndClear(&s->testSetVars);
  s->testSetCount = w->sets;
  if (w->sets <= 0) return kOMDone;
  s->testSetSizes = NiceNewHandleClear(Size(w->sets) * 2);
  // Asks for at least one byte, so having no placed variables does not become a zero-size request.
  s->testSetVars = NiceNewHandleClear(std::max<Size>(Size(w->placed) * 4, 1));
  if (s->testSetSizes == nullptr || s->testSetVars == nullptr) {
    DropTestSets(s);
    return memFullErr;
  }
  const SInt16 n = UsageCount(w->covariates);
  SInt32 at = 0;
  for (SInt16 set = 0; set < w->sets; ++set) {
    const UInt8* row = reinterpret_cast<const UInt8*>(*w->rows) + Size(set) * w->rowSize;
    SInt16 size = 0;
    for (SInt16 p = 1; p <= n; ++p) {
      if (!BitTest(row, p - 1) || at >= w->placed) continue;
      VarUsageEntry e{};
      GetUsageEntry(w->covariates, p, &e);
      reinterpret_cast<ObjectID*>(*s->testSetVars)[at++] = e.variable;
      ++size;
    }
    reinterpret_cast<SInt16*>(*s->testSetSizes)[set] = size;
  }
  // Trims the room that repeated variables had reserved but did not use.
  SetHandleSize(s->testSetVars, Size(at) * 4);
  return kOMDone;
}

// Only the sign of the result matters; lastBit is inclusive. Members {1, 4} come before {2, 3}:
// the sizes tie, and the first members give 0 - 1 = -1.
SInt32 CompareTestSets(const UInt8* a, const UInt8* b, SInt32 lastBit) {
  SInt32 na = 0, nb = 0;
  for (SInt32 i = 0; i <= lastBit; ++i) na += BitTest(a, i), nb += BitTest(b, i);
  if (na != nb) return na - nb;
  SInt32 i = 0, j = 0;
  for (;;) {
    while (i <= lastBit && !BitTest(a, i)) ++i;
    while (j <= lastBit && !BitTest(b, j)) ++j;
    // The sizes are equal here, so both rows run out together and the sets are identical.
    if (i > lastBit || j > lastBit) return 0;
    if (i != j) return i - j;
    ++i, ++j;
  }
}

// Needs at least two covariates. With fewer than two sets the record's lists are left untouched,
// not even rebuilt.
OMStatus SortTestSets(SurvRegSettings* s, VarUsage usage, ObjectID analysis) {
  if (s == nullptr) return kAnalysisNotAnswered;
  VarUsage covariates = BuildCovariateList(analysis, usage, false);
  if (covariates == nullptr || UsageCount(covariates) < 2) {
    DisposeVarUsage(&covariates);
    return kAnalysisNotAnswered;
  }
  TestSetWork w{};
  w.record = s;
  w.covariates = covariates;
  const SInt16 n = UsageCount(covariates);
  // Rounds up to whole bytes: 8 covariates take 1 byte, 9 take 2.
  w.rowSize = SInt16((n - 1) / 8 + 1);
  OMStatus status = BuildTestSetBits(&w);
  if (status == kOMDone && w.sets >= 2) {
    // The rows' width is known only at run time, so they are sorted as separate vectors and then
    // copied back into the handle.
    std::vector<std::vector<UInt8>> rows(size_t(w.sets));
    for (SInt16 k = 0; k < w.sets; ++k) {
      const UInt8* row = reinterpret_cast<const UInt8*>(*w.rows) + Size(k) * w.rowSize;
      rows[size_t(k)].assign(row, row + w.rowSize);
    }
    std::stable_sort(rows.begin(), rows.end(), [n](const std::vector<UInt8>& a, const std::vector<UInt8>& b) {
      return CompareTestSets(a.data(), b.data(), n - 1) < 0;
    });
    for (SInt16 k = 0; k < w.sets; ++k)
      std::memcpy(*w.rows + Size(k) * w.rowSize, rows[size_t(k)].data(), size_t(w.rowSize));
    status = RebuildTestSetLists(&w);
  }
  DisposeVarUsage(&covariates);
  if (w.rows != nullptr) DisposeHandle(w.rows);
  return status;
}

// Reorders the start value records in place, without dropping any. By (position, level), the
// records (2, 1), (1, 3), (1, 2) become (1, 2), (1, 3), (2, 1).
OMStatus SortStartValues(SurvRegSettings* s, VarUsage usage, ObjectID analysis) {
  if (s == nullptr || s->startCount < 2 || s->startValues == nullptr)
    return s != nullptr && s->startCount == 1 ? kOMDone : kAnalysisNotAnswered;
  VarUsage covariates = BuildCovariateList(analysis, usage, false);
  const SInt16 n = covariates == nullptr ? 0 : UsageCount(covariates);
  if (n < 2) {
    DisposeVarUsage(&covariates);
    return n == 1 ? kOMDone : kAnalysisNotAnswered;
  }
  // Limited to the whole records the handle really holds, so a startCount that is too large cannot
  // cause reads or writes past its end.
  const SInt32 count =
      SInt32(std::min<Size>(s->startCount, GetHandleSize(s->startValues) / Size(kStartValueBytes)));
  // The sort keys sit beside the complete record bytes, so whatever follows the variable and level
  // travels with them unchanged.
  struct Entry {
    SInt16 position;
    SInt16 level;
    UInt8 bytes[kStartValueBytes];
  };
  std::vector<Entry> entries(static_cast<size_t>(count));
  for (SInt32 i = 0; i < count; ++i) {
    Entry& e = entries[size_t(i)];
    std::memcpy(e.bytes, *s->startValues + i * kStartValueBytes, kStartValueBytes);
    ObjectID v = 0;
    // A record starts with the 4-byte variable and the 2-byte level; memcpy reads them without
    // relying on alignment.
    std::memcpy(&v, e.bytes, 4);
    std::memcpy(&e.level, e.bytes + 4, 2);
    e.position = LocateVarInUsage(v, covariates);
  }
  // Stable, so records with the same position and level keep their relative order even if their
  // remaining bytes differ.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.position != b.position ? a.position < b.position : a.level < b.level;
  });
  for (SInt32 i = 0; i < count; ++i)
    std::memcpy(*s->startValues + i * kStartValueBytes, entries[size_t(i)].bytes, kStartValueBytes);
  DisposeVarUsage(&covariates);
  return kOMDone;
}

}  // namespace survival
