// Where every card of a rack on an Optocore loop, and every engine on the
// loop, finds its channels on the fibre: the channel map worked out from the
// rack table, the maps sent to the devices, the read-back and its check
// against the computed maps, the remap notice when they disagree, the remap
// itself, and the check that the cards fit the engine and the loops.
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

// Per loop: the 8-channel map blocks of each device ID.
extern uint8_t OptocoreInputMap[2][24];
// Input slots that cannot be mapped (feed byte 255) are left out of the
// maps ("OptocoreInputsExcluded").
extern bool OptocoreSkipUnmapped;
// Set by a notice for this console's own device and a slot.
extern bool OptocoreRemapNoticeShown;

// The map block length in channels at the session's sample frequency.
int OptocoreBlockChannels();

// The loop's input map, and where each slot's card of a rack on the loop
// sits among the loop's channels: the rack records' InputChannelPositions
// and OutputChannelPositions (stored with the session) and their fibre
// channel starts.
void Optocore_BuildChannelMap(int Loop);
void Optocore_SendInputMap(int Loop, int Device);
void Optocore_SendInputDistribution(int Loop, int Device);
void Optocore_SendSystemSet(int Loop, int Device);
void Optocore_SendOutputMapBlocks(int Loop, int Device);
void Optocore_RequestReadBack(int Loop, int Device);
void Optocore_Remap(int Loop, int Device);
void Optocore_SendRackMaps();

// Marks devices for a map request (255: every device of the loop or of
// both loops).
void Optocore_SetRequestMask(int Loop, int Device);
void Optocore_RequestAllMaps();
void Optocore_RequestMaps(int Loop, int Device);

// Replies: system setup (224), audio input map (228), one output map
// entry (160, 161).
void Optocore_CheckSystemSetup(const uint8_t* Message);
void Optocore_CheckAudioInputMap(const uint8_t* Message);
void Optocore_CheckFibreChannels(const uint8_t* Message);
// The operator hears that a device's maps no longer match the session.
void Optocore_RemapRequired(int Loop, int Device, int Rack = -1, int Slot = 0);
std::string OptocoreRemapNoticeText(int Loop, int Device, int Rack, int Slot);

// Whether the cards fit the engine and the loops.
struct tEngineIOLimits {
  int FreeEngineInputs = 0;
  int FreeEngineOutputs = 0;
  int LoopInputs[2] = {};
  int LoopOutputs[2] = {};
  int FreeLoop[2] = {};
  std::string Message;
};
bool CheckEngineIOLimits(tEngineIOLimits& Limits);
