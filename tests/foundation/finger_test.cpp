// Finger records: shared layout, missing values per type, comparisons, and owned or borrowed data.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "support/pascal_text.h"
#include "support/us_locale.h"
#include "finger.h"
#include "memory_wrappers.h"
#include "pascal_strings.h"
#include "foundation/fake_variables.h"
#include "layer_hooks.h"
#include "support/finger_values.h"
#include "value_list.h"

namespace {

using nbtest::Make;
using nbtest::MissingOf;
using nbtest::Read;

// The level sits in the second byte of the value. Owner 0 ties it to no variable, which leaves its
// largest level at 255 instead of a row count.
Finger Level(UInt8 level, ObjectID owner = 0) {
  Finger f;
  ClearFinger(&f);
  f.type = kEnumType;
  f.owner = owner;
  f.value[1] = level;
  return f;
}

// Builds a text on the heap that the finger owns, so the test must dispose of it. When the
// allocation fails the pointer is nil, which CopyingOwnedAndBorrowedText uses on purpose.
Finger OwnedText(const char* text) {
  Str255 s;
  nbtest::SetPascal(s, text);
  Finger f;
  ClearFinger(&f);
  f.type = kTextType;
  Ptr p = NewPtrFromPString(s);
  std::memcpy(f.value, &p, sizeof p);
  f.owns = 1;
  return f;
}

std::string TextOf(const Finger& f) {
  auto* s = Read<unsigned char*>(f);
  // The first byte is the length and the characters follow. A nil pointer gets a text of its own,
  // so that a failed expectation tells it apart from an empty string.
  return s == nullptr ? "<nil>" : std::string(reinterpret_cast<char*>(s + 1), s[0]);
}

/* A list of 'long' items in the given order. */
Finger LongList(std::initializer_list<SInt32> items) {
  Finger f;
  ClearFinger(&f);
  f.type = kClusterType;
  f.flavor = SInt16(kLongType);
  // The items lie packed in the handle with no header, four bytes each: in {5, 6, 7} the 7 starts
  // at offset 8. The handle belongs to the finger once the list is copied into it, and
  // DisposeFinger releases it.
  ValueList list = {SInt16(items.size()), kLongType, NiceNewHandle(Size(items.size() * 4))};
  size_t i = 0;
  for (SInt32 v : items) std::memcpy(*list.elements + 4 * i++, &v, 4);
  std::memcpy(f.value, &list, sizeof list);
  return f;
}

Finger Range(UInt32 kind, UInt32 elementType, double low, double high) {
  Finger f;
  ClearFinger(&f);
  f.type = kRangeType;
  RangeValue r = {1, 1, kind, elementType, {}};
  // The bounds are packed at the element's width, so the upper one starts at byte 4 for longs and
  // at byte 8 otherwise. The second branch stores doubles, so an element type other than long must
  // be eight bytes wide in that format.
  if (elementType == kLongType) {
    SInt32 lo = SInt32(low), hi = SInt32(high);
    std::memcpy(r.bounds, &lo, 4);
    std::memcpy(r.bounds + 4, &hi, 4);
  } else {
    std::memcpy(r.bounds, &low, 8);
    std::memcpy(r.bounds + 8, &high, 8);
  }
  std::memcpy(f.value, &r, sizeof r);
  return f;
}

class FingerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nbtest::InstallUsLocale();
    InitDataTypeTable();
  }
  // Runs after a failed assertion too, so fake variables from one test never answer for the data
  // layer in the next.
  void TearDown() override {
    nbtest::ForgetFakeVariables();
    DisposeDataTypeTable();
  }
};

// The value starts at 14 in a 40-byte record, which leaves 26 bytes. A range needs 10 bytes before
// its bounds and 16 for two doubles, so it fills them exactly. Offsets such as 10 and 14 also
// leave wide values unaligned, which is why the tests move them with memcpy.
TEST_F(FingerTest, LayoutIsShared) {
  EXPECT_EQ(sizeof(Finger), 40u);
  EXPECT_EQ(offsetof(Finger, owner), 2u);
  EXPECT_EQ(offsetof(Finger, flavor), 6u);
  EXPECT_EQ(offsetof(Finger, owns), 8u);
  EXPECT_EQ(offsetof(Finger, type), 10u);
  EXPECT_EQ(offsetof(Finger, value), 14u);
  EXPECT_EQ(offsetof(RangeValue, bounds), 10u);
}

