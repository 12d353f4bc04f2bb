/*
 * Carries out the multi commands on the console model and keeps strips and peers in step.
 * RegisterMultiCommands binds each subcommand to a function here, so a command from the list and a
 * direct call take the same path. Each function returns silently when its arguments do not fit,
 * then changes the channel's record or the multis' group, and last hands the change to PassOn. A
 * mode change goes through SelectMultiOnTop, which binds the channel's forms again, and a deletion
 * first runs the commands that take the channel off its strips.
 */
#include "surface/multis/MultiCommands.h"

#include <algorithm>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Group.h"
#include "screens/strips/ChannelForm.h"
#include "surface/assign/SurfaceAssign.h"

namespace {

constexpr uint16_t cmdFaderBanks = 1700, subUnassignFader = 11;
constexpr uint16_t cmdFloatingMeter = 146, subDeleteFloatingMeter = 9;
// Both ends belong to the range: the high byte is group 18 and the low byte runs from 0 to 0xFE,
// which makes 255 IDs.
constexpr uint16_t kFirstMultiID = 0x1200, kLastMultiID = 0x12FE;
// Bounds a mode and, in SelectMultiOnTop, a member index as well, so the indexes 0 to 10 are
// accepted.
constexpr int kMaxMode = 10;
// The top two bits of a channel's floating-meter view: a meter exists.
constexpr uint8_t kFloatingMeterBits = 0xC0;

bool IsMultiID(int32_t ID) { return ID >= kFirstMultiID && ID <= kLastMultiID; }

void PassOn(uint16_t Sub, int32_t Index, int32_t Value, bool Local) {
  if (Local && NetworkLayerHooks.SendCommand) NetworkLayerHooks.SendCommand(kMultiCommand, Sub, Index, Value);
}

// A new multi channel in its group, in ID order, with its modules.
tChannel* AddMultiToGroup(tGroup& Group, uint16_t ID, uint8_t Mode) {
  // Stops at the first channel whose ID is not lower, which relies on the group being sorted:
  // 0x1201 goes to position 1 between 0x1200 and 0x1202.
  int32_t at = 0;
  while (at < Group.Count() && Group.Channel(at)->ID() < ID) ++at;
  tChannel* ch = tChannel::Create(&Group, ID, 0, Mode);
  Group.Insert(at, ch);
  ch->CreateModules();
  return ch;
}

}  // namespace

tChannel* FindMulti(int32_t ID) {
  // The range is tested on the full 32-bit value, since the cast below would turn 0x11200 into
  // 0x1200.
  if (!TheConsole || !IsMultiID(ID)) return nullptr;
  return TheConsole->FindChannelID(uint16_t(ID));
}

void CreateMultiChannel(int32_t ID, int32_t Mode, bool Local) {
  if (!TheConsole || !IsMultiID(ID) || Mode < 0 || Mode > kMaxMode) return;
  if (tChannel* existing = FindMulti(ID)) {
    existing->DataRec.StereoMode = uint8_t(Mode);
  } else if (tGroup* group = tConsole::FindGroup(cgMultis)) {
    AddMultiToGroup(*group, uint16_t(ID), uint8_t(Mode));
    ++ConsoleRec.nMultiGroups;
  } else {
    // The group is made holding the multi asked for, so that a peer's
    // multi exists here afterwards whatever its number.
    tGroup* made = tGroup::Create(TheConsole, cgMultis, 0, "", "");
    if (const tGroup* inputs = tConsole::FindGroup(cgInputs1)) made->OverviewOptions = inputs->OverviewOptions;
    // The group goes behind the last talkback output group, or to the end of the console when
    // there is none.
    int at = TheConsole->Count();
    for (int32_t i = 0; i < TheConsole->Count(); ++i)
      if (TheConsole->Group(i)->ID == cgTalkbackOutputs) at = i + 1;
    TheConsole->Insert(at, made);
    AddMultiToGroup(*made, uint16_t(ID), uint8_t(Mode));
    ++ConsoleRec.nMultiGroups;
  }
  // Also reached when the multi existed already, so that the peers take the new mode.
  PassOn(kMultiCreate, ID, Mode, Local);
}

void SetMultiChannelMode(int32_t ID, int32_t Mode, bool Local) {
  tChannel* multi = FindMulti(ID);
  if (!multi || Mode < 0 || Mode > kMaxMode) return;
  multi->DataRec.StereoMode = uint8_t(Mode);
  // With three members an index of 3 falls back to 0; without members the index becomes 0 as well.
  if (multi->DataRec.OnTopIndex >= multi->GetMultiCount()) multi->DataRec.OnTopIndex = 0;
  // Not passed on by itself, because a peer does the same reset when the mode command reaches it.
  SelectMultiOnTop(ID, multi->DataRec.OnTopIndex, false);
  PassOn(kMultiMode, ID, Mode, Local);
}

