/*
** Fuzz target for the input script a run without a screen reads: the input
** is the whole script. The script is refused with the number of a line it
** holds, or each item it gives belongs to a line of the script, stays in
** the screen's coordinates and carries what its kind needs.
*/
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/headless_script.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool InScreen(Point p) { return p.h >= 0 && p.v >= 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t lines = 1;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  std::vector<nbshell::ScriptItem> items;
  int badLine = 0;
  if (!nbshell::ParseHeadlessScript(text, &items, &badLine)) {
    Check(badLine >= 1 && size_t(badLine) <= lines);
    return 0;
  }
  int previous = 0;
  for (const nbshell::ScriptItem& item : items) {
    Check(item.line > previous && size_t(item.line) <= lines);
    previous = item.line;
    switch (item.kind) {
      case nbshell::ScriptItem::kType: Check(!item.text.empty()); break;
      case nbshell::ScriptItem::kClick: Check(InScreen(item.where)); break;
      case nbshell::ScriptItem::kDrag: Check(InScreen(item.where) && InScreen(item.to)); break;
      case nbshell::ScriptItem::kMenu:
        Check(item.names.size() >= 2);
        for (const std::string& name : item.names) Check(!name.empty());
        break;
      case nbshell::ScriptItem::kButton:
      case nbshell::ScriptItem::kDumpMenu: Check(item.names.size() == 1 && !item.names[0].empty()); break;
      case nbshell::ScriptItem::kFile:
      case nbshell::ScriptItem::kSnapshot: Check(!item.text.empty() && item.text[0] == '/'); break;
      default: break;
    }
  }
  return 0;
}
