/*
** The command line a start hands on. A switch stands alone (a start by
** automation); otherwise every argument is a file name, made an absolute
** path first, since a running instance that receives the names has a
** working folder of its own, and the names are joined by '|'.
**
** Only a switch line is read for switches: a file name may hold a space
** followed by "-Embedding", and splitting a line of names into words would
** take that for a start by automation and open nothing.
*/
#include "shell/command_line.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/text/cp1252.h"

namespace nbshell {
namespace {

constexpr char kNameSeparator = '|';

/* A switch starts with '-', or with '/' when it names no file and holds no
   other '/' (a path). It never holds the names' separator, which would
   split it into names on the receiving side: such an argument is a name,
   and refused as one. */
bool LooksLikeSwitch(const std::string& arg, bool checkDisk) {
  if (arg.empty() || arg.find(kNameSeparator) != std::string::npos) return false;
  if (arg[0] == '-') return true;
  if (arg[0] != '/' || arg.find('/', 1) != std::string::npos) return false;
  struct stat st;
  return !checkDisk || stat(arg.c_str(), &st) != 0;
}

}  // namespace

bool BuildCommandLine(int argc, char** argv, std::string* line, std::string* refused) {
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] != nullptr ? argv[i] : "";
    /* An empty argument names nothing; handed on, it would end the names. */
    if (arg.empty()) continue;
    if (LooksLikeSwitch(arg, true)) {
      *line = arg;
      return true;
    }
    char resolved[PATH_MAX];
    const std::string path = realpath(arg.c_str(), resolved) != nullptr ? std::string(resolved) : arg;
    std::string cp1252;
    if (!nbtext::Utf8ToCp1252(path, &cp1252) || cp1252.find(kNameSeparator) != std::string::npos) {
      *refused = path;
      return false;
    }
    names.push_back(cp1252);
  }
  line->clear();
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) *line += kNameSeparator;
    *line += names[i];
  }
  return true;
}

bool CommandLineIsSwitch(const char* line) { return line != nullptr && LooksLikeSwitch(line, false); }

}  // namespace nbshell
