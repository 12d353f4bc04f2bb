// The multi set-up panel: multis of each mode built from picked channels
// (member order, pans, front-back, sub route and links), an edit that
// changes nothing keeping the members' settings, a moved member taking
// them anew, OK only when the mode's slots are filled, the captions, a
// creation refused before anything changes, emptying and deleting a multi,
// and the channels a panel may take.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "console/MainFormHooks.h"
#include "platform/sys/Messages.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ControllerIDs.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/modules/FaderModule.h"
#include "core/modules/PannerModule.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "core/model/ChannelBanks.h"
#include "surface/banks/FaderBankCommands.h"
#include "surface/banks/LCDMenu.h"
#include "ui/kit/LCDbuttons.h"
#include "core/lib/ISAserial.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/assign/SurfaceInput.h"
#include "surface/banks/SurfaceUnit.h"
#include "surface/multis/MultiCommands.h"
#include "surface/multis/MultiSetup.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"
#include "ui/kit/WarningForms.h"

namespace {

class MultiSetupPanel : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    EnsureCommandList();
    InstallStripScreens();
    InstallSurfaceForms();
    RegisterMultiCommands();
    RegisterFaderBankCommands();
    tConsoleRec rec;
    rec.nInputs[0] = 12;
    rec.nGroups[5] = 1;  // a 5.1 group: the console carries 5.1 surround
    ConsoleRec = rec;
    Build(rec);
    TheConsole->CreateModules();
    ScreenForms[0] = &main;
    main.SetBounds(0, 0, 1024, 768);
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      if (id == 407) sent.push_back(std::to_string(sub) + ":" + std::to_string(index) + "," + std::to_string(value));
    };
    for (int n = 1; n <= 12; ++n) {
      auto* f = new TChannelForm(&main);
      f->SetChannel(Input(n));
      strips.push_back(f);
    }
  }
  void TearDown() override {
    CloseMultiSetup();
    sys::ProcessMessages();  // closed panels go
    for (TChannelForm* f : strips) delete f;
    delete multiStrip;
    ScreenForms[0] = nullptr;
    NetworkLayerHooks = {};
    FreeCommandList();
    ConsoleWorld::TearDown();
  }
  static tChannel* Input(int n) { return TheConsole->FindChannelID(uint16_t(0x100 + n - 1)); }
  static tController* Fader(tChannel* Channel, uint8_t Parameter) {
    tModule* m = Channel->FindModule(mtFader, 0);
    return m ? m->FindController(0, Parameter) : nullptr;
  }
  static tController* Panner(tChannel* Channel, uint8_t Parameter) {
    tModule* m = Channel->FindModule(mtPanner, 0);
    return m ? m->FindController(0, Parameter) : nullptr;
  }
  static void Press(tKXButton32* Button) {
    Button->Touch(1, 1);
    Button->Release();
  }
  // A new multi on a strip of its own, its panel opened from that strip,
  // as CREATE_MULTI leaves it.
  TMultiSetupForm* OpenOnNewMulti() {
    const uint16_t id = TheConsole->GetNewMultiID();
    CommandList->Execute(407, 10, id, 0, true);
    return OpenOnMulti(id);
  }
  TMultiSetupForm* OpenOnMulti(uint16_t ID) {
    delete multiStrip;
    multiStrip = new TChannelForm(&main);
    multiStrip->SetChannel(FindMulti(ID));
    return OpenMultiSetup(*multiStrip);
  }
  TMultiSetupForm* Panel() const { return MultiSetupForm; }
  void PressMode(int Mode) {
    for (tKXButton32* b : Panel()->ModeButtons)
      if (b->HelpContext == Mode) return Press(b);
    FAIL() << "no mode button " << Mode;
  }
  void Pick(int n) { Panel()->SelectChannelForm(*strips[size_t(n - 1)]); }
  void OK() {
    Press(Panel()->OKButton);
    ProcessQueuedInputs();
  }
  static uint32_t Membership(tChannel* Channel) {
    return std::bit_cast<uint32_t>(Fader(Channel, ci::fader::Multi)->OutputValue);
  }

  ui::TForm main{nullptr};
  std::vector<TChannelForm*> strips;
  TChannelForm* multiStrip = nullptr;
  std::vector<std::string> sent;
};

constexpr float kDefault = 1000;  // stands for the controller's library default
constexpr float kUntouched = 2000;  // the controller is not set

struct tBuildCase {
  const char* Name;
  int Mode;
  std::vector<int> Inputs;  // picked in slot order
  std::vector<float> Pans, FrontBack, SubRoute;
  std::vector<int> Links;  // 'A' and 'B' for the two fresh numbers
};

