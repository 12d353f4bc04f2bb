// The HD-SDI panel over a built console whose rack 2 holds an HD-SDI card
// in slot 4: opened and closed by 2020/0, routes made by touching sockets,
// channels and groups, delays and switches through their commands, the
// refusals of a receive-only rack, and how it looks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/RackTable.h"
#include "screens/io/AudioIOCommands.h"
#include "screens/io/HDSDIPanel.h"
#include "screens/io/model/HDSDIRecord.h"
#include "screens/io/model/IOStore.h"
#include "screens/strips/ChannelForm.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"

namespace {

constexpr int kPanelRack = 2, kPanelSlot = 3;
constexpr int32_t kPanelIndex = kPanelRack << 8 | kPanelSlot;

class HDSDIPanel : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    tConsole::BuildSocketGroups(true);
    tRackRec& r = RackTable[kPanelRack];
    r.RackType = 5;
    r.EnginePort = 5;
    r.ChannelMode = 57;
    r.PortType = 2;
    r.ConnectState = RackConnect::FullControl;
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    Build(rec);
    TheConsole->CreateModules();
    TheConsole->SetAllSocketGroups();
    IOStore.HDSDIList = NewHDSDIList();
    FreeCommandList();
    InstallAudioIOCommands();
    InstallHDSDICardLink();
    // The card goes into input slot 4 and its output slot, as the Audio I-O
    // panel puts a two-way card.
    CommandList->Execute(2000, 1, (28 + kPanelRack) << 8 | kPanelSlot * 8, tCommandValue(11), false);
    CommandList->Execute(2000, 1, (78 + kPanelRack) << 8 | kPanelSlot * 8, tCommandValue(11), false);
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      if (id == kHDSDICommand) sent.push_back({sub, index, value});
    };
    CommandList->Execute(kHDSDICommand, 0, kPanelRack << 16 | kPanelSlot, tCommandValue(1), true);
    form = HDSDIForm;
    ASSERT_NE(form, nullptr);
  }
  void TearDown() override {
    CloseHDSDIPanel();
    delete form;
    NetworkLayerHooks.SendCommand = nullptr;
    FreeCommandList();
    IOStore = tIOStore();
    ConsoleWorld::TearDown();
  }
  static void Press(tKXButton32* key, int value) {
    key->SetValue(value);
    if (key->OnChange) key->OnChange(key);
  }
  static void Touch(tKXLabel32* label) {
    if (label->OnTouch) label->OnTouch(label);
  }
  tHDSDIrec Record() const {
    tHDSDIrec r;
    EXPECT_TRUE(ReadHDSDIRecord(*IOStore.HDSDIList, kPanelRack, kPanelSlot, r));
    return r;
  }
  struct Sent {
    uint16_t sub;
    int32_t index, value;
    bool operator==(const Sent&) const = default;
  };
  static int32_t Socket(int k) { return kPanelRack << 8 | (kPanelSlot * 8 + k); }
  std::vector<Sent> sent;
  THDSDIForm* form = nullptr;
};

TEST_F(HDSDIPanel, AGroupOfChannelsRoutesToTheSocketsFromTheOneTouchedOn) {
  // De-embedder group 3 to input socket 7: only inputs 7 and 8 are left,
  // taking channels 9 and 10.
  Press(form->DeEmbedGroupButtons[2], 1);
  EXPECT_EQ(form->CurrentDeEmbedder, 8);
  EXPECT_TRUE(form->SelectPromptMemo->Visible());
  Touch(form->InSocketLabels[6]);
  EXPECT_EQ(sent, (std::vector<Sent>{{11, Socket(6), 9}, {11, Socket(7), 10}}));
  EXPECT_EQ(Record().DeEmbedRoutes[6], 9);
  EXPECT_EQ(Record().DeEmbedRoutes[7], 10);
  EXPECT_EQ(form->CurrentDeEmbedder, -1);
  EXPECT_EQ(form->CurrentInput, -1);
  EXPECT_FALSE(form->SelectPromptMemo->Visible());
  // The input first, then a single channel.
  sent.clear();
  Touch(form->InSocketLabels[0]);
  EXPECT_EQ(form->CurrentInput, 0);
  Press(form->DeEmbedButtons[15], 1);
  EXPECT_EQ(sent, (std::vector<Sent>{{11, Socket(0), 16}}));
  // The lit channels are the ones taken.
  EXPECT_EQ(form->DeEmbedButtons[15]->Value(), 1);
  EXPECT_EQ(form->DeEmbedButtons[0]->Value(), 0);
}

TEST_F(HDSDIPanel, AnOutputTakesAnEmbedderAndTouchedAgainOnItsChannelLetsItGo) {
  // Output 2 to channel 5: channel 2, which output 2 fed, passes through.
  Touch(form->OutSocketLabels[1]);
  EXPECT_EQ(form->CurrentOutput, 1);
  Press(form->EmbedButtons[4], 1);
  EXPECT_EQ(sent, (std::vector<Sent>{{12, Socket(1), 5}}));
  EXPECT_EQ(Record().EmbedRoutes[4], 2);
  EXPECT_EQ(Record().EmbedRoutes[1], 0);
  EXPECT_EQ(form->EmbedButtons[1]->Value(), 0);
  // The same route again removes it.
  sent.clear();
  Press(form->EmbedButtons[4], 1);
  Touch(form->OutSocketLabels[1]);
  EXPECT_EQ(sent, (std::vector<Sent>{{12, Socket(1), -5}}));
  EXPECT_EQ(Record().EmbedRoutes[4], 0);
  // A group from output 7 sets two channels and stops at the last output.
  sent.clear();
  Press(form->EmbedGroupButtons[3], 1);
  Touch(form->OutSocketLabels[6]);
  EXPECT_EQ(sent, (std::vector<Sent>{{12, Socket(6), 13}, {12, Socket(7), 14}}));
}

