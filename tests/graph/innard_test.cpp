/*
** The innard: attaching to a display object, its block, the objects it
** owns (parameters, index table), its stored block, and what it answers
** itself or passes to its display object and analysis display.
*/
#include <algorithm>
#include <cstring>

#include "data_variables.h"
#include "graph_fixture.h"
#include "platform/little_endian.h"
#include "support/pascal_text.h"

namespace graphtest {
namespace {

using Innard = GraphTest;

bool SameRect(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// The caller must pass a code whose receiver fills an ItemRectMessage, since the struct type is
// fixed here. A failed send is recorded as a test failure but does not stop the test, and the
// rectangle returned is then whatever the message holds, zero unless it was written.
Rect ItemRect(ObjectID item, SInt32 code) {
  ItemRectMessage m{};
  m.header.target = item;
  m.header.code = code;
  EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  return m.rect;
}

// The id is 1 for each parameter, so a key added once has a first value and no second. The length
// sent is the length kept: later lookups in this file fail when they ask for the same key with
// another size. The cast is needed because the message's value pointer is not const.
OMStatus AddParameter(ObjectID innard, const char* key, const void* value, UInt32 length) {
  ParameterMessage m{};
  m.header.target = innard;
  m.header.code = kParameterAdd;
  nbtest::SetPascal(m.key, key);
  m.id = 1;
  m.length = length;
  m.value = const_cast<void*>(value);
  return OMSendMessage(&m.header);
}

TEST_F(Innard, AttachingTakesTheFramesBoundsAndTheBlockUnlessTheBlockIsKept) {
  ObjectID innard = NewInnard();
  // The arguments come back in order as itemType 5003, itemNumber 2, requestValue kGatherRows and
  // requestFlag 1. The two analysis references are checked as well.
  ASSERT_EQ(Attach(innard, frame_, Block(5003, 2, kGatherRows, 1)), kOMDone);
  InnardRecord r = Record(innard);
  EXPECT_EQ(r.display, frame_);
  EXPECT_EQ(r.analysis, analysis_);
  EXPECT_EQ(r.analysisDisplay, output_);
  EXPECT_EQ(r.itemType, 5003);
  EXPECT_EQ(r.itemNumber, 2);
  EXPECT_EQ(r.requestValue, kGatherRows);
  EXPECT_EQ(r.requestFlag, 1);
  EXPECT_TRUE(SameRect(ItemRect(innard, kItemGetBounds), Seen().frameBounds));

  DisplayObjectIdMessage owner{};
  owner.header.target = innard;
  owner.header.code = kInnardGetDisplayObject;
  ASSERT_EQ(OMSendMessage(&owner.header), kOMDone);
  EXPECT_EQ(owner.object, frame_);

  /* A kept block changes only the display object and the bounds. */
  ObjectID other = OMNewObject(frameClass_, document_);
  // The frame's bounds change before the second attach, so the last check of this step shows that
  // attaching asks the display object for its bounds again.
  Seen().frameBounds = Rect{0, 0, 40, 50};
  DisplaySourceRecord keep{};
  // The marker travels in the analysis field in place of an object. The other fields stay zero, so
  // if the block were copied after all, the item number below would read 0 instead of 2.
  keep.analysis = kInnardKeepBlock;
  ASSERT_EQ(Attach(innard, other, keep), kOMDone);
  DisplaySourceMessage block{};
  block.header.target = innard;
  block.header.code = kInnardGetBlock;
  ASSERT_EQ(OMSendMessage(&block.header), kOMDone);
  EXPECT_EQ(block.source.analysis, analysis_);
  EXPECT_EQ(block.source.itemNumber, 2);
  EXPECT_EQ(block.source.displayOption, kGatherRows);
  EXPECT_EQ(Record(innard).display, other);
  EXPECT_TRUE(SameRect(ItemRect(innard, kItemGetBounds), Rect{0, 0, 40, 50}));

  /* 1427 sets the six fields and keeps the display object. */
  DisplaySourceMessage take{};
  // An analysis of 0 is stored like another value and not read as "leave alone": the record had
  // analysis_ before and must have 0 after. The record is fetched again below because r is a copy
  // taken before this message.
  take.header.target = innard;
  take.header.code = kInnardTakeSource;
  take.source = DisplaySourceRecord{0, output_, 5004, 3, kGatherCells, 0, 0xAB};
  ASSERT_EQ(OMSendMessage(&take.header), kOMDone);
  r = Record(innard);
  EXPECT_EQ(r.analysis, 0u);
  EXPECT_EQ(r.itemType, 5004);
  EXPECT_EQ(r.requestValue, kGatherCells);
  EXPECT_EQ(r.display, other);
}

TEST_F(Innard, ParametersAreMadeByTheFirstParameterMessageAndLookupsAnswer3ForAbsence) {
  ObjectID innard = NewInnard();
  ASSERT_EQ(Attach(innard, frame_, Block(5003, 1, kGatherRows, 0)), kOMDone);
  Str255 slope, flag, width;
  nbtest::SetPascal(slope, "lineSlope");
  nbtest::SetPascal(flag, "showLine");
  nbtest::SetPascal(width, "barWidth");
  double x = 0;
  // This lookup has to come before the first AddParameter, which makes the parameter object.
  // Absence is an ordinary status here, and asking must leave the record's reference at 0.
  EXPECT_EQ(InnardFindParamType8(OMGetObjectData(innard), slope, &x), kOMNotHandled);
  EXPECT_EQ(Record(innard).parameters, 0u) << "a lookup makes no parameter object";

  const double value = 2.5;
  const UInt8 yes = 1;
  // Named for its four bytes, not its value. With lengths of 8, 1 and 4 among the three
  // parameters, each can be asked for with a wrong size below.
  const SInt32 four = 17;
  ASSERT_EQ(AddParameter(innard, "lineSlope", &value, 8), kOMDone);
  ASSERT_EQ(AddParameter(innard, "showLine", &yes, 1), kOMDone);
  ASSERT_EQ(AddParameter(innard, "barWidth", &four, 4), kOMDone);
  const ObjectID parameters = Record(innard).parameters;
  ASSERT_NE(parameters, 0u);
  EXPECT_TRUE(OMIsMemberOf(parameters, kTParameterClass));
  UInt32 n = 0;
  Handle dependents = nullptr;
  OMReturnObjectDependents(parameters, &n, &dependents);
  // The dependents come back in a handle that the caller disposes, so the n ids are copied out
  // first. Both the innard and its display object must be among them.
  std::vector<ObjectID> deps(reinterpret_cast<ObjectID*>(*dependents), reinterpret_cast<ObjectID*>(*dependents) + n);
  DisposeHandle(dependents);
  EXPECT_NE(std::find(deps.begin(), deps.end(), innard), deps.end());
  EXPECT_NE(std::find(deps.begin(), deps.end(), frame_), deps.end());

  Handle h = OMGetObjectData(innard);
  ASSERT_EQ(InnardFindParamType8(h, slope, &x), kOMDone);
  EXPECT_EQ(x, 2.5);
  UInt8 b = 0;
  ASSERT_EQ(InnardFindShortParam(h, flag, &b), kOMDone);
  EXPECT_EQ(b, 1);
  SInt16 s = 0;
  // A lookup succeeds only when key, index and length all fit what is stored; nothing is
  // converted. barWidth, stored with 4 bytes, is found neither as 8 nor as 2, and index 2 fails
  // because indexes start at 1 and lineSlope has one value.
  struct Case {
    ConstStr255Param key;
    SInt16 index;
    UInt32 size;
  } absent[] = {
      {width, 1, 8},   // stored with 4 bytes, asked as a double
      {width, 1, 2},   // does not fit 2 bytes
      {slope, 2, 8},   // no second value
      {flag, 1, 2},    // one byte asked as two
  };
  for (const Case& c : absent) {
    UInt8 buffer[8] = {};
    EXPECT_EQ(InnardFindParamValue(h, c.key, c.index, c.size, buffer), kOMNotHandled) << int(c.size);
  }
  EXPECT_EQ(InnardFindParamType2(h, width, &s), kOMNotHandled);

  /* The parameter object goes with the innard. */
  OMDisposeObject(&innard);
  // The id was copied out of the record earlier, because the record is gone once the innard is
  // disposed.
  EXPECT_FALSE(OMObjectIsReallyHere(parameters));
}

TEST_F(Innard, AnIndexTableIsMadeOnlyWhenTheClassAsksForOneAndGoesWithTheInnard) {
  ObjectID plain = NewInnard();
  EXPECT_EQ(Record(plain).indexTable, 0u);
  IndexWordMessage width{};
  width.header.target = plain;
  width.header.code = kIndexGetValueWidth;
  // Without a table there is nothing to pass the index message on to, so the plain innard answers
  // with an error rather than a width of 0.
  EXPECT_EQ(OMSendMessage(&width.header), kOMInvalidObject);

  ObjectID grid = NewInnard(gridClass_);
  const ObjectID table = Record(grid).indexTable;
  ASSERT_NE(table, 0u);
  EXPECT_TRUE(OMIsMemberOf(table, kTDBVarIndexClass));
  width.header.target = grid;
  ASSERT_EQ(OMSendMessage(&width.header), kOMDone);
  EXPECT_EQ(width.value, SInt32(kGridRecordBytes));

  /* Entries go through the innard to its table and come back. */
  Handle key = NewHandle(8);
  // The key is eight bytes, two 32-bit integers one after the other. The test owns the handle and
  // uses it for both the insert and the lookup, so it is disposed only after the second.
  const SInt32 rowColumn[2] = {3, 4};
  std::memcpy(*key, rowColumn, 8);
  UInt8 format[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  IndexEntryMessage insert{};
  insert.header.target = grid;
  insert.header.code = kIndexInsert;
  insert.key = key;
  insert.value = format;
  ASSERT_EQ(OMSendMessage(&insert.header), kOMDone);
  // The buffer starts as zeros and the stored bytes run from 1 to 8, so the comparison cannot pass
  // unless the lookup wrote the entry.
  UInt8 found[8] = {};
  IndexEntryMessage lookUp{};
  lookUp.header.target = grid;
  lookUp.header.code = kIndexLookUp;
  lookUp.key = key;
  lookUp.value = found;
  ASSERT_EQ(OMSendMessage(&lookUp.header), kOMDone);
  EXPECT_EQ(std::memcmp(found, format, 8), 0);
  DisposeHandle(key);

  OMDisposeObject(&grid);
  EXPECT_FALSE(OMObjectIsReallyHere(table));
}

TEST_F(Innard, TheStoredBlockFollowsTheItemsBlockAndReadsBackByteForByte) {
  ObjectID innard = NewInnard();
  ASSERT_EQ(Attach(innard, frame_, Block(5005, 7, kGatherRows, 1)), kOMDone);
  const double value = 1.0;
  ASSERT_EQ(AddParameter(innard, "lineSlope", &value, 8), kOMDone);
  const std::string stored = Stored(innard);
  ASSERT_EQ(stored.size(), kViewItemBlockSize + kInnardBlockSize);
  // Offsets from here on count from the innard's own block, which starts right after the view
  // item's block.
  const auto* b = reinterpret_cast<const UInt8*>(stored.data()) + kViewItemBlockSize;
  EXPECT_EQ(nble::GetU32(b), kInnardBlockTag);
  // These words need only be nonzero, so the loop does not settle which reference sits at which
  // offset. The word at 20 belongs to the index table and is 0 for this class.
  for (UInt32 at : {4u, 8u, 12u, 16u}) EXPECT_NE(nble::GetU32(b + at), 0u) << at;
  EXPECT_EQ(nble::GetU32(b + 20), 0u) << "no index table";
  EXPECT_EQ(nble::GetI16(b + 24), 5005);
  EXPECT_EQ(nble::GetI16(b + 26), 7);
  EXPECT_EQ(nble::GetU32(b + 28), kGatherRows);
  EXPECT_EQ(b[32], 1);
  // The flag at 32 is the last field; the remainder must be written as zeros, or two stored forms
  // of equal innards could differ and the byte comparisons below would fail.
  for (UInt32 at = 33; at < kInnardBlockSize; ++at) EXPECT_EQ(b[at], 0) << at;

  ObjectID copy = NewInnard();
  ASSERT_EQ(Read(copy, stored), kOMDone);
  // Resolving is a separate step after the read, and the reference checks below come after it. The
  // copy then refers to the very same display object, analysis display and parameter object as the
  // original, not to duplicates.
  ASSERT_EQ(OMSendSimpleMsg(copy, kOMResolveStoredIds), kOMDone);
  EXPECT_EQ(Stored(copy), stored);
  const InnardRecord r = Record(copy);
  EXPECT_EQ(r.display, frame_);
  EXPECT_EQ(r.analysisDisplay, output_);
  EXPECT_EQ(r.parameters, Record(innard).parameters);
  EXPECT_EQ(r.itemType, 5005);
  EXPECT_EQ(r.itemNumber, 7);
  EXPECT_EQ(r.requestFlag, 1);

  /* Refused reads leave the record as it was. */
  std::string wrongTag = stored;
  // Only the innard's tag is overwritten. The view item's block before it stays intact, so the
  // refusal comes from the innard's own check.
  nble::PutU32(reinterpret_cast<UInt8*>(wrongTag.data()) + kViewItemBlockSize, 0x00010002);
  EXPECT_EQ(Read(copy, wrongTag), kOMWrongRecordVersion);
  // One byte short must fail, but the exact status is left open. The comparison after it covers
  // both refused reads at once.
  EXPECT_NE(Read(copy, stored.substr(0, stored.size() - 1)), kOMDone);
  EXPECT_EQ(Stored(copy), stored);

  /* A reader given no record makes one, and frees it when the read fails. */
  for (bool good : {true, false}) {
    const std::string& bytes = good ? stored : wrongTag;
    // The object is made by the read itself, so it needs an id beforehand: one is reserved and
    // copied out before its handle is disposed.
    Handle ids = OMReserveBlockOfObjectIDs(1, document_, nullptr);
    ObjectID fresh = reinterpret_cast<ObjectID*>(*ids)[0];
    DisposeHandle(ids);
    ObjectID stream = nbfuzz::InputStream(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    nbfuzz::Rewind(stream);
    // The message's data field stays null, which is what makes the reader create its own record.
    // After a failed read, fresh names no object to inspect or dispose, while the stream is
    // disposed either way.
    UnflattenMessage u{};
    u.stream = stream;
    const OMStatus status = OMUnFlatten(kTInnardClass, fresh, &u);
    EXPECT_EQ(status, good ? kOMDone : kOMWrongRecordVersion);
    if (status == kOMDone) {
      EXPECT_EQ(Record(fresh).itemType, 5005);
      EXPECT_EQ(Record(fresh).requestValue, kGatherRows);
      OMDisposeObject(&fresh);
    }
    OMDisposeObject(&stream);
  }
}

TEST_F(Innard, ValidationFindingSourcesAndWhatGoesToTheNeighbours) {
  ObjectID innard = NewInnard();
  ASSERT_EQ(Attach(innard, frame_, Block(5003, 4, kGatherCells, 0)), kOMDone);
  OMValidateMessage v{};
  v.header.target = innard;
  v.header.code = kOMValidate;
  // The flag goes in as 1 and validation clears it when something is wrong, so it has to be set
  // again before the second validation at the end.
  v.valid = 1;
  ASSERT_EQ(OMSendMessage(&v.header), kOMDone);
  EXPECT_EQ(v.valid, 1);

  /* 1024: the live analysis, the innard itself, else the analysis display. */
  struct Case {
    ClassID wanted;
    ObjectID source;
  } cases[] = {{kTAnalysisClass, analysis_}, {kTInnardClass, innard}, {kTViewItemClass, innard},
               {kTAnalysisDisplayClass, output_}};
  // The innard answers for kTViewItemClass as well as for its own class, so the match goes by
  // membership and not by the exact class.
  for (const Case& c : cases) {
    DataSourceMessage m{};
    m.header.target = innard;
    m.header.code = kAnalysisDataSource;
    m.sourceClass = c.wanted;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone) << c.wanted;
    EXPECT_EQ(m.count, 1);
    EXPECT_EQ(m.source, c.source) << c.wanted;
  }
  // This follows the loop because the loop still expects analysis_. The same request then falls
  // through to the analysis display and still succeeds.
  OMDisposeObject(&analysis_);
  DataSourceMessage gone{};
  gone.header.target = innard;
  gone.header.code = kAnalysisDataSource;
  gone.sourceClass = kTAnalysisClass;
  ASSERT_EQ(OMSendMessage(&gone.header), kOMDone);
  EXPECT_EQ(gone.source, output_) << "a disposed analysis is not answered";

  /* Notes and number formats go to the display object. */
  Seen().frameCodes.clear();
  // The record of codes is emptied first so that messages from attaching do not count. The
  // comparison below is exact: each message reaches the frame once, in the order sent.
  for (SInt32 code : {kInnardDisplayAddNote, kInnardDisplayRemoveVolatileNotes, kInnardDisplayRemoveAllNotes,
                      kInnardDisplayNumberFormatInfo}) {
    DisplayNumberInfoMessage m{};
    m.header.target = innard;
    m.header.code = code;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  }
  EXPECT_EQ(Seen().frameCodes, (std::vector<SInt32>{1402, 1403, 1404, 1413}));

  /* 1004 and 1756 ask the analysis display with the innard's item. */
  AnalysisUsageMessage usage{};
  usage.header.target = innard;
  usage.header.code = kAnalysisGetUsage;
  ASSERT_EQ(OMSendMessage(&usage.header), kOMDone);
  EXPECT_EQ(Seen().lastItem.object, innard);
  EXPECT_EQ(Seen().lastItem.number, 4);
  // The usage comes back as a handle that belongs to the caller, and it may be nil.
  if (usage.usage != nullptr) DisposeVarUsage(&usage.usage);
  ItemDescriptionMessage describe{};
  describe.header.target = innard;
  describe.header.code = kDisplayDescribeItem;
  // The message is sent with a blank item, so the type 5003 found in it afterwards was filled in
  // from the innard's block.
  ASSERT_EQ(OMSendMessage(&describe.header), kOMDone);
  EXPECT_EQ(describe.description, 77u);
  EXPECT_EQ(describe.item.type, 5003);
  EXPECT_EQ(describe.extra2, Seen().frameExtent.top);

  /* An innard is copied as a picture, has no options dialog, is never cloned. */
  ItemByteMessage picture{};
  picture.header.target = innard;
  picture.header.code = kItemCopyAsPicture;
  ASSERT_EQ(OMSendMessage(&picture.header), kOMDone);
  EXPECT_EQ(picture.value, 1);
  EXPECT_EQ(OMCloneObject(innard, document_), 0u);

  /* A reference to no object any more fails validation. */
  Handle h = OMGetObjectData(innard);
  // The bad reference is written straight into the record, as no message would be expected to
  // accept it.
  reinterpret_cast<InnardRecord*>(*h)->display = 0x7FFFFF;
  v.valid = 1;
  ASSERT_EQ(OMSendMessage(&v.header), kOMDone);
  EXPECT_EQ(v.valid, 0);
}

}  // namespace
}  // namespace graphtest
