/*
 * Checks that the rack table survives a store and load, that tables of older sessions are
 * converted, and that a socket number gives the right type, number and name. The store tests write
 * a file through StoreRackTable or build its bytes by hand, call LoadRackTable with a rate and
 * session version, then look at the global RackTable. The naming tests fill RackTable directly and
 * ask about sockets: the high byte is 28 plus the rack for inputs or 78 plus the rack for outputs,
 * the low byte the channel. These globals outlive a test, so fixtures or tests put them back.
 */
#include "core/model/RackTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"
#include "core/model/ConsoleTypes.h"
#include "core/engine/EngineHooks.h"
#include "links/io/Optocore.h"
#include "support/TempDir.h"

namespace {

// Store, Bytes, Write and Load all work on the one file that Path names, so a test can store a
// table, damage its bytes and load the result.
class RackTableStoreTest : public ::testing::Test {
protected:
  void SetUp() override { ClearRackTable(); }
  void TearDown() override {
    ClearRackTable();
    SessionIODevices.reset();
  }
  std::string Path() const { return dir.file("racks.kx"); }
  void Store() {
    tKXStream w(Path(), kxCreate);
    StoreRackTable(w);
    w.Close();
  }
  std::vector<char> Bytes() const {
    std::ifstream f(Path(), std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(f)), {});
  }
  void Write(const std::vector<char>& b) const {
    std::ofstream o(Path(), std::ios::binary | std::ios::trunc);
    o.write(b.data(), std::streamsize(b.size()));
  }
  // A stored table of an older layout: Records of RecBytes each.
  void WriteOld(const std::vector<uint8_t>& Table) const {
    // The header is two 16-bit numbers, low byte first: the block ID 246, then the table's length.
    // A table of 10500 bytes (0x2904) gets the length bytes 0x04, 0x29.
    std::vector<char> b = {char(246), 0, char(Table.size() & 0xFF), char(Table.size() >> 8)};
    b.insert(b.end(), Table.begin(), Table.end());
    Write(b);
  }
  void Load(bool HighRate, int Version) {
    tKXStream r(Path(), kxRead);
    LoadRackTable(r, HighRate, Version);
  }
  static void Fill(tRackRec& r, int seed) {
    r.RackType = uint8_t(seed);
    // The port byte must agree with the port type and number below, because a load rebuilds it
    // from those two. Type 2 with number 4 is engine port 5.
    r.EnginePort = uint8_t(MakeEnginePortID(2, seed % 8));
    r.PortType = 2;
    r.PortNumber = uint8_t(seed % 8);
    r.ChannelMode = 57;
    r.ConnectState = 2;
    r.Flags = 0x40;
    r.ScratchIndex = uint8_t(seed + 1);
    r.NetworkID = uint8_t(seed + 2);
    r.CopyToRack = uint8_t(seed + 3);
    // Each byte depends on rack, slot and position, so a record or slot stored in the wrong place
    // shows up in the comparison.
    for (int s = 1; s <= kRackSlots; ++s)
      for (int k = 0; k < 6; ++k) r.Slots[s][k] = uint8_t(seed * 7 + s * 6 + k);
    for (int k = 0; k < kRackSlots; ++k) r.FibreChannelStarts[k] = uint16_t(seed * 100 + k);
    for (int k = 0; k < 8; ++k) {
      r.InputChannelPositions[k] = uint16_t(0x1000 + seed * 16 + k);
      r.OutputChannelPositions[k] = uint16_t(0x2000 + seed * 16 + k);
    }
  }
  testsupport::TempDir dir;
};

// Compares the packed records rather than the structs, so padding between members cannot make two
// equal racks differ.
bool SameRack(const tRackRec& a, const tRackRec& b) {
  uint8_t x[kRackRecBytes], y[kRackRecBytes];
  PackRackRec(a, x);
  PackRackRec(b, y);
  return std::memcmp(x, y, kRackRecBytes) == 0;
}

