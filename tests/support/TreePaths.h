// Where the source tree and its build lie, for the tests that start the
// built programs or read files kept in the tree.
#pragma once

#include <string>

namespace testsupport {

// Both without a closing slash.
const std::string& SourceDir();
const std::string& BinaryDir();

}  // namespace testsupport
