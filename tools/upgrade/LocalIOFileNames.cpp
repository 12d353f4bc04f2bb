/*
 * Tells which firmware file belongs to a surface board, rack, card or engine part, and what
 * version or date the file carries. PresetSurfacePorts fills the shared port table and
 * LocalIOBaseName, on which the surface and local IO lookups depend, so it has to run before them.
 * Versions come from a marker in binary images or a fixed record in hex files, dates from BCD
 * bytes or a yyyy/mm/dd text near the start. Lookups signal failure with an empty name, a 0
 * version or a 0 date. ParseVersion throws on bad text instead, which RequiredByVersion turns into
 * false.
 */
#include "tools/upgrade/LocalIOFileNames.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "core/lib/HexRecords.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Utils.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "links/devices/TivaUpdateUnit.h"
#include "platform/sys/MD5.h"
#include "platform/sys/Sys.h"

namespace upgrade {

std::string LocalIOBaseName = "kelvra_local_io_mk2";

namespace {

constexpr const char* kMV10File = "MV10worksurface.hex";
constexpr const char* kLocalIOMk2Bin = "kelvra_local_io_mk2.bin";

// The first bytes of a file (fewer when it is shorter); empty when it
// cannot be opened.
std::string ReadHead(const std::string& path, size_t count) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string s(count, '\0');
  in.read(s.data(), static_cast<std::streamsize>(count));
  // Cut to what was really read, so callers can tell a short file by the size before they index
  // into the text.
  s.resize(static_cast<size_t>(in.gcount()));
  return s;
}

std::string ReadWhole(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  // ok tells a file that cannot be opened from one that is empty, since both give empty text.
  ok = static_cast<bool>(in);
  if (!ok) return {};
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  return std::equal(tail.begin(), tail.end(), s.end() - static_cast<long>(tail.size()),
                    [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); });
}

// Packs two decimal figures into one byte, so 25 becomes 0x25. n must lie between 0 and 99.
uint8_t ToBCD(int n) { return static_cast<uint8_t>((n / 10) << 4 | (n % 10)); }

// Four decimal figures, two, two: a "yyyy/mm/dd" text to a date, 0 when it
// is none.
TDateTime YMDTextToDate(const std::string& t) {
  if (t.size() != 10) return 0;
  auto number = [&](size_t at, size_t n, int& v) {
    v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (!std::isdigit(uint8_t(t[i]))) return false;
      v = v * 10 + (t[i] - '0');
    }
    return true;
  };
  int y, m, d;
  // Figures are read at the fixed places 0, 5 and 8; the separators between them are not looked
  // at.
  if (!number(0, 4, y) || !number(5, 2, m) || !number(8, 2, d)) return 0;
  if (m < 1 || m > 12 || d < 1 || d > 31) return 0;
  // The bytes go day, month, year within the century, century: 2021/03/09 becomes 09 03 21 20 in
  // BCD.
  return BCDDateToDateTime({ToBCD(d), ToBCD(m), ToBCD(y % 100), ToBCD(y / 100)});
}

TDateTime BCDDateAt(const std::string& path, size_t offset) {
  // Reads up to the end of the date, so that a file too short to hold it is noticed by its size
  // and gives 0.
  const std::string head = ReadHead(path, offset + 4);
  if (head.size() < offset + 4) return 0;
  const std::array<uint8_t, 4> b = {uint8_t(head[offset]), uint8_t(head[offset + 1]), uint8_t(head[offset + 2]),
                                    uint8_t(head[offset + 3])};
  // Decodes day and month only to check their range before the conversion: 0x31 is 3 * 10 + 1 =
  // 31. Bytes that hold no date usually fail here and give 0.
  const int day = (b[0] >> 4) * 10 + (b[0] & 15), month = (b[1] >> 4) * 10 + (b[1] & 15);
  if (day < 1 || day > 31 || month < 1 || month > 12) return 0;
  return BCDDateToDateTime(b);
}

std::string FirstLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// A whole decimal number (an optional sign, then figures only).
bool ReadInteger(const std::string& t, int& v) {
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  // Nine figures at most, because 999999999 still fits an int while ten figures may not. Empty
  // text and a lone sign are refused as well.
  if (i == t.size() || t.size() - i > 9) return false;
  v = 0;
  for (; i < t.size(); ++i) {
    if (!std::isdigit(uint8_t(t[i]))) return false;
    v = v * 10 + (t[i] - '0');
  }
  if (negative) v = -v;
  return true;
}

