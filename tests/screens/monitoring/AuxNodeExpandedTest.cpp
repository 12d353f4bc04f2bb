// The aux node expanded panel a strip opens for one of its sends: its
// place and bindings, strips 11 and 12 of surface rows 1 and 2 and their
// exact return to the strips, the node's controls (switching on, bypass,
// solo, safe and pan link looks), the panel closing when its processor
// goes, other channels' nodes ending the old channel's solos and bypasses,
// and the strips reaching the panel through the open-panel registry.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/lib/FiFo.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/modules/SendModules.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/monitoring/AuxNodeExpanded.h"
#include "screens/monitoring/AuxSendsPanels.h"
#include "screens/processing/DynamicEQForm.h"
#include "screens/processing/pivex/DynamicsMultibandPivex.h"
#include "screens/processing/pivex/DynamicsPivex.h"
#include "screens/processing/pivex/EQPivexExpanded.h"
#include "screens/strips/EQExpandedForm.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripScreens.h"
#include "snapshots/PivexProcessors.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"

namespace auxnodepaneltest {

// Two mono auxes (bands 0 and 1) and two stereo ones after them.
class AuxNodePanel : public consoletest::ConsoleWorld {
protected:
  // The surface is replaced by two maps: bayStrips says which strip form stands where, rows what
  // is bound to each row of each strip. The form hooks are global, so they are saved before the
  // first is replaced and put back whole in TearDown.
  void SetUp() override {
    ConsoleWorld::SetUp();
    savedHooks = ChannelFormHooks;
    InstallStripScreens();
    InstallAuxSendsPanels();
    InstallAuxNodeExpanded();
    ChannelFormHooks.AssignRowControls = [this](int Screen, int Row, int Strip, tIndicator32* Rotary,
                                                tIndicator32* Switch) {
      // Keeps the last binding only. A row that was let go stays in the map as a pair of nulls,
      // while a row never touched has no entry at all.
      rows[{Screen, Row, Strip}] = {Rotary, Switch};
    };
    ChannelFormHooks.SurfaceStripForms = [this](int Screen) {
      // Strip s sits in slot s - 1 of twelve, and a position without a strip stays null.
      std::vector<TChannelForm*> strips(12, nullptr);
      for (auto& [at, f] : bayStrips)
        if (at.first == Screen) strips[size_t(at.second - 1)] = f;
      return strips;
    };
    // Row r, strip s: rotary 100 + 12 r + s, switch 200 + 12 r + s.
    ChannelFormHooks.RowControlNumbers = [](int Row, int aStrip, int& Rotary, int& Switch) {
      // Row 2 at strip 12 gives rotary 100 + 24 + 12 = 136 and switch 236.
      Rotary = 100 + 12 * Row + aStrip;
      Switch = 200 + 12 * Row + aStrip;
      return true;
    };
    InstallPivexProcessors();
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    rec.nAuxes[0] = 2;
    rec.nAuxes[1] = 2;
    Build(rec);
    TheConsole->CreateModules();
    bay = std::make_unique<ui::TForm>(nullptr);
    bay->SetBounds(0, 0, kScreenWidth, 768);
    // Processors are added and removed through commands, so the list must exist before a test
    // runs.
    EnsureCommandList();
  }
  void TearDown() override {
    // Closing a panel hands its rows back through the hooks and the strips, so the panels go while
    // the bay and the hooks are still in place.
    FreeScreenPanels();
    bay.reset();
    // The panel's entry in the registry is reported closed, so that it does not stand over into
    // the next test.
    OpenPanels().Closed<IAuxSendProcessing>(OpenPanels().Find<IAuxSendProcessing>());
    StripPanelFactories = tStripPanelFactories();
    ChannelFormHooks = savedHooks;
    NetworkLayerHooks.SendCommand = nullptr;
    ConsoleWorld::TearDown();
  }
  // A strip of surface Screen at position Strip showing an input.
  TInputChannelForm* Strip(int Screen, int aStrip, uint16_t ChannelID = 0x100) {
    auto* f = new TInputChannelForm(bay.get(), Screen);
    f->nStrip = uint8_t(aStrip);
    f->SetChannel(TheConsole->FindChannelID(ChannelID));
    f->SetBounds(85 * (aStrip - 1), 0, 85, 768);
    f->SetParent(bay.get());
    // The map is what the hook for the surface's strips reads. It does not follow a strip's life:
    // whoever deletes a strip has to take it out of here as well, or the hook hands out a dead
    // pointer.
    bayStrips[{Screen, aStrip}] = f;
    return f;
  }
  // Null when the channel does not exist or has no send at that band, so a test that depends on
  // the send asserts it or would crash on the next line.
  static tAuxSendModule* SendOf(uint16_t ChannelID, int Band) {
    tChannel* ch = TheConsole->FindChannelID(ChannelID);
    return ch ? dynamic_cast<tAuxSendModule*>(ch->FindModule(mtAuxSend, uint8_t(Band))) : nullptr;
  }
  static TAuxNodeExpandedForm* Panel(int Screen = 1) {
    return dynamic_cast<TAuxNodeExpandedForm*>(ScreenPanel(Screen, tStripPanel::AuxNode));
  }
  // Looking a row up this way creates its entry when there is none. Checks that a row was never
  // bound must therefore use count() and come before any such lookup.
  tIndicator32* RowRotary(int Screen, int Row, int aStrip) { return rows[{Screen, Row, aStrip}].first; }
  tIndicator32* RowSwitch(int Screen, int Row, int aStrip) { return rows[{Screen, Row, aStrip}].second; }

