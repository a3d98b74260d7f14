// The Resource Manager: the chain, unique ids, loading, adding, removing, writing and damage.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/resources/resource_map.h"

namespace {

namespace fs = std::filesystem;

// A path that cannot be opened yields an empty vector and no failure here, so a missing file shows
// up in the parse or comparison the caller makes next.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Old contents are truncated first, so a shorter replacement leaves no tail of the earlier file,
// and an empty vector makes a file of zero bytes.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A null name clears hasName while "" sets it, which keeps an unnamed resource apart from one
// whose name is empty. Attributes stay at the entry's default.
nbres::ResourceEntry Entry(ResType type, int16_t id, std::vector<uint8_t> data, const char* name = nullptr) {
  nbres::ResourceEntry e;
  e.type = type;
  e.id = id;
  e.data = std::move(data);
  e.hasName = name != nullptr;
  if (name) e.name = name;
  return e;
}

// The length goes into one byte, so the text must be at most 255 characters; 300 would wrap to 44.
// Callers pass .data() of the temporary, which lives until the end of the calling expression, so
// the pointer must not be kept.
std::vector<uint8_t> Pascal(const std::string& s) {
  std::vector<uint8_t> p(s.size() + 1);
  p[0] = uint8_t(s.size());
  std::copy(s.begin(), s.end(), p.begin() + 1);
  return p;
}

// The open files, the current file, the load flag and the byte order callback outlive a single
// test. The fixture therefore tracks the refs its tests open and resets the flag and the callback
// in TearDown, so that one test's chain does not show up in the next.
class ResourceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.path();
    // With an empty dir_, PathOf would name files directly under the root folder, so the test
    // stops here instead.
    ASSERT_FALSE(dir_.empty());
    baseFile_ = CurResFile();
  }
  // Runs after a failed ASSERT in a test body too, so files an aborted test left open are still
  // closed. They go newest first, from the top of the chain down.
  void TearDown() override {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) CloseResFile(*it);
    // A test that stopped while loading was off would otherwise leave the tests after it with
    // empty handles.
    SetResLoad(true);
    ASI_SetResourceByteOrder(nullptr, nullptr);
  }

  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

  // The codec builds the file without the Resource Manager, so data given here must already be in
  // disk order, big-endian. EXPECT is used because ASSERT cannot stand in a function that returns
  // a value.
  std::string MakeFile(const std::string& name, std::vector<nbres::ResourceEntry> entries) {
    nbres::ResourceFileImage image;
    image.entries = std::move(entries);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(nbres::WriteResourceFile(image, &bytes), noErr);
    WriteBytes(PathOf(name), bytes);
    return PathOf(name);
  }

  // A refused open (-1) is not remembered, so TearDown never closes it. A test that opens a file
  // by another call has to close it itself or push its ref onto open_.
  SInt16 Open(const std::string& path) {
    SInt16 ref = PlatformOpenResFilePath(path.c_str(), 0);
    if (ref > 0) open_.push_back(ref);
    return ref;
  }
  // Forgetting the ref keeps TearDown from closing it a second time. ResError still holds the
  // status of CloseResFile afterwards, and tests read it.
  void Close(SInt16 ref) {
    CloseResFile(ref);
    std::erase(open_, ref);
  }

  // Copies the block, so the result stays valid after the handle changes or goes away. Both h and
  // *h must be non-null, which rules out a handle fetched while loading is off.
  static std::vector<uint8_t> Bytes(Handle h) {
    return {reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + GetHandleSize(h)};
  }

  nbtest::TempFolder folder_{"nbres"};
  std::string dir_;
  SInt16 baseFile_ = 0;
  std::vector<SInt16> open_;
};

