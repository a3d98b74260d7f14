/*
** What the input scripts of a run without a screen (the shell's) read from
** windows that layers above the shell own: the buttons of the program's own
** dialogs, the cells a data set window shows and the text a view window
** holds. Each layer installs its
** probe as the library loads; without one, such windows show a script
** nothing. Texts are Mac Roman, as the windows hold them.
*/
#ifndef NB_INCLUDE_SCRIPT_PROBES_H
#define NB_INCLUDE_SCRIPT_PROBES_H

#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/windows/windows.h"

/* A push button, check box or radio button: its rectangle is in the
   window's local coordinates. */
struct ScriptButton {
  std::string title;
  Rect rect = {0, 0, 0, 0};
  bool enabled = false;
};

/* One row of a data set window's main pane: a cell without a value has an
   empty text. */
struct ScriptSheetRow {
  SInt32 number = 0;
  bool excluded = false; /* the criteria leave the row out */
  bool hasValue = false; /* at least one cell has a value */
  std::vector<std::string> cells;
};

struct ScriptSheet {
  std::vector<std::string> columns; /* the names of the columns shown */
  std::vector<std::string> types;   /* their data types, as the Type row shows them */
  std::vector<ScriptSheetRow> rows;  /* the rows shown, in order */
};

/* A variables browser: the object it lists, the items of its source
   pop-up (the last opens another document) and its lines' texts. */
struct ScriptBrowser {
  std::string listed;
  std::vector<std::string> sources;
  std::vector<std::string> lines;
};

/* Each answers false when the window is not of its kind. */
typedef bool (*ScriptButtonsProbe)(WindowPtr window, std::vector<ScriptButton>* buttons);
typedef bool (*ScriptSheetProbe)(WindowPtr window, ScriptSheet* sheet);
/* The view's items as text in reading order, lines ended by CR LF. */
typedef bool (*ScriptViewProbe)(WindowPtr window, std::string* text);
typedef bool (*ScriptBrowserProbe)(WindowPtr window, ScriptBrowser* browser);
/* The view's page drawn afresh from its top-left corner, width x height
   pixels, written as a PNG file at `path` with the list of what was drawn
   beside it (`path` with ".runs" for ".png"); false when the window is no
   view, with `written` false when a file could not be written. */
typedef bool (*ScriptViewPictureProbe)(WindowPtr window, SInt16 width, SInt16 height, const std::string& path,
                                       bool* written);
void SetScriptButtonsProbe(ScriptButtonsProbe probe);
void SetScriptBrowserProbe(ScriptBrowserProbe probe);
void SetScriptSheetProbe(ScriptSheetProbe probe);
void SetScriptViewProbe(ScriptViewProbe probe);
void SetScriptViewPictureProbe(ScriptViewPictureProbe probe);

#endif
