/*
** The results browser (class 73, TResultsGrazer): a floating variable
** browser whose lines are the analyses of one view, grouped by analysis
** class, by position or by variable, and whose one button selects the
** picked analyses in the view.
**
** It keeps the variable browser's window, tile, pop-up and hide/show
** machinery and replaces the refresh: the browser is its own source, its
** candidates are the view sets, and its lines come from the view's analysis
** displays (1755) and what each display says of itself (1756). Its own part
** (string store, records, entries, composite, show choice) lives beside the
** parent's record, keyed by the browser, so the parent's record and its
** stored form stay as they are.
**
** Invariants: an entry's reference value is its 1-based index in the
** entries, so the tile's outline and the entries are always replaced
** together; a record's name, second text and variables are indices in the
** browser's own string store, which is replaced whenever the records are
** rebuilt.
*/
#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "app_shell.h"
#include "application_object.h"
#include "browsers.h"
#include "hints.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_tasks.h"
#include "pascal_strings.h"
#include "analysis_display.h"
#include "ui/ui_classes.h"
#include "view_set.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"
#include "platform/windows/windows.h"
#include "string_store.h"
#include "text_fitting.h"
#include "ui/browser_internal.h"
#include "variables.h"
#include "window_class.h"
#include "window_layer.h"

namespace {

using nbbrowse::GrazerRecord;

// Messages for the results browser arrive at ResultsGrazer, which finds the parent's record and
// the browser's own ResultsPart and hands both to the helpers. A refresh settles which view is
// listed, moves the dependency to that view's composite, rebuilds the pop-ups if needed, and turns
// the view's displays into records. Regroup then sorts those records into entries and gives the
// tile a matching outline. Drawing, line texts and the button come back from the tile with
// references, which lead through the entries to the records. CreateResultsBrowser makes the
// browser with its window and notes its id for ResultsBrowser and ConfigureResultsBrowser.
constexpr SInt16 kResultsStrings = 1117;
constexpr SInt16 kResultsHelp = 1104;
constexpr SInt16 kJoinStrings = 2001;

// First of three neighbouring strings, items 2 to 4, that RebuildPopUps reads as a range for the
// grouping menu. They must stay in the order of kByClass, kByNumber and kByVariable.
constexpr SInt16 kByClassItem = 2;
constexpr SInt16 kNumberPrefixItem = 5;
constexpr SInt16 kButtonTitleItem = 6;
constexpr SInt16 kVariablesLeadItem = 7;
constexpr SInt16 kShowTitleItem = 8;
// The show menu reads this item and the one after it, so 9 and 10 must match kShowEvery and
// kShowSelected.
constexpr SInt16 kShowAllItem = 9;
constexpr SInt16 kGroupTitleItem = 11;
constexpr SInt16 kSourceTitleItem = 12;
constexpr SInt16 kPrefixPatternItem = 15;
constexpr SInt16 kVariableInDocumentItem = 16;
// An index into kJoinStrings, unlike the items above, which belong to kResultsStrings.
constexpr SInt16 kJoinPatternItem = 8;

constexpr SInt16 kHelpButton = 1;
// Items 2 to 4 between the button and the list are the three pop-ups; Help computes them as the
// pop-up's number plus one.
constexpr SInt16 kHelpList = 5;

// These values serve both as item numbers of the grouping menu and as the parent record's
// viewChoice, so they have to run from 1 without gaps.
constexpr SInt16 kByClass = 1;
constexpr SInt16 kByNumber = 2;
constexpr SInt16 kByVariable = 3;
constexpr SInt16 kGroupings = 3;
constexpr SInt16 kShowEvery = 1;
constexpr SInt16 kShowSelected = 2;

constexpr UInt32 kButtonStyle = 5;
constexpr SInt16 kWindowWidth = 220;
constexpr SInt16 kWindowHeight = 320;
constexpr SInt16 kWindowLeftOfRight = 220;
constexpr SInt16 kWindowAboveBottom = 323;
constexpr OMStatus kNoData = nilHandleErr;

// What one analysis display said of itself at the last rebuild. The three string fields mean
// something only together with the store they were made in; 0 in secondText or variables means
// there is none.
struct ResultsRecord {
  ObjectID display = 0;
  SInt16 first = 0;
  SInt16 second = 0;
  ClassID analysisClass = 0;
  UInt8 selected = 0;
  UInt32 name = 0;
  UInt32 secondText = 0;
  UInt32 variables = 0; /* a string whose bytes are the variables' ids */
};

struct ResultsEntry {
  SInt16 record = 0; /* 1-based; 0 a heading */
  // What the entry is grouped under: a class id, the bits of a position or a variable id,
  // depending on the grouping. A heading carries the same key as the entries below it.
  UInt32 key = 0;
};

// Holds the store by a plain reference and has no destructor, so whoever overwrites or erases a
// part must dispose of the store first. Copying a part does not copy the store.
struct ResultsPart {
  StringStore store = nullptr;
  std::vector<ResultsRecord> records;
  std::vector<ResultsEntry> entries;
  ObjectID composite = 0;
  SInt16 sourcePopUp = 0;
  SInt16 groupPopUp = 0;
  SInt16 showPopUp = 0;
  SInt16 showChoice = kShowEvery;
};

// A map keeps its elements in place when others are added, so a ResultsPart pointer stays good
// while another browser is created. It ends when the browser's own part is erased.
std::map<ObjectID, ResultsPart>& Parts() {
  static std::map<ObjectID, ResultsPart> parts;
  return parts;
}

ObjectID gResultsBrowser = 0;

// Null when the browser has no part; ResultsGrazer then answers kNoData for messages that need
// one.
ResultsPart* PartOf(ObjectID browser) {
  auto it = Parts().find(browser);
  return it == Parts().end() ? nullptr : &it->second;
}

// Leaves the composite, the pop-up numbers and the show choice alone, since a cleared browser
// still has its tile and its dependency.
void FreeContents(ResultsPart* p) {
  if (p->store != nullptr) SSDispose(&p->store);
  p->records.clear();
  p->entries.clear();
}

void DropComposite(ObjectID self, ResultsPart* p) {
  // The composite may have been disposed of since the dependency was made, so its id is tested
  // first. The field is zeroed either way, which makes a second call harmless.
  if (p->composite != 0 && OMValidObjectID(p->composite)) OMRemoveDependency(p->composite, self);
  p->composite = 0;
}

GrazerRecord* ParentRecord(Handle data) {
  if (data == nullptr || *data == nullptr) return nullptr;
  // The handle holds the address of the record and not the record itself, hence the double step.
  return *reinterpret_cast<GrazerRecord**>(*data);
}

std::vector<ObjectID> RecordVariables(const ResultsPart* p, const ResultsRecord& r) {
  std::vector<ObjectID> ids;
  if (r.variables == 0 || !SSValidIndex(p->store, r.variables)) return ids;
  Str255 bytes;
  SSGetString(p->store, r.variables, bytes);
  // The ids lie back to back after the length byte. With four-byte ids a length of 12 gives
  // offsets 1, 5 and 9, and the loop stops at 13. A trailing partial id would be ignored.
  for (size_t at = 1; at + sizeof(ObjectID) <= size_t(bytes[0]) + 1; at += sizeof(ObjectID)) {
    ObjectID id;
    // Offset 1 is not aligned for an id, so the bytes are copied out instead of being read through
    // a cast pointer.
    std::memcpy(&id, bytes + at, sizeof id);
    ids.push_back(id);
  }
  return ids;
}

/* ---- Texts ---- */

void VariableName(ObjectID v, Str255 name) {
  // Emptied first, so a variable that no longer exists yields an empty name and not leftover
  // bytes.
  name[0] = 0;
  if (v != 0 && OMValidObjectID(v)) GetVariableName(v, name);
}

/* The names joined the way the variable lists of the program join them. */
void AppendVariableNames(const ResultsPart* p, const ResultsRecord& r, Str255 text) {
  Str255 pattern;
  GetIndString(pattern, kJoinStrings, kJoinPatternItem);
  // The first name goes straight onto whatever the text already holds, such as the lead-in from
  // RecordText. From the second name on, the whole text so far becomes ^0 of the pattern and the
  // new name ^1.
  bool first = true;
  for (ObjectID v : RecordVariables(p, r)) {
    Str255 name;
    VariableName(v, name);
    if (first) {
      MyConCat(text, name);
      first = false;
      continue;
    }
    // FillPlaceholders may not write into one of its inputs, so the result takes a detour through
    // this buffer.
    Str255 joined;
    nbbrowse::FillPlaceholders(pattern, text, name, joined);
    PStrCopy(joined, text, sizeof(Str255));
  }
}

void ClassName(ClassID c, Str255 name) {
  name[0] = 0;
  if (c != 0 && OMValidClassID(c)) OMGetNameOfClass(c, true, name);
}

void HeadingText(const ResultsPart* p, SInt16 grouping, UInt32 key, Str255 text) {
  (void)p;
  text[0] = 0;
  if (grouping == kByClass) {
    ClassName(ClassID(key), text);
  } else if (grouping == kByNumber) {
    GetIndString(text, kResultsStrings, kNumberPrefixItem);
    Str255 number;
    // Undoes the packing in ShownEntries, which keeps only the low 16 bits: a position of -1 is
    // stored as 65535 and turns back into -1 here.
    NumToString(SInt32(SInt16(UInt16(key))), number);
    MyConCat(text, number);
  } else {
    Str255 name;
    VariableName(ObjectID(key), name);
    // The variable's document is added to the heading so that variables of the same name in
    // different documents can be told apart. Without a named document the variable's name stands
    // alone.
    const ObjectID document = OMValidObjectID(ObjectID(key)) ? OMGetObjectDocument(ObjectID(key)) : 0;
    Str255 documentName = {0};
    if (document != 0 && OMValidObjectID(document)) OMGetNameString(document, documentName);
    if (documentName[0] == 0) {
      PStrCopy(name, text, sizeof(Str255));
    } else {
      Str255 pattern;
      GetIndString(pattern, kResultsStrings, kVariableInDocumentItem);
      nbbrowse::FillPlaceholders(pattern, name, documentName, text);
    }
  }
}

void RecordText(const ResultsPart* p, SInt16 grouping, const ResultsRecord& r, Str255 text) {
  text[0] = 0;
  Str255 pattern;
  GetIndString(pattern, kResultsStrings, kPrefixPatternItem);
  // Grouped by class, the heading above already shows the class name; in the other groupings each
  // line has to carry it.
  if (grouping != kByClass) {
    Str255 name;
    ClassName(r.analysisClass, name);
    nbbrowse::FillPlaceholders(pattern, name, nullptr, text);
  }
  Str255 part;
  SSGetString(p->store, r.name, part);
  MyConCat(text, part);
  GetIndString(part, kResultsStrings, kVariablesLeadItem);
  MyConCat(text, part);
  AppendVariableNames(p, r, text);
  // The prefix pattern is used a second time, now with the whole line so far as its ^0, and the
  // second text follows it.
  if (r.secondText != 0 && SSValidIndex(p->store, r.secondText)) {
    Str255 whole;
    nbbrowse::FillPlaceholders(pattern, text, nullptr, whole);
    PStrCopy(whole, text, sizeof(Str255));
    SSGetString(p->store, r.secondText, part);
    MyConCat(text, part);
  }
}

void LineText(GrazerRecord* g, const ResultsPart* p, UInt32 reference, Str255 text) {
  text[0] = 0;
  // References are 1-based, so 0 and anything past the last entry leave the text empty. That
  // covers a line asked for after the entries were cleared.
  if (reference < 1 || reference > p->entries.size()) return;
  const ResultsEntry& e = p->entries[reference - 1];
  if (e.record == 0) {
    HeadingText(p, g->viewChoice, e.key, text);
  } else if (size_t(e.record) <= p->records.size()) {
    RecordText(p, g->viewChoice, p->records[size_t(e.record) - 1], text);
  }
}

/* ---- Regrouping ---- */

struct SortKey {
  // The names are fetched once per entry and carried along, so the sort does not look them up
  // again at each comparison.
  ResultsEntry entry;
  // ShownEntries fills this for the grouping by variable only; classes are compared through
  // OMCompareClassNames.
  Str255 primary;   /* class or variable name */
  Str255 variables; /* by class: the joined variable names */
};

// Orders by class, then by the display's name, its variables and its second text. Both entries
// must refer to a record, since the index is used without a check; headings are added only after
// the sort.
bool ByClassLess(const ResultsPart* p, const SortKey& a, const SortKey& b) {
  const ResultsRecord& ra = p->records[size_t(a.entry.record) - 1];
  const ResultsRecord& rb = p->records[size_t(b.entry.record) - 1];
  if (SInt16 c = OMCompareClassNames(ra.analysisClass, rb.analysisClass); c != 0) return c < 0;
  // Two classes whose names compare equal are separated by id. Otherwise their entries could mix,
  // and Regroup would start a new heading at each change of key.
  if (ra.analysisClass != rb.analysisClass) return ra.analysisClass < rb.analysisClass;
  if (SInt16 c = SSRelString(p->store, ra.name, rb.name); c != 0) return c < 0;
  if (SInt16 c = RelString(a.variables, b.variables, true, true); c != 0) return c < 0;
  if (ra.secondText != 0 || rb.secondText != 0) {
    // Exactly one side lacks a second text here, and that side sorts first: 0 against 5 gives
    // true, 5 against 0 gives false.
    if (ra.secondText == 0 || rb.secondText == 0) return ra.secondText == 0;
    return SSRelString(p->store, ra.secondText, rb.secondText) < 0;
  }
  return false;
}

bool ByNumberLess(const ResultsPart* p, const SortKey& a, const SortKey& b) {
  const ResultsRecord& ra = p->records[size_t(a.entry.record) - 1];
  const ResultsRecord& rb = p->records[size_t(b.entry.record) - 1];
  // The first number is also the group's key, so sorting on it keeps each group together; the
  // second only orders the lines within a group.
  if (ra.first != rb.first) return ra.first < rb.first;
  return ra.second < rb.second;
}

/* Variables of equal names stay apart by identifier, so every variable's
   entries form one group under one heading. */
bool ByVariableLess(const SortKey& a, const SortKey& b) {
  if (SInt16 c = RelString(a.primary, b.primary, false, true); c != 0) return c < 0;
  return a.entry.key < b.entry.key;
}

// Builds one sort key for each line to show. Grouped by variable, a record appears once for each
// of its variables: record 4 with variables 10 and 12 gives the pairs 4/10 and 4/12, and a record
// without variables gives no line.
std::vector<SortKey> ShownEntries(const ResultsPart* p, SInt16 grouping) {
  std::vector<SortKey> keys;
  for (size_t i = 0; i < p->records.size(); ++i) {
    const ResultsRecord& r = p->records[i];
    // Filtered here and not in the records, so changing the show choice needs a regrouping but no
    // new questions to the view.
    if (p->showChoice != kShowEvery && !r.selected) continue;
    const SInt16 index = SInt16(i + 1);
    if (grouping == kByVariable) {
      for (ObjectID v : RecordVariables(p, r)) {
        SortKey k{};
        k.entry = ResultsEntry{index, v};
        VariableName(v, k.primary);
        keys.push_back(k);
      }
      continue;
    }
    SortKey k{};
    k.entry = ResultsEntry{index, grouping == kByClass ? UInt32(r.analysisClass) : UInt32(UInt16(r.first))};
    if (grouping == kByClass) AppendVariableNames(p, r, k.variables);
    keys.push_back(k);
  }
  return keys;
}

// Rebuilds entries and outline from the records as they are. It must follow each change of the
// records, the grouping or the show choice, because the tile's references count positions in these
// entries.
OMStatus Regroup(GrazerRecord* g, ResultsPart* p) {
  const SInt16 grouping = std::clamp<SInt16>(g->viewChoice, kByClass, kGroupings);
  std::vector<SortKey> keys = ShownEntries(p, grouping);
  // Stable, so entries that compare equal keep the order of the records, which RefreshRecords
  // builds by ascending display id.
  std::stable_sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
    if (grouping == kByClass) return ByClassLess(p, a, b);
    if (grouping == kByNumber) return ByNumberLess(p, a, b);
    return ByVariableLess(a, b);
  });
  std::vector<ResultsEntry> entries;
  // In the worst case each entry has a heading of its own, which doubles the count.
  entries.reserve(keys.size() * 2);
  for (size_t i = 0; i < keys.size(); ++i) {
    // A heading goes in wherever the key differs from the one before. Sorted keys 7, 7, 9 give
    // heading, line, line, heading, line, with references 1 to 5.
    if (i == 0 || keys[i - 1].entry.key != keys[i].entry.key) entries.push_back(ResultsEntry{0, keys[i].entry.key});
    entries.push_back(keys[i].entry);
  }
  p->entries = std::move(entries);
  // A browser without a tile still gets its entries; there is just no outline to replace.
  if (g->tile == 0) return kOMDone;
  HierarchicalList h = NewHierarchicalList();
  if (h == nullptr) return memFullErr;
  SInt16 heading = 0;
  for (size_t i = 0; i < p->entries.size(); ++i) {
    const UInt32 reference = UInt32(i + 1);
    // The first entry is a heading by construction, so the heading slot is set before any line is
    // hung under it.
    const SInt16 slot = p->entries[i].record == 0 ? NewHierarchicalHeading(h, 0, reference)
                                                  : NewHierarchicalEntry(h, heading, reference);
    if (slot < 1) {
      TossHierarchicalList(&h);
      return memFullErr;
    }
    if (p->entries[i].record == 0) heading = slot;
  }
  OpenAllHeadings(h);
  const OMStatus s = SetCurrentHierarchy(g->tile, h);
  // The tile keeps the outline only when it accepts it; after a failure it is still owned here and
  // has to be tossed.
  if (s != kOMDone) TossHierarchicalList(&h);
  return s;
}