TEST_F(RackTableStoreTest, StoredAndLoadedEqualAtTheGivenSize) {
  for (int r = 1; r <= 6; ++r) Fill(RackTable[r], r);
  RackTable[0].PortType = 1;  // as the default racks give it
  RackTable[3].DeviceData.RackType = 5;  // reports are not kept across a load
  tRackRec before[kRackCount];
  for (int r = 0; r < kRackCount; ++r) before[r] = RackTable[r];
  // The expected copy loses its report as well, or rack 3 would differ after the load by the
  // device data set above.
  before[3].DeviceData = tIODeviceData();
  Store();
  const std::vector<char> b = Bytes();
  // Two bytes of ID, two of length, then 50 records of 210 bytes.
  ASSERT_EQ(b.size(), 2u + 2u + 10500u);
  EXPECT_EQ(uint8_t(b[0]) | uint8_t(b[1]) << 8, 246);
  EXPECT_EQ(uint8_t(b[2]) | uint8_t(b[3]) << 8, 10500);
  // Rack 2's record: type, then its port type and number at the end.
  EXPECT_EQ(uint8_t(b[4 + 2 * 210]), 2);
  EXPECT_EQ(uint8_t(b[4 + 2 * 210 + 208]), 2);
  EXPECT_EQ(uint8_t(b[4 + 2 * 210 + 209]), 2);
  ClearRackTable();
  Load(false, 2000);
  for (int r = 0; r < kRackCount; ++r) EXPECT_TRUE(SameRack(RackTable[r], before[r])) << r;
}

TEST_F(RackTableStoreTest, ADamagedTableRaisesAndLeavesTheTableAsItWas) {
  Fill(RackTable[5], 5);
  Store();
  const std::vector<char> whole = Bytes();
  // Memory now differs from the file. Rack 5's record ends at byte 4 + 6 * 210 = 1264, inside the
  // 3000 bytes kept below, so a load that filled the table before noticing the early end would
  // overwrite these values and be caught.
  Fill(RackTable[5], 9);
  tRackRec before[kRackCount];
  for (int r = 0; r < kRackCount; ++r) before[r] = RackTable[r];
  auto wrongID = whole;
  wrongID[0] = 12;
  // Three kinds of damage: a table cut short, a block ID other than 246, and a file too short to
  // hold even the ID.
  for (const auto& damaged : {std::vector<char>(whole.begin(), whole.begin() + 3000), wrongID,
                              std::vector<char>(whole.begin(), whole.begin() + 1)}) {
    Write(damaged);
    EXPECT_THROW(Load(false, 2000), EInOutError);
    for (int r = 0; r < kRackCount; ++r) EXPECT_TRUE(SameRack(RackTable[r], before[r])) << r;
  }
}

TEST_F(RackTableStoreTest, OldOptocorePortsAreRenumbered) {
  // Records of 208 bytes end before the port type and number, so the load has to derive both from
  // the port byte. Loop 1 moves from 40 to 128 + 8 = 136 with port type 6, loop 2 from 70 to 192 +
  // 6 = 198 with port type 7.
  std::vector<uint8_t> t(50 * 208, 0);
  t[1 * 208 + 0] = 23;
  t[1 * 208 + 1] = 40;  // loop 1, device 8 in the old numbering
  t[1 * 208 + 3] = 2;
  t[2 * 208 + 0] = 23;
  t[2 * 208 + 1] = 70;  // loop 2, device 6
  WriteOld(t);
  Load(false, 950);
  EXPECT_EQ(RackTable[1].EnginePort, 136);
  EXPECT_EQ(RackTable[1].PortType, 6);
  EXPECT_EQ(RackTable[1].PortNumber, 8);
  EXPECT_EQ(RackTable[2].EnginePort, 198);
  EXPECT_EQ(RackTable[2].PortType, 7);

  ClearRackTable();
  // From version 951 the record has 210 bytes and carries port type and number at 208 and 209.
  // Type 2 with number 4 gives port 5, whatever the stored port byte says.
  std::vector<uint8_t> n(10500, 0);
  n[1 * 210 + 0] = 1;
  n[1 * 210 + 1] = 77;  // the port byte is rebuilt from type and number
  n[1 * 210 + 208] = 2;
  n[1 * 210 + 209] = 4;
  WriteOld(n);
  Load(false, 951);
  EXPECT_EQ(RackTable[1].EnginePort, 5);
}

