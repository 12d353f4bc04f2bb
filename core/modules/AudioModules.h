// The processing modules of a channel: the factory that turns a module type
// into its class, the services that all modules share (feed gains between
// channel widths, the pan-law table, solo clearing, timed services, the
// deferred fader and mute messages, the automation-mode reset) and the
// automation module through which a channel's record, play and mode keys
// drive the automation mode of its other modules.
//
// Each module class below starts as the plain module with its library's
// controllers; the later units of each class give it its behaviour.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/model/Module.h"
#include "core/modules/ChannelDelay.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/DynamicsModules.h"
#include "core/modules/EQModules.h"
#include "core/modules/FaderModule.h"
#include "core/modules/FennikRackModule.h"
#include "core/modules/GraphicEQModule.h"
#include "core/modules/InputModules.h"
#include "core/modules/InsertModule.h"
#include "core/modules/OutputModule.h"
#include "core/modules/PannerModule.h"
#include "core/modules/SendModules.h"
#include "core/modules/SocketModules.h"
#include "core/modules/ControlGroup.h"
#include "core/modules/SoloModule.h"
#include "core/modules/VideoLinkModule.h"
#include "core/model/ModelHooks.h"

class tChannel;
class tAudioSource;
class tController;
struct tEngineHeader;

// ---- Module classes ----
#define TARSINE_PLAIN_MODULE(Name)            \
  class Name : public tModule {               \
  public:                                     \
    using tModule::tModule;                   \
  }

#undef TARSINE_PLAIN_MODULE

// Modules kept in a console-wide slot while they exist.

// The automation module (type 10). Its keys step through the modes by the
// one mode table, AutoModeTables, which the automation options set
// (ApplyAutomationOptions).
class tAutomationModule : public tModule {
public:
  tAutomationModule(tConsoleList* aParent, const tControlID& anID);

  void CreateControllers() override;
  void GangedTouch(tController* Control, bool IsTouched) override;
  void GangedInput(tController* Control, float aValue) override;
  void ProcessOutput(tController* Control) override;
  void ChangeMode(uint8_t NewMode) override;
  void UpdateMode(uint8_t newmode) override;

  uint8_t AutoMode = 1;
  tController* RecController = nullptr;
  tController* PlayController = nullptr;
  tController* ModeController = nullptr;

private:
  void ShowKeys();
};

// ---- The factory ----
// The class of a module type; every channel creates its modules here.
tModule* CreateModuleOfType(tChannel* Channel, const tControlID& ID);

// ---- Console-wide registries ----
extern std::array<tSoloModule*, 2> SoloModules;
// The same control on solo module 0 or 1's channel when that solo module's
// OmniSolo buss is this control's channel and its OmniSolo is on; null
// otherwise.
tController* OmniSoloControl(int SoloModule, const tController* Control);

// ---- Services ----
float DefaultFeedGain(int SourceMode, int SourceIndex, int DestMode, int DestLeg);
float FeedGain(int SourceMode, int SourceIndex, int DestMode, int DestLeg);
// The block of a stereo mode's legs in the feed gain table.
int FeedGainBlockStart(int Mode);

// The shared pan-law table: entry p for the right side, 255 - p the left.
extern std::array<float, 256> PanLawTable;
void UpdateResponseSeed(int Mode);

// What depends on the post-fade tap, sent again between the engine's
// brackets: solo coefficients of AFL busses, pre-post aux sends, the group
// send and the direct outputs.
void ResendPostFade(tChannel* Channel);

void ClearSoloBusses();

// Fader modules and control groups whose backstop timer runs.
std::vector<tModule*>& TimedBackStopFaders();
void ServiceBackstopFaderTimers();
// Gate modules with a pending mode change.
std::vector<tGateModule*>& PendingGateModes();
void ServiceGateModeTimers();

// Controllers whose engine message waits (fader 33, mute 34).
std::vector<tController*>& DeferredFaderMessages();
void SendDeferredEngineMessages(bool Force);

void ResetModuleAutoModes(tModule* Module);
void NoOperation(bool Flag);
