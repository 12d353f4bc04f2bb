// The graphic EQ panel along the bottom of the graphic EQs panel: a band
// touched on the screen puts its window of twelve on the centre bay's
// faders, LCD keys and switches, the window follows the panel to another
// graphic EQ and leaves the bay when the panel closes or the bay takes a
// bank; "flat" asks first where flattening changes more than one flat
// graphic EQ; "all" copies a change to the other graphic EQs outside the
// gang; a held band label keeps a band change off the gang; "build gang"
// joins graphic EQs to a gang.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/ConfirmForms.h"
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/modules/GangBuilding.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/processing/GraphicEQForm.h"
#include "screens/processing/GraphicEQsPanel.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "surface/assign/SurfaceAssign.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"
#include "ui/kit/Sliders32.h"

namespace {

// Runs the real graphic EQs panel on a plain 1024 by 768 form that stands in ScreenForms[0], over
// a console each test builds to its own size. Open comes first in a test, as it sets group and
// form; Touch then sends touch messages, while Press and Move set a control and call its handler
// directly. The expand page, the shown graphic EQ, the gang being built, the command list and the
// centre bay's record are globals, so they are reset both before and after a test.
class GraphicEQFormTest : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    FreeCommandList();
    RegisterGraphicEQCommands();
    GraphicEQExpandPage = 0;
    GraphicEQShown = 1;
    GangBeingBuilt = 0;
    ClearSurfaceAssignments(TGraphicEQForm::kCentreBay);
    SurfaceAssignments[size_t(TGraphicEQForm::kCentreBay)].FadersTouched = 0;
    screen = std::make_unique<ui::TForm>(nullptr);
    screen->SetBounds(0, 0, 1024, 768);
    // ScreenForms holds a plain pointer, so the earlier one is kept and put back before the test's
    // form is destroyed.
    savedScreen = ScreenForms[0];
    ScreenForms[0] = screen.get();
  }
  void TearDown() override {
    // The panel goes first and its pending messages are handled while the screen form still
    // exists.
    if (GraphicEQsPanel) CloseGraphicEQsPanel();
    sys::ProcessMessages();
    ScreenForms[0] = savedScreen;
    screen.reset();
    FreeCommandList();
    GraphicEQExpandPage = 0;
    GraphicEQShown = 1;
    GangBeingBuilt = 0;
    ClearSurfaceAssignments(TGraphicEQForm::kCentreBay);
    SurfaceAssignments[size_t(TGraphicEQForm::kCentreBay)].FadersTouched = 0;
    ConsoleWorld::TearDown();
  }
  // Shown counts from 1, the group's channels from 0. A failed ASSERT leaves just this helper, so
  // callers wrap the call in ASSERT_NO_FATAL_FAILURE; otherwise the test would go on with a null
  // form.
  void Open(int32_t nGraphicEQs, int32_t Shown = 1) {
    tConsoleRec rec;
    rec.nInputs[0] = 1;
    rec.nGraphicEQs = uint8_t(nGraphicEQs);
    Build(rec);
    group = tConsole::FindGroup(cgGraphicEQs);
    ASSERT_NE(group, nullptr);
    ViewGraphicEQs(0, 1, false);
    ASSERT_NE(GraphicEQsPanel, nullptr);
    GraphicEQsPanel->SetMainChannel(Shown);
    // Fetched anew by each Open: a test that closes the panel and opens it again must not go on
    // with the earlier pointer.
    form = GraphicEQsPanel->MainForm;
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->Channel, group->Channel(Shown - 1));
  }
  // A finger on a control of the panel and off again, as the touch screen
  // sends it.
  void Touch(tIndicator32* c, bool Release = true) {
    // The middle of the control in the form's own coordinates, since the message goes straight to
    // the form's WndProc.
    const int x = c->Left() + c->Width() / 2, y = c->Top() + c->Height() / 2;
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(ui::tsTouch), ui::TouchPoint(x, y), 0};
    form->WndProc(m);
    if (!Release) return;
    sys::TMessage r{ui::UM_TOUCHSCREEN, sys::WPARAM(ui::tsRelease), ui::TouchPoint(x, y), 0};
    form->WndProc(r);
  }
  static void Press(tKXButton32* b, int Value) {
    b->SetValue(Value);
    // Called by hand so that the handler runs even when the value set is the one the control
    // already had.
    if (b->OnChange) b->OnChange(b);
  }
  // A band fader moved by the operator (or by the motor fader bound to it).
  static void Move(tVSlider32* f, int Raw) {
    // Raw runs from 0 to 255: 0 is -12 dB, 127 is flat, 255 is +12 dB.
    f->SetValue(Raw);
    if (f->OnChange) f->OnChange(f);
    // Tests read OutputValue right after a move, so the pending control changes are worked off
    // here.
    ServiceRTControls();
  }
  // GraphicEQ counts from 1 and b from 0. The result is null if the channel has no graphic EQ
  // module; callers dereference it unchecked, so they must stay within the count given to Open.
  tController* Band(int GraphicEQ, int b) const {
    tModule* m = group->Channel(GraphicEQ - 1)->FindFirstModule(mtGraphicEQ);
    return m ? m->FindController(uint8_t(b), 7) : nullptr;
  }
  static tSurfaceAssignRec& Bay() { return SurfaceAssignments[size_t(TGraphicEQForm::kCentreBay)]; }
  // The bands whose faders sit on the bay's faders 0 to 11 (-1: none or
  // another control).
  std::vector<int> BandsOnBay() const {
    // Works backwards from the bay: each of its first twelve slots is compared by pointer with all
    // the form's faders. The faders stay the same objects when the panel changes graphic EQ, so
    // this tells the band but not whose band it is; BoundController tells that.
    std::vector<int> v;
    for (int i = 0; i < TGraphicEQForm::kWindow; ++i) {
      int band = -1;
      for (int b = 0; b < TGraphicEQForm::kBands; ++b)
        if (Bay().Faders[size_t(i)] == form->Faders[size_t(b)]) band = b;
      v.push_back(band);
    }
    return v;
  }
  // The expected answer of BandsOnBay for a window starting at From: Run(5) is 5 to 16.
  static std::vector<int> Run(int From) {
    std::vector<int> v;
    for (int i = 0; i < TGraphicEQForm::kWindow; ++i) v.push_back(From + i);
    return v;
  }

  std::unique_ptr<ui::TForm> screen;
  ui::TCustomForm* savedScreen = nullptr;
  tGroup* group = nullptr;
  TGraphicEQForm* form = nullptr;
};

