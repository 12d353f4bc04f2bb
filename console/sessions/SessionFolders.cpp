#include "console/sessions/SessionFolders.h"

#include <cctype>
#include <vector>

#include "console/sessions/SessionFileList.h"
#include "core/model/ConsoleTypes.h"

namespace {

bool SameTextAs(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return i == a.size() && !b[i];
}

}  // namespace

std::string ProjectsFolder() { return ConsoleFolder + "/Projects/"; }
std::string TemplatesFolder() { return ConsoleFolder + "/templates/"; }

bool MapPeerPath(const std::string& PeerPath, std::string& Local) {
  std::string p = PeerPath;
  for (char& c : p)
    if (c == '\\') c = '/';
  // A drive letter names the sender's disk, never ours.
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) p.erase(0, 2);
  std::vector<std::string> parts;
  for (size_t start = 0; start <= p.size();) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    const std::string part = p.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string root;
    if (SameTextAs(parts[i], "projects")) root = ProjectsFolder();
    else if (SameTextAs(parts[i], "templates")) root = TemplatesFolder();
    else continue;
    if (i + 1 >= parts.size()) return false;
    std::string local = root;
    for (size_t k = i + 1; k < parts.size(); ++k) {
      if (!IsValidFileName(parts[k])) return false;
      local += parts[k];
      if (k + 1 < parts.size()) local += "/";
    }
    Local = local;
    return true;
  }
  return false;
}

bool IsPlainFileName(const std::string& Name) {
  return !Name.empty() && Name != "." && Name != ".." && IsValidFileName(Name);
}
