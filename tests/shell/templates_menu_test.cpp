// The templates menu: the folder's templates, sub-folders and links in
// menu 6 and its sub-menus, the cached list and its checks, the limit of
// entries, link loops, and opening a template as a new view or into the
// view in front.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "application_object.h"
#include "hints.h"
#include "om_classes.h"
#include "om_preferences.h"
#include "open_documents.h"
#include "pending/shell.h"
#include "pending/templates.h"
#include "platform/files/paths.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/resources/resource_manager.h"
#include "shell/open_documents_internal.h"
#include "shell/shell_fixture.h"
#include "shell/templates_menu.h"
#include "support/recorded_alerts.h"
#include "support/scratch_preferences.h"
#include "support/temp_folder.h"

namespace {

ClassID gTemplateClass = 0;

/* View documents (".nkv", 'STFF') open through a view class of the tests. */
OMStatus TemplateViews(OMMessage* m) {
  if (m->code == kOMClassInitialize || m->code == kOMCreate || m->code == kOMDispose) return kOMDone;
  if (m->code == kWinClassFileTypes) {
    auto& a = OMArgs<FileTypesMessage>(m);
    TranslatorTypeList r{};
    r.targetClass = m->classID;
    r.translatorClass = m->classID;
    r.container = 1;
    r.pairs[r.pairCount++] = TranslatorTypePair{'NKBK', 'STFF', 0};
    a.records = NewHandle(sizeof r);
    std::memcpy(*a.records, &r, sizeof r);
    a.count = 1;
    return kOMDone;
  }
  return OMInheritMessage(m);
}

struct Opened {
  OpenFileRequest request;
  std::string path;
};
std::vector<Opened> gOpened;

OMStatus Recorder(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMCreate:
    case kOMDispose:
      return kOMDone;
    case kMsgOpenFromFile: {
      OpenFileRequest* request = OMArgs<OpenFileMessage>(m).request;
      char full[1024] = {0};
      ASI_HFSpec(&request->file, full, sizeof full);
      gOpened.push_back(Opened{*request, full});
      request->result = OMNewObject(kTDocumentClass, 0);
      return kOMDone;
    }
    default:
      return kOMNotHandled;
  }
}

ClassID Add(OMDispatcher d, ClassID parent, const char* name, UInt32 code) {
  Str255 p;
  p[0] = UInt8(std::strlen(name));
  std::memcpy(p + 1, name, p[0]);
  ClassID c = OMAddClass(OMReturnClassRegistry(kTObjectClass), d, parent, code, p);
  if (c != 0) OMInitializeClass(c);
  return c;
}

