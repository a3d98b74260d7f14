/*
** Where tests find the built program's files and the checked-in test data.
*/
#ifndef NB_TESTS_SUPPORT_TEST_PATHS_H
#define NB_TESTS_SUPPORT_TEST_PATHS_H

#include <string>

namespace nbtest {

/* The folder holding the executable, its resource files and the plug-in folder. */
std::string BinDir();
/* tests/data in the source tree. */
std::string DataDir();
/* The top of the source tree. */
std::string SourceDir();

}  // namespace nbtest

#endif
