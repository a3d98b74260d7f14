/*
** Module loading in the Windows style over the dynamic linker.
**
** A module is loaded by full path only: a name without a folder, or a path
** relative to the current folder, is refused and never searched for, so what
** runs is always the file the caller named. A `.so` file is opened with the
** dynamic linker; any other file is a data-only module whose resources the
** string-table reader takes from the file itself. The program names its
** Windows resource library "NKWinRes.DLL"; when no such file exists the same
** path with ".rsr" in place of ".dll" is opened instead.
**
** Shared objects carry no export ordinals, so GetProcAddress with an ordinal
** asks the module's own lookup function (NB_PLUGIN_ORDINAL_LOOKUP). Names are
** looked up among the module's own definitions only, as a Windows module's
** export table holds only its own exports.
**
** Loading the same file twice answers the same handle and counts a
** reference; FreeLibrary closes the module when the last one goes. There is
** no entry-point call: a shared object's constructors run at load, and the
** program's modules have nothing to do at attach or detach.
*/
#ifndef NB_PLATFORM_MODULES_MODULES_H
#define NB_PLATFORM_MODULES_MODULES_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/win32/win32_types.h"

namespace win32 {

typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef void* FARPROC;

/* An ordinal travels in the name argument as a pointer-sized small integer. */
inline LPSTR MAKEINTRESOURCEA(WORD ordinal) {
  return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(ordinal));
}
inline bool IS_INTRESOURCE(LPCSTR name) {
  return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}

/* The module, or 0 when the path is not absolute, names no readable file,
   names a shared object whose ELF headers are not this build's or whose
   loadable segments reach past the file's end, or the dynamic linker
   refuses it. */
HMODULE LoadLibraryA(LPCSTR fileName);

/* By name, or by ordinal through MAKEINTRESOURCEA; nil when the module
   does not export it, and always nil for a data-only module. */
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

/* Drops one reference; 0 for a handle that is not a loaded module, else
   non-zero. */
BOOL FreeLibrary(HMODULE module);

/* The module's full path, symbolic links resolved. A path that does not fit
   is cut to size - 1 characters and answers size, as Windows does; 0 for an
   unknown module or a size of 0. */
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

/* String `id` of the module's string table in Windows-1252: a shared
   object's from its companion resource file, a data module's from the file
   itself. Copies at most max - 1 characters and the terminator and answers
   the number copied; 0 (with an empty buffer when max > 0) for a missing
   string, file or module. Neither the resource chain nor its current file
   is changed. */
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int max);

}  // namespace win32

namespace nbplatform {

enum class ModuleKind { kSharedObject, kData };

/* What the string-table reader needs of a module: its kind, its full path,
   and the resource file that holds its strings (a shared object's
   companion: its path with the extension replaced by ".rsr"; a data
   module's own file). False for a handle that is not a loaded module. */
struct ModuleFacts {
  ModuleKind kind;
  std::string path;
  std::string resourcePath;
};
bool GetModuleFacts(win32::HMODULE module, ModuleFacts* facts);

/* The bytes of resource (type, id) of the module's resource file, read the
   way LoadStringA reads its strings (the chain left as it was); false when
   the module, its file or the resource is missing. */
bool ReadModuleResource(win32::HINSTANCE instance, ResType type, SInt16 id, std::vector<UInt8>* bytes);

}  // namespace nbplatform

#endif
