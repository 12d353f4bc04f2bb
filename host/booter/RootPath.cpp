/*
 * Joins the root folder and the path as plain text, without looking at the file system.
 */
#include "host/booter/RootPath.h"

#include <cstdlib>

namespace booter {

std::string RootedPath(const std::string& path) {
  const char* root = std::getenv("K73910_ROOT");
  if (root == nullptr || *root == '\0' || path.empty() || path[0] != '/')
    return path;
  std::string rooted(root);
  // The path brings its own slash: root "/tmp/r/" and "/etc/x" give "/tmp/r/etc/x".
  while (!rooted.empty() && rooted.back() == '/')
    rooted.pop_back();
  return rooted + path;
}

}  // namespace booter
