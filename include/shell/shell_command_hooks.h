/*
** What the menu commands and the event loop need of the windows above the
** shell beyond the tool windows: the floating browsers told which window
** now leads, the list dialog of Data > Edit List, and the question which
** data set a Data menu command is for. The layers above install them as
** the library loads. Also the application clipboard's messages for the
** text of a TextEdit record, which dialogs send it.
*/
#ifndef NB_INCLUDE_SHELL_COMMAND_HOOKS_H
#define NB_INCLUDE_SHELL_COMMAND_HOOKS_H

#include "om.h"
#include "platform/textedit/textedit.h"

struct ShellCommandHooks {
  /* Tells every floating browser which window's object now leads (0: none). */
  OMStatus (*configureFloatingBrowsers)(ObjectID object);
  /* Data menu item 13: the list dialog of a window's object. */
  OMStatus (*editList)(ObjectID object);
  /* Which of the data sets (front-most first) a Data menu command is for;
     0 when the user cancels. */
  ObjectID (*chooseDataSet)(UInt32 count, const ObjectID* dataSets);
};

/* 751 to the clipboard: the selection of a TextEdit record becomes its
   content, as plain text. */
struct ClipboardSelectionMessage {
  OMMessage header;
  TEHandle record;
};
/* 752 and 757 from the clipboard (the clipboard keeps the handles); 753
   gives it text. 752 answers 3 unless it holds text. */
struct ClipboardTextMessage {
  OMMessage header;
  Handle text;
  SInt32 length;
  Handle style;
};
enum : SInt32 { kClipboardStoreSelection = 751, kClipboardTextQuery = 752 };

extern "C" {
/* The record is copied; nullptr removes what was installed. */
void InstallShellCommandHooks(const ShellCommandHooks* hooks);
}

namespace nbshell {
/* The floating browsers follow the object of the window now in front. */
void ConfigureFloatingBrowsersFor(ObjectID object);
}  // namespace nbshell

#endif
