// Ini files with the class library's semantics: sections and keys compare
// without regard to case, every read takes a default, every write goes
// straight through to the file, and sections can be listed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ini {

class TIniFile {
public:
  explicit TIniFile(std::string fileName);
  ~TIniFile();

  const std::string& FileName() const { return fileName_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  // Integers accept decimal and "$"/"0x" hexadecimal; anything else gives def.
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  double ReadFloat(const std::string& section, const std::string& key, double def) const;

  // Each write updates the file at once, except between BeginUpdate and
  // EndUpdate, which writes the file once for all of them (the file is
  // what the same writes one by one would have left); false when it could
  // not be written.
  bool WriteString(const std::string& section, const std::string& key, const std::string& value);
  bool WriteInteger(const std::string& section, const std::string& key, int value);
  bool WriteBool(const std::string& section, const std::string& key, bool value);
  bool WriteFloat(const std::string& section, const std::string& key, double value);

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(const std::string& section) const;  // key names
  bool EraseSection(const std::string& section);
  bool DeleteKey(const std::string& section, const std::string& key);

  // Writes are held until the matching EndUpdate (nesting counts).
  void BeginUpdate();
  bool EndUpdate();

  // Re-reads the file (another program may have changed it).
  void Reload();

  // The file is written readable and writable by its owner only, from its
  // first byte on (settings that must not be read by others).
  bool OwnerOnly = false;

private:
  struct Data;
  bool Flush();
  bool Changed();  // a write: flushed now, or at the end of the update
  int updating_ = 0;
  bool pending_ = false;
  std::string fileName_;
  mutable std::mutex lock_;
  std::unique_ptr<Data> data_;
};

}  // namespace ini
