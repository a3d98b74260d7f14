/*
** The translator class as the program meets it: its place in the class
** table, the records it adds for the Open and Save dialogs, the messages it
** answers itself and those it leaves to the data set.
*/
#include <cstring>
#include <string>

#include "excel_fixture.h"
#include "plugin_interface.h"

namespace {

using xltest::ExcelTest;

class TranslatorClass : public ExcelTest {
 protected:
  FileTypesMessage Ask(SInt32 code, SInt32 count = 0, Handle records = nullptr) {
    FileTypesMessage m{};
    m.header.code = code;
    m.count = count;
    m.records = records;
    status_ = OMSendMessageToClass(&m.header, excel_);
    return m;
  }
  static std::string MenuName(const TranslatorTypeList& r) {
    return std::string(reinterpret_cast<const char*>(r.menuName + 1), r.menuName[0]);
  }
  static std::string Item(SInt16 item) {
    Str255 s;
    GetIndString(s, excel::kTypeNamesList, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
  }
  OMStatus status_ = 0;
};

TEST_F(TranslatorClass, RegistersBesideTheBuiltInClassOfTheSameCode) {
  EXPECT_EQ(OMLookupClassName('DCmd'), ClassID(kTDialogCommandoClass));
  EXPECT_NE(excel_, ClassID(kTDialogCommandoClass));
  EXPECT_EQ(OMGetParentClass(excel_), ClassID(kTDataSetClass));
}

TEST_F(TranslatorClass, OpenAndSaveRecordsNameTheWorksheetTypes) {
  FileTypesMessage open = Ask(kWinClassFileTypes);
  ASSERT_EQ(status_, kOMDone);
  ASSERT_EQ(open.count, 1);
  ASSERT_EQ(GetHandleSize(open.records), Size(sizeof(TranslatorTypeList)));
  TranslatorTypeList r;
  std::memcpy(&r, *open.records, sizeof r);
  EXPECT_EQ(MenuName(r), Item(1));
  EXPECT_EQ(UInt32(r.targetClass), ClassID(kTDataSetClass));
  EXPECT_EQ(UInt32(r.translatorClass), UInt32(excel_));
  EXPECT_EQ(SInt32(r.container), 0);
  ASSERT_EQ(SInt32(r.pairCount), 2);
  EXPECT_EQ(UInt32(r.pairs[0].creator), OSType('XCEL'));
  EXPECT_EQ(UInt32(r.pairs[0].fileType), OSType('XLS3'));
  EXPECT_EQ(UInt32(r.pairs[1].fileType), OSType('XLS4'));
  EXPECT_EQ(SInt32(r.pairs[1].creatorSignificant), 1);

  /* 433 appends to the records another class already gave. */
  FileTypesMessage save = Ask(kWinClassSaveTypes, open.count, open.records);
  ASSERT_EQ(status_, kOMDone);
  ASSERT_EQ(save.count, 2);
  std::memcpy(&r, *save.records + sizeof r, sizeof r);
  EXPECT_EQ(MenuName(r), Item(2));
  ASSERT_EQ(SInt32(r.pairCount), 1);
  EXPECT_EQ(UInt32(r.pairs[0].fileType), OSType('XLS4'));
  TranslatorTypeList first;
  std::memcpy(&first, *save.records, sizeof first);
  EXPECT_EQ(SInt32(first.pairCount), 2);
  DisposeHandle(save.records);
}

TEST_F(TranslatorClass, LifecycleMessagesAnswerAtOnceAndExcel3IsNeverWritten) {
  for (SInt32 code : {1, 2, 10}) {
    OMMessage m{};
    m.code = code;
    EXPECT_EQ(OMSendMessageToClass(&m, excel_), kOMDone) << code;
  }
  const ObjectID dataSet = DataSetOf({Column(kShortType, {1, 2})});
  std::string bytes;
  const OMStatus status = Save(dataSet, &bytes, 'XLS3');
  /* Left to the data set, which writes no worksheet. */
  EXPECT_TRUE(bytes.size() < 4 || bytes.substr(0, 2) != std::string("\x09\x04", 2)) << status;
}

}  // namespace
