/*
** The Windows font dialog, as our own movable modal window: the font
** families the Font Manager knows, a style list (regular, italic, bold,
** bold italic), a size list, the underline and strike-out boxes, OK and
** Cancel. Before it shows, the hook (when enabled) gets WM_INITDIALOG with
** the record; it finds the dialog's items by the system dialog's control
** numbers (GetDlgItem) and hides or disables them, and the window shows
** what the hook left. Texts come from 'STR#' 32102 of the framework's
** resource library.
**
** The record is native (its pointers are 64-bit); lStructSize may be the
** record's own size or 60, the size the program states for it.
*/
#ifndef NB_PLATFORM_CHOOSERS_FONT_DIALOG_H
#define NB_PLATFORM_CHOOSERS_FONT_DIALOG_H

#include <string>

#include "platform/modules/modules.h"
#include "platform/win32/win32_types.h"

namespace win32 {

struct LOGFONTA; /* platform/gdi/gdi.h */
typedef DWORD COLORREF;

typedef uintptr_t (*LPCFHOOKPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

struct CHOOSEFONTA {
  DWORD lStructSize;
  HWND hwndOwner;
  HDC hDC;
  LOGFONTA* lpLogFont;
  int iPointSize; /* tenths of a point */
  DWORD Flags;
  COLORREF rgbColors;
  LPARAM lCustData;
  LPCFHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  HINSTANCE hInstance;
  LPSTR lpszStyle;
  WORD nFontType;
  WORD alignment;
  int nSizeMin;
  int nSizeMax;
};

constexpr DWORD kChooseFontStatedSize = 60;
constexpr DWORD CF_SCREENFONTS = 0x1, CF_ENABLEHOOK = 0x8, CF_INITTOLOGFONTSTRUCT = 0x40, CF_EFFECTS = 0x100,
                CF_FORCEFONTEXIST = 0x10000, CF_TTONLY = 0x40000;
constexpr WORD BOLD_FONTTYPE = 0x100, ITALIC_FONTTYPE = 0x200, REGULAR_FONTTYPE = 0x400, SCREEN_FONTTYPE = 0x2000;
/* The system font dialog's control numbers, which hooks look items up by. */
constexpr int kFontStrikeOut = 1040, kFontUnderline = 1041, kFontEffectsGroup = 1072, kFontStyleLabel = 1089,
              kFontColorLabel = 1091, kFontNameList = 1136, kFontStyleList = 1137, kFontSizeList = 1138,
              kFontColorList = 1139;

extern "C" {
/* TRUE with the chosen face name, weight (700 bold, else 400), italic,
   underline and strike-out in *lpLogFont, the size in iPointSize (tenths)
   and lfHeight (-points), and nFontType; FALSE when cancelled or when the
   record is unusable (the record then stays as it was). */
BOOL ChooseFontA(CHOOSEFONTA* cf);
}

}  // namespace win32

namespace nbchoosers {
/* The font record's side of the dialog, kept apart from the windowing
   calls (the GDI and windowing headers each declare the Windows point and
   rectangle). */
struct FontChoice {
  std::string face;
  int points = 12;
  bool bold = false, italic = false, underline = false, strikeOut = false;
};
/* The initial font of a record with CF_INITTOLOGFONTSTRUCT (false without). */
bool InitialFont(const win32::CHOOSEFONTA& cf, FontChoice* out);
/* Writes the choice into *lpLogFont (the rest of an initial font kept),
   iPointSize and nFontType. */
void AnswerFont(win32::CHOOSEFONTA* cf, const FontChoice& choice);
}  // namespace nbchoosers

#endif
