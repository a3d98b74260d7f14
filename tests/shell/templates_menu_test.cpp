// The templates menu: the folder's templates, sub-folders and links in
// menu 6 and its sub-menus, the cached list and its checks, the limit of
// entries, link loops, and opening a template as a new view (taking the
// class's font when the class asks) or into the view in front.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis_sets.h"
#include "application_object.h"
#include "layer_hooks.h"
#include "dialog_hooks.h"
#include "shell_service_hooks.h"
#include "hints.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_flatten.h"
#include "om_preferences.h"
#include "open_documents.h"
#include "platform/files/paths.h"
#include "platform/fonts/fonts.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/resources/resource_manager.h"
#include "shell/open_documents_internal.h"
#include "shell/shell_fixture.h"
#include "shell/templates_menu.h"
#include "support/item_style.h"
#include "support/recorded_alerts.h"
#include "support/scratch_preferences.h"
#include "support/temp_folder.h"
#include "support/test_classes.h"
#include "tests/objects/document_probe.h"
#include "tests/view/view_fixture.h"
#include "view_set.h"
#include "view_text.h"
#include "window_layer.h"
#include "om_selections.h"
#include "window_class.h"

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
/* When set, 400 opens the file as the program does; else it only makes an
   empty document. */
bool gRealOpen = false;

ObjectID OpenAsTheProgramDoes(const OpenFileRequest& request) {
  FileOpenRecord record{};
  record.fileType = request.fileType;
  record.targetClass = request.targetClass;
  record.translatorClass = request.translatorClass;
  record.merge = request.flags;
  record.target = request.reserved;
  record.spec = request.file;
  OMOpenDocumentMessage open{};
  open.header.target = OMGetDefaultDocument();
  open.header.code = kOMOpenDocument;
  open.record = &record;
  return OMSendMessage(&open.header) == kOMDone ? record.document : 0;
}

OMStatus Recorder(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMCreate:
    case kOMDispose:
      return kOMDone;
    case kOMOpenDocument: {
      OpenFileRequest* request = OMArgs<OpenFileMessage>(m).request;
      char full[1024] = {0};
      ASI_HFSpec(&request->file, full, sizeof full);
      request->result = gRealOpen ? OpenAsTheProgramDoes(*request) : OMNewObject(kTDocumentClass, 0);
      gOpened.push_back(Opened{*request, full});
      return kOMDone;
    }
    default:
      return kOMNotHandled;
  }
}