TEST(GraphicEQFaderWindow, TheTouchedBandIsTheSixthAndTheWindowStaysWithinTheBands) {
  // The first band is the touched one minus 5, held between 0 and 20, the last start that leaves
  // twelve of 32 bands. So 10 gives 5, 3 would give -2 and becomes 0, and 28 would give 23 and
  // becomes 20.
  const std::pair<int, int> cases[] = {{0, 0}, {3, 0}, {5, 0}, {6, 1}, {10, 5}, {25, 20}, {28, 20}, {31, 20}};
  for (auto [band, first] : cases) EXPECT_EQ(TGraphicEQForm::FaderWindowStart(band), first) << band;
}

TEST(GraphicEQBandLaw, RawMiddleIsExactlyFlatAndTheEndsAre12dB) {
  tVSlider32 f(nullptr);
  f.SetResponseCurve(GraphicEQBandSeed());
  // 256 raw steps have no exact middle. Flat lies on 127, which leaves 127 steps below it and 128
  // above, and the first step up already reads 0.1 dB.
  const std::pair<int, float> cases[] = {{0, -12.0f}, {127, 0.0f}, {128, 0.1f}, {255, 12.0f}};
  for (auto [raw, dB] : cases) EXPECT_NEAR(f.FindCurveValue(raw), dB, 1e-4f) << raw;
  EXPECT_EQ(std::string(GraphicEQBandTexts[18]), "1.0 k");
  EXPECT_EQ(std::string(GraphicEQBandTexts[31]), "20 k");
}

