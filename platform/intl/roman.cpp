/*
** The Mac Roman character table. Letters with accents keep their base
** letter (É -> E) so that comparisons can ignore the accent and the sort
** order can file them with their base letter; ligatures expand to two sort
** units. Letters sort at the place of their upper-case ASCII form, so
** punctuation and digits keep their ASCII order before and around them and
** the non-letters of the upper half follow all of ASCII in byte order.
*/
#include "platform/intl/roman.h"

#include <array>

#include "platform/intl/script.h"

namespace nbintl {
namespace {

/* Sort weight of every byte that is not a letter: after all of ASCII. */
constexpr uint16_t kUpperHalfWeight = 0x100;

struct LetterPair {
  uint8_t upper;
  uint8_t lower;
  char base;  /* the unaccented letter, lower case */
};

/* Accented letters that have both cases in Mac Roman. */
constexpr LetterPair kAccentedPairs[] = {
    {0x80, 0x8A, 'a'}, {0x81, 0x8C, 'a'}, {0x82, 0x8D, 'c'}, {0x83, 0x8E, 'e'},
    {0x84, 0x96, 'n'}, {0x85, 0x9A, 'o'}, {0x86, 0x9F, 'u'}, {0xE7, 0x87, 'a'},
    {0xCB, 0x88, 'a'}, {0xE5, 0x89, 'a'}, {0xCC, 0x8B, 'a'}, {0xE9, 0x8F, 'e'},
    {0xE6, 0x90, 'e'}, {0xE8, 0x91, 'e'}, {0xEA, 0x92, 'i'}, {0xED, 0x93, 'i'},
    {0xEB, 0x94, 'i'}, {0xEC, 0x95, 'i'}, {0xEE, 0x97, 'o'}, {0xF1, 0x98, 'o'},
    {0xEF, 0x99, 'o'}, {0xCD, 0x9B, 'o'}, {0xF2, 0x9C, 'u'}, {0xF4, 0x9D, 'u'},
    {0xF3, 0x9E, 'u'}, {0xD9, 0xD8, 'y'}, {0xAF, 0xBF, 'o'},
};

/* Accented letters with no upper-case form in Mac Roman: ı ª º ƒ. */
constexpr LetterPair kAccentedLowerOnly[] = {
    {0, 0xF5, 'i'}, {0, 0xBB, 'a'}, {0, 0xBC, 'o'}, {0, 0xC4, 'f'},
};

struct Ligature {
  uint8_t byte;
  bool isUpper;
  uint8_t lowerForm;  /* the lower-case ligature */
  uint8_t upperForm;  /* the upper-case ligature; 0 when there is none */
  char first;
  char second;  /* lower case */
};

/* Æ æ Œ œ ß ﬁ ﬂ */
constexpr Ligature kLigatures[] = {
    {0xAE, true, 0xBE, 0xAE, 'a', 'e'}, {0xBE, false, 0xBE, 0xAE, 'a', 'e'},
    {0xCE, true, 0xCF, 0xCE, 'o', 'e'}, {0xCF, false, 0xCF, 0xCE, 'o', 'e'},
    {0xA7, false, 0xA7, 0, 's', 's'},   {0xDE, false, 0xDE, 0, 'f', 'i'},
    {0xDF, false, 0xDF, 0, 'f', 'l'},
};

struct TokenOf {
  uint8_t byte;
  int16_t type;
};

/* One-byte symbols with a token type of their own; every other symbol is
   tokenUnknown. */
constexpr TokenOf kSymbolTokens[] = {
    {'(', tokenLeftParen},   {')', tokenRightParen},    {'[', tokenLeftBracket},
    {']', tokenRightBracket}, {'{', tokenLeftCurly},    {'}', tokenRightCurly},
    {0xC7, tokenLeftEnclose}, {0xC8, tokenRightEnclose}, {'+', tokenPlus},
    {'-', tokenMinus},       {'*', tokenAsterisk},      {0xD6, tokenDivide},
    {0xB1, tokenPlusMinus},  {'/', tokenSlash},         {'\\', tokenBackSlash},
    {'<', tokenLess},        {'>', tokenGreat},         {'=', tokenEqual},
    {0xB2, tokenLessEqual1}, {0xB3, tokenGreatEqual1},  {0xAD, tokenNotEqual},
    {'!', tokenExclam},      {'~', tokenTilde},         {',', tokenComma},
    {'.', tokenPeriod},      {0xD2, tokenLeft2Quote},   {0xD3, tokenRight2Quote},
    {0xD4, tokenLeft1Quote}, {0xD5, tokenRight1Quote},  {'"', token2Quote},
    {'\'', token1Quote},     {';', tokenSemicolon},     {'%', tokenPercent},
    {'^', tokenCaret},       {'_', tokenUnderline},     {'&', tokenAmpersand},
    {'@', tokenAtSign},      {'|', tokenBar},           {'?', tokenQuestion},
    {0xB9, tokenPi},         {0xC3, tokenRoot},         {0xB7, tokenSigma},
    {0xBA, tokenIntegral},   {0xB5, tokenMicro},        {':', tokenColon},
    {'#', tokenHash},        {'$', tokenDollar},        {0xCA, tokenNoBreakSpace},
    {0xDA, tokenFraction},   {0xDB, tokenIntlCurrency}, {0xDC, tokenLeftSingGuillemet},
    {0xDD, tokenRightSingGuillemet}, {0xE4, tokenPerThousand}, {0xC9, tokenEllipsis},
    {0xE1, tokenCenterDot},
};

/* Symbols (as opposed to punctuation) among the non-letters: mathematics,
   currency and marks. */
constexpr uint8_t kSymbolBytes[] = {
    '#', '$', '%', '&', '+', '<', '=', '>', '@', '^', '|', '~', 0xA0, 0xA1, 0xA2,
    0xA3, 0xA4, 0xA5, 0xA6, 0xA8, 0xA9, 0xAA, 0xAD, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4,
    0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBD, 0xC2, 0xC3, 0xC5, 0xC6, 0xD6, 0xD7,
    0xDA, 0xDB, 0xE0, 0xE4, 0xF0,
};

constexpr uint8_t kBlankBytes[] = {' ', '\t', 0xCA};

uint16_t LetterWeight(char lowerBase) { return uint16_t('A' + (lowerBase - 'a')); }

std::array<RomanChar, 256> BuildTable() {
  std::array<RomanChar, 256> t{};
  for (int b = 0; b < 256; ++b) {
    RomanChar& c = t[b];
    c.charType = smCharPunct | smPunctNormal;
    c.tokenType = tokenUnknown;
    c.upper = uint8_t(b);
    c.unaccented = uint8_t(b);
    c.unitCount = 1;
    c.units[0] = {uint16_t(b < 128 ? b : kUpperHalfWeight + b), 0, 0};
  }
  for (uint8_t b : kSymbolBytes) t[b].charType = smCharPunct | smPunctSymbol;
  for (uint8_t b : kBlankBytes) t[b].charType = smCharPunct | smPunctBlank;
  for (int b = '0'; b <= '9'; ++b) {
    t[b].charType = smCharPunct | smPunctNumber;
    t[b].tokenType = tokenNumeric;
  }
  for (const TokenOf& s : kSymbolTokens) t[s.byte].tokenType = s.type;
  t[' '].tokenType = tokenWhite;
  t['\t'].tokenType = tokenWhite;
  t[0x0B].tokenType = tokenWhite;
  t[0x0C].tokenType = tokenWhite;
  t['\r'].tokenType = tokenNewLine;
  t['\n'].tokenType = tokenNewLine;

  for (int b = 'a'; b <= 'z'; ++b) {
    const int u = b - 'a' + 'A';
    t[b].charType = smCharAscii;
    t[b].tokenType = tokenAlpha;
    t[b].upper = uint8_t(u);
    t[b].units[0] = {LetterWeight(char(b)), 0, 1};
    t[u].charType = smCharAscii | smcUpperCase;
    t[u].tokenType = tokenAlpha;
    t[u].units[0] = {LetterWeight(char(b)), 0, 0};
  }
  auto accented = [&t](const LetterPair& p) {
    RomanChar& lower = t[p.lower];
    lower.charType = smCharEuro;
    lower.tokenType = tokenAlpha;
    lower.unaccented = uint8_t(p.base);
    lower.units[0] = {LetterWeight(p.base), p.lower, 1};
    if (p.upper != 0) {
      RomanChar& upper = t[p.upper];
      lower.upper = p.upper;
      upper.charType = smCharEuro | smcUpperCase;
      upper.tokenType = tokenAlpha;
      upper.unaccented = uint8_t(p.base - 'a' + 'A');
      upper.units[0] = {LetterWeight(p.base), p.lower, 0};
    }
  };
  for (const LetterPair& p : kAccentedPairs) accented(p);
  for (const LetterPair& p : kAccentedLowerOnly) accented(p);

  for (const Ligature& l : kLigatures) {
    RomanChar& c = t[l.byte];
    /* Both halves carry the lower-case ligature's byte as their accent, so
       "AE" sorts before "Æ" and "Æ" next to "æ". */
    const uint16_t accent = l.lowerForm;
    c.charType = uint16_t(smCharEuro | (l.isUpper ? smcUpperCase : 0));
    c.tokenType = tokenAlpha;
    if (l.upperForm != 0) c.upper = l.upperForm;
    c.unitCount = 2;
    const uint8_t lowerFlag = l.isUpper ? 0 : 1;
    c.units[0] = {LetterWeight(l.first), accent, lowerFlag};
    c.units[1] = {LetterWeight(l.second), accent, lowerFlag};
  }
  return t;
}

}  // namespace

const RomanChar& RomanInfo(uint8_t byte) {
  static const std::array<RomanChar, 256> table = BuildTable();
  return table[byte];
}

}  // namespace nbintl
