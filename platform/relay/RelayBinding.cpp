/*
 * Loads the relay library and publishes its functions as one table of pointers that is either
 * complete or null throughout. LoadControlRelay drops the old binding, opens the file, tests its
 * build, binds each call into a local table and copies that to Relay only at the end.
 * CheckControlRelayVersion does this once for the program folder and then repeats the stored
 * answer. The state is plain globals without a lock, so everything here belongs to one thread.
 */
#include "platform/relay/RelayBinding.h"

#include <dlfcn.h>

#include "platform/sys/Sys.h"

bool ControlRelayPresent = false;

namespace relay {

tControlRelayCalls Relay;

namespace {
// Set by each load attempt, failed ones included, and not reset by unloading. A missing library is
// therefore looked for once, and after an explicit load or unload the program folder is not tried
// again.
bool gChecked = false;
void* gHandle = nullptr;
uint16_t gBuild = 0;

// Looks one export up by name and stores it in slot, null when the library lacks it. dlsym knows
// no types, so the slot's declared type has to match the library's function. gHandle must be open.
template <typename F>
bool Bind(F& slot, const char* name) {
  slot = reinterpret_cast<F>(::dlsym(gHandle, name));
  return slot != nullptr;
}
}  // namespace

uint16_t ControlRelayBuild() { return gBuild; }

// The pair is static because the relay keeps its address beyond the call. Each call rewrites the
// same two bytes, so the relay sees new settings without being handed a new pointer.
const uint8_t* SettingsPair(bool ExternalControl, bool HUIActiveSensing) {
  static uint8_t pair[2] = {0, 0};
  pair[0] = ExternalControl ? 1 : 0;
  pair[1] = HUIActiveSensing ? 1 : 0;
  return pair;
}

// The table is emptied before dlclose, so no entry of Relay points into unmapped code. Calling it
// with nothing loaded is harmless.
void UnloadControlRelay() {
  Relay = {};
  ControlRelayPresent = false;
  gBuild = 0;
  if (gHandle) ::dlclose(gHandle);
  gHandle = nullptr;
}

bool LoadControlRelay(const std::string& folder) {
  UnloadControlRelay();
  gChecked = true;
  const std::string dir = sys::ExcludeTrailingPathDelimiter(folder);
  if (dir.empty() || dir[0] != '/') return false;
  const std::string path = dir + "/" + kControlRelayFile;
  // Never along the library search path: only the file beside the program.
  if (!sys::FileExists(path)) return false;
  // RTLD_NOW makes an unresolved symbol fail here rather than at a later call; RTLD_LOCAL keeps
  // the relay's symbols out of the lookups of libraries loaded afterwards.
  gHandle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!gHandle) return false;
  using tVersion = decltype(&::ControlRelayVersion);
  tVersion version = nullptr;
  // Without this export gBuild stays 0 and the test below turns the library away.
  if (Bind(version, "ControlRelayVersion")) {
    uint16_t major = 0, minor = 0, release = 0;
    version(&major, &minor, &release, &gBuild);
  }
  if (gBuild < kFirstUsableBuild) {
    // Unloading zeroes gBuild, so the number is put back afterwards: for a library of build 1739
    // ControlRelayBuild gives 1739 while ControlRelayPresent is false.
    const uint16_t found = gBuild;
    UnloadControlRelay();
    gBuild = found;
    return false;
  }
  tControlRelayCalls c;
  // The chain stops at the first missing name. A call added to tControlRelayCalls needs its line
  // here too, or its entry stays null although the relay counts as present.
  const bool all = Bind(c.ControlRelayList, "ControlRelayList") &&
                   Bind(c.CreateBridgeCommand, "CreateBridgeCommand") &&
                   Bind(c.StoreBridgeCommand, "StoreBridgeCommand") &&
                   Bind(c.EnableBridgeCommand, "EnableBridgeCommand") &&
                   Bind(c.BridgeCommandEnabled, "BridgeCommandEnabled") &&
                   Bind(c.DisableAllBridgeCommands, "DisableAllBridgeCommands") &&
                   Bind(c.SaveBridgeCommands, "SaveBridgeCommands") &&
                   Bind(c.ImportBridgeCommands, "ImportBridgeCommands") &&
                   Bind(c.WriteCommandFromConsole, "WriteCommandFromConsole") &&
                   Bind(c.WriteOSCCommandFromConsole, "WriteOSCCommandFromConsole") &&
                   Bind(c.ReadCommandToConsole, "ReadCommandToConsole") &&
                   Bind(c.OSCConnectionsList, "OSCConnectionsList") && Bind(c.AddConnection, "AddConnection") &&
                   Bind(c.DeleteConnection, "DeleteConnection") && Bind(c.OpenConnections, "OpenConnections") &&
                   Bind(c.CloseConnections, "CloseConnections") && Bind(c.ServiceOSCBundles, "ServiceOSCBundles") &&
                   Bind(c.ReadControlRelayMIDIout, "ReadControlRelayMIDIout") &&
                   Bind(c.WriteControlRelayMIDIin, "WriteControlRelayMIDIin") &&
                   Bind(c.ConvertCommandToOSC, "ConvertCommandToOSC") &&
                   Bind(c.ConvertOSCtoCommand, "ConvertOSCtoCommand") && Bind(c.ParseOSC, "ParseOSC") &&
                   Bind(c.SetNotifyOSCCommand, "SetNotifyOSCCommand") && Bind(c.SetRelayLog, "SetRelayLog") &&
                   Bind(c.HexToMIDI, "HexToMIDI");
  // A library that lacks a call would fail the console half-way: it counts
  // as none.
  if (!all) {
    const uint16_t found = gBuild;
    UnloadControlRelay();
    gBuild = found;
    return false;
  }
  Relay = c;
  ControlRelayPresent = true;
  return true;
}

}  // namespace relay

bool CheckControlRelayVersion() {
  if (!relay::gChecked) relay::LoadControlRelay(sys::ProgramFolder());
  return ControlRelayPresent;
}