/* ---- Records ---- */

OMStatus AskDisplays(ObjectID view, bool selectedOnly, std::vector<ObjectID>* out) {
  ViewAnalysisDisplaysMessage q{};
  q.one = 1;
  q.selectedOnly = selectedOnly ? 1 : 0;
  const OMStatus s = nbbrowse::SendTo(view, kViewAnalysisDisplays, q);
  // Emptied even when the view does not answer, so the caller cannot go on with an older list.
  out->clear();
  if (s == kOMDone && q.displays != nullptr && q.count > 0) {
    // The count is limited to what the handle can really hold: a count of 10 with a handle of 8
    // ids reads 8.
    const Size have = GetHandleSize(q.displays) / Size(sizeof(ObjectID));
    *out = nbbrowse::HandleToIds(q.displays, UInt32(std::min<Size>(q.count, have)));
  }
  // The view says whether it made the handle for this request. One it did not make is not ours to
  // dispose of.
  if (q.made && q.displays != nullptr) DisposeHandle(q.displays);
  return s;
}

bool Contains(const std::vector<ObjectID>& v, ObjectID id) { return std::find(v.begin(), v.end(), id) != v.end(); }

/* One record from a display's description; false when it does not answer. */
bool Describe(ResultsPart* p, ObjectID display, const std::vector<ObjectID>& selected, ResultsRecord* r) {
  /* The item is left cleared: the display describes itself as a whole. */
  ItemDescriptionMessage q{};
  // The display puts its texts into this store and answers with their indices, so the record is
  // usable only with the same store.
  q.store = p->store;
  if (nbbrowse::SendTo(display, kDisplayDescribeItem, q) != kOMDone) {
    // A display may have filled in the usage before it refused, so it is released on this path
    // too.
    if (q.usage != nullptr) DisposeVarUsage(&q.usage);
    return false;
  }
  *r = ResultsRecord{};
  r->display = display;
  r->first = q.extra1;
  r->second = q.extra2;
  r->analysisClass = q.analysisClass;
  r->selected = Contains(selected, display) ? 1 : 0;
  r->name = q.description;
  r->secondText = q.cellName;
  std::vector<UInt8> bytes;
  for (SInt16 i = 1; q.usage != nullptr && i <= UsageCount(q.usage); ++i) {
    VarUsageEntry e{};
    // Entries that cannot be read or name no variable are skipped, so the packed ids contain no
    // zeros.
    if (!GetUsageEntry(q.usage, i, &e) || e.variable == 0) continue;
    /* A Str255 holds 63 identifiers; more would be cut anyway. */
    if (bytes.size() + sizeof(ObjectID) > 255) break;
    const auto* b = reinterpret_cast<const UInt8*>(&e.variable);
    bytes.insert(bytes.end(), b, b + sizeof(ObjectID));
  }
  if (q.usage != nullptr) DisposeVarUsage(&q.usage);
  // Without variables the index stays 0, which RecordVariables reads as an empty list.
  if (!bytes.empty()) r->variables = SSNewWString(p->store, SInt32(bytes.size()), bytes.data());
  return true;
}

