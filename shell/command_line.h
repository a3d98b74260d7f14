/*
** The command line one start hands to the program (see command_line.cpp).
*/
#ifndef NB_SHELL_COMMAND_LINE_H
#define NB_SHELL_COMMAND_LINE_H

#include <string>

namespace nbshell {

/* The arguments as the command line: a switch alone, or the file names
   made absolute, in Windows-1252, joined by '|'. False, with the name in
   `refused` (as given, UTF-8), when a name has no Windows-1252 form or
   holds a '|'. */
bool BuildCommandLine(int argc, char** argv, std::string* line, std::string* refused);

/* True when the line is a switch (a start by automation) rather than file
   names, so only then are switches read from it. */
bool CommandLineIsSwitch(const char* line);

}  // namespace nbshell

#endif
