/*
** GDI objects: pens, brushes and fonts as their logical descriptions, the
** stock objects, selection into a DC and deletion. A handle is the address of
** the object's record; stock objects live for the whole run and deleting one
** does nothing, as callers that delete whatever they selected expect.
*/
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gdi/gdi_internal.h"

namespace nbgdi {

namespace {

using namespace win32;

GdiObject MakePen(UINT style, COLORREF color) {
  GdiObject o{};
  o.kind = ObjKind::kPen;
  o.stock = true;
  o.pen = {style, {1, 0}, color};
  return o;
}

GdiObject MakeBrush(UINT style, COLORREF color) {
  GdiObject o{};
  o.kind = ObjKind::kBrush;
  o.stock = true;
  o.brush = {style, color, 0};
  return o;
}

// The height is positive here, while MacFont2LogFont gives negative ones; UseFont takes the
// absolute value, so 12 and -12 both draw at size 12.
GdiObject MakeSystemFont() {
  GdiObject o{};
  o.kind = ObjKind::kFont;
  o.stock = true;
  o.font.lfHeight = 12;
  o.font.lfWeight = FW_NORMAL;
  std::strcpy(o.font.lfFaceName, "Chicago");
  return o;
}

// The table is indexed directly by the stock constant, so the initialisers must stay in the
// constants' numeric order. Being static, it gives each stock object one address for the whole
// run, which its handle relies on.
GdiObject* Stock(int which) {
  static GdiObject stock[SYSTEM_FONT + 1] = {
      MakeBrush(BS_SOLID, RGB(255, 255, 255)), MakeBrush(BS_SOLID, RGB(192, 192, 192)),
      MakeBrush(BS_SOLID, RGB(128, 128, 128)), MakeBrush(BS_SOLID, RGB(64, 64, 64)),
      MakeBrush(BS_SOLID, RGB(0, 0, 0)),       MakeBrush(BS_NULL, 0),
      MakePen(PS_SOLID, RGB(255, 255, 255)),   MakePen(PS_SOLID, 0),
      MakePen(PS_NULL, 0),                     GdiObject{},
      GdiObject{},                             GdiObject{},
      GdiObject{},                             MakeSystemFont()};
  // The slots between NULL_PEN and SYSTEM_FONT are blank fillers that only keep the font at its
  // index; asking for one gives null, like a number out of range.
  if (which < 0 || which > SYSTEM_FONT || (which > NULL_PEN && which < SYSTEM_FONT)) return nullptr;
  return &stock[which];
}

// Callers build the record from GdiObject{} and leave stock unset, so DeleteObject will free the
// copy made here. When allocation fails the handle is null and the error code is set.
HGDIOBJ NewObject(const GdiObject& o) {
  GdiObject* made = new (std::nothrow) GdiObject(o);
  if (made == nullptr) SetLastErrorCode(ERROR_NOT_ENOUGH_MEMORY);
  return HandleOf(made);
}

}  // namespace

GdiObject* ObjectOf(HGDIOBJ obj) { return reinterpret_cast<GdiObject*>(obj); }
HGDIOBJ HandleOf(GdiObject* obj) { return reinterpret_cast<HGDIOBJ>(obj); }

}  // namespace nbgdi