TEST_F(GraphicEQFormTest, ATouchedBandPutsItsWindowOfTwelveOnTheCentreBay) {
  ASSERT_NO_FATAL_FAILURE(Open(32, 3));
  EXPECT_EQ(form->NumberLabel->Caption(), "graphic eq 3");
  EXPECT_FALSE(GraphicEQFadersAssigned());
  Touch(form->Faders[10]);
  EXPECT_TRUE(GraphicEQFadersAssigned());
  // Band 10 minus 5: the window holds bands 5 to 16, with band 10 on the bay's fader 5.
  EXPECT_EQ(form->AssignedFader, 5);
  EXPECT_EQ(BandsOnBay(), Run(5));
  for (int i = 0; i < TGraphicEQForm::kWindow; ++i) {
    tVSlider32* f = form->Faders[size_t(5 + i)];
    EXPECT_EQ(Bay().LCDParts[size_t(i)][2], f) << i;
    EXPECT_EQ(Bay().LCDParts[size_t(i)][0], nullptr) << i;
    EXPECT_EQ(Bay().Switches[size_t(i)], f) << "the LCD key's switch " << i;
    // The bay's mute switches start at index 23 of the same array whose first twelve entries are
    // the LCD keys' switches.
    EXPECT_EQ(Bay().Switches[size_t(23 + i)], form->Buttons[size_t(5 + i)]) << "the mute switch " << i;
    EXPECT_EQ(Bay().LCDColourOff[size_t(i)], 11);
  }
  // The highlight lies behind the twelve faders.
  EXPECT_TRUE(form->AssignedImage->Visible());
  EXPECT_EQ(form->AssignedImage->Left(), form->Faders[5]->Left() - 3);
  EXPECT_EQ(form->AssignedImage->Width(), 336);

  // A band inside the window re-centres it; one that gives the same first
  // band leaves it.
  Touch(form->Faders[12]);
  // Band 12 was already on the bay's fader 7; the window moves to 7 to 18 and brings it to fader
  // 5.
  EXPECT_EQ(BandsOnBay(), Run(7));
  Touch(form->Faders[3]);
  EXPECT_EQ(BandsOnBay(), Run(0));
  Touch(form->Faders[5]);
  // Bands 3 and 5 both give a start of 0, so the second touch changes nothing.
  EXPECT_EQ(BandsOnBay(), Run(0));
  Touch(form->Faders[28]);
  EXPECT_EQ(BandsOnBay(), Run(20));
  EXPECT_EQ(form->AssignedImage->Left(), form->Faders[20]->Left() - 3);
}

TEST_F(GraphicEQFormTest, TheWindowFollowsThePanelToAnotherGraphicEQAndABoardFaderMovesItsBand) {
  ASSERT_NO_FATAL_FAILURE(Open(32, 1));
  Touch(form->Faders[20]);
  ASSERT_EQ(BandsOnBay(), Run(15));
  GraphicEQsPanel->SetMainChannel(4);
  EXPECT_EQ(form->Channel, group->Channel(3));
  EXPECT_EQ(BandsOnBay(), Run(15));
  // The check of bands alone would pass even if the faders still drove graphic EQ 1, hence this
  // look at the controller behind one of them.
  EXPECT_EQ(TChannelForm::BoundController(form->Faders[17]), Band(4, 17));

  // The bay's fader 2 carries band 17 of graphic EQ 4, nothing else.
  auto* onBoard = dynamic_cast<tVSlider32*>(Bay().Faders[2]);
  ASSERT_NE(onBoard, nullptr);
  Move(onBoard, 255);
  EXPECT_NEAR(Band(4, 17)->OutputValue, 12.0f, 1e-3f);
  // The same band on the graphic EQ shown before and the neighbouring band on this one must both
  // stay flat.
  EXPECT_NEAR(Band(1, 17)->OutputValue, 0.0f, 1e-3f);
  EXPECT_NEAR(Band(4, 16)->OutputValue, 0.0f, 1e-3f);
}

