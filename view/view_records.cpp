/*
** View records and the view class's settings.
**
** A view's record is taken from a table of 8 slots made once with the
** program, or allocated by itself when the table is full, and is listed in
** the view list while it lives; GetViewPtrFromId finds a record only
** through that list, so a stale object id or a foreign object's data never
** passes for a view. Every record starts with the 'View' signature, which
** each service checks before it touches a field.
**
** The class settings are the 18-byte 'VIEW' preference (little-endian, as
** every named preference): version, checksum, the font and size of new
** views and six flag bytes. A record of any other size is not used, so a
** short preference cannot be read past its end; a version-1 record is
** converted (its version is looked at before it is asked for, since asking
** by another version drops it). The settings dialog writes a sealed copy
** back under the same name. The maximum drawing area
** is whole default pages within 16384 pixels (5242 with the small-area
** flag); a print record whose page is empty or beyond that extent counts
** as the default 720 by 960 page, so no page size is ever 0.
*/
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "application_object.h"
#include "memory_wrappers.h"
#include "numeric_helpers.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_preferences.h"
#include "om_streams.h"
#include "platform/fixmath/fixmath.h"
#include "platform/intl/intl_resources.h"
#include "platform/intl/script.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/printing/printing.h"
#include "platform/system/globals.h"
#include "variable_usage.h"
#include "view_set.h"

namespace {

constexpr int kRecordSlots = 8;
constexpr size_t kPrintRecordBytes = sizeof(TPrint);
constexpr size_t kPageOffset = offsetof(TPrint, prInfo) + offsetof(TPrInfo, rPage);
constexpr SInt16 kJapaneseScript = 1;
/* The preference is named by the class code as it reads. */
constexpr Str255 kSettingsName = {4, 'V', 'I', 'E', 'W'};

struct Records {
  std::array<ViewRecord*, kRecordSlots> table{};
  std::vector<ViewRecord*> live;
  Handle settings = nullptr;
  Rect maxDrawing{0, 0, 16320, 15840};
};

Records& State() {
  static Records state;
  return state;
}

UInt8 SettingByte(size_t at, UInt8 fallback) {
  Handle h = State().settings;
  if (h == nullptr || *h == nullptr || size_t(GetHandleSize(h)) < kViewSettingsBytes) return fallback;
  return reinterpret_cast<const UInt8*>(*h)[at];
}

/* The page of the default print record: the Printing Manager's, or the
   default page when it reports an error or an unusable page. */
Rect DefaultPrintPage() {
  TPrint record{};
  TPPrint pointer = &record;
  PrOpen();
  const bool ok = PrError() == noErr;
  if (ok) PrintDefault(&pointer);
  PrClose();
  if (!ok) return Rect{0, 0, kDefaultPageHeight, kDefaultPageWidth};
  UInt8 bytes[kPrintRecordBytes];
  std::memcpy(bytes, &record, sizeof bytes);
  return ViewCheckedPage(bytes, sizeof bytes);
}

}  // namespace

