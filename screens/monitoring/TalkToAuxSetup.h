// The talk-to-buss set-up of one talkback channel: a feeds panel that lists
// groups, auxes and matrix busses and binds each buss key to the talkback
// channel's talk-to route of that buss. One at a time. GUI thread only.
#pragma once

#include <functional>

#include "screens/monitoring/ChannelFeeds.h"

class TTalkToAuxSetupForm : public TChannelFeedsForm {
public:
  // Matrix busses are listed only on consoles with fewer matrix inputs.
  static constexpr int kMatrixInputsLimit = 32;
  explicit TTalkToAuxSetupForm(ui::TComponent* Owner);
  ~TTalkToAuxSetupForm() override;

  // Opens on the type key of the first buss the channel talks to.
  void SetChannel(tConsoleList* aChannel) override;
  // The title is its own; the channel does not name it.
  void SetTitle() override {}
  // The talkback channel's talk-to route of the buss: parameter 234 for an
  // aux, 230 for a group, 229 for a matrix buss, 0 for any other type;
  // band = the buss's number.
  uint32_t GetButtonMessage(const tChannel& Buss) const override;
  void FormClose();

  tKXLabel32* AuxesLabel = nullptr;   // "auxes"
  tKXLabel32* MatrixLabel = nullptr;  // "matrix"
  // Run when the panel goes, after its own close.
  std::function<void()> OnClosed;
};

// The open set-up, or null.
extern TTalkToAuxSetupForm* TalkToAuxSetupForm;
