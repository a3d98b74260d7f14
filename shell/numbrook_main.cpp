/*
** Process start-up: the program finds its folder, checks that its two
** resource files are there, picks its screen (a window on the desktop when
** there is one, else the headless screen, fed by the script a test names in
** NUMBROOK_SCRIPT), turns its arguments into the command line the
** application object hands over or opens, and runs the application object.
**
** Texts come from the resource files: a missing program resource file is
** reported with string 7208 of the resource library, a missing library
** with 'STR#' 790 item 2 of "Numbrook.RSR". Only when neither file can be
** read is the report a fixed line, since there is nothing to read it from.
** Texts are converted to UTF-8 here, at the edge. A missing file ends the
** process with a non-zero status.
**
** "--help" prints the usage ('STR#' 790 items 4 on) and "--version" the
** program's name and version (the about box's first lines), each ending
** with status 0 before any screen is chosen. Without a desktop to show the window on, and
** without an input script, there is no user to serve: the start is refused
** with item 3 and status kExitNoDisplay.
**
** When the program ends, the display is taken down here, before static
** destruction: the SDL window and the desktop clipboard it brought call
** each other, and the order of static destructors is no order at all.
**
** The arguments become the command line (see command_line.cpp); a file
** name that cannot be handed on is refused with a message.
*/
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display/headless.h"
#include "platform/display/sdl_display.h"
#include "platform/files/paths.h"
#include "platform/files/whole_file.h"
#include "platform/modules/modules.h"
#include "platform/resources/resource_manager.h"
#include "platform/text/cp1252.h"
#include "platform/text/macroman.h"
#include "platform/win32/framework.h"
#include "platform/win32/session_bus.h"
#include "platform/win32/windowing.h"
#include "shell/command_line.h"
#include "shell/headless_script.h"
#include "shell/resource_byte_order.h"
#include "shell/shell_app.h"

namespace {

constexpr SInt16 kStartupTexts = 790;
constexpr SInt16 kLibraryMissing = 2;
constexpr SInt16 kNoDisplay = 3;
constexpr SInt16 kFirstUsageLine = 4;
constexpr SInt16 kLastUsageLine = 9;
constexpr SInt16 kProgramNameText = 128;
constexpr SInt16 kProgramVersionText = 132;
constexpr win32::UINT kResourceFileMissing = 7208;
constexpr int kExitMissingResources = 1;
constexpr int kExitBadArguments = 2;
constexpr int kExitNoDisplay = 4;
constexpr int kLibraryStringMax = 256;
constexpr SInt16 kScreenWidth = 1024;
constexpr SInt16 kScreenHeight = 768;

const char kResourceFileName[] = "Numbrook.RSR";
const char kResourceLibraryName[] = "NKWinRes.DLL";
const char kNothingReadable[] = "Numbrook cannot read its resource files.\n";
const char kScriptVariable[] = "NUMBROOK_SCRIPT";
constexpr uint64_t kLargestScript = 64u << 20;
const char kHelpSwitch[] = "--help";
const char kVersionSwitch[] = "--version";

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

/* Reports a missing resource file; 0 when both are there. */
int CheckResourceFiles(const std::string& folder) {
  const std::string resourcePath = folder + "/" + kResourceFileName;
  const std::string libraryPath = folder + "/" + kResourceLibraryName;
  PlatformSetApplicationResourcePath(resourcePath.c_str());
  win32::HMODULE library = win32::LoadLibraryA(libraryPath.c_str());
  const SInt16 resources = PlatformOpenResFilePath(resourcePath.c_str(), fsRdPerm);
  int status = 0;
  if (resources <= 0 && library == nullptr) {
    std::fputs(kNothingReadable, stderr);
    status = kExitMissingResources;
  } else if (resources <= 0) {
    std::fprintf(stderr, "%s\n", LibraryText(library, kResourceFileMissing).c_str());
    status = kExitMissingResources;
  } else if (library == nullptr) {
    std::fprintf(stderr, "%s\n", StartupText(kLibraryMissing).c_str());
    status = kExitMissingResources;
  }
  if (library != nullptr) win32::FreeLibrary(library);
  if (resources > 0) CloseResFile(resources);
  return status;
}

bool AskedFor(const char* option, int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], option) == 0) return true;
  return false;
}

/* A start-up text read with the program's resource file open. */
std::string ProgramText(const std::string& folder, SInt16 index) {
  const SInt16 resources = PlatformOpenResFilePath((folder + "/" + kResourceFileName).c_str(), fsRdPerm);
  const std::string text = StartupText(index);
  if (resources > 0) CloseResFile(resources);
  return text;
}