  tChannelFormHooks savedHooks;
  std::unique_ptr<ui::TForm> bay;
  std::map<std::pair<int, int>, TChannelForm*> bayStrips;
  std::map<std::tuple<int, int, int>, std::pair<tIndicator32*, tIndicator32*>> rows;
};

// The controllers take what was written and their screen objects show it,
// as the next tick would.
void Settle() {
  // Values first, looks second: running the queue is what changes the controllers, and the changed
  // ones are then drained and their screen objects told. Tallies of another kind or without an
  // object are passed over.
  ProcessQueuedInputs();
  tRTControl* c = nullptr;
  while (ChangedQueue().Retrieve(c))
    for (int i = 0; i < c->Tallys.Count(); ++i)
      if (c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
}
// Sets the given value instead of flipping the present one, so a test states which way it presses.
// The handler must be there, as it is called without a check.
void Press(tKXButton32* b, int Value) {
  b->SetValue(Value);
  b->OnChange(b);
  Settle();
}
void AddProcessor(uint16_t ChannelID, int Band) {
  // The second number picks the action: 1 adds processing to the send at this band, while the
  // tests further down use 9 to remove it.
  CommandList->Execute(450, 1, Band, ChannelID, false);
  Settle();
}

TEST_F(AuxNodePanel, OpensAtTheBottomRightBoundToTheNodeAndItsAux) {
  TInputChannelForm* f = Strip(1, 2);
  // Both flags are set on the strip before the panel is opened, because the panel takes them from
  // the strip at that moment.
  f->CopyToFolded = true;
  f->LeftButtonTouch = true;
  tAuxSendModule* send = SendOf(0x100, 2);
  ASSERT_NE(send, nullptr);
  f->DisplayAuxNodeExpanded(send);
  TAuxNodeExpandedForm* p = Panel();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->Visible());
  // The strip owns the panel but the bay is its parent: it lives as long as the strip, yet is
  // drawn across the bay instead of being clipped to the strip's 85 pixels.
  EXPECT_EQ(p->Owner(), f);
  EXPECT_EQ(p->Parent(), bay.get());
  EXPECT_EQ(p->Screen, 1);
  // The panel counts as strip 11 wherever the strip that opened it stands, here at 2.
  EXPECT_EQ(p->nStrip, 11);
  EXPECT_TRUE(p->CopyToFolded);
  EXPECT_TRUE(p->LeftButtonTouch);
  EXPECT_EQ(p->Left(), 1021 - p->Width());
  EXPECT_EQ(p->Top(), 767 - p->Height());
  EXPECT_EQ(p->AuxSendModule, send);
  EXPECT_EQ(p->Channel, send->Parent);
  EXPECT_EQ(p->ChannelLabel, p->AuxSendChannelLabel);
  EXPECT_EQ(TChannelForm::BoundController(p->AuxSendGain), send->GainControl);
  EXPECT_EQ(TChannelForm::BoundController(p->AuxOnExpButton), send->OnControl);
  EXPECT_EQ(TChannelForm::BoundController(p->AuxSendPan), send->PanControl);
  EXPECT_EQ(TChannelForm::BoundController(p->AuxPrePostExpButton), send->PrePostControl);
  EXPECT_EQ(TChannelForm::BoundController(p->AuxNodeSoloButton), send->NodeSoloControl);
  EXPECT_EQ(TChannelForm::BoundController(p->AuxPivexProcBypassButton), send->PivexInsertControl);
  EXPECT_EQ(TChannelForm::BoundController(p->AuxLinkPanTallyButton), send->PanLinkControl);
  // The aux's own name and mix safe, from the aux channel.
  EXPECT_EQ(p->AuxSendLabel->MessageHeader(), StripHeader(255, 11, 2, cgAuxOutputs));
  ASSERT_NE(TChannelForm::BoundController(p->AuxMixSafeTallyButton), nullptr);
  // The controller's parent is a module and that module's parent the aux channel, whose low byte
  // is the band, 2.
  EXPECT_EQ(TChannelForm::BoundController(p->AuxMixSafeTallyButton)->Parent->Parent->ChannelID() & 0xFF, 2);
  EXPECT_EQ(p->AuxPrePostReadout->Caption(), "post-fade|pre-fade|pre-mute|mid-eq/dyn|pre-eq/dyn|pre-proc");
  // A second node on the same screen goes to the same panel.
  f->DisplayAuxNodeExpanded(SendOf(0x100, 3));
  EXPECT_EQ(Panel(), p);
  // The old panel must be bound anew: the same form, but the gain of the other send.
  EXPECT_EQ(TChannelForm::BoundController(p->AuxSendGain), SendOf(0x100, 3)->GainControl);
}

TEST_F(AuxNodePanel, StripsElevenAndTwelveCarryTheNodeOnAFaderBayAndComeBackExactly) {
  // The strips standing at 11 and 12 bind their own rows first: what they
  // bind is what must come back.
  TInputChannelForm* eleven = Strip(1, 11, 0x101);
  TInputChannelForm* twelve = Strip(1, 12, 0x101);
  for (int row = 1; row <= 3; ++row) {
    eleven->AssignRow(row);
    twelve->AssignRow(row);
  }
  // A copy, not a reference, since opening the panel overwrites the entries in rows.
  const auto before = rows;
  TInputChannelForm* f = Strip(1, 2);
  // The stereo node comes first and the mono one after it in the same open panel. The pan rotary
  // bound at strip 12 must then be taken away again, which a mono node opened alone would not
  // show.
  for (int band : {2, 0}) {
    SCOPED_TRACE(band);
    f->DisplayAuxNodeExpanded(SendOf(0x100, band));
    TAuxNodeExpandedForm* p = Panel();
    ASSERT_NE(p, nullptr);
    const bool stereo = band == 2;
    EXPECT_EQ(RowRotary(1, 1, 11), p->AuxSendGain);
    EXPECT_EQ(RowSwitch(1, 1, 11), p->AuxOnExpButton);
    EXPECT_EQ(RowRotary(1, 1, 12), stereo ? static_cast<tIndicator32*>(p->AuxSendPan) : nullptr);
    EXPECT_EQ(RowSwitch(1, 1, 12), p->AuxPrePostExpButton);
    // Row 2 has a switch but no rotary, so the strips' own rotaries there must be cleared and not
    // left working behind the panel.
    EXPECT_EQ(RowRotary(1, 2, 11), nullptr);
    EXPECT_EQ(RowSwitch(1, 2, 11), p->AuxNodeSoloButton);
    EXPECT_EQ(RowRotary(1, 2, 12), nullptr);
    EXPECT_EQ(RowSwitch(1, 2, 12), p->AuxPivexProcBypassButton);
    // A mono aux has no pan to show.
    EXPECT_EQ(p->AuxSendPan->Visible(), stereo);
    EXPECT_EQ(p->AuxPanReadout->Visible(), stereo);
    EXPECT_EQ(p->PanLabel->Visible(), stereo);
    EXPECT_EQ(rows.count({1, 1, 10}), before.count({1, 1, 10})) << "no other strip is touched";
  }
  // Closing gives strips 11 and 12 back to their strip screens, exactly.
  CloseScreenPanel(1, tStripPanel::AuxNode);
  EXPECT_EQ(Panel(), nullptr);
  for (int s : {11, 12})
    for (int row = 1; row <= 3; ++row) {
      const auto was = before.find({1, row, s});
      // A row the strips had not bound has no entry in the copy and counts as a pair of nulls,
      // which is also what lookup in rows gives for a missing entry.
      const std::pair<tIndicator32*, tIndicator32*> bound = was == before.end() ? decltype(was->second){} : was->second;
      EXPECT_EQ((rows[{1, row, s}]), bound) << s << " " << row;
    }
}

TEST_F(AuxNodePanel, ANodeOfAnotherChannelLetsGoWithoutRestoringAndAWidowedStripIsFreed) {
  TInputChannelForm* f = Strip(1, 2);
  Strip(1, 11, 0x101)->AssignRow(1);
  const auto strips = rows[{1, 1, 11}];
  f->DisplayAuxNodeExpanded(SendOf(0x100, 2));
  TAuxNodeExpandedForm* p = Panel();
  ASSERT_NE(p, nullptr);
  std::vector<std::tuple<int, int, int, bool>> calls;
  // From here on the calls are listed in order instead of only their outcome, because the test is
  // about rows being freed before new ones are bound. The final flag tells whether a rotary was
  // given.
  ChannelFormHooks.AssignRowControls = [&](int Screen, int Row, int aStrip, tIndicator32* Rotary, tIndicator32*) {
    calls.emplace_back(Screen, Row, aStrip, Rotary != nullptr);
  };
  // Another node: rows 1 to 3 of both strips are let go (the strip screen
  // at 11 does not take them back), then the new node is bound.
  p->SetAuxNode(SendOf(0x101, 3), 1);
  // Two strips with three rows each make the first six calls. Call 4, for example, is strip 12,
  // row 4 % 3 + 1 = 2.
  ASSERT_GE(calls.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_FALSE(std::get<3>(calls[i])) << i;
    EXPECT_EQ(std::get<2>(calls[i]), i < 3 ? 11 : 12) << i;
    EXPECT_EQ(std::get<1>(calls[i]), int(i % 3) + 1) << i;
  }
  EXPECT_NE(strips.first, p->AuxSendGain);
  // Without a strip screen there, closing only frees the rows.
  bayStrips.clear();
  calls.clear();
  // The recording hook is replaced by the one that fills rows again, so the outcome of closing can
  // be read from the map.
  ChannelFormHooks.AssignRowControls = [this](int Screen, int Row, int aStrip, tIndicator32* Rotary,
                                              tIndicator32* Switch) { rows[{Screen, Row, aStrip}] = {Rotary, Switch}; };
  CloseScreenPanel(1, tStripPanel::AuxNode);
  for (int s : {11, 12})
    for (int row = 1; row <= 3; ++row) {
      EXPECT_EQ(RowRotary(1, row, s), nullptr);
      EXPECT_EQ(RowSwitch(1, row, s), nullptr);
    }
}

TEST_F(AuxNodePanel, OnTheCentreBayTheTouchTurnEncoderTurnsTheNodeAndNoStripIsBound) {
  AddProcessor(0x100, 2);
  AddProcessor(0x101, 2);
  // Screen 3 is the centre bay here; the other tests use screen 1.
  TInputChannelForm* f = Strip(3, 2);
  f->DisplayAuxNodeExpanded(SendOf(0x100, 2));
  TAuxNodeExpandedForm* p = Panel(3);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->UsesTouchTurn);
  // Counted instead of looked up: a null binding would also be a touch of these strips, and a
  // lookup would create the very entry that must be missing.
  for (int row = 1; row <= 3; ++row)
    for (int s : {11, 12}) EXPECT_EQ(rows.count({3, row, s}), 0u);
  // Another channel's node neither frees nor takes the bay's strips.
  p->SetAuxNode(SendOf(0x101, 2), 3);
  for (int row = 1; row <= 3; ++row)
    for (int s : {11, 12}) EXPECT_EQ(rows.count({3, row, s}), 0u);
  // Once taken, it stays: the panel shown on another bay keeps it.
  p->SetAuxNode(SendOf(0x100, 3), 1);
  EXPECT_TRUE(p->UsesTouchTurn);
  EXPECT_EQ(rows.count({1, 1, 11}), 0u);
}

