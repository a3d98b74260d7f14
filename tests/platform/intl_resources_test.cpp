// International records: the bytes callers read by offset, injection of
// another country's records, and the Script Manager answers built on them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/intl/intl_resources.h"
#include "platform/intl/script.h"
#include "platform/memory/memory.h"

namespace {

class IntlResources : public ::testing::Test {
 protected:
  void TearDown() override {
    IntlRestoreDefaultResources();
    for (Handle h : owned_) DisposeHandle(h);
  }
  Handle Own(Handle h) {
    owned_.push_back(h);
    return h;
  }
  static const UInt8* Bytes(Handle h) { return reinterpret_cast<const UInt8*>(*h); }
  std::vector<Handle> owned_;
};

std::string Slot(const UInt8* p, int offset) {
  return std::string(reinterpret_cast<const char*>(p + offset + 1), p[offset]);
}

/* A United States record to vary; the program's own come from its
   resource file (see intl_install_test.cpp). */
Itl0Fields BaseItl0() {
  Itl0Fields f{};
  f.decimalPt = '.';
  f.thousSep = ',';
  f.listSep = ',';
  f.currSym[0] = '$';
  f.dateSep = '/';
  f.timeCycle = kTimeCycle12;
  memcpy(f.mornStr, "AM", 2);
  memcpy(f.eveStr, "PM", 2);
  f.timeSep = ':';
  f.version = 0x0001;
  return f;
}

Itl1Fields BaseItl1() {
  return Itl1Fields{
      {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
      {"January", "February", "March", "April", "May", "June", "July", "August", "September",
       "October", "November", "December"},
      0, 0xC9, 0, 3, {"", ", ", " ", ", ", ""}, 0x0001,
  };
}

TEST_F(IntlResources, TokenRecordIsBuiltInAndRebuiltAfterDisposal) {
  Handle itl4 = GetIntlResource(kIntlTokens);
  ASSERT_NE(itl4, nullptr);
  DisposeIntlNumGlobal();
  EXPECT_NE(GetIntlResource(kIntlTokens), nullptr);
}

TEST_F(IntlResources, InjectedRecordsAreAnsweredByOffset) {
  Itl0Fields f0 = BaseItl0();
  f0.decimalPt = ',';
  f0.thousSep = '.';
  f0.listSep = ';';
  f0.dateOrder = kDateOrderDMY;
  f0.shrtDateFmt = kShortDateCentury | kShortDateMonthLeading0 | kShortDateDayLeading0;
  f0.dateSep = '.';
  f0.timeCycle = kTimeCycle24;
  f0.timeFmt = kTimeHourLeading0 | kTimeMinuteLeading0;
  memcpy(f0.timeSuff, " Uhr", 4);
  f0.metricSys = kMetric;
  f0.version = 0x0301;  // region 3
  Handle itl0 = Own(IntlBuildItl0(f0));
  ASSERT_EQ(IntlSetResource(kIntlNumberFormats, itl0), noErr);
  ASSERT_EQ(GetIntlResource(kIntlNumberFormats), itl0);
  const UInt8* p = Bytes(itl0);
  EXPECT_EQ(p[0], ',');
  EXPECT_EQ(p[1], '.');
  EXPECT_EQ(p[2], ';');
  EXPECT_EQ(p[7], 1);
  EXPECT_EQ(p[8], 0xE0);
  EXPECT_EQ(p[9], '.');
  EXPECT_EQ(p[10], 0);
  EXPECT_EQ(p[11], 0xC0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 21), 4), " Uhr");
  EXPECT_EQ(p[29], 255);
  EXPECT_TRUE(IsMetric());
  EXPECT_EQ(GetScriptManagerVariable(smRegionCode), 3);

  Itl1Fields f1 = BaseItl1();
  f1.days[0] = "Sonntag";
  f1.months[2] = "M\x8Arz";
  f1.months[8] = "Septemberabcdefghij";  // longer than a slot holds
  f1.lngDateFmt = 0x00;
  f1.abbrLen = 4;
  f1.separators[0] = "";
  f1.separators[1] = ", ";
  f1.separators[2] = ". ";
  f1.separators[4] = "ABCDE";  // four bytes stored
  Handle itl1 = Own(IntlBuildItl1(f1));
  ASSERT_EQ(IntlSetResource(kIntlNames, itl1), noErr);
  const UInt8* q = Bytes(GetIntlResource(kIntlNames));
  EXPECT_EQ(Slot(q, 0), "Sonntag");
  EXPECT_EQ(Slot(q, 112 + 2 * 16), "M\x8Arz");
  EXPECT_EQ(Slot(q, 112 + 8 * 16), "Septemberabcdef");
  EXPECT_EQ(q[305], 0);
  EXPECT_EQ(q[307], 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(q + 316), 4), std::string(". \0\0", 4));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(q + 324), 4), "ABCD");

  IntlRestoreDefaultResources();
  EXPECT_NE(GetIntlResource(kIntlNumberFormats), itl0);
  EXPECT_FALSE(IsMetric());
}

TEST_F(IntlResources, AbsentRecordsAndBadSelectors) {
  ASSERT_EQ(IntlSetResource(kIntlNumberFormats, nullptr), noErr);
  EXPECT_EQ(GetIntlResource(kIntlNumberFormats), nullptr);
  EXPECT_FALSE(IsMetric());
  EXPECT_EQ(GetScriptManagerVariable(smRegionCode), 0);
  EXPECT_EQ(IntlSetResource(2, nullptr), paramErr);
  EXPECT_EQ(GetIntlResource(2), nullptr);

  // A record too short for the metric byte is not read past its end.
  Handle shortRecord = Own(NewHandleClear(8));
  ASSERT_EQ(IntlSetResource(kIntlNumberFormats, shortRecord), noErr);
  EXPECT_FALSE(IsMetric());
  EXPECT_EQ(GetScriptManagerVariable(smRegionCode), 0);
}

TEST(IntlScript, OneRomanScript) {
  EXPECT_EQ(GetScriptManagerVariable(smEnabled), 1);
  EXPECT_EQ(GetScriptManagerVariable(smSysScript), smRoman);
  EXPECT_EQ(GetScriptManagerVariable(smKeyScript), smRoman);
  EXPECT_EQ(FontToScript(3), smRoman);
  EXPECT_EQ(GetSysDirection(), 0);

  char text[] = "A\x8E";
  EXPECT_EQ(CharByte(text, 1), 0);
  CharByteTable table;
  memset(table, 1, sizeof table);
  ASSERT_TRUE(FillParseTable(table, smCurrentScript));
  for (char entry : table) ASSERT_EQ(entry, 0);
}

TEST(IntlScript, CharTypeWords) {
  struct Case {
    unsigned char byte;
    short type;
  };
  const Case cases[] = {
      {'A', smCharAscii | smcUpperCase},
      {'z', smCharAscii},
      {0x83, smCharEuro | smcUpperCase},  // É
      {0x8E, smCharEuro},                 // é
      {0xA7, smCharEuro},                 // ß
      {'7', smCharPunct | smPunctNumber},
      {' ', smCharPunct | smPunctBlank},
      {'\t', smCharPunct | smPunctBlank},
      {',', smCharPunct | smPunctNormal},
      {'+', smCharPunct | smPunctSymbol},
  };
  for (const Case& c : cases) {
    char buffer[2] = {char(c.byte), 0};
    EXPECT_EQ(CharType(buffer, 0), c.type) << int(c.byte);
  }
}

}  // namespace
