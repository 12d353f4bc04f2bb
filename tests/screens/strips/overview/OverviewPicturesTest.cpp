// Reference pictures of the overview: both tiles of a stereo input with its
// compressor and gate in, a 5.1 group buss on the double tile, and a small
// bank window of mixed channels.
#include <gtest/gtest.h>

#include <memory>

#include "core/model/ChannelTypes.h"
#include "screens/strips/overview/OverviewBank.h"
#include "screens/strips/overview/OverviewChannel.h"
#include "screens/strips/overview/OverviewWorld.h"
#include "platform/sys/Messages.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"

namespace {

// Compares painted tiles and a painted bank window with stored pictures, so everything that could
// vary is fixed before painting. Each test binds its channels first, since the controllers that
// switch the dynamics in are found through the tile's own buttons. LightTile then gives the meters
// set levels, and only then is the surface painted and compared.
constexpr const char* kOverviewReference = "tests/screens/strips/overview/reference";

// Each existing leg meter is 30 below the one before it, with its peak 12 above the level:
// 230/242, 200/212, 170/182. An empty slot uses up no step.
void LightTile(TOverviewChannelForm& t) {
  int level = 230;
  for (tVMeter32* m : t.ChannelMeters)
    if (m) {
      m->ShowMeterLevel(level);
      m->ShowMeterPeak(std::min(255, level + 12));
      level -= 30;
    }
  // Hidden dynamics meters are passed over, so the compressor must be switched in before this
  // runs.
  for (tVMeter32* m : {t.OvDynamicsInMeter, t.OvLeftDynamicsInMeter, t.OvRightDynamicsInMeter, t.OvDynamicsGRMeter})
    if (m && m->Visible()) m->ShowMeterLevel(160);
}

class OverviewPictures : public tOverviewWorld {};

TEST_F(OverviewPictures, Tiles) {
  struct {
    const char* Name;
    bool Double;
    tChannel* Channel;
  } cases[] = {
      {"tile_stereo_input", false, OfType(1, 2)},
      {"tile_x2_stereo_input", true, OfType(1, 2)},
      {"tile_x2_51_group", true, OfType(cgGroupOutputs, 6)},
  };
  for (const auto& c : cases) {
    std::unique_ptr<TOverviewChannelForm> t(c.Double ? new TOverviewX2ChannelForm(nullptr)
                                                     : new TOverviewChannelForm(nullptr));
    t->SetChannel(c.Channel);
    SetOutput(TChannelForm::BoundController(t->OvCompInButton), 1);
    SetOutput(TChannelForm::BoundController(t->OvGateInButton), 1);
    LightTile(*t);
    // Level 253 puts the yellow lamp on glyph 6 and leaves the green one at 0.
    t->OvGateRedInd->SetValue(253);
    t->Show();
    t->PaintAll();
    EXPECT_TRUE(testsupport::MatchesReference(t->Surface(), kOverviewReference, c.Name)) << c.Name;
  }
}

TEST_F(OverviewPictures, BankWindow) {
  ui::TForm screen(nullptr);
  screen.SetBounds(0, 0, 400, 300);
  ScreenForms[0] = &screen;
  tChannelBankRec* b = ChannelBanks->CreateBank(nullptr);
  // The 0 leaves a place without a channel, which the lighting loop below has to skip.
  const uint16_t ids[] = {OfType(1, 1, 0)->ID(), OfType(1, 1, 1)->ID(), OfType(1, 2)->ID(), OfType(1, 6)->ID(),
                          OfType(cgAuxOutputs, 2)->ID(), OfType(cgGroupOutputs, 6)->ID(), OfType(cgControlGroups)->ID(),
                          0, OfType(1, 1, 2)->ID()};
  for (size_t i = 0; i < std::size(ids); ++i) b->ChannelIDs[i] = ids[i];
  b->Name = "Mixed";
  b->OverviewPosition = {0, 0};
  {
    TOverviewBankForm w(&screen, false);
    b->BankOverviewForm = &w;
    int index = 0;
    while (ChannelBanks->Bank(index) != b) ++index;
    w.SetBank(index);
    for (TOverviewChannelForm* t : w.ChannelForms)
      if (t->Channel) LightTile(*t);
    // Drawn as a window of its own.
    w.SetParent(nullptr);
    w.Show();
    w.PaintAll();
    EXPECT_TRUE(testsupport::MatchesReference(w.Surface(), kOverviewReference, "bank_window"));
    // The bank record outlives the window, so its pointer is cleared before the window goes.
    b->BankOverviewForm = nullptr;
  }
  ScreenForms[0] = nullptr;
}

}  // namespace