TEST_F(AuxNodePanel, RaisingTheLevelFromOffSwitchesTheSendOn) {
  Strip(1, 2)->DisplayAuxNodeExpanded(SendOf(0x100, 0));
  TAuxNodeExpandedForm* p = Panel();
  ASSERT_NE(p, nullptr);
  tAuxSendModule* send = p->AuxSendModule;
  // The send starts at -150, the bottom of its range, and switched off. Only from there does
  // raising the level mean anything for the switch.
  ASSERT_EQ(send->GainControl->OutputValue, -150);
  ASSERT_EQ(send->OnControl->OutputValue, 0);
  p->AuxSendGain->SetValue(0);
  p->AuxSendGain->OnChange(p->AuxSendGain);
  // NextValue is read because the queue has not been run: it shows what the handler asked for
  // before the controllers take it over.
  EXPECT_EQ(send->OnControl->NextValue, 0) << "still at the bottom";
  p->AuxSendGain->SetValue(200);
  p->AuxSendGain->OnChange(p->AuxSendGain);
  EXPECT_GT(send->GainControl->NextValue, -150);
  EXPECT_EQ(send->OnControl->NextValue, 1);
  // The neighbouring send stays off, so only the node shown is switched.
  EXPECT_EQ(SendOf(0x100, 1)->OnControl->NextValue, 0);
}

