/*
** The Windows file and folder calls the program makes, over the same disk as
** the File Manager: finding files by a wildcard pattern, file times, the
** current directory, path attributes and the temporary folder. Paths are
** Windows-1252 text with '\' or '/' separators; names on disk without a
** Windows-1252 form are not found.
*/
#ifndef NB_PLATFORM_FILES_WIN32_FILES_H
#define NB_PLATFORM_FILES_WIN32_FILES_H

#include <cstdint>

#include "platform/win32/win32_types.h"

namespace win32 {

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

/* 100-nanosecond intervals since 1601-01-01 UTC. */
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  char cFileName[MAX_PATH];
  char cAlternateFileName[14];
};

/* `fileName` is a folder path and a last component that may hold '*' and
   '?' (matched without regard to case), or a plain path. Matches come in
   name order; "." and ".." are never listed. */
HANDLE FindFirstFileA(const char* fileName, WIN32_FIND_DATAA* findData);
BOOL FindNextFileA(HANDLE findFile, WIN32_FIND_DATAA* findData);
BOOL FindClose(HANDLE findFile);

/* -1, 0 or 1 as the first time is earlier, equal or later. */
LONG CompareFileTime(const FILETIME* fileTime1, const FILETIME* fileTime2);

/* The length written without the NUL, or the size needed with it when the
   buffer is too small; 0 on failure. */
DWORD GetCurrentDirectoryA(DWORD bufferLength, char* buffer);
BOOL SetCurrentDirectoryA(const char* pathName);
DWORD GetFileAttributesA(const char* fileName);

/* The user's private temporary folder (mode 0700, made when missing), with
   a trailing separator; lengths as GetCurrentDirectoryA. */
DWORD GetTempPathA(DWORD bufferLength, char* buffer);

/* The folder `name` (a plain name) inside the folder `parent` (a Windows
   path), private to the user as the temporary folder is: a real folder,
   the user's, mode 0700, made when missing. When a link, a file or another
   user's folder holds the name, a fresh uniquely named folder beside it.
   With a trailing separator; lengths as GetCurrentDirectoryA. */
DWORD GetPrivateFolderPathA(const char* parent, const char* name, DWORD bufferLength, char* buffer);

/* Descriptors are not a scarce resource here; answers the count asked. */
UINT SetHandleCount(UINT number);

}  // namespace win32

#endif
