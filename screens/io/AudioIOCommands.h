// The Audio I-O commands of group 2000: every change to the racks goes
// through the command registry so that macros replay it and network peers
// receive it (a change made here is passed on once, by the outermost
// handler; handlers call each other with Local false). The engine lock
// ("Lock Optocore engine", 2000/25): the lock masks live with the ring
// (OptocoreLockMask); this command is the one way they change, from the
// Audio I-O panel, a network peer or the ring when a locked console comes
// back or times out. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

// Registers the commands in the console's command registry (created when
// absent); the program does this once at its start.
void InstallAudioIOCommands();

// 2000/25: index bits 8 to 15 the loop, bits 0 to 7 the engine ID (bit 16
// set on a command a peer passed on, bit 17 on one from a shared engine);
// value 1 locks, 0 unlocks, -1 toggles. Refused while the operator lock
// keeps IO changes. A local change is passed on to the network peers.
void LockOptocoreEngine(int32_t Index, int32_t Value, bool Local);

// 2000/12: the console's listen-to-copy switch (value 1 on, 0 off, -1
// toggles); every input socket of the racks whose audio is copied listens
// to the copy or stops. Refused while the operator lock keeps IO changes;
// a local change is passed on to the network peers.
void SetListenToCopiedAudio(int32_t Value, bool Local);

// 2000/1 "Audio Rack Card": index the channel ID of a socket of the slot,
// value the card type. The slot (1 to 8 for inputs, 9 to 16 for outputs)
// takes the card; a removed card unroutes its sockets; sockets with
// default names (and, when a card is removed, every socket of the slot)
// take the default names of the new card. SubID 10 (a rack being removed)
// clears the slot's socket group names instead.
void AudioRackCardCommand(uint16_t SubID, int32_t Index, int32_t Value, bool Local);
// Every slot of the rack through 2000/1 with its default card.
void SetRackDefaultCards(int Rack, uint16_t SubID, int Card);
// 2000/4 "Rename Audio Port": both socket groups of the rack take the text.
void RenameAudioPortCommand(int32_t Rack, const std::string& Name, bool Local);
// 2000/6 "Rack Card Parameters": the slot's 16-bit card parameter (and
// the paired slot's for a two-way card); the rack is set up again.
void RackCardParametersCommand(int32_t Index, int32_t Value, bool Local);
// 2000/7 "Share Rack": 1 shares, 0 unshares, -1 toggles (racks 0 to 49);
// shared racks start isolated, unshared ones under full control.
void ShareRackCommand(int32_t Rack, int32_t Value, bool Local);
// 2000/8 "Shared Rack Connect State": 0 isolate, 1 receive only, 2 full
// control.
void SharedRackConnectStateCommand(int32_t Rack, int32_t Value, bool Local);
// 2000/9 "Add Audio Port": index the rack type (0 chooses), value the
// engine port (0 chooses). The first free rack record from 4 to 48 takes
// it; none free: nothing. Gives the rack made, or -1.
int AddAudioPortCommand(int32_t RackType, int32_t Port, bool Local);
// 2000/10 "Remove Audio Port": the rack's cards, sockets and record go.
void RemoveAudioPortCommand(int32_t Rack, bool Local);
// 2000/28 "MADI transmit mode": for a MADI card rack (types 25 and 33) on
// a MADI port or a card slot: 2 smux, 3 hispeed, anything else the 48 kHz
// frame.
void MADITransmitModeCommand(int32_t Rack, int32_t Value, bool Local);

// 2000/29 "Select Listen socket": the solo buss that line check listens
// on (the console's listen solo choice) listens to the input socket Index,
// or to none for 0. An index that names no input socket changes nothing.
constexpr uint16_t kSelectListenSocketSub = 29;
void SelectListenSocketCommand(int32_t Index, bool Local);
// 2000/30 "Line Check mode": 1 on, 0 off, -1 toggles the panel's "Line
// Check" key while the panel is open and the key enabled; the expanded
// socket follows the key. Passed on in any case.
constexpr uint16_t kLineCheckModeSub = 30;
void LineCheckModeCommand(int32_t Value, bool Local);

// ---- Splits, gain tracking and output engine IDs ----
// 2000/14 and 15: MADI main (14) or aux (15) gain tracking of rack Index;
// 1 on, 0 off, -1 toggles. The engine is told through the rack slot state
// message.
void MADIGainTrackingCommand(uint16_t SubID, int32_t Rack, int32_t Value, bool Local);
// 2000/16 and 17: the engine resets the main or aux gain tracking; nothing
// is kept or passed on.
void MADIGainTrackResetCommand(uint16_t SubID, int32_t Rack);
// 2000/18: an input card's split (index a socket of the card or of its
// paired output slot); off also ends the split's gain tracking.
void RackCardSplitCommand(int32_t Index, int32_t Value, bool Local);
// 2000/19: the split's gain tracking.
void RackCardSplitGainTrackingCommand(int32_t Index, int32_t Value, bool Local);
// The split's gain tracking reset (never registered).
void RackCardGainTrackReset(int32_t Index);
// 2000/21 and 22: the engine ID of one card on the loops (low 16 bits of
// the value; bit 16 set: not forwarded to the shared engines). Input
// cards take 0 or 255, output cards 0 to 23 or 255; anything else is
// ignored. 22 refreshes no panel (a series refreshes once at its end).
void RackCardOutputEngineIDCommand(uint16_t SubID, int32_t Index, int32_t Value, bool Local);
// 2000/23: every output card of the racks on the loops takes the engine
// ID.
void SetAllOutputEngineIDsCommand(int32_t Value, bool Local);

// 2000/5 "Rename Socket Group": index a socket of the block; the block's
// socket group name takes the text (inputs below channel ID 0x4D00).
void RenameSocketGroupCommand(int32_t Index, const std::string& Name, bool Local);
// 2000/33 and 34 "Change Socket Type(s)": index the socket, value its new
// type in the rack's configured device; a socket that had its default
// name takes the new default. 34 (a batch) refreshes only the strip.
void ChangeSocketTypeCommand(uint16_t SubID, int32_t Index, int32_t Value, bool Local);

// 2000/3 "Change Rack Connection": the rack moves to engine port P (low
// byte; bit 16 the first port flag, bit 17 the second) with its
// configured device; its sockets let go of the old port and take the new
// one, and groups named after the old port take the new name.
void ChangeRackConnectionCommand(int32_t Rack, int32_t Port, bool Local);

// 2000/2 "Audio Rack Type": rack Index becomes a rack of type Value: its
// channel mode, configured device, default cards and socket count follow
// the type; sockets beyond the new count are unrouted and freed.
void AudioRackTypeCommand(int32_t Rack, int32_t Type, bool Local);

// 2000/11 "Copy Audio to Port": index the source rack S, value the
// destination rack D (0 stops the copy). Each input socket of S copies to
// D's output socket of the same index, up to the smaller count (at most 32
// on rack types 3 to 5, 16 on 6, 48 on 7); a destination with a route of
// its own is left alone, and one another input copied to is taken over.
void CopyAudioToPortCommand(int32_t Source, int32_t Destination, bool Local);