void DeleteMultiChannel(int32_t ID, bool Local) {
  tChannel* multi = FindMulti(ID);
  if (!multi || multi->GetMultiCount() != 0) return;
  // Every strip of the layout that shows it gives it up first.
  if (ChannelBanks && CommandList) {
    for (int section = -1; section <= 6; ++section)
      for (int layer = 0; layer < kLayoutLayers; ++layer)
        for (int row = 1; row <= kLayoutSlots; ++row) {
          const tChannelBankRec* bank =
              ChannelBanks->Bank(ConsoleLayout.Section(section).BankSlots[size_t(layer)][size_t(row - 1)]);
          if (!bank) continue;
          // The slot is packed as section byte, layer and row, so section -1, layer 2, row 3 gives
          // 0xFF0203. These commands run with Local false, as a peer that gets the delete command
          // clears its own strips.
          for (int strip = 1; strip <= kBankStrips; ++strip)
            if (bank->ChannelIDs[size_t(strip - 1)] == ID)
              CommandList->Execute(cmdFaderBanks, subUnassignFader,
                                   int32_t(uint32_t(uint8_t(section)) << 16 | uint32_t(layer) << 8 | uint32_t(row)),
                                   strip, false);
        }
    for (int strip = 13; strip <= 14; ++strip)
      if (ConsoleLayout.MasterFaderChannelIDs[size_t(strip - 13)] == ID)
        CommandList->Execute(cmdFaderBanks, subUnassignFader, 0, strip, false);
    if (multi->DataRec.FloatingMeterView & kFloatingMeterBits)
      CommandList->Execute(cmdFloatingMeter, subDeleteFloatingMeter, ID, 0, false);
  }
  if (tGroup* group = tConsole::FindGroup(cgMultis)) {
    // The console must not keep a pointer to the channel that is deleted just below.
    if (TheConsole->GetLastAssignedChannel(cgMultis) == multi) TheConsole->ClearLastAssignedChannel(cgMultis);
    group->Remove(multi);
    delete multi;
    if (ConsoleRec.nMultiGroups > 0) --ConsoleRec.nMultiGroups;
  }
  PassOn(kMultiDelete, ID, 0, Local);
}

void SelectMultiOnTop(int32_t ID, int32_t Member, bool Local) {
  // Takes other channels than multis too, because surround busses choose their leg on top here.
  tChannel* ch = TheConsole && ID > 0 && ID <= 0xFFFF ? TheConsole->FindChannelID(uint16_t(ID)) : nullptr;
  if (!ch || Member < 0 || Member > kMaxMode) return;
  // Each screen lets the channel go, then takes it again showing the new
  // member; only the strip screen that holds its place on a bay takes its
  // fader and strip again. Other screens of the channel (the multi's
  // set-up panel, which knows its opener's place) would take the strip's
  // fader from it.
  std::vector<TChannelForm*> forms;
  // Runs parallel to forms. Both are filled before the first SetChannel, so ChannelForms is not
  // walked while forms leave and rejoin the channel.
  std::vector<bool> placed;
  if (ch->ChannelForms)
    for (int32_t i = 0; i < ch->ChannelForms->Count(); ++i)
      if (auto* f = static_cast<TChannelForm*>(ch->ChannelForms->Items(i))) {
        const tSurfaceAssignRec* r = f->nStrip >= 1 && f->nStrip <= kBankStrips ? SurfaceRecord(f->Screen) : nullptr;
        forms.push_back(f);
        placed.push_back(f->Screen >= 1 && r && r->StripForms[size_t(f->nStrip - 1)] == f);
      }
  for (TChannelForm* f : forms) f->SetChannel(nullptr);
  ch->DataRec.OnTopIndex = uint8_t(Member);
  for (size_t i = 0; i < forms.size(); ++i) {
    TChannelForm* f = forms[i];
    f->SetChannel(ch);
    if (placed[i]) {
      f->AssignChannelFader(f->Screen, f->nStrip);
      f->AssignChannelStrip(f->Screen, f->nStrip);
    }
  }
  // The further legs of a surround buss show the change too.
  const uint8_t type = uint8_t(ch->ID() >> 8);
  // The mode is the number of legs: mode 6 visits BussID + 1 to BussID + 5.
  if ((type == cgAuxOutputs || type == cgGroupOutputs) && ch->StereoMode() > 1)
    for (int leg = 1; leg < ch->StereoMode(); ++leg)
      if (tChannel* l = TheConsole->FindChannelID(uint16_t(ch->DataRec.BussID + leg)); l && l->ChannelForms)
        for (int32_t i = 0; i < l->ChannelForms->Count(); ++i)
          if (auto* f = static_cast<TChannelForm*>(l->ChannelForms->Items(i))) f->SwitchMulti();
  PassOn(kMultiOnTop, ID, Member, Local);
}

void RegisterMultiCommands() {
  // Has to come first, as the items are created through CommandList.
  EnsureCommandList();
  auto item = [](uint16_t Sub, const char* Name, int32_t Max, void (*Run)(int32_t, int32_t, bool)) {
    CommandList->CreateItem(kMultiCommand, Sub, Name, 0,
                            [Run](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool Local) {
                              Run(Index, v.Int, Local);
                            },
                            0, Max);
  };
  item(kMultiOnTop, "Select Multi On Top", 10, SelectMultiOnTop);
  item(kMultiCreate, "Create MultiChannel", 10, CreateMultiChannel);
  item(kMultiMode, "Set MultiChannel Mode", 10, SetMultiChannelMode);
  // A delete has no value, so a lambda without captures, which converts to the plain function
  // pointer, drops it.
  item(kMultiDelete, "Delete MultiChannel", 0, [](int32_t Index, int32_t, bool Local) { DeleteMultiChannel(Index, Local); });
}
