/*
 * Turns a bare library name into a path inside one folder, opens that file with dlopen and looks
 * up functions through the handle. The folder is shared by the whole process and guarded by a
 * lock, while each loader object owns its own handle and takes no lock for it. A change of folder
 * affects later loads only.
 */
#include "platform/board/BoardLibrary.h"

#include <mutex>

#include <dlfcn.h>

#include "platform/sys/Sys.h"

namespace board {

namespace {
std::mutex gLock;
std::string gFolder;

// Cuts a tail of "@" and digits, then one leading underscore: "_Open@8" gives "Open", but
// "Open@x1" stays whole because its tail is not a number.
std::string PlainName(const std::string& name) {
  std::string s = name;
  const auto at = s.rfind('@');
  if (at != std::string::npos && at + 1 < s.size() &&
      s.find_first_not_of("0123456789", at + 1) == std::string::npos)
    s.erase(at);
  if (!s.empty() && s[0] == '_') s.erase(0, 1);
  return s;
}
}  // namespace

std::string LibraryFolder() {
  std::lock_guard<std::mutex> g(gLock);
  return gFolder.empty() ? sys::ProgramFolder() : gFolder;
}

void SetLibraryFolder(const std::string& folder) {
  std::lock_guard<std::mutex> g(gLock);
  gFolder = folder;
}

std::string LibraryFileName(const std::string& name) {
  const std::string dll = ".dll";
  if (name.size() > dll.size()) {
    std::string tail = name.substr(name.size() - dll.size());
    for (char& c : tail) c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
    if (tail == dll) return name.substr(0, name.size() - dll.size()) + ".so";
  }
  return name + ".so";
}

TBoardLibrary::~TBoardLibrary() { Unload(); }

bool TBoardLibrary::Load(const std::string& name) {
  // The previous library goes first, so a failed load leaves the object empty. Addresses taken
  // from it must no longer be used.
  Unload();
  const std::string folder = sys::ExcludeTrailingPathDelimiter(LibraryFolder());
  if (folder.empty() || folder[0] != '/') return false;
  // A slash could lead the name out of the folder.
  if (name.empty() || name.find('/') != std::string::npos) return false;
  const std::string path = folder + "/" + LibraryFileName(name);
  if (!sys::FileExists(path)) return false;
  // An absolute path: the loader does not search.
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) return false;
  path_ = path;
  return true;
}

void TBoardLibrary::Unload() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
  path_.clear();
}

void* TBoardLibrary::Symbol(const std::string& name) const {
  if (!handle_) return nullptr;
  if (void* p = ::dlsym(handle_, name.c_str())) return p;
  const std::string plain = PlainName(name);
  if (plain != name) return ::dlsym(handle_, plain.c_str());
  return nullptr;
}

}  // namespace board
