// The effects rack and its panels on a built console with the real FX
// modules against the engine simulator: the two view commands, the rack's
// layout (panels by FX type, rack ears, the scroller's range, a reverb
// with its graph rows), "NEW" with the FX presets panel making an effect
// that reaches the engine, removal asking while a channel uses the effect,
// grey presets that cannot load, the delay panels' global tap and the
// reverb graph commands; and pictures of the rack and the presets panel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/modules/ModuleEngineFixture.h"

#include "core/lib/Globals.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "core/model/RackTable.h"
#include "core/model/ControllerIDs.h"
#include "core/model/EngineAddressing.h"

#include "console/ConfirmForms.h"
#include "console/ConsoleSettings.h"
#include "console/DelayUnitOptions.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/StdCtrls.h"
#include "screens/processing/EffectsRack.h"
#include "screens/processing/FXFactory.h"
#include "screens/processing/FXModules.h"
#include "screens/processing/FXPresets.h"
#include "screens/processing/FXPresetsPanel.h"
#include "screens/processing/FXResources.h"
#include "screens/processing/PresetCommands.h"
#include "screens/processing/ReverbGraph.h"
#include "screens/processing/ReverbGraphicsForm.h"
#include "screens/processing/model/Presets.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "support/ReferenceImage.h"
#include "support/KeyPadKept.h"
#include "screens/strips/Readouts.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/KeyPad.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/Scrollers32.h"
#include "ui/kit/TouchForms.h"
#include "ui/kit/WarningForms.h"

namespace moduletest {
namespace {

using RackSent = std::tuple<uint16_t, int32_t, int32_t>;
// The band word that reverb messages carry at the engine. Its high byte names the reverb
// processor; the low byte is the band within a parameter, so a second filter band arrives as
// 0x6001. ReverbSent therefore masks the low byte away before comparing, while the check on the
// reverb's type compares the whole word.
constexpr uint16_t kRackReverbBand = 0x6000;

// The fixture gives a test a console on the simulated engine with an empty FX group and a 1024 by
// 768 form standing as screen 0. Tests add effects with AddFX, open the rack or a panel by
// command, and then look at the forms, at the group, at `sent` for commands passed to the peers
// and at Arrived() for messages at the engine. Much of the state is global, so whatever SetUp
// installs TearDown has to take out again.
class EffectsRack : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    // The FX resources, the preset list and the command list are globals that outlive a test. They
    // are emptied before the installers run, so that nothing is registered twice or left over from
    // the test before.
    ClearFXResources();
    PresetsList.reset();
    FreeCommandList();
    InstallSharcFXResources();
    InstallFXModules();
    InstallFXPresets();
    RegisterEffectsCommands();
    BuildConsole();
    // The group belongs to the console, so it can be looked up only after BuildConsole. If the
    // lookup fails, the assertion ends SetUp here, yet gtest still runs TearDown, which is why the
    // loop there checks `group` before using it.
    group = tConsole::FindGroup(cgFX);
    ASSERT_NE(group, nullptr);
    screen = std::make_unique<ui::TForm>(nullptr);
    screen->SetBounds(0, 0, 1024, 768);
    // The former form of screen 0 is remembered because ScreenForms holds plain pointers. TearDown
    // has to put it back before `screen` is destroyed, or the table would be left pointing at a
    // freed form.
    saved = ScreenForms[0];
    ScreenForms[0] = screen.get();
    // Stands in for the network: a command passed on to the peers is noted as sub-command, index
    // and value. Other command groups are dropped, so a test can compare `sent` as a whole. The
    // lambda holds `this` and has to be cleared before the fixture goes.
    NetworkLayerHooks.SendPanelCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value, bool) {
      if (id == fxcmd::kGroup) sent.emplace_back(sub, index, value);
    };
    // Holds the numbers of channels whose reverbs show their graphs. A number left here by another
    // test would make a reverb with the same channel number take four rows instead of one.
    FXGraphViewSet.clear();
    // As the strip screens do in the program: a panel whose channel goes
    // hears of it.
    ModelScreenHooks.CloseChannelForm = [](tChannel*, void* Form) { static_cast<TChannelForm*>(Form)->ChannelFreed(); };
    // Takes away the messages that building the console has sent, so that the next Arrived()
    // returns just what the test itself caused.
    Arrived();
  }
  // The order matters: first the forms that look at channels, then the messages that finish their
  // closing, then the channels, and after that the hooks and the screen. With the hooks cleared
  // earlier, a panel still open on a channel would not hear that the channel goes.
  void TearDown() override {
    if (EffectsForm) EffectsForm->FormClose();
    CloseFXPresetsForm(0);
    sys::ProcessMessages();
    // Remove takes the channel out of the group without freeing it, so the delete is done here.
    // Count() is read anew each round and the last channel goes first, so no index shifts under
    // the loop.
    while (group && group->Count() > 0) {
      tChannel* c = group->Channel(group->Count() - 1);
      group->Remove(c);
      delete c;
    }
    sys::ProcessMessages();
    // These hooks are global and some hold lambdas that refer to the fixture or to a test's local
    // variables, such as the list of texts told to the operator. They have to be empty before
    // those objects are gone.
    NetworkLayerHooks.SendPanelCommand = nullptr;
    ScreenLayerHooks.RequestSharcFXResources = nullptr;
    ScreenLayerHooks.ServiceEffectsRack = nullptr;
    StripPanelFactories.ToggleFXPresetsForm = nullptr;
    StripPanelFactories.CreateFXTypeForm = nullptr;
    ModelScreenHooks.CloseChannelForm = nullptr;
    StripPanelFactories.HandOverFXPresetsForm = nullptr;
    StripPanelFactories.ChannelFormFreed = nullptr;
    ModelConsoleHooks.ShowInformation = nullptr;
    ScreenForms[0] = saved;
    screen.reset();
    FreeCommandList();
    FXGraphViewSet.clear();
    ViewReverbGraph = false;
    ModuleEngine::TearDown();
    // The preset list goes after the effects are deleted, because a channel refers to its preset
    // by a plain pointer in DataRec.Preset.
    PresetsList.reset();
  }

  // Builds an effect directly, without a preset or a recall. The group's count gives the index:
  // with one effect present, the next has index 1, an ID ending in 01 and logical number 2. The
  // type is stored less 20000 in one byte, 20151 as 151, so types have to lie from 20000 to 20255.
  // Since the index is the count, removing an effect from the middle and adding another would give
  // two effects the same ID.
  tChannel* AddFX(int FXType, uint8_t Mode = smStereo) {
    const int index = group->Count();
    auto* c = tChannel::Create(group, uint16_t((cgFX << 8) + index), 0, Mode);
    c->DataRec.nLogicalChannel = uint16_t(index + 1);
    group->Add(c);
    c->Add(CreateModuleOfType(c, tControlID(0, mtFX, uint8_t(FXType - 20000), uint8_t(index), cgFX)));
    return c;
  }
  // Goes through the command list instead of calling the rack, so the registered handler and the
  // passing on to the peers are both exercised. The list has to hold the effects commands already,
  // which SetUp sees to.
  static void Run(uint16_t Sub, int32_t Index, int32_t Value) {
    CommandList->Execute(fxcmd::kGroup, Sub, Index, Value, true);
  }
  int32_t IndexOf(const std::string& Name) const {
    for (int32_t i = 0; i < PresetsList->Count(); ++i)
      if (PresetsList->Item(i)->Name == Name) return i;
    return -1;
  }
  // Counts the rack's ears drawn with one glyph. A row has two ears, so the result is twice the
  // number of rows: three simple delays give 6 for glyph 1. Glyph 0 marks an empty row and -1 the
  // rows of a reverb graph.
  int Ears(int Glyph) const {
    int n = 0;
    for (const auto& s : EffectsForm->RackSupports) n += s.Glyph == Glyph;
    return n;
  }
  // Shows a group of the panel and touches the preset's row there.
  static void Touch(TFXPresetsForm* p, const std::string& Group, const std::string& Name) {
    // The grid lists one group at a time, so the group is set and the grid filled before any row
    // is looked up. Row 0 is the header; the search starts at 1 and ends at the first row without
    // a preset.
    p->CurrentGroupName = Group;
    p->FillGrid();
    for (int r = 1; p->RowPreset(r); ++r)
      if (p->RowPreset(r)->Name == Name) {
        // Returns at once after the touch, because selecting a preset may refill the grid or close
        // the panel, and the loop's next RowPreset would then read something else.
        p->SelectRow(0, r);
        return;
      }
    // A preset that is not listed is reported as a failure here; otherwise the test would go on as
    // if the touch had been made and fail later at a less telling place.
    ADD_FAILURE() << Name << " is not listed in " << Group;
  }
  // Paints the whole screen and cuts out the form. BoundsRect is in the coordinates of the form's
  // parent, so this fits a form that stands directly on `screen`; a form deeper inside the rack
  // needs the offsets of its parents added, as the reverb graph's picture does.
  gfx::TBitmap32 Shot(ui::TControl* Form) {
    screen->PaintAll();
    gfx::TBitmap32 shot;
    shot.SetSize(Form->Width(), Form->Height());
    shot.CopyPixels(0, 0, Form->BoundsRect(), screen->Surface());
    return shot;
  }

  // Not owned: the group is part of the console, which the base fixture tears down.
  tGroup* group = nullptr;
  std::unique_ptr<ui::TForm> screen;
  ui::TCustomForm* saved = nullptr;
  // Commands passed to the peers since the test began, oldest first. A test that cares about one
  // step clears it before that step.
  std::vector<RackSent> sent;
};

// The command's value chooses the action: -1 toggles, 1 opens and 0 closes. Opening a rack that is
// already open leaves it open.
TEST_F(EffectsRack, ViewFXTogglesOpensAndClosesTheRackAndPassesEachStepOn) {
  Run(fxcmd::kView, 0, -1);
  ASSERT_NE(EffectsForm, nullptr);
  EXPECT_EQ(EffectsForm->Title(), "fx");
  EXPECT_EQ(EffectsForm->Parent(), screen.get());
  EXPECT_EQ(EffectsForm->Left(), (1024 - EffectsForm->Width()) / 2);
  // The rack is centred in the height below a 32 pixel strip at the top. A rack 600 high would
  // stand at (768 - 600 - 32) / 2 + 32 = 100.
  EXPECT_EQ(EffectsForm->Top(), (768 - EffectsForm->Height() - 32) / 2 + 32);
  Run(fxcmd::kView, 0, -1);
  EXPECT_EQ(EffectsForm, nullptr);
  Run(fxcmd::kView, 0, 1);
  Run(fxcmd::kView, 0, 1);
  EXPECT_NE(EffectsForm, nullptr);
  Run(fxcmd::kView, 0, 0);
  EXPECT_EQ(EffectsForm, nullptr);
  // A toggle is passed on as the state it led to, 1 or 0, and not as -1, so a peer ends in the
  // same state whatever it showed before. The second open is passed on too, although it changed
  // nothing here.
  EXPECT_EQ(sent, (std::vector<RackSent>{{0, 0, 1}, {0, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 0}}));
}

// The automatic view carries a channel's ID as its index, and the rack remembers it in
// SoloedChannelOpened. A close counts when it comes from that same channel; here 0x0102 is ignored
// and 0x0101 closes the rack.
TEST_F(EffectsRack, OnlyTheChannelThatOpenedTheRackAutomaticallyClosesIt) {
  Run(fxcmd::kViewAuto, 0x0101, 1);
  ASSERT_NE(EffectsForm, nullptr);
  EXPECT_EQ(EffectsForm->SoloedChannelOpened, 0x0101);
  Run(fxcmd::kViewAuto, 0x0102, 0);
  EXPECT_NE(EffectsForm, nullptr);
  Run(fxcmd::kViewAuto, 0x0101, 0);
  EXPECT_EQ(EffectsForm, nullptr);
  // Opened from the menu, no channel's let-go closes it.
  Run(fxcmd::kView, 0, 1);
  // The rack is already open by the menu, so the channel's automatic open does not claim it:
  // SoloedChannelOpened stays 0, which matches no channel, and the later close from 0x0101 leaves
  // the rack standing.
  Run(fxcmd::kViewAuto, 0x0101, 1);
  EXPECT_EQ(EffectsForm->SoloedChannelOpened, 0);
  Run(fxcmd::kViewAuto, 0x0101, 0);
  EXPECT_NE(EffectsForm, nullptr);
}

// The effects are added in the order of the table, so panel i, channel i and case i belong
// together. A new FX type needs a row here with its panel's name, its ear glyph and the number of
// strip columns it takes.
TEST_F(EffectsRack, EachFXTypeGetsItsPanelInTheRackWithItsEarsAndWidth) {
  const struct {
    int Type;
    const char* Panel;
    int Glyph;
    int Strips;
  } cases[] = {
      {20001, "FXChannelForm", 1, 4},        {20151, "FXfReverbForm", 2, 7},     {20171, "FXfNonLinForm", 2, 7},
      {20172, "FXfNonLinThickForm", 2, 7},   {20173, "FXfNonLinAmbienceForm", 2, 4},
      {20174, "FXfNonLinReverseForm", 2, 7}, {20175, "FXfNonLinKickForm", 2, 4}, {20229, "FXEnhancerForm", 5, 7},
      {20236, "FXPitchShiftForm", 4, 4},     {20247, "FXChorusForm", 3, 4},      {20253, "FXTenTapDelayForm", 1, 7},
      {20254, "FXStudioDelayForm", 1, 7},    {20255, "FXSimpleDelayForm", 1, 4},
  };
  for (const auto& k : cases) AddFX(k.Type);
  Run(fxcmd::kView, 0, 1);
  ASSERT_NE(EffectsForm, nullptr);
  ASSERT_EQ(EffectsForm->FXForms.size(), std::size(cases));
  // A panel fills the rack between the two ears whatever its own number of strips is, so types
  // with 4 and with 7 strips end up equally wide in the rack.
  const int inner = TEffectsForm::kRackWidth - 2 * TEffectsForm::kEarWidth;
  for (size_t i = 0; i < std::size(cases); ++i) {
    TFXChannelForm* f = EffectsForm->FXForms[i];
    EXPECT_EQ(f->Name, cases[i].Panel) << cases[i].Type;
    EXPECT_EQ(f->RackEarGlyph(), cases[i].Glyph) << cases[i].Type;
    EXPECT_EQ(f->nStrips, cases[i].Strips) << cases[i].Type;
    EXPECT_EQ(f->Channel, group->Channel(int(i)));
    EXPECT_EQ(f->Width(), inner) << cases[i].Type;
    EXPECT_EQ(f->Left(), TEffectsForm::kEarWidth);
    // The rows can be compared without a scroll offset because the rack opens scrolled to the top.
    // The fourth effect, for example, stands at three row heights.
    EXPECT_EQ(f->Top(), int(i) * TEffectsForm::kRowHeight);
    // Inside the rack a panel is closed with the rack, so its own close key is hidden; beside a
    // strip the same key is shown.
    EXPECT_FALSE(f->CloseButton->Visible());
    EXPECT_EQ(f->FXnumberLabel->Caption(), std::to_string(i + 1));
  }
  // Thirteen effects need more rows than the rack shows at once, so no empty row is drawn. The
  // scroller then runs to the last effect's index, 12.
  EXPECT_EQ(Ears(0), 0);
  EXPECT_EQ(EffectsForm->Scroller->MaxValue(), int(std::size(cases)) - 1);
}

