/*
 * Converts numbers, texts, rectangles and colours, wraps platform calls, and keeps the relay state
 * that is sent to the boards. List parsing is lenient: a malformed number becomes 0 instead of an
 * error, and the window entries of the ini file are read that way. Window-system work goes through
 * function hooks that may be unset; the callers then use a default or do nothing. A relay change
 * made in LiveRelays is sent at once through SendRelays, which sends whole boards rather than the
 * single change, while other relay sets are only edited in memory.
 */
#include "core/lib/Utils.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/Sys.h"

// --- integers ------------------------------------------------------------------

double PowerOf(double base, double exponent) { return std::exp(exponent * std::log(base)); }
int32_t IntMin(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t IntMax(int32_t a, int32_t b) { return a > b ? a : b; }
void SortPair(int32_t& a, int32_t& b) {
  if (a > b) std::swap(a, b);
}
void SwapInt(int32_t& a, int32_t& b) { std::swap(a, b); }
void Swap32(uint32_t& a, uint32_t& b) { std::swap(a, b); }

// Applies the upper bound first, so min wins when the bounds are crossed: Limit(5, 10, 3) becomes
// 3 and then 10.
int32_t Limit(int32_t value, int32_t min, int32_t max) {
  if (value > max) value = max;
  if (value < min) value = min;
  return value;
}

// Jumps to the opposite end rather than taking a remainder: Wrap(12, 0, 9) gives 0, not 2.
int32_t Wrap(int32_t value, int32_t min, int32_t max) {
  if (value < min) return max;
  if (value > max) return min;
  return value;
}

bool InRange(int32_t value, int32_t min, int32_t max) { return min <= value && value <= max; }

// --- number texts ----------------------------------------------------------------

std::string IntToZeroStr(int32_t value, int width) {
  char buf[64];
  // Pads with spaces that the loop below turns into zeros, so a minus sign lands after them: -5 at
  // width 4 gives "00-5". A number longer than the width is not cut.
  std::snprintf(buf, sizeof buf, "%*d", std::clamp(width, 0, 31), value);
  std::string s(buf);
  for (char& c : s) {
    if (c != ' ') break;
    c = '0';
  }
  return s.substr(0, 31);
}

std::string IntToShortStr(int32_t value) { return std::to_string(value); }

std::string LowerCase(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The last argument is the highest index to fill, not a count, so the array needs last + 1
// elements. Returns how many elements were stored; those after them keep their old contents. Empty
// text is the exception: it zeroes element 0 yet returns 0.
int StrToNumbers(const std::string& text, void* array, int elementSize, int last) {
  auto put = [&](int j, int64_t v) {
    auto* base = static_cast<unsigned char*>(array) + static_cast<size_t>(j) * elementSize;
    if (elementSize == 1) {
      // Narrowing keeps the low bits: 300 stored in a one-byte element becomes 44.
      uint8_t x = static_cast<uint8_t>(v);
      std::memcpy(base, &x, 1);
    } else if (elementSize == 2) {
      uint16_t x = static_cast<uint16_t>(v);
      std::memcpy(base, &x, 2);
    } else {
      uint32_t x = static_cast<uint32_t>(v);
      std::memcpy(base, &x, 4);
    }
  };
  if (text.empty()) {
    if (last >= 0) put(0, 0);
    return 0;
  }
  std::string s = text;
  std::replace(s.begin(), s.end(), ',', ' ');
  size_t pos = 0;
  int j = 0;
  while (j <= last && pos < s.size()) {
    while (pos < s.size() && s[pos] == ' ') ++pos;
    // Quoted text is skipped whole, so separators inside it do not split it. When a separator
    // follows the closing quote, the item is empty and the text takes up one element as 0: "A B",7
    // with A B in quotes gives 0, 7.
    if (pos < s.size() && s[pos] == '"') {
      auto q = s.find('"', pos + 1);
      pos = q == std::string::npos ? s.size() : q + 1;
    }
    // A run of separators counts as one, but a trailing one adds a zero element if there is room:
    // 1,,2, gives 1, 2, 0.
    auto end = s.find(' ', pos);
    if (end == std::string::npos) end = s.size();
    std::string item = s.substr(pos, end - pos);
    pos = end;
    put(j, 0);
    if (!item.empty()) {
      // A malformed number stores 0 rather than stopping the whole list.
      char* stop = nullptr;
      long long v = std::strtoll(item.c_str(), &stop, 10);
      if (stop && *stop == '\0') put(j, v);
    }
    ++j;
  }
  return j;
}

std::string BytesToStr(const std::string& bytes) {
  std::string r;
  for (unsigned char c : bytes) r += std::to_string(c) + " ";
  return r;
}

std::string WordToBinStr(uint16_t value) {
  std::string r(16, '0');
  for (int i = 0; i < 16; ++i)
    if (value & (0x8000u >> i)) r[i] = '1';
  return r;
}

std::string LongToHexStr(uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", value);
  return buf;
}

// A 16-bit value fills only the last four of the eight digits: 0x1A becomes "0000001A", then
// "001A".
std::string WordToHexStr(uint16_t value) { return LongToHexStr(value).substr(4); }

uint32_t HexStrToInt(const std::string& text) {
  std::string s = text.substr(0, 31);
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  uint32_t r = 0;
  for (; i < s.size(); ++i) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
    // The shift comes before the character is tested, so a character that is no hex digit counts
    // as a zero digit: "1G2" gives 0x102. Past eight digits the earliest ones are shifted out.
    r <<= 4;
    if (c >= '0' && c <= '9')
      r += static_cast<uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F')
      r += static_cast<uint32_t>(c - 'A' + 10);
  }
  return r;
}

void ReverseBytes(void* buffer, int count) {
  auto* p = static_cast<unsigned char*>(buffer);
  if (count > 1) std::reverse(p, p + count);
}

// --- memory, time, platform ------------------------------------------------------

bool TryGetMem(void*& p, size_t size) {
  p = nullptr;
  // A size of 0 still asks for one byte, so a null result means the allocation failed. The block
  // must be released with free, not delete.
  p = std::malloc(size ? size : 1);
  return p != nullptr;
}

void ErrorBeep() {}

void DelayMS(uint32_t ms) {
  const uint32_t start = sys::GetTickCount();
  for (;;) {
    uint32_t now = sys::GetTickCount();
    // A count below the start means that the tick counter wrapped; the wait then ends early.
    if (now < start || now - start >= ms) return;
    sys::Sleep(1);
  }
}

int OSPlatformID() { return 2; }

std::atomic<sys::HWND> MainWindowHandle{0};

std::function<void(const std::string&, const std::string&)> AttentionBoxProc;

void AttentionBox(const std::string& text) {
  if (AttentionBoxProc)
    AttentionBoxProc(text, "Attention");
  else
    std::fprintf(stderr, "Attention: %s\n", text.c_str());
}

std::function<void(bool)> CursorProc;
void ArrowCursor() {
  if (CursorProc) CursorProc(false);
}
void HourglassCursor() {
  if (CursorProc) CursorProc(true);
}

tScreenMetrics ScreenMetrics;
std::function<tScreenMetrics()> ScreenMetricsProc;
void ReadScreenMetrics() { ScreenMetrics = ScreenMetricsProc ? ScreenMetricsProc() : tScreenMetrics{}; }

std::function<void(sys::HWND, int&, int&)> ClientOriginProc;

namespace {
void ClientOrigin(sys::HWND wnd, int& x, int& y) {
  // Zeroed first, so that without a hook both rectangle conversions leave the coordinates as they
  // are.
  x = 0;
  y = 0;
  if (ClientOriginProc) ClientOriginProc(wnd, x, y);
}
}  // namespace

void ClientToScreenRect(sys::HWND wnd, gfx::TRect& rect) {
  int x, y;
  ClientOrigin(wnd, x, y);
  rect.Left += x;
  rect.Right += x;
  rect.Top += y;
  rect.Bottom += y;
}

void ScreenToClientRect(sys::HWND wnd, gfx::TRect& rect) {
  int x, y;
  ClientOrigin(wnd, x, y);
  rect.Left -= x;
  rect.Right -= x;
  rect.Top -= y;
  rect.Bottom -= y;
}

// --- ini "Windows" section ---------------------------------------------------------

bool ReadWindowsEntry(ini::TIniFile& ini, const std::string& key, int& a, int& b, int& c, int& d,
                      int& e) {
  std::string v = ini.ReadString("Windows", key, "");
  // Returns before any output is touched, so the caller's defaults survive a missing or empty
  // entry.
  if (v.empty()) return false;
  // Starting from zeros lets a short entry through: "10,20" reads as 10, 20, 0, 0, 0.
  int32_t n[5] = {0, 0, 0, 0, 0};
  StrToNumbers(v, n, 4, 4);
  a = n[0];
  b = n[1];
  c = n[2];
  d = n[3];
  e = n[4];
  return true;
}

void WriteWindowsEntry(ini::TIniFile& ini, const std::string& key, int a, int b, int c, int d, int e) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%d,%d,%d,%d,%d", a, b, c, d, e);
  ini.WriteString("Windows", key, buf);
}

