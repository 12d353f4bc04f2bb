// What the tests of the panels a channel strip opens through this folder's
// makers share: a bay of the screen's size that the strips stand in, as the
// strip screens hold them, a strip on it, and a touch on a key. CloseBay
// frees the panels the strips opened and runs their deferred releases
// before the bay goes, so that none outlives the console it shows. A
// fixture opens the bay in its SetUp, after its makers are installed; the
// world's TearDown closes it and lets go of the makers, the commands and
// the hooks they installed.
#pragma once

#include <memory>

#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ModelHooks.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "support/ConsoleFixture.h"
#include "ui/kit/Indicators32.h"

namespace feedstest {

class StripBayWorld : public consoletest::ConsoleWorld {
protected:
  void TearDown() override {
    CloseBay();
    StripPanelFactories = tStripPanelFactories();
    FreeCommandList();
    ConsoleWorld::TearDown();
    ResetModelHooks();
  }

  void OpenBay() {
    bay = std::make_unique<ui::TForm>(nullptr);
    bay->SetBounds(0, 0, kScreenWidth, 768);
  }
  void CloseBay() {
    FreeScreenPanels();
    sys::ProcessMessages();
    bay.reset();
  }
  // The channel's strip on surface 1, at its place in the bay (strip 2 by
  // default, where the panels it opens have room on either side).
  TInputChannelForm* Strip(tChannel* Channel, int nStrip = 2) {
    auto* f = new TInputChannelForm(bay.get(), 1);
    f->nStrip = uint8_t(nStrip);
    f->SetChannel(Channel);
    f->SetBounds(62 + (nStrip - 1) * 85, 0, 85, 768);
    f->SetParent(bay.get());
    return f;
  }
  static void Press(tKXButton32* b) {
    b->Touch(1, 1);
    b->Release();
  }

  std::unique_ptr<ui::TForm> bay;
};

}  // namespace feedstest
