/*
** The shell's services that the file classes call, as a hook record the
** shell installs while the library loads (shell/application_object.cpp),
** so that the object manager links without the shell above it. The formula
** layer's Hints window help and the data layer's file errors go through
** the same record.
*/
#ifndef NB_OBJECTS_SHELL_SERVICE_HOOKS_H
#define NB_OBJECTS_SHELL_SERVICE_HOOKS_H

#include <cstddef>

#include "om.h"
#include "platform/files/paths.h"
#include "platform/types.h"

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
  /* The object of the frontmost document window of a class (0 for none). */
  ObjectID (*frontWindowObjectOfClass)(ClassID classID);
};

extern "C" {
/* The record is copied; nullptr removes what was installed, and the
   previous record is copied to `previous` when it is not nil. */
void InstallShellServiceHooks(const ShellServiceHooks* hooks, ShellServiceHooks* previous);
}

namespace nbhooks {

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
/* Without the shell no window is in front (0). */
ObjectID FrontWindowObjectOfClass(ClassID classID);

}  // namespace nbhooks

#endif
