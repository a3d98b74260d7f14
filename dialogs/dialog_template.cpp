/*
** Reader of 'DCmd' dialog templates.
**
** Layout relied on (after the resource reader's byte-order pass): i16
** window definition, i16 item count, Str title, pad to even; then per item,
** each at an even offset: i16 enable rule, i16 link count, the links, i16
** kind and the kind's data, pad to even. Kinds 8, 9, 10 and 17 pad once more
** before their u16 line count (17 also before its icon count).
**
** Every field is checked against the bytes left before it is read. The
** stored item count is a claim, not a bound: a template cut short (or one
** whose count is larger than what it holds) yields the items that lie whole
** inside it, and the dialog is built with those; nothing is read beyond the
** resource. A negative count or a link count below zero reads as none.
*/
#include "dialogs/dialog_template.h"

#include <cstring>

namespace {

class Reader {
 public:
  Reader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

  bool ok() const { return ok_; }
  size_t at() const { return at_; }

  SInt16 I16() {
    if (!Need(2)) return 0;
    SInt16 v;
    std::memcpy(&v, bytes_ + at_, 2);
    at_ += 2;
    return v;
  }
  UInt16 U16() { return UInt16(I16()); }
  Rect ReadRect() {
    Rect r;
    r.top = I16();
    r.left = I16();
    r.bottom = I16();
    r.right = I16();
    return r;
  }
  std::string Chars(size_t n) {
    if (!Need(n)) return {};
    std::string s(reinterpret_cast<const char*>(bytes_ + at_), n);
    at_ += n;
    return s;
  }
  /* A length byte and that many characters. */
  std::string Str() {
    if (!Need(1)) return {};
    size_t n = bytes_[at_++];
    return Chars(n);
  }
  /* A u16 length and that many characters. */
  std::string Counted() {
    size_t n = U16();
    return ok_ ? Chars(n) : std::string();
  }
  void Pad() {
    if ((at_ & 1) != 0) Need(1) ? void(++at_) : void();
  }

 private:
  bool Need(size_t n) {
    if (!ok_ || n > size_ - at_) ok_ = false;
    return ok_;
  }

  const uint8_t* bytes_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

void ReadLines(Reader& r, std::vector<std::string>* lines) {
  r.Pad();
  UInt16 count = r.U16();
  for (UInt16 i = 0; i < count && r.ok(); ++i) lines->push_back(r.Str());
}

void ReadEditCommon(Reader& r, CmdoTemplateItem& item, bool withMenu) {
  item.rect2 = r.ReadRect();
  item.rect = r.ReadRect();
  item.valueType = r.I16();
  if (withMenu) {
    item.fontNumber = r.I16();
    item.fontSize = r.I16();
  }
  item.title = r.Str();
  item.text = r.Counted();
  item.minText = r.Str();
  item.maxText = r.Str();
  item.help1 = r.Counted();
  item.help2 = r.Counted();
}

/* The kind data of one item; kinds outside 1..17 have none. */
void ReadKindData(Reader& r, CmdoTemplateItem& item) {
  switch (item.kind) {
    case 1:
    case 2:
      item.flag = r.I16();
      item.rect = r.ReadRect();
      item.title = r.Str();
      item.help1 = r.Counted();
      item.help2 = r.Counted();
      break;
    case 3:
      item.flag = r.I16();
      item.partner = r.I16();
      item.rect = r.ReadRect();
      item.title = r.Str();
      item.help1 = r.Counted();
      item.help2 = r.Counted();
      break;
    case 4: ReadEditCommon(r, item, false); break;
    case 5:
      item.flag = r.I16();
      item.rect = r.ReadRect();
      break;
    case 6:
      item.flag = r.I16();
      item.rect = r.ReadRect();
      item.title = r.Str();
      item.help2 = r.Counted();
      break;
    case 7:
    case 14:
      item.flag = r.I16();
      item.rect = r.ReadRect();
      item.fontNumber = r.I16();
      item.fontSize = r.I16();
      item.title = r.Str();
      item.help2 = r.Counted();
      break;
    case 8:
      item.rect2 = r.ReadRect();
      item.rect = r.ReadRect();
      item.fontNumber = r.I16();
      item.fontSize = r.I16();
      item.title = r.Str();
      item.help1 = r.Counted();
      item.help2 = r.Counted();
      ReadLines(r, &item.lines);
      break;
    case 9:
      ReadEditCommon(r, item, true);
      item.menuHelp = r.Counted();
      ReadLines(r, &item.lines);
      break;
    case 10:
      item.rect2 = r.ReadRect();
      item.rect = r.ReadRect();
      item.doubleClickButton = r.I16();
      item.title = r.Str();
      item.help1 = r.Counted();
      item.help2 = r.Counted();
      ReadLines(r, &item.lines);
      break;
    case 11:
    case 12:
      item.resource = r.I16();
      item.rect = r.ReadRect();
      item.help2 = r.Counted();
      break;
    case 13:
      item.flag = r.I16();
      item.rect = r.ReadRect();
      break;
    case 15:
      item.flag = r.I16();
      item.partner = r.I16();
      item.rect = r.ReadRect();
      item.resource = r.I16();
      item.help1 = r.Counted();
      item.help2 = r.Counted();
      break;
    case 16:
      item.flag = r.I16();
      item.rect = r.ReadRect();
      item.rect2 = r.ReadRect();
      item.resource = r.I16();
      item.resourceOn = r.I16();
      item.help1 = r.Counted();
      item.help2 = r.Counted();
      break;
    case 17: {
      item.rect2 = r.ReadRect();
      item.rect = r.ReadRect();
      item.title = r.Str();
      item.help1 = r.Counted();
      item.help2 = r.Counted();
      ReadLines(r, &item.lines);
      r.Pad();
      UInt16 icons = r.U16();
      for (UInt16 i = 0; i < icons && r.ok(); ++i) item.icons.push_back(r.I16());
      break;
    }
    default: break;
  }
}

}  // namespace

SInt32 CmdoValueDataType(SInt16 valueType) {
  switch (valueType) {
    case 1: return 1;   /* 'shor' */
    case 2: return 2;   /* 'long' */
    case 3: return 3;   /* 'exte' */
    case 4: return 7;   /* 'Curr' */
    case 5: return 8;   /* 'date' */
    case 7: return 13;  /* 'sing' */
    case 8: return 14;  /* 'doub' */
    case 10: return 16; /* 'ldt ' */
    default: return 11; /* 'any ': plain text */
  }
}

bool ReadCmdoTemplate(const uint8_t* bytes, size_t size, CmdoTemplate* out) {
  *out = CmdoTemplate{};
  if (bytes == nullptr) return false;
  Reader r(bytes, size);
  out->windowKind = r.I16();
  out->declaredCount = r.I16();
  out->title = r.Str();
  r.Pad();
  if (!r.ok()) return false;
  for (SInt16 n = 0; n < out->declaredCount; ++n) {
    CmdoTemplateItem item;
    item.enableRule = r.I16();
    SInt16 linkCount = r.I16();
    for (SInt16 i = 0; i < linkCount && r.ok(); ++i) item.links.push_back(r.I16());
    item.kind = r.I16();
    ReadKindData(r, item);
    if (!r.ok()) break;
    out->items.push_back(std::move(item));
    r.Pad();
  }
  return true;
}