bool IsLocalIODeviceType(int type) { return type >= 144 && type <= 152; }

}  // namespace

std::string FirmwarePath(const std::string& rest) { return FindFileNoCase(sys::ProgramFolder() + "/" + rest); }

// Rewrites the whole port table on each call: places not listed for the console type become
// kNoDevice, and an unknown type empties every port. The result is true only for types 23 and 25,
// the two that have a local IO base name of their own.
bool PresetSurfacePorts(int consoleType) {
  using tPorts = std::array<uint16_t, 8>;
  constexpr uint16_t n = kNoDevice;
  tPorts ports = {n, n, n, n, n, n, n, n};
  // Set back first, so that changing from type 23 or 25 to another does not keep the Tr3_ or Tr2_
  // name.
  LocalIOBaseName = "kelvra_local_io_mk2";
  bool marksPort4 = false;
  switch (consoleType) {
    case 21: ports = {0, 2, 2, 1, 144, 160, 128, 129}; break;
    case 23:
      ports = {81, 80, 80, 80, 151, n, n, n};
      LocalIOBaseName = "Tr3_kelvra_local_io_mk2";
      marksPort4 = true;
      break;
    case 24: ports = {40, 41, 41, 149, 161, 133, n, n}; break;
    case 25:
      ports = {n, 86, 85, n, 152, n, n, n};
      LocalIOBaseName = "Tr2_kelvra_local_io_mk2";
      marksPort4 = true;
      break;
    default: break;
  }
  // ports has eight entries, so kMaxSurfacePorts must not be greater than eight.
  for (int p = 0; p < kMaxSurfacePorts; ++p) SurfaceDeviceType[p] = ports[p];
  return marksPort4;
}

std::string SurfaceFirmwareFileOfType(int t) {
  switch (t) {
    case 0: case 1: case 2: return "Z6worksurface.hex";
    case 8: case 9: case 10: return "MV8worksurface.hex";
    case 16: case 17: return "MV9worksurface.hex";
    case 24: case 25: case 26: return kMV10File;
    case 27: return "MV10FaderPod.hex";
    case 32: return "MV11worksurface.hex";
    case 40: case 41: return "MV5worksurface.hex";
    case 64: case 65: return "VO12worksurface.bin";
    case 80: return "Tr3Worksurface.bin";
    case 81: return "Tr3WorksurfaceMaster.bin";
    case 85: case 86: return "Tr2Worksurface.bin";
    case 128: return "Timecode.hex";
    case 129: return "GPIOandMidi.hex";
    case 130: return "MV10REGpioTimecode.hex";
    case 132: return "MV10 GPIO macro.hex";
    case 133: return "MV5 GPIO macro.hex";
    case 134: return "VO12GPIO.hex";
    case 144: return "LocalIO.hex";
    case 145: return "MV8LocalIO.hex";
    case 146: return "MV9LocalIO.hex";
    case 147: return "MV10LocalIO.hex";
    case 148: return "MV11LocalIO.hex";
    case 149: return "MV5LocalIO.hex";
    case 150: return "VO12LocalIO.hex";
    // The name follows the current LocalIOBaseName, so it changes with PresetSurfacePorts. The
    // longest name set there, with .dfu added, has 27 characters and passes the cut at 31 whole.
    case 151: case 152: return (LocalIOBaseName + ".dfu").substr(0, 31);
    case 160: return "Redundant Switch.hex";
    case 161: return "MV5powercon.hex";
    default: return {};
  }
}

// Gives the type from the port table, with one substitution. Types 24 to 26 and 147 depend on
// MV10worksurface.hex being there: without it, port 0 is taken as type 27 and another port of
// these types as having no device. A port outside the table also gives kNoDevice.
int SurfaceDeviceTypeOfPort(int port) {
  if (port < 0 || port >= kMaxSurfacePorts) return kNoDevice;
  const int t = SurfaceDeviceType[port];
  const bool mv10 = (t >= 24 && t <= 26) || t == 147;
  if (mv10 && !sys::FileExists(FirmwarePath(kMV10File))) return port == 0 ? 27 : kNoDevice;
  return t;
}

