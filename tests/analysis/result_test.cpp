/*
** The analysis result class: creation with its private block and display,
** the requests it lends its values for and forwards to the display, the
** fields it keeps, tossing and disposal.
**
** The display is a recording class of the test's own: it notes what each
** forwarded request carried while the display had it (the lent values,
** the status, the argument), so the tests can tell what was lent during
** the forward from what is left afterwards.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "analysis.h"
#include "om_classes.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "tests/dataset/dataset_fixture.h"

namespace {

// A snapshot taken while the display handles a request. The result takes the lent values back
// afterwards, so they could not be read later. Fields a message does not carry are recorded as
// null or 0.
struct Forwarded {
  SInt32 code;
  Handle lent;
  AnalysisStatus status;
  uintptr_t argument;
};

// What the display class has seen since the last reset, plus the status it gives for forwarded
// requests. Tests set the status to check that it comes back through the result.
struct DisplayLog {
  std::vector<DisplayCreationRecord> created;
  std::vector<Forwarded> forwarded;
  int disposed = 0;
  OMStatus answer = kOMDone;
};

// The class procedure is a plain function without access to the fixture, so the log is kept in a
// static reached from both sides.
DisplayLog& Log() {
  static DisplayLog log;
  return log;
}

// Reads the values currently lent through a representation block, or null if the message came
// without one.
Handle LentOf(Handle rep) {
  return rep != nullptr ? reinterpret_cast<AnalysisRep*>(*rep)->lentResults : nullptr;
}

// Stands in for a real display class. It records creation, disposal and forwarded requests, and
// leaves other messages to its parent class.
OMStatus RecordingDisplay(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: {
      auto& c = OMArgs<OMCreateMessage>(m);
      // Copies the creation record instead of keeping its address, because the record belongs to
      // whoever is creating the display.
      Log().created.push_back(*reinterpret_cast<const DisplayCreationRecord*>(c.initArg));
      return kOMDone;
    }
    case kOMDispose: ++Log().disposed; return kOMDone;
    case kResultUpdateOutputs: {
      auto& u = OMArgs<UpdateOutputsMessage>(m);
      Log().forwarded.push_back({m->code, LentOf(u.rep), u.status, u.argument});
      return Log().answer;
    }
    case kDisplayBuild:
    case kDisplayRemove: {
      auto& b = OMArgs<DisplayBuildMessage>(m);
      Log().forwarded.push_back({m->code, LentOf(b.rep), b.status, 0});
      // Set so the test can see that a field filled in by the display travels back in the sender's
      // message.
      b.added = 1;
      return Log().answer;
    }
    case kAnalysisNumberFormat: {
      auto& f = OMArgs<NumberFormatMessage>(m);
      Log().forwarded.push_back({m->code, LentOf(f.rep), f.status, 0});
      return Log().answer;
    }
    case kDisplayItemListFirst: Log().forwarded.push_back({m->code, nullptr, 0, 0}); return Log().answer;
    default: return OMInheritMessage(m);
  }
}

// Gives each test a fresh log, the recording display class, a plain object in the role of the
// analysis, and an empty representation block through which results lend their values.
class ResultTest : public dstest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // The log is static and outlives the fixture, so entries of an earlier test have to be cleared
    // here.
    Log() = DisplayLog{};
    displayClass_ = AddClass(RecordingDisplay, kTObjectClass, "TRecordingDisplay", 'TDsp');
    ASSERT_NE(displayClass_, 0u);
    analysis_ = Keep(OMNewObject(kTObjectClass, 0));
    rep_ = NewHandleClear(AnalysisRepSize(1));
  }
  void TearDown() override {
    DisposeHandle(rep_);
    DataTest::TearDown();
  }

  // The creation record is passed by address and the result writes the new display into it, so it
  // is copied to the caller after the call. A private size of 0 asks for no private block and a
  // display class of 0 for no display. Failure is passed on as 0 without registering anything for
  // clean-up.
  ObjectID NewResult(UInt16 privateSize, ClassID displayClass, ResultCreationRecord* out = nullptr) {
    ResultCreationRecord r{nullptr, analysis_, kTAnalysisResultClass, displayClass, privateSize, 0};
    ObjectID result = OMNewObjectWithInitialization(kTAnalysisResultClass, 0, reinterpret_cast<uintptr_t>(&r));
    if (out != nullptr) *out = r;
    return result == 0 ? 0 : Keep(result);
  }
  static AnalysisResultData& Data(ObjectID result) {
    return *reinterpret_cast<AnalysisResultData*>(*OMGetObjectData(result));
  }
  /* A computed result: a values block, and the status given. */
  static Handle Compute(ObjectID result, AnalysisStatus status) {
    // Puts the values straight into the result's data in place of a calculation. The result owns
    // the block from then on, and tests use the returned handle just for comparing.
    Handle values = NewHandleClear(16);
    Data(result).results = values;
    Data(result).status = status;
    return values;
  }

  ClassID displayClass_ = 0;
  ObjectID analysis_ = 0;
  Handle rep_ = nullptr;
};

