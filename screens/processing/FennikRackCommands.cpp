#include "screens/processing/FennikRackCommands.h"

#include <cmath>
#include <string>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/EngineAddressing.h"
#include "core/model/FennikRackTypes.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/FennikRackModule.h"
#include "core/modules/ModuleSupport.h"
#include "core/model/MeterLists.h"
#include "screens/processing/FennikRackAllocators.h"
#include "screens/processing/FennikRackChannelForms.h"
#include "screens/processing/FennikRackPanel.h"

namespace {

constexpr uint16_t kFirstRackID = uint16_t(cgFennikRack << 8);
// The meter list keeps a rack's metered controls under its result address
// and under the same address with this parameter.
constexpr uint8_t kMeterAliasParameter = 200;

tFennikRackModule* RackModuleOf(const tChannel* Channel) {
  return Channel ? dynamic_cast<tFennikRackModule*>(Channel->FindModule(mtFennikRack, 0)) : nullptr;
}

// A stereo-link change made here that the other console must not repeat:
// it makes the same change through its own command.
void SetLinkLocally(tChannel* Channel, float Value) {
  tFennikRackModule* m = RackModuleOf(Channel);
  if (!m || !m->StereoLinkControl) return;
  m->StereoLinkControl->Changes |= chLocalOnly;
  m->StereoLinkControl->SetFromSurfaceNow(false, Value);
}

tModuleGangMembers* LeaveModuleGang(tModule* Module) {
  tModuleGangMembers* gang = Module->GangedModules;
  if (!gang) return nullptr;
  std::erase(gang->Modules, Module);
  for (tModule* other : gang->Modules)
    if (other && other->GangController && other->GangController->Parent == Module) other->GangController = nullptr;
  Module->GangedModules = nullptr;
  Module->GangController = nullptr;
  return gang;
}

void Rebuild(tChannel* Channel, uint16_t SubID, int32_t Value, bool TitleWasDefault) {
  const bool stereo = (Value & kStereoBit) != 0;
  const bool odd = (Channel->ID() & 1) != 0;
  tFennikRackModule* old = RackModuleOf(Channel);

  // A linked pair comes apart while its even rack is rebuilt; the odd
  // rack's own change links them again.
  if (Channel->DataRec.GangMember != 0 && !odd) {
    if (old && old->StereoLinkControl) old->StereoLinkControl->SetFromSurfaceNow(false, 0);
    SetLinkLocally(modules::FindChannel(uint16_t(Channel->ID() + 1)), 0);
  }

  float listenDest = 0;
  tEngineHeader oldResult;
  // A rack still in a gang (its partner not linked through it) keeps its
  // place there with its new module.
  tModuleGangMembers* gang = nullptr;
  if (old) {
    if (old->ListenDestControl) listenDest = std::trunc(old->ListenDestControl->OutputValue);
    old->ResultSignalID(oldResult);
    gang = LeaveModuleGang(old);
    Channel->FreeItem(old);
  }
  Channel->DataRec.ModuleSubType = uint8_t(Value);
  Channel->SetAudioChannel();
  Channel->CreateModules();

  tFennikRackModule* m = RackModuleOf(Channel);
  if (m && gang) {
    gang->Modules.push_back(m);
    m->GangedModules = gang;
    if (m->GangControl) m->GangControl->SetOutputValue(true, true, float(Channel->DataRec.GangMember));
  }
  if (m) {
    if (m->ListenDestControl) m->ListenDestControl->SetOutputValue(true, true, listenDest);
    if (Channel->DataRec.InputRoute > 0 && m->SourceRouteControl)
      m->SourceRouteControl->SetOutputValue(true, true, modsupport::RouteValue(Channel->DataRec.InputRoute));
    if (Channel->DataRec.SnapshotSafe != 0 && m->SafeControl) m->SafeControl->SetOutputValue(true, true, 1);
  }

  if (TheConsole) {
    if (stereo && odd) TheConsole->RerouteInputs(int32_t(uint32_t(Channel->ID() ^ 1) << 16));
    TheConsole->RerouteInputs(int32_t(uint32_t(Channel->ID()) << 16));
  }

  if (m) {
    m->RoutingSwitchesStereo = false;
    m->ResendControllers();
    m->RoutingSwitchesStereo = true;
    tEngineHeader newResult;
    m->ResultSignalID(newResult);
    DMAList.ChangeAudioID(oldResult, newResult);
    oldResult.Parameter = kMeterAliasParameter;
    newResult.Parameter = kMeterAliasParameter;
    DMAList.ChangeAudioID(oldResult, newResult);
    if (stereo && odd) {
      SetLinkLocally(modules::FindChannel(uint16_t(Channel->ID() ^ 1)), 1);
      SetLinkLocally(Channel, 1);
    }
  }

  if (TitleWasDefault) {
    std::string name;
    Channel->GetDefaultChannelName(name);
    Channel->SetChannelName(name, SubID == fennikcmd::kFromCueRecall, false, false);
  }
}

void ChangeTypeCommand(tCommandList* Sender, uint16_t SubID, int32_t Index, const tCommandValue& Value,
                       bool ToNetwork) {
  ChangeFennikRackType(Sender, SubID, Index, Value.Int, ToNetwork);
}

}  // namespace

