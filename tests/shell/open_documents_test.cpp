// Opening documents: the readable types gathered from window classes, the
// all-readable-files record, the Open dialog's type filter and the class
// that opens a type, with and without the cache.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <vector>

#include "om_plugins.h"
#include "open_documents.h"
#include "app_paths.h"
#include "support/scratch_preferences.h"
#include "platform/files/paths.h"
#include "platform/stdfile/stdfile.h"
#include "platform/memory/memory.h"
#include "shell/open_documents_internal.h"
#include "window_fixture.h"
#include "support/pascal_text.h"
#include "support/temp_folder.h"

namespace {

TranslatorTypeList Record(ClassID target, UInt8 container, std::initializer_list<OSType> types) {
  TranslatorTypeList r{};
  r.targetClass = target;
  r.translatorClass = target;
  r.container = container;
  for (OSType t : types) r.pairs[r.pairCount++] = TranslatorTypePair{'NKBK', t, 0};
  return r;
}

/* What each test class answers to 432, and how many records it claims. */
std::vector<TranslatorTypeList> gDocumentRecords, gExcelRecords;
SInt32 gExcelClaimedCount = -1;

OMStatus Answer(OMMessage* m, const std::vector<TranslatorTypeList>& records, SInt32 claimed) {
  auto& a = OMArgs<FileTypesMessage>(m);
  a.records = NewHandle(static_cast<Size>(records.size() * sizeof(TranslatorTypeList)));
  std::memcpy(*a.records, records.data(), records.size() * sizeof(TranslatorTypeList));
  a.count = claimed < 0 ? static_cast<SInt32>(records.size()) : claimed;
  return kOMDone;
}

OMStatus DocumentWindows(OMMessage* m) {
  if (m->code == kOMClassInitialize) return kOMDone;
  if (m->code == kWinClassFileTypes) return Answer(m, gDocumentRecords, -1);
  return OMInheritMessage(m);
}

OMStatus ExcelWindows(OMMessage* m) {
  if (m->code == kOMClassInitialize) return kOMDone;
  if (m->code == kWinClassFileTypes) return Answer(m, gExcelRecords, gExcelClaimedCount);
  return OMInheritMessage(m);
}

class OpenDocuments : public shelltest::LayerTest {
 protected:
  /* The program's classes without the plug-ins': the test classes stand
     for every class that reads files. */
  void SetUp() override {
    SetPluginFolderPath(noPlugins_.path());
    LayerTest::SetUp();
    ResetReadableTypes();
    documents_ = Add(DocumentWindows, "Documents");
    excel_ = Add(ExcelWindows, "Excel");
    gDocumentRecords = {Record(documents_, 1, {'STFF', 'DOBJ', 'TEXT'})};
    gExcelRecords = {Record(excel_, 0, {'XLS4', 'TEXT'})};
    gExcelClaimedCount = -1;
  }
  void TearDown() override {
    ResetReadableTypes();
    LayerTest::TearDown();
    SetPluginFolderPath("");
  }
  nbtest::TempFolder noPlugins_{"nb-no-plugins"};
  ClassID Add(OMDispatcher d, const char* name) {
    Str255 pname;
    nbtest::SetPascal(pname, name);
    ClassID c = OMAddClass(registry_, d, kTWindowClass, 'Test', pname);
    EXPECT_EQ(OMInitializeClass(c), kOMDone);
    return c;
  }
  static std::vector<OSType> Types(const TranslatorTypeList& r) {
    std::vector<OSType> types;
    for (SInt16 i = 0; i < r.pairCount; ++i) types.push_back(OSType(r.pairs[i].fileType));
    return types;
  }
  static std::vector<OSType> Filter(const TranslatorTypeList& first, ClassID filter) {
    OSType types[kMaxOpenFilterTypes] = {};
    SInt16 n = BuildOpenTypeFilter(first, filter, types);
    return std::vector<OSType>(types, types + n);
  }