// Has three outcomes: nothing changed and nothing is redrawn; only the selection in the view
// changed and the flags are updated; or the displays differ and store, records and entries are
// built anew.
OMStatus RefreshRecords(GrazerRecord* g, ResultsPart* p) {
  std::vector<ObjectID> all, selected;
  OMStatus s = AskDisplays(g->listed, false, &all);
  if (s == kOMDone) s = AskDisplays(g->listed, true, &selected);
  if (s != kOMDone) return s;
  // The records were built in ascending id order, so sorting lets the two lists be compared place
  // by place, whatever order the view answers in.
  std::sort(all.begin(), all.end());
  // Empty records do not count as unchanged, so a refresh after a clear goes through the full
  // rebuild and replaces the outline as well.
  bool same = !p->records.empty() && p->records.size() == all.size();
  for (size_t i = 0; same && i < all.size(); ++i) same = p->records[i].display == all[i];
  if (same) {
    size_t marked = 0;
    bool agree = true;
    for (const ResultsRecord& r : p->records) {
      const bool in = Contains(selected, r.display);
      marked += in ? 1 : 0;
      agree = agree && (r.selected != 0) == in;
    }
    // Agreeing flags are not enough: a selected display without a record would go unnoticed.
    // Counting the matches against the selected list catches that.
    if (agree && marked == selected.size()) return kOMDone;
    for (ResultsRecord& r : p->records) r.selected = Contains(selected, r.display) ? 1 : 0;
    // The selection decides which lines exist only while selected analyses alone are shown;
    // otherwise the outline can stay.
    return p->showChoice != kShowEvery ? Regroup(g, p) : kOMDone;
  }
  StringStore fresh = SSCreate();
  // The new store is made before the old one goes, so running out of memory here leaves records
  // and store matching.
  if (fresh == nullptr) return memFullErr;
  SSDispose(&p->store);
  p->store = fresh;
  p->records.clear();
  p->entries.clear();
  for (ObjectID display : all) {
    ResultsRecord r;
    // A display that does not describe itself gets no record. The count then differs from the
    // view's list, and the next refresh rebuilds again.
    if (Describe(p, display, selected, &r)) p->records.push_back(r);
  }
  return Regroup(g, p);
}

