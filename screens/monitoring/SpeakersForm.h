// The Speakers panel's form: a list of the speaker sets and, for the set of
// the active row, its speakers' routes, trims and delays, the insert and
// delay switches, the speaker button it answers to and its two calibration
// presets. Every touch runs a command of group 1602 as a local change; the
// commands' handlers tell the form what changed, so a change from a peer or
// a macro shows just as the operator's own. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/OpenPanels.h"
#include "ui/kit/ListForms.h"

class TButtonListFrame;
class TRoutingForm;
class tController;
class tKXBevel32;
class tKXButton32;
class tKXLabel32;
class tRotary32;
class tSpeakers;

class TSpeakersForm : public TListForm, public ISpeakersPanel {
public:
  static constexpr int kWidth = 800, kHeight = 540;
  // The route readouts of a row, by kind, as the rows show them left to
  // right.
  enum tRouteKind { rkPreOutput = 0, rkInsertSend = 1, rkInsertReturn = 2, rkOutput = 3 };
  static constexpr float kMaxDelay = 2.7f, kTrimRange = 12.0f, kLowestCalibration = -40.0f;

  explicit TSpeakersForm(ui::TComponent* Owner);
  ~TSpeakersForm() override;

  // ---- Controls ----
  std::array<tKXButton32*, 5> NewButtons{};  // mono, stereo, LCR, LCRS, 5.1
  tKXButton32* DeleteButton = nullptr;
  tKXButton32* AssignButton = nullptr;
  TButtonListFrame* AssignFrame = nullptr;  // "a", "b", "c"
  tKXLabel32* NameLabel = nullptr;
  std::array<tKXButton32*, 6> SignalButtons{};
  tKXBevel32* SignalIndicator = nullptr;
  tKXLabel32* SignalNameLabel = nullptr;
  // By position, then kind.
  std::array<std::array<tKXLabel32*, 4>, 6> RouteReadouts{};
  std::array<tKXLabel32*, 6> TrimReadouts{};
  std::array<tKXLabel32*, 6> DelayReadouts{};
  std::array<tKXLabel32*, 6> DelayUnitLabels{};
  // By kind.
  std::array<tKXButton32*, 4> RoutingButtons{};
  tRotary32* SpeakerTrimLevel = nullptr;
  tRotary32* SpeakerDelay = nullptr;
  tKXButton32* NumKeyboardButton = nullptr;
  tKXButton32* InsertOnButton = nullptr;
  tKXButton32* DelayOnButton = nullptr;
  std::array<tKXLabel32*, 2> CalNameLabels{};
  std::array<tRotary32*, 2> CalLevels{};  // CAL1Level, CAL2Level
  std::array<tKXLabel32*, 2> CalReadouts{};
  std::array<tKXButton32*, 2> CalButtons{};  // Cal1Button, Cal2Button

  // ---- State ----
  tSpeakers* CurrentSpeakers = nullptr;
  int CurrentSignal = -1;
  int SpeakerButton = 0;
  TRoutingForm* RoutingForm = nullptr;
  tController* RoutingController = nullptr;
  uint16_t RoutingCommand = 0;
  int RoutingKind = -1;
  bool SuppressDelayRotary = false;
  // A command of this panel runs: its handler's news are no news here.
  bool Executing = false;

  // ---- List form ----
  void FillRow(int Row) override;
  void SetActiveRow(int Row) override;
  void SelectRow(int Col, int Row) override;

  // ---- Showing ----
  void ChangeSpeaker(tSpeakers* Speakers);
  void ChangeSignal(int Position);
  void RefreshSpeakerDelay(int Position);
  void RefreshSpeakerDelays() override;
  void RefreshRoutes(int Position);
  void RefreshTrim(int Position, bool MoveRotary);
  void RefreshCalibration(bool MoveRotaries);
  void RefreshSwitches();
  void RefreshAssignFrame();
  void RefreshName();
  // After a set came, went or changed its button: the list again, the same
  // set kept active where it still is.
  void SpeakersChanged();

  // ---- Events ----
  void NewButtonChange(int Width);
  void DeleteButtonChange();
  void AssignButtonChange();
  void AssignFrameChange();
  void NameEntered();
  void SignalButtonChange(int Position);
  void TrimChange();
  void DelayChange();
  void CalLevelChange(int Preset);
  void CalNameEntered(int Preset);
  void CalButtonChange(int Preset);
  void InsertOnButtonChange();
  void DelayOnButtonChange();
  void NumKeyboardButtonChange();
  void DelayEntered();
  void DelayUnitsButtonChange(tKXButton32* Button);
  void RoutingButtonChange(int Kind);
  void SpeakerRouteValidQuery(int32_t Route, int Count, bool& IsValid);
  void SpeakerRouteChange();
  void CloseRouting();
  void ClosePanel();

  // The leg a signal position shows, -1 for none.
  int LegAt(int Position) const;
  int SetIndex() const;

private:
  void Run(uint16_t Sub, int32_t Index, int32_t Value);
  void RunText(uint16_t Sub, int32_t Index, const std::string& Text);
  bool RoutingOpen();
  void SetDelayReadoutLarge(bool Large);
  void CommitTypedDelay();
  TOpenPanelEntry<ISpeakersPanel> entry_{this};
  bool closed_ = false;
};
