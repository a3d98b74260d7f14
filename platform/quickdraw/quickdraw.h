/*
** QuickDraw and Color QuickDraw as the program calls them: ports drawing into
** 32-bit off-screen pixel buffers, true pixel-set regions, the pen model,
** patterns and transfer modes, shapes, bit transfer, text and pictures.
**
** Invariants the callers rely on:
**  - Every drawing call goes through the current port's bottleneck table
**    (`grafProcs`, or the standard procedures when it is null), so a picture
**    being recorded, or a replacement table, sees everything that is drawn.
**  - A pixel is 0xFFRRGGBB. The local point p of a port is the buffer pixel
**    (p.h - portBits.bounds.left, p.v - portBits.bounds.top); patterns are
**    aligned to the buffer, so moving the origin never shifts them.
**  - The pen hangs below and to the right of its location; frames lie inside
**    their rectangle; a line covers the union of the pen rectangles along it.
**  - Regions are handles whose header (`rgnSize`, `rgnBBox`) is read
**    directly. A rectangular region has `rgnSize` 10; other regions keep
**    their bands after the header in a layout private to this module.
*/
#ifndef NB_PLATFORM_QUICKDRAW_H
#define NB_PLATFORM_QUICKDRAW_H

#include "platform/quickdraw/qd_records.h"
#include "platform/types.h"

/* Transfer modes. */
enum : int16_t {
  srcCopy = 0,
  srcOr = 1,
  srcXor = 2,
  srcBic = 3,
  notSrcCopy = 4,
  notSrcOr = 5,
  notSrcXor = 6,
  notSrcBic = 7,
  patCopy = 8,
  patOr = 9,
  patXor = 10,
  patBic = 11,
  notPatCopy = 12,
  notPatOr = 13,
  notPatXor = 14,
  notPatBic = 15,
  transparent = 36,
};

/* Text faces (bits of `txFace`). */
enum : int16_t {
  normal = 0,
  bold = 1,
  italic = 2,
  underline = 4,
  outline = 8,
  shadow = 16,
  condense = 32,
  extend = 64,
};

/* The classic eight colours of ForeColor and BackColor. */
enum : int32_t {
  whiteColor = 30,
  blackColor = 33,
  yellowColor = 69,
  magentaColor = 137,
  redColor = 205,
  cyanColor = 273,
  greenColor = 341,
  blueColor = 409,
};

/* Verbs handed to the shape bottlenecks. */
typedef int16_t GrafVerb;
enum : GrafVerb { kFrame = 0, kPaint = 1, kErase = 2, kInvert = 3, kFill = 4 };

/* Picture comment kinds the program records. */
enum : int16_t {
  picGrpBeg = 140,
  picGrpEnd = 141,
  TextBegin = 150,
  TextEnd = 151,
  PolyBegin = 160,
  PolyEnd = 161,
  PolyIgnore = 163,
  PolySmooth = 164,
  PolyClose = 165,
  SetLineWidth = 182,
};

/* Results of QDError besides noErr, paramErr and memFullErr. */
enum : OSErr {
  pictInfoVersionErr = -11000,
  pictureDataErr = -11005,
};

typedef const Pattern* ConstPatternParam;




/* A 1-bit image when the top two bits of rowBytes are clear; a port's own
   32-bit buffer when both are set (kPortBitsFlag); otherwise the first
   fields of a PixMap. */
struct BitMap {
  Ptr baseAddr;
  int16_t rowBytes;
  Rect bounds;
};
typedef BitMap* BitMapPtr;

enum : int16_t { kPixMapFlag = int16_t(0x8000), kPortBitsFlag = int16_t(0xC000), kRowBytesMask = 0x3FFF };

/* A pixel image; rowBytes carries kPixMapFlag. Depths 1, 2, 4 and 8 look
   their pixels up in pmTable; depth 32 holds 0x??RRGGBB pixels. */
