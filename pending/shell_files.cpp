/*
** Stand-ins for the shell's file services: relative paths and the resource
** files the start routine notes.
*/
#include "pending/shell_files.h"

#include <cstring>
#include <string>

#include "platform/resources/resource_manager.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

extern "C" {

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