TEST_F(MultiSetupPanel, EachModeGivesItsMembersTheirLegsPansAndLinks) {
  const std::vector<tBuildCase> cases = {
      {"LCR", 3, {1, 2, 3}, {-1, kDefault, 1}, {kUntouched, kUntouched, kUntouched}, {kUntouched, kUntouched, kUntouched},
       {'A', 'A', 'A'}},
      {"LCRS", 4, {4, 5, 6, 7}, {-1, 1, kDefault, kDefault}, {0, 0, 0, 1}, {kUntouched, kUntouched, kUntouched, kUntouched},
       {'A', 'A', 0, 0}},
      {"5.1", 6, {1, 3, 5, 7, 9, 11}, {-1, 1, kDefault, kDefault, -1, 1}, {0, 0, 0, kDefault, 1, 1}, {0, 0, 0, 1, 0, 0},
       {'A', 'A', 0, 0, 'B', 'B'}},
      {"multi-input", 1, {8, 2, 10}, {kUntouched, kUntouched, kUntouched}, {kUntouched, kUntouched, kUntouched},
       {kUntouched, kUntouched, kUntouched}, {0, 0, 0}},
  };
  for (const tBuildCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    sent.clear();
    strips.clear();
    multiStrip = nullptr;
    SetUp();
    // Every controller the panel may set starts away from what it sets.
    for (int n : c.Inputs) {
      for (uint8_t p : {ci::panner::Pan, ci::panner::FrontBack, ci::panner::LFERoute, ci::panner::LCRBlend})
        if (tController* k = Panner(Input(n), p)) k->SetFromSurfaceNow(false, 0.25f);
      Fader(Input(n), ci::fader::Link)->SetFromSurfaceNow(false, 99);
    }
    ProcessQueuedInputs();

    OpenOnNewMulti();
    const uint16_t id = Panel()->Channel->ChannelID();
    // The numbers that no multi or member uses yet (the new multi itself
    // carries one).
    const tSet256 used = TheConsole->GetMultiChannelLinksUsed();
    ASSERT_TRUE(used.test(1));
    int a = 1;
    while (used.test(size_t(a))) ++a;
    int b = a + 1;
    while (used.test(size_t(b))) ++b;
    PressMode(c.Mode);
    EXPECT_EQ(Panel()->SelectingIndex, 0) << "a new multi picks from the first slot";
    for (int n : c.Inputs) Pick(n);
    EXPECT_EQ(Panel()->OKButton->Enabled(), true);
    OK();
    tChannel* multi = FindMulti(id);
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->StereoMode(), c.Mode);
    ASSERT_EQ(multi->GetMultiCount(), int(c.Inputs.size()));
    for (size_t k = 0; k < c.Inputs.size(); ++k) {
      SCOPED_TRACE("slot " + std::to_string(k));
      tChannel* m = Input(c.Inputs[k]);
      EXPECT_EQ(multi->GetMultiMember(int(k)), m);
      EXPECT_EQ(Membership(m), uint32_t(k) << 16 | id);
      const int link = c.Links[k] == 'A' ? a : c.Links[k] == 'B' ? b : c.Links[k];
      EXPECT_EQ(Fader(m, ci::fader::Link)->OutputValue, float(link));
      auto expect = [&](uint8_t p, float want, const char* what) {
        tController* k2 = Panner(m, p);
        ASSERT_NE(k2, nullptr) << what;
        if (want == kUntouched)
          EXPECT_EQ(k2->OutputValue, 0.25f) << what;
        else
          EXPECT_EQ(k2->OutputValue, want == kDefault ? k2->Lib->DefaultValue : want) << what;
      };
      expect(ci::panner::Pan, c.Pans[k], "pan");
      expect(ci::panner::FrontBack, c.FrontBack[k], "front-back");
      expect(ci::panner::LFERoute, c.SubRoute[k], "sub route");
      expect(ci::panner::LCRBlend, c.Mode > 1 ? 1.0f : kUntouched, "LCR switch");
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"10:" + std::to_string(id) + ",0",
                                              "11:" + std::to_string(id) + "," + std::to_string(c.Mode)}))
        << "the multi made on its strip takes its mode";
    EXPECT_EQ(MultiSetupForm, nullptr) << "OK closes the panel";
  }
}

