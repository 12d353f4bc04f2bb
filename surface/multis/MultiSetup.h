// The multi set-up panel: the operator picks a multi's mode (LCR, LCRS,
// 5.1 or multi-input), picks the member channels with the strips' LCD keys
// on the bays, and OK makes the multi (or changes or empties the one shown).
// One panel at a time; the strips and the bays' LCD keys reach it through
// the open-panel registry.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/OpenPanels.h"
#include "screens/strips/ChannelForm.h"
#include "surface/groups/MultiChannelForm.h"

class tKXButton32;
class tKXLabel32;
class tChannel;

// The member slots of a mode (11 for multi-input, the mode itself
// otherwise, 0 for none), the caption of a slot and the short name of the
// leg a slot stands for (empty for multi-input).
int MultiSlotCount(int Mode);
std::string MultiSlotCaption(int Mode, int Slot);
std::string MultiSlotLeg(int Mode, int Slot);

class TMultiSetupForm : public TChannelForm, public IMultiSetupPanel {
public:
  static constexpr int kSlots = 11, kSlotSpacing = 24;

  // The panel for the screen that opens it (a strip, or a setup panel).
  explicit TMultiSetupForm(TChannelForm* aSetupForm);
  ~TMultiSetupForm() override;

  void SetChannel(tConsoleList* aChannel) override;
  void WndProc(sys::TMessage& msg) override;

  // Picking from the strips.
  const tConsoleList* BuildingMulti() const override;
  bool CanSelectChannel(const tConsoleList* aChannel) const override;
  void SelectChannelForm(TChannelForm& Form) override;

  void ShowBuildMode();
  void ShowMembers();
  void ActivateChannelSelection(int n);
  void SetCopyButtons();
  void CheckOKEnabled();
  void RemoveBlankBuildingChannels();
  // Makes the multi from the slots. False, and nothing changed, when a
  // slot's channel cannot join (checked before anything is applied) or no
  // multi number is free.
  bool CreateMulti();

  // The keys.
  void ModeButtonTouched(int Mode);
  void SlotButtonTouched(int Slot);
  void ClearAllTouched();
  void LeaveRemoveChanged(bool RemoveOn);
  void OKTouched();
  void CancelTouched();
  // The panel closes: picking ends and the bays take their functions back.
  void ClosePanel();

  TChannelForm* SetupForm = nullptr;
  uint8_t BuildingMode = 0;
  std::array<uint16_t, kSlots> BuildingChannels{};
  std::array<uint32_t, kSlots> BuildingChannelBankIDs{};
  int32_t SelectingIndex = -1;

  tKXLabel32* TitleLabel = nullptr;
  tKXLabel32* TypeLabel = nullptr;
  tKXLabel32* SelectTypeLabel = nullptr;
  tKXLabel32* SelectMessageLabel = nullptr;
  tKXLabel32* LeaveRemoveLabel = nullptr;
  std::array<tKXButton32*, 4> ModeButtons{};
  std::array<tKXButton32*, kSlots> ChannelSelectButtons{};
  std::array<tKXLabel32*, kSlots> ChannelSelectLabels{};
  tKXButton32* OKButton = nullptr;
  tKXButton32* CancelButton = nullptr;
  tKXButton32* ClearMultiButton = nullptr;
  tKXButton32* ClearMultiMemberButton = nullptr;
  tKXButton32* LeaveChannelsButton = nullptr;
  tKXButton32* RemoveChannelsButton = nullptr;
  tKXButton32* DeleteMultiButton = nullptr;
  tKXButton32* AutoPFLButton = nullptr;
  tKXLabel32* SetupChannelLabel = nullptr;

private:
  bool IsMulti() const;
  // Where a strip stands on the surface, as a slot keeps it.
  static uint32_t StripPosition(const TChannelForm& Form);
  void BindSlotLabel(int Slot);
  TOpenPanelEntry<IMultiSetupPanel> entry_{this};
  bool closed_ = false;
};

// The open panel, or null.
extern TMultiSetupForm* MultiSetupForm;
// Closes an open panel and opens one from the screen for the channel (none:
// the screen's own).
TMultiSetupForm* OpenMultiSetup(TChannelForm& Opener, tConsoleList* Channel = nullptr);
void CloseMultiSetup();
// The opener that the bays' CREATE_MULTI reaches through the registry
// (the program's start).
void InstallMultiSetup();
