/*
 * Keeps an ini file in memory as ordered sections of key and value pairs. Reads are answered from
 * memory; a write changes memory and then saves the whole file through Changed and Flush, unless
 * BeginUpdate has put saving off until the matching EndUpdate. Names are matched without regard to
 * case but stored as first written. Blank lines and comment lines aren't loaded, so a save doesn't
 * write them back. lock_ guards the data and can't be taken twice by one thread, so the helpers
 * that run under it don't lock.
 */
#include "platform/ini/IniFile.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ini {

namespace {

std::string Lower(std::string s) {
  // The unsigned char parameter matters: tolower is undefined for negative values, which plain
  // char can give for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

}  // namespace

struct Entry {
  std::string key;
  std::string value;
};
struct Section {
  std::string name;
  std::vector<Entry> entries;
};
struct TIniFile::Data {
  std::vector<Section> sections;

  // The pointer leads into the sections vector and is good until a section is added or removed.
  Section* Find(const std::string& name) {
    auto l = Lower(name);
    for (auto& s : sections)
      if (Lower(s.name) == l) return &s;
    return nullptr;
  }
  const Section* Find(const std::string& name) const {
    return const_cast<Data*>(this)->Find(name);
  }
  // Accepts a null section, so the result of Find can be passed in unchecked.
  static Entry* FindKey(Section* s, const std::string& key) {
    if (!s) return nullptr;
    auto l = Lower(key);
    for (auto& e : s->entries)
      if (Lower(e.key) == l) return &e;
    return nullptr;
  }
};

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)), data_(new Data) { Reload(); }

// Saves changes from a batch that was never ended.
TIniFile::~TIniFile() {
  if (pending_) Flush();
}

// Memory is emptied first, so changes not yet saved are dropped, and a file that can't be opened
// reads as empty.
void TIniFile::Reload() {
  std::lock_guard<std::mutex> g(lock_);
  data_->sections.clear();
  std::ifstream f(fileName_);
  if (!f) return;
  Section* cur = nullptr;
  std::string line;
  while (std::getline(f, line)) {
    // Flush writes CRLF line ends and getline removes just the LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto t = Trim(line);
    if (t.empty() || t[0] == ';') continue;
    if (t.front() == '[') {
      auto close = t.find(']');
      // Without a closing bracket the rest of the line is the name; text after the bracket is
      // ignored. For "[Main]" the bracket is at 5, so 4 characters are taken.
      auto name = t.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      // A section that appears again continues the earlier one. After an insertion cur is fetched
      // anew, because the vector may have moved.
      cur = data_->Find(name);
      if (!cur) {
        data_->sections.push_back(Section{name, {}});
        cur = &data_->sections.back();
      }
      continue;
    }
    // Entries before the first section header are skipped.
    if (!cur) continue;
    auto eq = t.find('=');
    // The first '=' splits the line, so a value may contain more of them. "a = b" gives key "a"
    // and value " b", with its leading space. A line without '=' is a key with an empty value.
    std::string key = Trim(eq == std::string::npos ? t : t.substr(0, eq));
    std::string value = eq == std::string::npos ? std::string() : t.substr(eq + 1);
    // The last of several equal keys wins, in the place of the first.
    if (auto* e = Data::FindKey(cur, key))
      e->value = value;
    else
      cur->entries.push_back(Entry{key, value});
  }
}

