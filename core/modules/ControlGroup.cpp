/*
 * Runs control groups and multi channels: a move of the group's fader, mute, solo or aux send is
 * passed on to its member faders, and member changes come back as tallies, a common solo or a
 * flashing mute. ProcessOutput picks the handler for the changed controller, and the handler
 * drives the members through GroupMembers, mostly by difference so that their balance is kept.
 * Control groups and multis share the class; IsMulti separates them, and member positions matter
 * only in a multi. ControlGroupTable, JoiningControlGroup and the backstop timer list are shared
 * between groups, so the destructor has to remove the group from them.
 */
#include "core/modules/ControlGroup.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/AudioModules.h"
#include "core/modules/FaderModule.h"
#include "core/modules/ModuleSupport.h"

// Indexed by channel number, filled by the constructor and emptied by the destructor. Multis are
// not in it, and an entry is null while its group does not exist.
std::array<tControlGroup*, kControlGroupCount> ControlGroupTable{};
// The one group in join mode, or kNoJoiningGroup. ProcessJoinLeave keeps it in step with the join
// switches.
uint8_t JoiningControlGroup = kNoJoiningGroup;

namespace {

namespace par {
constexpr uint8_t Solo = 3;
constexpr uint8_t GroupTouch = 18;
constexpr uint8_t MultiModules = 20;
constexpr uint8_t AutoMute = 22;
constexpr uint8_t JoinLeave = 23;
constexpr uint8_t Mode = 25;
constexpr uint8_t FaderPFL = 26;
constexpr uint8_t MemberMutesTally = 28;
constexpr uint8_t AuxSendEnable = 29;
constexpr uint8_t AuxSend = 30;
constexpr uint8_t MembersTally = 31;
constexpr uint8_t Fader = 33;
constexpr uint8_t Mute = 34;
}  // namespace par

// The join switch's value while its group is in join mode.
constexpr float kJoinModeOn = 128;
// The operator-lock class of join mode.
constexpr int kJoinLockClass = 4;
// The aux send readout's start for input members and for others.
constexpr float kInputAuxStart = 0, kOtherAuxStart = -18;

// Group modes: 0 moves the member faders, 1 their VCA trims, 2 holds.
constexpr int kFaderMode = 0;
constexpr int kTrimMode = 1;
constexpr int kHeldMode = 2;
// Members in this automation mode are moved by their automation only.
constexpr uint8_t kAutoPlayMode = 2;
// MGMutes has one bit for each of the first 16 member positions; later positions are not recorded.
constexpr int kRecordedMultiMutes = 16;
constexpr uint16_t kAutoPFLOnFadeDown = 1u << 5;  // MiscOptions

using modules::IntOf;
using modsupport::IsOn;
using modsupport::LocalUpdate;

tChannel* ChannelOf(const tModule* m) { return m ? AsChannel(m->Parent) : nullptr; }

// A member change: marked driven, a surface input now.
void Drive(tController* c, float v) {
  // The mark has to be on the controller before the input, so that whatever handles the change can
  // tell a driven move from one made by hand.
  c->Changes |= chDriven;
  c->SurfaceInput(CurrentAutomationTime(), v);
}

// Fader and aux moves of a group also update the selected cues while the
// snapshots panel says so.
void MarkCueUpdate(tController* c) {
  if (ModelSnapshotHooks.AutoUpdateCues && ModelSnapshotHooks.AutoUpdateCues()) c->Changes |= chUpdateCues;
}

// The aux output whose sends are on the faders, or null.
const tChannel* AuxOnFaders() {
  return SendsToFaders.AuxOutput ? ChannelOf(SendsToFaders.AuxOutput->Parent) : nullptr;
}


}  // namespace

// ---- Member changes ----

void tGroupMembers::ChangeFaderTouch(float v) {
  // Members show a touched group by name colour 3 (1 times 3) and go back to 0 on release. Empty
  // multi positions are null, which is why the member loops test for it.
  for (tFaderModule* f : Items) {
    if (!f || !f->GroupTouchControl) continue;
    Drive(f->GroupTouchControl, v);
    if (tChannel* ch = ChannelOf(f)) ch->SetNameColour(uint8_t(std::lround(v) * 3));
  }
}