  ClassID documents_ = 0, excel_ = 0;
};

TEST_F(OpenDocuments, TheAllReadableRecordMergesEveryClassesTypes) {
  SInt32 count = 0;
  Handle list = GatherReadableTypes(0, &count);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(count, 10) << "the data set (six kinds) and view classes read their documents too";
  const auto* records = reinterpret_cast<const TranslatorTypeList*>(*list);
  /* The view's 'STFF' names its creator, the test class's does not: two
     pairs; so do the two 'DOBJ'. Ten pairs at most. */
  const OSType older = 0xB7446174;
  EXPECT_EQ(Types(records[0]), (std::vector<OSType>{'DOBJ', 'NKDX', older, 'STAF', 'FSTA', 'TEXT', 'STFF', 'STFF',
                                                    'DOBJ', 'XLS4'}))
      << "TEXT once";
  EXPECT_EQ(records[0].container, 0) << "one contributing record reads into a new document";
  EXPECT_EQ(ClassID(records[0].targetClass), 0u);
  EXPECT_EQ(ClassID(records[1].targetClass), kTDataSetClass);
  EXPECT_EQ(ClassID(records[7].targetClass), kTViewSetClass);
  EXPECT_EQ(ClassID(records[8].targetClass), documents_);
  EXPECT_EQ(ClassID(records[9].targetClass), excel_);

  EXPECT_EQ(Filter(records[0], 0), (std::vector<OSType>{'DOBJ', 'NKDX', older, 'STAF', 'FSTA', 'STFF', 'XLS4', 'TEXT'}))
      << "TEXT always last";
  EXPECT_EQ(Filter(gDocumentRecords[0], kTDataSetClass), (std::vector<OSType>{'DOBJ', 'XLS4', 'TEXT'}))
      << "the data set dialog lists the Excel type seen before, and skips view sets";
  DisposeHandle(list);
}

TEST_F(OpenDocuments, PairsAndFiltersStopAtTen) {
  TranslatorTypeList many = Record(documents_, 1, {'T001', 'T002', 'T003', 'T004', 'T005', 'T006', 'T007',
                                                   'T008', 'T009', 'T010'});
  TranslatorTypeList more = Record(excel_, 1, {'T011', 'T001'});
  TranslatorTypeList both[] = {many, more};
  TranslatorTypeList merged = MergeAllReadable(both, 2, nbtest::PStr("All readable files"));
  EXPECT_EQ(merged.pairCount, 10);
  EXPECT_EQ(OSType(merged.pairs[9].fileType), OSType('T010'));
  EXPECT_EQ(nbtest::Text(merged.menuName), "All readable files");
  EXPECT_EQ(Filter(merged, 0).size(), 10u);

  TranslatorTypeList significant = Record(documents_, 1, {'TEXT'});
  significant.pairs[0].creatorSignificant = 1;
  TranslatorTypeList otherCreator = significant;
  otherCreator.pairs[0].creator = 'ttxt';
  TranslatorTypeList pair[] = {significant, otherCreator};
  EXPECT_EQ(MergeAllReadable(pair, 2, nullptr).pairCount, 2) << "a significant creator makes pairs differ";
}

TEST_F(OpenDocuments, TheLastRecordOfferingATypeOpensIt) {
  for (bool cached : {false, true}) {
    if (cached) {
      SInt32 count = 0;
      SetReadableTypesCache(GatherReadableTypes(0, &count), count);
    }
    UInt8 container = 9;
    ClassID translator = 9;
    EXPECT_EQ(FindClassForFileType(nullptr, 'TEXT', &container, &translator), excel_) << cached;
    EXPECT_EQ(container, 0) << cached;
    EXPECT_EQ(FindClassForFileType(nullptr, 'DOBJ', &container, &translator), documents_) << cached;
    EXPECT_EQ(container, 1) << cached;
    EXPECT_EQ(translator, documents_) << cached;
    EXPECT_EQ(FindClassForFileType(nullptr, 'NONE', &container, &translator), 0u) << cached;
    EXPECT_EQ(translator, 0u) << cached;
  }

  FSSpec transfer{};
  nbtest::SetPascal(transfer.name, "survey.SSD");
  UInt8 container = 9;
  ClassID translator = 0;
  EXPECT_EQ(FindClassForFileType(&transfer, 'NONE', &container, &translator), ClassID(kTDataSetClass));
  EXPECT_EQ(translator, ClassID(kTDataSetClass));
  EXPECT_EQ(container, 0);
  nbtest::SetPascal(transfer.name, "survey.ssdx");
  EXPECT_EQ(FindClassForFileType(&transfer, 'NONE', nullptr, nullptr), 0u);
}

TEST_F(OpenDocuments, AClassThatClaimsMoreRecordsThanItHandsOverIsReadToItsEnd) {
  gExcelClaimedCount = 40;
  SInt32 count = 0;
  Handle list = GatherReadableTypes(excel_, &count);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(count, 1);
  DisposeHandle(list);
}

}  // namespace

