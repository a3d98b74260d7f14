/*
** The Windows GDI calls the program makes, drawn by the QuickDraw rasterizer,
** and the Windows metafile (WMF) format they record into and play back from.
**
** A device context either draws into a QuickDraw port (a window, an
** off-screen world, or any port whose 32-bit buffer a printing back end
** provides) or records into a memory metafile. Device coordinates of a port
** DC are the port's local coordinates; the logical-to-device mapping is the
** DC's own (mapping mode, window and viewport origins and extents) and never
** touches the port's origin.
**
** Invariants the callers rely on:
**  - Shapes follow GDI's rules: a rectangle, ellipse or pie covers
**    [left, right) x [top, bottom); a PS_INSIDEFRAME pen keeps the whole
**    stroke inside that box; the interior is painted with the selected
**    brush, a null brush painting nothing.
**  - Drawing costs what the port's clip costs, never what the shape's size
**    costs: shapes are built only inside the clip box.
**  - Metafile bits are the standard little-endian records, byte for byte;
**    every count, size and offset of bits handed in is checked before use,
**    and damaged bits are refused with a status.
*/
#ifndef NB_PLATFORM_GDI_GDI_H
#define NB_PLATFORM_GDI_GDI_H

#include <cstdint>

#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"
#include "platform/win32/win32_types.h"

namespace win32 {

typedef uint8_t BYTE;
typedef DWORD COLORREF; /* 0x00BBGGRR */
typedef struct HGDIOBJ__* HGDIOBJ;
typedef HGDIOBJ HPEN;
typedef HGDIOBJ HBRUSH;
typedef HGDIOBJ HFONT;
typedef HGDIOBJ HBITMAP;
typedef struct HMETAFILE__* HMETAFILE;
typedef struct HENHMETAFILE__* HENHMETAFILE;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16); }
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE(c >> 8); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE(c >> 16); }

struct SIZE {
  LONG cx, cy;
};

/* Pen styles. */
enum : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5, PS_INSIDEFRAME = 6 };
/* Brush styles and hatches. */
enum : UINT { BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_HATCHED = 2 };
enum : int { HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4, HS_DIAGCROSS = 5 };
/* Stock objects. */
enum : int { WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4, NULL_BRUSH = 5,
             WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8, SYSTEM_FONT = 13 };
/* GetCurrentObject kinds. */
enum : UINT { OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_FONT = 6 };
/* Background modes, mix modes, mapping modes. */
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int { R2_BLACK = 1, R2_NOT = 6, R2_XORPEN = 7, R2_WHITE = 16, R2_COPYPEN = 13 };
enum : int { MM_TEXT = 1, MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8 };
/* Text alignment bits. */
enum : UINT { TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0,
              TA_BOTTOM = 8, TA_BASELINE = 24 };
enum : BYTE { PROOF_QUALITY = 2 };
enum : LONG { FW_NORMAL = 400, FW_BOLD = 700 };
constexpr int LF_FACESIZE = 32;

struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth; /* only x counts */
  COLORREF lopnColor;
};
struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  uintptr_t lbHatch;
};
/* 60 bytes, compared field by field by the callers. */
struct LOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement; /* tenths of a degree, counter-clockwise */
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTA) == 60, "LOGFONT is 60 bytes");

/* 16 bytes; extents in hundredths of a millimetre under MM_ANISOTROPIC. */
struct METAFILEPICT {
  LONG mm;
  LONG xExt;
  LONG yExt;
  HMETAFILE hMF;
};

/* Device contexts. A port DC draws into `port` (which must outlive it). */
HDC GdiCreatePortDC(GrafPtr port);
BOOL DeleteDC(HDC dc);
/* The status of the last failed call on this thread (a Windows error code). */
DWORD GetLastError();
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;

int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved); /* negative: relative to the newest */

int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old);
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old);
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* old);
BOOL ScaleWindowExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom, SIZE* old);
/* Logical to device coordinates, in place. */
BOOL LPtoDP(HDC dc, POINT* points, int count);

