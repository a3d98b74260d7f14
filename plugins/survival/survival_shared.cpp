/*
** Routines both survival analyses use: the preference queries (answered by
** the survival base class through message 10100), the split of a censor
** variable's levels into censored and failed ones, the survival order of
** row records, and the stored forms of the count and test records.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "data_column.h"
#include "finger.h"
#include "index.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/change_notes.h"
#include "plugins/common/object_blocks.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/result_data.h"
#include "plugins/survival/survival_classes.h"
#include "result_variables.h"
#include "variables.h"

namespace survival {

namespace {

using namespace nbplugin;

// String numbers within kSurvNotesList; GetIndString counts from 1.
enum : SInt16 { kOpenQuote = 6, kCloseQuote = 7 };

// Sends one query to the survival base class and returns the reply by value. The accessors below
// call it afresh each time, so a changed preference shows at the next question; nothing is cached
// here.
PrefQuery AskPrefs(UInt32 code) {
  PrefQuery q{};
  q.header.code = kPrefQuery;
  q.analysisCode = code;
  const ClassID survival = OMLookupClassName(kSurvivalCode);
  if (survival == 0 || OMSendMessageToClass(&q.header, survival) != kOMDone) {
    // An absent class or a refused message must read as all preferences off, even if the handler
    // had filled some fields before it gave up.
    q.expanded = q.keepData = q.zeroCensored = 0;
  }
  return q;
}

// Joins before + text + after back into text. The result is built in a second buffer because text
// is both source and target. The total is clipped at 255 characters: with 1 + 254 + 1, the first
// two parts fill the string and the last gets min(1, 255 - 255) = 0 bytes.
void Concat(Str255 text, ConstStr255Param before, ConstStr255Param after) {
  Str255 out;
  size_t n = 0;
  for (ConstStr255Param part : {before, static_cast<ConstStr255Param>(text), after}) {
    const size_t take = std::min<size_t>(part[0], 255 - n);
    std::memcpy(out + 1 + n, part + 1, take);
    n += take;
  }
  out[0] = UInt8(n);
  std::memcpy(text, out, n + 1);
}

// The value's bytes are copied into a local of the type the finger names, then compared with zero.
// A type that has no case sets known to false, and the returned false then says nothing about the
// value.
bool ValueIsZero(const Finger& f, bool* known) {
  *known = true;
  switch (f.type) {
    case kShortType: {
      SInt16 v;
      std::memcpy(&v, f.value, 2);
      return v == 0;
    }
    case kLongType:
    // Dates share the 32-bit case: a test for zero does not depend on the sign.
    case kDateType: {
      UInt32 v;
      std::memcpy(&v, f.value, 4);
      return v == 0;
    }
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType: {
      double v;
      std::memcpy(&v, f.value, 8);
      return v == 0.0;
    }
    case kSingleType: {
      float v;
      std::memcpy(&v, f.value, 4);
      return v == 0.0f;
    }
    // Handled as two 32-bit halves; the value is zero when both of them are.
    case kLongDateType: {
      UInt32 v[2];
      std::memcpy(v, f.value, 8);
      return v[0] == 0 && v[1] == 0;
    }
    default: *known = false; return false;
  }
}

}  // namespace

void EncloseString(Str255 text) {
  Str255 open, close;
  GetIndString(open, kSurvNotesList, kOpenQuote);
  GetIndString(close, kSurvNotesList, kCloseQuote);
  Concat(text, open, close);
}

UInt8 GetSurvPrefExpandedOptions(UInt32 code) { return AskPrefs(code).expanded; }
UInt8 GetSurvPrefKeepData(UInt32 code) { return AskPrefs(code).keepData; }
UInt8 GetSurvPrefZeroCensored() { return AskPrefs(kSurvivalCode).zeroCensored; }

// The list has the layout of a 'STR#' resource: a 16-bit count, then length-prefixed strings end
// to end. Strings of 3 and 5 characters start at bytes 2 and 6 and end at 12. A nil, empty or too
// short list holds no match.
Boolean IsStringInList(Handle list, SInt16 n, ConstStr255Param text) {
  if (list == nullptr || *list == nullptr || n < 1) return false;
  const Size size = GetHandleSize(list);
  const UInt8* p = reinterpret_cast<const UInt8*>(*list);
  if (size < 2) return false;
  SInt16 count;
  std::memcpy(&count, p, 2);
  Size at = 2;
  // Stops at the caller's n, at the stored count or at the end of the handle, whichever comes
  // first, so neither count is relied on alone.
  for (SInt16 i = 0; i < std::min(n, count) && at < size; ++i) {
    const UInt8 length = p[at];
    /* A list whose strings run past its end is read no further. */
    if (at + 1 + length > size) return false;
    Str255 item;
    std::memcpy(item, p + at, size_t(length) + 1);
    // IUEqualString answers 0 for equal strings.
    if (IUEqualString(item, text) == 0) return true;
    at += 1 + length;
  }
  return false;
}