std::string ItemText(MenuHandle menu, SInt16 item) {
  Str255 text;
  GetMenuItemText(menu, item, text);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

class TemplatesMenu : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    nbtest::UseScratchPreferences();
    PendingSetChosenDirectory("");
    ShellTest::SetUp();
    gTemplateClass = Add(TemplateViews, kTViewSetClass, "TemplateViews", 'TmVw');
    ResetReadableTypes();
    gOpened.clear();
    PendingTemplateCalls().clear();
    ReplaceApplicationObject(OMNewObject(Add(Recorder, kTObjectClass, "TemplateOpener", 'TmOp'), 0));
    root_ = folder_ / "Templates";
    mkdir(root_.c_str(), 0700);
  }
  void TearDown() override {
    PendingSetChosenDirectory("");
    ShellTest::TearDown();
    nbtest::DropScratchPreferences();
    ResetReadableTypes();
  }
  void File(const std::string& relative) { nbtest::WriteDiskFile(root_ + "/" + relative, "x"); }
  void Folder(const std::string& relative) { mkdir((root_ + "/" + relative).c_str(), 0700); }
  void Link(const std::string& target, const std::string& relative) {
    ASSERT_EQ(symlink(target.c_str(), (root_ + "/" + relative).c_str()), 0);
  }
  /* Scans the folder the user chooses. */
  void Rebuild() {
    PendingSetChosenDirectory(root_.c_str());
    RebuildTemplatesMenu(kTrue);
  }
  static MenuHandle Top() { return GetMenuHandle(6); }
  /* The texts after the three kept items. */
  static std::vector<std::string> Items(MenuHandle menu, SInt16 first) {
    std::vector<std::string> texts;
    for (SInt16 i = first; menu != nullptr && i <= CountMItems(menu); ++i) texts.push_back(ItemText(menu, i));
    return texts;
  }
  static SInt16 ItemNamed(MenuHandle menu, const std::string& text) {
    for (SInt16 i = 1; i <= CountMItems(menu); ++i)
      if (ItemText(menu, i) == text) return i;
    return 0;
  }
  static MenuHandle SubMenuOf(MenuHandle menu, SInt16 item) {
    SInt16 cmd = 0, mark = 0;
    GetItemCmd(menu, item, &cmd);
    GetItemMark(menu, item, &mark);
    return cmd == 0x1B ? GetMenuHandle(mark) : nullptr;
  }
  /* The cached list's bytes, empty when there is none. */
  static std::string CacheBytes() {
    std::string bytes;
    const SInt16 saved = CurResFile();
    UseResFile(PreferencesFileRefNum());
    if (Handle h = Get1Resource(kTemplateListType, kTemplateListID)) {
      bytes.assign(*h, size_t(GetHandleSize(h)));
      ReleaseResource(h);
    }
    UseResFile(saved);
    return bytes;
  }
  static void StoreCache(const std::string& bytes) {
    const SInt16 saved = CurResFile();
    UseResFile(PreferencesFileRefNum());
    if (Handle old = Get1Resource(kTemplateListType, kTemplateListID)) {
      RemoveResource(old);
      DisposeHandle(old);
    }
    Handle h = NewHandle(Size(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    const Str255 empty = {0};
    AddResource(h, kTemplateListType, kTemplateListID, empty);
    WriteResource(h);
    UseResFile(saved);
  }
  static void StoreFolderPath(const std::string& path) {
    const SInt16 saved = CurResFile();
    UseResFile(PreferencesFileRefNum());
    if (Handle old = Get1Resource('TEXT', kTemplatesFolderText)) {
      RemoveResource(old);
      DisposeHandle(old);
    }
    Handle h = NewHandle(Size(path.size()));
    std::memcpy(*h, path.data(), path.size());
    const Str255 empty = {0};
    AddResource(h, 'TEXT', kTemplatesFolderText, empty);
    WriteResource(h);
    UseResFile(saved);
  }
  static bool HasFolderPath() {
    const SInt16 saved = CurResFile();
    UseResFile(PreferencesFileRefNum());
    Handle h = Get1Resource('TEXT', kTemplatesFolderText);
    if (h != nullptr) ReleaseResource(h);
    UseResFile(saved);
    return h != nullptr;
  }

  nbtest::TempFolder folder_{"nb-templates"};
  std::string root_;
};

TEST_F(TemplatesMenu, FolderWithSubFolderAndLinkFillsMenuSixAndItsSubMenu) {
  File("Alpha.nkv");
  File("Beta.NKV");
  File("notes.txt");
  Folder("Reports");
  File("Reports/Monthly.nkv");
  nbtest::WriteDiskFile(folder_ / "Shared.nkv", "x");
  Link(folder_ / "Shared.nkv", "Link to shared.nkv");
  Rebuild();
  MenuHandle top = Top();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(CountMItems(top) >= 3, true);
  std::vector<std::string> items = Items(top, 4);
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<std::string>{"Alpha", "Beta", "Reports", "Shared"}))
      << "\".nkv\" dropped in any case, other files left out, the link under its target's name";
  UInt8 style = 0;
  GetItemStyle(top, ItemNamed(top, "Shared"), &style);
  EXPECT_EQ(style, 2) << "a link shows in italic";
  GetItemStyle(top, ItemNamed(top, "Alpha"), &style);
  EXPECT_EQ(style, 0);
  MenuHandle sub = SubMenuOf(top, ItemNamed(top, "Reports"));
  ASSERT_NE(sub, nullptr);
  EXPECT_GE((**sub).menuID, 32);
  EXPECT_EQ(Items(sub, 1), (std::vector<std::string>{"Monthly"}));
  EXPECT_EQ(CurrentTemplateList().entries.size(), 5u);
}

