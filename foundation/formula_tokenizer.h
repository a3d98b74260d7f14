/*
** The formula tokenizer: the formula language's settings for the platform's
** IntlTokenize, the token and string buffers it writes into, and the local
** number format (decimal and thousands characters with their token types)
** that the number formatting and the value parsers read.
**
** A token list is the platform's TokenBlock. It holds its buffers from a
** successful tokenization until FreeFormulaTokens; callers release every
** list they fill, also on their failure paths (a second release is
** harmless: the buffer pointers are cleared). Tokens are the platform's
** native TokenRec records, so buffers are sized with sizeof(TokenRec).
**
** One cached pair of buffers (500 tokens, 4096 string bytes) serves one
** token list at a time, which avoids two allocations for texts of up to 474
** bytes; a second tokenization while the cache is held gets buffers of its
** own.
*/
#ifndef NB_INCLUDE_FORMULA_TOKENIZER_H
#define NB_INCLUDE_FORMULA_TOKENIZER_H

#include "platform/intl/script.h"
#include "platform/types.h"

typedef TokenRec FormulaToken;

/* Refused split: the token or string list has no room for the pieces. */
enum : OSErr { kTokenSplitNoRoom = 5 };

/* The program-wide local number format. */
struct FormulaNumberFormat {
  unsigned char decimalChar;
  TokenType decimalType;
  unsigned char thousandsChar;
  TokenType thousandsType;
  long enabledScripts; /* not 1: texts may hold two-byte characters */
};

extern "C" {

/* Start-up: reads the decimal and thousands characters of 'itl0' and finds
   their token types; "." (46) and "," (45) without the resource. */
void InitFormulaNumberFormat(void);
const FormulaNumberFormat* GetFormulaNumberFormat(void);

/* 0, memFullErr when the buffers cannot be had, or IntlTokenize's error;
   on any error the list holds no buffers. A nil text or a length of 0 gives
   0 tokens and success. */
OSErr TokenizeFormulaText(TokenBlock* list, const void* text, long length);

/* For the text import: quotes, comment marks and the escape are plain
   symbols, and every tab of a white-space run becomes a token of its own.
   Buffers the caller put in the list (Memory Manager pointer blocks) are
   used with the capacities given and belong to the list from then on;
   without them the tokenizer's own are used. 0, memFullErr, IntlTokenize's
   error, or kTokenSplitNoRoom; on any error the list's buffers are
   released. */
OSErr TokenizeSplittingTabs(TokenBlock* list, const void* text, long length);

void FreeFormulaTokens(TokenBlock* list);

/* Bytes of the cached buffers freed; 0 while a token list holds them. */
UInt32 PurgeTokenizerCache(void);

/* True when the text does not tokenize into exactly one token (also when
   tokenizing fails). */
Boolean NeedsQuotes(long length, const void* text);

/* Puts a double quote before and after a name that needs it. A name too
   long to take two more characters keeps its first 253 characters, so the
   quoted name still fits a Str255. */
void QuoteNameIfNeeded(StringPtr name);
}

#endif