TEST_F(RackTableStoreTest, TheOwnRingSendLoadsOnTheOwnDevicePort) {
  // The ring hands its own IDs to the rack table where the main form starts.
  InstallOptocoreLink();
  // The IDs are global, so they are kept here and put back right after the load, before the
  // results are checked.
  const uint8_t keep[2] = {OwnOptocoreID[0], OwnOptocoreID[1]};
  OwnOptocoreID[0] = 3;
  OwnOptocoreID[1] = 5;
  std::vector<uint8_t> n(10500, 0);
  // Both racks are stored with another device number, 9 on loop 1 and 1 on loop 2. For rack type
  // 29 the load replaces it with this console's own ID on that loop: 128 + 3 = 131 and 192 + 5 =
  // 197.
  n[1 * 210 + 0] = 29;
  n[1 * 210 + 208] = 6;
  n[1 * 210 + 209] = 9;
  n[2 * 210 + 0] = 29;
  n[2 * 210 + 208] = 7;
  n[2 * 210 + 209] = 1;
  WriteOld(n);
  Load(false, 2000);
  OwnOptocoreID[0] = keep[0];
  OwnOptocoreID[1] = keep[1];
  EXPECT_EQ(RackTable[1].EnginePort, 131);
  EXPECT_EQ(RackTable[2].EnginePort, 197);
}

TEST_F(RackTableStoreTest, RateFlagsFollowTheSessionsVersion) {
  // High is the session's rate handed to the load. At version 1422 bit 7 follows that rate, except
  // that a rack with bit 4 set stays without it: 0x03 becomes 0x83 but 0x13 stays 0x13. At 973
  // bits 6 and 7 are both dropped even at the high rate, so 0xC3 becomes 0x03. From 1423 the
  // stored bits are kept.
  struct Case {
    int Version;
    bool High;
    uint8_t Stored, Loaded;
  };
  // Racks on port 0 lose bits 0 and 1; those below are on port 1, type 1,
  // connect state 2.
  const Case cases[] = {
      {1422, true, 0x03, 0x83},   {1422, true, 0x13, 0x93 & ~0x80},  {1422, false, 0x83, 0x03},
      {1423, false, 0x83, 0x83},  {973, true, 0xC3, 0x03},           {2000, false, 0x43, 0x43},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> n(10500, 0);
    n[210 + 0] = 1;
    // Connect state 2 together with a port keeps bits 0 and 1 through the load, so what changes in
    // the flags comes from the rate rules alone.
    n[210 + 3] = 2;
    n[210 + 1] = 3;
    n[210 + 4] = c.Stored;
    n[210 + 208] = 2;
    n[210 + 209] = 2;
    WriteOld(n);
    Load(c.High, c.Version);
    EXPECT_EQ(RackTable[1].Flags, c.Loaded) << c.Version << " " << c.High << " " << int(c.Stored);
  }
}

TEST_F(RackTableStoreTest, ReceiveOnlyAndUnconnectedRacksLoadAbsent) {
  std::vector<uint8_t> n(10500, 0);
  // Rack 1 receive only, rack 2 without a port, rack 3 full control, rack 4 on USB.
  for (int r = 1; r <= 4; ++r) {
    n[r * 210 + 0] = 1;
    n[r * 210 + 1] = uint8_t(r);
    n[r * 210 + 4] = 0x23;
    n[r * 210 + 208] = 2;
    n[r * 210 + 3] = 2;
  }
  // Each of these bytes turns one rack into its special case. Racks 1 and 2 lose bits 0 and 1, so
  // 0x23 becomes 0x20, while rack 3 keeps all of it. A zero port byte counts as no port even
  // though rack 2's port type is still 2.
  n[1 * 210 + 3] = 1;
  n[2 * 210 + 1] = 0;
  n[4 * 210 + 208] = 4;
  n[3 * 210 + 104] = 0x12;  // a stale report
  WriteOld(n);
  Load(false, 2000);
  EXPECT_EQ(RackTable[1].Flags, 0x20);
  EXPECT_EQ(RackTable[2].Flags, 0x20);
  EXPECT_EQ(RackTable[3].Flags, 0x23);
  EXPECT_EQ(RackTable[3].DeviceData.AssemblyDate.Day, 0);
  // Port type 4 with number 0 becomes port 20 in place of the stored 4, and of the flags 0x23 just
  // bit 0 is left.
  EXPECT_EQ(RackTable[4].Flags, 0x01);
  EXPECT_EQ(RackTable[4].EnginePort, 20);
}

