// The channel presets panel: opened from an EQ panel's "presets" key and
// closed by a second touch, new presets in groups, a touch that recalls the
// group's preset onto the panel's channel within the lit scope keys, groups
// that differ in case only, locks in edit mode, the selection delete, the
// default key, the one-channel rule of a stereo aux, and its pictures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "platform/ui/Forms.h"
#include "screens/processing/PresetCommands.h"
#include "screens/processing/PresetsPanel.h"
#include "screens/processing/model/Presets.h"
#include "screens/strips/EQExpandedForm.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/OutputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"

namespace {

// Drives the real panel inside an off-screen form, on a console with 6 inputs, a mono and a stereo
// aux and 2 graphic EQs. Keys are worked through their own handlers, and the results are read from
// the panel, the preset list and the mirrored commands.
class PresetsPanel : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    InstallStripScreens();
    tConsoleRec rec;
    rec.nInputs[0] = 6;
    rec.nAuxes[0] = 1;
    rec.nAuxes[1] = 1;  // a stereo aux
    rec.nGraphicEQs = 2;
    Build(rec);
    ConsoleRec = rec;
    TheConsole->CreateModules();
    PresetsList = std::make_unique<tPresetsList>();
    PresetRecallScope.reset();
    FreeCommandList();
    // The panel's keys act through these commands, so they are registered before any panel is
    // opened.
    RegisterPresetCommands();
    InstallPresetsPanel();
    // Keeps only the preset group, so that traffic from other controls does not disturb the
    // counts. Text commands use another hook and are not recorded here.
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      if (id == 438) sent.push_back({sub, index, value});
    };
    // Stands in for the screen: strips and panels are placed in it, and the picture tests read
    // their pixels from its surface.
    bay = std::make_unique<ui::TForm>(nullptr);
    bay->SetBounds(0, 0, kScreenWidth, 768);
  }
  // Takes things down from the outside in: the preset panels, the other screen panels, their
  // parent form, and after those the presets and the console they show. The hook that captures
  // this fixture is replaced as well.
  void TearDown() override {
    for (TPresetsForm*& f : PresetsForms)
      if (f) f->FormClose();
    FreeScreenPanels();
    bay.reset();
    StripPanelFactories = tStripPanelFactories();
    NetworkLayerHooks = tNetworkLayerHooks();
    FreeCommandList();
    PresetsList.reset();
    ConsoleWorld::TearDown();
  }
  static tChannel* Input(int n) { return TheConsole->FindChannelID(uint16_t(0x100 | n)); }
  // Looks at both auxes rather than assuming which ID the stereo one was given. Returns null if
  // neither has stereo mode 2.
  static tChannel* StereoAux() {
    for (int n = 0; n < 2; ++n)
      if (tChannel* c = TheConsole->FindChannelID(uint16_t(0x500 | n)); c && c->StereoMode() == 2) return c;
    return nullptr;
  }
  // The panel as the EQ panel's "presets" key opens it.
  TPresetsForm* OpenFromEQ(tChannel* Channel) {
    auto* strip = new TInputChannelForm(bay.get(), 1);
    strip->nStrip = 3;
    strip->SetChannel(Channel);
    strip->SetBounds(232, 0, 85, 768);
    strip->SetParent(bay.get());
    strip->DisplayEQForm();
    eq = EQPanelOfScreen(1);
    if (!eq) return nullptr;
    eq->EQPresetsButton->OnChange(eq->EQPresetsButton);
    return PresetsForms[1];
  }
  // Picks a continuous EQ controller with snapshot type 1, so its value is stored in a preset and
  // can be moved by a few units. The loop condition also covers a channel without an EQ, which
  // gives null.
  static tController* EQProbe(tChannel* Ch) {
    tModule* m = Ch->FindModule(mtEQ, 0);
    for (int i = 0; m && i < m->Count(); ++i)
      if (tController* c = m->Controller(i); c && c->Lib && c->Lib->DataType == dtContinuous && c->Lib->SnapshotType == 1)
        return c;
    return nullptr;
  }
  static tController* Same(tChannel* Ch, const tController* Like) {
    tControlID id = Like->ID;
    id.SetIDhi(Ch->ChannelID());
    return Ch->FindController(id);
  }
  // Acts like a touch: the value flips first, then the handler runs and finds the new value. A key
  // that is already lit is therefore switched off.
  static void Press(tKXButton32* b) {
    b->SetValue(b->Value() ? 0 : 1);
    if (b->OnChange) b->OnChange(b);
  }
  // Fills the list directly, without a command, so nothing is recorded in sent.
  static void AddPreset(tChannel* From, const std::string& Group, uint8_t Lock = presetlock::Free) {
    tPreset* p = PresetsList->CreatePreset(*From, Group, false, false);
    p->LockFlag = Lock;
    // Unties the channel from the preset it was taken into, so a test decides for itself which
    // channel has a preset.
    From->DataRec.Preset = nullptr;
  }
  struct tSentCommand {
    uint16_t Sub;
    int32_t Index, Value;
  };
  std::vector<tSentCommand> sent;
  std::unique_ptr<ui::TForm> bay;
  TEQExpandedForm* eq = nullptr;
};