struct PixMap {
  Ptr baseAddr;
  int16_t rowBytes;
  Rect bounds;
  int16_t pmVersion;
  int16_t packType;
  int32_t packSize;
  Fixed hRes;
  Fixed vRes;
  int16_t pixelType;
  int16_t pixelSize;
  int16_t cmpCount;
  int16_t cmpSize;
  int32_t planeBytes;
  CTabHandle pmTable;
  int32_t pmReserved;
};
typedef PixMap* PixMapPtr;
typedef PixMapPtr* PixMapHandle;

struct Region {
  int16_t rgnSize;
  Rect rgnBBox;
};
typedef Region* RgnPtr;
typedef RgnPtr* RgnHandle;

struct Polygon {
  int16_t polySize; /* 10 + 4 per vertex */
  Rect polyBBox;
  Point polyPoints[1];
};
typedef Polygon* PolyPtr;
typedef PolyPtr* PolyHandle;


struct OpenCPicParams {
  Rect srcRect;
  Fixed hRes;
  Fixed vRes;
  int16_t version;
  int16_t reserved1;
  int32_t reserved2;
};

struct PenState {
  Point pnLoc;
  Point pnSize;
  int16_t pnMode;
  Pattern pnPat;
};

struct FontInfo {
  int16_t ascent;
  int16_t descent;
  int16_t widMax;
  int16_t leading;
};


/* The bottleneck procedures; numer/denom scale text (1/1 is unscaled). */
typedef void (*QDTextProcPtr)(int16_t byteCount, const void* textBuf, Point numer, Point denom);
typedef void (*QDLineProcPtr)(Point newPt);
typedef void (*QDRectProcPtr)(GrafVerb verb, const Rect* r);
typedef void (*QDRRectProcPtr)(GrafVerb verb, const Rect* r, int16_t ovalWidth, int16_t ovalHeight);
typedef void (*QDOvalProcPtr)(GrafVerb verb, const Rect* r);
typedef void (*QDArcProcPtr)(GrafVerb verb, const Rect* r, int16_t startAngle, int16_t arcAngle);
typedef void (*QDPolyProcPtr)(GrafVerb verb, PolyHandle poly);
typedef void (*QDRgnProcPtr)(GrafVerb verb, RgnHandle rgn);
typedef void (*QDBitsProcPtr)(const BitMap* srcBits, const Rect* srcRect, const Rect* dstRect,
                              int16_t mode, RgnHandle maskRgn);
typedef void (*QDCommentProcPtr)(int16_t kind, int16_t dataSize, Handle dataHandle);
typedef int16_t (*QDTxMeasProcPtr)(int16_t byteCount, const void* textAddr, Point* numer,
                                   Point* denom, FontInfo* info);
typedef void (*QDGetPicProcPtr)(void* dataPtr, int16_t byteCount);
typedef void (*QDPutPicProcPtr)(const void* dataPtr, int16_t byteCount);

struct QDProcs {
  QDTextProcPtr textProc;
  QDLineProcPtr lineProc;
  QDRectProcPtr rectProc;
  QDRRectProcPtr rRectProc;
  QDOvalProcPtr ovalProc;
  QDArcProcPtr arcProc;
  QDPolyProcPtr polyProc;
  QDRgnProcPtr rgnProc;
  QDBitsProcPtr bitsProc;
  QDCommentProcPtr commentProc;
  QDTxMeasProcPtr txMeasProc;
  QDGetPicProcPtr getPicProc;
  QDPutPicProcPtr putPicProc;
};
typedef QDProcs CQDProcs;
typedef QDProcs* QDProcsPtr;

/* One record serves both port kinds; a colour port has portVersion's top two
   bits set. portBits describes the 32-bit buffer (rowBytes carries
   kPortBitsFlag), and portPixMap is a handle to the same description for
   callers that ask for a pixel map. */
