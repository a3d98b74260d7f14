/*
** The resource files a fixture found open, so that its tear-down closes
** only what its test opened (the program's own file and the plug-ins'
** files among them) and leaves the chain as it was: a file left open sits
** below the next test's program file, and when it is current the program's
** resources are out of reach.
*/
#ifndef NB_TESTS_SUPPORT_OPEN_RESOURCE_FILES_H
#define NB_TESTS_SUPPORT_OPEN_RESOURCE_FILES_H

#include <set>

#include "platform/types.h"

namespace nbtest {

/* The resource files open now, the system file aside. */
std::set<SInt16> OpenResourceFiles();
/* Closes every resource file open now that `before` does not hold. */
void CloseResourceFilesOpenedSince(const std::set<SInt16>& before);

}  // namespace nbtest

#endif
