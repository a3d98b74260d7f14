/*
** Metafile contexts, units and files of the drawing layer: swapping a
** metafile context in as the current port's drawing context, converting
** between device pixels and hundredths of a millimetre, writing ".emf" and
** ".wmf" content into a data stream, and taking and playing metafiles of
** the system clipboard.
**
** A Windows metafile travels in a holder handle (MetafileHolder): the
** picture record (mapping mode, extents in hundredths of a millimetre, the
** metafile) and, while it is being recorded, the recording context, which
** on a 64-bit build cannot share the metafile's field.
*/
#ifndef NB_INCLUDE_VIEW_ITEMS_METAFILES_H
#define NB_INCLUDE_VIEW_ITEMS_METAFILES_H

#include "om.h"
#include "platform/gdi/gdi.h"

struct MetafileHolder {
  win32::METAFILEPICT picture;
  win32::HDC recording;
};

/* Recording kinds. */
enum : SInt16 { kRecordingNothing = 0, kRecordingWinMetafile = 1, kRecordingEnhMetafile = 2 };
/* Directions of the unit conversions. */
enum : SInt16 { kHimetricToPixels = 0, kPixelsToHimetric = 1 };
/* Hundredths of a millimetre per pixel on Win32s: 2540 / 96 rounded. */
constexpr SInt32 kFixedHimetricPerPixel = 26;

extern "C" {

win32::HDC SwapMetafileDC(win32::HDC dc, SInt16 kind);
Boolean IsRecordingMetafile(void);
Boolean IsRecordingWinMetafile(void);
int MetafileSaveDC(win32::HDC dc);
Boolean MetafileRestoreDC(win32::HDC dc, int level);
SInt32 MetafileKindConstant(SInt16 request);

/* rect: left, top, right, bottom. */
void ConvertRectToHimetric(SInt32 rect[4], SInt32 resH, SInt32 resV, SInt32 sizeH, SInt32 sizeV, SInt16 direction);
void ConvertRectFixedHimetric(SInt32 rect[4], SInt16 direction);

win32::HDC CreateEnhMetafileDC(win32::HDC reference, const Rect* r);
Handle CreateWinMetafileDC(win32::HDC reference, const Rect* origin, win32::HDC* context);
win32::HENHMETAFILE CloseEnhMetafileDC(win32::HDC dc);
Handle CloseWinMetafileDC(Handle holder);
void DeleteEnhMetafileHandle(win32::HENHMETAFILE emf);
Boolean DeleteWinMetafileHandle(Handle holder);

OSErr WriteEnhMetafileBits(ObjectID stream, win32::HENHMETAFILE emf);
OSErr WriteEnhAsWinMetafile(ObjectID stream, win32::HENHMETAFILE emf);
OSErr WriteWinMetafileBits(ObjectID stream, Handle holder);

OSErr GetClipboardEnhMetafile(win32::HENHMETAFILE* emf);
OSErr GetClipboardMetafilePict(Handle* holder);
void PlayClipboardEnhMetafile(win32::HENHMETAFILE emf, SInt16 offset);
void PlayClipboardMetafilePict(Handle holder, SInt16 offset);

}  // extern "C"

#endif
