// The setup panel of a matrix input: the channel setup panel with the
// input's route and socket options, its safe, and "copy settings from",
// which gives every send of this input (gain, on, delay switch and delay)
// the settings of the same send of another matrix input, or "off". GUI
// thread only.
#pragma once

#include <array>
#include <vector>

#include "screens/io/setup/ChannelSetup.h"

class tKXBevel32;
class tVScroller32;

class TMatrixInSetupForm : public TChannelSetupForm {
public:
  static constexpr int kCopyButtons = 8;
  static constexpr int kCopyPitch = 24;
  static constexpr int kCopyOff = 256;

  explicit TMatrixInSetupForm(ui::TComponent* Owner);

  void SetChannel(tConsoleList* aChannel) override;
  // A matrix input carries no surface row of its own here.
  void UnassignRow() override {}
  void FormClose() override;

  void CreateCopySettingsButtons();
  // The copy buttons show the list from the scroller's position: "off",
  // then every other matrix input in channel order.
  void AssignCopySettingsButtons();
  // A copy button shows (Connect) a matrix input's name, or lets it go.
  void ConnectMatrixLabel(tKXButton32* aButton, bool Connect);
  // Every send of this input from the same send of that matrix input
  // (its channel number), or off (kCopyOff).
  void SetSendSettingss(int Command);
  // The socket keys the input's route offers.
  void ShowSocketButtons();
  void InputRouteLabelValueChange();
  void ShowSafe();

  tKXBevel32* InputRouteBevel = nullptr;
  tKXButton32* MainRoutingButton = nullptr;
  tKXButton32* PhantomButton1 = nullptr;
  tKXLabel32* InputRouteLabel = nullptr;
  tKXButton32* LineMicButton1 = nullptr;
  tKXButton32* SRCButton1 = nullptr;
  tKXButton32* InputPadButton1 = nullptr;
  tKXLabel32* CopySettingsLabel = nullptr;
  tKXButton32* CopySettingsButton = nullptr;  // the first copy button
  tVScroller32* Scroller = nullptr;
  tKXButton32* SafeExpButton = nullptr;
  int nCopyButtons = 0;
  std::array<tKXButton32*, kCopyButtons> CopyButtons{};
  // What each copy button stands for: a matrix input's channel number, or
  // kCopyOff.
  std::array<int, kCopyButtons> CopyEntries{};
};