namespace win32 {

using nbgdi::GdiObject;
using nbgdi::ObjKind;

HPEN CreatePen(int style, int width, COLORREF color) {
  // A negative style turns into a huge unsigned value, so the single upper-bound check in
  // CreatePenIndirect rejects it too.
  LOGPEN pen = {UINT(style), {width, 0}, color};
  return CreatePenIndirect(&pen);
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (pen == nullptr || pen->lopnStyle > PS_INSIDEFRAME) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject o{};
  o.kind = ObjKind::kPen;
  o.pen = *pen;
  // A negative width is stored as 0, so -3 reads back from GetObjectA as 0; y carries no meaning
  // and is cleared.
  o.pen.lopnWidth.x = std::max<LONG>(0, pen->lopnWidth.x);
  o.pen.lopnWidth.y = 0;
  return nbgdi::NewObject(o);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  LOGBRUSH brush = {BS_SOLID, color, 0};
  return CreateBrushIndirect(&brush);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  // As with pen styles, a hatch of -1 wraps to a huge value and fails the HS_DIAGCROSS check.
  LOGBRUSH brush = {BS_HATCHED, color, uintptr_t(hatch)};
  return CreateBrushIndirect(&brush);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (brush == nullptr || brush->lbStyle > BS_HATCHED ||
      (brush->lbStyle == BS_HATCHED && brush->lbHatch > uintptr_t(HS_DIAGCROSS))) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject o{};
  o.kind = ObjKind::kBrush;
  o.brush = *brush;
  if (brush->lbStyle != BS_HATCHED) o.brush.lbHatch = 0;
  return nbgdi::NewObject(o);
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (font == nullptr) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject o{};
  o.kind = ObjKind::kFont;
  o.font = *font;
  // A caller's name may fill the whole array without a terminator; forcing one keeps later string
  // reads inside the record.
  o.font.lfFaceName[LF_FACESIZE - 1] = '\0';
  return nbgdi::NewObject(o);
}

HGDIOBJ GetStockObject(int which) { return nbgdi::HandleOf(nbgdi::Stock(which)); }

HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj) {
  GdiObject* o = nbgdi::ObjectOf(obj);
  if (!nbgdi::ValidDC(dc) || o == nullptr) return nullptr;
  if (o->kind == ObjKind::kBitmap) return nbgdi::SelectBitmap(dc, o);
  // Bitmaps have already left, so whatever is neither pen nor brush goes to the font slot.
  GdiObject** slot = o->kind == ObjKind::kPen ? &dc->s.pen : o->kind == ObjKind::kBrush ? &dc->s.brush : &dc->s.font;
  GdiObject* old = *slot;
  *slot = o;
  nbgdi::WmfSelect(dc, o);
  // The caller gets the displaced object to select back later; it is not freed here.
  return nbgdi::HandleOf(old);
}

HGDIOBJ GetCurrentObject(HDC dc, UINT kind) {
  if (!nbgdi::ValidDC(dc)) return nullptr;
  switch (kind) {
    case OBJ_PEN: return nbgdi::HandleOf(dc->s.pen);
    case OBJ_BRUSH: return nbgdi::HandleOf(dc->s.brush);
    case OBJ_FONT: return nbgdi::HandleOf(dc->s.font);
    default: return nullptr;
  }
}

// With a null buffer the result is the full record size; otherwise as much as fits is copied, so a
// 4-byte buffer gets the first 4 bytes and the answer is 4.
int GetObjectA(HGDIOBJ obj, int bytes, void* out) {
  GdiObject* o = nbgdi::ObjectOf(obj);
  if (o == nullptr || bytes < 0) return 0;
  if (o->kind == ObjKind::kBitmap) {
    // A bitmap without a world reports zero dimensions. With one, rows are 4 bytes a pixel: width
    // 10 gives 40.
    BITMAP bm = {0, 0, 0, 0, 1, 32, nullptr};
    if (o->world != nullptr) {
      bm.bmWidth = o->world->portRect.right - o->world->portRect.left;
      bm.bmHeight = o->world->portRect.bottom - o->world->portRect.top;
      bm.bmWidthBytes = bm.bmWidth * 4;
    }
    if (out == nullptr) return int(sizeof(BITMAP));
    size_t n = std::min(sizeof(BITMAP), size_t(bytes));
    std::memcpy(out, &bm, n);
    return int(n);
  }
  const void* from = o->kind == ObjKind::kPen ? static_cast<const void*>(&o->pen)
                     : o->kind == ObjKind::kBrush ? static_cast<const void*>(&o->brush)
                                                  : static_cast<const void*>(&o->font);
  size_t size = o->kind == ObjKind::kPen ? sizeof(LOGPEN) : o->kind == ObjKind::kBrush ? sizeof(LOGBRUSH) : sizeof(LOGFONTA);
  if (out == nullptr) return int(size);
  size_t n = std::min(size, size_t(bytes));
  std::memcpy(out, from, n);
  return int(n);
}

BOOL DeleteObject(HGDIOBJ obj) {
  GdiObject* o = nbgdi::ObjectOf(obj);
  if (o == nullptr) return 0;
  // Tested before the in-use check, so a stock object still selected in a DC also reports success.
  if (o->stock) return 1;
  /* Deleting what a DC still draws with would leave it a dangling object. */
  if (nbgdi::ObjectInUse(o)) {
    // Retire in the bridge depends on this failure: it keeps the refused font and tries again
    // later.
    nbgdi::SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (o->kind == ObjKind::kBitmap) {
    nbgdi::DisposeBitmap(o);
    return 1;
  }
  // Must run while the record still exists, since the handle is its address and a later allocation
  // may reuse it.
  nbgdi::WmfForget(o);
  delete o;
  return 1;
}

}  // namespace win32
