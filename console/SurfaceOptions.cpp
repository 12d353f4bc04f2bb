#include "console/SurfaceOptions.h"

#include <algorithm>
#include <string>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/lib/ISAserial.h"
#include "core/model/ConsoleRec.h"

namespace {

constexpr uint16_t kOptionsCommand = 600, kOptionsMacroGroup = 600;
enum : uint16_t { optBridgeLights = 1, optBridgeScreens = 2, optTouchScreens = 3, optFaderTouchControl = 7 };
// The section types that take brightness settings and report their own.
constexpr int kPowerSection = 160, kPowerConSection = 161;

void PassOn(uint16_t Sub, int32_t Value, bool Local) {
  if (Local && NetworkLayerHooks.SendCommand) NetworkLayerHooks.SendCommand(kOptionsCommand, Sub, 0, Value);
}

void Brightness(uint16_t Sub, const char* Name, int32_t Lowest, uint8_t tConsoleRec::*Setting, uint8_t Code) {
  CommandList->CreateItem(
      kOptionsCommand, Sub, Name, kOptionsMacroGroup,
      [Sub, Lowest, Setting, Code](tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool Local) {
        const uint8_t value = uint8_t(std::clamp<int32_t>(v.Int, Lowest, 255));
        ConsoleRec.*Setting = value;
        SendSurfaceBrightness(Code, value);
        PassOn(Sub, value, Local);
      },
      Lowest, 255);
}

}  // namespace

void SendSurfaceBrightness(uint8_t Code, uint8_t Value) {
  for (int port = 0; port < kMaxSurfacePorts; ++port) {
    const int type = SurfaceDeviceType[size_t(port)].load() & 0xFF;
    if (type == kPowerSection || type == kPowerConSection)
      SendSurfaceMessage(port, std::string{char(smBrightness), char(Code), char(Value / 16)});
  }
}

void RegisterSurfaceOptionsCommands() {
  EnsureCommandList();
  Brightness(optBridgeLights, "Bridge Lights brightness", 0, &tConsoleRec::BridgeLightBrightness, bcBridgeLights);
  Brightness(optBridgeScreens, "Bridge Screen brightness", 1, &tConsoleRec::BridgeScreenBrightness, bcBridgeScreens);
  Brightness(optTouchScreens, "Touch Screen brightness", 1, &tConsoleRec::TouchScreenBrightness, bcTouchScreens);
  CommandList->CreateItem(
      kOptionsCommand, optFaderTouchControl, "Fader Touch Control", kOptionsMacroGroup,
      [](tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool Local) {
        IniSettings.FaderTouchGate = v.Int != 0;
        PassOn(optFaderTouchControl, v.Int != 0 ? 1 : 0, Local);
      },
      0, 1);
}
