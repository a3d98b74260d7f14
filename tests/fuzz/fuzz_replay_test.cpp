// Replays every fuzz corpus through its target's entry point, and checks
// that each corpus folder and each target have their partner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz_registry.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCorpusRoot = NB_FUZZ_CORPUS_DIR;

std::vector<fs::path> CorpusFiles(const std::string& name) {
  std::vector<fs::path> files;
  std::error_code error;
  // With the error code passed in, a missing folder gives an empty list instead of an exception,
  // and the replay test then fails on that list by name.
  for (const auto& entry : fs::directory_iterator(kCorpusRoot / name, error)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting makes each run replay the inputs in the same order,
  // which matters because targets keep static state from one input to the next.
  std::sort(files.begin(), files.end());
  return files;
}

// The parameter is an index into kFuzzTargets.
class FuzzReplay : public ::testing::TestWithParam<size_t> {};

TEST_P(FuzzReplay, EveryCorpusInputIsHandled) {
  const FuzzTarget& target = kFuzzTargets[GetParam()];
  const std::vector<fs::path> files = CorpusFiles(target.name);
  ASSERT_FALSE(files.empty()) << "no inputs in " << (kCorpusRoot / target.name);
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    /* A target that aborts ends the program; this line names the input. */
    std::fprintf(stderr, "replaying %s\n", file.c_str());
    const int answer = target.run(bytes.data(), bytes.size());
    // These are the two results libFuzzer defines: 0 for an ordinary input, -1 for one to keep out
    // of the corpus.
    EXPECT_TRUE(answer == 0 || answer == -1) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::Range<size_t>(0, kFuzzTargetCount),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           // GoogleTest accepts only letters, digits and underscores here, and
                           // each name must be unique.
                           return std::string(kFuzzTargets[info.param].name);
                         });

TEST(FuzzCorpora, EveryCorpusFolderHasItsTarget) {
  std::set<std::string> targets;
  for (size_t i = 0; i < kFuzzTargetCount; ++i) targets.insert(kFuzzTargets[i].name);
  // Only folders without a target are caught here; a target without a folder fails in the replay
  // test.
  for (const auto& entry : fs::directory_iterator(kCorpusRoot)) {
    if (!entry.is_directory()) continue;
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(targets.count(name) == 1) << "corpus " << name << " has no " << name << "_fuzz.cpp";
  }
}

}  // namespace