// The rack draws at least seven rows. Three effects give 3 x 2 = 6 ears of the delay's glyph and
// leave 4 x 2 = 8 empty ones, and the scroller ends at 7 - 1 = 6. With ten effects the empty rows
// are gone and it ends at 9.
TEST_F(EffectsRack, ThreeEffectsLeaveFourEmptyRowsAndTenScrollToTheLast) {
  for (int i = 0; i < 3; ++i) AddFX(20255);
  Run(fxcmd::kView, 0, 1);
  EXPECT_EQ(Ears(1), 6);
  EXPECT_EQ(Ears(0), 8);
  EXPECT_EQ(EffectsForm->Scroller->MinValue(), 0);
  EXPECT_EQ(EffectsForm->Scroller->MaxValue(), 6);
  for (int i = 0; i < 7; ++i) AddFX(20247);
  // AddFX changes the group without telling the rack, so the new layout is asked for here.
  EffectsForm->DisplayEffects();
  EXPECT_EQ(EffectsForm->FXForms.size(), 10u);
  EXPECT_EQ(Ears(0), 0);
  EXPECT_EQ(EffectsForm->Scroller->MaxValue(), 9);
  // The surface's scroll keys, as the main form passes them on, move the
  // rack by whole rows; a key's release does nothing.
  sys::SendMessage(EffectsForm->Handle(), 1301, 110, 0);
  // The last message parameter is 1 for a press and 0 for a release. Without this check a key
  // pressed and let go would scroll twice.
  EXPECT_EQ(EffectsForm->ScrollIndex, 0);
  sys::SendMessage(EffectsForm->Handle(), 1301, 110, 1);
  EXPECT_EQ(EffectsForm->ScrollIndex, 1);
  // Scrolling moves the panels themselves: one row down puts the first panel a row height above
  // the visible top, at a negative position.
  EXPECT_EQ(EffectsForm->FXForms[0]->Top(), -TEffectsForm::kRowHeight);
  // Control 109 scrolls back where 110 scrolls on. It is sent twice from index 1, so the second
  // press shows that the index is held at 0 and does not become negative.
  EffectsForm->umWSController(109, 1);
  EffectsForm->umWSController(109, 1);
  EXPECT_EQ(EffectsForm->ScrollIndex, 0);
  EXPECT_EQ(EffectsForm->FXForms[0]->Top(), 0);
}

// Freeing a channel takes two steps in the rack. The channel's own closing of its forms removes
// the panel and sets RefreshRequired; the next service then lays out what is left and clears the
// flag. In between, no panel may go on pointing at the freed channel.
TEST_F(EffectsRack, AnFXChannelFreedUnderTheOpenRackLeavesItForTheNextLayout) {
  AddFX(20255);
  AddFX(20247);
  Run(fxcmd::kView, 0, 1);
  ASSERT_EQ(EffectsForm->FXForms.size(), 2u);
  // Freed as a recall frees it, without telling the rack first; the
  // channel closes its screens as the strip screens' hook does.
  ModelScreenHooks.CloseChannelForm = [](tChannel*, void* Form) { static_cast<TChannelForm*>(Form)->ChannelFreed(); };
  tChannel* c = group->Channel(0);
  group->Remove(c);
  delete c;
  ModelScreenHooks.CloseChannelForm = nullptr;
  EXPECT_TRUE(EffectsForm->RefreshRequired);
  sys::ProcessMessages();
  EXPECT_EQ(EffectsForm->FXForms.size(), 1u);
  ServiceEffectsRack();
  ASSERT_EQ(EffectsForm->FXForms.size(), 1u);
  // After the first effect is gone the second has moved to index 0 of the group, and the remaining
  // panel has to show that channel.
  EXPECT_EQ(EffectsForm->FXForms[0]->Channel, group->Channel(0));
  EXPECT_FALSE(EffectsForm->RefreshRequired);
}

TEST_F(EffectsRack, APanelsPresetsKeyShowsItsChannelOnThePresetsPanelThroughARebuild) {
  AddFX(20255);
  AddFX(20247);
  Run(fxcmd::kView, 0, 1);
  TFXChannelForm* second = EffectsForm->FXForms[1];
  // Here and in the tests below a key is set to its new value first and then its change handler is
  // run by hand. The handler reads the value from the key, so the two steps cannot be swapped.
  second->FXPresetsButton->SetValue(1);
  second->FXPresetsButton->OnChange(second->FXPresetsButton);
  ASSERT_NE(FXPresetsForms[0], nullptr);
  EXPECT_EQ(FXPresetsForms[0]->FXChannel, group->Channel(1));
  EXPECT_EQ(FXPresetsForms[0]->Title(), "          Presets:  fx 02");
  // Laid out again, the rack lights the key of the channel the panel shows.
  EffectsChanging();
  // The service builds the panels anew, so pointers to the old ones, such as `second`, may not be
  // used after this. The checks below fetch the panels from FXForms again.
  ServiceEffectsRack();
  ASSERT_EQ(EffectsForm->FXForms.size(), 2u);
  EXPECT_EQ(EffectsForm->FXForms[0]->FXPresetsButton->Value(), 0);
  EXPECT_EQ(EffectsForm->FXForms[1]->FXPresetsButton->Value(), 1);
  // NEW takes the panel over for a new effect; the key goes dark.
  EffectsForm->NewEffectButton->SetValue(1);
  EffectsForm->NewEffectButton->OnChange(EffectsForm->NewEffectButton);
  sys::ProcessMessages();
  ASSERT_NE(FXPresetsForms[0], nullptr);
  // A presets panel without a channel is one that makes a new effect. It is the same panel of
  // screen 0 taken over, so the key of the effect it showed before goes dark while the NEW key
  // stays lit.
  EXPECT_EQ(FXPresetsForms[0]->FXChannel, nullptr);
  EXPECT_EQ(EffectsForm->FXForms[1]->FXPresetsButton->Value(), 0);
  EXPECT_EQ(EffectsForm->NewEffectButton->Value(), 1);
}

// The graph takes three rows above its reverb. The delay has row 0, the graph rows 1 to 3, the
// reverb row 4 and the next effect row 5.
TEST_F(EffectsRack, AReverbWithItsGraphTakesFourRows) {
  AddFX(20255);
  AddFX(20151);
  AddFX(20171);
  Run(fxcmd::kView, 0, 1);
  auto* reverb = dynamic_cast<TFXfReverbForm*>(EffectsForm->FXForms[1]);
  ASSERT_NE(reverb, nullptr);
  ASSERT_TRUE(reverb->ViewGraphButton->Visible());
  reverb->ViewGraphButton->SetValue(1);
  reverb->ViewGraphButton->OnChange(reverb->ViewGraphButton);
  // The choice is kept by channel number and not in the panel, so it survives the panels being
  // built again at each layout.
  EXPECT_EQ(FXGraphViewSet.count(group->Channel(1)->ChannelNumber()), 1u);
  ASSERT_EQ(EffectsForm->FXForms.size(), 3u);
  const int row = TEffectsForm::kRowHeight;
  // Turning the graph on may scroll the rack. Adding the scroll index times the row height gives
  // the position in the unscrolled rack, so the check holds wherever the rack stands.
  EXPECT_EQ(EffectsForm->FXForms[1]->Top() + EffectsForm->ScrollIndex * row, 4 * row);
  EXPECT_EQ(EffectsForm->FXForms[2]->Top() + EffectsForm->ScrollIndex * row, 5 * row);
  // The three graph rows share one pair of ears with a glyph of their own, hence 2 and not 6.
  EXPECT_EQ(Ears(-1), 2);
  // A non-linear reverb has no graph key.
  auto* nonLin = dynamic_cast<TFXfReverbForm*>(EffectsForm->FXForms[2]);
  ASSERT_NE(nonLin, nullptr);
  EXPECT_FALSE(nonLin->ViewGraphButton->Visible());
}

namespace {
// The reverb's controllers at the engine: module 18 on the reverb
// processor's channels.
std::vector<tMsg> ReverbSent(const std::vector<tMsg>& got, uint8_t Parameter) {
  // Keeps the messages in the order they arrived, so front and back can be read as first and last
  // sent. Masking the band's low byte lets both filter bands, 0x6000 and 0x6001, through; a caller
  // that must tell them apart has to look at Band itself.
  std::vector<tMsg> r;
  for (const tMsg& m : got)
    if (m.Module == 18 && m.Parameter == Parameter && (m.Band & 0xFF00) == kRackReverbBand) r.push_back(m);
  return r;
}
// Message data carries a float as its raw bits. Comparing the bits shows that the very value of
// the controller was sent, with no rounding on the way.
uint32_t FloatBitsOf(float f) {
  uint32_t b = 0;
  std::memcpy(&b, &f, 4);
  return b;
}
}  // namespace

// Adds to the rack fixture a delay and a reverb whose graph is already open, with pointers to the
// panel, the graph and the FX module. The delay before it puts the reverb at index 1, so a mix-up
// of row and effect index would show.
class ReverbGraphPanel : public EffectsRack {
protected:
  // A delay, then a stereo hall reverb with its graph on in the rack.
  void SetUp() override {
    EffectsRack::SetUp();
    AddFX(20255);
    AddFX(20151);
    Run(fxcmd::kView, 0, 1);
    reverb = dynamic_cast<TFXfReverbForm*>(EffectsForm->FXForms[1]);
    ASSERT_NE(reverb, nullptr);
    reverb->ViewGraphButton->SetValue(1);
    reverb->ViewGraphButton->OnChange(reverb->ViewGraphButton);
    // Turning the graph on lays the rack out again and may replace the panels, so the reverb's
    // panel is looked up a second time and the earlier pointer dropped.
    reverb = dynamic_cast<TFXfReverbForm*>(EffectsForm->FXForms[1]);
    ASSERT_NE(reverb, nullptr);
    graph = reverb->GraphicsForm;
    ASSERT_NE(graph, nullptr);
    fx = group->Channel(1)->FindModule(mtFX, 0);
    Arrived();
  }
  // Takes the parameter first so that the band can default to 0, while FindController wants the
  // band first. Reverb(20, 1) is therefore parameter 20 in band 1.
  tController* Reverb(uint8_t Parameter, uint8_t Band = 0) const { return fx->FindController(Band, Parameter); }
  // This pointer and the two below are borrowed from the rack and the channel. Once a test makes
  // the rack lay itself out again, the panel and the graph have to be fetched anew.
  TFXfReverbForm* reverb = nullptr;
  TReverbGraphicsForm* graph = nullptr;
  tModule* fx = nullptr;
};

TEST_F(ReverbGraphPanel, StandsInTheThreeRowsAboveItsReverbAndReadsItsTableAndKnobs) {
  EXPECT_EQ(graph->Parent(), EffectsForm->RackPanel);
  EXPECT_EQ(graph->Left(), reverb->Left());
  // The graph and the reverb share the rack's inner panel as parent, so their positions can be
  // compared directly: the graph's lower edge meets the reverb's upper edge.
  EXPECT_EQ(graph->Top(), reverb->Top() - TReverbGraphicsForm::kHeight);
  EXPECT_EQ(graph->Height(), 3 * TEffectsForm::kRowHeight);
  EXPECT_EQ(ReverbGraphicsForms[0], graph);
  EXPECT_TRUE(reverb->ViewGraphButton->Value() != 0);
  const std::vector<uint32_t>& table = *FXParameterTable(20151);
  ASSERT_NE(graph->ReverbGraph->Parameters, nullptr);
  // The table holds one entry that belongs to no pair and then two entries for a parameter, so a
  // table of 41 entries stands for 20 parameters.
  EXPECT_EQ(size_t(graph->ReverbGraph->Parameters->Count()), (table.size() - 1) / 2);
  for (tIndicator32* k : {graph->DryWetknob, graph->PreDelayKnob, graph->DecayKnob, graph->ERKnob, graph->LoFilterKnob,
                          graph->HiFilterKnob})
    ASSERT_NE(k, nullptr);
  // The names cross over: the high knob is band 0 and feeds the graph's low-pass, which cuts the
  // highs, and the low knob is band 1 and feeds the high-pass. Swapping the bands would still show
  // two plausible curves.
  EXPECT_EQ(graph->HiFilterKnob, reverb->KnobOf(20, 0));
  EXPECT_EQ(graph->LoFilterKnob, reverb->KnobOf(20, 1));
  // The graph draws what the knobs stand at, in the controllers' units.
  EXPECT_NEAR(graph->ReverbGraph->Curve->DecayTime, Reverb(18)->Value, 0.05f);
  // A knob stands at whole steps, so the value the graph reads from it can lie a little off the
  // controller's. Five per cent leaves room for that rounding.
  EXPECT_NEAR(graph->ReverbGraph->LPFilter, Reverb(20, 0)->Value, Reverb(20, 0)->Value * 0.05f);
  EXPECT_NEAR(graph->ReverbGraph->HPFilter, Reverb(20, 1)->Value, Reverb(20, 1)->Value * 0.05f);
  EXPECT_EQ(graph->DryWetSlider->Value(), graph->DryWetknob->Value());
  EXPECT_NE(graph->ReverbGraph->FilterLUTs[0], nullptr);
  EXPECT_NE(graph->ReverbGraph->DampingLUT, nullptr);
  // The graph key off: the rack lays the reverb out in its one row.
  reverb->ViewGraphButton->SetValue(0);
  reverb->ViewGraphButton->OnChange(reverb->ViewGraphButton);
  sys::ProcessMessages();
  // The graph's slot for the screen is empty only after the waiting messages have been handled.
  // The reverb then stands in row 1, right under the delay.
  EXPECT_EQ(ReverbGraphicsForms[0], nullptr);
  EXPECT_EQ(EffectsForm->FXForms[1]->Top() + EffectsForm->ScrollIndex * TEffectsForm::kRowHeight,
            TEffectsForm::kRowHeight);
}