TEST_F(PresetsPanel, TheEQPanelsKeyOpensItNewTakesAPresetAndATouchRecallsItWithinTheScope) {
  TPresetsForm* p = OpenFromEQ(Input(0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->ModuleID, mtEQ);
  // The first 21 characters are exactly "Input Channel Presets"; what follows is not compared
  // here.
  EXPECT_EQ(p->TitleLabel1->Caption().substr(0, 21), "Input Channel Presets");
  // Opened from the EQ panel, the panel lights the EQ scope key alone, and that scope governs the
  // recall further down.
  for (const auto& [key, members] : p->ScopeKeys())
    EXPECT_EQ(key->Value() != 0, key == p->EQScopeButton) << key->Caption();

  tController* eqGain = EQProbe(Input(0));
  ASSERT_NE(eqGain, nullptr);
  // Moved before the preset is taken, so that the recall on another channel has a value to show.
  const float moved = eqGain->Lib->DefaultValue - 4.0f;
  eqGain->SetFromSnapshot(true, moved);
  ProcessQueuedInputs();
  Press(p->NewButton);
  ASSERT_EQ(PresetsList->Count(), 1);
  EXPECT_EQ(PresetsList->Item(0)->GroupName, "") << "the first preset in the empty group";
  EXPECT_EQ(Input(0)->DataRec.Preset, PresetsList->Item(0));
  EXPECT_EQ(p->Grid->Cells(0, 1), Input(0)->Title());
  EXPECT_EQ(p->Action, presetcmd::kNew);
  // Ends the "new" action, which stays on after the key, before a row is touched to recall.
  p->SetAction(0);

  // The screen shows another channel: a touch on the row recalls the EQ.
  const std::string title = Input(2)->Title();
  // Makes sure the other channel does not hold the value already, or the recall would prove
  // nothing.
  ASSERT_NE(Same(Input(2), eqGain)->OutputValue, moved);
  p->SetChannel(Input(2), false);
  // The arguments are column and row. Row 0 is the header, so row 1 is the first preset.
  p->SelectRow(0, 1);
  ProcessQueuedInputs();
  EXPECT_EQ(Same(Input(2), eqGain)->OutputValue, moved);
  EXPECT_EQ(Input(2)->Title(), title) << "the name is out of the scope";
  EXPECT_EQ(Input(2)->DataRec.Preset, PresetsList->Item(0));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().Sub, 200);
  // The high word of the value is 0 for a plain recall; only the channel ID is sent.
  EXPECT_EQ(sent.back().Value, Input(2)->ChannelID());

  // A second touch of the key closes the panel.
  eq->EQPresetsButton->OnChange(eq->EQPresetsButton);
  EXPECT_EQ(PresetsForms[1], nullptr);
}

