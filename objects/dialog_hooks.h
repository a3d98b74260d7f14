/*
** The dialogs that lower layers run, as a hook record the program's dialogs
** install field by field while the library loads (ui/own_dialogs.cpp,
** ui/dialog_panels.cpp, dialogs/custom_buttons.cpp), so that the object manager (the substitution and open-into
** dialogs of linked documents), the data layer (text transfer options,
** level order, data sheet settings) and the shell (preferences, Hints
** settings, the about box's pop-up field) link without them. The records
** the settings panels edit are declared here too.
*/
#ifndef NB_OBJECTS_DIALOG_HOOKS_H
#define NB_OBJECTS_DIALOG_HOOKS_H

#include "platform/types.h"

struct TextImportOptions;
struct TextExportOptions;

/* The dialogs that lower layers run: each answers 0 when the user
   confirmed (the record or the outputs then hold the choices), 5 when the
   user cancelled, or the status of a dialog that could not be run. The
   level order dialog names a new compact of `count` member variables and
   chooses one category variable per new depth (a handle the caller owns);
   the application's preferences dialog stores what the user confirmed. */
enum : SInt16 { kOpenIntoNotAsked = 0, kOpenIntoChosen = 1, kOpenIntoCancelled = 2 };

struct DialogHooks {
  OSErr (*textImportOptions)(struct TextImportOptions* options);
  OSErr (*textExportOptions)(struct TextExportOptions* options);
  OSErr (*levelOrder)(UInt32 document, SInt32 count, Handle variables, StringPtr name, SInt16* depths,
                      Handle* categories);
  OSErr (*applicationPreferences)(void);
  /* The substitutes of a linked document's references: a container
     variable holding `found` (0: an empty row), 0 when none can be made;
     and the dialog over `count` records with the foreign objects' usage
     flags, answering the item that ended it (1 OK, 2 Cancel, 0 when it
     could not be built or run). */
  UInt32 (*newSubstitute)(UInt32 found);
  SInt16 (*substitution)(UInt32 document, Handle substitutes, UInt32 count, const UInt32* usages);
  /* Where a view document being read goes and what data it shows, asked
     only while File > Open View runs: kOpenIntoNotAsked otherwise,
     kOpenIntoCancelled, or kOpenIntoChosen with the merge target (0: a
     window of its own), whether its references go through substitutes,
     and whether one data set the user picks replaces its linked files. */
  SInt16 (*openInto)(UInt32* mergeTarget, UInt8* substitution, UInt8* replace);
  /* The settings panels of the Hints window and of the data sheets: the
     record is shown and, on 0, holds what the user confirmed. */
  OSErr (*hintSettings)(struct HintSettings* settings);
  OSErr (*dataSetSettings)(struct DataSetSettings* settings);
  /* The dialogs' pop-up field, drawn in the current port (the about
     box's page pop-up). */
  void (*drawPopUpBox)(StringPtr text, const Rect* rect);
};

/* One record per reference to another document's object, as the
   substitution dialog receives them. */
struct SubstituteRecord {
  UInt32 substitute; /* the container variable; 0 before it is made */
  UInt32 state;      /* 2 once a substitute is made */
  UInt32 foreign;    /* foreign entry number */
  UInt32 indexEntry; /* object index entry number */
};

/* The Hints window's settings as its panel edits them: whether balloon
   and informational hints open the window, whether it shows at start-up,
   a beep with error hints, alert hints in the window rather than in an
   alert box, and the text's font and size. */
struct HintSettings {
  UInt8 balloonsOpen;
  UInt8 notesOpen;
  UInt8 wished;
  UInt8 beepOnError;
  UInt8 alertsToWindow;
  SInt16 font;
  SInt16 size;
};

/* The data sheets' settings: what the Enter key does (0 as Tab, 1 as
   Return, 2 it stays), the font and size of new sheets, the decimal places
   of new number columns, whether values needing confirmation are taken
   without asking, and when formula columns recalculate (0 at once). */
struct DataSetSettings {
  UInt32 enterMode;
  SInt16 font;
  SInt16 size;
  UInt16 digits;
  UInt8 acceptDoubtful;
  UInt32 recalculation;
};

extern "C" {
/* The record is copied; nullptr removes what was installed, and the
   previous record is copied to `previous` when it is not nil. */
void InstallDialogHooks(const DialogHooks* hooks, DialogHooks* previous);
}

namespace nbhooks {

/* Without the dialogs the options stand as they are (0), and no compact
   can be named and no preferences dialog run (3). */
OSErr TextImportOptionsDialog(struct TextImportOptions* options);
OSErr TextExportOptionsDialog(struct TextExportOptions* options);
OSErr LevelOrderDialog(UInt32 document, SInt32 count, Handle variables, StringPtr name, SInt16* depths,
                       Handle* categories);
OSErr ApplicationPreferencesDialog();
/* 0 when no dialog layer is installed. */
UInt32 NewSubstituteVariable(UInt32 found);
SInt16 SubstitutionDialog(UInt32 document, Handle substitutes, UInt32 count, const UInt32* usages);
SInt16 OpenIntoDialog(UInt32* mergeTarget, UInt8* substitution, UInt8* replace);
/* 3 when no dialog layer is installed; the record is then unchanged. */
OSErr HintSettingsDialog(struct HintSettings* settings);
OSErr DataSetSettingsDialog(struct DataSetSettings* settings);
/* Without the dialogs the field is not drawn. */
void DrawPopUpBox(StringPtr text, const Rect* rect);

}  // namespace nbhooks

#endif
