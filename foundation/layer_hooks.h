/*
** Services of higher layers that the foundations and the object manager
** call. The foundations lie
** below the object manager and its busy signals, so they cannot call them by
** name; the layer that owns each service installs it here when the library
** is loaded, before any caller runs.
**
** With nothing installed each call answers as a program without that layer
** would: nothing is busy and no stop is asked, there is no object registry,
** an object has no name, and there is no shell to end or clipboard to free.
*/
#ifndef NB_INCLUDE_LAYER_HOOKS_H
#define NB_INCLUDE_LAYER_HOOKS_H

#include <cstddef>

#include "platform/events/events.h"
#include "platform/files/paths.h"
#include "platform/types.h"
#include "platform/windows/windows.h"

/* The busy signals, for the long computations and the low-memory procedure. */
struct BusySignalHooks {
  Boolean (*stopComputation)(void);
  SInt32 (*nestingLevel)(void);
  void (*signalStart)(void);
  void (*signalEnd)(void);
  void (*removeSignals)(void);
};

/* The object manager, for the text of object values and the shutdown. */
struct ObjectManagerHooks {
  Boolean (*registryExists)(void);
  void (*nameOf)(UInt32 object, StringPtr dest);
};

/* The shell's window layer, for the lower layers' alerts, the root
   object's front windows and the window a merged document brings forward.
   The alert kind is 's'top, 'c'aution, 'n'ote or 'p'lain. */
struct WindowLayerHooks {
  SInt16 (*alert)(char kind, SInt16 alertID);
  WindowPtr (*frontNonFloatingWindow)(void);
  WindowPtr (*firstVisibleFloatingWindow)(void);
  void (*selectObjectWindow)(UInt32 object);
};

/* The application shell, for the low-memory procedure and the busy poll. */
struct ShellHooks {
  void (*shutDown)(void);
  Boolean (*scrapInUse)(void);
  Boolean (*clipboardTransferInUse)(void);
  Boolean (*appClipboardHasData)(void);
  void (*clearAppClipboard)(void);
  /* An event the busy poll took that is not a stop key. */
  void (*polledEvent)(const EventRecord* event);
};

struct Finger;

/* The data layer's variables, for typed values that read and write them
   and name the levels of a category. */
struct VariableHooks {
  SInt32 (*rowCount)(UInt32 variable);
  OSErr (*setRowCount)(UInt32 variable, SInt32 count);
  void (*attributes)(UInt32 variable, UInt32* dataType, UInt8* flavor, UInt32* appearance, UInt16* digits,
                     UInt32* category);
  OSErr (*getValue)(UInt32 variable, struct Finger* f, SInt16 indexCount, const UInt32* indices);
  OSErr (*setValue)(UInt32 variable, const struct Finger* f, SInt16 indexCount, const UInt32 indices[4]);
  OSErr (*valueAsText)(UInt32 variable, SInt32 row, StringPtr dest);
  void (*defaultLevelName)(SInt16 level, StringPtr dest);
};

/* The shell's services that the file classes call: a file error shown as
   an alert hint, the Open dialog (class filter 0: every window class),
   whether temporary files go to the system's temporary folder, which
   class reads a file type (0: none; container set when files of the type
   are document containers), and the informational hint through which the
   formula layer shows a function's help in the Hints window. */
struct ShellServiceHooks {
  void (*alertHint)(SInt32 length, const unsigned char* text);
  void (*chooseFileToOpen)(UInt32 classID, ConstStr255Param prompt, StandardFileReply* reply);
  Boolean (*tempFilesInSystemFolder)(void);
  UInt32 (*lookupFileTypeClasses)(const FSSpec* spec, OSType fileType, UInt8* container, UInt32* translator);
  /* A progress indicator without a Stop button while a document is read
     or written: shown with a title and a maximum, moved, and removed. */
  void* (*showProgress)(ConstStr255Param title, SInt32 maximum);
  void (*progressValue)(void* indicator, SInt32 value);
  void (*removeProgress)(void* indicator);
  void (*informationalHint)(SInt32 length, const unsigned char* text);
  /* The path of `to` relative to the folder of `from` (Windows-1252,
     zero-ended; empty when the drives differ or it does not fit). */
  void (*relativePath)(const char* from, const char* to, char* out, size_t size);
};

struct ClipboardData;