TEST_F(TemplatesMenu, TheListIsCachedAndUsedAtTheNextStartUnlessItIsUnsound) {
  File("Alpha.nkv");
  Rebuild();
  const std::string cache = CacheBytes();
  ASSERT_EQ(cache.size(), kTemplateListHeaderBytes + kTemplateEntryBytes);
  EXPECT_EQ(nble::GetU32(reinterpret_cast<const UInt8*>(cache.data())), kTemplateListVersion);
  File("Gamma.nkv");

  /* A sound cache: the next start shows what it holds, not the disk. */
  DisposeTemplatesMenu();
  BuildTemplatesMenu();
  EXPECT_EQ(Items(Top(), 4), (std::vector<std::string>{"Alpha"}));

  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string countTooLarge = cache;
  nble::PutI16(reinterpret_cast<UInt8*>(countTooLarge.data()) + 10, 2);
  std::string oldVersion = cache;
  nble::PutU32(reinterpret_cast<UInt8*>(oldVersion.data()), 0x00010002);
  std::string emptyName = cache;
  emptyName[kTemplateListHeaderBytes + 6] = 0;
  const Case cases[] = {
      {"entry count past the bytes", countTooLarge},
      {"older version", oldVersion},
      {"a name of no characters", emptyName},
      {"shorter than its header", cache.substr(0, 11)},
  };
  for (const Case& c : cases) {
    StoreCache(c.bytes);
    StoreFolderPath(root_);
    DisposeTemplatesMenu();
    BuildTemplatesMenu();
    std::vector<std::string> items = Items(Top(), 4);
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{"Alpha", "Gamma"})) << c.what << ": scanned instead";
    EXPECT_EQ(CacheBytes().size(), kTemplateListHeaderBytes + 2 * kTemplateEntryBytes) << c.what;
  }
}

TEST_F(TemplatesMenu, ASubFolderThatWouldPassTwoHundredEntriesIsLeftOutWhole) {
  for (int i = 0; i < 99; ++i) File("T" + std::to_string(i) + ".nkv");
  Folder("Big");
  for (int i = 0; i < 150; ++i) File("Big/B" + std::to_string(i) + ".nkv");
  Folder("Small");
  for (int i = 0; i < 50; ++i) File("Small/S" + std::to_string(i) + ".nkv");
  Rebuild();
  MenuHandle top = Top();
  MenuHandle big = SubMenuOf(top, ItemNamed(top, "Big"));
  MenuHandle small = SubMenuOf(top, ItemNamed(top, "Small"));
  ASSERT_NE(big, nullptr);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(CountMItems(big), 0) << "101 + 150 would pass 200";
  EXPECT_EQ(CountMItems(small), 50) << "101 + 50 fits";

  /* The templates folder itself has no limit. */
  for (int i = 99; i < 250; ++i) File("T" + std::to_string(i) + ".nkv");
  Rebuild();
  EXPECT_EQ(CountMItems(Top()) - 3, 252);
}

TEST_F(TemplatesMenu, LinksThatLeadBackToAListedFolderAreNotFollowedAgain) {
  Folder("Sub");
  File("Sub/Inner.nkv");
  Link(root_, "Sub/Back to top");
  Link(root_ + "/Sub", "Sub again");
  Rebuild();
  const TemplateList& list = CurrentTemplateList();
  size_t folders = 0;
  for (const TemplateEntry& e : list.entries) folders += e.dirID != 0 ? 1 : 0;
  EXPECT_EQ(folders, 1u) << "Sub once, however it is reached";
  EXPECT_EQ(list.entries.size(), 2u);
}

