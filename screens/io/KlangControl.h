// The KLANG card panel's rules, apart from its form: addresses as the
// card slot keeps them (the address as a number, its first byte the most
// significant, as the card message carries it first) and as the operator
// types them, whether a typed address may be sent, and the texts of the card's
// answer to a write-log request. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/Types.h"

// Blank for 0 and for 255.255.255.255, else the dotted text.
std::string KlangIPAddressToString(uint32_t Address);
// The address of dotted text; 0 for a blank text or one that does not parse.
uint32_t KlangIPAddressToNum(const std::string& Text);
// True when the text is a dotted IPv4 address other than 255.255.255.255,
// which the card takes as no address.
bool KlangValidIPAddress(const std::string& Text);
// Whether the apply key may be used with a fixed address: address and mask
// valid, the gateway blank or valid.
bool KlangFixedAddressesValid(const std::string& Address, const std::string& Mask, const std::string& Gateway);

// The write-log message for the card's answer: "please wait" while it is
// awaited, then the outcome. Known is false for an answer that leaves the
// text as it is.
struct tKlangLogMessage {
  bool Known = false;
  std::string Text;
  gfx::TColor Colour = 0;
};
tKlangLogMessage KlangWaitMessage();
tKlangLogMessage KlangWriteLogMessage(int Ack);
