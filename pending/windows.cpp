/*
** Stand-ins for the window class, until that work is built: its class
** dispatcher, which inherits everything (pending_classes.h), and the window
** list that object paths are resolved against, kept front to back as tests
** add windows.
*/
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pending/windows.h"

namespace nbpending {

struct PendingWindow {
  std::string title;
  ObjectID object;
  bool visible;
  bool floating;
  Rect frame;
};

namespace {
std::vector<std::unique_ptr<PendingWindow>> gWindows;

size_t IndexOf(PendingWindow* w) {
  for (size_t i = 0; i < gWindows.size(); ++i) {
    if (gWindows[i].get() == w) return i;
  }
  return gWindows.size();
}
}  // namespace

PendingWindow* FirstWindow() { return gWindows.empty() ? nullptr : gWindows.front().get(); }

PendingWindow* NextWindow(PendingWindow* window) {
  size_t i = IndexOf(window);
  return i + 1 < gWindows.size() ? gWindows[i + 1].get() : nullptr;
}

bool IsWindowVisible(PendingWindow* window) { return window != nullptr && window->visible; }

void GetWindowTitle(PendingWindow* window, Str255 title) {
  size_t n = window == nullptr ? 0 : std::min<size_t>(window->title.size(), 255);
  title[0] = static_cast<unsigned char>(n);
  if (n > 0) std::memcpy(title + 1, window->title.data(), n);
}

ObjectID GetWindowObjectID(PendingWindow* window) { return window == nullptr ? 0 : window->object; }

Rect GetWindowGlobalFrame(PendingWindow* window) { return window == nullptr ? Rect{} : window->frame; }

PendingWindow* WLFirstVisibleFloatingWindow() {
  for (auto& w : gWindows) {
    if (w->visible && w->floating) return w.get();
  }
  return nullptr;
}

PendingWindow* WLFrontNonFloatingWindow() {
  for (auto& w : gWindows) {
    if (w->visible && !w->floating) return w.get();
  }
  return nullptr;
}

PendingWindow* AddWindow(const char* title, ObjectID object, bool visible, bool floating, Rect frame) {
  gWindows.push_back(std::make_unique<PendingWindow>(PendingWindow{title, object, visible, floating, frame}));
  return gWindows.back().get();
}

void RemoveAllWindows() { gWindows.clear(); }

}  // namespace nbpending