// A member's VCA mute acts as the OR of the mutes of its groups. Members being touched are left
// alone.
void tGroupMembers::ChangeVCAMuteValue(float v) {
  for (tFaderModule* f : Items) {
    tController* c = f ? f->VCAMuteControl : nullptr;
    if (!c || c->Touched()) continue;
    float target = v;
    // Unmuting leaves a member muted that another muted group also holds.
    if (target == 0 && std::lround(c->NextValue) != 0)
      if (const tChannel* ch = ChannelOf(f))
        for (int g = 0; g < kControlGroupCount; ++g) {
          const tControlGroup* other = ControlGroupTable[size_t(g)];
          // Bit g of ControlGroups means membership of group g. A member of groups 0 and 2 (value
          // 5) stays muted when group 0 opens while group 2 is muted.
          if (!other || other == Parent || !(ch->DataRec.ControlGroups >> g & 1)) continue;
          if (IsOn(other->MuteControl)) target = 1;
        }
    if (std::lround(c->NextValue) == std::lround(target)) continue;
    Drive(c, target);
  }
}

// Goes by position, not just by member, because the position selects the bit in MGMutes.
void tGroupMembers::ChangeMGMuteValue(float v) {
  for (int32_t i = 0; i < Count(); ++i) {
    tFaderModule* f = Items[size_t(i)];
    tController* c = f ? f->ChannelMuteControl : nullptr;
    if (!c || c->Touched() || std::lround(c->NextValue) == std::lround(v)) continue;
    // A recorded mute survives the multi's unmute: with MGMutes at 5, positions 0 and 2 stay muted
    // and the others open.
    if (v == 0 && i < kRecordedMultiMutes && (MGMutes >> i & 1)) continue;
    Drive(c, v);
  }
}

void tGroupMembers::ChangeSoloValue(float v) {
  if (v != 0) {
    // A single-solo buss that a member solos on is cleared first.
    bool used[2] = {false, false};
    // Choice 0 is the first solo buss, 1 the second and 2 both; a member without a choice counts
    // as 0. Clearing needs a pass of its own before the members are driven, or it would take away
    // solos just set.
    for (tFaderModule* f : Items) {
      if (!f) continue;
      const long choice = f->SoloChoiceControl ? std::lround(f->SoloChoiceControl->OutputValue) : 0;
      if (choice == 0 || choice == 2) used[0] = true;
      if (choice == 1 || choice == 2) used[1] = true;
    }
    for (int b = 0; b < 2; ++b)
      if (used[b] && SoloModules[size_t(b)] && IsOn(SoloModules[size_t(b)]->SoloSingleControl))
        SoloModules[size_t(b)]->ClearSolos();
  }
  for (tFaderModule* f : Items)
    if (f && f->SoloControl && !f->SoloControl->Touched()) Drive(f->SoloControl, v);
}

// The move is relative, so members at -10 and -5 moved by 2 go to -8 and -3. Touched members and
// those played by automation do not follow and keep their level.
void tGroupMembers::ChangeFaderdB(float dBrel) {
  if (dBrel == 0) return;
  for (tFaderModule* f : Items) {
    tController* c = f ? f->FaderControl : nullptr;
    if (!c || c->Touched() || c->AutoMode == kAutoPlayMode) continue;
    MarkCueUpdate(c);
    Drive(c, c->NextValue + dBrel);
  }
}

void tGroupMembers::ChangeAuxdB(float dBrel) {
  const tChannel* aux = AuxOnFaders();
  if (!aux || dBrel == 0) return;
  // The low byte of the aux channel's ID is also the band of its send in each input channel.
  const uint8_t auxNumber = uint8_t(aux->ID() & 0xFF);
  const bool klang = TheConsole && TheConsole->IsKlangEnabled() && !TheConsole->IsKlangBypassed();
  for (tFaderModule* f : Items) {
    const tChannel* ch = ChannelOf(f);
    if (!ch || !IsInputGroup(ChannelTypeOf(ch->ID()))) continue;
    auto* send = dynamic_cast<tAuxSendModule*>(ch->FindModule(mtAuxSend, auxNumber));
    if (!send) continue;
    // A send in KLANG mode has its own gain controller, which is moved instead while KLANG is
    // enabled and not bypassed.
    tController* c = klang && IsOn(send->KlangModeControl) ? send->KlangGainControl : send->GainControl;
    if (!c || c->Touched()) continue;
    MarkCueUpdate(c);
    Drive(c, c->NextValue + dBrel);
  }
}

