/*
** nb_rescomp: compiles the readable resource sources of resources/ into one
** resource file. Sources are UTF-8 and their texts are stored as Mac Roman;
** a text with no Mac Roman form is an error, as is any duplicate resource.
** The syntax is described in docs/resources.md.
**
** Each resource type has a form that says how its body is read: 'STR ' one
** string, 'STR#' a list of strings, 'itl0' and 'itl1' named fields at their
** byte offsets, '$fmt' a list of currency formats, anything else the hex
** form (or a form added to kForms later). Windows string tables are stored
** as blocks of 16 strings, the way Windows groups them, so every id from 0
** to 65535 is reachable through a resource id of 1 to 4096.
**
** The output is written beside its final name and renamed into place only
** when everything compiled, so a failed build never leaves a stale file
** that looks current.
*/
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/big_endian.h"
#include "platform/resources/resource_map.h"
#include "platform/text/macroman.h"

namespace {

constexpr ResType kStringTableType = 'WSTB';
constexpr unsigned kStringsPerBlock = 16;
constexpr size_t kMaxStr = 255;

struct Token {
  enum Kind { kWord, kType, kString, kNumber, kPunct, kEnd } kind = kEnd;
  std::string text; /* words and punctuation as written; strings and types as Mac Roman */
  long number = 0;
  int line = 0;
};

class CompileError {
 public:
  CompileError(int line, std::string message) : line_(line), message_(std::move(message)) {}
  int line() const { return line_; }
  const std::string& message() const { return message_; }

 private:
  int line_;
  std::string message_;
};

class Lexer {
 public:
  explicit Lexer(std::string source) : src_(std::move(source)) {}

  Token Next() {
    SkipSpace();
    Token t;
    t.line = line_;
    if (pos_ >= src_.size()) return t;
    const char c = src_[pos_];
    if (c == '"' || c == '\'') {
      t.kind = c == '"' ? Token::kString : Token::kType;
      t.text = Quoted(c);
      if (t.kind == Token::kType && t.text.size() != 4)
        throw CompileError(t.line, "a resource type has exactly four characters");
      return t;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
      size_t end = 0;
      const std::string rest = src_.substr(pos_, 24);
      try {
        const bool hex = rest.rfind("0x", 0) == 0 || rest.rfind("0X", 0) == 0 || rest.rfind("-0x", 0) == 0;
        t.number = std::stol(rest, &end, hex ? 16 : 10);
      } catch (...) {
        throw CompileError(line_, "bad number");
      }
      pos_ += end;
      t.kind = Token::kNumber;
      return t;
    }
    if (std::isalpha(static_cast<unsigned char>(c))) {
      while (pos_ < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '_'))
        t.text += src_[pos_++];
      t.kind = Token::kWord;
      return t;
    }
    t.kind = Token::kPunct;
    t.text = std::string(1, c);
    ++pos_;
    return t;
  }

  /* The raw text up to `close` (consumed), comments left out: for forms
     whose bodies are not made of tokens. */
  std::string RawUntil(char close) {
    std::string text;
    while (true) {
      if (pos_ >= src_.size()) throw CompileError(line_, std::string("missing '") + close + "'");
      const char c = src_[pos_++];
      if (c == close) return text;
      if (c == '\n') ++line_;
      if (c == '#') {
        while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
        continue;
      }
      text += c;
    }
  }
  int line() const { return line_; }

 private:
  void SkipSpace() {
    while (pos_ < src_.size()) {
      const char c = src_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (c == '#') {
        while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
      } else {
        return;
      }
    }
  }