// Checks both ends of the creation: the fields of the new result, and the record its display was
// created with, which must already name the result and the analysis. The private block must come
// zeroed at exactly the size asked for.
TEST_F(ResultTest, CreationInitialisesTheDataAndMakesTheDisplay) {
  ResultCreationRecord r{};
  ObjectID result = NewResult(24, displayClass_, &r);
  ASSERT_NE(result, 0u);
  const AnalysisResultData d = Data(result);
  EXPECT_EQ(d.result, result);
  EXPECT_EQ(d.analysis, analysis_);
  EXPECT_EQ(d.cell, nullptr);
  EXPECT_EQ(d.status, kAnalysisNoResults);
  EXPECT_EQ(d.results, nullptr);
  ASSERT_NE(d.privateData, nullptr);
  ASSERT_EQ(GetHandleSize(d.privateData), 24);
  EXPECT_EQ(std::vector<char>(*d.privateData, *d.privateData + 24), std::vector<char>(24, 0));
  ASSERT_NE(d.display, 0u);
  EXPECT_EQ(r.display, d.display);
  ASSERT_EQ(Log().created.size(), 1u);
  EXPECT_EQ(Log().created[0].displayClass, displayClass_);
  EXPECT_EQ(Log().created[0].result, result);
  EXPECT_EQ(Log().created[0].analysis, analysis_);

  // With neither a private block nor a display asked for, creation still succeeds and both fields
  // stay empty.
  ObjectID bare = NewResult(0, 0, &r);
  ASSERT_NE(bare, 0u);
  EXPECT_EQ(Data(bare).privateData, nullptr);
  EXPECT_EQ(Data(bare).display, 0u);
  EXPECT_EQ(r.display, 0u);
}

TEST_F(ResultTest, CreationWithoutMemoryForThePrivateBlockMakesNothing) {
  const size_t before = PlatformBytesInUse();
  // Leaves 4096 bytes to spare, too little for the private block of 60000. The creation must fail
  // before a display is made and give back whatever it had allocated, so the byte count ends where
  // it began.
  PlatformSetAllocationLimit(before + 4096);
  ObjectID result = NewResult(60000, displayClass_);
  // The limit is lifted before the checks so that they can allocate again.
  PlatformSetAllocationLimit(SIZE_MAX);
  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(Log().created.empty());
  EXPECT_EQ(PlatformBytesInUse(), before);
}

// The result puts its values and status into the request, passes it to the display and takes them
// out again. After a successful calculation the argument is replaced by the private block for the
// duration of the forward; for the other kinds of update the sender's argument goes through
// unchanged.
TEST_F(ResultTest, UpdateOutputsLendsValuesOnlyWhileTheDisplayAnswers) {
  struct Case {
    UInt32 kind;
    AnalysisStatus status;
    bool privateArgument;  /* the display gets the private block */
    uintptr_t argument;    /* else what it gets */
    uintptr_t after;       /* the record's argument afterwards */
  };
  const Case cases[] = {
      {kUpdateAfterCalculation, kAnalysisComputed, true, 0, 0},
      {kUpdateAfterCalculation, kAnalysisNoMemory, false, 0, 0},
      {kUpdateNewVariables, kAnalysisComputed, false, 1234, 1234},
      {kUpdateResynchronise, kAnalysisNoResults, false, 77, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind * 1000 + UInt32(c.status));
    Log().forwarded.clear();
    ObjectID result = NewResult(8, displayClass_);
    Handle values = Compute(result, c.status);
    UpdateOutputsMessage m{};
    m.header.target = result;
    m.header.code = kResultUpdateOutputs;
    m.kind = c.kind;
    // The 99 must not reach the display. After a calculation the result puts in the private block
    // if the status is computed, and 0 if memory ran out, and the sender finds 0 there in both
    // cases.
    m.argument = c.kind == kUpdateAfterCalculation ? 99 : c.argument;
    m.rep = rep_;
    // The status returned by the display has to come back to the sender unaltered.
    Log().answer = 419;
    EXPECT_EQ(OMSendMessage(&m.header), 419);
    ASSERT_EQ(Log().forwarded.size(), 1u);
    const Forwarded f = Log().forwarded[0];
    EXPECT_EQ(f.lent, values);
    EXPECT_EQ(f.status, c.status);
    EXPECT_EQ(f.argument,
              c.privateArgument ? reinterpret_cast<uintptr_t>(Data(result).privateData) : c.argument);
    // Nothing may stay lent once the call returns: the representation block is empty again and the
    // message's status is back to 0.
    EXPECT_EQ(LentOf(rep_), nullptr);
    EXPECT_EQ(m.status, 0);
    EXPECT_EQ(m.argument, c.after);
  }
}

