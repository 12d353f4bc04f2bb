// The channel outputs panel opened from a strip: its title, the leg,
// talkback and solo variants, the views and what each binds, the return's
// gain or trim and the socket keys by the kind of socket, the insert
// position list, the rows it takes on the surface and the output frame's
// meters for every width.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RackTable.h"
#include "platform/ui/Forms.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/OutputFrame.h"
#include "screens/strips/OutputsPanel.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"

namespace {

constexpr int kOutputsRack = 1;
constexpr uint16_t kOutputsRackSocket = uint16_t(29 << 8);  // rack 1, first input

class OutputsPanel : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    InstallStripScreens();
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    rec.nAuxes[0] = 4;
    Build(rec);
    TheConsole->CreateModules();
    bay = std::make_unique<ui::TForm>(nullptr);
    bay->SetBounds(0, 0, kScreenWidth, 768);
    ChannelFormHooks.AssignRowControls = [this](int Screen, int Row, int Strip, tIndicator32* Rotary, tIndicator32* Switch) {
      rows[std::make_tuple(Screen, Row, Strip)] = {Rotary, Switch};
    };
  }
  void TearDown() override {
    FreeScreenPanels();
    bay.reset();
    ChannelFormHooks = tChannelFormHooks();
    for (tRackRec& r : RackTable) r = tRackRec();
    ConsoleWorld::TearDown();
  }
  tChannel* Aux(int n) { return TheConsole->FindChannelID(uint16_t(cgAuxOutputs << 8 | n)); }
  // The screen's outputs panel opened from a new strip (a panel open
  // before is closed first: a second opening would close it).
  TChannelOutputsForm* Open(tChannel* Channel, int View, int Strip = 3, bool Folded = true) {
    CloseScreenPanel(1, tStripPanel::Feeds);
    auto* f = new TInputChannelForm(bay.get(), 1);
    f->nStrip = uint8_t(Strip);
    f->SetChannel(Channel);
    f->CopyToFolded = Folded;
    f->SetBounds(62 + (Strip - 1) * 85, 0, 85, 768);
    f->SetParent(bay.get());
    f->DisplayFeedsForm(View);
    return dynamic_cast<TChannelOutputsForm*>(ScreenPanel(1, tStripPanel::Feeds));
  }
  static tController* C(tConsoleList* c, uint8_t Parameter, uint8_t Module, uint8_t Band = 0) {
    return static_cast<tChannel*>(c)->FindController(tControlID(Parameter, Module, Band, 0, 0));
  }
  static void Route(tController* c, uint16_t Socket) {
    ASSERT_NE(c, nullptr);
    c->Value = c->OutputValue = c->NextValue = std::bit_cast<float>(int32_t(uint32_t(Socket) << 16));
  }
  std::unique_ptr<ui::TForm> bay;
  struct tRow {
    tIndicator32 *Rotary, *Switch;
  };
  std::map<std::tuple<int, int, int>, tRow> rows;
  tRow RowAt(int Screen, int Row, int Strip) { return rows[std::make_tuple(Screen, Row, Strip)]; }
  bool HasRow(int Screen, int Row, int Strip) const { return rows.count(std::make_tuple(Screen, Row, Strip)) != 0; }
};

TEST_F(OutputsPanel, TheTitleNamesTheChannelsTypeAndNumber) {
  tChannel* aux = Aux(2);
  ASSERT_NE(aux, nullptr);
  aux->DataRec.nLogicalChannel = 3;
  TChannelOutputsForm* p = Open(aux, 0);
  ASSERT_NE(p, nullptr);
  const std::string shortName = ChannelShortName(cgAuxOutputs);
  const std::string expected = shortName + (shortName.find(' ') != std::string::npos ? " " : "") + "03 Outputs";
  EXPECT_EQ(p->TitleLabel1->Caption(), expected);
  EXPECT_EQ(p->TitleLabel2->Caption(), expected);
  EXPECT_EQ(p->Width(), TChannelOutputsForm::kWidth);
  EXPECT_EQ(p->Top() + p->Height(), TChannelOutputsForm::kBottom);
  EXPECT_EQ(p->FeedsChannelLabel->MessageHeader(), StripHeader(255, 11));
  // The solo buss: its type name without a number.
  tChannel* solo = nullptr;
  if (tGroup* g = TheConsole->FindGroup(cgSolo); g && g->Count() > 0) solo = g->Channel(0);
  if (solo) {
    p = Open(solo, 1, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->TitleLabel1->Caption(), ChannelShortName(cgSolo) + " Outputs");
    EXPECT_EQ(p->FeedsChannelLabel->MessageHeader(), StripHeader(255, 23));
    EXPECT_FALSE(p->OutputFrame->SelectInsertBButton->Visible());
    EXPECT_FALSE(p->OutputFrame->FXPresetsButton->Visible());
    EXPECT_FALSE(p->OutputFrame->ChannelLeftButton33->Visible());
    for (tVMeter32* m : p->OutputFrame->ReturnMeters) {
      if (m) {
        EXPECT_FALSE(m->Visible()) << "a solo buss shows no return meters";
      }
    }
  }
}

