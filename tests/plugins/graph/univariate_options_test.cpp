/*
** The univariate plot's options dialog run from its layout in the module's
** companion file, the user's steps scripted on the headless screen: an OK
** without edits keeps the error term, a confidence level is shown in
** percent and stored as a fraction, the lines off clear the term, and
** values out of range are refused.
*/
#include <gtest/gtest.h>

#include <string>

#include "analysis.h"
#include "platform/memory/memory.h"
#include "plugins/graph/graph_univariate.h"
#include "tests/ui/program_dialog_fixture.h"

namespace {

using namespace graph_univariate;

enum : SInt16 { kOK = 1, kCancel = 2, kLines = 3, kSe = 4, kSeValue = 5, kSd = 6, kCi = 8, kCiLevel = 9, kPerGroup = 12 };

class UniPlotOptions : public nbtest::ProgramDialogs {
 protected:
  void SetUp() override {
    ProgramDialogs::SetUp();
    module_ = PlatformOpenResFilePath((nbtest::BinDir() + "/Plug-ins/Graph.rsr").c_str(), 1);
    ASSERT_GT(module_, 0);
    rep_ = NewHandleClear(AnalysisRepSize(1));
  }
  void TearDown() override {
    DisposeHandle(rep_);
    if (module_ > 0) CloseResFile(module_);
    ProgramDialogs::TearDown();
  }
  /* Runs the dialog on a copy of `before`; the copy afterwards. */
  Boolean Run(const UniPlotSettings& before, UniPlotSettings* after) {
    Handle copy = NewHandle(sizeof(UniPlotSettings));
    *reinterpret_cast<UniPlotSettings*>(*copy) = before;
    const Boolean accepted = UniOptionsDialog(rep_, copy);
    *after = *reinterpret_cast<UniPlotSettings*>(*copy);
    DisposeHandle(copy);
    return accepted;
  }
  static UInt8 Validate(ObjectID d, SInt16 item) {
    return nbplugin::DispatchDialogEvent(nbplugin::kDialogEventValidate, item, GetCmdoDialogStateHdl(d), d);
  }
  SInt16 module_ = 0;
  Handle rep_ = nullptr;
};

TEST_F(UniPlotOptions, OKWithoutEditsKeepsTheErrorTerm) {
  Script({[&](ObjectID d) { Press(d, kOK); }});
  UniPlotSettings after{};
  ASSERT_TRUE(Run({1, 1, kErrorSe, 2, 0, 0, 0}, &after));
  EXPECT_EQ(after.showErrorTerms, 1);
  EXPECT_EQ(after.perSubset, 1);
  EXPECT_EQ(after.errorBarKind, kErrorSe);
  EXPECT_DOUBLE_EQ(after.errorBarValue, 2);
}

TEST_F(UniPlotOptions, ALevelIsShownInPercentAndStoredAsAFraction) {
  std::string shown;
  Script({[&](ObjectID d) {
    shown = Text(d, kCiLevel);
    Press(d, kOK);
  }});
  UniPlotSettings after{};
  ASSERT_TRUE(Run({1, 0, kErrorT, 0.9, 0, 0, 0}, &after));
  EXPECT_EQ(shown, "90");
  EXPECT_EQ(after.errorBarKind, kErrorT);
  EXPECT_DOUBLE_EQ(after.errorBarValue, 0.9);

  // From no lines: lines on, the interval at its default, per group.
  Script({[&](ObjectID d) {
    Press(d, kLines);
    Press(d, kCi);
    Press(d, kPerGroup);
  }, [&](ObjectID d) { Press(d, kOK); }});
  ASSERT_TRUE(Run({0, 0, 0, 0, 0, 0, 0}, &after));
  EXPECT_EQ(after.showErrorTerms, 1);
  EXPECT_EQ(after.perSubset, 1);
  EXPECT_EQ(after.errorBarKind, kErrorT);
  EXPECT_DOUBLE_EQ(after.errorBarValue, 0.95);
}

TEST_F(UniPlotOptions, LinesOffClearTheTermAndCancelChangesNothing) {
  Script({[&](ObjectID d) { Press(d, kLines); }, [&](ObjectID d) { Press(d, kOK); }});
  UniPlotSettings after{};
  ASSERT_TRUE(Run({1, 1, kErrorSd, 1.5, 0, 0, 0}, &after));
  EXPECT_EQ(after.showErrorTerms, 0);
  EXPECT_EQ(after.perSubset, 0);
  EXPECT_EQ(after.errorBarKind, kErrorNone);
  EXPECT_EQ(after.errorBarValue, 0);

  Script({[&](ObjectID d) { Press(d, kSd); }, [&](ObjectID d) { Press(d, kCancel); }});
  EXPECT_FALSE(Run({1, 0, kErrorSe, 2, 0, 0, 0}, &after));
}

TEST_F(UniPlotOptions, ValuesOutOfRangeAreRefused) {
  struct Case {
    SInt32 kind;
    SInt16 item;
    const char* typed;
    UInt8 accepted;
  };
  const Case cases[] = {
      {kErrorSe, kSeValue, "0", 0}, {kErrorSe, kSeValue, "-1", 0}, {kErrorSe, kSeValue, "x", 0},
      {kErrorSe, kSeValue, "2.5", 1}, {kErrorT, kCiLevel, "100", 0}, {kErrorT, kCiLevel, "0", 0},
      {kErrorT, kCiLevel, "99", 1},
  };
  for (const Case& c : cases) {
    UInt8 answer = 9;
    Script({[&](ObjectID d) { TypeInto(d, c.item, c.typed); }, [&](ObjectID d) {
      answer = Validate(d, c.item);
      Press(d, kCancel);
    }});
    UniPlotSettings after{};
    Run({1, 0, c.kind, c.kind == kErrorT ? 0.95 : 1, 0, 0, 0}, &after);
    EXPECT_EQ(answer, c.accepted) << c.item << " " << c.typed;
  }
}

}  // namespace
