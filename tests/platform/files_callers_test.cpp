// The File Manager and Resource Manager as the program's file classes use
// them together: a resource file's reference number handed to File Manager
// queries, the preferences file made, stored into and read back, a
// resource replaced with loading off, and a modification date kept across
// a write.
#include <cstring>

#include "files_fixture.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace {

using nbtest::FilesTest;
using nbtest::Name;
using nbtest::PStr;

class CallersTest : public FilesTest {
 protected:
  void TearDown() override {
    for (SInt16 ref : resFiles_) CloseResFile(ref);
    FilesTest::TearDown();
  }
  SInt16 OpenRes(const std::string& name) {
    SInt16 ref = HOpenResFile(vol_, dirID_, PStr(name), fsCurPerm);
    if (ref > 0) resFiles_.push_back(ref);
    return ref;
  }
  void CloseRes(SInt16 ref) {
    std::erase(resFiles_, ref);
    CloseResFile(ref);
  }
  static Handle HandleOf(const std::string& bytes) {
    Handle h = NewHandle(Size(bytes.size()));
    if (h != nullptr) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
  }
  static std::string Bytes(Handle h) {
    return h == nullptr || *h == nullptr ? std::string() : std::string(*h, size_t(GetHandleSize(h)));
  }
  std::vector<SInt16> resFiles_;
};