std::string SurfaceFirmwareFileName(int port, bool& MarksLocalIOTiva) {
  MarksLocalIOTiva = false;
  const int t = SurfaceDeviceTypeOfPort(port);
  std::string name = SurfaceFirmwareFileOfType(t);
  // Type 151 is left out on console types 23 and 25, so there it keeps the .dfu name from the
  // table.
  const bool tivaKind = (t >= 145 && t <= 150) || (t == 151 && ConsoleType != 23 && ConsoleType != 25);
  if (tivaKind) {
    const int running = SurfaceCodeVersion[port];
    // A running version above 100 selects the mk2 binary outright, and one below 10 does so only
    // if that binary is in the LocalIO folder. From 10 to 100 the table's name stays: type 149 at
    // version 50 keeps MV5LocalIO.hex, but at 105 it gets kelvra_local_io_mk2.bin and the mark is
    // set.
    if (running > 100 || (running < 10 && sys::FileExists(FirmwarePath(std::string("LocalIO/") + kLocalIOMk2Bin)))) {
      name = kLocalIOMk2Bin;
      MarksLocalIOTiva = true;
    }
  }
  return name;
}

// consoleType picks only the extension. The base name is the one PresetSurfacePorts set last, so
// both must refer to the same console.
std::string LocalIOTivaFile(int consoleType) {
  const bool usb = consoleType == 23 || consoleType == 25;
  return "LocalIO/" + LocalIOBaseName + (usb ? ".dfu" : ".bin");
}

std::string LocalIOFPGAFileName(int deviceType, int runningVersion, uint16_t hardwareVariant) {
  std::string prefix;
  if (deviceType == 151)
    prefix = "Tr3_";
  else if (deviceType == 152)
    prefix = "Tr2_";
  else
    return "kelvra_local_io_mk2_FPGA.bit";
  // Below version 130 the hardware variant is not consulted and the common file name is used.
  if (runningVersion < 130) return prefix + "kelvra_local_io_mk2_FPGA.bit";
  static const char* const kMakers[] = {"AKM", "TI", "ESS"};
  static const char* const kSizes[] = {"15T", "35T"};
  // Bits 4 to 7 pick the maker and bits 0 to 3 the size: variant 0x11 on type 151 gives
  // Tr3_local_io_TI_35T_FPGA.bit. A code outside either table gives an empty name rather than a
  // file that may not fit.
  const unsigned maker = (hardwareVariant >> 4) & 15, size = hardwareVariant & 15;
  if (maker >= 3 || size >= 2) return {};
  return prefix + "local_io_" + kMakers[maker] + "_" + kSizes[size] + "_FPGA.bit";
}

uint16_t ReadFileVersionTag(const std::string& path, bool TwoBytes) {
  bool ok = false;
  const std::string data = ReadWhole(path, ok);
  const size_t v = data.find("version");
  if (!ok || v == std::string::npos) return 0;
  // The marker is seven letters long and one more byte is skipped, so the value starts 8 bytes
  // after the first letter. Only the first occurrence in the file counts.
  const size_t at = v + 8;
  if (at >= data.size()) return 0;
  if (!TwoBytes) return uint8_t(data[at]);
  if (at + 1 >= data.size()) return 0;
  // High byte first: 01 05 gives 261.
  return static_cast<uint16_t>(uint8_t(data[at]) * 256 + uint8_t(data[at + 1]));
}

uint16_t SurfaceFileVersionAt(const std::string& path) {
  if (!sys::FileExists(path)) return 0;
  if (EndsWithNoCase(path, ".bin") || EndsWithNoCase(path, ".dfu")) {
    // The search matches part of the name, so Tr3WorksurfaceMaster.bin is read with a two-byte
    // version too.
    const bool two = path.find("Tr3Worksurface") != std::string::npos || path.find("Tr2Worksurface") != std::string::npos;
    return ReadFileVersionTag(path, two);
  }
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // In an Intel HEX line a colon and two length digits come before the address, so the four
    // address digits start at index 3.
    if (line.size() >= 7 && line.compare(3, 4, "0800") == 0) {
      // The record found on the last line counts as none.
      if (in.peek() == std::char_traits<char>::eof()) return 0;
      if (line.size() < 19) return 0;
      // Colon, length, address and type take nine characters and each data byte two, so index 17
      // is the fifth data byte, the one at address 0x0804. The size test above makes sure that
      // both its digits are there.
      const std::string hex = line.substr(17, 2);
      if (!std::isxdigit(uint8_t(hex[0])) || !std::isxdigit(uint8_t(hex[1]))) return 0;
      return static_cast<uint16_t>(std::stoi(hex, nullptr, 16));
    }
  }
  return 0;
}