// Unlike the fader move, this skips no touched or automated member. ProcessMode later takes the
// whole group level off the trims again, which balances only if each of them received it.
void tGroupMembers::ChangeTrimdB(float dBrel) {
  if (dBrel == 0) return;
  for (tFaderModule* f : Items)
    if (f && f->VCAControl) Drive(f->VCAControl, f->VCAControl->NextValue + dBrel);
}

// ---- The group module ----

tControlGroup::tControlGroup(tConsoleList* aParent, const tControlID& anID) : tModule(aParent, anID) {
  if (ID.ChannelType == cgControlGroups && ID.Channel < kControlGroupCount) ControlGroupTable[ID.Channel] = this;
}

tControlGroup::~tControlGroup() {
  // Compares with this rather than using the channel number, so an entry that now belongs to
  // another group stays.
  for (auto& g : ControlGroupTable)
    if (g == this) g = nullptr;
  // A multi can have the same channel number as the joining group, so it must not end that group's
  // join mode.
  if (!IsMulti() && JoiningControlGroup == ID.Channel) {
    JoiningControlGroup = kNoJoiningGroup;
    if (ModelSurfaceHooks.SwitchJoinMode) ModelSurfaceHooks.SwitchJoinMode(false);
  }
  // The timer list holds plain pointers; one left behind would be used after the group is gone.
  auto& timers = TimedBackStopFaders();
  timers.erase(std::remove(timers.begin(), timers.end(), static_cast<tModule*>(this)), timers.end());
}

void tControlGroup::CreateControllers() {
  // The base call comes first because the lookups below search the controllers it creates. A
  // controller that is not found stays null, hence the tests before use.
  tModule::CreateControllers();
  FaderControl = FindController(0, par::Fader);
  MuteControl = FindController(0, par::Mute);
  SoloControl = FindController(0, par::Solo);
  AuxSendControl = FindController(0, par::AuxSend);
  AuxSendEnableControl = FindController(0, par::AuxSendEnable);
  StatusControl = FindController(0, ci::Status);
  JoinControl = FindController(0, par::JoinLeave);
  AutoMuteControl = FindController(0, par::AutoMute);
  // Despite its name this controller holds the group mode, 0 to 2, read by ProcessFader and
  // ProcessMode.
  PostFaderControl = FindController(0, par::Mode);
  AutoPFLControl = FindController(0, par::FaderPFL);
  GroupTouchControl = FindController(0, par::GroupTouch);
  MembersTallyControl = FindController(0, par::MembersTally);
  MemberMutesTallyControl = FindController(0, par::MemberMutesTally);
  ChannelSetsControl[0] = FindController(0, ci::Sets);
  ChannelSetsControl[1] = FindController(1, ci::Sets);
}

bool tControlGroup::IsMulti() const { return ID.ChannelType == cgMultis; }

// Does nothing unless the group fader is held, so membership changes at rest leave the members'
// touch state alone.
void tControlGroup::MembersTouched(bool IsTouched) {
  if (FaderControl && FaderControl->Touched()) GroupMembers.ChangeFaderTouch(IsTouched ? 1.0f : 0.0f);
}

// The new member goes in before the checks, so that the common solo, the tallies and the touch
// include it.
void tControlGroup::Join(tFaderModule* FaderModule) {
  if (!FaderModule) return;
  GroupMembers.Items.push_back(FaderModule);
  CheckSolos();
  TallyMembers();
  MembersTouched(true);
}

void tControlGroup::JoinAt(tFaderModule* Item, int32_t anIndex) {
  if (anIndex < 0) return;
  auto& items = GroupMembers.Items;
  // Positions up to the index are filled with null: index 4 in a list of two gives five entries,
  // with 2 and 3 empty.
  if (size_t(anIndex) >= items.size()) items.resize(size_t(anIndex) + 1, nullptr);
  items[size_t(anIndex)] = Item;
  CheckSolos();
  TallyMembers();
  MembersTouched(true);
}