TEST_F(RackTableStoreTest, TheOldestLayoutsSpreadIntoTheRecord) {
  // Version 300: 132-byte records.
  std::vector<uint8_t> t(50 * 132, 0);
  uint8_t* r1 = t.data() + 132;
  r1[0] = 1;
  r1[1] = 3;
  r1[3] = 2;
  r1[8] = 22;       // slot 1 card
  // At six bytes a slot, byte 50 lies seven slots after byte 8, so a straight copy would put this
  // card in slot 8. The checks below therefore want slot 8 empty and the card in slot 9.
  r1[50] = 1;       // the old layout's first output slot moves to slot 9
  r1[92] = 0x15;    // device data (cleared at load)
  WriteOld(t);
  Load(false, 300);
  EXPECT_EQ(RackTable[1].RackType, 1);
  EXPECT_EQ(RackTable[1].EnginePort, 3);  // its port type and number derived from the port
  EXPECT_EQ(RackTable[1].Slots[1][0], 22);
  EXPECT_EQ(RackTable[1].Slots[8][0], 0);
  EXPECT_EQ(RackTable[1].Slots[9][0], 1);
  EXPECT_EQ(RackTable[1].Slots[1][5], 0);
  // The 28 bytes of 0xFF added to the old record became fibre starts.
  EXPECT_EQ(RackTable[1].FibreChannelStarts[0], 0xFFFF);
  // Entries 7 and 15 get 0xFF in the low byte and zero in the high byte, which is why they differ
  // from the entries that start each half.
  EXPECT_EQ(RackTable[1].FibreChannelStarts[7], 0x00FF);
  EXPECT_EQ(RackTable[1].FibreChannelStarts[8], 0xFFFF);
  EXPECT_EQ(RackTable[1].FibreChannelStarts[15], 0x00FF);
  EXPECT_EQ(RackTable[1].InputChannelPositions[0], 0);
}

TEST_F(RackTableStoreTest, NetworkDeviceSocketsComeFromTheSessionDeviceList) {
  RackTable[7].RackType = kVessikDevice;
  // Port 130 is 128 + 2, which is port type 6 and number 2 of the device added below; the rack and
  // the device have to agree on it.
  RackTable[7].EnginePort = 130;
  const int in = (28 + 7) << 8, out = (78 + 7) << 8;
  // Without a matching device in the session list the socket has no type, so the answers further
  // down come from the device and not from the rack's slots.
  EXPECT_EQ(SocketType(in + 1), 0);
  auto* d = new tIODevice(kVessikDevice);
  d->fData.PortType = 6;
  d->fData.PortNumber = 2;
  d->SetInputCount(40);
  d->SetOutputCount(4);
  d->SetInputSocketType(1, 21);
  // Type 56 goes to socket 34 first and to 33 afterwards; the checks expect 33 to answer 56 and 34
  // to answer 0.
  d->SetInputSocketType(34, 56);
  d->SetInputSocketType(33, 56);
  d->SetOutputSocketType(3, 1);
  SessionDeviceList().Add(d);
  EXPECT_EQ(SocketType(in + 1), 21);
  EXPECT_EQ(SocketType(in + 33), 56);
  EXPECT_EQ(SocketType(in + 34), 0);
  EXPECT_EQ(SocketType(out + 3), 1);
  EXPECT_EQ(SocketType(out + 4), 0);
}

}  // namespace

