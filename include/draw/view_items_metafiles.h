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
#include "view_shapes.h"

struct ViewRecord;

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

/* ---- Metafile picture items and items as pictures ----

   TMetafile (class 141) shows an enhanced or a Windows metafile scaled into
   its bounds; TMetafileTextHolder (class 142) also carries the text of
   what it pictures. The record owns its content and text: they are
   deleted with the item and copied by clone. In memory the content is one
   of two typed fields, as the kind says (the stored form keeps only
   bits). */

/* Content kinds of a metafile item. */
enum : UInt32 { kMetafileItemEnhanced = 1, kMetafileItemWindows = 2 };

struct MetafileItemRecord {
  ShapeRecord shape;
  UInt32 kind;
  win32::HENHMETAFILE enhanced;   /* kind 1; nil for none */
  Handle holder;                  /* kind 2: a MetafileHolder; nil for none */
};

struct MetafileTextRecord {
  MetafileItemRecord metafile;
  Handle text;                    /* characters, no length prefix; nil for none */
};

/* Stored blocks: 20 bytes each, little-endian. */
constexpr UInt32 kMetafileItemBlockTag = 0x00010003;
constexpr UInt32 kMetafileItemTagTwoHandles = 0x00010002;   /* read only */
constexpr UInt32 kMetafileItemTagEnhHandle = 0x00010001;    /* read only */
constexpr UInt32 kMetafileTextBlockTag = 0x00010001;
constexpr UInt32 kMetafileBlockBytes = 20;
/* Enhanced bits shorter than their header record cannot be a metafile. */
constexpr UInt32 kEnhMetaHeaderBytes = 88;
/* The Windows-metafile part begins with the 16-byte METAFILEPICT. */
constexpr UInt32 kStoredMetafilePictBytes = 16;

/* Message 650: an item plots its content (sent after 544 while an item is
   recorded as a picture). */
enum : SInt32 { kItemPlotContent = 650 };

extern "C" {

OMStatus TMetafile(OMMessage* message);
OMStatus TMetafileTextHolder(OMMessage* message);

/* The view code's two drawing switches: while the draw-everything switch
   is on every item counts as visible (recording, printing, exporting);
   while the clip-to-rectangle switch is on visibility is judged against
   the port's clip. Each setter answers the value it replaced. */
Boolean GetDrawEverythingSwitch(void);
Boolean SetDrawEverythingSwitch(Boolean on);
Boolean GetClipToRectSwitch(void);
Boolean SetClipToRectSwitch(Boolean on);

/* Gives a metafile item its natural size (the picture's size in pixels of
   the current device context), its top-left corner staying. */
OMStatus MetafileItemFitToPicture(ObjectID item);

/* The item's drawing recorded as a new metafile; nil on failure. */
win32::HENHMETAFILE ItemEnhMetafileOf(ViewRecord* view, ObjectID item);
Handle ItemWinMetafileOf(ViewRecord* view, ObjectID item);
/* A metafile item (with the item's text when the view class keeps text
   with copied pictures) in the owner's document; 0 on failure. */
ObjectID ItemToMetafileItem(ViewRecord* view, ObjectID item, ObjectID owner);
/* Items made from a metafile, attached to the owner's view and the owner
   (none with owner 0); 0 when the item or its content cannot be made.
   The text holders take the metafile and the text and clear the caller's
   variables. */
ObjectID NewMetafileItemFromEnh(ViewRecord* view, ObjectID owner, win32::HENHMETAFILE emf);
ObjectID NewMetafileItemFromWin(ViewRecord* view, ObjectID owner, Handle holder);
ObjectID NewMetafileTextHolderFromEnh(ViewRecord* view, ObjectID owner, win32::HENHMETAFILE* emf, Handle* text);
ObjectID NewMetafileTextHolderFromWin(ViewRecord* view, ObjectID owner, Handle* holder, Handle* text);
/* A TPicture holding a copy of the picture; the caller keeps its own. */
ObjectID NewPictureItem(ViewRecord* view, ObjectID owner, PicHandle picture);

}  // extern "C"

#endif
