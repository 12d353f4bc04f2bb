/*
 * Turns the list of device connections into tab-separated text and reads it back. Writing puts
 * seven fields on a line; reading splits each line at its tabs, checks field count, lengths and
 * numbers, and gathers the records in a list of its own. That list replaces the caller's once the
 * last line has passed.
 */
#include "platform/relay/lib/DeviceStore.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace relay {

namespace {

// strtol reports overflow only through errno, so errno is cleared first. The test of *end turns
// away "80x", and empty text needs its own test because strtol would read it as 0. out changes
// only on success.
bool ParseDeviceNumber(const std::string& s, long lo, long hi, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Empty fields are kept: n tabs give n + 1 fields, so there is at least one and f[0] can be read
// before the count is checked.
std::vector<std::string> DeviceFields(const std::string& line) {
  std::vector<std::string> f;
  size_t from = 0;
  for (;;) {
    const size_t tab = line.find('\t', from);
    f.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) return f;
    from = tab + 1;
  }
}

}  // namespace

std::string DevicesText(const std::vector<tConnectionRec>& Devices) {
  std::ostringstream out;
  // int() prints the two byte-sized members as numbers; a uint8_t would be streamed as a
  // character.
  for (const tConnectionRec& d : Devices)
    out << "D\t" << d.Name << '\t' << d.IPAddress << '\t' << d.SendPort << '\t' << d.ReceivePort << '\t'
        << int(d.Flags) << '\t' << int(d.ProtocolType) << '\n';
  return out.str();
}

bool ParseDevices(const std::string& Text, std::vector<tConnectionRec>& Into, std::string& Error) {
  std::vector<tConnectionRec> devices;
  std::istringstream in(Text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const auto fail = [&](const std::string& what) {
      Error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    const auto f = DeviceFields(line);
    if (f[0] != "D") return fail("not a device line");
    if (f.size() != 7) return fail("device line takes 7 fields");
    // A name or address longer than its field would be cut on the record:
    // such a file was not written by the relay.
    if (f[1].size() > 31 || f[2].size() > 15) return fail("name or address too long");
    long send, receive, flags, protocol;
    if (!ParseDeviceNumber(f[3], 0, 65535, send) || !ParseDeviceNumber(f[4], 0, 65535, receive) || !ParseDeviceNumber(f[5], 0, 255, flags) ||
        !ParseDeviceNumber(f[6], ptOSC, ptHUI, protocol))
      return fail("bad number in device line");
    tConnectionRec d;
    d.Name = f[1];
    d.IPAddress = f[2];
    d.SendPort = int32_t(send);
    d.ReceivePort = int32_t(receive);
    d.Flags = uint8_t(flags);
    d.ProtocolType = uint8_t(protocol);
    devices.push_back(std::move(d));
  }
  // Text without device lines gets here too and empties Into.
  Into = std::move(devices);
  return true;
}

}  // namespace relay