TEST_F(FingerTest, MissingValuesPerType) {
  for (UInt32 type : {kShortType, kLongType, kExtendedType, kCurrencyType, kDoubleType, kSingleType, kEnumType,
                      kTextType, kCompileMeType, kDateType, kObjectType, kClusterType, kRangeType}) {
    Finger f = MissingOf(type);
    EXPECT_TRUE(IsMissing(&f)) << type;
  }
  // The lowest short is reserved as the missing value, so the smallest real one is -32767, as
  // SmallestAndLargest expects.
  EXPECT_EQ(Read<SInt16>(MissingOf(kShortType)), -32768);
  // Compared as bits, because a missing double is a NaN and a NaN is not equal even to itself.
  EXPECT_EQ(Read<uint64_t>(MissingOf(kDoubleType)), 0xFFF80000000000FFull);
  EXPECT_EQ(Read<uint32_t>(MissingOf(kSingleType)), 0xFFC000FFu);
  ValueList list = Read<ValueList>(MissingOf(kClusterType));
  // A count of -1 marks a missing list. An empty list is something else: ListsOwnTheirItems ends
  // with a count of 0.
  EXPECT_EQ(list.count, -1);
  EXPECT_EQ(UInt32(list.elementType), 1u);
  EXPECT_EQ(Handle(list.elements), nullptr);

  // These two types count as missing whatever the value bytes hold, as the long date of 12345
  // shows.
  Finger none = MissingOf(kNoneType), ldt = Make<uint64_t>(kLongDateType, 12345);
  EXPECT_TRUE(IsMissing(&none));
  EXPECT_TRUE(IsMissing(&ldt));
  // The opposite case: for these types, and for the type number 17, nothing counts as missing,
  // even after the value was set to missing.
  Finger any = MissingOf(kAnyType), null = MissingOf(kNullType), beyond = MissingOf(17);
  EXPECT_FALSE(IsMissing(&any));
  EXPECT_FALSE(IsMissing(&null));
  EXPECT_FALSE(IsMissing(&beyond));
  // Infinity passes both tests, so a caller who must tell it from an ordinary missing value has to
  // ask IsInfinite. The largest finite double is still a value.
  Finger inf = Make(kDoubleType, double(INFINITY)), big = Make(kDoubleType, DBL_MAX);
  EXPECT_TRUE(IsMissing(&inf));
  EXPECT_TRUE(IsInfinite(&inf));
  EXPECT_FALSE(IsMissing(&big));
  // A one-sided range below a bound is a value, not the missing range.
  Finger below = Range(kRangeUpperOnly, kLongType, 0, 5);
  EXPECT_FALSE(IsMissing(&below));
}

// The result is a sign: 1 when the first sorts later, -1 when it sorts earlier. Zero does not
// prove equality, since a short 1 and a long 2 also give 0 for being of different types. The
// unsigned cases use values that a signed comparison would turn round: level 200 would read as
// -56, and date 0x80000000 as negative.
TEST_F(FingerTest, CompareOrdersMissingLast) {
  struct Case { Finger a; Finger b; SInt16 expected; const char* what; };
  const Case cases[] = {
      {MissingOf(kDoubleType), Make(kDoubleType, 1e300), 1, "missing first"},
      {Make(kDoubleType, -5.0), MissingOf(kDoubleType), -1, "missing second"},
      {MissingOf(kLongType), MissingOf(kLongType), 0, "both missing"},
      {Make<SInt16>(kShortType, 1), Make<SInt32>(kLongType, 2), 0, "different types"},
      {Level(200), Level(100), 1, "levels unsigned"},
      {Make<SInt32>(kLongType, -3), Make<SInt32>(kLongType, 2), -1, "signed long"},
      {Make<UInt32>(kDateType, 0x80000000u), Make<UInt32>(kDateType, 5), 1, "dates unsigned"},
      {Make<float>(kSingleType, 2.5f), Make<float>(kSingleType, 2.5f), 0, "equal floats"},
      {Make<SInt16>(kShortType, 7), Make<SInt16>(kShortType, -7), 1, "shorts"},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareFingers(&c.a, &c.b), c.expected) << c.what;
}

