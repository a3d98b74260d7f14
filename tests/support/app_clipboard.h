/*
** The application clipboard for a test that copies or pastes: the real
** clipboard object (a hidden window over a headless screen when no window
** layer runs yet), emptied of whatever the process's system clipboard
** held when it was made, and disposed with the helper.
*/
#ifndef NB_TESTS_SUPPORT_APP_CLIPBOARD_H
#define NB_TESTS_SUPPORT_APP_CLIPBOARD_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_shell.h"
#include "om_changes.h"
#include "platform/display/headless.h"
#include "platform/memory/memory.h"
#include "platform/windows/windows.h"

namespace nbtest {

struct TestAppClipboard {
  TestAppClipboard() {
    if (LMGetWindowList() == nullptr && FrontWindow() == nullptr) {
      nbdisplay::UseHeadless(400, 300);
      InitWindows();
    }
    EXPECT_EQ(CreateAppClipboard(), noErr);
    ClearAppClipboard();
  }
  ~TestAppClipboard() {
    if (ObjectID clipboard = AppClipboardObject()) OMDisposeObject(&clipboard);
  }
  TestAppClipboard(const TestAppClipboard&) = delete;
  TestAppClipboard& operator=(const TestAppClipboard&) = delete;

  static ObjectID Object() { return AppClipboardObject(); }
  /* The clipboard takes a copy of the text as plain text. */
  static void PutText(const std::string& text) {
    Handle h = NewHandle(Size(text.size()));
    ASSERT_NE(h, nullptr);
    if (!text.empty()) std::memcpy(*h, text.data(), text.size());
    ASSERT_EQ(PutAppClipboardText(SInt32(text.size()), h, nullptr), noErr);
  }
  /* The objects the clipboard holds now. */
  static std::vector<ObjectID> Objects() {
    ClipboardData content{};
    std::vector<ObjectID> out;
    if (ClipboardGetContentDescriptor(Object(), &content) != kOMDone || content.ids == nullptr) return out;
    const UInt32 held = UInt32(GetHandleSize(content.ids) / Size(sizeof(ObjectID)));
    for (UInt32 i = 0; i < content.count && i < held; ++i)
      out.push_back(reinterpret_cast<const ObjectID*>(*content.ids)[i]);
    return out;
  }
};

}  // namespace nbtest

#endif
