// The talk-to-buss set-up of one talkback channel: a feeds panel that lists
// groups, auxes and matrix busses and binds each buss key to the talkback
// channel's talk-to route of that buss. One at a time. GUI thread only.
#pragma once

#include <functional>

#include "screens/monitoring/ChannelFeeds.h"

class TTalkToAuxSetupForm : public TChannelFeedsForm {
public:
  explicit TTalkToAuxSetupForm(ui::TComponent* Owner);
  ~TTalkToAuxSetupForm() override;
  // Run when the panel goes, after its own close.
  std::function<void()> OnClosed;
};
