/*
** The criteria text cut into segments: variable, relation, value (a range
** of a continuous variable or levels of a nominal one) and connective, in
** the order "variable relation value [connective variable relation value
** ...]". The text is the only truth: the segment under the caret chooses
** and fills the window's editor, and what the user chooses there is written
** back as formula text and the text cut again.
**
** The cut is made from the tokens of the text, names resolved through the
** data set and the window's relation and connective sets. Brackets that
** hold a colon are an interval and belong to the value; other brackets
** group conditions and are passed over.
*/
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "browsers.h"
#include "data_column.h"
#include "data_set.h"
#include "formula_tokenizer.h"
#include "formula_windows.h"
#include "list_control.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_tasks.h"
#include "pascal_strings.h"
#include "platform/intl/script.h"
#include "platform/memory/memory.h"
#include "platform/textedit/textedit.h"
#include "range_values.h"
#include "ui/criteria_internal.h"
#include "ui/formula_window_internal.h"
#include "user_functions.h"
#include "value_list.h"
#include "value_text.h"
#include "variables.h"

namespace {

/* The group bits of the relations (less than to membership). */
constexpr UInt32 kRelationGroups = 0x1FC;

using nbcrit::Interval;
using nbfwin::TextToken;

// Marks a segment that runs to the end of the text. Real ends are cut to 32766, so they cannot be
// mistaken for it, and SegmentEnd turns the mark into the text length.
constexpr SInt16 kToEnd = 32767;
constexpr SInt32 kWideText = 32765;
// The curly double quotes in the Mac Roman encoding.
constexpr UInt8 kLeftQuote = 0xD2, kRightQuote = 0xD3;

/* Where the caret's segment lies and what it expects. */
struct SegmentCursor {
  // The defaults describe an empty text: a variable is expected at position 0, and no segment
  // exists yet.
  SInt32 kind = kCriteriaSegmentVariable;
  ObjectID variable = 0;
  ObjectID relation = 0;
  SInt16 start = 0;
  SInt16 end = 0;
  SInt32 index = -1; /* the segment's index, -1 for the place after the text */
};

std::string Text(const CriteriaWindowRecord* w) { return nbfwin::EditorText(w->base.editor); }

bool Nominal(ObjectID variable) { return variable != 0 && GetVariableAppearance(variable) == kAppearanceNominal; }

// No variable counts as continuous, so an unknown variable leads to the range editor.
SInt32 ValueKind(ObjectID variable) { return Nominal(variable) ? kCriteriaSegmentLevels : kCriteriaSegmentRange; }

std::string Unquoted(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  // Trailing blanks are gone by now, so a closing quote followed by a blank is still seen. The
  // length test keeps a lone quote sign from being taken as a pair.
  if (s.size() >= 2) {
    const UInt8 a = UInt8(s.front()), b = UInt8(s.back());
    if ((a == '"' && b == '"') || (a == kLeftQuote && b == kRightQuote)) s = s.substr(1, s.size() - 2);
  }
  return s;
}

/* A name looked up in a data set or a function set: the object, or 0. */
ObjectID Resolve(ObjectID in, const std::string& name) {
  // A name longer than a Pascal string can hold is taken as unknown and not asked for.
  if (in == 0 || name.empty() || name.size() > 255) return 0;
  OMObjectPathMessage m{};
  m.header.target = in;
  m.header.code = kOMResolvePath;
  m.remaining = SInt16(name.size());
  m.path = reinterpret_cast<const unsigned char*>(name.data());
  m.resolve = 1;
  m.frame = nullptr;
  if (OMSendMessage(&m.header) != kOMDone) return 0;
  // With reserved set, the object found is disposed here and the name counts as unknown, so a
  // lookup leaves no extra object behind.
  if (m.reserved != 0 && m.found != 0 && OMValidObjectID(m.found)) {
    ObjectID made = m.found;
    OMDisposeObject(&made);
    return 0;
  }
  // The path may resolve to something other than a plain name, and that does not count as a find.
  return m.referenceKind == kNameFound ? m.found : 0;
}

/* Relations spelled with signs are no words of a function set: they are
   found by their patterns among the functions of the relation groups. */
ObjectID RelationBySpelling(ObjectID set, const std::string& name) {
  static ObjectID cachedFor = 0;
  static std::vector<std::pair<std::string, ObjectID>> table;
  // The table is kept between calls, since a cut may look up many relations. It is read again when
  // another set asks, when it is empty, or when its first entry is no longer a living function.
  if (cachedFor != set || table.empty() || !OMValidObjectID(table.front().second) ||
      !OMIsMemberOf(table.front().second, kTUserFunctionClass)) {
    table.clear();
    cachedFor = set;
    AllFunctionsMessage all{};
    all.header.code = kAllFunctionsMessage;
    if (OMSendMessageToClass(&all.header, kTUserFunctionClass) != kOMDone || all.functions == nullptr) return 0;
    // The count is limited by the size of the handle, so a wrong count cannot lead past its end.
    const SInt32 n = std::min<SInt32>(SInt32(all.count), SInt32(GetHandleSize(all.functions) / Size(sizeof(ObjectID))));
    for (SInt32 i = 0; i < n; ++i) {
      const ObjectID f = reinterpret_cast<const ObjectID*>(*all.functions)[i];
      UInt32 flags = 0, groups = 0;
      UInt16 precedence = 0, extra = 0;
      // Functions outside the relation groups are left out; otherwise an arithmetic sign could be
      // taken for a relation.
      if (!GetFunctionAttributes(f, &flags, &precedence, &groups, &extra) || (groups & kRelationGroups) == 0) continue;
      table.emplace_back(nbcrit::PatternText(f), f);
    }
    DisposeHandle(all.functions);
  }
  for (const auto& [spelling, f] : table) {
    // Equal length is needed before the comparison, so "<" does not match the beginning of "<=".
    if (spelling.size() != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k) same = std::tolower(UInt8(name[k])) == std::tolower(UInt8(spelling[k]));
    if (same) return f;
  }
  return 0;
}

bool IsBracket(SInt16 type) {
  return type == tokenLeftParen || type == tokenRightParen || type == tokenLeftBracket || type == tokenRightBracket;
}

bool Blank(SInt16 type) { return type == tokenWhite || type == tokenNewLine || type == tokenEscape; }

/* The walk over the tokens that builds the segment list. */
class Cutter {
 public:
  // The text is held by reference, so the caller's string must outlive the cutter.
  Cutter(const CriteriaWindowRecord* w, const std::string& text) : w_(w), text_(text) {}

