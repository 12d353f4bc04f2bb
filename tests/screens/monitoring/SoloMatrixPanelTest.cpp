// The solo mix panel on the master screen of a console started as the
// program starts: its captions, the width buttons touched on the display
// (the panel's address, its leg buttons, the width kept for the next
// opening and not past a restart), the solo commands of group 1630 by
// width, and the redraw that follows only a change of the width shown.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ModelHooks.h"
#include "core/modules/FeedMatrix.h"
#include "core/modules/SoloMixMatrix.h"
#include "platform/sys/Messages.h"
#include "screens/monitoring/GroupToGroup.h"
#include "screens/monitoring/SoloMatrix.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"

// A named namespace: the test files of this program share unity units.
namespace solopaneltest {

class SoloMatrixPanel : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    ReplaceSoloMixMatrix(nullptr);
    ResetLastSoloSourceType();
    InstallGroupToGroupSources();
    InstallSoloMixMatrix();
    RegisterGroupToGroupCommands();
    ConsoleRec = tConsoleRec();
    ConsoleRec.nInputs[0] = 2;
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
  }
  void TearDown() override {
    if (ISoloMixPanel* p = OpenPanels().Find<ISoloMixPanel>()) p->CloseSoloMixPanel();
    sys::ProcessMessages();
    SetSoloMixAddressing(nullptr, nullptr);
    if (auto* o = OpenPanels().Find<ISoloMixPanelOpener>()) OpenPanels().Closed<ISoloMixPanelOpener>(o);
    MasterFormWorld::TearDown();
    ResetModelHooks();
    ReplaceSoloMixMatrix(nullptr);
    ResetLastSoloSourceType();
  }
  // As a solo buss's key opens it: through the program's opener.
  TSoloMatrixForm& Open() {
    auto* opener = OpenPanels().Find<ISoloMixPanelOpener>();
    EXPECT_NE(opener, nullptr);
    opener->OpenSoloMixPanel(ScreenForms[0], nullptr, 0, 0, 100, 60);
    auto* p = dynamic_cast<TSoloMatrixForm*>(OpenPanels().Find<ISoloMixPanel>());
    EXPECT_NE(p, nullptr);
    return *p;
  }
  static void Close(TSoloMatrixForm& p) {
    p.ClosePanel();
    sys::ProcessMessages();
  }
  static void Press(tKXButton32* b) {
    b->Touch(1, 1);
    b->Release();
  }
  static int VisibleLegs(const TSoloMatrixForm& p) {
    int n = 0;
    for (tKXButton32* b : p.SignalButtons) n += b->Visible() ? 1 : 0;
    return n;
  }
  static void Exec(uint16_t Sub, int32_t Index, int32_t Value) {
    CommandList->Execute(g2gcmd::kGroup, Sub, Index, Value, false);
  }
};

TEST_F(SoloMatrixPanel, ItIsTheGroupToGroupPanelCaptionedForSoloWithoutTheCopyList) {
  TSoloMatrixForm& p = Open();
  EXPECT_EQ(p.Title(), "Solo UpMix/DownMix");
  EXPECT_EQ(p.FeedsLabel->Caption(), "solo feeds");
  EXPECT_FALSE(p.CopyFromGroupButton->Visible());
  EXPECT_FALSE(p.CopyFromGroupButton->Enabled());
  EXPECT_FALSE(p.ButtonListFrame->Visible());
  EXPECT_EQ(p.SelectSourceTypeLabel->Caption(), "select source type");
  EXPECT_EQ(p.SourceLabel->Caption(), "source");
  const struct {
    tKXButton32* Button;
    const char* Caption;
    int Tag;
  } buttons[] = {{p.MixMonoButton, "Mono", 1},
                 {p.MixStereoButton, "Stereo", 2},
                 {p.MixLCRButton, "LCR", 3},
                 {p.MixLCRSButton, "LCRS", 4},
                 {p.Mix51Button, "5.1", 6}};
  for (const auto& b : buttons) {
    EXPECT_EQ(b.Button->Caption(), b.Caption);
    EXPECT_EQ(b.Button->Tag, b.Tag);
  }
  // "default all" asks about the solo feeds.
  Press(p.FeedsDefaultAllButton);
  ASSERT_NE(p.DefaultConfirmForm, nullptr);
  Press(p.FeedsDefaultAllButton);
  EXPECT_EQ(p.DefaultConfirmForm, nullptr);
}

