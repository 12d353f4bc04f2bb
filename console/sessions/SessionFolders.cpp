/*
 * Finds the console's own folders, translates paths sent by a peer into them, and clears away
 * temporaries left by unfinished saves. MapPeerPath keeps only the part of a path below the
 * projects or templates folder and puts it under the local root.
 */
#include "console/sessions/SessionFolders.h"

#include <cctype>
#include <filesystem>
#include <vector>

#include "core/lib/Log.h"

#include "console/sessions/SessionFileList.h"
#include "core/model/ConsoleTypes.h"

namespace {

// The casts matter: tolower is undefined for negative char values, which bytes above 127 can be.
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
  // Running to start == size lets the last part be taken; empty parts from doubled or trailing
  // slashes are dropped.
  for (size_t start = 0; start <= p.size();) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    const std::string part = p.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  // The first part named projects or templates decides, so D:\Shows\Projects\Gala\a.ses becomes
  // Gala/a.ses under ProjectsFolder. Local is written only on success.
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string root;
    if (SameTextAs(parts[i], "projects")) root = ProjectsFolder();
    else if (SameTextAs(parts[i], "templates")) root = TemplatesFolder();
    else continue;
    // A path that ends at the root names no file.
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

namespace {
bool EndsWithText(const std::string& a, const char* b) {
  const size_t n = std::char_traits<char>::length(b);
  return a.size() >= n && SameTextAs(a.substr(a.size() - n), b);
}

// "." + target + "." + six letters or digits, for a target of ours.
bool IsSaveTemporary(const std::string& name, bool consoleFolder) {
  // The dot and six characters: .show.ses.a1B2c3 has 16, so the dot is at 9 and the target is the
  // 8 characters show.ses.
  constexpr size_t kSuffix = 7;
  if (name.size() < 2 + kSuffix || name[0] != '.' || name[name.size() - kSuffix] != '.') return false;
  for (size_t i = name.size() - kSuffix + 1; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  const std::string target = name.substr(1, name.size() - 1 - kSuffix);
  if (EndsWithText(target, ".ses")) return true;
  return consoleFolder && (target == "_recoveryA.dat" || target == "_recoveryB.dat");
}
}  // namespace

// Temporaries are known by name alone, so this must not run while a save is writing one.
int RemoveStaleSaveTemporaries() {
  namespace fs = std::filesystem;
  int removed = 0;
  auto take = [&removed](const fs::directory_entry& e, bool consoleFolder) {
    std::error_code ec;
    // is_regular_file follows links, so links need their own test.
    if (!e.is_regular_file(ec) || e.is_symlink(ec)) return;
    if (!IsSaveTemporary(e.path().filename().string(), consoleFolder)) return;
    if (fs::remove(e.path(), ec)) ++removed;
  };
  std::error_code ec;
  // Only the console folder's top level is searched; the other two are searched with their
  // subfolders.
  for (const auto& e : fs::directory_iterator(ConsoleFolder, ec)) take(e, true);
  for (const std::string& root : {ProjectsFolder(), TemplatesFolder()}) {
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) take(*it, false);
    ec.clear();
  }
  if (removed > 0) LogLine("removed " + std::to_string(removed) + " unfinished save files");
  return removed;
}
