// Prefix search over a sorted table: unique, ambiguous and absent matches.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "prefix_search.h"

namespace {

struct Table {
  std::vector<std::string> names;
  std::string prefix;
  std::set<SInt32> visited;
};

/* Matches an entry that begins with the prefix; otherwise orders by the prefix. */
SInt16 ComparePrefix(SInt32 entry, PrefixSearchRecord* r) {
  auto* t = static_cast<Table*>(r->table);
  t->visited.insert(entry);
  const std::string& name = t->names[size_t(entry - 1)];
  if (name.compare(0, t->prefix.size(), t->prefix) == 0) {
    r->extra = UInt32(entry * 10);
    return 0;
  }
  return t->prefix < name ? -1 : 1;
}

PrefixSearchRecord Search(Table& t, const std::string& prefix, UInt8 keepExtra = 0, UInt32 extra = 0) {
  t.prefix = prefix;
  t.visited.clear();
  PrefixSearchRecord r = {SInt32(t.names.size()), ComparePrefix, nullptr, &t, keepExtra, 0, extra, 0};
  FindByPrefix(&r);
  return r;
}

TEST(PrefixSearch, EmptyTableNeverCallsBack) {
  Table t;
  PrefixSearchRecord r = Search(t, "a", 0, 77);
  EXPECT_EQ(r.state, kPrefixNoMatch);
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.extra, 0u);
  EXPECT_TRUE(t.visited.empty());
}

TEST(PrefixSearch, UniqueAmbiguousAndAbsent) {
  Table t{{"alpha", "beta", "delta", "delto", "gamma", "omega"}, "", {}};
  struct Case { const char* prefix; SInt32 state; SInt32 result; };
  const Case cases[] = {
      {"del", kPrefixAmbiguous, 3},  // entries 3 and 4: the first match found
      {"delta", kPrefixUnique, 3},   {"al", kPrefixUnique, 1},   {"om", kPrefixUnique, 6},
      {"b", kPrefixUnique, 2},       {"g", kPrefixUnique, 5},    {"x", kPrefixNoMatch, -1},
      {"a", kPrefixUnique, 1},       {"c", kPrefixNoMatch, -1},
  };
  for (const Case& c : cases) {
    PrefixSearchRecord r = Search(t, c.prefix);
    EXPECT_EQ(r.state, c.state) << c.prefix;
    EXPECT_EQ(r.result, c.result) << c.prefix;
    if (c.result > 0) {
      EXPECT_EQ(r.extra, UInt32(c.result * 10)) << c.prefix;
    }
  }
}

TEST(PrefixSearch, UniqueMatchIsConfirmedByItsNeighbours) {
  Table t{{"a", "b", "c", "d", "e", "f", "g"}, "", {}};
  for (SInt32 i = 1; i <= 7; ++i) {
    PrefixSearchRecord r = Search(t, std::string(1, char('a' + i - 1)));
    EXPECT_EQ(r.state, kPrefixUnique);
    EXPECT_EQ(r.result, i);
    if (i > 1) {
      EXPECT_TRUE(t.visited.count(i - 1)) << i;
    }
    if (i < 7) {
      EXPECT_TRUE(t.visited.count(i + 1)) << i;
    }
  }
}

/* Notes the last entry it looked at, as a completion callback notes its nearest name. */
SInt16 NoteNearest(SInt32 entry, PrefixSearchRecord* r) {
  r->extra = UInt32(entry);
  return 1;
}

TEST(PrefixSearch, ExtraIsKeptOnlyWhenAsked) {
  PrefixSearchRecord r = {4, NoteNearest, nullptr, nullptr, 0, 0, 55, 0};
  FindByPrefix(&r);
  EXPECT_EQ(r.extra, 0u);
  r.keepExtra = 1;
  FindByPrefix(&r);
  EXPECT_EQ(r.state, kPrefixNoMatch);
  EXPECT_EQ(r.extra, 4u);
}

SInt16 AmbiguousAtOnce(SInt32, PrefixSearchRecord* r) {
  r->state = kPrefixAmbiguous;
  r->extra = 9;
  return 0;
}

TEST(PrefixSearch, CallbackMayDeclareAmbiguity) {
  PrefixSearchRecord r = {5, AmbiguousAtOnce, nullptr, nullptr, 0, 0, 0, 0};
  FindByPrefix(&r);
  EXPECT_EQ(r.state, kPrefixAmbiguous);
  EXPECT_EQ(r.result, 3);
  EXPECT_EQ(r.extra, 9u);
}

}  // namespace