uint16_t SurfaceFileVersion(int port) {
  bool marks = false;
  const std::string name = SurfaceFirmwareFileName(port, marks);
  if (name.empty()) return 0;
  const int t = SurfaceDeviceTypeOfPort(port);
  // Types 144 to 152 have their files in the LocalIO subfolder, the others directly in the program
  // folder. SurfaceFileRefusal builds its path in the same way, and the two must stay in step.
  return SurfaceFileVersionAt(FirmwarePath((IsLocalIODeviceType(t) ? "LocalIO/" : "") + name));
}

// Explains why SurfaceFileVersionAt gave 0 for the port's file. Empty text means there is nothing
// to refuse: the port has no file name, the file is missing, or its version can be read. The
// general causes are tested first, so the last steps deal with a hex file that is well formed and
// holds code.
std::string SurfaceFileRefusal(int port, bool LoaderImage) {
  bool marks = false;
  const std::string name = SurfaceFirmwareFileName(port, marks);
  if (name.empty()) return {};
  const std::string path = FirmwarePath((IsLocalIODeviceType(SurfaceDeviceTypeOfPort(port)) ? "LocalIO/" : "") + name);
  if (!sys::FileExists(path) || SurfaceFileVersionAt(path) != 0) return {};
  if (sys::FileSize(path) <= 0) return "no code in file";
  if (EndsWithNoCase(path, ".bin") || EndsWithNoCase(path, ".dfu")) {
    std::vector<uint8_t> image;
    // The image is checked against the loader only when the caller asks for it; text returned by
    // CheckLoaderImage then gives a more exact reason than the missing version.
    if (LoaderImage && ReadImageFile(path, image) && !CheckLoaderImage(image).empty()) return "file is for another device";
    return "no version in file";
  }
  const tHexFileCheck check = CheckHexFile(path, kMaxHexLineChars);
  if (!check.Good()) return "line " + std::to_string(check.BadLine) + ": " + check.Fault;
  if (check.CodeBytes == 0) return "no code in file";
  // Every board's code carries its version in the record at 0x0800: code
  // without that record was built for something else.
  std::ifstream in(path, std::ios::binary);
  // The record is present although the version came out as 0, so the version is what is missing
  // and the file is not put down to another device.
  for (std::string line; std::getline(in, line);)
    if (line.size() >= 7 && line.compare(3, 4, "0800") == 0) return "no version in file";
  return "file is for another device";
}

// unit counts from 0 and the names from 1: unit 0 gives SHARC1.bin for kind 0 and FPGA1.bit for
// any other kind.
std::string EngineFileName(int unit, int kind) {
  return kind == 0 ? "SHARC" + std::to_string(unit + 1) + ".bin" : "FPGA" + std::to_string(unit + 1) + ".bit";
}

std::string UpdateFileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // Searched from the start of the file name, so a dot in a folder name is not mistaken for the
  // extension. "Engine/FPGA1.bit" gives "Engine/FPGA1_UPDATE.bit".
  const size_t dot = path.find('.', nameStart);
  if (dot == std::string::npos) return path + "_UPDATE";
  return path.substr(0, dot) + "_UPDATE" + path.substr(dot);
}

TDateTime ReadBCDFileDate(const std::string& path) { return BCDDateAt(path, 1536); }

TDateTime ReadTextFileDate(const std::string& path) {
  const std::string update = FindFileNoCase(UpdateFileName(path));
  // A waiting update file goes before the file asked for, so the date is that of the version about
  // to be installed.
  const std::string head = ReadHead(sys::FileExists(update) ? update : path, 256);
  // Looks for two slashes three places apart, as in yyyy/mm/dd, and tries only the first such
  // pair. A first slash at 30 means the text from 26 to 35. Stopping before 248 keeps the whole
  // date within the 256 bytes read.
  for (size_t p = 0; p < 248 && p + 3 < head.size(); ++p) {
    if (head[p] == '/' && head[p + 3] == '/') {
      if (p < 4) return 0;
      return YMDTextToDate(head.substr(p - 4, 10));
    }
  }
  return 0;
}