// Follows a drag all the way: the point on the graph turns the knob, the knob sets the controller,
// and the service sends it to the engine. The graph is then drawn from the same value.
TEST_F(ReverbGraphPanel, DraggingThePreDelayPointTurnsItsKnobAndReachesTheEngine) {
  tReverbGraph* g = graph->ReverbGraph;
  tIndicator32* knob = graph->PreDelayKnob;
  const int raw = knob->Value();
  g->Touch(0, 100);
  ASSERT_EQ(g->TouchedIndex, tReverbGraph::kPreDelayPoint);
  g->Slide(6, 100);
  g->Release();
  // A pixel of this drag is one knob step, so moving from x 0 to x 6 adds 6 to the raw value.
  EXPECT_EQ(knob->Value(), raw + 6);
  ServiceRTControls();
  const auto sent = ReverbSent(Arrived(), 15);
  // A stereo reverb runs as two signals on channels 0 and 1 of the processor, and both have to get
  // the new value or the two sides would differ.
  ASSERT_EQ(sent.size(), 2u) << "both reverb signals";
  EXPECT_EQ(sent[0].Channel, 0);
  EXPECT_EQ(sent[1].Channel, 1);
  EXPECT_EQ(sent[0].Data, FloatBitsOf(Reverb(15)->OutputValue));
  EXPECT_NEAR(Reverb(15)->OutputValue, knob->CurveValue(), 1e-6);
  EXPECT_NEAR(g->Curve->PreDelay, knob->CurveValue(), 1e-6);
}

// Here a pixel is worth less than a knob step. The pixels are gathered in DecayDragAccumulator
// until they make up a step; without it a slow drag would be rounded to nothing each time and the
// knob would stand still.
TEST_F(ReverbGraphPanel, DraggingTheDecayPointAPixelAtATimeAddsUpToAKnobStep) {
  tReverbGraph* g = graph->ReverbGraph;
  tIndicator32* knob = graph->DecayKnob;
  // One pixel is about 1.7 ms at a one-second view.
  g->SetMaxTime(1.0f);
  const int raw = knob->Value();
  g->Touch(g->Width() - 2, 100);
  ASSERT_EQ(g->TouchedIndex, tReverbGraph::kDecayPoint);
  int x = g->Width() - 2, slides = 0;
  // The limit of 400 slides makes a knob that does not turn fail the checks below instead of
  // hanging the run. The drag also goes past the graph's right edge, which must not end it.
  while (knob->Value() == raw && slides < 400) {
    g->Slide(++x, 100);
    ++slides;
    if (knob->Value() == raw) {
      EXPECT_EQ(graph->DecayDragAccumulator, slides);
    }
  }
  EXPECT_GT(slides, 1) << "a pixel alone does not turn the knob";
  EXPECT_EQ(knob->Value(), raw + 1);
  // Reaching a step uses up what was gathered, so the next step starts to count from 0.
  EXPECT_EQ(graph->DecayDragAccumulator, 0);
  ServiceRTControls();
  const auto sent = ReverbSent(Arrived(), 18);
  ASSERT_FALSE(sent.empty());
  // Several values may have been sent on the way, so the last message is the one that has to match
  // where the controller ended.
  EXPECT_EQ(sent.back().Data, FloatBitsOf(Reverb(18)->OutputValue));
  EXPECT_GT(Reverb(18)->OutputValue, 0);
  // What is left of a drag goes with the touch.
  g->Slide(x + 1, 100);
  // One more pixel is left over after the step. Release has to clear it, or the next touch would
  // start with a pixel it did not make.
  EXPECT_EQ(graph->DecayDragAccumulator, 1);
  g->Release();
  EXPECT_EQ(graph->DecayDragAccumulator, 0);
}

TEST_F(ReverbGraphPanel, TheFilterKnobsTurnTheFiltersAndTheirReadoutsShowTheFrequencies) {
  tFilterSlider* s = graph->ReverbFilter;
  tIndicator32* lo = graph->LoFilterKnob;
  tIndicator32* hi = graph->HiFilterKnob;
  // The knob takes the step nearest to the frequency asked for. The expected texts below are
  // therefore made from CurveValue() and not from 800 and 12500.
  lo->SetCurveValue(800);
  hi->SetCurveValue(12500);
  // Builds the expected readout with the same formatter as the panel and adds the k from 1000 Hz
  // on: a value near 12500 gets one, a value near 800 does not.
  auto text = [](float f) {
    std::string t;
    FormatFrequency(nullptr, t, f);
    return f >= 1000 ? t + "k" : t;
  };
  EXPECT_EQ(graph->LoFilterFreqReadout->Caption(), text(lo->CurveValue()));
  // Makes sure that rounding to a knob step has not lifted the low filter to 1000 Hz or more,
  // since the next check counts on a text without k.
  ASSERT_LT(lo->CurveValue(), 1000.0f);
  EXPECT_NE(graph->LoFilterFreqReadout->Caption().back(), 'k') << "no k below a kilohertz";
  EXPECT_EQ(graph->HiFilterFreqReadout->Caption(), text(hi->CurveValue()));
  EXPECT_EQ(graph->HiFilterFreqReadout->Caption().back(), 'k');
  // The readouts move with the slider's points: value 0 is the low filter and value 1 the high
  // one.
  EXPECT_EQ(graph->HiFilterFreqReadout->Top(), s->Top() + s->ValuePositions[1]);
  EXPECT_EQ(graph->LoFilterFreqReadout->Top(), s->Top() + s->ValuePositions[0]);
  Arrived();
  const int raw = lo->Value();
  // ValuePositions gives the top of a point, so half its width is added to touch it in the middle.
  // Sliding up 4 pixels then raises the knob by 4 steps.
  s->Touch(5, s->ValuePositions[0] + s->ControlPointWidth / 2);
  ASSERT_EQ(s->TouchedIndex, 0);
  s->Slide(5, s->ValuePositions[0] + s->ControlPointWidth / 2 - 4);
  s->Release();
  EXPECT_EQ(lo->Value(), raw + 4);
  // NextValue already holds the new setting before the service has run; OutputValue follows with
  // the service, which is also what sends it to the engine.
  EXPECT_NEAR(Reverb(20, 1)->NextValue, lo->CurveValue(), 1e-3);
  EXPECT_NEAR(graph->ReverbGraph->HPFilter, lo->CurveValue(), 1e-3);
  EXPECT_EQ(graph->LoFilterFreqReadout->Caption(), text(lo->CurveValue()));
  ServiceRTControls();
  // One service sends the filter once for each of the reverb's two signals.
  EXPECT_EQ(ReverbSent(Arrived(), 20).size(), 2u);
}

TEST_F(ReverbGraphPanel, TheSlidersTurnTheMixAndEarlyReflectionsAndTheScaleStaysWithTheScreen) {
  graph->DryWetSlider->SetValue(40);
  graph->DryWetSlider->OnChange(graph->DryWetSlider);
  EXPECT_EQ(graph->DryWetknob->Value(), 40);
  EXPECT_NEAR(Reverb(1)->NextValue, graph->DryWetknob->CurveValue(), 1e-3);
  graph->ERSlider->SetValue(200);
  graph->ERSlider->OnChange(graph->ERSlider);
  EXPECT_EQ(graph->ERKnob->Value(), 200);
  EXPECT_NEAR(Reverb(46)->NextValue, graph->ERKnob->CurveValue(), 1e-3);
  // The knob reads in decibels while the graph wants a linear gain: 0 dB is 1.0 and -20 dB is 0.1.
  EXPECT_FLOAT_EQ(graph->ReverbGraph->ERLevel, DBToGain(graph->ERKnob->CurveValue()));

  sent.clear();
  graph->ScaleSlider->SetCurveValue(2.0f);
  graph->ScaleSlider->OnChange(graph->ScaleSlider);
  // The slider may settle on a step beside 2.0, so what it really reached is read back and used
  // for the exact comparisons that follow.
  const float scale = graph->ScaleSlider->CurveValue();
  EXPECT_NEAR(scale, 2.0f, 0.05f);
  EXPECT_EQ(ReverbGraphScales[0], scale);
  // The graph's time span is kept in whole milliseconds, so a scale of 2.0 seconds becomes 2000.
  EXPECT_EQ(graph->ReverbGraph->MaxTime, int32_t(std::lround(scale * 1000)));
  ASSERT_EQ(sent.size(), 1u);
  // Command values are integers, so the scale travels as the bits of its float. A reader must turn
  // the bits back and not convert the number.
  EXPECT_EQ(sent[0], RackSent(fxcmd::kReverbGraphScale, 0, int32_t(FloatBitsOf(scale))));
  // A graph opened later on the screen starts at its scale.
  reverb->CloseGraphicsForm();
  sys::ProcessMessages();
  // The new graph has to take the scale from ReverbGraphScales of its screen, since the graph that
  // the slider belonged to has been closed.
  reverb->CreateGraphicsForm();
  ASSERT_NE(reverb->GraphicsForm, nullptr);
  EXPECT_EQ(reverb->GraphicsForm->ReverbGraph->MaxTime, int32_t(std::lround(scale * 1000)));
}

// A graph normally stands above its reverb. With the panel's top at 40 there is no room for the
// graph's height there, so it goes to the panel's lower edge at the same left position.
TEST_F(EffectsRack, AReverbPanelNearTheScreensTopGetsItsGraphBelowIt) {
  tChannel* c = AddFX(20151);
  // Made straight on the screen and not in the rack, so the panel looks after its own graph
  // window; closing the panel has to take the graph along.
  TFXChannelForm* f = CreateFXTypeForm(screen.get(), screen.get(), c, 0);
  auto* reverb = dynamic_cast<TFXfReverbForm*>(f);
  ASSERT_NE(reverb, nullptr);
  reverb->SetBounds(100, 40, reverb->Width(), reverb->Height());
  reverb->Show();
  reverb->CreateGraphicsForm();
  ASSERT_NE(reverb->GraphicsForm, nullptr);
  EXPECT_EQ(reverb->GraphicsForm->Top(), 40 + reverb->Height());
  EXPECT_EQ(reverb->GraphicsForm->Left(), 100);
  reverb->FormClose();
  sys::ProcessMessages();
  EXPECT_EQ(ReverbGraphicsForms[0], nullptr);
}

TEST_F(ReverbGraphPanel, PictureOfTheReverbGraphPanel) {
  // The panel where it stands on the screen, through the rack's panels.
  gfx::TRect r = graph->BoundsRect();
  // Adds the position of each parent up to the screen, because the graph's own rectangle counts
  // from the rack's inner panel. The screen itself is left out, as the picture is cut from its
  // surface.
  for (ui::TWinControl* w = graph->Parent(); w && w != screen.get(); w = w->Parent()) r = r.Offset(w->Left(), w->Top());
  screen->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(r.Width(), r.Height());
  shot.CopyPixels(0, 0, r, screen->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/processing/reference", "reverb_graph_panel"));
}

TEST_F(ReverbGraphPanel, PictureOfARackWithAReverbGraph) {
  EXPECT_TRUE(testsupport::MatchesReference(Shot(EffectsForm), "tests/screens/processing/reference", "effects_rack_reverb_graph"));
}

// Follows a new effect from the touched preset to the engine and back to the rack. The first
// effect gets index 0, so its ID is cgFX in the high byte with 00 below, and its logical number is
// 1.
TEST_F(EffectsRack, NewWithAFactoryReverbMakesTheFirstFXChannelWhichReachesTheEngine) {
  Run(fxcmd::kView, 0, 1);
  EffectsForm->NewEffectButton->SetValue(1);
  EffectsForm->NewEffectButton->OnChange(EffectsForm->NewEffectButton);
  TFXPresetsForm* p = FXPresetsForms[0];
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Title(), "          Presets:  new effect");
  EXPECT_EQ(p->FXChannel, nullptr);
  // Drops what opening the rack and the panel sent, so the types counted below come from the
  // recall alone.
  Arrived();
  Touch(p, "Hall Reverbs", FactoryFXTable[16].Name);
  ASSERT_EQ(group->Count(), 1);
  tChannel* c = group->Channel(0);
  EXPECT_EQ(c->ID(), cgFX << 8);
  EXPECT_EQ(c->DataRec.nLogicalChannel, 1);
  EXPECT_EQ(c->StereoMode(), smStereo);
  EXPECT_EQ(c->Title(), FactoryFXTable[16].Name);
  const auto got = Arrived();
  int types = 0;
  // Counts the messages that set the reverb's type. The band is compared whole here, unlike in
  // ReverbSent, so a message for another band cannot be counted by mistake.
  for (const auto& m : got) types += m.Module == 18 && m.Parameter == 0 && m.Band == kRackReverbBand && m.Data == 66;
  EXPECT_EQ(types, 2) << "both reverb signals are typed Stereo Reverb";
  // The panel closes after the recall; the rack shows the effect on its
  // next tick.
  sys::ProcessMessages();
  EXPECT_EQ(FXPresetsForms[0], nullptr);
  EXPECT_TRUE(EffectsForm->RefreshRequired);
  // The recall only marks the rack as out of date. It is laid out by the service, so there is no
  // panel to look at before this call.
  ServiceEffectsRack();
  ASSERT_EQ(EffectsForm->FXForms.size(), 1u);
  EXPECT_NE(dynamic_cast<TFXfReverbForm*>(EffectsForm->FXForms[0]), nullptr);
  EXPECT_EQ(EffectsForm->FXForms[0]->PresetNameLabel->Caption(), FactoryFXTable[16].Name);
}

// Touching the preset an effect already has means removing it. While a channel still uses the
// effect the panel asks first: No keeps it and a later touch asks again, Yes removes it.
TEST_F(EffectsRack, TouchingTheCurrentPresetAgainRemovesTheEffectAskingWhileAChannelUsesIt) {
  tChannel* fx = AddFX(20255);
  // Makes the first preset the effect's current one, which AddFX alone does not do. Without it the
  // touch would count as choosing another preset.
  fx->DataRec.Preset = PresetsList->Item(0);
  TFXPresetsForm* p = ToggleFXPresetsForm(screen.get(), 0, fx);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Title(), "          Presets:  fx 01");
  // Keeps the panel open after a touch, so that `p` can be used for the touches that follow.
  p->StayOpenButton->SetValue(1);
  tChannel* input = TheConsole->FindChannelID(cgInputs1 << 8 | 2);
  ASSERT_NE(input, nullptr);
  // A route holds the source channel's ID in its upper 16 bits and the socket in the lower ones.
  // The shift is done unsigned, since the ID's top bits would otherwise run into the sign.
  input->DataRec.InputRoute = int32_t(uint32_t(fx->ID()) << 16);
  Touch(p, PresetsList->Item(0)->GroupName, PresetsList->Item(0)->Name);
  ASSERT_NE(p->ClearingConfirmForm, nullptr);
  const auto& lines = p->ClearingConfirmForm->MessageLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "This effect is in use by");
  EXPECT_EQ(lines[1], ChannelShortName(cgInputs1) + " " + std::to_string(input->DataRec.nLogicalChannel) + " " +
                          input->Title());
  EXPECT_EQ(group->Count(), 1) << "nothing goes before the operator answers";
  p->ClearingConfirmForm->NoButton->SetValue(1);
  p->ClearingConfirmForm->ButtonChange(p->ClearingConfirmForm->NoButton);
  EXPECT_EQ(group->Count(), 1);
  Touch(p, PresetsList->Item(0)->GroupName, PresetsList->Item(0)->Name);
  ASSERT_NE(p->ClearingConfirmForm, nullptr);
  p->ClearingConfirmForm->YesButton->SetValue(1);
  p->ClearingConfirmForm->ButtonChange(p->ClearingConfirmForm->YesButton);
  EXPECT_EQ(group->Count(), 0);
  // The panel stays, now without a channel, and a further preset would make a new effect.
  EXPECT_EQ(p->FXChannel, nullptr);
  sys::ProcessMessages();
}

