// The Pivex node screens on a built console whose input sends carry
// processors: the copy frame and its two program-wide sources, copying
// between nodes and from the source channel with what is left alone, the
// placement beside the node layout, the selected-channel section each
// dynamics screen binds and frees, its LEDs, and the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/lib/FiFo.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/modules/SendModules.h"
#include "screens/processing/DynamicEQForm.h"
#include "screens/processing/dynamics/ExpDynamicsFrames.h"
#include "screens/processing/pivex/DynamicsMultibandPivex.h"
#include "screens/processing/pivex/DynamicsPivex.h"
#include "screens/processing/pivex/EQPivexExpanded.h"
#include "screens/strips/StripPanels.h"
#include "snapshots/PivexProcessors.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"

namespace {

// Opens the EQ, dynamics and multiband node screens on a small console and checks them through the
// controls they bind and the values they change. A test gets a processor for an input's aux send
// from Processor, shows it with Open, acts through Press or a controller's SetFromSurfaceNow, and
// calls Settle before it reads OutputValue or the screen. What a screen takes on the surface
// reaches the fixture's maps and LED lists through ChannelFormHooks. The hooks and the two copy
// sources outlive a test, so TearDown has to put them back.
constexpr int kSurface = 1;
// These IDs match the two inputs SetUp builds with nInputs[0] = 2.
constexpr uint16_t kInput1 = 0x100, kInput2 = 0x101;
// Parts the two lines of a button caption, so expected captions must contain this character and
// not a newline.
const char kBreak = char(0xFF);

// The controllers take what was written, and the screens show it.
void Settle() {
  // Queued inputs go first, because taking them is what can put controls on the changed queue
  // drained below.
  ProcessQueuedInputs();
  tRTControl* c = nullptr;
  while (ChangedQueue().Retrieve(c)) {
    // Only tallies of kind 0 that have an object are told of the change; the others are passed
    // over.
    for (int i = 0; i < c->Tallys.Count(); ++i)
      if (c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
    // Clearing the change set ends the life of its marks. A test that wants to see a bit in
    // Changes has to look before it calls Settle.
    c->Changes = 0;
  }
}

// Acts as the operator's key: the value is set first because the handler may read it, then the
// handler runs and its effects are settled. The value is not set back here, so a button that reads
// 0 afterwards was reset by the screen itself.
void Press(tKXButton32* b) {
  b->SetValue(1);
  b->OnChange(b);
  Settle();
}

// Gives null when the channel, the module or the controller is absent, so callers can assert on
// the one result.
tController* Control(tChannel* ch, uint8_t Module, uint8_t ModuleBand, uint8_t Band, uint8_t Parameter) {
  tModule* m = ch ? ch->FindModule(Module, ModuleBand) : nullptr;
  return m ? m->FindController(Band, Parameter) : nullptr;
}

// An unbound place reads as "-", which lets the tables of expected names state "nothing bound" as
// plain text.
std::string NameOf(const tIndicator32* c) { return c ? c->Name : "-"; }

// Stands in for the surface hardware: each assignment a screen makes is recorded under its surface
// and number, and a later one for the same place overwrites it. The maps therefore show the
// present binding and not a history.
class PivexScreens : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    // Saved before the lambdas below replace them. Those lambdas capture this fixture and must not
    // stay installed after it is gone.
    savedHooks = ChannelFormHooks;
    InstallPivexProcessors();
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    rec.nAuxes[0] = 4;
    Build(rec);
    TheConsole->CreateModules();
    auto& h = ChannelFormHooks;
    h.AssignRowControls = [this](int Screen, int Row, int Strip, tIndicator32* Rotary, tIndicator32* Switch) {
      // Strips are counted per row of a screen, so the key needs all three numbers; rotary and
      // switch of one place are kept as a pair.
      rows[{Screen, Row, Strip}] = {Rotary, Switch};
    };
    h.AssignSurfaceSwitch = [this](int Surface, int Switch, tIndicator32* c) { switches[{Surface, Switch}] = c; };
    h.AssignSurfaceRotary = [this](int Surface, int Rotary, tIndicator32* c) { rotaries[{Surface, Rotary}] = c; };
    h.SendGainReductionLEDs = [this](int Screen, int Meter, int Value) { grLEDs.emplace_back(Screen, Meter, Value); };
    h.SendGateLEDs = [this](int Screen, bool Red, int Yellow, int Green) {
      gateLEDs.emplace_back(Screen, Red, Yellow, Green);
    };
    bay = std::make_unique<ui::TForm>(nullptr);
    bay->SetBounds(0, 0, kScreenWidth, kScreenHeight);
  }
  void TearDown() override {
    // Panels and the bay go while the recording hooks are still installed, since a screen that is
    // destroyed releases its section through them. Restoring the hooks first would send those
    // releases elsewhere.
    FreeScreenPanels();
    bay.reset();
    StripPanelFactories = tStripPanelFactories();
    // The sources are shared by all screens of the program. A node left here would enable the copy
    // button at the start of the next test.
    PivexEQCopySource() = 0;
    PivexDynamicsCopySource() = 0;
    ChannelFormHooks = savedHooks;
    ConsoleWorld::TearDown();
  }
  // The processor the send of a channel to an aux (zero-based) is given.
  static tChannel* Processor(uint16_t ChannelID, int Aux) {
    // Null when the channel has no send to that aux; otherwise the send is given a processor
    // before it is asked for, so ProcessorOf has one to return.
    tAuxSendModule* send = PivexSendOf(ChannelID, Aux);
    if (!send) return nullptr;
    tPivexProcessors::Find()->AddProcessor(send);
    return tPivexProcessors::Find()->ProcessorOf(send);
  }
  // Builds a screen the way the tests need it: parent and strip are set before the channel, so the
  // bindings made for the channel already know their surface. The EQ screen takes its surface in
  // the constructor, the dynamics screens only through AssignChannelStrip. The caller deletes the
  // screen, unless it closes it and leaves the freeing to FreeScreenPanels.
  template <class F>
  F* Open(tChannel* Processor, int Surface = kSurface, int Strip = 11) {
    F* f;
    if constexpr (std::is_same_v<F, TEQPivexExpandedForm>)
      f = new F(bay.get(), Surface);
    else
      f = new F(bay.get());
    f->SetParent(bay.get());
    f->AssignChannelStrip(Surface, Strip);
    f->SetChannel(Processor);
    Settle();
    return f;
  }
  // Null both for a place that was released and for one never taken, since the lookup adds an
  // empty entry. A check for release means something only after a check that the place was bound.
  tIndicator32* Switch(int n, int Surface = kSurface) { return switches[{Surface, n}]; }
  tIndicator32* Rotary(int n, int Surface = kSurface) { return rotaries[{Surface, n}]; }

