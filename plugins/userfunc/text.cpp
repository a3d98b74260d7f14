/*
** Text functions: ChooseArg, Concat, Find, Len and Substring. Texts are
** length-prefixed strings of at most 255 bytes; every argument is converted
** to text (numbers are formatted) and numeric arguments to whole 'shor'
** values. Positions are 1-based.
**
** Find, Len and Substring count bytes, or characters of a two-byte script
** when the mode argument is 2 and more than one script is installed: then
** begin builds a table that marks the bytes that start a two-byte
** character, and the call keeps it as its state until end. A call folded
** at the check has no state and counts bytes; so does Concat, which
** otherwise keeps the number of installed scripts and never cuts a
** two-byte character in half when it shortens a text.
*/
#include <algorithm>
#include <climits>
#include <cstring>

#include "memory_wrappers.h"
#include "platform/intl/compare.h"
#include "platform/intl/script.h"
#include "plugins/userfunc/userfunc_stateful_common.h"

using namespace userfunc;

namespace {

enum : UInt16 {
  kChooseArgOrdinal = 285,
  kConcatOrdinal = 286,
  kFindOrdinal = 287,
  kLenOrdinal = 288,
  kSubstringOrdinal = 290,
};

constexpr UInt8 kMaxTextLength = 255;
constexpr SInt16 kCharacterMode = 2;
constexpr Size kParseTableBytes = sizeof(CharByteTable);

long InstalledScripts() { return GetScriptManagerVariable(smEnabled); }

/* The parse table of the call, or nil when it counts bytes. */
const UInt8* ParseTableOf(uintptr_t state) { return reinterpret_cast<const UInt8*>(state); }

bool CharacterCounting(const Finger* a, SInt16 count, SInt16 modeAt, uintptr_t state) {
  SInt16 mode = 0;
  return count > modeAt && ParseTableOf(state) != nullptr && ShortOf(&a[modeAt], &mode) && mode == kCharacterMode;
}

/* The length of the character that starts at `at`: 2 for the first byte of
   a two-byte character (when its second byte is there), else 1. */
UInt8 CharacterBytes(const UInt8* table, const UInt8* text, UInt8 length, UInt8 at) {
  return table[text[at]] != 0 && at + 1 < length ? 2 : 1;
}

UInt8 CharacterCount(const UInt8* table, const TextBuffer& text) {
  UInt8 n = 0;
  for (UInt8 at = 0; at < text.Length(); at = UInt8(at + CharacterBytes(table, text.Text(), text.Length(), at))) ++n;
  return n;
}

/* ---- begin and end of Find, Len and Substring ---- */

SInt32 BuildParseTable(const Finger*, SInt16, uintptr_t* state, SInt16* handlerAnswer) {
  if (InstalledScripts() <= 1) return kCheckRowByRow;
  Ptr table = NiceNewPtr(kParseTableBytes);
  if (table == nullptr) {
    *handlerAnswer = memFullErr;
    return kCheckNoMemory;
  }
  FillParseTable(*reinterpret_cast<CharByteTable*>(table), smCurrentScript);
  *state = reinterpret_cast<uintptr_t>(table);
  return kCheckRowByRow;
}

void DisposeParseTable(uintptr_t* state) {
  Ptr table = reinterpret_cast<Ptr>(*state);
  DisposeAndClearPtr(&table);
  *state = 0;
}

/* Folds when no argument is a column or sub-expression (with byte counting
   and no state); a text result that cannot be stored fails with 8. */
template <SInt32 (*Compute)(const Finger*, SInt16, uintptr_t, Finger*)>
SInt32 FoldTextCall(const Finger* a, SInt16 count, Finger* r) {
  for (SInt16 i = 0; i < count; ++i) {
    if (IsColumnOrExpression(&a[i])) return kCheckRowByRowToo;
  }
  return Compute(a, count, 0, r) == kComputed ? SInt32(kCheckConstant) : SInt32(kCheckNoMemory);
}

SInt32 StoreOrFail(const TextBuffer& buffer, Finger* r) {
  return StoreTextResult(buffer, r) ? SInt32(kComputed) : SInt32(kCheckNoMemory);
}

/* ---- ChooseArg ---- */

SInt32 ChooseArg(const Finger* a, SInt16 count, uintptr_t, Finger* r) {
  TextBuffer buffer;
  buffer.bytes[0] = 0;
  SInt16 k = 0;
  if (ShortOf(&a[0], &k) && k >= 1 && k <= count - 1) TextOf(&a[k], &buffer);
  return StoreOrFail(buffer, r);
}

SInt32 NeverFolds(const Finger*, SInt16, Finger*) { return kCheckRowByRowToo; }

/* ---- Concat ---- */

void AppendOneByte(TextBuffer* buffer, const TextBuffer& text) {
  const UInt8 t = text.Length();
  if (buffer->Length() + t <= kMaxTextLength) {
    std::memcpy(buffer->bytes + 1 + buffer->Length(), text.Text(), t);
    buffer->bytes[0] = UInt8(buffer->Length() + t);
    return;
  }
  /* The new text is kept whole; the buffer's own end gives way. */
  buffer->bytes[0] = kMaxTextLength;
  std::memcpy(buffer->bytes + 1 + kMaxTextLength - t, text.Text(), t);
}

void AppendTwoByte(TextBuffer* buffer, const TextBuffer& text) {
  const UInt8 room = UInt8(kMaxTextLength - buffer->Length());
  const UInt8 t = std::min(text.Length(), room);
  std::memcpy(buffer->bytes + 1 + buffer->Length(), text.Text(), t);
  buffer->bytes[0] = UInt8(buffer->Length() + t);
  while (buffer->Length() > 0) {
    const short kind = CharByte(reinterpret_cast<Ptr>(buffer->bytes + 1), short(buffer->Length() - 1));
    if (kind == 0 || kind == 1) break;
    buffer->bytes[0] = UInt8(buffer->Length() - 1);
  }
}

SInt32 Concat(const Finger* a, SInt16 count, uintptr_t scripts, Finger* r) {
  TextBuffer buffer;
  buffer.bytes[0] = 0;
  for (SInt16 i = 0; i < count && buffer.Length() < kMaxTextLength; ++i) {
    TextBuffer text;
    if (!TextOf(&a[i], &text)) continue;
    if (scripts > 1) {
      AppendTwoByte(&buffer, text);
    } else {
      AppendOneByte(&buffer, text);
    }
  }
  return StoreOrFail(buffer, r);
}

SInt32 CountScripts(const Finger*, SInt16, uintptr_t* state, SInt16*) {
  const long scripts = InstalledScripts();
  *state = scripts > 0 ? uintptr_t(scripts) : 0;
  return kCheckRowByRow;
}

/* ---- Find ---- */

bool MatchesAt(const UInt8* at, const TextBuffer& pattern, bool anyCase) {
  const short n = pattern.Length();
  const short order = anyCase ? IUMagString(at, pattern.Text(), n, n) : IUMagIDString(at, pattern.Text(), n, n);
  return order == 0;
}

/* The 1-based byte position of the first match from byte `start`, or 0. */
SInt16 FindBytes(const TextBuffer& text, const TextBuffer& pattern, SInt16 start, bool anyCase) {
  const SInt16 length = text.Length(), n = pattern.Length();
  for (SInt16 at = SInt16(start - 1); length - at >= n; ++at) {
    if (MatchesAt(text.Text() + at, pattern, anyCase)) return SInt16(at + 1);
  }
  return 0;
}

/* The 1-based character position of the first match from character
   `start`, or 0. */
SInt16 FindCharacters(const UInt8* table, const TextBuffer& text, const TextBuffer& pattern, SInt16 start,
                      bool anyCase) {
  const SInt16 length = text.Length(), n = pattern.Length();
  if (length - (start - 1) < n) return 0;
  SInt16 at = 0, skipped = 0;
  while (skipped < start - 1 && n < length - at) {
    at = SInt16(at + CharacterBytes(table, text.Text(), text.Length(), UInt8(at)));
    ++skipped;
  }
  if (skipped < start - 1) return 0;
  for (SInt16 advanced = 0; length - at >= n; ++advanced) {
    if (MatchesAt(text.Text() + at, pattern, anyCase)) return SInt16(start + advanced);
    if (at >= length) break;
    at = SInt16(at + CharacterBytes(table, text.Text(), text.Length(), UInt8(at)));
  }
  return 0;
}

SInt32 Find(const Finger* a, SInt16 count, uintptr_t state, Finger* r) {
  SetTruth(r, 0);
  TextBuffer text, pattern;
  if (!TextOf(&a[0], &text) || !TextOf(&a[1], &pattern)) return kComputed;
  SInt16 start = 0, anyCase = 0;
  if (!ShortOf(&a[2], &start) || start < 1) start = 0;
  if (!ShortOf(&a[3], &anyCase)) anyCase = 0;
  if (start == 0 || start > text.Length()) return kComputed;
  const UInt8* table = CharacterCounting(a, count, 4, state) ? ParseTableOf(state) : nullptr;
  SetTruth(r, table != nullptr ? FindCharacters(table, text, pattern, start, anyCase != 0)
                               : FindBytes(text, pattern, start, anyCase != 0));
  return kComputed;
}

/* ---- Len ---- */

SInt32 Len(const Finger* a, SInt16 count, uintptr_t state, Finger* r) {
  TextBuffer text;
  if (!TextOf(&a[0], &text)) {
    SetTruth(r, 0);
    return kComputed;
  }
  const bool characters = CharacterCounting(a, count, 1, state);
  SetTruth(r, characters ? CharacterCount(ParseTableOf(state), text) : text.Length());
  return kComputed;
}

/* ---- Substring ---- */

/* The byte offset at which character `n` (0-based) starts. */
SInt16 ByteOfCharacter(const UInt8* table, const TextBuffer& text, SInt16 n) {
  SInt16 at = 0;
  for (SInt16 i = 0; i < n && at < text.Length(); ++i) {
    at = SInt16(at + CharacterBytes(table, text.Text(), text.Length(), UInt8(at)));
  }
  return at;
}

SInt32 Substring(const Finger* a, SInt16 count, uintptr_t state, Finger* r) {
  TextBuffer text, piece;
  piece.bytes[0] = 0;
  if (!TextOf(&a[0], &text)) return StoreOrFail(piece, r);
  const UInt8* table = CharacterCounting(a, count, 3, state) ? ParseTableOf(state) : nullptr;
  const SInt16 characters = table != nullptr ? CharacterCount(table, text) : text.Length();
  SInt16 start = 0, length = 0;
  if (!ShortOf(&a[1], &start) || start <= 0) return StoreOrFail(piece, r);
  if (!ShortOf(&a[2], &length)) length = 0;
  if (SInt32(start) + length - 1 > characters) length = SInt16(characters - start + 1);
  if (characters < start || length <= 0) return StoreOrFail(piece, r);
  SInt16 first = SInt16(start - 1), end = SInt16(start - 1 + length);
  if (table != nullptr) {
    first = ByteOfCharacter(table, text, first);
    end = ByteOfCharacter(table, text, end);
  }
  piece.bytes[0] = UInt8(end - first);
  std::memcpy(piece.bytes + 1, text.Text() + first, size_t(end - first));
  return StoreOrFail(piece, r);
}

constexpr StatefulRules kChooseArg{2, SHRT_MAX, NeverFolds, nullptr, ChooseArg, nullptr};
constexpr StatefulRules kConcat{2, SHRT_MAX, FoldTextCall<Concat>, CountScripts, Concat, nullptr};
constexpr StatefulRules kFind{4, 5, FoldTextCall<Find>, BuildParseTable, Find, DisposeParseTable};
constexpr StatefulRules kLen{1, 2, FoldTextCall<Len>, BuildParseTable, Len, DisposeParseTable};
constexpr StatefulRules kSubstring{3, 4, FoldTextCall<Substring>, BuildParseTable, Substring, DisposeParseTable};

}  // namespace

SInt16 UserChoosArg(UserFunctionMessage* m) { return RunStatefulHandler(m, kChooseArgOrdinal, kChooseArg); }
SInt16 UserConcat(UserFunctionMessage* m) { return RunStatefulHandler(m, kConcatOrdinal, kConcat); }
SInt16 UserFindstr(UserFunctionMessage* m) { return RunStatefulHandler(m, kFindOrdinal, kFind); }
SInt16 UserLen(UserFunctionMessage* m) { return RunStatefulHandler(m, kLenOrdinal, kLen); }
SInt16 UserSubstr(UserFunctionMessage* m) { return RunStatefulHandler(m, kSubstringOrdinal, kSubstring); }
