/*
** TMemoryFile: growth in 512-byte steps, short reads, positions, and the
** handle handed in and out; a stream redirected to one.
*/
#include <cstring>

#include "platform/memory/memory.h"
#include "tests/objects/streams_fixture.h"

namespace omtest {
namespace {

class MemoryFiles : public StreamsTest {};

TEST_F(MemoryFiles, WritesGrowInStepsUntilTheEndIsSet) {
  ObjectID f = OMNewObject(kTMemoryFileClass, 0);
  ASSERT_NE(f, 0u);
  ASSERT_EQ(Write(f, "0123456789"), kOMDone);
  EXPECT_EQ(GetLong(f, kFileGetEOF), 512);
  ASSERT_EQ(SetLong(f, kFileSetPosition, 510), kOMDone);
  ASSERT_EQ(Write(f, "abc"), kOMDone);
  EXPECT_EQ(GetLong(f, kFileGetEOF), 1024);
  ASSERT_EQ(SetLong(f, kFileSetEOF, 10), kOMDone);
  EXPECT_EQ(GetLong(f, kFileGetPosition), 513);  // the end does not move the position

  SInt32 length = -1;
  Handle h = nullptr;
  ASSERT_EQ(MemoryFileDetachHandle(f, &length, &h), kOMDone);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(length, 10);
  EXPECT_EQ(GetHandleSize(h), 10);
  EXPECT_EQ(std::string(*h, 10), "0123456789");
  DisposeHandle(h);

  EXPECT_EQ(GetLong(f, kFileGetEOF), 0);
  std::string got;
  EXPECT_EQ(Read(f, 1, &got), eofErr);
  EXPECT_EQ(IO(f, kFileWrite, -1, &got), kOMUsageError);
  EXPECT_EQ(Simple(f, kFileCreate), kOMNotHandled);
  EXPECT_EQ(Simple(f, kFileDelete), kOMNotHandled);
}

TEST_F(MemoryFiles, AdoptedHandleIsReadToItsEnd) {
  ObjectID f = OMNewObject(kTMemoryFileClass, 0);
  Handle h = NewHandle(40);
  std::memset(*h, 'm', 40);
  ASSERT_EQ(MemoryFileAdoptHandle(f, h), kOMDone);
  EXPECT_EQ(GetLong(f, kFileGetEOF), 40);
  EXPECT_EQ(GetLong(f, kFileGetPosition), 0);
  std::string got;
  SInt32 actual = 0;
  EXPECT_EQ(Read(f, 100, &got, &actual), eofErr);
  EXPECT_EQ(actual, 40);
  EXPECT_EQ(GetLong(f, kFileGetPosition), 40);

  EXPECT_EQ(SetLong(f, kFileSetPosition, 40), kOMDone);
  EXPECT_EQ(SetLong(f, kFileSetPosition, 41), posErr);
  EXPECT_EQ(SetLong(f, kFileSetPosition, -1), posErr);

  SInt32 length = 0;
  Handle held = nullptr;
  ASSERT_EQ(MemoryFileGetHandle(f, &length, &held), kOMDone);
  EXPECT_EQ(held, h);  // still the file's
  EXPECT_EQ(length, 40);

  /* Adopting another handle disposes the first one. */
  ASSERT_EQ(MemoryFileAdoptHandle(f, NewHandle(1000)), kOMDone);
  EXPECT_EQ(GetLong(f, kFileGetEOF), 1000);
  EXPECT_EQ(MemoryFileGetHandle(0, &length, &held), kOMInvalidObject);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(held, nullptr);
}

TEST_F(MemoryFiles, StreamRedirectedToAMemoryFileKeepsItsBytesThere) {
  ObjectID f = OMNewObject(kTMemoryFileClass, 0);
  ObjectID s = OMNewObject(kTStreamClass, 0);
  ASSERT_EQ(Redirect(s, f), kOMDone);
  ASSERT_EQ(SetLong(s, kStreamSetCacheSize, 8), kOMDone);
  std::string text = "a memory file behind a stream";
  ASSERT_EQ(Write(s, text), kOMDone);
  ASSERT_EQ(SetLong(s, kFileSetEOF, SInt32(text.size())), kOMDone);
  ASSERT_EQ(SetLong(s, kFileSetPosition, 2), kOMDone);
  std::string got;
  ASSERT_EQ(Read(s, 6, &got), kOMDone);
  EXPECT_EQ(got, "memory");
  ASSERT_EQ(DisposeStream(&s), kOMDone);
  ASSERT_TRUE(OMValidObjectID(f));  // the maker disposes it

  SInt32 length = 0;
  Handle h = nullptr;
  ASSERT_EQ(MemoryFileGetHandle(f, &length, &h), kOMDone);
  EXPECT_EQ(std::string(*h, size_t(length)), text);
  OMDisposeObject(&f);
}

TEST_F(MemoryFiles, NameAndTypeComeFromTheFSSpec) {
  ObjectID f = OMNewObject(kTMemoryFileClass, 0);
  FSSpec spec{};
  spec.vRefNum = 7;
  spec.parID = 99;
  SetPascal(spec.name, "Clipboard");
  ASSERT_EQ(SetSpec(f, &spec, 'Rand', 'TEXT'), kOMDone);
  FSSpec got{};
  FileSpecMessage info{};
  ASSERT_EQ(Info(f, &got, &info), kOMDone);
  EXPECT_EQ(Text(got.name), "Clipboard");
  EXPECT_EQ(got.vRefNum, 0);  // only the name is taken
  EXPECT_EQ(info.fileType, FOUR_CHAR("TEXT"));
  unsigned char name[256];
  OMGetNameString(f, name);
  EXPECT_EQ(Text(name), "Clipboard");
  EXPECT_EQ(SetSpec(f, nullptr), kOMUsageError);
}

}  // namespace
}  // namespace omtest