TEST_F(SoloMatrixPanel, WidthButtonsPointThePanelAtThatWidthsSourceAndTheWidthIsKeptForTheRunOnly) {
  TSoloMatrixForm& p = Open();
  EXPECT_EQ(p.ChannelID, 0x0B02) << "a first opening shows stereo";
  EXPECT_EQ(p.MixStereoButton->Value(), 1);
  const struct {
    tKXButton32* Button;
    int ID, Legs;
  } cases[] = {{p.Mix51Button, 0x0B06, 6}, {p.MixMonoButton, 0x0B01, 1}, {p.MixLCRButton, 0x0B03, 3},
               {p.MixLCRSButton, 0x0B04, 4}, {p.MixStereoButton, 0x0B02, 2}, {p.Mix51Button, 0x0B06, 6}};
  for (const auto& c : cases) {
    Press(c.Button);
    EXPECT_EQ(p.ChannelID, c.ID);
    EXPECT_EQ(p.CurrentSourceType(), c.ID & 0xFF);
    EXPECT_EQ(p.GroupSource, CurrentSoloMixMatrix().GetMatrix(uint8_t(c.ID & 0xFF)));
    EXPECT_EQ(VisibleLegs(p), c.Legs);
    EXPECT_EQ(p.CurrentMatrix, p.GroupSource->GetFeedMatrix(0)) << "the first leg shows";
    EXPECT_EQ(p.SignalButtons[0]->Value(), 1);
    for (tKXButton32* b : {p.MixMonoButton, p.MixStereoButton, p.MixLCRButton, p.MixLCRSButton, p.Mix51Button})
      EXPECT_EQ(b->Value(), b == c.Button ? 1 : 0) << c.ID;
    EXPECT_EQ(p.SourceTypeBevel->Left(), c.Button->Left() + 2);
    EXPECT_GT(p.SourceTypeBevel->Top(), c.Button->Top());
  }
  EXPECT_EQ(p.SignalButtons[3]->Caption(), "LFE");
  Close(p);
  TSoloMatrixForm& again = Open();
  EXPECT_EQ(again.ChannelID, 0x0B06) << "remembered for the next opening";
  EXPECT_EQ(VisibleLegs(again), 6);
  Close(again);
  // A restart starts from stereo.
  ResetLastSoloSourceType();
  TSoloMatrixForm& restarted = Open();
  EXPECT_EQ(restarted.ChannelID, 0x0B02);
}

TEST_F(SoloMatrixPanel, TheSoloCommandsChangeTheSourceOfTheirWidthAndOnlyTheShownWidthRedraws) {
  using namespace g2gcmd;
  TSoloMatrixForm& p = Open();
  tAudioSource* stereo = CurrentSoloMixMatrix().GetMatrix(2);
  tAudioSource* lcr = CurrentSoloMixMatrix().GetMatrix(3);
  tKXButton32* centre = p.FeedButtons[3][1];
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(centre->Caption(), "OFF") << "a stereo solo leg starts off the centre";
  Exec(kAdjustLeg0, AdjustIndex(ChannelIDOf(cgSolo, 3), 3, 1), [] {
    float g = 0.5012f;
    int32_t bits;
    std::memcpy(&bits, &g, 4);
    return bits;
  }());
  EXPECT_EQ(lcr->GetFeedMatrix(0)->GetNodeGain(3, 1), 0.5012f);
  EXPECT_EQ(stereo->GetFeedMatrix(0)->GetNodeGain(3, 1), 0.0f);
  stereo->GetFeedMatrix(0)->SetNodeGain(3, 1, 1.0f);
  Exec(kSwitch, LegIndex(ChannelIDOf(cgSolo, 3), 1), NodeValue(3, 1, true));
  EXPECT_EQ(centre->Caption(), "OFF") << "an LCR change leaves the stereo panel as it was";
  // The shown width's other leg: no redraw either; its shown leg: redrawn.
  Exec(kDefault, LegIndex(ChannelIDOf(cgSolo, 2), 1), 0);
  EXPECT_EQ(centre->Caption(), "OFF");
  Exec(kDefault, LegIndex(ChannelIDOf(cgSolo, 2), 0), NodeValue(6, 5));
  EXPECT_EQ(centre->Caption(), "0dB");
  // Widths without a source and legs past the count do nothing.
  for (const int32_t index : {LegIndex(ChannelIDOf(cgSolo, 5), 0), LegIndex(ChannelIDOf(cgSolo, 8), 0),
                              LegIndex(ChannelIDOf(cgSolo, 2), 2), LegIndex(ChannelIDOf(cgSolo, 6), 6)})
    Exec(kSwitch, index, NodeValue(1, 0, false));
  EXPECT_NE(stereo->GetFeedMatrix(0)->GetNodeGain(1, 0), 0.0f);
  // A touch on a feed button addresses the shown width.
  Press(p.Mix51Button);
  tAudioSource* wide = CurrentSoloMixMatrix().GetMatrix(6);
  const float before = wide->GetFeedMatrix(0)->GetNodeGain(1, 0);
  ASSERT_NE(before, 0.0f);
  Press(p.FeedButtons[1][0]);
  EXPECT_EQ(wide->GetFeedMatrix(0)->GetNodeGain(1, 0), 0.0f);
  EXPECT_EQ(p.FeedButtons[1][0]->Caption(), "OFF");
}

TEST_F(SoloMatrixPanel, TheSoloMixPanelAsTheOperatorSeesIt) {
  TSoloMatrixForm& p = Open();
  Press(p.Mix51Button);
  form->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(p.Width(), p.Height());
  shot.CopyPixels(0, 0, p.BoundsRect(), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/monitoring/reference", "solo_mix_panel_51"));
}

}  // namespace solopaneltest
