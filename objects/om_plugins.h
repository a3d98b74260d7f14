/*
** Plug-in libraries: the start-up list of classes, the scan of the plug-in
** folder, the reading of each library's class table, registration parents
** first, and the binding of a library at the first message to one of its
** classes.
**
** Libraries are loaded only by full path, and only files that lie inside
** the plug-in folder once symbolic links are resolved; the current folder
** is never changed or searched. Loaded libraries stay loaded until quit.
*/
#ifndef NB_INCLUDE_OM_PLUGINS_H
#define NB_INCLUDE_OM_PLUGINS_H

#include <string>
#include <vector>

#include "om.h"

/* One class of the start-up list. Flags while building: 1 initialise at
   start-up. Built-in records carry their dispatcher; plug-in records the
   library's path in the list's name heap, the export ordinal and the
   module while it is loaded. */
struct PluginClassRecord {
  UInt32 code;
  UInt32 nameOffset;        /* kPluginNoName when the table named none */
  ClassID parent;
  UInt32 parentCode;
  UInt32 version;
  UInt16 flags;
  UInt32 kind;
  OMDispatcher dispatcher;  /* kind 0 */
  UInt32 libraryPath;       /* kinds 2 and 3: offset in the list's name heap */
  UInt16 ordinal;
  void* module;
};

struct PluginLibraryRecord {
  UInt32 fileNameOffset;
  UInt64 lastWriteTime;     /* 100-ns intervals since 1601, as FILETIME */
  UInt16 folderIndex;
};

struct PluginFolderRecord {
  UInt32 pathOffset;
  UInt32 fileCount;
};

struct StartupClassList {
  UInt32 tag;
  UInt32 checksum;
  UInt32 applicationStamp;
  UInt32 virtualMemoryState;
  UInt32 nameHeapSize;
  UInt16 folderCount;
  UInt16 libraryCount;
  UInt32 classCount;
  SInt16 hashSize;
  UInt32 builtInCount;
  Handle nameHeap;
  Handle folders;           /* PluginFolderRecord[folderCount] */
  Handle libraries;         /* PluginLibraryRecord[libraryCount] */
  Handle classes;           /* PluginClassRecord[classCount] */
  Handle hash;
  /* Outcome of the last scan, for the caution alert. */
  UInt32 loadFailures;
  Str255 lastFailedName;
};

enum : UInt32 {
  kStartupClassListTag = 0x00010004,
  kPluginNoName = 0xFFFFFFFF,
  kPluginParentRoot = 'none',
};

enum : UInt16 { kPluginRecordInitializeAtStart = 1 };

enum : SInt16 {
  kPluginAlertID = 600,
  kPluginStringList = 600,
  kPluginOneFailedItem = 19,
  kPluginSeveralFailedItem = 20,
};

/* Bits of the start-up cache status word. */
enum : UInt32 {
  kCacheStateInvalid = 1,   /* a cache was found and refused */
  kCacheStateNotUsed = 2,   /* the classes were installed without the cache */
  kCacheStateFunctionCacheNotUsed = 4,  /* the function table was registered afresh */
  kCacheStateNoCache = 8,   /* no cache, or no preferences file, or a new one */
  kCacheStateNumberFormatChanged = 16,  /* the function cache has another number format */
};

/* The formula layer's part in the plug-in scan, installed by the formula
   layer while the library loads (formula/function_binding.cpp): is a
   library a function library? It is recorded when it is. Without the
   formula layer no library is one. */
struct PluginScanHooks {
  bool (*registerFunctionLibrary)(void* module);
};

extern "C" {

/* The record is copied; nullptr removes what was installed. */
void InstallPluginScanHooks(const PluginScanHooks* hooks);

/* The one start-up status word in which the class cache, the preferences
   file and the formula function library note that cached data could not
   be used. */
extern UInt32 ProgramCacheState;
/* True when one of the caches' bits (the low five) is set: some cached
   data was refused or could not be used. */
Boolean ClassCacheFailed(void);

/* An empty list (tag set); false when memory fails. */
Boolean NewStartupClassList(StartupClassList* list);
void DisposeStartupClassList(StartupClassList* list);
/* One record per registered class, the registry's name heap copied. */
Boolean CopyBuiltInClassesToList(OMRegistry* registry, StartupClassList* list);

void ScanPluginFolder(StartupClassList* list);
/* The scan of one folder, given as a full host path. */
void ScanPluginFolderPath(StartupClassList* list, const char* folder);
Boolean LoadWinClassTable(StartupClassList* list, void* module);
Boolean LoadOldClassTable(StartupClassList* list, void* module);
void AddClassRecordsParentsFirst(OMRegistry* registry, StartupClassList* list);

OMDispatcher BindPluginLibrary(OMRegistry* registry, UInt32 pathOffset, UInt16 ordinal);
void FreePluginLibraries(OMRegistry* registry);
/* Registers a class of a library that is not loaded yet (dispatcher kind
   3), as a class taken from the class cache is: the library is loaded at
   the class's first message. */
ClassID OMAddUnloadedPluginClass(OMRegistry* registry, const char* libraryPath, UInt16 ordinal,
                                 ClassID parent, UInt32 code, ConstStr255Param name);
Boolean GetFileLastWriteTime(const char* path, UInt64* time);

/* The class cache in the preferences file. Loading registers the cached
   classes (plug-in ones unloaded) and answers true, or notes in
   ProgramCacheState why it could not, removes an unusable cache and leaves
   the registry as it was. Writing replaces the cache with the installed
   classes; the preferences file writes it out when it closes. */
Boolean LoadClassCache(OMRegistry* registry, StartupClassList* list);
void WriteClassCache(OMRegistry* registry, StartupClassList* list);
/* Whether stored bytes pass every check of a cache's layout. */
Boolean ClassCacheImageIsSound(const void* bytes, UInt32 size);

}  // extern "C"

/* The plug-in folder's libraries: the folder with links resolved and the
   names of the "*.so" files in it, in name order. The folder is listed
   once and every user reads that listing (the class scan, the class
   cache's check that the folder is unchanged, the formula layer's scan
   for function libraries); it is listed again only when the folder's
   entries have changed since. False when the folder cannot be resolved
   or listed. The first form lists the configured plug-in folder. */
bool ListPluginFolder(std::string* folder, std::vector<std::string>* names);
bool ListPluginFolderPath(const char* folderPath, std::string* folder, std::vector<std::string>* names);

#endif