void tControlGroup::Leave(tFaderModule* FaderModule) {
  // Touch is released while the leaving fader is still listed, or it would stay marked as touched.
  // The remaining members get theirs back at the end.
  MembersTouched(false);
  auto& items = GroupMembers.Items;
  // A multi leaves a null gap so that the other members keep their positions; a control group
  // closes up.
  if (IsMulti())
    std::replace(items.begin(), items.end(), FaderModule, static_cast<tFaderModule*>(nullptr));
  else
    items.erase(std::remove(items.begin(), items.end(), FaderModule), items.end());
  CheckSolos();
  TallyMembers();
  MembersTouched(true);
}

void tControlGroup::ClearMembers() {
  auto& items = GroupMembers.Items;
  if (IsMulti()) {
    // Works on a copy because JoinMultiChannel calls Leave, which changes the list during the
    // loop.
    for (tFaderModule* f : std::vector<tFaderModule*>(items))
      if (tChannel* ch = ChannelOf(f)) ch->JoinMultiChannel(0, -1);
    items.clear();
  } else {
    // Each assignment controller carries 24 groups: channel 30 is bit 6 of band 1.
    const int band = ID.Channel / 24, bit = ID.Channel % 24;
    while (!items.empty()) {
      tFaderModule* f = items.front();
      tController* c = f ? f->ControlGroupsControl[band] : nullptr;
      // The size shows whether clearing the bit already removed the member. Without the direct
      // Leave as a fallback, the same front entry would keep the loop running.
      const size_t before = items.size();
      if (c) c->SetFromSurfaceNow(false, modsupport::RouteValue(modsupport::RouteOf(c->OutputValue) & ~(1 << bit)));
      // A member whose assignment did not let it go leaves here.
      if (!items.empty() && items.size() == before && items.front() == f) Leave(f);
    }
  }
  TallyMembers();
  CheckSolos();
}

// Empty positions and buss legs are not counted, so the result can be smaller than the list.
int32_t tControlGroup::VisibleMemberCount() const {
  int32_t n = 0;
  for (tFaderModule* f : GroupMembers.Items)
    if (const tChannel* ch = ChannelOf(f); ch && ChannelTypeOf(ch->ID()) != cgBussLegs) ++n;
  return n;
}

void tControlGroup::TallyMembers() {
  if (StatusControl) StatusControl->StoreTallyOutput(true);
  // The value is only a change counter: adding one makes the controller change, which signals a
  // new member list. It is capped at 65535.
  if (MembersTallyControl) LocalUpdate(MembersTallyControl, std::clamp(MembersTallyControl->NextValue + 1, 0.0f, 65535.0f));
  if (IsMulti()) TallyMemberMutes();
}

void tControlGroup::TallyMemberMutes() {
  if (MemberMutesTallyControl)
    LocalUpdate(MemberMutesTallyControl, std::clamp(MemberMutesTallyControl->NextValue + 1, 0.0f, 65535.0f));
}

// The group solo shows what all members share: their value if it is the same, otherwise 0. An
// empty group also gives 0. It is set here without driving the members.
void tControlGroup::CheckSolos() {
  if (!SoloControl) return;
  float common = 0;
  bool first = true;
  for (tFaderModule* f : GroupMembers.Items) {
    if (!f || !f->SoloControl) continue;
    const float v = f->SoloControl->OutputValue;
    if (first) {
      common = v;
      first = false;
    } else if (v != common) {
      common = 0;
      break;
    }
  }
  if (SoloControl->OutputValue == common) return;
  if (SoloControl->Changes & chValue)
    SoloControl->SetOutputValue(true, false, common);
  else
    LocalUpdate(SoloControl, common);
}

void tControlGroup::CheckMGMutes(tFaderModule* FaderModule) {
  const auto& items = GroupMembers.Items;
  const auto it = std::find(items.begin(), items.end(), FaderModule);
  const auto pos = it - items.begin();
  if (it != items.end() && pos < kRecordedMultiMutes) {
    // Position 3 uses bit 8. The bit follows the member's channel mute and is what
    // ChangeMGMuteValue consults on an unmute.
    const uint16_t bit = uint16_t(1u << pos);
    if (IsOn(FaderModule->ChannelMuteControl))
      GroupMembers.MGMutes |= bit;
    else
      GroupMembers.MGMutes &= uint16_t(~bit);
  }
  if (MuteControl && MuteControl->NextValue != 0)
    CheckFlashingMute();
  else
    TallyMemberMutes();
}

