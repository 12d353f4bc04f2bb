// The speaker check panel on the master screen of a console started as the
// program starts, opened by its command through the registry: its keys by
// the width of the control room's speaker set, the solo/mute exchange and
// its colours, the command's values, and the check's end, after which no
// speaker stays soloed or muted in the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/MonitorSources.h"
#include "platform/sys/Messages.h"
#include "screens/monitoring/SpeakerCheck.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "support/SimulatedEngine.h"
#include "ui/kit/Indicators32.h"

namespace speakerchecktest {

class SpeakerCheck : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    SpeakersList().Clear();
    // No monitoring panel in this world, though a test before installed
    // it: the check then stands on the main form.
    ScreenLayerHooks.CreateMonitoringPanel = nullptr;
    ScreenLayerHooks.CloseMonitoringPanel = nullptr;
    InstallSpeakerCheckPanel();
  }
  void TearDown() override {
    CloseSpeakerCheckPanel();
    sys::ProcessMessages();
    engine_.reset();
    MasterFormWorld::TearDown();
    SpeakersList().Clear();
    SpeakersList().LastAssignedID = 0;
  }
  void Start(bool WithEngine = false) {
    if (WithEngine)
      ASSERT_NO_FATAL_FAILURE(StartWithEngine(engine_));
    else
      ASSERT_NO_FATAL_FAILURE(StartWindowed());
    cr = ControlRoomModule;
    ASSERT_NE(cr, nullptr);
  }
  // A set of Width speakers on speaker button a, made the control room's
  // current set.
  void CurrentSet(int Width) {
    auto* set = new tSpeakers(uint8_t(Width));
    set->AssignedButton = 1;
    SpeakersList().Add(set);
    cr->SwitchSpeakers(1);
    Service();
  }
  static void Exec(int32_t Value, bool ToNetwork = false) {
    CommandList->Execute(speakercheck::kGroup, speakercheck::kPanelSub, 0, Value, ToNetwork);
  }
  // The controllers' queued changes processed and shown, as the main
  // loop does.
  void Service() {
    ServiceRTControls();
    while (form->ServiceChangedControllers()) {
    }
  }
  void Press(tKXButton32* b) {
    b->Touch(1, 1);
    b->Release();
    Service();
  }
  TSpeakerCheckForm& Open() {
    Exec(1);
    EXPECT_NE(SpeakerCheckPanel(), nullptr);
    return *SpeakerCheckPanel();
  }
  // The speaker mutes the engine has been sent since the last look, by
  // monitor output.
  std::vector<std::pair<int, uint32_t>> MuteWords() {
    EXPECT_TRUE(engine_->Settle());
    std::vector<std::pair<int, uint32_t>> words;
    for (const auto& m : engine_->arrived)
      if (m.ID() == (16u << 8 | 34u)) words.emplace_back(int(m.Channel()), m.Data(0));
    return words;
  }

  tCRModule* cr = nullptr;
  std::unique_ptr<enginetest::tSimulatedEngine> engine_;
};

TEST_F(SpeakerCheck, KeysFollowTheWidthOfTheCurrentSpeakerSet) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const struct {
    int Width;
    // L, C, R, Sl, Sr, LFE: a blank caption is a disabled key.
    std::vector<std::string> Captions;
  } cases[] = {{1, {"M", "", "", "", "", ""}},
               {2, {"L", "", "R", "", "", ""}},
               {3, {"L", "C", "R", "", "", ""}},
               {4, {"L", "C", "R", "S", "", ""}},
               {6, {"L", "C", "R", "Sl", "Sr", "LFE"}}};
  for (const auto& c : cases) {
    SpeakersList().Clear();
    CurrentSet(c.Width);
    TSpeakerCheckForm& p = Open();
    const auto keys = p.SpeakerButtons();
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i]->Caption(), c.Captions[i]) << "width " << c.Width << " key " << i;
      EXPECT_EQ(keys[i]->Enabled(), !c.Captions[i].empty()) << "width " << c.Width << " key " << i;
    }
    EXPECT_TRUE(p.SoloSpeakersButton->Enabled());
    EXPECT_TRUE(p.MuteSpeakersButton->Enabled());
    // The monitoring panel hands a new width to the open panel.
    SpeakerCheckSetStereoMode(6);
    EXPECT_EQ(p.SubSpeakerButton->Caption(), "LFE");
    SpeakerCheckSetStereoMode(c.Width);
    EXPECT_EQ(p.LeftSpeakerButton->Caption(), c.Captions[0]);
    Exec(0);
    sys::ProcessMessages();
  }
}