  /* A quoted text as Mac Roman; \xHH gives a Mac Roman byte directly. */
  std::string Quoted(char quote) {
    ++pos_;
    std::string out, pending;
    auto flush = [&] {
      std::string converted;
      if (!nbtext::Utf8ToMacRoman(pending, &converted))
        throw CompileError(line_, "text has a character with no Mac Roman form: " + pending);
      out += converted;
      pending.clear();
    };
    while (true) {
      if (pos_ >= src_.size() || src_[pos_] == '\n') throw CompileError(line_, "unterminated text");
      char c = src_[pos_++];
      if (c == quote) break;
      if (c != '\\') {
        pending += c;
        continue;
      }
      if (pos_ >= src_.size()) throw CompileError(line_, "unterminated text");
      char e = src_[pos_++];
      switch (e) {
        case 'r': pending += '\r'; break;
        case 'n': pending += '\n'; break;
        case 't': pending += '\t'; break;
        case '\\': case '"': case '\'': pending += e; break;
        case 'x': {
          if (pos_ + 2 > src_.size() || !std::isxdigit(static_cast<unsigned char>(src_[pos_])) ||
              !std::isxdigit(static_cast<unsigned char>(src_[pos_ + 1])))
            throw CompileError(line_, "\\x needs two hex digits");
          flush();
          out += char(std::stoi(src_.substr(pos_, 2), nullptr, 16));
          pos_ += 2;
          break;
        }
        default: throw CompileError(line_, std::string("unknown escape \\") + e);
      }
    }
    flush();
    return out;
  }

  std::string src_;
  size_t pos_ = 0;
  int line_ = 1;
};

ResType TypeCode(const std::string& fourChars) {
  return nbbe::GetU32(reinterpret_cast<const uint8_t*>(fourChars.data()));
}

std::string TypeText(ResType type) {
  std::string s = "'";
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = char(type >> shift);
    if (c >= 0x20 && c < 0x7F) {
      s += c;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", unsigned(uint8_t(c)));
      s += buf;
    }
  }
  return s + "'";
}

class Parser;
/* Reads the body of one resource (after '{') up to its '}' into bytes. */
using FormCompiler = std::function<void(Parser&, std::vector<uint8_t>*)>;

class Parser {
 public:
  explicit Parser(std::string source) : lex_(std::move(source)) { Advance(); }

  const Token& Peek() const { return tok_; }
  Token Take() {
    Token t = tok_;
    Advance();
    return t;
  }
  Token Expect(Token::Kind kind, const char* what) {
    if (tok_.kind != kind) throw CompileError(tok_.line, std::string("expected ") + what);
    return Take();
  }
  void ExpectPunct(const char* p) {
    if (tok_.kind != Token::kPunct || tok_.text != p) throw CompileError(tok_.line, std::string("expected '") + p + "'");
    Advance();
  }
  bool AtPunct(const char* p) const { return tok_.kind == Token::kPunct && tok_.text == p; }
  /* With '{' as the current token: the raw body up to the matching '}'. */
  std::string RawBody(int* line) {
    if (!AtPunct("{")) throw CompileError(tok_.line, "expected '{'");
    *line = lex_.line();
    std::string body = lex_.RawUntil('}');
    Advance();
    return body;
  }

 private:
  void Advance() { tok_ = lex_.Next(); }
  Lexer lex_;
  Token tok_;
};

void AppendStr(std::vector<uint8_t>* out, const Token& t) {
  if (t.text.size() > kMaxStr) throw CompileError(t.line, "text longer than 255 characters");
  out->push_back(uint8_t(t.text.size()));
  out->insert(out->end(), t.text.begin(), t.text.end());
}

/* Adjacent texts join, so a long text can span lines ('STR ' and string
   tables; in a 'STR#' each text is an item). */
Token JoinedString(Parser& p) {
  Token t = p.Expect(Token::kString, "a text in double quotes");
  while (p.Peek().kind == Token::kString) t.text += p.Take().text;
  return t;
}

void CompileString(Parser& p, std::vector<uint8_t>* out) {
  AppendStr(out, JoinedString(p));
  p.ExpectPunct("}");
}

void CompileStringList(Parser& p, std::vector<uint8_t>* out) {
  std::vector<uint8_t> items;
  unsigned count = 0;
  while (!p.AtPunct("}")) {
    /* Each text is one item here, so an empty text is an empty item. */
    AppendStr(&items, p.Expect(Token::kString, "a text in double quotes"));
    if (++count > 0xFFFF) throw CompileError(p.Peek().line, "more than 65535 strings");
  }
  p.ExpectPunct("}");
  nbbe::AppendU16(out, uint16_t(count));
  out->insert(out->end(), items.begin(), items.end());
}

void CompileHex(Parser& p, std::vector<uint8_t>* out) {
  int line = 0;
  const std::string body = p.RawBody(&line);
  std::string digits;
  for (char c : body) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) throw CompileError(line, std::string("not a hex digit: ") + c);
    digits += c;
  }
  if (digits.size() % 2 != 0) throw CompileError(line, "odd number of hex digits");
  for (size_t i = 0; i < digits.size(); i += 2) out->push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
}