TEST_F(AuxNodePanel, BypassTogglesTheProcessingAndItsSurfaceLEDFollows) {
  int sw = 0, rotary = 0;
  // Asked from the same hook the panel uses, which gives switch 236 for row 2 at strip 12.
  ASSERT_TRUE(ChannelFormHooks.RowControlNumbers(2, 12, rotary, sw));
  // The LED of row 2's switch at strip 12, as the surface is told it.
  std::vector<std::pair<int, bool>> leds;
  // Only the bypass key's LED is recorded; LEDs of other switches may change freely.
  ChannelFormHooks.SetSwitchLED = [&](int Screen, int Switch, bool On) {
    if (Switch == sw) leds.emplace_back(Screen, On);
  };
  // Answers from the bindings in rows, so the LED can be matched to the bypass key only while that
  // key is bound there.
  ChannelFormHooks.SurfaceSwitchControl = [&](int Screen, int Switch) -> tIndicator32* {
    return Switch == sw ? RowSwitch(Screen, 2, 12) : nullptr;
  };
  int told = 0;
  ChannelFormHooks.ChannelControllerChange = [&](int Screen, tController*) { told += Screen == 1; };
  AddProcessor(0x100, 2);
  Strip(1, 2)->DisplayAuxNodeExpanded(SendOf(0x100, 2));
  TAuxNodeExpandedForm* p = Panel();
  ASSERT_NE(p, nullptr);
  // The panel's strips as its binding puts them (the dynamics view keeps
  // to the strips left of them).
  p->AssignModules();
  ASSERT_EQ(RowSwitch(1, 2, 12), p->AuxPivexProcBypassButton);
  tController* insert = p->AuxSendModule->PivexInsertControl;
  // The insert holds 2 while the processing is in and 1 while it is bypassed, so a lit key (1)
  // goes with 1 and a dark one (0) with 2.
  ASSERT_EQ(insert->OutputValue, 2);
  EXPECT_EQ(p->AuxPivexProcBypassButton->Value(), 0);
  Press(p->AuxPivexProcBypassButton, 1);
  EXPECT_EQ(insert->OutputValue, 1);
  EXPECT_EQ(p->AuxPivexProcBypassButton->Value(), 1);
  // One press reports one controller change on screen 1.
  EXPECT_EQ(told, 1);
  ASSERT_FALSE(leds.empty());
  EXPECT_EQ(leds.back(), std::make_pair(1, true));
  Press(p->AuxPivexProcBypassButton, 0);
  EXPECT_EQ(insert->OutputValue, 2);
  EXPECT_EQ(p->AuxPivexProcBypassButton->Value(), 0);
  EXPECT_EQ(leds.back(), std::make_pair(1, false));
  // A node without processing has nothing to show: the panel closes and
  // gives the strips back.
  p->SetAuxNode(SendOf(0x100, 3), 1);
  EXPECT_EQ(Panel(), nullptr);
  // The panel is out of its slot, yet the test still reads it through p, so messages are pumped
  // only after the last use of the pointer.
  EXPECT_FALSE(p->Visible());
  EXPECT_EQ(RowRotary(1, 1, 11), nullptr);
  EXPECT_EQ(RowSwitch(1, 2, 12), nullptr);
  sys::ProcessMessages();
}

