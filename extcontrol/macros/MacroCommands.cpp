/*
 * Turns trigger events into macro replays and carries out the commands that edit the macro list. A
 * surface key or GPI message ends up in FireButton, which picks a macro and runs "Recall Macro"
 * through the command list; that leads to MacroCommand and on to Fire, which replays the steps and
 * updates the trigger state. The handlers change the shared list in ExtControlStore first and tell
 * peers only when Local is set, so a peer's command isn't echoed back. Keys and triggers do
 * nothing until CommandList exists.
 */
#include "extcontrol/macros/MacroCommands.h"

#include <algorithm>
#include <array>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "extcontrol/bridge/ConsoleCommand.h"
#include "extcontrol/model/ExtControlStore.h"

namespace {

constexpr uint16_t kMacroGroup = 510;
// The step that loads a session ends a replay: what follows belongs to
// the session left behind.
constexpr uint16_t kLoadSessionFile = 411;
// Keys of the macro surface.
constexpr uint8_t kFirstSmartKey = 14, kMacrosKey = 136, kFirstBankKey = 137;
// The Macros panel and the smart-key bank, whose commands come with the
// Macros panel.
constexpr uint16_t subMacrosPanel = 0, subSmartKeyBank = 208;

tMacrosList& Macros() { return ExtControlStore.Macros; }

// Kinds that several macros may share.
bool SharedKind(uint8_t Kind) {
  // For a kind not listed here, such as 3 or 4, AssignMacroCommand takes the trigger away from its
  // earlier holder.
  static constexpr std::array<uint8_t, 9> kShared = {1, 2, 9, 10, 20, 40, 60, 80, 128};
  return std::find(kShared.begin(), kShared.end(), Kind) != kShared.end();
}

bool ChannelStartKind(uint8_t Kind) { return Kind == 20 || Kind == 40 || Kind == 60 || Kind == 80; }

// The other member of a toggle pair; the kind itself when it has none.
uint8_t PartnerKind(uint8_t Kind) {
  switch (Kind) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 4;
    case 4: return 3;
    case 9: return 10;
    case 10: return 9;
    default: return Kind;
  }
}

void SendCommand(uint16_t ID, uint16_t SubID, int32_t Index, int32_t Value) {
  if (NetworkLayerHooks.SendCommand) NetworkLayerHooks.SendCommand(ID, SubID, Index, Value);
}

}  // namespace

std::function<void(uint16_t ID, uint16_t SubID, int32_t Index, const std::string& Data)> SendMacroStepToPeers;

// The choice depends on the state Fire left behind: with smart key 23 on, a request for kind 3
// becomes kind 4, so repeated presses alternate between the on and the off macro. Kinds 1 and 2
// are taken as they come.
void tMacrosList::FireButton(uint8_t Kind, uint8_t Number) {
  // A state bit exists for numbers 0 to 63 only: above, the state is off.
  auto bit = [Number](const auto& Set) { return Number < Set.size() && Set.test(Number); };
  uint8_t kind = Kind;
  if (kind == 3 && bit(ButtonStates)) kind = 4;
  else if (kind == 4 && !bit(ButtonStates)) kind = 3;
  else if (kind == 9 && bit(ExtButtonStates)) kind = 10;
  else if (kind == 10 && !bit(ExtButtonStates)) kind = 9;
  int index = FindAssignedMacro(kind, Number);
  // A pair with only one half assigned still fires: if kind 4 was chosen but only kind 3 has a
  // macro, that one runs.
  if (index < 0 && PartnerKind(kind) != kind) index = FindAssignedMacro(PartnerKind(kind), Number);
  if (index >= 0 && CommandList) CommandList->Execute(cmdMacros, subRecallMacro, index, 0, true);
}

void tMacrosList::ButtonPress(uint8_t Key, bool Pressed) {
  if (!Pressed || !CommandList) return;
  if (Key == kMacrosKey) {
    CommandList->Execute(cmdMacros, subMacrosPanel, 0, -1, true);
  } else if (Key >= kFirstSmartKey && Key < kFirstSmartKey + 10) {
    // A set bit at the bank's position means its keys fire nothing here. Otherwise key 17 in bank
    // 2 becomes number 2 * 10 + 17 - 14 = 23.
    if (((ReservedForTransport >> SmartKeyBank) & 1u) == 0)
      FireButton(3, uint8_t(SmartKeyBank * 10 + Key - kFirstSmartKey));
  } else if (Key >= kFirstBankKey && Key <= kFirstBankKey + 4) {
    CommandList->Execute(cmdMacros, subSmartKeyBank, 0, Key - kFirstBankKey, true);
  }
}