// Writes through the Resource Manager, checks the stored bytes with the codec alone, then reopens
// the file through the manager. The middle step is needed to see the disk's byte order, since the
// manager converts it away again on loading.
TEST_F(ResourceManagerTest, WrittenFileReadsBackWithTypesNamesAndAttributes) {
  const std::string path = PathOf("prefs");
  ASSERT_EQ(PlatformCreateResFilePath(path.c_str()), noErr);
  SInt16 ref = Open(path);
  ASSERT_GT(ref, 0);
  EXPECT_EQ(CurResFile(), ref);

  Handle list = nullptr;
  // The low byte comes first, so the test needs a little-endian processor: {2, 0} in memory has to
  // become {0, 2} in the file.
  const uint8_t listBytes[] = {2, 0, 3, 'o', 'n', 'e', 3, 't', 'w', 'o'}; /* count 2, native order */
  ASSERT_EQ(PtrToHand(listBytes, &list, sizeof listBytes), noErr);
  AddResource(list, 'STR#', 300, Pascal("Texts").data());
  ASSERT_EQ(ResError(), noErr);
  Handle raw = nullptr;
  ASSERT_EQ(PtrToHand("\x01\x02\x03", &raw, 3), noErr);
  AddResource(raw, 'DATA', 7, nullptr);
  // The mask 0x83 carries over bits the caller is not setting, among them the changed bit (0x02),
  // without which the resource might not be written. 0x24 is resPurgeable (0x20) plus resPreload
  // (0x04).
  SetResAttrs(raw, (GetResAttrs(raw) & 0x83) | (0x24 & 0x7C));
  ASSERT_EQ(ResError(), noErr);
  EXPECT_EQ(HomeResFile(raw), ref);
  EXPECT_NE(HGetState(raw) & (1 << kHandleResourceBit), 0);
  // No UpdateResFile came before, so closing is what has to write both resources. The handles
  // belong to the file since AddResource and must not be used after this.
  Close(ref);
  EXPECT_EQ(ResError(), noErr);

  /* On disk: big-endian count, attributes without the changed bit. */
  nbres::ResourceFileImage image;
  ASSERT_EQ(nbres::ReadResourceFile(ReadBytes(path), &image), noErr);
  ASSERT_EQ(image.entries.size(), 2u);
  EXPECT_EQ(image.entries[0].data[0], 0);
  EXPECT_EQ(image.entries[0].data[1], 2);
  EXPECT_EQ(image.entries[0].name, "Texts");
  EXPECT_EQ(image.entries[1].attributes, resPurgeable | resPreload);

  ref = Open(path);
  ASSERT_GT(ref, 0);
  Handle back = Get1NamedResource('STR#', Pascal("TEXTS").data()); /* names ignore case */
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Bytes(back), std::vector<uint8_t>(listBytes, listBytes + sizeof listBytes));
  SInt16 id = 0;
  ResType type = 0;
  Str255 name;
  GetResInfo(back, &id, &type, name);
  EXPECT_EQ(id, 300);
  EXPECT_EQ(type, ResType('STR#'));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Texts");
  Handle data = Get1Resource('DATA', 7);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(GetResAttrs(data), resPurgeable | resPreload);
  EXPECT_EQ(Bytes(data), (std::vector<uint8_t>{1, 2, 3}));
}

