/*
** The font dialog's reading and answering of the LOGFONT it is given:
** sizes are points (lfHeight -points, the screen's 72 dots per inch), bold
** is a weight of 700 or more.
*/
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/choosers/font_dialog.h"
#include "platform/gdi/gdi.h"

namespace nbchoosers {

namespace {
constexpr win32::LONG kBold = 700, kRegular = 400;
}

bool InitialFont(const win32::CHOOSEFONTA& cf, FontChoice* out) {
  if (!(cf.Flags & win32::CF_INITTOLOGFONTSTRUCT) || cf.lpLogFont == nullptr) return false;
  const win32::LOGFONTA& f = *cf.lpLogFont;
  out->face.assign(f.lfFaceName, strnlen(f.lfFaceName, win32::LF_FACESIZE));
  out->points = int(std::min<long>(std::labs(long(f.lfHeight)), 32767));
  out->bold = f.lfWeight >= kBold;
  out->italic = f.lfItalic != 0;
  out->underline = f.lfUnderline != 0;
  out->strikeOut = f.lfStrikeOut != 0;
  return true;
}

void AnswerFont(win32::CHOOSEFONTA* cf, const FontChoice& choice) {
  win32::LOGFONTA out = (cf->Flags & win32::CF_INITTOLOGFONTSTRUCT) ? *cf->lpLogFont : win32::LOGFONTA{};
  std::memset(out.lfFaceName, 0, sizeof out.lfFaceName);
  std::memcpy(out.lfFaceName, choice.face.data(), std::min(choice.face.size(), sizeof out.lfFaceName - 1));
  out.lfHeight = -choice.points;
  out.lfWeight = choice.bold ? kBold : kRegular;
  out.lfItalic = choice.italic ? 1 : 0;
  out.lfUnderline = choice.underline ? 1 : 0;
  out.lfStrikeOut = choice.strikeOut ? 1 : 0;
  *cf->lpLogFont = out;
  cf->iPointSize = choice.points * 10;
  cf->nFontType = win32::WORD(win32::SCREEN_FONTTYPE | (choice.bold ? win32::BOLD_FONTTYPE : 0) |
                              (choice.italic ? win32::ITALIC_FONTTYPE : 0) |
                              (!choice.bold && !choice.italic ? win32::REGULAR_FONTTYPE : 0));
}

}  // namespace nbchoosers