TEST_F(PresetsPanel, GroupsDifferingInCaseAreOneEntryButListOnlyTheirOwnPresets) {
  // The order matters for the checks below: these become presets 0 to 3, and the aux preset
  // becomes 4.
  AddPreset(Input(1), "Drums");
  AddPreset(Input(2), "drums");
  AddPreset(Input(3), "Keys");
  AddPreset(Input(4), "Drums");
  // An aux preset is not offered on an input.
  AddPreset(StereoAux(), "Drums");
  Input(0)->DataRec.Preset = PresetsList->Item(3);
  TPresetsForm* p = OpenFromEQ(Input(0));
  ASSERT_NE(p, nullptr);
  // The list keeps a single entry for "Drums" and "drums", in the spelling that came first.
  EXPECT_EQ(p->GroupsList, (std::vector<std::string>{"Drums", "Keys"}));
  EXPECT_EQ(p->CurrentGroupName, "Drums") << "the group of the channel's preset";
  // Presets 0 and 3 remain. Preset 1 is spelled differently and preset 4 belongs to an aux, so row
  // 2 shows preset 3.
  ASSERT_EQ(p->List->Count(), 2);
  EXPECT_EQ(p->RowPreset(2), PresetsList->Item(3));
  EXPECT_EQ(p->ActiveRow, 2);
  // The second group key, below the grid's header and the first key.
  p->GroupsGrid->OnMouseDown(p->GroupsGrid, ui::TMouseButton::mbLeft, {}, 10, 16 + 28 + 5);
  EXPECT_EQ(p->CurrentGroupName, "Keys");
  EXPECT_EQ(p->List->Count(), 1);
  // "new group" names the next free group and files the new preset there.
  Press(p->NewGroupButton);
  // Two groups are listed, so the new one is numbered 3.
  EXPECT_EQ(p->CurrentGroupName, "group 3");
  EXPECT_EQ(PresetsList->Item(PresetsList->Count() - 1)->GroupName, "group 3");
}

TEST_F(PresetsPanel, LocksToggleInEditModeAndLockedPresetsAreNeverDeleted) {
  AddPreset(Input(1), "G");
  AddPreset(Input(2), "G", presetlock::Factory);
  AddPreset(Input(3), "G");
  TPresetsForm* p = OpenFromEQ(Input(0));
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->List->Count(), 3);
  Press(p->EditButton);
  EXPECT_EQ(p->Action, presetcmd::kNotes);
  // Column 3 holds the lock. In edit mode a touch there changes the lock of that row's preset and
  // does not recall it.
  p->SelectRow(3, 1);
  EXPECT_EQ(PresetsList->Item(0)->LockFlag, presetlock::Locked);
  p->SelectRow(3, 2);
  EXPECT_EQ(PresetsList->Item(1)->LockFlag, presetlock::Factory) << "a factory preset stays fixed";
  Press(p->EditButton);
  EXPECT_EQ(p->Action, 0) << "edit toggles";

  Press(p->DeleteButton);
  EXPECT_EQ(p->Action, presetcmd::kDelete);
  // The key is set to 1 outright instead of being flipped, so that the handler surely sees it lit.
  p->SelectAllButton->SetValue(1);
  p->SelectAllButton->OnChange(p->SelectAllButton);
  ASSERT_NE(p->SelectList, nullptr);
  // Preset 0 was locked above and preset 1 is a factory preset, so of the three only preset 2 can
  // be picked.
  EXPECT_EQ(p->SelectList->Count(), 1) << "only the free preset";
  // The select panel's confirm key deletes the pick, mirrored, and ends the
  // action.
  sent.clear();
  ASSERT_TRUE(p->SelectConfirmButton->Enabled());
  Press(p->SelectConfirmButton);
  ASSERT_EQ(PresetsList->Count(), 2);
  EXPECT_EQ(PresetsList->Item(0)->Name, Input(1)->Title());
  EXPECT_EQ(PresetsList->Item(1)->Name, Input(2)->Title());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Sub, presetcmd::kDelete);
  // The mirrored command names the preset by its index before the delete.
  EXPECT_EQ(sent[0].Index, 2);
  EXPECT_EQ(p->Action, 0);
  EXPECT_EQ(p->SelectConfirmButton->Value(), 0);
  EXPECT_EQ(p->List->Count(), 2);
}