TEST_F(MultiSetupPanel, AnUnchangedEditKeepsTheMembersSettingsAndAMovedMemberTakesThemAnew) {
  OpenOnNewMulti();
  const uint16_t id = Panel()->Channel->ChannelID();
  PressMode(4);
  for (int n : {1, 2, 3, 4}) Pick(n);
  OK();
  // The operator sets the members up after making the multi.
  Panner(Input(1), ci::panner::Pan)->SetFromSurfaceNow(false, -0.5f);
  Fader(Input(3), ci::fader::Link)->SetFromSurfaceNow(false, 7);
  ProcessQueuedInputs();

  OpenOnMulti(id);
  EXPECT_EQ(Panel()->BuildingMode, 4);
  EXPECT_FALSE(Panel()->ChannelSelectButtons[0]->Enabled() == false) << "from a multi's strip slot 0 may change";
  OK();
  EXPECT_EQ(Panner(Input(1), ci::panner::Pan)->OutputValue, -0.5f);
  EXPECT_EQ(Fader(Input(3), ci::fader::Link)->OutputValue, 7.0f);
  EXPECT_EQ(FindMulti(id)->GetMultiCount(), 4);
  EXPECT_EQ(FindMulti(id)->GetMultiMember(2), Input(3));

  // Inputs 1 and 2 change places: both take the legs' settings again;
  // the others stay as they were.
  OpenOnMulti(id);
  Press(Panel()->ClearMultiMemberButton);
  Press(Panel()->ChannelSelectButtons[0]);
  Press(Panel()->ChannelSelectButtons[1]);
  Press(Panel()->ClearMultiMemberButton);
  EXPECT_FALSE(Panel()->OKButton->Enabled()) << "two slots empty";
  Press(Panel()->ChannelSelectButtons[0]);
  Pick(2);
  Pick(1);
  EXPECT_EQ(Panel()->SelectingIndex, 2);
  Press(Panel()->ChannelSelectButtons[2]);
  EXPECT_EQ(Panel()->SelectingIndex, -1) << "the slot that is down ends the picking";
  OK();
  EXPECT_EQ(FindMulti(id)->GetMultiMember(0), Input(2));
  EXPECT_EQ(FindMulti(id)->GetMultiMember(1), Input(1));
  EXPECT_EQ(Panner(Input(1), ci::panner::Pan)->OutputValue, 1.0f) << "input 1 is the right leg now";
  EXPECT_EQ(Panner(Input(2), ci::panner::Pan)->OutputValue, -1.0f);
  EXPECT_EQ(Fader(Input(3), ci::fader::Link)->OutputValue, 7.0f) << "the centre stayed in its slot";
}

struct tOKCase {
  const char* Name;
  bool FromMulti;
  int Mode;
  std::vector<int> Picked;  // after the opener's own channel, if any
  bool Enabled;
};

TEST_F(MultiSetupPanel, OKIsOfferedOnlyWhenTheModesSlotsAreFilled) {
  const std::vector<tOKCase> cases = {
      {"new multi, no mode", true, 0, {}, true},
      {"multi-input with one channel", true, 1, {1}, false},
      {"multi-input with two", true, 1, {1, 2}, true},
      {"LCR with two of three", true, 3, {1, 2}, false},
      {"LCR whole", true, 3, {1, 2, 3}, true},
      {"5.1 with five of six", true, 6, {1, 2, 3, 4, 5}, false},
      {"from an input, multi-input with one more", false, 1, {2}, true},
      {"from an input, no mode", false, 0, {}, false},
      {"from an input, LCRS with three", false, 4, {2, 3}, false},
  };
  for (const tOKCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.FromMulti) {
      const uint16_t before = TheConsole->GetNewMultiID();
      CommandList->Execute(407, 10, before, 0, true);
      // An empty new multi is not yet worth an OK: it only clears.
      OpenOnMulti(before);
    } else {
      OpenMultiSetup(*strips[0]);
      EXPECT_EQ(Panel()->BuildingChannels[0], Input(1)->ID()) << "the opener's channel is slot 0";
      EXPECT_FALSE(Panel()->ChannelSelectButtons[0]->Enabled());
    }
    if (c.Mode) PressMode(c.Mode);
    if (!c.FromMulti && c.Mode) {
      EXPECT_EQ(Panel()->SelectingIndex, 1) << "slot 0 holds the input already";
    }
    for (int n : c.Picked) Pick(n);
    if (c.FromMulti && c.Mode == 0) {
      EXPECT_TRUE(Panel()->OKButton->Enabled()) << "an existing multi may be emptied";
    } else {
      EXPECT_EQ(Panel()->OKButton->Enabled(), c.Enabled);
    }
    CloseMultiSetup();
    EXPECT_EQ(OpenPanels().Find<IMultiSetupPanel>(), nullptr);
  }
}