TEST_F(AuxNodePanel, TheProcessingMarkShowsTheUpperEngineHalfAndItsRemovalClosesThePanel) {
  // The rows sit on both sides of the border: engine channel 255 still shows glyph 2, and 256 is
  // the first to show 3.
  struct {
    int EngineChannel, Glyph;
  } const cases[] = {{0, 2}, {255, 2}, {256, 3}, {300, 3}};
  AddProcessor(0x100, 2);
  auto* ch = TheConsole->FindChannelID(0x100);
  // The engine channel is overwritten below just to move the mark, and the real number must be
  // back before the removal command works on this channel.
  const int32_t engine = ch->nAudioChannel;
  TInputChannelForm* f = Strip(1, 2);
  for (const auto& c : cases) {
    ch->nAudioChannel = c.EngineChannel;
    f->DisplayAuxNodeExpanded(SendOf(0x100, 2));
    TAuxNodeExpandedForm* p = Panel();
    ASSERT_NE(p, nullptr);
    // Writing the field directly notifies nobody, so the indicator's update is called by hand.
    p->AuxPivexProcessingIndicatorValueChange();
    EXPECT_EQ(p->AuxPivexProcessingIndicator->GlyphIndex(), c.Glyph) << c.EngineChannel;
  }
  ch->nAudioChannel = engine;
  // Action 9 takes the processing off band 2 of the input. The panel is not told by the test; it
  // has to notice for itself.
  CommandList->Execute(450, 9, 2, 0x100, false);
  Settle();
  EXPECT_EQ(Panel(), nullptr) << "the processor went: the panel closed";
  sys::ProcessMessages();
}

TEST_F(AuxNodePanel, SoloShowsOnTheOnIndicatorAndNodesOfAnotherChannelEndIt) {
  AddProcessor(0x100, 2);
  AddProcessor(0x100, 3);
  AddProcessor(0x101, 2);
  TInputChannelForm* f = Strip(1, 2);
  f->DisplayAuxNodeExpanded(SendOf(0x100, 2));
  TAuxNodeExpandedForm* p = Panel();
  ASSERT_NE(p, nullptr);
  // Kept apart from the panel, which moves on to other nodes while the state of this one is still
  // being checked.
  tAuxSendModule* two = SendOf(0x100, 2);
  Press(p->AuxOnExpButton, 1);
  Press(p->AuxNodeSoloButton, 1);
  EXPECT_EQ(two->NodeSoloControl->OutputValue, 1);
  EXPECT_EQ(p->AuxOnIndicator->GlyphIndex(), 3) << "on + 2 x solo";
  Press(p->AuxPivexProcBypassButton, 1);
  ASSERT_EQ(two->PivexInsertControl->OutputValue, 1);
  // Another node of the same channel keeps them.
  p->SetAuxNode(SendOf(0x100, 3), 1);
  Settle();
  EXPECT_EQ(two->NodeSoloControl->OutputValue, 1);
  EXPECT_EQ(two->PivexInsertControl->OutputValue, 1);
  // A node of another channel ends them.
  p->SetAuxNode(SendOf(0x101, 2), 1);
  Settle();
  EXPECT_EQ(two->NodeSoloControl->OutputValue, 0);
  // Ending the bypass means back to 2, processing in, and not to 0.
  EXPECT_EQ(two->PivexInsertControl->OutputValue, 2);
  // Closing ends those of the channel shown.
  tAuxSendModule* other = SendOf(0x101, 2);
  // This solo belongs to the second channel, so closing must clean up after the channel shown last
  // and not the one the panel was opened for.
  Press(p->AuxNodeSoloButton, 1);
  EXPECT_EQ(other->NodeSoloControl->OutputValue, 1);
  CloseScreenPanel(1, tStripPanel::AuxNode);
  Settle();
  EXPECT_EQ(other->NodeSoloControl->OutputValue, 0);
}

TEST_F(AuxNodePanel, SafesRedTheAuxNameAndPanLinkRedsThePanMark) {
  Strip(1, 2)->DisplayAuxNodeExpanded(SendOf(0x100, 2));
  TAuxNodeExpandedForm* p = Panel();
  ASSERT_NE(p, nullptr);
  // White is the normal colour of the name. The 216 expected further down is red, since a TColor
  // keeps red in its lowest byte.
  EXPECT_EQ(p->AuxSendLabel->Font.Color, gfx::TColor(0xFFFFFF));
  tController* safe = TChannelForm::BoundController(p->AuxSafeTallyButton);
  ASSERT_NE(safe, nullptr);
  p->UpdateController(safe, 1);
  Settle();
  EXPECT_EQ(p->AuxSendLabel->Font.Color, gfx::TColor(216));
  p->UpdateController(safe, 0);
  Settle();
  EXPECT_EQ(p->AuxSendLabel->Font.Color, gfx::TColor(0xFFFFFF));
  // The aux's mix kept safe in its snapshots.
  auto* aux = dynamic_cast<tChannel*>(TChannelForm::BoundController(p->AuxMixSafeTallyButton)->Parent->Parent);
  ASSERT_NE(aux, nullptr);
  // The bit of value 4 in the aux's own record is enough to redden the name, without any
  // controller changing. That is why the label's update is called directly after it.
  aux->DataRec.SnapshotSafe |= 4;
  p->AuxSafeTallyButtonValueChange();
  EXPECT_EQ(p->AuxSendLabel->Font.Color, gfx::TColor(216));
  // Only this bit is cleared; the aux's other safe flags stay as they were.
  aux->DataRec.SnapshotSafe &= uint16_t(~4u);
  p->AuxSafeTallyButtonValueChange();
  EXPECT_EQ(p->AuxSendLabel->Font.Color, gfx::TColor(0xFFFFFF));

  tController* link = p->AuxSendModule->PanLinkControl;
  p->UpdateController(link, 1);
  Settle();
  // 0x0000FF is full red in the byte order of a TColor.
  EXPECT_EQ(p->AuxSendPan->MarkColour, gfx::TColor(0x0000FF));
  p->UpdateController(link, 0);
  Settle();
  EXPECT_EQ(p->AuxSendPan->MarkColour, gfx::TColor(0xFFFFFF));
}