// The group mute flashes while at least one member is still open. Call it with the mute on;
// ProcessMute stops the flashing when it goes off.
void tControlGroup::CheckFlashingMute() {
  if (!MuteControl) return;
  bool unmuted = false;
  for (tFaderModule* f : GroupMembers.Items) {
    if (!f) continue;
    auto next = [](const tController* c) { return c ? c->NextValue : 0.0f; };
    // A multi member counts as open only when its channel, hard and VCA mutes are all 0; a group
    // member is judged by its VCA mute alone.
    if (IsMulti())
      unmuted |= next(f->ChannelMuteControl) + next(f->HardMuteControl) + next(f->VCAMuteControl) == 0;
    else
      unmuted |= next(f->VCAMuteControl) == 0;
  }
  MuteControl->SetFlashing(unmuted);
  if (IsMulti()) TallyMemberMutes();
}

// Carries a multi's move on to the gang of its first member. Gang members that belong to a multi
// are left out, so the multi's own members, already moved by ChangeFaderdB, do not move twice.
void tControlGroup::GangMultiFader(float dBrel) {
  tFaderModule* first = GroupMembers.Member(0);
  if (!first || !first->GangedModules) return;
  for (tModule* m : first->GangedModules->Modules) {
    auto* f = dynamic_cast<tFaderModule*>(m);
    const tChannel* ch = ChannelOf(f);
    if (!f || f == first || !ch || ch->DataRec.MultiChannelID != 0 || !f->FaderControl) continue;
    if (f->FaderControl->AutoMode == kAutoPlayMode || f->FaderControl->Touched()) continue;
    f->FaderControl->Changes |= chGangCopy;
    f->FaderControl->SurfaceInput(CurrentAutomationTime(), f->FaderControl->NextValue + dBrel);
  }
}

// Gang partners outside a multi take the multi's mute value itself, not a difference, so those
// that already have it are skipped.
void tControlGroup::GangMultiMute() {
  tFaderModule* first = GroupMembers.Member(0);
  if (!first || !first->GangedModules || !MuteControl) return;
  for (tModule* m : first->GangedModules->Modules) {
    auto* f = dynamic_cast<tFaderModule*>(m);
    const tChannel* ch = ChannelOf(f);
    if (!f || f == first || !ch || ch->DataRec.MultiChannelID != 0) continue;
    tController* c = f->ChannelMuteControl;
    if (!c || c->Touched() || c->AutoMode == kAutoPlayMode || c->OutputValue == MuteControl->OutputValue) continue;
    c->Changes |= chGangCopy;
    c->SurfaceInput(CurrentAutomationTime(), MuteControl->OutputValue);
  }
}

void tControlGroup::ControllerTouch(tController* Control, bool IsTouched) {
  if (Control == FaderControl) {
    // The touched state is set before anything else, since MembersTouched and the backstop checks
    // read it.
    if (IsTouched)
      Control->States |= stTouched;
    else
      Control->States &= uint8_t(~stTouched);
    if (GroupTouchControl) {
      // Without members there is nothing to hold, so the group touch reads 0 even while the fader
      // is touched.
      if (GroupMembers.Items.empty()) {
        LocalUpdate(GroupTouchControl, 0);
      } else {
        LocalUpdate(GroupTouchControl, IsTouched ? 1.0f : 0.0f);
        GroupMembers.ChangeFaderTouch(IsTouched ? 1.0f : 0.0f);
        if (tChannel* ch = ChannelOf(this)) ch->SetNameColour(IsTouched ? 4 : 0);
      }
    }
  }
  tModule::ControllerTouch(Control, IsTouched);
}