// --- colours -----------------------------------------------------------------------

namespace {
// Channel 0 is the low byte, red, followed by green and blue. Rgb leaves the top byte zero, so a
// colour that passes through both loses whatever its top byte held.
int Byte(TColor c, int i) { return static_cast<int>((static_cast<uint32_t>(c) >> (8 * i)) & 0xFF); }
TColor Rgb(int r, int g, int b) {
  return static_cast<TColor>(static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) |
                             (static_cast<uint32_t>(b) << 16));
}
}  // namespace

TColor DarkenColour(TColor colour) {
  return Rgb(Byte(colour, 0) / 4, Byte(colour, 1) / 4, Byte(colour, 2) / 4);
}

TColor ScaleColour(TColor colour, double factor) {
  auto s = [&](int i) {
    // Rounds, then clamps: a channel of 200 scaled by 1.5 is 300 and is held at 255.
    return static_cast<int>(std::clamp(std::lround(Byte(colour, i) * factor), 0L, 255L));
  };
  return Rgb(s(0), s(1), s(2));
}

double ColourDistance(TColor a, TColor b) {
  double sum = 0;
  for (int i = 0; i < 3; ++i) {
    double d = Byte(a, i) - Byte(b, i);
    sum += d * d;
  }
  // Straight-line distance over the three channels, from 0 for equal colours to about 441.7
  // between black and white.
  return std::sqrt(sum);
}

