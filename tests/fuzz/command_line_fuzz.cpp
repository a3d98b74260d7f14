/*
** Fuzz target for the command line a start hands on: the input is the
** argument list, arguments separated by zero bytes. The line is refused, or
** it is a switch alone, or it holds one name for every non-empty argument;
** a line of names is never read for switches, the porting layer keeps the
** line as handed, and the framework's word split of a switch line stays
** inside it.
*/
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/event_glue.h"
#include "platform/win32/framework.h"
#include "shell/command_line.h"

namespace {

constexpr size_t kMaxArguments = 16;

void Check(bool condition) {
  if (!condition) std::abort();
}

class ReadLine : public win32::CWinApp {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = {"numbrook"};
  std::string word;
  for (size_t i = 0; i < size && args.size() <= kMaxArguments; ++i) {
    if (data[i] == 0) {
      args.push_back(word);
      word.clear();
    } else {
      word += char(data[i]);
    }
  }
  if (args.size() <= kMaxArguments) args.push_back(word);
  std::vector<char*> argv;
  size_t named = 0;
  for (std::string& a : args) {
    argv.push_back(a.data());
    named += a.empty() ? 0 : 1;
  }
  --named;
  argv.push_back(nullptr);

  std::string line, refused;
  if (!nbshell::BuildCommandLine(int(args.size()), argv.data(), &line, &refused)) {
    Check(!refused.empty());
    return 0;
  }
  if (nbshell::CommandLineIsSwitch(line.c_str())) {
    Check(line[0] == '-' || line[0] == '/');
  } else if (!line.empty() && line[0] != '-') {
    size_t names = 1;
    for (char c : line) names += c == '|' ? 1 : 0;
    Check(names == named);
  }
  ASI_ParseCommandLine(line.c_str());
  Check(line == PlatformCommandLine());
  ReadLine app;
  app.m_lpCmdLine = PlatformCommandLine();
  win32::CCommandLineInfo info;
  if (nbshell::CommandLineIsSwitch(app.m_lpCmdLine)) app.ParseCommandLine(info);
  ASI_ParseCommandLine("");
  return 0;
}
