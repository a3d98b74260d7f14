/*
** Input for a run without a screen (see headless_script.cpp).
*/
#ifndef NB_SHELL_HEADLESS_SCRIPT_H
#define NB_SHELL_HEADLESS_SCRIPT_H

#include <string>
#include <vector>

#include "platform/display/headless.h"

namespace nbshell {

struct ScriptItem {
  enum Kind { kKey, kClick, kPause } kind = kKey;
  UInt8 keyCode = 0;
  UInt8 character = 0;
  UInt16 modifiers = 0;
  Point where = {0, 0};
  UInt32 ticks = 0;
};

/* False, with the number of the first bad line, when a line is no item. */
bool ParseHeadlessScript(const std::string& text, std::vector<ScriptItem>* items, int* badLine);
void PostHeadlessScript(nbdisplay::HeadlessDisplay* display, const std::vector<ScriptItem>& items);
/* From now on, an idle moment with no input left ends the session. */
void EndSessionWhenInputEnds(nbdisplay::HeadlessDisplay* display);

}  // namespace nbshell

#endif
