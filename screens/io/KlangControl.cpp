/*
 * Converts card addresses between number and dotted text, checks typed settings before they are
 * applied, and turns the card's log answers into coloured messages; nothing here keeps state.
 */
#include "screens/io/KlangControl.h"

#include "platform/net/Net.h"

namespace {

constexpr gfx::TColor kDarkGreen = 0x005800;
constexpr gfx::TColor kPurple = 0x800080;
constexpr uint32_t kNoAddress = 0xFFFFFFFFu;

}  // namespace

std::string KlangIPAddressToString(uint32_t Address) {
  // Both values stand for no address; 0xC0A80114, by contrast, comes out as 192.168.1.20.
  if (Address == 0 || Address == kNoAddress) return "";
  return net::FormatIPv4(Address);
}

uint32_t KlangIPAddressToNum(const std::string& Text) {
  uint32_t host = 0;
  if (Text.empty() || !net::ParseIPv4(Text, host) || host == kNoAddress) return 0;
  return host;
}

bool KlangValidIPAddress(const std::string& Text) {
  uint32_t host = 0;
  return net::ParseIPv4(Text, host) && host != kNoAddress;
}

bool KlangFixedAddressesValid(const std::string& Address, const std::string& Mask, const std::string& Gateway) {
  return KlangValidIPAddress(Address) && KlangValidIPAddress(Mask) && (Gateway.empty() || KlangValidIPAddress(Gateway));
}

tKlangLogMessage KlangWaitMessage() { return {true, "please wait", kDarkGreen}; }

tKlangLogMessage KlangWriteLogMessage(int Ack) {
  switch (Ack) {
    case 0: return {true, "Log written to USB drive", kDarkGreen};
    case 1: return {true, "Log not written: USB drive not found", kPurple};
    case 2: return {true, "Log not written: no space on USB drive", kPurple};
    case 3: return {true, "Log not written: unknown failure", kPurple};
    default: return {};
  }
}