TEST_F(FingerTest, CompareTextsAndLists) {
  Finger a = OwnedText("apple"), b = OwnedText("banana");
  EXPECT_EQ(CompareFingers(&a, &b), -1);
  EXPECT_EQ(CompareFingers(&b, &a), 1);
  DisposeFinger(&a);
  DisposeFinger(&b);

  Finger l12 = LongList({1, 2}), l123 = LongList({1, 2, 3}), l13 = LongList({1, 3}), l12b = LongList({1, 2});
  // Items are compared in order and the first difference decides, so {1, 3} sorts after the longer
  // {1, 2, 3}. Length counts when one list is the start of the other, and then the shorter comes
  // first.
  EXPECT_EQ(CompareFingers(&l12, &l123), -1);
  EXPECT_EQ(CompareFingers(&l13, &l123), 1);
  EXPECT_EQ(CompareFingers(&l123, &l12), 1);
  EXPECT_EQ(CompareFingers(&l12, &l12b), 0);
  for (Finger* f : {&l12, &l123, &l13, &l12b}) DisposeFinger(f);
}

// Items of different widths meet in the wider type; a short widened into a
// text makes a string that the comparison must free again (the sanitizer
// build reports it otherwise).
TEST_F(FingerTest, CompareListsWidensTheNarrowerItem) {
  auto textList = [](const char* text) {
    Finger f;
    ClearFinger(&f);
    f.type = kClusterType;
    // The slot is cleared so that it starts as a nil string and not as a stray pointer.
    ValueList l = {1, kTextType, NiceNewHandleClear(sizeof(Ptr))};
    Str255 s;
    nbtest::SetPascal(s, text);
    Finger item;
    PointFingerAtString(&item, s);
    // The item borrows the local string, which is gone when the lambda returns. The list must
    // therefore take a copy here, or the comparisons below would read dead stack memory.
    ValueListSetItem(&l, 1, &item, kFalse);
    std::memcpy(f.value, &l, sizeof l);
    return f;
  };
  Finger shorts;
  ClearFinger(&shorts);
  shorts.type = kClusterType;
  ValueList sl = {1, kShortType, NiceNewHandleClear(2)};
  SInt16 five = 5;
  std::memcpy(*sl.elements, &five, 2);
  std::memcpy(shorts.value, &sl, sizeof sl);
  Finger same = textList("5"), later = textList("7");
  // The short 5 is widened to the text "5" before the items are compared, so the lists are equal
  // although their element types differ.
  EXPECT_EQ(CompareFingers(&shorts, &same), 0);
  EXPECT_EQ(CompareFingers(&shorts, &later), -1);
  EXPECT_EQ(CompareFingers(&later, &shorts), 1);
  for (Finger* f : {&shorts, &same, &later}) DisposeFinger(f);
}

TEST_F(FingerTest, CompareRanges) {
  // Range fills in both bounds whatever the kind, so the 0 here is a filler for the lower end that
  // an upper-only range does not have.
  Finger below5 = Range(kRangeUpperOnly, kLongType, 0, 5);
  Finger below3 = Range(kRangeUpperOnly, kLongType, 0, 3);
  Finger from2 = Range(kRangeBothBounds, kLongType, 2, 9);
  Finger from4 = Range(kRangeLowerOnly, kDoubleType, 4, 4);
  EXPECT_EQ(CompareFingers(&below5, &from2), -1);  // upper-only ranges come first
  EXPECT_EQ(CompareFingers(&from2, &below3), 1);
  EXPECT_EQ(CompareFingers(&below5, &below3), 1);  // by their upper ends
  EXPECT_EQ(CompareFingers(&from2, &from4), -1);   // by lower ends, in the wider type
}