/* ---- Pop-ups and the button ---- */

MenuHandle NewPopUpMenu(SInt16 titleItem, const std::vector<std::vector<UInt8>>& items) {
  Str255 title;
  GetIndString(title, kResultsStrings, titleItem);
  return nbbrowse::NewPopUpMenu(title, items);
}

// Drops the length byte; an empty string gives an empty vector.
std::vector<UInt8> Bytes(ConstStr255Param s) { return std::vector<UInt8>(s + 1, s + 1 + s[0]); }

std::vector<std::vector<UInt8>> ResourceItems(SInt16 from, SInt16 to) {
  std::vector<std::vector<UInt8>> items;
  for (SInt16 i = from; i <= to; ++i) {
    Str255 s;
    GetIndString(s, kResultsStrings, i);
    items.push_back(Bytes(s));
  }
  return items;
}

OMStatus RebuildPopUps(GrazerRecord* g, ResultsPart* p) {
  std::vector<std::vector<UInt8>> views;
  // Stays at the first item when the listed view is not among the candidates.
  SInt16 current = 1;
  for (size_t i = 0; i < g->candidates.size(); ++i) {
    Str255 name;
    OMGetNameString(g->candidates[i], name);
    views.push_back(Bytes(name));
    if (g->candidates[i] == g->listed) current = SInt16(i + 1);
  }
  Str255 other;
  GetIndString(other, nbbrowse::kBrowserStrings, nbbrowse::kOpenAnotherItem);
  // The item for opening another view set comes last, and ChooseView recognises it by the item
  // count stored below: with three candidates the count is 4, and item 4 opens the dialog.
  views.push_back(Bytes(other));
  const SInt16 showFirst = kShowAllItem;
  MenuHandle menus[3] = {NewPopUpMenu(kSourceTitleItem, views),
                         NewPopUpMenu(kGroupTitleItem, ResourceItems(kByClassItem, kByClassItem + kGroupings - 1)),
                         NewPopUpMenu(kShowTitleItem, ResourceItems(showFirst, showFirst + 1))};
  // The menus are made first and checked together, so whichever exist are released in one place. A
  // missing tile is no failure, but the menus have no taker then.
  if (menus[0] == nullptr || menus[1] == nullptr || menus[2] == nullptr || g->tile == 0) {
    for (MenuHandle m : menus)
      if (m != nullptr) DisposeMenu(m);
    return g->tile == 0 ? OMStatus(kOMDone) : OMStatus(memFullErr);
  }
  const BrowserTilePopUp popUps[3] = {{menus[0], nullptr, UInt16(current)},
                                      {menus[1], nullptr, UInt16(std::clamp<SInt16>(g->viewChoice, 1, kGroupings))},
                                      {menus[2], nullptr, UInt16(p->showChoice)}};
  Handle table = NewHandle(Size(sizeof popUps));
  if (table == nullptr) {
    for (MenuHandle m : menus) DisposeMenu(m);
    return memFullErr;
  }
  std::memcpy(*table, popUps, sizeof popUps);
  // The numbers follow the order of the table and tell PopUpChosen which menu a notice is about.
  // Until this point they are 0, which also makes RefreshSteps build the pop-ups.
  g->sourcePopUp = p->sourcePopUp = 1;
  g->sourceItemCount = SInt16(views.size());
  g->viewPopUp = p->groupPopUp = 2;
  p->showPopUp = 3;
  return BrowserTileConfigurePopUps(g->tile, 3, table);
}