/* The application clipboard, for the clipboard's change class (its
   content descriptor, releasing the content and giving it back on undo)
   and for text import (the content as text, `copied` set when the caller
   owns the handle). */
struct ClipboardHooks {
  SInt16 (*getContent)(UInt32 clipboard, struct ClipboardData* content);
  void (*releaseContent)(UInt32 clipboard, Boolean keep);
  SInt16 (*setContent)(UInt32 clipboard, const struct ClipboardData* content);
  OSErr (*getText)(UInt32 clipboard, Handle* text, Boolean* copied);
};

/* The formula layer, for the plug-in scan (is a library a function
   library? it is recorded when it is) and the data type table (are the
   international records the formulas read there?). */
struct FunctionLibraryHooks {
  bool (*registerLibrary)(void* module);
  Boolean (*checkIntlResources)(void);
};

/* The data set window, for the data layer: its port, whether it is the
   front window, an immediate redraw, and the areas of a redraw change
   ({top, left, bottom, right} i32 ranges of the sheet) to invalidate;
   stretch extends each area to the end of the sheet in its direction and
   rowNumbers redraws the row numbers too; disposed closes the window of a
   data set that goes away. */
struct DataSheetHooks {
  void (*makeCurrentPort)(UInt32 dataSet);
  Boolean (*isFrontWindow)(UInt32 dataSet);
  void (*redraw)(UInt32 dataSet);
  void (*invalidateAreas)(UInt32 dataSet, SInt32 count, const SInt32* ranges, Boolean stretch, Boolean rowNumbers);
  void (*disposed)(UInt32 dataSet);
  /* The column-name check (0 acceptable) and the naming of the columns the
     data set takes in at once, in their order (a name given to one is taken
     for the next). */
  SInt16 (*checkColumnName)(UInt32 dataSet, UInt32 variable, StringPtr name, Boolean showAlerts);
  void (*nameNewColumns)(UInt32 dataSet, SInt32 count, const UInt32* variables);
  /* The window codes the data set passes to its window (413-436). */
  SInt32 (*windowMessage)(struct OMMessage* message);
  /* A new column's width from its name, by the window's own rule (the
     calculated columns analyses make). */
  void (*setDefaultWidth)(UInt32 variable);
};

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

/* The drawing layer, for the shell's run and exit: the Toolbox start-up,
   which runs the program and returns when it ends (automation tells a
   start made for OLE automation), and the freeing of the GDI objects the
   drawing bridge keeps. */
struct DrawingHooks {
  void (*runToolbox)(Boolean automation);
  void (*releaseGdiCaches)(void);
  /* The Windows code page of a font, for the data sets' text. */
  OSErr (*codePageOfFont)(SInt16 font, SInt16 size, SInt16* codePage);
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

/* The records are copied; nullptr removes what was installed. */
void InstallBusySignalHooks(const BusySignalHooks* hooks);
void InstallObjectManagerHooks(const ObjectManagerHooks* hooks);
void InstallWindowLayerHooks(const WindowLayerHooks* hooks);
/* Only the alert, so that a test can answer alerts itself; the previous
   one is answered. */
typedef SInt16 (*LayerAlertProc)(char kind, SInt16 alertID);
LayerAlertProc InstallLayerAlert(LayerAlertProc alert);
void InstallShellHooks(const ShellHooks* hooks);
void InstallClipboardHooks(const ClipboardHooks* hooks);
void InstallVariableHooks(const VariableHooks* hooks);
void InstallFunctionLibraryHooks(const FunctionLibraryHooks* hooks);
void InstallDataSheetHooks(const DataSheetHooks* hooks);
/* What is installed now, so that a test can put it back. */
VariableHooks InstalledVariableHooks(void);
/* The previous record is copied to `previous` when it is not nil. */
void InstallShellServiceHooks(const ShellServiceHooks* hooks, ShellServiceHooks* previous);
void InstallDialogHooks(const DialogHooks* hooks, DialogHooks* previous);
void InstallDrawingHooks(const DrawingHooks* hooks);
}

