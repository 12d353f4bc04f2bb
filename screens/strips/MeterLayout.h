// The meter layout shared by the strip meter section, the bridge meter
// forms and the overview tiles: where each meter slot (1 to 11) stands for
// a display mode (1 to 11) in each of the three sizes of meter form, which
// leg or member a slot shows, and which member a channel's on-top index
// names. Slot 1 is L, 3 C, 5 R, 6 S (or Sl), 7 Sr and 8 the low-frequency
// leg in the narrow modes; from mode 7 on slot k shows member k.
// Plain tables and functions, no state.
#pragma once

#include <cstdint>

// Size classes of meter forms.
enum : int { kSmallMeters = 0, kFullMeters = 1, kMidMeters = 2 };
constexpr int kMeterSlots = 11;
constexpr int kMeterModes = 11;

// x of a slot in a display mode and size class; 0: the slot is not shown.
int MeterPositionOf(int SizeClass, int Mode, int Slot);
// The 1-based leg or member a slot shows in a mode (0: none).
int MeterMemberIndex(int Mode, int Slot);
// The 0-based member a channel's on-top index designates in a mode 1..8.
int OnTopMemberIndex(int Mode, int OnTopIndex);
// The colours of leg labels (0x00BBGGRR): normal, and the leg whose modules
// are on top.
extern const uint32_t MeterLabelColours[2];

// The size class of a meter form of that height.
int MeterSizeClass(int FormHeight);
// The slot whose position a control of the given slot takes: a surround
// order shows a 4-leg channel as L R C S and a 6-leg one as L R C Sub Sl Sr.
int SurroundOrderIndex(int Mode, int Slot, bool SurroundOrder);
// x of a control of a slot; Adjust nudges the permuted legs of a surround
// order apart by a pixel.
int GetMeterPosition(int SizeClass, int Mode, int Slot, bool SurroundOrder, bool Adjust);