TEST_F(GraphicEQFormTest, WhileTheScrollerIsDraggedOnlyTheScreensWindowMovesAndTheBayFollowsOnRelease) {
  ASSERT_NO_FATAL_FAILURE(Open(32, 1));
  Touch(form->Faders[20]);
  ASSERT_EQ(BandsOnBay(), Run(15));
  tVScroller32* scroller = GraphicEQsPanel->Scroller;
  // One pixel inside the knob's rectangle, which is read at the moment of the touch because the
  // knob moves with the value.
  scroller->Touch(scroller->rKnob.Left + 1, scroller->rKnob.Top + 1);
  ASSERT_TRUE(scroller->KnobTouched) << "the finger is on the knob";
  const std::vector<int> none(TGraphicEQForm::kWindow, -1);
  // Two steps in one drag: the second shows that the bay stays empty between steps and that the
  // form still remembers its start of 15 for the release.
  for (int shown : {4, 6}) {
    scroller->SetValue(shown);
    EXPECT_EQ(form->Channel, group->Channel(shown - 1));
    EXPECT_EQ(form->AssignedFader, 15) << "the screen's window follows to graphic EQ " << shown;
    EXPECT_EQ(BandsOnBay(), none) << "the bay waits for the release";
  }
  // The release restores bands 15 to 26, now bound to the last graphic EQ reached, not to the one
  // passed on the way.
  scroller->Release();
  EXPECT_EQ(BandsOnBay(), Run(15));
  EXPECT_EQ(TChannelForm::BoundController(form->Faders[17]), Band(6, 17));

  // A step of the scroll keys, no finger on the scroller: the bay follows
  // at once.
  GraphicEQsPanel->ScrollerButtonTouch(GraphicEQsPanel->ScrollerDnButton);
  GraphicEQsPanel->ScrollerButtonRelease(GraphicEQsPanel->ScrollerDnButton);
  EXPECT_EQ(form->Channel, group->Channel(6));
  EXPECT_EQ(BandsOnBay(), Run(15));
  EXPECT_EQ(TChannelForm::BoundController(form->Faders[17]), Band(7, 17));

  // Without bands on the bay a release puts none there.
  form->AssignFaders(-1, false, true);
  scroller->Touch(scroller->rKnob.Left + 1, scroller->rKnob.Top + 1);
  scroller->SetValue(9);
  scroller->Release();
  EXPECT_EQ(BandsOnBay(), none);
}

TEST_F(GraphicEQFormTest, AMotorFaderHeldWhileTheWindowMovesHoldsItsNewBand) {
  ASSERT_NO_FATAL_FAILURE(Open(32));
  Touch(form->Faders[5]);
  ASSERT_EQ(BandsOnBay(), Run(0));
  // One bit for each fader of the bay; bit 4 says that the operator is holding fader 4, which
  // carries band 4 at this point.
  Bay().FadersTouched = 1u << 4;
  Touch(form->Faders[16]);
  ASSERT_EQ(BandsOnBay(), Run(11));
  // Band 16 moves the start to 11, so fader 4 now carries 11 + 4 = 15. The touch has to pass to
  // that band although no finger newly landed on it.
  EXPECT_GT(form->Faders[15]->TouchCount, 0) << "the held fader 4 now carries band 15";
  EXPECT_EQ(form->Faders[14]->TouchCount, 0);
  // Ends the touch that the held fader passed on, so the band is not left touched when the panel
  // closes.
  form->Faders[15]->Release();
}

