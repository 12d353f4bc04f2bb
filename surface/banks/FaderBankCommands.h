// Command group 1700 ("Fader Banks"): the one place where the fader-bank
// layout of the work surface is edited, so that every edit, wherever it is
// made, reaches the mirrored consoles the same way. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

// A bank slot: surface << 16 | layer << 8 | row, each a signed byte.
constexpr int32_t BankSlotIndex(int Surface, int Layer, int Row) {
  return int32_t(uint32_t(Surface) << 16 | uint32_t(uint8_t(Layer)) << 8 | uint32_t(uint8_t(Row)));
}
constexpr int SlotSurface(int32_t Index) { return int8_t(uint32_t(Index) >> 16); }
constexpr int SlotLayer(int32_t Index) { return int8_t(uint32_t(Index) >> 8); }
constexpr int SlotRow(int32_t Index) { return int8_t(uint32_t(Index)); }

// 1700/12 "Switch to Bank": the port's pending output is flushed and the
// section asked whether it is there; the surface takes the slot's layer
// (its bank keys redrawn when the layer changed or output was dropped) and
// a fader bay shows the bank. Output that the flush dropped goes out
// again: everything the port shows.
void SwitchToBank(int32_t Slot, bool Local);

// The edits, as the commands run them (Local: made here, passed to the
// peers).
void AssignFaders(int32_t Slot, int32_t Value, bool Local);
void UnassignFader(int32_t Slot, int32_t Value, bool Local);
void ClearSlotBank(int32_t Slot, bool Local);
void SwapBanks(int32_t SlotA, int32_t SlotB, bool Local);
void CopyBank(int32_t From, int32_t To, bool Local);
// 1700/5 "Bank Overview": the bank's (Index -1: every bank's) overview
// tile, 0 none, 1 and 3 on the overview screen, 2 and 4 on the master
// screen (3 and 4 large). A spill bank keeps its tile unless every tile
// goes; showing every tile leaves empty banks without one.
void SetBankOverview(int32_t Index, int32_t Value, bool Local);
// The source bank goes in at the destination: the banks from there on move
// one slot along into the first empty one (refused with a message when
// there is none), then the two slots swap. Peers receive the move.
void MoveBank(int32_t From, int32_t To, bool Local);
void MoveFaders(int32_t Slot, int Strip, bool Local);
// 1700/17: the processing view of a bank strip (Value: strip << 16 | 1 the
// Pellark processing, 0 the console's own), its form switched.
void SetStripProcessingView(int32_t Slot, int32_t Value, bool Local);
void ExcludeLayer(int Surface, int Layer, int32_t Value, bool Local);

// The layer names (session section 228): surfaces 0 to 3 by layers 0 to
// 5, each a short string of at most 15 characters, kept byte for byte in
// the stored block the session reads and writes.
struct tSurfaceLayerNames {
  std::string Name(int Surface, int Layer) const;
  void SetName(int Surface, int Layer, const std::string& Name);
  void Clear();
};
extern tSurfaceLayerNames SurfaceLayerNames;

// Registers the group's commands (the surface's start).
void RegisterFaderBankCommands();
