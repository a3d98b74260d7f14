/*
** Stand-ins for the application shell's services that the file classes
** call, until the shell lands: the application preference that puts
** temporary files into the system's temporary folder, the alert hint, the
** open-file dialog, relative paths, and the program's resource file as the
** start routine notes it. Tests script the
** answers and read what was asked.
*/
#ifndef NB_PENDING_SHELL_FILES_H
#define NB_PENDING_SHELL_FILES_H

#include <string>

#include "om.h"
#include "platform/files/paths.h"

enum : SInt32 { kPrefTempFilesInSystemFolder = 1 };

extern "C" {

/* The application preference flag (1 when no preferences are stored). */
Boolean LoadAppPreferencesFlag(SInt32 flag);

/* Shows a text as an alert-level hint. */
void DisplayAlertHint(SInt32 length, const unsigned char* text);

/* The open-file dialog: fills the reply; good 0 when the user cancelled. */
void ChooseFileToOpen(ClassID classID, ConstStr255Param prompt, StandardFileReply* reply);

/* The target's path relative to the origin file's folder (all zero-ended,
   `out` holds 256 bytes); empty when the drives differ. */
void MakeRelativePath(const char* origin, const char* target, char* out);

/* The program's resource file as the start routine noted it. */
SInt16 ProgramResourceFileRefNum(void);
}

/* What the stand-ins were asked and will answer, for tests. */
void PendingShellFilesReset();
void PendingSetTempFilesInSystemFolder(bool on);
int PendingAlertHintCount();
std::string PendingLastAlertHint();
/* The next ChooseFileToOpen picks this file (nil: the user cancels). */
void PendingScriptChosenFile(const FSSpec* spec);
int PendingChooseFileCount();
std::string PendingLastChoosePrompt();

#endif
