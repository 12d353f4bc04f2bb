// The strip screen of a multi channel, folded: the input strip over the
// multi, with the multi's own fader, mute and label, a group frame of its
// keys (unfold, member mutes, safe, the on-top member's gang, edit multi,
// folded controls) and the list of its members. The folded-controls list
// chooses the module types whose controls the strip takes from the member
// on top (input with filters, EQ, dynamics, aux sends); the sections of the
// others are hidden, the meter section standing in for the input section.
// The bank builder makes one for every multi.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "screens/strips/InputChannelForm.h"

class TButtonListFrame;
class tChannel;
class tKXButton32;
class tKXLabel32;

// The multi's keys, in place of the routing section.
class TMultiChannelFrame : public ui::TFrame {
public:
  static constexpr int kHeight = 216;
  explicit TMultiChannelFrame(ui::TComponent* Owner);

  tKXButton32* UnfoldMultiButton = nullptr;
  tKXButton32* MuteButton = nullptr;
  tKXButton32* KillButton = nullptr;
  tKXButton32* CGMuteButton = nullptr;
  tKXButton32* SafeButton = nullptr;
  tKXButton32* GangButton = nullptr;
  tKXButton32* EditMultiButton = nullptr;
  tKXButton32* FoldedControlsButton = nullptr;
  tKXLabel32* FaderTotReadout = nullptr;
  tKXLabel32* FaderTotReadoutLabel = nullptr;
  tKXLabel32* ChannelLabel = nullptr;
  tKXLabel32* MembersLabel = nullptr;
};

// The members heading and the templates of a member row, where the aux
// sends stand when they are not on top.
class TMultiBlankFrame : public ui::TFrame {
public:
  explicit TMultiBlankFrame(ui::TComponent* Owner);
  tKXLabel32* HeadingLabel = nullptr;
  tKXLabel32* MemberNumberLabel = nullptr;
  tKXLabel32* MemberTitleLabel = nullptr;
};

class TMultiChannelForm : public TInputChannelForm {
public:
  static constexpr int kMemberRows = 12;
  static constexpr int kMemberRowHeight = 13;
  // The folded-controls entries: list position p stands for module type
  // kFoldedModules[p].
  static constexpr std::array<uint8_t, 4> kFoldedModules{1, 4, 5, 2};

  explicit TMultiChannelForm(ui::TComponent* Owner, int aScreen = 0);
  ~TMultiChannelForm() override;

  void SetChannel(tConsoleList* aChannel) override;
  void AssignModules() override;
  void SwitchAssignedStrip() override;
  void SetMaxSendVisible() override;
  // The rows, the input section or the meters as the folded controls
  // say, not as the bank's meter view does.
  void AssignRows() override;

  // ---- Members.
  void ClearMembersList();
  void FillMembersList();
  // Row Index shows aChannel (none: the row is unbound and hidden).
  void ConnectMemberLabels(int Index, tChannel* aChannel);
  void RefreshMembers();
  // MUTE, HARD and CG show whether any member's mute, hard mute or
  // control-group mute is on.
  void RefreshMemberMutes();
  // The members tally changed: the list again, and the member on top
  // chosen again (not passed on).
  void MembersTallyChange();

  // ---- Folded controls.
  // The list's entries and the sections shown follow the set.
  void SetFoldedView();
  // The set changed: the sections, the surface rows and the selected
  // strip follow it.
  void SwitchFoldedView();
  // The entry at list position p touched: its module type goes into or out
  // of the set (input with filters), through the folded-view controller.
  void FoldedViewSelect(int Position);
  void FoldedControlsButtonChange();
  void EditMultiButtonChange();
  void GangValueChange();

  tChannel* Multi() const;
  uint32_t ModulesOnTop() const;

  TMultiChannelFrame* MultiGroupFrame = nullptr;
  TMultiBlankFrame* MultiBlankFrame = nullptr;
  TButtonListFrame* FoldedViewButtonListFrame = nullptr;
  tKXButton32* FoldedViewTallyButton = nullptr;
  tKXButton32* MGMembersTallyButton = nullptr;
  std::array<tKXLabel32*, kMemberRows> MemberNumbers{};
  std::array<tKXLabel32*, kMemberRows> MemberTitles{};
  // The member each row shows (none: hidden).
  std::array<tChannel*, kMemberRows> MemberRows{};

private:
  void BindOwnControls();
  // The set the sections show now.
  uint32_t ShownModules = 0;
};

// The name of a multi mode (1 "mono" .. 8 "7.1"; empty otherwise).
std::string MultiModeName(int Mode);

// Makes the strip screen of a multi for the bank builder.
TChannelForm* CreateMultiChannelForm(ui::TComponent* Owner, int aScreen);
