// The settings panels of the Hints window and of the data sheets, opened
// by their classes (226) and driven by scripted clicks and keys: what they
// show, what OK puts in force and writes to the preferences file, and how
// a stored record is read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data_set.h"
#include "hints.h"
#include "dialog_hooks.h"
#include "list_control.h"
#include "om_flatten.h"
#include "om_streams.h"
#include "platform/fonts/fonts.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "program_dialogs.h"
#include "tests/ui/program_dialog_fixture.h"

namespace {

using nbtest::ProgramDialogs;
using nbtest::PStr;

// Fixture for the panel tests. A test queues its clicks with Script and then calls ShowPanel,
// which runs them. The outcome is read back both from the settings in force and from the stored
// bytes, and StorePreference with Seal goes the other way, planting a record for the program to
// load.
class SettingsPanels : public ProgramDialogs {
 protected:
  // Sends the message to the class itself, so no window or sheet has to exist. kOMDone comes back
  // after Cancel as well as after OK, so the status alone does not tell which one ended the panel.
  OMStatus ShowPanel(ClassID c) {
    OMMessage show{0, 0, 0, nullptr, kOMShowPreferencePanel};
    return OMSendMessageToClass(&show, c);
  }
  static bool WantsKind(SInt32 kind) {
    HintKindWantedMessage m{};
    m.header.code = kHintKindWanted;
    m.kind = kind;
    return OMSendMessageToClass(&m.header, kTHintsClass) == kOMDone && m.wanted != 0;
  }
  /* A named 'PREF' put in the scratch preferences file as it would lie
     there. */
  void StorePreference(const std::string& name, const std::string& bytes) {
    const SInt16 saved = CurResFile();
    // Get1NamedResource and AddResource both work on the current resource file, so the scratch
    // file is made current first and the previous one is put back at the end.
    UseResFile(prefs_);
    // RemoveResource only detaches the handle from the file's map, so its memory must still be
    // disposed. Removing the old record keeps a second one of the same name from being found
    // instead.
    if (Handle old = Get1NamedResource('PREF', PStr(name).bytes)) {
      RemoveResource(old);
      DisposeHandle(old);
    }
    Handle h = NewHandle(Size(bytes.size()));
    ASSERT_NE(h, nullptr);
    std::memcpy(*h, bytes.data(), bytes.size());
    // From here the handle belongs to the resource file and must not be disposed here.
    AddResource(h, 'PREF', UniqueID('PREF'), PStr(name).bytes);
    UseResFile(saved);
  }
  /* The checksum of a named preference: the other bytes' signed sum. */
  static void Seal(std::string* bytes) {
    UInt32 sum = 0;
    for (size_t i = 0; i < bytes->size(); ++i) {
      // Bytes 4 to 7 hold the sum itself and are left out. The others count as signed, so 0xFF
      // adds -1. The "current" record below gives 4 (version) + 2 + 3 + 14 + 6 + 1 + 1 = 31.
      if (i < 4 || i >= 8) sum += UInt32(SInt32(static_cast<signed char>((*bytes)[i])));
    }
    nble::PutU32(bytes->data() + 4, sum);
  }
};

TEST_F(SettingsPanels, BothClassesOfferTheirPanelInThePreferencesList) {
  std::vector<std::string> lines;
  Script({[&](ObjectID d) {
    // The lines are copied out while the dialog is still open; the checks run after it has closed.
    lines = ListLines(d, 3);
    Press(d, 2);
  }});
  ASSERT_EQ(PreferencesDialog(), noErr);
  for (ClassID c : {ClassID(kTHintsClass), ClassID(kTDataSetClass)}) {
    Str255 name;
    OMGetNameOfClass(c, kTrue, name);
    const std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
    EXPECT_NE(std::find(lines.begin(), lines.end(), text), lines.end()) << text;
  }
}

TEST_F(SettingsPanels, HintsPanelPutsTheChoicesInForceAndWritesThemOnlyOnOK) {
  // Cancel: nothing changes, nothing is written.
  Script({[&](ObjectID d) {
    Press(d, 3);
    Press(d, 2);
  }});
  EXPECT_EQ(ShowPanel(kTHintsClass), kOMDone);
  EXPECT_EQ(StoredPreference("HINT"), "");
  EXPECT_FALSE(WantsKind(kBalloonHint));

  bool shownAsStored = false;
  Script({[&](ObjectID d) {
            CmdoDialogState s = State(d);
            shownAsStored = !DlgGetCheckBox(s, 3) && !DlgGetCheckBox(s, 4) && DlgGetCheckBox(s, 6) &&
                            !DlgGetCheckBox(s, 7) && !DlgGetCheckBox(s, 8) && Text(d, 10) == "8";
            TypeInto(d, 10, "12");
            // Boxes 3 and 7 go on and 6 goes off, while 4 and 8 stay off. In the record below that
            // makes balloon 1, informational 0, beep 1, alerts in window 0 and wished 0.
            for (SInt16 box : {3, 6, 7}) Press(d, box);
          },
          [&](ObjectID) { Type("\r"); }});
  EXPECT_EQ(ShowPanel(kTHintsClass), kOMDone);
  EXPECT_TRUE(shownAsStored);
  EXPECT_TRUE(WantsKind(kBalloonHint));
  EXPECT_FALSE(WantsKind(kInformationalHint));
  EXPECT_FALSE(HintsWished());

  const std::string stored = StoredPreference("HINT");
  ASSERT_EQ(stored.size(), kHintPreferencesBytes);
  const auto* b = reinterpret_cast<const UInt8*>(stored.data());
  EXPECT_TRUE(NamedPreferenceIsSound(b, UInt32(stored.size()), kHintPreferencesVersion));
  // alert, error, balloon, informational open; beep; alerts in window; wished; 0
  const UInt8 flags[8] = {1, 1, 1, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(b + 8, flags, 8), 0);
  EXPECT_EQ(nble::GetI16(b + 16), GetAppFont());
  EXPECT_EQ(nble::GetI16(b + 18), 12);
}

TEST_F(SettingsPanels, HintsPanelWithoutTheDialogLayerChangesNothing) {
  DialogHooks saved{};
  // The hooks in force are kept in saved and put back below, since they outlive this test. Without
  // them both classes answer 3, which is kOMNotHandled.
  InstallDialogHooks(nullptr, &saved);
  EXPECT_EQ(ShowPanel(kTHintsClass), 3);
  EXPECT_EQ(ShowPanel(kTDataSetClass), 3);
  InstallDialogHooks(&saved, nullptr);
  EXPECT_EQ(StoredPreference("HINT"), "");
  EXPECT_EQ(StoredPreference("DSET"), "");
}

TEST_F(SettingsPanels, DataSheetPanelShowsAndStoresEveryField) {
  // Loading first replaces whatever an earlier test left in force, so the panel opens on the
  // defaults checked below.
  LoadDataSetSettings();
  bool shownAsStored = false;
  Script({[&](ObjectID d) {
            CmdoDialogState s = State(d);
            shownAsStored = DlgGetRadioButton(s, 4) && !DlgGetRadioButton(s, 3) && Text(d, 8) == "8" &&
                            Text(d, 9) == "3" && !DlgGetCheckBox(s, 10) && DlgGetPopUp(s, 11) == 1;
            TypeInto(d, 8, "10");
          },
          [&](ObjectID d) {
            TypeInto(d, 9, "5");
            Press(d, 3);
            Press(d, 10);
            DlgSetPopUp(d, 11, 2);
          },
          [&](ObjectID) { Type("\r"); }});
  EXPECT_EQ(ShowPanel(kTDataSetClass), kOMDone);
  EXPECT_TRUE(shownAsStored);
  DataSetSettings now{};
  GetDataSetSettings(&now);
  // Radio button 3 stands for enterMode 0, and 4, on at the start, for 1.
  EXPECT_EQ(now.enterMode, 0u);
  EXPECT_EQ(now.size, 10);
  EXPECT_EQ(now.digits, 5);
  EXPECT_EQ(now.acceptDoubtful, 1);
  EXPECT_EQ(now.recalculation, 1u);

  const std::string stored = StoredPreference("DSET");
  ASSERT_EQ(stored.size(), 24u);
  const auto* b = reinterpret_cast<const UInt8*>(stored.data());
  EXPECT_TRUE(NamedPreferenceIsSound(b, 24, 0x00010003));
  EXPECT_EQ(nble::GetU32(b + 8), 0u);
  EXPECT_EQ(nble::GetI16(b + 12), GetAppFont());
  EXPECT_EQ(nble::GetI16(b + 14), 10);
  EXPECT_EQ(nble::GetU16(b + 16), 5);
  EXPECT_EQ(b[18], 1);
  // An unused byte between the check box and the four-byte field at 20; it is part of the checksum
  // too.
  EXPECT_EQ(b[19], 0);
  EXPECT_EQ(nble::GetU32(b + 20), 1u);

  // Cancel keeps both what is in force and what is stored.
  Script({[&](ObjectID d) {
    Press(d, 5);
    Press(d, 2);
  }});
  EXPECT_EQ(ShowPanel(kTDataSetClass), kOMDone);
  DataSetSettings after{};
  GetDataSetSettings(&after);
  EXPECT_EQ(after.enterMode, 0u);
  EXPECT_EQ(StoredPreference("DSET"), stored);
}

TEST_F(SettingsPanels, DataSheetSettingsReadFromTheStoredRecord) {
  // Leaves the checksum zero for Seal to fill in. Mode, size, digits and recalculation all differ
  // from the defaults, so a record that was read cannot pass for one that was refused.
  auto record = [](UInt32 version, UInt8 check) {
    std::string r(24, '\0');
    nble::PutU32(r.data(), version);
    nble::PutU32(r.data() + 8, 2);
    nble::PutI16(r.data() + 12, 3);
    nble::PutI16(r.data() + 14, 14);
    nble::PutU16(r.data() + 16, 6);
    r[18] = char(check);
    nble::PutU32(r.data() + 20, 1);
    return r;
  };
  struct Case {
    const char* what;
    std::string bytes;
    bool read;
    UInt8 check;
  } cases[] = {
      {"current", record(0x00010003, 1), true, 1},
      {"older: the option reads as off", record(0x00010001, 1), true, 0},
      {"other version", record(0x00010002, 1), false, 0},
      {"wrong checksum", record(0x00010003, 1), false, 0},
      {"cut short", record(0x00010003, 1).substr(0, 20), false, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Sealing comes after the cut, so the 20-byte record carries a correct sum for its own length
    // and only its size is wrong.
    Seal(&c.bytes);
    // Must follow Seal, which would otherwise repair it. Byte 5 is the second lowest of the sum,
    // so 31 becomes 287.
    if (std::string(c.what) == "wrong checksum") c.bytes[5] = char(c.bytes[5] + 1);
    StorePreference("DSET", c.bytes);
    // A refused record has to bring the defaults back, not merely leave things alone: "other
    // version" comes right after a case that put 2, 14 and 6 in force.
    LoadDataSetSettings();
    DataSetSettings s{};
    GetDataSetSettings(&s);
    if (c.read) {
      EXPECT_EQ(s.enterMode, 2u);
      EXPECT_EQ(s.font, 3);
      EXPECT_EQ(s.size, 14);
      EXPECT_EQ(s.digits, 6);
      EXPECT_EQ(s.recalculation, 1u);
    } else {
      EXPECT_EQ(s.enterMode, 1u);
      EXPECT_EQ(s.font, GetAppFont());
      EXPECT_EQ(s.size, 8);
      EXPECT_EQ(s.digits, 3);
      EXPECT_EQ(s.recalculation, 0u);
    }
    // Checked outside the branches because the older version is read and yet gives 0 here,
    // although its byte 18 is 1.
    EXPECT_EQ(s.acceptDoubtful, c.check);
  }
}

}  // namespace