void tControlGroup::ProcessOutput(tController* Control) {
  switch (Control->ID.Parameter) {
    case par::Fader: ProcessFader(Control); return;
    case par::Mode: ProcessMode(Control); return;
    case par::Mute: ProcessMute(Control); return;
    case par::Solo: ProcessSolo(Control); return;
    case par::FaderPFL:
      // Must be set before the check below, because CheckAutoPFL returns at once while it is
      // false.
      AutoPFLActive = IsOn(Control);
      if (AutoPFLActive && MuteControl) {
        const int offset = ActiveBackstopOffset();
        // The old position is given as 0, so a mute that is already on counts as a move from 0 to
        // 1 and is judged as soon as auto PFL is switched on.
        CheckAutoPFL(par::Mute, 0, uint8_t(IntOf(MuteControl) != 0), uint8_t(offset + FaderStartSettings.FaderStartDown),
                     uint8_t(offset + FaderStartSettings.FaderStartUp));
      }
      return;
    case par::JoinLeave: ProcessJoinLeave(Control); return;
    case par::AuxSendEnable:
      if (AuxOnFaders() && AuxSendControl) AuxSendControl->DirectInput(CurrentAutomationTime(), 0);
      return;
    case par::AuxSend: ProcessAuxSend(Control); return;
    case ci::Sets: ProcessSets(); return;
    case par::MultiModules:
      // The set of module types is the value's bit pattern, never a
      // converted number.
      if (tChannel* ch = ChannelOf(this)) ch->DataRec.MultiModulesOnTop = std::bit_cast<uint32_t>(Control->OutputValue);
      return;
    case ci::FullSafe:
      if (tChannel* ch = ChannelOf(this)) {
        // Only bit 0, the whole-channel safe, is used: a group is safe entirely or not at all.
        ch->DataRec.SnapshotSafe = IsOn(Control) ? 1 : 0;
        ch->SetNameColour(0);
        if (StatusControl) StatusControl->StoreTallyOutput(true);
      }
      return;
    default: return;
  }
}

void tControlGroup::ProcessFader(tController* Control) {
  const int mode = IntOf(PostFaderControl);
  if (!IsMulti() && mode == kHeldMode) {
    // Held mode puts the old value back, so the group fader stays where ProcessMode left it and no
    // member moves.
    Control->OutputValue = Control->PrevOutputValue;
    return;
  }
  // A local change only corrects the group's own readout and must not reach the members.
  if (Control->Changes & chLocalOnly) return;
  // Members get the difference: a group fader going from -10 to -4 moves them by 6.
  const float dBrel = Control->OutputValue - Control->PrevOutputValue;
  // A recall still moves the trims in trim mode, but member faders are not moved by a recalled
  // group fader.
  if (!IsMulti() && mode != kFaderMode)
    GroupMembers.ChangeTrimdB(dBrel);
  else if (!(Control->Changes & chRecall))
    GroupMembers.ChangeFaderdB(dBrel);
  if (IsMulti() && !(Control->Changes & chNotGanged)) {
    tFaderModule* first = GroupMembers.Member(0);
    if (first && first->GangedModules) GangMultiFader(dBrel);
  }
}

// Hands the group's level from one way of carrying it to the other, so that the members' overall
// level stays. From mode 0 to 1 at -6, the faders go up by 6 and the trims down by 6. On a recall
// the fader half of this is left out.
void tControlGroup::ProcessMode(tController* Control) {
  if (IsMulti() || !FaderControl) return;
  const bool recalled = Control->Changes & chRecall;
  // Read before the switches, because entering held mode sets the fader to 0.
  float level = FaderControl->OutputValue;
  const int before = int(std::lround(Control->PrevOutputValue)), after = IntOf(Control);
  if (before == after) return;
  switch (before) {
    case kFaderMode:
      if (!recalled) GroupMembers.ChangeFaderdB(-level);
      break;
    case kTrimMode: GroupMembers.ChangeTrimdB(-level); break;
    // Leaving held mode takes nothing off, as the group fader was held at 0 and the members carry
    // nothing of it.
    default: break;
  }
  switch (after) {
    case kFaderMode:
      if (!recalled) GroupMembers.ChangeFaderdB(level);
      break;
    case kTrimMode: GroupMembers.ChangeTrimdB(level); break;
    case kHeldMode:
      // The mark is on only around this update, which returns the fader to 0 after its level has
      // been taken off the members.
      FaderControl->Changes |= chLocalOnly;
      LocalUpdate(FaderControl, 0);
      FaderControl->Changes &= uint16_t(~chLocalOnly);
      break;
    default: break;
  }
}

void tControlGroup::ProcessMute(tController* Control) {
  if (!GroupMembers.Items.empty()) {
    // Control groups drive their members' VCA mutes even on a recall; a multi leaves its members'
    // channel mutes alone then.
    if (!IsMulti()) {
      GroupMembers.ChangeVCAMuteValue(float(IntOf(Control)));
    } else if (!(Control->Changes & chRecall)) {
      GroupMembers.ChangeMGMuteValue(Control->OutputValue);
      tFaderModule* first = GroupMembers.Member(0);
      if (first && first->GangedModules && !(Control->Changes & chNotGanged)) GangMultiMute();
    }
  }
  // Comes after the members were driven, so the flashing is judged by their new mutes.
  if (IsOn(Control)) {
    CheckFlashingMute();
  } else {
    Control->SetFlashing(false);
    if (IsMulti()) TallyMemberMutes();
  }
}

