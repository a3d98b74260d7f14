/*
** Fuzz target for the styled text block reader: the input is a block as a
** document or undo stream holds it. Whatever the bytes, the block is either
** refused or loaded into a styled TextEdit record, measured, appended to
** and saved again without reading or writing outside any handle.
*/
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_port.h"
#include "platform/memory/memory.h"
#include "platform/textedit/textedit.h"
#include "view_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetPort(nbfuzz::SmallPort());
  static bool ready = [] {
    TEInit();
    return true;
  }();
  (void)ready;
  if (size > 70000) return 0;
  Handle block = NewHandle(Size(size));
  if (block == nullptr) return 0;
  if (size > 0) std::memcpy(*block, data, size);
  TextBlockLayout layout{};
  const bool whole = TextBlockCheck(block, &layout) == noErr;
  const Rect r = {0, 0, 60, 60};
  TEHandle te = TEStyleNew(&r, &r);
  if (TextBlockToTE(te, block) == noErr && !whole) __builtin_trap();
  if (whole) {
    (void)TextBlockLineWidth(block, 0);
    (void)TextBlockEquals(block, layout.length, data);
    Handle copy = TextBlockFromText("ab\rc", 4, 3, 12, 0, nullptr, 0);
    if (copy != nullptr) {
      (void)TextBlockAppend(copy, block);
      if (TextBlockCheck(copy, nullptr) != noErr) __builtin_trap();
      DisposeHandle(copy);
    }
    Handle saved = NewHandle(0);
    if (saved != nullptr && TextBlockFromTE(te, saved) == noErr && TextBlockCheck(saved, nullptr) != noErr)
      __builtin_trap();
    if (saved != nullptr) DisposeHandle(saved);
  }
  TEDispose(te);
  DisposeHandle(block);
  return 0;
}
