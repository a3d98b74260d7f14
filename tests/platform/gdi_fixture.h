/*
** What the GDI tests share: a small scene of pens, hatched brushes, shapes
** and lines drawn the same way into any DC, and the bits of a metafile.
*/
#ifndef NB_TESTS_PLATFORM_GDI_FIXTURE_H
#define NB_TESTS_PLATFORM_GDI_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/gdi.h"

namespace nbtest {

/* Fits a 48 x 48 port; selects its objects back and deletes them. */
inline void DrawGdiScene(win32::HDC dc, int hatchStyle) {
  using namespace win32;
  HPEN pen = CreatePen(PS_INSIDEFRAME, 2, RGB(0, 0, 255));
  HBRUSH hatch = CreateHatchBrush(hatchStyle, RGB(255, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, hatch);
  Ellipse(dc, 2, 2, 30, 20);
  Pie(dc, 10, 10, 40, 40, 25, 40, 25, 10);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  POINT tri[] = {{35, 2}, {46, 20}, {30, 20}};
  win32::Polygon(dc, tri, 3);
  MoveToEx(dc, 0, 47, nullptr);
  LineTo(dc, 47, 30);
  RoundRect(dc, 2, 30, 20, 46, 6, 6);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(hatch);
}

inline std::vector<uint8_t> WmfBitsOf(win32::HMETAFILE mf) {
  std::vector<uint8_t> bits(win32::GetMetaFileBitsEx(mf, 0, nullptr));
  EXPECT_EQ(win32::GetMetaFileBitsEx(mf, win32::UINT(bits.size()), bits.data()), bits.size());
  return bits;
}

}  // namespace nbtest

#endif
