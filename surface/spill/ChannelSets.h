// Channel sets: 32 named, coloured sets of channels that the operator
// builds freely; 24 of them are shown, named, counted, spilled and offered.
// A channel's membership is bit n of its ChannelSets, held by the two
// channel-set controllers of its fader (or control-group) module so that
// cues and mirrored consoles follow it. Here: the console-wide set
// routines, the channel-set commands of group 1910 and the colour swatch of
// every sets grid.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/gfx/Canvas.h"

class tChannel;

// Sets shown, named, counted and spilled; the table and the bits hold 32.
constexpr int kChannelSetCount = 24;
constexpr int kChannelSetSlots = 32;
// The channel types that sets hold, in the order lists show them.
constexpr uint8_t kChannelSetTypes[8] = {1, 5, 6, 16, 10, 18, 13, 12};

// Adds, for every channel of the type's group and every shown set, 1 to
// the set's count when the channel is a member. No group: nothing.
void CountSetMembersOfType(int ChannelType, std::array<int, kChannelSetSlots>& Counts);
// The first shown set without a member, or -1 (the sets beyond the shown
// ones are never offered).
int FindFreeChannelSet();
// Every member of the control group at that index of the control-group
// channels joins the set and has its membership written out.
void AddControlGroupToChannelSet(int Set, int ControlGroupIndex);
// The channel's membership written to its two channel-set controllers:
// band 0 the low 24 bits, band 1 the top 8, each as the bit pattern of the
// controller's value. A missing controller is skipped.
void SendChannelSetsControllers(tChannel* Channel);
// The membership bits that the channel-set controllers of a channel hold
// as their values.
float ChannelSetsLowValue(uint32_t Sets);
float ChannelSetsHighValue(uint32_t Sets);

// 1910/200 "Channel Set Name": a shown set takes the text cut to 15
// characters; a local change goes to the peers with the stored name.
void ChannelSetNameCommand(int32_t Set, const std::string& Text, bool Local);
// 1910/220 "Spill Set": Index set + 1 (0 none), Value 1 spill, 0 end, -1
// toggle; a spilled control group ends first.
void SpillSetCommand(int32_t Index, int32_t Value, bool Local);

// The swatch of a set in a sets grid: 10 by 16 pixels at the rectangle's
// left edge, vertically centred; the set's colour in a black frame, or an
// empty grey frame for any other number.
void DrawChannelSetColour(gfx::TCanvas& Canvas, const gfx::TRect& Rect, int Set);

// Registers the channel-set commands and the Set Spill panel's command
// (the program's start).
void RegisterChannelSetCommands();
