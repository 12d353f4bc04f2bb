// The object IDs that tag stored objects in sessions, recovery files and
// libraries. Each owner reads its ID back with tKXStream::CheckObjectID and
// the description given here.
#pragma once

#include <cstdint>

namespace oid {
constexpr uint16_t Console = 201;               // "Console"
constexpr uint16_t ChannelGroup = 202;          // "Channel Group"
constexpr uint16_t Channel = 203;               // "Channel"
constexpr uint16_t PlayersList = 206;           // "PlayersList"
constexpr uint16_t HDSDIList = 207;             // "HDSDI list"
constexpr uint16_t PivexGroup = 209;            // as ChannelGroup
constexpr uint16_t SnapshotList = 210;          // "SnapshotList"
constexpr uint16_t SessionSnapshot = 211;       // "SessionSnapshot"
constexpr uint16_t ChannelSnapshot = 213;       // the reading list's description
constexpr uint16_t AutoModeList = 214;          // "AutoModeList"
constexpr uint16_t Preset = 215;                // the reading list's description
constexpr uint16_t ModuleSnapshot = 218;        // the reading list's description
constexpr uint16_t PresetsList = 219;           // "PresetsList"
constexpr uint16_t Locate = 220;                // the reading list's description
constexpr uint16_t LocatesList = 221;           // "LocatesList"
constexpr uint16_t CopyAudioPreset = 224;       // the reading list's description
constexpr uint16_t SoftCommandsList = 225;      // "SoftCommandsList"
constexpr uint16_t CopyAudioPresetsList = 229;  // "CopyAudioPresetsList"
constexpr uint16_t FeedMatrix = 230;            // "FeedMatrix"
constexpr uint16_t AudioSource = 231;           // "AudioSource" ("UpMixPresets" there)
constexpr uint16_t SourcesList = 232;           // "SourcesList"
constexpr uint16_t Speakers = 233;              // "Speakers"
constexpr uint16_t SpeakersList = 234;          // "SpeakersList"
constexpr uint16_t UpMixPresets = 236;          // "UpMixPresets"
constexpr uint16_t SoloMixMatrix = 237;         // "SoloMixMatrix"
constexpr uint16_t MixEditor = 240;             // "MixEditor"
constexpr uint16_t MixPassList = 242;           // "MixPassList"
constexpr uint16_t ChannelBanks = 243;          // "ChannelBanks"
constexpr uint16_t IODevices = 246;             // "I/O Devices"
constexpr uint16_t MacrosList = 248;            // "MacrosList"
constexpr uint16_t IODevice = 251;              // "IODevice"
constexpr uint16_t IODeviceList = 252;          // "IODeviceList"
// Inside a soft command record: a protocol list follows (50) or not (0).
constexpr uint16_t ProtocolList = 50;
constexpr uint16_t NoProtocolList = 0;
}  // namespace oid
