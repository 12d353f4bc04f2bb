// The options panel: the console-wide options on pages chosen by a row of
// page buttons. Every control runs its option's handler with the panel as
// sender, so the handler does not refresh the panel that made the change;
// changes from anywhere else (macros, the surface, peers) refresh it
// through the open-panels registry. Opened and closed by 600/0.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/OpenPanels.h"
#include "ui/kit/TouchForms.h"

class TButtonListFrame;
class tConfirmForm;
class tKXButton32;
class tKXLabel32;
class tRotary32;

class TOptionsForm : public TTouchForm, public IOptionsPanel {
public:
  explicit TOptionsForm(ui::TComponent* Owner);
  ~TOptionsForm() override;

  // One button per page, in page order.
  std::vector<tKXButton32*> PageButtons;
  tKXLabel32* FooterLabel = nullptr;

  void FormCreate() override;
  void GetValues() override;
  void SetGangScopeButtons() override;

  // The page shown (index into PageButtons) and the switch of an option on
  // the pages, or null when no page carries it.
  int ActivePage() const { return fActivePage; }
  void ShowPage(int Page);
  tKXButton32* SwitchButton(uint16_t SubID) const;
  // The Gangs page's button of group type x 256 + controller bit, or null.
  tKXButton32* GangButton(int32_t Index) const;
  // The Delays page's unit key (0 seconds .. 4 frames) of 600/90..92, or null.
  tKXButton32* DelayUnitButton(uint16_t SubID, int Unit) const;
  // A key of the later pages by its name (as "DisableButton6", "PPMButton4",
  // "OptocoreButton2"), or null.
  tKXButton32* Button(const std::string& Name) const;
  // The knob of an option and its readout, or null.
  tRotary32* Knob(uint16_t SubID) const;
  tKXLabel32* Readout(uint16_t SubID) const;

  // The list of the computer's network adapters that both adapter rows'
  // list keys open (made by GetNetworkList), and its filling: every
  // adapter, an empty chosen name taking the first.
  TButtonListFrame* NetworkListFrame = nullptr;
  void GetNetworkList();

  // The one confirmation box the panel may have open, or null.
  tConfirmForm* ConfirmForm = nullptr;
  void CloseConfirmForm();

private:
  struct tSwitchRow {
    int Page;
    uint16_t SubID;
    tKXButton32* Button;
    bool Detent;
  };
  struct tHeading {
    int Page;
    tKXLabel32* Label;
  };
  std::vector<tSwitchRow> fSwitches;
  struct tGangButton {
    int Page;
    int32_t Index;
    tKXButton32* Button;
  };
  std::vector<tHeading> fHeadings;
  std::vector<tGangButton> fGangButtons;
  struct tDelayUnitButton {
    int Page;
    uint16_t SubID;
    int Unit;
    tKXButton32* Button;
  };
  std::vector<tDelayUnitButton> fDelayButtons;
  // The controls of the later pages: each shown with its page and set
  // from the model by its own refresh.
  struct tPageControl {
    int Page;
    ui::TControl* Control;
  };
  std::vector<tPageControl> fPageControls;
  std::vector<std::function<void()>> fRefreshers;
  struct tNamedButton {
    std::string Name;
    tKXButton32* Button;
  };
  std::vector<tNamedButton> fNamedButtons;
  struct tKnobRow {
    uint16_t SubID;
    tRotary32* Knob;
    tKXLabel32* Readout;
    std::function<int32_t()> Stored;
    std::function<void(int32_t)> Run;
    // What the readout shows, when not the knob's value.
    std::function<int32_t()> Shown;
  };
  std::vector<tKnobRow> fKnobs;
  // Set while the panel writes its controls: a knob moved to the stored
  // value runs nothing (its 256 places need not hold that value exactly).
  bool fRefreshing = false;
  tKXLabel32* AddCaption(int Page, const char* Name, const std::string& Text, int Left, int Top, int Width,
                         bool Bold);
  tKXButton32* AddKey(int Page, const std::string& Name, const std::string& Caption, int Left, int Top, int Width,
                      int Height);
  tKXButton32* AddSwitch(int Page, const std::string& Name, const std::string& Caption, int Left, int Top, int Width,
                         std::function<bool()> On, std::function<void(int32_t)> Run);
  void AddRadio(int Page, const std::string& Name, const std::vector<const char*>& Captions,
                const std::vector<int32_t>& Values, int Left, int Top, int KeyWidth, std::function<int32_t()> Stored,
                std::function<void(int32_t)> Run);
  void AddKnob(int Page, uint16_t SubID, const char* Caption, const char* Units, int Left, int Top, int32_t Min,
               int32_t Max, std::function<int32_t()> Stored, std::function<void(int32_t)> Run,
               std::function<int32_t()> Shown = nullptr);
  void KnobChange(size_t Row);
  // A key that asks first: switched back, then the box over it (a second
  // press while it is open closes it instead).
  void AskFirst(tKXButton32* Key, const std::string& Message, std::function<void()> Confirmed);
  void CreateDisablePage(int Page);
  void CreateBrightnessPage(int Page);
  void CreateMetersPage(int Page);
  void CreateConsolePage(int Page);
  void CreateStatusPage(int Page);
  // The caption from Left, the name of the adapter kept in Setting and the
  // list key; shown while Shown says so.
  void AddAdapterRow(int Page, int Top, int Left, int CaptionWidth, const char* Caption, const std::string& Name,
                     std::string tConsoleIniSettings::*Setting, std::function<bool()> Shown);
  void CreateGangsPage(int Page);
  void CreateDelaysPage(int Page);
  void DelayUnitsButtonChange(const tDelayUnitButton& Key);
  // The panel opens on the Console page.
  int fActivePage = 8;
  TOpenPanelEntry<IOptionsPanel> fEntry{this};
};

// The panel while it is open; null otherwise.
extern TOptionsForm* OptionsForm;
// 600/0's handler by value: 0 closes, 1 opens, 2 brings to front or closes
// when in front; negative toggles.
void ShowOptionsPanel(int Value);
void CloseOptionsPanel();
// Registers 600/0 "Options panel" (once per registry).
void RegisterOptionsPanelCommand();
