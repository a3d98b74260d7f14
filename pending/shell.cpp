/*
** Stand-in shell services: an application clipboard that is either full or
** empty, and an orderly end that only counts how often it was asked for.
*/
#include "pending/shell.h"

namespace {
bool gClipboardHasData = false;
int gShutdowns = 0;
}  // namespace

void PendingShellReset(bool clipboardHasData) {
  gClipboardHasData = clipboardHasData;
  gShutdowns = 0;
}
int PendingShutdownCount() { return gShutdowns; }

extern "C" {
Boolean ScrapInUse(void) { return kFalse; }
Boolean ClipboardTransferInUse(void) { return kFalse; }
Boolean AppClipboardHasData(void) { return gClipboardHasData; }
void ClearAppClipboard(void) { gClipboardHasData = false; }
void ShutDownApplication(void) { ++gShutdowns; }
}
