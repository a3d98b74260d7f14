/*
** Low-memory reserve and out-of-memory shutdown.
**
** When an allocation cannot be met the grow-zone procedure frees, in order,
** what costs nothing (reclaimable memory, the blocks kept between
** calculations, the tokenizer's cache, the loaded scrap), then offers to delete the clipboard, then releases one reserve
** block with a warning; with nothing left it ends the program in order. Inside
** a Nice* wrapper it never asks, warns or shuts down: it releases a reserve
** block silently or lets the allocation fail, and the wrapper reports it.
**
** The reserve list is a handle of block handles (native width), at most three.
** The procedure may be entered again by the allocations of its own alerts;
** the busy flag makes such a nested call answer 0 at once.
*/
#include "low_memory.h"

#include <cstring>

#include "foundation/allocation_flag.h"
#include "formula_tokenizer.h"
#include "kept_memory.h"
#include "layer_hooks.h"
#include "memory_wrappers.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/scrap/scrap.h"
#include "platform/resources/resource_manager.h"
#include "platform/text/pascal.h"

namespace {

constexpr Size kReserveBlockSize = 8192;
constexpr Size kReserveBlocks = 3;
/* Enough for a stop alert's text list, item list, window and static text,
   with room to spare: the alerts that report a failure are no bigger. */
constexpr Size kAlertCushionSize = 32768;
constexpr Size kEntrySize = sizeof(Handle);
constexpr UInt32 kReclaimEverything = 0xFFFFF;

constexpr SInt16 kLowMemoryStrings = 608;
constexpr SInt16 kClipboardQuestionItem = 1;
constexpr SInt16 kReserveWarningItem = 3;
constexpr SInt16 kLastReserveWarningItem = 4;
constexpr SInt16 kExitItem = 6;
constexpr SInt16 kSaveFirstItem = 7;
constexpr SInt16 kClipboardAlert = 608;
constexpr SInt16 kReserveAlert = 600;
constexpr SInt16 kShutdownAlert = 607;
constexpr SInt16 kAlertOK = 1;

/* Used only when the string list item is empty. */
constexpr const char* kDefaultClipboardQuestion = "Sorry, running low on memory.  Delete the clipboard?";
constexpr const char* kDefaultReserveWarning = "Sorry, running low on memory.  Close unneeded files and DAs.";
constexpr const char* kDefaultExitNotice = "Sorry, not enough memory to continue.  Click OK to exit.";
constexpr const char* kDefaultSaveFirstNotice = "Sorry, not enough memory to continue.  Begin saving files.";

Handle gReserve = nullptr;
Handle gAlertCushion = nullptr;
bool gCushionWanted = false;
int gAlertRoomDepth = 0;
bool gProcedureBusy = false;
bool gClipboardDeclined = false;
bool gShutdownUnderWay = false;

Size ReserveCount() { return gReserve == nullptr ? 0 : GetHandleSize(gReserve) / kEntrySize; }

/* ^0 is the item of the low-memory string list, or the default when the item is empty. */
void SetAlertText(SInt16 item, const char* fallback) {
  Str255 message;
  GetIndString(message, kLowMemoryStrings, item);
  if (message[0] == 0) CopyCStringToPascal(fallback, message);
  Str255 empty = {0};
  ParamText(message, empty, empty, empty);
}

bool OfferToDeleteClipboard() {
  bool endedBusyPhase = nbhooks::BusyNestingLevel() > 0;
  if (endedBusyPhase) nbhooks::SignalEnd();
  SetAlertText(kClipboardQuestionItem, kDefaultClipboardQuestion);
  bool deleted = nbhooks::CautionAlert(kClipboardAlert) == kAlertOK;
  if (deleted) {
    nbhooks::ClearAppClipboard();
    gClipboardDeclined = false;
  } else {
    gClipboardDeclined = true;
  }
  if (endedBusyPhase) nbhooks::SignalStart();
  return deleted;
}

bool ReleaseReserveBlock() {
  Size count = ReserveCount();
  if (count == 0) return false;
  Handle block;
  std::memcpy(&block, *gReserve + (count - 1) * kEntrySize, kEntrySize);
  SetHandleSize(gReserve, (count - 1) * kEntrySize);
  DisposeHandle(block);
  if (!NiceAllocationUnderWay()) {
    bool last = count == 1;
    SetAlertText(last ? kLastReserveWarningItem : kReserveWarningItem, kDefaultReserveWarning);
    if (last) {
      nbhooks::StopAlert(kReserveAlert);
    } else {
      nbhooks::NoteAlert(kReserveAlert);
    }
  }
  return true;
}

}  // namespace

