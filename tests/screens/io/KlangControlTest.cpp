// The KLANG card panel's rules: addresses between the card's bytes and the
// operator's text, which typed addresses may be applied, and the write-log
// answers' texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "screens/io/KlangControl.h"

namespace {

// The card slot keeps an address as a number whose most significant byte
// is the address's first, the byte the card message carries first.
uint32_t Card(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | d; }

TEST(KlangAddresses, CardBytesToText) {
  struct Case {
    uint32_t address;
    const char* text;
  };
  const Case cases[] = {
      {0, ""},
      {0xFFFFFFFFu, ""},
      {Card(192, 168, 1, 20), "192.168.1.20"},
      {Card(255, 255, 0, 0), "255.255.0.0"},
      {Card(10, 0, 0, 1), "10.0.0.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(KlangIPAddressToString(c.address), c.text) << c.text;
}

TEST(KlangAddresses, TextToCardBytesAndValidity) {
  struct Case {
    const char* text;
    uint32_t address;
    bool valid;
  };
  const Case cases[] = {
      {"192.168.1.20", Card(192, 168, 1, 20), true},
      {"255.255.255.0", Card(255, 255, 255, 0), true},
      {"0.0.0.0", 0, true},
      {"", 0, false},
      {"192.168.", 0, false},
      {"192.168.1", 0, false},
      {"256.1.1.1", 0, false},
      {"a.b.c.d", 0, false},
      {"192.168.1.20 ", 0, false},
      // The card's "no address".
      {"255.255.255.255", 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KlangIPAddressToNum(c.text), c.address) << '"' << c.text << '"';
    EXPECT_EQ(KlangValidIPAddress(c.text), c.valid) << '"' << c.text << '"';
  }
  // Round trip through the card's bytes.
  EXPECT_EQ(KlangIPAddressToString(KlangIPAddressToNum("172.16.4.9")), "172.16.4.9");
}

TEST(KlangAddresses, FixedSettingsMayBeApplied) {
  struct Case {
    const char *address, *mask, *gateway;
    bool valid;
  };
  const Case cases[] = {
      {"192.168.1.20", "255.255.255.0", "", true},
      {"192.168.1.20", "255.255.255.0", "192.168.1.1", true},
      {"192.168.1.20", "255.255.255.0", "192.168.", false},
      {"192.168.", "255.255.0.0", "", false},
      {"192.168.1.20", "255.255.255.255", "", false},
      {"192.168.1.20", "", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KlangFixedAddressesValid(c.address, c.mask, c.gateway), c.valid) << c.address << " " << c.mask << " " << c.gateway;
}

TEST(KlangWriteLog, AnswersAndTheirColours) {
  struct Case {
    int ack;
    bool known;
    const char* text;
    gfx::TColor colour;
  };
  const Case cases[] = {
      {0, true, "Log written to USB drive", 0x005800},
      {1, true, "Log not written: USB drive not found", 0x800080},
      {2, true, "Log not written: no space on USB drive", 0x800080},
      {3, true, "Log not written: unknown failure", 0x800080},
      {4, false, "", 0},
      {-1, false, "", 0},
  };
  for (const auto& c : cases) {
    const tKlangLogMessage m = KlangWriteLogMessage(c.ack);
    EXPECT_EQ(m.Known, c.known) << c.ack;
    EXPECT_EQ(m.Text, c.text) << c.ack;
    EXPECT_EQ(m.Colour, c.colour) << c.ack;
  }
  EXPECT_EQ(KlangWaitMessage().Text, "please wait");
  EXPECT_EQ(KlangWaitMessage().Colour, 0x005800);
}

}  // namespace
