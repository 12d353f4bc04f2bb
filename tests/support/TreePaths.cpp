// The only file of the tests that is compiled with the tree's paths: on
// every test unit's command line they made each clone of the tree compile
// all of them afresh instead of taking them from the compiler cache.
#include "support/TreePaths.h"

namespace testsupport {

const std::string& SourceDir() {
  static const std::string dir = TARSINE_SOURCE_DIR;
  return dir;
}

const std::string& BinaryDir() {
  static const std::string dir = TARSINE_BINARY_DIR;
  return dir;
}

}  // namespace testsupport
