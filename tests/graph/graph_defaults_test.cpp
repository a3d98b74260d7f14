/*
** The graph class settings from one start to the next: what the defaults
** dialog confirms is written to the preferences file as 'PREF' "GRAP" and
** is the class settings after the next start, so new graphs take it; a
** stored record of another size is left alone and the defaults are used.
*/
#include <gtest/gtest.h>

#include <cstring>

#include "graphs.h"
#include "objects/preferences_fixture.h"
#include "om_flatten.h"
#include "om_streams.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "support/pascal_text.h"

namespace preftest {
namespace {

constexpr UInt32 kFieldsFrom = 8;   // the version and checksum come first

std::vector<UInt8> ClassSettings() {
  Handle h = GraphGetClassSettings();
  EXPECT_NE(h, nullptr);
  if (h == nullptr) return {};
  return std::vector<UInt8>(reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + kGraphSettingsSize);
}

bool SameFields(const std::vector<UInt8>& a, const UInt8* b) {
  return a.size() == kGraphSettingsSize && std::memcmp(a.data() + kFieldsFrom, b + kFieldsFrom, kGraphSettingsSize - kFieldsFrom) == 0;
}

TEST_F(PreferencesTest, GraphDefaultsConfirmedAreTheClassSettingsAtTheNextStart) {
  ASSERT_EQ(Start(), kOMDone);
  UInt8 defaults[kGraphSettingsSize];
  GraphDefaultClassSettings(defaults);
  EXPECT_TRUE(SameFields(ClassSettings(), defaults));

  GraphDefaultsState s{};
  const std::vector<UInt8> now = ClassSettings();
  std::memcpy(s.settings, now.data(), kGraphSettingsSize);
  nble::PutI16(s.settings + kGraphSetWidth, 300);
  nble::PutU32(s.settings + kGraphSetFrameKind, 0);
  GraphDefaultsPickSymbol(&s, 3, nble::GetU32(s.settings + kGraphSetSymbols + 4 * 6));
  ASSERT_EQ(GraphDefaultsConfirm(&s), kOMDone);
  EXPECT_TRUE(SameFields(ClassSettings(), s.settings));
  /* Named by the class code as it reads. */
  const SInt16 saved = CurResFile();
  UseResFile(PreferencesRefNum);
  EXPECT_NE(Get1NamedResource(kPreferenceType, nbtest::PStr("GRAP").bytes), nullptr);
  UseResFile(saved);
  Quit();

  ASSERT_EQ(Start(), kOMDone);
  EXPECT_TRUE(SameFields(ClassSettings(), s.settings));
  ObjectID document = OMNewObject(kTDocumentClass, 0);
  ObjectID graph = OMNewObject(kTGraphClass, document);
  ASSERT_NE(graph, 0u);
  const GraphRecord* g = GraphRecordOf(OMGetObjectData(graph));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->display.composite.item.bounds.right, 300);
  EXPECT_EQ(g->frameKind, 0u);
  OMDisposeObject(&document);
}

TEST_F(PreferencesTest, AGraphRecordOfAnotherSizeLeavesTheDefaults) {
  ASSERT_EQ(Start(), kOMDone);
  UInt8 fields[kGraphSettingsSize];
  GraphDefaultClassSettings(fields);
  nble::PutI16(fields + kGraphSetWidth, 300);
  Handle record = NewHandle(Size(kGraphSettingsSize - 1));   // all but the last byte
  ASSERT_NE(record, nullptr);
  std::memcpy(*record, fields, kGraphSettingsSize - 1);
  ASSERT_EQ(SealNamedPreference(record, kGraphSettingsTag), kOMDone);
  ASSERT_EQ(AddUniqueResource(PreferencesFileObject, &record, kPreferenceType, nbtest::PStr("GRAP").bytes, 0), kOMDone);
  Quit();

  ASSERT_EQ(Start(), kOMDone);
  UInt8 defaults[kGraphSettingsSize];
  GraphDefaultClassSettings(defaults);
  EXPECT_TRUE(SameFields(ClassSettings(), defaults));
}

TEST_F(PreferencesTest, AnOlderGraphRecordIsConvertedAtTheNextStart) {
  // Asking for the current version first would remove the older record
  // from the file before it could be read.
  ASSERT_EQ(Start(), kOMDone);
  Handle record = NewHandleClear(Size(kGraphSettingsOldSize));
  ASSERT_NE(record, nullptr);
  UInt8* b = reinterpret_cast<UInt8*>(*record);
  nble::PutU16(b + 8, 4);     // flavour
  nble::PutI16(b + 208, 250); // width
  ASSERT_EQ(SealNamedPreference(record, kGraphSettingsOldTag), kOMDone);
  ASSERT_EQ(AddUniqueResource(PreferencesFileObject, &record, kPreferenceType, nbtest::PStr("GRAP").bytes, 0), kOMDone);
  Quit();

  ASSERT_EQ(Start(), kOMDone);
  const std::vector<UInt8> settings = ClassSettings();
  ASSERT_GE(settings.size(), size_t(kGraphSettingsSize));
  EXPECT_EQ(nble::GetU16(settings.data() + kGraphSetFlavor), 4);
  EXPECT_EQ(nble::GetI16(settings.data() + kGraphSetWidth), 250);
}

}  // namespace
}  // namespace preftest
