/*
** Fuzz target for the stored analysis catalogue of the analysis browser:
** the input is the stored block. A read either fails with the catalogue
** left empty or gives one whose outline names only its items and whose
** names are in its store; such a catalogue expands any selection and
** stores again.
*/
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "analysis_browser.h"
#include "fuzz_objects.h"
#include "platform/memory/memory.h"

namespace {

using nbfuzz::Check;

void CheckCatalogue(const AnalysisCatalogue& c) {
  Check(c.items != nullptr && c.names != nullptr && c.outline != nullptr);
  Check(c.itemCount >= 0 && GetHandleSize(c.items) >= Size(c.itemCount) * Size(sizeof(AnalysisCatalogueItem)));
  const auto* items = reinterpret_cast<const AnalysisCatalogueItem*>(*c.items);
  for (SInt32 i = 0; i < c.itemCount; ++i) Check(items[i].name == 0 || SSValidIndex(c.names, items[i].name));
  const HierarchicalRecord* r = *c.outline;
  for (SInt16 e = 0; e < r->entryCount; ++e) {
    const UInt32 ref = reinterpret_cast<const HierarchicalEntry*>(*r->entries)[e].refcon;
    Check(ref >= 1 && ref <= UInt32(c.itemCount));
  }
  /* Every item selected at once, and one past the end. */
  std::vector<SInt32> all;
  for (SInt32 i = 1; i <= c.itemCount + 1; ++i) all.push_back(i);
  Handle chosen = nullptr;
  SInt32 n = 0;
  Check(ExpandCatalogueSelection(&c, SInt32(all.size()), all.data(), &chosen, &n) == noErr);
  for (SInt32 i = 0; i < n; ++i) {
    const SInt32 index = reinterpret_cast<const SInt32*>(*chosen)[i];
    Check(index >= 1 && index <= c.itemCount);
  }
  if (chosen != nullptr) DisposeHandle(chosen);
  ObjectID out = nbfuzz::NewMemoryStream();
  const unsigned char name[] = {1, 'x'};
  Check(WriteAnalysisCatalogue(&c, name, out) == noErr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nbfuzz::ObjectWorld world;
  ObjectID stream = nbfuzz::InputStream(data, size);
  nbfuzz::Rewind(stream);
  AnalysisCatalogue c{};
  if (ReadAnalysisCatalogue(stream, &c) == noErr) {
    CheckCatalogue(c);
  } else {
    Check(c.items == nullptr && c.names == nullptr && c.outline == nullptr && c.itemCount == 0);
  }
  DisposeAnalysisCatalogue(&c);
  nbfuzz::DisposeAllStreams();
  return 0;
}