OMStatus SetButton(GrazerRecord* g) {
  if (g->tile == 0) return kOMDone;
  Handle table = NewHandleClear(sizeof(BrowserTileButton));
  if (table == nullptr) return memFullErr;
  auto* b = reinterpret_cast<BrowserTileButton*>(*table);
  Str255 title;
  GetIndString(title, kResultsStrings, kButtonTitleItem);
  // The title is cut to 31 characters: with 40 in the resource, the length byte becomes 31 and
  // only 31 are copied.
  b->title[0] = std::min<UInt8>(title[0], 31);
  std::memcpy(b->title + 1, title + 1, b->title[0]);
  b->flag2 = 1;
  return BrowserTileConfigureButtons(g->tile, 1, table, 0, kButtonStyle);
}

/* ---- Refresh ---- */

struct PortKeeper {
  // Takes the current port on entry and puts it back when the scope ends, so each return path of
  // Refresh restores it.
  PortKeeper() { GetPort(&saved); }
  ~PortKeeper() { SetPort(saved); }
  GrafPtr saved = nullptr;
};

bool CollectCandidates(GrazerRecord* g) {
  std::vector<ObjectID> all;
  for (ClassID c : g->listedClasses) {
    UInt32 n = 0;
    Handle list = nullptr;
    OMCreateObjectList(c, &n, &list);
    for (ObjectID id : nbbrowse::HandleToIds(list, n))
      if (!Contains(all, id)) all.push_back(id);
    if (list != nullptr) DisposeHandle(list);
  }
  // The comparison includes the order: the same view sets listed differently count as a change,
  // since the menu items are positions in this list.
  if (all == g->candidates) return false;
  g->candidates = all;
  return true;
}

OMStatus MoveComposite(GrazerRecord* g, ResultsPart* p, bool* changed) {
  ViewCompositeMessage q{};
  const OMStatus s = nbbrowse::SendTo(g->listed, kViewReturnComposite, q);
  if (s != kOMDone) return s;
  *changed = q.composite != p->composite;
  if (!*changed) return kOMDone;
  DropComposite(g->self, p);
  // The composite is noted only once the dependency exists. If making it fails, the field stays 0,
  // so the next refresh sees a difference and tries again.
  if (q.composite != 0 && OMMakeDependent(q.composite, g->self) == kOMDone) p->composite = q.composite;
  return kOMDone;
}