// Reads the attributes first so that writing them back changes the appearance and keeps the rest.
void MakeVariableNominal(ObjectID variable) {
  VariableAttributes a{};
  qimGetVariableAttributes(variable, &a);
  a.appearance = 1;
  qimSetVariableAttributes(variable, &a);
}

// Fills two flag lists in which level k sits at index k - 1. Levels with names are matched against
// the two word lists and split by SplitCensorWords; other types go by whether the value is zero.
// No variable or no levels leaves both lists empty, which still counts as success.
OMStatus GetCensorLevelSets(ObjectID variable, CensorLevelSets* sets) {
  sets->censored.clear();
  sets->failed.clear();
  if (variable == 0) return kOMDone;
  const SInt16 n = GetVariableNumLevels(variable, 1);
  if (n < 1) return kOMDone;
  const UInt32 type = GetVariableDataType(variable);
  if (type == kEnumType || type == kTextType || type == kCompileMeType) {
    Handle censoredWords = GetResource('STR#', kCensoredWordsList);
    Handle failedWords = GetResource('STR#', kFailedWordsList);
    // A missing resource counts as 0 words, which IsStringInList turns down at once, so its levels
    // simply match nothing.
    auto countOf = [](Handle h) -> SInt16 {
      if (h == nullptr || *h == nullptr || GetHandleSize(h) < 2) return 0;
      SInt16 c;
      std::memcpy(&c, *h, 2);
      return c;
    };
    std::vector<CensorWordMatch> levels(static_cast<size_t>(n));
    for (SInt16 level = 1; level <= n; ++level) {
      Str255 text;
      // An empty string to start with, so the comparisons have a valid length byte even if no name
      // is written.
      text[0] = 0;
      ReturnLevelName(variable, 1, level, text);
      levels[size_t(level - 1)].censoredWord = IsStringInList(censoredWords, countOf(censoredWords), text);
      levels[size_t(level - 1)].failedWord = IsStringInList(failedWords, countOf(failedWords), text);
    }
    return OMStatus(SplitCensorWords(levels, &sets->censored, &sets->failed));
  }
  const bool zeroCensored = GetSurvPrefZeroCensored() != 0;
  sets->censored.assign(size_t(n), false);
  sets->failed.assign(size_t(n), false);
  for (SInt16 level = 1; level <= n; ++level) {
    Finger f{};
    UnOrdValue(variable, level, 1, &f);
    bool known = false;
    const bool zero = ValueIsZero(f, &known);
    // A level whose type ValueIsZero cannot read stays false in both lists: neither censored nor
    // failed.
    if (!known) continue;
    // With the preference on, 0 is censored (true == true) and 1 failed (false == true). With it
    // off the two change places: 0 failed, 1 censored.
    const bool censored = zero == zeroCensored;
    sets->censored[size_t(level - 1)] = censored;
    sets->failed[size_t(level - 1)] = !censored;
  }
  return kOMDone;
}