TEST_F(EffectsRack, TheLibraryKeysThatNeedAnEffectWaitForOne) {
  // The fixture registers the effects commands but not those of the preset library, so tests that
  // use the library's keys add them. TearDown empties the whole command list.
  RegisterPresetCommands();
  TFXPresetsForm* p = ToggleFXPresetsForm(screen.get(), 0, nullptr);
  ASSERT_NE(p, nullptr);
  // These three keys store the settings of an effect, so they stay disabled while the panel has
  // none. Editing and deleting work on the library alone and are open at once.
  for (tKXButton32* k : {p->NewButton, p->NewGroupButton, p->UpdateButton}) EXPECT_FALSE(k->Enabled()) << k->Name;
  for (tKXButton32* k : {p->EditButton, p->DeleteButton}) EXPECT_TRUE(k->Enabled()) << k->Name;
  // A recalled effect gives them something to keep.
  p->StayOpenButton->SetValue(1);
  Touch(p, "Hall Reverbs", FactoryFXTable[16].Name);
  ASSERT_NE(p->FXChannel, nullptr);
  for (tKXButton32* k : {p->NewButton, p->NewGroupButton, p->UpdateButton}) EXPECT_TRUE(k->Enabled()) << k->Name;
}

TEST_F(EffectsRack, NewKeepsTheEffectAsAPresetNamedAfterItAndNewGroupStartsAGroup) {
  RegisterPresetCommands();
  tChannel* fx = AddFX(20151);
  fx->DataRec.Title = "Big room";
  // The effect as a recall leaves it: its type in its controller.
  fx->FindModule(mtFX, 0)->FindController(0, fxc::Resource)->SetOutputValue(true, false, 20151);
  TFXPresetsForm* p = ToggleFXPresetsForm(screen.get(), 0, fx);
  ASSERT_NE(p, nullptr);
  const int32_t before = PresetsList->Count();
  // The group shown and the next free name are read before the key is touched, because making the
  // preset changes both the library and possibly the name that would come next.
  const std::string shown = p->CurrentGroupName, name = NextFXPresetName("Big room");
  EXPECT_EQ(name, "Big room 1");
  p->NewButton->SetValue(1);
  p->NewButton->OnChange(p->NewButton);
  ASSERT_EQ(PresetsList->Count(), before + 1);
  // A new preset is added at the end of the library, so the former count is its index.
  tPreset* made = PresetsList->Item(before);
  EXPECT_EQ(made->Name, name);
  EXPECT_EQ(made->GroupName, shown);
  EXPECT_EQ(made->FXResource, 20151);
  EXPECT_EQ(fx->Title(), "Big room") << "the channel keeps its name";
  // The action stays set after the preset is made: the panel now waits for the operator to type a
  // name in place of the proposed one.
  EXPECT_EQ(p->Action, presetcmd::kNew);
  EXPECT_EQ(p->MessageLabel->Caption(), "enter new_preset name");
  EXPECT_EQ(p->RowPreset(p->ActiveRow), made);

  p->NewGroupButton->SetValue(1);
  p->NewGroupButton->OnChange(p->NewGroupButton);
  ASSERT_EQ(PresetsList->Count(), before + 2);
  // A group exists through its presets, so a new group comes with a new preset in it, and the
  // panel switches to that group.
  EXPECT_EQ(PresetsList->Item(before + 1)->GroupName, p->CurrentGroupName);
  // Searching for the text at position 0 alone is a test for how the name begins; the number
  // behind it is left open.
  EXPECT_EQ(p->CurrentGroupName.rfind("group ", 0), 0u);
  EXPECT_EQ(p->Action, presetcmd::kNewGroup);
  EXPECT_EQ(p->MessageLabel->Caption(), "enter new_group name");
}

TEST_F(EffectsRack, AUserGroupIsRenamedOnItsKeyAndTheEightFactoryGroupsKeepTheirNames) {
  RegisterPresetCommands();
  tChannel* fx = AddFX(20151);
  fx->FindModule(mtFX, 0)->FindController(0, fxc::Resource)->SetOutputValue(true, false, 20151);
  TFXPresetsForm* p = ToggleFXPresetsForm(screen.get(), 0, fx);
  ASSERT_NE(p, nullptr);
  const std::vector<std::string> factory = {"Delays",       "Specials",     "Choruses",      "Pitch Shifters",
                                            "Hall Reverbs", "Room Reverbs", "Plate Reverbs", "Non-Lin Reverbs"};
  ASSERT_GE(p->GroupsList.size(), factory.size());
  EXPECT_EQ(std::vector<std::string>(p->GroupsList.begin(), p->GroupsList.begin() + 8), factory);
  // A group key touched as the operator does, below the grid's header.
  auto touchGroup = [p](int Row) {
    // The header's height comes first, then the rows scrolled into view, and 2 pixels more to land
    // inside the key. With the grid unscrolled at TopRow 1, row 9 lies eight row heights below the
    // header.
    const int y = p->GroupsGrid->RowHeights(0) + (Row - p->GroupsGrid->TopRow()) * p->GroupsGrid->DefaultRowHeight() + 2;
    p->GroupsGrid->MouseDown(ui::TMouseButton::mbLeft, {}, 4, y);
  };
  // Types into the grid's open editor and ends with the key given, 13 for Enter or 27 for Escape.
  // The assertion inside leaves only this lambda, so the callers check the editor mode themselves.
  auto type = [p](const std::string& Text, char Key) {
    ui::TEdit* editor = p->GroupsGrid->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    editor->SetText(Text);
    editor->KeyPress(Key);
  };
  // A new group is named on its key at once.
  p->NewGroupButton->SetValue(1);
  p->NewGroupButton->OnChange(p->NewGroupButton);
  tPreset* mine = PresetsList->Item(PresetsList->Count() - 1);
  ASSERT_TRUE(p->GroupsGrid->EditorMode());
  // Row 0 is the header and rows 1 to 8 are the factory groups, so the first user group stands in
  // row 9 and at index 8 of GroupsList.
  EXPECT_EQ(p->GroupsGrid->Row(), 9);
  type("Cathedrals", char(13));
  EXPECT_EQ(mine->GroupName, "Cathedrals");
  EXPECT_FALSE(p->GroupsGrid->EditorMode());
  EXPECT_EQ(p->Action, 0);
  EXPECT_EQ(p->GroupsList.at(8), "Cathedrals");
  // "edit name": a factory group's key only shows its presets.
  p->EditButton->SetValue(1);
  p->EditButton->OnChange(p->EditButton);
  // Even with "edit name" on, a factory group's key just changes the group shown. That no editor
  // opens is what protects these eight names.
  for (int row = 1; row <= 8; ++row) {
    touchGroup(row);
    EXPECT_EQ(p->CurrentGroupName, factory[size_t(row - 1)]);
    EXPECT_FALSE(p->GroupsGrid->EditorMode()) << factory[size_t(row - 1)];
  }
  // A user group's key opens its name; while it is edited the factory
  // groups cannot be chosen, and Escape keeps the name.
  touchGroup(9);
  ASSERT_TRUE(p->GroupsGrid->EditorMode());
  // A touch on another group while a name is open must not carry the editor off to that group, or
  // the text would be given to the wrong one.
  touchGroup(2);
  EXPECT_EQ(p->CurrentGroupName, "Cathedrals");
  EXPECT_TRUE(p->GroupsGrid->EditorMode());
  bool can = true;
  // The grid asks this handler whether a cell may be selected and reads the answer from `can`. It
  // is set to true before, so that false can only come from the handler.
  p->GroupsGrid->OnSelectCell(p->GroupsGrid, 0, 3, can);
  EXPECT_FALSE(can);
  type("Crypts", char(27));
  EXPECT_EQ(mine->GroupName, "Cathedrals");
  // Escape ends the whole editing action and not just the editor, so "edit name" has to be touched
  // again before the next rename.
  EXPECT_EQ(p->Action, 0);
  // Again, and Enter renames the group.
  p->EditButton->SetValue(1);
  p->EditButton->OnChange(p->EditButton);
  touchGroup(9);
  type("Crypts", char(13));
  EXPECT_EQ(mine->GroupName, "Crypts");
  EXPECT_EQ(p->CurrentGroupName, "Crypts");
  EXPECT_EQ(std::vector<std::string>(p->GroupsList.begin(), p->GroupsList.begin() + 8), factory);
}

TEST_F(EffectsRack, UpdateAsksFirstRenameAndNotesEditAndDeleteTakesOnlyFreePresets) {
  RegisterPresetCommands();
  tChannel* fx = AddFX(20151);
  TFXPresetsForm* p = ToggleFXPresetsForm(screen.get(), 0, fx);
  ASSERT_NE(p, nullptr);
  p->NewButton->SetValue(1);
  p->NewButton->OnChange(p->NewButton);
  tPreset* mine = PresetsList->Item(PresetsList->Count() - 1);
  // Rows depend on the group shown and on its order, so a preset's row is asked for by the preset
  // itself.
  const int row = p->RowOf(mine);
  ASSERT_GT(row, 0);
  // Update: a locked or factory preset is not offered; a free one asks.
  p->UpdateButton->SetValue(1);
  p->UpdateButton->OnChange(p->UpdateButton);
  EXPECT_EQ(p->MessageLabel->Caption(), "touch preset_to update");
  p->SelectRow(0, 1);
  EXPECT_EQ(p->RowPreset(1)->LockFlag, presetlock::Factory);
  p->SelectRow(0, row);
  tConfirmForm* box = nullptr;
  // The question belongs to the panel as a component and is found by its type. If the factory
  // preset touched before had asked as well, the first box found would name that preset and the
  // check of the text would fail.
  for (int i = 0; i < p->ComponentCount() && !box; ++i) box = dynamic_cast<tConfirmForm*>(p->Components(i));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->MessageLines()[0], "Replace contents of " + mine->Name);
  box->YesButton->SetValue(1);
  box->ButtonChange(box->YesButton);
  EXPECT_EQ(p->Action, 0);
  sys::ProcessMessages();
  // Edit: the name and the notes go by their commands; the lock cell
  // locks a free preset and leaves a factory one.
  p->EditButton->SetValue(1);
  p->EditButton->OnChange(p->EditButton);
  EXPECT_EQ(p->MessageLabel->Caption(), "touch group_or preset to edit");
  p->Grid->Cells(0, row) = "Chapel";
  p->EditorExit(0, row);
  EXPECT_EQ(mine->Name, "Chapel");
  // The row is looked up again after the rename, as the grid may have been refilled. Column 0 is
  // the name, column 1 the notes and column 2 the lock.
  p->Grid->Cells(1, p->RowOf(mine)) = "stone";
  p->EditorExit(1, p->RowOf(mine));
  EXPECT_EQ(mine->Notes, "stone");
  p->SelectRow(2, 1);
  EXPECT_EQ(p->RowPreset(1)->LockFlag, presetlock::Factory);
  p->SelectRow(2, p->RowOf(mine));
  EXPECT_EQ(mine->LockFlag, presetlock::Locked);
  // Touched twice, the lock is off again. The deletion further down depends on this, because a
  // locked preset could not be picked.
  p->SelectRow(2, p->RowOf(mine));
  EXPECT_EQ(mine->LockFlag, presetlock::Free);
  p->EditButton->SetValue(0);
  p->EditButton->OnChange(p->EditButton);
  EXPECT_EQ(p->Action, 0) << "edit again ends editing";
  // Delete: the factory preset cannot be picked; the free one goes.
  const int32_t count = PresetsList->Count();
  p->DeleteButton->SetValue(1);
  p->DeleteButton->OnChange(p->DeleteButton);
  EXPECT_EQ(p->MessageLabel->Caption(), "__select presets_to delete");
  p->SelectRow(0, 1);
  p->SelectRow(0, p->RowOf(mine));
  ASSERT_NE(p->SelectList, nullptr);
  // Both rows were touched, but the factory preset is turned away when it is touched and not later
  // at the confirmation.
  EXPECT_EQ(p->SelectList->Count(), 1) << "only the free preset";
  p->SelectConfirmButton->SetValue(1);
  p->SelectConfirmButton->OnChange(p->SelectConfirmButton);
  EXPECT_EQ(p->Action, 0);
  EXPECT_EQ(PresetsList->Count(), count - 1);
  // The preset has been deleted, so `mine` serves here just as an address to search for and must
  // not be read through any more.
  EXPECT_EQ(PresetsList->IndexOf(mine), -1);
}

TEST_F(EffectsRack, TheLibraryKeysPassTheLibrarysOperatorLock) {
  RegisterPresetCommands();
  tChannel* fx = AddFX(20151);
  TFXPresetsForm* p = ToggleFXPresetsForm(screen.get(), 0, fx);
  ASSERT_NE(p, nullptr);
  // Live, with the library (class 6) restricted: the key springs back and
  // nothing is stored; the effects' class alone does not stop it.
  OperatorLockHooks.SecurityState = [] { return int(lsLive); };
  // Each operator class is one bit of the mask: class 6 is 1 << 6 = 64 and class 7, the effects,
  // is 128. The second part shows that the keys ask for the library's bit and not for that of the
  // effects.
  OperatorLockHooks.LiveRestrictions = [] { return uint32_t(1u << 6); };
  const int32_t count = PresetsList->Count();
  p->NewButton->SetValue(1);
  p->NewButton->OnChange(p->NewButton);
  EXPECT_EQ(PresetsList->Count(), count);
  EXPECT_EQ(p->NewButton->Value(), 0);
  OperatorLockHooks.LiveRestrictions = [] { return uint32_t(1u << 7); };
  p->NewButton->SetValue(1);
  p->NewButton->OnChange(p->NewButton);
  // The fixture's TearDown does not clear these two hooks, so the test does it itself before its
  // last checks. Left in place, they would keep the keys locked for later tests.
  OperatorLockHooks.SecurityState = nullptr;
  OperatorLockHooks.LiveRestrictions = nullptr;
  EXPECT_EQ(PresetsList->Count(), count + 1);
  sys::ProcessMessages();
}

