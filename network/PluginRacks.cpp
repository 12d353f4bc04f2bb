// The plug-in server's racks on the console side: which rack a socket lies
// in, and the Waves rack's socket channels named after the racks and their
// legs. GUI thread only.
#include <cstdio>
#include <cstring>

#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Group.h"
#include "core/model/RackTable.h"
#include "network/PluginLink.h"
#include "network/model/WavesRacks.h"

namespace {

// Both ends count, so first 4 with count 2 holds 4 and 5. A count of 0 puts the end below the
// start and nothing is held.
bool RackRangeHolds(int32_t first, int32_t count, int index) { return index >= first && index <= first + count - 1; }

// The length is bounded by the array, so a name that fills it without a closing zero is still read
// correctly.
std::string RackName(const WavesRackEntry& e) { return std::string(e.Name, strnlen(e.Name, sizeof e.Name)); }

void NameWavesSocket(tChannel* c, const WavesRackEntry& e, int Position, int Class, int Width) {
  std::string name = RackName(e);
  if (Width > 1) name += " " + WavesLegName(Width, Class, Position);
  // Compared first, so a channel already carrying the name is not set again each time the racks
  // are applied.
  if (name != c->Title()) c->SetChannelName(name, false, false, false);
}

void RenameLostWavesSocket(tChannel* c) {
  // Only a socket that lay in a rack before and lies in none now gets the plain numbered name; one
  // that was never in a rack keeps its own.
  if (FindWavesRackBySocket(c->ID(), WavesLink.WavesPreviousRacks) >= 0 &&
      FindWavesRackBySocket(c->ID(), WavesRacks.Table()) < 0)
    c->SetChannelName("Waves " + std::to_string(c->DataRec.nLogicalChannel), false, false, false);
}

// One side of the rack: every socket channel of the group named after the
// rack ranges of that side.
void NameRackSide(uint8_t GroupType, const WavesRacksInfo& Racks, bool RackInputs) {
  tGroup* g = tConsole::FindGroup(GroupType);
  if (!g) return;
  for (int32_t i = 0; i < g->Count(); ++i) RenameLostWavesSocket(g->Channel(i));
  for (int i = 0; i < Racks.Count && i < 64; ++i) {
    const WavesRackEntry& e = Racks.Racks[i];
    const int32_t first = RackInputs ? e.InputChannelIndex : e.OutputChannelIndex;
    const int32_t count = RackInputs ? e.InputChannelCount : e.OutputChannelCount;
    const int32_t format = RackInputs ? e.InputFormat : e.OutputFormat;
    if (first < 0) continue;
    for (int32_t j = 0; j < count; ++j) {
      // The group is the high byte and the place in it the low byte: group 80, first 4, j 1 gives
      // 80 * 256 + 5 = 20485.
      const uint16_t socket = uint16_t((GroupType << 8) + first + j);
      // Past index 255 the number would leave the group.
      if (first + j > 255) break;
      const int k = g->FindChannelIndex(socket);
      if (k >= 0) NameWavesSocket(g->Channel(k), e, j, WavesFormatClass(format), count);
    }
  }
}

}  // namespace

// The first rack whose range holds the socket's low byte wins, or -1 if none does. Groups above 77
// are looked up in the rack's input ranges, the others in its output ranges.
int FindWavesRackBySocket(int32_t Socket, const WavesRacksInfo& Racks) {
  const int group = (Socket >> 8) & 0xFF, index = Socket & 0xFF;
  for (int i = 0; i < Racks.Count && i < 64; ++i) {
    const WavesRackEntry& e = Racks.Racks[i];
    const bool holds = group > 77 ? RackRangeHolds(e.InputChannelIndex, e.InputChannelCount, index)
                                  : RackRangeHolds(e.OutputChannelIndex, e.OutputChannelCount, index);
    if (holds) return i;
  }
  return -1;
}

// The class picks one of the three leg orders in WavesLegName: 118 gives 2, 123 gives 1, and a
// format outside the listed ranges gives 0.
int WavesFormatClass(int32_t Format) {
  if (Format == 103 || (Format >= 116 && Format <= 122)) return 2;
  if ((Format >= 111 && Format <= 115) || Format == 123 || (Format >= 129 && Format <= 132)) return 1;
  return 0;
}

std::string WavesLegName(int Width, int Class, int Position) {
  static const char* const kLegs[3][7][8] = {
      {{"L", "R"},
       {"L", "C", "R"},
       {"L", "C", "R", "S"},
       {"L", "C", "R", "Sl", "Sr"},
       {"L", "C", "R", "Sl", "Sr", "LFE"},
       {"L", "C", "R", "Sl", "Sr", "Bl", "Br"},
       {"L", "C", "R", "Sl", "Sr", "Bl", "Br", "LFE"}},
      {{"L", "R"},
       {"L", "R", "C"},
       {"L", "R", "C", "S"},
       {"L", "R", "C", "Sl", "Sr"},
       {"L", "R", "C", "LFE", "Sl", "Sr"},
       {"L", "R", "C", "Sl", "Sr", "Bl", "Br"},
       {"L", "R", "C", "LFE", "Sl", "Sr", "Bl", "Br"}},
      {{"L", "R"},
       {"L", "R", "C"},
       {"L", "R", "S", "C"},
       {"L", "R", "Sl", "Sr", "C"},
       {"L", "R", "Sl", "Sr", "C", "LFE"},
       {"L", "R", "Sl", "Sr", "C", "Bl", "Br"},
       {"L", "R", "Sl", "Sr", "C", "LFE", "Bl", "Br"}}};
  // Short rows of the table end in null pointers, and a std::string must not be made from one, so
  // Position has to stay below Width. Width 6, position 3 is "LFE" in class 1 but "Sl" in class 0.
  if (Width < 2 || Width > 8 || Class < 0 || Class > 2 || Position < 0 || Position >= Width) return "";
  return kLegs[Class][Width - 2][Position];
}

void ApplyWavesRacksConfig() {
  const int r = FindWavesRack();
  if (r < 0 || !TheConsole) return;
  const WavesRacksInfo racks = WavesRacks.Table();
  NameRackSide(uint8_t(cgRackOutputs + r), racks, true);
  NameRackSide(uint8_t(cgRackInputs + r), racks, false);
  // Kept last: both sides above compare against the previous racks to find lost sockets, and
  // storing the new table earlier would hide them.
  WavesLink.WavesPreviousRacks = racks;
}

void FormatWavesRackInfo() {
  if (!MessageProc) return;
  const WavesRacksInfo racks = WavesRacks.Table();
  for (int i = 0; i < racks.Count && i < 64; ++i) {
    const WavesRackEntry& e = racks.Racks[i];
    char line[200];
    std::snprintf(line, sizeof line, "rack %d in %d (%d) format %d, out %d (%d) format %d, %s", e.Index,
                  e.InputChannelIndex, e.InputChannelCount, e.InputFormat, e.OutputChannelIndex, e.OutputChannelCount,
                  e.OutputFormat, RackName(e).c_str());
    MessageProc(line);
  }
}
