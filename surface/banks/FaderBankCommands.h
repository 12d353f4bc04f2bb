// Command group 1700 ("Fader Banks"): the one place where the fader-bank
// layout of the work surface is edited, so that every edit, wherever it is
// made, reaches the mirrored consoles the same way. GUI thread only.
#pragma once

#include <cstdint>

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

// Registers the group's commands (the surface's start).
void RegisterFaderBankCommands();