  std::vector<CriteriaSegment> Cut() {
    std::vector<TextToken> all;
    // Blanks are dropped from the token list, but the offsets still refer to the whole text. If
    // Age is a continuous variable, "Age > 30" gives a variable at 0 to 3, a relation at 4 to 5
    // and a range at 6 to 8, each end being the position after the last character.
    if (!nbfwin::Tokenize(text_.data(), SInt32(text_.size()), &all)) return {};
    for (const TextToken& t : all) {
      if (!Blank(t.type)) tokens_.push_back(t);
    }
    // Step answers the last token it used, and the loop's own increment moves past it.
    for (size_t i = 0; i < tokens_.size(); ++i) i = Step(i);
    return segments_;
  }

 private:
  std::string TokenText(size_t i) const { return text_.substr(size_t(tokens_[i].start), size_t(tokens_[i].length)); }
  SInt16 End(size_t i) const { return SInt16(std::min<SInt32>(tokens_[i].start + tokens_[i].length, kToEnd - 1)); }

  void Add(SInt16 start, SInt16 end, SInt32 kind) {
    // An open segment stands for a name not yet recognised. The new segment starts at the same
    // place and replaces it, so a name of several tokens leaves one segment behind and not one for
    // each attempt.
    if (open_ >= 0) {
      segments_.resize(size_t(open_));
      open_ = -1;
    }
    segments_.push_back(CriteriaSegment{start, end, kind, relation_, variable_});
  }

  /* One token from index i; answers the index of the last token used. */
  size_t Step(size_t i) {
    const TextToken& t = tokens_[i];
    if (state_ == kCriteriaSegmentRange || state_ == kCriteriaSegmentLevels) return StepValue(i);
    // Brackets between conditions are skipped, but one inside a name already begun stays part of
    // that name.
    if (IsBracket(t.type) && pending_ < 0) return i;
    // The start is kept until something is recognised. If "Body" is unknown, the next step tries
    // "Body Mass" from the same start.
    if (pending_ < 0) pending_ = SInt16(t.start);
    size_t last = i;
    /* A quoted name is looked up whole, once. */
    if (t.type == tokenLeftLit || t.type == token2Quote) {
      const SInt16 closer = t.type == tokenLeftLit ? SInt16(tokenRightLit) : SInt16(token2Quote);
      for (size_t j = i + 1; j < tokens_.size(); ++j) {
        if (tokens_[j].type == closer) {
          i = last = j;
          break;
        }
      }
    }
    ObjectID found = Lookup(i);
    if (found == 0 && state_ == kCriteriaSegmentRelation) {
      /* Relations spelled with two signs ("<>", ">=") may come as two tokens. */
      for (size_t j = i + 1; j < tokens_.size() && tokens_[j].start == tokens_[j - 1].start + tokens_[j - 1].length &&
                             tokens_[j].type != tokenAlpha && tokens_[j].type != tokenNumeric;
           ++j) {
        if ((found = Lookup(j)) != 0) {
          last = j;
          break;
        }
      }
    } else if (found != 0 && state_ == kCriteriaSegmentRelation && i + 1 < tokens_.size() &&
               tokens_[i + 1].start == t.start + t.length && tokens_[i + 1].type != tokenAlpha &&
               tokens_[i + 1].type != tokenNumeric) {
      // The longer spelling wins: in "Age>=30" the ">" is known by itself, but "=" touches it and
      // ">=" is known too, so the relation covers both signs.
      if (ObjectID longer = Lookup(i + 1)) {
        found = longer;
        last = i + 1;
      }
    }
    if (found == 0) {
      /* Not known: a segment to the end of the text, and the next token is
         tried together with this one. */
      Add(pending_, kToEnd, state_);
      // Remembers the open segment so that Add can take it out again when the next token is tried.
      open_ = SInt32(segments_.size()) - 1;
      return i;
    }
    if (state_ == kCriteriaSegmentVariable) variable_ = found;
    if (state_ == kCriteriaSegmentRelation) relation_ = found;
    Add(pending_, End(last), state_);
    pending_ = -1;
    // The cycle is variable, relation, value, connective. The kind of value depends on the
    // variable: levels for a nominal one, a range otherwise.
    state_ = state_ == kCriteriaSegmentVariable ? kCriteriaSegmentRelation
             : state_ == kCriteriaSegmentRelation ? ValueKind(variable_)
                                                   : kCriteriaSegmentVariable;
    // A new condition starts without a variable. The connective just added still carries that of
    // the condition before it.
    if (state_ == kCriteriaSegmentVariable) variable_ = 0;
    return last;
  }

  ObjectID Lookup(size_t through) {
    // The name runs from the pending start through the given token, with the blanks in between, as
    // the user typed it.
    const std::string name = Unquoted(text_.substr(size_t(pending_), size_t(tokens_[through].start + tokens_[through].length - pending_)));
    switch (state_) {
      case kCriteriaSegmentVariable: return Column(name);
      case kCriteriaSegmentRelation: {
        // Relations spelled as words are found in the set itself, and those spelled with signs
        // through the pattern table.
        const ObjectID found = Resolve(w_->relationSet, name);
        return found != 0 ? found : RelationBySpelling(w_->relationSet, name);
      }
      default: return Resolve(w_->connectiveSet, name);
    }
  }