TEST_F(TemplatesMenu, ATemplateOpensAsANewViewOrIntoTheViewInFront) {
  Folder("Reports");
  File("Reports/Monthly.nkv");
  File("Alpha.nkv");
  Rebuild();
  MenuHandle top = Top();
  ASSERT_TRUE(OpenTemplateFromMenu(6, ItemNamed(top, "Alpha")));
  ASSERT_EQ(gOpened.size(), 1u);
  const OpenFileRequest& r = gOpened[0].request;
  EXPECT_EQ(gOpened[0].path, root_ + "/Alpha.nkv");
  EXPECT_EQ(r.fileType, OSType('Rand'));
  EXPECT_EQ(r.targetClass, ClassID(kTViewSetClass));
  EXPECT_EQ(r.translatorClass, ClassID(kTViewSetClass));
  EXPECT_EQ(r.flags, 1);
  EXPECT_EQ(r.reopenIfOpen, 0u);
  EXPECT_EQ(r.reserved, 0u) << "no view in front";
  EXPECT_EQ(PendingTemplateCalls(), "");

  /* With a view in front the template goes to that view. */
  const ObjectID view = OMNewObject(gTemplateClass, 0);
  ASSERT_NE(view, 0u);
  Rect bounds = {60, 60, 200, 300};
  const Str255 title = {4, 'V', 'i', 'e', 'w'};
  WindowPtr window = NewCWindow(nullptr, &bounds, title, kTrue, documentProc, reinterpret_cast<WindowPtr>(-1),
                                kTrue, SInt32(view));
  MenuHandle sub = SubMenuOf(top, ItemNamed(top, "Reports"));
  ASSERT_NE(sub, nullptr);
  ASSERT_TRUE(OpenTemplateFromMenu((**sub).menuID, 1));
  ASSERT_EQ(gOpened.size(), 2u);
  EXPECT_EQ(gOpened[1].path, root_ + "/Reports/Monthly.nkv");
  EXPECT_EQ(gOpened[1].request.reserved, view);
  EXPECT_EQ(PendingTemplateCalls().rfind("take " + std::to_string(view) + " ", 0), 0u) << PendingTemplateCalls();
  DisposeWindow(window);

  EXPECT_FALSE(OpenTemplateFromMenu(6, 3)) << "the kept items are not templates";
  EXPECT_FALSE(OpenTemplateFromMenu(5, 1)) << "not a templates menu";
}

TEST_F(TemplatesMenu, ATemplateGoneFromTheDiskIsReportedAndNothingOpens) {
  File("Alpha.nkv");
  Rebuild();
  unlink((root_ + "/Alpha.nkv").c_str());
  EXPECT_FALSE(OpenTemplateFromMenu(6, ItemNamed(Top(), "Alpha")));
  EXPECT_TRUE(gOpened.empty());
  ASSERT_GE(nbtest::AlertCount(), 1);
  EXPECT_NE(nbtest::LastAlert().text.find("Alpha.nkv"), std::string::npos) << nbtest::LastAlert().text;
}

TEST_F(TemplatesMenu, AStoredFolderPathOverTwoHundredFiftyNineCharactersCountsAsMissing) {
  File("Alpha.nkv");
  std::string deep = root_;
  while (deep.size() <= 259) {
    deep += "/deeper-folder";
    mkdir(deep.c_str(), 0700);
  }
  nbtest::WriteDiskFile(deep + "/Far.nkv", "x");
  StoreFolderPath(deep);
  PendingSetChosenDirectory(root_.c_str());
  RebuildTemplatesMenu(kFalse);
  EXPECT_EQ(ItemNamed(Top(), "Far"), 0) << "the long path is not used";
  EXPECT_NE(ItemNamed(Top(), "Alpha"), 0) << "the chosen folder is";
  EXPECT_TRUE(HasFolderPath()) << "the choice is remembered in its place";

  /* Forgetting drops the remembered folder; without a choice the menu is empty. */
  PendingSetChosenDirectory("");
  RebuildTemplatesMenu(kTrue);
  EXPECT_EQ(CountMItems(Top()), 3);
  EXPECT_FALSE(HasFolderPath());
}

}  // namespace
