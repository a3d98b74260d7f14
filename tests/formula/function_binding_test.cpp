/*
** Binding the function library: the real UserFunc module registered from
** the plug-in folder, the function cache written at the first start and
** read at the next, refused when the number format changed or its bytes
** are damaged, and the spellings as registration makes them.
*/
#include <filesystem>

#include "data_set.h"
#include "data_types.h"
#include "expressions.h"
#include "formula/function_internal.h"
#include "function_library.h"
#include "om_streams.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "support/test_paths.h"
#include "support/us_locale.h"
#include "tests/objects/preferences_fixture.h"
#include "user_function_fixture.h"
#include "variables.h"

namespace uftest {
namespace {

namespace fs = std::filesystem;

constexpr ResType kClassCacheType = 'XCls';

// A test here runs in rounds of Start and Quit from the base fixture. The caches outlive each
// round in the preferences file, so a test can read or overwrite their bytes between a Quit and
// the next Start, then judge from ProgramCacheState and the function table which path that start
// took.
class FunctionBindingTest : public preftest::PreferencesTest {
 protected:
  // The base SetUp must run first, because plugins_ comes from it. The resource file beside the
  // module may be missing and is then skipped; the module itself is required. copy_file throws
  // when the target exists, so the plug-in folder has to begin without these two files.
  void SetUp() override {
    PreferencesTest::SetUp();
    const std::string from = nbtest::BinDir() + "/Plug-ins/";
    for (const char* name : {"UserFunc.so", "UserFunc.rsr"}) {
      if (fs::exists(from + name)) fs::copy_file(from + name, plugins_ + "/" + name);
    }
    ASSERT_TRUE(fs::exists(plugins_ + "/UserFunc.so"));
    nbtest::InstallUsLocale();
  }
  // The base is torn down first and the international resources are put back afterwards, so a
  // decimal character set by SetDecimal does not reach the next test in the same process.
  void TearDown() override {
    PreferencesTest::TearDown();
    IntlRestoreDefaultResources();
    nbtest::InstallUsLocale();
  }

  // Counts the entries that have an object, not entryCount itself, since a slot in the table may
  // be empty (object 0). With no library the answer is 0, so a test comparing two counts should
  // also check that the first one is above 0.
  static UInt32 FunctionCount() {
    UserFunctionLibrary* lib = nbformula::FunctionLibrary();
    UInt32 live = 0;
    for (UInt32 i = 0; lib != nullptr && i < lib->entryCount; ++i) {
      live += reinterpret_cast<const UserFunctionEntry*>(*lib->entries)[i].object != 0 ? 1 : 0;
    }
    return live;
  }

  /* Every function can be asked for its attributes and answers from the
     table, and the class set finds "AND" by its word. */
  static void ExpectWorkingLanguage() {
    // The ASSERT lines leave only this helper, not the test that called it; they are there to keep
    // the loop from going through a null library.
    UserFunctionLibrary* lib = nbformula::FunctionLibrary();
    ASSERT_NE(lib, nullptr);
    ASSERT_NE(lib->classSet, 0u);
    const auto* entries = reinterpret_cast<const UserFunctionEntry*>(*lib->entries);
    for (UInt32 i = 0; i < lib->entryCount; ++i) {
      // An empty slot has no handler or pattern to check, so it is passed over as in
      // FunctionCount.
      if (entries[i].object == 0) continue;
      EXPECT_NE(entries[i].entryPoint, nullptr);
      EXPECT_NE(entries[i].patternRoot, 0u);
    }
    EXPECT_NE(FindWord("AND"), 0u);
  }

