// The automatic mic mixer panel's rules, apart from its forms: which rack a
// command opens, the console-wide weight assignments that move several AMM
// channels together, the weight knob's two-piece curve, the keypad entry,
// group cycling and how many AMM channels a run of console channels takes.
// Plain values and the rack table only, so the panel and its tests share
// them. GUI thread only.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr int kAMMCardRack = 53;
constexpr int kAMMChannels = 64;

// Command 2030/0's value: below 0 toggles the panel (open when none is).
int AMMControlValue(int Value, bool PanelOpen);

// Command 2030/0's rack. A rack given (not 0) counts only when it holds an
// AMM card. Rack 0 means "find one": LastRack while it still holds an AMM
// card, else the lowest-numbered AMM rack, rack 0 included. -1 when no rack
// of the table holds one (the caller then says "Cannot find a KCI AMM card").
int FindAMMRack(int Rack, int LastRack);

// The AMM channels whose weights and groups move together, by socket index.
// It outlives the panel: a panel opened later takes the touch-turn at once
// when any are assigned.
class tAMMAssignments {
public:
  // What a toggle asks of the touch-turn.
  enum class tTouchTurn { Keep, Take, Release };

  bool Assigned(int Index) const { return Index >= 0 && Index < 256 && bits_.test(size_t(Index)); }
  bool Empty() const { return bits_.none(); }
  int Count() const { return int(bits_.count()); }
  void Clear() { bits_.reset(); }
  // Every index below Strips assigned (all strips at once).
  void AssignAll(int Strips);
  // A touch on a strip: an assigned one leaves the set, the last one
  // leaving releases the touch-turn; a new one joins it (Single first
  // clears all others), an empty set taking the touch-turn.
  tTouchTurn Toggle(int Index, bool Single);
  // The assigned indices that have a strip (below Strips), in order.
  std::vector<int> Indices(int Strips = kAMMChannels) const;

private:
  std::bitset<256> bits_;
};

// The console's assignments and the rack 2030/0 last used.
tAMMAssignments& AMMWeightAssignments();
int& LastAMMRack();

// Glyph of a strip's weight knob: assigned 2 while the touch-turn drives
// the panel, 3 when it drives another control; otherwise 1 in group A or B,
// 0 in none.
int AMMWeightGlyph(bool Assigned, bool TouchTurnOnPanel, int Group);

// The weight knob's curve: steps 0 to 212 give -100 to 0 dB, steps 213 to
// 255 give 0.001 to 20 dB.
double AMMWeightAtStep(int Step);
// The step whose weight is nearest to WeightDB (clamped to the curve).
int AMMStepOfWeight(double WeightDB);
// A weight moved by Steps of the curve, held to its ends.
int AMMMovedStep(int Step, int Steps);

// The group after the pending one for the touch-turn switch: none, A, B,
// none.
int NextAMMGroup(double Pending);

// A keypad entry read with "." as the decimal point whatever the locale,
// held to -100..+20 dB (NaN: -100). Text that is no number gives nothing.
std::optional<double> ParseAMMWeightEntry(const std::string& Text);

// The first AMM channel of each console channel in a run placed from AMM
// index Start, each taking as many as its signal count (a stereo channel
// two). The run stops at the card's end or at a channel without Insert B
// (signal count 0 here).
std::vector<int> AMMChannelsForRun(int Start, const std::vector<int>& SignalCounts);

// The card's controllers, set from the surface as the panel sets them. A
// rack without an input socket group does nothing.
class tAMMInputSocketModule;
// The AMM input socket Index of the rack's card, or null.
tAMMInputSocketModule* AMMInputSocket(int Rack, int Index);
// A master strip's reset: every input whose group value is Group (1 A,
// 2 B) gets weight 0 dB.
void ResetAMMGroupWeights(int Rack, int Group);
// "ALL safe": every input's safe set to On.
void SetAllAMMSafes(int Rack, bool On);
// Whether every input, in order up to the first missing one, is safe.
bool AllAMMSafesOn(int Rack);
// A keypad weight set on every assigned input that has a strip.
void SetAssignedAMMWeights(int Rack, const tAMMAssignments& Assigned, double WeightDB);
// Every assigned input's weight moved by Steps of its response table, held
// to the table's ends. An input whose operator lock refuses Screen keeps
// its weight and re-sends its tally so that its display snaps back.
// Option: the console's Option/All state as update option.
void MoveAssignedAMMWeights(int Rack, const tAMMAssignments& Assigned, int Steps, bool Option, int Screen);
// Every assigned input's group set to Group; -1 (the touch-turn switch)
// takes the group after the first passing input's pending one for all.
// Locks as for the weights.
void SetAssignedAMMGroups(int Rack, const tAMMAssignments& Assigned, int Group, bool Option, int Screen);

// The routing popup's count maxima for the AMM channel at Index.
int AMMSocketCountMax(int Index);
int AMMChannelCountMax(int Index, int ListEntries);

// The routing popup's question when a run meets routes already there.
std::string AMMRoutingConflictText(bool AMMChannelsInUse, bool SeveralChannels);
// The master strip's reset question for group letter 'A' or 'B'.
std::string AMMResetWeightsText(char Group);
// The panel's caption: the rack's engine port name, the input group's name
// (empty: none) and whether the card is connected.
std::string AMMCaption(const std::string& PortName, const std::string& GroupName, bool Connected);

// The routing popup's work on the AMM channels from the one whose input
// socket is Socket and on the console channels' post-fade Insert B. A run
// reaches no further than the card's last AMM channel.
class tChannel;
// The AMM channels a run of console channels takes: their signals added.
int AMMSignalsOf(const std::vector<tChannel*>& Channels);
// No console signal is routed into any of Count AMM channels.
bool AMMChannelsFree(uint16_t Socket, int Count);
// None of the channels' Insert B sends or returns anywhere; a channel
// without Insert B counts as free.
bool AMMInsertsFree(const std::vector<tChannel*>& Channels);
// Count AMM channels let go of every route: an Insert B that sends into
// one of them goes back to direct, so that its channel is not left cut off.
void FreeAMMChannels(uint16_t Socket, int Count);
// Each channel in turn inserted through its Insert B, post-fade and fed
// in mono to stereo, into the next AMM channels, a stereo channel taking
// two; routes already on those AMM channels go first. The run stops at a
// channel without Insert B.
void RouteAMMChannels(uint16_t Socket, const std::vector<tChannel*>& Channels);
