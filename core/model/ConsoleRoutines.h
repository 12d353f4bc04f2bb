// The small routines that the whole console model shares: control and
// channel identities, conversions of codes from older sessions, the channel
// set and control group name tables, MIDI checks and names, display names of
// racks, engine ports, effects and line-up tones, the bank layout routines,
// dB and gain, timecode counts and the fixed-width value texts.
// Plain functions on the GUI thread; the only state is the tables below.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/lib/Dates.h"
#include "core/model/ControlID.h"

struct tConsoleRec;
struct tConsoleLayoutRec;


// ---- Control and channel identities ----
tControlID MakeControlID(uint8_t Group, uint8_t Channel, uint8_t Band, uint8_t Module,
                         uint8_t Parameter);
uint8_t ChannelTypeClass(uint16_t ChannelID);
int ControlIDToChannelIndex(const tControlID& ControlID);
uint16_t ChannelIndexToControlID(int GroupBase, int Index);
uint8_t ChannelTypeModule(int ChannelType);
// ScopeMap: one 32-bit module-type set per channel type 1 to 24.
using tScopeMap = std::array<uint32_t, 24>;
bool ControlIDInScope(const tControlID& ControlID, const tScopeMap& ScopeMap);
int ChannelsOfType(const tConsoleRec& aConsoleRec, int ChannelType);
// The 48-bit control-group set: bit n of the 6 bytes is control group n + 1.
using tCGSet48 = std::array<uint8_t, 6>;
void PackCGBits(tCGSet48& Set48, uint32_t Low24, uint32_t High24);
void UnpackCGBits(const tCGSet48& Set48, uint32_t& Low24, uint32_t& High24);
uint8_t ConvertOldChannelType(uint8_t Type);
uint16_t ConvertOldChannelID(uint16_t ChannelID);
uint8_t StereoModeSignals(uint8_t Mode);
uint8_t MultiStereoModeSignals(uint8_t Mode);
int StereoLegIndex(int Mode, int Code);

// ---- Name tables (short strings of at most 31 characters) ----
std::string RackTypeName(int DeviceType);
std::string PortTypeName(int PortType, int Index, bool Pair);
std::string FXTypeName(int FXType);
std::string ToneIdentName(int Ident);
std::string MIDIMessageTypeName(uint8_t Status, bool Short);
// The device type of an automatic-mic-mixer rack, whose socket modules take
// the AMM libraries.
constexpr int kAMMDeviceType = 53;
uint8_t DeviceTypeToRackType(uint8_t DeviceType);
bool DeviceTypeMatches(uint8_t DeviceType, uint8_t RackType);
// The default stage-rack family of the session structure panel (220 or 221);
// it decides the name of device type 26.
extern uint16_t DefaultStageRackFamily;

// ---- MIDI ----
int MIDIPortChannelCode(char Port, int Channel);
uint8_t MIDIMessageLength(uint8_t Status);
bool ValidMIDIMessage(const std::string& Msg);

// ---- Bank layout (sections -1 to 6, layers 0 to 6, slots 1 to 6) ----
// These read the live layout, ConsoleLayout.
int16_t BankChannel(int Section, int Slot);
uint8_t SelectedBankSlot(int Section);
int16_t SelectedBankChannel(int Section);
bool FindChannelInBanks(int BankIndex, int& Section, int& Layer, int& Slot);
void RemoveDuplicateBankChannels(tConsoleLayoutRec& Layout);
// The normal layer each section goes back to from the spill layer, kept by
// the surface code; element section + 1.
extern std::array<uint8_t, 8> BankRememberedLayer;
// The surfaces whose OPTION and 2nd FUNCTION keys are latched on (bit =
// surface), and the console-wide option word the OPTION keys set (bit 0
// any option, bit 3 an OPTION key of a fader bay).
extern uint16_t OptionLatches;
extern uint16_t Function2Latches;
extern uint16_t OptionWord;
void UpdateBankLayoutTypes(tConsoleLayoutRec& Layout);
void SetDefaultMasterFaderChannels(tConsoleLayoutRec& Layout);
// The layout as sessions before the current form stored it: V1 with 43-byte
// section entries (359 bytes), V2 with 57-byte entries (471 bytes).
void ConvertBankLayoutV1(tConsoleLayoutRec& Layout, std::span<const uint8_t> OldLayout);
void ConvertBankLayoutV2(tConsoleLayoutRec& Layout, std::span<const uint8_t> OldLayout);

// ---- Values and texts ----
float DBToGain(float dB);
float GainToDB(float Gain);
// The timecode frame rate in frames per second; a timecode position is a
// count of quarter frames.
extern int FrameRate;
void SplitTimecode(int Count, int& Hours, int& Minutes, int& Seconds, int& Frames,
                   bool Hundredths, int& QuarterFrame);
int TimecodeToCount(int Hours, int Minutes, int Seconds, bool Hundredths, int Frames);
std::string TimecodeToStr(int Count, bool Hundredths);
int StrToTimecode(const std::string& Text, bool Hundredths);
std::string DateTimeToShortStr(TDateTime DateTime);
void SecondsToStr(std::string& Units, std::string& Text, float Seconds);
void FrequencyToStr(std::string& Units, std::string& Text, float Hz);
void GainToStr(std::string& Units, std::string& Text, float dB);

// ---- Start-up tables ----
struct tChannelSetRec {
  std::string Name;  // at most 15 characters
  uint32_t Colour = 0;
};
struct tControlGroupNameRec {
  std::string Name;  // at most 15 characters
  uint16_t Code = 0;
  uint8_t Flags = 0;
};
extern std::array<tChannelSetRec, 32> ChannelSetNames;            // sets 1 to 32
extern std::array<tControlGroupNameRec, 48> ControlGroupNames;    // groups 1 to 48
void InitChannelSetNames();
// The channel-set table as a session stores it: 32 records of 20 bytes, a
// short string of at most 15 characters (length byte, characters, zero
// padding) and the colour (0x00BBGGRR, little-endian).
constexpr size_t kChannelSetTableSize = 32 * 20;
std::array<uint8_t, kChannelSetTableSize> ChannelSetTableToBytes();
// A stored table replaces the sets; a longer name length than 15 is cut.
void ChannelSetTableFromBytes(const std::array<uint8_t, kChannelSetTableSize>& Bytes);
void InitControlGroupNames();
