// Text of typed value lists: braced lists read sorted, owned items, and allocation failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/pascal_text.h"
#include "support/us_locale.h"
#include "data_types.h"
#include "memory_wrappers.h"
#include "support/recorded_alerts.h"
#include "platform/memory/memory.h"
#include "value_list.h"
#include "value_text.h"

namespace {

using nbtest::PStr;
using nbtest::Text;

class ValueListTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nbtest::RecordAlerts(1);
    nbtest::InstallUsLocale();
    InitDataTypeTable();
  }
  void TearDown() override { DisposeDataTypeTable(); }

  /* A 'clus' Finger whose flavor names the element type. */
  static Finger ListFinger(UInt32 elementType) {
    Finger f;
    std::memset(&f, 0, sizeof f);
    f.type = kClusterType;
    f.flavor = SInt16(elementType);
    return f;
  }
  static SInt16 Parse(const std::string& text, Finger* f) {
    PStr p(text);
    return DoStatEdits(p.bytes, kClusterType, f->owner, f);
  }
  static ValueList List(const Finger& f) {
    ValueList list;
    std::memcpy(&list, f.value, sizeof list);
    return list;
  }
  static std::vector<SInt32> Longs(const Finger& f) {
    ValueList list = List(f);
    std::vector<SInt32> out;
    for (SInt16 i = 1; i <= list.count; ++i) {
      Finger item;
      std::memset(&item, 0, sizeof item);
      ValueListGetItem(&list, i, &item);
      SInt32 v;
      std::memcpy(&v, item.value, sizeof v);
      out.push_back(v);
    }
    return out;
  }
};

TEST_F(ValueListTextTest, BracedListsParseSorted) {
  struct Case {
    const char* text;
    SInt16 status;
    std::vector<SInt32> items;
  } cases[] = {
      {"{3, 1, 2}", 0, {1, 2, 3}},
      {"{}", 0, {}},
      {"{1,,2}", 0, {1, 2}},
      {"{ 7 }", 0, {7}},
      {"{1, x}", 2, {}},
      {"5", 0, {5}},
      {"1, 2", 2, {}},
      {"\xBF", 0, {}},
  };
  for (const Case& c : cases) {
    Finger f = ListFinger(kLongType);
    ASSERT_EQ(Parse(c.text, &f), c.status) << c.text;
    if (c.status != 0) {
      EXPECT_EQ(+List(f).count, 0) << c.text;  // untouched on failure
      continue;
    }
    EXPECT_EQ(Longs(f), c.items) << c.text;
    EXPECT_FALSE(IsMissing(&f)) << c.text;
    EXPECT_EQ(+f.flavor, SInt16(kLongType));
    DisposeFinger(&f);
  }
}

TEST_F(ValueListTextTest, TextItemsOwnTheirStrings) {
  Finger f = ListFinger(kTextType);
  ASSERT_EQ(Parse("{b, a}", &f), 0);
  ValueList list = List(f);
  ASSERT_EQ(list.count, 2);
  Finger a, b;
  std::memset(&a, 0, sizeof a);
  std::memset(&b, 0, sizeof b);
  ValueListGetItem(&list, 1, &a);
  ValueListGetItem(&list, 2, &b);
  const unsigned char *sa, *sb;
  std::memcpy(&sa, a.value, sizeof sa);
  std::memcpy(&sb, b.value, sizeof sb);
  ASSERT_NE(sa, nullptr);
  ASSERT_NE(sb, nullptr);
  EXPECT_NE(sa, sb);
  EXPECT_EQ(Text(sa), "a");
  EXPECT_EQ(Text(sb), "b");
  ValueListDeleteItem(&list, 1);
  EXPECT_EQ(list.count, 1);
  std::memcpy(f.value, &list, sizeof list);
  DisposeFinger(&f);
}

TEST_F(ValueListTextTest, FormatUsesBracesOnlyForSeveralItems) {
  Finger f = ListFinger(kLongType);
  ASSERT_EQ(Parse("{7, 5}", &f), 0);
  Str255 out;
  ASSERT_EQ(ClusterTypeHandler(kTypeHandlerFormat, &f, out), kTypeHandlerDone);
  EXPECT_EQ(Text(out), "{5,7}");
  DisposeFinger(&f);

  Finger one = ListFinger(kLongType);
  ASSERT_EQ(Parse("5", &one), 0);
  ASSERT_EQ(ClusterTypeHandler(kTypeHandlerFormat, &one, out), kTypeHandlerDone);
  EXPECT_EQ(Text(out), "5");
  DisposeFinger(&one);

  Finger empty = ListFinger(kLongType);
  ASSERT_EQ(Parse("{}", &empty), 0);
  ASSERT_EQ(ClusterTypeHandler(kTypeHandlerFormat, &empty, out), kTypeHandlerDone);
  EXPECT_EQ(Text(out), "{}");

  // One range goes without braces when its bounds are one value, which a
  // one-sided range's are; a real interval keeps them.
  const struct {
    const char* text;
    const char* written;
  } ranges[] = {{">=10", "\xB3" "10"}, {"7", "7"}, {"[3:5)", "{[3:5)}"}};
  for (const auto& r : ranges) {
    Finger range = ListFinger(kRangeType);
    ASSERT_EQ(Parse(r.text, &range), 0) << r.text;
    range.digits = 0;
    ASSERT_EQ(ClusterTypeHandler(kTypeHandlerFormat, &range, out), kTypeHandlerDone);
    EXPECT_EQ(Text(out), r.written) << r.text;
    DisposeFinger(&range);
  }

  // A text item that is not a single token is quoted, so the text reads back.
  Finger texts = ListFinger(kTextType);
  ASSERT_EQ(Parse("{\"a b\", c}", &texts), 0);
  ASSERT_EQ(ClusterTypeHandler(kTypeHandlerFormat, &texts, out), kTypeHandlerDone);
  EXPECT_EQ(Text(out), "{\"a b\",c}");
  DisposeFinger(&texts);
}

// Every allocation the parse makes may fail. A text that cannot be tokenized
// is not a list (2); a list whose element handle or item strings cannot be
// had fails with the allocation's status. Either way the Finger is left as it
// was and nothing is kept.
TEST_F(ValueListTextTest, FailedAllocationsFailWithTheirStatus) {
  Finger warm = ListFinger(kTextType);
  ASSERT_EQ(Parse("{one}", &warm), 0);  // lets the layers below build what they keep
  DisposeFinger(&warm);
  const size_t before = PlatformBytesInUse();
  bool failedOnce = false;
  bool succeeded = false;
  for (size_t extra = 0; extra < 65536 && !succeeded; extra += 16) {
    Finger f = ListFinger(kTextType);
    PlatformSetAllocationLimit(PlatformBytesInUse() + extra);
    const SInt16 status = Parse("{one, two, three}", &f);
    PlatformSetAllocationLimit(SIZE_MAX);
    if (status == 0) {
      succeeded = true;
      EXPECT_EQ(+List(f).count, 3);
      DisposeFinger(&f);
    } else {
      failedOnce = failedOnce || status == memFullErr;
      EXPECT_TRUE(status == memFullErr || status == 2) << status << " at " << extra;
      EXPECT_EQ(+List(f).count, 0) << extra;
      EXPECT_EQ(+List(f).elements, nullptr) << extra;
    }
    EXPECT_EQ(PlatformBytesInUse(), before) << extra;
  }
  EXPECT_TRUE(failedOnce);
  EXPECT_TRUE(succeeded);
}

}  // namespace
