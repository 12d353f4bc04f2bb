// The Global Set to Defaults panel (command 150/0): the operator chooses
// channel types and puts one family of controls of every channel of those
// types to its default, or to a fixed value, at once. The first action takes
// the one undo snapshot of the whole console (command 150/1 with 1); UNDO
// recalls it (150/1 with 2) and closing the panel frees it (150/1 with 0).
// A control already at the value is left alone: no touch, no echo.
//
// GUI thread only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "console/OpenPanels.h"
#include "ui/kit/TouchForms.h"

class tKXButton32;
class tChannel;
class tConfirmForm;

// The chosen channel types (bit n: type n), kept while the panel is closed.
extern uint32_t DefaultsChannelTypes;

// One function button's action: module types, parameters, and the value
// (kDefaultsLibraryValue: each control's library default).
constexpr int32_t kDefaultsLibraryValue = -1;
struct tDefaultsAction {
  uint32_t Modules = 0;
  std::bitset<256> Parameters;
  int32_t Value = kDefaultsLibraryValue;
};

class TDefaultsForm : public TTouchForm, public IDefaultsPanel {
public:
  explicit TDefaultsForm(ui::TComponent* Owner);
  ~TDefaultsForm() override;
  void CloseDefaultsPanel() override;

  // Channel type buttons by tag (1, 5, 6, 10, 15, 16, 17).
  tKXButton32* InputsDefaultButton = nullptr;
  tKXButton32* AuxesDefaultButton = nullptr;
  tKXButton32* GroupsDefaultButton = nullptr;
  tKXButton32* MatrixInsDefaultButton = nullptr;
  tKXButton32* MatrixOutsDefaultButton = nullptr;
  tKXButton32* GraphicEQsDefaultButton = nullptr;
  tKXButton32* CGsDefaultButton = nullptr;
  tKXButton32* AllChannelTypesButton = nullptr;
  // Function buttons.
  tKXButton32* InputTrim0dBbutton = nullptr;
  tKXButton32* PhaseOffButton = nullptr;
  tKXButton32* Delay0SecondsButton = nullptr;
  tKXButton32* DelayOffButton = nullptr;
  tKXButton32* GSDDelayOnButton = nullptr;
  tKXButton32* FiltersDefaultButton = nullptr;
  tKXButton32* FiltersOffButton = nullptr;
  tKXButton32* GSDFiltersOnButton = nullptr;
  tKXButton32* EQDefaultButton = nullptr;
  tKXButton32* EQOffButton = nullptr;
  tKXButton32* GSDEQonButton = nullptr;
  tKXButton32* DynamicsDefaultButton = nullptr;
  tKXButton32* DynamicsOffButton = nullptr;
  tKXButton32* GSDDynamicsOnButton = nullptr;
  tKXButton32* SendsLevelOffButton = nullptr;
  tKXButton32* SendsLevel0dBbutton = nullptr;
  tKXButton32* SendsOffButton = nullptr;
  tKXButton32* GSDSendsOnButton = nullptr;
  tKXButton32* Faders0dBbutton = nullptr;
  tKXButton32* FadersOffButton = nullptr;
  tKXButton32* MutesOffButton = nullptr;
  tKXButton32* MutesOnButton = nullptr;
  tKXButton32* GroupsOffButton = nullptr;
  tKXButton32* BlendLCRButton = nullptr;
  tKXButton32* BlendLRButton = nullptr;
  tKXButton32* PanDefaultButton = nullptr;
  tKXButton32* ClearChannelNamesButton = nullptr;
  std::array<tKXButton32*, 4> PellarkButtons{};
  tKXButton32* AllControllersButton = nullptr;
  tKXButton32* DefaultsUndoButton = nullptr;
  tConfirmForm* ConfirmForm = nullptr;

  void FormCreate() override;
  void GetValues() override;
  void EnableButtons();
  // Puts the action onto every channel of the chosen types, the legs of
  // wide busses included, after taking the undo snapshot.
  void SetDefaults(const tDefaultsAction& Action);

private:
  void ApplyTo(tChannel& Channel, const tDefaultsAction& Action);
  tKXButton32* FunctionButton(const char* Name, const char* Caption, int Col, int Row, tDefaultsAction Action);
  std::vector<tKXButton32*> typeButtons_;
  TOpenPanelEntry<IDefaultsPanel> entry_{this};
};

// The panel while it is open; null otherwise.
extern TDefaultsForm* DefaultsForm;
// Command 150/0 by value: -1 toggles, 1 opens, 2 closes it on top or brings
// it to the front, 0 closes.
void ShowDefaultsPanel(int Value);
// Registers 150/0 (the console's start, with 150/1).
void RegisterDefaultsPanelCommand();