// Adopting an open resource file asks the File Manager for its name and
// folder by reference number; a data fork open beside it must never be
// mistaken for it.
TEST_F(CallersTest, ResourceFileNumbersAnswerFileManagerQueries) {
  HCreateResFile(vol_, dirID_, PStr("Settings"));  // resource-only file
  WriteDisk("Doc", "data bytes");
  HCreateResFile(vol_, dirID_, PStr("Doc"));  // resources beside data
  SInt16 data;
  ASSERT_EQ(Open("Doc", fsRdPerm, &data), noErr);

  struct Case {
    const char* name;
  } cases[] = {{"Settings"}, {"Doc"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SInt16 ref = OpenRes(c.name);
    ASSERT_GT(ref, 0);
    EXPECT_NE(ref, data);
    Str255 name{};
    FCBPBRec pb{};
    pb.ioRefNum = ref;
    pb.ioFCBIndx = 0;
    pb.ioNamePtr = name;
    ASSERT_EQ(PBGetFCBInfoSync(&pb), noErr);
    EXPECT_EQ(Name(name), c.name);
    EXPECT_EQ(pb.ioFCBParID, dirID_);
    EXPECT_EQ(pb.ioFCBVRefNum, vol_);
    SInt16 vRef = 0;
    EXPECT_EQ(GetVRefNum(ref, &vRef), noErr);
    EXPECT_EQ(vRef, vol_);
    SInt32 eof = -1;
    EXPECT_EQ(GetEOF(ref, &eof), noErr);
    EXPECT_GT(eof, 0);
  }
  EXPECT_EQ(ReadDisk("Doc"), "data bytes");

  // A number no file holds is still refused.
  FCBPBRec none{};
  none.ioRefNum = 30000;
  EXPECT_EQ(PBGetFCBInfoSync(&none), rfNumErr);
}

// The preferences file's life: made when missing, given its type and
// creator, a named record stored with the caller's attribute bits, a
// record replaced the way a resource stream writes back, and all of it
// read again after closing.
TEST_F(CallersTest, PreferencesFileRoundTrip) {
  ASSERT_EQ(OpenRes("Prefs"), -1);
  HDelete(vol_, dirID_, PStr("Prefs"));
  HCreateResFile(vol_, dirID_, PStr("Prefs"));
  FInfo info{};
  ASSERT_EQ(HGetFInfo(vol_, dirID_, PStr("Prefs"), &info), noErr);
  info.fdType = 'Sets';
  info.fdCreator = 'Rand';
  ASSERT_EQ(HSetFInfo(vol_, dirID_, PStr("Prefs"), &info), noErr);
  SInt16 ref = OpenRes("Prefs");
  ASSERT_GT(ref, 0);
  EXPECT_EQ(CurResFile(), ref);

  Handle pref = HandleOf("v1-record");
  AddResource(pref, 'PREF', Unique1ID('PREF'), PStr("BStt"));
  ASSERT_EQ(ResError(), noErr);
  SetResAttrs(pref, SInt16((GetResAttrs(pref) & 0x83) | (0x24 & 0x7C)));
  ASSERT_EQ(ResError(), noErr);
  Handle table = HandleOf("old table");
  AddResource(table, 'TEST', 7, PStr(""));
  UpdateResFile(ref);
  ASSERT_EQ(ResError(), noErr);

  // Replacing 'TEST' 7 without reading the old bytes.
  SetResLoad(kFalse);
  Handle old = Get1Resource('TEST', 7);
  SetResLoad(kTrue);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(HomeResFile(old), ref);
  RemoveResource(old);
  ASSERT_EQ(ResError(), noErr);
  DisposeHandle(old);
  AddResource(HandleOf("new table"), 'TEST', 7, PStr(""));
  ASSERT_EQ(ResError(), noErr);
  CloseRes(ref);
  ASSERT_EQ(ResError(), noErr);

  ASSERT_EQ(HGetFInfo(vol_, dirID_, PStr("Prefs"), &info), noErr);
  EXPECT_EQ(info.fdType, OSType('Sets'));
  EXPECT_EQ(info.fdCreator, OSType('Rand'));
  ref = OpenRes("Prefs");
  ASSERT_GT(ref, 0);
  Handle back = Get1NamedResource('PREF', PStr("bstt"));
  EXPECT_EQ(Bytes(back), "v1-record");
  EXPECT_EQ(GetResAttrs(back) & 0x7C, 0x24);
  EXPECT_EQ(Bytes(Get1Resource('TEST', 7)), "new table");
  EXPECT_EQ(Count1Resources('TEST'), 1);
  EXPECT_EQ(Get1NamedResource('PREF', PStr("none")), nullptr);
  EXPECT_EQ(ResError(), resNotFound);
}

// A file written and then given back its old modification date keeps that
// date after the close.
TEST_F(CallersTest, ModificationDateSurvivesWriteAndClose) {
  ASSERT_EQ(HCreate(vol_, dirID_, PStr("Data"), 'Rand', 'TEXT'), noErr);
  EXPECT_EQ(HCreate(vol_, dirID_, PStr("Data"), 'Rand', 'TEXT'), dupFNErr);
  auto info = [&](HParamBlockRec* pb, Str255 name) {
    *pb = HParamBlockRec{};
    std::memcpy(name, PStr("Data").bytes, 5);
    pb->ioNamePtr = name;
    pb->ioVRefNum = vol_;
    pb->ioDirID = dirID_;
    return PBHGetFInfoSync(pb);
  };
  Str255 name;
  HParamBlockRec pb;
  ASSERT_EQ(info(&pb, name), noErr);
  const UInt32 kept = pb.ioFlMdDat - 86400;
  pb.ioFlMdDat = kept;
  pb.ioDirID = dirID_;
  ASSERT_EQ(PBHSetFInfoSync(&pb), noErr);

  SInt16 ref;
  ASSERT_EQ(Open("Data", fsCurPerm, &ref), noErr);
  ASSERT_EQ(Write(ref, "abc"), noErr);
  ASSERT_EQ(SetFPos(ref, fsFromStart, 1), noErr);
  char buffer[8];
  SInt32 count = 8;
  EXPECT_EQ(FSRead(ref, &count, buffer), eofErr);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(info(&pb, name), noErr);
  pb.ioFlMdDat = kept;
  pb.ioDirID = dirID_;
  ASSERT_EQ(PBHSetFInfoSync(&pb), noErr);
  ASSERT_EQ(Close(ref), noErr);

  ASSERT_EQ(info(&pb, name), noErr);
  EXPECT_EQ(pb.ioFlMdDat, kept);
  EXPECT_EQ(pb.ioFlFndrInfo.fdType, OSType('TEXT'));
  EXPECT_EQ(pb.ioFlFndrInfo.fdCreator, OSType('Rand'));
}

}  // namespace
