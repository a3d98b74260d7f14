// The class cache across starts: written after a scan, reused while the
// plug-in folder is unchanged (its libraries then load at their classes'
// first message), and refused, removed and rebuilt after any change or
// damage.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "objects/registry_internal.h"
#include "om_fixture_plugins.h"
#include "om_streams.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "preferences_fixture.h"
#include "support/test_paths.h"

namespace preftest {
namespace {

namespace fs = std::filesystem;

/* These starts have no function library, so the function table is empty,
   never cached, and its bit is set on every start: only the class cache's
   bits are in question here. */
UInt32 ClassCacheState() { return ProgramCacheState & ~UInt32(kCacheStateFunctionCacheNotUsed); }

constexpr UInt32 kCacheType = 'XCls';
// Byte offsets into the cache image. The tests below edit single bytes at these places, so they
// must follow the layout that the cache writer uses.
constexpr size_t kBuildIdentityAt = 34;
constexpr size_t kLibraryCountAt = 22;
constexpr size_t kClassCountAt = 24;
constexpr size_t kBuiltInCountAt = 38;

using omtest::FixturePath;
using omtest::kFixtureProbe;
using omtest::kProbeBase;
using omtest::ProbeMessage;

/* The checksum written independently: every byte but the four at 4, taken
   as signed, stored little-endian. */
void Reseal(std::vector<uint8_t>* b) {
  // An image under 8 bytes cannot hold the whole checksum field and stays as it is; the
  // zero-length cut below depends on this.
  if (b->size() < 8) return;
  UInt32 sum = 0;
  for (size_t i = 0; i < b->size(); ++i) {
    // Each byte is sign-extended before it is added, so 0xFF counts as -1 and the sum wraps modulo
    // 2^32. Adding unsigned bytes would give another sum as soon as one byte is 0x80 or more.
    if (i < 4 || i >= 8) sum += UInt32(SInt32(static_cast<int8_t>((*b)[i])));
  }
  // A sum of 0x01020304 is stored as 04 03 02 01 at offsets 4 to 7.
  for (int i = 0; i < 4; ++i) (*b)[size_t(4 + i)] = uint8_t(sum >> (8 * i));
}

// RTLD_NOLOAD makes dlopen answer only for a library that is already in the process, so asking
// does not load it. A successful call takes a reference, which dlclose gives back; otherwise the
// check itself would keep the library loaded.
bool Loaded(const std::string& path) {
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (module != nullptr) ::dlclose(module);
  return module != nullptr;
}

// Drives whole starts and quits against a private plug-in folder and preferences file. The cache
// is resource 0 of type XCls in that file, and the tests read or rewrite it between a Quit and the
// next Start.
class ClassCacheTest : public PreferencesTest {
 protected:
  void Install(const char* fixture, const std::string& as) {
    // copy_file refuses an existing target, so an older library of that name goes first; removing
    // a name that is absent is no error.
    fs::remove(plugins_ + "/" + as);
    fs::copy_file(FixturePath(fixture), plugins_ + "/" + as);
  }
  // Gives an empty vector when the file cannot be opened or holds no cache. The bytes are copied
  // out before CloseResFile, which releases the resource's handle.
  std::vector<uint8_t> CacheBytes() {
    std::vector<uint8_t> bytes;
    SInt16 refNum = PlatformOpenResFilePath(PreferencesPath().c_str(), fsRdPerm);
    if (refNum <= 0) return bytes;
    Handle h = Get1Resource(kCacheType, 0);
    if (h != nullptr) bytes.assign(*h, *h + GetHandleSize(h));
    CloseResFile(refNum);
    return bytes;
  }
  void PutCacheBytes(const std::vector<uint8_t>& bytes) {
    SInt16 refNum = PlatformOpenResFilePath(PreferencesPath().c_str(), fsRdWrPerm);
    ASSERT_GT(refNum, 0);
    Handle h = Get1Resource(kCacheType, 0);
    ASSERT_NE(h, nullptr);
    // The handle is resized before the copy, and *h is read again afterwards because resizing may
    // move the block.
    SetHandleSize(h, Size(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    // Without this mark UpdateResFile would not write the new bytes to disk.
    ChangedResource(h);
    UpdateResFile(refNum);
    CloseResFile(refNum);
  }
  const OMClassEntry& Entry(ClassID c) { return *nbom::ClassAt(registry_, c); }
  // Looks the class up by its code on every call and answers 0 unless the message came back with
  // kOMDone.
  UInt32 Probe(UInt32 code) {
    ProbeMessage m{};
    m.header.code = kFixtureProbe;
    return OMSendMessageToClass(&m.header, OMLookupClassName(code)) == kOMDone ? m.value : 0;
  }
  /* A start that wrote a cache, and its quit. */
  void StartOnceAndQuit() {
    ASSERT_EQ(Start(), kOMDone);
    Quit();
    ASSERT_FALSE(CacheBytes().empty());
  }
};

TEST_F(ClassCacheTest, AnUnchangedFolderReusesTheCacheAndLoadsALibraryAtItsFirstMessage) {
  Install("OMFixture.so", "Fixture.so");
  const std::string library = plugins_ + "/Fixture.so";
  // The first start finds no cache, scans the folder and writes one at the latest by Quit; the ids
  // noted here are compared with those of the second start.
  ASSERT_EQ(Start(), kOMDone);
  EXPECT_EQ(ClassCacheState(), kCacheStateNoCache | kCacheStateNotUsed);  // a new file
  const UInt32 classCount = registry_->classCount;
  const ClassID parent = OMLookupClassName('FxPa');
  const ClassID child = OMLookupClassName('FxCh');
  const ClassID orphan = OMLookupClassName('FxOr');
  ASSERT_GT(parent, kBuiltInClassCount);
  Quit();
  // The library must be gone after Quit, or finding it unloaded after the second start would prove
  // nothing.
  EXPECT_FALSE(Loaded(library));

  // Plug-ins are named inside their folder; no other path is kept.
  const std::vector<uint8_t> bytes = CacheBytes();
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("Fixture.so"), std::string::npos);
  EXPECT_EQ(text.find(plugins_ + "/Fixture.so"), std::string::npos);
  EXPECT_TRUE(ClassCacheImageIsSound(bytes.data(), UInt32(bytes.size())));

  ASSERT_EQ(Start(), kOMDone);
  // No bit set means that the cache was read and used. The class count, ids and parent links must
  // then equal those of the scan.
  EXPECT_EQ(ClassCacheState(), 0u);
  EXPECT_EQ(registry_->classCount, classCount);
  EXPECT_EQ(OMLookupClassName('FxPa'), parent);
  EXPECT_EQ(OMLookupClassName('FxCh'), child);
  EXPECT_EQ(OMGetParentClass(child), parent);
  EXPECT_EQ(OMGetParentClass(orphan), 0u);
  // The class is known from the cache alone: its entry is marked unloaded, and the library is not
  // yet in the process.
  EXPECT_EQ(Entry(child).kind, kOMDispatchPluginUnloaded);
  EXPECT_FALSE(Loaded(library));
  // This first message loads the library. The parent's entry is bound by the same step, as the
  // check two lines down shows before the parent is probed itself.
  EXPECT_EQ(Probe('FxCh'), kProbeBase + 1);
  EXPECT_TRUE(Loaded(library));
  EXPECT_EQ(Entry(parent).kind, kOMDispatchPluginBound);
  EXPECT_EQ(Probe('FxPa'), kProbeBase + 2);
  // Built-in classes are bound again through the static table.
  EXPECT_EQ(Entry(kTObjectClass).kind, kOMDispatchBuiltIn);
  EXPECT_NE(Entry(kTObjectClass).dispatcher, nullptr);
  EXPECT_NE(PreferencesFileObject, 0u);
}

TEST_F(ClassCacheTest, AnyChangeMakesTheCacheStaleAndAScanRebuildsIt) {
  const auto flipMiddle = [this] {
    std::vector<uint8_t> b = CacheBytes();
    // Flips one bit and leaves the stored checksum alone, so the sum of the bytes is off by 16 and
    // no longer matches.
    b[b.size() / 2] ^= 0x10;
    PutCacheBytes(b);
  };
  const auto otherBuild = [this] {
    std::vector<uint8_t> b = CacheBytes();
    // Resealed afterwards, so the checksum is right and the build identity is the only thing left
    // to refuse.
    b[kBuildIdentityAt] ^= 0x01;
    Reseal(&b);
    PutCacheBytes(b);
  };
  const auto linkOut = [this] {
    fs::remove(plugins_ + "/Older.so");
    // The target is a genuine fixture library, so the link leading out of the folder is what sets
    // this case apart.
    fs::copy_file(FixturePath("OMFixtureOld.so"), temp_ / "Outside.so", fs::copy_options::overwrite_existing);
    fs::create_symlink(temp_ / "Outside.so", plugins_ + "/Older.so");
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    UInt32 state;        // of the start after the change
    bool reusedAfter;    // at the start after that
  } cases[] = {
      {"unchanged", [] {}, 0, true},
      {"file name in another letter case",
       [this] { fs::rename(plugins_ + "/Fixture.so", plugins_ + "/FIXTURE.so"); }, 0, true},
      {"library touched",
       [this] {
         const auto path = plugins_ + "/Fixture.so";
         // The library's bytes stay the same; the later modification time alone must make the
         // cache stale.
         fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
       },
       kCacheStateNotUsed, true},
      {"library added", [this] { Install("OMFixture.so", "Third.so"); }, kCacheStateNotUsed, true},
      {"library removed", [this] { fs::remove(plugins_ + "/Older.so"); }, kCacheStateNotUsed, true},
      {"library replaced", [this] { Install("OMFixture.so", "Older.so"); }, kCacheStateNotUsed, true},
      {"a library that is no plug-in", [this] { Install("OMNotPlugin.so", "Plain.so"); }, kCacheStateNotUsed,
       false},
      {"a link out of the folder in place of a library", linkOut, kCacheStateNotUsed, false},
      {"cache damaged", flipMiddle, kCacheStateInvalid | kCacheStateNotUsed, true},
      {"cache of another build", otherBuild, kCacheStateInvalid | kCacheStateNotUsed, true},
      {"preferences file gone", [this] { fs::remove(PreferencesPath()); },
       kCacheStateNoCache | kCacheStateNotUsed, true},
  };
  // Each case begins with an emptied folder, no preferences file and the same two libraries, so
  // nothing carries over from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(plugins_);
    fs::create_directory(plugins_);
    fs::remove(PreferencesPath());
    Install("OMFixture.so", "Fixture.so");
    Install("OMFixtureOld.so", "Older.so");
    StartOnceAndQuit();

    c.change();
    ASSERT_EQ(Start(), kOMDone);
    EXPECT_EQ(ClassCacheState(), c.state);
    const ClassID child = OMLookupClassName('FxCh');
    ASSERT_NE(child, 0u);
    // The entry's kind shows which way the start went: a reused cache leaves the class unloaded,
    // while a scan has already bound it. The probe must succeed either way.
    EXPECT_EQ(Entry(child).kind, c.state == 0 ? kOMDispatchPluginUnloaded : kOMDispatchPluginBound);
    EXPECT_EQ(Probe('FxCh'), kProbeBase + 1);
    Quit();

    ASSERT_EQ(Start(), kOMDone);
    // After a change the scan normally leaves a cache that the next start reuses. A file that is
    // no plug-in, or a link out of the folder, keeps the next start from reusing it too.
    EXPECT_EQ(ClassCacheState() == 0, c.reusedAfter) << ProgramCacheState;
    Quit();
  }
}

TEST_F(ClassCacheTest, EveryCountOffsetAndNameIsCheckedBeforeUse) {
  Install("OMFixture.so", "Fixture.so");
  StartOnceAndQuit();
  const std::vector<uint8_t> good = CacheBytes();
  ASSERT_TRUE(ClassCacheImageIsSound(good.data(), UInt32(good.size())));
  // A cache laid out by hand from the format (one built-in class, one
  // folder, no library), the fuzzer's seed after its selector byte.
  const std::string seed =
      nbtest::ReadDiskFile(nbtest::SourceDir() + "/tests/fuzz/corpus/preferences_file/cache_minimal");
  ASSERT_GT(seed.size(), 1u);
  EXPECT_TRUE(ClassCacheImageIsSound(seed.data() + 1, UInt32(seed.size() - 1)));

  std::vector<std::vector<uint8_t>> refused;
  // Cuts run from nothing at all to one byte short of the whole. They are resealed so that the
  // length checks, not the checksum, have to refuse them.
  for (size_t n : {size_t(0), size_t(69), size_t(149), good.size() / 2, good.size() - 1}) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
    Reseal(&cut);
    refused.push_back(cut);
  }
  // One count at a time is raised by one and the image resealed, so the count must be found out by
  // comparing it with the rest of the image.
  for (size_t field : {kLibraryCountAt, kClassCountAt, kBuiltInCountAt}) {
    std::vector<uint8_t> b = good;
    b[field] += 1;
    Reseal(&b);
    refused.push_back(b);
  }
  // A library named outside the plug-in folder, checksum and all.
  std::vector<uint8_t> escaping = good;
  const std::string name = "Fixture.so";
  auto at = std::search(escaping.begin(), escaping.end(), name.begin(), name.end());
  ASSERT_NE(at, escaping.end());
  // Both names are ten characters long, so the swap moves nothing and every offset and length in
  // the image stays valid.
  std::memcpy(&*at, "../Plug.so", name.size());
  Reseal(&escaping);
  refused.push_back(escaping);
  for (const auto& b : refused) {
    EXPECT_FALSE(ClassCacheImageIsSound(b.data(), UInt32(b.size()))) << b.size();
  }

  // At start-up such a cache is removed and the folder scanned.
  PutCacheBytes(escaping);
  ASSERT_EQ(Start(), kOMDone);
  // The no-cache bit stays clear because a cache was there; it was refused and a scan took its
  // place.
  EXPECT_EQ(ClassCacheState(), kCacheStateInvalid | kCacheStateNotUsed);
  EXPECT_EQ(Entry(OMLookupClassName('FxCh')).kind, kOMDispatchPluginBound);
  Quit();
  const std::vector<uint8_t> rebuilt = CacheBytes();
  EXPECT_TRUE(ClassCacheImageIsSound(rebuilt.data(), UInt32(rebuilt.size())));
}

}  // namespace
}  // namespace preftest
