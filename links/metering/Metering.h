// The engine receive dispatcher: what the console does with every message
// the engine sends back once the message layer has accepted it. Messages
// are routed by module to signal overs, IO rack reports and controls,
// Optocore traffic, engine chat between consoles, meter blocks and FX
// resource answers. The card-slot message handler calls the same rack and
// chat handlers for messages that arrive from a plug-in card.
//
// Every handler reads only the words the message carries (its count), so a
// short or damaged message ends its handling instead of reading stale data.
// GUI thread only: the dispatcher runs inside the message layer's receive
// service (possibly inside a reply wait, where what it sends is held).
#pragma once

#include <cstdint>
#include <string>

#include "core/engine/EngineHeader.h"

struct tEngineMessage;
struct tControlID;
struct tIODeviceData;

// Routes one received message (the message layer calls this for each).
void EngineReceiveDispatcher(const tEngineMessage& Message);
// Registers the dispatcher with the engine link. Called where the main form
// starts.
void InstallReceiveDispatcher();

// ---- What a message names ----
// The socket (group × 256 + index) an over message names; -1 when no rack
// or socket answers to it.
int OverSocket(const tEngineHeader& Header, bool Outputs);
// The socket control a rack control message names; false without a rack.
bool RackControlID(const tEngineHeader& Header, tControlID& Control);

// ---- Handlers (dispatcher, card-slot handler, Optocore ring) ----
void ReceiveOutputOvers(const tEngineHeader& Header, uint32_t Value);
void ReceiveInputOvers(const tEngineHeader& Header, uint32_t Value);
void ReceiveRackControl(const tEngineHeader& Header, uint32_t Value);
void ApplyEngineControlValue(const tControlID& Control, uint32_t Value);
void ReceiveChatRackControl(int Band, int Length, const uint8_t* Data);
// The device data of a rack, and the 8 supply voltages after it when the
// report carries them (null: none).
void ReceiveRackDeviceData(int Rack, const tIODeviceData& DeviceData, const uint8_t* Voltages = nullptr);
void ReceiveRackSlotState(int Rack, int Position, uint32_t State);
// A rack that comes on line on a console that is not the main one starts
// tallying 500 ms after it learnt its tallies (without holding the GUI
// thread): the tick hands the tick count in milliseconds here.
void ServiceRackRestarts(uint32_t NowMs);
void ReceiveHDSDIData(const tEngineMessage& Message);
// One setting to or request of the HD-SDI card in input slot Slot (0 to 7)
// of a rack: engine message 0x0B8B to the rack's port, channel Slot x 8, six
// bytes: 4, the code (65 sets, 64 asks), the parameter, the value and the
// 16-bit little-endian sum of (code x 256 + 4) and (value x 256 +
// parameter). A setting goes only to a rack this console fully controls;
// requests always go.
namespace hdsdicode {
constexpr uint8_t Request = 64;
constexpr uint8_t Set = 65;
}  // namespace hdsdicode
void SendHDSDISetting(int Rack, int Slot, uint8_t Code, uint8_t Value, uint8_t Parameter);
// Engine chat: Data is the message's data words (word 3 on), Words their
// count; the chat's kind and length sit in the first.
void ReceiveEngineChat(int Band, const uint32_t* Data, int Words);

// Engine chat kinds.
namespace chatkind {
constexpr int Text = 1;
constexpr int RemapNotice = 2;
constexpr int MapRequest = 3;
constexpr int ApplicationRunning = 4;
constexpr int PollingTimeslice = 5;
constexpr int OptocoreMessage = 6;
constexpr int RemoteCommand = 7;
constexpr int CardListRequest = 9;
constexpr int CardList = 10;
constexpr int OutputEngineIDRequest = 11;
constexpr int OutputEngineIDs = 12;
constexpr int DeviceMessage = 13;
constexpr int DeviceRackControl = 14;
}  // namespace chatkind

// The IO rack commands that travel between consoles (command 2000, sub-IDs
// 21 and 22).
constexpr int kAudioIOCommand = 2000;
constexpr int kRackCommandSubFirst = 21;
constexpr int kRackCommandSubLast = 22;
// "Set All Output Engine IDs": every output slot's engine ID.
constexpr int kSetAllOutputEngineIDs = 23;
// The operator lock's class of IO changes.
constexpr int kIOChangesClass = 9;
// Remote commands refused from an engine port are logged once per port;
// this forgets which were (a new session of the loops).
void ForgetRemoteCommandRefusals();
// "Lock Optocore engine": index loop × 256 + engine ID, value 1 lock, 0
// unlock, -1 toggle.
constexpr int kLockOptocoreEngineCommand = 25;
// "Listen to Copied Audio": value 1 on, 0 off, -1 toggle.
constexpr int kListenToCopiedAudioCommand = 12;
