/*
** The temporary 'MENU' resource file.
*/
#include "support/menu_resource.h"

#include <unistd.h>

#include <cstring>
#include <map>

#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace nbtest {

namespace {
std::map<SInt16, std::string> gPaths;

template <typename T>
void Put(std::vector<char>& bytes, T v) {
  const char* p = reinterpret_cast<const char*>(&v);
  bytes.insert(bytes.end(), p, p + sizeof v);
}

void PutText(std::vector<char>& bytes, const std::string& s) {
  bytes.push_back(char(s.size()));
  bytes.insert(bytes.end(), s.begin(), s.end());
}
}  // namespace

SInt16 OpenMenuFile(const std::vector<MenuSource>& menus) {
  char pattern[] = "/tmp/nbmenu-XXXXXX";
  int fd = mkstemp(pattern);
  if (fd < 0) return -1;
  close(fd);
  unlink(pattern);
  if (PlatformCreateResFilePath(pattern) != noErr) return -1;
  SInt16 ref = PlatformOpenResFilePath(pattern, 3);
  if (ref < 0) return -1;
  gPaths[ref] = pattern;
  for (const MenuSource& m : menus) {
    std::vector<char> bytes;
    Put<SInt16>(bytes, m.id);
    Put<SInt16>(bytes, 0);
    Put<SInt16>(bytes, 0);
    Put<SInt16>(bytes, m.procID);
    Put<SInt16>(bytes, 0);
    Put<SInt32>(bytes, m.enableFlags);
    PutText(bytes, m.title);
    for (const MenuItemSource& it : m.items) {
      PutText(bytes, it.text);
      bytes.push_back(char(it.icon));
      bytes.push_back(char(it.cmd));
      bytes.push_back(char(it.mark));
      bytes.push_back(char(it.style));
    }
    bytes.push_back(0);
    if (m.truncateTo > 0 && m.truncateTo < bytes.size()) bytes.resize(m.truncateTo);
    Handle h = NewHandle(Size(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    AddResource(h, 'MENU', m.id, reinterpret_cast<const unsigned char*>("\0"));
  }
  return ref;
}

void CloseMenuFile(SInt16 refNum) {
  CloseResFile(refNum);
  auto it = gPaths.find(refNum);
  if (it == gPaths.end()) return;
  unlink(it->second.c_str());
  gPaths.erase(it);
}

}  // namespace nbtest
