#include "support/scratch_preferences.h"

#include <cstring>

#include "om_preferences.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "support/pascal_text.h"
#include "support/scratch_resources.h"

namespace nbtest {
namespace {

SInt16 gScratch = -1;

/* Runs `f` with the preferences file current; false without one. */
template <typename F>
bool InPreferences(F f) {
  if (PreferencesRefNum <= 0) return false;
  const SInt16 saved = CurResFile();
  UseResFile(PreferencesRefNum);
  f();
  UseResFile(saved);
  return true;
}

}  // namespace

void UseScratchPreferences() {
  DropScratchPreferences();
  const SInt16 saved = CurResFile();
  gScratch = OpenScratchResFile("prefs");
  PreferencesRefNum = gScratch;
  if (saved > 0) UseResFile(saved);
}

void DropScratchPreferences() {
  if (gScratch <= 0) return;
  if (PreferencesRefNum == gScratch) PreferencesRefNum = -1;
  CloseScratchResFile(gScratch);
  gScratch = -1;
}

std::string NamedPreferenceBytes(const std::string& name) {
  std::string bytes;
  InPreferences([&] {
    Handle h = Get1NamedResource(kPreferenceType, PStr(name).bytes);
    if (h != nullptr && *h != nullptr) bytes.assign(*h, size_t(GetHandleSize(h)));
  });
  return bytes;
}

void SetNamedPreferenceBytes(const std::string& name, const std::string& bytes) {
  InPreferences([&] {
    Handle old = Get1NamedResource(kPreferenceType, PStr(name).bytes);
    if (old != nullptr) {
      RemoveResource(old);
      DisposeHandle(old);
    }
    Handle h = NewHandle(Size(bytes.size()));
    if (h == nullptr) return;
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    AddResource(h, kPreferenceType, UniqueID(kPreferenceType), PStr(name).bytes);
  });
}

}  // namespace nbtest
