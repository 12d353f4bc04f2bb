// Off the board every absolute path the booter opens is moved under the
// folder named by K73910_ROOT (unset or empty: paths stay as given).
#pragma once

#include <string>

namespace booter {

std::string RootedPath(const std::string& path);

}  // namespace booter
