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

#include "platform/modules/modules.h"
#include "platform/resources/resource_manager.h"
#include "platform/text/charsets.h"

namespace {

constexpr SInt8 kReadPermission = 1;

/* The string, or false when the module, its file or the entry is missing.
   ResError is left as the lookup set it. */
bool ReadModuleString(win32::HINSTANCE instance, win32::UINT id, Str255 text) {
  nbplatform::ModuleFacts facts;
  if (id > 0xFFFF || !nbplatform::GetModuleFacts(instance, &facts)) return false;
  const SInt16 saved = CurResFile();
  SInt16 refNum = PlatformResFileOfPath(facts.resourcePath.c_str());
  const bool openedHere = refNum == -1;
  if (openedHere) refNum = PlatformOpenResFilePath(facts.resourcePath.c_str(), kReadPermission);
  if (refNum == -1) return false;
  const OSErr err = LoadWindowsString(refNum, UInt16(id), text);
  if (openedHere) CloseResFile(refNum);
  UseResFile(saved);
  PlatformSetResError(err);
  return err == noErr;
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
