/*
 * Checks the text of a hex file line by line and stops at the first bad one. CheckHexFile loads
 * the file and passes it to CheckHexText, which splits it and has RecordFault judge each line by
 * itself; what spans lines, the end record and the sum of the data bytes, is kept in CheckHexText.
 */
#include "core/lib/HexRecords.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int kDataRecord = 0;
constexpr int kEndRecord = 1;
constexpr int kLastRecordType = 5;
// Start code, then length, address (two bytes), type and checksum.
constexpr size_t kRecordFrameDigits = 10;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The data length each record type must have; -1 where any length goes.
int LengthOfType(int type) {
  switch (type) {
    case 1: return 0;
    case 2: case 4: return 2;
    case 3: case 5: return 4;
    default: return -1;
  }
}

// What is wrong with one record, empty when nothing; Type and Length are
// set for a good one.
std::string RecordFault(const std::string& line, size_t MaxLine, int& Type, size_t& Length) {
  if (line.empty() || line[0] != ':') return "no start code";
  if (line.size() > MaxLine) return "longer than " + std::to_string(MaxLine) + " characters";
  std::vector<int> bytes;
  for (size_t i = 1; i < line.size(); i += 2) {
    const int hi = HexDigit(line[i]);
    // A missing second digit counts as 0 here, so that an odd number of digits is reported by the
    // length checks below and not as bad hexadecimal.
    const int lo = i + 1 < line.size() ? HexDigit(line[i + 1]) : 0;
    if (hi < 0 || lo < 0) return "not hexadecimal";
    bytes.push_back(hi * 16 + lo);
  }
  if (line.size() < kRecordFrameDigits + 1) return "record cut short";
  // The ten frame digits are already known to be there, so bytes[0] and bytes[3] exist.
  if ((line.size() - 1) % 2 != 0 || line.size() - 1 != kRecordFrameDigits + 2 * size_t(bytes[0]))
    return "length does not match the record";
  // In ":00000001FF" the bytes add up to 1 + 255 = 256, which leaves 0.
  int sum = 0;
  for (int b : bytes) sum += b;
  if (sum % 256 != 0) return "checksum wrong";
  Type = bytes[3];
  Length = size_t(bytes[0]);
  if (Type > kLastRecordType) return "unknown record type";
  const int wanted = LengthOfType(Type);
  if (wanted >= 0 && size_t(wanted) != Length) return "wrong length for its record type";
  return {};
}

}  // namespace

tHexFileCheck CheckHexText(const std::string& text, size_t MaxLine) {
  tHexFileCheck check;
  bool ended = false;
  int number = 0;
  size_t at = 0;
  // A final "\n" starts no further line, but a blank line anywhere is a bad record.
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++number;
    if (ended) {
      check.BadLine = number;
      check.Fault = "line after the end record";
      return check;
    }
    int type = 0;
    size_t length = 0;
    const std::string fault = RecordFault(line, MaxLine, type, length);
    if (!fault.empty()) {
      check.BadLine = number;
      check.Fault = fault;
      return check;
    }
    if (type == kDataRecord) check.CodeBytes += length;
    ended = type == kEndRecord;
  }
  if (!ended) {
    check.BadLine = number + 1;
    check.Fault = "no end record";
  }
  return check;
}

tHexFileCheck CheckHexFile(const std::string& path, size_t MaxLine) {
  // Binary mode leaves the line ends as they are for CheckHexText to split.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    tHexFileCheck check;
    check.BadLine = 1;
    check.Fault = "cannot be read";
    return check;
  }
  return CheckHexText(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), MaxLine);
}
