/*
** Stand-ins for the shell's file services: scripted answers, recorded asks.
*/
#include "pending/shell_files.h"

#include <cstring>

#include "platform/resources/resource_manager.h"

namespace {

bool gTempInSystem = true;
int gHints = 0;
std::string gLastHint;
bool gHaveChoice = false;
FSSpec gChoice{};
int gChooses = 0;
std::string gLastPrompt;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

void PendingShellFilesReset() {
  gTempInSystem = true;
  gHints = 0;
  gLastHint.clear();
  gHaveChoice = false;
  gChooses = 0;
  gLastPrompt.clear();
}
void PendingSetTempFilesInSystemFolder(bool on) { gTempInSystem = on; }
int PendingAlertHintCount() { return gHints; }
std::string PendingLastAlertHint() { return gLastHint; }
void PendingScriptChosenFile(const FSSpec* spec) {
  gHaveChoice = spec != nullptr;
  if (spec != nullptr) gChoice = *spec;
}
int PendingChooseFileCount() { return gChooses; }
std::string PendingLastChoosePrompt() { return gLastPrompt; }

extern "C" {

Boolean LoadAppPreferencesFlag(SInt32) { return gTempInSystem ? 1 : 0; }

void DisplayAlertHint(SInt32 length, const unsigned char* text) {
  ++gHints;
  gLastHint.assign(reinterpret_cast<const char*>(text), length > 0 ? size_t(length) : 0);
}

void ChooseFileToOpen(ClassID, ConstStr255Param prompt, StandardFileReply* reply) {
  ++gChooses;
  gLastPrompt = prompt != nullptr ? std::string(reinterpret_cast<const char*>(prompt + 1), prompt[0]) : "";
  std::memset(reply, 0, sizeof *reply);
  if (!gHaveChoice) return;
  reply->sfGood = 1;
  reply->sfFile = gChoice;
}

void MakeRelativePath(const char* origin, const char* target, char* out) {
  out[0] = '\0';
  if (origin[0] != target[0]) return;
  const char* o = std::strchr(origin, ':');
  const char* t = std::strchr(target, ':');
  o = o != nullptr ? o + 1 : origin;
  t = t != nullptr ? t + 1 : target;
  size_t common = 0, cut = 0;
  while (o[common] != '\0' && t[common] != '\0' &&
         (o[common] == t[common] || (IsSeparator(o[common]) && IsSeparator(t[common])))) {
    if (IsSeparator(o[common])) cut = common + 1;
    ++common;
  }
  std::string relative;
  for (const char* p = o + cut; *p != '\0'; ++p) {
    if (IsSeparator(*p)) relative += "..\\";
  }
  for (const char* p = t + cut; *p != '\0'; ++p) relative += IsSeparator(*p) ? '\\' : *p;
  if (relative.size() > 255) relative.clear();
  std::memcpy(out, relative.c_str(), relative.size() + 1);
}

SInt16 ProgramResourceFileRefNum(void) { return PlatformApplicationResFile(); }
}