/*
** Fixed-size records whose fields sit at fixed byte offsets, written as
** `keyword value` lines in any order, every field exactly once. Texts are
** stored as their Mac Roman bytes, zero-padded to the field's width; names
** are length-prefixed in slots of their own width.
*/
enum class FieldKind {
  kByte,  /* a number 0..255 */
  kChar,  /* a text of exactly one character */
  kTexts, /* `count` texts of at most `width` bytes, zero-padded */
  kNames, /* `count` texts, each a length byte and at most width - 1 bytes */
};

struct FieldSpec {
  const char* keyword;
  size_t offset;
  FieldKind kind;
  size_t width;
  size_t count;
};

struct RecordSpec {
  size_t size;
  std::vector<FieldSpec> fields;
};

void CompileRecord(Parser& p, const RecordSpec& spec, std::vector<uint8_t>* out) {
  std::vector<uint8_t> bytes(spec.size, 0);
  std::set<std::string> given;
  while (!p.AtPunct("}")) {
    const Token key = p.Expect(Token::kWord, "a field name");
    const FieldSpec* field = nullptr;
    for (const FieldSpec& f : spec.fields)
      if (key.text == f.keyword) field = &f;
    if (field == nullptr) throw CompileError(key.line, "unknown field " + key.text);
    if (!given.insert(key.text).second) throw CompileError(key.line, "field " + key.text + " given twice");
    uint8_t* at = bytes.data() + field->offset;
    switch (field->kind) {
      case FieldKind::kByte: {
        const Token n = p.Expect(Token::kNumber, "a number");
        if (n.number < 0 || n.number > 255) throw CompileError(n.line, key.text + " must be 0..255");
        *at = uint8_t(n.number);
        break;
      }
      case FieldKind::kChar: {
        const Token t = p.Expect(Token::kString, "a text in double quotes");
        if (t.text.size() != 1) throw CompileError(t.line, key.text + " is exactly one character");
        *at = uint8_t(t.text[0]);
        break;
      }
      case FieldKind::kTexts:
      case FieldKind::kNames: {
        const bool names = field->kind == FieldKind::kNames;
        const size_t room = names ? field->width - 1 : field->width;
        for (size_t i = 0; i < field->count; ++i) {
          const Token t = p.Expect(Token::kString, "a text in double quotes");
          if (t.text.size() > room)
            throw CompileError(t.line, key.text + ": \"" + t.text + "\" is longer than " + std::to_string(room));
          uint8_t* slot = at + i * field->width;
          if (names) *slot++ = uint8_t(t.text.size());
          std::copy(t.text.begin(), t.text.end(), slot);
        }
        if (p.Peek().kind == Token::kString)
          throw CompileError(p.Peek().line, key.text + " takes " + std::to_string(field->count) + " texts");
        break;
      }
    }
  }
  for (const FieldSpec& f : spec.fields)
    if (given.count(f.keyword) == 0) throw CompileError(p.Peek().line, std::string("missing field ") + f.keyword);
  p.ExpectPunct("}");
  out->insert(out->end(), bytes.begin(), bytes.end());
}

/* Number and time formats: 32 bytes. The version word is big-endian on
   disk, the region code in its high byte. */
const RecordSpec kItl0 = {
    32,
    {
        {"decimal", 0, FieldKind::kChar, 1, 1},
        {"thousands", 1, FieldKind::kChar, 1, 1},
        {"listSeparator", 2, FieldKind::kChar, 1, 1},
        {"currency", 3, FieldKind::kTexts, 3, 1},
        {"currencyFormat", 6, FieldKind::kByte, 1, 1},
        {"dateOrder", 7, FieldKind::kByte, 1, 1},
        {"shortDateFormat", 8, FieldKind::kByte, 1, 1},
        {"dateSeparator", 9, FieldKind::kChar, 1, 1},
        {"timeCycle", 10, FieldKind::kByte, 1, 1},
        {"timeFormat", 11, FieldKind::kByte, 1, 1},
        {"morning", 12, FieldKind::kTexts, 4, 1},
        {"evening", 16, FieldKind::kTexts, 4, 1},
        {"timeSeparator", 20, FieldKind::kChar, 1, 1},
        {"suffixes", 21, FieldKind::kTexts, 4, 2},
        {"metric", 29, FieldKind::kByte, 1, 1},
        {"region", 30, FieldKind::kByte, 1, 1},
        {"version", 31, FieldKind::kByte, 1, 1},
    },
};

