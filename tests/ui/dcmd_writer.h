/*
** Builds 'DCmd' dialog templates byte by byte for the dialog tests and the
** fuzz corpus, in the processor's byte order (as the resource reader hands
** them to the dialogs), with the pads where the layout puts them.
*/
#ifndef NB_TESTS_UI_DCMD_WRITER_H
#define NB_TESTS_UI_DCMD_WRITER_H

#include <cstring>
#include <string>
#include <vector>

#include "platform/types.h"

namespace nbtest {

// Fields are appended to one growing byte vector, so the order of calls is the order of the
// template. The constructor writes the window's head; the methods named for item kinds go through
// Item for the common head, add their own fields and end in Pad, so the next item starts at an
// even offset. A test can also chain Item with the field writers itself, and then has to call Pad
// last. Bytes returns a copy with the item count filled in.
class DCmdWriter {
 public:
  // Lies below the SInt16 range, so a test can declare any 16-bit count, even a negative one.
  static constexpr int kWritten = -100000;

  explicit DCmdWriter(SInt16 windowKind = 1, const std::string& title = "Test") {
    I16(windowKind);
    // Holds the place of the item count at offset 2, which Bytes overwrites in its copy.
    I16(0);
    Str(title);
    Pad();
  }

  /* The common head of an item; the kind data follows. */
  DCmdWriter& Item(SInt16 kind, SInt16 rule = 0, const std::vector<SInt16>& links = {}) {
    ++count_;
    I16(rule);
    // The links come before the kind, so the kind's offset varies: with two links it is 8 bytes
    // into the item.
    I16(SInt16(links.size()));
    for (SInt16 l : links) I16(l);
    I16(kind);
    return *this;
  }
  DCmdWriter& Button(Rect r, const std::string& title, bool isDefault = false, SInt16 rule = 0,
                     const std::vector<SInt16>& links = {}) {
    Item(1, rule, links).I16(isDefault ? 1 : 0).R(r).Str(title).Counted("").Counted("help");
    return Pad();
  }
  DCmdWriter& CheckBox(Rect r, const std::string& title, bool on = false, SInt16 rule = 0,
                       const std::vector<SInt16>& links = {}) {
    Item(2, rule, links).I16(on ? 1 : 0).R(r).Str(title).Counted("").Counted("");
    return Pad();
  }
  DCmdWriter& Radio(Rect r, const std::string& title, bool on, SInt16 partner) {
    Item(3).I16(on ? 1 : 0).I16(partner).R(r).Str(title).Counted("").Counted("");
    return Pad();
  }
  DCmdWriter& Edit(Rect label, Rect field, SInt16 valueType, const std::string& labelText,
                   const std::string& text, const std::string& min = "", const std::string& max = "",
                   SInt16 rule = 0, const std::vector<SInt16>& links = {}) {
    Item(4, rule, links).R(label).R(field).I16(valueType).Str(labelText).Counted(text);
    Str(min).Str(max).Counted("").Counted("");
    return Pad();
  }
  DCmdWriter& Static(Rect r, const std::string& text) {
    Item(7).I16(0).R(r).I16(0).I16(12).Str(text).Counted("");
    return Pad();
  }
  DCmdWriter& PopUp(Rect label, Rect box, const std::string& labelText, const std::vector<std::string>& lines) {
    Item(8).R(label).R(box).I16(0).I16(12).Str(labelText).Counted("").Counted("");
    // The label's length decides the parity: "Pick" takes 5 bytes with its length byte, so a zero
    // goes in before the line count.
    Pad().I16(SInt16(lines.size()));
    for (const std::string& l : lines) Str(l);
    return Pad();
  }
  DCmdWriter& List(Rect label, Rect list, SInt16 doubleClickButton, const std::vector<std::string>& lines) {
    Item(10).R(label).R(list).I16(doubleClickButton).Str("").Counted("").Counted("");
    Pad().I16(SInt16(lines.size()));
    for (const std::string& l : lines) Str(l);
    return Pad();
  }
  DCmdWriter& User(Rect r, SInt16 value = 0) {
    Item(13).I16(value).R(r);
    return Pad();
  }

  DCmdWriter& I16(SInt16 v) {
    bytes_.resize(bytes_.size() + 2);
    // After a Str the offset can be odd, and memcpy needs no alignment.
    std::memcpy(bytes_.data() + bytes_.size() - 2, &v, 2);
    return *this;
  }
  DCmdWriter& R(Rect r) { return I16(r.top).I16(r.left).I16(r.bottom).I16(r.right); }
  DCmdWriter& Str(const std::string& s) {
    // The length has one byte, so s may hold at most 255 characters.
    bytes_.push_back(char(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  DCmdWriter& Counted(const std::string& s) {
    I16(SInt16(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  DCmdWriter& Pad() {
    // Parity is that of the whole template, so a second call in a row adds nothing.
    if (bytes_.size() % 2 != 0) bytes_.push_back(0);
    return *this;
  }

  /* The template, claiming `declared` items when given (else the count
     written). */
  std::vector<char> Bytes(int declared = kWritten) const {
    std::vector<char> out = bytes_;
    SInt16 n = SInt16(declared == kWritten ? count_ : declared);
    std::memcpy(out.data() + 2, &n, 2);
    return out;
  }

 private:
  std::vector<char> bytes_;
  int count_ = 0;
};

}  // namespace nbtest

#endif