TEST_F(MultiSetupPanel, SlotsModesAndPromptsReadAsTheOperatorExpects) {
  struct tCaption {
    int Mode;
    std::vector<std::string> Slots;
  };
  const std::vector<tCaption> captions = {
      {3, {"LEFT", "CENTRE", "RIGHT"}},
      {4, {"LEFT", "RIGHT", "CENTRE", "SURR"}},
      {6, {"LEFT", "RIGHT", "CENTRE", "LFE", "S-LEFT", "S-RIGHT"}},
      {1, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
  };
  for (const tCaption& c : captions) {
    ASSERT_EQ(MultiSlotCount(c.Mode), int(c.Slots.size())) << c.Mode;
    for (size_t i = 0; i < c.Slots.size(); ++i) EXPECT_EQ(MultiSlotCaption(c.Mode, int(i)), c.Slots[i]) << c.Mode;
  }
  EXPECT_EQ(MultiSlotLeg(6, 3), "LFE");
  EXPECT_EQ(MultiSlotLeg(4, 1), "R");

  OpenOnNewMulti();
  tController* pfl = TChannelForm::BoundController(Panel()->AutoPFLButton);
  ASSERT_NE(pfl, nullptr) << "fader PFL is the multi's own";
  EXPECT_EQ(pfl->ID.Module, 16);
  EXPECT_EQ(pfl->ID.Parameter, 26);
  EXPECT_EQ(Panel()->TypeLabel->Caption(), "Multi01 - (none)");
  EXPECT_EQ(Panel()->SelectTypeLabel->Caption(), "Please select type of Multi");
  EXPECT_TRUE(Panel()->DeleteMultiButton->Visible());
  EXPECT_FALSE(Panel()->RemoveChannelsButton->Visible()) << "leave or remove only while delete is hidden";
  PressMode(4);
  EXPECT_EQ(Panel()->TypeLabel->Caption(), "Multi01 - LCRS");
  EXPECT_EQ(Panel()->SelectTypeLabel->Caption(), "Please select the LEFT");
  EXPECT_TRUE(Panel()->SelectMessageLabel->Visible());
  EXPECT_TRUE(Panel()->RemoveChannelsButton->Visible());
  EXPECT_FALSE(Panel()->ChannelSelectButtons[4]->Visible());
  Pick(3);
  EXPECT_EQ(Panel()->ChannelSelectLabels[0]->Caption(), Input(3)->Title());
  EXPECT_EQ(Panel()->SelectTypeLabel->Caption(), "Please select the RIGHT");
  // Leave and remove: one or the other.
  EXPECT_EQ(Panel()->LeaveChannelsButton->Value(), 1);
  Press(Panel()->RemoveChannelsButton);
  EXPECT_EQ(Panel()->RemoveChannelsButton->Value(), 1);
  EXPECT_EQ(Panel()->LeaveChannelsButton->Value(), 0);
  Press(Panel()->LeaveChannelsButton);
  EXPECT_EQ(Panel()->RemoveChannelsButton->Value(), 0);
  EXPECT_FALSE(Panel()->ClearMultiButton->Visible()) << "hidden while picking";
  Press(Panel()->ChannelSelectButtons[1]);
  EXPECT_EQ(Panel()->SelectingIndex, -1);
  EXPECT_TRUE(Panel()->ClearMultiButton->Visible());
  Press(Panel()->ClearMultiButton);
  EXPECT_EQ(Panel()->BuildingMode, 0);
  PressMode(1);
  EXPECT_EQ(Panel()->TypeLabel->Caption(), "Multi01 - multi-input");
  EXPECT_EQ(Panel()->SelectTypeLabel->Caption(), "Please select the 1st");
  Panel()->ActivateChannelSelection(3);
  EXPECT_EQ(Panel()->SelectTypeLabel->Caption(), "Please select the 4th");
}

TEST_F(MultiSetupPanel, AChannelThatCannotJoinRefusesTheWholeCreation) {
  OpenOnNewMulti();
  const uint16_t id = Panel()->Channel->ChannelID();
  const int multis = ConsoleRec.nMultiGroups;
  PressMode(4);
  Pick(1);
  Pick(2);
  Pick(3);
  Pick(4);
  sent.clear();
  // The third channel goes from the console before OK.
  Panel()->BuildingChannels[2] = 0x01F0;
  Press(Panel()->OKButton);
  ProcessQueuedInputs();
  for (int n : {1, 2, 4}) EXPECT_EQ(Membership(Input(n)), 0u) << "input " << n << " joined nothing";
  EXPECT_EQ(FindMulti(id)->GetMultiCount(), 0);
  EXPECT_EQ(FindMulti(id)->StereoMode(), 0);
  EXPECT_TRUE(sent.empty()) << "the peers are told nothing";
  EXPECT_EQ(ConsoleRec.nMultiGroups, multis);
  EXPECT_NE(MultiSetupForm, nullptr) << "the panel stays for the operator to mend";

  // Likewise for a panel opened from an input: no multi is made at all.
  CloseMultiSetup();
  OpenMultiSetup(*strips[5]);
  PressMode(1);
  Pick(7);
  Panel()->BuildingChannels[2] = 0x01F1;
  const uint16_t next = TheConsole->GetNewMultiID();
  Press(Panel()->OKButton);
  ProcessQueuedInputs();
  EXPECT_EQ(FindMulti(next), nullptr);
  EXPECT_EQ(Membership(Input(6)), 0u);
  EXPECT_TRUE(sent.empty());
}

TEST_F(MultiSetupPanel, DeleteMultiEmptiesTheMultiAndDeletesIt) {
  OpenOnNewMulti();
  const uint16_t id = Panel()->Channel->ChannelID();
  PressMode(1);
  Pick(5);
  Pick(6);
  OK();
  ASSERT_EQ(FindMulti(id)->GetMultiCount(), 2);
  sent.clear();
  OpenOnMulti(id);
  EXPECT_FALSE(Panel()->DeleteMultiButton->Visible()) << "offered in mode none only";
  Press(Panel()->ClearMultiButton);
  ASSERT_TRUE(Panel()->DeleteMultiButton->Visible());
  Press(Panel()->DeleteMultiButton);
  ASSERT_TRUE(Panel()->OKButton->Enabled());
  OK();
  multiStrip = nullptr;  // the multi's strip went with it
  EXPECT_EQ(FindMulti(id), nullptr);
  EXPECT_EQ(Membership(Input(5)), 0u);
  EXPECT_EQ(Membership(Input(6)), 0u);
  EXPECT_EQ(sent, (std::vector<std::string>{"11:" + std::to_string(id) + ",0", "19:" + std::to_string(id) + ",0"}));
}

TEST_F(MultiSetupPanel, OnlyInputsOutsideOtherMultisMayBePicked) {
  OpenOnNewMulti();
  const uint16_t own = Panel()->Channel->ChannelID();
  CommandList->Execute(407, 10, TheConsole->GetNewMultiID(), 1, true);
  const uint16_t other = uint16_t(own + 1);
  Fader(Input(2), ci::fader::Multi)->SetFromSurfaceNow(false, std::bit_cast<float>(uint32_t(other)));
  Fader(Input(3), ci::fader::Multi)->SetFromSurfaceNow(false, std::bit_cast<float>(uint32_t(1u << 16 | own)));
  ProcessQueuedInputs();
  struct tCase {
    tConsoleList* Channel;
    bool Pickable;
  };
  const std::vector<tCase> cases = {
      {Input(1), true}, {Input(2), false}, {Input(3), true}, {FindMulti(own), false}, {FindMulti(other), false},
  };
  for (const tCase& c : cases) EXPECT_EQ(Panel()->CanSelectChannel(c.Channel), c.Pickable) << c.Channel->ChannelID();
  // Picked inputs light their selection tally while picking goes on.
  PressMode(3);
  Pick(4);
  EXPECT_EQ(Fader(Input(4), 238)->OutputValue, 1.0f);
  EXPECT_EQ(Fader(Input(5), 238)->OutputValue, 0.0f);
  // Picking it again empties its slot and picks that slot anew.
  Pick(4);
  EXPECT_EQ(Panel()->BuildingChannels[0], 0);
  EXPECT_EQ(Panel()->SelectingIndex, 0);
  EXPECT_EQ(Fader(Input(4), 238)->OutputValue, 0.0f);
  CloseMultiSetup();
}

TEST_F(MultiSetupPanel, ThePanelAsTheOperatorSeesIt) {
  Input(1)->DataRec.Title = "Kick";
  Input(2)->DataRec.Title = "Snare";
  OpenOnNewMulti();
  PressMode(4);
  Pick(1);
  Pick(2);
  main.PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(Panel()->Width(), Panel()->Height());
  shot.CopyPixels(0, 0, Panel()->BoundsRect(), main.Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/surface/multis/reference", "multi_setup_panel"));
  CloseMultiSetup();
}


// The panel with a fader bay: CREATE_MULTI on the bay, the strips' keys
// picking channels, and the members' strips on the bay.
class MultiSetupOnBay : public MultiSetupPanel {
protected:
  void SetUp() override {
    MultiSetupPanel::SetUp();
    InstallMultiSetup();
    InitLCDGlyphs();
    bay = new tSurfaceForm(&main, 1);
    ScreenForms[1] = bay;
    bay->InitialAssignment();
    bay->SwitchBank(1, 1);
  }
  void TearDown() override {
    CloseMultiSetup();
    sys::ProcessMessages();
    ClearLCDFunctionSelection();
    delete bay;
    ScreenForms[1] = nullptr;
    OpenPanels().Closed<IMultiSetupOpener>(OpenPanels().Find<IMultiSetupOpener>());
    MultiSetupPanel::TearDown();
  }
  uint16_t StripChannel(int Strip) const {
    const tChannelBankRec* bank = ChannelBanks->Bank(LayoutBankAt(SurfaceCurrentSlot(1)));
    return bank ? bank->ChannelIDs[size_t(Strip - 1)] : 0;
  }
  // The strip's LCD key pressed in the bay's function, as the bay hands it on.
  void Key(int Strip) { LCDFunctionKey(1, Strip, bay->LCDFunction, true); }
  // CREATE_MULTI on the bay's strip 12, emptied first: the new multi's
  // panel, standing over strips 10 to 12.
  TMultiSetupForm* CreateMultiOnStrip12() {
    CommandList->Execute(1700, 11, SurfaceCurrentSlot(1), 12, true);
    bay->SwitchBank(1, 1);
    bay->SwitchSurfaceLCDFunction(16);
    Key(12);
    return MultiSetupForm;
  }
  // The middle of a drawn control, in the bay's coordinates.
  ui::TPoint OnBay(const tIndicator32* c) const {
    const ui::TPoint o = c->Parent()->FormOrigin(), self = bay->FormOrigin();
    return {o.X - self.X + c->Left() + c->Width() / 2, o.Y - self.Y + c->Top() + c->Height() / 2};
  }
  // A finger on the bay's touch screen, as the bay's touch messages bring it.
  void Finger(ui::TPoint At, int State) {
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(State), ui::TouchPoint(At.X, At.Y), 0};
    bay->WndProc(m);
  }
  void Tap(const tIndicator32* c) {
    Finger(OnBay(c), ui::tsTouch);
    Finger(OnBay(c), ui::tsRelease);
  }
  // The display's pointer pressed and let go on a control, as the window
  // system hands it to the bay's form.
  void Click(const tIndicator32* c, ui::TMouseButton Button) {
    const ui::TPoint p = OnBay(c);
    bay->MouseInput(ui::TCustomForm::TMouseAction::Down, Button, {}, p.X, p.Y);
    bay->MouseInput(ui::TCustomForm::TMouseAction::Up, Button, {}, p.X, p.Y);
  }
  // A strip's left edge on the bay (a gap after every fourth).
  static int StripLeft(int Strip) { return (Strip - 1) * tSurfaceForm::kStripWidth + 1 + (Strip - 1) / 4; }
  tSurfaceForm* bay = nullptr;
};

TEST_F(MultiSetupOnBay, CreateMultiOpensThePanelAndTheBaysKeysPickTheLegs) {
  // Strips 1 to 4 show inputs 1 to 4; strip 12 is made empty for the multi.
  CommandList->Execute(1700, 11, SurfaceCurrentSlot(1), 12, true);
  bay->SwitchBank(1, 1);
  ASSERT_EQ(StripChannel(12), 0);
  bay->SwitchSurfaceLCDFunction(16);
  Key(12);
  ASSERT_NE(MultiSetupForm, nullptr) << "the new multi's strip opened the panel";
  const uint16_t id = MultiSetupForm->Channel->ChannelID();
  EXPECT_EQ(StripChannel(12), id);
  EXPECT_EQ(OpenPanels().Find<IMultiSetupPanel>(), MultiSetupForm);
  EXPECT_EQ(bay->LCDFunction, 1);

  PressMode(4);
  EXPECT_EQ(bay->LCDFunction, 15) << "the bay's keys pick channels";
  Press(MultiSetupForm->RemoveChannelsButton);
  for (int strip : {1, 2, 3, 4}) Key(strip);
  EXPECT_EQ(bay->LCDFunction, 1) << "the last slot picked, the bay goes back";
  OK();
  tChannel* multi = FindMulti(id);
  ASSERT_NE(multi, nullptr);
  ASSERT_EQ(multi->GetMultiCount(), 4);
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(multi->GetMultiMember(n - 1), Input(n));
  EXPECT_EQ(Panner(Input(2), ci::panner::Pan)->OutputValue, 1.0f) << "the right leg";
  EXPECT_EQ(Panner(Input(4), ci::panner::FrontBack)->OutputValue, 1.0f) << "the surround leg";
  // "remove": the members' strips are empty; the multi keeps its strip.
  for (int strip : {1, 2, 3, 4}) EXPECT_EQ(StripChannel(strip), 0) << strip;
  EXPECT_EQ(StripChannel(5), Input(5)->ID());
  EXPECT_EQ(StripChannel(12), id);
}

TEST_F(MultiSetupOnBay, WithLeaveTheMembersStripsStay) {
  CommandList->Execute(1700, 11, SurfaceCurrentSlot(1), 12, true);
  bay->SwitchBank(1, 1);
  bay->SwitchSurfaceLCDFunction(16);
  Key(12);
  ASSERT_NE(MultiSetupForm, nullptr);
  PressMode(1);
  Key(6);
  Key(7);
  Press(MultiSetupForm->ChannelSelectButtons[2]);
  EXPECT_EQ(bay->LCDFunction, 1) << "picking ended from the panel";
  OK();
  EXPECT_EQ(StripChannel(6), Input(6)->ID());
  EXPECT_EQ(StripChannel(7), Input(7)->ID());
}

// With all 255 multis in use, OK on the panel and CREATE_MULTI on the bay
// each show the warning on their screen and make, join and send nothing.
TEST_F(MultiSetupOnBay, WithEveryMultiInUseCreationIsRefusedWithTheWarning) {
  auto boxes = [](ui::TComponent& Screen) {
    std::vector<std::string> lines;
    for (int i = 0; i < Screen.ComponentCount(); ++i)
      if (auto* w = dynamic_cast<TWarningForm*>(Screen.Components(i))) {
        lines.push_back(w->Title());
        for (const std::string& l : w->Lines()) lines.push_back(l);
      }
    return lines;
  };
  const std::vector<std::string> warning = {"Cannot create Multi", "The maximum number of Multis are in use"};
  // An LCR of inputs 1 to 3 made ready on input 1's panel.
  TMultiSetupForm* panel = OpenMultiSetup(*strips[0]);
  PressMode(3);
  Pick(2);
  Pick(3);
  ASSERT_TRUE(panel->OKButton->Enabled());
  for (uint16_t id = 0x1200; id <= 0x12FE; ++id) CommandList->Execute(407, 10, id, 0, true);
  ASSERT_EQ(TheConsole->GetNewMultiID(), 0);
  sent.clear();
  OK();
  EXPECT_EQ(boxes(main), warning);
  EXPECT_EQ(MultiSetupForm, panel) << "the panel stays";
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(Membership(Input(n)), 0u) << n;
  EXPECT_TRUE(sent.empty());

  CommandList->Execute(1700, 11, SurfaceCurrentSlot(1), 12, true);
  bay->SwitchBank(1, 1);
  bay->SwitchSurfaceLCDFunction(16);
  Key(12);
  EXPECT_EQ(boxes(*bay), warning);
  EXPECT_EQ(StripChannel(12), 0);
  EXPECT_EQ(bay->LCDFunction, 1);
  EXPECT_EQ(MultiSetupForm, panel);
  EXPECT_TRUE(sent.empty());
}

// The multi made on the bay's strip keeps that strip's fader: the panel,
// bound to the multi while it was built, took the strip's place on the bay
// when the multi's mode was set, and the board's fader moved nothing. The
// fader moves each member by the same decibels.
TEST_F(MultiSetupOnBay, TheNewMultisStripKeepsTheBaysFaderAndItMovesTheMembers) {
  ASSERT_NE(CreateMultiOnStrip12(), nullptr);
  const uint16_t id = MultiSetupForm->Channel->ChannelID();
  PressMode(3);
  for (int strip : {1, 2, 3}) Key(strip);
  OK();
  sys::ProcessMessages();  // the closed panel goes
  const tSurfaceAssignRec* r = SurfaceRecord(1);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->StripForms[11], nullptr);
  EXPECT_EQ(r->StripForms[11]->Channel, FindMulti(id)) << "the multi's strip holds its place";
  std::vector<float> before;
  for (int n = 1; n <= 3; ++n) {
    Fader(Input(n), ci::fader::Fader)->SetFromSurfaceNow(false, -10.0f * float(n));
    before.push_back(-10.0f * float(n));
  }
  ProcessQueuedInputs();
  // The motors of the bank just shown have travelled.
  for (int i = 0; i < 100; ++i) CountDownFaderHolds();
  tModule* own = FindMulti(id)->FindModule(mtControlGroup, 0);
  tController* fader = own ? own->FindController(0, ci::fader::Fader) : nullptr;
  ASSERT_NE(fader, nullptr);
  const float multiBefore = fader->OutputValue;
  // Touched, moved and let go on the board, as its messages come in.
  for (const std::string& m : {std::string{char(smFaderTouch), 11, 1}, std::string{char(smFader), 11, char(230)},
                               std::string{char(smFaderTouch), 11, 0}}) {
    ProcessSurfaceMessage(1, m);
    ServiceRTControls();
  }
  const float moved = fader->OutputValue - multiBefore;
  EXPECT_GT(moved, 0) << "the multi's fader did not follow the board";
  for (int n = 1; n <= 3; ++n)
    EXPECT_NEAR(Fader(Input(n), ci::fader::Fader)->OutputValue - before[size_t(n - 1)], moved, 0.01f) << n;
}

