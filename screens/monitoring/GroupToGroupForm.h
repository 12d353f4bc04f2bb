// The group-to-group panel: the up-mix and down-mix of one group output
// into groups of other widths. A leg button picks one of the group's
// signals; the feed buttons below show and switch its node into each
// signal of a mono, stereo, LCR, LCRS and 5.1 destination (a 5.0
// destination reads the 5.1 nodes; 6.1 and 7.1 nodes change only through
// defaults and copies). "adjust levels" turns the trim rotary on: a trim in
// dB relative to the picked node's default, on the strip's encoder of the
// panel's surface (or the touch-turn encoder without one). Every change
// runs a command of group 1630 as a local change, so the engine, the other
// open panels and mirrored consoles follow.
//
// Opened by the channel feeds panel's "up/down mix" key of a group, with
// that panel's surface and strip. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "screens/monitoring/GroupToGroup.h"
#include "ui/kit/TouchForms.h"

class TButtonListFrame;
class tConfirmForm;
class tIndicator32;
class TChannelForm;
class tKXBevel32;
class tKXButton32;
class tKXLabel32;
class tRotary32;
struct tSurfaceAssignRec;

namespace sys {
class TTimer;
}

class TGroupToGroupForm : public TTouchForm, public IGroupToGroupView {
public:
  static constexpr int kWidth = 664, kHeight = 384;
  // A trim is sent at once while the engine's output queue holds fewer
  // entries than this (of 255); above, the latest trim goes each beat of
  // the 100 ms timer, so a fast turn cannot flood the link.
  static constexpr int kBusyQueue = 201;
  static constexpr uint32_t kGainUpdateMs = 100;

  explicit TGroupToGroupForm(ui::TComponent* Owner);
  ~TGroupToGroupForm() override;

  // ---- Controls ----
  tKXLabel32* FeedsLabel = nullptr;  // "group feeds"
  std::array<tKXButton32*, 6> SignalButtons{};  // SignalButton1..6, help contexts 0..5
  tKXBevel32* SignalIndicator = nullptr;
  tKXLabel32* SignalNameLabel = nullptr;
  // By destination width 1..6 and signal 0..5; null where there is none
  // (width 5 wholly).
  std::array<std::array<tKXButton32*, 6>, 7> FeedButtons{};
  tKXButton32* FeedDefaultsButton = nullptr;     // "defaults", momentary
  tKXButton32* FeedsDefaultAllButton = nullptr;  // "default all"
  tKXButton32* AdjustLevelsButton = nullptr;     // "adjust levels"
  tRotary32* AdjustGain = nullptr;
  tKXLabel32* AdjustGainReadout = nullptr;
  tKXLabel32* AdjustGainUnits = nullptr;  // "trim dB"
  tKXBevel32* AdjustSelectBevel = nullptr;
  tKXButton32* CopyFromGroupButton = nullptr;  // "    copy from"
  TButtonListFrame* ButtonListFrame = nullptr;
  tKXButton32* UpMixPresetsButton = nullptr;  // "presets"
  std::unique_ptr<sys::TTimer> GainUpdateTimer;

  // ---- Fields ----
  int nWS = 0;     // the work surface the panel belongs to, 0 none
  int nStrip = 0;  // the strip of that surface whose encoder trims
  tKXButton32* CallingButton = nullptr;  // released on close; held, never owned
  tKXButton32* CurrentFeedButton = nullptr;
  int ChannelID = 0;
  tAudioSource* GroupSource = nullptr;  // held, never owned
  tFeedMatrix* CurrentMatrix = nullptr;  // the leg shown, or null
  int CurrentSignal = -1;  // the leg button pressed
  bool SettingValues = false;
  float LastGainValue = 0;
  tConfirmForm* DefaultConfirmForm = nullptr;
  int DeferredCommand = 0, DeferredIndex = 0, DeferredValue = 0;
  // How full the engine's output queue is (of 255); the engine link's by
  // default.
  std::function<int()> OutputQueueUsed;
  // Told once as the panel closes (its opener forgets it).
  std::function<void()> OnClosed;