TEST_F(AuxNodePanel, TheStripsReachTheNodePanelThroughTheRegistry) {
  TInputChannelForm* f = Strip(1, 2);
  // The strips do not know the panel class; they find it by interface, so without this entry the
  // calls below would have nothing to reach.
  ASSERT_NE(OpenPanels().Find<IAuxSendProcessing>(), nullptr);
  // A send without processing opens nothing.
  f->DisplayPivexProcessing(2);
  EXPECT_EQ(Panel(), nullptr);
  AddProcessor(0x100, 2);
  f->DisplayPivexProcessing(2);
  TAuxNodeExpandedForm* p = Panel();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->AuxSendModule, SendOf(0x100, 2));
  // The registry answers per screen with the band of the open node: 2 on screen 1, and -1 on
  // screen 2 where nothing is open.
  EXPECT_EQ(OpenPanels().Find<IAuxSendProcessing>()->OpenNodeAux(1), 2);
  EXPECT_EQ(OpenPanels().Find<IAuxSendProcessing>()->OpenNodeAux(2), -1);
  EXPECT_EQ(OpenPanels().Find<IAuxSendProcessing>()->OpenKlangAux(1), -1);
  // Its processing gone, the strip's call closes the panel.
  f->DisplayPivexProcessing(3);
  EXPECT_EQ(Panel(), nullptr);
}

TEST_F(AuxNodePanel, ThePanelLooksAsTheOperatorExpects) {
  AddProcessor(0x100, 2);
  Strip(1, 2)->DisplayAuxNodeExpanded(SendOf(0x100, 2));
  TAuxNodeExpandedForm* p = Panel();
  ASSERT_NE(p, nullptr);
  p->AuxPrePostExpButton->SetValue(3);
  // Without its parent the panel paints on its own surface, so the reference shows the panel
  // alone.
  p->SetParent(nullptr);
  p->Show();
  p->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(p->Surface(), "tests/screens/monitoring/reference", "aux_node_panel"));
}

}  // namespace auxnodepaneltest

namespace auxnodepaneltest {

// Writes the type at once and settles it, so a view opened afterwards sees it: 1 asks for the
// multiband view and 0 for the plain one. A failed assertion ends only this helper, and the
// calling test runs on.
void SetCompressorType(uint16_t ProcessorID, int Type) {
  tChannel* ch = TheConsole->FindChannelID(ProcessorID);
  ASSERT_NE(ch, nullptr);
  tControlID id(58, 5, 0, 0, 0);
  // The processor's own channel number becomes part of the control's ID; without it the lookup
  // would not name this processor's control.
  id.SetIDhi(ProcessorID);
  tController* c = ch->FindController(id);
  ASSERT_NE(c, nullptr);
  c->SetFromSurfaceNow(false, float(Type));
  Settle();
}

TEST_F(AuxNodePanel, TheProcessingViewsStandBesideThePanelBoundToTheProcessor) {
  AddProcessor(0x100, 2);
  tAuxSendModule* send = SendOf(0x100, 2);
  // The screen's own EQ panel was open for the strip's channel.
  TInputChannelForm* f = Strip(1, 2);
  TEQExpandedForm* screenEQ = EQPanelFor(1, bay.get());
  screenEQ->SetChannel(f->Channel);
  screenEQ->Show();
  // The EQ panel must hold its slot before the node panel opens, because it is found through that
  // slot when its channel is taken away.
  SetScreenPanel(1, tStripPanel::EQ, screenEQ);
  f->DisplayAuxNodeExpanded(send);
  TAuxNodeExpandedForm* p = Panel();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(screenEQ->Channel, nullptr) << "the first node panel leaves the screen's EQ panel without a channel";
  // The views show the processor, which is a channel of its own with its own ID, and not the input
  // the send belongs to.
  tConsoleList* processor = TheConsole->FindChannelID(send->PivexProcessorID);
  ASSERT_NE(p->EQPivexForm, nullptr);
  EXPECT_EQ(p->EQPivexForm->Channel, processor);
  EXPECT_EQ(p->EQPivexForm->Parent(), bay.get());
  EXPECT_EQ(p->EQPivexForm->Top(), 0);
  EXPECT_EQ(p->EQPivexForm->nStrip, 12);
  EXPECT_EQ(p->EQPivexForm->MainChannelForm, p);
  EXPECT_TRUE(p->EQPivexForm->Visible());
  ASSERT_NE(p->DynamicsPivexForm, nullptr);
  EXPECT_NE(dynamic_cast<TDynamicsPivexForm*>(p->DynamicsPivexForm), nullptr);
  EXPECT_EQ(p->DynamicsPivexForm->Channel, processor);
  EXPECT_EQ(p->DynamicsPivexForm->nStrip, 2);
  // From the right edge come the node panel, a gap of 4 and then this view, so their order on the
  // bay is fixed whatever their widths.
  EXPECT_EQ(p->DynamicsPivexForm->Left(), kScreenWidth - p->DynamicsPivexForm->Width() - p->Width() - 4);
  EXPECT_EQ(p->DynamicsPivexForm->MainChannelForm, p);
  // The views' close keys close the node panel: it leaves its slot and
  // hides at once, with its views.
  auto* dynamics = static_cast<TDynamicsForm*>(p->DynamicsPivexForm);
  TEQPivexExpandedForm* eq = p->EQPivexForm;
  dynamics->CloseButton->OnChange(dynamics->CloseButton);
  EXPECT_EQ(Panel(), nullptr);
  EXPECT_FALSE(p->Visible());
  EXPECT_FALSE(dynamics->Visible());
  EXPECT_FALSE(eq->Visible());
  EXPECT_EQ(p->EQPivexForm, nullptr);
  EXPECT_EQ(p->DynamicsPivexForm, nullptr);
  // Last of all, as the panel and both views are read after the close.
  sys::ProcessMessages();
}

// The rotaries of a form, in its frames too, that take the pointer
// themselves, and all of them.
std::pair<int, int> MouseRotaries(ui::TComponent* Form) {
  std::pair<int, int> n{0, 0};
  for (int i = 0; i < Form->ComponentCount(); ++i) {
    ui::TComponent* c = Form->Components(i);
    if (auto* r = dynamic_cast<tRotary32*>(c)) {
      n.first += r->UseMouse;
      ++n.second;
    } else if (dynamic_cast<ui::TFrame*>(c)) {
      const auto inner = MouseRotaries(c);
      n.first += inner.first;
      n.second += inner.second;
    }
  }
  return n;
}

TEST_F(AuxNodePanel, OnABayWhosePointerIsAFingerTheViewsRotariesAreTheSurfacesAlone) {
  AddProcessor(0x100, 2);
  for (const bool leftButtonTouch : {false, true}) {
    TInputChannelForm* f = Strip(1, 2);
    // Set before opening, because the panel takes the flag over from its strip then.
    f->LeftButtonTouch = leftButtonTouch;
    f->DisplayAuxNodeExpanded(SendOf(0x100, 2));
    TAuxNodeExpandedForm* p = Panel();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->EQPivexForm, nullptr);
    ASSERT_NE(p->DynamicsPivexForm, nullptr);
    EXPECT_EQ(p->LeftButtonTouch, leftButtonTouch);
    for (TChannelForm* view : {static_cast<TChannelForm*>(p->EQPivexForm), p->DynamicsPivexForm}) {
      // Their keys keep the pointer as keys.
      EXPECT_FALSE(view->LeftButtonTouch) << view->Name;
      const auto [taking, all] = MouseRotaries(view);
      // With no rotaries at all, 0 of 0 would pass in either case, so there must be some.
      ASSERT_GT(all, 0) << view->Name;
      // All or nothing: on a finger-operated bay none takes the pointer, otherwise every one does.
      EXPECT_EQ(taking, leftButtonTouch ? 0 : all) << view->Name;
    }
    // Closed between the passes so that the second starts with new views and not with those set up
    // for the other kind of pointer.
    CloseScreenPanel(1, tStripPanel::AuxNode);
    sys::ProcessMessages();
  }
}