int SetBkMode(HDC dc, int mode);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF SetTextColor(HDC dc, COLORREF color);
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
UINT SetTextAlign(HDC dc, UINT align);

/* GDI objects. */
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HFONT CreateFontIndirectA(const LOGFONTA* font);
HGDIOBJ GetStockObject(int which);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC dc, UINT kind);
/* LOGPEN, LOGBRUSH or LOGFONTA by the object's kind; answers bytes copied. */
int GetObjectA(HGDIOBJ obj, int bytes, void* out);
BOOL DeleteObject(HGDIOBJ obj);

/* Drawing. */
BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
/* Counter-clockwise from the radial through (x1, y1) to that through (x2, y2). */
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
BOOL Pie(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
/* Windows-1252 text in the selected font and text colour; the escapement
   rotates it about the start of its baseline. */
BOOL TextOutA(HDC dc, int x, int y, const char* text, int count);

/* Bitmaps and memory DCs. A memory DC starts with a 1 x 1 bitmap and draws
   into whichever bitmap is selected into it; a bitmap sits in one DC at a
   time and cannot be deleted while it does. Bitmaps are 32-bit, white when
   made, at most kMaxBitmapSide pixels a side and kMaxBitmapPixels in all. */
constexpr int kMaxBitmapSide = 16384;
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 24;
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};
/* 40 bytes, as in DIB files and clipboard data. */
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight; /* positive: bottom-up rows; negative: top-down */
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;

HDC CreateCompatibleDC(HDC dc); /* dc may be null */
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
/* SRCCOPY only, between DCs that draw into ports (not recording DCs); the
   destination's clip bounds the work. Coordinates are each DC's logical
   ones. StretchBlt scales by nearest pixel; negative sizes are refused. */
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop);
/* The bitmap's rows as a 24- or 32-bit BI_RGB DIB of the bitmap's width
   (info->bmiHeader says which, and whether bottom-up); `bits` must hold
   `lines` rows of that DIB's row length (a multiple of four bytes). With
   nil bits, fills in the header (biBitCount 0: the bitmap's own format)
   and biSizeImage. Answers the rows copied, 0 on failure. */
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);

/* Windows metafiles. */
HDC CreateMetaFileA(LPCSTR fileName); /* memory metafiles only: a name is refused */
HMETAFILE CloseMetaFile(HDC dc);
BOOL DeleteMetaFile(HMETAFILE mf);
HMETAFILE CopyMetaFileA(HMETAFILE mf, LPCSTR fileName);
/* With a nil buffer, the size; otherwise copies up to `bytes` and answers
   the count copied (0 when the buffer is too small). */
UINT GetMetaFileBitsEx(HMETAFILE mf, UINT bytes, void* buffer);
/* Checks the bits (header, every record size, the end record) first. */
HMETAFILE SetMetaFileBitsEx(UINT bytes, const BYTE* bits);
BOOL PlayMetaFile(HDC dc, HMETAFILE mf);

/* One record as EnumMetaFile hands it: rdSize (words), rdFunction, rdParm
   words. The bytes stay the metafile's own. */
struct METARECORD {
  DWORD rdSize;
  WORD rdFunction;
  WORD rdParm[1];
};
struct HANDLETABLE {
  HGDIOBJ objectHandle[1];
};
typedef int (*MFENUMPROC)(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data);
/* Stops at the first callback that answers 0, and answers FALSE then. */
BOOL EnumMetaFile(HDC dc, HMETAFILE mf, MFENUMPROC proc, LPARAM data);
BOOL PlayMetaFileRecord(HDC dc, HANDLETABLE* table, const METARECORD* record, UINT objects);

/* Record functions a callback rewrites or skips. */
enum : WORD {
  META_SETWINDOWORG = 0x020B,
  META_SETWINDOWEXT = 0x020C,
  META_SELECTPALETTE = 0x0234,
};

/* The 22-byte placeable header written before ".wmf" file content: key,
   handle 0, the bounding box in device pixels, units per inch, reserved 0
   and the XOR checksum of the first ten words. */
