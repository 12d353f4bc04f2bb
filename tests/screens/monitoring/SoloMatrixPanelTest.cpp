// The solo mix panel on the master screen of a console started as the
// program starts: its captions, the width buttons touched on the display
// (the panel's address, its leg buttons, the width kept for the next
// opening and not past a restart), the solo commands of group 1630 by
// width, and the redraw that follows only a change of the width shown.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/MasterForm.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Group.h"
#include "core/model/RackTable.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ModelHooks.h"
#include "core/modules/AudioModules.h"
#include "core/modules/FeedMatrix.h"
#include "core/modules/SoloMixMatrix.h"
#include "core/modules/SoloModule.h"
#include "platform/sys/Messages.h"
#include "screens/monitoring/GroupToGroup.h"
#include "ui/kit/ButtonList.h"
#include "screens/monitoring/SoloMatrix.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "support/SimulatedEngine.h"
#include "ui/kit/Indicators32.h"
#include "SoloMixTestWorld.h"

// A named namespace: the test files of this program share unity units.
namespace solopaneltest {

// Drives the solo mix panel by touches and by the solo commands, then checks the model, the
// captions and the gains that come out. One fixture starts the windowed console and opens the
// panel through the registered opener; the other starts it with a simulated engine and reads the
// feed gains that arrive there. The solo mix matrix, the remembered width, ConsoleRec and the
// panel registry are global and outlive a test, so the fixtures reset what they use. Tear-down
// closes the panel first, and takes away the hooks and the matrix behind it afterwards.
class SoloMatrixPanel : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    ReplaceSoloMixMatrix(nullptr);
    // The width last shown is kept for the whole process. Without this reset the first opening
    // would show the width an earlier test left, not stereo.
    ResetLastSoloSourceType();
    InstallGroupToGroupSources();
    InstallSoloMixMatrix();
    RegisterGroupToGroupCommands();
    ConsoleRec = tConsoleRec();
    ConsoleRec.nInputs[0] = 2;
    // A fatal assertion inside a helper returns from that helper alone; the wrapper makes set-up
    // stop here as well.
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
  }
  void TearDown() override {
    if (ISoloMixPanel* p = OpenPanels().Find<ISoloMixPanel>()) p->CloseSoloMixPanel();
    sys::ProcessMessages();
    SetSoloMixAddressing(nullptr, nullptr);
    SetSoloMixMatrixReplaced(nullptr);
    // The opener is registered anew by the set-up of the next test, so the one from this test has
    // to leave the registry.
    if (auto* o = OpenPanels().Find<ISoloMixPanelOpener>()) OpenPanels().Closed<ISoloMixPanelOpener>(o);
    MasterFormWorld::TearDown();
    ResetModelHooks();
    ReplaceSoloMixMatrix(nullptr);
    ResetLastSoloSourceType();
  }
  // As a solo buss's key opens it: through the program's opener.
  TSoloMatrixForm& Open() {
    auto* opener = OpenPanels().Find<ISoloMixPanelOpener>();
    // EXPECT is used because gtest's fatal assertions need a function that returns void, and this
    // one returns the panel.
    EXPECT_NE(opener, nullptr);
    opener->OpenSoloMixPanel(ScreenForms[0], nullptr, 0, 0, 100, 60);
    auto* p = dynamic_cast<TSoloMatrixForm*>(OpenPanels().Find<ISoloMixPanel>());
    EXPECT_NE(p, nullptr);
    return *p;
  }
  // Treat the reference as spent after this call: the tests take a new one from Open. The messages
  // are run here so that the next opening starts with the closing complete.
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
  // The last argument keeps the command off the network. Value is a plain number, a packed node or
  // the bits of a float, depending on Sub.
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
  // The tag is the number of signals, which is why 5.1 carries 6. No button stands for a width of
  // 5.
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
  // The first touch puts up the question; the second touch on the same key takes it away
  // unanswered, which clears the pointer.
  ASSERT_NE(p.DefaultConfirmForm, nullptr);
  Press(p.FeedsDefaultAllButton);
  EXPECT_EQ(p.DefaultConfirmForm, nullptr);
}

