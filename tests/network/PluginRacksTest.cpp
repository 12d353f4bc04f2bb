// The plug-in racks on the console: the rack a socket lies in, the format
// classes, and the Waves rack's socket channels named after the racks the
// plug-in server reports, through the racks message the link handles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Group.h"
#include "core/model/RackTable.h"
#include "network/PluginLink.h"
#include "network/model/WavesRacks.h"
#include "support/ConsoleFixture.h"

namespace {

// Builds one table entry from its two channel ranges, inputs before outputs, each as first
// channel, count and format.
WavesRackEntry RackEntry(int32_t index, const std::string& name, int32_t in, int32_t inCount, int32_t inFormat,
                         int32_t out, int32_t outCount, int32_t outFormat) {
  // Zeroed first, so that a name shorter than the field is followed by zeros and reads as ended.
  WavesRackEntry e{};
  e.Index = index;
  // Filled to the last byte, a name has no terminator, as the bridge sends it.
  name.copy(e.Name, sizeof e.Name);
  e.InputChannelIndex = in;
  e.InputChannelCount = inCount;
  e.InputFormat = inFormat;
  e.OutputChannelIndex = out;
  e.OutputChannelCount = outCount;
  e.OutputFormat = outFormat;
  return e;
}

TEST(PluginRacks, TheSocketsRackIsTheLowestEntryHoldingItOnItsSide) {
  WavesRacksInfo racks{};
  racks.Count = 64;
  // Rack A has inputs 0 to 3 and outputs 10 and 11; B has inputs 2 to 5 and outputs -1 and 0.
  // Inputs 2 and 3 lie in both, which is what decides that the lower entry wins.
  racks.Racks[0] = RackEntry(0, "A", 0, 4, 0, 10, 2, 0);
  racks.Racks[1] = RackEntry(1, "B", 2, 4, 0, -1, 2, 0);
  struct {
    int32_t Socket;
    int Rack;
  } cases[] = {
      {(80 << 8) + 0, 0},   // an output socket lies in the rack's inputs
      {(80 << 8) + 3, 0},   // overlapping ranges: the lower entry
      {(80 << 8) + 5, 1},
      {(80 << 8) + 6, -1},
      {(30 << 8) + 11, 0},  // an input socket lies in the rack's outputs
      {(30 << 8) + 0, 1},   // a negative first index still counts
      {(30 << 8) + 2, -1},
  };
  // -1 stands for no rack. Rack 80's sockets are looked up among the inputs, rack 30's among the
  // outputs.
  for (const auto& c : cases) EXPECT_EQ(FindWavesRackBySocket(c.Socket, racks), c.Rack) << std::hex << c.Socket;
}

TEST(PluginRacks, FormatClassesAndLegNames) {
  // Class 2 belongs to single formats and class 1 to others, with 0 for the rest; 102, 110, 124
  // and 133 are neighbours of listed formats that must not slip in.
  for (int f : {103, 116, 122}) EXPECT_EQ(WavesFormatClass(f), 2) << f;
  for (int f : {111, 115, 123, 129, 132}) EXPECT_EQ(WavesFormatClass(f), 1) << f;
  for (int f : {0, 102, 110, 124, 133}) EXPECT_EQ(WavesFormatClass(f), 0) << f;
  std::string six;
  // The arguments are the number of legs, the format class and the leg. The class changes the
  // order of the names: in class 1 the centre comes third, in class 2 it follows the sides.
  for (int j = 0; j < 6; ++j) six += WavesLegName(6, 1, j) + " ";
  EXPECT_EQ(six, "L R C LFE Sl Sr ");
  std::string eight;
  for (int j = 0; j < 8; ++j) eight += WavesLegName(8, 2, j) + " ";
  EXPECT_EQ(eight, "L R Sl Sr C LFE Bl Br ");
  EXPECT_EQ(WavesLegName(4, 0, 3), "S");
  // A width without a naming gives an empty text instead of an invented one.
  EXPECT_EQ(WavesLegName(9, 0, 0), "");
}

// A console with one Waves rack, number 4 with 64 channels, so that the names can be read from
// real socket groups. Link and rack table are globals and are reset on both sides of each test.
class PluginRacksNames : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    WavesLink = tWavesLinkState();
    WavesRacks = tWavesRacksStore();
    tConsole::BuildSocketGroups(true);
    // The rack has to be described before the console is built, as its socket groups are set up
    // from it further down.
    RackTable[4].RackType = kWavesRackType;
    RackTable[4].ChannelMode = 64;
    SetRackCardTypes(4, kWavesRackType);
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    Build(rec);
    TheConsole->CreateModules();
    TheConsole->SetAllSocketGroups();
  }
  void TearDown() override {
    WavesLink = tWavesLinkState();
    WavesRacks = tWavesRacksStore();
    ConsoleWorld::TearDown();
  }
  static std::string Name(uint8_t group, int index) {
    const tGroup* g = tConsole::FindGroup(group);
    if (!g) return "<no group>";
    // A channel is found by its group in the high byte and its index in the low one. The lookups
    // that fail return a marker text, so a missing channel shows up in the comparison instead of
    // crashing.
    const int k = g->FindChannelIndex(uint16_t(group << 8 | index));
    return k < 0 ? "<no channel>" : g->Channel(k)->Title();
  }
  // Has no such check: call it only for a group and channel that exist.
  static int Logical(uint8_t group, int index) {
    const tGroup* g = tConsole::FindGroup(group);
    return g->Channel(g->FindChannelIndex(uint16_t(group << 8 | index)))->DataRec.nLogicalChannel;
  }
  const uint8_t outputs = uint8_t(cgRackOutputs + 4), inputs = uint8_t(cgRackInputs + 4);
};

