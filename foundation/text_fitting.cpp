/*
** Fitting texts to a width, drawing them justified, placeholders in
** message texts, and the small interface services kept beside them.
**
** A fitted text always keeps at least one character of what it started
** with, followed by the ellipsis. Placeholders are the four texts of the
** program's string list (at most 15 characters each); an empty one never
** matches, so a missing resource leaves message texts as they are instead
** of matching everywhere. Texts inserted for a placeholder are not scanned
** again, so a replacement that itself holds a placeholder cannot loop.
*/
#include <algorithm>
#include <cstring>

#include "memory_wrappers.h"
#include "pascal_strings.h"
#include "pending/alerts.h"
#include "om.h"
#include "om_plugins.h"
#include "pending/platform_bridge.h"
#include "pending/toolbox_ui.h"
#include "platform/events/events.h"
#include "platform/intl/script.h"
#include "platform/quickdraw/quickdraw.h"
#include "text_fitting.h"

namespace {

constexpr UInt8 kEllipsisLimit = 3;
constexpr SInt16 kPlaceholderStrings = 616;
constexpr SInt16 kFirstPlaceholderItem = 2;
constexpr int kPlaceholderCount = 4;
constexpr UInt8 kPlaceholderLimit = 15;
constexpr SInt16 kSorryStrings = 600;
constexpr SInt16 kSorryItem = 10;
constexpr SInt16 kSorryAlert = 600;
constexpr UInt16 kDimComponent = 0x8000;
constexpr SInt16 kDirectColourDepth = 16;
constexpr short kRightToLeft = -1;
/* Command is key code 55 (byte 6, bit 7), Option 58 (byte 7, bit 2). */
constexpr int kCommandByte = 6;
constexpr UInt8 kCommandBit = 0x80;
constexpr int kOptionByte = 7;
constexpr UInt8 kOptionBit = 0x04;
constexpr UInt32 kClassCacheFailureBits = 0x1F;
constexpr Size kFormatRecordSize = 144;
constexpr UInt8 kFormatNameLimit = 31;

Str255 gEllipsis = {3, '.', '.', '.'};
Str255 gFittedText;  /* the buffer DrawFittedText squeezes in */

struct FormatPopupState {
  Handle records = nullptr;
  SInt16 choice = 0;
};
FormatPopupState gFormatPopup;

}  // namespace