void tControlGroup::ProcessJoinLeave(tController* Control) {
  if (IsMulti()) return;
  // Pressing the switch of the group already in join mode ends it. A press refused by the operator
  // lock takes the same path, which only clears this switch and leaves another group's join mode
  // running.
  const bool starting = JoiningControlGroup != ID.Channel &&
                        (!ModelConsoleHooks.CheckLiveSecurity || ModelConsoleHooks.CheckLiveSecurity(kJoinLockClass, 0));
  if (starting) {
    LocalUpdate(Control, kJoinModeOn);
    // The former group's switch is cleared before JoiningControlGroup is overwritten, as that is
    // the only record of which group it was.
    if (JoiningControlGroup < kControlGroupCount)
      if (tControlGroup* other = ControlGroupTable[JoiningControlGroup]; other && other != this && other->JoinControl)
        LocalUpdate(other->JoinControl, 0);
    JoiningControlGroup = ID.Channel;
    if (ModelSurfaceHooks.SwitchJoinMode) ModelSurfaceHooks.SwitchJoinMode(true);
    return;
  }
  LocalUpdate(Control, 0);
  if (JoiningControlGroup == ID.Channel) {
    JoiningControlGroup = kNoJoiningGroup;
    if (ModelSurfaceHooks.SwitchJoinMode) ModelSurfaceHooks.SwitchJoinMode(false);
  }
}

// Puts the readout at its start value: 0 if at least one member is an input, -18 otherwise, also
// for an empty group.
void tControlGroup::SwitchAuxSend() {
  if (!AuxSendControl) return;
  bool input = false;
  for (tFaderModule* f : GroupMembers.Items)
    if (const tChannel* ch = ChannelOf(f)) input = input || IsInputGroup(ChannelTypeOf(ch->ID()));
  const float start = input ? kInputAuxStart : kOtherAuxStart;
  LocalUpdate(AuxSendControl, start);
  // ProcessAuxSend sends on the difference from the previous value, so that must match the start:
  // from 0, a move to 3 then gives the sends 3 and no jump.
  AuxSendControl->PrevOutputValue = start;
}

void tControlGroup::ProcessAuxSend(tController* Control) {
  // With no aux on the faders the move has no target, so the readout goes back to its start.
  if (!AuxOnFaders() || (Control->Changes & chLocalOnly))
    SwitchAuxSend();
  else
    GroupMembers.ChangeAuxdB(Control->OutputValue - Control->PrevOutputValue);
}

void tControlGroup::ProcessSets() {
  tChannel* ch = ChannelOf(this);
  if (!ch || !ChannelSetsControl[0] || !ChannelSetsControl[1]) return;
  tCGSet48 sets{};
  PackCGBits(sets, uint32_t(modsupport::RouteOf(ChannelSetsControl[0]->OutputValue)),
             uint32_t(modsupport::RouteOf(ChannelSetsControl[1]->OutputValue)));
  // The first four bytes of the packed set go into the record, lowest first: 1, 2, 0, 0 becomes
  // 513.
  ch->DataRec.ChannelSets = uint32_t(sets[0]) | uint32_t(sets[1]) << 8 | uint32_t(sets[2]) << 16 | uint32_t(sets[3]) << 24;
}

void tControlGroup::ProcessSolo(tController* Control) {
  if (GroupMembers.Items.empty()) {
    // A group without members cannot hold a solo, so the switch falls back to off.
    if (Control->OutputValue != 0) LocalUpdate(Control, 0);
  } else {
    GroupMembers.ChangeSoloValue(float(IntOf(Control)));
  }
  // A solo worked by hand overrides auto PFL: switching it on leaves auto PFL active only if the
  // fade-down option is clear, and switching it off returns to the auto PFL switch.
  if (Control->Touched() && AutoPFLControl)
    AutoPFLActive = IsOn(Control) ? !(ConsoleRec.MiscOptions & kAutoPFLOnFadeDown) : IsOn(AutoPFLControl);
}