int ColourBrightness(TColor colour) { return (Byte(colour, 0) + Byte(colour, 1) + Byte(colour, 2)) / 3; }

TColor MixColours(TColor a, TColor b) {
  return Rgb((Byte(a, 0) + Byte(b, 0)) / 2, (Byte(a, 1) + Byte(b, 1)) / 2, (Byte(a, 2) + Byte(b, 2)) / 2);
}

// --- files, privileges, versions -----------------------------------------------------

void DeleteFileQuiet(const std::string& name) {
  try {
    sys::DeleteFile(name);
  } catch (...) {
  }
}

// Returns 0 when there is nothing to create, 2 when only the last folder is missing and 3 when its
// parent is missing too. The code is settled before the folders are made, so it does not tell
// whether that worked.
int CreateFolderPath(const std::string& path) {
  std::string p = sys::ExcludeTrailingPathDelimiter(path);
  if (p.empty() || sys::DirectoryExists(p)) return 0;
  std::string parent = sys::ExcludeTrailingPathDelimiter(sys::ExtractFilePath(p));
  int result = (parent.empty() || sys::DirectoryExists(parent)) ? 2 : 3;
  sys::ForceDirectories(p);
  return result;
}

std::string FindFileNoCase(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(path, ec)) return path;
  const fs::path wanted(path);
  const std::string name = LowerCase(wanted.filename().string());
  if (name.empty()) return path;
  // Only the file name is matched without regard to case; the folder must be spelled as on disk. A
  // bare name is looked up in the current folder and comes back bare.
  const fs::path folder = wanted.has_parent_path() ? wanted.parent_path() : fs::path(".");
  // Of several spellings in one folder the first in byte order wins, so that
  // every run finds the same file.
  std::string found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string candidate = it->path().filename().string();
    if (LowerCase(candidate) == name && (found.empty() || candidate < found)) found = candidate;
  }
  if (found.empty()) return path;
  return wanted.has_parent_path() ? (wanted.parent_path() / found).string() : found;
}

int ForceFileFolder(const std::string& fileName) {
  try {
    std::string folder = sys::ExtractFilePath(fileName);
    if (folder.size() > 3) folder = sys::ExcludeTrailingPathDelimiter(folder);
    int r = CreateFolderPath(folder);
    // Checks the disk again because CreateFolderPath does not report failure. A result of 3
    // therefore means either that the parent was missing too or that the folder could not be made.
    return sys::DirectoryExists(folder) || folder.empty() ? r : 3;
  } catch (...) {
    return 3;
  }
}

bool SetPrivilege(const std::string& name, bool enable) { return sys::SetPrivilege(name, enable); }

bool RequestShutdown(bool reboot) {
  if (sys::RequestShutdown(reboot)) {
    LogLine(reboot ? "Reboot requested" : "Shut-down requested");
    return true;
  }
  LogLine(std::string(reboot ? "Reboot" : "Shut-down") + " requested, but no command is configured");
  return false;
}