extern "C" {

void SetEllipsisText(ConstStr255Param ellipsis) {
  const UInt8 n = ellipsis == nullptr ? 0 : std::min<UInt8>(ellipsis[0], kEllipsisLimit);
  gEllipsis[0] = n;
  if (n > 0) std::memcpy(gEllipsis + 1, ellipsis + 1, n);
}

SInt16 SqueezeText(const void* text, UInt32 length, SInt16 width, SInt16* outWidth) {
  const auto* bytes = static_cast<const UInt8*>(text);
  const SInt16 n16 = SInt16(std::min<UInt32>(length, 32767));
  SInt32 w = TextWidth(text, 0, n16);
  SInt32 count = n16;
  if (w > width) {
    const SInt32 e = StringWidth(gEllipsis);
    while (w > width - e && count >= 2) {
      --count;
      w -= CharWidth(bytes[count]);
    }
  }
  if (outWidth != nullptr) *outWidth = SInt16(w);
  return SInt16(count);
}

SInt16 SqueezeString(StringPtr s, SInt16 width) {
  const SInt16 w = StringWidth(s);
  if (w <= width) return w;
  const SInt16 e = StringWidth(gEllipsis);
  while (s[0] > 1 && StringWidth(s) > width - e) --s[0];
  MyConCat(s, gEllipsis);
  return s[0];
}

SInt16 OnScreenJustification(SInt16 justification) {
  if (GetSysDirection() == kRightToLeft) {
    if (justification == kJustLeft) return kJustRight;
    if (justification == kJustRight) return kJustLeft;
  }
  return justification;
}

void DrawJustifiedString(ConstStr255Param s, const Rect* r, SInt16 justification) {
  SInt16 h = r->left;
  switch (OnScreenJustification(justification)) {
    case kJustRight:
      h = SInt16(r->right - StringWidth(s));
      break;
    case kJustCenter:
      h = SInt16(r->left + ((r->right - r->left - StringWidth(s)) >> 1));
      break;
    default:
      break;
  }
  FontInfo info;
  GetFontInfo(&info);
  MoveTo(h, SInt16(r->bottom - info.descent - 1));
  DrawString(s);
}

void DrawFittedText(ConstStr255Param s, const Rect* r, SInt16 justification) {
  if (s != gFittedText) std::memcpy(gFittedText, s, size_t(s[0]) + 1);
  SqueezeString(gFittedText, SInt16(r->right - r->left));
  DrawJustifiedString(gFittedText, r, justification);
}

void DrawFittedTextDimmed(ConstStr255Param s, const Rect* r, SInt16 justification) {
  if (MainScreenDepth() >= kDirectColourDepth) {
    RGBColor saved;
    GetForeColor(&saved);
    const RGBColor gray = {kDimComponent, kDimComponent, kDimComponent};
    RGBForeColor(&gray);
    DrawFittedText(s, r, justification);
    RGBForeColor(&saved);
    return;
  }
  DrawFittedText(s, r, justification);
  PenState pen;
  GetPenState(&pen);
  PenPat(&qd.gray);
  PenMode(patBic);
  PaintRect(r);
  SetPenState(&pen);
}

void ParamTextInPlace(StringPtr s, ConstStr255Param r1, ConstStr255Param r2, ConstStr255Param r3,
                      ConstStr255Param r4) {
  Str255 placeholders[kPlaceholderCount];
  for (int k = 0; k < kPlaceholderCount; ++k) {
    GetIndString(placeholders[k], kPlaceholderStrings, SInt16(kFirstPlaceholderItem + k));
    placeholders[k][0] = std::min<UInt8>(placeholders[k][0], kPlaceholderLimit);
  }
  Str255 original;
  std::memcpy(original, s, size_t(s[0]) + 1);
  ConstStr255Param replacements[kPlaceholderCount] = {r1, r2, r3, r4};
  for (auto& r : replacements) {
    if (r == s) r = original;
  }
  CharByteTable twoByte;
  ParseTable(twoByte);

  int position = 1;
  while (position <= s[0]) {
    bool replaced = false;
    for (int k = 0; k < kPlaceholderCount && !replaced; ++k) {
      const UInt8 n = placeholders[k][0];
      if (n == 0 || s[0] - position + 1 < n || std::memcmp(s + position, placeholders[k] + 1, n) != 0) continue;
      pstrdelete(s, position, n);
      const UInt8 before = s[0];
      if (replacements[k] != nullptr) pstrinsert(replacements[k], s, position);
      position += s[0] - before;
      replaced = true;
    }
    if (!replaced) position += twoByte[s[position]] != 0 ? 2 : 1;
  }
}

void GetMenuIDItemText(SInt16 menuID, SInt16 item, StringPtr destination) {
  destination[0] = 0;
  MenuHandle menu = GetMenu(menuID);
  if (menu == nullptr) return;
  GetMenuItemText(menu, item, destination);
}

Boolean IsCommandKeyDown(void) {
  KeyMap keys;
  GetKeys(keys);
  return (keys[kCommandByte] & kCommandBit) != 0;
}

Boolean IsOptionKeyDown(void) {
  KeyMap keys;
  GetKeys(keys);
  return (keys[kOptionByte] & kOptionBit) != 0;
}

SInt16 SorryGuy(void) {
  Str255 message;
  GetIndString(message, kSorryStrings, kSorryItem);
  const Str255 empty = {0};
  ParamText(message, empty, empty, empty);
  return WLStopAlert(kSorryAlert, 0);
}

Boolean ClassCacheFailed(void) { return (ProgramCacheState & kClassCacheFailureBits) != 0; }

void FillFormatPopupMenu(SInt32 count, Handle records, SInt16 choice) {
  MenuHandle menu = GetFormatPopupMenu();
  DeleteMenuItemsAfter(menu, 0);
  const Size available = records == nullptr || *records == nullptr ? 0 : GetHandleSize(records);
  /* Only whole records inside the handle are read. */
  const SInt32 usable = SInt32(std::min<Size>(count < 0 ? 0 : count, available / kFormatRecordSize));
  for (SInt32 i = 0; i < usable; ++i) {
    const auto* record = reinterpret_cast<const UInt8*>(*records) + i * kFormatRecordSize;
    Str255 name;
    name[0] = std::min<UInt8>(record[0], kFormatNameLimit);
    std::memcpy(name + 1, record + 1, name[0]);
    FudgeMenuItem(name);
    const Str255 placeholder = {1, ' '};
    AppendMenu(menu, placeholder);
    SetMenuItemText(menu, CountMItems(menu), name);
  }
  gFormatPopup.records = records;
  gFormatPopup.choice = choice;
}

}  // extern "C"