struct GrafPort {
  int16_t device;
  BitMap portBits;
  PixMapHandle portPixMap;
  int16_t portVersion;
  Rect portRect;
  RgnHandle visRgn;
  RgnHandle clipRgn;
  Pattern bkPat;
  Pattern fillPat;
  Point pnLoc;
  Point pnSize;
  int16_t pnMode;
  Pattern pnPat;
  int16_t pnVis;
  int16_t txFont;
  int16_t txFace;
  int16_t txMode;
  int16_t txSize;
  Fixed spExtra;
  int32_t fgColor;
  int32_t bkColor;
  int16_t colrBit;
  int16_t patStretch;
  Handle picSave;
  Handle rgnSave;
  Handle polySave;
  QDProcsPtr grafProcs;
  RGBColor rgbFgColor;
  RGBColor rgbBkColor;
  int16_t chExtra;
  void* ownedPixels;  /* the buffer this port allocated, if any */
  Point globalOffset; /* where the buffer's top-left pixel is on the screen */
};
typedef GrafPort CGrafPort;
typedef GrafPort* GrafPtr;
typedef GrafPort* CGrafPtr;
typedef GrafPort* GWorldPtr;

/* A screen. There is one, the main screen: 32-bit direct pixels covering
   qd.screenBits.bounds. */
struct GDevice;
typedef GDevice* GDPtr;
typedef GDPtr* GDHandle;
struct GDevice {
  int16_t gdRefNum;
  int16_t gdID;
  int16_t gdType; /* 2: direct pixels */
  Handle gdITable;
  int16_t gdResPref;
  Handle gdSearchProc;
  Handle gdCompProc;
  int16_t gdFlags;
  PixMapHandle gdPMap;
  int32_t gdRefCon;
  GDHandle gdNextGD;
  Rect gdRect;
  int32_t gdMode;
  int16_t gdCCBytes;
  int16_t gdCCDepth;
  Handle gdCCXData;
  Handle gdCCXMask;
  int32_t gdReserved;
};

/* Bits of gdFlags that TestDeviceAttribute answers. */
enum : int16_t { mainScreen = 11, screenDevice = 13, screenActive = 15 };

struct QDGlobals {
  char privates[76];
  int32_t randSeed;
  BitMap screenBits;
  Cursor arrow;
  Pattern dkGray;
  Pattern ltGray;
  Pattern gray;
  Pattern black;
  Pattern white;
  GrafPtr thePort;
};

extern "C" {

extern QDGlobals qd;

/* Ports */
void InitGraf(void* globalPtr);
void OpenPort(GrafPtr port);
void OpenCPort(CGrafPtr port);
void InitPort(GrafPtr port);
void ClosePort(GrafPtr port);
void CloseCPort(CGrafPtr port);
void SetPort(GrafPtr port);
void GetPort(GrafPtr* port);
Boolean IsColorPort(GrafPtr port);
void SetOrigin(int16_t h, int16_t v);
void ClipRect(const Rect* r);
void GetClip(RgnHandle rgn);
void SetClip(RgnHandle rgn);
void LocalToGlobal(Point* pt);
void GlobalToLocal(Point* pt);
OSErr QDError(void);
/* Gives the port its own white 32-bit buffer of the given size, with the
   port rectangle and visible region covering it at origin (0, 0); the clip
   region is left as it was. */
OSErr QDSetPortBuffer(GrafPtr port, int16_t width, int16_t height);
/* Called by ClosePort before a port goes, so that what the GDI bridge
   made for the port (its drawing context and fonts) goes with it. */
void QDSetPortClosingHook(void (*hook)(GrafPtr port));
OSErr NewGWorld(GWorldPtr* offscreen, int16_t pixelDepth, const Rect* boundsRect, CTabHandle cTable,
                void* aGDevice, int32_t flags);
void DisposeGWorld(GWorldPtr offscreen);

/* Rectangles and points */
void SetRect(Rect* r, int16_t left, int16_t top, int16_t right, int16_t bottom);
void OffsetRect(Rect* r, int16_t dh, int16_t dv);
void InsetRect(Rect* r, int16_t dh, int16_t dv);
Boolean SectRect(const Rect* src1, const Rect* src2, Rect* dstRect);
void UnionRect(const Rect* src1, const Rect* src2, Rect* dstRect);
Boolean EqualRect(const Rect* rect1, const Rect* rect2);
Boolean EmptyRect(const Rect* r);
Boolean PtInRect(Point pt, const Rect* r);
void Pt2Rect(Point pt1, Point pt2, Rect* dstRect);
void PtToAngle(const Rect* r, Point pt, int16_t* angle);
void SetPt(Point* pt, int16_t h, int16_t v);
void AddPt(Point src, Point* dst);
void SubPt(Point src, Point* dst);
Boolean EqualPt(Point pt1, Point pt2);

/* Regions */
RgnHandle NewRgn(void);
void DisposeRgn(RgnHandle rgn);
void CopyRgn(RgnHandle srcRgn, RgnHandle dstRgn);
void SetEmptyRgn(RgnHandle rgn);
void SetRectRgn(RgnHandle rgn, int16_t left, int16_t top, int16_t right, int16_t bottom);
void RectRgn(RgnHandle rgn, const Rect* r);
void OffsetRgn(RgnHandle rgn, int16_t dh, int16_t dv);
void SectRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);
void UnionRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);
void DiffRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);
void XorRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);
Boolean EmptyRgn(RgnHandle rgn);
Boolean EqualRgn(RgnHandle rgnA, RgnHandle rgnB);
Boolean PtInRgn(Point pt, RgnHandle rgn);
Boolean RectInRgn(const Rect* r, RgnHandle rgn);
void OpenRgn(void);
void CloseRgn(RgnHandle dstRgn);