// The panel stands over the bay's strips: a finger there works its keys,
// not the strip below, while the strips it leaves free and the side bar
// (above the panel where they meet) keep their touches.
TEST_F(MultiSetupOnBay, AFingerOnTheBayWorksThePanelStandingOverTheStrips) {
  TMultiSetupForm* panel = CreateMultiOnStrip12();
  ASSERT_NE(panel, nullptr);
  const uint16_t id = panel->Channel->ChannelID();
  const std::vector<TChannelForm*> strips = bay->BankStripForms();
  ASSERT_EQ(strips.size(), 12u);
  struct tAim {
    const char* Name;
    ui::TPoint At;
    ui::TCustomForm* Taker;
  };
  const tKXButton32* lcrs = panel->ModeButtons[1];
  ASSERT_EQ(lcrs->HelpContext, 4);
  const std::vector<tAim> aims = {
      {"a key of the panel", OnBay(lcrs), panel},
      {"strip 9 beside the panel", {StripLeft(9) + 20, OnBay(lcrs).Y}, strips[8]},
      {"strip 2 below the panel's top", {StripLeft(2) + 40, panel->Top() + panel->Height() + 20}, strips[1]},
      {"the side bar above its keys", {bay->SideBar->Left() + 30, 1}, nullptr},
      {"the side bar over the panel's right edge", {bay->SideBar->Left() + 30, OnBay(lcrs).Y}, nullptr},
  };
  for (const tAim& a : aims) {
    Finger(a.At, ui::tsTouch);
    EXPECT_EQ(bay->LastTouched, a.Taker) << a.Name;
    Finger(a.At, ui::tsRelease);
    EXPECT_EQ(bay->LastTouched, nullptr) << a.Name;
  }
  ASSERT_EQ(MultiSetupForm, panel) << "the panel stays open";
  // The LCRS key touched above made the mode; the bay's keys pick.
  EXPECT_EQ(panel->BuildingMode, 4);
  EXPECT_EQ(bay->LCDFunction, 15);
  // "leave" touched: the members' strips go.
  Tap(panel->LeaveChannelsButton);
  EXPECT_EQ(panel->RemoveChannelsButton->Value(), 1);
  EXPECT_EQ(panel->LeaveChannelsButton->Value(), 0);
  for (int strip : {1, 2, 3, 4}) Key(strip);
  ASSERT_TRUE(panel->OKButton->Enabled());
  Tap(panel->OKButton);
  ProcessQueuedInputs();
  EXPECT_EQ(MultiSetupForm, nullptr) << "OK closed the panel";
  tChannel* multi = FindMulti(id);
  ASSERT_NE(multi, nullptr);
  ASSERT_EQ(multi->GetMultiCount(), 4);
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(multi->GetMultiMember(n - 1), Input(n));
  EXPECT_EQ(StripChannel(1), 0) << "removed from the surface";
}