TDateTime EngineFileDate(const std::string& name) {
  const std::string path = FirmwarePath("Engine/" + name);
  if (EndsWithNoCase(name, ".bin")) return ReadBCDFileDate(path);
  if (EndsWithNoCase(name, ".bit")) return ReadTextFileDate(path);
  return 0;
}

std::string DateText(TDateTime date) {
  if (date == 0) return {};
  int y, h, mi;
  unsigned m, d;
  DecodeDateTime(date, y, m, d, h, mi);
  char text[16];
  // Day first, the form that RequiredByText expects when it compares two dates.
  std::snprintf(text, sizeof text, "%02u/%02u/%04d", d, m, y);
  return text;
}

std::string FirmwareFileDateText(const std::string& path) {
  const std::string full = FirmwarePath(path);
  if (path.find(".bit") != std::string::npos) {
    const std::string head = ReadHead(full, 128);
    const size_t p = head.find('/');
    // The first slash must have four characters before it for the year, and five after it for
    // month, slash and day. Unlike ReadTextFileDate, this takes the first slash it meets and looks
    // for no update file.
    if (p == std::string::npos || p > 124 || p < 4 || p + 6 > head.size()) return {};
    return DateText(YMDTextToDate(head.substr(p - 4, 10)));
  }
  return DateText(BCDDateAt(full, 1542));
}

std::string EngineDateText(uint32_t value) {
  // Reorders the bytes for BCDDateToDateTime. The hex digits of value read month, day, century,
  // year, so 0x03092021 gives 09/03/2021.
  const std::array<uint8_t, 4> b = {uint8_t(value >> 16), uint8_t(value >> 24), uint8_t(value), uint8_t(value >> 8)};
  const int day = (b[0] >> 4) * 10 + (b[0] & 15), month = (b[1] >> 4) * 10 + (b[1] & 15);
  if (day < 1 || day > 31 || month < 1 || month > 12) return {};
  return DateText(BCDDateToDateTime(b));
}

uint8_t ReadMD5FileVersion(const std::string& path) {
  const std::string line = FirstLine(path);
  if (line.empty() || (line[0] != 'V' && line[0] != 'v')) return 0;
  const size_t comma = line.find(',');
  // The comma may stand at index 6 at the latest, which leaves up to five characters between the V
  // and the comma. "V12,..." gives 12.
  if (comma == std::string::npos || comma + 1 > 7) return 0;
  int v = 0;
  if (!ReadInteger(line.substr(1, comma - 1), v)) return 0;
  return static_cast<uint8_t>(v);
}

std::string ReadMD5FileDigest(const std::string& path) {
  std::string line = FirstLine(path);
  if (!line.empty() && (line[0] == 'V' || line[0] == 'v')) {
    const size_t comma = line.find(',');
    if (comma != std::string::npos) line = line.substr(comma + 1);
  }
  // Keeps the 32 hex digits of an MD5 and drops whatever follows them on the line. Upper case
  // makes the result independent of how the file spells the digits.
  line = line.substr(0, 32);
  for (char& c : line) c = static_cast<char>(std::toupper(uint8_t(c)));
  return line;
}

std::string FileMD5Hex(const std::string& path) {
  sys::tMD5Digest d{};
  if (!sys::MD5OfFile(path, d)) return {};
  return sys::MD5Hex(d);
}

int ParseVersion(const std::string& text) {
  int a = 0, b = 0;
  const size_t dot = text.find('.');
  if (dot == std::string::npos) {
    if (!ReadInteger(text, a)) throw std::invalid_argument("'" + text + "' is not a valid integer value");
    return a;
  }
  if (!ReadInteger(text.substr(0, dot), a) || !ReadInteger(text.substr(dot + 1), b))
    throw std::invalid_argument("'" + text + "' is not a valid version");
  // Puts the part before the dot in the higher place, so versions do not compare as decimal
  // fractions: "1.10" gives 266 and "1.9" gives 265. Text without a dot is taken as the combined
  // number itself.
  return a * 256 + b;
}

int CompareVersions(const std::string& a, const std::string& b) {
  const int va = ParseVersion(a), vb = ParseVersion(b);
  return va > vb ? 1 : va < vb ? -1 : 0;
}

