/*
 * Turns the delay settings of a channel into one time in seconds for the engine and keeps the
 * console-wide count of delay legs in use. A changed switch passes CheckDelayResources first, then
 * ProcessOutput forms the total, shows it and sends it to each leg. The count and the flags of
 * open warning boxes sit in the shared DelayClasses table, so one channel's switch affects what
 * others may still take.
 */
#include "core/modules/ChannelDelay.h"

#include <algorithm>
#include <string>

#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleResources.h"
#include "core/model/ModelHooks.h"
#include "core/modules/ModuleSupport.h"
#include "core/engine/AudioEngine.h"

using namespace modsupport;

namespace {
constexpr uint8_t kDelayOn = ci::delay::DelayOn;
constexpr uint8_t kDelay = ci::delay::Delay;
constexpr uint8_t kFineDelay = ci::delay::FineDelay;
constexpr uint8_t kTotalDelay = ci::delay::TotalDelay;
// The delay memory holds 1.3 seconds.
constexpr float kMaxDelaySeconds = 1.3f;
constexpr float kDefaultSampleRate = 48000.0f;
}  // namespace

void tChannelDelayModule::CreateControllers() {
  tModule::CreateControllers();
  DelaySwitchControl = FindController(0, kDelayOn);
  DelayControl = FindController(0, kDelay);
  DelayFineControl = FindController(0, kFineDelay);
  DelayTotalControl = FindController(0, kTotalDelay);
}

void tChannelDelayModule::ResendControllers() {
  tModule::ResendControllers();
  if (DelayControl) ProcessOutput(DelayControl);
}

bool tChannelDelayModule::ProcessingActive() { return IsOn(DelaySwitchControl); }

float tChannelDelayModule::TotalDelay() const {
  const float fs = ConsoleRec.SampleFrequency != 0 ? ConsoleRec.SampleFrequency : kDefaultSampleRate;
  // The fine value is in samples, so it is divided by the sample rate: 0.010 s plus 48 samples at
  // 48000 gives 0.011 s.
  const float total = OutputOf(DelayControl) + OutputOf(DelayFineControl) / fs;
  return std::max(total, 0.0f);
}

void tChannelDelayModule::ProcessOutput(tController* Control) {
  const uint8_t p = Control->ID.Parameter;
  if (p == kDelayOn && !CheckDelayResources(Control, nSignals)) return;
  if (p != kDelayOn && p != kDelay && p != kFineDelay) return;
  if (DelayControl) DelayControl->RangeCheck(0, kMaxDelaySeconds);
  const float total = TotalDelay();
  // The readout keeps showing the set time while the delay is off; only the value sent drops to 0.
  LocalUpdate(DelayTotalControl, total);
  const float sent = IsOn(DelaySwitchControl) ? total : 0.0f;
  if (!DelayControl) return;
  tEngineHeader h;
  for (int leg = 0; leg < nSignals; ++leg) {
    GetEngineHeader(DelayControl->ID, leg, h);
    if (h.IsZero()) break;
    Engine_SendIDValueIfSet(h, FloatWord(sent));
  }
}

bool CheckDelayResources(tController* Control, int Count) {
  const int cls = DelayClassOfGroup(Control->ID.ChannelType);
  tDelayClass& c = DelayClasses[size_t(cls)];
  // A maximum of 0 means no limit, and such a class keeps no count.
  if (c.Maximum == 0) return true;
  const bool wasOn = Control->PrevOutputValue != 0;
  if (Control->OutputValue != 0) {
    // With a maximum of 32 and 31 in use, a two-leg channel would reach 33 and is refused whole.
    if (!wasOn && c.InUse + Count > c.Maximum) {
      Control->SetOutputValue(true, false, 0);
      ShowDelayNotAvailable(cls, AsChannel(Control->Channel()));
      return false;
    }
    if (!wasOn) c.InUse += Count;
    return true;
  }
  if (wasOn) c.InUse = std::max(0, c.InUse - Count);
  return true;
}

void ShowDelayNotAvailable(int Class, const tChannel* Channel) {
  if (Class < 0 || Class >= kDelayClasses || !Channel) return;
  const int screen = CurrentDelayScreen >= 0 && CurrentDelayScreen < kDelayWarningScreens ? CurrentDelayScreen : 0;
  tDelayClass& c = DelayClasses[size_t(Class)];
  if (c.WarningOpen[size_t(screen)] || !ModelConsoleHooks.ShowWarning) return;
  const std::string text = "Delay not available\r\n" + ChannelShortName(TypeOf(Channel)) + " " +
                           std::to_string(Channel->DataRec.nLogicalChannel) + " cannot use delay because\r\n" +
                           "the maximum of " + std::to_string(c.Maximum) + DelayClassText(Class) +
                           " delays are already in use";
  // The flag goes up before the box opens, so the close callback, which takes it down, comes after
  // it even if the box closes at once.
  c.WarningOpen[size_t(screen)] = true;
  ModelConsoleHooks.ShowWarning(text, screen, [Class, screen] { DelayClasses[size_t(Class)].WarningOpen[size_t(screen)] = false; });
}
