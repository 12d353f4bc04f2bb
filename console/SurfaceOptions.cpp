/*
 * Turns the brightness and fader-touch options into stored settings and messages for the hardware.
 * Registry items and direct callers end in the same two handlers, which settle the value, store
 * it, send it out, refresh the options panel and, when Forward is set, pass the stored value on.
 * The brightness levels live in the global ConsoleRec and the touch option in IniSettings, so a
 * handler can run again with the same value without harm.
 */
#include "console/SurfaceOptions.h"

#include <algorithm>
#include <string>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/OptionCommands.h"
#include "console/commands/CommandManager.h"
#include "core/lib/ISAserial.h"
#include "core/model/ConsoleRec.h"

namespace {

constexpr uint16_t kOptionsCommand = 600, kOptionsMacroGroup = 600;
enum : uint16_t {
  optBridgeLights = 1,
  optBridgeScreens = 2,
  optTouchScreens = 3,
  optSurfaceLEDs = 4,
  optFaderTouchControl = 7
};
constexpr int32_t kHighestLEDLevel = 15;
constexpr uint8_t kLEDLevelMask = 0x0F;  // SurfaceLEDBrightness: the LED level's bits

// The lambda captures nothing: its own Sub parameter, which hides the outer one, tells
// BrightnessCommand which option is meant, so one body serves all four items.
void RegisterBrightness(uint16_t Sub, const char* Name, int32_t Lowest, int32_t Highest) {
  CommandList->CreateItem(
      kOptionsCommand, Sub, Name, kOptionsMacroGroup,
      [](tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& v, bool Forward) {
        BrightnessCommand(tOptionSender::Registry, Sub, Index, v.Int, Forward);
      },
      Lowest, Highest);
}

}  // namespace

// Integer division brings 0 to 255 down to 0 to 15: 200 goes out as 12, 255 as 15, and anything
// below 16 as 0.
void SendSurfaceBrightness(uint8_t Code, uint8_t Value) {
  // The section that keeps the bridge and touch-screen levels is the power
  // switcher; until one has reported, port 0 stands in for it.
  SendSurfaceMessage(SwitcherPort.load(), std::string{char(smBrightness), char(Code), char(Value / 16)});
}

void BrightnessCommand(tOptionSender Sender, uint16_t SubID, int32_t Index, int32_t Value, bool Forward) {
  // Limits depend on the option: only the bridge lights may go down to 0, and only the LEDs stop
  // at 15. A request of 300 for the LEDs becomes 15, for a screen 255.
  const int32_t level = std::clamp<int32_t>(Value, SubID == optBridgeLights ? 0 : 1,
                                            SubID == optSurfaceLEDs ? kHighestLEDLevel : 255);
  switch (SubID) {
    case optBridgeLights:
      ConsoleRec.BridgeLightBrightness = uint8_t(level);
      SendSurfaceBrightness(bcBridgeLights, uint8_t(level));
      break;
    case optBridgeScreens:
      ConsoleRec.BridgeScreenBrightness = uint8_t(level);
      SendSurfaceBrightness(bcBridgeScreens, uint8_t(level));
      break;
    case optTouchScreens:
      ConsoleRec.TouchScreenBrightness = uint8_t(level);
      SendSurfaceBrightness(bcTouchScreens, uint8_t(level));
      break;
    case optSurfaceLEDs:
      // The surface sends its LEDs again only when the level changed.
      if (SurfaceLayerHooks.SetLEDBrightness) SurfaceLayerHooks.SetLEDBrightness(level);
      // Only the low four bits are replaced and the high four are kept: a record value of 0xA7
      // with level 9 becomes 0xA9. The clamp above guarantees that the level fits in those bits.
      ConsoleRec.SurfaceLEDBrightness = uint8_t((ConsoleRec.SurfaceLEDBrightness & ~kLEDLevelMask) | level);
      break;
    default:
      // An unknown option leaves here, so it neither refreshes the panel nor reaches the peers.
      return;
  }
  RefreshOptionsPanelFrom(Sender);
  // The limited level is forwarded, not the raw request, so the peers receive what was stored
  // here.
  if (Forward) ForwardOption(SubID, Index, level);
}

void SetFaderTouchControl(tOptionSender Sender, int32_t Value, bool Forward) {
  // The new state is worked out from the current one and the request, so everything below reads
  // the stored setting and not Value.
  IniSettings.FaderTouchGate = OptionSwitchValue(IniSettings.FaderTouchGate, Value);
  // Every bay's board and the master section's: free or protected faders.
  for (int port = 0; port <= kSurfaceCount; ++port)
    SendSurfaceMessage(port, std::string{char(smFaderTouchGate), char(IniSettings.FaderTouchGate ? 1 : 0)});
  RefreshOptionsPanelFrom(Sender);
  if (Forward) ForwardOption(optFaderTouchControl, 0, IniSettings.FaderTouchGate ? 1 : 0);
}

void RegisterSurfaceOptionsCommands() {
  EnsureCommandList();
  RegisterBrightness(optBridgeLights, "Bridge Lights brightness", 0, 255);
  // 16 is the lowest setting that is not sent as 0, since 16 / 16 is 1 and 15 / 16 is 0.
  RegisterBrightness(optBridgeScreens, "Bridge Screen brightness", 16, 255);
  RegisterBrightness(optTouchScreens, "Touch Screen brightness", 16, 255);
  RegisterBrightness(optSurfaceLEDs, "Surface LEDs brightness", 1, kHighestLEDLevel);
  CommandList->CreateItem(
      kOptionsCommand, optFaderTouchControl, "Fader Touch Control", kOptionsMacroGroup,
      [](tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool Forward) {
        SetFaderTouchControl(tOptionSender::Registry, v.Int, Forward);
      },
      0, 1, {"Free", "Protected"});
}