TEST_F(SoloMatrixPanel, WidthButtonsPointThePanelAtThatWidthsSourceAndTheWidthIsKeptForTheRunOnly) {
  TSoloMatrixForm& p = Open();
  EXPECT_EQ(p.ChannelID, 0x0B02) << "a first opening shows stereo";
  EXPECT_EQ(p.MixStereoButton->Value(), 1);
  // The low byte of the address is the width: 0x0B06 is the 5.1 source with six legs. The list
  // starts away from stereo, so the first touch must change something, and ends on 5.1, so the
  // reopened panel can't pass by showing its stereo default.
  const struct {
    tKXButton32* Button;
    int ID, Legs;
  } cases[] = {{p.Mix51Button, 0x0B06, 6}, {p.MixMonoButton, 0x0B01, 1}, {p.MixLCRButton, 0x0B03, 3},
               {p.MixLCRSButton, 0x0B04, 4}, {p.MixStereoButton, 0x0B02, 2}, {p.Mix51Button, 0x0B06, 6}};
  for (const auto& c : cases) {
    Press(c.Button);
    EXPECT_EQ(p.ChannelID, c.ID);
    EXPECT_EQ(p.CurrentSourceType(), c.ID & 0xFF);
    // Pointers are compared: the panel has to work on the live source of the current matrix,
    // because the commands change that one.
    EXPECT_EQ(p.GroupSource, CurrentSoloMixMatrix().GetMatrix(uint8_t(c.ID & 0xFF)));
    EXPECT_EQ(VisibleLegs(p), c.Legs);
    EXPECT_EQ(p.CurrentMatrix, p.GroupSource->GetFeedMatrix(0)) << "the first leg shows";
    EXPECT_EQ(p.SignalButtons[0]->Value(), 1);
    // The width buttons act as a radio group, so the four not touched must be dark.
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
  // The first index is the feed width and the second the signal within it, so this is signal 1 of
  // the LCR feeds, the centre. The panel still shows leg 0 of the stereo source.
  tKXButton32* centre = p.FeedButtons[3][1];
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(centre->Caption(), "OFF") << "a stereo solo leg starts off the centre";
  // The leg is part of the command number, while the index holds the source's address, the feed
  // width and the signal. The gain travels as the bit pattern of a float, so it arrives unrounded
  // and can be compared exactly.
  Exec(kAdjustLeg0, AdjustIndex(ChannelIDOf(cgSolo, 3), 3, 1), [] {
    float g = 0.5012f;
    int32_t bits;
    std::memcpy(&bits, &g, 4);
    return bits;
  }());
  EXPECT_EQ(lcr->GetFeedMatrix(0)->GetNodeGain(3, 1), 0.5012f);
  EXPECT_EQ(stereo->GetFeedMatrix(0)->GetNodeGain(3, 1), 0.0f);
  // Written straight into the model, behind the panel's back. The caption now lags at OFF while
  // the gain is 1.0, so a redraw of this leg will give itself away by showing 0dB.
  stereo->GetFeedMatrix(0)->SetNodeGain(3, 1, 1.0f);
  Exec(kSwitch, LegIndex(ChannelIDOf(cgSolo, 3), 1), NodeValue(3, 1, true));
  EXPECT_EQ(centre->Caption(), "OFF") << "an LCR change leaves the stereo panel as it was";
  // The shown width's other leg: no redraw either; its shown leg: redrawn.
  Exec(kDefault, LegIndex(ChannelIDOf(cgSolo, 2), 1), 0);
  EXPECT_EQ(centre->Caption(), "OFF");
  // A value that names a node defaults that node alone. Node 6/5 is picked so that 3/1 keeps its
  // 1.0; defaulting the whole leg would put the centre back to OFF and hide the redraw.
  Exec(kDefault, LegIndex(ChannelIDOf(cgSolo, 2), 0), NodeValue(6, 5));
  EXPECT_EQ(centre->Caption(), "0dB");
  // Widths without a source and legs past the count do nothing.
  for (const int32_t index : {LegIndex(ChannelIDOf(cgSolo, 5), 0), LegIndex(ChannelIDOf(cgSolo, 8), 0),
                              LegIndex(ChannelIDOf(cgSolo, 2), 2), LegIndex(ChannelIDOf(cgSolo, 6), 6)})
    Exec(kSwitch, index, NodeValue(1, 0, false));
  // The ignored commands all asked for node 1/0 to go off. Legs count from 0, so leg 2 of stereo
  // and leg 6 of 5.1 are the first ones past the end.
  EXPECT_NE(stereo->GetFeedMatrix(0)->GetNodeGain(1, 0), 0.0f);
  // A touch on a feed button addresses the shown width.
  Press(p.Mix51Button);
  tAudioSource* wide = CurrentSoloMixMatrix().GetMatrix(6);
  const float before = wide->GetFeedMatrix(0)->GetNodeGain(1, 0);
  // A touch toggles the node. If it began at zero, the touch would switch it on and the check
  // below would mean nothing.
  ASSERT_NE(before, 0.0f);
  Press(p.FeedButtons[1][0]);
  EXPECT_EQ(wide->GetFeedMatrix(0)->GetNodeGain(1, 0), 0.0f);
  EXPECT_EQ(p.FeedButtons[1][0]->Caption(), "OFF");
}

TEST_F(SoloMatrixPanel, TheSoloMixPanelAsTheOperatorSeesIt) {
  TSoloMatrixForm& p = Open();
  Press(p.Mix51Button);
  // The panel is drawn on the master form's surface, so the form is painted first and the panel's
  // rectangle is then cut out of it.
  form->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(p.Width(), p.Height());
  shot.CopyPixels(0, 0, p.BoundsRect(), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/monitoring/reference", "solo_mix_panel_51"));
}

TEST_F(SoloMatrixPanel, ASessionsMatrixTakesThePlaceOfTheOneShown) {
  TSoloMatrixForm& p = Open();
  Press(p.MixLCRButton);
  // As a session's section does: the shown source is freed.
  ReplaceSoloMixMatrix(std::make_unique<tSoloMixMatrix>());
  // Looked up after the replacement, since a pointer taken before it would refer to the freed
  // source.
  tAudioSource* lcr = CurrentSoloMixMatrix().GetMatrix(3);
  EXPECT_EQ(p.GroupSource, lcr);
  EXPECT_EQ(p.CurrentMatrix, lcr->GetFeedMatrix(0));
  EXPECT_EQ(p.ChannelID, 0x0B03);
  Press(p.FeedButtons[3][0]);
  EXPECT_EQ(lcr->GetFeedMatrix(0)->GetNodeGain(3, 0), 0.0f);
}

// ---- The solo busses at the engine ----

constexpr uint8_t kBussFeedModule = 4, kFeedGain = 36;
constexpr uint16_t kInputSection = 0;

class SoloMixCommands : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    solomixtest::InstallSoloMixWorld();
    // A mono, a stereo and an LCR input.
    ConsoleRec = tConsoleRec();
    // The index is the width less one: one input each of widths 1, 2 and 3, which are the widths
    // the cases below go through.
    ConsoleRec.nInputs[0] = 1;
    ConsoleRec.nInputs[1] = 1;
    ConsoleRec.nInputs[2] = 1;
    ASSERT_NO_FATAL_FAILURE(StartWithEngine(engine));
  }
  void TearDown() override {
    solomixtest::ReleaseSoloMixWorld();
    EndFormAndEngine(engine);
    // The rack table is global too; blank records keep this console's racks out of the next test.
    for (tRackRec& r : RackTable) r = tRackRec();
    EndWorld();
    ResetModelHooks();
    ReplaceSoloMixMatrix(nullptr);
  }
  void Reset() override {
    ResetRunState();
    NoEngine = true;
  }
  // Finds the first input channel of the given width, going through the input groups in order, or
  // null when there is none. A StereoMode of 0 counts as mono, hence the lower bound of 1.
  static tChannel* Input(int Width) {
    for (int g = cgInputs1; g <= cgInputs4; ++g)
      if (tGroup* grp = tConsole::FindGroup(uint8_t(g)))
        for (int i = 0; i < grp->Count(); ++i)
          if (std::max<int>(1, grp->Channel(i)->StereoMode()) == Width) return grp->Channel(i);
    return nullptr;
  }
  // The solo feed gains the engine got from a channel's legs to a solo
  // buss's legs: (leg, buss leg) -> the last gain.
  std::map<std::pair<int, int>, float> FeedGains(const tChannel* Ch, const tChannel* Buss) {
    std::map<std::pair<int, int>, float> gains;
    for (const auto& m : engine->arrived) {
      // The low byte of the ID is the parameter and the next byte the module, so a solo feed gain
      // ends in 0x0424. The top four bits of the band give the section.
      if (((m.ID() >> 8) & 0xFF) != kBussFeedModule || (m.ID() & 0xFF) != kFeedGain ||
          (m.Band() & 0xF000) != kInputSection)
        continue;
      // Messages carry absolute audio channels; taking off the first one of the channel gives the
      // leg. For a stereo channel starting at 10, channel 11 is leg 1, and 12 gives leg 2, which
      // belongs to a neighbour and is dropped.
      const int leg = int(m.Channel()) - Ch->nAudioChannel, bussLeg = int(m.Band() & 0x0FFF) - Buss->nAudioChannel;
      if (leg < 0 || leg >= std::max<int>(1, Ch->StereoMode()) || bussLeg < 0 ||
          bussLeg >= std::max<int>(1, Buss->StereoMode()))
        continue;
      float g;
      const uint32_t w = m.Data(0);
      std::memcpy(&g, &w, 4);
      gains[{leg, bussLeg}] = g;
    }
    return gains;
  }
  std::unique_ptr<enginetest::tSimulatedEngine> engine;
};

