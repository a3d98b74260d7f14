/*
** What the TextEdit record's two files share: the style of a character,
** the port's text state kept across a drawing, and the layout, style and
** redraw helpers. textedit.cpp holds the record, its styles, layout,
** drawing, selection and hit testing; textedit_editing.cpp the clicks,
** keys, insertions, the clipboard and the style calls.
*/
#ifndef NB_PLATFORM_TEXTEDIT_TEXTEDIT_INTERNAL_H
#define NB_PLATFORM_TEXTEDIT_TEXTEDIT_INTERNAL_H

#include <string>
#include <string_view>
#include <vector>
#include "platform/quickdraw/quickdraw.h"
#include "platform/textedit/textedit.h"

namespace nbtextedit {

constexpr char kReturn = 13, kBackspace = 8;
constexpr SInt16 kLeftArrow = 28, kRightArrow = 29, kUpArrow = 30, kDownArrow = 31;
constexpr SInt32 kMaxText = 32767;
constexpr UInt32 kCaretTicks = 30;
constexpr RGBColor kBlack = {0, 0, 0};

struct Style {
  SInt16 font = 0, size = 12;
  UInt8 face = 0;
  RGBColor color = kBlack;
  bool operator==(const Style& o) const {
    return font == o.font && size == o.size && face == o.face && color.red == o.color.red &&
           color.green == o.color.green && color.blue == o.color.blue;
  }
};


class PortText {
 public:
  explicit PortText(TEHandle h) {
    GetPort(&saved_);
    if ((*h)->inPort != nullptr) SetPort((*h)->inPort);
    font_ = qd.thePort->txFont;
    face_ = qd.thePort->txFace;
    size_ = qd.thePort->txSize;
    GetForeColor(&fore_);
  }
  ~PortText() {
    TextFont(font_);
    TextFace(face_);
    TextSize(size_);
    RGBForeColor(&fore_);
    SetPort(saved_);
  }

 private:
  GrafPtr saved_ = nullptr;
  int16_t font_, face_, size_;
  RGBColor fore_;
};


TEStyleHandle StyleOf(TEHandle h);

std::string TextOf(TEHandle h);

void Metrics(const Style& s, SInt16* height, SInt16* ascent);

/* The style of every character (and one more for the end). */
std::vector<Style> PerChar(TEHandle h);

Style FirstStyle(TEHandle h);

/* Rebuilds the runs and the style table from a style per character. */
bool StoreStyles(TEHandle h, const std::vector<Style>& styles, const Style& emptyStyle);

void Layout(TEHandle h);

SInt16 LineOf(TEHandle h, SInt16 offset);

void LineMetrics(TEHandle h, SInt16 line, SInt16* height, SInt16* ascent);

void ReplaceSelection(TEHandle h, const std::string& insert, const std::vector<Style>* insertStyles);

void Redraw(TEHandle h);

/* After a key's edit: only the lines the edit laid out anew, when the last
   layout was this record's; everything otherwise. */
void RedrawChanged(TEHandle h);

std::vector<Style> ScrapStyles(StScrpHandle hST, SInt32 length);

Point MouseLocal(TEHandle h);

SInt16 WordStart(const std::string& text, SInt16 at);

SInt16 WordEnd(const std::string& text, SInt16 at);

void ShowOffset(TEHandle h, SInt16 offset);

}  // namespace nbtextedit

#endif