/* Pen and patterns */
void PenNormal(void);
void PenSize(int16_t width, int16_t height);
void PenMode(int16_t mode);
void PenPat(ConstPatternParam pat);
void BackPat(ConstPatternParam pat);
void HidePen(void);
void ShowPen(void);
void GetPen(Point* pt);
void GetPenState(PenState* pnState);
void SetPenState(const PenState* pnState);
void MoveTo(int16_t h, int16_t v);
void Move(int16_t dh, int16_t dv);
void LineTo(int16_t h, int16_t v);
void Line(int16_t dh, int16_t dv);
void StuffHex(void* thingPtr, ConstStr255Param s);

/* Colour */
void RGBForeColor(const RGBColor* color);
void RGBBackColor(const RGBColor* color);
void GetForeColor(RGBColor* color);
void GetBackColor(RGBColor* color);
void ForeColor(int32_t color);
void BackColor(int32_t color);

/* Shapes */
void FrameRect(const Rect* r);
void PaintRect(const Rect* r);
void EraseRect(const Rect* r);
void InvertRect(const Rect* r);
void FillRect(const Rect* r, ConstPatternParam pat);
void FrameOval(const Rect* r);
void PaintOval(const Rect* r);
void EraseOval(const Rect* r);
void FillOval(const Rect* r, ConstPatternParam pat);
void FrameRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight);
void PaintRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight);
void EraseRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight);
void InvertRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight);
void FillRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight, ConstPatternParam pat);
void FrameArc(const Rect* r, int16_t startAngle, int16_t arcAngle);
void PaintArc(const Rect* r, int16_t startAngle, int16_t arcAngle);
void InvertArc(const Rect* r, int16_t startAngle, int16_t arcAngle);
void FillArc(const Rect* r, int16_t startAngle, int16_t arcAngle, ConstPatternParam pat);
void FrameRgn(RgnHandle rgn);
void PaintRgn(RgnHandle rgn);
void EraseRgn(RgnHandle rgn);
void InvertRgn(RgnHandle rgn);
void FillRgn(RgnHandle rgn, ConstPatternParam pat);
PolyHandle OpenPoly(void);
void ClosePoly(void);
void KillPoly(PolyHandle poly);
void OffsetPoly(PolyHandle poly, int16_t dh, int16_t dv);
void FramePoly(PolyHandle poly);
void PaintPoly(PolyHandle poly);
void ErasePoly(PolyHandle poly);
void FillPoly(PolyHandle poly, ConstPatternParam pat);

/* Bit transfer */
void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect,
              const Rect* dstRect, int16_t mode, RgnHandle maskRgn);
void ScrollRect(const Rect* r, int16_t dh, int16_t dv, RgnHandle updateRgn);
/* Told, after each ScrollRect, the port and the area it uncovered (local
   coordinates); the Window Manager uses it to invalidate that area. */
