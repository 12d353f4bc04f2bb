// The channel outputs panel: where a channel's signal leaves it, the
// output route and the sends and returns of its two inserts, with their
// routes, gains, meters, socket options and insert positions. A strip opens
// it on its screen in one of three views (0 output, 1 insert A, 2 insert
// B); the feeds panel of inputs and groups derives from it. On the work
// surface it takes row 1 of the opening strip (the send) and of the strip
// to its right (the return). GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "screens/strips/ChannelForm.h"

class TOutputFrame;
class TButtonListFrame;

class TChannelOutputsForm : public TChannelForm {
public:
  static constexpr int kWidth = 163;
  // The panel's bottom stands above the screen's bottom row of keys.
  static constexpr int kBottom = 736;
  explicit TChannelOutputsForm(ui::TComponent* Owner);
  ~TChannelOutputsForm() override;

  tController* GetMessageHeaderController(uint32_t aMessageHeader) const override;
  void SetChannel(tConsoleList* aChannel) override;
  void AssignChannelStrip(int aWS, int aStrip) override;
  // Row 1 of the surface: the send gain and its key on the panel's strip,
  // the return gain and its key on the strip to its right.
  void AssignRowControllers(int aWS, int nRow) override;
  void AssignRow(int nRow) override { AssignRowControllers(Screen, nRow); }
  void SetStereoMode();
  void SetMeterStandard(int aStandard);
  virtual void SetTitle();
  void FormClose();

  // Views.
  void SetRouteView();
  void OutputFrameSelectButtonChange(ui::TObject* Sender);
  void ChangeView();
  void SetSendVisuals(int32_t aRoute);
  void SetReturnVisuals(int32_t aRoute);
  void SetSRButton(int32_t aRoute);
  void OutputFrameRouteLabelValueChange(ui::TObject* Sender);
  void OutputFrameLineMicButtonChange(ui::TObject* Sender);
  // The insert position list.
  void OutputFrameInsertPositionButtonTouch(ui::TObject* Sender);
  void OutputFrameInsertPositionButtonValueChange(ui::TObject* Sender);
  void PrePostListFrameSelectButtonChange(ui::TObject* Sender);
  // Readout touches: the gain goes to the touch-turn encoder, or the row
  // on the surface is taken or given back.
  void OutputFrameSendReadoutTouch(ui::TObject* Sender);
  void OutputFrameReturnReadoutTouch(ui::TObject* Sender);
  void UnassignRow();
  void RevertAssignment(int aStrip);
  // The panel holds row 1 of the strip on the surface (its own strip and
  // the one to its right, or the two last ones).
  bool HoldsRowOf(int aStrip) const;
  // The channel's name from the names list or the keyboard; the operator
  // lock on the name refuses both, the key going off.
  void LabelListButtonChange(ui::TObject* Sender);
  // The effect presets key: the operator lock is asked (operation class
  // 7); no presets panel opens yet, and the key goes back.
  static constexpr int kFXPresetsOperation = 7;
  void OutputFrameFXPresetsButtonChange(ui::TObject* Sender);
  void KeyboardButtonChange(ui::TObject* Sender);
  bool NamesListOpen() const { return bool(closeNamesList_); }
  // The return of the shown insert has a microphone pre-amplifier.
  bool ReturnHasMicGain(int32_t aRoute) const;
  // The position list's entries, for inspection: caption, position value,
  // enabled.
  struct tPositionEntry {
    std::string Caption;
    int Value;
    bool Enabled;
  };
  std::vector<tPositionEntry> PositionEntries() const;

  tKXLabel32 *TitleLabel2, *TitleLabel1;
  tKXButton32* CloseButton;
  tKXLabel32* FeedsChannelLabel;
  tKXButton32 *LabelListButton, *KeyboardButton;
  TOutputFrame* OutputFrame;
  TButtonListFrame* PrePostListFrame;
  ui::TNotifyEvent OnOutputFrameSelectionChange;
  uint8_t RouteView = 0;
  tKXButton32* CallingButton = nullptr;
  TChannelForm* OwnerChannelForm = nullptr;
  bool RowAssigned = false;

private:
  void Bind(tIndicator32* Control, uint32_t Header);
  void EndNameEdit();
  bool NameLocked() const;
  void CloseNamesList();
  std::function<void()> closeNamesList_;
  int Band() const { return RouteView == 2 ? 1 : 0; }
  bool OutputView() const { return RouteView == 0; }
  int Signals() const;
  bool LegView(const tConsoleList* aChannel) const;
};