OMStatus RefreshSteps(GrazerRecord* g, ResultsPart* p, ObjectID param) {
  if (p->store == nullptr) p->store = SSCreate();
  if (p->store == nullptr) return memFullErr;
  // The browser is its own source here, so the view to list arrives through the parameter instead.
  g->source = g->self;
  OMStatus s = SetButton(g);
  if (s != kOMDone) return s;
  g->offersChoice = 1;
  const bool candidatesChanged = CollectCandidates(g);
  // Kept from before SetListed, so that a switch of view is noticed below and rebuilds the
  // pop-ups.
  const ObjectID listedBefore = g->listed;
  // The browser's own id as parameter means to refresh the view already listed.
  if (param != g->self) nbbrowse::SetListed(g, param);
  // Checked against the freshly collected candidates, so a view set opened a moment ago passes and
  // one that is gone does not. Refresh clears the browser in that case.
  if (g->listed == 0 || !Contains(g->candidates, g->listed)) return kOMNotHandled;
  bool compositeChanged = false;
  s = MoveComposite(g, p, &compositeChanged);
  if (s != kOMDone) return s;
  if (candidatesChanged || compositeChanged || g->listed != listedBefore || p->sourcePopUp == 0) {
    s = RebuildPopUps(g, p);
    if (s != kOMDone) return s;
  }
  s = RefreshRecords(g, p);
  if (s != kOMDone) return s;
  // Reached only after all the steps above succeeded, so a window is not brought up for a view
  // that could not be listed. One marked as hidden stays hidden.
  if (g->floating && !g->hidden && g->windowObject != 0 && !IsObjectWindowVisible(g->windowObject)) {
    ShowObjectWindow(g->windowObject);
    SelectObjectWindow(g->windowObject);
  }
  return kOMDone;
}

OMStatus Refresh(GrazerRecord* g, ResultsPart* p, ObjectID param) {
  PortKeeper port;
  if (g->windowObject != 0 && OMValidObjectID(g->windowObject)) {
    if (WindowPtr w = GetWindowPtrFromId(g->windowObject)) SetPort(w);
  }
  const OMStatus s = RefreshSteps(g, p, param);
  // The clear comes back through ResultsGrazer and empties records and parent list together. The
  // caller still gets the status of the step that failed.
  if (s != kOMDone) nbbrowse::Send(g->self, kGrazerClear);
  return s;
}

/* ---- Notices from the tile ---- */

std::vector<UInt32> SelectedReferences(GrazerRecord* g) {
  std::vector<UInt32> refs;
  UInt16 count = 0;
  Handle lines = nullptr;
  if (g->tile == 0 || ReturnCurrentListSelection(g->tile, &count, &lines) != kOMDone || lines == nullptr) return refs;
  HierarchicalList h = nullptr;
  ReturnCurrentHierarchy(g->tile, &h);
  Handle picked = nullptr;
  if (h != nullptr && ExtractRefConsFromSelection(h, count, lines, &picked) == kOMDone && picked != nullptr) {
    const auto* r = reinterpret_cast<const UInt32*>(*picked);
    // The number of references comes from the size of the handle: 12 bytes hold three.
    refs.assign(r, r + GetHandleSize(picked) / Size(sizeof(UInt32)));
    DisposeHandle(picked);
  }
  // The selection and the extracted references are two separate handles, and both are released
  // here.
  DisposeHandle(lines);
  return refs;
}

OMStatus SelectInView(GrazerRecord* g, ResultsPart* p) {
  const std::vector<UInt32> refs = SelectedReferences(g);
  if (g->listed == 0 || !OMValidObjectID(g->listed)) return kOMDone;
  ViewSendToSelectedItem(g->listed, kItemSelectedByBrowser);
  ViewSendToViewObject(g->listed, kViewSelectedToViewObject);
  // One element longer than the entries, so it can be indexed by the 1-based reference directly;
  // element 0 stays unused.
  std::vector<bool> picked(p->entries.size() + 1, false);
  for (UInt32 r : refs)
    if (r >= 1 && r <= p->entries.size()) picked[r] = true;
  std::vector<ObjectID> displays;
  bool underPickedHeading = false;
  for (size_t i = 0; i < p->entries.size(); ++i) {
    const ResultsEntry& e = p->entries[i];
    if (e.record == 0) {
      // A picked heading stands for all the lines up to the next heading. With heading, a, b,
      // heading, c and references 1 and 5 picked, the displays of a, b and c are selected.
      underPickedHeading = picked[i + 1];
      continue;
    }
    if ((underPickedHeading || picked[i + 1]) && size_t(e.record) <= p->records.size()) {
      const ObjectID d = p->records[size_t(e.record) - 1].display;
      // Grouped by variable, one display can appear under several headings; it is selected once.
      if (!Contains(displays, d)) displays.push_back(d);
    }
  }
  for (ObjectID d : displays) SelectViewItemOfObject(g->listed, d);
  // Only one item can be brought into view for certain, so the first in the browser's line order
  // is taken.
  if (!displays.empty()) ViewScrollItemIntoView(g->listed, displays.front());
  return kOMDone;
}