// Doesn't lock, since Changed and EndUpdate call it with lock_ held.
bool TIniFile::Flush() {
  // Written beside the target and renamed over it, so a crash mid-write
  // never leaves a half ini file behind.
  std::string tmp = fileName_ + ".tmp" + std::to_string(::getpid());
  if (OwnerOnly) {
    // Made with its mode before anything is in it, so no other reader
    // ever sees a byte.
    std::remove(tmp.c_str());
    // O_EXCL insists on a new file, hence the removal of any leftover above. Opening it again
    // below keeps this mode, and the rename carries it to the target.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    ::close(fd);
  }
  {
    std::ofstream f(tmp, std::ios::trunc | std::ios::binary);
    if (!f) return false;
    bool first = true;
    for (auto& s : data_->sections) {
      if (!first) f << "\r\n";
      first = false;
      f << '[' << s.name << "]\r\n";
      for (auto& e : s.entries) f << e.key << '=' << e.value << "\r\n";
    }
    // Buffered errors, such as a full disk, show up here, before the old file is replaced. The
    // block's end then closes the stream ahead of the rename.
    f.flush();
    if (!f) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), fileName_.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

// Called with lock_ held after a change. Inside a batch, true means just that the save is
// postponed; EndUpdate reports how it went.
bool TIniFile::Changed() {
  if (updating_ > 0) {
    pending_ = true;
    return true;
  }
  return Flush();
}

void TIniFile::BeginUpdate() {
  std::lock_guard<std::mutex> g(lock_);
  ++updating_;
}

bool TIniFile::EndUpdate() {
  std::lock_guard<std::mutex> g(lock_);
  // Of nested batches, the outermost does the saving. An EndUpdate without a BeginUpdate, or a
  // batch without changes, returns true and writes nothing.
  if (updating_ == 0 || --updating_ > 0 || !pending_) return true;
  pending_ = false;
  return Flush();
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  std::lock_guard<std::mutex> g(lock_);
  auto* e = Data::FindKey(const_cast<Section*>(data_->Find(section)), key);
  // The default stands in for a missing key; a key with an empty value returns the empty string.
  return e ? e->value : def;
}

// Takes decimal, or hex after "$" or "0x", with an optional sign in front: "$1F" gives 31 and
// "-0x10" gives -16. Empty text, a lone sign or prefix, and trailing characters as in "12ab" give
// the default. It doesn't lock, because ReadString does.
int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  auto s = Trim(ReadString(section, key, ""));
  if (s.empty()) return def;
  int base = 10;
  size_t start = 0;
  bool neg = false;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    start = 1;
  }
  if (s.compare(start, 1, "$") == 0) {
    base = 16;
    start += 1;
  } else if (s.size() > start + 1 && s[start] == '0' && (s[start + 1] == 'x' || s[start + 1] == 'X')) {
    base = 16;
    start += 2;
  }
  if (start >= s.size()) return def;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str() + start, &end, base);
  if (!end || *end != '\0') return def;
  // A number beyond an int is held to the nearest one.
  const long long n = neg ? -v : v;
  // strtoll stops at the long long limits, and the clamp brings the result into int: "3000000000"
  // becomes 2147483647.
  return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  // Any number other than 0 counts as true. Words such as "true" don't parse as numbers and give
  // the default.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
  auto s = Trim(ReadString(section, key, ""));
  if (s.empty()) return def;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // The whole text has to be a number, otherwise the default is returned.
  return (end && *end == '\0') ? v : def;
}

// Adds the section and key when missing, at the end. If the save fails it returns false, but
// memory keeps the new value.
bool TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> g(lock_);
  auto* s = data_->Find(section);
  if (!s) {
    data_->sections.push_back(Section{section, {}});
    s = &data_->sections.back();
  }
  if (auto* e = Data::FindKey(s, key))
    e->value = value;
  else
    s->entries.push_back(Entry{key, value});
  return Changed();
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
  std::ostringstream o;
  // The stream's default precision applies, six significant digits: 3.14159265 is stored as
  // 3.14159.
  o << value;
  return WriteString(section, key, o.str());
}

bool TIniFile::SectionExists(const std::string& section) const {
  std::lock_guard<std::mutex> g(lock_);
  return data_->Find(section) != nullptr;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  std::lock_guard<std::mutex> g(lock_);
  return Data::FindKey(const_cast<Section*>(data_->Find(section)), key) != nullptr;
}

// Returns copies in file order, so the caller can go on using them while the file changes.
std::vector<std::string> TIniFile::ReadSections() const {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<std::string> r;
  for (auto& s : data_->sections) r.push_back(s.name);
  return r;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<std::string> r;
  if (auto* s = data_->Find(section))
    for (auto& e : s->entries) r.push_back(e.key);
  return r;
}

bool TIniFile::EraseSection(const std::string& section) {
  std::lock_guard<std::mutex> g(lock_);
  auto l = Lower(section);
  auto& v = data_->sections;
  auto it = std::remove_if(v.begin(), v.end(), [&](const Section& s) { return Lower(s.name) == l; });
  // Nothing to erase counts as success and doesn't touch the file.
  if (it == v.end()) return true;
  v.erase(it, v.end());
  return Changed();
}

// An unknown section or key returns true without a save. A section left without keys stays, and is
// still written as a header.
bool TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  std::lock_guard<std::mutex> g(lock_);
  auto* s = data_->Find(section);
  if (!s) return true;
  auto l = Lower(key);
  auto it = std::remove_if(s->entries.begin(), s->entries.end(),
                           [&](const Entry& e) { return Lower(e.key) == l; });
  if (it == s->entries.end()) return true;
  s->entries.erase(it, s->entries.end());
  return Changed();
}

}  // namespace ini
