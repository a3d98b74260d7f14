/*
** A data set saved in a document file and opened again: every column's
** name, attributes, rows and values (doubles bit for bit), the category a
** column names its levels with, the inclusion bits, the compact and the
** column order come back, and an edit of the reopened data set undoes and
** redoes.
*/
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data_column.h"
#include "data_set.h"
#include "data_types.h"
#include "data_variables.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_transactions.h"
#include "platform/files/simulate.h"
#include "tests/dataset/dataset_fixture.h"
#include "tests/objects/document_files_fixture.h"
#include "variables.h"

namespace {

using nbtest::PStr;

constexpr double kMiss = std::numeric_limits<double>::quiet_NaN();

/* One column: its stored attributes and its rows (NaN = missing); a text
   column takes `texts` instead. */
struct ColumnCase {
  const char* name;
  UInt32 type;
  UInt32 appearance;
  UInt16 digits;
  std::vector<double> values;
  std::vector<std::string> texts;
  bool categorized = false;
};

constexpr SInt32 kRows = 6;

/* The data tests' cell writers, reached without their fixture. */
struct Cells : dstest::DataTest {
  using DataTest::SetNumber;
  using DataTest::SetText;
};

const std::vector<ColumnCase>& Cases() {
  static const std::vector<ColumnCase> cases = {
      {"Weight", kDoubleType, kAppearanceContinuous, 4,
       {0.1, -0.0, kMiss, 1e-310, std::numeric_limits<double>::max(), -123456.789012345}, {}},
      {"Count", kLongType, kAppearanceContinuous, 0, {0, -2147483647.0, 2147483647.0, kMiss, 42, -1}, {}},
      {"Small", kShortType, kAppearanceNotAnalysed, 0, {-32767, 32767, 0, 7, kMiss, 1}, {}},
      {"City", kTextType, kAppearanceNominal, 0, {},
       {"Oslo", "", "S\xE3o Paulo", std::string(255, 'x'), "Oslo", "a b"}},
      {"Visit", kDateType, kAppearanceContinuous, 0, {60, 86400, 3.0e9, kMiss, 2840140800.0, 1}, {}},
      {"Sex", kShortType, kAppearanceNominal, 0, {1, 2, 2, kMiss, 1, 2}, {}, true},
  };
  return cases;
}

/* Rows 2 and 5 excluded. */
const std::string kIncluded = "101101";

class DataSetDocument : public omtest::DocumentFiles {
 protected:
  void SetUp() override {
    DocumentFiles::SetUp();
    InitDataTypeTable();
  }
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    DocumentFiles::TearDown();
  }

  static void SetNumber(ObjectID v, SInt32 row, double x) { Cells::SetNumber(v, row, x); }
  static void SetText(ObjectID v, SInt32 row, const std::string& text) { Cells::SetText(v, row, text); }

  /* A row as the text the sheet shows and, for numbers, the bits of its
     double: two cells that differ in any bit give different answers. */
  static std::string Cell(ObjectID v, SInt32 row) {
    Str255 text;
    GetValueAsText(v, row, text);
    std::string out(reinterpret_cast<const char*>(text + 1), text[0]);
    Finger f;
    ClearFinger(&f);
    if (GetValue(&f, v, UInt32(row), 0, nullptr) != noErr) return out + "|unreadable";
    if (IsMissing(&f)) {
      out += "|missing";
    } else if (GetVariableDataType(v) != kTextType) {
      double x = 0;
      ConvertType(&f, &x);
      UInt64 bits = 0;
      std::memcpy(&bits, &x, 8);
      out += "|" + std::to_string(bits);
    }
    DisposeFinger(&f);
    return out;
  }