  // ---- Showing ----
  // A group: its source and the title "Group n to Group UpMix/DownMix";
  // the copy list closes. Null: nothing.
  virtual void SetChannel(tChannel* aChannel);
  void SetGroupSource(tAudioSource* aSource);
  // The leg button at position aSignal (0..5) pressed and its leg shown;
  // above 5, no leg.
  void ChangeSignal(int aSignal);
  void ChangeMatrix(tFeedMatrix* aMatrix);
  void UpdateFeedButton(tKXButton32* Button);
  void SetCurrentFeedButton(tKXButton32* Button);
  void SetAdjustLevelsVisible(bool Visible);
  // Binds the trim rotary to the strip's encoder on surface aWS (or the
  // touch-turn encoder for 0), or lets it go, the encoder's earlier owner
  // taking it back.
  void AssignAdjustGain(int aWS, bool Assigned);
  void UpdateGroupButtonList();
  // The presets panel of the same owner forgets its current preset: the
  // gains no longer match it.
  void ClearCurrentPreset();
  // The presets panel of the same owner serves this panel's source and
  // stands beside it (left of it, or right where it would pass the edge).
  void PositionUpMixPresets();
  // A move takes the presets panel along.
  void SetBounds(int left, int top, int width, int height) override;
  // The leg a leg-button position shows for a width, and the leg's names.
  static int LegAt(int Width, int Position);
  static std::string ShortLegName(int Width, int Leg);
  static std::string LongLegName(int Width, int Leg);
  // A node gain as its feed button shows it, and whether it is one of the
  // levels written in white.
  static std::string GainCaption(float Gain, bool& Listed);

  // ---- Events ----
  void SignalButtonChange(tKXButton32* Sender);
  void FeedButtonChange(tKXButton32* Sender);
  void FeedDefaultsButtonChange();
  void FeedsDefaultAllButtonChange();
  void DefaultAllConfirm(bool Confirmed);
  void AdjustLevelsButtonChange();
  void AdjustGainChange();
  void AdjustGainTouch();
  void CopyFromGroupButtonChange();
  void ButtonListChange();
  // "presets" on opens the presets panel for this panel's source; off
  // closes it.
  void UpMixPresetsButtonChange();
  void DeferGainUpdate(int Command, int Index, int Value);
  // One beat of the gain timer: the kept trim goes out.
  void GainUpdateTimerEvent();
  // Closes the confirmation, lets go of the calling key and the encoder,
  // then the form.
  virtual void ClosePanel();

  // ---- IGroupToGroupView ----
  const tAudioSource* ShownSource() const override { return GroupSource; }
  const tFeedMatrix* ShownLeg() const override { return CurrentMatrix; }
  void Redraw() override { ChangeMatrix(CurrentMatrix); }

private:
  // The open presets panel is this panel's, called by its "presets" key.
  bool CalledUpMixPresets() const;
  bool ForSolo() const { return (ChannelID >> 8) == 11; }
  // The default of the current node, or the width level where it is off.
  float TrimReference() const;
  int LegIndexOf(const tFeedMatrix* Leg) const;
  void Execute(uint16_t Sub, int32_t Index, int32_t Value);
  // The encoder bound and the control that owned it before.
  int boundWS_ = -1, boundRotary_ = -1;
  bool FormStillStands(const tSurfaceAssignRec& Surface, const TChannelForm* Form) const;
  tIndicator32* previousOwner_ = nullptr;
  TChannelForm* previousForm_ = nullptr;  // the form previousOwner_ stands on
  bool touchTurn_ = false;
  bool closed_ = false;
};

// Opens a group-to-group panel over Owner for a group: beside the feeds
// panel at FeedsLeft..FeedsRight (right of it, or left where it would pass
// the screen), calling key Calling, trimming on strip Strip of surface WS.
TGroupToGroupForm* OpenGroupToGroupPanel(ui::TComponent* Owner, tChannel* Channel, tKXButton32* Calling, int WS,
                                         int Strip, int FeedsLeft, int FeedsRight, int Top);