TEST_F(GraphicEQFormTest, TheSmallPanelOfTheGraphicEQShowsTheWindowOnTheBay) {
  ASSERT_NO_FATAL_FAILURE(Open(8, 3));
  // The small panels are looked up after the panel is expanded. On this page their index is the
  // graphic EQ's number minus 1, so index 2 is the one Open has put on the main panel.
  ExpandGraphicEQs(0, 1, false);
  TMiniGraphicEQForm* third = GraphicEQsPanel->MiniEQForms[2];
  TMiniGraphicEQForm* fourth = GraphicEQsPanel->MiniEQForms[3];
  ASSERT_NE(third, nullptr);
  ASSERT_NE(fourth, nullptr);
  EXPECT_EQ(third->AssignedFader, -1);
  Touch(form->Faders[10]);
  EXPECT_EQ(third->AssignedFader, 5);
  EXPECT_TRUE(third->AssignedMini->Visible());
  EXPECT_EQ(third->AssignedMini->Left(), third->Faders[5]->Left());
  EXPECT_EQ(third->AssignedMini->Width(), 12 * TMiniGraphicEQForm::kFaderPitch);
  // The window goes along to the next graphic EQ's small panel.
  GraphicEQsPanel->SetMainChannel(4);
  // Just one small panel may show the window: the old one has to drop it when the new one takes
  // it.
  EXPECT_EQ(third->AssignedFader, -1);
  EXPECT_FALSE(third->AssignedMini->Visible());
  EXPECT_EQ(fourth->AssignedFader, 5);
  // The bay taking its bank back clears it.
  OpenPanels().Find<IGraphicEQFaders>()->ReleaseFaders();
  EXPECT_EQ(fourth->AssignedFader, -1);
}

// Stands for the rack panel with a row on the centre bay.
class HeldRackRow : public IFennikRackFaders {
public:
  bool FadersAssigned() const override { return held; }
  // Clears held, so that the next FadersAssigned reports the bay as free, and counts the calls so
  // that a test can tell one request from two.
  void ReleaseFaders() override {
    held = false;
    ++releases;
  }
  bool held = true;
  int releases = 0;
};

TEST_F(GraphicEQFormTest, TheBandsTakeTheBayFromARacksRowOnIt) {
  ASSERT_NO_FATAL_FAILURE(Open(32));
  HeldRackRow rack;
  // The entry refers to rack, which is declared first and therefore outlives it.
  TOpenPanelEntry<IFennikRackFaders> entry(&rack);
  entry.Open();
  Touch(form->Faders[8]);
  EXPECT_EQ(rack.releases, 1);
  EXPECT_EQ(BandsOnBay(), Run(3));
  // A window moved along asks nothing more.
  rack.held = true;
  Touch(form->Faders[20]);
  EXPECT_EQ(rack.releases, 1);
  entry.Close();
}

TEST_F(GraphicEQFormTest, ClosingOrTheBaysBankTakesTheBandsOffTheBay) {
  ASSERT_NO_FATAL_FAILURE(Open(32));
  Touch(form->Faders[8]);
  ASSERT_EQ(BandsOnBay(), Run(3));
  // The bay asks through the registry before it shows a bank.
  auto* geq = OpenPanels().Find<IGraphicEQFaders>();
  ASSERT_EQ(geq, form);
  ASSERT_TRUE(geq->FadersAssigned());
  geq->ReleaseFaders();
  EXPECT_FALSE(GraphicEQFadersAssigned());
  EXPECT_FALSE(form->AssignedImage->Visible());
  EXPECT_EQ(BandsOnBay(), std::vector<int>(12, -1));
  // BandsOnBay gives -1 for a foreign control as well as for an empty slot, so the slots
  // themselves are checked for null.
  for (int i = 0; i < TGraphicEQForm::kWindow; ++i) {
    EXPECT_EQ(Bay().Faders[size_t(i)], nullptr);
    EXPECT_EQ(Bay().Switches[size_t(23 + i)], nullptr);
    EXPECT_EQ(Bay().LCDParts[size_t(i)][2], nullptr);
  }

  Touch(form->Faders[8]);
  ASSERT_TRUE(GraphicEQFadersAssigned());
  ViewGraphicEQs(0, 0, false);
  // Checked before the messages are handled: the bay must be free as soon as the panel is told to
  // close, not once the panel has gone.
  EXPECT_FALSE(GraphicEQFadersAssigned());
  EXPECT_EQ(Bay().Faders[0], nullptr);
  EXPECT_EQ(Bay().Switches[23], nullptr);
  sys::ProcessMessages();
  EXPECT_EQ(GraphicEQsPanel, nullptr);
  EXPECT_EQ(OpenPanels().Find<IGraphicEQFaders>(), nullptr);
}

