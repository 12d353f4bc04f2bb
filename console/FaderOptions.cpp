/*
 * The backstop settings are kept consistent and put into force here. Position and trigger live in
 * IniSettings, the PFL switch in one bit of ConsoleRec.MiscOptions. Each setter changes its stored
 * value first; the trigger then only goes down to the module layer, while the switch and the
 * position continue through ApplyBackstop to the fader position and the fader laws. The registered
 * commands use these same setters, refresh the options panel and forward the result when asked.
 */
#include "console/FaderOptions.h"

#include <algorithm>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/OptionCommands.h"
#include "console/commands/CommandManager.h"
#include "core/model/ConsoleRec.h"
#include "core/modules/FaderModule.h"
#include "ui/kit/FaderFrame.h"

namespace {

constexpr uint16_t kOptionsCommand = 600, kOptionsMacroGroup = 600;
enum : uint16_t {
  optFaderTouch = 7,
  optBackstopPFL = 45,
  optAutoPFLMode = 46,
  optDualSolo = 100,
  optBriefMuteDims = 102,
  optBackstopPosition = 110,
  optBackstopTrigger = 111
};
constexpr uint16_t kBackstopPFLBit = 1u << 15;  // MiscOptions
// The backstop position's range as stored, and the trigger's lowest.
constexpr int32_t kLowestBackstop = 5, kHighestBackstop = 15, kLowestTrigger = 1;

// The module layer keeps the settings that its backstop and fader-start
// checks read; the ini settings are what the console stores.
void PassSettingsDown() {
  SetFaderStartSettings(IniSettings.Backstop, IniSettings.BackstopTrigger, IniSettings.FaderStartUp,
                        IniSettings.FaderStartDown);
}

}  // namespace

void SetBackstopPFL(bool On) {
  // Only bit 15 changes, so the other options sharing the word survive.
  if (On)
    ConsoleRec.MiscOptions |= kBackstopPFLBit;
  else
    ConsoleRec.MiscOptions &= uint16_t(~kBackstopPFLBit);
  ApplyBackstop();
}

void SetBackstopPosition(int32_t Position) {
  IniSettings.Backstop = std::clamp(Position, kLowestBackstop, kHighestBackstop);
  // The trigger must stay below the position. Moving the position from 12 to 8 with the trigger at
  // 10 pulls the trigger down to 7. As the position is at least 5, the trigger lowered here is at
  // least 4, above its own minimum.
  if (IniSettings.BackstopTrigger >= IniSettings.Backstop) IniSettings.BackstopTrigger = IniSettings.Backstop - 1;
  PassSettingsDown();
  ApplyBackstop();
}

void SetBackstopTrigger(int32_t Trigger) {
  // With the position at 10, a trigger of 15 is stored as 9. ApplyBackstop is not needed, because
  // neither the fader position nor the law switch it sets takes the trigger.
  IniSettings.BackstopTrigger = std::clamp(Trigger, kLowestTrigger, IniSettings.Backstop - 1);
  PassSettingsDown();
}

void ApplyBackstop() {
  // Comes before the offset is asked for, so that the module layer's checks work from the current
  // settings.
  PassSettingsDown();
  const int active = ActiveBackstopOffset();
  // The backstop needs faders that do not move freely without a touch.
  if (active != 0 && !IniSettings.FaderTouchGate && CommandList)
    CommandList->Execute(kOptionsCommand, optFaderTouch, 0, 1, false);
  // Also runs with 0, which is how switching the backstop off reaches the faders and, below, their
  // laws.
  SetBackstopFaderPosition(active);
  if (ScreenLayerHooks.SetFaderLaws) ScreenLayerHooks.SetFaderLaws(active != 0);
}

void RegisterSoloOptionsCommands() {
  EnsureCommandList();
  // Each refreshes the open options panel and passes a change made here on.
  CommandList->CreateItem(
      kOptionsCommand, optBackstopPFL, "Backstop PFL", kOptionsMacroGroup,
      [](tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool Forward) {
        const bool on = OptionSwitchValue((ConsoleRec.MiscOptions & kBackstopPFLBit) != 0, v.Int);
        SetBackstopPFL(on);
        RefreshOptionsPanel();
        // Sends the resulting state rather than the value received, so the other console ends up
        // in the same state whatever it held before.
        if (Forward) ForwardOption(optBackstopPFL, 0, on ? 1 : 0);
      },
      0, 1);
  CommandList->CreateItem(
      kOptionsCommand, optBackstopPosition, "Backstop Position", kOptionsMacroGroup,
      [](tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool Forward) {
        SetBackstopPosition(v.Int);
        RefreshOptionsPanel();
        // The stored position goes out, not the one asked for: the command accepts 1 to 20, but 20
        // is kept and forwarded as 15.
        if (Forward) ForwardOption(optBackstopPosition, 0, IniSettings.Backstop);
      },
      1, 20);
  CommandList->CreateItem(
      kOptionsCommand, optBackstopTrigger, "Backstop Trigger", kOptionsMacroGroup,
      [](tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool Forward) {
        SetBackstopTrigger(v.Int);
        RefreshOptionsPanel();
        // Likewise the limited value: 19 with the position at 10 is forwarded as 9.
        if (Forward) ForwardOption(optBackstopTrigger, 0, IniSettings.BackstopTrigger);
      },
      1, 19);
  // The other solo options of the set are switches of the options unit.
  auto option = [](tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& v, bool Forward) {
    ProcessOptionCommand(tOptionSender::Registry, Sub, Index, v.Int, Forward);
  };
  CommandList->CreateItem(kOptionsCommand, optAutoPFLMode, "AutoPFL Mode", kOptionsMacroGroup, option, 0, 1);
  CommandList->CreateItem(kOptionsCommand, optDualSolo, "Dual AFL/PFL", kOptionsMacroGroup, option, 0, 1);
  CommandList->CreateItem(kOptionsCommand, optBriefMuteDims, "Brief Mute Dims Speakers", kOptionsMacroGroup, option,
                          0, 1);
}