OMStatus ChooseView(GrazerRecord* g, ResultsPart* p, SInt16 item) {
  ObjectID choice = 0;
  if (item == g->sourceItemCount) {
    Str255 prompt, name, filled;
    GetIndString(prompt, nbbrowse::kBrowserStrings, nbbrowse::kOpenPrompt);
    GetClassDisplayName(kTViewSetClass, name);
    nbbrowse::FillPlaceholders(prompt, name, nullptr, filled);
    Boolean flag = false;
    const ObjectID opened = DoOpenItem(kTViewSetClass, filled, nullptr, &flag);
    // The id is accepted only if the opened object is a view set; otherwise the choice stays 0, as
    // after a cancelled dialog.
    if (opened != 0 && OMValidObjectID(opened) && OMIsMemberOf(opened, kTViewSetClass)) choice = opened;
  } else if (item >= 1 && size_t(item) <= g->candidates.size()) {
    choice = g->candidates[size_t(item) - 1];
  }
  if (choice != 0 && choice != g->listed) return Refresh(g, p, choice);
  // No new view was chosen, but the tile's menu may already show the item clicked. It is set back
  // to the listed view, whose position 0 is item 1.
  const auto at = std::find(g->candidates.begin(), g->candidates.end(), g->listed);
  if (g->tile != 0 && at != g->candidates.end()) SetCurrentPopUpItem(g->tile, p->sourcePopUp, SInt16(at - g->candidates.begin() + 1));
  return kOMDone;
}

OMStatus PopUpChosen(GrazerRecord* g, ResultsPart* p, OMMessage* m) {
  const auto& n = OMArgs<TilePopUpNotice>(m);
  // The test for 0 keeps a notice from matching before the pop-ups have been built, when all three
  // numbers are still 0.
  if (n.index == p->sourcePopUp && p->sourcePopUp != 0) return ChooseView(g, p, n.item);
  if (n.index == p->groupPopUp && p->groupPopUp != 0) {
    if (n.item < 1 || n.item > kGroupings) return kOMNotHandled;
    if (n.item == g->viewChoice) return kOMDone;
    g->viewChoice = n.item;
    return Regroup(g, p);
  }
  if (n.index == p->showPopUp && p->showPopUp != 0) {
    if (n.item != kShowEvery && n.item != kShowSelected) return kOMNotHandled;
    if (n.item == p->showChoice) return kOMDone;
    p->showChoice = n.item;
    return Regroup(g, p);
  }
  return OMInheritMessage(m);
}

OMStatus Help(ResultsPart* p, const TileHelpNotice& n) {
  SInt16 item = 0;
  if (n.part == 1) item = kHelpButton;
  // Pop-ups 1 to 3 map to help items 2 to 4. The upper limit is the number of the last pop-up, so
  // before they are built no index passes.
  if (n.part == 2 && n.index >= 1 && n.index <= p->showPopUp) item = SInt16(n.index + 1);
  if (n.part == 3) item = kHelpList;
  if (item == 0) return kOMNotHandled;
  DisplayBalloonHintFromRes(kResultsHelp, item, &n.rect, n.where);
  return kOMDone;
}

/* ---- Lifecycle ---- */

OMStatus Create(OMMessage* m) {
  Parts().erase(m->target);
  ResultsPart part;
  // Made before the parent creates its record, so a shortage of memory is reported with nothing
  // yet to undo.
  part.store = SSCreate();
  if (part.store == nullptr) return memFullErr;
  const OMStatus s = OMInheritMessage(m);
  GrazerRecord* g = s == kOMDone ? ParentRecord(OMArgs<OMCreateMessage>(m).data) : nullptr;
  if (g == nullptr) {
    // The part is not in the map yet, so nothing else would release its store.
    SSDispose(&part.store);
    return s == kOMDone ? OMStatus(kNoData) : s;
  }
  g->hidden = GetAppPreferenceByte(2);
  // From here on the map's copy owns the store, and Dispose releases it.
  Parts()[m->target] = part;
  return kOMDone;
}

OMStatus Dispose(OMMessage* m) {
  // The part goes before the parent disposes of the object, while the id can still be taken off
  // the composite's dependents.
  if (ResultsPart* p = PartOf(m->target)) {
    FreeContents(p);
    DropComposite(m->target, p);
    Parts().erase(m->target);
  }
  if (gResultsBrowser == m->target) gResultsBrowser = 0;
  return OMInheritMessage(m);
}

/* Whatever clears the parent's list clears the records with it, so a
   later refresh cannot mistake them for current. */
OMStatus ClearWithParent(OMMessage* m, ResultsPart* p) {
  FreeContents(p);
  // The emptied part gets a new store at once, which also keeps kOMValidate satisfied. Should this
  // fail, RefreshSteps tries again.
  p->store = SSCreate();
  return OMInheritMessage(m);
}