constexpr DWORD kPlaceableKey = 0x9AC6CDD7;
constexpr UINT kPlaceableHeaderBytes = 22;
void GdiPlaceableHeader(int16_t width, int16_t height, uint16_t unitsPerInch, BYTE out[22]);
/* Checks key and checksum; answers the box's size. */
BOOL GdiReadPlaceableHeader(const BYTE* bits, UINT bytes, int16_t* width, int16_t* height);

/* Enhanced metafiles. The reference device is the screen: 96 pixels per
   inch, so a frame in hundredths of a millimetre converts to pixels by
   96 / 2540, rounded half away from zero. */
struct RECTL {
  LONG left, top, right, bottom;
};
struct SIZEL {
  LONG cx, cy;
};
/* The 88-byte header record every enhanced metafile begins with. */
struct ENHMETAHEADER {
  DWORD iType;
  DWORD nSize;
  RECTL rclBounds;
  RECTL rclFrame;
  DWORD dSignature;
  DWORD nVersion;
  DWORD nBytes;
  DWORD nRecords;
  WORD nHandles;
  WORD sReserved;
  DWORD nDescription;
  DWORD offDescription;
  DWORD nPalEntries;
  SIZEL szlDevice;
  SIZEL szlMillimeters;
};
static_assert(sizeof(ENHMETAHEADER) == 88, "ENHMETAHEADER is 88 bytes");
constexpr DWORD ENHMETA_SIGNATURE = 0x464D4520;

/* Memory only (a name is refused); `frame` in hundredths of a millimetre,
   or null to take the drawing's extent. `reference` may be null. */
HDC CreateEnhMetaFileA(HDC reference, LPCSTR fileName, const RECT* frame, LPCSTR description);
HENHMETAFILE CloseEnhMetaFile(HDC dc);
BOOL DeleteEnhMetaFile(HENHMETAFILE emf);
HENHMETAFILE CopyEnhMetaFileA(HENHMETAFILE emf, LPCSTR fileName);
/* Size query with a nil buffer, as GetMetaFileBitsEx. */
UINT GetEnhMetaFileBits(HENHMETAFILE emf, UINT bytes, BYTE* buffer);
UINT GetEnhMetaFileHeader(HENHMETAFILE emf, UINT bytes, ENHMETAHEADER* header);
/* Checks the header and every record before keeping the bits. */
HENHMETAFILE SetEnhMetaFileBits(UINT bytes, const BYTE* bits);
/* Plays the picture so that its frame fills `rect` (device-independent
   logical coordinates of the DC). */
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE emf, const RECT* rect);
/* EMF to Windows metafile bits in MM_ANISOTROPIC: a SetMapMode and window
   extent of the frame in reference pixels, then the records. */
UINT GetWinMetaFileBits(HENHMETAFILE emf, UINT bytes, BYTE* buffer, int mapMode, HDC reference);
/* Windows metafile bits and their METAFILEPICT (extents in hundredths of a
   millimetre give the frame; none or zero: the drawing's own) to EMF. */
HENHMETAFILE SetWinMetaFileBits(UINT bytes, const BYTE* bits, HDC reference, const METAFILEPICT* picture);

/* Clipboard data of the two metafile formats as Memory Manager handles for
   SetClipboardData / from GetClipboardData. CF_METAFILEPICT holds the
   16-byte METAFILEPICT (little-endian mm, xExt, yExt, and 0 in the handle
   slot) followed by the metafile bits; CF_ENHMETAFILE holds the enhanced
   bits. Readers check both before making a metafile; nil on failure, with
   GetLastError set. */
Handle GdiMetaFilePictToClipboard(const METAFILEPICT* picture);
HMETAFILE GdiMetaFilePictFromClipboard(Handle data, METAFILEPICT* picture);
Handle GdiEnhMetaFileToClipboard(HENHMETAFILE emf);
HENHMETAFILE GdiEnhMetaFileFromClipboard(Handle data);
constexpr UINT kMetaFilePictBytes = 16;

/* Himetric conversion at the reference device's resolution. */
LONG GdiPixelsToHimetric(LONG pixels);
LONG GdiHimetricToPixels(LONG himetric);

}  // namespace win32

#endif