TEST_F(GraphicEQFormTest, FlatAsksWhereFlatteningReachesMoreThanOneFlatGraphicEQ) {
  struct Case {
    bool ganged, all, bent;
    const char* question;  // none: nothing asked
  };
  // A gang, "all" or a single bent band is each enough to bring the question; "all" alone decides
  // its wording. With none of them "flat" acts at once and its key comes back up.
  const Case cases[] = {
      {false, false, false, nullptr},
      {false, false, true, "Flatten all bands?"},
      {true, false, false, "Flatten all bands?"},
      {false, true, false, "Flatten all bands on all Graphic EQs?"},
      {true, true, true, "Flatten all bands on all Graphic EQs?"},
  };
  ASSERT_NO_FATAL_FAILURE(Open(4, 2));
  for (const Case& c : cases) {
    tChannel* ch = group->Channel(1);
    // Written straight into the record. No other graphic EQ has this gang number, so membership by
    // itself is enough to bring the question.
    ch->DataRec.GangMember = c.ganged ? 7 : 0;
    // Every case sets the gang, the band and the "all" key afresh, so none depends on what the
    // case before it left behind.
    Band(2, 9)->SetOutputValue(true, false, c.bent ? 4.5f : 0.0f);
    Press(form->GEQAllButton, c.all ? 1 : 0);
    Press(form->FlatButton, 1);
    if (!c.question) {
      EXPECT_EQ(form->FlatConfirmForm, nullptr);
      EXPECT_EQ(form->FlatButton->Value(), 0);
      continue;
    }
    ASSERT_NE(form->FlatConfirmForm, nullptr) << c.question;
    const auto& lines = form->FlatConfirmForm->MessageLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.question);
    // "flat" let go closes the question.
    Press(form->FlatButton, 0);
    // The form goes away while messages are handled; without this the next case could find the old
    // question still there.
    sys::ProcessMessages();
    EXPECT_EQ(form->FlatConfirmForm, nullptr) << c.question;
    ch->DataRec.GangMember = 0;
  }
}

TEST_F(GraphicEQFormTest, FlatConfirmedFlattensThisGraphicEQOrEveryOneWithAll) {
  ASSERT_NO_FATAL_FAILURE(Open(3, 2));
  // The first, a middle and the last band of all three graphic EQs are bent, so one left out by
  // the flattening shows up.
  for (int g = 1; g <= 3; ++g)
    for (int b : {0, 13, 31}) Band(g, b)->SetOutputValue(true, false, -6.0f);
  Press(form->FlatButton, 1);
  ASSERT_NE(form->FlatConfirmForm, nullptr);
  // Gives the answer "yes" by calling the handler, without a touch on the question's own key.
  form->FlatConfirm(form->FlatConfirmForm, true);
  ServiceRTControls();
  EXPECT_NEAR(Band(2, 13)->OutputValue, 0.0f, 1e-3f);
  EXPECT_NEAR(Band(2, 31)->OutputValue, 0.0f, 1e-3f);
  EXPECT_NEAR(Band(1, 13)->OutputValue, -6.0f, 1e-3f) << "only this graphic EQ";
  EXPECT_EQ(form->FlatButton->Value(), 0);
  // Closed by hand after the direct call, so that the next "flat" brings up a question of its own.
  form->FlatConfirmForm->FormClose();
  sys::ProcessMessages();

  Press(form->GEQAllButton, 1);
  // Graphic EQ 2 is flat again by now; the question comes because of "all", and graphic EQs 1 and
  // 3 still stand at -6 dB.
  Press(form->FlatButton, 1);
  ASSERT_NE(form->FlatConfirmForm, nullptr);
  form->FlatConfirm(form->FlatConfirmForm, true);
  ServiceRTControls();
  for (int g : {1, 3})
    for (int b : {0, 31}) EXPECT_NEAR(Band(g, b)->OutputValue, 0.0f, 1e-3f) << g << " " << b;
}

