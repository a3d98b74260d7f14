/*
** Two-byte scripts while a text item is edited: a character of such a
** script is a lead byte and a trail byte, and the caret, deletion and the
** live refit treat the pair as one character. Whether a byte leads, trails
** or stands alone depends on the font at that place (its script) and on
** the bytes before it, so the question is asked of the whole text.
**
** The Script Manager answers by default; with one script enabled nothing
** here changes what TextEdit does.
*/
#include <algorithm>

#include "platform/intl/script.h"
#include "platform/memory/memory.h"
#include "view_text.h"

namespace {

long ManagerEnabledScripts(void) { return GetScriptManagerVariable(smEnabled); }

SInt16 ManagerCharByte(SInt16, const char* text, SInt16 offset) {
  return CharByte(const_cast<Ptr>(text), offset);
}

TextScriptProbe& Probe() {
  static TextScriptProbe probe{ManagerEnabledScripts, ManagerCharByte};
  return probe;
}

}  // namespace

extern "C" {

void TextSetScriptProbe(const TextScriptProbe* probe) {
  Probe() = probe != nullptr && probe->enabledScripts != nullptr && probe->charByte != nullptr
                ? *probe
                : TextScriptProbe{ManagerEnabledScripts, ManagerCharByte};
}

Boolean TextSeveralScripts(void) { return Probe().enabledScripts() > 1; }

SInt16 TextInsertionFont(TEHandle te) {
  if (te == nullptr) return 0;
  const SInt16 start = (*te)->selStart, end = (*te)->selEnd;
  if (start == end || start == 0) {
    TEStyleHandle styles = TEGetStyleHandle(te);
    Handle null = styles != nullptr && *styles != nullptr ? (**styles).nullStyle : nullptr;
    if (null != nullptr && *null != nullptr && GetHandleSize(null) >= Size(sizeof(TextStyle))) {
      return reinterpret_cast<const TextStyle*>(*null)->tsFont;
    }
  }
  TextStyle style{};
  TEGetStyle(SInt16(std::max<SInt16>(start - 1, 0)), &style, nullptr, nullptr, te);
  return style.tsFont;
}

SInt16 TextCharByteInFont(SInt16 font, const char* text, SInt16 offset) {
  if (text == nullptr || offset < 0 || !TextSeveralScripts()) return 0;
  return Probe().charByte(font, text, offset);
}

SInt16 TextEditCharByte(TEHandle te, SInt16 offset) {
  if (te == nullptr || offset < 0 || offset >= (*te)->teLength || (*te)->hText == nullptr) return 0;
  if (!TextSeveralScripts()) return 0;
  TextStyle style{};
  TEGetStyle(offset, &style, nullptr, nullptr, te);
  return Probe().charByte(style.tsFont, *(*te)->hText, offset);
}

SInt16 TextEditCharBoundary(TEHandle te, SInt16 offset, Boolean forward) {
  if (TextEditCharByte(te, offset) != 1) return offset;
  return forward ? SInt16(offset + 1) : SInt16(offset - 1);
}

void TextEditSnapSelection(TEHandle te) {
  if (te == nullptr || !TextSeveralScripts()) return;
  const SInt16 start = TextEditCharBoundary(te, (*te)->selStart, false);
  const SInt16 end = TextEditCharBoundary(te, (*te)->selEnd, true);
  if (start != (*te)->selStart || end != (*te)->selEnd) TESetSelect(start, end, te);
}

}  // extern "C"
