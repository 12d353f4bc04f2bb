// The Sources panel's form: the list of monitoring sources with their
// buttons, and for the active source its name, its signals ("legs") with
// their input routes, and the feed buttons of the selected leg (one node
// per destination signal of a mono, stereo, LCR, LCRS and 5.1
// destination), with "adjust levels" trimming a node relative to its
// default. Every change runs a command of group 1601 as a local change.
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/kit/Indicators32.h"
#include "ui/kit/ListForms.h"

class tAudioSource;
class tConfirmForm;
class tController;
class tFeedMatrix;
class tKXBevel32;
class tKXButton32;
class tRotary32;
class TRoutingForm;
class tChannel;

// A leg's route readout: the title of the channel or socket the route
// names, following its label's tallies, so that a rename shows at once;
// "none" without a route.
class TSourceRouteReadout : public tKXLabel32 {
public:
  explicit TSourceRouteReadout(ui::TComponent* Owner) : tKXLabel32(Owner) {}
  ~TSourceRouteReadout() override { Follow(nullptr); }
  void ShowRoute(int32_t Route);
  void TallyChanged() override;
  void ClearTag() override;

private:
  void Follow(tChannel* Channel);
  tController* label_ = nullptr;
  tChannel* channel_ = nullptr;
};

class TSourcesForm : public TListForm {
public:
  static constexpr int kWidth = 820, kHeight = 512;
  // The list actions the panel's keys run.
  enum : uint16_t { saNone = 0, saAssign = 3, saDelete = 9 };

  explicit TSourcesForm(ui::TComponent* Owner);
  ~TSourcesForm() override;

  // ---- Controls ----
  tKXButton32* NewMonoButton = nullptr;
  tKXButton32* NewStereoButton = nullptr;
  tKXButton32* NewLCRButton = nullptr;
  tKXButton32* NewLCRSButton = nullptr;
  tKXButton32* New51Button = nullptr;
  tKXButton32* DeleteSourceButton = nullptr;
  tKXButton32* AssignSourceButton = nullptr;
  ui::TPanel* AssignButtonsPanel = nullptr;
  std::array<tKXButton32*, 10> AssignButtons{};  // "1".."10", tags 1..10
  tKXLabel32* SourceNameLabel = nullptr;
  std::array<tKXButton32*, 6> SignalButtons{};  // SignalButton1..6, help contexts 0..5
  std::array<TSourceRouteReadout*, 6> RouteReadouts{};
  tKXBevel32* SignalIndicator1 = nullptr;
  tKXBevel32* SignalIndicator2 = nullptr;
  tKXLabel32* SignalNameLabel = nullptr;
  tKXButton32* SourceRoutingButton = nullptr;  // "input"
  // By destination width 1..6 and signal 0..5; null where there is none.
  std::array<std::array<tKXButton32*, 6>, 7> FeedButtons{};
  tKXButton32* FeedDefaultsButton = nullptr;
  tKXButton32* AdjustLevelsButton = nullptr;
  tRotary32* AdjustGain = nullptr;
  tKXLabel32* AdjustGainReadout = nullptr;
  tKXLabel32* AdjustGainUnits = nullptr;  // "trim dB"
  tKXBevel32* AdjustSelectBevel = nullptr;
  tKXButton32* FeedsDefaultAllButton = nullptr;
  tKXButton32* UpMixPresetsButton = nullptr;

  // ---- State ----
  tAudioSource* CurrentSource = nullptr;  // held, never owned
  int CurrentSignal = -1;
  tFeedMatrix* CurrentMatrix = nullptr;
  tKXButton32* CurrentFeedButton = nullptr;
  int SourceButton = 0;
  bool SettingValues = false;
  tConfirmForm* DefaultConfirmForm = nullptr;
  TRoutingForm* RoutingForm = nullptr;
  tController* SourceRouteController = nullptr;

  // ---- List form ----
  void FillRow(int Row) override;
  void SetActiveRow(int Row) override;
  void EditorExit(int Col, int Row) override;

  // ---- Showing ----
  // The index of the current source in the list, or -1.
  int CurrentSourceIndex() const;
  void SetSourceButton(int nSource);
  void ChangeSource(tAudioSource* aSource);
  void ChangeSignal(int Position);
  void ChangeMatrix(tFeedMatrix* aMatrix);
  void UpdateFeedButton(tKXButton32* Button);
  void SetCurrentFeedButton(tKXButton32* Button);
  void SetAdjustLevelsVisible(bool Visible);
  // Every route readout of the current source, or that of one leg.
  void ShowRouteReadouts();
  void ShowRouteReadout(int Leg);
  // The ripple keys of the open routing panel for the source's width and
  // the selected position.
  void SetRippleButtons();
  void RedrawFeedButtons();
  // The refill after the list changed: rows, and a deleted source gone.
  void ListChanged();

  // ---- Events ----
  void NewButtonChange(tKXButton32* Sender, int Width);
  void DeleteSourceButtonChange();
  void AssignSourceButtonChange();
  void AssignButtonChange(tKXButton32* Sender);
  void SourceNameLabelChange();
  void SignalButtonChange(tKXButton32* Sender);
  void FeedButtonChange(tKXButton32* Sender);
  void FeedDefaultsButtonChange();
  void FeedsDefaultAllButtonChange();
  void DefaultAllConfirm(bool Confirmed);
  void AdjustLevelsButtonChange();
  void AdjustGainChange();
  void AdjustGainTouch();
  void SourceRoutingButtonChange();
  void SourceRouteChange();
  void UpMixPresetsButtonChange();
  void CloseRouting();
  // No source, the routing and presets panels closed, then the form.
  void ClosePanel();

private:
  float TrimReference() const;
  int LegIndexOf(const tFeedMatrix* Leg) const;
  void Execute(uint16_t Sub, int32_t Index, int32_t Value);
  void CloseDefaultConfirm();
  void ReleaseTouchTurn();
  bool touchTurn_ = false;
  bool closing_ = false;
};

// The open Sources panel, or null.
TSourcesForm* SourcesPanel();