TEST_F(FingerTest, CopyingOwnedAndBorrowedText) {
  Finger source = OwnedText("hello");
  Finger copy;
  CopyFinger(&source, &copy);
  // An owned text is duplicated, so source and copy have different pointers and each must be
  // disposed of. Disposing of the copy leaves "hello" intact in the source.
  EXPECT_NE(Read<Ptr>(copy), Read<Ptr>(source));
  EXPECT_EQ(copy.owns, 1);
  DisposeFinger(&copy);
  EXPECT_EQ(TextOf(source), "hello");
  EXPECT_TRUE(FingerOwnsData(&source));

  // The literal is split because a, b and c are hex digits: written as one piece, the escape would
  // swallow them.
  Str255 shared = "\x03" "abc";
  Finger borrowed;
  PointFingerAtString(&borrowed, shared);
  EXPECT_FALSE(FingerOwnsData(&borrowed));
  CopyFinger(&borrowed, &copy);
  // A borrowed text is copied as the same pointer and stays borrowed, so the string must outlive
  // both fingers and neither may free it.
  EXPECT_EQ(Read<unsigned char*>(copy), shared);
  EXPECT_EQ(copy.owns, 0);
  DisposeFinger(&source);
  // Disposing resets the finger to a missing value, so no dangling pointer stays behind.
  EXPECT_TRUE(IsMissing(&source));

  // With the limit at the bytes already in use, the next allocation has to fail. It is raised
  // again at once, so that nothing later in the test run is starved.
  PlatformSetAllocationLimit(PlatformBytesInUse());
  Finger again = OwnedText("x");  // fails to allocate: a nil, missing text
  PlatformSetAllocationLimit(std::numeric_limits<size_t>::max());
  EXPECT_TRUE(IsMissing(&again));
}

TEST_F(FingerTest, ListsOwnTheirItems) {
  Finger list = LongList({5, 6, 7});
  Finger copy;
  CopyFinger(&list, &copy);
  EXPECT_NE(Handle(Read<ValueList>(copy).elements), Handle(Read<ValueList>(list).elements));
  DisposeFinger(&list);
  // Reading the record after disposal is sound because the finger was reset to the missing list,
  // whose count is -1.
  EXPECT_EQ(Read<ValueList>(list).count, -1);
  Finger item;
  ClearFinger(&item);
  ValueList l = Read<ValueList>(copy);
  ValueListGetItem(&l, 3, &item);
  EXPECT_EQ(Read<SInt32>(item), 7);
  // Items count from 1, so 4 is one past the end of three. Reading there gives a missing item.
  ValueListGetItem(&l, 4, &item);
  EXPECT_TRUE(IsMissing(&item));
  DisposeFinger(&copy);

  // Text items: a copied list has its own strings, so both can be disposed.
  Finger texts;
  ClearFinger(&texts);
  texts.type = kClusterType;
  ValueList tl = {2, kTextType, NiceNewHandleClear(2 * sizeof(Ptr))};
  Str255 a = "\x01" "a", b = "\x01" "b";
  Finger fa, fb;
  PointFingerAtString(&fa, a);
  PointFingerAtString(&fb, b);
  ValueListSetItem(&tl, 1, &fb, kFalse);
  // The items go in as b, a. The sort requested with the second one is what makes item 1 read "a"
  // below.
  ValueListSetItem(&tl, 2, &fa, kTrue);  // sorts
  std::memcpy(texts.value, &tl, sizeof tl);
  Finger textCopy;
  CopyFinger(&texts, &textCopy);
  ValueListGetItem(&tl, 1, &item);
  EXPECT_EQ(TextOf(item), "a");
  DisposeFinger(&texts);
  // Read after the original list is gone, so a copy that shared its strings would be caught here.
  ValueList cl = Read<ValueList>(textCopy);
  ValueListGetItem(&cl, 2, &item);
  EXPECT_EQ(TextOf(item), "b");
  // The remaining item moves down to position 1, so the same index deletes both. The deletions
  // update the local record alone: textCopy still carries the old count and handle, and must not
  // be disposed of after this.
  ValueListDeleteItem(&cl, 1);
  ValueListDeleteItem(&cl, 1);
  EXPECT_EQ(cl.count, 0);
  EXPECT_EQ(Handle(cl.elements), nullptr);
}

