// The engine messages that the receive dispatcher and the meter lists
// exchange with the engine (module in the high byte, parameter in the low).
#pragma once

#include <cstdint>

namespace engid {
// Module 0: system.
constexpr uint16_t SampleRate = 0x0009;
// Modules 9 and 10: signal overs of outputs and inputs (parameter).
constexpr uint8_t OutputOversParameter = 0x38;
constexpr uint8_t InputOversParameter = 0x39;
// Module 11: devices on the engine's ports.
constexpr uint16_t OptocoreMessage = 0x0B00;
constexpr uint16_t RackDeviceData = 0x0B15;
constexpr uint16_t CardSlotState = 0x0B28;
constexpr uint16_t EngineChat = 0x0B2F;
constexpr uint16_t RackControlFirst = 0x0B30;
constexpr uint16_t HDSDIData = 0x0B8B;
constexpr uint16_t RackControlLast = 0x0BBF;
// Module 12: meters and the meter bridge.
constexpr uint16_t MeterEntry = 0x0C08;
constexpr uint16_t MeterCount = 0x0C09;
constexpr uint16_t MeterInterval = 0x0C10;
constexpr uint16_t BridgeEntry = 0x0C14;
constexpr uint16_t BridgeCount = 0x0C15;
constexpr uint16_t BridgeBrightness = 0x0C16;
constexpr uint16_t MeterBlock = 0x0C18;
constexpr uint16_t BridgeOverride = 0x0C19;
// Module 18: FX resource records.
constexpr uint16_t FXResources = 0x12FE;
}  // namespace engid

// Engine port bands the dispatcher singles out.
namespace engband {
constexpr int LocalIO = 11;
constexpr int VideoLink = 13;
constexpr int Optocore = 14;
constexpr int PluginServer = 15;
constexpr int OptocoreLoop1Overs = 16;
constexpr int OptocoreLoop2Overs = 17;
}  // namespace engband
