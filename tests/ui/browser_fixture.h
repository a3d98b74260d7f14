/*
** The browsers on the headless screen: the dialog fixture's classes and
** string lists, a data set of three columns ("Height" continuous, "Group"
** nominal with levels 1 and 2, "Weight" continuous) shown in a plain front
** window that stands for its sheet, and ways to read a browser's lines and
** to click them.
*/
#ifndef NB_TESTS_UI_BROWSER_FIXTURE_H
#define NB_TESTS_UI_BROWSER_FIXTURE_H

#include <cstring>
#include <string>
#include <vector>

#include "browsers.h"
#include "data_access.h"
#include "data_column.h"
#include "data_set.h"
#include "om_changes.h"
#include "om_flatten.h"
#include "om_streams.h"
#include "om_transactions.h"
#include "tests/ui/dialog_fixture.h"
#include "variables.h"

namespace browsertest {

using nbtest::PStr;

/* The lifecycle answers of a test class without data; false for any other
   code. */
inline bool LifecycleAnswer(OMMessage* m) {
  switch (m->code) {
    case kOMCreate: OMArgs<OMCreateMessage>(m).data = nullptr; return true;
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMInitializeData:
    case kOMDispose:
      return true;
    default: return false;
  }
}

/* A memory stream to store an object in and read one back from, made at
   first use (the registry comes with the fixture's set-up). */
class StoredForms {
 public:
  std::string Store(ObjectID object) {
    Open();
    PositionStream(stream_, 0);
    SetFileEOF(stream_, 0);
    FlattenMessage f{};
    f.header.target = object;
    f.header.code = kOMFlatten;
    f.stream = stream_;
    EXPECT_EQ(OMSendMessage(&f.header), kOMDone);
    SInt32 length = 0;
    ReturnStreamPosition(stream_, &length);
    std::string bytes(size_t(length), '\0');
    PositionStream(stream_, 0);
    DataStreamRead(stream_, bytes.data(), UInt32(length));
    return bytes;
  }
  /* The bytes read as an object of the class, into a new id. */
  OMStatus Load(ClassID c, const std::string& bytes, ObjectID* out) {
    Open();
    PositionStream(stream_, 0);
    SetFileEOF(stream_, 0);
    DataStreamWrite(stream_, bytes.data(), UInt32(bytes.size()));
    PositionStream(stream_, 0);
    Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
    *out = reinterpret_cast<ObjectID*>(*ids)[0];
    DisposeHandle(ids);
    UnflattenMessage u{};
    u.stream = stream_;
    return OMUnFlatten(c, *out, &u);
  }