OMStatus Notice(GrazerRecord* g, ResultsPart* p, OMMessage* m) {
  switch (m->code) {
    case kTileDrawLineNotice: {
      const auto& n = OMArgs<TileDrawLineNotice>(m);
      Str255 text;
      LineText(g, p, n.reference, text);
      DrawFittedText(text, &n.rect, 0);
      return kOMDone;
    }
    case kTileButtonNotice: return SelectInView(g, p);
    case kTilePopUpNotice: return PopUpChosen(g, p, m);
    case kTileHelpNotice: return Help(p, OMArgs<TileHelpNotice>(m));
    case kTileLineTextNotice: {
      const auto& n = OMArgs<TileLineTextNotice>(m);
      LineText(g, p, n.reference, n.text);
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

OMStatus ResultsGrazer(OMMessage* m) {
  // These messages come first because they must work without a part: creating makes it, and
  // disposing must go through even if it is absent.
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
      return kOMDone;
    case kOMCreate: return Create(m);
    case kOMDispose: return Dispose(m);
    case kOMUnflatten: {
      const OMStatus s = OMInheritMessage(m);
      // The part is not in the stored form, so a browser read back starts with an empty one. Its
      // records come with the next refresh.
      if (s == kOMDone && OMArgs<UnflattenMessage>(m).mode != 1 && PartOf(m->target) == nullptr) {
        ResultsPart part;
        part.store = SSCreate();
        if (part.store == nullptr) return memFullErr;
        Parts()[m->target] = part;
      }
      return s;
    }
    // Refused here and not passed on, because the parent would answer from its own items, while
    // these lines are analyses.
    case kBrowseRequest:
    case kBrowseViewNames:
    case kGrazerSelectLine:
    case kGrazerUnselectLine:
    case kGrazerLineVariable:
      return kOMNotHandled;
    default: break;
  }
  GrazerRecord* g = ParentRecord(m->data);
  ResultsPart* p = PartOf(m->target);
  if (g == nullptr || p == nullptr) return kNoData;
  switch (m->code) {
    case kOMInitializeData: {
      // Store and dependency are given up before the part is reset; the assignment would otherwise
      // overwrite the only references to them.
      FreeContents(p);
      DropComposite(g->self, p);
      *p = ResultsPart{};
      p->store = SSCreate();
      return OMInheritMessage(m);
    }
    case kOMValidate: {
      const OMStatus s = OMInheritMessage(m);
      if (s != kOMDone) return s;
      // The parent's check has already passed, so the store decides the result; a missing store
      // counts as invalid.
      const bool valid = p->store != nullptr && SSValidate(p->store);
      OMArgs<OMValidateMessage>(m).valid = valid ? 1 : 0;
      return valid ? OMStatus(kOMDone) : OMStatus(kOMNotHandled);
    }
    case kOMRunTask: return Refresh(g, p, OMArgs<OMRunTaskMessage>(m).parameter);
    case kGrazerRefreshNow: {
      const ObjectID view = OMArgs<GrazerObjectMessage>(m).object;
      // Unlike a queued task, an immediate refresh must name a view, so the browser's own id is
      // refused.
      if (view == g->self) return kOMNotHandled;
      const OMStatus s = Refresh(g, p, view);
      // Refreshes still queued for this browser would only repeat the work just done. They are
      // removed afterwards, so any queued during the refresh go too.
      RemoveAllOfObjectsTasks(g->self);
      return s;
    }
    case kGrazerClear:
    case kGrazerHide:
      return ClearWithParent(m, p);
    case kGrazerSetSource:
      // Setting no source empties the browser, so the records go with the parent's list. Other
      // sources are left to the parent.
      if (OMArgs<GrazerObjectMessage>(m).object == 0) return ClearWithParent(m, p);
      return OMInheritMessage(m);
    default: break;
  }
  // Relies on the tile's notice codes lying in one unbroken range; a code in it that Notice does
  // not know still goes to the parent.
  if (m->code >= kTileDrawLineNotice && m->code <= kTileLineTextNotice) return Notice(g, p, m);
  return OMInheritMessage(m);
}

OMStatus SendObject(ObjectID target, SInt32 code, ObjectID object) {
  GrazerObjectMessage m{};
  m.object = object;
  return nbbrowse::SendTo(target, code, m);
}

OMStatus PlaceAndWire(ObjectID browser, ObjectID window) {
  OMStatus s = nbbrowse::WireFloating(browser, window, kResultsStrings);
  ObjectID tile = 0;
  if (s == kOMDone) s = GetBrowserWindowObject(window, &tile);
  if (s == kOMDone) s = ConfigureBrowserTileList(tile, true, true, true);
  WindowPtr w = GetWindowPtrFromId(window);
  // A wired browser whose window object has no window cannot be placed, so that counts as a
  // failure as well.
  if (s != kOMDone || w == nullptr) return s == kOMDone ? OMStatus(kOMNotHandled) : s;
  SizeWindow(w, kWindowWidth, kWindowHeight, true);
  Rect area;
  ClientAreaMacRect(&area);
  // Puts the window flush with the right edge and 3 pixels above the bottom: in an area ending at
  // 1024 and 768, a window of 220 by 320 starts at 804 and 445.
  MoveWindow(w, SInt16(area.right - kWindowLeftOfRight), SInt16(area.bottom - kWindowAboveBottom), false);
  // The window was sized directly, so its object is told afterwards to take the new size into
  // account.
  return NotifyWindowResized(window);
}

}  // namespace

extern "C" {

OMStatus TResultsGrazer(OMMessage* m) { return ResultsGrazer(m); }

ObjectID ResultsBrowser(void) {
  // The browser may have been disposed of elsewhere, so a stale id is dropped before it is handed
  // out.
  if (gResultsBrowser != 0 && !OMValidObjectID(gResultsBrowser)) gResultsBrowser = 0;
  return gResultsBrowser;
}

OMStatus CreateResultsBrowser(ObjectID* browser) {
  *browser = 0;
  ObjectID b = OMNewObject(kTResultsGrazerClass, 0);
  if (b == 0) return memFullErr;
  OMStatus s = GrazerAddSourceClass(b, kTViewSetClass);
  if (s == kOMDone) s = GrazerSetOption2180(b, kTViewSetClass);
  ObjectID window = 0;
  if (s == kOMDone) {
    window = OMNewObject(kTBrowserTileWindowClass, 0);
    if (window == 0) s = memFullErr;
  }
  if (s == kOMDone) s = PlaceAndWire(b, window);
  if (s != kOMDone) {
    nbbrowse::GrazerRecord* g = nbbrowse::GrazerOf(b);
    // Must be asked before the browser is disposed of. Once wired as floating, the window belongs
    // to the browser and is left to it; otherwise it is disposed of here.
    const bool owned = g != nullptr && g->windowObject == window && g->floating;
    OMDisposeObject(&b);
    if (!owned && window != 0 && OMValidObjectID(window)) OMDisposeObject(&window);
    return s;
  }
  // Noted only after everything succeeded, so ResultsBrowser does not return a half-built one.
  gResultsBrowser = b;
  *browser = b;
  return kOMDone;
}

OMStatus ConfigureResultsBrowser(ObjectID object) {
  const ObjectID b = ResultsBrowser();
  return b == 0 ? OMStatus(kOMInvalidObject) : SendObject(b, kGrazerSetSource, object);
}

}  // extern "C"