TEST_F(AuxNodePanel, AMultibandProcessorGetsTheMultibandViewAndAPlainOneReplacesIt) {
  AddProcessor(0x100, 2);
  AddProcessor(0x100, 3);
  // The type is set before the panel opens, as the view is chosen when the node is shown.
  SetCompressorType(SendOf(0x100, 2)->PivexProcessorID, 1);
  TInputChannelForm* f = Strip(1, 2);
  f->DisplayAuxNodeExpanded(SendOf(0x100, 2));
  TAuxNodeExpandedForm* p = Panel();
  ASSERT_NE(p, nullptr);
  EXPECT_NE(dynamic_cast<TDynamicsMultibandPivexForm*>(p->DynamicsPivexForm), nullptr);
  TEQPivexExpandedForm* eq = p->EQPivexForm;
  f->DisplayAuxNodeExpanded(SendOf(0x100, 3));
  ASSERT_EQ(Panel(), p);
  // The kind of view follows the processor of the node: the same panel trades its multiband view
  // for a plain one.
  EXPECT_EQ(dynamic_cast<TDynamicsMultibandPivexForm*>(p->DynamicsPivexForm), nullptr);
  ASSERT_NE(dynamic_cast<TDynamicsPivexForm*>(p->DynamicsPivexForm), nullptr);
  EXPECT_EQ(p->DynamicsPivexForm->Channel, TheConsole->FindChannelID(SendOf(0x100, 3)->PivexProcessorID));
  EXPECT_EQ(p->EQPivexForm, eq) << "the EQ view is kept while the panel stays";
  // Kept does not mean left alone: the same EQ form now shows the second processor.
  EXPECT_EQ(eq->Channel, TheConsole->FindChannelID(SendOf(0x100, 3)->PivexProcessorID));
  sys::ProcessMessages();
}

TEST_F(AuxNodePanel, ATouchAsksTheDynamicsViewForItsRowsByWhereItLands) {
  AddProcessor(0x100, 2);
  Strip(1, 2)->DisplayAuxNodeExpanded(SendOf(0x100, 2));
  TAuxNodeExpandedForm* p = Panel();
  ASSERT_NE(p, nullptr);
  auto touch = [p](int Y) {
    // The position is packed into one number, Y in the upper 16 bits and X in the lower: a touch
    // at Y 150 is 150 x 65536 + 4. The release follows at the same spot, so no touch is left
    // pending for the next call.
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(ui::tsTouch), sys::LPARAM(uint32_t(Y) << 16 | 4u), 0};
    p->WndProc(m);
    sys::TMessage r{ui::UM_TOUCHSCREEN, sys::WPARAM(ui::tsRelease), sys::LPARAM(uint32_t(Y) << 16 | 4u), 0};
    p->WndProc(r);
  };
  ASSERT_NE(p->DynamicsPivexForm, nullptr);
  SetCompressorType(SendOf(0x100, 2)->PivexProcessorID, 1);
  // The type was changed while the panel was open, so the dynamics view is asked for again to get
  // the multiband one.
  p->DisplayDynamicsForm(0);
  auto* multiband = dynamic_cast<TDynamicsMultibandPivexForm*>(p->DynamicsPivexForm);
  ASSERT_NE(multiband, nullptr);
  // The height of the touch picks the rows: 150 asks for row 3 and 20, near the top, for row 0.
  // Going from 3 back to 0 shows that the second touch is obeyed too.
  touch(150);
  EXPECT_EQ(multiband->RowAssigned, 3);
  touch(20);
  EXPECT_EQ(multiband->RowAssigned, 0);
  // Without a dynamics view a touch is only the base's.
  SetCompressorType(SendOf(0x100, 2)->PivexProcessorID, 0);
  CommandList->Execute(450, 9, 2, 0x100, false);
  Settle();
  sys::ProcessMessages();
}