  static std::string NameOf(ObjectID o) {
    Str255 name;
    OMGetNameString(o, name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
  }

  static std::vector<ObjectID> Columns(ObjectID ds) {
    std::vector<ObjectID> out;
    for (SInt32 c = 1; c <= GetDataSetColumnCount(ds); ++c) out.push_back(GetDataSetColumnVariable(ds, c));
    return out;
  }

  static std::string Inclusion(ObjectID ds) {
    const DataSetRecord* r = ReturnDataSetPtr(ds);
    if (r == nullptr || r->inclusion == 0) return "none";
    Handle bits = GetInclusionBitmap(r->inclusion);
    std::string out;
    for (SInt32 row = 1; row <= GetVariableRowCount(r->inclusion); ++row) {
      out += IsRowExcludedInBitmap(bits, row) ? '0' : '1';
    }
    return out;
  }

  /* What a column is, for comparing before and after the file. */
  static std::string Describe(ObjectID v) {
    UInt32 type = 0, appearance = 0;
    UInt8 flavor = 0;
    UInt16 digits = 0;
    ObjectID category = 0;
    GetVariableAttributeFields(v, &type, &flavor, &appearance, &digits, &category);
    std::string out = NameOf(v) + " class " + std::to_string(OMGetObjectClass(v)) + " type " + std::to_string(type) +
                      " flavor " + std::to_string(flavor) + " appearance " + std::to_string(appearance) +
                      " digits " + std::to_string(digits) + " rows " + std::to_string(GetVariableRowCount(v)) + ":";
    for (SInt32 row = 1; row <= GetVariableRowCount(v); ++row) out += " [" + Cell(v, row) + "]";
    if (category != 0) {
      out += " levels";
      for (SInt16 level = 1; level <= SInt16(GetVariableRowCount(category)); ++level) {
        Str255 text;
        GetCategoryValueText(category, level, text);
        out += " " + std::string(reinterpret_cast<const char*>(text + 1), text[0]);
      }
    }
    return out;
  }

  /* A new document holding the data set "Survey" with the cases' columns
     after its input column, two of them stacked in a compact. */
  ObjectID MakeDocument(ObjectID* dataSet) {
    ObjectID d = OMNewObject(kTDocumentClass, 0);
    EXPECT_NE(d, 0u);
    ObjectID ds = 0;
    EXPECT_EQ(CreateNewDataSet(d, kTDataSetClass, PStr("Survey"), &ds), kOMDone);
    std::vector<ObjectID> made;
    for (const ColumnCase& c : Cases()) {
      ObjectID v = OMNewObject(kTDataVariableClass, d);
      ObjectID category = 0;
      if (c.categorized) {
        EXPECT_EQ(CreateCategoryVariable(d, PStr("Sex levels"), 2, &category), noErr);
        EXPECT_EQ(SetCategoryValueText(category, 1, PStr("female")), noErr);
        EXPECT_EQ(SetCategoryValueText(category, 2, PStr("male")), noErr);
      }
      SetVariableAttributeFields(v, c.type, 0, c.appearance, c.digits, category);
      OMSetNameString(v, PStr(c.name));
      EXPECT_EQ(SetVariableRowCount(v, kRows), kOMDone);
      for (SInt32 row = 1; row <= kRows; ++row) {
        if (c.type == kTextType) {
          SetText(v, row, c.texts[size_t(row - 1)]);
        } else {
          SetNumber(v, row, c.values[size_t(row - 1)]);
        }
      }
      made.push_back(v);
    }
    Handle ids = NewHandle(Size(made.size() * sizeof(ObjectID)));
    std::memcpy(*ids, made.data(), made.size() * sizeof(ObjectID));
    EXPECT_EQ(TackVariablesOntoDataSet(ds, SInt32(made.size()), ids, -2), kOMDone);
    DisposeHandle(ids);
    EXPECT_EQ(SetDataSetRowCount(ds, kRows), kOMDone);

    ObjectID inclusion = OMNewObject(kTInclusionVariableClass, d);
    EXPECT_EQ(SetVariableRowCount(inclusion, kRows), kOMDone);
    for (SInt32 row = 1; row <= kRows; ++row) {
      if (kIncluded[size_t(row - 1)] == '0') SetNumber(inclusion, row, 0);
    }
    EXPECT_EQ(Word(ds, kDSSetInclusion, inclusion), kOMDone);

    ObjectID compact = OMNewObject(kTCompactVariableClass, d);
    OMSetNameString(compact, PStr("Stacked"));
    EXPECT_EQ(SetVariablesCompact(made[1], compact), kOMDone);
    EXPECT_EQ(SetVariablesCompact(made[2], compact), kOMDone);
    EXPECT_EQ(Word(ds, kDSAddCompact, compact), kOMDone);
    *dataSet = ds;
    return d;
  }

  static OMStatus Word(ObjectID target, SInt32 code, ObjectID word) {
    DSWordMessage m{};
    m.header.target = target;
    m.header.code = code;
    m.word = word;
    return OMSendMessage(&m.header);
  }

  /* Everything of the data set that the file must keep. */
  static std::vector<std::string> State(ObjectID ds) {
    std::vector<std::string> out;
    out.push_back("rows " + std::to_string(GetDataSetRowCount(ds)));
    for (ObjectID v : Columns(ds)) out.push_back(Describe(v));
    out.push_back("included " + Inclusion(ds));
    const DataSetRecord* r = ReturnDataSetPtr(ds);
    if (r == nullptr) return out;
    for (SInt32 i = 0; r->compacts != nullptr && i < r->compactCount; ++i) {
      ObjectID compact = reinterpret_cast<const ObjectID*>(*r->compacts)[i];
      std::string members;
      for (ObjectID v : Columns(ds)) {
        if (ReturnVariablesCompact(v) == compact) members += " " + NameOf(v);
      }
      out.push_back("compact " + NameOf(compact) + ":" + members);
    }
    return out;
  }

  /* Saves the document, disposes it and opens the file again. */
  ObjectID Reopen(ObjectID d, ObjectID root, const char* leaf) {
    EXPECT_EQ(SaveAs(d, root, leaf), kOMDone);
    OMDisposeObject(&d);
    OMStatus status = kOMDone;
    ObjectID back = OpenFile(leaf, &status);
    EXPECT_EQ(status, kOMDone);
    return back;
  }

  /* The document's data set. Found by class: a data set keeps no name of
     its own until the window class that holds titles is built. */
  static ObjectID FindDataSet(ObjectID d) {
    UInt32 n = 0;
    Handle list = nullptr;
    OMGetObjectsInDocument(d, &n, &list);
    ObjectID found = 0;
    for (UInt32 i = 0; list != nullptr && i < n && found == 0; ++i) {
      ObjectID o = reinterpret_cast<const ObjectID*>(*list)[i];
      if (OMGetObjectClass(o) == kTDataSetClass) found = o;
    }
    if (list != nullptr) DisposeHandle(list);
    return found;
  }
};

TEST_F(DataSetDocument, EveryColumnRowAndInclusionBitComesBackFromTheFile) {
  ObjectID ds = 0;
  ObjectID d = MakeDocument(&ds);
  const std::vector<std::string> before = State(ds);
  // The fixture itself must hold what the comparison is about.
  ASSERT_EQ(before.size(), 1 + 1 + Cases().size() + 1 + 1);
  ASSERT_EQ(before.back(), "compact Stacked: Count Small");
  ASSERT_EQ(before[before.size() - 2], "included " + kIncluded);

  ObjectID back = Reopen(d, ds, "survey.nkd");
  ASSERT_NE(back, 0u);
  ObjectID ds2 = FindDataSet(back);
  ASSERT_NE(ds2, 0u);
  const std::vector<std::string> after = State(ds2);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << "line " << i;
  // The columns are the data set's own, read from this document.
  for (ObjectID v : Columns(ds2)) EXPECT_EQ(OMGetObjectDocument(v), back);
  // A data set without a name of its own stores none, not the made-up text
  // the name lookup shows for nameless objects.
  EXPECT_EQ(ReadDisk("survey.nkd").find(", index"), std::string::npos);
  OMDisposeObject(&back);
}

/* A data set depends on each of its columns: past 8,189 of them its list
   of links outgrows one string of the dependency store, and every column
   must still be taken in, saved and read back as the data set's own. */
TEST_F(DataSetDocument, TenThousandColumnsComeBackWithTheirLinks) {
  constexpr SInt32 kColumns = 10000;
  ObjectID d = OMNewObject(kTDocumentClass, 0);
  ObjectID ds = 0;
  ASSERT_EQ(CreateNewDataSet(d, kTDataSetClass, PStr("Wide"), &ds), kOMDone);
  Handle ids = NewHandle(Size(kColumns) * Size(sizeof(ObjectID)));
  for (SInt32 i = 0; i < kColumns; ++i) {
    ObjectID v = OMNewObject(kTDataVariableClass, d);
    SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
    ASSERT_EQ(SetVariableRowCount(v, 1), kOMDone);
    SetNumber(v, 1, double(i));
    reinterpret_cast<ObjectID*>(*ids)[i] = v;
  }
  ASSERT_EQ(TackVariablesOntoDataSet(ds, kColumns, ids, -2), kOMDone);
  DisposeHandle(ids);
  const std::vector<ObjectID> columns = Columns(ds);
  ASSERT_GE(columns.size(), size_t(kColumns));
  auto predecessors = [](ObjectID o) {
    UInt32 n = 0;
    Handle list = nullptr;
    OMReturnObjectPredecessors(o, &n, &list);
    if (list != nullptr) DisposeHandle(list);
    return n;
  };
  const UInt32 links = predecessors(ds);
  EXPECT_GE(links, UInt32(kColumns));
  const std::vector<SInt32> probes = {0, 8188, 8189, 8190, kColumns - 1};
  std::vector<std::string> before;
  for (SInt32 i : probes) before.push_back(Describe(columns[size_t(i)]));

  ObjectID back = Reopen(d, ds, "wide.nkd");
  ASSERT_NE(back, 0u);
  ObjectID ds2 = FindDataSet(back);
  ASSERT_NE(ds2, 0u);
  const std::vector<ObjectID> reread = Columns(ds2);
  ASSERT_EQ(reread.size(), columns.size());
  EXPECT_EQ(predecessors(ds2), links);
  for (size_t k = 0; k < probes.size(); ++k) EXPECT_EQ(Describe(reread[size_t(probes[k])]), before[k]) << probes[k];
  OMDisposeObject(&back);
}

/* A data set of many megabytes: its save goes to the disk behind the
   writer, and the file is the bytes the same document flattened into a
   plain file is, every double coming back bit for bit. */
TEST_F(DataSetDocument, ALargeDataSetsFileIsTheBytesOfAPlainWriteAndComesBack) {
  constexpr SInt32 kLargeRows = 400000;
  constexpr SInt32 kLargeColumns = 4;
  ObjectID d = OMNewObject(kTDocumentClass, 0);
  ObjectID ds = 0;
  ASSERT_EQ(CreateNewDataSet(d, kTDataSetClass, PStr("Large"), &ds), kOMDone);
  Handle ids = NewHandle(Size(kLargeColumns) * Size(sizeof(ObjectID)));
  std::vector<std::vector<double>> values(kLargeColumns);
  for (SInt32 c = 0; c < kLargeColumns; ++c) {
    ObjectID v = OMNewObject(kTDataVariableClass, d);
    SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 4, 0);
    Handle data = NewHandle(Size(kLargeRows) * 8);
    double* x = reinterpret_cast<double*>(*data);
    for (SInt32 r = 0; r < kLargeRows; ++r) x[r] = double(r) * 0.1 + c + (r % 7 == 0 ? 1e-300 : 0);
    values[size_t(c)].assign(x, x + kLargeRows);
    VariableDataMessage m{};
    m.header.target = v;
    m.header.code = kVarReplaceData;
    m.data = data;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    reinterpret_cast<ObjectID*>(*ids)[c] = v;
  }
  ASSERT_EQ(TackVariablesOntoDataSet(ds, kLargeColumns, ids, -2), kOMDone);
  DisposeHandle(ids);
  ASSERT_EQ(SetDataSetRowCount(ds, kLargeRows), kOMDone);