  tChannelFormHooks savedHooks;
  std::unique_ptr<ui::TForm> bay;
  std::map<std::tuple<int, int, int>, std::pair<tIndicator32*, tIndicator32*>> rows;
  std::map<std::pair<int, int>, tIndicator32*> switches, rotaries;
  std::vector<std::tuple<int, int, int>> grLEDs;
  std::vector<std::tuple<int, bool, int, int>> gateLEDs;
};

// Follows one node through the copy frame: no source at first, then node a as the source, offered
// on the screens of node b but not on its own.
TEST_F(PivexScreens, CopyToOffersTheNodeOnTwoLinesOnEveryOtherNodeButItself) {
  tChannel* a = Processor(kInput1, 0);
  tChannel* b = Processor(kInput2, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  auto* onA = Open<TDynamicsPivexForm>(a);
  // With no source the second line is empty, so the caption ends in the break character.
  EXPECT_EQ(onA->CopyFromNodeButton->Caption(), std::string("copy from") + kBreak);
  EXPECT_FALSE(onA->CopyFromNodeButton->Enabled());
  EXPECT_FALSE(onA->CopyFrame->Visible());
  Press(onA->ExpCopyToButton);
  ASSERT_TRUE(onA->CopyFrame->Visible());
  EXPECT_EQ(onA->CopyFrame->Left(), onA->ExpCopyToButton->Left() - 37);
  Press(onA->CopyToButton);
  EXPECT_FALSE(onA->CopyFrame->Visible());
  // Both keys must spring back with the frame, or the next press would find them already on.
  EXPECT_EQ(onA->ExpCopyToButton->Value(), 0);
  EXPECT_EQ(onA->CopyToButton->Value(), 0);
  // The source is kept as the processor's InputRoute and not as a pointer, so it can outlast the
  // processor it names.
  EXPECT_EQ(PivexDynamicsCopySource(), uint32_t(a->DataRec.InputRoute));
  EXPECT_EQ(PivexEQCopySource(), 0u) << "EQ and dynamics are copied apart";
  const std::string name = tPivexProcessors::GetProcessorName(PivexSendOf(kInput1, 0));
  // The caption is cut to 41 characters: 9 for "copy from", 1 for the break, which leaves at most
  // 31 for the name.
  const std::string expected = (std::string("copy from") + kBreak + name).substr(0, 41);
  EXPECT_EQ(onA->CopyFromNodeButton->Caption(), expected);
  EXPECT_FALSE(onA->CopyFromNodeButton->Enabled()) << "a node does not copy from itself";
  // The multiband screen shares the dynamics source.
  for (TDynamicsForm* f : {static_cast<TDynamicsForm*>(Open<TDynamicsPivexForm>(b)),
                           static_cast<TDynamicsForm*>(Open<TDynamicsMultibandPivexForm>(b))}) {
    // The button is reached through the concrete screen type, as f is held here by the common
    // dynamics base.
    tKXButton32* from = dynamic_cast<TDynamicsPivexForm*>(f)
                            ? dynamic_cast<TDynamicsPivexForm*>(f)->CopyFromNodeButton
                            : dynamic_cast<TDynamicsMultibandPivexForm*>(f)->CopyFromNodeButton;
    EXPECT_EQ(from->Caption(), expected) << f->Name;
    EXPECT_TRUE(from->Enabled()) << f->Name;
    delete f;
  }
  auto* eqB = Open<TEQPivexExpandedForm>(b);
  // Only the dynamics source was set, so the EQ screen of the same node still has nothing to copy
  // from.
  EXPECT_FALSE(eqB->CopyFromNodeButton->Enabled());
  delete eqB;
  delete onA;
}

// Shows that a stale source is found when a screen is opened and not at the moment the send
// disappears: the program-wide value is reset to 0 and the button returns to its empty state.
TEST_F(PivexScreens, ASourceWhoseSendHasGoneIsClearedWhenNextShown) {
  tChannel* a = Processor(kInput1, 0);
  tChannel* b = Processor(kInput2, 0);
  auto* onA = Open<TEQPivexExpandedForm>(a);
  Press(onA->EQCopyToButton);
  Press(onA->CopyToButton);
  EXPECT_EQ(PivexEQCopySource(), uint32_t(a->DataRec.InputRoute));
  delete onA;
  // A source naming a send that no channel has any more.
  PivexEQCopySource() = (uint32_t(0x1FF) << 16) | (uint32_t(1) << 8) | 2;
  // The value written above is 0x01FF0102. Its upper half, 0x1FF, matches neither of the two
  // inputs built here, 0x100 and 0x101, so no send is found for it.
  auto* onB = Open<TEQPivexExpandedForm>(b);
  EXPECT_EQ(PivexEQCopySource(), 0u);
  EXPECT_EQ(onB->CopyFromNodeButton->Caption(), std::string("copy from") + kBreak);
  EXPECT_FALSE(onB->CopyFromNodeButton->Enabled());
  delete onB;
}

// Sets source and destination apart, copies, and then compares them controller by controller. The
// same processor is the destination in both cases, so each case resets its values before copying.
TEST_F(PivexScreens, CopyingDynamicsTakesEverythingButTheSkipListAndMarksTheModes) {
  tChannel* a = Processor(kInput1, 0);
  tChannel* b = Processor(kInput2, 0);
  tChannel* input = TheConsole->FindChannelID(kInput2);
  ASSERT_NE(input, nullptr);
  struct {
    const char* What;
    tChannel* Source;
    bool FromChannel;
  } const cases[] = {{"from a node", a, false}, {"from the channel", input, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Every setting of the source differs from the processor's.
    std::vector<std::pair<tController*, tController*>> pairs;
    // Both dynamics modules take part, as parameters are spread over module bands 0 and 1.
    for (uint8_t band : {0, 1}) {
      tModule* from = c.Source->FindModule(mtDynamics, band);
      tModule* to = b->FindModule(mtDynamics, band);
      ASSERT_NE(from, nullptr);
      ASSERT_NE(to, nullptr);
      for (int i = 0; i < from->Count(); ++i) {
        tController* s = from->Controller(i);
        tController* d = to->FindController(s->ID.Band, s->ID.Parameter);
        // Pairs are made by band and parameter, not by position. A controller the processor does
        // not have, or one of data type 3, is left out.
        if (!d || (s->Lib && s->Lib->DataType == 3)) continue;
        // Type 0 gets 1 and the rest 0.25, while the destination gets 0, so a copied value can be
        // told from one that was left alone.
        s->SetFromSurfaceNow(false, s->Lib && s->Lib->DataType == 0 ? 1.0f : 0.25f);
        d->SetFromSurfaceNow(false, 0);
        pairs.emplace_back(s, d);
      }
    }
    Settle();
    ASSERT_FALSE(pairs.empty());
    std::vector<float> before;
    // Read after Settle, because OutputValue may differ from the value asked for. This is what
    // skipped parameters must still show after the copy.
    for (auto [s, d] : pairs) before.push_back(d->OutputValue);
    auto* f = Open<TDynamicsPivexForm>(b);
    if (c.FromChannel) {
      Press(f->ExpCopyToButton);
      Press(f->CopyFromChannelButton);
    } else {
      PivexDynamicsCopySource() = uint32_t(a->DataRec.InputRoute);
      // The screen was opened before the source was written, so its button has to be refreshed
      // before it can be enabled.
      f->SetCopyFromButton();
      ASSERT_TRUE(f->CopyFromNodeButton->Enabled());
      Press(f->ExpCopyToButton);
      // Does what Press does but without the Settle, which would clear the marks tested next.
      f->CopyFromNodeButton->SetValue(1);
      f->CopyFromNodeButton->OnChange(f->CopyFromNodeButton);
      // The change set carries the mark until the change is taken.
      for (auto [s, d] : pairs)
        if (d->ID.Parameter == 11 || d->ID.Parameter == 58) {
          // Bit 0x40 is expected on parameters 11 and 58, the ones other tests here use to choose
          // the gate's mode and the compressor's type.
          EXPECT_TRUE(d->Changes & 0x40) << int(d->ID.Parameter);
        }
      Settle();
    }
    EXPECT_FALSE(f->CopyFrame->Visible());
    for (size_t i = 0; i < pairs.size(); ++i) {
      auto [s, d] = pairs[i];
      const uint8_t p = s->ID.Parameter;
      // Parameter 245 is the one the dynamics screen's safe button is bound to, so a copy does not
      // change the destination's safe. 56 and 57 are in the list too but are passed over before
      // the comparison.
      const bool skipped = p == 20 || p == 22 || p == 23 || p == 24 || p == 56 || p == 57 || p == 245;
      // A value off the destination's steps lands on the nearest step.
      const float near = std::max(0.05f, std::fabs(s->OutputValue) * 0.05f);
      // The all-band threshold and gain are not written; the module shows
      // in them what its bands now agree on.
      if (p == 56 || p == 57) continue;
      if (skipped)
        EXPECT_EQ(d->OutputValue, before[i]) << "parameter " << int(p) << " band " << int(s->ID.Band);
      else
        EXPECT_NEAR(d->OutputValue, s->OutputValue, near) << "parameter " << int(p) << " band " << int(s->ID.Band);
    }
    delete f;
  }
}

// Copies between two sends of the same input, so source and destination differ in their aux alone.
// The whole path runs through the buttons: a is made the source on its own screen, then b copies
// from it.
TEST_F(PivexScreens, CopyingEQFromANodeLeavesTheSafeAndTheTwoSkippedParameters) {
  tChannel* a = Processor(kInput1, 0);
  tChannel* b = Processor(kInput1, 1);
  tModule* from = a->FindModule(mtEQ, 0);
  tModule* to = b->FindModule(mtEQ, 0);
  ASSERT_NE(from, nullptr);
  ASSERT_NE(to, nullptr);
  int copied = 0;
  for (int i = 0; i < from->Count(); ++i) {
    tController* s = from->Controller(i);
    if (s->Lib && s->Lib->DataType == 3) continue;
    // Only the source is moved; the destination keeps the values it was created with, and these
    // are what the skipped parameters must still differ by.
    s->SetFromSurfaceNow(false, 1);
  }
  Settle();
  auto* onA = Open<TEQPivexExpandedForm>(a);
  Press(onA->EQCopyToButton);
  Press(onA->CopyToButton);
  auto* onB = Open<TEQPivexExpandedForm>(b);
  ASSERT_TRUE(onB->CopyFromNodeButton->Enabled());
  Press(onB->EQCopyToButton);
  Press(onB->CopyFromNodeButton);
  for (int i = 0; i < from->Count(); ++i) {
    tController* s = from->Controller(i);
    tController* d = to->FindController(s->ID.Band, s->ID.Parameter);
    if (!d || (s->Lib && s->Lib->DataType == 3)) continue;
    const uint8_t p = s->ID.Parameter;
    // 244 is the parameter behind the EQ safe button; 123 and 129 are the two others a copy leaves
    // alone.
    if (p == 123 || p == 129 || p == 244)
      EXPECT_NE(d->OutputValue, s->OutputValue) << int(p);
    else if (d->OutputValue == s->OutputValue)
      ++copied;
  }
  // One matching controller outside the three is enough to show that the copy ran.
  EXPECT_GT(copied, 0);
  delete onB;
  delete onA;
}

// The source here names a send that still exists but has lost its processor, unlike a source whose
// send is gone.
TEST_F(PivexScreens, CopyingFromANodeWithoutAProcessorCopiesNothing) {
  tChannel* a = Processor(kInput1, 0);
  tChannel* b = Processor(kInput2, 0);
  tController* threshold = Control(a, mtDynamics, 0, 0, 14);
  tController* target = Control(b, mtDynamics, 0, 0, 14);
  ASSERT_NE(threshold, nullptr);
  ASSERT_NE(target, nullptr);
  threshold->SetFromSurfaceNow(false, -30);
  target->SetFromSurfaceNow(false, -10);
  Settle();
  // The two thresholds must differ, or a copy that did take place would leave no trace.
  ASSERT_NE(threshold->OutputValue, target->OutputValue);
  const float kept = target->OutputValue;
  // Taken before the processor is removed, since a must not be used after that.
  const uint32_t node = uint32_t(a->DataRec.InputRoute);
  tPivexProcessors::Find()->RemoveProcessor(PivexSendOf(kInput1, 0));
  Settle();
  auto* f = Open<TDynamicsPivexForm>(b);
  // Called directly with the node's number, so the result does not depend on whether the copy
  // button is enabled.
  f->CopyDynamicsFrom(node);
  Settle();
  EXPECT_EQ(target->OutputValue, kept);
  delete f;
}

// Checks what the node screens hide, and that the controls they keep are still addressed to the
// right parameters.
TEST_F(PivexScreens, TheScreensDropWhatASendsProcessorHasNotAndStandForTheNodeLayout) {
  tChannel* a = Processor(kInput1, 0);
  auto* eq = Open<TEQPivexExpandedForm>(a);
  // The screen is placed by its right edge, at 1021, whatever its width. The dynamics screens
  // below end at 854 in the same way.
  EXPECT_EQ(eq->Left(), 1021 - eq->Width());
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{eq->EQChannelLabel, eq->HiFilterFreq1, eq->LoFilterFreq1,
                                                             eq->HiFilterReadout, eq->EQDynamicsButton,
                                                             eq->EQDynamicsReadout, eq->EQUndoButton}) {
    EXPECT_FALSE(c->Visible()) << c->Name;
    EXPECT_FALSE(c->Enabled()) << c->Name;
  }
  EXPECT_EQ(eq->EQExpSafeButton->MessageHeader(), StripHeader(244, mtEQ));
  // A header of 0 means the hidden button is addressed to no parameter, so it cannot act unseen.
  EXPECT_EQ(eq->EQDynamicsButton->MessageHeader(), 0u);
  EXPECT_EQ(eq->Label1->Caption(), "pivex");
  EXPECT_EQ(eq->Label2->Caption(), "eq");
  EXPECT_EQ(eq->EQCopyToButton->Caption(), "copy");
  delete eq;

  auto* dyn = Open<TDynamicsPivexForm>(a);
  auto* multi = Open<TDynamicsMultibandPivexForm>(a);
  for (TDynamicsForm* f : {static_cast<TDynamicsForm*>(dyn), static_cast<TDynamicsForm*>(multi)}) {
    SCOPED_TRACE(f->Name);
    EXPECT_EQ(f->Left(), 854 - f->Width());
    // The dynamics screens start at strip 2 even though Open asked for strip 11.
    EXPECT_EQ(f->StartStrip, 2);
    EXPECT_EQ(f->Label1->Caption(), "pivex");
    EXPECT_EQ(f->EQChannelLabel->Width(), 130);
    EXPECT_EQ(f->SafeExpButton->MessageHeader(), StripHeader(245, mtDynamics));
    EXPECT_EQ(f->ExpCopyToButton->Caption(), "copy");
    for (tIndicator32* c : std::initializer_list<tIndicator32*>{f->LinkRouteLabel, f->CompLinkButton,
                                                               f->CompLinkButtonLabel, f->DynUndoButton})
      EXPECT_FALSE(c->Visible() || c->Enabled()) << c->Name;
    // The gate's key controls are checked only where the screen has a gate frame.
    if (f->GateFrame) {
      EXPECT_FALSE(f->GateFrame->GateKeyButton->Visible());
      EXPECT_FALSE(f->GateFrame->KeyRouteLabel->Visible());
    }
  }
  EXPECT_EQ(multi->RowAssigned, 1);
  // Mid and lo bands on rows 1 and 2 from strip 2.
  ASSERT_NE(multi->BandFrames[2], nullptr);
  ASSERT_NE(multi->BandFrames[0], nullptr);
  // The multiband screen was opened last on this surface, so the recorded rows are its own. Strip
  // 4 is the third place counted from its start strip 2.
  const tIndicator32* row1 = rows[std::make_tuple(kSurface, 1, 4)].first;
  const tIndicator32* row2 = rows[std::make_tuple(kSurface, 2, 4)].first;
  // Band index and row do not run together: frame 2 is on row 1 and frame 0 on row 2.
  EXPECT_EQ(row1, static_cast<tIndicator32*>(multi->BandFrames[2]->CompThreshold));
  EXPECT_EQ(row2, static_cast<tIndicator32*>(multi->BandFrames[0]->CompThreshold));
  // Hidden on the screen, yet these two are the controls the surface section binds for moving all
  // bands together.
  EXPECT_FALSE(multi->CompAllThresholds->Visible());
  EXPECT_FALSE(multi->CompAllGains->Visible());
  delete multi;
  delete dyn;
}

// The expected strip is the screen's strip plus 3 on the right and minus 5 on the left: 6 gives 9,
// 7 gives 2.
TEST_F(PivexScreens, ABandPanelStandsBesideTheEQScreenOnTheSideWithRoom) {
  // The band panel's place by the screen's strip: right of it for strips 1
  // to 6 (strip 6 filling the screen to its right edge), left of it for 7
  // to 12.
  tChannel* a = Processor(kInput1, 0);
  InstallDynamicEQForm();
  struct {
    int Strip;
    int PanelStrip;
    bool Right;
  } const cases[] = {{1, 4, true}, {6, 9, true}, {7, 2, false}, {12, 7, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Strip);
    auto* eq = Open<TEQPivexExpandedForm>(a, kSurface, c.Strip);
    eq->CreateDynamicEQForm(0, false);
    TDynamicEQBandForm* band = eq->DynamicEQForms[0];
    ASSERT_NE(band, nullptr);
    eq->PositionDynamicEQForm(0);
    EXPECT_EQ(band->nStrip, c.PanelStrip);
    if (c.Right)
      EXPECT_EQ(band->Left(), eq->Left() + eq->Width());
    else
      EXPECT_EQ(band->Left(), eq->Left() - band->Width());
    if (c.Strip == 6) {
      // The panel takes what is left of the 1024 pixel width, so a screen ending at 700 would
      // leave it 324.
      EXPECT_EQ(band->Width(), 1024 - eq->Left() - eq->Width());
    }
    delete eq;
  }
}

// Each case sets the type and the mode, opens the screen and reads which frame's controls the
// section got. Type 2 brings the de-esser, which offers no gain; mode 2 puts the side-chain
// compressor in the gate's place on switch 54 and rotary 67.
TEST_F(PivexScreens, TheSectionFollowsTheFramesAndIsFreedOnCloseAndBeforeEveryRebind) {
  tChannel* a = Processor(kInput1, 0);
  tController* type = Control(a, mtDynamics, 0, 0, 58);
  tController* mode = Control(a, mtDynamics, 1, 3, 11);
  ASSERT_NE(type, nullptr);
  ASSERT_NE(mode, nullptr);
  struct {
    float Type, Mode;
    const char *CompOn, *Threshold, *Gain, *GateOn, *GateThreshold;
  } const cases[] = {
      {0, 0, "CompOnRoundButton", "CompThreshold", "CompressorGain", "GateOnRoundButton", "GateThreshold"},
      {2, 0, "CompOnRoundButton", "DesserThreshold", "-", "GateOnRoundButton", "GateThreshold"},
      {0, 2, "CompOnRoundButton", "CompThreshold", "CompressorGain", "CompOnRoundButton", "SCCompThreshold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Type) + "/" + std::to_string(c.Mode));
    type->SetFromSurfaceNow(false, c.Type);
    mode->SetFromSurfaceNow(false, c.Mode);
    // The screen picks its frames when it is given its channel, so type and mode must have taken
    // effect by then.
    Settle();
    auto* f = Open<TDynamicsPivexForm>(a);
    EXPECT_EQ(NameOf(Switch(53)), c.CompOn);
    EXPECT_EQ(NameOf(Rotary(61)), c.Threshold);
    EXPECT_EQ(NameOf(Rotary(60)), c.Gain);
    EXPECT_EQ(NameOf(Switch(54)), c.GateOn);
    EXPECT_EQ(NameOf(Rotary(67)), c.GateThreshold);
    // A rebuild frees the section before the frames go, then binds again.
    std::vector<std::string> seenAtRelease;
    auto record = ChannelFormHooks.AssignSurfaceRotary;
    ChannelFormHooks.AssignSurfaceRotary = [&](int S, int R, tIndicator32* ctl) {
      // Looks the control up before the recorder overwrites it with null. Its name can be read
      // only while the frame that owns it still exists, which is the order being tested.
      if (R == 61 && !ctl) seenAtRelease.push_back(NameOf(Rotary(61)));
      record(S, R, ctl);
    };
    f->SetChannel(a);
    // The wrapper refers to locals of this loop pass and must be taken out before they go.
    ChannelFormHooks.AssignSurfaceRotary = record;
    // Exactly one release per rebind: none would leave the old control bound while its frame is
    // freed.
    EXPECT_EQ(seenAtRelease.size(), 1u);
    EXPECT_EQ(NameOf(Rotary(61)), c.Threshold);
    // Closed: nothing of the screen stays bound.
    f->FormClose();
    for (int n : {53, 54}) EXPECT_EQ(Switch(n), nullptr) << n;
    for (int n : {60, 61, 67}) EXPECT_EQ(Rotary(n), nullptr) << n;
    // FormClose releases the section but the screen object remains until here, so this takes the
    // place of a delete.
    FreeScreenPanels();
  }
}

// Here the section acts on the all-band controls, and the screen is deleted without FormClose, so
// the release has to come from its destruction.
TEST_F(PivexScreens, TheMultibandSectionMovesAllBandsAndIsFreedWhenTheScreenGoes) {
  tChannel* a = Processor(kInput1, 0);
  auto* f = Open<TDynamicsMultibandPivexForm>(a);
  ASSERT_NE(f->BandFrames[2], nullptr);
  EXPECT_EQ(Switch(53), static_cast<tIndicator32*>(f->BandFrames[2]->CompOnRoundButton));
  EXPECT_EQ(Rotary(61), static_cast<tIndicator32*>(f->CompAllThresholds));
  EXPECT_EQ(Rotary(60), static_cast<tIndicator32*>(f->CompAllGains));
  EXPECT_EQ(NameOf(Rotary(67)), "GateThreshold");
  // A turn of the section's threshold reaches the all-band controller.
  tController* all = Control(a, mtDynamics, 0, 0, 57);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(TChannelForm::BoundController(f->CompAllThresholds), all);
  // Jumps to the far side of the present value, above 100 down to 10 and otherwise up to 200, so
  // that the turn is a real change.
  f->CompAllThresholds->SetValue(f->CompAllThresholds->Value() > 100 ? 10 : 200);
  Settle();
  EXPECT_NE(all->OutputValue, all->Lib ? all->Lib->DefaultValue : 0);
  delete f;
  for (int n : {53, 54}) EXPECT_EQ(Switch(n), nullptr) << n;
  for (int n : {60, 61, 67}) EXPECT_EQ(Rotary(n), nullptr) << n;
  // On the centre surface, which works by touch-turn, the section is
  // taken and freed all the same, and lights nothing.
  grLEDs.clear();
  gateLEDs.clear();
  f = Open<TDynamicsMultibandPivexForm>(a, 3);
  EXPECT_EQ(Rotary(61, 3), static_cast<tIndicator32*>(f->CompAllThresholds));
  // Moves the same kind of meter that lights the LEDs on surfaces 1 and 2; the lists were emptied
  // before the screen opened, so any message would show.
  f->BandFrames[2]->DynamicsGRMeter38->SetValue(255);
  EXPECT_TRUE(grLEDs.empty());
  EXPECT_TRUE(gateLEDs.empty());
  delete f;
  EXPECT_EQ(Rotary(61, 3), nullptr);
}

TEST_F(PivexScreens, SectionLEDsFollowTheMetersExceptOnTheCentreSurface) {
  tChannel* a = Processor(kInput1, 0);
  struct {
    int Surface;
    bool Lit;
  } const cases[] = {{1, true}, {2, true}, {3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Surface);
    grLEDs.clear();
    gateLEDs.clear();
    auto* f = Open<TDynamicsPivexForm>(a, c.Surface);
    if (c.Surface == 3) {
      // The centre surface works by touch-turn: no section at all.
      EXPECT_TRUE(grLEDs.empty());
      EXPECT_TRUE(gateLEDs.empty());
      delete f;
      continue;
    }
    ASSERT_NE(f->CompFrame, nullptr);
    ASSERT_NE(f->GateFrame, nullptr);
    ASSERT_FALSE(grLEDs.empty()) << "the present state is sent at once";
    ASSERT_FALSE(gateLEDs.empty());
    // The messages sent on opening are dropped, so what follows can come only from the meter.
    grLEDs.clear();
    gateLEDs.clear();
    f->CompFrame->DynamicsGRMeter38->SetValue(255);
    ASSERT_FALSE(grLEDs.empty());
    EXPECT_EQ(grLEDs.back(), std::make_tuple(c.Surface, 1, 255));
    f->GateFrame->GateRedInd->SetValue(0);
    ASSERT_FALSE(gateLEDs.empty());
    // The red indicator works in reverse: value 0 lights the red LED and 255 puts it out.
    EXPECT_EQ(std::get<1>(gateLEDs.back()), true);
    f->GateFrame->GateRedInd->SetValue(255);
    // With red out, yellow is sent at twice its indicator's value and green as it is, so an
    // indicator at 3 gives 6.
    const auto lit = std::make_tuple(c.Surface, false, 2 * f->GateFrame->GateYellowInd->Value(),
                                     f->GateFrame->GateGreenInd->Value());
    EXPECT_EQ(gateLEDs.back(), lit);
    delete f;
  }
}

// With mode 2 the side-chain compressor stands where the gate was. Opening sends one dark state
// for the gate LEDs, and movement of the new frame's meter is not passed on to the gain reduction
// LEDs.
TEST_F(PivexScreens, TheSideChainCompressorLightsNoLEDs) {
  tChannel* a = Processor(kInput1, 0);
  Control(a, mtDynamics, 1, 3, 11)->SetFromSurfaceNow(false, 2);
  Settle();
  auto* f = Open<TDynamicsPivexForm>(a);
  ASSERT_NE(f->CompSCFrame, nullptr);
  ASSERT_FALSE(gateLEDs.empty());
  EXPECT_EQ(gateLEDs.back(), std::make_tuple(kSurface, false, 0, 0));
  grLEDs.clear();
  f->CompSCFrame->DynamicsGRMeter38->SetValue(255);
  EXPECT_TRUE(grLEDs.empty());
  delete f;
}

// The node panel open on the surface, as far as the dynamics screens see
// it: it takes its strips again when asked.
class TNodePanelProbe : public TChannelForm {
public:
  using TChannelForm::TChannelForm;
  // Counts the calls in place of assigning anything, so each request to take its strips back adds
  // exactly one.
  void AssignModules() override { ++Assigned; }
  int Assigned = 0;
};

TEST_F(PivexScreens, TouchingTheDynamicsAgainGivesTheNodePanelItsStripsBack) {
  tChannel* a = Processor(kInput1, 0);
  auto* f = Open<TDynamicsPivexForm>(a);
  auto* m = Open<TDynamicsMultibandPivexForm>(a);
  // Without a node panel nothing else runs.
  f->DisplayDynamicsForm(0);
  auto* node = new TNodePanelProbe(bay.get());
  // The dynamics screens find the node panel by surface and panel kind, so it has to be registered
  // here before they can call it.
  SetScreenPanel(kSurface, tStripPanel::AuxNode, node);
  f->DisplayDynamicsForm(0);
  EXPECT_EQ(node->Assigned, 1);
  m->DisplayDynamicsForm(2);
  EXPECT_EQ(node->Assigned, 2);
  // The row passed to DisplayDynamicsForm becomes the assigned row, besides the node panel being
  // called again.
  EXPECT_EQ(m->RowAssigned, 2);
  // Taken out of the table before the delete, or the table would keep a pointer to a freed panel.
  SetScreenPanel(kSurface, tStripPanel::AuxNode, nullptr);
  delete node;
  delete m;
  delete f;
}

// The key's own handler closes the screen that owns the key, so the object must survive the press.
// That is why it can still be read below, and why the test does not delete it.
TEST_F(PivexScreens, ClosingTheEQScreenHidesItLetsItsChannelGoAndFreesIt) {
  tChannel* a = Processor(kInput1, 0);
  auto* f = Open<TEQPivexExpandedForm>(a);
  f->Show();
  Press(f->CloseButton);
  EXPECT_FALSE(f->Visible());
  EXPECT_EQ(f->Channel, nullptr);
  // Freed with the next panel change, after the key's handling.
  FreeScreenPanels();
}

// Makes a the dynamics source first, so the two dynamics pictures show a named node on the copy
// button. The EQ source stays empty.
TEST_F(PivexScreens, TheScreensLookAsTheOperatorExpects) {
  tChannel* a = Processor(kInput1, 0);
  tChannel* b = Processor(kInput2, 1);
  auto* onA = Open<TDynamicsPivexForm>(a);
  Press(onA->ExpCopyToButton);
  Press(onA->CopyToButton);
  delete onA;
  struct {
    const char* Picture;
    std::function<TChannelForm*()> Make;
    std::function<void(TChannelForm*)> OpenCopy;
  } const cases[] = {
      {"pivex_eq",
       [&] { return Open<TEQPivexExpandedForm>(b); },
       [](TChannelForm* f) { Press(static_cast<TEQPivexExpandedForm*>(f)->EQCopyToButton); }},
      {"pivex_dynamics",
       [&] { return Open<TDynamicsPivexForm>(b); },
       [](TChannelForm* f) { Press(static_cast<TDynamicsPivexForm*>(f)->ExpCopyToButton); }},
      {"pivex_dynamics_multiband",
       [&] {
         // A processor whose compressor is the three-band one.
         Control(b, mtDynamics, 0, 0, 58)->SetFromSurfaceNow(false, 1);
         // The type stays at 1 on b from here on, so this case has to come after the plain
         // dynamics picture, which uses the same processor.
         Settle();
         return Open<TDynamicsMultibandPivexForm>(b);
       },
       [](TChannelForm* f) { Press(static_cast<TDynamicsMultibandPivexForm*>(f)->ExpCopyToButton); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Picture);
    TChannelForm* f = c.Make();
    c.OpenCopy(f);
    // Detached from the bay so that the screen paints on a surface of its own, which is then
    // compared with the reference.
    f->SetParent(nullptr);
    f->Show();
    f->PaintAll();
    EXPECT_TRUE(testsupport::MatchesReference(f->Surface(), "tests/screens/processing/pivex/reference", c.Picture));
    delete f;
  }
}

}  // namespace
