// The channel copy panel: copies the settings of a channel, within a scope
// of processing, to channels picked on the work surface's LCD keys (copy
// to) or from a picked channel (copy from), to as many consecutive channels
// as the count says, with one step of undo that outlives the panel. While
// it is open the bays' LCD keys pick channels. GUI thread only.
#pragma once

#include <bitset>
#include <string>
#include <vector>

#include "console/OpenPanels.h"
#include "ui/kit/TouchForms.h"

class tChannel;
class tConsoleList;
class tKXButton32;
class tKXLabel32;
class TChannelForm;

class TChannelCopyForm : public TTouchForm, public IChannelCopyPanel {
public:
  static constexpr int kWidth = 330, kHeight = 232;
  // Calling: the screen's copy key (lit while the panel is open).
  TChannelCopyForm(TChannelForm& Screen, tKXButton32* CallingButton, bool CopyTo);
  ~TChannelCopyForm() override;

  // ---- IChannelCopyPanel
  const tConsoleList* CopySource() const override;
  void SelectChannel(tConsoleList* Channel, bool Folded) override;
  void ForgetCallingButton(const tKXButton32* Button) override;
  void CloseCopyPanel() override { Close(); }

  // The scope buttons lit for a module type the screen shows.
  void SetScopeButtons(int Module);
  // The count: Count extra channels (0: one channel).
  void SwitchRippling(int Count);
  void CountButtonChange(tKXButton32* Button);
  void ManyCountEdited(const std::string& Text);
  // The module types the copy recalls, from the lit scope buttons.
  std::bitset<256> ScopeSet() const;
  void CopyToChannel(tChannel* Destination);
  void CopyFromChannel(tChannel* Source);
  void Close();

  tKXButton32 *InputRouteScopeButton, *InputGainScopeButton, *InputScopeButton, *EQScopeButton, *DynamicsScopeButton,
      *InsertScopeButton, *AuxScopeButton, *GroupScopeButton;
  tKXLabel32* VorneScopeLabel;
  tKXButton32 *VornePreampScopeButton, *VorneEQScopeButton, *VorneCompScopeButton, *VorneGateScopeButton;
  std::vector<tKXButton32*> CountButtons;  // "1", 2, 3, 4, 6, 8, 10, 12
  tKXLabel32 *ManyCountLabel, *SelectMessageLabel, *CopySettingsLabel, *ToFromLabel;
  tKXButton32 *StayOpenButton, *IncludeAutomationButton, *CopyUndoButton;

  bool CopyTo = true;
  bool CopyToFolded = false;
  tKXButton32* CallingButton = nullptr;
  tChannel* Channel = nullptr;
  int ManyCount = 0;
  int ManyMax = 0;

private:
  TOpenPanelEntry<IChannelCopyPanel> entry_{this};
  std::vector<int> previousFunctions_;
};

// The one undo step of channel copies: the channels as they were before the
// last copy. Lives while the program runs; a new copy replaces it.
bool CopyUndoAvailable();
void StoreCopyUndoPreset(tChannel* First, int Count);
// Puts the remembered channels back (those that still exist); nothing
// without a kept step.
void RecallCopyUndoPreset();
void DiscardCopyUndoPreset();

// The further channels a copy to a buss leg may reach: the legs of the same
// buss that follow it.
int BussLegCopyLimit(const tChannel* Leg, int Count);
