/*
** The temporary 'WIND' resource file.
*/
#include "support/wind_resource.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace nbtest {

namespace {
std::map<SInt16, std::string> gPaths;

void PutWord(std::vector<char>& bytes, SInt16 v) {
  const char* p = reinterpret_cast<const char*>(&v);
  bytes.insert(bytes.end(), p, p + 2);
}
}  // namespace

SInt16 OpenWindowTemplateFile(SInt16 id, Rect bounds, SInt16 procID, bool visible, bool goAway,
                              SInt32 refCon, const std::string& title, size_t truncateTo) {
  char pattern[] = "/tmp/nbwind-XXXXXX";
  int fd = mkstemp(pattern);
  if (fd < 0) return -1;
  close(fd);
  unlink(pattern);
  if (PlatformCreateResFilePath(pattern) != noErr) return -1;
  SInt16 ref = PlatformOpenResFilePath(pattern, 3);
  if (ref < 0) return -1;
  gPaths[ref] = pattern;

  std::vector<char> bytes;
  PutWord(bytes, bounds.top);
  PutWord(bytes, bounds.left);
  PutWord(bytes, bounds.bottom);
  PutWord(bytes, bounds.right);
  PutWord(bytes, procID);
  PutWord(bytes, visible ? 0x0100 : 0);
  PutWord(bytes, goAway ? 0x0100 : 0);
  const char* rc = reinterpret_cast<const char*>(&refCon);
  bytes.insert(bytes.end(), rc, rc + 4);
  bytes.push_back(char(title.size()));
  bytes.insert(bytes.end(), title.begin(), title.end());
  if (truncateTo > 0 && truncateTo < bytes.size()) bytes.resize(truncateTo);
  Handle h = NewHandle(Size(bytes.size()));
  std::memcpy(*h, bytes.data(), bytes.size());
  AddResource(h, 'WIND', id, reinterpret_cast<const unsigned char*>("\0"));
  return ref;
}

void CloseWindowTemplateFile(SInt16 refNum) {
  CloseResFile(refNum);
  auto it = gPaths.find(refNum);
  if (it == gPaths.end()) return;
  unlink(it->second.c_str());
  gPaths.erase(it);
}

}  // namespace nbtest