TEST_F(EffectsRack, AnotherPresetReplacesTheEffectInPlaceAndAnUnusedOneGoesAtOnce) {
  tChannel* fx = AddFX(20255);
  fx->DataRec.Preset = PresetsList->Item(0);
  TFXPresetsForm* p = ToggleFXPresetsForm(screen.get(), 0, fx);
  p->StayOpenButton->SetValue(1);
  Touch(p, "Hall Reverbs", FactoryFXTable[16].Name);
  ASSERT_EQ(group->Count(), 1);
  // The new effect gets the old one's place and ID, so whatever is routed to the effect goes on
  // reaching it after the change of preset.
  EXPECT_EQ(group->Channel(0)->ID(), cgFX << 8);
  EXPECT_EQ(group->Channel(0)->DataRec.Preset, PresetsList->Item(16));
  EXPECT_EQ(p->FXChannel, group->Channel(0));
  // The same preset again removes the effect, and as no channel uses it there is no question to
  // answer.
  Touch(p, "Hall Reverbs", FactoryFXTable[16].Name);
  EXPECT_EQ(p->ClearingConfirmForm, nullptr);
  EXPECT_EQ(group->Count(), 0);
}

TEST_F(EffectsRack, AnInputsFXPresetsKeyMakesARoutedStereoReverbAndTouchedAgainRemovesIt) {
  tChannel* input = TheConsole->FindChannelID(cgInputs1 << 8);
  ASSERT_NE(input, nullptr);
  ASSERT_EQ(input->StereoMode(), smMono);
  // The last argument is the screen the strip belongs to, so its presets panel appears in slot 1
  // while the rack's own panel uses slot 0. Both stand on the same form in this test.
  auto* strip = new TChannelForm(screen.get(), nullptr, 1);
  strip->SetParent(screen.get());
  strip->SetBounds(900, 0, 100, 700);
  strip->SetChannel(input);
  auto* key = new tKXButton32(strip);
  ASSERT_TRUE(StripPanelFactories.ToggleFXPresetsForm);
  StripPanelFactories.ToggleFXPresetsForm(*strip, mtOutputRouting, 0, key);
  TFXPresetsForm* p = FXPresetsForms[1];
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(key->Value(), 1);
  EXPECT_EQ(p->Title(), "          Presets:  " + ChannelShortName(cgInputs1) + " 01 - " + input->Title() + " output");
  // The strip's right edge is at 1000, too near the screen's edge for a panel to its right. The
  // panel is moved left until its own right edge is at 1000.
  EXPECT_EQ(p->Left(), 900 + 100 - p->Width()) << "kept inside the screen beside the strip";
  EXPECT_EQ(p->FXChannel, nullptr);
  p->StayOpenButton->SetValue(1);
  // Reads the route afresh at each call, so the same expression shows the send after the effect is
  // made and again after it is removed.
  const auto route = [&] { return input->FindSendRoute(tControlID(0, mtOutputRouting, 0, 0, 0), cgFX); };
  Touch(p, "Hall Reverbs", FactoryFXTable[16].Name);
  DrainChanged();
  ASSERT_EQ(group->Count(), 1);
  tChannel* fx = group->Channel(0);
  // The input is mono and other effects could follow it, but a reverb is made in stereo all the
  // same.
  EXPECT_EQ(fx->StereoMode(), smStereo) << "reverbs are never mono";
  EXPECT_EQ(p->FXChannel, fx);
  EXPECT_EQ(route(), int32_t(uint32_t(fx->ID()) << 16));
  tController* format = input->FindModule(mtOutputRouting, 0)->FindController(0, 232);
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->OutputValue, 0.0f);
  // The same preset again: nobody takes the effect's signal, so it goes
  // at once, and the send with it.
  Touch(p, "Hall Reverbs", FactoryFXTable[16].Name);
  DrainChanged();
  EXPECT_EQ(p->ClearingConfirmForm, nullptr);
  EXPECT_EQ(group->Count(), 0);
  EXPECT_EQ(route(), 0);
  StripPanelFactories.ToggleFXPresetsForm(*strip, mtOutputRouting, 0, key);
  EXPECT_EQ(FXPresetsForms[1], nullptr);
  EXPECT_EQ(key->Value(), 0);
  sys::ProcessMessages();
  delete strip;
}

// An input's insert A feeds the reverb its presets make and takes its
// return. From the input's own strip removing it asks only whether; from
// the rack the question names the input, and Yes frees the send and the
// return with the effect.
TEST_F(EffectsRack, AnInsertsReverbAsksBeforeItGoesNamingTheInputFromTheRack) {
  tChannel* input = TheConsole->FindChannelID(cgInputs1 << 8);
  ASSERT_NE(input, nullptr);
  tModule* insert = input->FindModule(mtInsert, 0);
  ASSERT_NE(insert, nullptr);
  tController* send = insert->FindController(0, 254);
  tController* ret = insert->FindController(0, 0);
  ASSERT_NE(send, nullptr);
  ASSERT_NE(ret, nullptr);
  auto* strip = new TChannelForm(screen.get(), nullptr, 1);
  strip->SetParent(screen.get());
  strip->SetBounds(85, 0, 85, 700);
  strip->SetChannel(input);
  StripPanelFactories.ToggleFXPresetsForm(*strip, mtInsert, 0, nullptr);
  TFXPresetsForm* p = FXPresetsForms[1];
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Top(), 767 - p->Height()) << "insert A's presets stand at the screen's foot";
  p->StayOpenButton->SetValue(1);
  Touch(p, "Hall Reverbs", FactoryFXTable[16].Name);
  DrainChanged();
  ASSERT_EQ(group->Count(), 1);
  tChannel* fx = group->Channel(0);
  // The effect's ID sits in the upper half of the word, for the send and the return alike. These
  // controllers keep the route as the bits of a float, so the comparison has to be made on bits
  // and not on float values.
  const uint32_t toFX = uint32_t(fx->ID()) << 16;
  EXPECT_EQ(FloatBits(send->OutputValue), toFX);
  EXPECT_EQ(FloatBits(ret->OutputValue), toFX);

  // Its own strip's presets: the plain question; No keeps everything.
  Touch(p, "Hall Reverbs", FactoryFXTable[16].Name);
  ASSERT_NE(p->ClearingConfirmForm, nullptr);
  EXPECT_EQ(p->ClearingConfirmForm->MessageLines(),
            std::vector<std::string>{"Are you sure you want to remove this effect?"});
  p->ClearingConfirmForm->ButtonChange(p->ClearingConfirmForm->NoButton);
  EXPECT_EQ(group->Count(), 1);
  // The same call that opened the panel closes it. That makes room for the second half, where the
  // panel belongs to the effect in the rack and not to the input.
  StripPanelFactories.ToggleFXPresetsForm(*strip, mtInsert, 0, nullptr);
  sys::ProcessMessages();
  ASSERT_EQ(FXPresetsForms[1], nullptr);

  // The rack's presets of the effect: the input by name; Yes unroutes it.
  TFXPresetsForm* rack = ToggleFXPresetsForm(screen.get(), 0, fx);
  ASSERT_NE(rack, nullptr);
  rack->StayOpenButton->SetValue(1);
  Touch(rack, "Hall Reverbs", FactoryFXTable[16].Name);
  ASSERT_NE(rack->ClearingConfirmForm, nullptr);
  // From the rack the operator cannot see which channel will lose its effect, so the question
  // names it. On the input's own strip that is plain, and the question there is shorter.
  const std::vector<std::string> question{"This effect is in use by",
                                          ChannelShortName(cgInputs1) + " 1 " + input->Title(),
                                          "Unroute it and proceed?"};
  EXPECT_EQ(rack->ClearingConfirmForm->MessageLines(), question);
  EXPECT_EQ(group->Count(), 1) << "nothing goes before the operator answers";
  rack->ClearingConfirmForm->ButtonChange(rack->ClearingConfirmForm->YesButton);
  DrainChanged();
  EXPECT_EQ(group->Count(), 0);
  // Both controllers have to return to zero; a send or return left behind would point at an effect
  // that is gone.
  EXPECT_EQ(FloatBits(send->OutputValue), 0u);
  EXPECT_EQ(FloatBits(ret->OutputValue), 0u);
  sys::ProcessMessages();
  delete strip;
}

TEST_F(EffectsRack, TheEffectAnInputsPresetMakesOpensItsPanelBesideTheStrip) {
  tChannel* input = TheConsole->FindChannelID(cgInputs1 << 8);
  ASSERT_NE(input, nullptr);
  auto* strip = new TChannelForm(screen.get(), nullptr, 1);
  strip->SetParent(screen.get());
  strip->SetBounds(900, 0, 100, 700);
  strip->nStrip = 9;
  strip->SetChannel(input);
  auto* key = new tKXButton32(strip);
  StripPanelFactories.ToggleFXPresetsForm(*strip, mtOutputRouting, 0, key);
  TFXPresetsForm* p = FXPresetsForms[1];
  ASSERT_NE(p, nullptr);
  p->StayOpenButton->SetValue(1);
  Touch(p, "Hall Reverbs", FactoryFXTable[16].Name);
  DrainChanged();
  ASSERT_EQ(group->Count(), 1);
  ASSERT_EQ(strip->FXForms.size(), 1u);
  auto* reverb = dynamic_cast<TFXfReverbForm*>(strip->FXForms[0]);
  ASSERT_NE(reverb, nullptr);
  EXPECT_EQ(reverb->Channel, group->Channel(0));
  // The panel knows the strip it was opened from, which is how it can tell the strip when it
  // closes and take its place beside it.
  EXPECT_EQ(reverb->OwnerChannelForm, strip);
  EXPECT_EQ(reverb->Screen, 1);
  EXPECT_TRUE(reverb->CloseButton->Visible()) << "beside a strip the panel closes by itself";
  EXPECT_TRUE(reverb->Visible());
  // Kept on the screen: the strip's right edge less the panel; below the
  // output section, two panels up from the screen's foot.
  EXPECT_EQ(reverb->Left(), 900 + 100 - reverb->Width());
  // The panel's strip number follows from where it really stands, after it was moved to stay on
  // the screen. With this strip's width of 100, a left edge at 300 would give (300 + 42) / 100 + 2
  // = 5.
  EXPECT_EQ(reverb->nStrip, (reverb->Left() + 42) / 100 + 2);
  const int type = cgInputs1;
  // Two panel heights and 6 pixels up from the foot. Channel types 0 and above 4 stand 29 pixels
  // higher.
  EXPECT_EQ(reverb->Top(), 768 - 2 * reverb->Height() - 6 - (type == 0 || type > 4 ? 29 : 0));
  // Asked to open again it stays; the display key again closes it.
  const uint32_t id = uint32_t(mtOutputRouting) << 8 | uint32_t(type) << 24;
  const int32_t route = int32_t(uint32_t(group->Channel(0)->ID()) << 16);
  // The last argument chooses the action as the checks show: 1 opens and leaves an open panel
  // alone, 3 toggles. Without that difference a repeated open would close the panel.
  strip->DisplayEffect(id, route, 1);
  EXPECT_EQ(strip->FXForms.size(), 1u);
  strip->DisplayEffect(id, route, 3);
  EXPECT_TRUE(strip->FXForms.empty());
  sys::ProcessMessages();
  strip->DisplayEffect(id, route, 3);
  ASSERT_EQ(strip->FXForms.size(), 1u);
  // Removing the effect takes its panel away.
  Touch(p, "Hall Reverbs", FactoryFXTable[16].Name);
  DrainChanged();
  EXPECT_EQ(group->Count(), 0);
  EXPECT_TRUE(strip->FXForms.empty());
  StripPanelFactories.ToggleFXPresetsForm(*strip, mtOutputRouting, 0, key);
  sys::ProcessMessages();
  // A panel still open goes with its strip.
  delete strip;
}