TEST_F(SoloMixCommands, ASoloCommandReachesEverySoloBussForTheChannelsOfItsWidthOnly) {
  using namespace g2gcmd;
  tChannel* mono = Input(1);
  tChannel* stereo = Input(2);
  tChannel* lcr = Input(3);
  ASSERT_TRUE(mono && stereo && lcr);
  int busses = 0;
  for (tSoloModule* m : SoloModules) busses += m ? 1 : 0;
  ASSERT_EQ(busses, 2) << "the console has both solo busses";
  // 0.3125 is 5/16, which a float holds exactly.
  const float mark = 0.3125f;
  int32_t bits;
  std::memcpy(&bits, &mark, 4);
  // Leg is the last one of the changed width. Each input is changed once and stands as the
  // bystander once; the LCR input changes in the first round and must be silent in the last.
  const struct {
    tChannel* Changed;
    tChannel* Other;
    int Leg;
  } cases[] = {{lcr, stereo, 2}, {stereo, mono, 1}, {mono, lcr, 0}};
  for (const auto& c : cases) {
    const int width = std::max<int>(1, c.Changed->StereoMode());
    ASSERT_TRUE(engine->Settle());
    // Each leg's node into the first signal of every buss width the busses
    // have.
    for (tSoloModule* m : SoloModules) {
      if (!m) continue;
      const auto* buss = static_cast<const tChannel*>(m->Parent);
      const int bw = std::max<int>(1, buss->StereoMode());
      // The index joins the width of the changed source with the width of the buss, signal 0.
      // Busses of equal width get the same command twice, with the same value.
      CommandList->Execute(kGroup, uint16_t(kAdjustLeg0 + c.Leg), AdjustIndex(ChannelIDOf(cgSolo, uint8_t(width)), bw, 0),
                           bits, true);
    }
    ASSERT_TRUE(engine->Settle());
    for (tSoloModule* m : SoloModules) {
      if (!m) continue;
      const auto* buss = static_cast<const tChannel*>(m->Parent);
      const auto gains = FeedGains(c.Changed, buss);
      // The key is the changed leg and buss leg 0, matching signal 0 in the command.
      const auto at = gains.find({c.Leg, 0});
      ASSERT_NE(at, gains.end()) << width << " into buss " << buss->ID();
      EXPECT_FLOAT_EQ(at->second, mark) << width;
      EXPECT_TRUE(FeedGains(c.Other, buss).empty()) << "another width stays: " << width;
    }
  }
}

}  // namespace solopaneltest
