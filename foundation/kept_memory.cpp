/*
** The holders of memory kept between calculations, in the order they were
** added. A holder lives in a plug-in module: it is added when its class is
** initialised and removed when the class is disposed, before the module
** goes, so no procedure of an unloaded module stays in the list.
*/
#include "kept_memory.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<KeptMemoryProc>& Holders() {
  static std::vector<KeptMemoryProc> holders;
  return holders;
}

}  // namespace

extern "C" {

void AddKeptMemory(KeptMemoryProc proc) {
  if (proc != nullptr) Holders().push_back(proc);
}

void RemoveKeptMemory(KeptMemoryProc proc) {
  std::vector<KeptMemoryProc>& holders = Holders();
  const auto at = std::find(holders.begin(), holders.end(), proc);
  if (at != holders.end()) holders.erase(at);
}

size_t KeptMemoryBytes(void) {
  size_t bytes = 0;
  for (KeptMemoryProc proc : Holders()) bytes += proc(kFalse);
  return bytes;
}

size_t ReleaseKeptMemory(void) {
  size_t freed = 0;
  /* Walked over a copy: a holder's release may dispose a class (and so
     remove a holder) while the list is being walked. */
  const std::vector<KeptMemoryProc> holders = Holders();
  for (KeptMemoryProc proc : holders) freed += proc(kTrue);
  return freed;
}
}