/* Names and long dates: 332 bytes, names in 16-byte slots. */
const RecordSpec kItl1 = {
    332,
    {
        {"days", 0, FieldKind::kNames, 16, 7},
        {"months", 112, FieldKind::kNames, 16, 12},
        {"suppressDay", 304, FieldKind::kByte, 1, 1},
        {"longDateFormat", 305, FieldKind::kByte, 1, 1},
        {"dayLeadingZero", 306, FieldKind::kByte, 1, 1},
        {"abbreviationLength", 307, FieldKind::kByte, 1, 1},
        {"separators", 308, FieldKind::kTexts, 4, 5},
        {"region", 328, FieldKind::kByte, 1, 1},
        {"version", 329, FieldKind::kByte, 1, 1},
    },
};

void CompileItl0(Parser& p, std::vector<uint8_t>* out) { CompileRecord(p, kItl0, out); }
void CompileItl1(Parser& p, std::vector<uint8_t>* out) { CompileRecord(p, kItl1, out); }

/*
** Currency formats: a u16 count, then one record per `format { ... }` group,
** each starting at an even offset from the first record: decimal and
** thousands separators, a 3-byte NUL-padded symbol, the flags byte, the
** signed region code and the name up to its NUL. Flags are written as words
** so a source says what a format does rather than which bits it sets.
*/
struct CurrencyFlag {
  const char* word;
  uint8_t bit;
};
const CurrencyFlag kCurrencyFlags[] = {
    {"symbolBefore", 0x10},  /* else the symbol follows the amount */
    {"minusSign", 0x20},     /* else a negative amount is put in parentheses */
    {"trailingZeros", 0x40}, /* decimals shown even when all are zero */
    {"leadingZero", 0x80},   /* "0" before the separator of an amount below 1 */
};
constexpr size_t kCurrencySymbolWidth = 3;
/* The flavor of a 'Curr' value is a signed byte holding a format's index. */
constexpr unsigned kMaxCurrencyFormats = 127;

void CompileCurrencyFormat(Parser& p, std::vector<uint8_t>* out) {
  const int line = p.Peek().line;
  p.ExpectPunct("{");
  uint8_t fixed[7] = {};
  uint8_t flags = 0;
  std::string name;
  std::set<std::string> given;
  auto oneCharacter = [&](const Token& key, size_t offset) {
    const Token t = p.Expect(Token::kString, "a text in double quotes");
    if (t.text.size() != 1 || t.text[0] == 0) throw CompileError(t.line, key.text + " is exactly one character");
    fixed[offset] = uint8_t(t.text[0]);
  };
  while (!p.AtPunct("}")) {
    const Token key = p.Expect(Token::kWord, "a field name or flag");
    if (!given.insert(key.text).second) throw CompileError(key.line, key.text + " given twice");
    const CurrencyFlag* flag = nullptr;
    for (const CurrencyFlag& f : kCurrencyFlags)
      if (key.text == f.word) flag = &f;
    if (flag != nullptr) {
      flags |= flag->bit;
    } else if (key.text == "decimal") {
      oneCharacter(key, 0);
    } else if (key.text == "thousands") {
      oneCharacter(key, 1);
    } else if (key.text == "symbol") {
      const Token t = p.Expect(Token::kString, "a text in double quotes");
      if (t.text.size() > kCurrencySymbolWidth || t.text.find('\0') != std::string::npos)
        throw CompileError(t.line, "symbol is at most 3 characters");
      std::copy(t.text.begin(), t.text.end(), fixed + 2);
    } else if (key.text == "region") {
      const Token n = p.Expect(Token::kNumber, "a number");
      if (n.number < -128 || n.number > 127) throw CompileError(n.line, "region must be -128..127");
      fixed[6] = uint8_t(int8_t(n.number));
    } else if (key.text == "name") {
      const Token t = JoinedString(p);
      if (t.text.size() > kMaxStr || t.text.find('\0') != std::string::npos)
        throw CompileError(t.line, "name is at most 255 characters, none of them NUL");
      name = t.text;
    } else {
      throw CompileError(key.line, "unknown field " + key.text);
    }
  }
  for (const char* required : {"decimal", "thousands", "symbol", "region", "name"})
    if (given.count(required) == 0) throw CompileError(line, std::string("format without ") + required);
  p.ExpectPunct("}");
  fixed[5] = flags;
  out->insert(out->end(), fixed, fixed + sizeof fixed);
  out->insert(out->end(), name.begin(), name.end());
  out->push_back(0);
}

