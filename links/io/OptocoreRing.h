// Consoles sharing the Optocore loops: which devices are on each loop and
// how they are doing, the application-running announcements between
// consoles, the polling timeslice passed round the running consoles so that
// only one at a time reads the devices' maps, device signatures, modes and
// port settings. Devices hear Optocore messages, other consoles engine chat
// on their engine ports. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

struct tOptocoreDeviceRec;

// Poll states.
namespace pollstate {
constexpr int Idle = 0;
constexpr int Polling = 1;   // this console holds the timeslice
constexpr int HandedOn = 2;  // handed on, waiting for the acknowledgement
}  // namespace pollstate

extern int OptocorePollState;
// The console that holds or last held the timeslice.
extern int OptocorePollLoop;
extern int OptocorePollID;
extern bool OptocoreTimesliceStarted;
extern bool OptocoreMapsChecked;
// Set while a remap waits for the device's system setup reply.
extern bool OptocoreRemapConfirmationPending;
// Devices per loop whose maps are to be requested, and those requested
// (bit n device n).
extern uint32_t OptocoreMapRequestMask[2];
extern uint32_t OptocoreMapsRequested[2];
// Bit n: engine n of the loop is locked by the Audio I-O commands.
extern uint16_t OptocoreLockMask[2];

// Every counter and state back to start (tests, new start-up).
void ResetOptocoreRing();

// ---- Drivers ----
// Every 100 ms while a console exists and Optocore is in use; the body runs
// every fifth call.
void ServicePollingTimeslice();
// Every 10 ms tick: the analog settings of shared racks (types 24 and 35)
// whose input slots are flagged as changed go out, one type 16 message per
// run of flagged slots; the flags are cleared.
void Optocore_ServiceGroupLinks();

// ---- Application running ----
void SendApplicationRunning(int Loop, int Device, int State);
void ReceiveApplicationRunning(int Loop, int Device, int State);
void Optocore_ApplicationRunningTimeout(int Loop, int Device);
bool Optocore_TimesliceExists();

// ---- Polling timeslice ----
void SendPollingTimeslice();
void ReceivePollingTimeslice(int Loop, int Device, bool Acknowledged);

// ---- Device replies (the message, loop byte already resolved) ----
void Optocore_ReceiveStatus(const uint8_t* Message);
void Optocore_StatusChanged(const uint8_t* Message);
void Optocore_SwitchedByOther(int Loop, int Device, int Mode);
void Optocore_ReceiveDeviceInfo(const uint8_t* Message);
void Optocore_ReceiveMap(const uint8_t* Message);
// Analog settings (types 144 and 16; byte 5 the first socket, then one
// byte per socket): on sockets of mic and line input cards the analog gain
// becomes (d and 0x7F) - 6 dB and phantom power bit 7.
void Optocore_ReceiveControl(const uint8_t* Message);
// Wraps an analog settings payload as type 16 for the device: to the other
// consoles, and to the device while this console polls.
void Optocore_SendType16(int Loop, int Device, const std::vector<uint8_t>& Payload);
// The card types whose inputs take analog settings.
inline bool AnalogSettingsCard(int CardType) {
  return CardType == 2 || CardType == 4 || CardType == 10 || CardType == 21 || CardType == 22;
}
// The port settings of a device rebuild the device data of the rack on it.
void Optocore_ApplyRemoteMap(int Loop, int ID);

// ---- Engine pairs ----
// Master 1 makes this console's engine the active one of its pair.
void Optocore_SwitchPair(int Loop, int Master);
// Standby 1 puts the own device in standby, 0 takes it out.
void Optocore_SetDeviceMode(int Loop, int Standby);
// Asks the engine for its topology; when both halves are on line and the
// record's standby or active bit changed so that the pair now disagrees
// with this console's audio-master state, the Console Network panel shows
// it (consoles connected).
void Optocore_CheckPair(const tOptocoreDeviceRec& Rec, uint8_t OldFlags);
// Mirrored with a partner console that may switch: the pair's state after
// the record changed decides whether this console carries the audio (a
// half that went, a mirror engine that is not there, this console's own
// engine not there) and switches the pair to it.
void Optocore_DetectSelfAndMirror(const tOptocoreDeviceRec& Rec, uint8_t OldFlags);
// Partner switches waiting until this console polls, per loop.
extern bool OptocoreSwitchPending[2];
extern uint32_t OptocoreSwitchDevices[2];

// This console drives the active engine of its pair (the console network
// says; without it, it does).
bool OptocoreAudioMaster();

// A device message to every other present console engine, as engine chat.
void Optocore_SendToConsoles(const uint8_t* Message);
// Engine message 0x0B01 with value 3: the engine's topology request.
void Optocore_SendTopologyRequest();
