/*
** Fixture of the data set file tests: data sets made of columns, written
** to the memory stream, and read back into a fresh data set of a document
** whose data stream holds the bytes; plus what a reader left behind.
*/
#ifndef NB_TESTS_DATASET_DATA_SET_FILES_FIXTURE_H
#define NB_TESTS_DATASET_DATA_SET_FILES_FIXTURE_H

#include <string>
#include <vector>

#include "data_access.h"
#include "data_set.h"
#include "data_set_files.h"
#include "om_documents.h"
#include "support/recorded_alerts.h"
#include "tests/dataset/dataset_fixture.h"

namespace dstest {

class DataSetFilesTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    nbtest::RecordAlerts(1);
  }

  ObjectID DataSet(const std::vector<ObjectID>& columns, const char* name = "Survey") {
    ObjectID ds = 0;
    EXPECT_EQ(CreateNewDataSet(0, kTDataSetClass, nbtest::PStr(name), &ds), kOMDone);
    Keep(ds);
    if (columns.empty()) return ds;
    Handle h = NewHandle(Size(columns.size() * 4));
    for (size_t i = 0; i < columns.size(); ++i) reinterpret_cast<ObjectID*>(*h)[i] = columns[i];
    EXPECT_EQ(TackVariablesOntoDataSet(ds, SInt32(columns.size()), h, -2), kOMDone);
    DisposeHandle(h);
    return ds;
  }

  ObjectID Named(ObjectID v, const char* name) {
    SetVariableName(v, nbtest::PStr(name));
    return v;
  }

  /* A fresh data set in a document whose data stream holds `bytes`. */
  ObjectID Target(const std::string& bytes) {
    ResetStream(bytes);
    document_ = Keep(OMNewObject(kTDocumentClass, 0));
    EXPECT_EQ(SetDocumentsDataStream(document_, stream_), kOMDone);
    ObjectID ds = 0;
    EXPECT_EQ(CreateNewDataSet(document_, kTDataSetClass, nullptr, &ds), kOMDone);
    return ds;
  }

  std::vector<ObjectID> Columns(ObjectID ds) {
    std::vector<ObjectID> out;
    for (SInt32 c = 1; c <= GetDataSetColumnCount(ds); ++c) {
      ObjectID v = GetDataSetColumnVariable(ds, c);
      if (!ItsAnInputColumn(v)) out.push_back(v);
    }
    return out;
  }

  static UInt32 CountOf(ClassID c) {
    UInt32 n = 0;
    Handle list = nullptr;
    OMCreateObjectList(c, &n, &list);
    if (list != nullptr) DisposeHandle(list);
    return n;
  }

  static std::string NameOf(ObjectID v) {
    Str255 name;
    GetVariableName(v, name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
  }

  static UInt32 LE32(const std::string& b, size_t at) {
    return UInt32(UInt8(b[at])) | UInt32(UInt8(b[at + 1])) << 8 | UInt32(UInt8(b[at + 2])) << 16 |
           UInt32(UInt8(b[at + 3])) << 24;
  }
  static UInt16 LE16(const std::string& b, size_t at) { return UInt16(UInt8(b[at]) | UInt8(b[at + 1]) << 8); }
  static void PutLE32(std::string* b, size_t at, UInt32 v) {
    for (int i = 0; i < 4; ++i) (*b)[at + size_t(i)] = char(UInt8(v >> (8 * i)));
  }

  ObjectID document_ = 0;
};

}  // namespace dstest

#endif
