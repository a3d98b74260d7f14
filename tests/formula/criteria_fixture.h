/*
** A document with one data set "Survey" holding a continuous column x of
** five rows {1, 3, missing, 5, 2}, the complex criteria class compiling
** against the fixture's function set: where criteria are made, listed and
** applied (the formula layer's tests and the sheet's criteria commands).
*/
#ifndef NB_TESTS_FORMULA_CRITERIA_FIXTURE_H
#define NB_TESTS_FORMULA_CRITERIA_FIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "data_access.h"
#include "data_set.h"
#include "data_variables.h"
#include "om_transactions.h"
#include "support/pascal_text.h"
#include "support/recalc_preference.h"
#include "support/recorded_alerts.h"
#include "tests/formula/formula_test_fixture.h"
#include "variables.h"

namespace ftest {

class CriteriaDataSetTest : public FormulaTest {
 protected:
  void SetUp() override {
    FormulaTest::SetUp();
    AddArithmetic();
    savedSet_ = OMGetClassRefCon(kTComplexCriteriaClass);
    OMSetClassRefCon(kTComplexCriteriaClass, set_);
    nbtest::RecordAlerts(1);
    nbtest::UseRecalcPreference(0);
    doc_ = OMNewObject(kTDocumentClass, 0);
    ASSERT_EQ(CreateNewDataSet(doc_, kTDataSetClass, nbtest::PStr("Survey"), &ds_), kOMDone);
    x_ = OMNewObject(kTDataVariableClass, doc_);
    SetVariableAttributeFields(x_, kDoubleType, 0, kAppearanceContinuous, 2, 0);
    OMSetNameString(x_, nbtest::PStr("x"));
    const std::vector<double> values = {1, 3, NAN, 5, 2};
    ASSERT_EQ(SetVariableRowCount(x_, SInt32(values.size())), kOMDone);
    for (size_t i = 0; i < values.size(); ++i) SetNumber(x_, SInt32(i + 1), values[i]);
    World().columns["x"] = x_;
    Handle ids = NewHandle(sizeof(ObjectID));
    reinterpret_cast<ObjectID*>(*ids)[0] = x_;
    ASSERT_EQ(TackVariablesOntoDataSet(ds_, 1, ids, -2), kOMDone);
    DisposeHandle(ids);
    ASSERT_EQ(SetDataSetRowCount(ds_, SInt32(values.size())), kOMDone);
  }
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    OMSetClassRefCon(kTComplexCriteriaClass, savedSet_);
    if (OMValidObjectID(doc_)) OMDisposeObject(&doc_);
    FormulaTest::TearDown();
  }

  /* Whether each of the five rows is included. */
  std::vector<bool> Included() const {
    std::vector<bool> rows;
    Handle bitmap = GetInclusionBitmap(inclusion_);
    for (SInt32 row = 1; row <= 5; ++row) rows.push_back(!IsRowExcludedByInclusion(inclusion_, bitmap, row));
    return rows;
  }

  ObjectID doc_ = 0, ds_ = 0, x_ = 0, inclusion_ = 0;
  uintptr_t savedSet_ = 0;
};

}  // namespace ftest

#endif
