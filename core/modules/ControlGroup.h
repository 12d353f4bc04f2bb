// Control groups (VCA-style groups) and multis: channels whose single module
// holds the group's own fader, mute and solo and turns their changes into
// changes of the member channels' fader modules. The group sends nothing to
// the engine itself.
//
// GUI thread only, inside controller processing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/model/Module.h"

class tFaderModule;
class tController;

// The fader modules of the members, in joining order; a multi keeps its
// members at their positions, so entries may be empty.
class tGroupMembers {
public:
  explicit tGroupMembers(tModule* aParent) : Parent(aParent) {}

  int32_t Count() const { return int32_t(Items.size()); }
  tFaderModule* Member(int32_t Index) const { return Index >= 0 && Index < Count() ? Items[size_t(Index)] : nullptr; }

  // Member changes: every member controller changed is marked driven and
  // changed as a surface input now; touched members are left alone (the
  // trim apart).
  void ChangeFaderTouch(float v);
  void ChangeVCAMuteValue(float v);
  void ChangeMGMuteValue(float v);
  void ChangeSoloValue(float v);
  void ChangeFaderdB(float dBrel);
  void ChangeTrimdB(float dBrel);
  // The members' sends of the aux whose sends are on the faders (inputs
  // only; nothing while no aux is on the faders).
  void ChangeAuxdB(float dBrel);

  tModule* Parent;
  // Multi members 0 to 15 whose own channel mute is on.
  uint16_t MGMutes = 0;
  std::vector<tFaderModule*> Items;
};

class tControlGroup : public tModule {
public:
  tControlGroup(tConsoleList* aParent, const tControlID& anID);
  ~tControlGroup() override;

  void CreateControllers() override;
  void ControllerTouch(tController* Control, bool IsTouched) override;
  void ProcessOutput(tController* Control) override;

  bool IsMulti() const;
  void Join(tFaderModule* FaderModule);
  void JoinAt(tFaderModule* Item, int32_t anIndex);
  void Leave(tFaderModule* FaderModule);
  void ClearMembers();
  int32_t VisibleMemberCount() const;
  void TallyMembers();
  void TallyMemberMutes();
  void CheckSolos();
  void CheckMGMutes(tFaderModule* FaderModule);
  // The group's aux send readout starts again at 0 dB for input members,
  // else -18 dB.
  void SwitchAuxSend();
  void CheckFlashingMute();
  void GangMultiFader(float dBrel);
  void GangMultiMute();
  // Fader starts of the group's strip: positions are raw fader positions
  // 0 to 255; the thresholds include the active backstop offset.
  void CheckFaderStarts(uint8_t ParameterID, uint8_t OldPos, uint8_t NewPos, uint8_t LoThresh, uint8_t HiThresh);
  void CheckMacros(uint8_t ParameterID, uint8_t OldPos, uint8_t NewPos, uint8_t LoThresh, uint8_t HiThresh);
  void CheckAutoPFL(uint8_t ParameterID, uint8_t OldPos, uint8_t NewPos, uint8_t LoThresh, uint8_t HiThresh);
  void CheckBackstopPFL(uint8_t OldPos, uint8_t NewPos);
  virtual void BackstopFaderTimer();

  tGroupMembers GroupMembers{this};
  tController* FaderControl = nullptr;
  tController* MuteControl = nullptr;
  tController* SoloControl = nullptr;
  tController* AuxSendControl = nullptr;
  tController* AuxSendEnableControl = nullptr;
  tController* StatusControl = nullptr;
  tController* JoinControl = nullptr;
  tController* AutoMuteControl = nullptr;
  tController* PostFaderControl = nullptr;
  tController* AutoPFLControl = nullptr;
  tController* GroupTouchControl = nullptr;
  tController* MembersTallyControl = nullptr;
  tController* MemberMutesTallyControl = nullptr;
  tController* ChannelSetsControl[2] = {};
  bool AutoPFLActive = false;
  bool BackstopSoloed = false;
  int32_t BackstopTimerCount = 0;

private:
  void ProcessFader(tController* Control);
  void ProcessMode(tController* Control);
  void ProcessMute(tController* Control);
  void ProcessSolo(tController* Control);
  void ProcessJoinLeave(tController* Control);
  void ProcessAuxSend(tController* Control);
  void ProcessSets();
  void MembersTouched(bool IsTouched);
};

// The console's 36 control groups by index (the channel byte of the ID).
constexpr int kControlGroupCount = 36;
extern std::array<tControlGroup*, kControlGroupCount> ControlGroupTable;
// The control group in join mode (one at a time): the channel faders' join
// switches add their channels to it or take them out. kNoJoiningGroup when
// none.
constexpr uint8_t kNoJoiningGroup = 255;
extern uint8_t JoiningControlGroup;