TEST_F(EffectsRack, ATouchedSendOpensItsProcessorBesideTheStripOnABayAndTheRackElsewhere) {
  tChannel* input = TheConsole->FindChannelID(cgInputs1 << 8);
  ASSERT_NE(input, nullptr);
  tChannel* fx = AddFX(20255, smMono);
  const int32_t toFX = int32_t(uint32_t(fx->ID()) << 16);
  std::vector<std::tuple<uint16_t, int32_t, int32_t>> ran;
  for (uint16_t g : {uint16_t(445), uint16_t(2500)})
    CommandList->CreateItem(g, 1, "Display", 0,
                            [&ran, g](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool) {
                              ran.emplace_back(g, Index, v.Int);
                            },
                            0, 48);
  tController* insertA = nullptr;
  // Looks for the insert's route by its controller ID in the library entry and not by a fixed
  // position. Controllers without a library entry are passed over.
  if (tModule* m = input->FindModule(mtInsert, 0))
    for (int32_t i = 0; i < m->Count() && !insertA; ++i)
      if (m->Controller(i)->Lib && m->Controller(i)->Lib->ControllerID == ci::Route) insertA = m->Controller(i);
  ASSERT_NE(insertA, nullptr);
  std::vector<std::string> told;
  ModelConsoleHooks.ShowInformation = [&told](const std::string& Text, int, std::function<void()>) { told.push_back(Text); };
  auto makeStrip = [&](int Screen) {
    auto* f = new TChannelForm(screen.get(), nullptr, Screen);
    f->SetParent(screen.get());
    f->SetBounds(85, 0, 85, 768);
    f->nStrip = 2;
    f->SetChannel(input);
    // The strip takes its output area from where the name label stands. With the label at y 600,
    // the touches at 605 go to the output and those at 100 to the insert.
    f->ChannelLabel = new tKXLabel32(f);
    f->ChannelLabel->SetParent(f);
    f->ChannelLabel->SetBounds(0, 600, 85, 20);
    return f;
  };
  // On a bay, insert A's effect opens beside the strip below its inserts;
  // the same touch again closes it.
  TChannelForm* bay = makeStrip(1);
  insertA->SetOutputValue(true, false, BitsFloat(toFX));
  bay->OutputTouched(10, 100, 1);
  ASSERT_EQ(bay->FXForms.size(), 1u);
  EXPECT_EQ(bay->FXForms[0]->Channel, fx);
  EXPECT_EQ(bay->FXForms[0]->Top(), 156) << "a strip without insert frames";
  bay->OutputTouched(10, 100, 1);
  EXPECT_TRUE(bay->FXForms.empty());
  sys::ProcessMessages();
  // The output: the half above the name opens the effect, two processors
  // fed at once are refused with the Part's words.
  insertA->SetOutputValue(true, false, 0);
  input->DataRec.OutputSockets->Clear();
  input->DataRec.OutputSockets->AddInteger(toFX);
  bay->OutputTouched(10, 605, 0);
  ASSERT_EQ(bay->FXForms.size(), 1u);
  const int outputTop = 768 - 2 * TFXChannelForm::kHeight - 6;
  EXPECT_EQ(bay->FXForms[0]->Top(), outputTop);
  // Closes the panel the way a freed channel would, so that the next touch opens one and does not
  // toggle this one away.
  bay->FXForms[0]->ChannelFreed();
  sys::ProcessMessages();
  // With a second processor on the output there is no single effect to show, so the strip opens
  // nothing and tells the operator instead.
  input->DataRec.OutputSockets->AddInteger(0x0E010000);
  bay->OutputTouched(10, 605, 0);
  EXPECT_TRUE(bay->FXForms.empty());
  EXPECT_EQ(told, std::vector<std::string>{"Multiple outputs to FX\r\nPlease edit FX Presets from FX rack on Master screen"});
  input->DataRec.OutputSockets->Clear();
  // Off the bays (the master screen) the rack opens for the channel.
  TChannelForm* master = makeStrip(0);
  insertA->SetOutputValue(true, false, BitsFloat(toFX));
  master->OutputTouched(10, 100, 1);
  ASSERT_NE(EffectsForm, nullptr);
  // The rack notes the input that opened it, so that input's let-go can close it again.
  EXPECT_EQ(EffectsForm->SoloedChannelOpened, input->ID());
  EXPECT_TRUE(master->FXForms.empty());
  // A graphic EQ and a FennikRack open by their own commands: the channel
  // and the socket's index + 1.
  const struct {
    uint32_t Route;
    uint16_t Command;
    int32_t Value;
  } processors[] = {{uint32_t(cgGraphicEQs) << 24 | 5u << 16, 2500, 6}, {uint32_t(cgFennikRack) << 24 | 2u << 16, 445, 3}};
  for (const auto& k : processors) {
    ran.clear();
    insertA->SetOutputValue(true, false, BitsFloat(int32_t(k.Route)));
    bay->OutputTouched(10, 100, 1);
    EXPECT_EQ(ran, (std::vector<std::tuple<uint16_t, int32_t, int32_t>>{{k.Command, int32_t(input->ID()), k.Value}}));
  }
  insertA->SetOutputValue(true, false, 0);
  // The output sent to the plug-in server's rack shows the plug-in on the
  // server ("Switch to Waves" with the socket), only while the link is on.
  constexpr int kRack = 2;
  // The rack table and the ini settings are globals that the fixture does not restore, so both are
  // copied here and put back at the end of the test.
  const tRackRec savedRack = RackTable[kRack];
  const bool savedWaves = IniSettings.WavesEnabled;
  RackTable[kRack].RackType = kWavesRackType;
  CommandList->CreateItem(3500, 0, "Switch", 0,
                          [&ran](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool) {
                            ran.emplace_back(3500, Index, v.Int);
                          },
                          0, 1);
  const uint32_t toPlugin = uint32_t(RackOutputSocketGroup(kRack)) << 24 | 4u << 16;
  input->DataRec.OutputSockets->AddInteger(int32_t(toPlugin));
  // The same touch is made with the link on and off. With it off, no command may go out and no
  // effect panel may open in its place.
  for (const bool on : {true, false}) {
    ran.clear();
    IniSettings.WavesEnabled = on;
    bay->OutputTouched(10, 605, 0);
    const std::vector<RackSent> shown{{3500, int32_t(toPlugin >> 16), 3}};
    EXPECT_EQ(ran, on ? shown : std::vector<RackSent>()) << on;
    EXPECT_TRUE(bay->FXForms.empty());
  }
  input->DataRec.OutputSockets->Clear();
  RackTable[kRack] = savedRack;
  IniSettings.WavesEnabled = savedWaves;
  delete bay;
  delete master;
}

// A strip panel that tells which surface rows it took back.
class RowStrip : public TChannelForm {
public:
  using TChannelForm::TChannelForm;
  // Overrides the strip's own assigning and just notes the row. The test can thus see that the
  // closing panel asks its owner to take the row back, without a surface to assign.
  void AssignRow(int nRow) override { rows.push_back(nRow); }
  std::vector<int> rows;
};

TEST_F(EffectsRack, APanelBesideAStripOnABayGivesTheSurfaceRowItsColumnsAndGivesItBack) {
  tChannel* input = TheConsole->FindChannelID(cgInputs1 << 8);
  ASSERT_NE(input, nullptr);
  // The hooks set below refer to local variables of this test, so the former set is kept and has
  // to be back before the test returns.
  const tChannelFormHooks savedHooks = ChannelFormHooks;
  // The surface row 1 of bay 1: what each strip column carries.
  std::map<int, std::string> row;
  std::vector<int> blanked, redrawn;
  // Turns a control into a short text. For a rotary it is the parameter from the header's low
  // byte, with the band from bits 16 to 23 behind a slash when it is not 0: parameter 6 in band 16
  // reads "6/16". Other controls give their name, and none at all gives "".
  auto name = [](tIndicator32* c) -> std::string {
    if (!c) return "";
    if (auto* r = dynamic_cast<tRotary32*>(c)) {
      const uint32_t h = r->MessageHeader();
      return std::to_string(h & 0xFF) + ((h >> 16) & 0xFF ? "/" + std::to_string((h >> 16) & 0xFF) : "");
    }
    return c->Name;
  };
  // Notes what each strip column is given, the rotary and then its switch after a plus. An
  // assignment for another screen or row is a failure in itself, since the panel may touch nothing
  // but row 1 of its own bay.
  ChannelFormHooks.AssignRowControls = [&](int Screen, int Row, int Strip, tIndicator32* Rotary, tIndicator32* Switch) {
    if (Screen != 1 || Row != 1) return ADD_FAILURE() << "screen " << Screen << " row " << Row;
    std::string both = name(Rotary);
    if (Switch) both += "+" + name(Switch);
    row[Strip] = both;
  };
  ChannelFormHooks.AssignSurfaceLCD = [&](int Screen, int Key, int, tIndicator32* Element) {
    if (Screen == 1 && !Element) blanked.push_back(Key);
  };
  ChannelFormHooks.DisplayRowLCDs = [&](int Screen) { redrawn.push_back(Screen); };
  auto* strip = new RowStrip(screen.get(), nullptr, 1);
  strip->SetParent(screen.get());
  strip->SetBounds(85, 0, 85, 700);
  strip->nStrip = 2;
  strip->SetChannel(input);
  std::vector<TChannelForm*> bay(12, nullptr);
  // The list counts from 0 and strips from 1, so strip 2 stands at index 1. The other places stay
  // null, and giving the row back has to cope with them.
  bay[1] = strip;
  ChannelFormHooks.SurfaceStripForms = [&](int) { return bay; };
  // Columns 0 to 6 from the strip right of the owner; "" a freed column,
  // "-" one the panel leaves alone.
  const struct {
    int Type;
    uint8_t Mode;
    std::vector<std::string> Columns;
  } cases[] = {
      {20255, smMono, {"2+FXDelayTempoButton", "3", "6", "", "1", "", ""}},
      {20254, smStereo, {"2+FXDelayTempoButton", "3+FXCrossFBButton", "6", "6/16", "12+FXModWaveButton", "13", "1"}},
      {20254, smMono, {"2+FXDelayTempoButton", "3", "6", "6/16", "12+FXModWaveButton", "13", "1"}},
      {20253, smStereo, {"2+FXDelayTempoButton", "90", "91", "6", "9", "92", "1"}},
      {20247, smStereo, {"", "17", "3", "12", "-", "-", "-"}},
      {20236, smStereo, {"", "2", "2/1", "1", "-", "-", "-"}},
      {20229, smStereo,
       {"2+EnLoListenButton", "99", "12+EnMidListenButton", "17", "13", "11+EnHiListenButton", "6"}},
      {20151, smStereo, {"46", "15", "20/1", "20", "55", "18", "1"}},
      {20171, smStereo, {"", "15", "20/1", "20", "27", "", "1"}},
      {20172, smStereo, {"", "15", "20/1", "20", "16", "", "1"}},
      {20174, smStereo, {"", "15", "20/1", "20", "38", "18", "1"}},
      {20175, smStereo, {"", "15", "12", "1", "-", "-", "-"}},
      {20173, smStereo, {"46", "15", "27", "1", "-", "-", "-"}},
  };
  const uint32_t id = uint32_t(mtOutputRouting) << 8 | uint32_t(cgInputs1) << 24;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    row.clear();
    blanked.clear();
    redrawn.clear();
    strip->rows.clear();
    tChannel* fx = AddFX(c.Type, c.Mode);
    const int32_t route = int32_t(uint32_t(fx->ID()) << 16);
    strip->DisplayEffect(id, route, 3);
    ASSERT_EQ(strip->FXForms.size(), 1u);
    auto* panel = dynamic_cast<TFXChannelForm*>(strip->FXForms[0]);
    ASSERT_NE(panel, nullptr);
    // The panel begins in the column right of its owner, strip 2, so column k of a case is strip 3
    // + k.
    EXPECT_EQ(panel->nStrip, 3);
    for (int k = 0; k < 7; ++k) {
      const auto at = row.find(3 + k);
      // A missing entry and an empty one mean different things: "-" is a column the panel did not
      // assign, "" one it took and left without a control. A four-column panel has to leave the
      // last three alone.
      EXPECT_EQ(at == row.end() ? "-" : at->second, c.Columns[size_t(k)]) << "column " << k;
    }
    EXPECT_EQ(row.count(2), 0u) << "the owner's own column stays";
    EXPECT_EQ(std::count(blanked.begin(), blanked.end(), 19), 3) << "the row's LCD key goes blank";
    // A knob turned on the surface writes its controller.
    tRotary32* knob = panel->KnobOf(15) ? panel->KnobOf(15) : panel->KnobOf(3);
    // Parameter 15 is tried first and then 3. A type that has neither knob skips this part.
    if (knob) {
      tController* ctl = panel->GetMessageHeaderController(knob->MessageHeader());
      ASSERT_NE(ctl, nullptr);
      const float before = ctl->NextValue;
      knob->SetValue(knob->Value() + 20);
      knob->Change();
      DrainChanged();
      EXPECT_NE(ctl->NextValue, before);
    }
    // Closed: every column of the row goes back to the strip shown there.
    row.clear();
    panel->CloseButtonChange();
    EXPECT_TRUE(strip->FXForms.empty());
    // Closing clears the row on all twelve strips and then lets the owner assign it again, so no
    // column keeps a knob of the closed panel.
    EXPECT_EQ(row.size(), 12u);
    for (const auto& [s, carried] : row) EXPECT_EQ(carried, "") << "strip " << s;
    EXPECT_EQ(strip->rows, std::vector<int>{1});
    // The displays are drawn again once over opening and closing together; `redrawn` was emptied
    // before the panel opened.
    EXPECT_EQ(redrawn, std::vector<int>{1});
    sys::ProcessMessages();
    // Tells the rack that the effects are about to change before the channel goes. The effect is
    // removed at the end of each case, so the next one gets index 0 again.
    EffectsChanging();
    group->Remove(fx);
    delete fx;
  }
  // Joining the global tap puts its key on column 3's switch; leaving it
  // frees the switch.
  tChannel* fx = AddFX(20254, smStereo);
  strip->DisplayEffect(id, int32_t(uint32_t(fx->ID()) << 16), 3);
  auto* delay = dynamic_cast<TFXDelayForm*>(strip->FXForms.at(0));
  ASSERT_NE(delay, nullptr);
  for (const auto& [ratio, carried] : {std::pair{3, "6/16+GlobalTapButton"}, std::pair{0, "6/16"}}) {
    row.clear();
    delay->JoinGlobalTapButton->SetValue(ratio);
    delay->JoinGlobalTapButton->OnChange(delay->JoinGlobalTapButton);
    DrainChanged();
    // Strip 6 is column 3 of the panel. Ratio 3 adds the global tap key to its switch, and ratio
    // 0, which leaves the global tap, takes the key off and keeps the rotary.
    EXPECT_EQ(row[6], carried) << ratio;
    tController* join = delay->GetMessageHeaderController(delay->JoinGlobalTapButton->MessageHeader());
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->NextValue, float(ratio));
  }
  // With touch-turn the panel leaves the surface alone.
  delay->CloseButtonChange();
  sys::ProcessMessages();
  row.clear();
  // A strip turned by the touch-turn rotary has no row of knobs to lend, so opening a panel beside
  // it must make no assignment at all.
  strip->UsesTouchTurn = true;
  strip->DisplayEffect(id, int32_t(uint32_t(fx->ID()) << 16), 3);
  EXPECT_TRUE(row.empty());
  strip->FXForms.at(0)->ChannelFreed();
  sys::ProcessMessages();
  ChannelFormHooks = savedHooks;
  delete strip;
}

TEST_F(EffectsRack, WithViewReverbGraphOnAReverbBesideAStripOpensItsGraphAboveItself) {
  tChannel* input = TheConsole->FindChannelID(cgInputs1 << 8);
  ASSERT_NE(input, nullptr);
  auto* strip = new TChannelForm(screen.get(), nullptr, 1);
  strip->SetParent(screen.get());
  strip->SetBounds(100, 0, 100, 700);
  strip->SetChannel(input);
  auto* key = new tKXButton32(strip);
  // The setting is on before the effect is made, so the graph has to come with the panel without a
  // touch on its key.
  Run(fxcmd::kViewReverbGraph, 0, 1);
  StripPanelFactories.ToggleFXPresetsForm(*strip, mtOutputRouting, 0, key);
  TFXPresetsForm* p = FXPresetsForms[1];
  ASSERT_NE(p, nullptr);
  p->StayOpenButton->SetValue(1);
  Touch(p, "Hall Reverbs", FactoryFXTable[16].Name);
  DrainChanged();
  ASSERT_EQ(strip->FXForms.size(), 1u);
  auto* reverb = dynamic_cast<TFXfReverbForm*>(strip->FXForms[0]);
  ASSERT_NE(reverb, nullptr);
  TReverbGraphicsForm* graph = reverb->GraphicsForm;
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(ReverbGraphicsForms[1], graph);
  // Unlike the panel near the screen's top, this one stands low enough for the graph to fit above
  // it.
  EXPECT_EQ(graph->Top(), reverb->Top() - TReverbGraphicsForm::kHeight);
  EXPECT_EQ(graph->Left(), reverb->Left());
  EXPECT_EQ(reverb->ViewGraphButton->Value(), 1);
  EXPECT_EQ(graph->DecayKnob, reverb->KnobOf(18));
  // Its graph key off: the graph goes and the choice passes to the peers.
  sent.clear();
  reverb->ViewGraphButton->SetValue(0);
  reverb->ViewGraphButton->OnChange(reverb->ViewGraphButton);
  // The panel lets go of its graph at once, while the screen's slot is checked only after the
  // waiting messages have been handled.
  EXPECT_EQ(reverb->GraphicsForm, nullptr);
  EXPECT_FALSE(ViewReverbGraph);
  // Beside a strip the graph key changes the common view setting, which is passed on once. In the
  // rack the choice is kept for the single channel instead.
  EXPECT_EQ(sent, (std::vector<RackSent>{{fxcmd::kViewReverbGraph, 0, 0}}));
  sys::ProcessMessages();
  EXPECT_EQ(ReverbGraphicsForms[1], nullptr);
  StripPanelFactories.ToggleFXPresetsForm(*strip, mtOutputRouting, 0, key);
  sys::ProcessMessages();
  delete strip;
}

