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
#include "om_classes.h"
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

TEST_F(Clipboard, CopiedObjectsAnswerTheirVariables) {
  const ObjectID clipboard = AppClipboardObject();
  ASSERT_NE(clipboard, 0u);
  const ObjectID a = OMNewObject(kTDataVariableClass, 0), b = OMNewObject(kTDataVariableClass, 0);
  const ObjectID set = OMNewObject(kTDataSetClass, 0);
  ASSERT_TRUE(a != 0 && b != 0 && set != 0);
  auto put = [&](std::vector<ObjectID> ids) {
    Handle h = NewHandle(Size(ids.size() * sizeof(ObjectID)));
    std::memcpy(*h, ids.data(), ids.size() * sizeof(ObjectID));
    SInt32 count = SInt32(ids.size());
    ASSERT_EQ(PutClipboardObjects(clipboard, ids[0], &count, &h), noErr);
    EXPECT_EQ(count, 0) << "the clipboard owns the list";
    EXPECT_EQ(h, nullptr);
  };
  ClassID cls = 0;
  SInt32 count = -1;
  Handle vars = nullptr;
  Boolean made = kTrue;
  put({a, b});
  EXPECT_EQ(GetClipboardKind(clipboard), 4);
  ASSERT_EQ(GetClipboardVariables(clipboard, &cls, &count, &vars, &made), noErr);
  EXPECT_EQ(cls, kTDataVariableClass);
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(made) << "all are variables: the clipboard's own list";
  ClassID held = 0;
  SInt32 n = 0;
  Handle own = nullptr;
  ASSERT_EQ(GetClipboardObjects(clipboard, &held, &n, &own), noErr);
  EXPECT_EQ(own, vars);

  /* A new content releases the old one with its objects. */
  const ObjectID c = OMNewObject(kTDataVariableClass, 0), d = OMNewObject(kTDataVariableClass, 0);
  put({d, set, c});
  ASSERT_EQ(GetClipboardVariables(clipboard, &cls, &count, &vars, &made), noErr);
  ASSERT_EQ(count, 2);
  ASSERT_TRUE(made);
  EXPECT_EQ(reinterpret_cast<const ObjectID*>(*vars)[0], d) << "in the clipboard's order";
  EXPECT_EQ(reinterpret_cast<const ObjectID*>(*vars)[1], c);
  DisposeHandle(vars);

  Handle text = NewHandle(2);
  std::memcpy(*text, "hi", 2);
  ASSERT_EQ(PutClipboardText(clipboard, 2, text, nullptr), noErr);
  EXPECT_EQ(GetClipboardVariables(clipboard, &cls, &count, &vars, &made), 207);
  EXPECT_EQ(count, 0);
  Handle got = nullptr, style = nullptr;
  SInt32 length = 0;
  ASSERT_EQ(GetClipboardText(clipboard, &got, &length, &style), noErr);
  EXPECT_EQ(length, 2);
  Handle picture = nullptr;
  EXPECT_NE(GetClipboardObject(clipboard, &picture), noErr) << "text is no picture";
  EXPECT_EQ(picture, nullptr);
}

}  // namespace