TEST_F(FingerTest, SmallestAndLargest) {
  Finger f;
  ClearFinger(&f);
  struct Case { UInt32 type; double smallest; double largest; };
  // Lower limits stop one short of the missing value, as with -32767. Plain doubles stop at
  // 1.7e308, a little inside DBL_MAX, while extended and currency reach it.
  const Case cases[] = {{kShortType, -32767, 32767},
                        {kLongType, -2147483647, 2147483647},
                        {kExtendedType, -DBL_MAX, DBL_MAX},
                        {kCurrencyType, -DBL_MAX, DBL_MAX},
                        {kDoubleType, -1.7e308, 1.7e308},
                        {kDateType, 1, 4294967295.0}};
  for (const Case& c : cases) {
    f.type = c.type;
    double x;
    ReturnSmallestFingerOfType(&f);
    ConvertType(&f, &x);
    EXPECT_EQ(x, c.smallest) << c.type;
    ReturnLargestFingerOfType(&f);
    ConvertType(&f, &x);
    EXPECT_EQ(x, c.largest) << c.type;
  }
  f.type = kSingleType;
  ReturnLargestFingerOfType(&f);
  // Checked as bits to pin the exact limit, which lies slightly below the largest float. The
  // smallest has the same bits with the sign set.
  EXPECT_EQ(Read<uint32_t>(f), 0x7F7FC99Eu);
  ReturnSmallestFingerOfType(&f);
  EXPECT_EQ(Read<uint32_t>(f), 0xFF7FC99Eu);
  f.type = kLongDateType;
  ReturnLargestFingerOfType(&f);
  EXPECT_EQ(Read<uint32_t>(f), 0x7FFFFFFFu);
  EXPECT_EQ(Read<uint32_t>(f, 4), 0xFFFFFFFFu);

  // Twelve rows in variable 42 mean that a level it owns goes up to 12. The level without an owner
  // is bounded by its byte alone and reaches 255.
  nbtest::DefineFakeVariable(42, kEnumType, 12, 0, 0, 0);
  Finger level = Level(3, 42);
  ReturnLargestFingerOfType(&level);
  EXPECT_EQ(level.value[1], 12);
  ReturnSmallestFingerOfType(&level);
  EXPECT_EQ(level.value[1], 1);
  Finger free = Level(3);
  ReturnLargestFingerOfType(&free);
  EXPECT_EQ(free.value[1], 255);
  // Text has no largest value, so the request leaves it missing.
  Finger text = MissingOf(kTextType);
  ReturnLargestFingerOfType(&text);
  EXPECT_TRUE(IsMissing(&text));
}

TEST_F(FingerTest, ZeroAndOne) {
  Finger zero = Make(kDoubleType, 0.0), one = Make<SInt32>(kLongType, 1), two = Make<SInt16>(kShortType, 2);
  EXPECT_TRUE(IsZero(&zero));
  EXPECT_FALSE(IsOne(&zero));
  EXPECT_TRUE(IsOne(&one));
  EXPECT_FALSE(IsZero(&two));
  Finger list = LongList({0});
  EXPECT_TRUE(IsZero(&list));  // items of different widths compare in the wider type
  DisposeFinger(&list);
}

TEST_F(FingerTest, ValuesGoThroughTheVariable) {
  nbtest::DefineFakeVariable(7, kDoubleType, 2, 3, 4, 99);
  Finger f;
  ClearFinger(&f);
  FingerMimic(&f, 7);
  EXPECT_EQ(UInt32(f.type), kDoubleType);
  EXPECT_EQ(f.digits, 4);
  EXPECT_EQ(f.flavor, 3);
  // The finger takes the variable's category, 99, as its owner, and not the id 7 it was asked to
  // mimic.
  EXPECT_EQ(UInt32(f.owner), 99u);

  Finger in = Make<SInt32>(kLongType, 12);
  // The variable starts with two rows and the fake refuses a row past its count, so SetValue has
  // to raise the count before it stores. The long 12 then comes back from row 5 as the double
  // 12.0.
  EXPECT_EQ(SetValue(&in, 7, 5), noErr);  // grows the variable to five rows first
  EXPECT_EQ(nbhooks::VariableRowCount(7), 5);
  EXPECT_EQ(GetValue(&f, 7, 5, 0, nullptr), noErr);
  EXPECT_EQ(Read<double>(f), 12.0);
  // Variable 8 was never defined, so both directions must report the error.
  EXPECT_NE(GetValue(&f, 8, 1, 0, nullptr), noErr);
  EXPECT_NE(SetValue(&in, 8, 1), noErr);
}

}  // namespace