TEST_F(EffectsRack, AnOpenFXPresetsPanelFollowsTheStripThatBecomesAssignedOrCloses) {
  tChannel* first = TheConsole->FindChannelID(cgInputs1 << 8);
  tChannel* second = TheConsole->FindChannelID((cgInputs1 << 8) + 1);
  ASSERT_TRUE(first && second) << "two inputs";
  std::vector<std::string> told;
  ModelConsoleHooks.ShowInformation = [&told](const std::string& Text, int Screen, std::function<void()>) {
    told.push_back(std::to_string(Screen) + " " + Text);
  };
  auto strip = [this](tChannel* Channel, int Left) {
    auto* f = new TChannelForm(screen.get(), nullptr, 1);
    f->SetParent(screen.get());
    f->SetBounds(Left, 0, 85, 700);
    f->SetChannel(Channel);
    return f;
  };
  TChannelForm* a = strip(first, 0);
  TChannelForm* b = strip(second, 900);
  auto* key = new tKXButton32(a);
  // Keeps is the answer the callback gives, TwoEffects routes the new channel to two processors,
  // and Open is whether the panel should still be there afterwards. Two effects close it even
  // though the callback would keep it.
  struct Case {
    const char* What;
    bool Keeps, TwoEffects, Open;
  } cases[] = {
      {"kept for the channel it served", true, false, true},
      {"not kept", false, false, false},
      {"the new channel feeds two effects", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    told.clear();
    second->DataRec.OutputSockets->Clear();
    if (c.TwoEffects)
      for (int32_t route : {0x0E010000, 0x0E020000}) second->DataRec.OutputSockets->AddInteger(route);
    StripPanelFactories.ToggleFXPresetsForm(*a, mtOutputRouting, 0, key);
    TFXPresetsForm* p = FXPresetsForms[1];
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(key->Value(), 1);
    const tConsoleList* served = nullptr;
    // The callback gets the channel the panel served until now and decides whether the panel may
    // stay. The argument is noted to show that it is the old channel and not the new one.
    b->HandOverFXPresetsPanel([&](const tConsoleList* Served) {
      served = Served;
      return c.Keeps;
    });
    if (!c.TwoEffects) {
      EXPECT_EQ(served, first) << "asked of the channel the panel served";
    }
    EXPECT_EQ(key->Value(), 0) << "the calling key goes off";
    EXPECT_EQ(FXPresetsForms[1] != nullptr, c.Open);
    EXPECT_EQ(told.size(), c.TwoEffects ? 1u : 0u);
    if (c.TwoEffects && !told.empty()) {
      EXPECT_EQ(told[0], "1 Multiple outputs to FX\r\nPlease edit FX Presets from FX rack on Master screen");
    }
    if (c.Open) {
      EXPECT_EQ(p->OwnerChannelForm, b);
      // The new strip covers 900 to 985, so the panel's right edge is brought to 985 to keep it on
      // the screen.
      EXPECT_EQ(p->Left() + p->Width(), 985) << "beside the new strip, kept inside the screen";
      // The strip it serves goes: so does the panel.
      delete b;
      b = nullptr;
      EXPECT_EQ(FXPresetsForms[1], nullptr);
      // The strip was deleted to show that its panel goes with it, so a fresh one is made for the
      // next case.
      b = strip(second, 900);
    }
    CloseFXPresetsForm(1);
    sys::ProcessMessages();
  }
  second->DataRec.OutputSockets->Clear();
  delete a;
  delete b;
}

TEST_F(EffectsRack, PresetsThatCannotLoadAreGreyAndIgnoreTouches) {
  TFXPresetsForm* p = ToggleFXPresetsForm(screen.get(), 0, nullptr);
  ASSERT_NE(p, nullptr);
  p->CurrentGroupName = PresetsList->Item(0)->GroupName;
  p->FillGrid();
  const int row = p->RowOf(PresetsList->Item(0));
  ASSERT_GT(row, 0);
  // The mask changed below is that of the simple delay, so the first preset has to be one;
  // otherwise the test would prove nothing about its row.
  ASSERT_EQ(p->RowPreset(row)->FXResource, 20255);
  gfx::TFont font;
  p->SetCellFont(font, 0, row);
  const gfx::TColor black = font.Color;
  // The engine no longer offers the stereo simple delay on either SHARC.
  uint32_t saved[2][4];
  std::memcpy(saved, FXResourceMasks, sizeof saved);
  const int kind = FXResourceTypeOf(20255, smStereo);
  // The availability is a set of bits in 32 bit words: kind 37 would be bit 5 of word 1. The bit
  // is cleared for both SHARCs, because the effect can load as long as one of them offers it.
  for (auto& sharc : FXResourceMasks) sharc[kind / 32] &= ~(1u << (kind % 32));
  // Runs the panel's timer step by hand. It compares the engine's set with the one it last saw, so
  // a change becomes visible here and not while the panel is drawn.
  p->RefreshTimerEvent();
  EXPECT_EQ(p->LastFXResourcesOK, EngineFXAvailability()) << "the refresh took the set";
  p->SetCellFont(font, 0, row);
  EXPECT_NE(font.Color, black);
  p->SelectRow(0, row);
  EXPECT_EQ(group->Count(), 0);
  // The masks are global and have to be whole again for later tests. Refreshing once more also
  // shows that a grey preset becomes usable when its resource returns.
  std::memcpy(FXResourceMasks, saved, sizeof saved);
  p->RefreshTimerEvent();
  p->SetCellFont(font, 0, row);
  EXPECT_EQ(font.Color, black);
  EXPECT_EQ(p->LastFXResourcesOK, EngineFXAvailability());
}

TEST_F(EffectsRack, JoiningTheGlobalTapShowsItsKey) {
  AddFX(20255);
  Run(fxcmd::kView, 0, 1);
  auto* delay = dynamic_cast<TFXDelayForm*>(EffectsForm->FXForms[0]);
  ASSERT_NE(delay, nullptr);
  EXPECT_FALSE(delay->GlobalTapButton->Visible());
  tController* ratio = group->Channel(0)->FindModule(mtFX, 0)->FindController(0, 86);
  ASSERT_NE(ratio, nullptr);
  ratio->SetOutputValue(true, false, 3);
  delay->JoinGlobalTapButton->SetValue(3);
  EXPECT_TRUE(delay->GlobalTapButton->Visible());
  // The tap key shares column 3 with the feedback knob, so it is the feedback's associated key
  // while the delay is joined and there is none once it has left. The tempo key of parameter 2 is
  // not affected.
  EXPECT_EQ(delay->GetAssociatedButton(StripHeader(3, mtFX)), delay->GlobalTapButton);
  EXPECT_EQ(delay->GetAssociatedButton(StripHeader(2, mtFX)), delay->FXDelayTempoButton);
  delay->JoinGlobalTapButton->SetValue(0);
  EXPECT_FALSE(delay->GlobalTapButton->Visible());
  EXPECT_EQ(delay->GetAssociatedButton(StripHeader(3, mtFX)), nullptr);
}

// The rack's panels are turned by the touch-turn rotary: a finger anywhere
// in a knob's column, from the knob down, makes it the rotary's target with
// the key that goes with it; the delay's keyboard key keeps its own area.
TEST_F(EffectsRack, ATouchInAKnobsColumnMakesItTheTouchTurnTargetWithItsKey) {
  AddFX(20255);
  AddFX(20254);
  const tChannelFormHooks savedHooks = ChannelFormHooks;
  tIndicator32* target = nullptr;
  tIndicator32* key = nullptr;
  int onScreen = -1, taken = 0;
  ChannelFormHooks.SetTouchTurnControl = [&](int Screen, tIndicator32* Control, tIndicator32* Switch) {
    onScreen = Screen;
    target = Control;
    key = Switch;
    ++taken;
  };
  // Gives the panel back the target it set before. This is how it can see that a knob is already
  // the target and need not be taken again.
  ChannelFormHooks.TouchTurnTarget = [&](int) { return target; };
  Run(fxcmd::kView, 0, 1);
  auto* simple = dynamic_cast<TFXDelayForm*>(EffectsForm->FXForms[0]);
  auto* studio = dynamic_cast<TFXStudioDelayForm*>(EffectsForm->FXForms[1]);
  ASSERT_NE(simple, nullptr);
  ASSERT_NE(studio, nullptr);
  EXPECT_TRUE(simple->UsesTouchTurn);
  // Sends a press and a release at the same spot through the panel's window procedure, so the
  // panel's own search for the touched control is part of the test.
  const auto touch = [](TFXChannelForm* f, int X, int Y) {
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(ui::tsTouch), ui::TouchPoint(X, Y), 0};
    f->WndProc(m);
    sys::TMessage r{ui::UM_TOUCHSCREEN, sys::WPARAM(ui::tsRelease), ui::TouchPoint(X, Y), 0};
    f->WndProc(r);
  };
  const int column = TFXChannelForm::kInfoWidth, width = TFXChannelForm::kColumnWidth;
  const struct {
    TFXChannelForm* Panel;
    int Column, X, Y;
    uint8_t Parameter;
    tIndicator32* Key;
  } cases[] = {
      // Left of the delay knob, and the feedback column's foot.
      {simple, 0, 8, 50, 2, simple->FXDelayTempoButton},
      {simple, 1, 4, TFXChannelForm::kHeight - 2, 3, nullptr},
      {studio, 1, 80, 40, 3, studio->FXCrossFBButton},
      {studio, 4, 2, 40, 12, studio->FXModWaveButton},
      {studio, 6, 40, 20, fxc::Mix, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(int(k.Parameter));
    // The position is counted from the panel's left edge: the info area, then whole columns, then
    // X inside the column. Column 4 with X 2 is thus just inside the fifth column.
    touch(k.Panel, column + k.Column * width + k.X, k.Y);
    EXPECT_EQ(onScreen, 0);
    EXPECT_EQ(target, k.Panel->KnobOf(k.Parameter));
    EXPECT_EQ(key, k.Key);
  }
  // The keyboard key's area, widened round it, is the key's.
  const gfx::TRect kb = simple->NumKeyboardButton->BoundsRect();
  // The keyboard key answers a little outside its drawn area, here 3 pixels beside it and 14 above
  // or below. At 5 and 20 pixels the touch belongs to the feedback column again.
  EXPECT_EQ(simple->FindTouchControl(kb.Right + 3, kb.Top - 14), simple->NumKeyboardButton);
  EXPECT_EQ(simple->FindTouchControl(kb.Left - 3, kb.Bottom + 14), simple->NumKeyboardButton);
  EXPECT_EQ(simple->FindTouchControl(kb.Right + 5, kb.Bottom + 20), simple->KnobOf(3));

  // Joined to the global tap, the feedback offers the tap key; touched
  // again it stays the target and the rotary is not taken twice.
  simple->JoinGlobalTapButton->SetValue(3);
  touch(simple, column + width + 40, 30);
  EXPECT_EQ(key, simple->GlobalTapButton);
  const int once = taken;
  touch(simple, column + width + 40, 30);
  // A second touch on the current target must not set it again, so the count of settings stays
  // where it was.
  EXPECT_EQ(taken, once);

  // A step of the rotary turns the feedback at the engine.
  tController* feedback = group->Channel(0)->FindModule(mtFX, 0)->FindController(0, 3);
  ASSERT_NE(feedback, nullptr);
  DrainChanged();
  Arrived();
  const float was = feedback->NextValue;
  // The knob's raw range is 0 to 255; the clamp keeps the step inside it should the feedback stand
  // near the top.
  target->SetValue(std::clamp(target->Value() + 10, 0, 255));
  target->Change();
  EXPECT_GT(feedback->NextValue, was);
  ServiceRTControls();
  bool sent = false;
  for (const tMsg& msg : Arrived()) sent |= msg.Parameter == 3;
  EXPECT_TRUE(sent) << "no feedback reached the engine";
  ChannelFormHooks = savedHooks;
}

TEST_F(EffectsRack, TwoTouchesOfADelayPanelsTempoKeySetTheDelay) {
  AddFX(20254);
  Run(fxcmd::kView, 0, 1);
  auto* delay = dynamic_cast<TFXDelayForm*>(EffectsForm->FXForms[0]);
  ASSERT_NE(delay, nullptr);
  DrainChanged();
  tController* time = group->Channel(0)->FindModule(mtFX, 0)->FindController(0, 2);
  ASSERT_NE(time, nullptr);
  const uint32_t savedTick = TickCount.load();
  // Time is set by hand so the taps lie exactly 40 ticks apart. A tick is 10 ms, which makes the
  // delay 0.4 seconds.
  TickCount = 1000;
  delay->FXDelayTempoButton->OnTouch(delay->FXDelayTempoButton);
  // The service runs between the taps, while the tick still stands at the first one. Without it
  // both would be handled at the later time.
  ServiceRTControls();
  TickCount = 1040;
  delay->FXDelayTempoButton->OnTouch(delay->FXDelayTempoButton);
  ServiceRTControls();
  DrainChanged();
  EXPECT_FLOAT_EQ(time->OutputValue, 0.4f);
  EXPECT_EQ(delay->FXDelayTempoButton->Value(), 0) << "the key shows the tap taken";
  TickCount = savedTick;
}

TEST_F(EffectsRack, TwoTouchesOfTheGlobalTapKeySetAJoinedDelayByItsRatio) {
  AddFX(20255);
  Run(fxcmd::kView, 0, 1);
  auto* delay = dynamic_cast<TFXDelayForm*>(EffectsForm->FXForms[0]);
  ASSERT_NE(delay, nullptr);
  DrainChanged();
  tController* time = group->Channel(0)->FindModule(mtFX, 0)->FindController(0, 2);
  ASSERT_NE(time, nullptr);
  // Presses through the mouse handlers, so the key steps its own value. Setting the value directly
  // would skip the ratio steps this test is about.
  auto press = [](tIndicator32* Key) {
    Key->MouseDown(ui::TMouseButton::mbLeft, 0, 2, 2);
    Key->MouseUp(ui::TMouseButton::mbLeft, 0, 2, 2);
  };
  const uint32_t savedTick = TickCount.load();
  uint32_t tick = 500;
  // Each press of "join global tap:" steps the ratio on; taps 1.7 s apart.
  const float factors[] = {0.25f, 0.5f, 1.0f, 2.0f};
  for (float factor : factors) {
    SCOPED_TRACE(factor);
    TickCount = tick;
    press(delay->JoinGlobalTapButton);
    ServiceRTControls();
    DrainChanged();
    ASSERT_TRUE(delay->GlobalTapButton->Visible());
    // The first tap comes 200 ticks after joining, and the second 170 ticks after the first. Those
    // 170 ticks are the 1.7 seconds measured.
    TickCount = tick += 200;
    press(delay->GlobalTapButton);
    ServiceRTControls();
    DrainChanged();
    TickCount = tick += 170;
    press(delay->GlobalTapButton);
    ServiceRTControls();
    DrainChanged();
    // The joined delay follows the tapped time by its ratio: 1.7 s gives 0.425 s at a quarter and
    // 3.4 s at double. The 1000 ticks added next keep the following round's taps well apart from
    // these.
    EXPECT_FLOAT_EQ(time->OutputValue, 1.7f * factor);
    tick += 1000;
  }
  TickCount = savedTick;
}

TEST_F(EffectsRack, ADelayTypedInTheUnitShownSetsTheDelayAndAnythingElseLeavesIt) {
  RegisterDelayUnitsCommands();
  AddFX(20254);
  Run(fxcmd::kView, 0, 1);
  auto* delay = dynamic_cast<TFXDelayForm*>(EffectsForm->FXForms[0]);
  ASSERT_NE(delay, nullptr);
  tController* time = group->Channel(0)->FindModule(mtFX, 0)->FindController(0, 2);
  ASSERT_NE(time, nullptr);
  struct Case {
    const char* Typed;
    char Key;
    float Expected;
  };
  // The cases build on one another. 250 ms sets 0.25 s; the word typed next and the entry left by
  // Escape must both leave that value; the same 1200 with Enter then sets 1.2 s.
  const Case cases[] = {{"250", 13, 0.25f}, {"abc", 13, 0.25f}, {"1200", 27, 0.25f}, {"1200", 13, 1.2f}};
  for (const Case& k : cases) {
    delay->NumKeyboardButton->SetValue(1);
    delay->NumKeyboardButton->OnChange(delay->NumKeyboardButton);
    ASSERT_NE(delay->FXDelayReadout->Editor, nullptr) << k.Typed;
    EXPECT_EQ(delay->FXDelayReadout->Font.Size, 9);
    EXPECT_EQ(delay->FXDelayReadoutLabel->Caption(), "mS");
    delay->FXDelayReadout->Editor->SetText(k.Typed);
    // The text is set from outside and not typed, so the editor is marked as changed by hand.
    delay->FXDelayReadout->Editor->Modified = true;
    char key = k.Key;
    ASSERT_TRUE(delay->FXDelayReadout->Editor->OnKeyPress);
    delay->FXDelayReadout->Editor->OnKeyPress(delay->FXDelayReadout->Editor, key);
    // The handler takes the key by reference and sets it to 0, so the editor does not handle Enter
    // or Escape a second time.
    EXPECT_EQ(key, 0) << "the key is taken";
    EXPECT_EQ(delay->FXDelayReadout->Editor, nullptr);
    EXPECT_EQ(delay->NumKeyboardButton->Value(), 0);
    EXPECT_EQ(delay->FXDelayReadout->Font.Size, 7) << "the readout is small again";
    EXPECT_NEAR(time->NextValue, k.Expected, 1e-6) << k.Typed << " " << int(k.Key);
    ServiceRTControls();
    Arrived();
  }
}

TEST_F(EffectsRack, ADelaysKnobsTurnOverTheirControllersRangesAndReachTheEngineScaled) {
  AddFX(20255);
  Run(fxcmd::kView, 0, 1);
  TFXChannelForm* f = EffectsForm->FXForms[0];
  tModule* m = group->Channel(0)->FindModule(mtFX, 0);
  // Raw is the knob's position from 0 to 255, Value what the controller then holds, and Sent what
  // the engine gets. They differ for percents: raw 255 is 100 at the controller and 1.0 at the
  // engine.
  struct Case {
    uint8_t Parameter;
    int Raw;
    float Value;     // the controller's
    float Sent;      // at the engine
  };
  // Feedback and mix in whole percents, sent as fractions; the delay in
  // seconds; the low-pass in hertz.
  for (const Case& k : {Case{3, 255, 100, 1.0f}, Case{3, 0, 0, 0}, Case{2, 255, 5.0f, 5.0f}, Case{6, 255, 20000, 20000},
                        Case{fxc::Mix, 0, 0, 0}}) {
    tRotary32* knob = f->KnobOf(k.Parameter);
    ASSERT_NE(knob, nullptr) << int(k.Parameter);
    knob->SetValue(k.Raw);
    f->ControllerChange(knob);
    // The tolerance grows with the value, so hertz and seconds can share it. For an expected 0 it
    // is 0, and the controller has to be exactly 0.
    EXPECT_NEAR(m->FindController(0, k.Parameter)->NextValue, k.Value, k.Value * 1e-4f) << int(k.Parameter);
    ServiceRTControls();
    const auto got = Arrived();
    // The mix is sent under parameter 10 although its knob has another number, so the comparison
    // swaps the number for that case. One matching message among those that arrived is enough.
    bool seen = false;
    for (const tMsg& msg : got)
      seen |= msg.Parameter == (k.Parameter == fxc::Mix ? 10 : k.Parameter) && std::fabs(AsFloat(msg.Data) - k.Sent) <= k.Sent * 1e-4f;
    EXPECT_TRUE(seen) << int(k.Parameter) << " " << k.Sent;
  }
}

TEST_F(EffectsRack, TheKeypadsDelayUnitKeysSetTheFXUnitsAndStopTheRepeatsPerBarAtTwoAndThirtyTwo) {
  RegisterDelayUnitsCommands();
  AddFX(20255);
  Run(fxcmd::kView, 0, 1);
  auto* delay = dynamic_cast<TFXDelayForm*>(EffectsForm->FXForms[0]);
  ASSERT_NE(delay, nullptr);
  // The keys touched are the keypad's own, as the delay entry opens it.
  // The keypad as the program's start sets it, for this test only.
  const testsupport::tKeyPadKept kept;
  InitKeyPad();
  delay->NumKeyboardButton->Touch(1, 1);
  delay->NumKeyboardButton->Release();
  ASSERT_NE(delay->FXDelayReadout->Editor, nullptr);
  // Several keypads may exist; the right one is the pad tied to the editor that the delay entry
  // has just opened.
  TKeyPadForm* pad = nullptr;
  for (TKeyPadForm* k : KeyPads)
    if (k->Editor == delay->FXDelayReadout->Editor) pad = k;
  ASSERT_NE(pad, nullptr) << "the delay entry opens no keypad";
  auto press = [](tKXButton32* Key) {
    Key->Touch(1, 1);
    Key->Release();
  };
  struct Case {
    int Start;
    bool More;
    int Expected;
  };
  // Ordinary steps and both ends: 4 goes up to 5 and 3 down to 2, while 2 does not go lower and 32
  // does not go higher.
  for (const Case& k : {Case{4, true, 5}, Case{3, false, 2}, Case{2, false, 2}, Case{31, true, 32}, Case{32, true, 32}}) {
    group->RepeatsPerBar = uint8_t(k.Start);
    // The beat keys stand disabled on this pad: their own change is run,
    // as the keypad wires it.
    tKXButton32* key = k.More ? pad->IncBPBButton : pad->DecBPBButton;
    ASSERT_TRUE(key->OnChange);
    key->OnChange(key);
    EXPECT_EQ(group->RepeatsPerBar, k.Expected) << k.Start << (k.More ? " +" : " -");
  }
  struct Unit {
    tKXButton32* Key;
    int Units;
    const char* Caption;
  };
  for (const Unit& u : {Unit{pad->BPMButton, 3, "bpm"}, Unit{pad->FeetButton, 1, "ft"}, Unit{pad->SecondsButton, 0, "mS"}}) {
    // A unit key changes the setting of the whole FX group, and the open panel has to show the new
    // unit at once. Milliseconds come last, so the entry closes in the unit it began with.
    press(u.Key);
    EXPECT_EQ(group->DelayUnits, u.Units) << u.Caption;
    EXPECT_EQ(delay->FXDelayReadoutLabel->Caption(), u.Caption);
  }
  // The entry ends with the keypad's key.
  delay->NumKeyboardButton->Touch(1, 1);
  delay->NumKeyboardButton->Release();
  EXPECT_EQ(delay->FXDelayReadout->Editor, nullptr);
}

TEST_F(EffectsRack, AnEnhancerPanelThatGoesLeavesNoBandListening) {
  AddFX(20229);
  Run(fxcmd::kView, 0, 1);
  auto* enhancer = dynamic_cast<TFXEnhancerForm*>(EffectsForm->FXForms[0]);
  ASSERT_NE(enhancer, nullptr);
  // The binding's echo is taken, as the changed-controller service does.
  DrainChanged();
  tController* mid = group->Channel(0)->FindModule(mtFX, 0)->FindController(0, 101);
  ASSERT_NE(mid, nullptr);
  // The listen key belongs to the parameter 12 knob, so a surface row can offer the two together.
  EXPECT_EQ(enhancer->GetAssociatedButton(StripHeader(12, mtFX)), enhancer->EnMidListenButton);
  enhancer->EnMidListenButton->SetValue(1);
  enhancer->EnMidListenButton->OnChange(enhancer->EnMidListenButton);
  ServiceRTControls();
  DrainChanged();
  EXPECT_EQ(mid->OutputValue, 1.0f);
  EXPECT_EQ(enhancer->ActiveListenButton, enhancer->EnMidListenButton);
  // The panels are destroyed here with the listen key still on, and `enhancer` may not be used
  // afterwards. The panel has to switch the listening off as it goes, or the engine would stay on
  // that band with no key left to end it.
  EffectsForm->ClearEffects();
  ServiceRTControls();
  DrainChanged();
  EXPECT_EQ(mid->OutputValue, 0.0f);
}

TEST_F(EffectsRack, TheReverbGraphCommandsKeepTheirStateAndHoldScalesToTheirRange) {
  Run(fxcmd::kViewReverbGraph, 0, 1);
  EXPECT_TRUE(ViewReverbGraph);
  Run(fxcmd::kViewReverbGraph, 0, 0);
  EXPECT_FALSE(ViewReverbGraph);
  const auto bits = [](float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    return v;
  };
  for (float s : ReverbGraphScales) EXPECT_EQ(s, 5.0f);
  // A plain value is taken as it is, a NaN leaves the former 2.5, 0.2 is raised to 1.0 and 40 is
  // lowered to 10. Index 8 lies past the last screen and must change nothing.
  const struct {
    int32_t Index;
    float Value;
    float Expected;
  } cases[] = {{2, 2.5f, 2.5f}, {2, std::numeric_limits<float>::quiet_NaN(), 2.5f}, {3, 0.2f, 1.0f},
               {3, 40.0f, 10.0f}, {8, 3.0f, 5.0f}};
  for (const auto& k : cases) {
    Run(fxcmd::kReverbGraphScale, k.Index, bits(k.Value));
    // The index is held to 7 for reading. For the case with index 8 this looks at the last valid
    // scale, which has to stand at its 5.0 still.
    EXPECT_EQ(ReverbGraphScales[size_t(std::min(k.Index, 7))], k.Index > 7 ? 5.0f : k.Expected) << k.Value;
  }
  // Two view commands and five scale commands make 7. The value that was ignored and the index out
  // of range are passed on like the others.
  EXPECT_EQ(sent.size(), 2u + std::size(cases));
}

TEST_F(EffectsRack, PictureOfARackWithThreeEffects) {
  AddFX(20151);
  AddFX(20255);
  AddFX(20247);
  Run(fxcmd::kView, 0, 1);
  EXPECT_TRUE(testsupport::MatchesReference(Shot(EffectsForm), "tests/screens/processing/reference", "effects_rack_3"));
}

TEST_F(EffectsRack, PictureOfARackWithTenEffectsScrolledToItsLastRow) {
  for (int t : {20151, 20255, 20254, 20253, 20247, 20236, 20229, 20171, 20175, 20158}) AddFX(t);
  Run(fxcmd::kView, 0, 1);
  ASSERT_EQ(EffectsForm->Scroller->MaxValue(), 9);
  EXPECT_TRUE(testsupport::MatchesReference(Shot(EffectsForm), "tests/screens/processing/reference", "effects_rack_10"));
  // Setting the scroller's value does not move the rack by itself here, so its change handler is
  // run as well before the second picture.
  EffectsForm->Scroller->SetValue(9);
  EffectsForm->ScrollerChange();
  EXPECT_TRUE(
      testsupport::MatchesReference(Shot(EffectsForm), "tests/screens/processing/reference", "effects_rack_10_end"));
}

TEST_F(EffectsRack, PictureOfEachParameterPanel) {
  // The types are split over two pictures because the rack shows seven rows at once; a panel
  // further down would not be seen.
  for (int t : {20254, 20253, 20229, 20236, 20175, 20173, 20174}) AddFX(t);
  Run(fxcmd::kView, 0, 1);
  EXPECT_TRUE(testsupport::MatchesReference(Shot(EffectsForm), "tests/screens/processing/reference", "effects_rack_panels"));
  while (group->Count() > 0) {
    tChannel* c = group->Channel(0);
    // The rack is told before a channel goes, and the first channel is taken each time because the
    // others move up.
    EffectsChanging();
    group->Remove(c);
    delete c;
  }
  for (int t : {20172, 20171, 20001}) AddFX(t);
  EffectsForm->DisplayEffects();
  EXPECT_TRUE(testsupport::MatchesReference(Shot(EffectsForm), "tests/screens/processing/reference", "effects_rack_panels_2"));
}

TEST_F(EffectsRack, PictureOfTheFXPresetsPanel) {
  Run(fxcmd::kView, 0, 1);
  TFXPresetsForm* p = ToggleFXPresetsForm(screen.get(), 0, nullptr);
  ASSERT_NE(p, nullptr);
  // The group is set by hand, so the picture does not depend on which group the panel opens with.
  p->CurrentGroupName = "Hall Reverbs";
  p->FillGrid();
  EXPECT_TRUE(testsupport::MatchesReference(Shot(p), "tests/screens/processing/reference", "fx_presets_panel"));
}

}  // namespace
}  // namespace moduletest
