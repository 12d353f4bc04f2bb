/*
 * Runs the commands that decide what Live refuses: the console-wide areas, held as bits in
 * OperatorLock.LiveRestrictions, and the modules secured per channel, held in each channel's own
 * record. A command passes the bridge check, changes the bits, brings an open panel up to date and
 * is then passed on to the network if asked. The panel command skips the bridge check, as it
 * changes no restriction. The lock's hook hands the area bits to the rest of the program.
 */
#include "screens/monitoring/console/LiveSecurity.h"

#include <string>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Group.h"
#include "screens/monitoring/console/LiveSecurityForm.h"
#include "screens/monitoring/model/OperatorLock.h"
#include "ui/kit/TouchForms.h"


// Called after every panel command, whether or not it opened or closed anything. It may be left
// empty.
std::function<void()> LiveSecurityPanelChanged;
bool LiveSecurityExtendedDelays = false;

namespace {

void LiveSecTellSecurityPanel() {
  if (LiveSecurityPanelChanged) LiveSecurityPanelChanged();
}

// The command bridge may not change what Live refuses: a remote device (or
// a macro it fired) could otherwise lift a restriction during a show.
bool LiveSecRefusedFromBridge(uint16_t SubID, int32_t Index, int32_t Value) {
  if (CurrentCommandSource() != tCommandSource::Relay) return false;
  LogLine("Live Security " + std::to_string(livesecurity::kGroup) + "/" + std::to_string(SubID) + " refused from the command bridge (index " +
          std::to_string(Index) + ", value " + std::to_string(Value) + ")");
  return true;
}

// Does nothing while the network layer has not set its hook. Setting is true for the commands that
// change a restriction and false for the panel.
void LiveSecPassOn(uint16_t SubID, int32_t Index, int32_t Value, bool Setting) {
  if (NetworkLayerHooks.SendPanelCommand) NetworkLayerHooks.SendPanelCommand(livesecurity::kGroup, SubID, Index, Value, Setting);
}

}  // namespace

bool LiveSecurityPanelOpen() { return LiveSecurityForm != nullptr; }

void ShowLiveSecurityPanel(int32_t Index, int32_t Value, bool ToNetwork) {
  switch (PanelRequest(Value, LiveSecurityForm)) {
    case tPanelRequest::Front: LiveSecurityForm->BringToFront(); break;
    case tPanelRequest::Close:
      if (LiveSecurityForm) LiveSecurityForm->FormClose();
      break;
    case tPanelRequest::Show:
      // The panel needs the first screen as its owner, so without one the request to open is
      // dropped.
      if (!LiveSecurityForm && ScreenForms[0]) {
        LiveSecurityForm = new TLiveSecurityForm(ScreenForms[0]);
        LiveSecurityForm->SetVarPointer(&LiveSecurityForm);
        LiveSecurityForm->Show();
      }
      break;
  }
  RefreshMenuRequired = true;
  LiveSecTellSecurityPanel();
  if (ToNetwork) LiveSecPassOn(livesecurity::kPanel, Index, Value, false);
}

void ChangeLiveRestrictionCommand(uint16_t SubID, int32_t Area, int32_t Value, bool ToNetwork) {
  if (LiveSecRefusedFromBridge(SubID, Area, Value)) return;
  // The range check also protects the shift below, which a negative area would make undefined.
  if (Area < 0 || Area >= livesecurity::kAreaCount) return;
  const uint32_t bit = 1u << Area;
  uint32_t& set = OperatorLock.LiveRestrictions;
  // Below 0 flips the area, 0 frees it and anything else restricts it. For area 3 the bit is 8: a
  // set of 0x18 becomes 0x10 with -1 or 0 and stays 0x18 with 1.
  if (Value < 0)
    set ^= bit;
  else if (Value != 0)
    set |= bit;
  else
    set &= ~bit;
  if (LiveSecurityForm) LiveSecurityForm->GetButtonValues();
  if (ToNetwork) LiveSecPassOn(SubID, Area, Value, true);
}

void SetChannelModuleSecurity(tChannel* Channel, int ModuleID, bool Secure) {
  // A null channel is accepted and ignored, so callers can hand over the result of a lookup
  // directly.
  if (!Channel || ModuleID < 0 || ModuleID >= livesecurity::kSecurableModules) return;
  // The one is widened to 64 bits before the shift; a plain int would be too narrow for the higher
  // module numbers.
  const uint64_t bit = uint64_t(1) << ModuleID;
  uint64_t& set = Channel->DataRec.SecureModules;
  set = Secure ? set | bit : set & ~bit;
}

void ChannelsLiveRestrictionCommand(uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork) {
  if (LiveSecRefusedFromBridge(SubID, Index, Value)) return;
  // Index packs two numbers, the target in the upper 16 bits and the module in the lower.
  // 0x01020005 is target 258, so one channel, and module 5; 0x00030005 is every channel of group 3
  // with module 5. The cast to unsigned keeps a set top bit from being spread by the shift.
  const uint16_t target = uint16_t(uint32_t(Index) >> 16);
  const int module = int(Index & 0xFFFF);
  // Every value other than kFree secures; there is no toggle here as there is for the areas.
  const bool secure = Value != livesecurity::kFree;
  if (target >= 256) {
    if (TheConsole) SetChannelModuleSecurity(TheConsole->FindChannelID(target), module, secure);
  } else if (const tGroup* g = tConsole::FindGroup(uint8_t(target))) {
    for (int32_t i = 0; i < g->Count(); ++i) SetChannelModuleSecurity(g->Channel(i), module, secure);
  }
  // The no-refresh command changes the same bits but leaves an open panel showing its old values.
  if (SubID == livesecurity::kChannels && LiveSecurityForm) LiveSecurityForm->GetValues();
  if (ToNetwork) LiveSecPassOn(SubID, Index, Value, true);
}

void RegisterLiveSecurityCommands() {
  EnsureCommandList();
  CommandList->CreateItem(
      livesecurity::kGroup, livesecurity::kPanel, "Live Security Restrictions", 0,
      [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
        ShowLiveSecurityPanel(Index, v.Int, ToNetwork);
      },
      0, 1);
  CommandList->CreateItem(
      livesecurity::kGroup, livesecurity::kChangeRestriction, "Change Live Restriction", 0,
      [](tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& v, bool ToNetwork) {
        ChangeLiveRestrictionCommand(Sub, Index, v.Int, ToNetwork);
      },
      0, 1);
  // Both commands share one handler, which gets the sub number it was called with and so knows
  // whether to refresh.
  for (const auto& [sub, description] : {std::pair{livesecurity::kChannels, "Channels Live Restriction"},
                                         std::pair{livesecurity::kChannelsNoRefresh, "Channels Live Restriction no-re"}})
    CommandList->CreateItem(
        livesecurity::kGroup, sub, description, 0,
        [](tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& v, bool ToNetwork) {
          ChannelsLiveRestrictionCommand(Sub, Index, v.Int, ToNetwork);
        },
        0, 1);
}

void InstallLiveSecurity() {
  // Reads the set at each call, so it stays right when OperatorLock is reset or changed after
  // this.
  OperatorLockHooks.LiveRestrictions = [] { return OperatorLock.LiveRestrictions; };
  RegisterLiveSecurityCommands();
}