TEST_F(AuxNodePanel, ThePanelWithItsViewsOnABayLooksAsTheOperatorExpects) {
  AddProcessor(0x100, 2);
  // Odd strips show the first input and even ones the second. Strip 2 therefore opens a node of a
  // channel it does not show itself, as the panel goes by the send it is handed.
  for (int s = 1; s <= 12; ++s) Strip(1, s, s % 2 ? 0x100 : 0x101);
  bayStrips[{1, 2}]->DisplayAuxNodeExpanded(SendOf(0x100, 2));
  ASSERT_NE(Panel(), nullptr);
  bay->Show();
  // Painted from the bay down, so this reference also covers where the panel and its views lie
  // over the strips.
  bay->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(bay->Surface(), "tests/screens/monitoring/reference", "aux_node_bay"));
  sys::ProcessMessages();
}

}  // namespace auxnodepaneltest

namespace auxnodepaneltest {

TEST_F(AuxNodePanel, AStripFreedWithItsNodePanelOpenTakesThePanelAndItsViewsAlong) {
  AddProcessor(0x100, 2);
  TInputChannelForm* f = Strip(1, 5);
  Strip(1, 11, 0x101)->AssignRow(1);
  // The pair is copied before the panel takes over strip 11, to compare with afterwards.
  const auto eleven = rows[{1, 1, 11}];
  f->DisplayAuxNodeExpanded(SendOf(0x100, 2));
  ASSERT_NE(Panel(), nullptr);
  ASSERT_NE(Panel()->DynamicsPivexForm, nullptr);
  // The bank lets go of a strip being freed before its panels go.
  bayStrips.erase({1, 5});
  delete f;
  // The panel's slot is emptied along with it, so nothing later finds a freed form there.
  EXPECT_EQ(Panel(), nullptr);
  EXPECT_EQ((rows[{1, 1, 11}]), eleven) << "the strip at 11 has its row back";
  // Run once more with the panel already gone, which must not free it a second time.
  FreeScreenPanels();
  sys::ProcessMessages();
}

}  // namespace auxnodepaneltest

namespace auxnodepaneltest {

TEST_F(AuxNodePanel, TheStripTakingTheBankShowsItsOwnSendToTheOpenNodesAux) {
  AddProcessor(0x100, 2);
  AddProcessor(0x101, 2);
  TInputChannelForm* first = Strip(1, 2);
  TInputChannelForm* second = Strip(1, 3, 0x101);
  first->DisplayPivexProcessing(2);
  TAuxNodeExpandedForm* p = Panel();
  ASSERT_NE(p, nullptr);
  // The open node feeds aux band 2, so the second strip looks for its own send at band 2 and shows
  // that in the panel already open.
  second->HandOverAuxProcessingPanels(true);
  EXPECT_EQ(Panel(), p);
  EXPECT_EQ(p->AuxSendModule, SendOf(0x101, 2));
  EXPECT_EQ(p->Channel, second->Channel);
  // A channel whose send to that aux has no processing closes it.
  TInputChannelForm* third = Strip(1, 4, 0x100);
  // The panel shows the second input's node at this moment, so removing the first input's
  // processing does not close it. The closing below comes from the hand-over to a strip whose send
  // has none.
  CommandList->Execute(450, 9, 2, 0x100, false);
  Settle();
  third->HandOverAuxProcessingPanels(true);
  EXPECT_EQ(Panel(), nullptr);
  sys::ProcessMessages();
}

}  // namespace auxnodepaneltest

namespace auxnodepaneltest {

TEST_F(AuxNodePanel, TheEQViewsOpenDynamicEQBandsComeBackForTheNextNode) {
  // Needed before the EQ view can open a dynamic EQ form for a band.
  InstallDynamicEQForm();
  AddProcessor(0x100, 2);
  AddProcessor(0x100, 3);
  TInputChannelForm* f = Strip(1, 2);
  f->DisplayAuxNodeExpanded(SendOf(0x100, 2));
  TAuxNodeExpandedForm* p = Panel();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->EQPivexForm, nullptr);
  // Opens band 1 only, so the test can tell a band that was reopened from one opened without
  // cause.
  p->EQPivexForm->CreateDynamicEQForm(1, true);
  ASSERT_NE(p->EQPivexForm->DynamicEQForms[1], nullptr);
  f->DisplayAuxNodeExpanded(SendOf(0x100, 3));
  ASSERT_EQ(Panel(), p);
  // One bit per band: band 1 alone gives 1 << 1 = 2. The slots are checked as well, because the
  // form for band 1 must exist for the new node and band 0 must still have none.
  EXPECT_EQ(p->EQPivexForm->OpenDynamicEQBands(), 1u << 1);
  EXPECT_EQ(p->EQPivexForm->DynamicEQForms[0], nullptr);
  EXPECT_NE(p->EQPivexForm->DynamicEQForms[1], nullptr);
  FreeScreenPanels();
  sys::ProcessMessages();
}

}  // namespace auxnodepaneltest
