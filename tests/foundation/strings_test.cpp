// Length-prefixed string helpers: copy, insert, delete, compare, concatenate and codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "memory_wrappers.h"
#include "numeric_helpers.h"
#include "pascal_strings.h"
#include "platform/intl/intl_resources.h"

namespace {

/* A length-prefixed copy of a C text, for building cases. */
struct P {
  Str255 s;
  // The text must have at most 255 characters: its length goes into the single byte s[0], and the
  // copy below has no bound of its own.
  explicit P(const std::string& text) {
    s[0] = (unsigned char)text.size();
    std::memcpy(s + 1, text.data(), text.size());
  }
  std::string str() const { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }
};

// The same reading for buffers that a tested function has filled. The first byte gives the length,
// so a zero byte inside the text would not end it.
std::string Str(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

TEST(PascalStrings, CopyCutsToTheBuffer) {
  P src("0123456789");
  Str255 dst;
  // The size counts the length byte as well, so 8 leaves room for seven characters and 11 is just
  // enough for all ten.
  PStrCopy(src.s, dst, 8);
  EXPECT_EQ(Str(dst), "0123456");
  PStrCopy(src.s, dst, 11);
  EXPECT_EQ(Str(dst), "0123456789");
}

TEST(PascalStrings, DeleteTable) {
  struct Case { const char* text; int position; int count; const char* expected; };
  // Positions count from 1: deleting 2 characters at 2 takes "bc" out of "abcdef". A range that
  // runs past the end cuts the rest, but a position outside the text, a count of 0 or a count of
  // 256 leaves the string as it was.
  const Case cases[] = {
      {"abcdef", 4, 5, "abc"},   // reaches past the end: cut at position - 1
      {"abcdef", 2, 2, "adef"},
      {"abcdef", 6, 1, "abcde"},
      {"abcdef", 7, 1, "abcdef"},  // position past the length
      {"abcdef", 0, 1, "abcdef"},
      {"abcdef", 1, 0, "abcdef"},
      {"abcdef", 1, 256, "abcdef"},
  };
  for (const Case& c : cases) {
    P p(c.text);
    pstrdelete(p.s, c.position, c.count);
    EXPECT_EQ(p.str(), c.expected) << c.position << "," << c.count;
  }
}

TEST(PascalStrings, InsertCutsTheTailThenTheSource) {
  P dst("abc");
  pstrinsert(P("XY").s, dst.s, 2);
  EXPECT_EQ(dst.str(), "aXYbc");
  // The text now has five characters, so position 6 is one past the end and appends. At six
  // characters, position 8 leaves a gap after the end and nothing is inserted.
  pstrinsert(P("!").s, dst.s, 6);
  EXPECT_EQ(dst.str(), "aXYbc!");
  pstrinsert(P("?").s, dst.s, 8);
  EXPECT_EQ(dst.str(), "aXYbc!");

  // 250 + 10 characters exceed the limit of 255 by five. Inserted in front, the source stays whole
  // and the old text loses its last five, which leaves 245.
  P big(std::string(250, 'o'));
  pstrinsert(P("0123456789").s, big.s, 1);
  EXPECT_EQ(big.str(), "0123456789" + std::string(245, 'o'));

  P nearlyFull(std::string(250, 'o'));
  // Position 251 is the very end, with no tail to give up, so the source itself is cut to the five
  // characters that still fit.
  pstrinsert(P("0123456789").s, nearlyFull.s, 251);
  EXPECT_EQ(nearlyFull.str(), std::string(250, 'o') + "01234");
}

TEST(PascalStrings, CompareAsUnsignedBytes) {
  EXPECT_EQ(pstrcmp(P("abc").s, P("abcd").s), -1);
  EXPECT_EQ(pstrcmp(P("abcd").s, P("abc").s), 1);
  EXPECT_EQ(pstrcmp(P("abc").s, P("abc").s), 0);
  // 0xC8 is 200 and 0x64 is 100. Read as signed chars the first would be -56 and the order would
  // turn round.
  EXPECT_EQ(pstrcmp(P("\xC8").s, P("\x64").s), 1);
  // The first differing byte decides before the lengths do: "b" is greater than "abc" although it
  // is shorter.
  EXPECT_EQ(pstrcmp(P("b").s, P("abc").s), 1);
}

TEST(PascalStrings, Concatenation) {
  P dst(std::string(200, 'a'));
  // The result is the new length. After 200 characters only 55 of the 100 fit, and adding one more
  // character to the full string still gives 255.
  EXPECT_EQ(MyConCat(dst.s, P(std::string(100, 'b')).s), 255);
  EXPECT_EQ(dst.str(), std::string(200, 'a') + std::string(55, 'b'));
  EXPECT_EQ(MyCharConCat(dst.s, 'z'), 255);

  P front(std::string(250, 'a'));
  // The second string goes in front of the first, and the result stays in the first. With 250
  // characters there, only the first five of the prefix fit.
  ReverseConcat(front.s, P("0123456789").s);
  EXPECT_EQ(front.str(), "01234" + std::string(250, 'a'));
  P small("tail");
  ReverseConcat(small.s, P("head-").s);
  EXPECT_EQ(small.str(), "head-tail");
  EXPECT_EQ(MyCharConCat(small.s, '!'), 10);
  EXPECT_TRUE(EqualStringChar(P("x").s, 'x'));
  EXPECT_FALSE(EqualStringChar(P("xx").s, 'x'));
}

TEST(PascalStrings, TextFromHandles) {
  Str255 dst;
  TextToStr(3, nullptr, dst);
  EXPECT_EQ(Str(dst), "");
  Handle text = NiceNewHandle(0);
  // The handle starts empty and receives 15 bytes of plain text, 2 + 11 + 2, without a length byte
  // or a closing zero. The count given to TextToStr is therefore the only length besides the
  // handle's size.
  EXPECT_EQ(NicePtrAndHand("  hello world  ", text, 15), noErr);
  TextToStr(-4, text, dst);
  EXPECT_EQ(Str(dst), "");
  TextToStr(7, text, dst);
  EXPECT_EQ(Str(dst), "  hello");
  TextToStr(1000, text, dst);  // never past the handle's end
  EXPECT_EQ(Str(dst), "  hello world  ");
  TrimmedTextToStr(text, 15, dst);
  EXPECT_EQ(Str(dst), "hello world");
  // The first two bytes are both spaces, so trimming leaves nothing.
  TrimmedTextToStr(text, 2, dst);
  EXPECT_EQ(Str(dst), "");
  DisposeHandle(text);

  // The new block begins with the length byte, like its source, and belongs to the caller, who
  // releases it with DisposePtr.
  Ptr copy = NewPtrFromPString(P("abc").s);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Str(reinterpret_cast<unsigned char*>(copy)), "abc");
  DisposePtr(copy);
}

TEST(PascalStrings, CodesAndHex) {
  Str255 s;
  OSType code;
  // Copying the bytes fixes their order in memory, whatever integer that makes on this machine.
  // Both conversions have to keep that order.
  std::memcpy(&code, "WStr", 4);
  OSTypeToPString(code, s);
  EXPECT_EQ(Str(s), "WStr");
  EXPECT_EQ(PStringToOSType(P("WStr").s), code);

  struct Case { SInt32 value; const char* hex; };
  // Negative values appear in two's complement, and small ones are padded to eight digits.
  const Case cases[] = {{-2, "FFFFFFFE"}, {-1, "FFFFFFFF"}, {0, "00000000"}, {0x1234ABCD, "1234ABCD"}};
  for (const Case& c : cases) {
    LongToHexPString(c.value, s);
    EXPECT_EQ(Str(s), c.hex);
  }
  // The third byte of the number format resource, ',' only when it is missing.
  Handle itl0 = GetIntlResource(0);
  EXPECT_EQ(GetListSeparator(), itl0 != nullptr ? (unsigned char)(*itl0)[2] : ',');
}

TEST(PascalStrings, DebugTexts) {
  char buffer[64];
  LongToCString(buffer, -42);
  EXPECT_STREQ(buffer, "-42");
  Rect r = {1, 2, 3, 4};
  RectToDebugText(buffer, &r);
  EXPECT_STREQ(buffer, "TLBR (1, 2, 3, 4)");
  // A Point stores v before h, while the text gives h first, hence 6 before 5.
  PointToDebugText(buffer, Point{5, 6});
  EXPECT_STREQ(buffer, "HV (6, 5)");
  DoubleToFixed3Text(buffer, 3.14159, 20);
  EXPECT_STREQ(buffer, "3.142");
  // The last argument limits the characters: "1234.500" is cut after four of them, without
  // rounding again.
  DoubleToFixed3Text(buffer, 1234.5, 4);
  EXPECT_STREQ(buffer, "1234");
  // A null buffer has to be accepted; the test passes here by not crashing.
  LongToCString(nullptr, 1);
}

TEST(Doubles, EqualityByClass) {
  // The two quiet NaNs differ in their payload bits only. DoublesEqual takes them as equal, unlike
  // ==, but tells a quiet NaN from a signaling one and 0.0 from -0.0.
  const double qnanA = std::nan("1");
  const double qnanB = std::nan("255");
  const double snan = std::numeric_limits<double>::signaling_NaN();
  EXPECT_FALSE(DoublesEqual(0.0, -0.0));
  EXPECT_TRUE(DoublesEqual(qnanA, qnanB));
  EXPECT_FALSE(DoublesEqual(qnanA, snan));
  EXPECT_FALSE(DoublesEqual(qnanA, 1.0));
  EXPECT_TRUE(DoublesEqual(1.5, 1.5));
  EXPECT_FALSE(DoublesEqual(1.5, 1.25));
  EXPECT_TRUE(DoublesEqual(-INFINITY, -INFINITY));

  EXPECT_TRUE(DoublesLessThan(-INFINITY, 1));
  EXPECT_FALSE(DoublesLessThan(qnanA, 1));
  // Neither NaN is less than the other, so the answer can only come from their counting as equal.
  EXPECT_TRUE(DoublesLTE(qnanA, qnanB));
  EXPECT_TRUE(DoublesLTE(1, 2));
  EXPECT_FALSE(DoublesLTE(2, 1));
}

TEST(Doubles, NearlyEqualHoldsForNegativeNumbers) {
  // The tolerance is relative: 0.01 of about 100 allows a difference near 1, so 0.5 passes and 10
  // does not. The sign of the numbers must not turn the test round.
  EXPECT_TRUE(DoublesNearlyEqual(100.0, 100.5, 0.01));
  EXPECT_TRUE(DoublesNearlyEqual(-100.0, -100.5, 0.01));
  EXPECT_FALSE(DoublesNearlyEqual(-100.0, -110.0, 0.01));
  EXPECT_FALSE(DoublesNearlyEqual(-1.0, 1.0, 0.5));
  EXPECT_TRUE(DoublesNearlyEqual(0.0, 0.0, 0.0));
}

TEST(NumericHelpers, SmallFamily) {
  EXPECT_EQ(ReturnBiggestDoubleT(), 1.7976931348623157e308);
  // This is the smallest positive normal double, not the most negative value.
  EXPECT_EQ(ReturnSmallestDoubleT(), 2.2250738585072014e-308);
  EXPECT_EQ(iMin(-3, 2), -3);
  EXPECT_EQ(iMax(-3, 2), 2);
  EXPECT_EQ(LMin(7, 9), 7);
  EXPECT_EQ(LMax(7, 9), 9);
  // A comparison with NaN is false and the second argument is returned, so the order of the
  // arguments decides whether the NaN comes through.
  EXPECT_TRUE(std::isnan(FMin(1.0f, NAN)));
  EXPECT_EQ(FMin(NAN, 1.0f), 1.0f);
  EXPECT_EQ(FMin(1.0f, 2.0f), 1.0f);
  EXPECT_EQ(FMax(1.0f, 2.0f), 2.0f);
  EXPECT_EQ(FloatFloor(-2.0f), -2.0f);
  EXPECT_EQ(FloatFloor(-2.5f), -3.0f);
  EXPECT_EQ(iSign(-7), -1);
  EXPECT_EQ(iSign(0), 0);
  // 32768 does not fit in 16 bits, so the result has to be wider than that.
  EXPECT_EQ(iAbs(-32768), 32768);
  EXPECT_EQ(LAbs(-5), 5);
  EXPECT_EQ(DAbs(-0.5), 0.5);
  EXPECT_NEAR(Log10(1000.0), 3.0, 1e-15);
  EXPECT_NEAR(LogBase(2.0, 8.0), 3.0, 1e-15);
  EXPECT_NEAR(LogBase(10.0, 0.01), -2.0, 1e-15);
  EXPECT_EQ(nkPower(2.0, 10.0), 1024.0);
  EXPECT_TRUE(IsNanOrInfinite(INFINITY));
  EXPECT_TRUE(IsNanOrInfinite(NAN));
  EXPECT_FALSE(IsNanOrInfinite(1e308));
}

TEST(NumericHelpers, RoundingHalvesAwayFromZero) {
  struct Case { double x; SInt32 expected; };
  // Values that no 32-bit integer can hold, such as 1e12 or NaN, give INT32_MIN.
  const Case cases[] = {{-2.5, -3}, {2.5, 3}, {2.4999, 2}, {-0.4, 0}, {0.5, 1}, {1e12, INT32_MIN}, {NAN, INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(RoundToLong(c.x), c.expected) << c.x;
  struct FixCase { Fixed x; SInt16 expected; };
  // Fixed has 16 fraction bits: 0x18000 is 1.5 and rounds to 2, while 0x17FFF lies just below and
  // rounds to 1. Negative values mirror this.
  const FixCase fixes[] = {{0x18000, 2}, {-0x18000, -2}, {0x17FFF, 1}, {-0x17FFF, -1}, {0, 0}};
  for (const FixCase& c : fixes) EXPECT_EQ(SignedFixRound(c.x), c.expected) << c.x;
}

TEST(NumericHelpers, AnglesAndUnits) {
  EXPECT_EQ(NormalizeDegrees(-30), 330);
  EXPECT_EQ(NormalizeDegrees(720), 0);
  EXPECT_EQ(NormalizeDegrees(-720), 0);
  struct Case { SInt16 major, minor, n; bool oneBased; SInt16 major2, minor2; };
  // The minor unit is brought into 1..n or 0..n-1, and what it carries or borrows goes to the
  // major one. For -61 with n = 60 two units are borrowed: -61 + 120 = 59 and 5 - 2 = 3. Counting
  // from 1, a minor of 12 stays and 0 becomes 12 of the unit before.
  const Case cases[] = {
      {5, 13, 12, true, 6, 1},  {5, 0, 12, true, 4, 12}, {5, -1, 12, true, 4, 11},
      {5, -61, 60, false, 3, 59}, {5, 7, 12, true, 5, 7}, {0, 125, 60, false, 2, 5},
      {0, 12, 12, true, 0, 12},
  };
  for (const Case& c : cases) {
    SInt16 major = c.major, minor = c.minor;
    NormalizeUnits(&major, &minor, c.n, c.oneBased);
    EXPECT_EQ(major, c.major2) << c.minor;
    EXPECT_EQ(minor, c.minor2) << c.minor;
  }
  Rect r = {10, 20, 31, 61};
  SInt16 a, b;
  GetRectSize(&r, &a, &b);
  EXPECT_EQ(a, 41);
  EXPECT_EQ(b, 21);
  // The horizontal value comes first: (20 + 61) >> 1 = 40, then (10 + 31) >> 1 = 20.
  GetRectCenter(&r, &a, &b);
  EXPECT_EQ(a, 40);
  EXPECT_EQ(b, 20);
  Rect negative = {-3, -3, 0, 0};
  GetRectCenter(&negative, &a, &b);
  EXPECT_EQ(a, -2);  // arithmetic shift rounds towards minus infinity
}

TEST(Checksums, SignedByteSums) {
  const unsigned char bytes[] = {0xFF, 0x01};
  // Bytes count as signed: 0xFF is -1 and cancels the 1.
  EXPECT_EQ(ComputeCheckSum(2, bytes), 0u);
  const unsigned char more[] = {0x80, 0x7F, 0x05};
  EXPECT_EQ(ComputeCheckSum(3, more), UInt32(-128 + 127 + 5));
  EXPECT_EQ(ComputeCheckSum(2, nullptr), 0u);
  EXPECT_EQ(ComputeCheckSum(3, reinterpret_cast<const void*>(0xFFFF)), 0u);

  /* The sum goes eight bytes at a time with 16-bit lanes folded every 128
     words: lengths around the word and fold sizes, all bytes at the lanes'
     extremes or mixed, agree with the plain byte sum. */
  std::vector<unsigned char> block(2100);
  for (unsigned char fill : {0x00, 0x7F, 0x80, 0xFF}) {
    // A fill of 0 stands for the mixed pattern; the other fills set every byte to the same value.
    for (size_t i = 0; i < block.size(); ++i) block[i] = fill == 0 ? (unsigned char)(i * 37 + 11) : fill;
    for (SInt32 n : {1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 80, 1023, 1024, 1025, 2047, 2048, 2100}) {
      UInt32 plain = 0;
      // The byte is widened with its sign before it becomes unsigned, so negative bytes subtract
      // and the sum wraps modulo 2^32 without signed overflow.
      for (SInt32 i = 0; i < n; ++i) plain += UInt32(SInt32(static_cast<signed char>(block[size_t(i)])));
      EXPECT_EQ(ComputeCheckSum(n, block.data()), plain) << "fill " << int(fill) << " length " << n;
      /* The same from an address off the vector width. */
      if (n + 3 <= SInt32(block.size())) {
        UInt32 shifted = 0;
        for (SInt32 i = 3; i < n + 3; ++i) shifted += UInt32(SInt32(static_cast<signed char>(block[size_t(i)])));
        EXPECT_EQ(ComputeCheckSum(n, block.data() + 3), shifted) << "fill " << int(fill) << " length " << n;
      }
    }
  }

  Handle h = NiceNewHandleClear(16);
  std::memset(*h + 8, 0x9C, 4);
  // The second argument points at the four bytes where the checksum itself is kept. They are left
  // out of the sum, so their 0x9C filling does not count and the zeroed rest gives 0.
  EXPECT_EQ(ChecksumHandle(h, *h + 8), 0u);
  (*h)[0] = -3;
  (*h)[15] = 10;
  // Bytes on both sides of the left-out field count: -3 + 10 = 7.
  EXPECT_EQ(ChecksumHandle(h, *h + 8), 7u);
  EXPECT_EQ(ChecksumHandle(nullptr, nullptr), 0u);
  DisposeHandle(h);
}

}  // namespace
