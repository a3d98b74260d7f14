/*
** Process start-up, until the application shell exists: the program finds
** its folder, opens its resource file "Numbrook.RSR" through the Resource
** Manager, loads the Windows resource library "NKWinRes.DLL" by full path,
** installs the international records, prints its start-up notice and ends.
**
** Texts come from the resource files: the notice from 'STR#' 790 item 1 of
** "Numbrook.RSR", a missing program resource file reported with string 7208
** of the resource library, a missing library with 'STR#' 790 item 2. Only
** when neither file can be read is the report a fixed line, since there is
** nothing to read it from. Texts are converted to UTF-8 here, at the edge.
** A missing file ends the process with a non-zero status.
*/
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "platform/files/paths.h"
#include "platform/intl/intl_resources.h"
#include "platform/modules/modules.h"
#include "platform/resources/resource_manager.h"
#include "platform/text/cp1252.h"
#include "platform/text/macroman.h"
#include "platform/win32/framework.h"
#include "shell/resource_byte_order.h"
#include "shell/toolbox_globals.h"

namespace {

constexpr SInt16 kStartupTexts = 790;
constexpr SInt16 kStartupNotice = 1;
constexpr SInt16 kLibraryMissing = 2;
constexpr win32::UINT kResourceFileMissing = 7208;
constexpr int kExitMissingResources = 1;
constexpr int kLibraryStringMax = 256;

const char kResourceFileName[] = "Numbrook.RSR";
const char kResourceLibraryName[] = "NKWinRes.DLL";
const char kNothingReadable[] = "Numbrook cannot read its resource files.\n";

/* The folder of the running executable, without a trailing separator. */
std::string ExecutableFolder() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return ".";
  const std::string path(buffer, size_t(length));
  const size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string StartupText(SInt16 index) {
  Str255 text;
  GetIndString(text, kStartupTexts, index);
  return nbtext::MacRomanToUtf8(std::string_view(reinterpret_cast<const char*>(text + 1), text[0]));
}

std::string LibraryText(win32::HMODULE library, win32::UINT id) {
  char buffer[kLibraryStringMax];
  const int length = win32::LoadStringA(library, id, buffer, sizeof buffer);
  return nbtext::Cp1252ToUtf8(std::string_view(buffer, size_t(length)));
}

}  // namespace

int main(int, char**) {
  const std::string folder = ExecutableFolder();
  PlatformSetApplicationFolder(folder);

  ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
  const std::string resourcePath = folder + "/" + kResourceFileName;
  PlatformSetApplicationResourcePath(resourcePath.c_str());
  const std::string libraryPath = folder + "/" + kResourceLibraryName;
  win32::HMODULE library = win32::LoadLibraryA(libraryPath.c_str());
  /* With the resource library at hand the globals go to the layer first, so
     a refusal can be reported; without it only the notice can be read. */
  SInt16 resources = 0;
  if (library != nullptr) {
    win32::AfxSetResourceHandle(library);
    if (InitToolboxGlobals()) resources = PlatformApplicationResFile();
  } else {
    resources = InitResources();
  }

  int status = 0;
  if (resources == 0 && library == nullptr) {
    std::fputs(kNothingReadable, stderr);
    status = kExitMissingResources;
  } else if (resources == 0) {
    std::fprintf(stderr, "%s\n", LibraryText(library, kResourceFileMissing).c_str());
    status = kExitMissingResources;
  } else if (library == nullptr) {
    std::fprintf(stderr, "%s\n", StartupText(kLibraryMissing).c_str());
    status = kExitMissingResources;
  } else {
    PlatformInstallIntlResources();
    std::printf("%s\n", StartupText(kStartupNotice).c_str());
  }

  if (library != nullptr) win32::FreeLibrary(library);
  if (resources != 0) CloseResFile(resources);
  DisposeIntlNumGlobal();
  return status;
}