TEST_F(OutputsPanel, AStereoAuxShownLegByLegHasAMonoFrameAndAFixedName) {
  tChannel* aux = Aux(0);
  aux->SwitchStereoMode(2);
  TChannelOutputsForm* p = Open(aux, 1, 3, false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->OutputFrame->StereoMode, 1);
  EXPECT_EQ(p->FeedsChannelLabel->Left(), 44);
  EXPECT_FALSE(p->FeedsChannelLabel->Editable());
  EXPECT_FALSE(p->LabelListButton->Visible());
  EXPECT_FALSE(p->KeyboardButton->Visible());
  // Folded, the same aux shows both signals.
  p = Open(aux, 1, 4, true);
  ASSERT_EQ(p->OutputFrame->StereoMode, 2);
  ASSERT_NE(p->OutputFrame->SendMeters[1], nullptr);
  EXPECT_TRUE(p->OutputFrame->SendMeters[1]->Visible());
}

TEST_F(OutputsPanel, EachViewBindsItsControlsAndTheOutputViewOfAnAuxHidesTheSendMeters) {
  tChannel* aux = Aux(1);
  TChannelOutputsForm* p = Open(aux, 2);
  ASSERT_NE(p, nullptr);
  TOutputFrame* f = p->OutputFrame;
  EXPECT_EQ(p->RouteView, 2);
  EXPECT_EQ(f->SelectInsertBButton->Value(), 1);
  EXPECT_EQ(f->SendRoutingButton->Caption(), "ins B send");
  EXPECT_EQ(f->ReturnRoutingButton->Caption(), "ins B return");
  EXPECT_EQ(TChannelForm::BoundController(f->SendRouteLabel), C(aux, 254, 8, 1));
  EXPECT_EQ(TChannelForm::BoundController(f->ReturnRouteLabel), C(aux, 0, 8, 1));
  EXPECT_EQ(TChannelForm::BoundController(f->InsertRoundButton), C(aux, 2, 8, 1));
  EXPECT_EQ(TChannelForm::BoundController(f->SendMeters[0]), C(aux, 64, 8, 1));
  EXPECT_TRUE(f->SendMeters[0]->Visible());
  EXPECT_TRUE(f->InsertPositionButton->Visible());
  // Insert A, then the output view.
  f->SelectInsertAButton->SetValue(1);
  f->SelectInsertAButton->OnChange(f->SelectInsertAButton);
  EXPECT_EQ(p->RouteView, 1);
  EXPECT_EQ(f->SelectInsertBButton->Value(), 0);
  EXPECT_EQ(TChannelForm::BoundController(f->SendRouteLabel), C(aux, 254, 8, 0));
  f->SelectDirectButton->SetValue(1);
  f->SelectDirectButton->OnChange(f->SelectDirectButton);
  EXPECT_EQ(p->RouteView, 0);
  EXPECT_EQ(f->SelectDirectButton->Caption(), "output");
  EXPECT_EQ(f->SendRoutingButton->Caption(), "outputs");
  EXPECT_EQ(TChannelForm::BoundController(f->SendRouteLabel), C(aux, 254, 14));
  EXPECT_EQ(TChannelForm::BoundController(f->ReturnRouteLabel), nullptr);
  for (tVMeter32* m : f->SendMeters) {
    if (m) {
      EXPECT_FALSE(m->Visible());
    }
  }
  EXPECT_FALSE(f->SendMeterScale->Visible());
  EXPECT_FALSE(f->ReturnRoutingButton->Visible());
  EXPECT_FALSE(f->InsertPositionButton->Visible());
  EXPECT_FALSE(f->PhantomButton->Visible());
  EXPECT_EQ(f->SendRouteLabel->Caption().empty(), false);
}