// The pointer works the panel's keys as a finger does: the right button
// always, the left one only where the bay takes it as a finger; each press
// reaches a key once, and a key that hid itself was let go.
TEST_F(MultiSetupOnBay, ThePointerWorksThePanelsKeysAsAFinger) {
  struct tCase {
    const char* Name;
    bool LeftButtonTouch;
    ui::TMouseButton Button;
    bool Acts;
  };
  const std::vector<tCase> cases = {
      {"right button", false, ui::TMouseButton::mbRight, true},
      {"left button", false, ui::TMouseButton::mbLeft, false},
      {"right button, left-button touch", true, ui::TMouseButton::mbRight, true},
      {"left button, left-button touch", true, ui::TMouseButton::mbLeft, true},
  };
  int input = 1;
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Name);
    CreateMultiOnStrip12();
    const tSurfaceAssignRec* r = SurfaceRecord(1);
    ASSERT_NE(r, nullptr);
    TChannelForm* strip = r->StripForms[11];
    ASSERT_NE(strip, nullptr);
    // The panel made again from a strip that takes the left button as a
    // finger, or not.
    strip->LeftButtonTouch = c.LeftButtonTouch;
    TMultiSetupForm* panel = OpenMultiSetup(*strip);
    const uint16_t id = panel->Channel->ChannelID();
    tKXButton32* multiInput = panel->ModeButtons[3];
    ASSERT_EQ(multiInput->HelpContext, 1);
    Click(multiInput, c.Button);
    EXPECT_EQ(multiInput->TouchCount, 0) << "the key let go";
    if (!c.Acts) {
      EXPECT_EQ(panel->BuildingMode, 0);
      continue;
    }
    EXPECT_EQ(panel->BuildingMode, 1);
    EXPECT_EQ(panel->SelectingIndex, 0) << "picking the first slot";
    // The slot key that is down ends picking; "clear all", then the mode
    // key again: the key still answers.
    Click(panel->ChannelSelectButtons[0], c.Button);
    EXPECT_EQ(panel->SelectingIndex, -1);
    Click(panel->ClearMultiButton, c.Button);
    EXPECT_EQ(panel->BuildingMode, 0);
    Click(multiInput, c.Button);
    EXPECT_EQ(panel->BuildingMode, 1);
    Key(input++);
    Key(input++);
    Click(panel->ChannelSelectButtons[2], c.Button);
    EXPECT_EQ(panel->SelectingIndex, -1);
    // "clear" latches on one press and off on the next.
    Click(panel->ClearMultiMemberButton, c.Button);
    EXPECT_EQ(panel->ClearMultiMemberButton->Value(), 1);
    Click(panel->ClearMultiMemberButton, c.Button);
    EXPECT_EQ(panel->ClearMultiMemberButton->Value(), 0);
    Click(panel->OKButton, c.Button);
    ProcessQueuedInputs();
    EXPECT_EQ(MultiSetupForm, nullptr) << "OK closed the panel";
    tChannel* multi = FindMulti(id);
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->GetMultiCount(), 2);
    sys::ProcessMessages();
  }
}

}  // namespace
