/*
** The formula tokenizer over the platform's IntlTokenize. It owns the local
** number format and the one cached pair of token and string buffers.
**
** Invariants:
** - The cache is free or held by exactly one token list; a list holds the
**   cache exactly when its token buffer is the cached one.
** - A token list either holds no buffers (both pointers nil) or holds the
**   buffers it was tokenized into, until FreeFormulaTokens.
** - String copies lie in the string list in token order, each a length byte,
**   the characters, a zero byte and padding to an even size; the tab split
**   keeps that order, so moving the tail of the list by the size difference
**   and shifting the later tokens' pointers by it keeps every copy valid.
*/
#include "formula_tokenizer.h"

#include <cstring>

#include "memory_wrappers.h"
#include "platform/intl/intl_resources.h"

namespace {

/* The cache holds 500 tokens (the texts of up to 474 bytes) and 4096 bytes of
   string copies. The token buffer's byte size follows the native record. */
constexpr long kCacheTokens = 500;
constexpr long kCacheStringBytes = 4096;
constexpr long kBufferSlack = 16;     /* added to the text length */
constexpr long kTokenSlack = 10;      /* tokens beyond one per byte */
constexpr long kStringBytesPerByte = 4;
constexpr int kMaxCopyLength = 255;
constexpr unsigned char kTab = 9;
constexpr unsigned char kDoubleQuote = '"';
constexpr unsigned char kMaxQuotedNameLength = 253;
constexpr OSErr kNoTokenList = paramErr;

struct TokenCache {
  Ptr tokens = nullptr;
  Ptr strings = nullptr;
  bool inUse = false;
};

TokenCache gCache;
FormulaNumberFormat gNumberFormat = {'.', tokenPeriod, ',', tokenComma, 1};

long CopySize(long length) {
  const long copyLength = length < kMaxCopyLength ? length : kMaxCopyLength;
  const long size = 1 + copyLength + 1;
  return size + (size & 1);
}

FormulaToken* Tokens(const TokenBlock* list) { return reinterpret_cast<FormulaToken*>(list->tokenList); }

/* Gives the list buffers for a text of n - 16 bytes: the cache when it is free
   and large enough, else blocks of its own. */
OSErr PrepareTokenBuffers(TokenBlock* list, long n) {
  /* One script with built-in rules: there is no character-type table or
     tokenizer resource to refresh before tokenizing. */
  const long tokensNeeded = n + kTokenSlack;
  const long stringBytesNeeded = kStringBytesPerByte * n;
  if (!gCache.inUse && tokensNeeded <= kCacheTokens && stringBytesNeeded <= kCacheStringBytes) {
    if (gCache.tokens == nullptr) gCache.tokens = NiceNewPtr(Size(kCacheTokens * sizeof(FormulaToken)));
    if (gCache.strings == nullptr) gCache.strings = NiceNewPtr(Size(kCacheStringBytes));
    if (gCache.tokens == nullptr || gCache.strings == nullptr) {
      DisposeAndClearPtr(&gCache.tokens);
      DisposeAndClearPtr(&gCache.strings);
      return memFullErr;
    }
    gCache.inUse = true;
    list->tokenList = gCache.tokens;
    list->tokenLength = kCacheTokens;
    list->stringList = gCache.strings;
    list->stringLength = kCacheStringBytes;
    return noErr;
  }
  Ptr tokens = NiceNewPtr(Size(tokensNeeded * long(sizeof(FormulaToken))));
  Ptr strings = tokens == nullptr ? nullptr : NiceNewPtr(Size(stringBytesNeeded));
  if (strings == nullptr) {
    DisposeAndClearPtr(&tokens);
    list->tokenList = nullptr;
    list->stringList = nullptr;
    return memFullErr;
  }
  list->tokenList = tokens;
  list->tokenLength = tokensNeeded;
  list->stringList = strings;
  list->stringLength = stringBytesNeeded;
  return noErr;
}

/* The settings shared by both entries; the delimiters differ. */
void FillBlock(TokenBlock* list, const void* text, long length) {
  list->source = static_cast<Ptr>(const_cast<void*>(text));
  list->sourceLength = length;
  list->tokenCount = 0;
  list->stringCount = 0;
  list->doString = true;
  list->doAppend = false;
  list->doAlphanumeric = false;
  list->doNest = false;
  list->decimalCode = gNumberFormat.decimalType;
  list->itlResource = GetIntlResource(kIntlTokens);
  std::memset(list->reserved, 0, sizeof list->reserved);
}

void SetFormulaDelimiters(TokenBlock* list) {
  list->leftDelims[0] = token2Quote;
  list->leftDelims[1] = delimPad;
  list->rightDelims[0] = token2Quote;
  list->rightDelims[1] = delimPad;
  /* Comment marks are pairs stored second token first: slash-star and
     paren-star open, star-slash and star-paren close. */
  const TokenType starts[4] = {tokenAsterisk, tokenSlash, tokenAsterisk, tokenLeftParen};
  const TokenType ends[4] = {tokenSlash, tokenAsterisk, tokenRightParen, tokenAsterisk};
  std::memcpy(list->leftComment, starts, sizeof starts);
  std::memcpy(list->rightComment, ends, sizeof ends);
  list->escapeCode = tokenNil;
}

void SetPlainDelimiters(TokenBlock* list) {
  for (int k = 0; k < 2; ++k) {
    list->leftDelims[k] = tokenNil;
    list->rightDelims[k] = tokenNil;
  }
  for (int k = 0; k < 4; ++k) {
    list->leftComment[k] = tokenNil;
    list->rightComment[k] = tokenNil;
  }
  list->escapeCode = tokenNil;
}

bool IsNumberToken(TokenType t) {
  return t == tokenNumeric || t == tokenAltNum || t == tokenRealNum || t == tokenAltReal;
}

/* The platform spells the decimal of a real number as "."; callers expect
   the user's own decimal character. */
void LocalizeNumberTokens(TokenBlock* list) {
  if (gNumberFormat.decimalChar == '.' || list->stringList == nullptr) return;
  FormulaToken* tokens = Tokens(list);
  for (long i = 0; i < list->tokenCount; ++i) {
    if (!IsNumberToken(tokens[i].theToken) || tokens[i].stringPosition == nullptr) continue;
    StringPtr s = tokens[i].stringPosition;
    for (int k = 1; k <= s[0]; ++k) {
      if (s[k] == '.') s[k] = gNumberFormat.decimalChar;
    }
  }
}

/* Where the piece that starts at `k` of a white-space token ends: each tab
   is a piece of its own and each run of other white space stays one piece.
   A byte of a two-byte character is never a tab. */
long PieceEnd(const FormulaToken& t, long k) {
  const bool twoByteScripts = gNumberFormat.enabledScripts != 1;
  auto isTab = [&](long at) {
    if (static_cast<unsigned char>(t.position[at]) != kTab) return false;
    return !(twoByteScripts && CharByte(t.position, short(at)) != 0);
  };
  if (isTab(k)) return k + 1;
  long end = k + 1;
  while (end < t.length && !isTab(end)) ++end;
  return end;
}

/* Replaces token `index` (white space) by its pieces, each with its own
   string copy; the later tokens move up and their copies move by the size
   difference. */
OSErr SplitWhiteToken(TokenBlock* list, long index, long pieceCount) {
  FormulaToken* tokens = Tokens(list);
  const FormulaToken old = tokens[index];
  if (old.stringPosition == nullptr) return kTokenSplitNoRoom;
  long newSize = 0;
  for (long k = 0; k < old.length; k = PieceEnd(old, k)) newSize += CopySize(PieceEnd(old, k) - k);
  const long oldSize = CopySize(old.length);
  const long grow = newSize - oldSize;
  if (list->tokenCount + pieceCount - 1 > list->tokenLength || list->stringCount + grow > list->stringLength) {
    return kTokenSplitNoRoom;
  }

  Ptr copyAt = reinterpret_cast<Ptr>(old.stringPosition);
  Ptr tailAt = copyAt + oldSize;
  const long tailBytes = (list->stringList + list->stringCount) - tailAt;
  std::memmove(tailAt + grow, tailAt, size_t(tailBytes));
  for (long i = index + 1; i < list->tokenCount; ++i) {
    if (tokens[i].stringPosition != nullptr) tokens[i].stringPosition += grow;
  }
  std::memmove(&tokens[index + pieceCount], &tokens[index + 1],
               size_t(list->tokenCount - index - 1) * sizeof(FormulaToken));

  long p = 0;
  for (long k = 0; k < old.length; k = PieceEnd(old, k), ++p) {
    const long length = PieceEnd(old, k) - k;
    const long copyLength = length < kMaxCopyLength ? length : kMaxCopyLength;
    const long size = CopySize(length);
    StringPtr copy = reinterpret_cast<StringPtr>(copyAt);
    copy[0] = UInt8(copyLength);
    std::memcpy(copy + 1, old.position + k, size_t(copyLength));
    std::memset(copy + 1 + copyLength, 0, size_t(size - 1 - copyLength));
    FormulaToken& t = tokens[index + p];
    t.theToken = tokenWhite;
    t.position = old.position + k;
    t.length = SInt32(length);
    t.stringPosition = copy;
    copyAt += size;
  }
  list->tokenCount += pieceCount - 1;
  list->stringCount += grow;
  return noErr;
}

/* A token of two or more pieces is replaced by them. */
OSErr SplitTokenAtTabs(TokenBlock* list, long index) {
  const FormulaToken& t = Tokens(list)[index];
  long pieceCount = 0;
  for (long k = 0; k < t.length; k = PieceEnd(t, k)) ++pieceCount;
  if (pieceCount < 2) return noErr;
  return SplitWhiteToken(list, index, pieceCount);
}

OSErr SplitWhiteTokensAtTabs(TokenBlock* list) {
  for (long i = list->tokenCount - 1; i >= 0; --i) {
    if (Tokens(list)[i].theToken != tokenWhite) continue;
    const OSErr err = SplitTokenAtTabs(list, i);
    if (err != noErr) return err;
  }
  return noErr;
}

/* The token type of a one-character text, or `fallback` when it does not
   tokenize. */
TokenType TypeOfCharacter(unsigned char c, TokenType fallback) {
  TokenBlock list = {};
  const OSErr err = TokenizeFormulaText(&list, &c, 1);
  const TokenType type = (err == noErr && list.tokenCount > 0) ? Tokens(&list)[0].theToken : fallback;
  FreeFormulaTokens(&list);
  return type;
}

}  // namespace

