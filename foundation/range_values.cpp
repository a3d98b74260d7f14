/*
** Range values ('rnge'): an interval or a one-sided comparison over values
** of an element type. The low bound lies at the start of the 16-byte bounds
** area and the high bound right behind it, each in the element type's width;
** a Finger holding a range keeps the element type in its flavor field.
**
** Text forms: bracket intervals "[3:5)" (a bracket includes its bound, a
** parenthesis excludes it) and comparisons such as ">=10", "<2" or a plain
** value (both bounds equal). A reading that fails leaves the record as it
** was. A range needs both of its bounds and an element type whose values the
** bounds area can hold: "[3:]" and ranges of texts are refused rather than
** stored with a bound nobody set.
*/
#include "range_values.h"

#include <cstring>

#include "finger_values.h"
#include "formula_tokenizer.h"
#include "value_text.h"
#include "value_list.h"

namespace {

/* The table entry: no formats of its own, default element type 'exte'. */
constexpr UInt8 kRangeDefaultFlavor = 3;

/* The comparison signs of the program's character set. */
constexpr UInt8 kLessOrEqualSign = 0xB2;
constexpr UInt8 kGreaterOrEqualSign = 0xB3;
constexpr UInt8 kOpenInclusive = '[';
constexpr UInt8 kOpenExclusive = '(';
constexpr UInt8 kCloseInclusive = ']';
constexpr UInt8 kCloseExclusive = ')';
constexpr UInt8 kBoundSeparator = ':';
constexpr SInt32 kBoundTextWidth = 10000;
constexpr int kMaxText = 255;

struct Override {
  bool set = false;
  UInt32 type = 0;
  SInt16 flavor = 0;
};
Override gOverride;

/* Bytes one bound takes; 0 for element types the bounds area cannot hold. */
int BoundWidth(UInt32 type) {
  switch (type) {
    case kShortType:
      return 2;
    case kLongType:
    case kDateType:
    case kSingleType:
      return 4;
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType:
    case kLongDateType:
      return 8;
    case kEnumType:
      return 1;
    default:
      return 0;
  }
}

/* A growing length-prefixed text that never passes 255 characters. */
struct PText {
  Str255 s = {0};
  void Add(const UInt8* chars, int n) {
    for (int k = 0; k < n && s[0] < kMaxText; ++k) s[++s[0]] = chars[k];
  }
  void Add(UInt8 c) { Add(&c, 1); }
  void Add(ConstStr255Param p) { Add(p + 1, p[0]); }
};

/* Tokens that a bound's text leaves out: blanks, line breaks, quote marks and
   literal delimiters. A literal's own text stays, so "a b" in quotes keeps
   its blank. */
bool Dropped(TokenType t) {
  return t == tokenWhite || t == tokenNewLine || t == token2Quote || t == tokenLeftLit || t == tokenRightLit;
}

void AddToken(PText& text, const FormulaToken& t) {
  if (!Dropped(t.theToken) && t.stringPosition != nullptr) text.Add(t.stringPosition);
}

/* Reads one bound of the element type; false when the text is no such value. */
bool ReadBound(ConstStr255Param text, UInt32 elementType, SInt16 elementFlavor, ObjectID owner, Finger* bound) {
  std::memset(bound, 0, sizeof *bound);
  bound->type = elementType;
  bound->flavor = elementFlavor;
  bound->owner = owner;
  /* A date read with an inferred field order (1) is still a date. */
  const SInt16 status = DoStatEdits(text, elementType, owner, bound);
  if (status != kTypeHandlerDone && status != kTypeHandlerInferred) return false;
  if (bound->type != elementType) {
    Finger converted = {};
    converted.type = elementType;
    converted.owner = owner;
    TransValue(bound, &converted);
    DisposeFinger(bound);
    *bound = converted;
  }
  return true;
}

void StoreBound(UInt8* at, const Finger& bound, int width) {
  if (bound.type == kEnumType) {
    at[0] = bound.value[kLevelByte];
  } else {
    std::memcpy(at, bound.value, size_t(width));
  }
}

void LoadBound(const UInt8* at, UInt32 elementType, int width, Finger* bound) {
  if (elementType == kEnumType) {
    bound->value[kLevelByte] = at[0];
  } else {
    std::memcpy(bound->value, at, size_t(width));
  }
}

/* The bracket form: "[", "(", then the low bound, ":", the high bound, then
   "]" or ")". */
SInt32 ReadBracketForm(const FormulaToken* tokens, long count, UInt32 elementType, SInt16 elementFlavor,
                       ObjectID owner, RangeValue* range) {
  PText bounds[2];
  int found = 0;
  PText current;
  auto finish = [&]() {
    if (current.s[0] == 0) return true;
    if (found == 2) return false;
    bounds[found++] = current;
    current = PText();
    return true;
  };
  for (long i = 1; i + 1 < count; ++i) {
    if (tokens[i].theToken == tokenColon) {
      if (!finish()) return kTypeHandlerFailed;
    } else {
      AddToken(current, tokens[i]);
    }
  }
  if (!finish() || found != 2) return kTypeHandlerFailed;

  const int width = BoundWidth(elementType);
  Finger low, high;
  if (!ReadBound(bounds[0].s, elementType, elementFlavor, owner, &low)) return kTypeHandlerFailed;
  if (!ReadBound(bounds[1].s, elementType, elementFlavor, owner, &high)) {
    DisposeFinger(&low);
    return kTypeHandlerFailed;
  }
  range->lowIncluded = tokens[0].theToken == tokenLeftBracket;
  range->highIncluded = tokens[count - 1].theToken == tokenRightBracket;
  range->kind = kRangeBothBounds;
  StoreBound(range->bounds, low, width);
  StoreBound(range->bounds + width, high, width);
  DisposeFinger(&low);
  DisposeFinger(&high);
  return kTypeHandlerDone;
}

bool StartsWith(ConstStr255Param text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return text[0] >= n && std::memcmp(text + 1, prefix, n) == 0;
}

/* The comparison form: an optional leading operator, then one value. */
SInt32 ReadComparisonForm(const FormulaToken* tokens, long count, UInt32 elementType, SInt16 elementFlavor,
                          ObjectID owner, Finger* f, RangeValue* range, bool* missing) {
  PText joined;
  for (long i = 0; i < count; ++i) {
    if (tokens[i].theToken == tokenColon) return kTypeHandlerFailed;
    AddToken(joined, tokens[i]);
  }
  struct Operator {
    const char* text;
    UInt32 kind;
    bool lowIncluded;
    bool highIncluded;
  };
  const char kGreaterOrEqual[2] = {char(kGreaterOrEqualSign), 0};
  const char kLessOrEqual[2] = {char(kLessOrEqualSign), 0};
  const Operator operators[] = {
      {kGreaterOrEqual, kRangeLowerOnly, true, true}, {">=", kRangeLowerOnly, true, true},
      {"=>", kRangeLowerOnly, true, true},            {kLessOrEqual, kRangeUpperOnly, true, true},
      {"<=", kRangeUpperOnly, true, true},            {"=<", kRangeUpperOnly, true, true},
      {">", kRangeLowerOnly, false, true},            {"<", kRangeUpperOnly, true, false},
  };
  UInt32 kind = kRangeBothBounds;
  bool lowIncluded = true;
  bool highIncluded = true;
  Str255 rest;
  std::memcpy(rest, joined.s, size_t(joined.s[0]) + 1);
  for (const Operator& op : operators) {
    if (!StartsWith(joined.s, op.text)) continue;
    const UInt8 n = UInt8(std::strlen(op.text));
    rest[0] = UInt8(joined.s[0] - n);
    std::memcpy(rest + 1, joined.s + 1 + n, rest[0]);
    kind = op.kind;
    lowIncluded = op.lowIncluded;
    highIncluded = op.highIncluded;
    break;
  }
  Finger bound;
  if (!ReadBound(rest, elementType, elementFlavor, owner, &bound)) return kTypeHandlerFailed;
  if (IsMissing(&bound)) {
    DisposeFinger(&bound);
    *missing = true;
    ReturnMissing(f);
    return kTypeHandlerDone;
  }
  const int width = BoundWidth(elementType);
  range->lowIncluded = lowIncluded;
  range->highIncluded = highIncluded;
  range->kind = kind;
  StoreBound(range->bounds, bound, width);
  StoreBound(range->bounds + width, bound, width);
  DisposeFinger(&bound);
  return kTypeHandlerDone;
}

SInt32 ReadRange(Finger* f, ConstStr255Param text) {
  if (f == nullptr || text == nullptr) return kTypeHandlerFailed;
  const UInt32 elementType = gOverride.set ? gOverride.type : UInt32(f->flavor);
  const SInt16 elementFlavor = gOverride.set ? gOverride.flavor : GetDefaultFlavor(elementType);
  if (BoundWidth(elementType) == 0) return kTypeHandlerFailed;

  TokenBlock list = {};
  if (TokenizeFormulaText(&list, text + 1, text[0]) != noErr) return kTypeHandlerFailed;
  const FormulaToken* tokens = reinterpret_cast<const FormulaToken*>(list.tokenList);
  const long count = list.tokenCount;
  if (count == 0) {
    FreeFormulaTokens(&list);
    return kTypeHandlerFailed;
  }
  RangeValue range = RangeOf(f);
  range.elementType = elementType;
  bool missing = false;
  const TokenType first = tokens[0].theToken;
  const TokenType last = tokens[count - 1].theToken;
  const bool bracketed = count >= 2 && (first == tokenLeftParen || first == tokenLeftBracket) &&
                         (last == tokenRightParen || last == tokenRightBracket);
  const SInt32 status =
      bracketed ? ReadBracketForm(tokens, count, elementType, elementFlavor, f->owner, &range)
                : ReadComparisonForm(tokens, count, elementType, elementFlavor, f->owner, f, &range, &missing);
  FreeFormulaTokens(&list);
  if (status != kTypeHandlerDone || missing) return status;
  SetRangeOf(f, range);
  f->flavor = SInt16(elementType);
  return kTypeHandlerDone;
}

/* One bound as the user sees it, in double quotes when it is not one
   formula token. */
void AddBoundText(PText& out, const Finger* f, const RangeValue& range, int which, bool quote) {
  const int width = BoundWidth(range.elementType);
  Finger bound = {};
  bound.type = range.elementType;
  bound.owner = f->owner;
  /* The record's flavor field holds the element type, so a bound shows in
     its type's default format: flavor 0 of a date would show only a time. */
  bound.flavor = GetDefaultFlavor(range.elementType);
  LoadBound(range.bounds + which * width, range.elementType, width, &bound);
  Str255 text;
  MString(text, &bound, f->digits, kBoundTextWidth);
  if (quote) QuoteNameIfNeeded(text);
  out.Add(text);
}

SInt32 WriteRange(const Finger* f, StringPtr text) {
  if (text == nullptr) return kTypeHandlerFailed;
  text[0] = 0;
  if (f == nullptr) return kTypeHandlerFailed;
  const RangeValue range = RangeOf(f);
  if (BoundWidth(range.elementType) == 0) return kTypeHandlerFailed;
  const bool integers = range.elementType == kShortType || range.elementType == kLongType;
  const bool oneSidedQuote = !integers && range.elementType != kExtendedType;
  PText out;
  switch (range.kind) {
    case kRangeUpperOnly:
      if (range.highIncluded) {
        out.Add(kLessOrEqualSign);
      } else {
        out.Add('<');
      }
      AddBoundText(out, f, range, 1, oneSidedQuote);
      break;
    case kRangeLowerOnly:
      if (range.lowIncluded) {
        out.Add(kGreaterOrEqualSign);
      } else {
        out.Add('>');
      }
      AddBoundText(out, f, range, 0, oneSidedQuote);
      break;
    default:
      if (RangeBoundsEqual(&range)) {
        AddBoundText(out, f, range, 0, !integers);
        break;
      }
      out.Add(range.lowIncluded ? kOpenInclusive : kOpenExclusive);
      AddBoundText(out, f, range, 0, !integers);
      out.Add(kBoundSeparator);
      AddBoundText(out, f, range, 1, !integers);
      out.Add(range.highIncluded ? kCloseInclusive : kCloseExclusive);
      break;
  }
  std::memcpy(text, out.s, size_t(out.s[0]) + 1);
  return kTypeHandlerDone;
}

}  // namespace

