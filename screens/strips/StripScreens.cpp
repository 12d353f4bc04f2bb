#include "screens/strips/StripScreens.h"

#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/OpenPanels.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "screens/strips/Backgrounds.h"
#include "screens/strips/DateTimeForm.h"
#include "screens/strips/DefaultsUndo.h"
#include "screens/strips/GlobalDefaults.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/LowerMasterChannel.h"
#include "screens/strips/OutputChannelForm.h"
#include "screens/strips/SoloChanstrip.h"
#include "screens/strips/Readouts.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripRows.h"
#include "screens/strips/StripUndo.h"

namespace {
bool WholeMsGroup(int Group) { return Group == cgAuxOutputs || Group == cgGroupOutputs || Group == cgMatrixOutputs; }
}  // namespace

void InstallStripScreens() {
  InstallStripRows();
  RegisterDefaultsUndoCommand();
  RegisterDateTimeCommands();
  RegisterDefaultsPanelCommand();
  // The menu's key lights while the panel is open.
  TMasterForm::RegisterPanelState(kDefaultsCommand, [] { return DefaultsForm != nullptr; });
  ScreenLayerHooks.CloseOtherChannelScreens = [](int Screen) { CloseOtherChannelScreens(Screen, nullptr); };
  ScreenLayerHooks.FreeUndoPresets = [] { FreeUndoPresets(); };
  ScreenLayerHooks.ServiceEnlargedReadouts = [] { ServiceEnlargedReadouts(); };
  ScreenLayerHooks.CreateMasterSectionStrips = [] { CreateMasterSectionStrips(); };
  ScreenLayerHooks.FreeMasterSectionStrips = [] { FreeMasterSectionStrips(); };
  ScreenLayerHooks.ResizeOrDropBackground = [](const std::string& Name, int Kind, int Height, bool Drop) {
    ResizeOrDropBackground(Name, Kind, Height, Drop);
  };
  // A strip screen of a channel that goes away is closed (a panel's strip
  // is only unbound); it takes itself out of the channel's list of screens
  // as it goes.
  ModelScreenHooks.CloseChannelForm = [](tChannel*, void* Form) { static_cast<TChannelForm*>(Form)->ChannelFreed(); };
  // A bank's strip screen that the bank list lets go; it takes itself out
  // of its bank and its channel as it goes.
  ModelScreenHooks.CloseStripForm = [](TChannelForm* Form) { delete Form; };
  // Every strip of a channel redraws what changed about it: its multi
  // membership, its cue-list section.
  auto eachForm = [](tChannel* Channel, void (*Proc)(TChannelForm*)) {
    if (!Channel || !Channel->ChannelForms) return;
    for (int32_t i = 0; i < Channel->ChannelForms->Count(); ++i) Proc(static_cast<TChannelForm*>(Channel->ChannelForms->Items(i)));
  };
  ModelScreenHooks.SwitchMulti = [eachForm](tChannel* Channel) { eachForm(Channel, [](TChannelForm* f) { f->SwitchMulti(); }); };
  // The view switch of a strip tells which processing is in use.
  ModelScreenHooks.ShowProcessingActive = [](void* Form, bool SDActive, bool VorneActive) {
    if (auto* strip = dynamic_cast<TInputChannelForm*>(static_cast<TChannelForm*>(Form)))
      strip->ShowProcessingActive(SDActive, VorneActive);
  };
  ModelScreenHooks.RefreshChannelForms = [eachForm](tChannel* Channel) {
    eachForm(Channel, [](TChannelForm* f) { f->Invalidate(); });
  };
  // The backstop came or went: every strip of every channel takes the law
  // in force (the strips of channels without a main fader keep theirs).
  ScreenLayerHooks.SetFaderLaws = [](bool Backstop) {
    if (!TheConsole) return;
    for (int32_t g = 0; g < TheConsole->Count(); ++g)
      if (tGroup* group = TheConsole->Group(g))
        for (int32_t i = 0; i < group->Count(); ++i)
          if (tChannel* ch = group->Channel(i); ch && ch->ChannelForms)
            for (int32_t k = 0; k < ch->ChannelForms->Count(); ++k)
              static_cast<TChannelForm*>(ch->ChannelForms->Items(k))->SetFaderResponse(Backstop);
  };
  // Every screen of every channel: the strips of the bays and panels and
  // the overview's tiles.
  ScreenLayerHooks.SetMeterStandards = [](int Standard) {
    if (!TheConsole) return;
    for (int32_t g = 0; g < TheConsole->Count(); ++g)
      if (tGroup* group = TheConsole->Group(g))
        for (int32_t i = 0; i < group->Count(); ++i)
          if (tChannel* ch = group->Channel(i); ch && ch->ChannelForms)
            for (int32_t k = 0; k < ch->ChannelForms->Count(); ++k)
              static_cast<TChannelForm*>(ch->ChannelForms->Items(k))->SetMeterStandard(Standard);
  };
  // The output strips of auxes, groups and matrix outputs and the solo
  // strips step their delays in whole milliseconds or not.
  ScreenLayerHooks.SwitchDelayWholeMilliseconds = [] {
    if (!TheConsole) return;
    for (int32_t g = 0; g < TheConsole->Count(); ++g)
      if (tGroup* group = TheConsole->Group(g))
        for (int32_t i = 0; i < group->Count(); ++i)
          if (tChannel* ch = group->Channel(i); ch && ch->ChannelForms && WholeMsGroup(ch->ChannelID() >> 8))
            for (int32_t k = 0; k < ch->ChannelForms->Count(); ++k)
              if (auto* out = dynamic_cast<TOutputChannelForm*>(static_cast<TChannelForm*>(ch->ChannelForms->Items(k))))
                out->SwitchDelayWholeMilliseconds();
    if (auto* solos = OpenPanels().Find<ISoloStrips>()) solos->SwitchDelayWholeMilliseconds();
  };
}