  PlatformResetForkCallCounts();
  ASSERT_EQ(SaveAs(d, ds, "large.nkd"), kOMDone);
  const PlatformForkCalls calls = PlatformForkCallCounts();
  const std::string saved = ReadDisk("large.nkd");
  ASSERT_GT(saved.size(), size_t(kLargeRows) * 8 * kLargeColumns);
  {
    const std::string probe = Path("direct-probe");
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_DIRECT, 0600);
    if (fd >= 0) {
      close(fd);
      EXPECT_GT(calls.directWrites, 0) << "the save wrote behind";
    }
    unlink(probe.c_str());
  }

  FSSpec spec = Spec("plain.nkd");
  ObjectID stream = 0;
  ASSERT_EQ(CreateDataFileStream(&spec, 'NUMB', 'DOBJ', OMGetDefaultDocument(), &stream), kOMDone);
  ASSERT_EQ(OpenStream(stream), kOMDone);
  FlattenMessage m{};
  m.header.target = d;
  m.header.code = kOMFlatten;
  m.stream = stream;
  EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(CloseStream(stream), kOMDone);
  OMDisposeObject(&stream);
  EXPECT_TRUE(ReadDisk("plain.nkd") == saved) << "the bytes differ";

  OMDisposeObject(&d);
  OMStatus status = kOMDone;
  ObjectID back = OpenFile("large.nkd", &status);
  ASSERT_EQ(status, kOMDone);
  ObjectID ds2 = FindDataSet(back);
  ASSERT_NE(ds2, 0u);
  const std::vector<ObjectID> columns = Columns(ds2);
  ASSERT_EQ(columns.size(), size_t(kLargeColumns + 1));
  for (SInt32 c = 0; c < kLargeColumns; ++c) {
    Handle data = GetVariableDataHandle(columns[size_t(c)]);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(GetHandleSize(data), Size(kLargeRows) * 8);
    EXPECT_EQ(std::memcmp(*data, values[size_t(c)].data(), size_t(kLargeRows) * 8), 0) << "column " << c;
  }
  OMDisposeObject(&back);
}

