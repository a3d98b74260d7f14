/*
** The survival library's shared routines: the order of row records with
** their keys and a parallel array, the word lists of a text censor
** variable, and what the survival base class answers for statuses and
** preferences.
*/
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/survival/survival_classes.h"

namespace {

using namespace survival;

// Copies the records byte for byte into a new handle, which the calling test must dispose.
Handle RowsOf(const std::vector<SurvivalRowRecord>& rows) {
  Handle h = NewHandle(Size(rows.size() * sizeof(SurvivalRowRecord)));
  std::memcpy(*h, rows.data(), rows.size() * sizeof(SurvivalRowRecord));
  return h;
}

TEST(SurvivalSort, KeysTimeFailuresFirstThenRow) {
  struct Case {
    const char* what;
    std::vector<SurvivalRowRecord> rows;
    std::vector<SInt16> keys;
    std::vector<SInt32> order;
    UInt8 tied;
  } const cases[] = {
      {"a failure sorts before a censored row at one time, no tie",
       {{1, 3.0, 1, 0}, {2, 3.0, 0, 0}, {3, 1.0, 0, 0}}, {}, {3, 2, 1}, 0},
      {"two failures at one time are tied",
       {{1, 2.0, 0, 0}, {2, 1.0, 1, 0}, {3, 2.0, 0, 0}}, {}, {2, 1, 3}, 1},
      {"failures at one time under different keys are not tied",
       {{1, 2.0, 0, 0}, {2, 2.0, 0, 0}, {3, 1.0, 0, 0}}, {2, 1, 2}, {2, 3, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Handle rows = RowsOf(c.rows);
    // A null handle means no keys, which leaves time and then failure before censored to decide
    // the order.
    Handle keys = nullptr;
    if (!c.keys.empty()) {
      // Each key takes two bytes and belongs to the record at the same index. Keys outrank time:
      // with keys 2, 1, 2, row 2 comes first although its time is 2.0, then rows 3 and 1 follow by
      // time.
      keys = NewHandle(Size(c.keys.size() * 2));
      std::memcpy(*keys, c.keys.data(), c.keys.size() * 2);
    }
    // Starts at 9, a value no case expects, so the sort has to write the flag even when the answer
    // is 0.
    UInt8 tied = 9;
    ASSERT_EQ(SortSurvivalRecords(rows, keys, nullptr, nullptr, 0, 0, &tied), 0);
    EXPECT_EQ(tied, c.tied);
    for (size_t i = 0; i < c.order.size(); ++i)
      EXPECT_EQ(+reinterpret_cast<const SurvivalRowRecord*>(*rows)[i].row, c.order[i]) << i;
    DisposeHandle(rows);
    if (keys != nullptr) DisposeHandle(keys);
  }
}

TEST(SurvivalSort, ParallelArrayKeepsItsLeadingElement) {
  Handle rows = RowsOf({{1, 5.0, 0, 0}, {2, 1.0, 0, 0}, {3, 3.0, 0, 0}});
  /* Two doubles per element: the leading element, then one per record. */
  const double values[] = {-1, -2, 10, 11, 20, 21, 30, 31};
  Handle parallel = NewHandle(sizeof values);
  std::memcpy(*parallel, values, sizeof values);
  UInt8 tied = 0;
  // The 16 is the element size in bytes, two doubles. Three records therefore need four elements,
  // 64 bytes.
  ASSERT_EQ(SortSurvivalRecords(rows, nullptr, nullptr, parallel, 16, 0, &tied), 0);
  // Times 5, 1, 3 put the rows in the order 2, 3, 1, so the pairs 20/21, 30/31 and 10/11 follow
  // them, while -1/-2 stays in front.
  const double want[] = {-1, -2, 20, 21, 30, 31, 10, 11};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(reinterpret_cast<const double*>(*parallel)[i], want[i]) << i;
  DisposeHandle(rows);
  DisposeHandle(parallel);
}

TEST(SurvivalWords, ListMatchesTheFirstNStrings) {
  /* An i16 count, then the strings one after the other. */
  const unsigned char bytes[] = {3, 0, 4, 'd', 'e', 'a', 'd', 5, 'a', 'l', 'i', 'v', 'e', 1, 'x'};
  Handle list = NewHandle(sizeof bytes);
  std::memcpy(*list, bytes, sizeof bytes);
  // The length byte is written in octal because such an escape ends after three digits; a hex
  // escape would swallow the letters of "dead" as further digits.
  EXPECT_TRUE(IsStringInList(list, 3, reinterpret_cast<const unsigned char*>("\004dead")));
  EXPECT_TRUE(IsStringInList(list, 3, reinterpret_cast<const unsigned char*>("\001x")));
  // "x" is the third string, so a limit of 2 stops before it.
  EXPECT_FALSE(IsStringInList(list, 2, reinterpret_cast<const unsigned char*>("\001x")));
  EXPECT_FALSE(IsStringInList(list, 0, reinterpret_cast<const unsigned char*>("\004dead")));
  // Lengths must agree too: "dea" is only a prefix of "dead".
  EXPECT_FALSE(IsStringInList(list, 3, reinterpret_cast<const unsigned char*>("\003dea")));
  /* A count that claims more strings than the list holds reads no further. */
  reinterpret_cast<UInt8*>(*list)[0] = 9;
  // "y" is absent, so no match ends the search early; it has to stop at the end of the 15 bytes.
  EXPECT_FALSE(IsStringInList(list, 9, reinterpret_cast<const unsigned char*>("\001y")));
  DisposeHandle(list);
}

TEST(SurvivalBase, StatusTextsAndPreferenceQueries) {
  struct Case {
    AnalysisStatus status;
    OMStatus answer;
  } const cases[] = {{549, 0}, {506, 0}, {550, 3}, {600, 4}, {402, 0}};
  for (const Case& c : cases) {
    StatusTextMessage m{};
    m.header.code = kAnalysisStatusText;
    m.status = c.status;
    // A nonzero start shows that the call clears the field, even when it answers 3 or 4.
    m.extra = 7;
    EXPECT_EQ(TSurvival(&m.header), c.answer) << c.status;
    EXPECT_EQ(m.extra, 0u) << c.status;
  }
  // The header comes first, so its address is also that of the whole query.
  struct PrefQuery {
    OMMessage header;
    UInt32 analysisCode;
    UInt8 expanded, keepData, zeroCensored;
  };
  /* Without a stored record every preference is 0; an unknown class is 4. */
  for (UInt32 code : {UInt32(kNPSurvCode), UInt32(kSurvivalCode), UInt32(kRMSurvCode)}) {
    PrefQuery q{};
    q.header.code = 10100;
    q.analysisCode = code;
    q.expanded = q.keepData = q.zeroCensored = 5;
    EXPECT_EQ(TSurvival(&q.header), 0);
    // The bytes are added as ints, so the sum is 0 only if all three are.
    EXPECT_EQ(q.expanded + q.keepData + q.zeroCensored, 0);
  }
  PrefQuery q{};
  q.header.code = 10100;
  q.analysisCode = 'XXXX';
  EXPECT_EQ(TSurvival(&q.header), 4);
}

}  // namespace
