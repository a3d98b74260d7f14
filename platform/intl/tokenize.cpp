/*
** IntlTokenize for the Roman script. Cutting rules, in the order they are
** tried at each position:
** - a comment start (one or two tokens, as the block's pairs say) gives a
**   comment-start token, the text up to the matching end as one literal
**   token (when not empty), and a comment-end token; with doNest, starts
**   inside the comment nest;
** - an opening literal delimiter gives the delimiter, the text up to the
**   matching closing delimiter as one literal token (also when empty, so
**   that a closing delimiter always follows a literal), and the closing
**   delimiter; the escape type lets the next byte through unread;
** - a run of white space is one token (tabs included: callers that need
**   tabs on their own split the white tokens afterwards);
** - each CR or LF is one new-line token;
** - a run of letters is a word; with doAlphanumeric, digits after the first
**   letter belong to it, otherwise a digit ends it ("x1" is "x" and "1");
** - a run of digits is a number; followed by a character of the decimal
**   type and another digit it becomes a real number, whose string copy
**   spells the decimal character as "." so callers can localise it;
** - any other byte is a token of its own type.
** An unterminated literal or comment answers badEnding. No byte is written
** outside the caller's buffers: a token that does not fit answers
** tokenOverflow, a string copy that does not fit stringOverflow, and the
** tokens already made stay counted.
*/
#include <cstring>

#include "platform/intl/roman.h"
#include "platform/intl/script.h"

namespace {

constexpr int kMaxCopyLength = 255;
constexpr int kCommentPairs = 2;
constexpr int kDelimPairs = 2;

struct Delimiter {
  TokenType first = tokenNil;
  TokenType second = tokenNil; /* tokenNil for a one-token delimiter */
  int Length() const { return second == tokenNil ? 1 : 2; }
};

/* A pair as the block stores it, second token first. */
Delimiter CommentDelimiter(const TokenType* pairs, int k) {
  const TokenType stored0 = pairs[2 * k];
  const TokenType stored1 = pairs[2 * k + 1];
  Delimiter d;
  if (stored0 == delimPad && stored1 == delimPad) return d;
  if (stored0 == delimPad) {
    d.first = stored1;
  } else if (stored1 == delimPad) {
    d.first = stored0;
  } else {
    d.first = stored1;
    d.second = stored0;
  }
  return d;
}

TokenType TypeOf(uint8_t byte) { return nbintl::RomanInfo(byte).tokenType; }

bool IsLetter(uint8_t byte) { return TypeOf(byte) == tokenAlpha; }
bool IsDigit(uint8_t byte) { return TypeOf(byte) == tokenNumeric; }

class Tokenizer {
 public:
  explicit Tokenizer(TokenBlock& block)
      : b_(block),
        src_(reinterpret_cast<const uint8_t*>(block.source)),
        n_(block.source == nullptr ? 0 : block.sourceLength) {}

  TokenResults Run();

 private:
  bool Matches(int at, const Delimiter& d) const;
  TokenResults Emit(TokenType type, int start, int length, int decimalAt = -1);
  TokenResults Comment(int& i, int k, const Delimiter& start);
  TokenResults Literal(int& i, int k);
  TokenResults Number(int& i);