TEST_F(DataSetDocument, AnEditAfterReopeningUndoesAndRedoes) {
  ObjectID ds = 0;
  ObjectID d = MakeDocument(&ds);
  ObjectID back = Reopen(d, ds, "edit.nkd");
  ASSERT_NE(back, 0u);
  ObjectID ds2 = FindDataSet(back);
  ASSERT_NE(ds2, 0u);
  const std::vector<std::string> opened = State(ds2);
  const std::vector<ObjectID> columns = Columns(ds2);
  ASSERT_EQ(columns.size(), Cases().size() + 1);
  ObjectID weight = columns[0];
  ObjectID city = columns[3];
  ASSERT_EQ(NameOf(weight), "Weight");
  ASSERT_EQ(NameOf(city), "City");

  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(PStr("Edit"), &t), kOMDone);
  SetNumber(weight, 3, 2.5);
  SetText(city, 1, "Lima");
  ASSERT_EQ(InsertDataSetRows(ds2, 2, 1), kOMDone);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  const std::vector<std::string> edited = State(ds2);
  ASSERT_NE(edited, opened);
  EXPECT_EQ(GetDataSetRowCount(ds2), kRows + 2);
  EXPECT_EQ(Cell(city, 1), "Lima");

  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  OMDisposeObject(&t);
  EXPECT_EQ(State(ds2), opened);
  ObjectID again = 0;
  ASSERT_EQ(OMUndoTransaction(redo, &again), kOMDone);
  OMDisposeObject(&redo);
  EXPECT_EQ(State(ds2), edited);
  if (again != 0) OMDisposeObject(&again);
  OMDisposeObject(&back);
}

}  // namespace