namespace {

constexpr Point kDialogPlace = {40, 40};
constexpr UInt8 kEscapeKey = 0x35;

Point ListRow(SInt16 row) {
  Point p;
  p.h = SInt16(kDialogPlace.h + 60);
  p.v = SInt16(kDialogPlace.v + 48 + row * 16 + 8);
  return p;
}

class OpenDialog : public OpenDocuments {
 protected:
  void SetUp() override {
    OpenDocuments::SetUp();
    nbtest::UseScratchPreferences();
    for (const char* name : {"a.txt", "b.nkd", "c.bmp"}) std::ofstream(folder_ / name) << "x";
    PlatformSetStandardFileFolder(folder_.path());
    texts_ = PlatformOpenResFilePath((nbtest::BinDir() + "/NKWinRes.rsr").c_str(), 1);
    UseResFile(programFile_);
  }
  void TearDown() override {
    if (texts_ >= 0) CloseResFile(texts_);
    nbtest::DropScratchPreferences();
    OpenDocuments::TearDown();
  }
  void DoubleClick(Point p) {
    display_->Click(p);
    display_->Click(p);
  }
  nbtest::TempFolder folder_{"nb-open-dialog"};
  SInt16 texts_ = -1;
};

TEST_F(OpenDialog, AChosenFileComesBackWithItsFolderAndTheListIsCached) {
  DoubleClick(ListRow(1));  // a.txt, b.nkd are listed; c.bmp is no readable type
  StandardFileReply reply{};
  ChooseFileToOpen(0, nbtest::PStr("Open:"), &reply);
  ASSERT_TRUE(reply.sfGood);
  EXPECT_EQ(reply.sfType, OSType('DOBJ'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.sfFile.name + 1), reply.sfFile.name[0]), "b.nkd");
  SInt16 volume = 0;
  SInt32 folder = 0;
  ASSERT_EQ(ASI_DirIDFromPath(folder_.path().c_str(), &volume, &folder), noErr);
  EXPECT_EQ(reply.sfFile.vRefNum, volume);
  EXPECT_EQ(reply.sfFile.parID, folder);

