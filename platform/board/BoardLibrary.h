// The board maker's management libraries, loaded by name when their file is
// present. They are looked for only in one configured absolute folder
// (default the program folder), never along the library search path: a
// library planted elsewhere is never run.
#pragma once

#include <string>

namespace board {

// The folder the libraries are loaded from. A folder that is not absolute
// loads nothing.
std::string LibraryFolder();
void SetLibraryFolder(const std::string& folder);  // empty: the program folder again

// The file a library name stands for in that folder: the name with a
// ".dll" ending replaced by ".so", or ".so" appended ("EApi_1" ->
// "EApi_1.so", "SUSI4.dll" -> "SUSI4.so").
std::string LibraryFileName(const std::string& name);

class TBoardLibrary {
public:
  TBoardLibrary() = default;
  ~TBoardLibrary();
  TBoardLibrary(const TBoardLibrary&) = delete;
  TBoardLibrary& operator=(const TBoardLibrary&) = delete;

  // Loads the named library from the library folder; false when the file is
  // missing or cannot be loaded (nothing is reported).
  bool Load(const std::string& name);
  void Unload();
  bool Loaded() const { return handle_ != nullptr; }
  // The address of an exported function, or null. A name decorated in the
  // standard-call manner ("_Name@8") is also found under its plain name,
  // as the libraries export it on this system.
  void* Symbol(const std::string& name) const;
  const std::string& Path() const { return path_; }

private:
  void* handle_ = nullptr;
  std::string path_;
};

}  // namespace board
