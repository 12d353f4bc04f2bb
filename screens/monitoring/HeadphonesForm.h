// The headphones panel: one key per source the headphones can hear (solo
// buss 1 and 2, the speakers' feed, and a page of twelve aux or group
// busses), the current one lit. A key's message header holds the channel
// ID it chooses; touching the lit one leaves the headphones without a
// source. The choice is the control room's "headphones source"
// controller; the panel only sets and shows it. GUI thread only.
#pragma once

#include <array>
#include <string>

#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

class tChannel;
class tController;
class tVScroller32;

// A buss key: its caption is the buss's logical number, "." and its name,
// and follows a rename through the name controller's tallies.
class THeadphonesBussButton : public tKXButton32 {
public:
  explicit THeadphonesBussButton(ui::TComponent* Owner) : tKXButton32(Owner) {}
  ~THeadphonesBussButton() override { Follow(nullptr); }
  // Shows the buss (joins its name's tallies), or none.
  void Follow(tChannel* Buss);
  tChannel* Buss() const { return buss_; }
  void TallyChanged() override;
  void ClearTag() override;

private:
  tController* name_ = nullptr;
  tChannel* buss_ = nullptr;
};

class THeadphonesForm : public TTouchForm {
public:
  static constexpr int kBussButtons = 12;
  static constexpr int kWidth = 246, kHeight = 344;
  static constexpr int kRightEdge = 1006, kTop = 36;
  // The sources that are not busses.
  static constexpr uint16_t kSolo1ID = 0x0B00, kSolo2ID = 0x0B01, kSpeakersID = 0x0800;

  explicit THeadphonesForm(ui::TComponent* Owner);
  ~THeadphonesForm() override;

  // ---- Controls ----
  tKXButton32* Solo1Button = nullptr;     // "Solo 1"
  tKXButton32* Solo2Button = nullptr;     // "Solo 2"
  tKXButton32* SpeakersButton = nullptr;  // "Speakers"
  tKXButton32* AuxesButton = nullptr;     // "auxes", header 5
  tKXButton32* GroupsButton = nullptr;    // "groups", header 6
  tVScroller32* Scroller = nullptr;
  tKXLabel32* HeadphonesSourceTallyLabel = nullptr;  // hidden: follows the source
  std::array<THeadphonesBussButton*, kBussButtons> BussButtons{};

  void FormCreate() override;
  // Leaves the tallies and gives up the panel's place, then closes.
  void ClosePanel();
  void CreateBussButtons();
  void ShowBussButtons(int acType);
  void SetBussButtons();
  void ConnectBussLabel(THeadphonesBussButton* aButton, bool Connect);
  void DisplayCurrentSource();

  void CloseButtonChange();
  void ScrollerChange();
  void BussTypeButtonChange(tKXButton32* Sender);
  void BussButtonChange(tKXButton32* Sender);
  void HeadphonesSourceTallyLabelValueChange();

  // The source controller, and the channel ID it names (0 none).
  tController* SourceController() const;
  uint16_t CurrentSourceID() const;

private:
  void Unbind();
  bool closed_ = false;
};