  /* Column names are read once per cut: a data set of many columns would
     otherwise be walked once for every name of the text. Plain ASCII
     names are compared here as the data set compares them (case aside);
     any other name is asked of the data set itself. */
  static std::string Folded(const std::string& s, bool* ascii) {
    std::string out(s);
    for (char& c : out) {
      // The flag is only ever cleared here, so callers have to start it as true.
      if (UInt8(c) >= 0x80) *ascii = false;
      c = char(std::tolower(UInt8(c)));
    }
    return out;
  }
  ObjectID Column(const std::string& name) {
    const ObjectID dataSet = w_->base.dataSet;
    if (dataSet == 0 || name.empty()) return 0;
    // The columns are read at the first name looked up. The index lives as long as this cutter, so
    // it cannot outlast a change of the data set's columns between two cuts.
    if (!indexed_) {
      indexed_ = true;
      const SInt32 count = GetDataSetColumnCount(dataSet);
      for (SInt32 c = 1; c <= count; ++c) {
        const ObjectID v = GetDataSetColumnVariable(dataSet, c);
        if (v == 0) continue;
        Str255 n = {0};
        OMGetNameString(v, n);
        if (n[0] == 0) continue;
        const std::string own(reinterpret_cast<const char*>(n + 1), n[0]);
        bool ascii = true;
        const std::string key = Folded(own, &ascii);
        // Remembers that some column could not be compared reliably here, which decides below
        // whether a miss is final.
        if (!ascii) otherNames_ = true;
        columns_.emplace(key, std::make_pair(own, v));
      }
    }
    bool ascii = true;
    const std::string key = Folded(name, &ascii);
    if (!ascii) return Resolve(dataSet, name);
    const auto range = columns_.equal_range(key);
    ObjectID equal = 0, identical = 0;
    SInt32 equals = 0;
    for (auto it = range.first; it != range.second; ++it) {
      ++equals;
      equal = it->second.second;
      if (it->second.first == name) identical = it->second.second;
    }
    // The exact spelling wins. With columns "Age" and "AGE", the text "Age" finds the first, while
    // "age" fits both and stays unknown.
    if (identical != 0) return identical;
    if (equals == 1) return equal;
    // A miss is asked of the data set only if a column with a non-ASCII name exists. Otherwise the
    // index has settled it.
    if (equals == 0 && otherNames_) return Resolve(dataSet, name);
    return 0;
  }

  size_t StepValue(size_t i) {
    const TextToken& t = tokens_[i];
    // Inside curly brackets, separators and level names are passed over until the closing one. A
    // set that is not closed adds no segment.
    if (inSet_) {
      if (t.type == tokenRightCurly) return EndValue(i);
      return i;
    }
    if (t.type == tokenLeftCurly) {
      if (pending_ < 0) pending_ = SInt16(t.start);
      inSet_ = true;
      return i;
    }
    if (t.type == tokenLeftParen || t.type == tokenLeftBracket) {
      // Looks as far as the first closing bracket of either shape, so a half-open interval such as
      // "[10:20)" is one value. Without a colon before that bracket, this one only groups
      // conditions.
      for (size_t j = i + 1; j < tokens_.size(); ++j) {
        if (tokens_[j].type == tokenRightParen || tokens_[j].type == tokenRightBracket) {
          bool colon = false;
          for (size_t k = i + 1; k < j; ++k) colon = colon || tokens_[k].type == tokenColon;
          if (!colon) break;
          if (pending_ < 0) pending_ = SInt16(t.start);
          return EndValue(j);
        }
      }
      return i; /* a bracket that groups */
    }
    if (IsBracket(t.type)) return i;
    // A sign sets the start and the next token ends the value, so "-5" is one segment of two
    // characters.
    if (pending_ < 0) pending_ = SInt16(t.start);
    if (t.type == tokenMinus || t.type == tokenPlus || t.type == tokenLess || t.type == tokenGreat ||
        t.type == tokenEqual || t.type == tokenLessEqual1 || t.type == tokenGreatEqual1) {
      return i; /* a sign stays with the value that follows */
    }
    return EndValue(i);
  }

  size_t EndValue(size_t i) {
    Add(pending_, End(i), ValueKind(variable_));
    pending_ = -1;
    inSet_ = false;
    // After a value a connective is expected, whatever the value was.
    state_ = kCriteriaSegmentConnective;
    return i;
  }