// The file opened last is searched first, so upper hides the 'TEST' 1 of lower. The Get1 and
// Count1 calls stop at the current file, while the others go on down the chain.
TEST_F(ResourceManagerTest, ChainSearchesFromTheCurrentFileDown) {
  SInt16 lower = Open(MakeFile("lower", {Entry('TEST', 1, {'L'}), Entry('TEST', 2, {'l'})}));
  SInt16 upper = Open(MakeFile("upper", {Entry('TEST', 1, {'U'}), Entry('TEST', 3, {'u'})}));
  ASSERT_GT(lower, 0);
  ASSERT_GT(upper, 0);
  EXPECT_EQ(CurResFile(), upper);

  EXPECT_EQ(Bytes(GetResource('TEST', 1))[0], 'U');
  EXPECT_EQ(Bytes(GetResource('TEST', 2))[0], 'l');
  EXPECT_EQ(Get1Resource('TEST', 2), nullptr);
  EXPECT_EQ(ResError(), resNotFound);
  // Hidden duplicates count too: two in upper plus two in lower makes 4, although 'TEST' 1 occurs
  // in both.
  EXPECT_EQ(CountResources('TEST'), 4);
  EXPECT_EQ(Count1Resources('TEST'), 2);
  // Indexes start at 1 and run through the current file in stored order before the next one down,
  // so the hidden 'L' is still reached, at index 3.
  const char order[] = {'U', 'u', 'L', 'l'};
  for (SInt16 i = 1; i <= 4; ++i) EXPECT_EQ(Bytes(GetIndResource('TEST', i))[0], order[i - 1]) << i;
  EXPECT_EQ(GetIndResource('TEST', 5), nullptr);
  EXPECT_EQ(HomeResFile(GetResource('TEST', 2)), lower);

  UseResFile(lower);
  EXPECT_EQ(Bytes(GetResource('TEST', 1))[0], 'L');
  EXPECT_EQ(GetResource('TEST', 3), nullptr); /* above the current file */
  EXPECT_EQ(CountResources('TEST'), 2);

  UseResFile(12345);
  EXPECT_EQ(ResError(), resFNotFound);
  EXPECT_EQ(CurResFile(), lower);

  // The file being closed has to be the current one for this check: the next file down must then
  // take its place.
  UseResFile(upper);
  Close(upper);
  EXPECT_EQ(CurResFile(), lower);
}

// The search starts at 128. Unique1ID looks at the current file "b" alone, where just 129 is
// taken, and answers 128; UniqueID sees 128, 129 and 130 across both files and answers 131.
TEST_F(ResourceManagerTest, UniqueIdsAvoidEveryOpenFile) {
  Open(MakeFile("a", {Entry('TEST', 128, {}), Entry('TEST', 130, {})}));
  Open(MakeFile("b", {Entry('TEST', 129, {})}));
  EXPECT_EQ(Unique1ID('TEST'), 128);
  EXPECT_EQ(UniqueID('TEST'), 131);
  EXPECT_EQ(UniqueID('NONE'), 128);
}

TEST_F(ResourceManagerTest, ReleaseAndDetach) {
  Open(MakeFile("f", {Entry('TEST', 1, {'a', 'b'}), Entry('TEST', 2, {'c'})}));
  Handle first = GetResource('TEST', 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetResource('TEST', 1), first); /* one handle per resource */
  ReleaseResource(first);
  EXPECT_EQ(ResError(), noErr);
  // Release gave up the first handle, so this is a fresh load from the file. The two handles are
  // not compared, because the new one may reuse the old address.
  Handle again = GetResource('TEST', 1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Bytes(again), (std::vector<uint8_t>{'a', 'b'}));

  Handle detached = GetResource('TEST', 2);
  DetachResource(detached);
  EXPECT_EQ(ResError(), noErr);
  EXPECT_EQ(HGetState(detached) & (1 << kHandleResourceBit), 0);
  EXPECT_EQ(HomeResFile(detached), -1);
  EXPECT_EQ(ResError(), resNotFound);
  // Detaching leaves the file's copy in place, so the next request loads it again. The detached
  // handle is still allocated here, which is why the two must differ.
  Handle fresh = GetResource('TEST', 2);
  EXPECT_NE(fresh, detached);
  EXPECT_EQ(Bytes(detached), (std::vector<uint8_t>{'c'}));
  DisposeHandle(detached); /* the caller's now */

  /* A changed resource keeps its handle: it holds the only copy of the change. */
  (*again)[0] = 'z';
  ChangedResource(again);
  ReleaseResource(again);
  EXPECT_EQ(GetResource('TEST', 1), again);
  EXPECT_EQ((*again)[0], 'z');
  // Detaching is refused while a change is pending, and the resource stays with its file.
  DetachResource(again);
  EXPECT_EQ(ResError(), resAttrErr);

  Handle plain = NewHandle(1);
  ReleaseResource(plain);
  EXPECT_EQ(ResError(), resNotFound);
  DisposeHandle(plain);
}