extern "C" {

void InitFormulaNumberFormat(void) {
  gNumberFormat.enabledScripts = GetScriptManagerVariable(smEnabled);
  gNumberFormat.decimalChar = '.';
  gNumberFormat.decimalType = tokenPeriod;
  gNumberFormat.thousandsChar = ',';
  gNumberFormat.thousandsType = tokenComma;
  gCache.inUse = false;
  Handle itl0 = GetIntlResource(kIntlNumberFormats);
  if (itl0 == nullptr || *itl0 == nullptr || GetHandleSize(itl0) < kItl0ThousSep + 1) return;
  const unsigned char decimal = static_cast<unsigned char>((*itl0)[kItl0DecimalPt]);
  const unsigned char thousands = static_cast<unsigned char>((*itl0)[kItl0ThousSep]);
  gNumberFormat.decimalChar = decimal;
  gNumberFormat.decimalType = TypeOfCharacter(decimal, gNumberFormat.decimalType);
  gNumberFormat.thousandsChar = thousands;
  gNumberFormat.thousandsType = TypeOfCharacter(thousands, gNumberFormat.thousandsType);
}

const FormulaNumberFormat* GetFormulaNumberFormat(void) { return &gNumberFormat; }

OSErr TokenizeFormulaText(TokenBlock* list, const void* text, long length) {
  if (list == nullptr) return kNoTokenList;
  list->tokenList = nullptr;
  list->stringList = nullptr;
  OSErr err = PrepareTokenBuffers(list, length + kBufferSlack);
  if (err != noErr) return err;
  FillBlock(list, text, length);
  SetFormulaDelimiters(list);
  if (text != nullptr && length > 0) err = IntlTokenize(list);
  if (err != noErr) {
    FreeFormulaTokens(list);
    return err;
  }
  LocalizeNumberTokens(list);
  return noErr;
}

OSErr TokenizeSplittingTabs(TokenBlock* list, const void* text, long length) {
  if (list == nullptr) return kNoTokenList;
  OSErr err = noErr;
  if (list->tokenList == nullptr && list->stringList == nullptr) {
    err = PrepareTokenBuffers(list, length + kBufferSlack);
    if (err != noErr) return err;
  }
  FillBlock(list, text, length);
  SetPlainDelimiters(list);
  if (text != nullptr && length > 0) err = IntlTokenize(list);
  if (err == noErr) {
    LocalizeNumberTokens(list);
    err = SplitWhiteTokensAtTabs(list);
  }
  if (err != noErr) FreeFormulaTokens(list);
  return err;
}

void FreeFormulaTokens(TokenBlock* list) {
  if (list == nullptr) return;
  if (list->tokenList != nullptr && list->tokenList == gCache.tokens) {
    gCache.inUse = false;
    list->tokenList = nullptr;
    list->stringList = nullptr;
  } else {
    DisposeAndClearPtr(&list->tokenList);
    DisposeAndClearPtr(&list->stringList);
  }
  list->tokenCount = 0;
  list->stringCount = 0;
}

UInt32 PurgeTokenizerCache(void) {
  if (gCache.inUse) return 0;
  UInt32 freed = 0;
  if (gCache.tokens != nullptr) freed += UInt32(GetPtrSize(gCache.tokens));
  if (gCache.strings != nullptr) freed += UInt32(GetPtrSize(gCache.strings));
  DisposeAndClearPtr(&gCache.tokens);
  DisposeAndClearPtr(&gCache.strings);
  return freed;
}

Boolean NeedsQuotes(long length, const void* text) {
  TokenBlock list = {};
  const OSErr err = TokenizeFormulaText(&list, text, length);
  const long count = list.tokenCount;
  FreeFormulaTokens(&list);
  return err != noErr || count != 1;
}

void QuoteNameIfNeeded(StringPtr name) {
  if (name == nullptr || !NeedsQuotes(name[0], name + 1)) return;
  const unsigned char length = name[0] > kMaxQuotedNameLength ? kMaxQuotedNameLength : name[0];
  std::memmove(name + 2, name + 1, length);
  name[1] = kDoubleQuote;
  name[length + 2] = kDoubleQuote;
  name[0] = UInt8(length + 2);
}
}
