/*
** Fuzz target for the whole Resource Manager: a file of fuzzed bytes is
** opened as the program opens one, every resource is looked up and loaded
** (the standard types are converted to the processor's order on the way),
** one is changed and one added, and the file is written and read again.
**
** What must hold: the manager opens exactly the files the codec accepts;
** every resource the map lists can be had; an update that succeeds gives a
** file that opens again with the added resource in it, and one that fails
** leaves the fuzzed bytes on disk as they were.
*/
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files/whole_file.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/resources/resource_map.h"

namespace {

constexpr ResType kAddedType = 'FUZZ';
constexpr size_t kAddedSize = 4;

const std::string& WorkFile() {
  static const std::string path = [] {
    char pattern[] = "/tmp/nb-fuzz-resources-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    return std::string(pattern) + "/fuzzed.rsrc";
  }();
  return path;
}

std::vector<uint8_t> OnDisk(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = WorkFile();
  Check(PlatformReplaceWholeFile(path, {data, size}, 0600) == noErr);

  nbres::ResourceFileImage image;
  const bool parses = nbres::ReadResourceFile({data, size}, &image) == noErr;
  const SInt16 ref = PlatformOpenResFilePath(path.c_str(), fsRdWrPerm);
  Check((ref > 0) == parses);
  if (ref <= 0) {
    Check(ResError() == mapReadErr);
    return 0;
  }

  for (const nbres::ResourceEntry& e : image.entries) {
    Handle h = Get1Resource(e.type, e.id);
    Check(h != nullptr && ResError() == noErr);
    Check(Count1Resources(e.type) >= 1);
    SInt16 id = 0;
    ResType type = 0;
    Str255 name;
    GetResInfo(h, &id, &type, name);
    Check(type == e.type && id == e.id);
  }
  if (!image.entries.empty()) {
    Handle first = Get1Resource(image.entries.front().type, image.entries.front().id);
    ChangedResource(first); /* a protected resource refuses; that is fine */
  }
  const SInt16 addedID = Unique1ID(kAddedType);
  Handle added = NewHandleClear(kAddedSize);
  Check(added != nullptr);
  static const unsigned char kName[] = "\x04" "fuzz";
  AddResource(added, kAddedType, addedID, kName);
  const bool wasAdded = ResError() == noErr;
  if (!wasAdded) DisposeHandle(added);

  UpdateResFile(ref);
  const OSErr updated = ResError();
  CloseResFile(ref);
  if (updated != noErr) {
    Check(OnDisk(path) == std::vector<uint8_t>(data, data + size));
    return 0;
  }
  const SInt16 again = PlatformOpenResFilePath(path.c_str(), fsRdPerm);
  Check(again > 0);
  if (wasAdded) Check(Get1Resource(kAddedType, addedID) != nullptr);
  CloseResFile(again);
  return 0;
}