// With loading off, GetResource still answers a handle, but its master pointer is null. The size
// then has to come from the file, not from the handle.
TEST_F(ResourceManagerTest, LoadFlagOffGivesEmptyHandlesUntilLoaded) {
  Open(MakeFile("f", {Entry('TEST', 1, {9, 8, 7, 6})}));
  SetResLoad(false);
  EXPECT_FALSE(LMGetResLoad());
  Handle h = GetResource('TEST', 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(*h, nullptr);
  EXPECT_EQ(GetResourceSizeOnDisk(h), 4);
  EXPECT_EQ(SizeResource(h), 4);
  // An explicit load works although the flag is still off, and it fills the handle the caller
  // already holds.
  LoadResource(h);
  EXPECT_EQ(ResError(), noErr);
  EXPECT_EQ(Bytes(h), (std::vector<uint8_t>{9, 8, 7, 6}));
  SetResLoad(true);
  EXPECT_TRUE(LMGetResLoad());
}

TEST_F(ResourceManagerTest, AddRemoveAndWriteFollowTheirRules) {
  const std::string path = MakeFile("f", {Entry('TEST', 1, {1}), Entry('TEST', 2, {2})});
  // Opened before the main file so that it lies beneath it in the chain: GetResource can reach its
  // 'TEST' 9, but removal must not.
  SInt16 below = Open(MakeFile("below", {Entry('TEST', 9, {9})}));
  SInt16 ref = Open(path);
  Handle h = GetResource('TEST', 1);
  AddResource(h, 'TEST', 5, nullptr); /* already a resource */
  EXPECT_EQ(ResError(), addResFailed);
  AddResource(nullptr, 'TEST', 5, nullptr);
  EXPECT_EQ(ResError(), addResFailed);

  Handle other = GetResource('TEST', 9);
  RemoveResource(other); /* not in the current file */
  EXPECT_EQ(ResError(), rmvResFailed);
  EXPECT_EQ(HomeResFile(other), below);

  RemoveResource(h);
  EXPECT_EQ(ResError(), noErr);
  EXPECT_EQ(Get1Resource('TEST', 1), nullptr);
  // RemoveResource takes the resource out of the map without freeing its memory, so the handle is
  // now the caller's to dispose.
  DisposeHandle(h);

  Handle two = GetResource('TEST', 2);
  (*two)[0] = 22;
  ChangedResource(two);
  WriteResource(two);
  EXPECT_EQ(GetResAttrs(two) & resChanged, 0);
  // WriteResource has just cleared the changed bit, so what is left to write is a change of the
  // map alone. UpdateResFile must still store the new id and name along with the 22 written
  // before.
  SetResInfo(two, 20, Pascal("Renamed").data());
  UpdateResFile(ref);
  ASSERT_EQ(ResError(), noErr);

  nbres::ResourceFileImage image;
  ASSERT_EQ(nbres::ReadResourceFile(ReadBytes(path), &image), noErr);
  ASSERT_EQ(image.entries.size(), 1u);
  EXPECT_EQ(image.entries[0].id, 20);
  EXPECT_EQ(image.entries[0].name, "Renamed");
  EXPECT_EQ(image.entries[0].data, std::vector<uint8_t>{22});

  SetResAttrs(two, resProtected);
  RemoveResource(two);
  EXPECT_EQ(ResError(), rmvResFailed);
  SetResInfo(two, 21, nullptr);
  EXPECT_EQ(ResError(), resAttrErr);
  SetResAttrs(two, 0);
}

// Three kinds of refused open follow one good one. Each must answer -1 with its own status and
// leave the good file current and readable.
TEST_F(ResourceManagerTest, DamagedFileIsRefusedAndNothingOpenIsLost) {
  SInt16 good = Open(MakeFile("good", {Entry('TEST', 1, {'g'})}));
  std::vector<uint8_t> damaged = ReadBytes(PathOf("good"));
  // This is the low byte of the map offset. One byte of data puts the map at 256 + 4 + 1 = 261
  // (0x0105); it becomes 0x01FF, or 511, in a file of 311 bytes.
  damaged[7] = 0xFF; /* map offset past the end */
  WriteBytes(PathOf("bad"), damaged);
  EXPECT_EQ(Open(PathOf("bad")), -1);
  EXPECT_EQ(ResError(), mapReadErr);
  WriteBytes(PathOf("empty"), {});
  EXPECT_EQ(Open(PathOf("empty")), -1);
  EXPECT_EQ(ResError(), mapReadErr);
  EXPECT_EQ(Open(PathOf("missing")), -1);
  EXPECT_EQ(ResError(), resFNotFound);

  EXPECT_EQ(CurResFile(), good);
  Handle h = GetResource('TEST', 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ((*h)[0], 'g');
}

TEST_F(ResourceManagerTest, ReadOnlyFileRefusesTheWriteAndKeepsTheFile) {
  const std::string path = MakeFile("f", {Entry('TEST', 1, {1})});
  const auto before = ReadBytes(path);
  // Opened directly because Open passes permission 0, while 1 asks for reading only. The ref is
  // not in open_, so the test closes it itself.
  SInt16 ref = PlatformOpenResFilePath(path.c_str(), 1);
  ASSERT_GT(ref, 0);
  Handle h = GetResource('TEST', 1);
  (*h)[0] = 2;
  ChangedResource(h);
  UpdateResFile(ref);
  EXPECT_EQ(ResError(), wrPermErr);
  // The failed update leaves the edit in memory, and closing then reports the same error because
  // the change is still pending.
  EXPECT_EQ((*h)[0], 2);
  CloseResFile(ref);
  EXPECT_EQ(ResError(), wrPermErr);
  EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(ResourceManagerTest, CreateNeverOverwritesAnExistingFile) {
  const std::string path = MakeFile("f", {Entry('TEST', 1, {1})});
  const auto before = ReadBytes(path);
  EXPECT_EQ(PlatformCreateResFilePath(path.c_str()), dupFNErr);
  EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(ResourceManagerTest, OpenByPascalPathAcceptsWindowsSeparators) {
  std::string path = MakeFile("f", {Entry('TEST', 1, {1})});
  for (char& c : path)
    if (c == '/') c = '\\';
  SInt16 ref = OpenResFile(Pascal(path).data());
  ASSERT_GT(ref, 0);
  // OpenResFile bypasses the fixture's Open, so the ref is recorded by hand. It is pushed once,
  // since the second open below answers the same ref.
  open_.push_back(ref);
  EXPECT_NE(Get1Resource('TEST', 1), nullptr);
  /* Opening it again answers the same file. */
  EXPECT_EQ(OpenResFile(Pascal(path).data()), ref);
}

TEST_F(ResourceManagerTest, StandardTypesAreConvertedOnReadAndWrite) {
  // 32 bytes of image, 32 of mask and two 16-bit hot spot coordinates make 68. Values are laid
  // high byte first, so 0x12, 0x34 must load as 0x1234.
  std::vector<uint8_t> cursor(68, 0);
  cursor[0] = 0x12;
  cursor[1] = 0x34;    /* data row 0 */
  cursor[64 + 1] = 5;  /* hot spot v */
  cursor[66 + 1] = 11; /* hot spot h */
  const std::string path =
      MakeFile("f", {Entry('CURS', 300, cursor), Entry('STR#', 5, {0, 2, 1, 'a', 2, 'b', 'c'}),
                     Entry('PAT#', 6, {0, 1, 1, 2, 3, 4, 5, 6, 7, 8})});
  SInt16 ref = Open(path);
  CursHandle c = GetCursor(300);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ((**c).data[0], 0x1234);
  EXPECT_EQ((**c).hotSpot.v, 5);
  EXPECT_EQ((**c).hotSpot.h, 11);

  Str255 s;
  const struct {
    SInt16 list, index;
    // Index 3 is past the end of the list, 0 is below the first string, and list 99 does not
    // exist; all three must give an empty string.
    const char* text;
  } strings[] = {{5, 1, "a"}, {5, 2, "bc"}, {5, 3, ""}, {5, 0, ""}, {99, 1, ""}};
  for (const auto& t : strings) {
    // The filler gives s a length byte of 85, so a call that left the buffer alone would fail the
    // comparison with "".
    std::memset(s, 0x55, sizeof s);
    GetIndString(s, t.list, t.index);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), t.text) << t.list << "/" << t.index;
  }
  Pattern p{};
  GetIndPattern(&p, 6, 1);
  EXPECT_EQ(p.pat[7], 8);

  /* Writing converts a copy back; the handle stays in the processor's order. */
  (**c).hotSpot.h = 0x0102;
  ChangedResource(reinterpret_cast<Handle>(c));
  UpdateResFile(ref);
  EXPECT_EQ((**c).hotSpot.h, 0x0102);
  nbres::ResourceFileImage image;
  ASSERT_EQ(nbres::ReadResourceFile(ReadBytes(path), &image), noErr);
  EXPECT_EQ(image.entries[0].data[66], 0x01);
  EXPECT_EQ(image.entries[0].data[67], 0x02);
  // The untouched image word is back in disk order too, so the whole record was converted and not
  // just the edited field.
  EXPECT_EQ(image.entries[0].data[0], 0x12);
}

// No file is opened here, so whatever is found comes from the manager itself, and home file 0
// marks it as the system's.
TEST_F(ResourceManagerTest, SystemCursorsAndColourTablesAreBuiltIn) {
  for (SInt16 id : {1, 2, 4}) {
    CursHandle c = GetCursor(id);
    ASSERT_NE(c, nullptr) << id;
    EXPECT_EQ(HomeResFile(reinterpret_cast<Handle>(c)), 0);
  }
  EXPECT_EQ(GetCursor(3), nullptr);

  CTabHandle eight = GetCTable(8);
  ASSERT_NE(eight, nullptr);
  EXPECT_EQ((**eight).ctSize, 255);
  const ColorSpec* t = (**eight).ctTable;
  EXPECT_EQ(t[0].rgb.red, 0xFFFF);
  EXPECT_EQ(t[0].rgb.blue, 0xFFFF);
  EXPECT_EQ(t[1].rgb.blue, 0xCCCC); /* blue varies fastest */
  EXPECT_EQ(t[214].rgb.red, 0);
  // Entries 0 to 214 walk a 6 by 6 by 6 cube down from white in steps of 0x3333. 214 is 5*36 + 5*6
  // + 4, so red is 0 and blue is 0xFFFF - 4*0x3333 = 0x3333. The cube's black would come next, but
  // it sits at 255 instead.
  EXPECT_EQ(t[214].rgb.blue, 0x3333);
  EXPECT_EQ(t[215].rgb.red, 0xEEEE);
  EXPECT_EQ(t[245].rgb.green, 0xEEEE);
  EXPECT_EQ(t[255].value, 255);
  EXPECT_EQ(t[255].rgb.red | t[255].rgb.green | t[255].rgb.blue, 0);
  EXPECT_EQ(HomeResFile(reinterpret_cast<Handle>(eight)), -1); /* a copy for the caller */
  DisposeHandle(reinterpret_cast<Handle>(eight));

  CTabHandle four = GetCTable(4);
  ASSERT_NE(four, nullptr);
  EXPECT_EQ((**four).ctSize, 15);
  EXPECT_EQ((**four).ctTable[15].rgb.red, 0);
  DisposeHandle(reinterpret_cast<Handle>(four));
}

/* Reverses the first two bytes and records the call. */
struct CallbackLog {
  int calls = 0;
  // This default and the 99 below differ from what the test expects, so a field the callback never
  // set cannot pass for a right answer.
  Boolean reading = 2;
  UInt16 index = 99;
};
// Global because the callback gets no context argument. A test clears it before the calls it wants
// to count.
CallbackLog gLog;
// The zero ends the list. A type's position is the index handed to the callback, so 'TWO ' arrives
// as 1.
const ResType kTypes[] = {'ONE ', 'TWO ', 0};
// Swapping two bytes undoes itself, so the same code serves reading and writing. Data shorter than
// two bytes is left alone.
Boolean RecordingSwapper(Boolean reading, UInt16 index, SInt32 size, void* data) {
  ++gLog.calls;
  gLog.reading = reading;
  gLog.index = index;
  if (size >= 2) std::swap(static_cast<uint8_t*>(data)[0], static_cast<uint8_t*>(data)[1]);
  return 1;
}

TEST_F(ResourceManagerTest, ProgramTypesGoToTheRegisteredCallback) {
  ASI_SetResourceByteOrder(kTypes, RecordingSwapper);
  const std::string path = MakeFile("f", {Entry('TWO ', 1, {1, 2}), Entry('OTHR', 1, {1, 2})});
  SInt16 ref = Open(path);
  gLog = {};
  Handle other = GetResource('OTHR', 1);
  EXPECT_EQ(gLog.calls, 0);
  EXPECT_EQ(Bytes(other), (std::vector<uint8_t>{1, 2}));
  Handle two = GetResource('TWO ', 1);
  EXPECT_EQ(gLog.calls, 1);
  EXPECT_EQ(gLog.reading, 1);
  EXPECT_EQ(gLog.index, 1);
  EXPECT_EQ(Bytes(two), (std::vector<uint8_t>{2, 1}));

  ChangedResource(two);
  UpdateResFile(ref);
  // One call for the load and one for the write; 'OTHR' is not in the list and adds none. The
  // write must convert a copy, because the handle still reads {2, 1} afterwards.
  EXPECT_EQ(gLog.calls, 2);
  EXPECT_EQ(gLog.reading, 0);
  EXPECT_EQ(Bytes(two), (std::vector<uint8_t>{2, 1}));
  nbres::ResourceFileImage image;
  ASSERT_EQ(nbres::ReadResourceFile(ReadBytes(path), &image), noErr);
  EXPECT_EQ(image.entries[0].data, (std::vector<uint8_t>{1, 2}));
}

long MenuDefinition() { return 0; }

// Lookup needs both type and id to match, so 134 stays unknown after 133 is registered. Nothing
// may have registered 'MDEF' 133 earlier in the process, or the first check fails.
TEST_F(ResourceManagerTest, CodeResourcesAreFoundById) {
  ProcPtr proc = &MenuDefinition;
  EXPECT_EQ(ASI_CodeResource(kCodeResourceLookup, 'MDEF', 133, nullptr), nullptr);
  EXPECT_EQ(ASI_CodeResource(kCodeResourceRegister, 'MDEF', 133, proc), proc);
  EXPECT_EQ(ASI_CodeResource(kCodeResourceLookup, 'MDEF', 133, nullptr), proc);
  EXPECT_EQ(ASI_CodeResource(kCodeResourceLookup, 'MDEF', 134, nullptr), nullptr);
}

TEST_F(ResourceManagerTest, WindowsStringsComeFromTheirBlocks) {
  /* Block 3 holds ids 32..47: id 33 is "hi", the others are absent. */
  std::vector<uint8_t> block;
  // Each string is a big-endian 16-bit length followed by its characters, and an absent one is a
  // zero length. Ids map to block id / 16 + 1, position id % 16: 33 is block 3, position 1.
  for (int i = 0; i < 16; ++i) {
    if (i == 1) {
      block.insert(block.end(), {0, 2, 'h', 'i'});
    } else {
      block.insert(block.end(), {0, 0});
    }
  }
  SInt16 ref = Open(MakeFile("w", {Entry('WSTB', 3, block), Entry('WSTB', 4, {0, 9, 'x'})}));
  Str255 text;
  EXPECT_EQ(LoadWindowsString(ref, 33, text), noErr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "hi");
  EXPECT_EQ(LoadWindowsString(ref, 32, text), resNotFound);
  // The successful call left a length of 2 here, so 0 shows that a failed lookup clears the text.
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(LoadWindowsString(ref, 48, text), resNotFound); /* length runs past the block */
  // 7000 / 16 + 1 is block 438, which the file does not have.
  EXPECT_EQ(LoadWindowsString(ref, 7000, text), resNotFound);
  EXPECT_EQ(LoadWindowsString(-5, 33, text), resFNotFound);
}

}  // namespace