namespace {

// Socket names depend on the console type as well as on the rack table, so the fixture keeps the
// global ConsoleType and restores it.
class SocketNamesTest : public ::testing::Test {
protected:
  void SetUp() override {
    ClearRackTable();
    keepType = ConsoleType;
  }
  void TearDown() override {
    ClearRackTable();
    ConsoleType = keepType;
  }
  uint8_t keepType = 0;
};

TEST_F(SocketNamesTest, TheLocalAndInternalSocketsAreNamedByNumber) {
  ConsoleType = 24;
  struct Case {
    int Socket;
    int Type, Display;
    const char* Name;
  };
  // Rack 0's local sockets display their channel plus one, while AES names count from channel 8:
  // input 9 displays 10 but is AES 9 - 8 + 1 = 2. Blocks 27 and 77 are internal, display 0 and
  // have fixed names, or none, as 77's socket 4 shows.
  const Case cases[] = {
      {28 << 8 | 9, 4, 10, "0:AES in 2"}, {78 << 8 | 3, 1, 4, "0:Line 4"},   {28 << 8 | 0, 22, 1, "0:Mic 1"},
      {78 << 8 | 12, 3, 13, "0:AES out 5"}, {27 << 8 | 5, 22, 0, "talk mic"}, {27 << 8 | 14, 0, 0, "11Hz sawtooth"},
      {77 << 8 | 3, 1, 0, "headphone R"},  {77 << 8 | 4, 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Socket);
    EXPECT_EQ(SocketType(c.Socket), c.Type);
    EXPECT_EQ(SocketDisplayNumber(c.Socket), c.Display);
    EXPECT_EQ(SocketName(c.Socket), c.Name);
  }
  // Other console types name the local sockets their own way.
  EXPECT_EQ(LocalSocketName(28, 2, 3, 14), "0:Mic/Lin 11");
  // The second slot counts on from the first eight, so position 5 is 8 + 5 = 13, and on this
  // console type it is already an AES socket while position 3 is still Mic/Lin.
  EXPECT_EQ(LocalSocketName(28, 2, 5, 14), "0:AES in 13");
  EXPECT_EQ(LocalSocketName(78, 1, 2, 21), "0:Line 2");
  EXPECT_EQ(LocalSocketName(28, 2, 3, 18), "0:Mic 11");
  // Here the third slot starts a new kind, so its numbers begin again at 1.
  EXPECT_EQ(LocalSocketName(28, 3, 3, 18), "0:AES in 3");
}

// A second card of a kind numbers its channels on from the first.
TEST_F(SocketNamesTest, RackSocketsCountTheirCardKind) {
  RackTable[2].RackType = 1;
  RackTable[2].Slots[1][0] = 22;
  RackTable[2].Slots[2][0] = 4;
  RackTable[2].Slots[3][0] = 22;
  RackTable[2].Slots[9][0] = 1;
  RackTable[2].Slots[10][0] = 1;
  const int in = 30 << 8, out = 80 << 8;
  // Channel 16 is the first of input slot 3. That slot is the second card of type 22, so its
  // number is 8 + 1 = 9. The card of type 4 in slot 2 is not counted for it and numbers its own
  // channels from 1.
  EXPECT_EQ(SocketDisplayNumber(in | 16), 9);
  EXPECT_EQ(SocketName(in | 16), "2:Mic 9");
  EXPECT_EQ(SocketName(in | 9), "2:AES in 2");
  EXPECT_EQ(SocketShortName(in | 16), "Mic 9-16");
  // Output channels start at slot 9, so channel 10 is the third of slot 10, the second line card:
  // 8 + 3 = 11.
  EXPECT_EQ(SocketName(out | 10), "2:Line out 11");
  // Output blocks lose their " out".
  EXPECT_EQ(SocketShortName(out | 8), "Line 9-16");
  // An empty slot has no name; the internal blocks are "Misc".
  EXPECT_EQ(SocketName(in | 40), "");
  EXPECT_EQ(SocketShortName(in | 40), "");
  EXPECT_EQ(SocketShortName(27 << 8), "Misc 0-7");
  // The plug-in server rack's blocks hold sixteen and carry no rack number.
  RackTable[3].RackType = 28;
  RackTable[3].Slots[1][0] = 28;
  EXPECT_EQ(SocketName(31 << 8 | 4), "Waves 5");
  EXPECT_EQ(SocketShortName(31 << 8), "Waves 1-16");
}

TEST_F(SocketNamesTest, RacksAreNamedByTypeAndPort) {
  struct Case {
    uint8_t Type, Port;
    const char* Name;
  };
  // On the loops the name gives loop and device plus one: 195 is 192 + 3, so 2.4, and 130 is 128 +
  // 2, so 1.3. Port 33 is the second card slot, hence K2. Port 0 reads n/c.
  const Case cases[] = {
      {31, 195, "Rack 2.4a"}, {1, 0, "Rack n/c"},   {1, 3, "Rack 3"},    {9, 130, "Rack 1.3b"},
      {50, 33, "Mic K2"},     {25, 5, "MADI"},      {38, 200, "Rack 2.9b"}, {47, 0, "Dante n/c"},
  };
  for (const Case& c : cases) {
    RackTable[5].RackType = c.Type;
    RackTable[5].EnginePort = c.Port;
    EXPECT_EQ(RackName(5), c.Name) << int(c.Type) << " " << int(c.Port);
  }
}

TEST_F(SocketNamesTest, ListedRacksAndConnectionsFollowTheTable) {
  RackTable[4].RackType = 24;
  RackTable[4].ConnectState = RackConnect::ReceiveOnly;
  EXPECT_TRUE(IsSocketOnListedRackType(32 << 8));
  EXPECT_FALSE(SocketRackConnected(32 << 8));
  EXPECT_TRUE(SocketRackConnected(27 << 8));
  RackTable[4].RackType = 1;
  RackTable[4].EnginePort = 33;
  EXPECT_FALSE(IsSocketOnListedRackType(32 << 8));
  EXPECT_TRUE(StageRackOnPort(4));
  EXPECT_TRUE(SocketOnStageRack(82 << 8));
  EXPECT_FALSE(RackRemoteOrOptocore(4));
  // The connect state is still receive only from above; moving the rack from card slot port 33 to
  // port 7 is what changes the answer.
  RackTable[4].EnginePort = 7;
  EXPECT_TRUE(RackRemoteOrOptocore(4));
}

// Before a console section is read, a shared stage rack is under full
// control only on the main console; one not shared always is.
TEST_F(SocketNamesTest, RacksTakeTheirConnectStateForALoadFromTheSharedMark) {
  // Before and After are the connect states around PrepareRacksForLoad. An unshared rack goes to
  // full control from any state listed. A shared one goes from receive only to full control on the
  // main console but stays isolated if it was, and on another console it ends as receive only.
  struct tCase {
    uint8_t Type, Port, Mode;
    bool Shared, Main;
    uint8_t Before, After;
  };
  constexpr uint8_t I = RackConnect::Isolate, R = RackConnect::ReceiveOnly, F = RackConnect::FullControl;
  constexpr uint8_t M = kStageRackChannelMode;
  const tCase cases[] = {
      {1, 1, M, false, false, I, F},  {1, 1, M, false, true, R, F},    {1, 1, M, true, true, R, F},
      {1, 1, M, true, true, I, I},    {1, 1, M, true, false, F, R},    {1, 1, M, true, false, R, R},
      {11, 32, M, true, false, F, R}, {7, 33, M, false, false, I, F},
      // Not a stage rack, not on a MADI or card-slot port, or another
      // channel mode: left alone.
      {25, 1, M, false, false, I, I}, {1, 11, M, false, false, I, I},  {1, 130, M, false, false, R, R},
      {1, 1, 64, false, false, I, I},
  };
  const bool keepMain = IsMainConsole;
  for (const tCase& c : cases) {
    // Packs the case into one number for the failure message: type 11 on port 32, shared, reads
    // 11321.
    SCOPED_TRACE(int(c.Type) * 1000 + c.Port * 10 + c.Shared);
    ClearRackTable();
    IsMainConsole = c.Main;
    tRackRec& r = RackTable[5];
    r.RackType = c.Type;
    r.EnginePort = c.Port;
    r.ChannelMode = c.Mode;
    r.ConnectState = c.Before;
    SetRackShared(5, c.Shared);
    // Rack 0 is marked shared on purpose: the call must clear that mark from all of its slots, yet
    // leave rack 5's alone.
    SetRackShared(0, true);
    PrepareRacksForLoad();
    EXPECT_EQ(r.ConnectState, c.After) << "main " << c.Main;
    EXPECT_FALSE(RackShared(0));
    EXPECT_EQ(RackShared(5), c.Shared);  // the mark itself stays
    for (int s = 1; s <= kRackSlots; ++s) EXPECT_EQ(RackTable[0].Slots[s][4] & SlotOption::Shared, 0) << s;
  }
  IsMainConsole = keepMain;
}

}  // namespace