TEST_F(GraphicEQFormTest, AllCopiesAChangeToEveryOtherGraphicEQOutsideTheGang) {
  ASSERT_NO_FATAL_FAILURE(Open(4, 1));
  // Graphic EQs 1 and 2 form a gang: touching band faders with "build
  // gang" down joins them.
  Press(form->BuildGangButton, 1);
  // Gang changes are carried out by this service, so it runs before GangMember is read.
  ServiceRTControls();
  ASSERT_NE(group->Channel(0)->DataRec.GangMember, 0);
  const uint8_t gang = group->Channel(0)->DataRec.GangMember;
  GraphicEQsPanel->SetMainChannel(2);
  Touch(form->Faders[4]);
  ServiceRTControls();
  ASSERT_EQ(group->Channel(1)->DataRec.GangMember, gang);
  EXPECT_EQ(form->AssignedFader, -1) << "building a gang puts no bands on the bay";
  Press(form->BuildGangButton, 0);
  EXPECT_EQ(GangBeingBuilt, 0);
  GraphicEQsPanel->SetMainChannel(1);

  // Without "all" only the gang follows.
  Move(form->Faders[6], 255);
  ServiceRTControls();
  EXPECT_NEAR(Band(1, 6)->OutputValue, 12.0f, 1e-3f);
  EXPECT_NEAR(Band(2, 6)->OutputValue, 12.0f, 1e-3f);
  EXPECT_NEAR(Band(3, 6)->OutputValue, 0.0f, 1e-3f);

  Press(form->GEQAllButton, 1);
  // Raw 0 is -12 dB, far from both the +12 dB of the gang and the flat of the others, so each of
  // the four must really have moved.
  Move(form->Faders[6], 0);
  ServiceRTControls();
  for (int g = 1; g <= 4; ++g) EXPECT_NEAR(Band(g, 6)->OutputValue, -12.0f, 1e-3f) << g;
  // The copy takes the moved band alone; the neighbouring band of a graphic EQ outside the gang
  // keeps its value.
  EXPECT_NEAR(Band(3, 7)->OutputValue, 0.0f, 1e-3f);
}

TEST_F(GraphicEQFormTest, AHeldBandLabelKeepsTheBandsChangeOffTheGang) {
  ASSERT_NO_FATAL_FAILURE(Open(2, 1));
  Press(form->BuildGangButton, 1);
  ServiceRTControls();
  GraphicEQsPanel->SetMainChannel(2);
  Touch(form->Faders[0]);
  ServiceRTControls();
  Press(form->BuildGangButton, 0);
  ASSERT_NE(group->Channel(1)->DataRec.GangMember, 0);
  ASSERT_EQ(group->Channel(1)->DataRec.GangMember, group->Channel(0)->DataRec.GangMember);
  // With "build gang" up again a touch assigns bands as usual: 9 minus 5 gives the start of 4.
  Touch(form->Faders[9]);
  ASSERT_EQ(form->AssignedFader, 4);

  form->BandLabelTouch(9);
  // One bit for each band, so a held label isolates its own band and the rest stay ganged.
  EXPECT_EQ(form->GangIsolate, 1u << 9);
  EXPECT_EQ(form->Buttons[9]->Value(), 1);
  Move(form->Faders[9], 255);
  EXPECT_NEAR(Band(2, 9)->OutputValue, 12.0f, 1e-3f);
  EXPECT_NEAR(Band(1, 9)->OutputValue, 0.0f, 1e-3f) << "isolated from the gang";
  // Another band still moves the gang.
  Move(form->Faders[10], 255);
  EXPECT_NEAR(Band(1, 10)->OutputValue, 12.0f, 1e-3f);

  form->BandLabelRelease(9);
  EXPECT_EQ(form->GangIsolate, 0u);
  // Raw 191 lies between flat at 127 and +12 dB at 255. Band 9 of graphic EQ 1 was still at 0, so
  // any other value shows that the gang reached it.
  Move(form->Faders[9], 191);
  EXPECT_NE(Band(1, 9)->OutputValue, 0.0f) << "the gang follows again";
}