// Orders by first key, second key, time, failures before censored rows, then row number; positions
// count from 1. The row number settles what is left, so equal times keep a fixed order. It also
// has a side effect: it notes tied failures in the sort's context.
Boolean CompareSurvivalRecords(SortRecord* sort, SInt32 i, SInt32 j) {
  /* The sort may compare a position with itself (its pivot): no tie. */
  if (i == j) return false;
  SurvSortSpec& s = *static_cast<SurvSortSpec*>(sort->context);
  const SurvivalRowRecord a = reinterpret_cast<const SurvivalRowRecord*>(*s.records)[i - 1];
  const SurvivalRowRecord b = reinterpret_cast<const SurvivalRowRecord*>(*s.records)[j - 1];
  if (s.firstKeys != nullptr) {
    const SInt16 x = reinterpret_cast<const SInt16*>(*s.firstKeys)[i - 1];
    const SInt16 y = reinterpret_cast<const SInt16*>(*s.firstKeys)[j - 1];
    if (x != y) return x < y;
  }
  // SortSurvivalRecords sets this flag only when the second keys exist, so the handle needs no nil
  // test here.
  if (s.useSecondKeys) {
    const SInt16 x = reinterpret_cast<const SInt16*>(*s.secondKeys)[i - 1];
    const SInt16 y = reinterpret_cast<const SInt16*>(*s.secondKeys)[j - 1];
    if (x != y) return x < y;
  }
  if (a.time != b.time) return a.time < b.time;
  if (a.censored != b.censored) return a.censored < b.censored;
  // Reached only with equal keys, time and censoring, so both rows are failures at the same time.
  // Such rows end up next to each other, and a comparison sort has to compare neighbours to order
  // them, so the sort itself finds the ties.
  if (a.censored == 0) s.tiedFailures = 1;
  return a.row < b.row;
}

// Whatever belongs to a row must move with it: the record, its keys and its element of the
// parallel array.
void SwapSurvivalRecords(SortRecord* sort, SInt32 i, SInt32 j) {
  SurvSortSpec& s = *static_cast<SurvSortSpec*>(sort->context);
  SurvivalRowRecord* r = reinterpret_cast<SurvivalRowRecord*>(*s.records);
  std::swap(r[i - 1], r[j - 1]);
  // Both key lists move, even when the second does not take part in the comparison; otherwise its
  // entries would belong to other rows after the sort.
  for (Handle keys : {s.firstKeys, s.secondKeys}) {
    if (keys == nullptr) continue;
    SInt16* k = reinterpret_cast<SInt16*>(*keys);
    std::swap(k[i - 1], k[j - 1]);
  }
  if (s.parallel == nullptr || s.swapBuffer == nullptr) return;
  /* Element 0 is the array's leading element and never moves; position p
     owns the element at byte offset element size x p. */
  UInt8* base = reinterpret_cast<UInt8*>(*s.parallel);
  // The element size is known only at run time, so the exchange goes through the buffer in three
  // copies. With 8-byte elements, position 3 is at byte 24.
  const size_t n = s.elementSize;
  std::memcpy(s.swapBuffer, base + n * size_t(i), n);
  std::memcpy(base + n * size_t(i), base + n * size_t(j), n);
  std::memcpy(base + n * size_t(j), s.swapBuffer, n);
}

// Sorts in place and reports whether failures were tied. The lists are passed as handles and
// looked up again at each comparison and swap. Nil records are a success without ties; a missing
// swap buffer fails before anything has moved.
OMStatus SortSurvivalRecords(Handle records, Handle firstKeys, Handle secondKeys, Handle parallel, UInt32 elementSize,
                             UInt8 useSecondKeys, UInt8* tiedFailures) {
  *tiedFailures = 0;
  if (records == nullptr || *records == nullptr) return kOMDone;
  SurvSortSpec spec{records, firstKeys, secondKeys, parallel, elementSize, nullptr,
                    UInt8(useSecondKeys && secondKeys != nullptr ? 1 : 0), 0};
  if (parallel != nullptr && elementSize >= 1) {
    spec.swapBuffer = NiceNewPtr(Size(elementSize));
    if (spec.swapBuffer == nullptr) return kAnalysisNoMemory;
  }
  SortRecord sort{};
  // The number of rows comes from the handle's size, so the handle must hold the records and no
  // spare space.
  sort.count = SInt32(GetHandleSize(records) / Size(sizeof(SurvivalRowRecord)));
  sort.less = CompareSurvivalRecords;
  sort.swap = SwapSurvivalRecords;
  sort.context = &spec;
  QuickSort(&sort);
  if (spec.swapBuffer != nullptr) DisposePtr(spec.swapBuffer);
  *tiedFailures = spec.tiedFailures;
  return kOMDone;
}

// Blocks in the plain double format are read directly. Other formats go through the reader's array
// conversion with a count of one, and the handle it makes is released here.
double ReadStoredDouble(BlockReader& r, ExtFormat format) {
  if (format == kExtFormatDouble) return r.F64();
  Handle one = r.Doubles(1, format);
  const double v = *reinterpret_cast<const double*>(*one);
  DisposeHandle(one);
  return v;
}

