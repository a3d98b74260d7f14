/*
** The temporary 'WIND' resource file.
*/
#include "support/wind_resource.h"


#include <cstdlib>
#include <vector>

#include "support/scratch_resources.h"

namespace nbtest {

namespace {

void PutWord(std::vector<char>& bytes, SInt16 v) {
  const char* p = reinterpret_cast<const char*>(&v);
  bytes.insert(bytes.end(), p, p + 2);
}
}  // namespace

SInt16 OpenWindowTemplateFile(SInt16 id, Rect bounds, SInt16 procID, bool visible, bool goAway,
                              SInt32 refCon, const std::string& title, size_t truncateTo) {
  SInt16 ref = OpenScratchResFile("nbwind");
  if (ref < 0) return -1;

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
  AddScratchResource('WIND', id, bytes);
  return ref;
}

void CloseWindowTemplateFile(SInt16 refNum) { CloseScratchResFile(refNum); }

}  // namespace nbtest
