/*
** The floating variables browser as the input scripts read it
** (script_probes.h): the object it lists, its source pop-up's items and
** the texts of its lines.
*/
#include "browser_internal.h"
#include "browsers.h"
#include "om.h"
#include "platform/resources/resource_manager.h"
#include "script_probes.h"
#include "window_class.h"

namespace {

// A Pascal string keeps its length in byte 0, so a length of 3 takes the three characters from s +
// 1 on.
std::string Text(ConstStr255Param s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// Answers false and leaves out untouched unless the window belongs to the variables browser and
// that browser has its record.
bool VariablesBrowser(WindowPtr window, ScriptBrowser* out) {
  const ObjectID browser = VariableBrowser();
  ObjectID windowObject = 0;
  if (browser == 0 || GrazerGetWindow(browser, &windowObject) != kOMDone || windowObject == 0) return false;
  if (GetWindowPtrFromId(windowObject) != window) return false;
  nbbrowse::GrazerRecord* g = nbbrowse::GrazerOf(browser);
  if (g == nullptr) return false;
  Str255 name = {0};
  if (g->listed != 0 && OMValidObjectID(g->listed)) OMGetNameString(g->listed, name);
  out->listed = Text(name);
  if (g->sourcePopUp != 0) {
    for (ObjectID c : g->candidates) {
      // A candidate that is no longer valid still adds an empty text, so positions in sources keep
      // matching those in candidates.
      Str255 candidate = {0};
      if (OMValidObjectID(c)) OMGetNameString(c, candidate);
      out->sources.push_back(Text(candidate));
    }
    GetIndString(name, nbbrowse::kBrowserStrings, nbbrowse::kOpenAnotherItem);
    out->sources.push_back(Text(name));
  }
  for (size_t i = 0; i < g->items.size(); ++i) {
    Str255 line = {0};
    // ItemText counts items from 1, the vector from 0.
    nbbrowse::ItemText(g, UInt32(i + 1), line);
    out->lines.push_back(Text(line));
  }
  return true;
}

struct Installer {
  // Constructing the static object registers the probe during static initialization.
  Installer() { SetScriptBrowserProbe(VariablesBrowser); }
} gInstaller;

}  // namespace
