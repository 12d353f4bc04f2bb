// The channel-names panel: the quick way to name a channel or socket on a
// touch screen. A grid of 120 words to pick from (the built-in list or the
// 120 custom names the session keeps), buttons that append a figure, R or
// L, a clear button and the case options. The custom names are edited in
// the grid and reach the list through command 130/1. GUI thread only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "ui/kit/TouchForms.h"

class tChannel;
class tController;
class tKXButton32;
class tKXLabel32;

class TChannelNamesForm : public TTouchForm {
public:
  static constexpr int kColumns = 10, kRows = 12;

  explicit TChannelNamesForm(ui::TComponent* Owner);
  ~TChannelNamesForm() override;

  std::array<tKXLabel32*, kColumns * kRows> Grid{};
  tKXButton32* CapitalsButton = nullptr;
  tKXButton32* InitialCapsButton = nullptr;
  tKXButton32* ClearButton = nullptr;
  std::array<tKXButton32*, 12> NumberButtons{};  // "0" to "9", "R", "L"
  tKXButton32* CustomListButton = nullptr;
  tKXButton32* CustomEditButton = nullptr;

  int nWS = 0;
  bool NameFirstClicked = false;
  tChannel* Channel = nullptr;
  tController* LabelController = nullptr;
  int EditingCell = -1;

  void FormCreate() override;
  void FillGrid();
  // Cell i is column i div 12, row i mod 12.
  void GridClick(int Cell);
  void NumberButtonChange(tKXButton32* Button);
  void ClearButtonChange();
  void CapitalsButtonChange();
  void InitialCapsButtonChange();
  void CustomListButtonChange();
  // The custom name of a cell as edited: passed to 130/1 when it changed.
  void EditCustomName(int Cell, const std::string& Text);
  void CallSetName(const std::string& Name);
  // Centred on the screen, 3 pixels above the calling button (below it
  // when there is no room above).
  void SetPosition(const tKXButton32* CallingButton);
};

// A panel's names list for a channel's name: shown in the panel's owner,
// placed by its calling key.
TChannelNamesForm* OpenChannelNames(ui::TComponent* Owner, int Screen, tChannel* Channel, tController* Label,
                                    const tKXButton32* CallingButton);

// The 120 built-in names in grid order.
const std::vector<std::string>& BuiltInChannelNames();
// Every open channel-names panel.
const std::vector<TChannelNamesForm*>& ChannelNamesForms();
// The open panels that show the custom list, but Except, fill their grid
// again (a custom name changed).
void RefillCustomNameGrids(const TChannelNamesForm* Except);

// The names list of the strips' panels: their factory and the refresh of
// the open panels when an input is renamed, set where the program starts.
void InstallChannelNamesPanel();