void ChangeFennikRackType(tCommandList*, uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork) {
  tChannel* channel = modules::FindChannel(uint16_t(kFirstRackID + (Index & 0xFF)));
  if (!channel) return;
  if (tFennikRackModule* m = RackModuleOf(channel)) m->DeactivateSolos();
  const int32_t type = Value & kRackTypeMask;
  if (FennikRackAllocator().ObtainEngineChannels(channel, Value > 127, type) < 0) return;

  std::string defaultName;
  channel->GetDefaultChannelName(defaultName);
  const bool titleWasDefault = channel->Title() == defaultName;

  if (Value >= 0 && Value <= 0xFF && FindFennikRackType(type)) {
    // The panel's controls follow the old module's controllers, which go
    // with it: the panel lets go of the channel and shows it again, bound
    // to the new module.
    const int32_t index = channel->ChannelNumber();
    if (FennikRackForm) FennikRackForm->ConnectSocketLabel(index, false);
    // A row on the faders comes back on the rebuilt panel.
    const bool reshow = FennikRackForm && FennikRackForm->Channel == channel;
    TFennikRackChannelForm* shown = reshow ? FennikRackForm->ChannelForm : nullptr;
    const int32_t row = shown && shown->FadersAssigned ? shown->AssignedRow : -1;
    if (shown && row >= 0) shown->AssignFaders(false);
    if (reshow) FennikRackForm->SetChannel(nullptr);
    Rebuild(channel, SubID, Value, titleWasDefault);
    if (FennikRackForm) FennikRackForm->ConnectSocketLabel(index, true);
    if (reshow && FennikRackForm) FennikRackForm->SetChannel(channel);
    if (row >= 0 && FennikRackForm && FennikRackForm->ChannelForm) {
      FennikRackForm->ChannelForm->AssignedRow = row;
      FennikRackForm->ChannelForm->AssignFaders(true);
    }
  }

  // An open snapshots panel shows the rebuilt rack's stored values, unless
  // a cue's own recall did the rebuild.
  if (SubID != fennikcmd::kFromCueRecall)
    if (ISnapshotsPanel* snapshots = OpenPanels().Find<ISnapshotsPanel>())
      if (tFennikRackModule* m = RackModuleOf(channel))
        for (int32_t i = 0; i < m->Count(); ++i)
          if (tController* c = m->Controller(i); c && c->Lib && c->Lib->SnapshotType == 1)
            snapshots->UpdateControllerChange(c, c->OutputValue);

  if (ToNetwork && NetworkLayerHooks.SendCommand)
    NetworkLayerHooks.SendCommand(fennikcmd::kGroup, fennikcmd::kChangeType, Index, Value);
}

void RegisterFennikRackCommands() {
  // A cue recall changes a rack's type through the same command, marked as
  // the recall's own.
  ModelScreenHooks.FennikRecallRackType = [](int32_t RackIndex, int32_t TypeValue) {
    ChangeFennikRackType(nullptr, fennikcmd::kFromCueRecall, RackIndex, TypeValue, false);
  };
  EnsureCommandList();
  CommandList->CreateItem(fennikcmd::kGroup, fennikcmd::kChangeType, "Change Fennik Rack type", 0, ChangeTypeCommand,
                          0, 0);
}