  /* The function the class set finds by the exact word, 0 when none. */
  static ObjectID FindWord(const std::string& word) {
    // The word is passed as a pointer and a 16-bit length, without a length byte, and is not
    // copied here, so it must stay alive until the send returns.
    UserFunctionLibrary* lib = nbformula::FunctionLibrary();
    if (lib == nullptr) return 0;
    ResolveNameMessage m{};
    m.header.target = lib->classSet;
    m.header.code = kOMResolvePath;
    m.length = SInt16(word.size());
    m.name = reinterpret_cast<const unsigned char*>(word.data());
    m.exact = 1;
    // A handled message is not yet a hit: the kind must also be kNameFound. A word that fits
    // several functions therefore gives 0, the same as one that fits none.
    if (OMSendMessage(&m.header) != kOMDone || m.kind != kNameFound) return 0;
    return m.object;
  }

  // Gives an empty vector both when the preferences file cannot be opened and when it holds no
  // resource of the type, so callers test for empty before they index into the bytes.
  std::vector<UInt8> CacheBytes(ResType type) {
    std::vector<UInt8> bytes;
    SInt16 refNum = PlatformOpenResFilePath(PreferencesPath().c_str(), fsRdPerm);
    if (refNum <= 0) return bytes;
    // Count1Resources looks only in the current file, the one just opened, so a resource of the
    // same type in another open file does not pass for one that is absent here.
    if (Count1Resources(type) >= 1) {
      Handle h = GetIndResource(type, 1);
      // The bytes are copied out before the file is closed, because closing a resource file
      // releases the memory of its resources.
      if (h != nullptr) bytes.assign(*h, *h + GetHandleSize(h));
    }
    CloseResFile(refNum);
    return bytes;
  }