TEST_F(PluginRacksNames, SocketsTakeTheirRacksNamesAndLoseThemWhenTheRackGoes) {
  ASSERT_NE(tConsole::FindGroup(outputs), nullptr);
  ASSERT_NE(tConsole::FindGroup(inputs), nullptr);
  // The name the channel had before any rack was applied, for a socket that no rack covers.
  const std::string untouched = Name(outputs, 40);
  WavesRacksInfo racks{};
  racks.Count = 64;
  // The sides cross over: a rack's inputs name the console's output sockets, its outputs the input
  // sockets. Verb has two channels on both sides and names two sockets in each group.
  racks.Racks[0] = RackEntry(0, "Verb", 0, 2, 0, 0, 2, 0);
  // Six inputs from 2 on name outputs 2 to 7. Format 111 is class 1, which gives the order L R C
  // LFE Sl Sr; with no outputs it names no input socket.
  racks.Racks[1] = RackEntry(1, "Bus Comp", 2, 6, 111, -1, 0, 0);
  racks.Racks[2] = RackEntry(2, "Tune", 8, 1, 0, 2, 1, 0);
  // Runs from 250 to 259, past the rack's 64 channels and past what the low byte of a channel
  // number can hold. It must not spill over onto the low channels.
  racks.Racks[3] = RackEntry(3, "Edge", 250, 10, 0, -1, 0, 0);
  WavesRacks.SetTable(racks);
  ApplyWavesRacksConfig();
  EXPECT_EQ(Name(outputs, 0), "Verb L");
  EXPECT_EQ(Name(outputs, 1), "Verb R");
  EXPECT_EQ(Name(inputs, 0), "Verb L");
  EXPECT_EQ(Name(inputs, 1), "Verb R");
  std::vector<std::string> comp;
  for (int j = 2; j < 8; ++j) comp.push_back(Name(outputs, j));
  EXPECT_EQ(comp, (std::vector<std::string>{"Bus Comp L", "Bus Comp R", "Bus Comp C", "Bus Comp LFE", "Bus Comp Sl",
                                            "Bus Comp Sr"}));
  // A rack of one channel gives its name alone, without a leg.
  EXPECT_EQ(Name(outputs, 8), "Tune");
  EXPECT_EQ(Name(inputs, 2), "Tune");
  EXPECT_EQ(Name(outputs, 40), untouched);
  // The applied table is kept byte for byte, as the state the next one is set against.
  EXPECT_EQ(std::memcmp(&WavesLink.WavesPreviousRacks, &racks, sizeof racks), 0);

  // The compressor goes: its sockets take their plain names, the others stay.
  racks.Racks[1] = WavesRackEntry{};
  WavesRacks.SetTable(racks);
  ApplyWavesRacksConfig();
  // The plain name uses the socket's logical channel number, so it is read from the channel rather
  // than derived from the index.
  EXPECT_EQ(Name(outputs, 2), "Waves " + std::to_string(Logical(outputs, 2)));
  EXPECT_EQ(Name(outputs, 7), "Waves " + std::to_string(Logical(outputs, 7)));
  EXPECT_EQ(Name(outputs, 0), "Verb L");
  EXPECT_EQ(Name(outputs, 40), untouched);
}

TEST_F(PluginRacksNames, WithoutAWavesRackNothingChanges) {
  // The rack's type is taken away after the console was built, so the channels are there but no
  // rack is the Waves one.
  RackTable[4].RackType = 0;
  WavesRacksInfo racks{};
  racks.Count = 64;
  racks.Racks[0] = RackEntry(0, "Verb", 0, 2, 0, 0, 2, 0);
  WavesRacks.SetTable(racks);
  const std::string before = Name(outputs, 0);
  ApplyWavesRacksConfig();
  EXPECT_EQ(Name(outputs, 0), before);
  const int32_t kept = WavesLink.WavesPreviousRacks.Count;
  // The table is not recorded as applied either.
  EXPECT_EQ(kept, 0);
}

}  // namespace
