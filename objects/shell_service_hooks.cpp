/*
** The shell's services to the file classes (shell_service_hooks.h). The record is
** constant-initialised, so an installation made while the library's other
** globals are still being built always lands.
*/
#include "shell_service_hooks.h"

#include "om.h"

namespace {

// A null entry means that the service is absent, so each wrapper below tests its entry before
// calling it.
constinit ShellServiceHooks gServices = {};

}  // namespace

// The old record is copied out before it is replaced. Handing that copy back later as hooks
// restores it.
extern "C" void InstallShellServiceHooks(const ShellServiceHooks* hooks, ShellServiceHooks* previous) {
  if (previous != nullptr) *previous = gServices;
  gServices = hooks == nullptr ? ShellServiceHooks{} : *hooks;
}

namespace nbhooks {

void AlertHint(SInt32 length, const unsigned char* text) {
  if (gServices.alertHint != nullptr) gServices.alertHint(length, text);
}

void InformationalHint(SInt32 length, const unsigned char* text) {
  if (gServices.informationalHint != nullptr) gServices.informationalHint(length, text);
}

// A size of 0 leaves no room even for the terminator, so nothing is written. Otherwise the output
// is emptied first, and a hook that writes nothing leaves an empty path.
void RelativePath(const char* from, const char* to, char* out, size_t size) {
  if (size == 0) return;
  out[0] = 0;
  if (gServices.relativePath != nullptr) gServices.relativePath(from, to, out, size);
}

void ChooseFileToOpen(UInt32 classID, ConstStr255Param prompt, StandardFileReply* reply) {
  *reply = StandardFileReply{};
  if (gServices.chooseFileToOpen != nullptr) gServices.chooseFileToOpen(classID, prompt, reply);
}

void* ShowProgress(ConstStr255Param title, SInt32 maximum) {
  return gServices.showProgress == nullptr ? nullptr : gServices.showProgress(title, maximum);
}

// A null indicator, as ShowProgress returns without a shell, is ignored, so callers need not test
// for it.
void ProgressValue(void* indicator, SInt32 value) {
  if (indicator != nullptr && gServices.progressValue != nullptr) gServices.progressValue(indicator, value);
}

void RemoveProgress(void* indicator) {
  if (indicator != nullptr && gServices.removeProgress != nullptr) gServices.removeProgress(indicator);
}

// The container flag is 1 only as the answer without a hook. It is reset to 0 before the call, so
// an installed hook has to set it itself.
UInt32 LookupFileTypeClasses(const FSSpec* spec, OSType fileType, UInt8* container, UInt32* translator) {
  *container = 1;
  *translator = 0;
  if (gServices.lookupFileTypeClasses == nullptr) return 0;
  *container = 0;
  return gServices.lookupFileTypeClasses(spec, fileType, container, translator);
}

ObjectID FrontWindowObjectOfClass(ClassID classID) {
  return gServices.frontWindowObjectOfClass == nullptr ? 0 : gServices.frontWindowObjectOfClass(classID);
}

bool TempFilesInSystemFolder() {
  return gServices.tempFilesInSystemFolder == nullptr || gServices.tempFilesInSystemFolder() != kFalse;
}

}  // namespace nbhooks