TEST_F(HDSDIPanel, ItsKeysAndKnobsRunTheCommandsAndFollowThemFromElsewhere) {
  Press(form->VideoDelayButton, 1);
  Press(form->AudioDelayButton, 1);
  Press(form->GroupEnabledButtons[2], 1);
  form->AudioDelayRotaries[3]->SetCurveValue(300);
  form->AudioDelayRotaries[3]->OnChange(form->AudioDelayRotaries[3]);
  const int ms = Record().AudioDelayMS[3];
  EXPECT_NEAR(ms, 300, 2);
  EXPECT_EQ(form->AudioDelayReadouts[3]->Caption(), std::to_string(ms));
  EXPECT_EQ(sent, (std::vector<Sent>{{2, kPanelIndex, 1}, {3, kPanelIndex, 1}, {10, 2 << 16 | kPanelIndex, 1}, {4, 3 << 16 | kPanelIndex, ms}}));
  EXPECT_EQ(Record().VideoDelayOn, 1);
  EXPECT_EQ(Record().AudioDelayOn, 1);
  EXPECT_EQ(Record().EmbedderEnabled, 4);
  // From a peer: the panel follows at once.
  CommandList->Execute(kHDSDICommand, 1, kPanelIndex, tCommandValue(12), false);
  EXPECT_EQ(form->VideoDelayReadout->Caption(), "12");
  CommandList->Execute(kHDSDICommand, 10, 2 << 16 | kPanelIndex, tCommandValue(-1), false);
  EXPECT_EQ(form->GroupEnabledButtons[2]->Value(), 0);
  // A card report waits for the next poll; the poll right after a change
  // on the panel is skipped, so that the card's older answer does not undo
  // it.
  form->CheckRefresh();
  ReceiveHDSDIMessage(kPanelRack, kPanelSlot, 36, 99);
  EXPECT_TRUE(form->RefreshRequired);
  form->CheckRefresh();
  EXPECT_EQ(form->AudioDelayReadouts[4]->Caption(), "99");
}

TEST_F(HDSDIPanel, AReceiveOnlyRackRefusesChangesAndSaysWhy) {
  SetRackShared(kPanelRack, true);
  RackTable[kPanelRack].ConnectState = RackConnect::ReceiveOnly;
  form->GetValues();
  EXPECT_TRUE(form->PortSharedMemo->Visible());
  Touch(form->InSocketLabels[0]);
  Press(form->DeEmbedButtons[3], 1);
  Press(form->VideoDelayButton, 1);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(form->CurrentInput, -1);
  // The stored values show again.
  EXPECT_EQ(form->VideoDelayButton->Value(), 0);
  EXPECT_EQ(form->DeEmbedButtons[3]->Value(), 1);
  // Without the card's output half the embedder stays as it is.
  SetRackShared(kPanelRack, false);
  RackTable[kPanelRack].ConnectState = RackConnect::FullControl;
  RackTable[kPanelRack].Slots[kPanelSlot + 9][0] = 0;
  form->GetValues();
  EXPECT_FALSE(form->PortSharedMemo->Visible());
  EXPECT_TRUE(form->OutputsDisabledMemo->Visible());
  Touch(form->OutSocketLabels[0]);
  EXPECT_EQ(form->CurrentOutput, -1);
  Touch(form->InSocketLabels[0]);
  EXPECT_EQ(form->CurrentInput, 0);
}

TEST_F(HDSDIPanel, ATouchedDelayKnobTakesTheTouchTurnWithItsSwitchWhereChangesAreAllowed) {
  std::vector<std::pair<tIndicator32*, tIndicator32*>> bound;
  ChannelFormHooks.SetTouchTurnControl = [&](int, tIndicator32* Control, tIndicator32* Switch) {
    bound.push_back({Control, Switch});
  };
  tRotary32* knob = form->AudioDelayRotaries[5];
  knob->OnTouch(knob);
  form->VideoDelayKnob->OnTouch(form->VideoDelayKnob);
  const std::vector<std::pair<tIndicator32*, tIndicator32*>> want{{knob, form->AudioDelayButton},
                                                                  {form->VideoDelayKnob, form->VideoDelayButton}};
  EXPECT_EQ(bound, want);
  // A receive-only rack lends none.
  SetRackShared(kPanelRack, true);
  RackTable[kPanelRack].ConnectState = RackConnect::ReceiveOnly;
  knob->OnTouch(knob);
  EXPECT_EQ(bound.size(), 2u);
  ChannelFormHooks.SetTouchTurnControl = nullptr;
}

TEST_F(HDSDIPanel, ChangingTheCardClosesThePanelAndDropsTheRecord) {
  CommandList->Execute(2000, 1, (28 + kPanelRack) << 8 | kPanelSlot * 8, tCommandValue(22), false);
  EXPECT_EQ(HDSDIForm, nullptr);
  EXPECT_EQ(IOStore.HDSDIList->Count(), 0);
}

TEST_F(HDSDIPanel, LooksAsDesigned) {
  tHDSDIrec r = Record();
  r.VideoStatus = 3;
  r.VideoFormat = 0x80 | 13;
  r.VideoDelay = 4;
  r.VideoDelayOn = 1;
  r.EmbedderEnabled = 3;
  r.AudioDelayMS[0] = 120;
  r.AudioDelayMS[9] = 339;
  r.DeEmbedRoutes[5] = 12;
  r.EmbedRoutes[12] = 8;
  WriteHDSDIRecord(*IOStore.HDSDIList, r);
  form->GetValues();
  Touch(form->OutSocketLabels[2]);
  form->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(form->Surface(), "tests/screens/io/reference", "hdsdi_panel"));
}

}  // namespace