TEST_F(OutputsPanel, TheReturnTakesTheMicGainOnAMicSocketAndTheTrimOtherwise) {
  tChannel* aux = Aux(1);
  struct {
    const char* Kind;
    int RackType, CardType;
    bool Gain;
  } cases[] = {{"rack mic", 1, 22, true}, {"rack AES in", 1, 4, false}, {"rack mic again", 1, 22, true}};
  int strip = 2;
  for (const auto& k : cases) {
    RackTable[kOutputsRack].RackType = uint8_t(k.RackType);
    RackTable[kOutputsRack].Slots[1][0] = uint8_t(k.CardType);
    Route(C(aux, 0, 8, 0), kOutputsRackSocket);
    TChannelOutputsForm* p = Open(aux, 1, strip++);
    ASSERT_NE(p, nullptr) << k.Kind;
    TOutputFrame* f = p->OutputFrame;
    EXPECT_EQ(f->ReturnGain->Visible(), k.Gain) << k.Kind;
    EXPECT_EQ(f->ReturnTrim->Visible(), !k.Gain) << k.Kind;
    EXPECT_EQ(TChannelForm::BoundController(f->ReturnReadout), C(aux, k.Gain ? 134 : 1, 8, 0)) << k.Kind;
    EXPECT_TRUE(f->ReturnPhaseButton->Visible()) << k.Kind;
    EXPECT_TRUE(f->ListenSafeButton->Visible()) << "a rack's return: " << k.Kind;
    EXPECT_EQ(f->PhantomButton->Visible() || f->LineMicButton->Visible(), k.Gain) << k.Kind;
  }
  // No return: no return controls.
  Route(C(aux, 0, 8, 0), 0);
  TChannelOutputsForm* p = Open(aux, 1, 9);
  EXPECT_FALSE(p->OutputFrame->ReturnGain->Visible());
  EXPECT_FALSE(p->OutputFrame->ReturnTrim->Visible());
  EXPECT_FALSE(p->OutputFrame->ReturnReadout->Visible());
}

TEST_F(OutputsPanel, TheOtherInsertsPositionIsNotOffered) {
  tChannel* aux = Aux(1);
  tController* otherPosition = C(aux, 225, 8, 1);
  ASSERT_NE(otherPosition, nullptr);
  otherPosition->OutputValue = 4;
  TChannelOutputsForm* p = Open(aux, 1);
  tKXButton32* position = p->OutputFrame->InsertPositionButton;
  position->OnTouch(position);
  ASSERT_TRUE(p->PrePostListFrame->Visible());
  const auto entries = p->PositionEntries();
  ASSERT_EQ(entries.size(), 5u);
  for (const auto& e : entries) EXPECT_EQ(e.Enabled, e.Value != 4) << e.Caption;
  EXPECT_EQ(entries[1].Caption, "pre-EQ/dynamics");
  // A second touch closes the list.
  position->OnTouch(position);
  EXPECT_FALSE(p->PrePostListFrame->Visible());
}

TEST_F(OutputsPanel, ThePanelFromStripTwelveTakesTheRowsOfStripsElevenAndTwelve) {
  tChannel* aux = Aux(1);
  RackTable[kOutputsRack].RackType = 1;
  RackTable[kOutputsRack].Slots[1][0] = 4;  // a return without a pre-amplifier: the trim
  Route(C(aux, 0, 8, 0), kOutputsRackSocket);
  Route(C(aux, 254, 8, 0), uint16_t((29 + 50) << 8));
  TChannelOutputsForm* p = Open(aux, 1, 12);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(HasRow(1, 1, 11));
  ASSERT_TRUE(HasRow(1, 1, 12));
  EXPECT_EQ(RowAt(1, 1, 11).Switch, p->OutputFrame->InsertRoundButton);
  EXPECT_EQ(RowAt(1, 1, 12).Rotary, p->OutputFrame->ReturnTrim);
  EXPECT_EQ(RowAt(1, 1, 12).Switch, p->OutputFrame->ReturnPhaseButton);
  EXPECT_FALSE(HasRow(1, 1, 13));
  // Closing gives the rows back.
  CloseScreenPanel(1, tStripPanel::Feeds);
  EXPECT_EQ(RowAt(1, 1, 11).Switch, nullptr);
  EXPECT_EQ(RowAt(1, 1, 12).Rotary, nullptr);
}

