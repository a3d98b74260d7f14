/*
** Replays the map reader's fuzzing corpus in every build. Files named
** valid-* must parse and survive a write and a second read unchanged;
** damaged-* must be refused; anything else (inputs the fuzzer found) must
** simply be handled without touching memory outside the input.
*/
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/resources/resource_map.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;

TEST(ResourceCorpus, EveryCorpusFileIsHandled) {
  const fs::path corpus = fs::path(nbtest::SourceDir()) / "tests/fuzz/corpus/resource_map";
  int valid = 0, damaged = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    nbres::ResourceFileImage image;
    const OSErr err = nbres::ReadResourceFile(bytes, &image);
    if (name.rfind("valid-", 0) == 0) {
      ++valid;
      ASSERT_EQ(err, noErr) << name;
      std::vector<uint8_t> written;
      ASSERT_EQ(nbres::WriteResourceFile(image, &written), noErr) << name;
      nbres::ResourceFileImage again;
      ASSERT_EQ(nbres::ReadResourceFile(written, &again), noErr) << name;
      ASSERT_EQ(again.entries.size(), image.entries.size()) << name;
      for (size_t i = 0; i < image.entries.size(); ++i) {
        EXPECT_EQ(again.entries[i].id, image.entries[i].id) << name;
        EXPECT_EQ(again.entries[i].name, image.entries[i].name) << name;
        EXPECT_EQ(again.entries[i].data, image.entries[i].data) << name;
      }
    } else if (name.rfind("damaged-", 0) == 0) {
      ++damaged;
      EXPECT_EQ(err, mapReadErr) << name;
    } else {
      EXPECT_TRUE(err == noErr || err == mapReadErr) << name;
    }
  }
  EXPECT_GT(valid, 0);
  EXPECT_GT(damaged, 0);
}

}  // namespace
