// Where tests find the built program and the test data (see test_paths.h).
#include "support/test_paths.h"

namespace nbtest {

std::string BinDir() { return NB_TEST_BIN_DIR; }
std::string DataDir() { return NB_TEST_DATA_DIR; }
std::string SourceDir() { return NB_TEST_SOURCE_DIR; }

}  // namespace nbtest