void tMacrosList::Fire(int Index, bool FromNetwork) {
  tMacroRec* m = Macro(Index);
  if (!m) return;
  // A recall from the network skips the steps and only updates the trigger state and RecallIndex.
  if (!FromNetwork) {
    // A copy: a step may change the list (even this macro) while it runs.
    std::vector<tMacroCommandRec> steps = m->CommandList.Items;
    for (tMacroCommandRec& step : steps) {
      const bool load = step.CommandGroup() == 201 && step.CommandID() == kLoadSessionFile;
      ExecuteConsoleCommand(step, ccsMacro);
      // Leaves the trigger states and RecallIndex alone too, since Index was a position in the
      // list before the load.
      if (load) return;
    }
    // The steps may have removed or moved macros, so the old pointer can't be trusted and the
    // index is looked up afresh.
    m = Macro(Index);
    if (!m) return;
  }
  const uint8_t n = m->AssignedIndex;
  switch (m->AssignedType) {
    case 1: if (n < 64) GPIStates.set(n); break;
    case 2: if (n < 64) GPIStates.reset(n); break;
    case 3: if (n < 64) ButtonStates.set(n); break;
    case 4: if (n < 64) ButtonStates.reset(n); break;
    case 9:
      // Without a kind 10 macro on this number, the kind 9 macro serves both ways and flips the
      // state at each recall; with one, it only sets the bit and the other macro clears it.
      if (FindAssignedMacro(10, n) >= 0) ExtButtonStates.set(n);
      else ExtButtonStates.flip(n);
      break;
    case 10:
      if (FindAssignedMacro(9, n) >= 0) ExtButtonStates.reset(n);
      break;
    default: break;
  }
  RecallIndex = Index;
}

void MacroCommand(tCommandList*, uint16_t SubID, int32_t Index, const tCommandValue& Value, bool Local) {
  switch (SubID) {
    case subRecallMacro: Macros().Fire(Index, !Local); break;
    case subNewMacro: Macros().CreateItem(Index); break;
    default: return;
  }
  // Sent after the local work, so a recall goes out once its steps have run; handled with Local
  // false, it replays nothing.
  if (Local) SendCommand(cmdMacros, SubID, Index, Value.Int);
}

void RenameMacroCommand(tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool Local) {
  tMacroRec* m = Macros().Macro(Index);
  if (!m) return;
  m->SetName(Value.Text);
  // Sends the name as stored, already cut, so that both sides hold the same text.
  if (Local && NetworkLayerHooks.SendCommandString)
    NetworkLayerHooks.SendCommandString(cmdMacros, subRenameMacro, Index, m->Name());
}

void AssignMacroCommand(tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool Local) {
  tMacrosList& list = Macros();
  tMacroRec* m = list.Macro(Index);
  if (!m) return;
  // Smart key 23 on arrives as 3 * 256 + 23 = 791 and splits into 3 and 23.
  const uint8_t kind = uint8_t(Value.Int >> 8), number = uint8_t(Value.Int);
  if (!SharedKind(kind))
    for (const auto& o : list.Items)
      if (o->AssignedType == kind && o->AssignedIndex == number) o->AssignedType = o->AssignedIndex = 0;
  m->AssignedType = kind;
  // For a channel start, number 255 means that only the kind changes and the old number stays.
  if (!(ChannelStartKind(kind) && number == 255)) m->AssignedIndex = number;
  if (Local) SendCommand(cmdMacros, subAssignMacro, Index, Value.Int);
}

void SetMacroColourCommand(tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool Local) {
  tMacroRec* m = Macros().Macro(Index);
  if (!m) return;
  m->Colour = Value.Int;
  if (Local) SendCommand(cmdMacros, subMacroColour, Index, Value.Int);
}

void EditMacroCommandsCommand(tCommandList*, uint16_t SubID, int32_t Index, const tCommandValue& Value, bool Local) {
  // Index 196610 is 3 * 65536 + 2: macro 3, step position 2.
  tMacroRec* m = Macros().Macro(Index >> 16);
  if (!m || SubID != subInsertMacroCommand) return;
  // A record from a peer or a caller is taken only when its size word
  // fits the bytes that came with it.
  tMacroCommandRec rec;
  const bool withRecord = !Value.Text.empty();
  if (withRecord) {
    rec.Bytes = Value.Text;
    if (rec.Bytes.size() < 2 || rec.Size() < 2 || rec.Size() > rec.Bytes.size()) return;
    // Bytes beyond the stated size are dropped, so the list and the peers get the same record.
    rec.Bytes.resize(rec.Size());
  }
  m->CommandList.CreateItem(Index & 0xFFFF, withRecord ? &rec : nullptr);
  if (!Local) return;
  if (withRecord && SendMacroStepToPeers)
    SendMacroStepToPeers(cmdMacroEditor, SubID, Index, rec.Bytes);
  else if (!withRecord)
    SendCommand(cmdMacroEditor, SubID, Index, 0);
}

void RegisterMacroCommands() {
  EnsureCommandList();
  ExternalLayerHooks.GPIMessage = [](int Bank, const std::string& Message) {
    ReceiveGPIMessage(
        Bank, Message, [](uint8_t Kind, uint8_t Number) { Macros().FireButton(Kind, Number); },
        IniSettings.IgnoreGPIoff);
  };
  CommandList->CreateHiddenItem(cmdMacros, subRecallMacro, "Recall Macro", kMacroGroup, MacroCommand, 0, 0);
  CommandList->CreateHiddenItem(cmdMacros, subNewMacro, "New Macro", kMacroGroup, MacroCommand, 0, 0);
  CommandList->CreateStringItem(cmdMacros, subRenameMacro, "Rename Macro", kMacroGroup, RenameMacroCommand);
  CommandList->CreateItem(cmdMacros, subAssignMacro, "Assign Macro", 0, AssignMacroCommand, 0, 0);
  CommandList->CreateItem(cmdMacros, subMacroColour, "Macro Colour", 0, SetMacroColourCommand, 0, 0);
  CommandList->CreateItem(cmdMacroEditor, subInsertMacroCommand, "Insert Macro command", 0, EditMacroCommandsCommand,
                          0, 0);
}
