// The no-source set-up of a solo buss: a feeds panel that lists groups,
// auxes and matrix busses and picks the one buss the solo buss hears while
// nothing is soloed (its no-source route). Opened in the solo strip's "no
// source" view. GUI thread only.
#pragma once

#include "screens/monitoring/ChannelFeeds.h"

class TNoSoloSetupForm : public TChannelFeedsForm {
public:
  // Where the set-up stands unless it is too tall to end above the
  // screen's keys there.
  static constexpr int kTop = 321;
  static constexpr int kWidth = kFeedsWidth;
  explicit TNoSoloSetupForm(ui::TComponent* Owner);

  void SetTitle() override;
  void AssignBussButtons() override;
  // Each buss key is on exactly when the no-source route names its buss.
  void SetBussButtons();
  // Sets the no-source route to the buss of the key, or to none when it
  // went off; refused by the operator lock, the keys show the route again.
  void BussButtonChange(ui::TObject* Sender) override;
  // The solo buss's no-source route controller, or null.
  tController* NoSourceControl() const;

  tKXLabel32* AuxesLabel = nullptr;   // "auxes"
  tKXLabel32* MatrixLabel = nullptr;  // "matrix"
};