TEST_F(OutputsPanel, TheFrameShowsAMeterPerSignalWithItsScalesUpToThree) {
  TOutputFrame frame(nullptr);
  frame.SetVisible(true);
  struct {
    int Mode;
    int Width;       // of the extra meters
    bool Scales;
    int SendLefts[6];  // -1: none
  } cases[] = {
      {1, 5, true, {5, -1, -1, -1, -1, -1}},
      {2, 5, true, {5, 11, -1, -1, -1, -1}},
      {3, 5, true, {3, 9, 15, -1, -1, -1}},
      {4, 5, false, {3, 16, 9, 22, -1, -1}},
      {6, 4, false, {2, 11, 6, 20, 24, 15}},
      {2, 5, true, {5, 11, -1, -1, -1, -1}},  // back from six: narrow meters freed
  };
  for (const auto& k : cases) {
    frame.SetStereoMode(k.Mode);
    for (int i = 0; i < 6; ++i) {
      tVMeter32* s = frame.SendMeters[size_t(i)];
      tVMeter32* r = frame.ReturnMeters[size_t(i)];
      if (k.SendLefts[i] < 0) {
        EXPECT_TRUE(!s || !s->Visible()) << "mode " << k.Mode << " meter " << i;
        continue;
      }
      ASSERT_NE(s, nullptr) << "mode " << k.Mode << " meter " << i;
      EXPECT_TRUE(s->Visible());
      EXPECT_EQ(s->Left(), k.SendLefts[i]) << "mode " << k.Mode << " meter " << i;
      EXPECT_EQ(r->Left(), k.SendLefts[i] + 74) << "mode " << k.Mode << " meter " << i;
      if (i > 0) {
        EXPECT_EQ(s->Width(), k.Width) << "mode " << k.Mode;
      }
    }
    EXPECT_EQ(frame.SurroundSendMeter->Visible(), k.Mode == 6);
    EXPECT_EQ(frame.MonoSendMeter->Visible(), k.Mode != 6);
    EXPECT_EQ(frame.SendMeterScale->Visible(), k.Scales) << "mode " << k.Mode;
    EXPECT_EQ(frame.ReturnMeterScale->Visible(), k.Scales) << "mode " << k.Mode;
    if (k.Scales) {
      EXPECT_EQ(frame.ReturnMeterScale->Left(), frame.SendMeterScale->Left() + 74);
    }
  }
  // From six to two, four narrow meters of each row are gone.
  frame.SetStereoMode(6);
  frame.SetStereoMode(2);
  for (int i = 2; i < 6; ++i) {
    EXPECT_EQ(frame.SendMeters[size_t(i)], nullptr);
    EXPECT_EQ(frame.ReturnMeters[size_t(i)], nullptr);
  }
}

TEST_F(OutputsPanel, ThreeViewsAsTheOperatorSeesThem) {
  tChannel* aux = Aux(1);
  aux->SwitchStereoMode(2);
  RackTable[kOutputsRack].RackType = 1;
  RackTable[kOutputsRack].Slots[1][0] = 22;
  Route(C(aux, 0, 8, 0), kOutputsRackSocket);
  const char* names[] = {"outputs_panel_output", "outputs_panel_insert_a", "outputs_panel_insert_b"};
  for (int view = 0; view < 3; ++view) {
    TChannelOutputsForm* p = Open(aux, view, 3 + view);
    ASSERT_NE(p, nullptr);
    p->SetParent(nullptr);
    p->Show();
    p->PaintAll();
    EXPECT_TRUE(testsupport::MatchesReference(p->Surface(), "tests/screens/strips/reference", names[view])) << names[view];
  }
}

}  // namespace

