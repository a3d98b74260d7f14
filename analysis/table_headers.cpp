/*
** The headers of results tables and the decorations of outputs.
**
** A header is a 'TEXT' result variable whose data is a handle of u32
** string indices into a store of its own. Each filler gathers all of its
** strings first and hands a new handle and store to the variable in one
** replace (919, copy 0), so a failure leaves the header empty, never half
** filled. A corner cell is an extra element at index 0 in front of the
** row labels.
*/
#include <cstring>
#include <string>
#include <vector>

#include "analysis.h"
#include "analysis_display.h"
#include "data_access.h"
#include "data_column.h"
#include "data_set.h"
#include "om_classes.h"
#include "data_variables.h"
#include "message_texts.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "result_variables.h"
#include "variables.h"

namespace {

using Text = std::basic_string<unsigned char>;

// Item 1 of list 7705 is the text that stands for all cells together. FillHeaderWithVarNCellNames
// puts it in the label of its cell number 0.
constexpr SInt16 kAllCellsList = 7705;
constexpr SInt16 kAllCellsItem = 1;
// Of the five items of this list, kTitlePart and kTitleCriterion are patterns that go through
// Replaced. kTitleCriteria and kTitleExcluded are inserted into the first pattern, and
// kTitleBetween is appended as it stands.
constexpr SInt16 kTitleList = 7720;
constexpr SInt16 kTitlePart = 1;
constexpr SInt16 kTitleCriterion = 2;
constexpr SInt16 kTitleBetween = 3;
constexpr SInt16 kTitleCriteria = 4;
constexpr SInt16 kTitleExcluded = 5;
constexpr AnalysisStatus kOneMissingStatus = 433;
constexpr AnalysisStatus kSomeMissingStatus = 434;
constexpr SInt32 kTitleParameterId = 2;
// Only the initial reservation for the title; a longer title still grows past it.
constexpr size_t kTitleStep = 1024;
// Both literals are Pascal strings whose octal first byte is the length, 5 for the key and 2 for
// the separator. A change to the text must change that byte too.
const unsigned char kTitleKey[] = "\005Title";
const unsigned char kLevelSeparator[] = "\002, ";

// Copies the bytes out, so the caller can reuse its buffer at once. A null pointer gives the same
// empty text as a length byte of 0.
Text P(ConstStr255Param s) { return s == nullptr ? Text() : Text(s + 1, s + 1 + s[0]); }

/* A Pascal string of at most 255 bytes. */
void ToPascal(const Text& t, StringPtr out) {
  // The length has to fit in one byte, so a text of 300 bytes keeps its first 255. The caller's
  // buffer needs room for 256 bytes.
  const size_t n = t.size() < 255 ? t.size() : 255;
  out[0] = UInt8(n);
  std::memcpy(out + 1, t.data(), n);
}

Text Item(SInt16 list, SInt16 item) {
  Str255 s;
  GetIndString(s, list, item);
  return P(s);
}

// An empty but non-null string still counts as an extra and produces an empty element. A position
// other than first or last means no extra, whatever the string.
bool WantsExtra(ConstStr255Param extra, UInt32 position) {
  return extra != nullptr && (position == kHeaderExtraFirst || position == kHeaderExtraLast);
}

/* Hands the strings to the header; empties it when there are none or when
   memory fails on the way. */
void Fill(ObjectID header, std::vector<Text> strings, ConstStr255Param extra, UInt32 position) {
  // The extra joins before the test for emptiness, so a header without strings of its own still
  // gets one element when an extra is asked for. The vector was passed by value, so the caller's
  // copy stays as it was.
  if (WantsExtra(extra, position)) {
    if (position == kHeaderExtraFirst) strings.insert(strings.begin(), P(extra));
    else strings.push_back(P(extra));
  }
  if (strings.empty()) {
    ClearAGVariable(header);
    return;
  }
  // Four bytes for each index: three labels and a corner make four elements and 16 bytes.
  Handle indices = NewHandleClear(Size(strings.size()) * 4);
  StringStore store = indices != nullptr ? SSCreate() : nullptr;
  bool ok = store != nullptr;
  for (size_t i = 0; ok && i < strings.size(); ++i) {
    // An index of 0 counts as failure and ends the loop. The handle is dereferenced afresh after
    // this call, because adding a string may allocate and so move the block.
    const UInt32 k = SSNewWString(store, SInt32(strings[i].size()), strings[i].data());
    ok = k != 0;
    if (ok) reinterpret_cast<UInt32*>(*indices)[i] = k;
  }
  // After success the variable has the handle and the store, so neither is disposed here. Until
  // then both belong to this function, which is why the failure branch releases them itself.
  if (ok) ok = ReplaceStringVariableData(header, indices, store, 0) == kOMDone;
  if (!ok) {
    if (store != nullptr) SSDispose(&store);
    if (indices != nullptr) DisposeHandle(indices);
    ClearAGVariable(header);
  }
}

// The temporary string lives until the end of the full expression, long enough for Text to copy
// its digits.
Text Decimal(SInt32 k) { return Text(reinterpret_cast<const unsigned char*>(std::to_string(k).c_str())); }

Text VarName(SInt16 role, SInt16 n, VarUsage usage) {
  Str255 s;
  GetVarNameForNthUsage(role, n, usage, s);
  return P(s);
}

// The substitution happens inside the Str255, so a pattern is first cut to 255 bytes and the
// result can't be longer either. A pattern with a single replacement passes null for r1.
Text Replaced(Text pattern, ConstStr255Param r0, ConstStr255Param r1) {
  Str255 s;
  ToPascal(pattern, s);
  ParamTextInPlace(s, r0, r1, nullptr, nullptr);
  return P(s);
}

/* The data set whose rows the inclusion variable governs. */
ObjectID DataSetOfInclusion(ObjectID inclusion) {
  UInt32 n = 0;
  Handle list = nullptr;
  // The search goes through the list of data sets and stops at the first whose record names this
  // inclusion variable. The answer is 0 when none matches or no list came back. The list handle is
  // released here on both outcomes.
  OMCreateObjectList(kTDataSetClass, &n, &list);
  ObjectID found = 0;
  for (UInt32 i = 0; list != nullptr && found == 0 && i < n; ++i) {
    const ObjectID dataSet = reinterpret_cast<const ObjectID*>(*list)[i];
    const DataSetRecord* r = ReturnDataSetPtr(dataSet);
    if (r != nullptr && r->inclusion == inclusion) found = dataSet;
  }
  if (list != nullptr) DisposeHandle(list);
  return found;
}

}  // namespace

