// Installation of the program's classes at start-up.
#include "om_fixture.h"
#include "platform/resources/resource_manager.h"
#include "support/test_paths.h"

namespace omtest {
namespace {

TEST_F(InstalledTest, AFreshStartInstallsTheBuiltInClassesInOrderAndInitialisesThem) {
  /* The plug-ins of the program's folder register theirs after these. */
  EXPECT_GE(registry_->classCount, kBuiltInClassCount);
  EXPECT_EQ(OMLookupClassName('OBJ!'), kTObjectClass);
  EXPECT_EQ(OMLookupClassName('MFLX'), kTMetafileTextHolderClass);
  EXPECT_EQ(OMLookupClassName('DCmd'), kTDialogCommandoClass);
  struct Row {
    ClassID id;
    UInt32 code;
    ClassID parent;
  };
  const Row rows[] = {
      {1, 'FILE', 0},   {3, 'STRM', 0},   {5, 'OBJ!', 0},   {7, 'DOC ', 5},  {13, 'DCmd', 8},
      {57, 'TRAN', 7},  {60, 'SELT', 5},  {75, 'Edit', 61}, {99, 'GRAP', 98}, {102, 'SPSH', 100},
      {114, 'LGFR', 87}, {139, 'RNum', 20}, {141, 'MTFL', 85}, {142, 'MFLX', 141},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(OMGetClassCode(row.id), row.code) << row.id;
    EXPECT_EQ(OMGetParentClass(row.id), row.parent) << row.id;
  }
  for (ClassID c = 1; c <= kBuiltInClassCount; ++c) {
    const OMClassEntry* e = reinterpret_cast<OMClassEntry*>(*registry_->classTable) + (c - 1);
    EXPECT_NE(e->flags & kOMClassInitialized, 0) << c;
    EXPECT_EQ(e->version, 0x100) << c;
    // Every class descends from one of the three roots.
    EXPECT_TRUE(OMIsSubclass(c, kTFileClass) || OMIsSubclass(c, kTStreamClass) ||
                OMIsSubclass(c, kTObjectClass))
        << c;
  }
  EXPECT_EQ(nbtest::AlertCount(), 0);
}

// Each class is named by the item of the class-name list that has its id.
TEST_F(RegistryTest, BuiltInClassesAreNamedFromTheProgramsClassNameList) {
  SInt16 app = PlatformOpenResFilePath((nbtest::BinDir() + "/Numbrook.RSR").c_str(), 1);
  ASSERT_GT(app, 0);
  RegisterBuiltInClasses(registry_);
  CloseResFile(app);
  ASSERT_EQ(registry_->classCount, kBuiltInClassCount);
  struct Row {
    ClassID id;
    const char* name;
  };
  const Row rows[] = {{1, "TFile"}, {5, "TObject"}, {60, "TSelection"}, {142, "TMetafileTextHolder"}};
  for (const Row& row : rows) {
    Str255 name;
    OMGetNameOfClass(row.id, true, name);
    EXPECT_EQ(Text(name), row.name) << row.id;
  }
}

TEST_F(InstalledTest, AStandInClassBehavesAsItsNearestAncestor) {
  // A data set has no dispatcher of its own yet; the root class answers.
  OMValidateMessage m{};
  m.header.code = kOMValidate;
  ClassID sub = AddClass(Recording, kTDataSetClass, "Sheet", 'Shet');
  m.header.target = OMNewObject(sub, 0);
  ASSERT_NE(m.header.target, 0u);
  EXPECT_EQ(OMOverride(&m.header, kTDataSetClass), kOMDone);
  EXPECT_EQ(m.valid, 1);
  m.header.code = 4321;
  EXPECT_EQ(OMOverride(&m.header, kTDataSetClass), kOMNotHandled);
}

}  // namespace
}  // namespace omtest