// Field order is the stored format: five integers, then the percentage. UnflattenGroupRecords must
// read in the same order.
void FlattenGroupRecords(BlockWriter& w, const SurvGroupCounts* first, SInt32 n) {
  for (SInt32 i = 0; i < n; ++i) {
    const SurvGroupCounts c = first[i];
    w.I32(c.usable), w.I32(c.failures), w.I32(c.censored), w.I32(c.missing), w.I32(c.invalid);
    w.F64(c.percentCensored);
  }
}

void UnflattenGroupRecords(BlockReader& r, SurvGroupCounts* first, SInt32 n, ExtFormat format) {
  for (SInt32 i = 0; i < n; ++i) {
    SurvGroupCounts c{};
    c.usable = r.I32(), c.failures = r.I32(), c.censored = r.I32(), c.missing = r.I32(), c.invalid = r.I32();
    c.percentCensored = ReadStoredDouble(r, format);
    first[i] = c;
  }
}

// Stored as df, chi-square, p, the order in which UnflattenCodedPairs reads them back.
void FlattenCodedPairs(BlockWriter& w, const ChiSquareTest* first, SInt32 n) {
  for (SInt32 i = 0; i < n; ++i) {
    w.U32(first[i].df);
    w.F64(first[i].chiSquare);
    w.F64(first[i].p);
  }
}

void UnflattenCodedPairs(BlockReader& r, ChiSquareTest* first, SInt32 n, ExtFormat format) {
  for (SInt32 i = 0; i < n; ++i) {
    ChiSquareTest t{};
    t.df = r.U32();
    t.chiSquare = ReadStoredDouble(r, format);
    t.p = ReadStoredDouble(r, format);
    first[i] = t;
  }
}

VarUsage UsageOfRep(Handle rep) { return rep == nullptr ? nullptr : RepOf(rep)->usage; }

bool UsesRole(VarUsage usage, SInt16 role) { return usage != nullptr && CountUsage(usage, role) > 0; }

