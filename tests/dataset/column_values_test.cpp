/*
** A column's values in the data set file and transfer file forms: every
** type written and read back, exact bytes where the form fixes them, and
** the first version's zero and missing values.
*/
#include "platform/little_endian.h"
#include "stored_finger.h"
#include "tests/dataset/dataset_fixture.h"

namespace dstest {
namespace {

class ValuesTest : public DataTest {
 protected:
  // Sends a read or a write on the fixture's stream; `code` chooses which. `rows` is given both
  // ways, as a column being read into starts without rows.
  OMStatus Values(ObjectID v, SInt32 code, SInt32 rows, UInt32 version = 2) {
    ColumnValuesMessage m{};
    m.header.target = v;
    m.header.code = code;
    m.stream = stream_;
    m.version = version;
    m.rows = rows;
    return OMSendMessage(&m.header);
  }
  // Like Values, for the transfer form. `swap` asks for the bytes of each element to be reversed,
  // and `textLength` is passed only when a text column is read.
  OMStatus Transfer(ObjectID v, SInt32 code, SInt32 rows, bool swap, SInt32 textLength = 0) {
    TransferValuesMessage m{};
    m.header.target = v;
    m.header.code = code;
    m.stream = stream_;
    m.version = 4;
    m.rows = rows;
    m.swap = swap;
    m.textLength = textLength;
    return OMSendMessage(&m.header);
  }
  ObjectID Empty(UInt32 type) {
    ObjectID v = Keep(OMNewObject(kTDataVariableClass, 0));
    SetVariableAttributeFields(v, type, 0, kAppearanceContinuous, 2, 0);
    return v;
  }
};

TEST_F(ValuesTest, EveryTypeComesBackFromTheDataSetForm) {
  const std::vector<double> values = {1.5, kMissing, -3};
  for (UInt32 type : {kShortType, kLongType, kExtendedType, kCurrencyType, kDateType, kSingleType, kDoubleType}) {
    std::vector<double> in = values;
    // Date columns get whole, positive numbers in place of the fraction and the negative value.
    if (type == kDateType) in = {15, kMissing, 3};
    ObjectID v = Column(type, in);
    ResetStream("");
    ASSERT_EQ(Values(v, kColWriteValues, 3), kOMDone) << type;
    const std::string bytes = StreamBytes();
    const bool extended = type == kExtendedType || type == kCurrencyType || type == kSingleType || type == kDoubleType;
    // The four extended types take ten bytes a value, 30 for three rows, whatever their width in
    // memory; the others take their element width.
    EXPECT_EQ(bytes.size(), extended ? 30u : 3u * UInt32(VariableElementWidth(type))) << type;
    // Columns of these types are read back as 'exte' when the file says so.
    ObjectID back = Empty(extended ? kExtendedType : type);
    ASSERT_EQ(Values(back, kColReadValues, 3), kOMDone) << type;
    // The expected values are read from the written column and not from `in`, because a
    // whole-number type cannot hold 1.5 as given.
    std::vector<double> got = Numbers(back), want = Numbers(v);
    for (size_t i = 0; i < 3; ++i) {
      if (std::isnan(want[i])) {
        EXPECT_TRUE(std::isnan(got[i])) << type << " row " << i + 1;
      } else {
        EXPECT_EQ(got[i], want[i]) << type << " row " << i + 1;
      }
    }
  }
  ObjectID t = TextColumn({"ab", "", "c"});
  ResetStream("");
  ASSERT_EQ(Values(t, kColWriteValues, 3), kOMDone);
  // Each text follows its length byte: 2 a b, 0, 1 c. The literal is split after \x02 because a
  // and b are hex digits and would join the escape; the length 6 is needed because of the zero
  // byte inside.
  EXPECT_EQ(StreamBytes(), std::string("\x02" "ab" "\x00" "\x01" "c", 6));
  ObjectID back = Empty(kTextType);
  ASSERT_EQ(Values(back, kColReadValues, 3), kOMDone);
  EXPECT_EQ(Text(back, 1) + "|" + Text(back, 2) + "|" + Text(back, 3), "ab||c");
}

TEST_F(ValuesTest, FirstVersionZerosAndNaNsReadAsZeroOrMissing) {
  std::string bytes;
  // The second value is a NaN that carries the code 3 in its payload.
  for (double x : {2.0, std::nan("3"), 0.0}) {
    std::string ten(10, '\0');
    ConvertExtendedTypes(kExtFormatDouble, &x, kExtFormat80, ten.data());
    bytes += ten;
  }
  ResetStream(bytes);
  ObjectID back = Empty(kExtendedType);
  ASSERT_EQ(Values(back, kColReadValues, 3, 1), kOMDone);
  // This comparison would fail on any NaN, so it shows that the coded NaN and the true zero both
  // arrive as a plain 0.
  EXPECT_EQ(Numbers(back), (std::vector<double>{2, 0, 0}));
}

// Widths 3 and 16 are left byte for byte as they were. In the width 8 case the octal escape \10 is
// the byte 8.
TEST(ElementBytes, SwapsWidthsTwoFourAndEightOnly) {
  struct Case {
    SInt32 width;
    std::string before, after;
  } cases[] = {
      {2, std::string("\1\2\3\4", 4), std::string("\2\1\4\3", 4)},
      {4, std::string("\1\2\3\4", 4), std::string("\4\3\2\1", 4)},
      {8, std::string("\1\2\3\4\5\6\7\10", 8), std::string("\10\7\6\5\4\3\2\1", 8)},
      {3, std::string("\1\2\3", 3), std::string("\1\2\3", 3)},
      {16, "abcdefghijklmnop", "abcdefghijklmnop"},
  };
  for (const Case& c : cases) {
    std::string bytes = c.before;
    // The element count follows from the length: four bytes of width 2 are two elements, each
    // reversed in its own place.
    SwapElementBytes(bytes.data(), c.width, SInt32(bytes.size()) / c.width);
    EXPECT_EQ(bytes, c.after) << "width " << c.width;
  }
}

TEST_F(ValuesTest, TransferFormSwapsElementsAndRefusesFloatTypes) {
  // 258 is 0x0102, so its two low bytes differ and a swap left out would show in the stream.
  ObjectID v = Column(kLongType, {1, 258});
  ASSERT_EQ(Transfer(v, kColWriteTransfer, 2, true), kOMDone);
  const std::string bytes = StreamBytes();
  EXPECT_EQ(bytes, std::string("\0\0\0\1\0\0\1\2", 8));
  EXPECT_EQ(Number(v, 2), 258.0);  // the column's own data stays as it was
  ObjectID back = Empty(kLongType);
  ASSERT_EQ(Transfer(back, kColReadTransfer, 2, true), kOMDone);
  EXPECT_EQ(Numbers(back), (std::vector<double>{1, 258}));

  ResetStream("");
  EXPECT_EQ(Transfer(Column(kDoubleType, {1}), kColWriteTransfer, 1, false), kOMNotHandled);
  ObjectID t = TextColumn({"x", "yz"});
  ResetStream("");
  ASSERT_EQ(Transfer(t, kColWriteTransfer, 2, false), kOMDone);
  // Called for its effect on the stream and not for its result; the other write and read pairs
  // here also have it in between.
  StreamBytes();
  ObjectID texts = Empty(kTextType);
  ASSERT_EQ(Transfer(texts, kColReadTransfer, 2, false, 5), kOMDone);
  EXPECT_EQ(Text(texts, 2), "yz");
  // Asking for more rows than the column holds writes nothing.
  EXPECT_EQ(Transfer(t, kColWriteTransfer, 3, false), kVarNoElement);
}

}  // namespace
}  // namespace dstest
