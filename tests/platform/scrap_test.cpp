// The Scrap Manager over the in-process clipboard, driven through a
// conversion callback of the program's kind: text goes out as CF_TEXT with
// CR LF line ends and comes back with CR line ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/display/headless.h"
#include "platform/events/events.h"
#include "platform/memory/memory.h"
#include "platform/scrap/clipboard.h"
#include "platform/scrap/scrap.h"

namespace {

// Checks how PutScrap, GetScrap and InfoScrap work through the installed converter, and how the
// win32 clipboard calls beneath them behave. The fixture installs a fresh headless clipboard and
// registers TextConverter, which logs its op and format in gScrapCalls before acting, so a test
// can assert what was asked and in which order. Setting gRefuseExport makes the converter turn
// text down. Both globals outlive a test, so SetUp resets them.
struct ScrapCall {
  UInt16 op;
  win32::UINT format;
};
std::vector<ScrapCall> gScrapCalls;
bool gRefuseExport = false;

std::vector<UInt8> Bytes(const std::string& s) { return std::vector<UInt8>(s.begin(), s.end()); }

// Nonzero means the request was handled. On export *length is the size of source; on import it
// carries back the converted size or an error.
SInt32 TextConverter(UInt16 op, win32::UINT format, win32::HDC, Handle dest, ResType type, const void* source,
                     SInt32* length) {
  gScrapCalls.push_back({op, format});
  if (op == kScrapExport) {
    // Refusing comes before source or *length is read.
    if (type != 'TEXT' || gRefuseExport) return 0;
    std::string text(static_cast<const char*>(source), size_t(*length)), out;
    for (char c : text) {
      out += c;
      if (c == '\r') out += '\n';
    }
    out += '\0';
    Handle h = NewHandle(Size(out.size()));
    std::memcpy(*h, out.data(), out.size());
    // By the Win32 rule an accepted handle belongs to the clipboard, so it is not disposed here.
    return win32::SetClipboardData(win32::CF_TEXT, h) != nullptr;
  }
  if (op == kScrapImport) {
    *length = noTypeErr;
    if (format != win32::CF_TEXT || type != 'TEXT') return 0;
    Handle data = static_cast<Handle>(win32::GetClipboardData(format));
    if (data == nullptr) return 0;
    std::string in(reinterpret_cast<const char*>(*data), size_t(GetHandleSize(data))), out;
    for (char c : in)
      if (c != '\n' && c != '\0') out += c;
    // A null dest asks for the size alone; otherwise the handle is resized to fit, so the caller
    // may pass an empty one.
    if (dest != nullptr) {
      SetHandleSize(dest, Size(out.size()));
      std::memcpy(*dest, out.data(), out.size());
    }
    *length = SInt32(out.size());
    return 1;
  }
  if (op == kScrapInfo) {
    if (format != win32::CF_TEXT) return 0;
    // This runs while an outer InfoScrap is asking its questions; the nested call is used to reach
    // the record whose fields are updated here.
    ScrapStuff* info = InfoScrap();
    info->scrapCount++;
    // Only a recognisable marker, never dereferenced; a test compares against it.
    info->scrapHandle = reinterpret_cast<Handle>(1);
    info->scrapState = 1;
    return 1;
  }
  // Activation and deactivation end here: they are logged but need no conversion.
  return 0;
}

class Scrap : public ::testing::Test {
 protected:
  void SetUp() override {
    nbclip::Install(std::make_unique<nbclip::HeadlessClipboard>());
    PlatformSetScrapConverter(TextConverter);
    gScrapCalls.clear();
    gRefuseExport = false;
  }
  void TearDown() override { PlatformSetScrapConverter(nullptr); }
  // Reads the clipboard's bytes directly, bypassing the converter, so the exported form itself can
  // be checked.
  static std::string Held(win32::UINT format) {
    std::vector<UInt8> b;
    nbclip::Current()->Get(format, &b);
    return std::string(b.begin(), b.end());
  }
};

TEST_F(Scrap, TextGoesOutWithCrLfAndComesBackWithCr) {
  const std::string text = "a\rb\rc";
  ASSERT_EQ(ZeroScrap(), noErr);
  ASSERT_EQ(PutScrap(SInt32(text.size()), 'TEXT', text.data()), noErr);
  // The explicit length keeps the closing NUL: five characters, two added line feeds and the
  // terminator make 8.
  EXPECT_EQ(Held(win32::CF_TEXT), std::string("a\r\nb\r\nc\0", 8));
  SInt32 offset = -1;
  EXPECT_EQ(GetScrap(nullptr, 'TEXT', &offset), 5);
  EXPECT_EQ(offset, 0);
  Handle h = NewHandle(0);
  ASSERT_EQ(GetScrap(h, 'TEXT', &offset), 5);
  EXPECT_EQ(std::string(*h, 5), text);
  DisposeHandle(h);
  // Only CF_TEXT is held, and the converter declines it for 'PICT', leaving noTypeErr in *length.
  EXPECT_EQ(GetScrap(nullptr, 'PICT', &offset), noTypeErr);
}

TEST_F(Scrap, GetScrapOffersFormatsInTheClipboardsOrder) {
  nbclip::Current()->Put(99, Bytes("other"));
  // Dropping the line feeds leaves x, CR and y, hence the 3 below.
  nbclip::Current()->Put(win32::CF_TEXT, Bytes("x\r\ny\n\0"));
  EXPECT_EQ(GetScrap(nullptr, 'TEXT', nullptr), 3);
  ASSERT_EQ(gScrapCalls.size(), 2u);
  EXPECT_EQ(gScrapCalls[0].format, 99u);
  EXPECT_EQ(gScrapCalls[1].format, win32::CF_TEXT);
}

TEST_F(Scrap, FailedExportsAnswerNoScrap) {
  EXPECT_EQ(PutScrap(3, 'PICT', "abc"), noScrapErr);
  gRefuseExport = true;
  EXPECT_EQ(PutScrap(3, 'TEXT', "abc"), noScrapErr);
  EXPECT_EQ(PutScrap(-1, 'TEXT', "abc"), noScrapErr);
  EXPECT_EQ(PutScrap(3, 'TEXT', nullptr), noScrapErr);
  // With no converter the two directions fail with different codes, while LoadScrap and
  // UnloadScrap still succeed.
  PlatformSetScrapConverter(nullptr);
  EXPECT_EQ(PutScrap(3, 'TEXT', "abc"), noScrapErr);
  EXPECT_EQ(GetScrap(nullptr, 'TEXT', nullptr), noTypeErr);
  EXPECT_EQ(LoadScrap(), noErr);
  EXPECT_EQ(UnloadScrap(), noErr);
}

TEST_F(Scrap, InfoScrapCountsEachChangeOnce) {
  // Later counts are compared with this copy, since SetUp does not reset the count.
  SInt16 first = InfoScrap()->scrapCount;
  EXPECT_EQ(InfoScrap()->scrapCount, first) << "looking again changes nothing";
  nbclip::Current()->Put(win32::CF_TEXT, Bytes("t\0"));
  // The converter declines format 77, yet it is still asked about it; two Puts raise the count
  // only once.
  nbclip::Current()->Put(77, Bytes("u"));
  gScrapCalls.clear();
  ScrapStuff* info = InfoScrap();
  EXPECT_EQ(info->scrapCount, first + 1);
  EXPECT_EQ(info->scrapHandle, reinterpret_cast<Handle>(1));
  ASSERT_EQ(gScrapCalls.size(), 2u) << "one size question per format";
  EXPECT_EQ(gScrapCalls[0].op, kScrapInfo);
  EXPECT_EQ(InfoScrap()->scrapCount, first + 1);
  ZeroScrap();
  info = InfoScrap();
  EXPECT_EQ(info->scrapCount, first + 2) << "emptying is a change even with nothing to size";
  EXPECT_EQ(info->scrapHandle, nullptr);
}

TEST_F(Scrap, LosingAndRegainingTheFrontReachTheCallback) {
  nbdisplay::HeadlessDisplay& display = nbdisplay::UseHeadless();
  display.AppActivation(false);
  display.AppActivation(true);
  EventRecord e;
  // Empties the event queue before the logged calls are counted.
  while (GetNextEvent(everyEvent, &e)) {
  }
  ASSERT_EQ(gScrapCalls.size(), 2u);
  EXPECT_EQ(gScrapCalls[0].op, kScrapDeactivated);
  EXPECT_EQ(gScrapCalls[1].op, kScrapActivated);
}

TEST_F(Scrap, WindowsCallsNeedTheClipboardOpen) {
  using namespace win32;
  Handle h = NewHandle(2);
  std::memcpy(*h, "z", 2);
  EXPECT_EQ(SetClipboardData(CF_TEXT, h), nullptr) << "not open";
  EXPECT_EQ(EmptyClipboard(), 0);
  ASSERT_EQ(OpenClipboard(nullptr), 1);
  EXPECT_EQ(OpenClipboard(nullptr), 0) << "already open";
  EXPECT_EQ(EmptyClipboard(), 1);
  // The handle refused while the clipboard was closed is still the caller's, so it can be offered
  // again.
  EXPECT_NE(SetClipboardData(CF_TEXT, h), nullptr);
  Handle other = NewHandle(1);
  **other = 'q';
  SetClipboardData(CF_DIB, other);
  // Zero starts the enumeration, each format passed in yields the next, and zero marks the end.
  EXPECT_EQ(EnumClipboardFormats(0), CF_TEXT);
  EXPECT_EQ(EnumClipboardFormats(CF_TEXT), CF_DIB);
  EXPECT_EQ(EnumClipboardFormats(CF_DIB), 0u);
  Handle got = static_cast<Handle>(GetClipboardData(CF_TEXT));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(GetHandleSize(got), 2);
  EXPECT_EQ(GetClipboardData(CF_ENHMETAFILE), nullptr);
  EXPECT_EQ(CloseClipboard(), 1);
  EXPECT_EQ(CloseClipboard(), 0);

  UINT pict = RegisterClipboardFormatA("Mac-PICT");
  // Windows gives registered formats numbers from 0xC000 up, clear of the predefined ones such as
  // CF_TEXT.
  EXPECT_GE(pict, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormatA("Mac-PICT"), pict);
  EXPECT_NE(RegisterClipboardFormatA("Other"), pict);
  EXPECT_EQ(RegisterClipboardFormatA(""), 0u);

  SInt32 noted = PlatformClipboardChangesNoted();
  ASI_DrawClipboard();
  EXPECT_EQ(PlatformClipboardChangesNoted(), noted + 1);
}

}  // namespace
