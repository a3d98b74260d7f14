/*
** Scrap Manager over the clipboard seam (see scrap.h).
**
** The scrap count moves only when the clipboard's content changed since the
** record was last refreshed, so a caller comparing counts (the clipboard
** window does) sees one change per change, not one per look. The refresh
** calls the program's callback, which updates the record itself; while it
** runs, InfoScrap answers the record without refreshing it again.
*/
#include "platform/scrap/scrap.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/events/events_internal.h"
#include "platform/memory/memory.h"
#include "platform/scrap/clipboard.h"

namespace {

constexpr win32::UINT kFirstRegisteredFormat = 0xC000;
constexpr win32::UINT kLastRegisteredFormat = 0xFFFF;

struct ScrapState {
  ScrapConvertProcPtr converter = nullptr;
  bool open = false;
  /* Handles GetClipboardData gave out; disposed when the clipboard closes. */
  std::vector<Handle> lent;
  std::map<std::string, win32::UINT> registered;
  ScrapStuff record = {0, nullptr, 0, 0, nullptr};
  bool recordValid = false;
  UInt32 recordChange = 0;
  bool refreshing = false;
  SInt32 changesNoted = 0;
};
ScrapState gScrap;

void ReturnLent() {
  for (Handle h : gScrap.lent) DisposeHandle(h);
  gScrap.lent.clear();
}

/* Runs `f` with the clipboard open, unless someone else holds it open. */
template <typename F>
bool WithClipboard(F f) {
  if (!win32::OpenClipboard(nullptr)) return false;
  f();
  win32::CloseClipboard();
  return true;
}

void OnActivation(bool active) {
  if (gScrap.converter == nullptr) return;
  SInt32 length = 0;
  gScrap.converter(active ? kScrapActivated : kScrapDeactivated, 0, nullptr, nullptr, 0, nullptr, &length);
}

}  // namespace

extern "C" {

SInt32 ZeroScrap(void) {
  if (!WithClipboard([] { win32::EmptyClipboard(); })) return noScrapErr;
  return noErr;
}

SInt32 PutScrap(SInt32 length, ResType theType, const void* source) {
  if (gScrap.converter == nullptr || length < 0 || (source == nullptr && length > 0)) return noScrapErr;
  SInt32 ok = 0;
  bool opened = WithClipboard([&] {
    SInt32 len = length;
    ok = gScrap.converter(kScrapExport, 0, nullptr, nullptr, theType, source, &len);
  });
  return opened && ok != 0 ? SInt32(noErr) : SInt32(noScrapErr);
}

SInt32 GetScrap(Handle dest, ResType theType, SInt32* offset) {
  if (offset != nullptr) *offset = 0;
  if (gScrap.converter == nullptr) return noTypeErr;
  SInt32 result = noTypeErr;
  WithClipboard([&] {
    for (win32::UINT format : nbclip::Current()->Formats()) {
      SInt32 len = 0;
      if (gScrap.converter(kScrapImport, format, nullptr, dest, theType, nullptr, &len) != 0) {
        result = len;
        break;
      }
    }
  });
  return result;
}

SInt32 LoadScrap(void) { return noErr; }
SInt32 UnloadScrap(void) { return noErr; }

ScrapStuff* InfoScrap(void) {
  nbclip::Clipboard* clip = nbclip::Current();
  if (gScrap.refreshing || (gScrap.recordValid && clip->ChangeCount() == gScrap.recordChange))
    return &gScrap.record;
  ScrapStuff& r = gScrap.record;
  SInt16 before = r.scrapCount;
  r.scrapSize = 0;
  r.scrapHandle = nullptr;
  r.scrapState = 0;
  if (gScrap.converter != nullptr) {
    gScrap.refreshing = true;
    WithClipboard([&] {
      for (win32::UINT format : clip->Formats()) {
        SInt32 len = 0;
        gScrap.converter(kScrapInfo, format, nullptr, nullptr, 0, nullptr, &len);
      }
    });
    gScrap.refreshing = false;
  }
  if (r.scrapCount == before) ++r.scrapCount;
  gScrap.recordValid = true;
  gScrap.recordChange = clip->ChangeCount();
  return &r;
}

void ASI_DrawClipboard(void) {
  ++gScrap.changesNoted;
  gScrap.recordValid = false;
}

}  // extern "C"

void PlatformSetScrapConverter(ScrapConvertProcPtr proc) {
  gScrap.converter = proc;
  gScrap.recordValid = false;
  nbevents::SetActivationHook(proc != nullptr ? OnActivation : nullptr);
}

SInt32 PlatformClipboardChangesNoted(void) { return gScrap.changesNoted; }

namespace win32 {

BOOL OpenClipboard(HWND) {
  if (gScrap.open) return 0;
  gScrap.open = true;
  return 1;
}

BOOL CloseClipboard(void) {
  if (!gScrap.open) return 0;
  gScrap.open = false;
  ReturnLent();
  return 1;
}

BOOL EmptyClipboard(void) {
  if (!gScrap.open) return 0;
  ReturnLent();
  nbclip::Current()->Empty();
  return 1;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  Handle h = static_cast<Handle>(data);
  if (!gScrap.open || format == 0 || h == nullptr || *h == nullptr) return nullptr;
  const UInt8* bytes = reinterpret_cast<const UInt8*>(*h);
  std::vector<UInt8> copy(bytes, bytes + GetHandleSize(h));
  if (!nbclip::Current()->Put(format, copy)) return nullptr;
  DisposeHandle(h);
  /* The answer only tells success: the clipboard owns the data now. */
  return data;
}

HANDLE GetClipboardData(UINT format) {
  std::vector<UInt8> bytes;
  if (!gScrap.open || !nbclip::Current()->Get(format, &bytes)) return nullptr;
  Handle h = NewHandle(Size(bytes.size()));
  if (h == nullptr) return nullptr;
  if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  gScrap.lent.push_back(h);
  return h;
}

UINT EnumClipboardFormats(UINT format) {
  if (!gScrap.open) return 0;
  std::vector<UInt32> formats = nbclip::Current()->Formats();
  if (format == 0) return formats.empty() ? 0 : formats.front();
  for (size_t i = 0; i + 1 < formats.size(); ++i)
    if (formats[i] == format) return formats[i + 1];
  return 0;
}

UINT RegisterClipboardFormatA(LPCSTR name) {
  if (name == nullptr || *name == '\0') return 0;
  auto found = gScrap.registered.find(name);
  if (found != gScrap.registered.end()) return found->second;
  UINT next = kFirstRegisteredFormat + UINT(gScrap.registered.size());
  if (next > kLastRegisteredFormat) return 0;
  gScrap.registered[name] = next;
  return next;
}

HWND SetClipboardViewer(HWND) { return nullptr; }
BOOL ChangeClipboardChain(HWND, HWND) { return 1; }

}  // namespace win32
