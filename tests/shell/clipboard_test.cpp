// The clipboard: text crossing to and from the system clipboard with its
// line ends changed, text of any length leaving the program, a failed
// export reported and leaving nothing behind, and the application
// clipboard brought into line only when something changed.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "app_shell.h"
#include "low_memory.h"
#include "platform/memory/memory.h"
#include "platform/scrap/clipboard.h"
#include "platform/scrap/scrap.h"
#include "shell/shell_fixture.h"
#include "support/recorded_alerts.h"

namespace {

class Clipboard : public shelltest::ShellTest {
 protected:

  /* The system clipboard's text as another program sees it, "" when none. */
  static std::string SystemText() {
    std::vector<UInt8> bytes;
    if (!nbclip::Current()->Get(win32::CF_TEXT, &bytes)) return "";
    return std::string(bytes.begin(), bytes.end());
  }

  /* Another program copies Windows text. */
  static void OtherProgramCopies(const std::string& text) {
    nbclip::Current()->Empty();
    nbclip::Current()->Put(win32::CF_TEXT, std::vector<UInt8>(text.begin(), text.end()));
  }

  static OSErr Export(const std::string& text) {
    ZeroScrap();
    return OSErr(PutScrap(SInt32(text.size()), 'TEXT', text.data()));
  }

  static std::string ImportText() {
    Handle h = NewHandle(0);
    SInt32 offset = 0;
    const SInt32 length = GetScrap(h, 'TEXT', &offset);
    std::string text = length >= 0 ? std::string(*h, size_t(length)) : "<none>";
    DisposeHandle(h);
    return text;
  }
};

TEST_F(Clipboard, TextLineEndsChangeOnTheWayOutAndIn) {
  struct Case {
    std::string mac;
    std::string windows;
  };
  for (const Case& c : {Case{"a\rb\r\nc", std::string("a\r\nb\r\nc\0", 8)}, Case{"end\r", std::string("end\r\n\0", 6)},
                        Case{"", std::string("\0", 1)}}) {
    ASSERT_EQ(Export(c.mac), noErr);
    EXPECT_EQ(SystemText(), c.windows);
  }
  OtherProgramCopies(std::string("a\r\nb\nc\0", 7));
  EXPECT_EQ(ImportText(), "a\rbc");
}

/* The export buffer grows with the line ends to add, so no length is too
   long to leave the program. */
TEST_F(Clipboard, LongTextReachesTheSystemClipboardWhole) {
  std::string text;
  while (text.size() < 40000) text += "0123456789\r";
  ASSERT_EQ(Export(text), noErr);
  const std::string out = SystemText();
  ASSERT_EQ(out.size(), text.size() + text.size() / 11 + 1);
  EXPECT_EQ(out.substr(0, 13), "0123456789\r\n0");
  EXPECT_EQ(out.substr(out.size() - 3), std::string("\r\n\0", 3));
}

TEST_F(Clipboard, AFailedTextExportIsReportedAndLeavesNoText) {
  OtherProgramCopies(std::string("old\0", 4));
  const std::string text(20000, 'x');
  SetGrowZone(nullptr); /* the shortage is the test's, not one to free memory for */
  PlatformSetAllocationLimit(PlatformBytesInUse() + 1000);
  const OSErr status = Export(text);
  PlatformSetAllocationLimit(std::numeric_limits<size_t>::max());
  SetGrowZone(LowMemoryProc);
  EXPECT_NE(status, noErr);
  EXPECT_EQ(SystemText(), "");
  EXPECT_EQ(nbtest::AlertCount(), 1);
  EXPECT_NE(nbtest::LastAlert().text.find("not enough memory"), std::string::npos);
}

/* Copy in the program, switch away and back: the text goes out once and
   is not read in again unless another program changed the clipboard. */
TEST_F(Clipboard, TheApplicationClipboardCrossesOnlyWhenSomethingChanged) {
  Handle text = NewHandle(5);
  std::memcpy(*text, "one\rt", 5);
  ASSERT_EQ(PutAppClipboardText(5, text, nullptr), noErr);
  ASSERT_EQ(ExportSystemScrap(), noErr);
  EXPECT_EQ(SystemText(), std::string("one\r\nt\0", 7));

  ASSERT_EQ(ImportSystemScrap(), noErr);
  Handle held = nullptr;
  SInt32 length = 0;
  ASSERT_EQ(GetAppClipboardText(&held, &length, nullptr), noErr);
  EXPECT_EQ(held, text) << "its own export is not read back";

  OtherProgramCopies(std::string("from\r\nelsewhere\0", 16));
  ASSERT_EQ(ImportSystemScrap(), noErr);
  ASSERT_EQ(GetAppClipboardText(&held, &length, nullptr), noErr);
  EXPECT_EQ(std::string(*held, size_t(length)), "from\relsewhere");
}

}  // namespace