// The names list and the keyboard for the channel's name: the operator lock
// refuses both (the key goes off, nothing opens); without a lock the list
// opens through its owner's factory at the list key and closes from the
// key again or by its own close key, and the keyboard starts editing the
// name and closes an open list.
TEST_F(OutputsPanel, TheNamesListAndKeyboardOpenUnlessTheOperatorLockRefuses) {
  int made = 0, closed = 0;
  std::function<void()> listCloseKey;
  const tKXButton32* calledFrom = nullptr;
  StripPanelFactories.CreateChannelNamesForm = [&](TChannelForm&, tController* Name, tKXButton32& Button,
                                                   std::function<void()> Closed) -> std::function<void()> {
    ++made;
    calledFrom = &Button;
    EXPECT_NE(Name, nullptr) << "the list gets the name's controller";
    listCloseKey = std::move(Closed);
    return [&] { ++closed; };
  };
  struct Case {
    int SecurityMode;  // 0 no lock, 2 everything locked
    bool Keyboard;     // the keyboard key, else the list key
    bool Opens;
  } cases[] = {{0, false, true}, {2, false, false}, {0, true, true}, {2, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Keyboard ? "keyboard" : "list") + (c.SecurityMode ? ", locked" : ""));
    ModelConsoleHooks.SecurityMode = [m = c.SecurityMode] { return m; };
    made = closed = 0;
    TChannelOutputsForm* p = Open(Aux(1), 0);
    ASSERT_NE(p, nullptr);
    tKXButton32* key = c.Keyboard ? p->KeyboardButton : p->LabelListButton;
    key->SetValue(1);
    c.Keyboard ? p->KeyboardButtonChange(key) : p->LabelListButtonChange(key);
    EXPECT_EQ(key->Value(), c.Opens ? 1 : 0);
    if (c.Keyboard) {
      EXPECT_EQ(ActiveEditLabel == p->FeedsChannelLabel, c.Opens);
      EXPECT_EQ(made, 0);
    } else {
      EXPECT_EQ(made, c.Opens ? 1 : 0);
      EXPECT_EQ(p->NamesListOpen(), c.Opens);
      if (c.Opens) {
        EXPECT_EQ(calledFrom, p->LabelListButton);
      }
    }
    if (ActiveEditLabel == p->FeedsChannelLabel) p->FeedsChannelLabel->EditorExit(p->FeedsChannelLabel->Editor);
  }
  ModelConsoleHooks.SecurityMode = nullptr;

  // The list key again closes the list; the list's own close key lets the
  // key go; the keyboard closes an open list.
  TChannelOutputsForm* p = Open(Aux(1), 0);
  ASSERT_NE(p, nullptr);
  const auto pressList = [&] {
    p->LabelListButton->SetValue(p->LabelListButton->Value() ? 0 : 1);
    p->LabelListButtonChange(p->LabelListButton);
  };
  made = closed = 0;
  pressList();
  ASSERT_TRUE(p->NamesListOpen());
  pressList();
  EXPECT_FALSE(p->NamesListOpen());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(p->LabelListButton->Value(), 0);
  pressList();
  ASSERT_TRUE(p->NamesListOpen());
  listCloseKey();
  EXPECT_FALSE(p->NamesListOpen());
  EXPECT_EQ(p->LabelListButton->Value(), 0);
  EXPECT_EQ(closed, 1) << "a list that closed itself is not closed again";
  pressList();
  ASSERT_TRUE(p->NamesListOpen());
  p->KeyboardButton->SetValue(1);
  p->KeyboardButtonChange(p->KeyboardButton);
  EXPECT_FALSE(p->NamesListOpen());
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(p->LabelListButton->Value(), 0);
  EXPECT_EQ(ActiveEditLabel, p->FeedsChannelLabel);
  p->FeedsChannelLabel->EditorExit(p->FeedsChannelLabel->Editor);
  // A panel closing closes its list.
  pressList();
  ASSERT_TRUE(p->NamesListOpen());
  CloseScreenPanel(1, tStripPanel::Feeds);
  EXPECT_EQ(closed, 3);
  StripPanelFactories.CreateChannelNamesForm = nullptr;
}

// The effect presets key asks the operator lock for its class on the
// panel's screen and, with no presets panel to open, goes back whether the
// lock allows it or not.
TEST_F(OutputsPanel, TheEffectPresetsKeyAsksTheLockAndGoesBack) {
  for (const bool allowed : {true, false}) {
    SCOPED_TRACE(allowed ? "allowed" : "locked");
    std::vector<std::pair<int, int>> asked;
    ModelConsoleHooks.CheckLiveSecurity = [&](int Class, int Screen) {
      asked.emplace_back(Class, Screen);
      return allowed;
    };
    TChannelOutputsForm* p = Open(Aux(1), 0);
    ASSERT_NE(p, nullptr);
    tKXButton32* key = p->OutputFrame->FXPresetsButton;
    key->SetValue(1);
    key->OnChange(key);
    EXPECT_EQ(key->Value(), 0);
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{TChannelOutputsForm::kFXPresetsOperation, 1}}));
  }
  ModelConsoleHooks.CheckLiveSecurity = nullptr;
}

