// The way out of the console for changed controllers: which changes go to
// the command relay, and the bridge command each one is sent as. GUI
// thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model/ControlID.h"

class tController;

namespace bridge {
// The channel groups whose controllers the bridge carries.
constexpr int kLastBridgedGroup = 24;
// The filters' frequency is shown, and sent, scaled per band.
constexpr float FilterScale(uint8_t Band) { return Band == 0 ? 0.8f : Band == 1 ? 1.25f : 1.0f; }
}  // namespace bridge

// Whether the changed-controller service sends this change to the relay,
// and the flag byte it goes with (1: not back to the device that sent it,
// or a KLANG send the KLANG processor keeps itself). SessionStarting: the
// changed queue has not yet run empty since a session load.
bool ControllerGoesToBridge(const tController& Controller, bool SessionStarting, uint8_t& Flag);

// Hands one controller's value to the relay as its bridge command when the
// relay has that command enabled: the channel's number in the ID, the
// sends' buss numbers, the filters' shown frequency. False when nothing
// was sent.
bool SendControllerToBridge(const tController& Controller, uint8_t Flag);

// The meters remotes asked for, by controller ID, at most 64: a meter is
// never sent as a change, so a remote that queries one is sent its value
// on the poll's pace for as long as it keeps talking to the console. A
// session's start empties the list.
constexpr size_t kOSCMetersCapacity = 64;
const std::vector<tControlID>& OSCMetersList();
// False when the list is full or the meter is in it already.
bool AddOSCMeter(const tControlID& ID);
void ClearOSCMeters();
bool HasOSCMeters();
// Each listed meter of the console of the moment to the relay (flag 0);
// the number sent.
int SendOSCMeters();
