/*
** Category variables: typed text matched to levels, level translation and
** its use by fill, the class's refusal of other types, and the stored set.
*/
#include "tests/dataset/dataset_fixture.h"

namespace dstest {
namespace {

class CategoryTest : public DataTest {
 protected:
  // Level numbers start at 1, so names[i] becomes level i + 1. The checks are EXPECT, since
  // gtest's ASSERT macros cannot be used in a function that returns a value.
  ObjectID Category(const std::vector<std::string>& names) {
    Str255 title;
    nbtest::SetPascal(title, "levels");
    ObjectID c = 0;
    EXPECT_EQ(CreateCategoryVariable(0, title, SInt16(names.size()), &c), noErr);
    for (size_t i = 0; i < names.size(); ++i) {
      Str255 s;
      nbtest::SetPascal(s, names[i].c_str());
      EXPECT_EQ(SetCategoryValueText(c, SInt16(i + 1), s), noErr);
    }
    return Keep(c);
  }
  // Returns the level found and whether the match was unique. row starts at -1 so that a lookup
  // that never writes it can be told from one that answers 0 for no level.
  static std::pair<SInt16, bool> Find(ObjectID c, const char* text) {
    Str255 s;
    nbtest::SetPascal(s, text);
    SInt16 row = -1;
    UInt8 unique = 9;
    FindCategoryLevelByText(c, s, &row, &unique);
    return {row, unique != 0};
  }
};

TEST_F(CategoryTest, TypedTextFindsTheLevelByPrefixNameOrNumber) {
  ObjectID sexes = Category({"Male", "Female"});
  // Case is ignored and a prefix is enough: "fem" fits only level 2.
  EXPECT_EQ(Find(sexes, "fem"), (std::pair<SInt16, bool>{2, true}));
  EXPECT_EQ(Find(sexes, ""), (std::pair<SInt16, bool>{0, false}));
  ObjectID low = Category({"Low", "Lower"});
  // The exact name wins level 1, but the match is not unique because "Low" also begins "Lower".
  EXPECT_EQ(Find(low, "Low"), (std::pair<SInt16, bool>{1, false}));
  ObjectID empty = Category({"", ""});
  // With both names blank no text can match, so the typed "2" is taken as a level number.
  EXPECT_EQ(Find(empty, "2").first, 2);

  VariableAttributes a;
  qimGetVariableAttributes(sexes, &a);
  EXPECT_EQ(a.appearance, kAppearanceNominal);
  a.dataType = kDoubleType;
  EXPECT_EQ(qimSetVariableAttributes(sexes, &a), kOMNotHandled);
  a.dataType = kTextType;
  EXPECT_EQ(qimSetVariableAttributes(sexes, &a), kOMDone);
}

TEST_F(CategoryTest, LevelsAreTranslatedByNameWhenFilling) {
  ObjectID from = Category({"x", "y", "z"});
  ObjectID to = Category({"z", "x"});
  SInt16 n = 0;
  Handle t = nullptr;
  ASSERT_EQ(BuildLevelTranslation(from, to, &n, &t), noErr);
  ASSERT_EQ(n, 3);
  std::vector<SInt16> entries(3);
  std::memcpy(entries.data(), *t, 6);
  // Entry i gives the target level for source level i + 1: x is level 2 in the target, y has no
  // counterpart and gets 0, and z is level 1.
  EXPECT_EQ(entries, (std::vector<SInt16>{2, 0, 1}));
  EXPECT_FALSE(IsIdentityTranslation(n, t));
  DisposeHandle(t);

  auto column = [&](ObjectID category, std::vector<UInt8> levels) {
    ObjectID v = Keep(OMNewObject(kTDataVariableClass, 0));
    SetVariableAttributeFields(v, kEnumType, 0, kAppearanceNominal, 0, category);
    EXPECT_EQ(SetVariableRowCount(v, SInt32(levels.size())), kOMDone);
    for (size_t i = 0; i < levels.size(); ++i) {
      Finger f;
      ClearFinger(&f);
      f.type = kEnumType;
      f.owner = category;
      // The level number travels in value[1], with owner naming the category it belongs to.
      f.value[1] = levels[i];
      const UInt32 index[4] = {UInt32(i + 1), 0, 0, 0};
      EXPECT_EQ(SendVariableSetValue(v, &f, 1, index), kOMDone);
    }
    return v;
  };
  ObjectID source = column(from, {1, 2, 3});
  ObjectID target = column(to, {0, 0, 0});
  FillRowsMessage m{};
  m.header.target = target;
  m.header.code = kColFillRows;
  m.selection = Selection(target, {{1, 3}});
  m.source = source;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  // Source levels 1, 2, 3 become 2, 0, 1 in the target's category, which read as x, blank and z.
  // Copying the numbers untranslated would have turned x into z.
  EXPECT_EQ(Text(target, 1) + "," + Text(target, 2) + "," + Text(target, 3), "x,,z");
}

TEST_F(CategoryTest, SetsAreStoredAsCountedNames) {
  ObjectID c = Category({"a", "bb", ""});
  ObjectID stream = NewFile("sets", kTResourceFileClass);
  ASSERT_EQ(Simple(stream, kFileCreate), kOMDone);
  SInt16 id = 0;
  ASSERT_EQ(WriteCategorySet(stream, c, &id), noErr);
  Handle set = nullptr;
  ASSERT_EQ(StreamGetResource(stream, 'Sets', id, &set), kOMDone);
  ASSERT_NE(set, nullptr);
  // A two-byte count, low byte first, then each name as a length byte and its characters: 2 + 2 +
  // 3 + 1 = 8 bytes. The length is passed explicitly because the literal contains zero bytes that
  // would otherwise end the string early.
  EXPECT_EQ(std::string(*set, size_t(GetHandleSize(set))), std::string("\x03\x00\x01\x61\x02\x62\x62\x00", 8));
  ObjectID back = 0;
  ASSERT_EQ(ReadCategorySet(stream, id, 0, &back), noErr);
  Keep(back);
  EXPECT_EQ(GetVariableRowCount(back), 3);
  EXPECT_EQ(Text(back, 2), "bb");
  Str255 name;
  GetVariableName(back, name);
  // The title is not among those eight bytes, yet it must survive the round trip too.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "levels");
}

}  // namespace
}  // namespace dstest