void CompileCurrencyFormats(Parser& p, std::vector<uint8_t>* out) {
  std::vector<uint8_t> records;
  unsigned count = 0;
  while (!p.AtPunct("}")) {
    const Token word = p.Expect(Token::kWord, "format");
    if (word.text != "format") throw CompileError(word.line, "expected format");
    if (++count > kMaxCurrencyFormats) throw CompileError(word.line, "more than 127 currency formats");
    CompileCurrencyFormat(p, &records);
    if (records.size() % 2 != 0) records.push_back(0);
  }
  p.ExpectPunct("}");
  nbbe::AppendU16(out, uint16_t(count));
  out->insert(out->end(), records.begin(), records.end());
}

/*
** Menus: the title text, then an optional `mdef N`, then the items, each
** `item "text"` followed by any of `key "c"` (the command key), `mark "c"`,
** `disabled` and `submenu N` (a hierarchical item: command key 0x1B, the
** mark holds the submenu's id), or `separator` (a disabled "-" item).
** Stored as the id, two zero words, the definition id, a zero word, the
** enable flags (bit 0 the menu, bit n item n), the title, the items (text,
** icon, key, mark, style) and a 0 byte.
*/
constexpr uint8_t kHierarchicalKey = 0x1B;
constexpr unsigned kMaxFlaggedItems = 31;

void CompileMenu(Parser& p, std::vector<uint8_t>* out, int16_t id) {
  const Token title = p.Expect(Token::kString, "the menu title in double quotes");
  int16_t mdef = 0;
  if (p.Peek().kind == Token::kWord && p.Peek().text == "mdef") {
    p.Take();
    mdef = int16_t(p.Expect(Token::kNumber, "a menu definition id").number);
  }
  uint32_t flags = 1;
  std::vector<uint8_t> items;
  unsigned count = 0;
  auto oneCharacter = [&](const char* what) {
    const Token t = p.Expect(Token::kString, "a text in double quotes");
    if (t.text.size() != 1) throw CompileError(t.line, std::string(what) + " is exactly one character");
    return uint8_t(t.text[0]);
  };
  while (!p.AtPunct("}")) {
    const Token word = p.Expect(Token::kWord, "item or separator");
    ++count;
    Token text;
    uint8_t key = 0;
    uint8_t mark = 0;
    bool enabled = true;
    if (word.text == "separator") {
      text.text = "-";
      enabled = false;
    } else if (word.text == "item") {
      text = p.Expect(Token::kString, "the item text in double quotes");
      while (p.Peek().kind == Token::kWord) {
        const std::string option = p.Peek().text;
        if (option == "key") {
          p.Take();
          key = oneCharacter("key");
        } else if (option == "mark") {
          p.Take();
          mark = oneCharacter("mark");
        } else if (option == "disabled") {
          p.Take();
          enabled = false;
        } else if (option == "submenu") {
          p.Take();
          const Token n = p.Expect(Token::kNumber, "a submenu id");
          if (n.number < 1 || n.number > 255) throw CompileError(n.line, "submenu id must be 1..255");
          key = kHierarchicalKey;
          mark = uint8_t(n.number);
        } else {
          break;
        }
      }
    } else {
      throw CompileError(word.line, "expected item or separator");
    }
    if (enabled && count <= kMaxFlaggedItems) flags |= uint32_t(1) << count;
    AppendStr(&items, text);
    items.insert(items.end(), {0, key, mark, 0});
  }
  p.ExpectPunct("}");
  nbbe::AppendU16(out, uint16_t(id));
  nbbe::AppendU16(out, 0);
  nbbe::AppendU16(out, 0);
  nbbe::AppendU16(out, uint16_t(mdef));
  nbbe::AppendU16(out, 0);
  nbbe::AppendU32(out, flags);
  AppendStr(out, title);
  out->insert(out->end(), items.begin(), items.end());
  out->push_back(0);
}