  // Overwrites the first resource of the type, which must already exist. Use it between Quit and
  // Start, so that the next start is the one that meets the new bytes.
  void ReplaceCacheBytes(const std::vector<UInt8>& bytes, ResType type = kFunctionCacheType) {
    SInt16 refNum = PlatformOpenResFilePath(PreferencesPath().c_str(), fsRdWrPerm);
    ASSERT_GT(refNum, 0);
    Handle h = GetIndResource(type, 1);
    ASSERT_NE(h, nullptr);
    // Resizing may move the block, so *h is read again for the copy below rather than kept from
    // before.
    SetHandleSize(h, Size(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    // Without this mark the Resource Manager would not write the altered bytes when the file is
    // closed.
    ChangedResource(h);
    CloseResFile(refNum);
  }

  // Starts from the full US fields and alters one, so nothing but the decimal character can be the
  // reason a cache is refused.
  static void SetDecimal(UInt8 decimal) {
    Itl0Fields fields = nbtest::UsItl0Fields();
    fields.decimalPt = decimal;
    IntlSetResource(kIntlNumberFormats, IntlBuildItl0(fields));
  }
};

TEST_F(FunctionBindingTest, TheFirstStartRegistersAndCachesTheNextReadsTheCacheAndBindsTheHandlers) {
  ASSERT_EQ(Start(), kOMDone);
  const UInt32 count = FunctionCount();
  EXPECT_GT(count, 0u);
  ExpectWorkingLanguage();
  Quit();
  const std::vector<UInt8> bytes = CacheBytes(kFunctionCacheType);
  ASSERT_FALSE(bytes.empty());
  /* The library is named inside the plug-in folder, not by its path. */
  const UInt32 libraries = nble::GetU32(&bytes[22]);
  // The image keeps the number of libraries at byte 18 and, at byte 22, the offset of their table
  // counted from the start of the image. The first library's name lies right at that offset and
  // ends with a zero byte, which the string comparison below relies on.
  ASSERT_EQ(nble::GetU32(&bytes[18]), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[libraries]), "UserFunc.so");
  EXPECT_TRUE(FunctionCacheImageIsSound(bytes.data(), UInt32(bytes.size())));
  EXPECT_FALSE(CacheBytes(kFunctionSetCacheType).empty());

  ASSERT_EQ(Start(), kOMDone);
  // Zero means that no flag at all was raised, kCacheStateFunctionCacheNotUsed among them, so this
  // start took its functions from the cache. The equal count then shows that none was lost or
  // doubled on the way.
  EXPECT_EQ(ProgramCacheState, 0u);
  EXPECT_EQ(FunctionCount(), count);
  ExpectWorkingLanguage();
}

/* The program's start as far as the object world goes, twice (registered
   from the plug-in folder, then from the caches): the functions answer 394
   and 395 from the library's table and a formula column of a data set runs
   through 396 to 399. */
TEST_F(FunctionBindingTest, AfterEachStartTheLibrarysFunctionsAnswerAndComputeAFormulaColumn) {
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    ASSERT_EQ(Start(), kOMDone);
    // Pins down which path each round takes: the flag must be set at start 1, when there is no
    // cache yet, and clear at start 2. Without this check both rounds could register afresh and
    // the cached handlers would go untried.
    EXPECT_EQ((ProgramCacheState & kCacheStateFunctionCacheNotUsed) != 0, start == 1);
    InitDataTypeTable();
    const ObjectID andFunction = FindWord("AND");
    ASSERT_NE(andFunction, 0u);
    UserFunctionMessage help{};
    help.header.target = andFunction;
    help.header.code = kUserFunctionHelp;
    ASSERT_EQ(OMSendMessage(&help.header), kOMDone);
    EXPECT_EQ(help.helpNumber, 156);
    UserFunctionMessage attributes{};
    attributes.header.target = andFunction;
    attributes.header.code = kUserFunctionAttributes;
    // Precedence and groups travel both ways in this message: they go in with preset values, and
    // the function's own answers are read from the same fields after the send.
    attributes.precedence = kDefaultPrecedence;
    attributes.groups = kGroupPreset;
    ASSERT_EQ(OMSendMessage(&attributes.header), kOMDone);
    EXPECT_EQ(attributes.precedence, 4);
    EXPECT_EQ(attributes.groups, 0x1u);

    ObjectID doc = OMNewObject(kTDocumentClass, 0), ds = 0;
    ASSERT_EQ(CreateNewDataSet(doc, kTDataSetClass, nbtest::PStr("Start"), &ds), kOMDone);
    std::vector<ObjectID> columns;
    for (const char* name : {"a", "b", "r"}) {
      ObjectID v = OMNewObject(kTDataVariableClass, doc);
      SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
      OMSetNameString(v, nbtest::PStr(name));
      ASSERT_EQ(SetVariableRowCount(v, 3), kOMDone);
      columns.push_back(v);
    }
    const double a[] = {1, 5, 9}, b[] = {2, 2, 2};
    // Rows count from 1 while the arrays count from 0, hence row - 1. Only columns a and b are
    // filled; r stays without values until the formula is evaluated into it.
    for (SInt32 row = 1; row <= 3; ++row) {
      for (int k = 0; k < 2; ++k) {
        Finger f;
        ClearFinger(&f);
        f.type = kDoubleType;
        std::memcpy(f.value, k == 0 ? &a[row - 1] : &b[row - 1], 8);
        const UInt32 index[4] = {UInt32(row), 0, 0, 0};
        ASSERT_EQ(SendVariableSetValue(columns[size_t(k)], &f, 1, index), kOMDone);
      }
    }
    Handle ids = NewHandle(Size(columns.size() * sizeof(ObjectID)));
    std::memcpy(*ids, columns.data(), columns.size() * sizeof(ObjectID));
    // The columns must be in the data set before the formula is compiled against it, since its
    // text refers to them by name. The handle of ids stays with the caller, which disposes of it
    // after the call.
    ASSERT_EQ(TackVariablesOntoDataSet(ds, SInt32(columns.size()), ids, -2), kOMDone);
    DisposeHandle(ids);
    ObjectID formula = OMNewObject(kTGenericExpressionClass, doc);
    // Row 1 has a = 1 and b = 2: 3 * 2 = 6 is not above 10, so Div(1, 2) gives 0. Row 2 has 5 and
    // 2: 14 is above 10 and 5 < 9, so 5 - 2 gives 3. Row 3 has 9 and 2: 22 is above 10 but 9 < 9
    // is false, so Div(9, 2) gives 4. Both branches and both halves of the condition thus decide a
    // row.
    const std::string text = "if (a + b) * 2 > 10 and a < 9 then a - b else Div(a, b)";
    ASSERT_EQ(ExpressionSetText(formula, UInt32(text.size()), text.data()), kOMDone);
    ASSERT_EQ(ExpressionCompile(formula, ds, columns[2]), kOMDone);
    ASSERT_TRUE(ExpressionHasCode(formula));
    ASSERT_EQ(ExpressionEvaluate(formula, columns[2], 0), kOMDone);
    const double expected[] = {0, 3, 4};
    for (SInt32 row = 1; row <= 3; ++row) {
      Finger f;
      ClearFinger(&f);
      // Row 1 expects 0, so x starts at -1; a conversion that wrote nothing could not pass for the
      // right answer.
      double x = -1;
      ASSERT_EQ(GetValue(&f, columns[2], UInt32(row), 0, nullptr), noErr);
      ConvertType(&f, &x);
      DisposeFinger(&f);
      EXPECT_EQ(x, expected[row - 1]) << row;
    }
    // The document is disposed of while the object world is still up, before Quit ends it; the
    // second round makes all its objects anew.
    OMDisposeObject(&doc);
    Quit();
  }
}

TEST_F(FunctionBindingTest, AChangedDecimalCharacterRefusesTheCacheAndTheFunctionsAreRegisteredAfresh) {
  ASSERT_EQ(Start(), kOMDone);
  const UInt32 count = FunctionCount();
  Quit();
  // The change falls between Quit and Start, so the coming start finds a cache made under the US
  // format while the comma is in force.
  SetDecimal(',');
  ASSERT_EQ(Start(), kOMDone);
  /* The class cache was good, so no plug-in scan ran: the functions come
     from a scan for function libraries alone. */
  EXPECT_EQ(ProgramCacheState & kCacheStateNotUsed, 0u);
  EXPECT_NE(ProgramCacheState & kCacheStateNumberFormatChanged, 0u);
  EXPECT_NE(ProgramCacheState & kCacheStateFunctionCacheNotUsed, 0u);
  EXPECT_EQ(FunctionCount(), count);
  ExpectWorkingLanguage();
  Quit();
  /* The cache was written again under the new format and is good now. */
  ASSERT_EQ(Start(), kOMDone);
  EXPECT_EQ(ProgramCacheState, 0u);
  EXPECT_EQ(FunctionCount(), count);
}

TEST_F(FunctionBindingTest, ADamagedCacheIsRefusedAndTheFunctionsAreRegisteredAfresh) {
  ASSERT_EQ(Start(), kOMDone);
  const UInt32 count = FunctionCount();
  Quit();
  // The sound image is taken once and each case damages a fresh copy of it. This keeps the cases
  // apart, because a start that refuses the cache also writes a new one.
  const std::vector<UInt8> good = CacheBytes(kFunctionCacheType);
  ASSERT_FALSE(good.empty());
  struct Damage {
    const char* what;
    size_t at;
    UInt32 value;
    bool fixChecksum;
  };
  // The offsets are header fields of the image: library count at 18, entry count at 26, entry
  // offset at 30, pool offset at 38, node count at 42. An entry offset equal to the image size is
  // the first one that lies outside it. The pool case overwrites four bytes and leaves the
  // checksum stale, so there the checksum has to give the damage away.
  const Damage cases[] = {
      {"a flipped byte in the pool", good.size() - 40, 0x5A5A5A5A, false},
      {"entry count past the end", 26, 0x00FFFFFF, true},
      {"entry offset past the end", 30, UInt32(good.size()), true},
      {"odd pool offset", 38, nble::GetU32(&good[38]) + 1, true},
      {"node count past the end", 42, 0x7FFFFFFF, true},
      {"library count past the end", 18, 40, true},
  };
  for (const Damage& d : cases) {
    std::vector<UInt8> bad = good;
    nble::PutU32(&bad[d.at], d.value);
    if (d.fixChecksum) {
      // The checksum adds every byte as a signed value and wraps at 32 bits, leaving out bytes 10
      // to 13, where it is stored itself. A byte 0x5A adds 90 and a byte 0xFF takes away 1. It is
      // computed after the damage is in place, so that the sum agrees and only the checks of
      // counts and offsets can refuse the image.
      UInt32 sum = 0;
      for (size_t i = 0; i < bad.size(); ++i) {
        if (i < 10 || i >= 14) sum += UInt32(SInt32(static_cast<SInt8>(bad[i])));
      }
      nble::PutU32(&bad[10], sum);
      EXPECT_FALSE(FunctionCacheImageIsSound(bad.data(), UInt32(bad.size()))) << d.what;
    }
    ReplaceCacheBytes(bad);
    // A refused cache is no failed start: Start still reports success and the functions are
    // registered from the module again.
    ASSERT_EQ(Start(), kOMDone) << d.what;
    EXPECT_NE(ProgramCacheState & kCacheStateFunctionCacheNotUsed, 0u) << d.what;
    EXPECT_EQ(FunctionCount(), count) << d.what;
    Quit();
  }
}

TEST_F(FunctionBindingTest, ADamagedSetCacheIsRefusedAndTheSetBuiltAgain) {
  ASSERT_EQ(Start(), kOMDone);
  Quit();
  const std::vector<UInt8> good = CacheBytes(kFunctionSetCacheType);
  // The cases read and write fixed offsets up to 42, four bytes each, so the image must reach at
  // least byte 46 before they are safe to index.
  ASSERT_GE(good.size(), 58u);
  EXPECT_TRUE(FunctionSetCacheImageIsSound(good.data(), UInt32(good.size())));
  struct Damage {
    const char* what;
    size_t at;
    UInt32 value;
  };
  // The set's image has its own layout: checksum at 4, function count at 30, an offset to the
  // table of positions at 34, word list at 42. The last case follows the offset at 34 and damages
  // the table itself rather than the header.
  const Damage cases[] = {
      {"checksum", 4, nble::GetU32(&good[4]) + 1},
      {"function count past the end", 30, 0x00FFFFFF},
      {"word list past the end", 42, 0x7FFFFFFF},
      {"first position out of the table", nble::GetU32(&good[34]), 0xFFFF},
  };
  for (const Damage& d : cases) {
    std::vector<UInt8> bad = good;
    nble::PutU32(&bad[d.at], d.value);
    // The sum is put right except in the case that damages the sum itself, where doing so would
    // undo the damage. Here it is kept in bytes 4 to 7, which are left out of the adding.
    if (d.at != 4) {
      UInt32 sum = 0;
      for (size_t i = 0; i < bad.size(); ++i) {
        if (i < 4 || i >= 8) sum += UInt32(SInt32(static_cast<SInt8>(bad[i])));
      }
      nble::PutU32(&bad[4], sum);
    }
    ReplaceCacheBytes(bad, kFunctionSetCacheType);
    ASSERT_EQ(Start(), kOMDone) << d.what;
    // Unlike a damaged function cache, a damaged set cache raises no flag: the functions still
    // come from their own cache and only the class set is built again, which finding "AND" below
    // confirms.
    EXPECT_EQ(ProgramCacheState, 0u) << d.what;
    ExpectWorkingLanguage();
    Quit();
  }
}

TEST_F(FunctionBindingTest, EachSpellingOfATableEntryIsAnObjectAndOnlyTheFirstIsPrimary) {
  ASSERT_EQ(Start(), kOMDone);
  UserFunctionLibrary* lib = nbformula::FunctionLibrary();
  // The spellings of one table entry share its ordinal. The loop below goes through the table in
  // order, so flags[0] belongs to the spelling with the lowest index, the one that must be
  // primary.
  std::map<UInt16, std::vector<UInt32>> flagsByOrdinal;
  const auto* entries = reinterpret_cast<const UserFunctionEntry*>(*lib->entries);
  for (UInt32 i = 0; i < lib->entryCount; ++i) {
    if (entries[i].object != 0) flagsByOrdinal[entries[i].ordinal].push_back(entries[i].flags);
  }
  bool sawThree = false;
  for (const auto& [ordinal, flags] : flagsByOrdinal) {
    // Guards against an empty success: if each ordinal had a single spelling, the check on the
    // later ones would never run.
    sawThree = sawThree || flags.size() == 3;
    ASSERT_FALSE(flags.empty());
    EXPECT_NE(flags[0] & kFunctionPrimarySpelling, 0u) << ordinal;
    for (size_t k = 1; k < flags.size(); ++k) EXPECT_EQ(flags[k] & kFunctionPrimarySpelling, 0u) << ordinal;
  }
  EXPECT_TRUE(sawThree) << "the library has an entry with three spellings";
}

/* Registration's own spellings, with handlers of the test. */
class SpellingTest : public UserFunctionTest {};

TEST_F(SpellingTest, TheContinuationMarkIsReplacedOnlyByATwoCharacterText) {
  // The byte 0xC9 is the ellipsis in Mac Roman. The bracket after it is no hexadecimal digit, so
  // the escape ends where it should.
  const char spelling[] = "Sum(?, ?\xC9)";
  struct Case {
    const char* item;
    const char* expected;
  };
  const Case cases[] = {{"..", "Sum(?, ?..)"}, {"...", "Sum(?, ?\xC9)"}, {"", "Sum(?, ?\xC9)"}};
  UInt16 ordinal = 220;
  for (const Case& c : cases) {
    nbtest::SetIndString(kContinuationStringList, kContinuationItem, c.item);
    // The replacement is remembered between registrations, so it has to be dropped after each
    // change of the string item, or a case would still see the text of the one before.
    nbformula::ForgetContinuationReplacement();
    const ObjectID f = Register(spelling, TestHandler<220>, ordinal++, {0, kGroupColumnSummaries, 0});
    ASSERT_NE(f, 0u);
    EXPECT_EQ(Name(f), c.expected) << c.item;
  }
  nbtest::ForgetIndStrings();
}

TEST_F(SpellingTest, ASpellingIsCutAt255Characters) {
  nbtest::SetIndString(kContinuationStringList, kContinuationItem, "..");
  nbformula::ForgetContinuationReplacement();
  // The 254 letters leave room for one character more. The mark becomes "..", whose first period
  // is the 255th character and is kept; the second period and the four y are cut. 255 is also the
  // most that the length byte of a Pascal string can express.
  std::string longer(254, 'x');
  longer += "\xC9";  // the replacement's second character would be the 256th
  longer += "yyyy";
  const ObjectID f = Register(longer.c_str(), TestHandler<221>, 221, {0, kGroupColumnSummaries, 0});
  ASSERT_NE(f, 0u);
  const std::string name = Name(f);
  EXPECT_EQ(name.size(), 255u);
  EXPECT_EQ(name, std::string(254, 'x') + ".");
  nbtest::ForgetIndStrings();
}

TEST_F(SpellingTest, AHandlerThatFailsTheAttributeQueryLeavesNoObject) {
  // Declines every message, the attribute query of registration included. It captures nothing, so
  // it can be passed as a plain function pointer.
  auto failing = [](UserFunctionMessage*) -> SInt16 { return kOMNotHandled; };
  const UInt32 before = nbformula::FunctionLibrary()->entryCount;
  RegisterSpelling("Broken(?)", false, failing, 0, 222);
  // The count of slots is compared, not only the live objects, so a failed registration may not
  // leave an empty slot behind either.
  EXPECT_EQ(nbformula::FunctionLibrary()->entryCount, before);
}

}  // namespace
}  // namespace uftest