typedef void (*QDScrollHookProc)(GrafPtr port, RgnHandle uncovered);
void QDSetScrollHook(QDScrollHookProc hook);
/* A 32 x 32 1-bit 'ICON' (128 bytes) scaled into the rectangle. */
void PlotIcon(const Rect* theRect, Handle theIcon);

/* Bottlenecks */
void SetStdProcs(QDProcs* procs);
void SetStdCProcs(CQDProcs* procs);
void StdText(int16_t byteCount, const void* textBuf, Point numer, Point denom);
void StdLine(Point newPt);
void StdRect(GrafVerb verb, const Rect* r);
void StdRRect(GrafVerb verb, const Rect* r, int16_t ovalWidth, int16_t ovalHeight);
void StdOval(GrafVerb verb, const Rect* r);
void StdArc(GrafVerb verb, const Rect* r, int16_t startAngle, int16_t arcAngle);
void StdPoly(GrafVerb verb, PolyHandle poly);
void StdRgn(GrafVerb verb, RgnHandle rgn);
void StdBits(const BitMap* srcBits, const Rect* srcRect, const Rect* dstRect, int16_t mode,
             RgnHandle maskRgn);
void StdComment(int16_t kind, int16_t dataSize, Handle dataHandle);
int16_t StdTxMeas(int16_t byteCount, const void* textAddr, Point* numer, Point* denom,
                  FontInfo* info);
void StdGetPic(void* dataPtr, int16_t byteCount);
void StdPutPic(const void* dataPtr, int16_t byteCount);

/* Text */
void TextFont(int16_t font);
void TextFace(int16_t face);
void TextMode(int16_t mode);
void TextSize(int16_t size);
void DrawChar(int16_t ch);
void DrawString(ConstStr255Param s);
void DrawText(const void* textBuf, int16_t firstByte, int16_t byteCount);
int16_t CharWidth(int16_t ch);
int16_t StringWidth(ConstStr255Param s);
int16_t TextWidth(const void* textBuf, int16_t firstByte, int16_t byteCount);
void GetFontInfo(FontInfo* info);
/* Binds the current port's text attributes to its drawing target after a
   change. The rasterizer reads them from the port at every call, so there is
   nothing to do; a target that keeps its own font state replaces this. */
void BindTextAttributes(void);

/* Devices */
GDHandle GetDeviceList(void);
GDHandle GetMainDevice(void);
/* The main screen's pixel depth as its device reports it (16 or more:
   direct colour). */
SInt16 MainScreenDepth(void);
GDHandle GetNextDevice(GDHandle curDevice);
GDHandle GetMaxDevice(const Rect* globalRect);
Boolean TestDeviceAttribute(GDHandle gdh, int16_t attribute);
/* The pixel value of the nearest colour the main screen shows: on its
   direct pixels, the colour itself as 0x00RRGGBB. */
int32_t Color2Index(const RGBColor* myColor);
/* Every port draws direct 32-bit pixels, so a window's palette has nothing
   to load; the call is kept for the code that asks for it. */
void ActivatePalette(GrafPtr srcWindow);

/* Pictures */
PicHandle OpenPicture(const Rect* picFrame);
PicHandle OpenCPicture(const OpenCPicParams* newHeader);
void ClosePicture(void);
void PicComment(int16_t kind, int16_t dataSize, Handle dataHandle);
void DrawPicture(PicHandle myPicture, const Rect* dstRect);
void KillPicture(PicHandle myPicture);
/* Marks a handle as the porting layer's Windows picture: a 10-byte picture
   header (size, frame 0, 0, height, width) followed by a packed DIB, which
   DrawPicture then plays scaled into its destination. MemError -109 for a
   nil handle. */
void HSetCBit(Handle h);

}  // extern "C"

/* Tests: the depth the main device reports (1, 2, 4, 8, 16 or 32; false
   and no change for any other). */
bool PlatformSetMainScreenDepth(int16_t depth);

/* A count of what may change the screen: drawing into any port (every
   drawing call reaches the port's pixels through one place), new port
   buffers and changes of the window list. The display shows a new frame
   only when it moved (or input came), so an idle program sends nothing. */
void PlatformNoteScreenChange(void);
uint32_t PlatformScreenChangeCount(void);

#endif
