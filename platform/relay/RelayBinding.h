// The console's binding of the command relay, libControlRelay.so in the
// program folder: the library is loaded only when the file is there, and
// used only when the fourth number of its version is 1740 or later.
// Without it no relay function is ever called, and every entry of the
// table below is null. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/relay/ControlRelay.h"

// Whether the relay is there and new enough: the one answer every caller
// of the relay tests first. Set by CheckControlRelayVersion.
extern bool ControlRelayPresent;

// Looks for the library in the program folder the first time it is called
// (at program start) and gives the answer; later calls give it again.
bool CheckControlRelayVersion();

namespace relay {

// The library's file in the program folder.
constexpr const char* kControlRelayFile = "libControlRelay.so";
// The first build of the relay whose calls the console relies on.
constexpr uint16_t kFirstUsableBuild = 1740;

struct tControlRelayCalls {
  decltype(&::ControlRelayList) ControlRelayList = nullptr;
  decltype(&::CreateBridgeCommand) CreateBridgeCommand = nullptr;
  decltype(&::StoreBridgeCommand) StoreBridgeCommand = nullptr;
  decltype(&::EnableBridgeCommand) EnableBridgeCommand = nullptr;
  decltype(&::BridgeCommandEnabled) BridgeCommandEnabled = nullptr;
  decltype(&::DisableAllBridgeCommands) DisableAllBridgeCommands = nullptr;
  decltype(&::SaveBridgeCommands) SaveBridgeCommands = nullptr;
  decltype(&::ImportBridgeCommands) ImportBridgeCommands = nullptr;
  decltype(&::WriteCommandFromConsole) WriteCommandFromConsole = nullptr;
  decltype(&::WriteOSCCommandFromConsole) WriteOSCCommandFromConsole = nullptr;
  decltype(&::ReadCommandToConsole) ReadCommandToConsole = nullptr;
  decltype(&::OSCConnectionsList) OSCConnectionsList = nullptr;
  decltype(&::AddConnection) AddConnection = nullptr;
  decltype(&::DeleteConnection) DeleteConnection = nullptr;
  decltype(&::OpenConnections) OpenConnections = nullptr;
  decltype(&::CloseConnections) CloseConnections = nullptr;
  decltype(&::ServiceOSCBundles) ServiceOSCBundles = nullptr;
  decltype(&::ReadControlRelayMIDIout) ReadControlRelayMIDIout = nullptr;
  decltype(&::WriteControlRelayMIDIin) WriteControlRelayMIDIin = nullptr;
  decltype(&::ConvertCommandToOSC) ConvertCommandToOSC = nullptr;
  decltype(&::ConvertOSCtoCommand) ConvertOSCtoCommand = nullptr;
  decltype(&::ParseOSC) ParseOSC = nullptr;
  decltype(&::SetNotifyOSCCommand) SetNotifyOSCCommand = nullptr;
  decltype(&::SetRelayLog) SetRelayLog = nullptr;
  decltype(&::HexToMIDI) HexToMIDI = nullptr;
};

// The bound calls; all null while ControlRelayPresent is false.
extern tControlRelayCalls Relay;

// The build (fourth version number) of the library found, 0 for none, for
// a file that does not load or one without a version.
uint16_t ControlRelayBuild();

// Unloads whatever is bound and checks the library in Folder again (an
// absolute folder; the program folder at start). Gives ControlRelayPresent.
// For start-up and the tests; the relay's state goes with the unload.
bool LoadControlRelay(const std::string& folder);
void UnloadControlRelay();

// The two bytes the relay is given the address of (external control on,
// HUI active sensing), set from the console's settings before each call
// that hands them over; the relay reads them again on its later calls.
const uint8_t* SettingsPair(bool ExternalControl, bool HUIActiveSensing);

}  // namespace relay