// ---- Fader starts, auto PFL and the backstop ----

namespace {
constexpr int32_t kBackstopTicks = 3;

void LeaveTimers(tModule* m) {
  auto& list = TimedBackStopFaders();
  list.erase(std::remove(list.begin(), list.end(), m), list.end());
}
}  // namespace

// Fader and mute crossings both run macros; the PFL checks follow the fader only. The backstop
// applies to multis, and a fader driven by something else does not trigger it.
void tControlGroup::CheckFaderStarts(uint8_t ParameterID, uint8_t OldPos, uint8_t NewPos, uint8_t LoThresh,
                                     uint8_t HiThresh) {
  if (ParameterID != par::Fader && ParameterID != par::Mute) return;
  CheckMacros(ParameterID, OldPos, NewPos, LoThresh, HiThresh);
  if (ParameterID != par::Fader) return;
  if (IsOn(AutoPFLControl)) CheckAutoPFL(ParameterID, OldPos, NewPos, LoThresh, HiThresh);
  if (IsMulti() && FaderControl && !(FaderControl->Changes & chDriven) && ActiveBackstopOffset() != 0)
    CheckBackstopPFL(OldPos, NewPos);
}

void tControlGroup::CheckMacros(uint8_t ParameterID, uint8_t OldPos, uint8_t NewPos, uint8_t LoThresh,
                                uint8_t HiThresh) {
  RunChannelMacros(ChannelOf(this), ParameterID, OldPos, NewPos, LoThresh, HiThresh, MuteControl);
}

void tControlGroup::CheckAutoPFL(uint8_t ParameterID, uint8_t OldPos, uint8_t NewPos, uint8_t LoThresh,
                                 uint8_t HiThresh) {
  if (!AutoPFLActive) return;
  AutoPFLCrossing(SoloControl, FaderControl, ParameterID, OldPos, NewPos, LoThresh, HiThresh);
}

void tControlGroup::CheckBackstopPFL(uint8_t OldPos, uint8_t NewPos) {
  const int T = FaderStartSettings.BackstopTrigger;
  const int32_t now = CurrentAutomationTime();
  // The two thresholds lie one step either side of the trigger. With a trigger of 10, the way up
  // counts on reaching 11 and the way down on reaching 9, so resting at 10 does not switch back
  // and forth.
  if (OldPos < T + 1 && T + 1 <= NewPos) {
    const bool keepPFL = (ConsoleRec.MiscOptions & kAutoPFLOnFadeDown) && IsOn(AutoPFLControl);
    // Only a solo that the backstop timer itself switched on is taken off again, never one pressed
    // by hand.
    if (BackstopSoloed && !keepPFL && SoloControl) SoloControl->NonSurfaceInputToAll(now, 0);
    // Also cancels a wait still running, so a short dip to the backstop does not solo.
    LeaveTimers(this);
    BackstopSoloed = false;
    return;
  }
  if (OldPos > T - 1 && T - 1 >= NewPos && FaderControl && FaderControl->Touched() && SoloControl &&
      SoloControl->NextValue == 0) {
    auto& list = TimedBackStopFaders();
    // The group is listed once at most, but a new crossing starts its count again.
    if (std::find(list.begin(), list.end(), static_cast<tModule*>(this)) == list.end()) list.push_back(this);
    BackstopTimerCount = kBackstopTicks;
  }
}

void tControlGroup::BackstopFaderTimer() {
  // The count starts at 3, so the third call gets past this line. The group then leaves the list,
  // making it a single shot.
  if (--BackstopTimerCount > 0) return;
  LeaveTimers(this);
  if (!FaderControl || !SoloControl) return;
  // The trigger is a raw fader position: the fader's place in its curve is
  // compared with it, as the crossing tests do, not its level in dB.
  const int position = FaderControl->ResponseLUTIndex(FaderControl->NextValue);
  // The solo needs the fader still to be held at or below the trigger after the wait; letting go
  // or moving up drops it.
  if (position > FaderStartSettings.BackstopTrigger || !FaderControl->Touched()) return;
  SoloControl->NonSurfaceInputToAll(CurrentAutomationTime(), 1);
  // Remembers that this solo came from the backstop, which lets CheckBackstopPFL remove it when
  // the fader goes up.
  BackstopSoloed = true;
}