namespace nbhooks {

bool StopComputation();
SInt32 BusyNestingLevel();
void SignalStart();
void SignalEnd();
void RemoveSignals();
bool ObjectRegistryExists();
void ObjectName(UInt32 object, StringPtr dest);
/* Without a shell: nothing to shut down, no scrap or clipboard in use, an
   empty clipboard, and a polled event only has its update cleared. */
void ShutDownApplication();
bool ScrapInUse();
bool ClipboardTransferInUse();
bool AppClipboardHasData();
void ClearAppClipboard();
void PolledEvent(const EventRecord& event);

/* Without a window layer no alert is shown (-1), the front window is the
   Toolbox's, no window floats and no object's window is selected. */
SInt16 StopAlert(SInt16 alertID);
SInt16 CautionAlert(SInt16 alertID);
SInt16 NoteAlert(SInt16 alertID);
SInt16 PlainAlert(SInt16 alertID);
WindowPtr FrontNonFloatingWindow();
WindowPtr FirstVisibleFloatingWindow();
void SelectObjectWindow(UInt32 object);
/* Without the data layer there are no variables: no rows, no attributes
   (appearance 3), and every value message fails with status 3. */
SInt32 VariableRowCount(UInt32 variable);
OSErr SetVariableRowCount(UInt32 variable, SInt32 count);
void VariableAttributeFields(UInt32 variable, UInt32* dataType, UInt8* flavor, UInt32* appearance, UInt16* digits,
                             UInt32* category);
OSErr GetVariableValue(UInt32 variable, struct Finger* f, SInt16 indexCount, const UInt32* indices);
OSErr SetVariableValue(UInt32 variable, const struct Finger* f, SInt16 indexCount, const UInt32 indices[4]);
OSErr VariableValueAsText(UInt32 variable, SInt32 row, StringPtr dest);
void DefaultLevelName(SInt16 level, StringPtr dest);
/* Without the formula layer no library is a function library, and nothing
   reads the international records that the check is about. */
bool RegisterFunctionLibrary(void* module);
bool IntlResourcesUsable();

/* Without a shell there is no clipboard: no content (3), nothing to
   release or give back, and no text (3). */
SInt16 ClipboardContent(UInt32 clipboard, struct ClipboardData* content);
void ClipboardReleaseContent(UInt32 clipboard, bool keep);
SInt16 ClipboardSetContent(UInt32 clipboard, const struct ClipboardData* content);
OSErr ClipboardText(UInt32 clipboard, Handle* text, Boolean* copied);
/* Without a shell no hint is shown, the Open dialog answers cancelled and
   temporary files go to the system's temporary folder. */
void AlertHint(SInt32 length, const unsigned char* text);
void InformationalHint(SInt32 length, const unsigned char* text);
/* Without a shell there is no relative path: `out` is emptied. */
void RelativePath(const char* from, const char* to, char* out, size_t size);
void ChooseFileToOpen(UInt32 classID, ConstStr255Param prompt, StandardFileReply* reply);
/* Without the shell no indicator shows (nil). */
void* ShowProgress(ConstStr255Param title, SInt32 maximum);
void ProgressValue(void* indicator, SInt32 value);
void RemoveProgress(void* indicator);
/* Without the shell every type reads as a document container. */
UInt32 LookupFileTypeClasses(const FSSpec* spec, OSType fileType, UInt8* container, UInt32* translator);
bool TempFilesInSystemFolder();

/* Without a data set window there is no port to set, no front window and
   nothing to redraw or invalidate. */
void MakeDataSetPortCurrent(UInt32 dataSet);
bool IsDataSetFrontWindow(UInt32 dataSet);
void RedrawDataSetWindow(UInt32 dataSet);
void InvalidateDataSetAreas(UInt32 dataSet, SInt32 count, const SInt32* ranges, bool stretch, bool rowNumbers);
void DataSetDisposed(UInt32 dataSet);
/* Without the sheet a name is acceptable unless empty (1), a new column
   keeps the name it has, and no window code is handled (3, not handled). */
SInt16 CheckColumnName(UInt32 dataSet, UInt32 variable, StringPtr name, bool showAlerts);
void NameNewColumns(UInt32 dataSet, SInt32 count, const UInt32* variables);
SInt32 DataSetWindowMessage(struct OMMessage* message);
/* Without the sheet a new column keeps the width it has. */
void SetVariableDefaultWidth(UInt32 variable);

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

/* Without the drawing layer nothing runs the program (false: the caller
   starts the Toolbox itself) and there are no GDI objects to free. */
bool RunToolbox(bool automation);
void ReleaseDrawingCaches();
/* Without the drawing layer no font has a code page (0, noErr). */
OSErr CodePageOfFont(SInt16 font, SInt16 size, SInt16* codePage);

}  // namespace nbhooks

#endif