extern "C" {

/* ---- Class settings ---- */

Handle ViewClassSettings(void) { return State().settings; }

void SetViewClassSettings(Handle settings) { State().settings = settings; }

void ViewDefaultClassSettings(UInt8 record[kViewSettingsBytes]) {
  std::memset(record, 0, kViewSettingsBytes);
  nble::PutU32(record, kViewSettingsVersion);
  nble::PutI16(record + 8, LMGetApFontID());
  nble::PutI16(record + 10, GetScriptManagerVariable(smSysScript) == kJapaneseScript ? 9 : 8);
  record[12] = 1;   /* line-width comments */
  record[13] = 0;   /* small drawing area */
  record[14] = 1;   /* keep results */
  record[15] = 0;   /* font to templates */
  record[16] = 1;   /* plain double click */
  record[17] = 0;   /* object clipboard */
}

OMStatus ViewLoadClassSettings(Handle* settings) {
  const Str255& name = kSettingsName;
  Handle record = nullptr;
  /* Asking for the other version would remove an old record before it
     could be converted. */
  const bool oldStored = StoredPreferenceVersion(name) == kViewSettingsVersionOld;
  if (!oldStored && GetNamedPreference(name, kViewSettingsVersion, &record) == noErr && record != nullptr &&
      GetHandleSize(record) == Size(kViewSettingsBytes)) {
    *settings = record;
    return noErr;
  }
  if (record != nullptr) DisposeHandle(record);
  record = nullptr;
  Handle old = nullptr;
  const bool haveOld = GetNamedPreference(name, kViewSettingsVersionOld, &old) == noErr && old != nullptr &&
                       GetHandleSize(old) == Size(kViewSettingsBytes);
  record = NewHandleClear(kViewSettingsBytes);
  if (record == nullptr) {
    if (old != nullptr) DisposeHandle(old);
    *settings = nullptr;
    return memFullErr;
  }
  UInt8* bytes = reinterpret_cast<UInt8*>(*record);
  if (haveOld) {
    nble::PutU32(bytes, kViewSettingsVersion);
    std::memcpy(bytes + 8, reinterpret_cast<const UInt8*>(*old) + 8, 9);
    bytes[17] = 0;
  } else {
    ViewDefaultClassSettings(bytes);
  }
  if (old != nullptr) DisposeHandle(old);
  *settings = record;
  return noErr;
}

OMStatus ViewWriteClassSettings(Handle settings) {
  if (settings == nullptr || *settings == nullptr || GetHandleSize(settings) != Size(kViewSettingsBytes)) {
    return nilHandleErr;
  }
  Handle record = settings;
  if (HandToHand(&record) != noErr) return memFullErr;
  OMStatus status = SealNamedPreference(record, kViewSettingsVersion);
  /* The file takes the copy over when it is added. */
  if (status == kOMDone) status = AddUniqueResource(PreferencesFileObject, &record, kPreferenceType, kSettingsName, 0);
  if (record != nullptr) DisposeHandle(record);
  return status;
}

UInt8 ViewSetClassFlag12(void) { return SettingByte(12, 1); }
UInt8 ViewSetClassFlag14(void) { return SettingByte(14, 1); }
UInt8 ViewSetClassFlag15(void) { return SettingByte(15, 0); }
UInt8 ViewSetClassFlag16(void) { return SettingByte(16, 1); }
UInt8 GetViewSetClassFlag(void) { return SettingByte(17, 0); }

void ViewComputeMaxDrawingRect(Handle settings) {
  if (settings == nullptr) settings = State().settings;
  bool small = false;
  if (settings != nullptr && *settings != nullptr && size_t(GetHandleSize(settings)) >= kViewSettingsBytes) {
    small = reinterpret_cast<const UInt8*>(*settings)[13] != 0;
  }
  const SInt32 limit = small ? kSmallDrawingExtent : kMaxDrawingExtent;
  const Rect page = DefaultPrintPage();
  const SInt32 width = page.right - page.left;
  const SInt32 height = page.bottom - page.top;
  State().maxDrawing = Rect{0, 0, SInt16(std::min<SInt32>(limit / height * height, INT16_MAX)),
                            SInt16(std::min<SInt32>(limit / width * width, INT16_MAX))};
}

/* The class settings code's name for the same computation. */
void SetViewDrawingLimits(Handle settings) { ViewComputeMaxDrawingRect(settings); }

Rect ViewMaxDrawingRect(void) { return State().maxDrawing; }

Rect ViewCheckedPage(const void* printRecord, size_t size) {
  const Rect fallback{0, 0, kDefaultPageHeight, kDefaultPageWidth};
  if (printRecord == nullptr || size < kPageOffset + 8) return fallback;
  const UInt8* at = static_cast<const UInt8*>(printRecord) + kPageOffset;
  Rect page;
  std::memcpy(&page, at, sizeof page);
  const SInt32 width = SInt32(page.right) - page.left;
  const SInt32 height = SInt32(page.bottom) - page.top;
  if (width <= 0 || height <= 0 || width > kMaxDrawingExtent || height > kMaxDrawingExtent) return fallback;
  /* Nor may one page be larger than the largest drawing area: no page of it
     would fit, and the page arithmetic divides that area by the page. */
  const Rect max = State().maxDrawing;
  if ((max.right > 0 && width > max.right) || (max.bottom > 0 && height > max.bottom)) return fallback;
  return page;
}

/* ---- Records ---- */

ViewRecord* ViewAllocateRecord(ObjectID viewObject) {
  Records& s = State();
  ViewRecord* view = nullptr;
  for (auto& slot : s.table) {
    if (slot == nullptr) {
      slot = new (std::nothrow) ViewRecord{};
      if (slot == nullptr) return nullptr;
    }
    if (slot->slotKind == 0) {
      view = slot;
      break;
    }
  }
  if (view != nullptr) {
    *view = ViewRecord{};
    view->slotKind = 1;
  } else {
    view = new (std::nothrow) ViewRecord{};
    if (view == nullptr) return nullptr;
    view->slotKind = 2;
  }
  view->signature = kViewSignature;
  view->viewObject = viewObject;
  s.live.push_back(view);
  return view;
}

void ViewReleaseRecord(ViewRecord* view) {
  if (view == nullptr) return;
  /* A record made without a window still owns its usage lists. */
  if (view->selectedUsage != nullptr) DisposeVarUsage(&view->selectedUsage);
  if (view->holdingUsage != nullptr) DisposeVarUsage(&view->holdingUsage);
  Records& s = State();
  s.live.erase(std::remove(s.live.begin(), s.live.end(), view), s.live.end());
  if (view->slotKind == 2) {
    delete view;
    return;
  }
  *view = ViewRecord{};
  view->slotKind = 0;
}

SInt32 ViewListCount(void) { return SInt32(State().live.size()); }

ViewRecord* GetViewPtrFromId(ObjectID view) {
  if (view == 0 || !OMValidObjectID(view)) return nullptr;
  for (ViewRecord* r : State().live) {
    if (r->viewObject == view && r->signature == kViewSignature) return r;
  }
  return nullptr;
}

ObjectID ViewGetObjectID(const ViewRecord* view) {
  return view == nullptr || view->signature != kViewSignature ? 0 : view->viewObject;
}

/* Full size, no zoom step. */
void ViewInitScale(ViewRecord* view) {
  view->zoomPercent = 100.0f;
  view->zoom = 0;
}

void ViewInitRecordDefaults(ViewRecord* view, SInt16 font, SInt16 size) {
  ViewInitRulerSettings(view);
  view->fullRedraw = 1;
  view->drawingSuspended = 0;
  view->drawFlag2 = 0;
  view->restoredFlag = 1;
  view->changed = 0;
  view->menuFlag = 0;
  GetAppFontAndSize(&view->appFont, &view->appSize);
  view->textFont = font;
  view->textSize = size;
  view->textFace = 0;
  view->fillPattern = 0;
  view->penPattern = 1;
  view->penWidth = kFixedOne;
  view->penColor = RGBColor{0, 0, 0};
  view->fillColor = RGBColor{0, 0, 0};
  view->background = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  view->textColor = RGBColor{0, 0, 0};
  /* A quarter of a unit: a quarter inch, or 0.6 cm with metric units. */
  const Fixed unit = view->rulers.pixelsPerUnit;
  const Fixed corner = view->rulers.unit == 1 ? FixMul(unit, X2Fix(0.6)) : unit / 4;
  view->cornerOvalWidth = corner;
  view->cornerOvalHeight = corner;
  view->cornerKind = 0;
  view->arrowheads = 0;
  view->textJustification = 0;
  const Rect max = ViewMaxDrawingRect();
  SInt16 pageWidth = kDefaultPageWidth;
  SInt16 pageHeight = kDefaultPageHeight;
  if (view->printRecord != nullptr) ViewPageSize(view, &pageWidth, &pageHeight);
  view->drawingArea = Rect{max.top, max.left, SInt16(max.top + pageHeight), SInt16(max.left + pageWidth)};
  view->visibleRect = kViewEmptyRect;
  view->messageRect = kViewEmptyRect;
  ViewInitScale(view);
  view->trackPoint = Point{kEmptyCoordinate, kEmptyCoordinate};
  view->paneWidth = kDefaultPaneWidth;
  view->lateFlag = 1;
  view->lateRect = kViewEmptyRect;
}

}  // extern "C"
