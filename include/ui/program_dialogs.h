/*
** The program's own dialogs that other subsystems open: the Preferences
** dialog of the classes' settings panels and the application's settings,
** the option dialogs of text import and export, and the naming of a new
** compact with its level sets. Each runs modally and answers a status:
** 0 when the user confirmed, 5 when the user cancelled, or the status of
** a dialog that could not be built.
*/
#ifndef NB_INCLUDE_PROGRAM_DIALOGS_H
#define NB_INCLUDE_PROGRAM_DIALOGS_H

#include "om.h"
#include "text_transfer.h"

extern "C" {

/* The list of the classes' settings panels ('DCmd' 601): 0 once closed,
   or the status of a dialog that could not be built. */
OSErr PreferencesDialog(void);
/* The application's settings ('DCmd' 600); on OK they are put in force
   and written to the preferences file. */
OSErr RunApplicationPreferencesDialog(void);

/* 'DCmd' 1012 and 1013 over `options`, which take the choices on OK. */
OSErr RunTextImportOptionsDialog(TextImportOptions* options);
OSErr RunTextExportOptionsDialog(TextExportOptions* options);

/* The name and level sets of a new compact of `count` variables of
   `document`: on 0, the name, the number of new depths and a new handle
   of one category variable per depth (the caller's). 700 to 704 (after a
   stop alert) when the variables cannot make one compact. */
OSErr RunLevelOrderDialog(UInt32 document, SInt32 count, Handle variables, StringPtr name, SInt16* depths,
                          Handle* categories);

/* The settings panels of the Hints window ('DCmd' 1600) and of the data
   sheets ('DCmd' -5) over the record they are handed, which takes the
   choices on OK (dialog_hooks.h). */
struct HintSettings;
struct DataSetSettings;
OSErr RunHintSettingsDialog(struct HintSettings* settings);
OSErr RunDataSetSettingsDialog(struct DataSetSettings* settings);
}

#endif
