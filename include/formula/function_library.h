/*
** The binding of the function libraries: the plug-in scan records every
** library that exports ExplainSyntax, and initialising TUserFunction makes
** one function object per spelling of every function, bound to its handler
** by export ordinal, unless the function table cached in the preferences
** file is still good; then only the handlers are looked up again.
**
** Libraries are loaded by full path from inside the plug-in folder only;
** the cache names them relative to that folder. Loaded libraries stay
** loaded for the program's life.
*/
#ifndef NB_INCLUDE_FUNCTION_LIBRARY_H
#define NB_INCLUDE_FUNCTION_LIBRARY_H

#include "user_functions.h"

/* One recorded library, in the list's order (its 0-based position is the
   library index of its functions). */
struct UserFunctionLibraryEntry {
  ExplainSyntaxProc explainSyntax;
  void* module;
  const SyntaxTable* table;
};

enum : ResType {
  kFunctionCacheType = 'ULib',
  kFunctionSetCacheType = 'USet',
};

enum : UInt32 {
  kFunctionCacheVersion = 0x00010005,
  kFunctionSetCacheVersion = 0x00010002,
};

enum : SInt16 {
  kContinuationStringList = 3102,
  kContinuationItem = 1,
};

/* The continuation mark of the library's spellings. */
enum : unsigned char { kContinuationMark = 0xC9 };

/* A cache written for another program file, script or number format. */
constexpr OMStatus kFunctionCacheStale = 5;
/* A cache of another version or with a wrong checksum. */
constexpr OMStatus kFunctionCacheUnusable = 800;

extern "C" {

/* The plug-in scan's question for each library it loads: true when the
   library exports ExplainSyntax, that returned a table, and the library
   was recorded. */
bool RegisterUserFunctionLibrary(void* module);
/* Records a library (path: its full path); false when memory fails. */
Boolean AddFunctionLibrary(void* module, const char* path, ExplainSyntaxProc explainSyntax,
                           const SyntaxTable* table);
/* TUserFunction's class initialisation: the function table from the cache
   or from the recorded libraries, the class function set, the cache. */
void RegisterAllUserFunctions(void);
/* One function object for one spelling (zero-terminated, Mac Roman). */
void RegisterSpelling(const char* spelling, Boolean alias, UserFunctionHandler entryPoint, UInt16 library,
                      UInt16 ordinal);
OMStatus FinishFunctionRegistration(void);
/* Loads each stored library (names relative to the plug-in folder, 260
   bytes each) and binds the entries of each to their handlers; 3 when a
   library does not load. */
OMStatus BindLibraryEntryPoints(UInt32 pathCount, Handle paths);
void GetFunctionLibraryList(SInt16* count, Handle* entries);
void DisposeFunctionLibraryList(void);
UInt8 AcceptAllFunctions(UInt16 precedence, UInt32 groups, UInt32 flags);
/* From the international number-format record, else '.' and ','. */
void GetIntlSeparators(UInt8* decimal, UInt8* listSeparator);
Boolean CheckIntlResources(void);
/* Whether the number-format and names resources are both there. */
Boolean IntlResourcesPresent(void);

/* Whether stored bytes pass the layout checks of the function cache and of
   a function set's cache (the checks that need nothing but the bytes). */
Boolean FunctionCacheImageIsSound(const void* bytes, UInt32 size);
Boolean FunctionSetCacheImageIsSound(const void* bytes, UInt32 size);

}  // extern "C"

#endif