TEST_F(PresetsPanel, DefaultResetsTheLitScopeAndForgetsThePreset) {
  AddPreset(Input(1), "G");
  Input(0)->DataRec.Preset = PresetsList->Item(0);
  tController* eqGain = EQProbe(Input(0));
  // The EQ is moved off its default first, so the reset has something to undo.
  eqGain->SetFromSnapshot(true, eqGain->Lib->DefaultValue - 4.0f);
  ProcessQueuedInputs();
  TPresetsForm* p = OpenFromEQ(Input(0));
  ASSERT_NE(p, nullptr);
  Press(p->DefaultButton);
  ProcessQueuedInputs();
  EXPECT_EQ(eqGain->OutputValue, eqGain->Lib->DefaultValue);
  EXPECT_EQ(Input(0)->DataRec.Preset, nullptr);
  // The key does not stay lit; it falls back once the reset is done.
  EXPECT_EQ(p->DefaultButton->Value(), 0);
}

TEST_F(PresetsPanel, AStereoAuxTakesAndListsOneChannelPresetsAndRecallsAsMono) {
  tChannel* aux = StereoAux();
  ASSERT_NE(aux, nullptr);
  // Built by hand on screen 2 instead of through an EQ panel. It is entered in PresetsForms so
  // that TearDown closes it like the others.
  auto* p = new TPresetsForm(bay.get(), 2);
  PresetsForms[2] = p;
  p->FormCreate();
  // The channel type is set before the channel, here to the aux outputs, so the panel is already
  // of the right kind when the stereo aux arrives.
  p->SetChannelType(cgAuxOutputs, 0);
  p->SetChannel(aux, false);
  EXPECT_TRUE(p->SingleOnly);
  EXPECT_EQ(p->GroupScopeButton->Caption(), "fader");
  EXPECT_FALSE(p->AuxScopeButton->Visible());
  Press(p->NewButton);
  ASSERT_EQ(PresetsList->Count(), 1);
  EXPECT_EQ(PresetsList->Item(0)->Count(), 1) << "taken mono";
  // Added behind the panel's back, so the grid has to be filled again before the list can be
  // compared.
  tPreset* wide = tPreset::Create(*aux, 2, false);
  PresetsList->Add(wide);
  p->FillGrid();
  EXPECT_EQ(p->List->Count(), 1) << "a preset of two channels is not offered";
  p->SetAction(0);
  sent.clear();
  p->SelectRow(0, 1);
  ASSERT_FALSE(sent.empty());
  // A recall onto a stereo aux marks the mono target in the high word and keeps the channel ID in
  // the low word.
  EXPECT_EQ(sent.back().Value, int32_t(kRecallMonoBussTarget) << 16 | aux->ChannelID());
}

TEST_F(PresetsPanel, ACountTypedIntoANewPresetTakesThatManyChannelsAndNamesAndNotesGoByCommand) {
  TPresetsForm* p = OpenFromEQ(Input(1));
  ASSERT_NE(p, nullptr);
  Press(p->NewButton);
  ASSERT_EQ(PresetsList->Count(), 1);
  EXPECT_EQ(p->Action, presetcmd::kNew);
  EXPECT_TRUE(p->EditColumns.test(1)) << "the count is editable on a new preset of an input";
  EXPECT_EQ(p->MessageLabel->Caption(), "enter number_of channels");
  // With the header in row 0, the last preset's row equals the count, so this is the row of the
  // new preset.
  const int row = p->List->Count();
  p->Grid->Cells(1, row) = "3";
  // Leaving the cell is what takes over the typed text; writing into the grid alone changes no
  // preset.
  p->EditorExit(1, row);
  EXPECT_EQ(PresetsList->Item(0)->ChannelCount, 3);
  // Both numbers must agree: the count asked for and the snapshots actually held, which means the
  // preset was taken again over three channels.
  EXPECT_EQ(PresetsList->Item(0)->Count(), 3);
  p->Grid->Cells(0, row) = "Rhythm";
  p->EditorExit(0, row);
  p->Grid->Cells(2, row) = "three of them";
  p->EditorExit(2, row);
  EXPECT_EQ(PresetsList->Item(0)->Name, "Rhythm");
  EXPECT_EQ(PresetsList->Item(0)->Notes, "three of them");
}

