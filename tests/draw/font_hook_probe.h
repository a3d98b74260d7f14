// The font dialog hook's probe (font_hook_probe.cpp).
#ifndef NB_TESTS_DRAW_FONT_HOOK_PROBE_H
#define NB_TESTS_DRAW_FONT_HOOK_PROBE_H

#include <cstdint>
#include <vector>

#include "platform/win32/win32_types.h"

namespace fontprobe {

struct ItemState {
  int id;
  bool shown;
  bool enabled;
};

/* The items as the hook left them at the dialog's initialisation. */
extern std::vector<ItemState> gItems;
extern int gInitMessages;

uintptr_t ProbeHook(win32::HWND dialog, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);

}  // namespace fontprobe

#endif