bool RequiredByVersion(const std::string& available, const std::string& running) {
  try {
    return CompareVersions(available, running) == 1;
  } catch (const std::invalid_argument&) {
    // Text that is no version, on either side, means that no update is required.
    return false;
  }
}

bool RequiredByText(const std::string& available, const std::string& running) {
  // Text without a slash is compared character by character, not as a number.
  if (available.find('/') == std::string::npos) return available > running;
  auto dateOf = [](const std::string& t) -> TDateTime {
    if (t.size() != 10 || t[2] != '/' || t[5] != '/') return 0;
    // Turns dd/mm/yyyy round for YMDTextToDate: "09/03/2021" becomes "2021/03/09". If either date
    // cannot be read, the update does not count as required.
    return YMDTextToDate(t.substr(6, 4) + "/" + t.substr(3, 2) + "/" + t.substr(0, 2));
  };
  const TDateTime a = dateOf(available), r = dateOf(running);
  if (a == 0 || r == 0) return false;
  return r < a;
}

std::string RackFirmwareFile(int t) {
  switch (t) {
    case 0: case 1: return "Rack.bin";
    case 2: case 4: case 5: return "Rack8b.bin";
    case 3: return "PCrate8b.bin";
    case 6: return "P2Crate8b.bin";
    case 9: return "KzRack.bin";
    default: return {};
  }
}

// Type 9 has a program file in RackFirmwareFile but no FPGA file here, so callers must expect an
// empty name for it.
std::string RackFPGAFile(int t) {
  switch (t) {
    case 0: case 1: return "Rack.bit";
    case 2: case 4: case 5: return "Rack8b.bit";
    case 3: return "PCrate.bit";
    case 6: return "P2Crate.bit";
    default: return {};
  }
}

int RackFileTypeOfName(const std::string& name) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(uint8_t(c)));
    return s;
  };
  // Lower case lets the plain comparisons below ignore case. name must come without a folder, as
  // they test the whole name or its beginning.
  const std::string n = lower(name);
  if (n == "rack.bin") return 1;
  if (n == "rack.bit") return 2;
  if (n == "kzrack.bin") return 6;
  // Catches rack8b.bin, pcrate8b.bin and p2crate8b.bin by their common ending.
  if (EndsWithNoCase(n, "8b.bin")) return 30;
  if (n == "rack8b.bit" || n == "pcrate.bit" || n == "p2crate.bit") return 31;
  if (n.rfind("pdif", 0) == 0) return 21;
  if (n.rfind("udif", 0) == 0) return 23;
  return 0;
}

// Only 1 and 2 are translated, to 5 and 9; other types, such as 30, pass unchanged.
int RackFlashType(int rackFileType) { return rackFileType == 1 ? 5 : rackFileType == 2 ? 9 : rackFileType; }

std::string KCIFirmwareFileName(int cardType) {
  switch (cardType) {
    case 0: case 21: case 22: case 23: case 25: case 26: case 27: return "kelvra_kci.bin";
    case 20: case 24: return "kelvra_kci_madi.bin";
    case 28: return "kelvra_kci_optocore.bin";
    case 30: return "kelvra_kci_mic.bin";
    case 33: return "kelvra_kci_amm.bin";
    case 37: return "kelvra_kci_avb.bin";
    // Card models with a file of their own.
    case 29: return "kelvra_kci_card29.bin";
    case 31: return "kelvra_kci_nerida.bin";
    case 32: return "kelvra_kci_card32.bin";
    case 34: return "kelvra_kci_me.bin";
    default: return {};
  }
}

std::string KCIFPGAFileName(int cardType) {
  if (cardType <= 0) return {};
  // Type 24 shares the file of type 20, as it does in KCIFirmwareFileName.
  if (cardType == 24) cardType = 20;
  std::string word;
  if (cardType == 28)
    word = "optocore";
  else if (cardType == 31)
    word = "nerida";
  else {
    const std::string name = RackTypeName(cardType + 20);
    // Takes up to five characters after the first four, so "ABCDEFGHIJ" would give "EFGHI". The
    // size test keeps substr from throwing on a shorter name.
    word = name.size() > 4 ? name.substr(4, 5) : std::string();
  }
  return "kelvra_kci_" + word + "_fpga.bit";
}

}  // namespace upgrade
