/*
 * Carries out the three subcommands of command 2100, which open or close the aux-to-faders panel,
 * set its solo option and clear the faders. InstallAuxToFadersPanel registers a handler for each
 * in CommandList, so whatever executes the command reaches the same functions. They share one
 * pointer to the single open panel, null while none is open, and the menu row's lit state is read
 * from it too. The solo option lives in IniSettings and the aux on the faders in SendsToFaders, so
 * setting and clearing also work with no panel open.
 */
#include "screens/monitoring/AuxToFaders.h"

#include <cmath>

#include "console/ConsoleSettings.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/modules/FaderModule.h"
#include "network/ConsoleNetwork.h"
#include "screens/monitoring/AuxToFadersForm.h"
#include "ui/kit/TouchForms.h"

namespace {

TAuxToFadersForm* TheAuxToFadersPanel = nullptr;

void AuxToFadersShow(TAuxToFadersForm& Panel) {
  Panel.Show();
  Panel.BringToFront();
}

void AuxToFadersClose() {
  // The shared pointer is emptied before FormClose runs, because the close can itself run the
  // clear command, and whatever asks for the open panel meanwhile must find none.
  TAuxToFadersForm* closing = TheAuxToFadersPanel;
  TheAuxToFadersPanel = nullptr;
  if (closing) closing->FormClose();
}

}  // namespace

TAuxToFadersForm* AuxToFadersPanel() { return TheAuxToFadersPanel; }

void AuxToFadersPanelCommand(int32_t Index, int32_t Value, bool ToNetwork) {
  // A negative value is resolved against the panel on this console: -1 becomes 0 with a panel open
  // and 1 without.
  const int32_t v = Value < 0 ? (TheAuxToFadersPanel ? 0 : 1) : Value;
  if (v == 0) {
    AuxToFadersClose();
  } else if (v == 1) {
    if (!TheAuxToFadersPanel && ScreenForms[0]) {
      TheAuxToFadersPanel = new TAuxToFadersForm(ScreenForms[0]);
      TheAuxToFadersPanel->SetVarPointer(&TheAuxToFadersPanel);
      AuxToFadersShow(*TheAuxToFadersPanel);
    }
  } else if (v == 2 && TheAuxToFadersPanel) {
    if (TheAuxToFadersPanel->Visible() && TheAuxToFadersPanel->IsOnTop())
      AuxToFadersClose();
    else
      AuxToFadersShow(*TheAuxToFadersPanel);
  }
  RefreshMenuRequired = true;
  // Value goes out as it came, not v, so a toggle of -1 is still a toggle when a peer gets it.
  if (ToNetwork) NetSendPanelCommand(kAuxToFadersCommand, kAuxToFadersPanelSub, Index, Value, false);
}

void AuxToFadersSoloCommand(int32_t Index, int32_t Value, bool ToNetwork) {
  IniSettings.AuxToFadersIncludesSolo = Value < 0 ? !IniSettings.AuxToFadersIncludesSolo : Value != 0;
  if (TheAuxToFadersPanel) TheAuxToFadersPanel->GetValues();
  if (ToNetwork) NetSendPanelCommand(kAuxToFadersCommand, kAuxToFadersSoloSub, Index, Value, false);
}

void AuxToFadersClearCommand() {
  if (tController* on = SendsToFaders.AuxOutput) on->SetFromSurface(false, 0);
  // Taking the aux off the faders needs neither the solo option nor a console; the solos below
  // need both.
  if (!IniSettings.AuxToFadersIncludesSolo || !TheConsole) return;
  tGroup* auxes = TheConsole->FindGroup(cgAuxOutputs);
  for (int i = 0; auxes && i < int(auxes->Count()); ++i)
    if (tChannel* aux = auxes->Channel(i))
      if (auto* fm = dynamic_cast<tFaderModule*>(aux->FaderModule);
          fm && fm->SoloControl && std::lround(fm->SoloControl->NextValue) != 0)
        fm->SoloControl->SetFromSurface(false, 0);
}

void InstallAuxToFadersPanel() {
  EnsureCommandList();
  CommandList->CreateItem(
      kAuxToFadersCommand, kAuxToFadersPanelSub, "Aux to Faders panel", mgLayout,
      [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
        AuxToFadersPanelCommand(Index, v.Int, ToNetwork);
      },
      0, 1);
  CommandList->CreateItem(
      kAuxToFadersCommand, kAuxToFadersSoloSub, "Aux to Faders activates Solo", mgLayout,
      [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
        AuxToFadersSoloCommand(Index, v.Int, ToNetwork);
      },
      0, 1);
  CommandList->CreateItem(
      kAuxToFadersCommand, kAuxToFadersClearSub, "Aux to Faders clear", mgLayout,
      [](tCommandList*, uint16_t, int32_t, const tCommandValue&, bool) { AuxToFadersClearCommand(); }, 0, 0);
  // The Layout menu's "Aux to Faders" row is lit while the panel is open.
  TMasterForm::RegisterPanelState(kAuxToFadersCommand, [] { return TheAuxToFadersPanel != nullptr; });
}
