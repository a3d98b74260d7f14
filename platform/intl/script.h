/*
** Script Manager: the one installed script is Roman (Mac Roman, one byte
** per character, left to right), so the two-byte questions (CharByte,
** ParseTable) always answer "single byte" and the script variables describe
** a one-script system. IntlTokenize cuts text into the language-independent
** tokens that the formula compiler, name quoting and text import rely on.
**
** Token rules of the Roman script are built into the tokenizer; the 'itl4'
** handle in the token block is accepted and kept by callers as the Toolbox
** asks, but its contents are not read (see docs/platform.md).
*/
#ifndef NB_PLATFORM_INTL_SCRIPT_H
#define NB_PLATFORM_INTL_SCRIPT_H

#include "platform/types.h"

typedef SInt16 TokenType;
typedef SInt16 TokenResults;
typedef char CharByteTable[256];

/* Token types (the Toolbox numbering; callers compare against these). */
enum : TokenType {
  delimPad = -2,
  tokenEmpty = -1,
  tokenUnknown = 0,
  tokenWhite = 1,
  tokenLeftLit = 2,
  tokenRightLit = 3,
  tokenAlpha = 4,
  tokenNumeric = 5,
  tokenNewLine = 6,
  tokenLeftComment = 7,
  tokenRightComment = 8,
  tokenLiteral = 9,
  tokenEscape = 10,
  tokenAltNum = 11,
  tokenRealNum = 12,
  tokenAltReal = 13,
  tokenLeftParen = 16,
  tokenRightParen = 17,
  tokenLeftBracket = 18,
  tokenRightBracket = 19,
  tokenLeftCurly = 20,
  tokenRightCurly = 21,
  tokenLeftEnclose = 22,
  tokenRightEnclose = 23,
  tokenPlus = 24,
  tokenMinus = 25,
  tokenAsterisk = 26,
  tokenDivide = 27,
  tokenPlusMinus = 28,
  tokenSlash = 29,
  tokenBackSlash = 30,
  tokenLess = 31,
  tokenGreat = 32,
  tokenEqual = 33,
  tokenLessEqual1 = 35,
  tokenGreatEqual1 = 37,
  tokenNotEqual = 40,
  tokenExclam = 43,
  tokenTilde = 44,
  tokenComma = 45,
  tokenPeriod = 46,
  tokenLeft2Quote = 47,
  tokenRight2Quote = 48,
  tokenLeft1Quote = 49,
  tokenRight1Quote = 50,
  token2Quote = 51,
  token1Quote = 52,
  tokenSemicolon = 53,
  tokenPercent = 54,
  tokenCaret = 55,
  tokenUnderline = 56,
  tokenAmpersand = 57,
  tokenAtSign = 58,
  tokenBar = 59,
  tokenQuestion = 60,
  tokenPi = 61,
  tokenRoot = 62,
  tokenSigma = 63,
  tokenIntegral = 64,
  tokenMicro = 65,
  tokenColon = 68,
  tokenHash = 69,
  tokenDollar = 70,
  tokenNoBreakSpace = 71,
  tokenFraction = 72,
  tokenIntlCurrency = 73,
  tokenLeftSingGuillemet = 74,
  tokenRightSingGuillemet = 75,
  tokenPerThousand = 76,
  tokenEllipsis = 77,
  tokenCenterDot = 78,
  tokenNil = 127,
};

/* IntlTokenize results. */
enum : TokenResults {
  tokenOK = 0,
  tokenOverflow = 1,
  stringOverflow = 2,
  badDelim = 3,
  badEnding = 4,
  crash = 5,
};

/* One token. In memory a native record (callers size buffers with sizeof);
   `position` points into the source, `stringPosition` at the token's copy
   in the string list: a length byte, the characters, a zero byte, padded to
   an even size. */
struct TokenRec {
  TokenType theToken;
  Ptr position;
  SInt32 length;
  StringPtr stringPosition;
};
typedef TokenRec* TokenRecPtr;

/* The tokenizer's parameter block, in the Toolbox's field order. Comment
   delimiters are pairs of token types with the second token of the pair
   stored first (slash-asterisk is {tokenAsterisk, tokenSlash}); a delimiter of one
   token has delimPad in the other slot. A type no character has (tokenNil)
   switches a delimiter off. */
struct TokenBlock {
  Ptr source;
  SInt32 sourceLength;
  Ptr tokenList;
  SInt32 tokenLength;   /* capacity in tokens */
  SInt32 tokenCount;
  Ptr stringList;
  SInt32 stringLength;  /* capacity in bytes */
  SInt32 stringCount;   /* bytes used */
  Boolean doString;
  Boolean doAppend;
  Boolean doAlphanumeric;
  Boolean doNest;
  TokenType leftDelims[2];
  TokenType rightDelims[2];
  TokenType leftComment[4];
  TokenType rightComment[4];
  TokenType escapeCode;
  TokenType decimalCode;
  Handle itlResource;
  SInt32 reserved[8];
};
typedef TokenBlock* TokenBlockPtr;

/* Script codes and Script Manager variable selectors the program asks for. */
enum : ScriptCode {
  smRoman = 0,
  smJapanese = 1,
  smSystemScript = -1,
  smCurrentScript = -2,
};

enum : short {
  smEnabled = 4,
  smSysScript = 18,
  smKeyScript = 22,
  smKCHRCache = 38,
  smRegionCode = 40,
};

/* CharType fields. */
enum : short {
  smcTypeMask = 0x000F,
  smcClassMask = 0x0F00,
  smcUpperCase = 0x4000,
  smCharPunct = 0x0000,
  smCharAscii = 0x0001,
  smCharEuro = 0x0007,
  smPunctNormal = 0x0000,
  smPunctNumber = 0x0100,
  smPunctSymbol = 0x0200,
  smPunctBlank = 0x0300,
};

extern "C" {

TokenResults IntlTokenize(TokenBlockPtr tokenParam);

/* 0 single-byte character, -1 first and 1 last byte of a two-byte one. */
short CharByte(Ptr textBuf, short textOffset);
short CharType(Ptr textBuf, short textOffset);
/* A zero entry for every byte: no byte starts a two-byte character. */
Boolean ParseTable(CharByteTable table);
Boolean FillParseTable(CharByteTable table, ScriptCode script);

long GetScriptManagerVariable(short selector);
short IntlScript(void);
short FontScript(void);
short FontToScript(short fontNumber);
short GetSysDirection(void);
void KeyScript(short code);

}  // extern "C"

#endif