  TokenBlock& b_;
  const uint8_t* src_;
  int n_;
};

bool Tokenizer::Matches(int at, const Delimiter& d) const {
  if (d.first == tokenNil || at >= n_ || TypeOf(src_[at]) != d.first) return false;
  return d.second == tokenNil || (at + 1 < n_ && TypeOf(src_[at + 1]) == d.second);
}

TokenResults Tokenizer::Emit(TokenType type, int start, int length, int decimalAt) {
  if (b_.tokenList == nullptr || b_.tokenCount >= b_.tokenLength) return tokenOverflow;
  StringPtr copy = nullptr;
  if (b_.doString) {
    const int copyLength = length < kMaxCopyLength ? length : kMaxCopyLength;
    int size = 1 + copyLength + 1;
    size += size & 1;
    if (b_.stringList == nullptr || b_.stringLength - b_.stringCount < size) return stringOverflow;
    copy = reinterpret_cast<StringPtr>(b_.stringList + b_.stringCount);
    copy[0] = uint8_t(copyLength);
    memcpy(copy + 1, src_ + start, size_t(copyLength));
    if (decimalAt >= 0 && decimalAt - start < copyLength) copy[1 + decimalAt - start] = '.';
    memset(copy + 1 + copyLength, 0, size_t(size - 1 - copyLength));
    b_.stringCount += size;
  }
  TokenRec& t = reinterpret_cast<TokenRec*>(b_.tokenList)[b_.tokenCount];
  t.theToken = type;
  t.position = b_.source + start;
  t.length = length;
  t.stringPosition = copy;
  ++b_.tokenCount;
  return tokenOK;
}

TokenResults Tokenizer::Comment(int& i, int k, const Delimiter& start) {
  const Delimiter end = CommentDelimiter(b_.rightComment, k);
  TokenResults r = Emit(tokenLeftComment, i, start.Length());
  if (r != tokenOK) return r;
  const int bodyStart = i + start.Length();
  int depth = 1;
  int j = bodyStart;
  while (j < n_) {
    if (b_.doNest && Matches(j, start)) {
      ++depth;
      j += start.Length();
    } else if (Matches(j, end)) {
      if (--depth == 0) break;
      j += end.Length();
    } else {
      ++j;
    }
  }
  if (j > bodyStart && (r = Emit(tokenLiteral, bodyStart, j - bodyStart)) != tokenOK) return r;
  if (j >= n_) return badEnding;
  r = Emit(tokenRightComment, j, end.Length());
  i = j + end.Length();
  return r;
}

TokenResults Tokenizer::Literal(int& i, int k) {
  TokenResults r = Emit(tokenLeftLit, i, 1);
  if (r != tokenOK) return r;
  const int bodyStart = i + 1;
  int j = bodyStart;
  while (j < n_ && TypeOf(src_[j]) != b_.rightDelims[k]) {
    j += (TypeOf(src_[j]) == b_.escapeCode && j + 1 < n_) ? 2 : 1;
  }
  if ((r = Emit(tokenLiteral, bodyStart, j - bodyStart)) != tokenOK) return r;
  if (j >= n_) return badEnding;
  r = Emit(tokenRightLit, j, 1);
  i = j + 1;
  return r;
}

TokenResults Tokenizer::Number(int& i) {
  int j = i;
  while (j < n_ && IsDigit(src_[j])) ++j;
  if (j + 1 < n_ && TypeOf(src_[j]) == b_.decimalCode && IsDigit(src_[j + 1])) {
    const int decimalAt = j;
    j += 1;
    while (j < n_ && IsDigit(src_[j])) ++j;
    TokenResults r = Emit(tokenRealNum, i, j - i, decimalAt);
    i = j;
    return r;
  }
  TokenResults r = Emit(tokenNumeric, i, j - i);
  i = j;
  return r;
}

TokenResults Tokenizer::Run() {
  Delimiter commentStarts[kCommentPairs];
  for (int k = 0; k < kCommentPairs; ++k) commentStarts[k] = CommentDelimiter(b_.leftComment, k);

  int i = 0;
  while (i < n_) {
    const uint8_t c = src_[i];
    const TokenType type = TypeOf(c);
    TokenResults r = tokenOK;
    bool done = false;
    for (int k = 0; k < kCommentPairs && !done; ++k) {
      if (Matches(i, commentStarts[k])) {
        r = Comment(i, k, commentStarts[k]);
        done = true;
      }
    }
    for (int k = 0; k < kDelimPairs && !done; ++k) {
      if (b_.leftDelims[k] != delimPad && type == b_.leftDelims[k]) {
        r = Literal(i, k);
        done = true;
      }
    }
    if (!done) {
      int j = i + 1;
      if (type == tokenWhite) {
        while (j < n_ && TypeOf(src_[j]) == tokenWhite) ++j;
      } else if (type == tokenAlpha) {
        while (j < n_ && (IsLetter(src_[j]) || (b_.doAlphanumeric && IsDigit(src_[j])))) ++j;
      } else if (type == tokenNumeric) {
        r = Number(i);
        done = true;
      }
      if (!done) {
        r = Emit(type, i, j - i);
        i = j;
      }
    }
    if (r != tokenOK) return r;
  }
  return tokenOK;
}

}  // namespace

extern "C" {

TokenResults IntlTokenize(TokenBlockPtr tokenParam) {
  if (tokenParam == nullptr) return crash;
  TokenBlock& b = *tokenParam;
  for (int k = 0; k < kDelimPairs; ++k) {
    if ((b.leftDelims[k] == delimPad) != (b.rightDelims[k] == delimPad)) return badDelim;
  }
  if (!b.doAppend) {
    b.tokenCount = 0;
    b.stringCount = 0;
  }
  if (b.tokenCount < 0 || b.tokenCount > b.tokenLength) return tokenOverflow;
  if (b.doString && (b.stringCount < 0 || b.stringCount > b.stringLength)) return stringOverflow;
  if (b.source == nullptr || b.sourceLength <= 0) return tokenOK;
  return Tokenizer(b).Run();
}

}  // extern "C"