/* Long string lists: a u16 count, then each text as a u16 length and the
   bytes, padded to an even length. */
void CompileLongStringList(Parser& p, std::vector<uint8_t>* out) {
  std::vector<uint8_t> entries;
  unsigned count = 0;
  while (!p.AtPunct("}")) {
    const Token t = JoinedString(p);
    if (t.text.size() > 0x7FFF) throw CompileError(t.line, "text longer than 32767 characters");
    if (++count > 0x7FFF) throw CompileError(t.line, "more than 32767 texts");
    nbbe::AppendU16(&entries, uint16_t(t.text.size()));
    entries.insert(entries.end(), t.text.begin(), t.text.end());
    if (t.text.size() % 2 != 0) entries.push_back(0);
    /* Entries are long texts written over several lines, so adjacent texts
       join and a comma ends an entry. */
    if (p.AtPunct(",")) p.Take();
  }
  p.ExpectPunct("}");
  nbbe::AppendU16(out, uint16_t(count));
  out->insert(out->end(), entries.begin(), entries.end());
}

/* Small icons drawn as pictures: 16 texts of 16 characters make one icon,
   '#' a set (black) pixel and '.' a clear one; each row is stored as a
   big-endian u16, the leftmost pixel in the high bit. */
void CompileSmallIcons(Parser& p, std::vector<uint8_t>* out) {
  constexpr size_t kIconSide = 16;
  size_t rows = 0;
  int firstLine = p.Peek().line;
  while (!p.AtPunct("}")) {
    const Token row = p.Expect(Token::kString, "a row of 16 pixels in double quotes");
    if (row.text.size() != kIconSide) throw CompileError(row.line, "an icon row is 16 pixels wide");
    uint16_t bits = 0;
    for (size_t i = 0; i < kIconSide; ++i) {
      const char c = row.text[i];
      if (c != '#' && c != '.') throw CompileError(row.line, std::string("a pixel is '#' or '.', not ") + c);
      if (c == '#') bits = uint16_t(bits | (0x8000u >> i));
    }
    nbbe::AppendU16(out, bits);
    ++rows;
  }
  p.ExpectPunct("}");
  if (rows == 0 || rows % kIconSide != 0) throw CompileError(firstLine, "an icon list holds whole icons of 16 rows");
}

/* Structured forms by type; a type without one needs the hex form. */
const std::map<ResType, FormCompiler> kForms = {
    {'STR ', CompileString},
    {'STR#', CompileStringList},
    {'itl0', CompileItl0},
    {'itl1', CompileItl1},
    {'$fmt', CompileCurrencyFormats},
    {'Wst#', CompileLongStringList},
    {'SICN', CompileSmallIcons},
};

const std::map<std::string, uint8_t> kAttributeWords = {
    {"sysheap", nbres::kResSysHeap}, {"purgeable", nbres::kResPurgeable}, {"locked", nbres::kResLocked},
    {"protected", nbres::kResProtected}, {"preload", nbres::kResPreload},
};

struct Compilation {
  nbres::ResourceFileImage image;
  std::set<std::pair<ResType, int16_t>> seen;
  std::map<unsigned, std::string> windowsStrings;
};

void CompileResource(Parser& p, Compilation* c) {
  const Token typeToken = p.Expect(Token::kType, "a resource type in single quotes");
  const Token idToken = p.Expect(Token::kNumber, "a resource id");
  if (idToken.number < -32768 || idToken.number > 32767) throw CompileError(idToken.line, "id out of range");
  nbres::ResourceEntry e;
  e.type = TypeCode(typeToken.text);
  e.id = int16_t(idToken.number);
  if (!c->seen.insert({e.type, e.id}).second)
    throw CompileError(idToken.line, "duplicate resource " + TypeText(e.type) + " " + std::to_string(e.id));
  bool hex = false;
  while (p.AtPunct(",")) {
    p.Take();
    Token option = p.Expect(Token::kWord, "an option");
    if (option.text == "name") {
      Token name = p.Expect(Token::kString, "a name");
      if (name.text.size() > kMaxStr) throw CompileError(name.line, "name longer than 255 characters");
      e.hasName = true;
      e.name = name.text;
    } else if (option.text == "hex") {
      hex = true;
    } else if (auto a = kAttributeWords.find(option.text); a != kAttributeWords.end()) {
      e.attributes |= a->second;
    } else {
      throw CompileError(option.line, "unknown option " + option.text);
    }
  }
  auto form = kForms.find(e.type);
  if (!hex) p.ExpectPunct("{");
  if (hex) {
    CompileHex(p, &e.data);
  } else if (e.type == TypeCode("MENU")) {
    CompileMenu(p, &e.data, e.id);
  } else if (form != kForms.end()) {
    form->second(p, &e.data);
  } else {
    throw CompileError(typeToken.line, TypeText(e.type) + " has no structured form yet; write it with ', hex'");
  }
  c->image.entries.push_back(std::move(e));
}