TEST_F(GraphicEQFormTest, TheGangKeyShowsTheGangNumberOnItsGlyphs) {
  ASSERT_NO_FATAL_FAILURE(Open(2, 1));
  // Glyph 0 means no gang, and the numbers repeat after 15: (member - 1) % 15 + 1 turns 15 into
  // 15, 16 into 1 and 17 into 2.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {15, 15}, {16, 1}, {17, 2}};
  for (auto [member, glyph] : cases) {
    group->Channel(0)->DataRec.GangMember = uint8_t(member);
    // The record was changed behind the form's back, so the key is told to read it again.
    form->GangButtonValueChange();
    EXPECT_EQ(form->GEQgangButton->GlyphIndex(), glyph) << member;
  }
  group->Channel(0)->DataRec.GangMember = 0;
}

TEST_F(GraphicEQFormTest, ExpandKeysFollowTheConsolesCountAndAskThePanelForAPage) {
  ASSERT_NO_FATAL_FAILURE(Open(32));
  EXPECT_EQ(form->ExpandButton->Caption(), "1-32 ");
  // Up to 32 graphic EQs fit on one page with one key; the 48 further down are split into two
  // pages of 24 and need the second key.
  EXPECT_EQ(form->Expand2Button, nullptr);
  Press(form->ExpandButton, 1);
  EXPECT_EQ(GraphicEQExpandPage, 1);
  Press(form->ExpandButton, 0);
  EXPECT_EQ(GraphicEQExpandPage, 0);
  CloseGraphicEQsPanel();
  sys::ProcessMessages();

  ViewGraphicEQs(0, 0, false);
  // The panel has to be closed before this, since its faders are bound to the console's
  // controllers. The pointer is cleared so that Open does not start with a stale one.
  delete TheConsole;
  TheConsole = nullptr;
  ASSERT_NO_FATAL_FAILURE(Open(48));
  ASSERT_NE(form->Expand2Button, nullptr);
  EXPECT_EQ(form->ExpandButton->Caption(), "1-24 ");
  EXPECT_EQ(form->Expand2Button->Caption(), "25-48");
  Press(form->Expand2Button, 1);
  EXPECT_EQ(GraphicEQExpandPage, 2);
  // The two keys show one page between them, so the first stays up while the second is down.
  EXPECT_EQ(form->ExpandButton->Value(), 0);
  EXPECT_EQ(form->Expand2Button->Value(), 1);
}

TEST_F(GraphicEQFormTest, PictureOfThePanelWithBandsOnTheCentreBay) {
  ASSERT_NO_FATAL_FAILURE(Open(32, 5));
  // Gives a saw of eight bands repeated four times: b % 8 of 0 sets raw 31, 4 sets 127 (flat) and
  // 7 sets 199, all within 0 to 255.
  for (int b = 0; b < 32; ++b) Move(form->Faders[size_t(b)], 127 + (b % 8 - 4) * 24);
  // Puts bands 8 to 19 on the bay, so the label held next, band 10, lies inside the highlighted
  // window.
  Touch(form->Faders[13]);
  form->BandLabelTouch(10);
  screen->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(GraphicEQsPanel->Width(), GraphicEQsPanel->Height());
  // Copies just the panel's rectangle out of the painted screen, so the rest of the form has no
  // part in the comparison.
  shot.CopyPixels(0, 0, GraphicEQsPanel->BoundsRect(), screen->Surface());
  // Let go after the copy, so that the picture shows the label held.
  form->BandLabelRelease(10);
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/processing/reference", "graphic_eq_panel"));
}

}  // namespace