extern "C" {

void SetRangeElementOverride(UInt32 elementType, SInt16 elementFlavor) {
  gOverride.set = true;
  gOverride.type = elementType;
  gOverride.flavor = elementFlavor;
}

void ClearRangeElementOverride(void) { gOverride = Override(); }

/* Only the bounds count: a one-sided range holds its one value in both, so a
   list of just that range is written without braces, like a single point. */
Boolean RangeBoundsEqual(const RangeValue* range) {
  const UInt8* b = range->bounds;
  switch (range->elementType) {
    case kShortType:
      return ReadAt<SInt16>(b) == ReadAt<SInt16>(b, 2);
    case kLongType:
    case kDateType:
      return ReadAt<UInt32>(b) == ReadAt<UInt32>(b, 4);
    case kEnumType:
      return b[0] == b[1];
    case kSingleType:
      return ReadAt<float>(b) == ReadAt<float>(b, 4);
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType:
      return ReadAt<double>(b) == ReadAt<double>(b, 8);
    case kLongDateType:
      return std::memcmp(b, b + 8, 8) == 0;
    default:
      return kFalse;
  }
}

SInt32 RangeTypeHandler(SInt32 op, void* p, StringPtr text) {
  switch (op) {
    case kTypeHandlerDescribe: {
      auto* entry = static_cast<DataTypeInfo*>(p);
      entry->flavorCount = 0;
      entry->defaultFlavor = kRangeDefaultFlavor;
      entry->width = kMaxValueWidth;
      entry->name = 'rnge';
      ClearRangeElementOverride();
      return kTypeHandlerDone;
    }
    case kTypeHandlerParse:
      return ReadRange(static_cast<Finger*>(p), text);
    case kTypeHandlerFormat:
      return WriteRange(static_cast<const Finger*>(p), text);
    case kTypeHandlerFlavorName:
    case kTypeHandlerDispose:
      return kTypeHandlerDone;
    default:
      return kTypeHandlerFailed;
  }
}

}  // extern "C"