extern "C" {

void FillHeaderWithVarNames(ObjectID header, VarUsage usage, SInt16 role, ConstStr255Param extra, UInt32 position) {
  std::vector<Text> strings;
  // A null usage counts as no variables, so Fill then either empties the header or leaves just the
  // extra in it.
  const SInt16 n = usage != nullptr ? CountUsage(usage, role) : 0;
  for (SInt16 i = 1; i <= n; ++i) strings.push_back(VarName(role, i, usage));
  Fill(header, strings, extra, position);
}

void FillHeaderWithLevelNames(ObjectID header, ObjectID variable, ConstStr255Param extra, UInt32 position) {
  std::vector<Text> strings;
  // Variable 0 gives no levels and takes the same path through Fill as a variable without any.
  const SInt16 n = variable != 0 ? GetVariableNumLevels(variable, 1) : 0;
  for (SInt16 level = 1; level <= n; ++level) {
    Str255 s;
    ReturnLevelName(variable, kIncludedRows, level, s);
    strings.push_back(P(s));
  }
  Fill(header, strings, extra, position);
}

void FillHeaderWithIndStrings(ObjectID header, SInt32 listID, SInt16 first, SInt16 last, ConstStr255Param extra,
                              UInt32 position) {
  // The ID arrives as 32 bits but is passed on as 16, so a value outside this range would be
  // narrowed into the number of some other list. The header is emptied instead, even when an extra
  // was given.
  if (listID < 1 || listID > 32767) {
    ClearAGVariable(header);
    return;
  }
  std::vector<Text> strings;
  // The counter is wider than the bounds, so the loop also ends when last is 32767. With first
  // greater than last no string is read and only an extra can remain.
  for (SInt32 i = first; i <= last; ++i) strings.push_back(Item(SInt16(listID), SInt16(i)));
  Fill(header, strings, extra, position);
}

void FillHeaderWithIncrementingString(ObjectID header, ConstStr255Param base, SInt16 first, SInt16 last,
                                      ConstStr255Param extra, UInt32 position) {
  std::vector<Text> strings;
  // The number follows the base directly: base "F" with 1 to 3 gives F1, F2 and F3. A null base
  // leaves the bare numbers.
  for (SInt32 k = first; k <= last; ++k) strings.push_back(P(base) + Decimal(k));
  Fill(header, strings, extra, position);
}

// Crosses the variables of a role with the cells of the subsets, the cells running fastest. Two
// variables and three cells with withTotal give eight labels: for each variable first the one for
// all cells, then cells 1 to 3.
void FillHeaderWithVarNCellNames(ObjectID header, VarUsage usage, SubsetInfoHandle subsets, SInt16 role,
                                 ConstStr255Param separator, UInt8 nonEmptyOnly, UInt8 withTotal) {
  const SInt16 m = usage != nullptr && role != 0 ? CountUsage(usage, role) : 0;
  SInt32 c = 0;
  // A handle whose master pointer is null or whose block is too small for the record is treated
  // like no subsets, leaving c at 0.
  if (subsets != nullptr && *subsets != nullptr && GetHandleSize(subsets) >= Size(sizeof(SubsetInfo))) {
    const SubsetInfo* s = reinterpret_cast<const SubsetInfo*>(*subsets);
    // The same flag goes to GetCellName below, so that j numbers the cells in the same way as they
    // were counted here.
    c = nonEmptyOnly ? s->nonEmptyCount : s->cellCount;
    if (c < 0) c = 0;
  }
  std::vector<Text> strings;
  if (m > 0 || c > 0) {
    const Text all = Item(kAllCellsList, kAllCellsItem);
    // Without variables the loop still runs once with an empty name, so that the cells are listed
    // on their own.
    for (SInt16 i = 1; i <= (m > 0 ? m : 1); ++i) {
      const Text name = m > 0 ? VarName(role, i, usage) : Text();
      // Without cells the label is the bare variable name, and withTotal has no effect.
      if (c == 0) {
        strings.push_back(name);
        continue;
      }
      for (SInt32 j = withTotal ? 0 : 1; j <= c; ++j) {
        Text t = name;
        if (m > 0) t += P(separator);
        if (j == 0) {
          t += all;
        } else {
          Str255 cell;
          GetCellName(subsets, j, nonEmptyOnly, cell);
          t += P(cell);
        }
        strings.push_back(t);
      }
    }
  }
  Fill(header, strings, nullptr, kHeaderNoExtra);
}

void FillHeaderWithUsageLevelNames(ObjectID header, VarUsage usage, SInt16 role, Handle levelCounts, SInt32 rows,
                                   SInt16 variables) {
  // levelCounts must hold one 32-bit count for each variable, since the step to the next cell is
  // given that many; three variables need 12 bytes.
  if (usage == nullptr || rows < 1 || variables < 1 || levelCounts == nullptr || *levelCounts == nullptr ||
      GetHandleSize(levelCounts) < Size(variables) * 4) {
    ClearAGVariable(header);
    return;
  }
  Handle indexes = NewHandleClear(Size(variables) * 4);
  if (indexes == nullptr) {
    ClearAGVariable(header);
    return;
  }
  // Levels are numbered from 1, so the first row is the combination of every variable's first
  // level.
  for (SInt16 j = 0; j < variables; ++j) reinterpret_cast<SInt32*>(*indexes)[j] = 1;
  std::vector<Text> strings;
  // The row count alone ends the loop, as the result of the step is ignored. Each row joins the
  // current level of every variable, so two variables at levels 1 and 2 give the two names with
  // the separator between them.
  for (SInt32 r = 0; r < rows; ++r) {
    Text t;
    for (SInt16 j = 1; j <= variables; ++j) {
      if (j > 1) t += P(kLevelSeparator);
      Str255 s;
      GetLevelNameForNthUsage(role, j, reinterpret_cast<const SInt32*>(*indexes)[j - 1], kIncludedRows, usage, s);
      t += P(s);
    }
    strings.push_back(t);
    (void)Alt2GoToNextCell(levelCounts, indexes, variables);
  }
  DisposeHandle(indexes);
  Fill(header, strings, nullptr, kHeaderNoExtra);
}

// Writes the text into element 0, the corner. A header that starts at 1 is first extended
// downwards by one element; one that already starts at 0 just has its corner overwritten.
void SetCommonTableHeader(ObjectID header, ConstStr255Param text) {
  VariableShapeMessage shape{};
  shape.header.target = header;
  shape.header.code = kVarGetShape;
  if (OMSendMessage(&shape.header) != kOMDone || shape.dimensionCount < 1) return;
  if (shape.lower[0] == 1) {
    VariableDataMessage data{};
    data.header.target = header;
    data.header.code = kVarGetData;
    if (OMSendMessage(&data.header) != kOMDone || data.data == nullptr || *data.data == nullptr) return;
    const Handle old = data.data;
    const StringStore store = data.textStore;
    VariableShapeMessage reshape{};
    reshape.header.target = header;
    reshape.header.code = kVarSetShape;
    reshape.dimensionCount = 1;
    // The upper bound stays and only the lower one drops to 0, so the existing labels keep their
    // numbers.
    reshape.upper[0] = shape.upper[0];
    reshape.lower[0] = 0;
    if (OMSendMessage(&reshape.header) != kOMDone) return;
    const Size size = GetHandleSize(old);
    // A header of 1 to 3 has 12 bytes and grows to 16. The old indices move up by 4 bytes, and the
    // new first index is 0 until the corner text is set below.
    Handle grown = NewHandleClear(size + 4);
    if (grown == nullptr) return;
    std::memcpy(*grown + 4, *old, size_t(size));
    /* The store stays the variable's: it is handed back with the data. */
    if (ReplaceStringVariableData(header, grown, store, 0) != kOMDone) {
      DisposeHandle(grown);
      return;
    }
  }
  Str255 t;
  // Going through P turns a null text into an empty Pascal string, so the call below gets a real
  // buffer in either case.
  ToPascal(P(text), t);
  (void)SetValueFromText(header, 0, t, 1);
}

void AddMissingNoteToDisplay(ObjectID displayObject, SInt32 missing) {
  if (displayObject == 0 || missing < 1) return;
  Str255 status;
  Text note;
  // The text for one missing row is used as it is. For more, the number is put directly in front,
  // so any space between them must come from the message itself.
  if (missing == 1) {
    GetNKAErrorString(kOneMissingStatus, status);
    note = P(status);
  } else {
    GetNKAErrorString(kSomeMissingStatus, status);
    note = Decimal(missing) + P(status);
  }
  Str255 text;
  ToPascal(note, text);
  (void)AddNoteToDisplayObject(displayObject, text, 1);
}

// Sorts the distinct inclusion variables of the usage into those that have a data source and those
// that merely leave rows out, and builds one title from both groups. With neither, an earlier
// title is removed rather than replaced by an empty one.
OMStatus ADBuildTitleCatenation(VarUsage usage, ObjectID parameters) {
  if (usage == nullptr) {
    (void)ParameterRemove(parameters, kTitleKey, kTitleParameterId);
    return paramErr;
  }
  std::vector<ObjectID> inclusions;
  const SInt16 n = UsageCount(usage);
  for (SInt16 i = 1; i <= n; ++i) {
    VarUsageEntry e{};
    if (!GetUsageEntry(usage, i, &e) || e.variable == 0) continue;
    const ObjectID inclusion = GetInclusionVariable(e.variable);
    if (inclusion == 0) continue;
    // Variables can share an inclusion variable, so each is kept once, in order of first use.
    // Otherwise the title would repeat the same criterion.
    bool seen = false;
    for (ObjectID o : inclusions) seen = seen || o == inclusion;
    if (!seen) inclusions.push_back(inclusion);
  }
  std::vector<ObjectID> criteria, excluded;
  for (ObjectID inclusion : inclusions) {
    // A data source decides first: such a variable is listed as a criterion without looking at its
    // row counts.
    if (GetVariablesDataSource(inclusion) != 0) {
      criteria.push_back(inclusion);
      continue;
    }
    SInt32 included = 0;
    // With 100 rows and 97 included the variable is listed; with all 100 included it adds nothing.
    // A failed count leaves it out as well.
    if (CountIncludedRows(inclusion, &included) == noErr && included < GetVariableRowCount(inclusion)) {
      excluded.push_back(inclusion);
    }
  }
  if (criteria.empty() && excluded.empty()) return ParameterRemove(parameters, kTitleKey, kTitleParameterId);
  auto dataSetName = [](ObjectID inclusion) {
    Str255 s;
    // The length is cleared first so that an inclusion variable without a data set gives an empty
    // name.
    s[0] = 0;
    const ObjectID dataSet = DataSetOfInclusion(inclusion);
    /* A data set shows the name of the document that holds it unless it
       was given one of its own. */
    if (dataSet != 0 && (OMGetNameLength(dataSet, s) != kOMDone || s[0] == 0)) {
      (void)OMGetNameLength(OMGetObjectDocument(dataSet), s);
    }
    return P(s);
  };
  const Text part = Item(kTitleList, kTitlePart);
  const Text between = Item(kTitleList, kTitleBetween);
  Text title;
  title.reserve(kTitleStep);
  if (!criteria.empty()) {
    Str255 what;
    ToPascal(Item(kTitleList, kTitleCriteria), what);
    // The 255-byte limit applies to each piece, not to the title, which is collected in a Text.
    title += Replaced(part, what, nullptr);
    for (size_t i = 0; i < criteria.size(); ++i) {
      if (i > 0) title += between;
      Str255 name, set;
      OMGetNameString(GetVariablesDataSource(criteria[i]), name);
      ToPascal(dataSetName(criteria[i]), set);
      title += Replaced(Item(kTitleList, kTitleCriterion), name, set);
    }
  }
  if (!excluded.empty()) {
    if (!title.empty()) title += between;
    Str255 what;
    ToPascal(Item(kTitleList, kTitleExcluded), what);
    title += Replaced(part, what, nullptr);
    for (size_t i = 0; i < excluded.size(); ++i) {
      if (i > 0) title += between;
      title += dataSetName(excluded[i]);
    }
  }
  // The length is passed separately and the data has no length byte, so the stored title may
  // exceed 255 bytes.
  return ParameterAddValue(parameters, kTitleKey, kTitleParameterId, UInt32(title.size()), title.data());
}

Boolean ADNeedToUpdateTitleCatenation(SInt32 changeKind) {
  return changeKind == kUpdateCosmetic || changeKind == kUpdateBuild || changeKind == kUpdateAfterCalculation || changeKind == kUpdateRefresh;
}

}  // extern "C"