TEST_F(ResultTest, DisplayRequestsAndNumberFormatsReachOnlyTheResultsDisplay) {
  ObjectID result = NewResult(0, displayClass_);
  Handle values = Compute(result, kAnalysisComputed);
  // Building and removing share one message layout and are treated alike: the values are lent, the
  // display's added flag comes back, and the status is cleared afterwards.
  for (SInt32 code : {kDisplayBuild, kDisplayRemove}) {
    DisplayBuildMessage b{};
    b.header.target = result;
    b.header.code = code;
    b.rep = rep_;
    EXPECT_EQ(OMSendMessage(&b.header), kOMDone);
    EXPECT_EQ(b.added, 1);
    EXPECT_EQ(b.status, 0);
  }
  NumberFormatMessage f{};
  f.header.target = result;
  f.header.code = kAnalysisNumberFormat;
  f.rep = rep_;
  // Any number other than that of the result's own display will do here. The request is answered
  // with "not handled" and never reaches the display.
  f.display = Data(result).display + 1;
  EXPECT_EQ(OMSendMessage(&f.header), kOMNotHandled);
  f.display = Data(result).display;
  EXPECT_EQ(OMSendMessage(&f.header), kOMDone);
  OMMessage items{};
  items.target = result;
  items.code = kDisplayItemListFirst;
  EXPECT_EQ(OMSendMessage(&items), kOMDone);

  // Build, remove, the accepted number format and the item list make four. The refused number
  // format would be a fifth if it had been forwarded.
  ASSERT_EQ(Log().forwarded.size(), 4u);
  // The item list request comes last and is left out of this loop, since it has no representation
  // block to lend values through.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Log().forwarded[i].lent, values);
    EXPECT_EQ(Log().forwarded[i].status, kAnalysisComputed);
  }
  EXPECT_EQ(Log().forwarded[3].code, kDisplayItemListFirst);
  EXPECT_EQ(LentOf(rep_), nullptr);
}

TEST_F(ResultTest, FieldsTossAndDataSources) {
  ObjectID result = NewResult(0, displayClass_);
  Compute(result, kAnalysisComputed);

  ResultStatusMessage s{};
  s.header.target = result;
  s.header.code = kResultGetStatus;
  ASSERT_EQ(OMSendMessage(&s.header), kOMDone);
  EXPECT_EQ(s.status, kAnalysisComputed);
  // The second round tosses a result that has nothing left, which must succeed and leave the same
  // empty state.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(TossAnalysisResult(result), kOMDone);
    EXPECT_EQ(Data(result).status, kAnalysisNoResults);
    EXPECT_EQ(Data(result).results, nullptr);
  }

  /* The result owns its cell: a replaced description is disposed. */
  CellDesc first = NewHandleClear(sizeof(CellDescHead));
  CellDesc second = NewHandleClear(sizeof(CellDescHead));
  for (CellDesc c : {first, second}) {
    ResultCellMessage m{};
    m.header.target = result;
    m.header.code = kResultSetCell;
    m.cell = c;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  }
  EXPECT_EQ(GetAnalysisResultCell(result), second);

  struct Case {
    ClassID asked;
    OMStatus answer;
    SInt16 count;
    ObjectID source;
  };
  // The result answers for its analysis and for itself with a single source. For a class it cannot
  // supply it answers "not handled", with the count and source cleared.
  const Case cases[] = {
      {kTAnalysisClass, kOMDone, 1, analysis_},
      {kTAnalysisResultClass, kOMDone, 1, result},
      {kTDataVariableClass, kOMNotHandled, 0, 0},
  };
  for (const Case& c : cases) {
    DataSourceMessage m{};
    m.header.target = result;
    m.header.code = kAnalysisDataSource;
    m.sourceClass = c.asked;
    // Starting values of 9 show that both fields are written even when the class is refused.
    m.count = 9;
    m.source = 9;
    EXPECT_EQ(OMSendMessage(&m.header), c.answer);
    EXPECT_EQ(m.count, c.count);
    EXPECT_EQ(m.source, c.source);
    EXPECT_EQ(m.sources, nullptr);
  }

  /* The base answers what plug-ins compute with "not handled". */
  Finger value;
  ClearFinger(&value);
  EXPECT_EQ(GetResultValue(result, 1, 1, &value), kOMNotHandled);
  ResultComputeMessage compute{};
  compute.header.target = result;
  compute.header.code = kResultCompute;
  EXPECT_EQ(OMSendMessage(&compute.header), kOMNotHandled);
  EXPECT_EQ(OMSendSimpleMsg(result, kOMClone), kOMNotHandled);

  // Releasing must accept a null block as well as a real one. The real block is given up with the
  // message, so the test does not dispose it.
  for (Ptr block : {static_cast<Ptr>(nullptr), NewPtr(32)}) {
    CurveReleaseMessage m{};
    m.header.target = result;
    m.header.code = kResultCurveRelease;
    m.block = block;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  }
}

TEST_F(ResultTest, DisposeTakesTheDisplayAndEverythingOwned) {
  ObjectID result = NewResult(16, displayClass_);
  Compute(result, kAnalysisComputed);
  Data(result).cell = NewHandleClear(sizeof(CellDescHead));
  // Read before the disposal, because the result's data cannot be reached afterwards.
  const ObjectID display = Data(result).display;
  OMDisposeObject(&result);
  EXPECT_EQ(Log().disposed, 1);
  EXPECT_FALSE(OMObjectIsReallyHere(display));
}

}  // namespace
