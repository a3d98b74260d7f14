/*
** The porting layer's path helpers and the non-interface part of Standard
** File: the file-type table that maps extensions to Finder types, full paths
** of FSSpecs, folder ids of paths, the application's folder, the type
** list handed to the next file dialog and the reply records those dialogs
** fill. Paths crossing this interface are Windows-1252 text; the layer hands
** out absolute paths with '/' separators and accepts '\' and '/' alike, with
** or without a drive letter.
*/
#ifndef NB_PLATFORM_FILES_PATHS_H
#define NB_PLATFORM_FILES_PATHS_H

#include <string>
#include <vector>

#include "platform/files/files.h"

/* One row of the program's file-type table; a row with type 0 ends it. */
struct FileTypeEntry {
  OSType type;
  char extension[3];
  char description[33];
};

/* The file type for names whose extension no row maps. */
constexpr OSType kUnknownFileType = FOUR_CHAR("????");

struct SFReply {
  Boolean good;
  Boolean copy;
  OSType fType;
  SInt16 vRefNum; /* a working-directory reference (GetWDInfo) */
  SInt16 version;
  Str63 fName;
};

struct StandardFileReply {
  Boolean sfGood;
  Boolean sfReplacing;
  OSType sfType;
  FSSpec sfFile;
  ScriptCode sfScript;
  SInt16 sfFlags;
  Boolean sfIsFolder;
  Boolean sfIsVolume;
  SInt32 sfReserved1;
  SInt16 sfReserved2;
};

typedef OSType SFTypeList[4];

extern "C" {

/* The Finder type of a name (length-prefixed, Windows-1252) from its
   extension through the file-type table; kUnknownFileType when none maps. */
OSType GetFOSType(ConstStr255Param name);

/* Hands the type filter (at most kMaxSFTypes types) to the next standard
   file dialog. A negative count or nil list clears it. */
void ASI_SF_String(SInt16 numTypes, const OSType* typeList);

/* A full path (at most 255 characters) as a standard file reply for an
   existing file: good, its type, a working-directory reference for its
   folder and its name. Answers the good flag; a path that names no file, or
   a name longer than the reply holds, gives a reply that is not good. */
Boolean ASI_DosFSpec2MacSFReply(const char* path, SFReply* reply);

/* A path relative to the application's folder as a full path; an empty name
   gives the folder itself. Answers the length written (without the NUL), 0
   when it does not fit in `size` bytes or has no Windows-1252 form. */
SInt32 ASI_MakeAppPathName(const char* name, char* fullPath, SInt32 size);

/* The full path of an FSSpec (the file need not exist). bdNamErr when
   the path has no Windows-1252 form, paramErr when it does not fit. */
OSErr ASI_HFSpec(const FSSpec* spec, char* fullPath, SInt32 size);

/* Volume and folder id of an existing folder named by a full or relative
   path; dirNFErr when the path names no folder. */
OSErr ASI_DirIDFromPath(const char* path, SInt16* vRefNum, SInt32* dirID);

}  // extern "C"

constexpr int kMaxSFTypes = 30;

/* Start-up: the program's file-type table, copied (up to its end row). The
   layer starts with a table of the program's own extensions. */
void PlatformSetFileTypeTable(const FileTypeEntry* table);

/* Start-up: the application's folder (UTF-8 disk path). Without a call it is
   the folder of the running executable. */
void PlatformSetApplicationFolder(const std::string& utf8Path);
std::string PlatformApplicationFolder();
/* The folder of the preferences file: the user's configuration folder
   ($XDG_CONFIG_HOME/Numbrook, else ~/.config/Numbrook), made private (0700)
   when missing, never the program's own folder (one program serves many
   users, and its folder may be anyone's). Empty when it cannot be had. */
std::string PlatformPreferencesFolder();

/* For the file dialogs: the type filter handed over by ASI_SF_String, which
   is then cleared. */
std::vector<OSType> PlatformTakeSFTypeList();

#endif
