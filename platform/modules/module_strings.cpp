/*
** LoadStringA over the Resource Manager. Shared objects carry no string
** tables, so a module's strings come from the resource file its facts name:
** a shared object's companion file or a data module's own file (the Windows
** resource library). The file is reached through the resource chain; one
** that was not open before is closed again afterwards, and the current file
** is restored, so reading a string leaves the chain as it found it.
**
** Tables hold Mac Roman text (the resource compiler's form); the answer is
** Windows-1252, the character set of the Windows-style calls.
*/
#include <cstring>

#include "platform/memory/memory.h"
#include "platform/modules/modules.h"
#include "platform/resources/resource_manager.h"
#include "platform/text/charsets.h"

namespace {

constexpr SInt8 kReadPermission = 1;

/* The string, or false when the module, its file or the entry is missing.
   ResError is left as the lookup set it. */
/* Runs `read` with the module's resource file open and current, and
   leaves the chain and the current file as they were. */
template <typename Read>
bool WithModuleFile(win32::HINSTANCE instance, Read read) {
  nbplatform::ModuleFacts facts;
  if (!nbplatform::GetModuleFacts(instance, &facts)) return false;
  const SInt16 saved = CurResFile();
  SInt16 refNum = PlatformResFileOfPath(facts.resourcePath.c_str());
  const bool openedHere = refNum == -1;
  if (openedHere) refNum = PlatformOpenResFilePath(facts.resourcePath.c_str(), kReadPermission);
  if (refNum == -1) return false;
  const OSErr err = read(refNum);
  if (openedHere) CloseResFile(refNum);
  UseResFile(saved);
  PlatformSetResError(err);
  return err == noErr;
}

bool ReadModuleString(win32::HINSTANCE instance, win32::UINT id, Str255 text) {
  if (id > 0xFFFF) return false;
  return WithModuleFile(instance, [&](SInt16 refNum) { return LoadWindowsString(refNum, UInt16(id), text); });
}

}  // namespace

namespace win32 {

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int max) {
  if (buffer == nullptr || max <= 0) return 0;
  buffer[0] = '\0';
  Str255 text;
  if (!ReadModuleString(instance, id, text)) return 0;
  const int length = text[0] < max - 1 ? text[0] : max - 1;
  for (int i = 0; i < length; ++i) buffer[i] = char(nbtext::MacRomanToWindows1252(text[i + 1]));
  buffer[length] = '\0';
  return length;
}

}  // namespace win32

namespace nbplatform {

bool ReadModuleResource(win32::HINSTANCE instance, ResType type, SInt16 id, std::vector<UInt8>* bytes) {
  bytes->clear();
  return WithModuleFile(instance, [&](SInt16 refNum) -> OSErr {
    UseResFile(refNum);
    Handle h = Get1Resource(type, id);
    if (h == nullptr || *h == nullptr) return resNotFound;
    const UInt8* p = reinterpret_cast<const UInt8*>(*h);
    bytes->assign(p, p + GetHandleSize(h));
    return noErr;
  });
}

}  // namespace nbplatform
