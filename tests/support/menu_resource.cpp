/*
** The temporary 'MENU' resource file.
*/
#include "support/menu_resource.h"



#include "support/scratch_resources.h"

namespace nbtest {

namespace {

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
  SInt16 ref = OpenScratchResFile("nbmenu");
  if (ref < 0) return -1;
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
    AddScratchResource('MENU', m.id, bytes);
  }
  return ref;
}

void CloseMenuFile(SInt16 refNum) { CloseScratchResFile(refNum); }

}  // namespace nbtest
