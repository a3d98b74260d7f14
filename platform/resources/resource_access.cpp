/*
** Typed accessors over the Resource Manager: string lists, strings,
** cursors, patterns, pictures and colour tables. Each reads the resource
** after the layer has put it in the processor's order and checks every
** count against the handle's size; a missing list or item gives an empty
** answer, which callers that build messages rely on.
*/
#include <cstring>

#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace {

/* The handle of a resource, loaded even when automatic loading is off. */
Handle LoadedResource(ResType type, SInt16 id) {
  Handle h = GetResource(type, id);
  if (h != nullptr && *h == nullptr) LoadResource(h);
  return h != nullptr && *h != nullptr ? h : nullptr;
}

constexpr size_t kPatternSize = 8;

}  // namespace

extern "C" {

void GetIndString(Str255 theString, SInt16 strListID, SInt16 index) {
  theString[0] = 0;
  Handle h = LoadedResource('STR#', strListID);
  if (h == nullptr || index < 1) return;
  const size_t size = size_t(GetHandleSize(h));
  const auto* bytes = reinterpret_cast<const UInt8*>(*h);
  if (size < 2) return;
  UInt16 count = 0;
  std::memcpy(&count, bytes, 2);
  if (index > count) return;
  size_t at = 2;
  for (SInt16 i = 1; i < index; ++i) {
    if (at >= size) return;
    at += 1 + size_t(bytes[at]);
  }
  if (at >= size || at + 1 + bytes[at] > size) return;
  std::memcpy(theString, bytes + at, size_t(bytes[at]) + 1);
}

StringHandle GetString(SInt16 stringID) { return reinterpret_cast<StringHandle>(GetResource('STR ', stringID)); }

CursHandle GetCursor(SInt16 cursorID) {
  Handle h = LoadedResource('CURS', cursorID);
  if (h != nullptr && size_t(GetHandleSize(h)) < sizeof(Cursor)) return nullptr;
  return reinterpret_cast<CursHandle>(h);
}

void GetIndPattern(Pattern* thePattern, SInt16 patternListID, SInt16 index) {
  Handle h = LoadedResource('PAT#', patternListID);
  if (h == nullptr || thePattern == nullptr || index < 1) return;
  const size_t size = size_t(GetHandleSize(h));
  if (size < 2) return;
  UInt16 count = 0;
  std::memcpy(&count, *h, 2);
  const size_t at = 2 + size_t(index - 1) * kPatternSize;
  if (index > count || at + kPatternSize > size) return;
  std::memcpy(thePattern->pat, *h + at, kPatternSize);
}

PicHandle GetPicture(SInt16 pictureID) { return reinterpret_cast<PicHandle>(GetResource('PICT', pictureID)); }

CTabHandle GetCTable(SInt16 ctID) {
  /* The caller owns the table it gets: a copy, never the resource itself. */
  Handle h = LoadedResource('clut', ctID);
  if (h == nullptr || size_t(GetHandleSize(h)) < 8) return nullptr;
  Handle copy = h;
  if (HandToHand(&copy) != noErr) return nullptr;
  HClrRBit(copy);
  return reinterpret_cast<CTabHandle>(copy);
}

}  // extern "C"
