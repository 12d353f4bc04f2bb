// The spiller: the members of one channel set or one control group laid out
// strip by strip on the spill layer (layer 6) of the left and right bays,
// which switch to that layer; ending the spill gives each bay the layer it
// showed before. The spill itself is not stored in a session; the spill
// banks are ordinary banks of the layout and travel with it.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class tChannel;
class tGroup;

class tSpiller {
public:
  tSpiller();

  // Spills channel set n (0-based): an active spill of anything else ends
  // first; an empty set leaves nothing spilled and changes nothing else.
  // Spilling the spilled set again lays its channels out afresh without
  // touching the saved layers.
  void SpillSet(int n);
  // The same for control group n (0 to 35); a missing group spills nothing.
  void SpillCG(int n);
  // Ends the spill: every bay on the spill layer goes back to its saved
  // layer. The spill banks keep their contents.
  void ClearSpill();
  bool SpillActive() const { return SpilledSet >= 0 || SpilledCG >= 0; }
  int SetSpilled() const { return SpilledSet; }
  int CGSpilled() const { return SpilledCG; }

  // The channels of the current spill, in spill order.
  const std::vector<tChannel*>& SpilledChannels() const { return SpilledChannelList; }
  // The layer a surface (-1 to 6) showed before it switched to the spill
  // layer.
  int SavedLayer(int Surface) const { return SavedLayers[size_t(Surface + 1)]; }

  int32_t SpilledSet = -1;
  int32_t SpilledCG = -1;
  std::vector<tChannel*> SpilledChannelList;
  const tGroup* InputGroup = nullptr;

private:
  void CollectSet(int n);
  void CollectCG(int n);
  void SpillList();
  // The spill bank at (Surface, 6, Row): with creation made when missing
  // and named after the spill; without creation emptied. Its index, or -1.
  int PrepareSpillBank(int Surface, int Row, bool Create);
  static void PutChannelOnStrip(int BankIndex, int Strip, tChannel* Channel);

  std::array<uint8_t, 8> SavedLayers{};
};

// The one spiller of the run, made when the program starts.
tSpiller& Spiller();