TEST_F(SpeakerCheck, ItStandsOnTheMasterScreenWithWideTouchAreasAndKeysBoundToTheControlRoom) {
  ASSERT_NO_FATAL_FAILURE(Start());
  CurrentSet(6);
  TSpeakerCheckForm& p = Open();
  EXPECT_EQ(p.Title(), "Speaker Check");
  EXPECT_EQ(p.Parent(), form.get()) << "without a monitoring panel it stands on the main form";
  EXPECT_EQ(p.Left(), TSpeakerCheckForm::kLeft);
  EXPECT_EQ(p.Top(), TSpeakerCheckForm::kTop);
  EXPECT_EQ(p.CRChannel, 0x0800);
  const auto keys = p.SpeakerButtons();
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_NE(keys[i]->Tag, 0) << i;
    EXPECT_EQ(reinterpret_cast<tController*>(keys[i]->Tag), cr->FindController(0, speakercheck::kSpeakerParameters[i]));
    EXPECT_EQ(keys[i]->MessageHeader(), 0x08001800u | speakercheck::kSpeakerParameters[i]);
  }
  EXPECT_EQ(reinterpret_cast<tController*>(p.SoloSpeakersButton->Tag), cr->SpeakerSoloMuteControl);
  EXPECT_EQ(p.MuteSpeakersButton->Tag, 0) << "mutes has no controller";
  for (tKXButton32* b : {p.LeftSpeakerButton, p.SubSpeakerButton, p.SoloSpeakersButton, p.MuteSpeakersButton}) {
    const gfx::TRect r = b->BoundsRect();
    EXPECT_EQ(b->TouchRect.Left, r.Left - 9) << b->Name;
    EXPECT_EQ(b->TouchRect.Top, r.Top - 9) << b->Name;
    EXPECT_EQ(b->TouchRect.Right, r.Right + 10) << b->Name;
    EXPECT_EQ(b->TouchRect.Bottom, r.Bottom + 10) << b->Name;
  }
  // A speaker key touched reaches its solo controller.
  Press(p.CentreSpeakerButton);
  EXPECT_EQ(cr->SpeakerSoloControls[2]->OutputValue, 1);
  // The controller changed elsewhere shows on the key.
  cr->SpeakerSoloControls[2]->SetFromSurface(false, 0);
  Service();
  EXPECT_EQ(p.CentreSpeakerButton->Value(), 0);
}

TEST_F(SpeakerCheck, SolosAndMutesExchangeAndColourTheSpeakerKeys) {
  ASSERT_NO_FATAL_FAILURE(Start());
  CurrentSet(6);
  TSpeakerCheckForm& p = Open();
  const auto expect = [&](bool Solos, const char* Step) {
    EXPECT_EQ(cr->SpeakerSoloMuteControl->OutputValue, Solos ? 1 : 0) << Step;
    EXPECT_EQ(p.SoloSpeakersButton->Value(), Solos ? 1 : 0) << Step;
    EXPECT_EQ(p.MuteSpeakersButton->Value(), Solos ? 0 : 1) << Step;
    for (tKXButton32* b : p.SpeakerButtons())
      EXPECT_EQ(b->ActiveColour(), Solos ? speakercheck::kSoloColour : speakercheck::kMuteColour) << Step << " " << b->Name;
    EXPECT_FALSE(p.Toggling) << Step;
  };
  expect(false, "opened");
  const struct {
    const char* Step;
    tKXButton32* TSpeakerCheckForm::*Key;
    bool Solos;
  } steps[] = {{"solos touched", &TSpeakerCheckForm::SoloSpeakersButton, true},
               {"mutes touched", &TSpeakerCheckForm::MuteSpeakersButton, false},
               {"mutes touched again", &TSpeakerCheckForm::MuteSpeakersButton, true},
               {"solos touched again", &TSpeakerCheckForm::SoloSpeakersButton, false}};
  for (const auto& s : steps) {
    Press(p.*s.Key);
    expect(s.Solos, s.Step);
  }
  // The mode set from elsewhere (the surface, a peer) shows here.
  cr->SpeakerSoloMuteControl->SetFromSurface(false, 1);
  Service();
  expect(true, "set from elsewhere");
}

