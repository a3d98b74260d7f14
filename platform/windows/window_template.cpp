/*
** Reading 'WIND' resources. The Resource Manager hands the record over in
** the processor's order: the rectangle, the definition number, the visible
** and close-box flags (a word each, true when not 0), the reference constant
** and the title as a length-prefixed string. Every field is checked against
** the handle's size before it is read. The resource stays loaded: a caller
** may have patched its definition number and keep the handle.
*/
#include "platform/windows/window_template.h"

#include <cstring>

#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace nbwm {

namespace {
constexpr size_t kProcIDAt = 8;
constexpr size_t kVisibleAt = 10;
constexpr size_t kGoAwayAt = 12;
constexpr size_t kRefConAt = 14;
constexpr size_t kTitleAt = 18;

SInt16 Word(const char* p, size_t at) {
  SInt16 v;
  std::memcpy(&v, p + at, sizeof v);
  return v;
}
}  // namespace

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

}  // namespace nbwm