  /* The unfiltered list went to the preferences file: all-readable first. */
  Handle stored = GetPreferencesResource('FTyp', 128);
  ASSERT_NE(stored, nullptr);
  std::vector<TranslatorTypeList> cached;
  ASSERT_TRUE(ReadTypeListCache(reinterpret_cast<const UInt8*>(*stored), size_t(GetHandleSize(stored)), &cached));
  DisposeHandle(stored);
  ASSERT_EQ(cached.size(), 10u);
  EXPECT_EQ(ClassID(cached[0].targetClass), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cached[0].menuName + 1), cached[0].menuName[0]),
            "All Readable Files")
      << "the type pop-up's first item, shown when the dialog opens";
  EXPECT_EQ(Types(cached[0]), (std::vector<OSType>{'DOBJ', 'NKDX', 0xB7446174, 'STAF', 'FSTA', 'TEXT', 'STFF',
                                                   'STFF', 'DOBJ', 'XLS4'}));
  EXPECT_EQ(ClassID(cached[9].targetClass), excel_);

  /* A class's own list is neither cached nor written. */
  Handle before = GetPreferencesResource('FTyp', 128);
  ASSERT_NE(before, nullptr);
  const std::string written(*before, size_t(GetHandleSize(before)));
  DisposeHandle(before);
  display_->Type(kEscapeKey, 27);
  ChooseFileToOpen(documents_, nullptr, &reply);
  EXPECT_FALSE(reply.sfGood);
  Handle after = GetPreferencesResource('FTyp', 128);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(std::string(*after, size_t(GetHandleSize(after))), written);
  DisposeHandle(after);
}

TEST_F(OpenDialog, NoReadableTypesShowsNoDialog) {
  StandardFileReply reply{};
  reply.sfGood = 1;
  ChooseFileToOpen(kTHintsClass, nullptr, &reply);  // would wait for input if shown
  EXPECT_FALSE(reply.sfGood);
  EXPECT_EQ(FrontWindow(), nullptr);
}

TEST_F(OpenDialog, AStoredCacheIsUsedOnlyWhenTheClassCacheWasValid) {
  TranslatorTypeList only = Record(excel_, 0, {'DOBJ'});
  std::vector<UInt8> bytes = WriteTypeListCache(&only, 1);
  Handle h = NewHandle(Size(bytes.size()));
  std::memcpy(*h, bytes.data(), bytes.size());
  PutPreferencesResource('FTyp', 128, &h);
  const UInt32 savedState = ProgramCacheState;
  for (UInt32 state : {0u, UInt32(kCacheStateNoCache)}) {
    SCOPED_TRACE(state);
    ResetReadableTypes();
    ProgramCacheState = state;
    LoadReadableTypesCache();
    /* Without the cache, the document class answers for DOBJ. */
    EXPECT_EQ(FindClassForFileType(nullptr, 'DOBJ', nullptr, nullptr), state == 0 ? excel_ : documents_);
  }
  ProgramCacheState = savedState;
}

TEST(TypeListCache, ReadsWhatWasWrittenAndRefusesDamage) {
  TranslatorTypeList r = Record(10, 1, {'DOBJ', 'TEXT'});
  nbtest::SetPascal(r.menuName, "DataSet");
  r.pairs[1].creatorSignificant = 1;
  r.pairs[1].creator = 'Rand';
  TranslatorTypeList two[2] = {r, Record(77, 0, {'XLS4'})};
  std::vector<UInt8> bytes = WriteTypeListCache(two, 2);
  ASSERT_EQ(bytes.size(), 288u);
  EXPECT_EQ(bytes[36], 10) << "little-endian class ids";
  EXPECT_EQ(bytes[42], 2);
  std::vector<TranslatorTypeList> back;
  ASSERT_TRUE(ReadTypeListCache(bytes.data(), bytes.size(), &back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(std::memcmp(&back[0], &two[0], sizeof r), 0);
  EXPECT_EQ(ClassID(back[1].targetClass), 77u);

  struct Case {
    const char* what;
    size_t at;
    UInt8 value;
    size_t size;
  } cases[] = {
      {"no records", 0, 0, 0},
      {"a part record", 0, 0, 200},
      {"a pair count over ten", 42, 11, 288},
      {"a negative pair count", 43, 0xFF, 288},
      {"a name over 31 characters", 144, 32, 288},
  };
  for (const Case& c : cases) {
    std::vector<UInt8> damaged = bytes;
    if (c.size > 0) damaged[c.at] = c.value;
    EXPECT_FALSE(ReadTypeListCache(damaged.data(), c.size, &back)) << c.what;
    EXPECT_TRUE(back.empty()) << c.what;
  }
}

}  // namespace
