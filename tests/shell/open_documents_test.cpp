// Opening documents: the readable types gathered from window classes, the
// all-readable-files record, the Open dialog's type filter and the class
// that opens a type, with and without the cache.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "open_documents.h"
#include "platform/memory/memory.h"
#include "shell/open_documents_internal.h"
#include "window_fixture.h"
#include "support/pascal_text.h"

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
  void SetUp() override {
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
  }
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
  ASSERT_EQ(count, 3);
  const auto* records = reinterpret_cast<const TranslatorTypeList*>(*list);
  EXPECT_EQ(Types(records[0]), (std::vector<OSType>{'STFF', 'DOBJ', 'TEXT', 'XLS4'})) << "TEXT once";
  EXPECT_EQ(records[0].container, 0) << "one contributing record reads into a new document";
  EXPECT_EQ(ClassID(records[0].targetClass), 0u);
  EXPECT_EQ(ClassID(records[1].targetClass), documents_);
  EXPECT_EQ(ClassID(records[2].targetClass), excel_);

  EXPECT_EQ(Filter(records[0], 0), (std::vector<OSType>{'STFF', 'DOBJ', 'XLS4', 'TEXT'})) << "TEXT always last";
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
