#include "extcontrol/bridge/CommandBridge.h"

#include <string>

#include "console/ConsoleSettings.h"
#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "platform/relay/ConnectionRec.h"
#include "platform/relay/RelayBinding.h"

bool ControlRelayInitRequired = false;
uint16_t BridgeDataVersion = 0;
uint8_t ExternalControlSettings[2] = {0, 0};

namespace {
// Room for the list's head text and its NUL.
constexpr int kHeadTextSize = 256;

const uint8_t* CurrentSettings() {
  ExternalControlSettings[0] = IniSettings.ExternalControlEnabled ? 1 : 0;
  ExternalControlSettings[1] = IniSettings.HUIActiveSensing ? 1 : 0;
  return ExternalControlSettings;
}

// KLANG processors take their commands in bundles.
void BundleKlangConnections() {
  tRelayConnectionList* list = relay::Relay.OSCConnectionsList();
  if (!list) return;
  for (int32_t i = 0; i < list->Count; ++i) {
    uint8_t* rec = list->Items[i];
    auto c = tConnectionRec::Read(rec);
    if (c.ProtocolType != ptOSC || !(c.Flags & cfKlang)) continue;
    c.Flags |= cfBundles;
    c.Write(rec);
  }
}

// Whether the head text ends in the build written in decimal.
bool SavedByThisBuild(const std::string& head, uint16_t build) {
  const std::string digits = std::to_string(build);
  return head.size() >= digits.size() && head.compare(head.size() - digits.size(), digits.size(), digits) == 0;
}
}  // namespace

bool InitialiseControlRelay([[maybe_unused]] bool PreConsole) {
  if (!ControlRelayPresent) return false;
  // What the relay drops or cannot open belongs in the console's log.
  relay::Relay.SetRelayLog([](const char* line) { LogLine(std::string("Control relay: ") + line); });
  char head[kHeadTextSize] = {};
  const int32_t count = relay::Relay.ControlRelayList(head, kHeadTextSize);
  if (count < 0) return false;
  BundleKlangConnections();
  uint16_t build = 0;
  GetFileVersionStr("", build);
  BridgeDataVersion = build;
  if (count == 0 || !SavedByThisBuild(head, build)) ControlRelayInitRequired = true;
  // The table is built from the console model, so only a call after the
  // console exists (PreConsole clear) can rebuild it; until the table
  // builder does, the rebuild stays pending and nothing is opened.
  if (!ControlRelayInitRequired && IniSettings.ExternalControlEnabled) OpenRelayConnections();
  return !ControlRelayInitRequired;
}

void OpenRelayConnections() {
  if (ControlRelayPresent) relay::Relay.OpenConnections(CurrentSettings());
}

void CloseRelayConnections() {
  if (ControlRelayPresent) relay::Relay.CloseConnections(CurrentSettings());
}