  const CriteriaWindowRecord* w_;
  const std::string& text_;
  std::vector<TextToken> tokens_;
  std::vector<CriteriaSegment> segments_;
  // The kind of segment expected next.
  SInt32 state_ = kCriteriaSegmentVariable;
  // Offset where the segment being built starts, or -1 between segments.
  SInt16 pending_ = -1;
  // Index of the segment that runs to the end because its name is not yet known, or -1.
  SInt32 open_ = -1;
  bool inSet_ = false;
  ObjectID variable_ = 0, relation_ = 0;
  bool indexed_ = false, otherNames_ = false;
  // Folded name to the name as spelled and its variable. It is a multimap because names may differ
  // in case alone.
  std::unordered_multimap<std::string, std::pair<std::string, ObjectID>> columns_;
};

void StoreSegments(CriteriaWindowRecord* w, const std::vector<CriteriaSegment>& list) {
  const Size bytes = Size(list.size() * sizeof(CriteriaSegment));
  if (w->segments == nullptr) w->segments = NewHandle(bytes);
  else SetHandleSize(w->segments, bytes);
  // The record counts in 16 bits, and memory may be short. In both cases the count becomes 0, and
  // Segments then answers an empty list whatever the handle holds.
  if (w->segments == nullptr || MemError() != noErr || list.size() > 32767) {
    w->segmentCount = 0;
    return;
  }
  if (!list.empty()) std::memcpy(*w->segments, list.data(), size_t(bytes));
  w->segmentCount = SInt16(list.size());
}

SInt16 SegmentEnd(const CriteriaSegment& s, SInt32 length) { return SInt16(std::min<SInt32>(s.end, length)); }

/* The place after the last segment and what it expects. */
SegmentCursor AfterText(const std::vector<CriteriaSegment>& list, SInt32 length) {
  // Works out what is missing from the last segment. For "Age > " the relation ends at 5, so the
  // place is 5 to 6 and a value of Age's kind is expected.
  SegmentCursor c;
  if (list.empty()) return c;
  const CriteriaSegment& last = list.back();
  c.start = SegmentEnd(last, length);
  c.end = SInt16(std::min<SInt32>(length, kToEnd - 1));
  c.variable = last.variable;
  c.relation = last.relation;
  switch (last.kind) {
    // A new condition begins after a connective, so the variable of the last one no longer
    // applies.
    case kCriteriaSegmentConnective: c.kind = kCriteriaSegmentVariable; c.variable = 0; break;
    case kCriteriaSegmentVariable: c.kind = kCriteriaSegmentRelation; break;
    case kCriteriaSegmentRelation: c.kind = ValueKind(last.variable); break;
    case kCriteriaSegmentRange:
    case kCriteriaSegmentLevels: c.kind = kCriteriaSegmentConnective; break;
    default: c.kind = kCriteriaModeNone; break;
  }
  return c;
}

SegmentCursor At(const std::vector<CriteriaSegment>& list, size_t i, SInt32 length) {
  SegmentCursor c;
  c.kind = list[i].kind;
  c.variable = list[i].variable;
  c.relation = list[i].relation;
  c.start = list[i].start;
  c.end = SegmentEnd(list[i], length);
  c.index = SInt32(i);
  return c;
}

/* The segment at a position: the first that ends after it. */
SegmentCursor Locate(const std::vector<CriteriaSegment>& list, SInt32 p, SInt32 length) {
  for (size_t i = 0; i < list.size(); ++i) {
    // The end itself is not part of a segment: in "Age > 30" a caret at 3 belongs to the relation,
    // and one at 8 lies after the text, where a connective is expected.
    if (SegmentEnd(list[i], length) > p) return At(list, i, length);
  }
  return AfterText(list, length);
}

/* The relation kind of the range editor from the relation's groups. */
UInt32 RelationKind(ObjectID relation) {
  UInt32 flags = 0, groups = 0;
  UInt16 precedence = 0, extra = 0;
  // Without a usable relation the editor gets the most general kind, membership, which allows
  // several intervals.
  if (relation == 0 || !GetFunctionAttributes(relation, &flags, &precedence, &groups, &extra)) {
    return kRangeRelationElementOf;
  }
  if (groups & kGroupLessThan) return kRangeRelationLess;
  if (groups & kGroupLessEqual) return kRangeRelationLessEqual;
  // Equal and not equal share one kind, because the editor picks the same single value for both.
  if (groups & (kGroupEquality | kGroupInequality)) return kRangeRelationEqual;
  if (groups & kGroupGreaterThan) return kRangeRelationGreater;
  if (groups & kGroupGreaterEqual) return kRangeRelationGreaterEqual;
  return kRangeRelationElementOf;
}

bool Membership(ObjectID relation) {
  UInt32 flags = 0, groups = 0;
  UInt16 precedence = 0, extra = 0;
  return relation != 0 && GetFunctionAttributes(relation, &flags, &precedence, &groups, &extra) &&
         (groups & kGroupMembership) != 0;
}

void ClearChoices(RangeEditorRecord* r) {
  // Intervals and chosen levels share this list. It is emptied but its handle kept, and the
  // element type goes back to ranges so that ChosenLevels finds no levels in it.
  if (r->intervals.elements != nullptr) SetHandleSize(r->intervals.elements, 0);
  r->intervals.count = 0;
  r->intervals.elementType = kRangeType;
}

/* A list value parsed from the text; false when it does not read. */
bool ParseList(const std::string& text, UInt32 elementType, ObjectID owner, ValueList* out) {
  // The parser takes a Pascal string, so a longer text counts as unreadable.
  if (text.empty() || text.size() > 255) return false;
  Str255 p;
  p[0] = UInt8(text.size());
  std::memcpy(p + 1, text.data(), text.size());
  Finger f;
  ClearFinger(&f);
  f.type = kClusterType;
  f.flavor = SInt16(elementType);
  f.owner = owner;
  if (DoStatEdits(p, kClusterType, owner, &f) != kValueRead || IsMissing(&f)) {
    DisposeFinger(&f);
    return false;
  }
  // On success the elements pass to the caller, who frees them with DisposeList. The finger is
  // left undisposed for that reason.
  std::memcpy(out, f.value, sizeof *out);
  return out->count >= 0;
}

void DisposeList(ValueList* list) {
  // The list is wrapped in a finger again, since DisposeFinger is what frees its elements.
  Finger f;
  ClearFinger(&f);
  f.type = kClusterType;
  std::memcpy(f.value, list, sizeof *list);
  DisposeFinger(&f);
  list->elements = nullptr;
  list->count = 0;
}

/* Mode 3: the range editor from the value text. */
void LoadRange(CriteriaWindowRecord* w, const SegmentCursor& c, const std::string& text) {
  RangeEditorRecord* r = &w->range;
  /* The idle task keeps the centre label following the mouse. */
  const ObjectID window = nbcrit::WindowObject(w);
  // The task is queued at most once for the window, and the remembered mouse is dropped so that
  // its first run is not taken for an unmoved mouse.
  if (window != 0 && !IsTaskOnQueue(window, 0)) {
    nbcrit::ForgetIdleTaskMouse();
    AppendTaskToQueue(window, 0);
  }
  UInt32 type = 0, appearance = 0;
  UInt8 flavor = 0;
  UInt16 digits = 0;
  ObjectID category = 0;
  if (c.variable != 0) GetVariableAttributeFields(c.variable, &type, &flavor, &appearance, &digits, &category);
  std::vector<Interval> list;
  ValueList parsed{};
  // The override holds for this one parse, so that the bounds are read in the variable's type. It
  // is cleared straight after, whether or not the text was readable, or it would still be set when
  // the next range is parsed.
  SetRangeElementOverride(type == 0 ? UInt32(kExtendedType) : type, flavor);
  const bool read = ParseList(text, kRangeType, 0, &parsed);
  ClearRangeElementOverride();
  if (read) {
    for (SInt16 i = 1; i <= parsed.count; ++i) {
      Finger item;
      ClearFinger(&item);
      ValueListGetItem(&parsed, i, &item);
      RangeValue range;
      std::memcpy(&range, item.value, sizeof range);
      Interval v;
      // Items whose element type has no bounds are left out. A text that cannot be read gives an
      // empty list.
      if (nbcrit::FromRangeValue(range, &v)) list.push_back(v);
    }
    DisposeList(&parsed);
  }
  nbcrit::SetIntervals(r, list);
  r->relation = RelationKind(c.relation);
  nbcrit::EnableRadios(w);
  r->type = type == 0 ? UInt32(kExtendedType) : type;
  r->flavor = flavor;
  r->digits = SInt16(digits);
  // The scale runs from 1 to 100 as long as no variable is known.
  double low = 1.0, high = 100.0;
  if (c.variable != 0) {
    RetMinMax(c.variable, 1, &low, &high);
    ConvertEndpointSingularities(type, &low, &high);
  }
  // View and selection start afresh only when the data's bounds differ. Moving the caret between
  // conditions on the same variable therefore keeps the view the user had set.
  if (low != r->dataLow || high != r->dataHigh) {
    r->dataLow = r->viewLow = low;
    r->dataHigh = r->viewHigh = high;
    r->selected = -1;
    r->lastClick = 0;
    r->shownValue = std::nan("");
  }
  RangeEditorSetView(r->viewLow, r->viewHigh, r);
  // A write-back cuts the text again and comes back here through ShowEditor. It happens only while
  // a step still changes something, so it ends once the text is in its normal form.
  if (RangeEditorNormalise(r)) CriteriaSegmentWriteBack(w);
  // The mode is asked again because the write-back before it may have moved the window to another
  // editor.
  if (w->mode == kCriteriaSegmentRange && RangeEditorMergeOverlaps(r)) CriteriaSegmentWriteBack(w);
}

std::vector<SInt16> ChosenLevels(const RangeEditorRecord* r) {
  std::vector<SInt16> out;
  // The same handle may hold ranges, so the element type has to be checked before the bytes are
  // read as levels.
  if (r->intervals.elementType != kEnumType || r->intervals.elements == nullptr) return out;
  const SInt32 n = std::min<SInt32>(r->intervals.count, SInt32(GetHandleSize(r->intervals.elements) / Size(sizeof(SInt16))));
  for (SInt32 i = 0; i < n; ++i) out.push_back(reinterpret_cast<const SInt16*>(*r->intervals.elements)[i]);
  return out;
}

void SetChosenLevels(RangeEditorRecord* r, const std::vector<SInt16>& levels) {
  // The count is 0 from here on and is set again only after the new levels are in place, so a
  // failed allocation leaves an empty choice.
  ClearChoices(r);
  Handle h = r->intervals.elements;
  if (h == nullptr) h = NewHandle(0);
  if (h == nullptr) return;
  SetHandleSize(h, Size(levels.size() * sizeof(SInt16)));
  r->intervals.elements = h;
  if (MemError() != noErr) return;
  if (!levels.empty()) std::memcpy(*h, levels.data(), levels.size() * sizeof(SInt16));
  r->intervals.count = SInt16(levels.size());
  r->intervals.elementType = kEnumType;
}

/* Mode 4: the chosen levels from the value text. */
void LoadLevels(CriteriaWindowRecord* w, const SegmentCursor& c, const std::string& text) {
  // The tile is filled and cleared first, because the levels are selected in it one by one further
  // down.
  if (w->base.variablesTile != 0) {
    GrazerSetWindowSource(w->base.variablesTile, nbcrit::WindowObject(w));
    GrazerUnselectAll(w->base.variablesTile);
  }
  UInt32 type = 0, appearance = 0;
  UInt8 flavor = 0;
  UInt16 digits = 0;
  ObjectID category = 0;
  if (c.variable != 0) GetVariableAttributeFields(c.variable, &type, &flavor, &appearance, &digits, &category);
  std::vector<SInt16> levels;
  ValueList parsed{};
  // A variable with a category has its levels read as category values; any other is read in its
  // own type.
  const UInt32 elementType = category != 0 ? UInt32(kEnumType) : (type == kTextType ? UInt32(kTextType) : type);
  if (!text.empty() && ParseList(text, elementType, category, &parsed)) {
    for (SInt16 i = 1; i <= parsed.count; ++i) {
      Finger item;
      ClearFinger(&item);
      item.owner = category;
      ValueListGetItem(&parsed, i, &item);
      const SInt16 level = OrdValue(c.variable, &item, kAllRows);
      // Names that match no level of the variable answer 0 or less and are dropped.
      if (level > 0) levels.push_back(level);
    }
    DisposeList(&parsed);
  }
  bool cut = false;
  // Only a membership relation takes several levels. For "Sex = {F,M}" the first is kept, and the
  // text is corrected to "Sex = F".
  if (!Membership(c.relation) && levels.size() > 1) {
    levels.resize(1);
    cut = true;
  }
  SetChosenLevels(&w->range, levels);
  if (w->base.variablesTile != 0) {
    for (SInt16 level : levels) GrazerSelectVariable(w->base.variablesTile, c.variable, level);
  }
  // This comes last because it cuts the text again and reaches this function a second time, now
  // with one level and nothing left to cut.
  if (cut) CriteriaWriteBackLevels(w, SInt16(levels.size()), levels.data());
}

/* The listed function that stands for the same relation as a function
   the set does not list (a second spelling such as ">=" of "=>"): a
   relation's group bit is its own. 0 when none is listed. */
SInt16 SameRelationEntry(HierarchicalList h, ObjectID function) {
  UInt32 flags = 0, groups = 0;
  UInt16 precedence = 0, extra = 0;
  if (function == 0 || !GetFunctionAttributes(function, &flags, &precedence, &groups, &extra)) return 0;
  // Saved before the loop, which reuses groups for the listed functions.
  const UInt32 relation = groups & kRelationGroups;
  if (relation == 0 || (*h)->entries == nullptr) return 0;
  const SInt16 count = std::min<SInt16>((*h)->entryCount, SInt16(GetHandleSize((*h)->entries) / Size(sizeof(HierarchicalEntry))));
  for (SInt16 i = 1; i <= count; ++i) {
    // Entries count from 1 for the caller and from 0 in the array.
    const ObjectID listed = reinterpret_cast<const HierarchicalEntry*>(*(*h)->entries)[i - 1].refcon;
    if (GetFunctionAttributes(listed, &flags, &precedence, &groups, &extra) && (groups & kRelationGroups) == relation) {
      return i;
    }
  }
  return 0;
}

/* The function's line in the function tile selected and scrolled into
   view (none selected when the text names no function of the set, or when
   its line lies under a closed heading). */
void SelectFunctionLine(CriteriaWindowRecord* w, ObjectID function) {
  const ObjectID tile = w->base.functionTile;
  if (tile == 0) return;
  (void)UnselectAllBrowserTileLines(tile);
  HierarchicalList h = nullptr;
  // The old selection has been cleared by now, so an unknown function leaves no line selected.
  if (function == 0 || ReturnCurrentHierarchy(tile, &h) != kOMDone || h == nullptr) return;
  SInt16 entry = FindThisRefconsElement(h, function);
  if (entry < 1) entry = SameRelationEntry(h, function);
  const SInt16 line = entry > 0 ? GetElementsLineNo(h, entry) : SInt16(0);
  if (line < 1) return;
  (void)SelectThisBrowserTileLine(tile, UInt16(line));
  (void)ShowBTListSelection(tile);
}

void ShowEditor(CriteriaWindowRecord* w, const SegmentCursor& c) {
  const std::string all = Text(w);
  // The cursor may start at or after the end of the text, for instance at the place after the last
  // segment, and then there is no text to show.
  std::string text = c.start < SInt32(all.size()) ? all.substr(size_t(c.start), size_t(std::max(0, c.end - c.start))) : "";
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
  // The former variable and mode are taken before they are overwritten; the dependency handling
  // below compares against them.
  const ObjectID before = w->range.variable;
  const bool wasRange = w->mode == kCriteriaSegmentRange;
  w->range.variable = c.variable;
  UInt32 mode = UInt32(c.kind);
  // A range expected for a nominal variable is edited as levels.
  if (mode == kCriteriaSegmentRange && Nominal(c.variable)) mode = kCriteriaSegmentLevels;
  const ObjectID window = nbcrit::WindowObject(w);
  if (mode != w->mode) nbcrit::ChangeMode(window, w, mode);
  /* In range mode the window hears of its variable's changes. */
  const bool isRange = mode == kCriteriaSegmentRange;
  // The window depends on one variable at a time. When the caret goes from a range of Age to a
  // range of Height, the dependency on Age is removed before the one on Height is made.
  if (wasRange && before != 0 && (!isRange || before != c.variable) && OMValidObjectID(before)) {
    OMRemoveDependency(before, window);
  }
  if (isRange && c.variable != 0 && (!wasRange || before != c.variable)) OMMakeDependent(c.variable, window);
  // Cleared for all modes, so that no levels or intervals of the former segment stay behind when
  // the new editor does not fill them.
  ClearChoices(&w->range);
  switch (mode) {
    case kCriteriaSegmentVariable:
      if (w->base.variablesTile != 0) {
        GrazerSetWindowSource(w->base.variablesTile, window);
        GrazerUnselectAll(w->base.variablesTile);
        if (c.variable != 0) GrazerSelectVariable(w->base.variablesTile, c.variable, 0);
      }
      break;
    case kCriteriaSegmentRelation: {
      const std::string name = Unquoted(text);
      // The same order as in the cut, words first and signs second, so the tile shows the relation
      // that the cutter recognised.
      ObjectID relation = Resolve(w->relationSet, name);
      if (relation == 0) relation = RelationBySpelling(w->relationSet, name);
      SelectFunctionLine(w, relation);
      break;
    }
    case kCriteriaSegmentRange: LoadRange(w, c, text); break;
    case kCriteriaSegmentLevels: LoadLevels(w, c, text); break;
    case kCriteriaSegmentConnective: SelectFunctionLine(w, Resolve(w->connectiveSet, Unquoted(text))); break;
    default: break;
  }
}

SegmentCursor CurrentCursor(CriteriaWindowRecord* w) {
  // The start of the selection counts as the caret, and the segments are those stored at the last
  // cut.
  const SInt32 caret = w->base.editor != nullptr ? (**w->base.editor).selStart : 0;
  return Locate(nbcrit::Segments(w), caret, SInt32(Text(w).size()));
}

void Select(CriteriaWindowRecord* w, const SegmentCursor& c) {
  if (w->base.editor != nullptr) TESetSelect(c.start, c.end, w->base.editor);
}

/* Selects the segment at the caret and replaces it by the value text. */
void ReplaceSegment(CriteriaWindowRecord* w, const std::string& value) {
  ExpressionWindowRecord& b = w->base;
  // CriteriaSegmentAction does nothing while a tile has the focus, so the focus goes back to the
  // text first. Otherwise the reparse at the end would be lost.
  if (b.focus != 0) nbfwin::SendFocus(nbcrit::WindowObject(w), 0);
  if (b.editor == nullptr) return;
  nbcrit::EnableRadios(w);
  // Taken before the text changes, while the stored segments still match it.
  const SegmentCursor c = CurrentCursor(w);
  // The text kept for undo does not fit the text after this replacement, so it is dropped.
  b.undoKind = kExprUndoNone;
  if (b.undoText != nullptr) DisposeHandle(b.undoText);
  b.undoText = nullptr;
  b.undoLength = 0;
  TESetSelect(c.start, c.end, b.editor);
  TEDelete(b.editor);
  const SInt32 caret = (**b.editor).selStart;
  // Keeps the value apart from what precedes it: "Age >" with the value "30" becomes "Age > 30".
  if (caret > 1) {
    const std::string text = Text(w);
    if (caret <= SInt32(text.size()) && text[size_t(caret - 1)] != ' ') TEInsert(" ", 1, b.editor);
  }
  const SInt32 at = (**b.editor).selStart;
  TEInsert(value.data(), SInt32(value.size()), b.editor);
  // The value stays selected. Its start counts as the caret, so the reparse finds this segment
  // again and not the one after it.
  TESetSelect(at, at + SInt32(value.size()), b.editor);
  b.clean = 0;
  CriteriaSegmentAction(w, kCriteriaReparse, nullptr, nullptr);
}

std::string RangeText(CriteriaWindowRecord* w) {
  RangeEditorRecord* r = &w->range;
  const std::vector<Interval> list = nbcrit::Intervals(r);
  UInt32 type = r->type;
  UInt8 flavor = 0;
  UInt32 appearance = 0;
  UInt16 digits = UInt16(r->digits);
  ObjectID category = 0;
  if (r->variable != 0) GetVariableAttributeFields(r->variable, &type, &flavor, &appearance, &digits, &category);
  // Bounds are stored in at most 8 bytes. A type without a length, or with a longer one, is
  // written with extended bounds.
  const UInt32 boundType = type == 0 || GetLength(type) <= 0 || GetLength(type) > 8 ? UInt32(kExtendedType) : type;
  ValueList out{SInt16(0), kRangeType, nullptr};
  out.elements = NewHandleClear(Size(list.size() * sizeof(RangeValue)));
  if (out.elements == nullptr) return {};
  out.count = SInt16(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    Finger item;
    ClearFinger(&item);
    item.type = kRangeType;
    item.flavor = SInt16(boundType);
    const RangeValue range = nbcrit::ToRangeValue(list[i], boundType);
    std::memcpy(item.value, &range, sizeof range);
    ValueListSetItem(&out, SInt16(i + 1), &item, false);
  }
  Finger f;
  ClearFinger(&f);
  f.type = kClusterType;
  f.flavor = kRangeType;
  f.owner = category;
  f.digits = SInt16(digits);
  // The finger takes over the list's elements here, and DisposeFinger frees them together with it.
  std::memcpy(f.value, &out, sizeof out);
  Str255 text = {0};
  MString(text, &f, SInt16(digits), kWideText);
  DisposeFinger(&f);
  // The result has at most 255 characters, the length of a Pascal string.
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

}  // namespace

namespace nbcrit {

std::vector<CriteriaSegment> Segments(const CriteriaWindowRecord* w) {
  std::vector<CriteriaSegment> out;
  if (w->segments == nullptr || *w->segments == nullptr || w->segmentCount <= 0) return out;
  // Answers a copy, so callers may hold it while the handle is resized. The count is limited by
  // what the handle really contains.
  const SInt32 n = std::min<SInt32>(w->segmentCount, SInt32(GetHandleSize(w->segments) / Size(sizeof(CriteriaSegment))));
  out.resize(size_t(n));
  std::memcpy(out.data(), *w->segments, size_t(n) * sizeof(CriteriaSegment));
  return out;
}

std::string PatternText(ObjectID function) {
  std::string spelling;
  UInt32 node = 0;
  // Follows the pattern from node 0 until no next node is given. The guard ends the walk after 64
  // steps, should the nodes form a circle.
  for (int guard = 0; function != 0 && guard < 64; ++guard) {
    unsigned char part[256] = {0};
    StepPatternMessage s{};
    s.header.target = function;
    s.header.code = kStepPatternMessage;
    s.node = node;
    s.text = part;
    if (OMSendMessage(&s.header) != kOMDone) break;
    // Placeholders stand for the operands and are left out; the remaining parts are joined by one
    // blank.
    if (!s.placeholder && part[0] > 0) {
      if (!spelling.empty()) spelling += ' ';
      spelling.append(reinterpret_cast<const char*>(part + 1), part[0]);
    }
    if (s.next == 0) break;
    node = s.next;
  }
  return spelling;
}

}  // namespace nbcrit

extern "C" {

void CriteriaSegmentAction(CriteriaWindowRecord* w, SInt16 code, SInt16* start, SInt16* end) {
  // While a tile has the focus nothing happens, and start and end keep what the caller put there,
  // so they should be set beforehand.
  if (w == nullptr || w->base.focus != 0 || w->base.editor == nullptr) return;
  const std::string text = Text(w);
  const SInt32 length = SInt32(text.size());
  if (code == kCriteriaReparse) {
    // Only this code cuts the text. The others use the stored segments, so an edit of the text has
    // to be followed by a reparse before they are right again.
    std::vector<CriteriaSegment> list = Cutter(w, text).Cut();
    StoreSegments(w, list);
  }
  const std::vector<CriteriaSegment> list = nbcrit::Segments(w);
  const SInt32 caret = (**w->base.editor).selStart;
  SegmentCursor c;
  switch (code) {
    case kCriteriaLocate:
    case kCriteriaReparse:
      c = Locate(list, caret, length);
      // Not done on a reparse, because a write-back ends in one and would lose the ends the user
      // has just chosen.
      if (code == kCriteriaLocate) nbcrit::ResetRadios(w);
      ShowEditor(w, c);
      break;
    case kCriteriaNextSegment:
    case kCriteriaPreviousSegment: {
      if (list.empty()) {
        c = AfterText(list, length);
      } else if (code == kCriteriaNextSegment) {
        // Finds the segment at the caret, or takes the last if the caret is behind them all. In
        // "Age > 30" a caret at 0 leads to the relation, one at 6 to the place after the text, and
        // one at 8 back to the variable.
        size_t k = list.size() - 1;
        for (size_t i = 0; i < list.size(); ++i) {
          if (SegmentEnd(list[i], length) > caret) {
            k = i;
            break;
          }
        }
        if (k + 1 < list.size()) c = At(list, k + 1, length);
        else if (caret >= SegmentEnd(list[k], length)) c = At(list, 0, length);
        else c = AfterText(list, length);
      } else {
        // The way back is a ring too: from behind the text to the last segment, and from the first
        // segment to the place after the text.
        if (caret >= SegmentEnd(list.back(), length)) {
          c = At(list, list.size() - 1, length);
        } else {
          size_t k = 0;
          while (k < list.size() && SegmentEnd(list[k], length) <= caret) ++k;
          c = k > 0 ? At(list, k - 1, length) : AfterText(list, length);
        }
      }
      // Selected before the editor is loaded, because loading may write a corrected value back,
      // and that replaces the segment at the caret.
      Select(w, c);
      nbcrit::ResetRadios(w);
      ShowEditor(w, c);
      break;
    }
    case kCriteriaAfterLast:
      c = AfterText(list, length);
      if (start != nullptr) *start = 0;
      // These are flags and not positions: end is 0 when the text could stand as it is, with just
      // a connective left to add, and 1 when a part is missing. An empty text gives 1.
      if (end != nullptr) *end = c.kind == kCriteriaSegmentConnective ? 0 : 1;
      return;
    case kCriteriaSegmentAtCaret: c = Locate(list, caret, length); break;
    default: return;
  }
  if (start != nullptr) *start = c.start;
  if (end != nullptr) *end = c.end;
}

void CriteriaSegmentWriteBack(CriteriaWindowRecord* w) {
  if (w == nullptr) return;
  if (w->mode == kCriteriaSegmentLevels) {
    const std::vector<SInt16> levels = ChosenLevels(&w->range);
    CriteriaWriteBackLevels(w, SInt16(levels.size()), levels.data());
    return;
  }
  if (w->mode != kCriteriaSegmentRange) return;
  RangeEditorNormalise(&w->range);
  const std::string value = RangeText(w);
  // Kept aside, because ReplaceSegment reloads the range editor and may reset the selection.
  const SInt16 selected = w->range.selected;
  ReplaceSegment(w, value);
  // Read again, since the reload may have joined or dropped intervals and the old number may no
  // longer exist.
  const std::vector<Interval> list = nbcrit::Intervals(&w->range);
  if (selected >= 1 && size_t(selected) <= list.size() && !list[size_t(selected - 1)].Missing() &&
      w->range.relation == kRangeRelationElementOf) {
    const Interval& v = list[size_t(selected - 1)];
    w->range.selected = selected;
    // The two buttons of each end are opposites, so they are set in pairs to match the interval
    // that is still selected.
    if (w->lowIncluded != nullptr) SetControlValue(w->lowIncluded, v.lowIncluded ? 1 : 0);
    if (w->lowOpen != nullptr) SetControlValue(w->lowOpen, v.lowIncluded ? 0 : 1);
    if (w->highIncluded != nullptr) SetControlValue(w->highIncluded, v.highIncluded ? 1 : 0);
    if (w->highOpen != nullptr) SetControlValue(w->highOpen, v.highIncluded ? 0 : 1);
  }
}

void CriteriaWriteBackLevels(CriteriaWindowRecord* w, SInt16 count, const SInt16* levels) {
  if (w == nullptr || count < 0) return;
  const ObjectID variable = w->range.variable;
  UInt32 type = 0, appearance = 0;
  UInt8 flavor = 0;
  UInt16 digits = 0;
  ObjectID category = 0;
  if (variable != 0) GetVariableAttributeFields(variable, &type, &flavor, &appearance, &digits, &category);
  std::string value;
  const unsigned char separator = GetListSeparator();
  for (SInt16 i = 0; i < count; ++i) {
    Str255 name = {0};
    ReturnLevelName(variable, kAllRows, levels[i], name);
    std::string one(reinterpret_cast<const char*>(name + 1), name[0]);
    // Text values are always quoted. Other level names get quotes only where the name needs them.
    if (type == kTextType) {
      one = "\"" + one + "\"";
    } else {
      QuoteNameIfNeeded(name);
      one.assign(reinterpret_cast<const char*>(name + 1), name[0]);
    }
    if (i > 0) value += char(separator);
    value += one;
  }
  // One level stands bare, any other number goes into curly brackets. With a comma as separator,
  // two levels give "{F,M}", and none gives "{}".
  if (count != 1) value = "{" + value + "}";
  SetChosenLevels(&w->range, std::vector<SInt16>(levels, levels + count));
  ReplaceSegment(w, value);
}

Boolean CriteriaDeleteSelectedInterval(CriteriaWindowRecord* w) {
  // Answers false when there is nothing to delete, so the caller knows that the window is
  // unchanged.
  if (w == nullptr || w->mode != kCriteriaSegmentRange || w->base.focus != 0 || w->range.selected < 1) return false;
  std::vector<Interval> list = nbcrit::Intervals(&w->range);
  if (size_t(w->range.selected) > list.size()) return false;
  // The selection counts from 1, with 0 or less for none.
  list.erase(list.begin() + (w->range.selected - 1));
  nbcrit::SetIntervals(&w->range, list);
  // Cleared before the write-back, which would otherwise set the radio buttons for the interval
  // that moved into the deleted one's place.
  w->range.selected = 0;
  CriteriaSegmentWriteBack(w);
  return true;
}

}  // extern "C"
