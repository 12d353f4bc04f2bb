// What Live refuses: the operation areas and, per channel, the secured
// processing modules; command group 655 and the "Live Security
// Restrictions" panel. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

class tChannel;

namespace livesecurity {
constexpr uint16_t kGroup = 655;
constexpr uint16_t kPanel = 0;
constexpr uint16_t kChangeRestriction = 3;
constexpr uint16_t kChannels = 4;
constexpr uint16_t kChannelsNoRefresh = 5;
// Module IDs a channel's SecureModules can hold.
constexpr int kSecurableModules = 40;
// The areas the command can switch: one bit each of the 32-bit set.
constexpr int kAreaCount = 32;
// 655/4 and 655/5 values.
constexpr int32_t kFree = 1, kSecure = 2;
}  // namespace livesecurity

// Registers group 655 and gives the kit the area set in force
// (OperatorLockHooks.LiveRestrictions).
void InstallLiveSecurity();
void RegisterLiveSecurityCommands();

// 655/0: below 0 toggles, 0 closes, 1 opens, 2 closes the panel when it is
// on top and brings it to the front otherwise.
void ShowLiveSecurityPanel(int32_t Index, int32_t Value, bool ToNetwork);
// Each handler below refuses from the command bridge (logged), refreshes
// the open panel as said, and with ToNetwork passes the command to peers.
// 655/3: the area's bit; 1 restricts, 0 frees, below 0 toggles.
void ChangeLiveRestrictionCommand(uint16_t SubID, int32_t Area, int32_t Value, bool ToNetwork);
// 655/4 and 655/5: a channel (ID of 256 and more) or a whole channel type in
// the index's high word, the module in its low word; value 1 frees, any
// other secures. 655/5 leaves the open panel as it is.
void ChannelsLiveRestrictionCommand(uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork);
// Modules of 40 and more are never secured.
void SetChannelModuleSecurity(tChannel* Channel, int ModuleID, bool Secure);

// Whether the restrictions panel is open (the Console Security panel's
// "set Live restrictions" key shows it).
bool LiveSecurityPanelOpen();
// Told on the GUI thread whenever the restrictions panel opens or closes
// (also when it is freed); the Console Security panel sets it while it is
// open so that its key follows, and clears it as it closes. Unset: nobody
// is told.
extern std::function<void()> LiveSecurityPanelChanged;

// Consoles with the extended delay settings show a matrix input's delay
// module in the "delay" column as well. Fixed with the console type.
extern bool LiveSecurityExtendedDelays;