TEST_F(PresetsPanel, AnOutputStripBecomingTheAssignedStripTakesThePanelForItsKinOfChannel) {
  tChannel* mono = nullptr;
  if (const tGroup* auxes = TheConsole->FindGroup(cgAuxOutputs))
    for (int32_t i = 0; i < auxes->Count() && !mono; ++i)
      if (tChannel* c = auxes->Channel(i); c->StereoMode() < 2) mono = c;
  tChannel* stereo = StereoAux();
  // The stereo aux names one of its legs by its buss ID; the leg is a channel with an ID of its
  // own.
  tChannel* leg = stereo ? TheConsole->FindChannelID(stereo->BussID()) : nullptr;
  tChannel* other = nullptr;
  // Uses the first of these groups that has a channel, so the test does not depend on which of
  // them this console was built with.
  for (uint8_t type : {cgMatrixOutputs, cgGroupOutputs, cgTalkbackInput})
    if (const tGroup* g = TheConsole->FindGroup(type); g && g->Count() > 0 && !other) other = g->Channel(0);
  ASSERT_TRUE(mono && stereo && leg && other) << "no mono and stereo aux, leg or channel of another type";
  // Makes an output strip the assigned strip of screen 1. The strip gets its channel and parent
  // before AssignModules, the step after which the panel has followed or closed.
  auto assigned = [this](tChannel* Channel) {
    TChannelForm* strip = CreateOutputStripForm(bay.get(), 1, Channel, (Channel->ID() >> 8) == cgBussLegs);
    strip->nStrip = 4;
    strip->SetChannel(Channel);
    strip->SetParent(bay.get());
    strip->AssignModules();
  };
  TPresetsForm* panel = DisplayPresetsForm(bay.get(), 1, mono, 0, false, 420);
  ASSERT_NE(panel, nullptr);
  // Another aux and a leg of an aux keep the panel, for their channel.
  for (tChannel* next : {stereo, leg}) {
    assigned(next);
    // Compares the form itself, so a panel that was closed and opened again would not pass.
    ASSERT_EQ(PresetsForms[1], panel) << next->Title();
    EXPECT_EQ(panel->Channel, next);
  }
  // The leg came last in the loop, so its title is the one the panel must show now.
  EXPECT_NE(panel->Title().find(leg->Title()), std::string::npos) << panel->Title();
  // Any other kind of channel closes it.
  assigned(other);
  EXPECT_EQ(PresetsForms[1], nullptr);
}

