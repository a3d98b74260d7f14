// The command line a start hands on: switches alone, names made absolute
// and joined, names that cannot be handed on refused, and only a switch
// line read for switches.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include <string>
#include <vector>

#include "shell/command_line.h"
#include "support/temp_folder.h"

namespace {

// Runs BuildCommandLine over a table of argument lists, then asks CommandLineIsSwitch about
// finished lines. Build turns each list into a C-style argument vector and returns what came back
// as a Built, the same type that holds a row's expected values. Which text counts depends on ok:
// line after success, refused after failure.
struct Built {
  bool ok;
  std::string line;
  std::string refused;
};

// Takes the list by value because argv points into its strings, so args must not change once the
// pointers are gathered. One argument gives a count of 2 and three pointers, the last null and
// uncounted.
Built Build(std::vector<std::string> args) {
  args.insert(args.begin(), "numbrook");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Built b{};
  b.ok = nbshell::BuildCommandLine(int(args.size()), argv.data(), &b.line, &b.refused);
  return b;
}

TEST(CommandLine, NamesAreJoinedSwitchesStandAloneAndBadNamesAreRefused) {
  nbtest::TempFolder folder("nb_command_line");
  const std::string a = folder / "a -Embedding.nkd";
  // The file must exist, since realpath fails on a missing one.
  nbtest::WriteDiskFile(a, "x");
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(a.c_str(), resolved), nullptr);
  const std::string absolute = resolved;

  struct Case {
    const char* what;
    std::vector<std::string> args;
    Built expected;
  };
  // The bytes E2 88 9A are UTF-8 for the square root sign, which code page 1252 lacks.
  const Case cases[] = {
      {"nothing", {}, {true, "", ""}},
      {"two names", {a, "/no/such/file"}, {true, absolute + "|/no/such/file", ""}},
      {"an empty argument names nothing", {"", a, ""}, {true, absolute, ""}},
      {"a switch", {"-Automation"}, {true, "-Automation", ""}},
      {"a slash switch", {"/Embedding"}, {true, "/Embedding", ""}},
      {"a name holding the separator", {"/no/such/a|b"}, {false, "", "/no/such/a|b"}},
      {"a switch holding the separator is a name", {"-x|y"}, {false, "", "-x|y"}},
      {"a name without a 1252 form", {"/no/such/\xE2\x88\x9A"}, {false, "", "/no/such/\xE2\x88\x9A"}},
  };
  for (const Case& c : cases) {
    const Built got = Build(c.args);
    EXPECT_EQ(got.ok, c.expected.ok) << c.what;
    if (got.ok) EXPECT_EQ(got.line, c.expected.line) << c.what;
    else EXPECT_EQ(got.refused, c.expected.refused) << c.what;
  }
}

// A leading slash alone does not make a switch, as absolute paths begin with one too.
TEST(CommandLine, OnlyASwitchLineIsReadForSwitches) {
  EXPECT_TRUE(nbshell::CommandLineIsSwitch("-Automation"));
  EXPECT_TRUE(nbshell::CommandLineIsSwitch("/Embedding"));
  EXPECT_FALSE(nbshell::CommandLineIsSwitch("/home/u/a -Embedding.nkd"));
  EXPECT_FALSE(nbshell::CommandLineIsSwitch("/x.nkd|/Embedding"));
  EXPECT_FALSE(nbshell::CommandLineIsSwitch(""));
  EXPECT_FALSE(nbshell::CommandLineIsSwitch(nullptr));
}

}  // namespace
