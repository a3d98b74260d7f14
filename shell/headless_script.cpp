/*
** Input for a run without a screen: a text file of one input item per line,
** handed to the headless display before the program starts, and the end of
** input taken as the end of the session (the Quit command with its save
** questions), so a run without a screen always comes to an orderly end.
**
** Lines: "key C [cmd] [shift] [alt]" types the character C (a letter,
** digit or '.'), "click H V" clicks at a screen point, "pause N" lets N
** ticks pass; '#' starts a comment. A line that is none of these is
** refused with its number and nothing of the script is used.
*/
#include "shell/headless_script.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

#include "shell/shell_internal.h"

namespace nbshell {
namespace {

/* The classic key codes of a US keyboard. */
struct KeyCode {
  char character;
  UInt8 code;
};
constexpr KeyCode kKeyCodes[] = {
    {'a', 0x00}, {'s', 0x01}, {'d', 0x02}, {'f', 0x03}, {'h', 0x04}, {'g', 0x05}, {'z', 0x06}, {'x', 0x07},
    {'c', 0x08}, {'v', 0x09}, {'b', 0x0B}, {'q', 0x0C}, {'w', 0x0D}, {'e', 0x0E}, {'r', 0x0F}, {'y', 0x10},
    {'t', 0x11}, {'1', 0x12}, {'2', 0x13}, {'3', 0x14}, {'4', 0x15}, {'6', 0x16}, {'5', 0x17}, {'9', 0x19},
    {'7', 0x1A}, {'8', 0x1C}, {'0', 0x1D}, {'o', 0x1F}, {'u', 0x20}, {'i', 0x22}, {'p', 0x23}, {'l', 0x25},
    {'j', 0x26}, {'k', 0x28}, {'.', 0x2F}, {'n', 0x2D}, {'m', 0x2E},
};
constexpr int kMaxScriptLines = 10000;
constexpr long kMaxCoordinate = 32767;
constexpr long kMaxPause = 60 * 60 * 60;

nbdisplay::HeadlessDisplay* gDisplay = nullptr;

bool KeyCodeOf(char c, UInt8* code) {
  for (const KeyCode& k : kKeyCodes)
    if (k.character == std::tolower(static_cast<unsigned char>(c))) {
      *code = k.code;
      return true;
    }
  return false;
}

bool ReadNumber(std::istringstream& in, long low, long high, long* out) {
  long value = 0;
  if (!(in >> value) || value < low || value > high) return false;
  *out = value;
  return true;
}

bool InputEnded() { return gDisplay != nullptr && gDisplay->PendingInput() == 0; }

}  // namespace

bool ParseHeadlessScript(const std::string& text, std::vector<ScriptItem>* items, int* badLine) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  items->clear();
  while (std::getline(lines, line)) {
    ++number;
    if (number > kMaxScriptLines) {
      *badLine = number;
      return false;
    }
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) continue;
    ScriptItem item;
    bool ok = false;
    if (word == "key") {
      std::string key;
      ok = static_cast<bool>(in >> key) && key.size() == 1 && KeyCodeOf(key[0], &item.keyCode);
      item.kind = ScriptItem::kKey;
      item.character = UInt8(key.empty() ? 0 : key[0]);
      std::string modifier;
      while (ok && in >> modifier) {
        if (modifier == "cmd") item.modifiers |= nbdisplay::kHostCtrl;
        else if (modifier == "shift") item.modifiers |= nbdisplay::kHostShift;
        else if (modifier == "alt") item.modifiers |= nbdisplay::kHostAlt;
        else ok = false;
      }
    } else if (word == "click") {
      long h = 0;
      long v = 0;
      ok = ReadNumber(in, 0, kMaxCoordinate, &h) && ReadNumber(in, 0, kMaxCoordinate, &v);
      item.kind = ScriptItem::kClick;
      item.where = Point{SInt16(v), SInt16(h)};
    } else if (word == "pause") {
      long ticks = 0;
      ok = ReadNumber(in, 0, kMaxPause, &ticks);
      item.kind = ScriptItem::kPause;
      item.ticks = UInt32(ticks);
    }
    std::string rest;
    if (!ok || (item.kind != ScriptItem::kKey && in >> rest)) {
      *badLine = number;
      return false;
    }
    items->push_back(item);
  }
  return true;
}

void PostHeadlessScript(nbdisplay::HeadlessDisplay* display, const std::vector<ScriptItem>& items) {
  for (const ScriptItem& item : items) {
    switch (item.kind) {
      case ScriptItem::kKey: display->Type(item.keyCode, item.character, item.modifiers); break;
      case ScriptItem::kClick: display->Click(item.where); break;
      case ScriptItem::kPause: display->Pause(item.ticks); break;
    }
  }
}

void EndSessionWhenInputEnds(nbdisplay::HeadlessDisplay* display) {
  gDisplay = display;
  SetInputEndedProbe(display != nullptr ? InputEnded : nullptr);
}

}  // namespace nbshell