 private:
  void Open() {
    if (stream_ != 0) return;
    ObjectID file = OMNewObject(kTMemoryFileClass, 0);
    stream_ = OMNewObject(kTStreamClass, 0);
    EXPECT_EQ(StreamRedirect(stream_, file), kOMDone);
  }
  ObjectID stream_ = 0;
};

/* A stored block with bytes replaced from an offset. */
inline std::string Patched(const std::string& bytes, size_t at, std::initializer_list<UInt8> with) {
  std::string s = bytes;
  for (UInt8 x : with) s[at++] = char(x);
  return s;
}

class BrowserTest : public nbtest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    const char* browserTexts[] = {"Variables", "Source", "View", "", "Other", "", "Open a ^0",
                                  "Continuous", "Nominal", "Not analysed"};
    for (short i = 0; i < 10; ++i) nbtest::SetIndString(2000, short(i + 1), browserTexts[i]);
    nbtest::SetIndString(2001, 5, "Refused.");
    nbtest::SetIndString(2001, 6, " Use: ");
    nbtest::SetIndString(2001, 7, " Use any of: ");
    nbtest::SetIndString(2001, 8, "^0, ^1");
    nbtest::SetIndString(2001, 9, "[^0]");
    nbtest::SetIndString(5301, 1, "Select a line first.");
    doc_ = OMNewObject(kTDocumentClass, 0);
    ASSERT_EQ(CreateNewDataSet(doc_, kTDataSetClass, PStr("Trial"), &ds_), kOMDone);
    height_ = AddColumn("Height", kAppearanceContinuous, {170, 180, 165});
    group_ = AddColumn("Group", kAppearanceNominal, {1, 2, 1});
    weight_ = AddColumn("Weight", kAppearanceContinuous, {60, 80, 55});
    sheet_ = MakeWindow({60, 20, 300, 300});
    SetWRefCon(sheet_, SInt32(ds_));
    Drain();
  }
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    ClearTaskQueue();
    for (ObjectID b : browsers_) {
      ObjectID id = b;
      if (OMValidObjectID(id)) OMDisposeObject(&id);
    }
    DisposeWindow(sheet_);
    DialogTest::TearDown();
  }

  ObjectID AddColumn(const std::string& name, UInt32 appearance, const std::vector<double>& values) {
    ObjectID v = OMNewObject(kTDataVariableClass, 0);
    EXPECT_NE(v, 0u);
    SetVariableAttributeFields(v, kDoubleType, 0, appearance, appearance == kAppearanceNominal ? 0 : 2, 0);
    EXPECT_EQ(SetVariableRowCount(v, SInt32(values.size())), kOMDone);
    for (size_t i = 0; i < values.size(); ++i) {
      Finger f;
      ClearFinger(&f);
      f.type = kDoubleType;
      std::memcpy(f.value, &values[i], 8);
      const UInt32 index[4] = {UInt32(i + 1), 0, 0, 0};
      EXPECT_EQ(SendVariableSetValue(v, &f, 1, index), kOMDone);
    }
    EXPECT_EQ(SetVariableName(v, PStr(name.c_str())), noErr);
    EXPECT_EQ(TackOneVariableOntoDataSet(ds_, v), noErr);
    return v;
  }

  /* Runs an edit in a transaction, so the change notices go out at its
     end as they do after a command. */
  template <typename Edit>
  void InTransaction(Edit edit) {
    ObjectID t = 0;
    ASSERT_EQ(OMBeginTransaction(PStr("edit"), &t), kOMDone);
    edit();
    ASSERT_EQ(OMEndTransaction(t), kOMDone);
    OMDisposeObject(&t);
  }

  /* Runs the queued idle tasks, as idle events would. */
  static void RunTasks() {
    for (int i = 0; i < 100 && GetTaskCount() > 0; ++i) ExecuteNextTask();
  }

  ObjectID Floating() {
    ObjectID b = 0;
    EXPECT_EQ(CreateVariableBrowser(&b), kOMDone);
    browsers_.push_back(b);
    return b;
  }

  static ObjectID TileOf(ObjectID browser) {
    GrazerObjectMessage m{};
    m.header.target = browser;
    m.header.code = kGrazerGetTile;
    return OMSendMessage(&m.header) == kOMDone ? m.object : 0;
  }

  /* The lines as the browser names them, two blanks per level below the
     top. */
  static std::vector<std::string> Lines(ObjectID browser) {
    std::vector<std::string> out;
    HierarchicalList h = nullptr;
    if (ReturnCurrentHierarchy(TileOf(browser), &h) != kOMDone || h == nullptr) return out;
    BuildHierarchicalLineIndex(h);
    for (SInt16 line = 1; line <= (*h)->lineCountVisible; ++line) {
      HierarchicalEntry e{};
      GetHierarchicalEntrysInfo(h, line, &e);
      Str255 text = {0};
      TileLineTextNotice n{};
      n.header.target = browser;
      n.header.code = kTileLineTextNotice;
      n.tile = TileOf(browser);
      n.reference = e.refcon;
      n.text = text;
      OMSendMessage(&n.header);
      out.push_back(std::string(size_t(2 * std::max<SInt16>(e.depth - 1, 0)), ' ') +
                    std::string(reinterpret_cast<const char*>(text + 1), text[0]));
    }
    return out;
  }

  ObjectID doc_ = 0;
  ObjectID ds_ = 0;
  ObjectID height_ = 0, group_ = 0, weight_ = 0;
  WindowPtr sheet_ = nullptr;
  std::vector<ObjectID> browsers_;
};

using Names = std::vector<std::string>;

}  // namespace browsertest

#endif
