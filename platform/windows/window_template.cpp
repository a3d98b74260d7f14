/*
** Windows made from 'WIND' resources. The Resource Manager hands the record
** over in the processor's order: the rectangle, the definition number, the
** visible and close-box flags (a word each, true when not 0), the reference
** constant and the title as a length-prefixed string. Every field is checked
** against the handle's size before it is read. The resource stays loaded: a
** caller may have patched its definition number and keep the handle.
*/
#include <cstring>

#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/windows/windows.h"

namespace {

constexpr size_t kProcIDAt = 8;
constexpr size_t kVisibleAt = 10;
constexpr size_t kGoAwayAt = 12;
constexpr size_t kRefConAt = 14;
constexpr size_t kTitleAt = 18;

struct WindowTemplate {
  Rect bounds;
  SInt16 procID;
  Boolean visible;
  Boolean goAwayFlag;
  SInt32 refCon;
  Str255 title;
};

SInt16 Word(const char* p, size_t at) {
  SInt16 v;
  std::memcpy(&v, p + at, sizeof v);
  return v;
}

/* False when the resource is missing or shorter than its fields say. */
bool LoadWindowTemplate(SInt16 windowID, WindowTemplate* out) {
  Handle h = GetResource('WIND', windowID);
  if (h == nullptr || *h == nullptr) return false;
  size_t size = size_t(GetHandleSize(h));
  if (size <= kTitleAt) return false;
  const char* p = *h;
  size_t titleLength = UInt8(p[kTitleAt]);
  if (kTitleAt + 1 + titleLength > size) return false;
  out->bounds = Rect{Word(p, 0), Word(p, 2), Word(p, 4), Word(p, 6)};
  out->procID = Word(p, kProcIDAt);
  out->visible = Word(p, kVisibleAt) != 0;
  out->goAwayFlag = Word(p, kGoAwayAt) != 0;
  std::memcpy(&out->refCon, p + kRefConAt, sizeof out->refCon);
  std::memcpy(out->title, p + kTitleAt, titleLength + 1);
  return true;
}

}  // namespace

extern "C" {

WindowPtr GetNewWindow(SInt16 windowID, void* wStorage, WindowPtr behind) {
  WindowTemplate t;
  if (!LoadWindowTemplate(windowID, &t)) return nullptr;
  return NewWindow(wStorage, &t.bounds, t.title, t.visible, t.procID, behind, t.goAwayFlag,
                   t.refCon);
}

WindowPtr GetNewCWindow(SInt16 windowID, void* wStorage, WindowPtr behind) {
  WindowTemplate t;
  if (!LoadWindowTemplate(windowID, &t)) return nullptr;
  return NewCWindow(wStorage, &t.bounds, t.title, t.visible, t.procID, behind, t.goAwayFlag,
                    t.refCon);
}

}  // extern "C"