TEST_F(SpeakerCheck, TheCommandOpensClosesAndTogglesAndNothingWhenTheStateMatches) {
  ASSERT_NO_FATAL_FAILURE(Start());
  CurrentSet(2);
  const tCommandRec* rec = CommandList->Find(speakercheck::kGroup, speakercheck::kPanelSub);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->Description, "Speaker Check panel");
  EXPECT_EQ(rec->MacroGroup, 0);
  EXPECT_EQ(rec->MinValue, 0);
  EXPECT_EQ(rec->MaxValue, 1);
  const struct {
    int32_t Value;
    bool Open;
    bool Same;  // the panel is the one open before
  } steps[] = {{0, false, true}, {1, true, false}, {1, true, true}, {-1, false, false},
               {-1, true, false}, {2, false, false}, {2, false, true}, {0, false, true}};
  TSpeakerCheckForm* before = nullptr;
  for (const auto& s : steps) {
    Exec(s.Value);
    sys::ProcessMessages();
    EXPECT_EQ(SpeakerCheckPanel() != nullptr, s.Open) << "value " << s.Value;
    if (s.Open && s.Same) {
      EXPECT_EQ(SpeakerCheckPanel(), before) << "value " << s.Value << " made it again";
    }
    before = SpeakerCheckPanel();
  }
  // Its close key closes it, through the command.
  TSpeakerCheckForm& p = Open();
  p.CloseButton->Touch(1, 1);
  p.CloseButton->Release();
  sys::ProcessMessages();
  EXPECT_EQ(SpeakerCheckPanel(), nullptr);
}

TEST_F(SpeakerCheck, ClosingEndsTheCheckWithNoSpeakerSoloedOrMuted) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  CurrentSet(6);
  struct tCase {
    const char* How;
    bool Solos;
    void (*Close)();
  };
  const tCase cases[] = {{"the command", true, [] { Exec(0, true); }},
                         {"the close key", false,
                          [] {
                            SpeakerCheckPanel()->CloseButton->Touch(1, 1);
                            SpeakerCheckPanel()->CloseButton->Release();
                          }},
                         {"the monitoring panel closing", true, [] { CloseSpeakerCheckPanel(); }}};
  for (const auto& c : cases) {
    TSpeakerCheckForm& p = Open();
    if (c.Solos) Press(p.SoloSpeakersButton);
    Press(p.RightSpeakerButton);
    ASSERT_EQ(cr->SpeakerSoloControls[4]->OutputValue, 1) << c.How;
    const std::vector<std::pair<int, uint32_t>> soloed = MuteWords();
    ASSERT_FALSE(soloed.empty()) << c.How;
    c.Close();
    sys::ProcessMessages();
    Service();
    EXPECT_EQ(SpeakerCheckPanel(), nullptr) << c.How;
    for (size_t i = 0; i < cr->SpeakerSoloControls.size(); ++i)
      if (const tController* k = cr->SpeakerSoloControls[i]) {
        EXPECT_EQ(k->OutputValue, 0) << c.How << " position " << i;
      }
    // Every output of the 5.1 set is open again in the engine.
    std::vector<std::pair<int, uint32_t>> words = MuteWords();
    std::vector<std::pair<int, uint32_t>> open;
    for (int leg = 0; leg < 6; ++leg) open.emplace_back(leg, 0);
    std::sort(words.begin(), words.end());
    EXPECT_EQ(words, open) << c.How;
    if (c.Solos) {
      cr->SpeakerSoloMuteControl->SetFromSurface(false, 0);
      Service();
      MuteWords();
    }
  }
}

TEST_F(SpeakerCheck, TheSpeakerCheckPanelAsTheOperatorSeesIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  CurrentSet(6);
  TSpeakerCheckForm& p = Open();
  Press(p.SoloSpeakersButton);
  Press(p.LeftSpeakerButton);
  form->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(p.Width(), p.Height());
  shot.CopyPixels(0, 0, p.BoundsRect(), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/monitoring/reference", "speaker_check_panel_51"));
}

}  // namespace speakerchecktest