std::string GetFileVersionStr(const std::string& fileName, uint16_t& build) {
  build = 0;
  // Only this program carries a version block on this platform.
  if (!fileName.empty() && fileName != sys::ExecutablePath()) return "";
  auto v = sys::GetVersionInfo();
  // Release and Build share one 32-bit number, which is also the third part of the text: Release 1
  // with Build 5 prints as 65541, while build receives 5.
  uint32_t ls = (uint32_t(v.Release) << 16) | v.Build;
  build = static_cast<uint16_t>(ls & 0xFFFF);
  char buf[64];
  if (ls == 0)
    std::snprintf(buf, sizeof buf, "%u.%u", unsigned(v.Major), unsigned(v.Minor));
  else
    std::snprintf(buf, sizeof buf, "%u.%u.%u", unsigned(v.Major), unsigned(v.Minor), ls);
  return buf;
}

std::string GetVersionInfoValue(const std::string& name) {
  if (name == "FileVersion" || name == "ProductVersion") return sys::VersionText();
  if (name == "ProductName") return "Tarsine";
  if (name == "CompanyName") return "Kelvra";
  return "";
}

// --- relays ----------------------------------------------------------------------------

tRelaySet LiveRelays;
bool RelayBoardInitialised[4] = {false, false, false, false};

namespace {
int BoardPort(int board) { return board >= 0 && board < 4 ? RelayBoardPorts[board] : 0; }
void SendToBoard(int port, const std::string& payload) { SendSurfaceMessage(port, payload); }
uint64_t Bit(int n) { return uint64_t(1) << n; }
}  // namespace

void SetRelay(tRelaySet& set, int relay, int state) {
  // Relays count from 1, so relay n is bit n - 1. State 0 is off, 1 on and 2 momentary; anything
  // out of range is ignored.
  if (relay < 1 || relay > 64 || state < 0 || state > 2) return;
  if (state == 0)
    set.On &= ~Bit(relay - 1);
  else
    set.On |= Bit(relay - 1);
  // The momentary mask has 32 bits, so relays 33 to 64 given state 2 are simply switched on.
  // States 0 and 1 clear an earlier momentary mark.
  if (relay <= 32) {
    const uint32_t flag = uint32_t(1) << (relay - 1);
    set.Momentary = state == 2 ? (set.Momentary | flag) : (set.Momentary & ~flag);
  }
  // Compares addresses, not contents: a copy of the live set can be edited without sending
  // anything.
  if (&set == &LiveRelays) SendRelays();
}

int RelayState(const tRelaySet& set, int relay) {
  if (relay < 1 || relay > 64) return 0;
  if (relay <= 32 && (set.Momentary & (uint32_t(1) << (relay - 1)))) return 2;
  return (set.On & Bit(relay - 1)) ? 1 : 0;
}

void SendRelays() {
  if (TimecodePort.load() == 0) return;
  // Each board has 16 relays: a count of 16 gives index 0 as the last board, 17 gives index 1.
  int boards = (RelayCount - 1) / 16;  // toward zero: a count of 0 is board 0
  for (int i = 0; i <= boards && i < 4; ++i) {
    int port = BoardPort(i);
    if (port == 0) continue;
    std::string payload(1, '\x1A');
    // The low byte goes first: relay 17 is bit 16, so it is bit 0 of the first data byte of board
    // 1.
    payload += static_cast<char>((LiveRelays.On >> (16 * i)) & 0xFF);
    payload += static_cast<char>((LiveRelays.On >> (16 * i + 8)) & 0xFF);
    SendToBoard(port, payload);
  }
}

// Whatever the relay count: a momentary relay of the first two boards ends
// the same with three or four boards found.
void EndMomentaryRelays() {
  if (LiveRelays.Momentary == 0) return;
  // Must come before Momentary is cleared, as that mask selects the relays to switch off.
  LiveRelays.On &= ~uint64_t(LiveRelays.Momentary);
  LiveRelays.Momentary = 0;
  SendRelays();
}

void InitRelayBoards() {
  for (int i = 0; i < 4; ++i) {
    int port = BoardPort(i);
    // Board 0 is addressed and marked initialised even when its port is 0; the others are skipped
    // then and keep their flag.
    if (i > 0 && port == 0) continue;
    SendToBoard(port, std::string("\x27\x1A", 2));
    SendToBoard(port, std::string("\x27\x1B", 2));
    RelayBoardInitialised[i] = true;
  }
}
