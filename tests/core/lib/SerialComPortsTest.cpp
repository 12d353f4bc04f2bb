/*
 * Checks the texts for serial error codes and the entries of the COM port list. Codes without a
 * fixed text appear as their number in parentheses. The list is built once from entries handed in
 * and once from the devices mapped in the serial layer.
 */
#include "core/lib/ComPorts.h"

#include <gtest/gtest.h>

#include "platform/serial/Serial.h"

TEST(SerialComErrorText, FixedTextsAndTheCodeInParentheses) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {-1, "Invalid Serial Port"},
      {-2, "Serial Port Already Open"},
      {-3, "Serial Port Not Open"},
      {-4, "Not Enough Memory for Serial Buffers"},
      {-5, "Invalid Parameters"},
      {-10, "Serial Port Not Available"},
      {-11, "Invalid Byte Size"},
      {-12, "Invalid Baud Rate"},
      {-32768, "Invalid Serial Port Mode"},
      {-6, "(-6)"},
      {0, "(0)"},
      {5, "(5)"},
      {995, "(995)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ComErrorText(c.code), c.text) << c.code;
}

TEST(SerialPortList, EntriesAreNumberBlankDeviceName) {
  std::vector<serial::TPortListEntry> entries = {
      {"\\Device\\USBSER000", "COM5"},
      {"\\device\\Serial0", "com1"},          // any case
      {"Serial2", "COM3"},                     // no prefix: the name whole
      {"\\Device\\Parallel0", "LPT1"},        // not a COM port
      {"\\Device\\VeryLongDeviceNameThatGoesOnAndOn", "COM12"},
  };
  std::vector<std::string> list = {"kept"};
  EnumerateComPortsFrom(entries, list);
  // The four COM entries in input order, not sorted by number, plus the one already there; LPT1 is
  // left out.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0], "kept");  // appended, not replaced
  EXPECT_EQ(list[1], "5 USBSER000");
  EXPECT_EQ(list[2], "1 Serial0");
  EXPECT_EQ(list[3], "3 Serial2");
  // Value names are cut to 31 characters before the prefix is dropped.
  EXPECT_EQ(list[4], "12 VeryLongDeviceNameThatG");
}

TEST(SerialPortList, MappedPseudoTerminalsAppear) {
  serial::TPseudoTerminal pty;
  serial::SetComDevice(9, pty.SlavePath());
  std::vector<std::string> list;
  EnumerateComPorts(list);
  // The mapping is global, so it is cleared before an ASSERT can leave the test early.
  serial::ClearComDevices();
  ASSERT_EQ(list.size(), 1u);
  // Only the part after the last slash is listed: /dev/pts/5 would give "9 5".
  EXPECT_EQ(list[0], "9 " + pty.SlavePath().substr(pty.SlavePath().find_last_of('/') + 1));
}