// Replaces the variable's data with a copy of the values. No values, no memory or a refused
// replacement all end with a cleared variable, so it does not keep figures of an earlier
// calculation.
void StoreDoubles(ObjectID variable, const std::vector<double>& values) {
  Handle data = values.empty() ? nullptr : NiceNewHandle(Size(values.size()) * 8);
  if (data == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  std::memcpy(*data, values.data(), values.size() * 8);
  // On success the handle belongs to the variable; after a failure it is still ours to dispose of.
  if (ReplaceVariableData(variable, data, 0) != kOMDone) {
    DisposeHandle(data);
    ClearAGVariable(variable);
  }
}

// A plain == calls two NaNs different, so a field that is NaN before and after would look like a
// change.
bool SameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

AnalysisResultData* ResultDataOf(Handle data) { return reinterpret_cast<AnalysisResultData*>(*data); }

// Answers for position (1, 1) only. The value carries the bytes of the record's handle, not a copy
// of the record.
OMStatus AnswerResultValue(OMMessage* m) {
  ResultValueMessage& v = OMArgs<ResultValueMessage>(m);
  if (!ValidResult(m->data)) return kAnalysisNotAnswered;
  if (v.first != 1 || v.second != 1) return kAnalysisNotAnswered;
  v.value = Finger{};
  v.value.type = kLongType;
  const Handle record = ResultDataOf(m->data)->results;
  std::memcpy(v.value.value, &record, sizeof record);
  return kOMDone;
}

bool HasStratum(const NPSurvResultRecord& r) { return r.G >= 2; }
bool HasGroup(const NPSurvResultRecord& r) { return r.S >= 2; }

// Walks the change notes once, gathering the greatest change, the disposed variables and, through
// rule, the flags of edited names. Edits then refresh the outputs cosmetically, and
// FollowDataChanges acts on the rest.
OMStatus SurvivalChangeNotice(OMChangeNoticeMessage& m, SurvivalRenameRule rule) {
  Handle rep = m.header.data;
  if (rep == nullptr || !ValidRep(rep) || m.enquirer == nullptr || !IsAChangeEnquirer(m.enquirer))
    return kAnalysisNotAnswered;
  if (RepOf(rep)->usage == nullptr) return kOMDone;
  const ObjectID analysis = m.header.target;
  const UInt32 count = ChangeNoteCount(m.enquirer);
  UInt32 greatest = kChangeSavedOnly;
  UInt8 flags[4] = {};
  bool renamed = false;
  VarUsage removal = nullptr;
  for (UInt32 i = 0; i < count; ++i) {
    const ChangeNote note = ChangeNoteAt(m.enquirer, i);
    const UInt32 kind = UInt32(note.kind);
    // An inclusion variable is not looked up in the usage list, so the rule gets a nil entry for
    // it.
    if (OMIsMemberOf(note.object, kTInclusionVariableClass)) {
      if (kind == kChangeOtherEdit) greatest = ReturnGreatestChange(greatest, kind);
      if (kind == kChangeEdit && rule(nullptr, note.object, flags, &greatest)) renamed = true;
      continue;
    }
    const SInt16 index = LocateVarInUsage(note.object, RepOf(rep)->usage);
    VarUsageEntry e{};
    // A note about a variable this analysis does not use has no effect on it.
    if (index < 1 || !GetUsageEntry(RepOf(rep)->usage, index, &e)) continue;
    greatest = ReturnGreatestChange(greatest, kind);
    // Only collected here; the usage list stays as it is while the notes are matched against it.
    if (kind == kChangeDisposed) AddDisposedVariable(note.object, &removal);
    if (kind == kChangeEdit && rule(&e, note.object, flags, &greatest)) renamed = true;
  }
  if (renamed) {
    for (SInt16 i = 0; i < RepOf(rep)->resultCount; ++i) {
      const ObjectID result = AnalysisRepResults(RepOf(rep))[i].result;
      if (result != 0) UpdateOutputs(result, kUpdateCosmetic, reinterpret_cast<uintptr_t>(flags), rep);
      // The update may have replaced or removed the analysis's data, so the handle is fetched
      // again and the loop ends when it is no longer valid.
      rep = OMGetObjectData(analysis);
      if (rep == nullptr || !ValidRep(rep)) break;
    }
  }
  FollowDataChanges(analysis, greatest, &removal);
  return kOMDone;
}

// The record is written after the parent's part, and only when there is one and the mode keeps
// results.
OMStatus FlattenSurvivalResult(FlattenMessage& m, const SurvivalResultBlock& block) {
  Handle data = m.header.data;
  return FlattenAfterParent(m, ValidResult(data), kAnalysisNotAnswered, 0, [&](BlockWriter& w, FailContext&) {
    Handle record = ResultDataOf(data)->results;
    if (record != nullptr && *record != nullptr && AnalysisResultsShouldFlatten(m.mode)) block.write(w, record);
  });
}

OMStatus UnflattenSurvivalResult(UnflattenMessage& m, const SurvivalResultBlock& block) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle data = m.data;
  if (m.merge != 0 || m.spare != 0 || data == nullptr) return kOMDone;
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  Handle* field = &ResultDataOf(data)->results;
  // A nil field after the parent's read means there is no record to read from the stream.
  if (*field == nullptr) return kOMDone;
  FailContext context;
  status = RunInFailContext(context, [&] {
    BlockReader r(m.stream, context);
    block.read(r, field);
  });
  // A record read halfway goes through block.freeParts, which knows the lists it owns.
  if (status != kOMDone) return DropUnmadeResult(m, status, block.freeParts);
  return status;
}

// Lends the result's record to the analysis while the callback runs, so that code working from the
// analysis can find it. A kind other than the two handled is not answered.
OMStatus ResyncSurvivalResult(Handle data, const ResultResynchroniseMessage& m, SurvivalOutputsDrop newParameters,
                              SurvivalDisplaySync afterCalculation) {
  Handle rep = m.rep;
  Handle lent = ResultDataOf(data)->results;
  const bool lend = ValidRep(rep);
  if (lend) RepOf(rep)->lentResults = lent;
  OMStatus status = kAnalysisNotAnswered;
  if (m.kind == kUpdateNewParameters) status = newParameters(data, reinterpret_cast<const UInt8*>(m.argument));
  else if (m.kind == kUpdateAfterCalculation) status = afterCalculation(rep, data);
  // The loan ends before returning; the result still owns the record, and the analysis must not
  // keep the handle.
  if (lend) RepOf(rep)->lentResults = nullptr;
  return status;
}

}  // namespace survival
