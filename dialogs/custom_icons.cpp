/*
** Small icons from the Toolbox icon resources: the numbered 16 x 16 one-bit
** icons of a 'SICN' list, and the icon families 'ics#', 'ics4' and 'ics8',
** chosen by how many colours the screen under the icon shows. Every reader
** checks the resource's size before it takes an icon's bytes from it.
*/
#include <cstring>

#include "draw_helpers.h"

#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/gestalt.h"

namespace {

constexpr SInt16 kIconSide = 16;
constexpr Size kOneBitIconBytes = 32;  /* 16 rows of 2 bytes */
constexpr SInt16 kTransparentMode = 36;
constexpr SInt32 kFourColors = 4, kSixteenColors = 16;
constexpr SInt16 kAppearanceIcons = 153;
constexpr SInt32 kColorQuickDrawVersion = 0x100;
constexpr UInt16 kMidGrey = 0x8000;

Rect CenteredSquare(const Rect& r) {
  const SInt16 left = SInt16((r.left + r.right - kIconSide) / 2);
  const SInt16 top = SInt16((r.top + r.bottom - kIconSide) / 2);
  return Rect{top, left, SInt16(top + kIconSide), SInt16(left + kIconSide)};
}

GrafPtr Port() {
  GrafPtr port = nullptr;
  GetPort(&port);
  return port;
}

/* Draws `bytes` (16 rows of `rowBytes`) of the given depth into `dst`. */
void CopyIcon(const void* bytes, SInt16 depth, const Rect& dst, SInt16 mode) {
  GrafPtr port = Port();
  if (port == nullptr) return;
  const Rect bounds = {0, 0, kIconSide, kIconSide};
  if (depth == 1) {
    BitMap bits{const_cast<Ptr>(static_cast<const char*>(bytes)), 2, bounds};
    CopyBits(&bits, &port->portBits, &bounds, &dst, mode, nullptr);
    return;
  }
  /* The system colour tables of the two depths are fetched once and kept
     for the program's life. */
  static CTabHandle tables[2] = {nullptr, nullptr};
  CTabHandle& table = tables[depth == 8 ? 1 : 0];
  if (table == nullptr) table = GetCTable(depth);
  if (table == nullptr) return;
  PixMap map{};
  map.baseAddr = const_cast<Ptr>(static_cast<const char*>(bytes));
  map.rowBytes = SInt16(kPixMapFlag | (kIconSide * depth / 8));
  map.bounds = bounds;
  map.hRes = map.vRes = Fixed(72) << 16;
  map.pixelSize = depth;
  map.cmpCount = 1;
  map.cmpSize = depth;
  map.pmTable = table;
  CopyBits(reinterpret_cast<const BitMap*>(&map), &port->portBits, &bounds, &dst, mode, nullptr);
}

}  // namespace

extern "C" {

void PlotNSICN(SInt16 sicnID, SInt16 index, const Rect* rect, Boolean frame, SInt16 mode) {
  Handle list = GetResource('SICN', sicnID);
  if (list == nullptr || *list == nullptr) return;
  const Size count = GetHandleSize(list) / kOneBitIconBytes;
  if (index < 1 || index > count) {
    EraseRect(rect);
  } else {
    /* A 'SICN' row is a word, which the program's resource byte order
       turns into processor order as the list is read; a bitmap row is its
       bytes from the left. */
    UInt8 rows[kOneBitIconBytes];
    const UInt8* words = reinterpret_cast<const UInt8*>(*list) + (index - 1) * kOneBitIconBytes;
    for (SInt16 row = 0; row < kIconSide; ++row) {
      UInt16 word = 0;
      std::memcpy(&word, words + 2 * row, sizeof word);
      rows[2 * row] = UInt8(word >> 8);
      rows[2 * row + 1] = UInt8(word & 0xFF);
    }
    CopyIcon(rows, 1, CenteredSquare(*rect), mode);
  }
  if ((HGetState(list) & (1 << kHandleLockedBit)) == 0) ReleaseResource(list);
  if (frame) FrameRect(rect);
}

void DrawAppearanceIcon(const Rect* rect, SInt16 icon, Boolean plain) {
  SInt32 version = 0;
  const bool color = Gestalt(gestaltQuickdrawVersion, &version) == noErr && version >= kColorQuickDrawVersion;
  RGBColor saved{};
  if (color) {
    GetForeColor(&saved);
    if (!plain) {
      const RGBColor grey = {kMidGrey, kMidGrey, kMidGrey};
      RGBForeColor(&grey);
    }
  }
  PlotNSICN(kAppearanceIcons, icon, rect, kFalse, srcCopy);
  if (color) RGBForeColor(&saved);
}

void DrawSmallIcon(SInt16 familyID, const Rect* rect) {
  GrafPtr port = Port();
  if (port == nullptr) return;
  const Rect square = CenteredSquare(*rect);
  Rect visible;
  if (port->visRgn == nullptr || !SectRect(&square, &(**port->visRgn).rgnBBox, &visible)) return;
  const SInt32 colors = IsColorPort(port) ? GetGDeviceColorCount(&square) : 2;
  struct Choice { ResType type; SInt16 depth; };
  const Choice choice = colors < kFourColors       ? Choice{'ics#', 1}
                        : colors > kSixteenColors ? Choice{'ics8', 8}
                                                  : Choice{'ics4', 4};
  Handle icon = GetResource(choice.type, familyID);
  const Size needed = kIconSide * kIconSide * choice.depth / 8;
  if (icon == nullptr || *icon == nullptr || GetHandleSize(icon) < needed) {
    EraseRect(rect);
    return;
  }
  RGBColor saved[2];
  SaveColors(saved);
  const RGBColor black = {0, 0, 0}, white = {0xFFFF, 0xFFFF, 0xFFFF};
  RGBForeColor(&black);
  RGBBackColor(&white);
  HLock(icon);
  CopyIcon(*icon, choice.depth, square, choice.depth == 1 ? SInt16(srcOr) : kTransparentMode);
  HUnlock(icon);
  RestoreColors(saved);
}

void DrawSmallIconButton(SInt16 iconID, const Rect* rect) {
  PortState state;
  SavePortState(&state);
  Rect inner = *rect;
  InsetRect(&inner, 1, 1);
  RGBBackColor(&sysShadowRGB);
  EraseRect(&inner);
  Handle icon = GetResource('ics#', iconID);
  if (icon != nullptr && *icon != nullptr && GetHandleSize(icon) >= kOneBitIconBytes) {
    const RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&white);
    HLock(icon);
    CopyIcon(*icon, 1, CenteredSquare(*rect), srcCopy);
    HUnlock(icon);
  }
  DrawRaisedBevel(&inner);
  const RGBColor black = {0, 0, 0};
  RGBForeColor(&black);
  PenNormal();
  FrameRect(rect);
  RestorePortState(&state);
}

}  // extern "C"