TEST_F(PresetsPanel, PictureOfAnInputsPanel) {
  AddPreset(Input(1), "Drums");
  AddPreset(Input(2), "Drums", presetlock::Locked);
  AddPreset(Input(3), "Keys");
  PresetsList->Item(0)->Notes = "tight and bright";
  PresetsList->Item(0)->Name = "Kick in";
  PresetsList->Item(1)->Name = "Snare top";
  // Gives the shown channel a preset of its own, so the picture includes an active row and opens
  // on the group "Drums".
  Input(0)->DataRec.Preset = PresetsList->Item(0);
  TPresetsForm* p = OpenFromEQ(Input(0));
  ASSERT_NE(p, nullptr);
  p->FillGrid();
  bay->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(p->Width(), p->Height());
  // Copies only the panel's rectangle, so the strip and the EQ panel beside it stay out of the
  // reference picture.
  shot.CopyPixels(0, 0, p->BoundsRect(), bay->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/processing/reference", "presets_panel_input"));
}

TEST_F(PresetsPanel, PictureOfAnAuxMixPanel) {
  tChannel* aux = TheConsole->FindChannelID(0x500);
  ASSERT_NE(aux, nullptr);
  aux->DataRec.Title = "Wedge 1";
  // Runs the same command twice to get two separate mix presets in one group; an equal group and
  // source do not replace the first.
  CommandList->Execute(438, 201, aux->ChannelID() | presetcmd::kNewAuxMix << 16, tCommandValue::OfText("Songs"), true);
  CommandList->Execute(438, 201, aux->ChannelID() | presetcmd::kNewAuxMix << 16, tCommandValue::OfText("Songs"), true);
  PresetsList->Item(1)->Name = "Wedge 1 chorus";
  PresetsList->Item(1)->Notes = "more keys";
  TPresetsForm* p = DisplayPresetsForm(bay.get(), 3, aux, mtAuxSend, false, 420);
  ASSERT_NE(p, nullptr);
  // Opening an aux with the aux send module is what turns the panel into its mix form, which has
  // no EQ scope key.
  EXPECT_TRUE(p->AuxMixPanel());
  EXPECT_EQ(p->List->Count(), 2);
  EXPECT_FALSE(p->EQScopeButton->Visible());
  EXPECT_LE(p->DefaultButton->Top() + p->DefaultButton->Height(), p->Height()) << "the default key shows";
  bay->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(p->Width(), p->Height());
  shot.CopyPixels(0, 0, p->BoundsRect(), bay->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/processing/reference", "presets_panel_aux_mix"));
}

TEST_F(PresetsPanel, PictureOfAGraphicEQPanel) {
  tChannel* geq = TheConsole->FindChannelID(ChannelIDOf(cgGraphicEQs, 0));
  ASSERT_NE(geq, nullptr);
  // Each of these commands also makes its preset the channel's own, so the last one, in "Tours",
  // decides the group the panel opens on.
  CommandList->Execute(438, 201, geq->ChannelID(), tCommandValue::OfText("Rooms"), true);
  CommandList->Execute(438, 201, geq->ChannelID(), tCommandValue::OfText("Rooms"), true);
  CommandList->Execute(438, 201, geq->ChannelID(), tCommandValue::OfText("Tours"), true);
  PresetsList->Item(0)->Name = "Arena flat";
  PresetsList->Item(1)->Name = "Hall 2 notch";
  PresetsList->Item(1)->Notes = "ring at 2k5";
  PresetsList->Item(1)->LockFlag = presetlock::Locked;
  TPresetsForm* p = DisplayPresetsForm(bay.get(), 2, geq, mtGraphicEQ, false, 420);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Title(), "Graphic EQ Presets:  Graphic 01") << "no channel title after the number";
  EXPECT_EQ(p->CurrentGroupName, "Tours") << "the group of the channel's own preset";
  // The first group key, below the grid's header.
  p->GroupsGrid->OnMouseDown(p->GroupsGrid, ui::TMouseButton::mbLeft, {}, 10, 16 + 5);
  EXPECT_EQ(p->CurrentGroupName, "Rooms");
  EXPECT_EQ(p->List->Count(), 2);
  // A graphic EQ leaves nothing to choose between, so none of these scope keys may be shown.
  for (tKXButton32* b : {p->EQScopeButton, p->InputRouteScopeButton, p->AllScopeButton, p->RecallScopeLabelButton})
    EXPECT_FALSE(b->Visible()) << b->Name;
  EXPECT_LE(p->DefaultButton->Top() + p->DefaultButton->Height(), p->Height()) << "the default key shows";
  bay->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(p->Width(), p->Height());
  shot.CopyPixels(0, 0, p->BoundsRect(), bay->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/processing/reference", "presets_panel_graphic_eq"));
}

}  // namespace