extern "C" {

void InitMemoryReserve(void) {
  EndNiceAllocation();
  DisposeMemoryReserve();
  gReserve = NiceNewHandle(0);
  gCushionWanted = true;
  gAlertRoomDepth = 0;
  RefillMemoryReserve();
  gProcedureBusy = false;
  gClipboardDeclined = false;
  gShutdownUnderWay = false;
}

void RefillMemoryReserve(void) {
  if (gCushionWanted && gAlertCushion == nullptr && gAlertRoomDepth == 0) {
    gAlertCushion = NiceNewHandle(kAlertCushionSize);
  }
  if (gReserve == nullptr) return;
  while (ReserveCount() < kReserveBlocks) {
    Handle block = NiceNewHandle(kReserveBlockSize);
    if (block == nullptr) return;
    if (NicePtrAndHand(&block, gReserve, kEntrySize) != noErr) {
      DisposeHandle(block);
      return;
    }
  }
}

void DisposeMemoryReserve(void) {
  for (Size i = 0; i < ReserveCount(); ++i) {
    Handle block;
    std::memcpy(&block, *gReserve + i * kEntrySize, kEntrySize);
    DisposeHandle(block);
  }
  DisposeAndClear(&gReserve);
  DisposeAndClear(&gAlertCushion);
  gCushionWanted = false;
}

void BeginAlertRoom(void) {
  if (gAlertRoomDepth++ == 0) DisposeAndClear(&gAlertCushion);
}

void EndAlertRoom(void) {
  if (gAlertRoomDepth == 0 || --gAlertRoomDepth > 0) return;
  if (gCushionWanted && gAlertCushion == nullptr) gAlertCushion = NiceNewHandle(kAlertCushionSize);
}

long LowMemoryProc(Size bytesNeeded) {
  if (gProcedureBusy) return 0;
  gProcedureBusy = true;
  bool freed = false;
  if (ReclaimMemory(UInt32(bytesNeeded), 0) || ReleaseKeptMemory() > 0 || PurgeTokenizerCache() > 0) freed = true;
  if (!freed && !nbhooks::ScrapInUse()) {
    ScrapStuff* scrap = InfoScrap();
    if (scrap != nullptr && scrap->scrapHandle != nullptr && scrap->scrapCount > 0 && UnloadScrap() == noErr) {
      freed = true;
    }
  }
  if (!freed && !nbhooks::ClipboardTransferInUse() && !NiceAllocationUnderWay() && !gClipboardDeclined &&
      nbhooks::AppClipboardHasData()) {
    freed = OfferToDeleteClipboard();
  }
  if (!freed) freed = ReleaseReserveBlock();
  if (!freed && !NiceAllocationUnderWay()) {
    RestoreCallbackContext(0);
    ReclaimMemory(kReclaimEverything, 0);
    OutOfMemoryShutdown();
  }
  gProcedureBusy = false;
  return freed ? 1 : 0;
}

/*
** Memory running out again during the shutdown ends the program at once.
** Without an object registry there is no window to save, so the program ends
** in order. With one, the user is told, and when a data set or view window
** needs saving the windows are closed first, each asking to be saved, on
** what the released reserve and the freed caches left; then the program
** ends in order.
*/
void OutOfMemoryShutdown(void) {
  if (gShutdownUnderWay) {
    ExitToShell();
    return;
  }
  gShutdownUnderWay = true;
  nbhooks::RemoveSignals();
  if (!nbhooks::ObjectRegistryExists()) {
    nbhooks::ShutDownApplication();
    ExitToShell();
    return;
  }
  const bool saveFirst = nbhooks::WindowNeedsSaving();
  InitCursor();
  if (saveFirst) {
    SetAlertText(kSaveFirstItem, kDefaultSaveFirstNotice);
  } else {
    SetAlertText(kExitItem, kDefaultExitNotice);
  }
  nbhooks::PlainAlert(kShutdownAlert);
  if (saveFirst) nbhooks::CloseWindowsSavingFirst();
  nbhooks::ShutDownApplication();
  ExitToShell();
}

}  // extern "C"
