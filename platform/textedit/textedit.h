/*
** TextEdit, plain and styled, as the program uses it: records whose fields
** callers read and write directly, line starts computed by TECalText with
** the same FreeType widths that drawing uses (so stored line starts equal
** what is drawn), selection, keys, clicks, and the styled tables.
**
** Records are native (64-bit): a TEHandle holds TERec with lineStarts
** trailing, nLines + 1 entries (the handle grows with the lines). A styled
** record has lineHeight and fontAscent -1 and its style record in
** styleHandle; the style record's runs trail it (nRuns + 1 entries, the
** last {teLength, -1}), its style table holds STElement (18 bytes each) and
** its line-height table LHElement per line. The style scrap is StScrpRec:
** a count (i16) then ScrpSTElement records (20 bytes) from byte 2.
** These layouts are the ones documents store, so their sizes are fixed.
*/
#ifndef NB_PLATFORM_TEXTEDIT_TEXTEDIT_H
#define NB_PLATFORM_TEXTEDIT_TEXTEDIT_H

#include "platform/quickdraw/qd_records.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"

struct TERec {
  Rect destRect;
  Rect viewRect;
  Rect selRect;
  SInt16 lineHeight; /* -1: per line, from the style record */
  SInt16 fontAscent; /* -1: per line */
  Point selPoint;
  SInt16 selStart;
  SInt16 selEnd;
  SInt16 active;
  SInt16 just; /* teFlushDefault 0, teCenter 1, teFlushRight -1 */
  SInt16 teLength;
  Handle hText;
  SInt32 clickTime;
  Point clickLoc;
  SInt16 clickStuff; /* the word anchor of a double-click selection */
  SInt16 crOnly;     /* < 0: break lines only at Return */
  SInt16 txFont;
  SInt16 txFace;
  SInt16 txMode;
  SInt16 txSize;
  SInt16 autoView;
  SInt32 caretTime;
  SInt16 caretState;
  GrafPtr inPort;
  Handle styleHandle; /* TEStyleHandle of a styled record, else nil */
  SInt16 nLines;
  SInt16 lineStarts[1]; /* nLines + 1 entries */
};
typedef TERec* TEPtr;
typedef TEPtr* TEHandle;

struct StyleRun {
  SInt16 startChar;
  SInt16 styleIndex;
};
struct STElement {
  SInt16 stCount;
  SInt16 stHeight;
  SInt16 stAscent;
  SInt16 stFont;
  UInt8 stFace;
  UInt8 filler;
  SInt16 stSize;
  RGBColor stColor;
};
struct LHElement {
  SInt16 lhHeight;
  SInt16 lhAscent;
};
struct TEStyleRec {
  SInt16 nRuns;
  SInt16 nStyles;
  Handle styleTab; /* STElement[nStyles] */
  Handle lhTab;    /* LHElement[nLines] */
  SInt32 teRefCon;
  Handle nullStyle; /* a TextStyle for the next typed text, or nil */
  StyleRun runs[1]; /* nRuns + 1 */
};
typedef TEStyleRec* TEStylePtr;
typedef TEStylePtr* TEStyleHandle;
struct TextStyle {
  SInt16 tsFont;
  UInt8 tsFace;
  UInt8 filler;
  SInt16 tsSize;
  RGBColor tsColor;
};
struct ScrpSTElement {
  SInt32 scrpStartChar;
  SInt16 scrpHeight;
  SInt16 scrpAscent;
  SInt16 scrpFont;
  UInt8 scrpFace;
  UInt8 filler;
  SInt16 scrpSize;
  RGBColor scrpColor;
};
static_assert(sizeof(STElement) == 18 && sizeof(ScrpSTElement) == 20 && sizeof(LHElement) == 4 &&
                  sizeof(StyleRun) == 4,
              "stored layouts");
/* StScrpRec is a handle: i16 count at byte 0, ScrpSTElement at 2 + 20 i. */
constexpr size_t kStScrpHeader = 2;
typedef Handle StScrpHandle;

enum : SInt16 { teFlushDefault = 0, teCenter = 1, teFlushRight = -1, teFlushLeft = -2 };
/* TESetStyle / TEContinuousStyle modes. */
enum : SInt16 {
  doFont = 1,
  doFace = 2,
  doSize = 4,
  doColor = 8,
  doAll = 15,
  addSize = 16,
  doToggle = 32,
};

extern "C" {

void TEInit(void);
TEHandle TENew(const Rect* destRect, const Rect* viewRect);
TEHandle TEStyleNew(const Rect* destRect, const Rect* viewRect);
void TEDispose(TEHandle hTE);
void TESetText(const void* text, SInt32 length, TEHandle hTE);
Handle TEGetText(TEHandle hTE);
void TECalText(TEHandle hTE);
void TEUpdate(const Rect* rUpdate, TEHandle hTE);
void TETextBox(const void* text, SInt32 length, const Rect* box, SInt16 just);
void TESetSelect(SInt32 selStart, SInt32 selEnd, TEHandle hTE);
void TEActivate(TEHandle hTE);
void TEDeactivate(TEHandle hTE);
void TEIdle(TEHandle hTE);
void TEClick(Point pt, Boolean fExtend, TEHandle hTE);
void TEKey(SInt16 key, TEHandle hTE);
void TEDelete(TEHandle hTE);
void TEInsert(const void* text, SInt32 length, TEHandle hTE);
void TEStyleInsert(const void* text, SInt32 length, StScrpHandle hST, TEHandle hTE);
void TESetStyle(SInt16 mode, const TextStyle* newStyle, Boolean fRedraw, TEHandle hTE);
void TEGetStyle(SInt16 offset, TextStyle* theStyle, SInt16* lineHeight, SInt16* fontAscent, TEHandle hTE);
Boolean TEContinuousStyle(SInt16* mode, TextStyle* aStyle, TEHandle hTE);
void TESetAlignment(SInt16 just, TEHandle hTE);
void TEAutoView(Boolean fAuto, TEHandle hTE);
void TEScroll(SInt16 dh, SInt16 dv, TEHandle hTE);
SInt32 TEGetHeight(SInt32 endLine, SInt32 startLine, TEHandle hTE);
Point TEGetPoint(SInt16 offset, TEHandle hTE);
SInt16 TEGetOffset(Point pt, TEHandle hTE);
TEStyleHandle TEGetStyleHandle(TEHandle hTE);
StScrpHandle TEGetStyleScrapHandle(TEHandle hTE);
void TECut(TEHandle hTE);
void TECopy(TEHandle hTE);
/* Replaces the selection by the scrap's 'TEXT', styled by its 'styl' when both
   the record and the scrap have styles (else the text takes the typed
   style); nothing happens when the scrap holds no text. */
void TEPaste(TEHandle hTE);
}

#endif
