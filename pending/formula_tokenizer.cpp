/*
** Stand-in for the formula tokenizer until it lands: the formula language's
** delimiters over the platform's IntlTokenize, with buffers of its own for
** each list, the default local number format ("." and ","), and name
** quoting. No cache, and no tab splitting.
*/
#include <cstring>

#include "formula_tokenizer.h"
#include "memory_wrappers.h"
#include "platform/intl/intl_resources.h"

namespace {

constexpr long kTokenSlack = 10;
constexpr long kStringBytesPerByte = 4;
constexpr long kBufferSlack = 16;
constexpr unsigned char kDoubleQuote = '"';
constexpr unsigned char kMaxQuotedNameLength = 253;

FormulaNumberFormat gNumberFormat = {'.', tokenPeriod, ',', tokenComma, 1};

}  // namespace

extern "C" {

void InitFormulaNumberFormat(void) {}

const FormulaNumberFormat* GetFormulaNumberFormat(void) { return &gNumberFormat; }

OSErr TokenizeFormulaText(TokenBlock* list, const void* text, long length) {
  std::memset(list, 0, sizeof *list);
  if (text == nullptr || length <= 0) return noErr;
  const long n = length + kBufferSlack;
  list->tokenList = NiceNewPtr(Size((n + kTokenSlack) * long(sizeof(FormulaToken))));
  list->stringList = list->tokenList == nullptr ? nullptr : NiceNewPtr(Size(kStringBytesPerByte * n));
  if (list->stringList == nullptr) {
    DisposeAndClearPtr(&list->tokenList);
    return memFullErr;
  }
  list->tokenLength = n + kTokenSlack;
  list->stringLength = kStringBytesPerByte * n;
  list->source = static_cast<Ptr>(const_cast<void*>(text));
  list->sourceLength = length;
  list->doString = true;
  list->decimalCode = gNumberFormat.decimalType;
  list->itlResource = GetIntlResource(kIntlTokens);
  list->leftDelims[0] = token2Quote;
  list->leftDelims[1] = delimPad;
  list->rightDelims[0] = token2Quote;
  list->rightDelims[1] = delimPad;
  const TokenType starts[4] = {tokenAsterisk, tokenSlash, tokenAsterisk, tokenLeftParen};
  const TokenType ends[4] = {tokenSlash, tokenAsterisk, tokenRightParen, tokenAsterisk};
  std::memcpy(list->leftComment, starts, sizeof starts);
  std::memcpy(list->rightComment, ends, sizeof ends);
  list->escapeCode = tokenNil;
  const OSErr result = OSErr(IntlTokenize(list));
  if (result != noErr) FreeFormulaTokens(list);
  return result;
}

void FreeFormulaTokens(TokenBlock* list) {
  DisposeAndClearPtr(&list->tokenList);
  DisposeAndClearPtr(&list->stringList);
}

Boolean NeedsQuotes(long length, const void* text) {
  TokenBlock list;
  if (TokenizeFormulaText(&list, text, length) != noErr) return kTrue;
  const bool one = list.tokenCount == 1;
  FreeFormulaTokens(&list);
  return !one;
}

void QuoteNameIfNeeded(StringPtr name) {
  if (!NeedsQuotes(name[0], name + 1)) return;
  const unsigned char n = name[0] > kMaxQuotedNameLength ? kMaxQuotedNameLength : name[0];
  std::memmove(name + 2, name + 1, n);
  name[1] = kDoubleQuote;
  name[n + 2] = kDoubleQuote;
  name[0] = static_cast<unsigned char>(n + 2);
}
}
