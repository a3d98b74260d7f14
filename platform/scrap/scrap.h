/*
** Scrap Manager and the Windows clipboard calls, over the clipboard seam.
**
** The program speaks in scrap types ('TEXT', 'PICT' ...); the clipboard
** holds Windows formats. The program's conversion callback (set by the
** session, ASI_InitSession) translates between them: PutScrap calls it once
** to export, GetScrap offers it each format in the clipboard's order until
** one imports, InfoScrap asks it for each format's size when the clipboard
** changed, and losing or regaining the front calls operations 3 and 4.
** Without a callback the scrap holds nothing the program can read.
**
** Clipboard data handles of the Windows calls are Memory Manager handles:
** SetClipboardData takes the handle's bytes and disposes it (the clipboard
** owns what it is given); GetClipboardData answers a handle the clipboard
** owns, valid until the clipboard changes or is closed.
*/
#ifndef NB_PLATFORM_SCRAP_SCRAP_H
#define NB_PLATFORM_SCRAP_SCRAP_H

#include "platform/types.h"
#include "platform/win32/win32_types.h"

extern "C" {

/* The Scrap Manager's record of the desk scrap. */
struct ScrapStuff {
  SInt32 scrapSize;
  Handle scrapHandle;
  SInt16 scrapCount;
  SInt16 scrapState;
  StringPtr scrapName;
};

enum : SInt32 {
  noScrapErr = -100,
  noTypeErr = -102,
};

/* Operations of the conversion callback. */
enum : UInt16 {
  kScrapImport = 0,
  kScrapExport = 1,
  kScrapInfo = 2,
  kScrapDeactivated = 3,
  kScrapActivated = 4,
};

/* (operation, Windows format or flag, device context, destination handle,
   scrap type, source, length in/out): nonzero on success. */
typedef SInt32 (*ScrapConvertProcPtr)(UInt16 operation, win32::UINT format, win32::HDC dc, Handle dest,
                                      ResType type, const void* source, SInt32* length);

SInt32 ZeroScrap(void);
SInt32 PutScrap(SInt32 length, ResType theType, const void* source);
/* Fills `dest` (resized) when given; answers the length or noTypeErr.
   offset is always 0: the clipboard holds one item per format. */
SInt32 GetScrap(Handle dest, ResType theType, SInt32* offset);
SInt32 LoadScrap(void);
SInt32 UnloadScrap(void);
ScrapStuff* InfoScrap(void);

/* The frame noted that the clipboard changed (WM_DRAWCLIPBOARD). */
void ASI_DrawClipboard(void);
}

/* Session: the conversion callback (nil removes it). */
void PlatformSetScrapConverter(ScrapConvertProcPtr proc);
/* How many clipboard changes ASI_DrawClipboard reported, for tests. */
SInt32 PlatformClipboardChangesNoted(void);

namespace win32 {

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_METAFILEPICT = 3;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_ENHMETAFILE = 14;
constexpr UINT CF_DSPTEXT = 0x0081;

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard(void);
BOOL EmptyClipboard(void);
/* Takes the handle (and disposes it); nil on failure or when not open. */
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);
/* The format after `format` (0 = the first); 0 at the end. */
UINT EnumClipboardFormats(UINT format);
/* The same name answers the same number, from 0xC000; 0 for an empty name. */
UINT RegisterClipboardFormatA(LPCSTR name);
/* Joins the viewer chain: answers the previous viewer (nil here: the
   layer is the only viewer and tells the frame itself). */
HWND SetClipboardViewer(HWND viewer);
BOOL ChangeClipboardChain(HWND remove, HWND next);

}  // namespace win32

#endif