// The effect presets key opens the presets beside the panel's strip for
// the send its view shows (the output, insert A or insert B) and closes
// the panel, whose key would be gone with it.
TEST_F(OutputsPanel, TheEffectPresetsKeyServesTheSendOfItsViewBesideTheStrip) {
  struct tToggled {
    TChannelForm* Form = nullptr;
    int Module = -1, Band = -1;
    tKXButton32* Key = nullptr;
  };
  const struct {
    int View, Module, Band;
  } kViews[] = {{0, mtOutputRouting, 0}, {1, mtInsert, 0}, {2, mtInsert, 1}};
  for (const auto& v : kViews) {
    SCOPED_TRACE(v.View);
    tToggled toggled;
    StripPanelFactories.ToggleFXPresetsForm = [&](TChannelForm& Form, int Module, int Band, tKXButton32* Key) {
      toggled = {&Form, Module, Band, Key};
    };
    TChannelOutputsForm* p = Open(Aux(1), v.View);
    ASSERT_NE(p, nullptr);
    TChannelForm* strip = p->MainChannelForm;
    ASSERT_NE(strip, nullptr);
    tKXButton32* key = p->OutputFrame->FXPresetsButton;
    key->SetValue(1);
    key->OnChange(key);
    EXPECT_EQ(toggled.Form, strip);
    EXPECT_EQ(toggled.Module, v.Module);
    EXPECT_EQ(toggled.Band, v.Band);
    EXPECT_EQ(toggled.Key, nullptr);
    EXPECT_EQ(ScreenPanel(1, tStripPanel::Feeds), nullptr) << "the panel stays open";
  }
  StripPanelFactories.ToggleFXPresetsForm = nullptr;
}

// A strip under the panel that assigns its rows while the panel is open
// (a bank or send change, a late refresh of the surface) leaves row 1 to
// the panel; once the panel has closed it takes its send again.
TEST_F(OutputsPanel, AStripUnderThePanelLeavesRowOneToThePanelUntilItCloses) {
  ChannelFormHooks.RowControlNumbers = [](int Row, int Strip, int& Rotary, int& Switch) {
    Rotary = Switch = Row * 100 + Strip;
    return true;
  };
  ChannelFormHooks.AssignSurfaceRotary = [this](int Screen, int Rotary, tIndicator32* Control) {
    rows[std::make_tuple(Screen, Rotary / 100, Rotary % 100)].Rotary = Control;
  };
  ChannelFormHooks.AssignSurfaceSwitch = [this](int Screen, int Switch, tIndicator32* Control) {
    rows[std::make_tuple(Screen, Switch / 100, Switch % 100)].Switch = Control;
  };
  auto* strip11 = new TInputChannelForm(bay.get(), 1);
  strip11->nStrip = 11;
  strip11->SetChannel(TheConsole->FindChannelID(uint16_t(cgInputs1 << 8 | 1)));
  strip11->AssignRow(1);
  tIndicator32* send = RowAt(1, 1, 11).Rotary;
  ASSERT_NE(send, nullptr) << "the input strip's row 1 shows no send";

  TChannelOutputsForm* p = Open(Aux(1), 1, 12);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->HoldsRowOf(11));
  EXPECT_EQ(RowAt(1, 1, 11).Rotary, nullptr);
  strip11->AssignRow(1);
  EXPECT_EQ(RowAt(1, 1, 11).Rotary, nullptr) << "the strip took its send back under the panel";
  EXPECT_EQ(RowAt(1, 1, 11).Switch, p->OutputFrame->InsertRoundButton);
  // Strip 10 is not under the panel.
  strip11->nStrip = 10;
  strip11->AssignRow(1);
  EXPECT_EQ(RowAt(1, 1, 10).Rotary, send);
  strip11->nStrip = 11;
  // A row switched to nothing does not clear the panel's key either.
  strip11->SwitchAssignedRow(0);
  EXPECT_EQ(RowAt(1, 1, 11).Switch, p->OutputFrame->InsertRoundButton);

  CloseScreenPanel(1, tStripPanel::Feeds);
  strip11->SwitchAssignedRow(StripHeader(0, mtAuxSend));
  strip11->AssignRow(1);
  EXPECT_NE(RowAt(1, 1, 11).Rotary, nullptr) << "the strip did not take its row back once the panel closed";
}