/* The name and version the about box shows, on one line. */
void PrintVersion(const std::string& folder) {
  const SInt16 resources = PlatformOpenResFilePath((folder + "/" + kResourceFileName).c_str(), fsRdPerm);
  std::string line;
  for (SInt16 id : {kProgramNameText, kProgramVersionText}) {
    StringHandle text = GetString(id);
    if (text == nullptr) continue;
    if (!line.empty()) line += ' ';
    line += nbtext::MacRomanToUtf8(std::string_view(reinterpret_cast<const char*>(*text + 1), (*text)[0]));
  }
  if (resources > 0) CloseResFile(resources);
  std::printf("%s\n", line.c_str());
}

void PrintUsage(const std::string& folder) {
  for (SInt16 line = kFirstUsageLine; line <= kLastUsageLine; ++line)
    std::printf("%s\n", ProgramText(folder, line).c_str());
}

/* A window on the desktop when there is one; the headless screen, fed by
   the script, when not. Answers 0, or the exit status when neither can be
   had (no desktop and no script, or a script that cannot be used). */
int ChooseScreen(const std::string& folder) {
  if (auto window = nbdisplay::SdlDisplay::Open(kScreenWidth, kScreenHeight, "Numbrook")) {
    nbdisplay::Install(std::move(window));
    return 0;
  }
  const char* scriptPath = std::getenv(kScriptVariable);
  if (scriptPath == nullptr || scriptPath[0] == 0) {
    std::fprintf(stderr, "%s\n", ProgramText(folder, kNoDisplay).c_str());
    return kExitNoDisplay;
  }
  /* Only a regular file of a sensible size: a FIFO would hold the start up
     for ever and a device would be read until memory runs out. */
  std::vector<uint8_t> bytes;
  const bool read = PlatformReadWholeFile(scriptPath, kLargestScript, &bytes) == noErr;
  std::vector<nbshell::ScriptItem> items;
  int badLine = 0;
  if (!read || !nbshell::ParseHeadlessScript(std::string(bytes.begin(), bytes.end()), &items, &badLine)) {
    std::fprintf(stderr, "Numbrook cannot use the input script \"%s\" (line %d).\n", scriptPath, badLine);
    return kExitBadArguments;
  }
  auto& headless = nbdisplay::UseHeadless(kScreenWidth, kScreenHeight);
  nbshell::FeedHeadlessScript(&headless, std::move(items));
  nbshell::EndSessionWhenInputEnds(&headless);
  return 0;
}


}  // namespace

int main(int argc, char** argv) {
  const std::string folder = ExecutableFolder();
  PlatformSetApplicationFolder(folder);
  ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
  if (const int missing = CheckResourceFiles(folder)) return missing;
  if (AskedFor(kHelpSwitch, argc, argv)) {
    PrintUsage(folder);
    return 0;
  }
  if (AskedFor(kVersionSwitch, argc, argv)) {
    PrintVersion(folder);
    return 0;
  }

  std::string commandLine;
  std::string refused;
  if (!nbshell::BuildCommandLine(argc, argv, &commandLine, &refused)) {
    std::fprintf(stderr, "Numbrook cannot hand on the file name \"%s\".\n", refused.c_str());
    return kExitBadArguments;
  }
  /* Files for a copy that is already running are handed over without a
     window of this start's own, which would only flash up and take the
     keyboard from the window that opens them. */
  const bool handingOver = !commandLine.empty() && !nbshell::CommandLineIsSwitch(commandLine.c_str()) &&
                           PlatformSessionBusRunningFrame() != nullptr;
  if (handingOver) {
    nbdisplay::UseHeadless(kScreenWidth, kScreenHeight);
  } else if (const int status = ChooseScreen(folder)) {
    return status;
  }

  int status = 0;
  {
    CShellApp app(folder);
    app.m_lpCmdLine = commandLine.c_str();
    if (!app.InitApplication()) {
      status = 0;
    } else if (handingOver) {
      /* The running copy ended in the meantime: this start becomes the
         program, with a window of its own. */
      execv("/proc/self/exe", argv);
      return kExitNoDisplay;
    } else if (!app.InitInstance()) {
      app.EndPortSession();
      status = kExitMissingResources;
    } else {
      status = app.Run();
    }
  }
  nbdisplay::Shutdown();
  return status;
}