void CompileStringTable(Parser& p, Compilation* c) {
  p.ExpectPunct("{");
  while (!p.AtPunct("}")) {
    const Token id = p.Expect(Token::kNumber, "a string id");
    if (id.number < 0 || id.number > 0xFFFF) throw CompileError(id.line, "string id out of range 0..65535");
    const Token text = JoinedString(p);
    if (text.text.size() > kMaxStr) throw CompileError(text.line, "string longer than 255 characters");
    if (text.text.empty()) throw CompileError(text.line, "an empty string is the same as none");
    if (!c->windowsStrings.emplace(unsigned(id.number), text.text).second)
      throw CompileError(id.line, "duplicate string id " + std::to_string(id.number));
  }
  p.ExpectPunct("}");
}

void CompileSource(const std::string& source, Compilation* c) {
  Parser p(source);
  while (p.Peek().kind != Token::kEnd) {
    Token word = p.Expect(Token::kWord, "'resource' or 'stringtable'");
    if (word.text == "resource")
      CompileResource(p, c);
    else if (word.text == "stringtable")
      CompileStringTable(p, c);
    else
      throw CompileError(word.line, "unknown statement " + word.text);
  }
}

/* Block n holds ids 16(n-1) .. 16n-1: per string a u16 length and its bytes. */
void AddStringBlocks(Compilation* c) {
  std::map<unsigned, std::vector<std::string>> blocks;
  for (const auto& [id, text] : c->windowsStrings) {
    auto& block = blocks[id / kStringsPerBlock + 1];
    block.resize(kStringsPerBlock);
    block[id % kStringsPerBlock] = text;
  }
  for (const auto& [number, texts] : blocks) {
    nbres::ResourceEntry e;
    e.type = kStringTableType;
    e.id = int16_t(number);
    if (!c->seen.insert({e.type, e.id}).second) throw CompileError(0, "string table block written by hand too");
    for (const std::string& t : texts) {
      nbbe::AppendU16(&e.data, uint16_t(t.size()));
      e.data.insert(e.data.end(), t.begin(), t.end());
    }
    c->image.entries.push_back(std::move(e));
  }
}

bool ReadText(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-o" && i + 1 < argc)
      output = argv[++i];
    else
      sources.push_back(arg);
  }
  if (output.empty()) {
    std::fprintf(stderr, "usage: nb_rescomp -o OUTPUT [SOURCE...]\n");
    return 2;
  }
  Compilation c;
  for (const std::string& path : sources) {
    std::string text;
    if (!ReadText(path, &text)) {
      std::fprintf(stderr, "%s: cannot read\n", path.c_str());
      return 1;
    }
    try {
      CompileSource(text, &c);
    } catch (const CompileError& e) {
      std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), e.line(), e.message().c_str());
      return 1;
    }
  }
  try {
    AddStringBlocks(&c);
  } catch (const CompileError& e) {
    std::fprintf(stderr, "%s: %s\n", output.c_str(), e.message().c_str());
    return 1;
  }
  std::vector<uint8_t> bytes;
  if (nbres::WriteResourceFile(c.image, &bytes) != noErr) {
    std::fprintf(stderr, "%s: the resources do not fit a resource file\n", output.c_str());
    return 1;
  }
  const std::string temporary = output + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "%s: cannot write\n", temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot rename into place\n", output.c_str());
    return 1;
  }
  return 0;
}
