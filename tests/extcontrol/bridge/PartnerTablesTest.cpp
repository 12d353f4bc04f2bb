// The partners' address tables as the relay saves them: the relay is loaded
// from a fresh folder, the tables are stored for a choice of partner, and
// the saved table is read back with the relay's own reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/ConsoleSettings.h"
#include "extcontrol/bridge/CommandBridge.h"
#include "extcontrol/bridge/DeviceConnections.h"
#include "extcontrol/bridge/PartnerTables.h"
#include "platform/net/Net.h"
#include "platform/relay/RelayBinding.h"
#include "platform/relay/lib/BridgeTable.h"
#include "platform/relay/lib/Relay.h"
#include "support/TempDir.h"
#include "tools/sim/osc/OSCPeer.h"

using relay::Relay;

namespace {

// A partner's number becomes the single-bit mask that goes into tPartnerChoice, so several options
// can be joined with "|". The shift is done in int and cut back to 16 bits, so a number of 16 or
// more would be lost in the cast.
constexpr uint16_t bit(uint8_t type) { return uint16_t(1u << type); }

// Byte order of a parameter's ID: parameter, module, two zero bytes, then the channel type last.
// Most expected entries use module 19, hence the default; the two name entries pass 1 and 11
// instead.
relay::tID Param(uint8_t param, uint8_t type, uint8_t module = 19) { return {param, module, 0, 0, type}; }
// Both numbers are split low byte first around a zero middle byte. Command(1070, 22) gives {22, 0,
// 0, 46, 4}, since 1070 is 4 * 256 + 46.
relay::tID Command(uint16_t command, uint16_t sub) {
  return {uint8_t(sub), uint8_t(sub >> 8), 0, uint8_t(command), uint8_t(command >> 8)};
}

class PartnerTables : public ::testing::Test {
protected:
  // The library is copied into the test's own folder because the relay is loaded from there and
  // its table file is read back from the same place; tests therefore share no saved table.
  void SetUp() override {
    std::filesystem::copy_file(CONTROL_RELAY_FILE, dir.file(relay::kControlRelayFile),
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(relay::LoadControlRelay(dir.path()));
  }
  // The connections are closed while the library is still loaded. The external control switch is a
  // global that the Meyer request test turns on, so it is put back here for the tests that follow,
  // even when an assertion ended that test early.
  void TearDown() override {
    CloseRelayConnections();
    IniSettings.ExternalControlEnabled = false;
    relay::UnloadControlRelay();
  }

  // The relay's table as it saves it.
  relay::tBridgeTable Saved() {
    // EXPECT is used here rather than ASSERT, because a fatal assertion returns without a value
    // and cannot stand in a function that returns a table. After a failed save or parse the caller
    // goes on with whatever the table then holds, so later failures may only be consequences of
    // this one.
    EXPECT_EQ(Relay.SaveBridgeCommands(1), 0);
    std::ifstream f(dir.file(relay::kTableFileName));
    std::stringstream text;
    text << f.rdbuf();
    relay::tBridgeTable t;
    std::string error;
    EXPECT_TRUE(relay::tBridgeTable::Parse(text.str(), t, nullptr, error)) << error;
    return t;
  }
  // As a member of the fixture the folder is destroyed after TearDown has run, so it outlives the
  // loaded library.
  testsupport::TempDir dir;
};

// One expected entry: ID and Group together are the key it is found by, the rest describes its
// first outside form. In the data below Group equals the channel type for entries made with Param
// and is 206 for those made with Command.
struct tExpect {
  relay::tID ID;
  uint16_t Group;
  const char* Template;
  uint8_t DataType;
  float Min, Max;
  uint16_t FirstChannel;
};

// Finds an entry by ID and group and compares its first form. The receive address, channel count
// and flags are expected empty or zero for all entries, so they are fixed here and have no field
// in tExpect. A fatal assertion leaves only this function, so the caller still checks its
// remaining entries.
void Check(const relay::tBridgeTable& t, const tExpect& e) {
  // The third byte of the ID is left out of the trace because Param and Command both set it to
  // zero.
  SCOPED_TRACE(std::string("group ") + std::to_string(e.Group) + " ID " + std::to_string(e.ID[0]) + "/" +
               std::to_string(e.ID[1]) + "/" + std::to_string(e.ID[3]) + "/" + std::to_string(e.ID[4]) + " " +
               e.Template);
  const relay::tBridgeCommand* c = t.Find(e.ID, e.Group);
  ASSERT_NE(c, nullptr);
  const relay::tOutsideForm* f = c->Form(0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Send, e.Template);
  EXPECT_TRUE(f->Receive.empty());
  EXPECT_EQ(f->DataType, e.DataType);
  // The bounds have been through the saved text, so a value such as -0.1 is compared within float
  // rounding and not bit for bit.
  EXPECT_FLOAT_EQ(f->Min, e.Min);
  EXPECT_FLOAT_EQ(f->Max, e.Max);
  EXPECT_EQ(f->FirstChannel, e.FirstChannel);
  EXPECT_EQ(f->ChannelCount, 0);
  EXPECT_EQ(f->Flags, 0);
}

// Stores the tables for one choice at a time and looks up each listed entry in the saved result.
// Only listed entries are looked up, so an extra entry in the table would pass unnoticed.
TEST_F(PartnerTables, EachPartnerChosenAloneHasItsAddresses) {
  struct tCase {
    const char* partner;
    tPartnerChoice choice;
    std::vector<tExpect> entries;
  };
  // The second number of a choice selects AFM's coordinates: with 0, Param(12, 1) is the y
  // position from 0 to 1, with 1 it is the azimuth from -180 to 180. Several partners use the same
  // IDs with other addresses and ranges, Param(10, 1) among them, which is why each choice has its
  // own list. The third number, 96, is also the upper bound expected of L-ISA's input channels
  // query.
  const tCase cases[] = {
      {"L-ISA",
       {bit(extLISA), 0, 96},
       {
           {Param(10, 1), 1, "/kelvra/src/*/p", 1, 0, 1, 1},
           {Param(12, 1), 1, "/kelvra/src/*/d", 1, 0, 1, 1},
           {Param(14, 6), 6, "/kelvra/mix/*/w", 1, 0, 1, 1},
           {Param(18, 1), 1, "/kelvra/src/*/s", 1, 0, 1, 1},
           {Param(20, 1), 1, "/kelvra/src/*/pr", 1, 0, 1, 1},
           {Param(28, 6), 6, "/kelvra/mix/*/sr", 1, 0, 1, 1},
           {Param(6, 1), 1, "/kelvra/stconfig/src/*", 0, 0, 3, 1},
           {Param(6, 6), 6, "/kelvra/stconfig/mix/*", 0, 0, 3, 1},
           {Param(7, 1), 1, "/kelvra/flag/src/*", 0, 0, 1, 1},
           {Param(255, 1, 1), 1, "/kelvra/name/src/*", 4, 0, 0, 1},
           {Param(7, 6), 6, "/kelvra/flag/mix/*", 0, 0, 1, 1},
           {Param(255, 6, 11), 6, "/kelvra/name/mix/*", 4, 0, 0, 1},
           {Command(1003, 3), 206, "/kelvra/Console/Session/!", 0, 0, 0, 0},
           {Command(144, 0), 206, "/kelvra/Console/Session/Filename", 4, 0, 0, 0},
           {Command(144, 2), 206, "/kelvra/Console/Session/Filename/?", 0, 0, 0, 0},
           {Command(280, 2), 206, "/kelvra/Console/Channels/?", 0, 0, 0, 0},
           {Command(281, 1), 206, "/kelvra/Console/Input_Channels/?", 0, 0, 96, 0},
           {Command(1070, 1), 206, "/kelvra/flag/grp/*", 0, 0, 1, 0},
           {Command(1070, 2), 206, "/kelvra/name/grp/*", 4, 0, 0, 0},
           {Command(1070, 3), 206, "/kelvra/sel/grp/*", 0, 0, 0, 0},
           {Command(1070, 4), 206, "/kelvra/sel/none", 0, 0, 0, 0},
           {Command(1070, 22), 206, "/kelvra/sel/multiple", 0, 0, 0, 0},
           {Command(1070, 5), 206, "/kelvra/sel/src/*", 0, 0, 0, 0},
           {Command(1070, 6), 206, "/kelvra/sel/mix/*", 0, 0, 0, 0},
           {Command(1070, 7), 206, "/kelvra/src/*/rv", 1, -1, 1, 1},
           {Command(1070, 8), 206, "/kelvra/mix/*/rv", 1, -1, 1, 1},
           {Command(1070, 9), 206, "/kelvra/sgrp/rv", 1, -1, 1, 1},
           {Command(1070, 10), 206, "/kelvra/sgrp/rp", 1, -1, 1, 1},
           {Command(1070, 14), 206, "/kelvra/sgrp/rw", 1, -1, 1, 1},
           {Command(1070, 12), 206, "/kelvra/sgrp/rd", 1, -1, 1, 1},
           {Command(1070, 16), 206, "/kelvra/sgrp/re", 1, -1, 1, 1},
           {Command(1070, 18), 206, "/kelvra/sgrp/rs", 1, -1, 1, 1},
           {Command(1070, 30), 206, "/kelvra/sgrp/pmm", 1, -1, 1, 1},
           {Command(1070, 34), 206, "/kelvra/sgrp/wmm", 1, -1, 1, 1},
           {Command(1070, 32), 206, "/kelvra/sgrp/dmm", 1, -1, 1, 1},
           {Command(1070, 36), 206, "/kelvra/sgrp/emm", 1, -1, 1, 1},
           {Command(1070, 38), 206, "/kelvra/sgrp/smm", 1, -1, 1, 1},
           {Command(550, 17), 206, "/kelvra/master/level", 1, 0, 1, 0},
       }},
      {"AFM in X/Y",
       {bit(extAFM), 0, 96},
       {
           {Param(10, 1), 1, "/fm/kelvra/obj/pos/x/*", 1, 0, 1, 1},
           {Param(20, 6), 6, "/fm/kelvra/obj/pos/x/*", 1, 0, 1, 1},
           {Param(12, 1), 1, "/fm/kelvra/obj/pos/y/*", 1, 0, 1, 1},
           {Param(22, 1), 1, "/fm/kelvra/obj/pos/y/*", 1, 0, 1, 1},
           {Param(14, 1), 1, "/fm/kelvra/obj/render/width/*", 1, 0, 2, 1},
           {Param(29, 6), 6, "/fm/kelvra/obj/render/width/*", 1, 0, 2, 1},
           {Param(16, 1), 1, "/fm/kelvra/layer/*/obj/level/*", 1, -84, 12, 1},
           {Param(26, 1), 1, "/fm/kelvra/layer/*/obj/level/*", 1, -84, 12, 1},
           {Param(18, 6), 6, "/fm/kelvra/rev/obj/level/*", 1, -84, 12, 1},
           {Param(28, 1), 1, "/fm/kelvra/rev/obj/level/*", 1, -84, 12, 1},
           {Param(24, 1), 1, "/fm/kelvra/obj/pair/spread/*", 1, 0, 2, 1},
           {Param(11, 1), 1, "/fm/kelvra/obj/render/mode/*", 0, 0, 2, 1},
           {Param(21, 6), 6, "/fm/kelvra/obj/render/mode/*", 0, 0, 2, 1},
           {Param(13, 1), 1, "/fm/kelvra/layer/*/obj/on/*", 0, 0, 1, 1},
           {Param(23, 1), 1, "/fm/kelvra/layer/*/obj/on/*", 0, 0, 1, 1},
           {Param(15, 1), 1, "/fm/kelvra/rev/obj/on/*", 0, 0, 1, 1},
           {Param(25, 6), 6, "/fm/kelvra/rev/obj/on/*", 0, 0, 1, 1},
           {Param(17, 1), 1, "/fm/kelvra/obj/space/*", 0, 0, 4, 1},
           {Param(27, 1), 1, "/fm/kelvra/obj/space/*", 0, 0, 4, 1},
           {Param(6, 6), 6, "/fm/kelvra/obj/pair/on/*", 0, 0, 1, 1},
           {Command(1003, 3), 206, "/fm/kelvra/Console/Session/!", 0, 0, 0, 0},
           {Command(144, 0), 206, "/fm/Console/Session/Filename", 4, 0, 0, 0},
           {Command(144, 2), 206, "/fm/Console/Session/Filename/?", 0, 0, 0, 0},
           {Command(550, 34), 206, "/fm/kelvra/master/level/", 1, -84, 10, 0},
           {Command(550, 33), 206, "/fm/kelvra/master/on/", 0, 0, 1, 0},
       }},
      {"AFM in distance and azimuth",
       {bit(extAFM), 1, 96},
       {
           {Param(10, 1), 1, "/fm/kelvra/obj/pos/dist/*", 1, 0, 1, 1},
           {Param(20, 6), 6, "/fm/kelvra/obj/pos/dist/*", 1, 0, 1, 1},
           {Param(12, 1), 1, "/fm/kelvra/obj/pos/azim/*", 1, -180, 180, 1},
           {Param(22, 6), 6, "/fm/kelvra/obj/pos/azim/*", 1, -180, 180, 1},
       }},
      {"d&b",
       {bit(extDnB), 0, 96},
       {
           {Param(10, 1), 1, "/dbaudio1/coordinatemapping/source_position_x/*/*", 1, 0, 1, 1},
           {Param(12, 6), 6, "/dbaudio1/coordinatemapping/source_position_y/*/*", 1, 0, 1, 1},
           {Param(14, 1), 1, "/dbaudio1/positioning/source_spread/*", 1, 0, 1, 1},
           {Param(16, 1), 1, "/dbaudio1/positioning/source_delaymode/*", 0, 0, 2, 1},
           {Param(18, 6), 6, "/dbaudio1/matrixinput/reverbsendgain/*", 1, -120, 24, 1},
           // AFM's address for it is left empty.
           {Param(11, 1), 1, "", 1, 0, 1, 1},
           {Param(11, 6), 6, "", 1, 0, 1, 1},
           {Command(1003, 3), 206, "/dbaudio1/Console/Session/!", 0, 0, 0, 0},
           {Command(144, 0), 206, "/dbaudio/Console/Session/Filename", 4, 0, 0, 0},
           {Command(144, 2), 206, "/dbaudio/Console/Session/Filename/?", 0, 0, 0, 0},
       }},
      {"Meyer SpaceMap",
       {bit(extMeyer), 0, 96},
       {
           {Param(10, 1), 1, "/Console/*/x", 1, -1000, 1000, 1},
           {Param(12, 6), 6, "/Console/*/y", 1, -1000, 1000, 1},
           {Param(14, 1), 1, "/Console/*/crossfade", 1, -100, 100, 1},
           {Param(16, 6), 6, "/Console/*/spread", 1, 0, 100, 1},
           {Param(18, 1), 1, "/Console/*/rate", 1, -0.1f, 0.1f, 1},
           {Command(1080, 21), 206, "/Console/*/trajectory/status", 4, 0, 0, 0},
           {Command(1080, 22), 206, "/Console/*/spacemap/A/name", 4, 0, 0, 0},
           {Command(1080, 23), 206, "/Console/*/spacemap/B/name", 4, 0, 0, 0},
           {Command(1080, 25), 206, "/Console/*/trajectory/name", 4, 0, 0, 0},
           {Command(1080, 24), 206, "/Console/*/name", 4, 0, 0, 0},
           {Command(1080, 26), 206, "/Console/*/xy/touch", 0, 0, 1, 1},
           {Command(1080, 27), 206, "/Console/*/crossfade/touch", 0, 0, 1, 1},
           {Command(1080, 28), 206, "/Console/*/spread/touch", 0, 0, 1, 1},
           {Command(1080, 29), 206, "/Console/*/rate/touch", 0, 0, 1, 1},
           {Command(1080, 20), 206, "/doascii", 4, 0, 0, 0},
       }},
  };
  // Each pass loads the relay again and ends by deleting the table file, so the file of one
  // partner is gone from the folder before the relay is loaded for the next.
  for (const auto& t : cases) {
    SCOPED_TRACE(t.partner);
    ASSERT_TRUE(relay::LoadControlRelay(dir.path()));
    StorePartnerAddressTables(t.choice);
    const relay::tBridgeTable saved = Saved();
    for (const auto& e : t.entries) Check(saved, e);
    std::filesystem::remove(dir.file(relay::kTableFileName));
  }
}

// The order matters because the partners share IDs: where two of them address the same entry, the
// one written last leaves its address there.
TEST_F(PartnerTables, TheChosenPartnerIsWrittenLast) {
  EXPECT_EQ(PartnerTableOrder(extLISA), (std::vector<uint8_t>{extAFM, extDnB, extMeyer, extLISA}));
  // The others do not follow one fixed list with the chosen partner taken out: AFM comes before
  // L-ISA when d&b is chosen, but after it when Meyer is.
  EXPECT_EQ(PartnerTableOrder(extDnB), (std::vector<uint8_t>{extAFM, extLISA, extMeyer, extDnB}));
  EXPECT_EQ(PartnerTableOrder(extAFM), (std::vector<uint8_t>{extLISA, extDnB, extMeyer, extAFM}));
  EXPECT_EQ(PartnerTableOrder(extMeyer), (std::vector<uint8_t>{extLISA, extDnB, extAFM, extMeyer}));
  EXPECT_TRUE(PartnerTableOrder(extNone).empty());
  // Generic OSC is an option but not a partner. Alone it yields extNone, for which the order above
  // is empty; beside AFM it does not hide AFM.
  EXPECT_EQ(ChosenPartner(bit(extGenericOSC)), extNone);
  EXPECT_EQ(ChosenPartner(bit(extGenericOSC) | bit(extAFM)), extAFM);

  // The other partners' entries stand with empty addresses.
  StorePartnerAddressTables({bit(extLISA), 0, 96});
  relay::tBridgeTable saved = Saved();
  Check(saved, {Param(10, 1), 1, "/kelvra/src/*/p", 1, 0, 1, 1});
  // An emptied entry can still be found and still has a form. Param(11, 1) carries type 1 and 0 to
  // 1 here, not the type 0 and 0 to 2 it has when AFM is chosen, while Command(550, 34) below
  // keeps AFM's -84 to 10.
  Check(saved, {Param(11, 1), 1, "", 1, 0, 1, 1});
  Check(saved, {Command(1080, 20), 206, "", 4, 0, 0, 0});
  Check(saved, {Command(550, 34), 206, "", 1, -84, 10, 0});
  // L-ISA to Meyer: the shared address becomes Meyer's, L-ISA's own are emptied.
  StorePartnerAddressTables({bit(extMeyer), 0, 96});
  // The relay was not reloaded between the two stores, so this table shows the second choice
  // written over the first. It has to be saved and parsed again, as the earlier copy does not
  // follow the relay.
  saved = Saved();
  Check(saved, {Param(10, 1), 1, "/Console/*/x", 1, -1000, 1000, 1});
  Check(saved, {Command(1070, 4), 206, "", 0, 0, 0, 0});
  Check(saved, {Command(550, 17), 206, "", 1, 0, 1, 0});
  Check(saved, {Param(20, 1), 1, "", 1, 0, 1, 1});
  Check(saved, {Command(1003, 3), 206, "", 0, 0, 0, 0});
}

// The entry is present under its own name but switched off. The enabled check on Param(7, 1),
// asked of the live relay, shows that the rest of the partner's table is not switched off with it.
TEST_F(PartnerTables, TheStereoLinkIsNamedAndLeftDisabled) {
  StorePartnerAddressTables({bit(extLISA), 0, 96});
  const relay::tBridgeTable saved = Saved();
  for (uint8_t type : {1, 6}) {
    const relay::tBridgeCommand* c = saved.Find(Param(6, type), type);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Name, "lisa/stereolink");
    EXPECT_FALSE(c->Enabled);
    EXPECT_FLOAT_EQ(c->Max, 3);
  }
  EXPECT_TRUE(Relay.BridgeCommandEnabled(Param(7, 1).data(), 1));
}

// The ten rotaries and ten buttons are present whatever is chosen; the options decide whether they
// are enabled. Without a partner they follow the generic OSC bit.
TEST_F(PartnerTables, RotariesAndButtonsFollowTheGenericOption) {
  struct tCase {
    const char* what;
    uint16_t options;
    bool enabled;
    bool partnerWritten;
  };
  // The last column says whether the choice includes a partner, and so whether partner entries may
  // appear in the table at all.
  const tCase cases[] = {
      {"generic OSC alone", bit(extGenericOSC), true, false},
      {"nothing", 0, false, false},
      {"L-ISA", bit(extLISA), false, true},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    ASSERT_TRUE(relay::LoadControlRelay(dir.path()));
    StorePartnerAddressTables({t.options, 0, 96});
    const relay::tBridgeTable saved = Saved();
    for (uint8_t type : {1, 6}) {
      for (uint8_t i = 0; i < 10; ++i) {
        // Rotaries take the even parameters from 10 to 28 and buttons the odd ones from 11 to 29,
        // a pair for each letter. For i = 4 that is rotary 18 and button 19, both lettered E.
        const std::string letter(1, char('A' + i));
        const relay::tBridgeCommand* rotary = saved.Find(Param(uint8_t(10 + 2 * i), type), type);
        const relay::tBridgeCommand* button = saved.Find(Param(uint8_t(11 + 2 * i), type), type);
        ASSERT_NE(rotary, nullptr);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(rotary->Name, "rotary " + letter);
        EXPECT_EQ(button->Name, "button " + letter);
        EXPECT_EQ(rotary->DataType, 1);
        EXPECT_EQ(button->DataType, 0);
        // Only rotaries carry a response seed; a button has none.
        EXPECT_EQ(rotary->Seed, RotaryResponseSeed());
        EXPECT_TRUE(button->Seed.empty());
        // A partner's table enables what it stores, and the stereo link and
        // the rotaries it does not address stay as set.
        if (!t.partnerWritten) {
          EXPECT_EQ(rotary->Enabled, t.enabled);
          EXPECT_EQ(button->Enabled, t.enabled);
        }
      }
    }
    // Command(1003, 3) comes only with a partner's table. Without a partner it must be missing
    // altogether, not merely present with an empty address.
    EXPECT_EQ(saved.Find(Command(1003, 3), 206) != nullptr, t.partnerWritten);
    std::filesystem::remove(dir.file(relay::kTableFileName));
  }
}

TEST_F(PartnerTables, WithMeyerTheRotariesTakeItsRanges) {
  StorePartnerAddressTables({bit(extMeyer), 0, 96});
  const relay::tBridgeTable saved = Saved();
  struct tCase {
    uint8_t param;
    float min, max;
    bool seeded;
  };
  // These are the ranges of the commands, not of the outside forms: parameter 10 keeps 0 to 1
  // although Meyer's form for it runs from -1000 to 1000, and 18 has -10 to 10 against -0.1 to
  // 0.1. In these rows the seed remains only where the range is 0 to 1. Names are unchanged: 18
  // gives 'A' + (18 - 10) / 2, which is E.
  const tCase cases[] = {
      {10, 0, 1, true}, {14, 0, 1, true}, {16, 0, 100, false}, {18, -10, 10, false}, {20, -10, 10, false},
      {28, -10, 10, false},
  };
  for (uint8_t type : {1, 6}) {
    for (const auto& t : cases) {
      SCOPED_TRACE(std::to_string(t.param) + " of type " + std::to_string(type));
      const relay::tBridgeCommand* c = saved.Find(Param(t.param, type), type);
      ASSERT_NE(c, nullptr);
      // The partners' forms carry their own ranges; the command keeps its own.
      EXPECT_EQ(c->Name, "rotary " + std::string(1, char('A' + (t.param - 10) / 2)));
      EXPECT_FLOAT_EQ(c->Min, t.min);
      EXPECT_FLOAT_EQ(c->Max, t.max);
      EXPECT_EQ(c->Seed.empty(), !t.seeded);
    }
  }
}

// The request goes out on the Meyer entry to the other-OSC device, a peer
// on loopback.
TEST_F(PartnerTables, TheMeyerRequestAllNamesTheOtherOSCConnection) {
  oscsim::tOSCPeer meyer;
  ASSERT_TRUE(meyer.Started());
  // With no device added yet there is no connection to name, and the text is empty.
  EXPECT_EQ(MeyerRequestAllText(), "");
  const int n = AddDevice(ptOSC, cfOtherOSC);
  // Binding to port 0 lets the system pick a free port, whose number is read back. The socket must
  // be closed again before the connection is enabled, because the relay is to receive on that same
  // port.
  const net::SocketHandle h = net::CreateUdp();
  uint32_t a = 0;
  uint16_t listen = 0;
  ASSERT_EQ(net::Bind(h, net::LoopbackAddress, 0), 0);
  net::LocalAddress(h, a, listen);
  net::Close(h);
  // This is a copy of the connection, so the changes take effect only when PutConnection hands it
  // back.
  auto c = *GetConnection(n);
  c.IPAddress = "127.0.0.1";
  c.SendPort = meyer.Port();
  c.ReceivePort = listen;
  PutConnection(n, c);
  IniSettings.ExternalControlEnabled = true;
  ASSERT_TRUE(EnableConnection(n, true));
  StorePartnerAddressTables({bit(extMeyer), 0, 96});
  // The text names the connection's address and its receive port, not the port it sends to. The
  // type names in brackets are plain characters of one string, so the message below arrives with a
  // single "s" argument.
  const std::string text = "osc /dmixerd/resendallosc (string)127.0.0.1,(int32)" + std::to_string(listen);
  EXPECT_EQ(MeyerRequestAllText(), text);
  SendMeyerRequestAll();
  ASSERT_TRUE(meyer.WaitFor(1, 5000));
  const auto got = meyer.Received();
  ASSERT_EQ(got.size(), 1u);
  // This path is the address of Command(1080, 20) in Meyer's table, so the tables have to be
  // stored before the request is sent.
  EXPECT_EQ(got[0].Path, "/doascii");
  EXPECT_EQ(got[0].Types, "s");
  ASSERT_EQ(got[0].Args.size(), 1u);
  EXPECT_EQ(got[0].Args[0].Text, text);
}

// Storing must do nothing, and must not bring the relay back, once it is unloaded. TearDown then
// unloads a second time, so unloading has to tolerate an absent library.
TEST_F(PartnerTables, NothingWithoutTheRelay) {
  relay::UnloadControlRelay();
  StorePartnerAddressTables({bit(extLISA), 0, 96});
  EXPECT_FALSE(ControlRelayPresent);
}

}  // namespace