std::string ItemText(MenuHandle menu, SInt16 item) {
  Str255 text;
  GetMenuItemText(menu, item, text);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

constexpr UInt8 kReturnKey = 0x24, kEscapeKey = 0x35;

class TemplatesMenu : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    nbtest::UseScratchPreferences();
    char here[1024];
    if (getcwd(here, sizeof here) != nullptr) savedDirectory_ = here;
    ShellTest::SetUp();
    gTemplateClass = nbtest::AddTestClass(TemplateViews, kTViewSetClass, "TemplateViews", 'TmVw');
    ResetReadableTypes();
    gOpened.clear();
    gRealOpen = false;
    ReplaceApplicationObject(OMNewObject(nbtest::AddTestClass(Recorder, kTObjectClass, "TemplateOpener", 'TmOp'), 0));
    root_ = folder_ / "Templates";
    mkdir(root_.c_str(), 0700);
  }
  void TearDown() override {
    ShellTest::TearDown();
    if (!savedDirectory_.empty()) {
      EXPECT_EQ(chdir(savedDirectory_.c_str()), 0);
    }
    nbtest::DropScratchPreferences();
    ResetReadableTypes();
  }
  void File(const std::string& relative) { nbtest::WriteDiskFile(root_ + "/" + relative, "x"); }
  void Folder(const std::string& relative) { mkdir((root_ + "/" + relative).c_str(), 0700); }
  void Link(const std::string& target, const std::string& relative) {
    ASSERT_EQ(symlink(target.c_str(), (root_ + "/" + relative).c_str()), 0);
  }
  /* The folder chooser opens in the current directory; Return there
     chooses it. */
  void ChooseNext(const std::string& folder) {
    ASSERT_EQ(chdir(folder.c_str()), 0);
    display_->Type(kReturnKey, 13);
  }
  /* Scans the folder the user chooses. */
  void Rebuild() {
    ChooseNext(root_);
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
  std::string savedDirectory_;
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

/* A first start with a screen makes its templates folder in the user's
   configuration folder instead of asking; once remembered it is scanned. */
TEST_F(TemplatesMenu, AFirstStartsFolderIsMadeInTheUsersConfigurationFolder) {
  const char* before = getenv("XDG_CONFIG_HOME");
  const std::string saved = before != nullptr ? before : "";
  const std::string config = folder_ / "config";
  mkdir(config.c_str(), 0700);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const std::string made = config + "/Numbrook/Templates";

  EXPECT_EQ(MakeUserTemplatesFolder("/opt/numbrook/Templates"), made);
  struct stat info {};
  ASSERT_EQ(stat(made.c_str(), &info), 0) << "the folder is made";
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "private to the user";
  EXPECT_EQ(MakeUserTemplatesFolder("/opt/numbrook/Templates"), made) << "an existing one is taken as it is";

  nbtest::WriteDiskFile(made + "/Weekly.nkv", "x");
  StoreFolderPath(made);
  RebuildTemplatesMenu(kFalse);
  EXPECT_NE(ItemNamed(Top(), "Weekly"), 0);

  /* A file in its place is no folder. */
  nbtest::WriteDiskFile(config + "/Numbrook/Blocked", "x");
  EXPECT_EQ(MakeUserTemplatesFolder("/opt/numbrook/Blocked"), "");

  if (before != nullptr) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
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
  ChooseNext(root_);
  RebuildTemplatesMenu(kFalse);
  EXPECT_EQ(ItemNamed(Top(), "Far"), 0) << "the long path is not used";
  EXPECT_NE(ItemNamed(Top(), "Alpha"), 0) << "the chosen folder is";
  EXPECT_TRUE(HasFolderPath()) << "the choice is remembered in its place";

  /* Forgetting drops the remembered folder; without a choice the menu is empty. */
  display_->Type(kEscapeKey, 27);
  RebuildTemplatesMenu(kTrue);
  EXPECT_LT(display_->PendingInput(), 2u) << "the chooser was shown and took the Escape key";
  display_->ClearInput();
  EXPECT_EQ(CountMItems(Top()), 3);
  EXPECT_FALSE(HasFolderPath());
}

/* Templates that real views saved, opened as the program opens files: the
   template's view has a shape and a text item, its text and the item's in
   Times 13; with `variable`,
   also an analysis of that variable of another document, whose file gives
   the template the linked file through which it merges into a view. */
class TemplatesOpened : public TemplatesMenu {
 protected:
  void SetUp() override {
    TemplatesMenu::SetUp();
    gRealOpen = true;
    probe_ = nbtest::AddTestClass(omtest::Probe, kTObjectClass, "Probe", 'PRBE');
    InstallDialogHooks(nullptr, &dialogs_);
    DialogHooks confirming = dialogs_;
    confirming.substitution = [](UInt32, Handle, UInt32, const UInt32*) -> SInt16 { return 1; };
    InstallDialogHooks(&confirming, nullptr);
    /* The Open dialog picks the file a test named (none: cancelled). */
    Picker() = DataSetPicker{};
    InstallShellServiceHooks(nullptr, &services_);
    ShellServiceHooks picking = services_;
    picking.chooseFileToOpen = PickDataSet;
    InstallShellServiceHooks(&picking, nullptr);
    Handle settings = ViewClassSettings();
    ASSERT_NE(settings, nullptr);
    settings_.assign(*settings, size_t(GetHandleSize(settings)));
  }
  void TearDown() override {
    Handle settings = ViewClassSettings();
    if (settings != nullptr) std::memcpy(*settings, settings_.data(), settings_.size());
    for (ObjectID view : ObjectsOf(kTViewSetClass)) {
      ObjectID document = OMGetObjectDocument(view);
      OMDisposeObject(&view);
      OMDisposeObject(&document);
    }
    if (data_ != 0) OMDisposeObject(&data_);
    InstallShellServiceHooks(&services_, nullptr);
    InstallDialogHooks(&dialogs_, nullptr);
    gRealOpen = false;
    TemplatesMenu::TearDown();
  }

  static std::vector<ObjectID> ObjectsOf(ClassID c) {
    UInt32 n = 0;
    Handle list = nullptr;
    OMCreateObjectList(c, &n, &list);
    std::vector<ObjectID> out;
    for (UInt32 i = 0; i < n; ++i) out.push_back(reinterpret_cast<const ObjectID*>(*list)[i]);
    if (list != nullptr) DisposeHandle(list);
    return out;
  }
  static std::vector<ObjectID> Items(ObjectID view) {
    Handle list = ViewGetItemList(view);
    std::vector<ObjectID> out;
    for (UInt32 i = 0; i < IdListCount(list); ++i) out.push_back(reinterpret_cast<const ObjectID*>(*list)[i]);
    if (list != nullptr) DisposeHandle(list);
    return out;
  }
  static std::vector<ObjectID> Analyses(const ViewRecord* view) {
    AnalysisSetListMessage m{};
    m.header.target = view->analysisSet;
    m.header.code = kSetMembers;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    std::vector<ObjectID> out;
    for (SInt32 i = 0; i < m.count; ++i) out.push_back(reinterpret_cast<const ObjectID*>(*m.list)[i]);
    return out;
  }
  static ObjectID FrontObject() { return GetWindowObjectID(WLFrontNonFloatingWindow()); }
  /* The object a document opened as (its root), or 0. */
  static ObjectID RootOf(ObjectID document) {
    DocumentWordMessage root{};
    root.header.target = document;
    root.header.code = kDocGetRoot;
    return OMSendMessage(&root.header) == kOMDone ? ObjectID(root.value) : 0;
  }

  bool HasProbeNamed(const std::string& name) const {
    for (const ObjectID o : ObjectsOf(probe_)) {
      Str255 text;
      OMGetNameString(o, text);
      if (std::string(reinterpret_cast<const char*>(text + 1), text[0]) == name) return true;
    }
    return false;
  }

  /* What the Open dialog answers and what it was asked. */
  struct DataSetPicker {
    std::string path;
    int asked = 0;
    std::string prompt;
  };
  static DataSetPicker& Picker() {
    static DataSetPicker picker;
    return picker;
  }
  static void PickDataSet(UInt32, ConstStr255Param prompt, StandardFileReply* reply) {
    DataSetPicker& p = Picker();
    ++p.asked;
    p.prompt.assign(reinterpret_cast<const char*>(prompt + 1), prompt[0]);
    std::memset(reply, 0, sizeof *reply);
    if (p.path.empty()) return;
    const size_t slash = p.path.rfind('/');
    SInt32 dirID = 0;
    if (ASI_DirIDFromPath(p.path.substr(0, slash).c_str(), &reply->sfFile.vRefNum, &dirID) != noErr) return;
    reply->sfFile.parID = dirID;
    reply->sfFile.name[0] = UInt8(p.path.size() - slash - 1);
    std::memcpy(reply->sfFile.name + 1, p.path.data() + slash + 1, reply->sfFile.name[0]);
    reply->sfGood = kTrue;
  }
  static ItemStyleAttributes StyleOf(ObjectID item) { return nbtest::ItemStyleOf(item); }

  ObjectID NewProbe(ObjectID document, const char* name, ObjectID ref = 0) {
    const ObjectID o = OMNewObject(probe_, document);
    EXPECT_NE(o, 0u);
    omtest::ProbeOf(OMGetObjectData(o))->ref = ref;
    Str255 text;
    text[0] = UInt8(std::strlen(name));
    std::memcpy(text + 1, name, text[0]);
    OMSetNameString(o, text);
    return o;
  }
  /* The root's document saved as the file at `path`. */
  static OMStatus SaveAs(ObjectID root, const std::string& path, OSType type) {
    const size_t slash = path.rfind('/');
    FSSpec spec{};
    SInt32 dirID = 0;
    if (ASI_DirIDFromPath(path.substr(0, slash).c_str(), &spec.vRefNum, &dirID) != noErr) return fnfErr;
    spec.parID = dirID;
    spec.name[0] = UInt8(path.size() - slash - 1);
    std::memcpy(spec.name + 1, path.data() + slash + 1, spec.name[0]);
    const ObjectID document = OMGetObjectDocument(root);
    ObjectID stream = 0;
    OMStatus status = CreateDataFileStream(&spec, 'NUMB', type, document, &stream);
    if (status == kOMDone) status = OpenStream(stream);
    if (status == kOMDone) status = SetDocumentsDataStream(document, stream);
    if (status == kOMDone) status = OMSendSimpleMsg(root, kOMSave);
    return status;
  }
  /* "data.nkd" beside the templates folder, kept open; its "weight". */
  ObjectID SaveData() {
    data_ = OMNewObject(kTDocumentClass, 0);
    const ObjectID weight = NewProbe(data_, "weight");
    EXPECT_EQ(SaveAs(NewProbe(data_, "data set"), folder_ / "data.nkd", 'DOBJ'), kOMDone);
    return weight;
  }
  void SaveTemplate(const std::string& name, ObjectID variable) {
    ObjectID document = OMNewObject(kTDocumentClass, 0);
    ObjectID view = OMNewObject(kTViewSetClass, document);
    ViewRecord* record = GetViewPtrFromId(view);
    ASSERT_NE(record, nullptr);
    record->textFont = nbfont::kTimes;
    record->textSize = 13;
    viewtest::AddShape(document, record, Rect{20, 20, 60, 120});
    const ObjectID text = viewtest::AddShape(document, record, Rect{80, 20, 100, 160}, true, kTTextClass);
    ViewItemSetTextString(text, reinterpret_cast<ConstStr255Param>("\x04Text"));
    ItemStyleAttributes font{};
    font.present = font.allHave = font.someHave = kStyleFont | kStyleSize;
    font.font = nbfont::kTimes;
    font.size = 13;
    ItemStyleMessage set{};
    set.header.target = text;
    set.header.code = kItemSetStyle;
    set.style = &font;
    set.allParts = 1;
    ASSERT_EQ(OMSendMessage(&set.header), kOMDone);
    if (variable != 0) {
      AnalysisSetObjectMessage add{};
      add.header.target = record->analysisSet;
      add.header.code = kSetAddAnalysis;
      add.object = NewProbe(document, "analysis", variable);
      ASSERT_EQ(OMSendMessage(&add.header), kOMDone);
    }
    ASSERT_EQ(SaveAs(view, root_ + "/" + name + ".nkv", 'STFF'), kOMDone);
    OMDisposeObject(&view);
    OMDisposeObject(&document);
  }
  /* The class's font and size of new views, and its setting byte 15. */
  static void SetClassSettings(SInt16 font, SInt16 size, UInt8 fontToTemplates) {
    UInt8* bytes = reinterpret_cast<UInt8*>(*ViewClassSettings());
    nble::PutI16(bytes + 8, font);
    nble::PutI16(bytes + 10, size);
    bytes[15] = fontToTemplates;
  }

  ClassID probe_ = 0;
  ObjectID data_ = 0;
  DialogHooks dialogs_{};
  ShellServiceHooks services_{};
  std::string settings_;
};

TEST_F(TemplatesOpened, IntoTheViewInFrontItsItemsAndAnalysesMoveAndItsDocumentGoes) {
  SaveTemplate("Alpha", SaveData());
  Rebuild();
  Picker().path = folder_ / "data.nkd";
  const ObjectID document = OMNewObject(kTDocumentClass, 0);
  const ObjectID front = OMNewObject(kTViewSetClass, document);
  ViewRecord* view = GetViewPtrFromId(front);
  ASSERT_NE(view, nullptr);
  const ObjectID own = viewtest::AddShape(document, view, Rect{200, 200, 240, 260});
  ASSERT_EQ(OMSendSimpleMsg(own, kItemSelect), kOMDone);
  ASSERT_EQ(ViewGetSelectionCount(front), 1u);
  ASSERT_EQ(FrontObject(), front);
  const size_t documents = ObjectsOf(kTDocumentClass).size();

  ASSERT_TRUE(OpenTemplateFromMenu(6, ItemNamed(Top(), "Alpha")));
  ASSERT_EQ(gOpened.size(), 1u);
  EXPECT_EQ(gOpened[0].request.reserved, front);
  EXPECT_EQ(gOpened[0].request.result, 0u) << "the template keeps no document of its own";
  EXPECT_EQ(ObjectsOf(kTDocumentClass).size(), documents);
  EXPECT_EQ(ObjectsOf(kTViewSetClass), std::vector<ObjectID>{front}) << "the template's view is gone";
  const std::vector<ObjectID> items = Items(front);
  ASSERT_EQ(items.size(), 3u);
  for (const ObjectID item : items) EXPECT_EQ(OMGetObjectDocument(item), document);
  EXPECT_NE(std::find(items.begin(), items.end(), own), items.end());
  /* What came in is the selection, as after a paste; the header counts
     only what shows its handles. */
  for (const ObjectID item : items) EXPECT_EQ(ViewItemTestFlags(item, kItemSelected) != 0, item != own);
  EXPECT_EQ(ViewGetSelectionCount(front), 2u);
  const std::vector<ObjectID> analyses = Analyses(view);
  ASSERT_EQ(analyses.size(), 1u);
  EXPECT_EQ(OMGetObjectClass(analyses[0]), probe_);
  EXPECT_EQ(OMGetObjectDocument(analyses[0]), document);
  EXPECT_EQ(FrontObject(), front) << "the view's window is selected";
}

TEST_F(TemplatesOpened, ANewViewTakesTheClassFontAndSizeOnlyWhenTheClassAsks) {
  SaveTemplate("Alpha", 0);
  Rebuild();
  for (const UInt8 fontToTemplates : {UInt8(0), UInt8(1)}) {
    SCOPED_TRACE(int(fontToTemplates));
    SetClassSettings(nbfont::kMonaco, 18, fontToTemplates);
    ASSERT_EQ(FrontObject(), 0u);
    ASSERT_TRUE(OpenTemplateFromMenu(6, ItemNamed(Top(), "Alpha")));
    ObjectID document = gOpened.back().request.result;
    ASSERT_NE(document, 0u) << "with no view in front the template opens as a view of its own";
    ObjectID opened = RootOf(document);
    ASSERT_NE(opened, 0u);
    const ViewRecord* view = GetViewPtrFromId(opened);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(FrontObject(), opened);
    const SInt16 font = fontToTemplates != 0 ? SInt16(nbfont::kMonaco) : SInt16(nbfont::kTimes);
    const SInt16 size = fontToTemplates != 0 ? 18 : 13;
    EXPECT_EQ(view->textFont, font);
    EXPECT_EQ(view->textSize, size);
    const std::vector<ObjectID> items = Items(opened);
    ASSERT_EQ(items.size(), 2u);
    const ObjectID text = OMGetObjectClass(items[0]) == kTTextClass ? items[0] : items[1];
    EXPECT_EQ(StyleOf(text).font, font);
    EXPECT_EQ(StyleOf(text).size, size);
    OMDisposeObject(&opened);
    OMDisposeObject(&document);
  }
}

/* A view saved into the templates folder stays open with the file as its
   own; choosing that template while it is in front opens the template
   again as a new view, not merged into itself. Chosen a second time, with
   that new view in front, it is applied to the new view, though it links
   no data set. */
TEST_F(TemplatesOpened, AnOpenViewsOwnTemplateOpensAgain) {
  const ObjectID document = OMNewObject(kTDocumentClass, 0);
  const ObjectID own = OMNewObject(kTViewSetClass, document);
  ViewRecord* record = GetViewPtrFromId(own);
  ASSERT_NE(record, nullptr);
  viewtest::AddShape(document, record, Rect{20, 20, 60, 120});
  ASSERT_EQ(SaveAs(own, root_ + "/Alpha.nkv", 'STFF'), kOMDone);
  Rebuild();
  ASSERT_EQ(FrontObject(), own);

  ASSERT_TRUE(OpenTemplateFromMenu(6, ItemNamed(Top(), "Alpha")));
  ASSERT_EQ(gOpened.size(), 1u);
  EXPECT_EQ(gOpened[0].request.reserved, 0u) << "not merged into the view it was saved from";
  ASSERT_NE(gOpened[0].request.result, 0u) << "the template opened as a document of its own";
  const ObjectID copy = FrontObject();
  ASSERT_NE(copy, own) << "a new view comes to the front";
  EXPECT_NE(OMGetObjectDocument(copy), document);
  EXPECT_EQ(Items(copy).size(), 1u);
  EXPECT_EQ(Items(own).size(), 1u) << "the open view is left as it was";

  /* Chosen again with the new view in front, the template goes into it:
     no third view, and the view it was saved from is left alone. */
  ASSERT_TRUE(OpenTemplateFromMenu(6, ItemNamed(Top(), "Alpha")));
  ASSERT_EQ(gOpened.size(), 2u);
  EXPECT_EQ(gOpened[1].request.reserved, copy);
  EXPECT_EQ(ObjectsOf(kTViewSetClass).size(), 2u);
  EXPECT_EQ(FrontObject(), copy);
  EXPECT_EQ(Items(copy).size(), 2u);
  EXPECT_EQ(Items(own).size(), 1u);
}

/* A template is made to show other data than its own: the data set whose
   window is nearest the front stands for the one it was made with, though
   that one is still where it was saved, and nobody is asked. */
TEST_F(TemplatesOpened, TheDataSetInFrontStandsForTheOneItWasMadeWith) {
  SaveTemplate("Alpha", SaveData());
  OMDisposeObject(&data_);
  Rebuild();
  const ObjectID other = OMNewObject(kTDocumentClass, 0);
  NewProbe(other, "weight");
  static ObjectID frontDataSet = 0;
  frontDataSet = NewProbe(other, "front set");
  ShellServiceHooks saved{};
  InstallShellServiceHooks(nullptr, &saved);
  ShellServiceHooks hooks = saved;
  hooks.frontWindowObjectOfClass = [](ClassID c) -> ObjectID { return c == kTDataSetClass ? frontDataSet : 0; };
  InstallShellServiceHooks(&hooks, nullptr);

  const ObjectID document = OMNewObject(kTDocumentClass, 0);
  const ObjectID front = OMNewObject(kTViewSetClass, document);
  ViewRecord* view = GetViewPtrFromId(front);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(OpenTemplateFromMenu(6, ItemNamed(Top(), "Alpha")));
  EXPECT_EQ(Picker().asked, 0) << "nobody is asked for a data set";
  const std::vector<ObjectID> analyses = Analyses(view);
  EXPECT_EQ(analyses.size(), 1u) << "the template's analysis came into the view";
  EXPECT_FALSE(HasProbeNamed("data.nkd")) << "its own data set was not read";
  InstallShellServiceHooks(&saved, nullptr);
}

/* With no data set open the user is asked at once which data set the
   template is to show, though its own is still where it was saved; the
   file picked is the one it shows. */
TEST_F(TemplatesOpened, WithNoDataSetOpenTheUserPicksTheOneItShows) {
  SaveTemplate("Alpha", SaveData());
  OMDisposeObject(&data_);
  data_ = OMNewObject(kTDocumentClass, 0);
  NewProbe(data_, "height");
  NewProbe(data_, "weight");
  ASSERT_EQ(SaveAs(NewProbe(data_, "data set"), folder_ / "other.nkd", 'DOBJ'), kOMDone);
  OMDisposeObject(&data_);
  Rebuild();
  Picker().path = folder_ / "other.nkd";

  ASSERT_TRUE(OpenTemplateFromMenu(6, ItemNamed(Top(), "Alpha")));
  EXPECT_EQ(Picker().asked, 1);
  EXPECT_EQ(Picker().prompt, "Choose the data set to show in \"Alpha.nkv\":");
  ObjectID document = gOpened.back().request.result;
  ASSERT_NE(document, 0u) << "with no view in front the template opens as a view of its own";
  const ObjectID opened = RootOf(document);
  ASSERT_NE(opened, 0u);
  const ViewRecord* view = GetViewPtrFromId(opened);
  ASSERT_NE(view, nullptr);
  const std::vector<ObjectID> analyses = Analyses(view);
  EXPECT_EQ(analyses.size(), 1u);
  EXPECT_TRUE(HasProbeNamed("height")) << "the data set picked was opened";
  EXPECT_FALSE(HasProbeNamed("data.nkd")) << "its own data set was not read";
}

/* Cancelling that question gives the template up: it opens nothing, leaves
   no part of itself behind and changes nothing the user had, whether a
   view is in front or not; its own data set is not looked for instead. */
TEST_F(TemplatesOpened, CancellingTheQuestionForItsDataSetLeavesNothingHalfMade) {
  SaveTemplate("Alpha", SaveData());
  OMDisposeObject(&data_);
  Rebuild();

  const ObjectID document = OMNewObject(kTDocumentClass, 0);
  const ObjectID front = OMNewObject(kTViewSetClass, document);
  ViewRecord* view = GetViewPtrFromId(front);
  ASSERT_NE(view, nullptr);
  viewtest::AddShape(document, view, Rect{200, 200, 240, 260});
  for (const bool inFront : {true, false}) {
    SCOPED_TRACE(inFront ? "a view in front" : "no view in front");
    if (!inFront) WLHideWindow(WLFrontNonFloatingWindow());
    const size_t documents = ObjectsOf(kTDocumentClass).size();
    const size_t views = ObjectsOf(kTViewSetClass).size();
    const size_t substitutes = ObjectsOf(kTContainerVariableClass).size();
    Picker().asked = 0;
    ASSERT_TRUE(OpenTemplateFromMenu(6, ItemNamed(Top(), "Alpha")));
    EXPECT_EQ(Picker().asked, 1) << "the user was asked once for the data set";
    EXPECT_EQ(gOpened.back().request.result, 0u);
    EXPECT_EQ(ObjectsOf(kTDocumentClass).size(), documents);
    EXPECT_EQ(ObjectsOf(kTViewSetClass).size(), views);
    EXPECT_EQ(ObjectsOf(kTContainerVariableClass).size(), substitutes);
    EXPECT_EQ(Items(front).size(), 1u) << "the view keeps only its own item";
    EXPECT_EQ(Analyses(view).size(), 0u);
  }
}

}  // namespace
