// The up-mix presets on a console started as the program starts, linked to
// the engine simulator: the commands of group 1640 through the registry
// (what each command source names, preset names, the width refusals, the
// engine follow-up of a recall), and the presets panel as the group-to-group
// panel's "presets" key opens it: its place beside that panel, grey rows of
// other widths, recall by a touch, the update question, renaming and
// deleting, the operator lock on its keys. A picture of the panel beside a
// group-to-group panel is kept beside it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/ConfirmForms.h"
#include "console/MasterForm.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/RackTable.h"
#include "core/model/RTControl.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/FeedMatrix.h"
#include "core/modules/MonitorSources.h"
#include "core/modules/SoloMixMatrix.h"
#include "network/NetTestPlace.h"
#include "platform/sys/Messages.h"
#include "platform/ui/StdCtrls.h"
#include "screens/monitoring/GroupToGroup.h"
#include "screens/monitoring/GroupToGroupForm.h"
#include "screens/monitoring/SoloMatrix.h"
#include "screens/monitoring/UpMixPresets.h"
#include "screens/monitoring/UpMixPresetsForm.h"
#include "screens/monitoring/model/UpMixPresetsList.h"
#include "support/ConsoleFixture.h"
#include "support/MasterFormWorld.h"
#include "support/MirroredModelWorld.h"
#include "support/ReferenceImage.h"
#include "support/SimulatedEngine.h"
#include "ui/kit/Indicators32.h"
#include "SoloMixTestWorld.h"

// A named namespace: the test files of this program share unity units.
namespace upmixpresetstest {


// The message ID that MatrixNodeGains filters on: 8 in the high byte and 36 in the low one, 8 *
// 256 + 36 = 2084.
constexpr uint16_t kMatrixNodeGain = 8 << 8 | 36;
// 0.3125 is 5/16, which a float holds exactly, so it can be compared with EXPECT_EQ and bit for
// bit in an engine message. The tests' other gains (0.125, 0.25, 0.5, 0.75) differ from it, so
// finding it in a target points to a marked preset.
constexpr float kMarkGain = 0.3125f;

// Position counts from 0 within the group outputs. Null comes back when the console has no such
// group or Position is past its end; a negative position is not caught. With the console of SetUp,
// 0 and 1 are the stereo groups and 2 is the 5.1 group.
tChannel* GroupAt(int Position) {
  tGroup* g = tConsole::FindGroup(cgGroupOutputs);
  return g && Position < g->Count() ? g->Channel(Position) : nullptr;
}

// An engine message carries the gain as a raw 32-bit word, so the expected float is turned into
// the same word. The copy through memcpy avoids reading a float through an integer pointer, which
// the language does not allow.
uint32_t Bits(float g) {
  uint32_t w;
  std::memcpy(&w, &g, 4);
  return w;
}

// The final true marks a command given at this console. The mirroring test passes false for one
// from elsewhere, which is carried out here but not sent on to the peer.
void Exec(uint16_t Sub, int32_t Index, int32_t Value) { CommandList->Execute(upmixcmd::kGroup, Sub, Index, Value, true); }
void Rename(int32_t Index, const std::string& Text) {
  CommandList->Execute(upmixcmd::kGroup, upmixcmd::kRename, Index, tCommandValue::OfText(Text), true);
}

// The base world supplies the screen form; this fixture adds the solo mix world, the preset
// commands and the simulated engine. The preset list and the source list are global, so they are
// emptied both before and after a test: preset and source numbers in the tests count from 0.
class UpMixPresets : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    UpMixPresetsList().Clear();
    SourcesList().Clear();
    // As the program starts.
    solomixtest::InstallSoloMixWorld();
    // Installed before the console starts, in the order the program uses, so the commands and
    // hooks are there when the engine link comes up.
    InstallUpMixPresets();
    // Two stereo groups and a 5.1 group.
    ConsoleRec = tConsoleRec();
    ConsoleRec.nInputs[0] = 2;
    // The index is the width less one: nGroups[1] counts groups of width 2 and nGroups[5] groups
    // of width 6. The asserts below check that the stereo groups come first.
    ConsoleRec.nGroups[1] = 2;
    ConsoleRec.nGroups[5] = 1;
    // A failed ASSERT inside a called function returns from that function alone. This wrapper
    // makes SetUp stop as well, so the group checks below do not run on a console that did not
    // start.
    ASSERT_NO_FATAL_FAILURE(StartWithEngine(engine));
    ASSERT_EQ(GroupAt(0)->StereoMode(), smStereo);
    ASSERT_EQ(GroupAt(2)->StereoMode(), sm51);
  }
  // Goes from the outside in: panels first, then the messages still queued, then the hooks, and
  // after them the console and engine the panels were looking at. The global lists and the rack
  // table come last, so the next test starts from empty ones.
  void TearDown() override {
    CloseUpMixPresetsPanel();
    // A test that closes the group panel itself sets g2g to null, which keeps it from being closed
    // a second time here.
    if (g2g) g2g->ClosePanel();
    g2g = nullptr;
    sys::ProcessMessages();
    // The lock test puts its own functions in these hooks; an empty set keeps the lock from
    // reaching later tests.
    OperatorLockHooks = tOperatorLockHooks();
    SetUpMixPresetsReplaced(nullptr);
    solomixtest::ReleaseSoloMixWorld();
    EndFormAndEngine(engine);
    for (tRackRec& r : RackTable) r = tRackRec();
    EndWorld();
    ResetModelHooks();
    UpMixPresetsList().Clear();
    SourcesList().Clear();
    ReplaceSoloMixMatrix(nullptr);
  }
  void Reset() override {
    // NoEngine is set after the reset, so it ends up true whatever ResetRunState leaves in it.
    ResetRunState();
    NoEngine = true;
  }
  // Touch and release at a point just inside the key, so its own press handling runs as it would
  // for an operator. On a key that stays down, a second Press lets it up again.
  static void Press(tKXButton32* b) {
    b->Touch(1, 1);
    b->Release();
  }
  // A preset of the width with one marked node (leg 0 into the first
  // signal of every destination width).
  static tAudioSource* AddPreset(uint8_t Width, const std::string& Name, float Gain = kMarkGain) {
    // The list takes the preset over; the returned pointer is borrowed and ends with the preset's
    // deletion or a Clear.
    auto* p = new tAudioSource(Width);
    p->Name = Name;
    // The first argument of SetNodeGain is the destination width and the second the signal within
    // it. Marking widths 1 to 8 lets a test read the mark at (2, 0) for a stereo destination or at
    // (1, 0) for the mono node keys.
    for (int w = 1; w <= 8; ++w) p->GetFeedMatrix(0)->SetNodeGain(w, 0, Gain);
    UpMixPresetsList().Add(p);
    return p;
  }
  static tAudioSource* AddSource(tChannel* From, const std::string& Name, uint8_t Button) {
    // The source takes its width from the channel that feeds it, so a source from GroupAt(2) is
    // 5.1. Its place in the list, not its button, is the number a command source uses for it.
    auto* s = new tAudioSource(uint8_t(From->StereoMode()));
    s->SetSourceRoutes(From);
    s->Name = Name;
    s->AssignedButton = Button;
    SourcesList().Add(s);
    return s;
  }
  // The group-to-group panel of a group, and its "presets" key pressed.
  TUpMixPresetsForm& OpenFromGroup(tChannel* Group) {
    // Kept in the fixture so that TearDown can close the panel even when a test stops halfway.
    g2g = OpenGroupToGroupPanel(ScreenForms[0], Group, nullptr, 0, 0, 0, 200, 60);
    EXPECT_NE(g2g, nullptr);
    Press(g2g->UpMixPresetsButton);
    TUpMixPresetsForm* p = UpMixPresetsForm();
    // EXPECT, not ASSERT: a fatal assertion can be used only in functions returning void, and this
    // one returns a reference.
    EXPECT_NE(p, nullptr);
    return *p;
  }
  // A touch on a grid row of the panel.
  static void TouchRow(TUpMixPresetsForm& p, int Row) {
    // CellRect is relative to the grid while TouchForm takes form coordinates, hence the grid's
    // own offset added below. Row 0 holds the headings, so row 1 is preset 0, row 2 is preset 1
    // and so on.
    const gfx::TRect cell = p.Grid->CellRect(1, Row);
    p.TouchForm(ui::tsTouch, p.Grid->Left() + cell.Left + 10, p.Grid->Top() + cell.Top + 5);
    p.TouchForm(ui::tsRelease, p.Grid->Left() + cell.Left + 10, p.Grid->Top() + cell.Top + 5);
  }
  static bool Grey(TUpMixPresetsForm& p, int Row) {
    gfx::TFont f;
    // Asks the form for the font it would paint the name column with, so greyness can be tested
    // without comparing pixels.
    p.SetCellFont(f, 1, Row);
    return f.Color == 0x808080;
  }
  std::string Log() const {
    // Reads the whole log file anew at each call. Lines of earlier steps are still in it, so a
    // search needs a text that tells its own case apart.
    std::ifstream f(LogFileName());
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // The monitor-matrix node gains the engine got since the last settle.
  std::vector<uint32_t> MatrixNodeGains() {
    std::vector<uint32_t> gains;
    // Settle marks the boundary between calls: a call whose result is dropped clears away earlier
    // traffic, and the next one returns just what a later step caused.
    EXPECT_TRUE(engine->Settle());
    for (const auto& m : engine->arrived)
      if (m.ID() == kMatrixNodeGain) gains.push_back(m.Data(0));
    return gains;
  }

  std::unique_ptr<enginetest::tSimulatedEngine> engine;
  // Borrowed, not owned: it is set when a test opens the group panel and must be null once that
  // panel has closed.
  TGroupToGroupForm* g2g = nullptr;
};

// ---- Commands ----

TEST_F(UpMixPresets, AreRegisteredAsDataCommandsThatMacrosDoNotRecord) {
  struct Case {
    uint16_t Sub;
    const char* Text;
    bool IsText;
  };
  // The command numbers are written out instead of taken from upmixcmd, so a changed constant
  // fails here instead of passing unnoticed.
  for (const Case& c : {Case{200, "Recall UpMix Preset", false}, {201, "New UpMix Preset", false},
                        {204, "Update UpMix Preset", false}, {206, "Rename UpMix Preset", true},
                        {209, "Delete UpMix Preset", false}}) {
    const tCommandRec* r = CommandList->Find(1640, c.Sub);
    ASSERT_NE(r, nullptr) << c.Sub;
    EXPECT_EQ(r->Description, c.Text);
    EXPECT_EQ(r->MacroGroup, 0);
    EXPECT_EQ(r->DataType == cdtString, c.IsText) << c.Sub;
    if (!c.IsText) {
      // The zero range does not limit what may be passed: the tests below send channel sources as
      // the value and they arrive whole.
      EXPECT_EQ(r->MinValue, 0);
      EXPECT_EQ(r->MaxValue, 0);
    }
  }
}

TEST_F(UpMixPresets, TheCommandSourceNamesAGroupASoloWidthOrAMonitoringSource) {
  tAudioSource* first = AddSource(GroupAt(0), "Playback", 1);
  tAudioSource* second = AddSource(GroupAt(2), "Film", 2);
  struct Case {
    const char* What;
    int Source;
    const tAudioSource* Want;
    uint16_t ChannelID;  // the channel standing for it; 0 none
  };
  // A solo source names a width through its position, 3 for LCR or 6 for 5.1, but the channel
  // standing for it is the same solo buss at position 0 for both widths.
  const uint16_t solo = ChannelIDOf(cgSolo, 0);
  const Case cases[] = {
      {"group", upmixcmd::ChannelSource(GroupAt(1)->ID()), GroupAt(1)->BussToBussMatrix, GroupAt(1)->ID()},
      {"5.1 group", upmixcmd::ChannelSource(GroupAt(2)->ID()), GroupAt(2)->BussToBussMatrix, GroupAt(2)->ID()},
      {"solo LCR", upmixcmd::ChannelSource(ChannelIDOf(cgSolo, 3)), CurrentSoloMixMatrix().GetMatrix(3), solo},
      {"solo 5.1", upmixcmd::ChannelSource(ChannelIDOf(cgSolo, 6)), CurrentSoloMixMatrix().GetMatrix(6), solo},
      {"input: no group source", upmixcmd::ChannelSource(0x0100), nullptr, 0},
      {"no such channel", upmixcmd::ChannelSource(0x0655), nullptr, 0},
      {"monitoring source 0", 0, first, 0},
      {"monitoring source 1", 1, second, 0},
      {"past the sources", 2, nullptr, 0},
      {"negative", -1, nullptr, 0},
  };
  for (const Case& c : cases) {
    // Set to null for each case, so a lookup that finds no channel shows as ID 0 and not as the
    // channel of the case before.
    tChannel* ch = nullptr;
    EXPECT_EQ(FindUpMixSource(c.Source, &ch), c.Want) << c.What;
    EXPECT_EQ(ch ? ch->ID() : 0, c.ChannelID) << c.What;
    // A new preset is made exactly from a source that answers.
    const int before = UpMixPresetsList().Count();
    Exec(upmixcmd::kNew, 0, c.Source);
    EXPECT_EQ(UpMixPresetsList().Count(), before + (c.Want ? 1 : 0)) << c.What;
  }
  // Commands naming no source or no preset change nothing.
  AddPreset(2, "kept", 0.5f);
  // Six of the cases above have a source and made a preset, so "kept" is the seventh and last is
  // 6; last + 1 is the first number that names nothing.
  const int last = UpMixPresetsList().Count() - 1;
  // The new presets above marked the session as changed. Clearing the flag lets the check at the
  // end speak for the refused commands alone.
  SetSessionChanged(false);
  for (auto [sub, index, value] : {std::tuple{upmixcmd::kRecall, last, 2}, {upmixcmd::kRecall, last + 1, 0}, {upmixcmd::kUpdate, last, -1},
                                   {upmixcmd::kUpdate, last + 1, 0}, {upmixcmd::kDelete, last + 1, 0}, {upmixcmd::kDelete, -1, 0}})
    Exec(sub, index, value);
  EXPECT_EQ(UpMixPresetsList().Count(), last + 1);
  EXPECT_FALSE(SessionChanged);
}

TEST_F(UpMixPresets, ANewPresetTakesTheSourcesNameOrItsChannelsTitleAndItsNodes) {
  // 25 characters, to be cut to 15. The fifteenth is the space after "wide", so the expected name
  // ends in a space: the cut does not trim.
  GroupAt(0)->DataRec.Title = "Orchestra wide stereo bus";
  GroupAt(1)->BussToBussMatrix->Name = "Own fold";
  AddSource(GroupAt(2), "Playback 5.1", 1);
  tChannel* soloBuss = nullptr;
  // The solo buss is looked up through the command source itself, so the expected name comes from
  // the very channel that the new preset's name is taken from.
  FindUpMixSource(upmixcmd::ChannelSource(ChannelIDOf(cgSolo, 3)), &soloBuss);
  ASSERT_NE(soloBuss, nullptr);
  struct Case {
    const char* What;
    int Source;
    std::string Name;
    int Width;
  };
  const Case cases[] = {
      {"group without a name: its title, cut", upmixcmd::ChannelSource(GroupAt(0)->ID()), "Orchestra wide ", 2},
      {"group with a name of its own", upmixcmd::ChannelSource(GroupAt(1)->ID()), "Own fold", 2},
      {"monitoring source", 0, "Playback 5.1", 6},
      {"solo source", upmixcmd::ChannelSource(ChannelIDOf(cgSolo, 3)), soloBuss->Title().substr(0, 15), 3},
  };
  for (const Case& c : cases) {
    tAudioSource* from = FindUpMixSource(c.Source);
    ASSERT_NE(from, nullptr) << c.What;
    // The far corner of the source: last leg, widest destination, last signal. For a stereo source
    // that is leg 1 at (8, 7); finding it in the preset shows that the copy reaches to the end and
    // not just the first matrix.
    from->GetFeedMatrix(from->Count() - 1)->SetNodeGain(8, 7, 0.125f);
    SetSessionChanged(false);
    Exec(upmixcmd::kNew, 0, c.Source);
    // A new preset goes to the end of the list, whatever was in it before.
    const tAudioSource* p = UpMixPresetsList().Item(UpMixPresetsList().Count() - 1);
    EXPECT_EQ(p->Name, c.Name) << c.What;
    EXPECT_EQ(p->StereoMode, c.Width) << c.What;
    EXPECT_EQ(p->Count(), c.Width) << c.What;
    EXPECT_EQ(p->GetFeedMatrix(c.Width - 1)->GetNodeGain(8, 7), 0.125f) << c.What;
    EXPECT_TRUE(SessionChanged) << c.What;
  }
}

TEST_F(UpMixPresets, UpdateAndRecallRefuseASourceOfAnotherWidthAndSayWhy) {
  tAudioSource* stereo = AddPreset(2, "stereo", 0.5f);
  tAudioSource* wide = AddPreset(6, "wide", 0.25f);
  tAudioSource* group = GroupAt(0)->BussToBussMatrix;
  // Read before any command, so the check further down can show that 0.5 came from the recall and
  // was not there already.
  const float before = group->GetFeedMatrix(0)->GetNodeGain(2, 0);
  struct Case {
    uint16_t Sub;
    int Preset;
    bool Done;
  };
  // The two refusals run before the recall that succeeds. Preset 1 is 5.1 and the group stereo, so
  // neither direction of copying is allowed; preset 0 has the group's width.
  for (const Case& c : {Case{upmixcmd::kRecall, 1, false}, {upmixcmd::kUpdate, 1, false}, {upmixcmd::kRecall, 0, true}}) {
    Exec(c.Sub, c.Preset, upmixcmd::ChannelSource(GroupAt(0)->ID()));
    // The line holds the command and preset numbers, so each case has a text of its own in the
    // growing log. For the recall that succeeds, the same line must be absent.
    const std::string line = "UpMix Preset 1640/" + std::to_string(c.Sub) + " refused: preset " +
                             std::to_string(c.Preset) + " is 5.1, source " +
                             std::to_string(upmixcmd::ChannelSource(GroupAt(0)->ID())) + " is stereo";
    EXPECT_EQ(Log().find(line) != std::string::npos, !c.Done) << c.Sub << " " << c.Preset;
  }
  EXPECT_EQ(wide->GetFeedMatrix(0)->GetNodeGain(1, 0), 0.25f) << "the 5.1 preset kept its gains";
  EXPECT_NE(before, 0.5f);
  EXPECT_EQ(group->GetFeedMatrix(0)->GetNodeGain(2, 0), 0.5f) << "the stereo preset recalled";
  // An update of the same width copies the source's gains.
  group->GetFeedMatrix(1)->SetNodeGain(6, 3, 0.75f);
  Exec(upmixcmd::kUpdate, 0, upmixcmd::ChannelSource(GroupAt(0)->ID()));
  EXPECT_EQ(stereo->GetFeedMatrix(1)->GetNodeGain(6, 3), 0.75f);
}

TEST_F(UpMixPresets, RenameKeepsFifteenCharactersAndDeleteFreesThePreset) {
  AddPreset(2, "one");
  AddPreset(2, "two");
  struct Case {
    std::string Text, Kept;
  };
  // "Twenty characte" is the first 15 of 20 characters. An empty text is accepted too and leaves
  // the preset without a name.
  for (const Case& c : {Case{"Twenty characters!!!", "Twenty characte"}, {"short", "short"}, {"", ""}}) {
    Rename(0, c.Text);
    EXPECT_EQ(UpMixPresetsList().Item(0)->Name, c.Kept);
  }
  // With two presets, 2 is one past the end and must change nothing. The delete after it moves
  // "two" down from number 1 to 0.
  Rename(2, "nowhere");
  Exec(upmixcmd::kDelete, 0, 0);
  ASSERT_EQ(UpMixPresetsList().Count(), 1);
  EXPECT_EQ(UpMixPresetsList().Item(0)->Name, "two");
}

TEST_F(UpMixPresets, RecallOntoAHeardMonitoringSourceResendsItsNodesAndOntoAnotherDoesNot) {
  ASSERT_NE(ControlRoomModule, nullptr);
  tAudioSource* heard = AddSource(GroupAt(0), "heard", 1);
  tAudioSource* quiet = AddSource(GroupAt(1), "quiet", 2);
  AddPreset(2, "mark");
  // SourceControls is indexed by the source's button, not its list position: "heard" is source 0
  // but has button 1, and its bit in SourcesSelected is 1 << 1 = 2.
  tController* button = ControlRoomModule->SourceControls[1];
  ASSERT_NE(button, nullptr);
  button->SetFromSurface(false, 1);
  // The press is only stored until the controls are serviced and the queued inputs processed;
  // without both calls the selection could not be relied on below.
  ServiceRTControls();
  ProcessQueuedInputs();
  ASSERT_EQ(ControlRoomModule->SourcesSelected, 1u << 1);
  // Throws away the gains sent while the source was being selected, so the cases below see their
  // own traffic alone.
  MatrixNodeGains();

  struct Case {
    const char* What;
    int Source;
    const tAudioSource* Target;
    bool Resent;
  };
  // The model changes in both cases; just the engine traffic differs. The unheard source must send
  // no node gain at all, while for the heard one it is enough that the mark is among those sent.
  for (const Case& c : {Case{"not selected", 1, quiet, false}, {"selected", 0, heard, true}}) {
    Exec(upmixcmd::kRecall, 0, c.Source);
    ProcessQueuedInputs();
    EXPECT_EQ(c.Target->GetFeedMatrix(0)->GetNodeGain(2, 0), kMarkGain) << c.What;
    const std::vector<uint32_t> gains = MatrixNodeGains();
    EXPECT_EQ(std::find(gains.begin(), gains.end(), Bits(kMarkGain)) != gains.end(), c.Resent) << c.What;
    if (!c.Resent) {
      EXPECT_TRUE(gains.empty()) << c.What;
    }
  }
  EXPECT_EQ(ControlRoomModule->SourcesSelected, 1u << 1) << "reconnected, still heard";
}

TEST_F(UpMixPresets, RecallOntoAGroupOrASoloWidthRedrawsItsPanel) {
  AddPreset(3, "lcr");
  AddPreset(2, "stereo");
  // The solo mix panel on LCR, the group-to-group panel on a stereo group.
  auto* opener = OpenPanels().Find<ISoloMixPanelOpener>();
  ASSERT_NE(opener, nullptr);
  opener->OpenSoloMixPanel(ScreenForms[0], nullptr, 0, 0, 100, 60);
  // The registry hands out the panel by its interface; the cast reaches the form, whose keys the
  // test presses and reads.
  auto* solo = dynamic_cast<TSoloMatrixForm*>(OpenPanels().Find<ISoloMixPanel>());
  ASSERT_NE(solo, nullptr);
  Press(solo->MixLCRButton);
  ASSERT_EQ(solo->CurrentSourceType(), 3);
  g2g = OpenGroupToGroupPanel(ScreenForms[0], GroupAt(0), nullptr, 0, 0, 0, 200, 60);
  struct Case {
    const char* What;
    int Preset;
    int Source;
    tKXButton32* Feed;  // the shown leg's node into the first mono signal
  };
  // Preset and target must share a width or the recall is refused: preset 0 is LCR for the solo
  // matrix, preset 1 stereo for the group.
  for (const Case& c : {Case{"solo LCR", 0, upmixcmd::ChannelSource(ChannelIDOf(cgSolo, 3)), solo->FeedButtons[1][0]},
                        {"group", 1, upmixcmd::ChannelSource(GroupAt(0)->ID()), g2g->FeedButtons[1][0]}}) {
    Exec(upmixcmd::kRecall, c.Preset, c.Source);
    EXPECT_EQ(FindUpMixSource(c.Source)->GetFeedMatrix(0)->GetNodeGain(1, 0), kMarkGain) << c.What;
    // GainCaption needs this output argument; its result does not matter here. Using the panel's
    // own caption function ties the check to the gain and not to how it is written.
    bool listed = false;
    EXPECT_EQ(c.Feed->Caption(), TGroupToGroupForm::GainCaption(kMarkGain, listed)) << c.What;
  }
  // TearDown knows the group panel but not this one, so the test closes it itself.
  solo->ClosePanel();
}

// ---- The panel ----

TEST_F(UpMixPresets, ThePresetsKeyOpensThePanelBesideTheGroupPanelAndFollowsIt) {
  TUpMixPresetsForm& p = OpenFromGroup(GroupAt(0));
  EXPECT_EQ(p.Title(), "UpMix/DownMix Presets");
  EXPECT_EQ(p.CallingButton, g2g->UpMixPresetsButton);
  EXPECT_EQ(g2g->UpMixPresetsButton->Value(), 1);
  EXPECT_EQ(p.Width(), TUpMixPresetsForm::kWidth);
  EXPECT_EQ(p.Height(), TUpMixPresetsForm::kHeight);
  EXPECT_EQ(p.CommandSource, upmixcmd::ChannelSource(GroupAt(0)->ID()));
  EXPECT_EQ(p.StereoMode, 2);
  EXPECT_EQ(p.Grid->Cells(0, 0), "type");
  EXPECT_EQ(p.Grid->Cells(1, 0), "name");
  for (auto [key, caption] : {std::pair{p.NewButton, " new"}, {p.UpdateButton, " update"},
                              {p.EditButton, "  edit name"}, {p.DeleteButton, " delete"}})
    EXPECT_EQ(key->Caption(), caption);
  EXPECT_EQ(p.MessageLabel->Caption(), "touch preset_to recall");
  // The confirm key carries its command as one number, group in the high word and subcommand in
  // the low: 1640 * 65536 + 209 = 107479249.
  EXPECT_EQ(p.SelectConfirmButton->MessageHeader(), 1640u << 16 | 209u);
  const int ownerWidth = ScreenForms[0]->Width();
  struct Case {
    int GroupLeft, PresetsLeft;
  };
  // The panel stands to the left of the group panel while its 360 pixels fit: 360 gives 0 and 500
  // gives 140. From 0 or 300 that would be negative, so it goes to the right side, held back so
  // that it does not run past the owner's right edge.
  for (const Case& c : {Case{360, 0}, {500, 140}, {0, std::min(664, ownerWidth - p.Width())},
                        {300, ownerWidth - p.Width()}}) {
    // Moving the group panel alone is enough; the presets are not told separately, and the checks
    // read where they have followed to.
    g2g->SetBounds(c.GroupLeft, 80, g2g->Width(), g2g->Height());
    EXPECT_EQ(p.Left(), c.PresetsLeft) << c.GroupLeft;
    EXPECT_EQ(p.Top(), 80) << c.GroupLeft;
  }
  // The group panel shows another group: the presets serve it.
  g2g->SetChannel(GroupAt(2));
  EXPECT_EQ(p.CommandSource, upmixcmd::ChannelSource(GroupAt(2)->ID()));
  EXPECT_EQ(p.StereoMode, 6);
  // The key released closes it; pressed again it opens; the group panel
  // closing takes it along.
  Press(g2g->UpMixPresetsButton);
  // The panel counts as closed at once, before the queued messages run. From here on the test asks
  // UpMixPresetsPanel() and no longer uses p, which belongs to the closed panel.
  EXPECT_EQ(UpMixPresetsPanel(), nullptr);
  sys::ProcessMessages();
  Press(g2g->UpMixPresetsButton);
  ASSERT_NE(UpMixPresetsPanel(), nullptr);
  g2g->ClosePanel();
  g2g = nullptr;
  EXPECT_EQ(UpMixPresetsPanel(), nullptr);
  sys::ProcessMessages();
}

TEST_F(UpMixPresets, InRecallModeOtherWidthsAreGreyAndATouchRecallsOnlyTheSameWidth) {
  AddPreset(6, "film", 0.5f);
  AddPreset(2, "wide stereo");
  TUpMixPresetsForm& p = OpenFromGroup(GroupAt(0));
  EXPECT_EQ(p.Grid->Cells(0, 1), "5.1");
  EXPECT_EQ(p.Grid->Cells(1, 1), "film");
  EXPECT_EQ(p.Grid->Cells(0, 2), "stereo");
  tAudioSource* group = GroupAt(0)->BussToBussMatrix;
  struct Case {
    int Action;
    bool GreyFilm, GreyStereo;
  };
  // Width matters for recall (0) and update, which copy gains between preset and source. A name or
  // a deletion does not depend on it, so in those modes no row is grey.
  for (const Case& c :
       {Case{0, true, false}, {upmixcmd::kUpdate, true, false}, {upmixcmd::kEditName, false, false}, {upmixcmd::kDelete, false, false}}) {
    p.SetAction(c.Action);
    EXPECT_EQ(Grey(p, 1), c.GreyFilm) << c.Action;
    EXPECT_EQ(Grey(p, 2), c.GreyStereo) << c.Action;
  }
  p.SetAction(0);
  // The grey row does nothing; the stereo one recalls at once, and an edit
  // on the group panel then clears the row.
  TouchRow(p, 1);
  // Row 0 is the heading row and serves as "no preset active".
  EXPECT_EQ(p.ActiveRow, 0);
  EXPECT_NE(group->GetFeedMatrix(0)->GetNodeGain(2, 0), kMarkGain);
  TouchRow(p, 2);
  EXPECT_EQ(group->GetFeedMatrix(0)->GetNodeGain(2, 0), kMarkGain);
  EXPECT_EQ(p.ActiveRow, 2);
  // A node edited by hand means the group no longer matches the recalled preset, so the mark on
  // its row must go.
  Press(g2g->FeedButtons[1][0]);
  EXPECT_EQ(p.ActiveRow, 0);
}

TEST_F(UpMixPresets, UpdateAsksOverTheRowAndEitherAnswerReturnsToRecall) {
  AddPreset(2, "wide stereo", 0.5f);
  AddPreset(6, "film");
  GroupAt(0)->DataRec.Title = "Strings";
  TUpMixPresetsForm& p = OpenFromGroup(GroupAt(0));
  tAudioSource* preset = UpMixPresetsList().Item(0);
  GroupAt(0)->BussToBussMatrix->GetFeedMatrix(0)->SetNodeGain(2, 0, 0.125f);
  struct Case {
    bool Yes;
    float After;
  };
  // "No" has to come first: it must leave the preset at 0.5, and after "yes" the preset already
  // holds the group's 0.125. Both rounds start with the update key, as either answer drops back to
  // recall mode.
  for (const Case& c : {Case{false, 0.5f}, {true, 0.125f}}) {
    Press(p.UpdateButton);
    EXPECT_EQ(p.Action, upmixcmd::kUpdate);
    EXPECT_EQ(p.MessageLabel->Caption(), "touch preset_to update");
    // A preset of another width asks nothing.
    TouchRow(p, 2);
    EXPECT_EQ(p.UpdateConfirmForm, nullptr);
    EXPECT_EQ(p.ActiveRow, 0);
    TouchRow(p, 1);
    ASSERT_NE(p.UpdateConfirmForm, nullptr);
    EXPECT_EQ(p.UpdateConfirmForm->MessageLines(),
              (std::vector<std::string>{"Replace contents of wide stereo", "with current Strings settings?"}));
    Press(c.Yes ? p.UpdateConfirmForm->YesButton : p.UpdateConfirmForm->NoButton);
    // Lets the answered question finish closing, after which the panel must have let go of its
    // pointer.
    sys::ProcessMessages();
    EXPECT_EQ(p.UpdateConfirmForm, nullptr);
    EXPECT_EQ(p.Action, 0) << c.Yes;
    EXPECT_EQ(p.UpdateButton->Value(), 0);
    EXPECT_EQ(preset->GetFeedMatrix(0)->GetNodeGain(2, 0), c.After) << c.Yes;
  }
  // Without a name or a title the source goes by its type.
  GroupAt(0)->DataRec.Title.clear();
  EXPECT_EQ(UpMixSourceName(upmixcmd::ChannelSource(GroupAt(0)->ID())), "stereo");
}

TEST_F(UpMixPresets, NewNamesThePresetAtOnceAndEditRenamesCutToFifteen) {
  GroupAt(0)->DataRec.Title = "Brass";
  TUpMixPresetsForm& p = OpenFromGroup(GroupAt(0));
  Press(p.NewButton);
  ASSERT_EQ(UpMixPresetsList().Count(), 1);
  // The preset exists and has the group's title before anything is typed; the editor opened on its
  // row just renames it.
  EXPECT_EQ(UpMixPresetsList().Item(0)->Name, "Brass");
  EXPECT_EQ(p.Action, upmixcmd::kNew);
  EXPECT_EQ(p.MessageLabel->Caption(), "enter name");
  EXPECT_EQ(p.ActiveRow, 1);
  ASSERT_TRUE(p.Grid->EditorMode());
  ASSERT_NE(p.Grid->InplaceEditor(), nullptr);
  EXPECT_EQ(p.Grid->InplaceEditor()->MaxLength, 15);
  p.Grid->InplaceEditor()->SetText("Brass fold");
  char enter = char(ui::VK_RETURN);
  // The key goes straight to the grid's handler, so the test does not depend on which control has
  // the keyboard focus.
  p.GridKeyPress(p.Grid, enter);
  EXPECT_EQ(UpMixPresetsList().Item(0)->Name, "Brass fold");
  EXPECT_EQ(p.Action, 0);
  EXPECT_EQ(p.NewButton->Value(), 0);

  Press(p.EditButton);
  EXPECT_EQ(p.Action, upmixcmd::kEditName);
  EXPECT_EQ(p.MessageLabel->Caption(), "touch preset_to edit");
  TouchRow(p, 1);
  ASSERT_TRUE(p.Grid->EditorMode());
  EXPECT_EQ(p.Grid->InplaceEditor()->MaxLength, 15);
  // 20 characters; the first 15 are exactly "Brass and winds", so the exclamation marks are what
  // is lost, both in the list and in the grid.
  p.Grid->InplaceEditor()->SetText("Brass and winds!!!!!");
  enter = char(ui::VK_RETURN);
  p.GridKeyPress(p.Grid, enter);
  EXPECT_EQ(UpMixPresetsList().Item(0)->Name, "Brass and winds");
  EXPECT_EQ(p.Grid->Cells(1, 1), "Brass and winds");
}

TEST_F(UpMixPresets, ConfirmingADeleteSelectionDeletesEachAndReturnsToRecall) {
  for (const char* n : {"a", "b", "c", "d"}) AddPreset(2, n);
  TUpMixPresetsForm& p = OpenFromGroup(GroupAt(0));
  Press(p.DeleteButton);
  EXPECT_EQ(p.Action, upmixcmd::kDelete);
  EXPECT_EQ(p.MessageLabel->Caption(), "select presets_to delete");
  EXPECT_TRUE(p.SelectPanel->Visible());
  // Rows 1 and 3 are "a" and "c", numbers 0 and 2. Deleting "a" first moves "c" to 1 and "d" to 2,
  // so deleting by the old numbers would take "d" and leave "c". "b" and "d" left over shows that
  // the marked presets themselves went.
  TouchRow(p, 1);
  TouchRow(p, 3);
  TouchRow(p, 7);  // past the library: ignored
  ASSERT_NE(p.SelectList, nullptr);
  EXPECT_EQ(p.SelectList->Count(), 2);
  ASSERT_TRUE(p.SelectConfirmButton->Enabled());
  Press(p.SelectConfirmButton);
  ASSERT_EQ(UpMixPresetsList().Count(), 2);
  EXPECT_EQ(UpMixPresetsList().Item(0)->Name, "b");
  EXPECT_EQ(UpMixPresetsList().Item(1)->Name, "d");
  EXPECT_EQ(p.Action, 0);
  EXPECT_EQ(p.MessageLabel->Caption(), "touch preset_to recall");
  EXPECT_FALSE(p.SelectPanel->Visible());
  EXPECT_EQ(p.Grid->Cells(1, 1), "b");
  // Two presets remain, so row 3 must be blank and not still show a name from before the delete.
  EXPECT_EQ(p.Grid->Cells(1, 3), "");
}

TEST_F(UpMixPresets, ALockedConsoleRefusesTheFourKeysButNotARecall) {
  AddPreset(2, "stereo");
  TUpMixPresetsForm& p = OpenFromGroup(GroupAt(0));
  // The lock is put on after the panel is open, so it is the panel's own keys that are tested and
  // not the key that opened it.
  OperatorLockHooks.SecurityState = [] { return int(lsLive); };
  // One restriction bit, 1 << 6 = 64, together with the live state is enough to refuse the four
  // keys.
  OperatorLockHooks.LiveRestrictions = [] { return uint32_t(1u << 6); };
  for (tKXButton32* key : {p.NewButton, p.UpdateButton, p.EditButton, p.DeleteButton}) {
    Press(key);
    // A refused key must also spring back; left down, it would show a mode the panel is not in.
    EXPECT_EQ(key->Value(), 0) << key->Caption();
    EXPECT_EQ(p.Action, 0) << key->Caption();
  }
  EXPECT_EQ(UpMixPresetsList().Count(), 1);
  EXPECT_TRUE(Shown("Return to Setup state to enable this operation"));
  TouchRow(p, 1);
  EXPECT_EQ(GroupAt(0)->BussToBussMatrix->GetFeedMatrix(0)->GetNodeGain(2, 0), kMarkGain);
}

// The session loader puts a loaded library in place through
// ReplaceUpMixPresets (the sessions tests hold that); the open panel then
// shows it, back in recall mode.
TEST_F(UpMixPresets, ALoadedLibraryRefillsTheOpenPanel) {
  AddPreset(6, "other");
  TUpMixPresetsForm& p = OpenFromGroup(GroupAt(0));
  EXPECT_EQ(p.Grid->Cells(1, 1), "other");
  // Puts the panel in delete mode first, so that its return to recall mode after the load can be
  // seen.
  Press(p.DeleteButton);
  ASSERT_EQ(p.Action, upmixcmd::kDelete);
  tUpMixPresetsList loaded;
  auto* saved = new tAudioSource(2);
  saved->Name = "saved";
  loaded.Add(saved);
  // The presets are moved, not copied: the loaded list ends up empty and the library holds the
  // same object that was added to it, so saved stays a valid pointer.
  ReplaceUpMixPresets(loaded);
  EXPECT_EQ(loaded.Count(), 0);
  ASSERT_EQ(UpMixPresetsList().Count(), 1);
  EXPECT_EQ(UpMixPresetsList().Item(0), saved);
  EXPECT_EQ(p.Action, 0);
  EXPECT_EQ(p.Grid->Cells(1, 1), "saved");
  EXPECT_EQ(p.Grid->Cells(0, 1), "stereo");
}

TEST_F(UpMixPresets, ThePanelBesideAGroupPanelAsTheOperatorSeesIt) {
  AddPreset(2, "Wide stereo");
  AddPreset(6, "Film fold");
  AddPreset(2, "Narrow");
  AddPreset(1, "Mono sum");
  TUpMixPresetsForm& p = OpenFromGroup(GroupAt(0));
  // With the group panel exactly one presets width from the left edge, the two stand side by side
  // without a gap and the picture starts at 0.
  g2g->SetBounds(TUpMixPresetsForm::kWidth, 60, g2g->Width(), g2g->Height());
  ASSERT_EQ(p.Left(), 0);
  // Recalls the preset, so the picture shows an active row and the recalled gains on the group
  // panel. The 5.1 and mono presets give it grey rows.
  TouchRow(p, 1);
  ASSERT_EQ(p.ActiveRow, 1);
  // The pixels are taken from the form's surface, so everything must be painted before they are
  // copied.
  form->PaintAll();
  gfx::TBitmap32 shot;
  // Covers both panels from the left edge of one to the right edge of the other, as high as the
  // taller of the two.
  const gfx::TRect both{p.Left(), 60, g2g->Left() + g2g->Width(), 60 + std::max(p.Height(), g2g->Height())};
  shot.SetSize(both.Right - both.Left, both.Bottom - both.Top);
  shot.CopyPixels(0, 0, both, form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/monitoring/reference", "upmix_presets_beside_group"));
}

TEST_F(UpMixPresets, TheSoloMixPanelsKeyServesTheWidthItShows) {
  AddPreset(3, "lcr");
  AddPreset(2, "stereo");
  auto* opener = OpenPanels().Find<ISoloMixPanelOpener>();
  ASSERT_NE(opener, nullptr);
  opener->OpenSoloMixPanel(ScreenForms[0], nullptr, 0, 0, 500, 60);
  auto* solo = dynamic_cast<TSoloMatrixForm*>(OpenPanels().Find<ISoloMixPanel>());
  ASSERT_NE(solo, nullptr);
  Press(solo->MixLCRButton);
  Press(solo->UpMixPresetsButton);
  TUpMixPresetsForm* p = UpMixPresetsForm();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->CommandSource, upmixcmd::ChannelSource(ChannelIDOf(cgSolo, 3)));
  EXPECT_EQ(p->StereoMode, 3);
  EXPECT_FALSE(Grey(*p, 1));
  EXPECT_TRUE(Grey(*p, 2));
  // Another width picked on the solo panel: the presets follow it.
  Press(solo->MixStereoButton);
  // The panel stays open and is pointed at the new width, so the two rows swap: LCR turns grey and
  // stereo can be recalled.
  EXPECT_EQ(p->CommandSource, upmixcmd::ChannelSource(ChannelIDOf(cgSolo, 2)));
  EXPECT_TRUE(Grey(*p, 1));
  TouchRow(*p, 2);
  EXPECT_EQ(CurrentSoloMixMatrix().GetMatrix(2)->GetFeedMatrix(0)->GetNodeGain(2, 0), kMarkGain);
  // Closing the solo panel must take the presets panel along, as the group panel does. TearDown
  // does not know this panel, so it is closed here.
  solo->ClosePanel();
  EXPECT_EQ(UpMixPresetsPanel(), nullptr);
  sys::ProcessMessages();
}

// ---- Mirrored consoles ----

class UpMixPresetsMirroring : public consoletest::MirroredModelWorld {
protected:
  // This world opens no panels, so just the sources and commands are installed. The console gets
  // one stereo and one 5.1 group, at positions 0 and 1 of the group outputs.
  void Install(tConsoleRec& Rec) override {
    UpMixPresetsList().Clear();
    InstallGroupToGroupSources();
    RegisterGroupToGroupCommands();
    InstallUpMixPresets();
    Rec.nGroups[1] = 1;
    Rec.nGroups[5] = 1;
  }
  void TearDown() override {
    // Taken out before the base class ends its world, so that emptying the list afterwards finds
    // no hook left.
    SetUpMixPresetsReplaced(nullptr);
    MirroredModelWorld::TearDown();
    UpMixPresetsList().Clear();
  }
  // One command as the peer received it, cut down to the parts the test compares. A text command
  // leaves Value at 0 and a number command leaves Text empty, so the default comparison works for
  // both.
  struct tSent {
    int Category, Sub;
    int32_t Index, Value;
    std::string Text;
    bool operator==(const tSent&) const = default;
  };
  static std::vector<tSent> Sent1640(const std::vector<netsim::tWireMessage>& got) {
    std::vector<tSent> sent;
    for (const auto& m : got) {
      // Keeps the commands of group 1640 in their two forms, category 1 with a number and category
      // 3 with a text; whatever else the link carries is passed over.
      if (m.IDhi() != 1640 || (m.Category() != 1 && m.Category() != 3)) continue;
      std::string text;
      if (m.Category() == 3) {
        // The text is preceded by its length at byte 16 and starts at byte 20: "Twenty characte"
        // has length 15 and takes bytes 20 to 34.
        const int32_t n = m.I32(16);
        text.assign(m.Bytes.begin() + 20, m.Bytes.begin() + 20 + n);
      }
      sent.push_back({m.Category(), m.IDlo(), m.ListIndex(), m.Category() == 1 ? m.IntValue() : 0, text});
    }
    return sent;
  }
  };

TEST_F(UpMixPresetsMirroring, LocalChangesGoToThePeerAndThePeersActHereWithoutComingBack) {
  netsim::tNetPeerSim& p = MirroredPeer();
  const int32_t stereo = upmixcmd::ChannelSource(ChannelIDOf(cgGroupOutputs, 0));
  const int32_t wide = upmixcmd::ChannelSource(ChannelIDOf(cgGroupOutputs, 1));
  ASSERT_NE(FindUpMixSource(stereo), nullptr);
  ASSERT_EQ(FindUpMixSource(wide)->StereoMode, 6);
  // The peer's new preset and its name act here and are not sent back.
  p.Send(netsim::CommandMessage(1, 1640, upmixcmd::kNew, 0, stereo));
  // The preset must have arrived before the rename is sent and Item(0) is read; PumpUntil keeps
  // the link running until then.
  ASSERT_TRUE(PumpUntil([] { return UpMixPresetsList().Count() == 1; }));
  p.Send(netsim::BlockCommandMessage(3, 1640, upmixcmd::kRename, 0, "from the peer"));
  ASSERT_TRUE(PumpUntil([] { return UpMixPresetsList().Item(0)->Name == "from the peer"; }));
  // What the peer should get, in order. Its own two commands are missing because they must not
  // come back, and the rename carries the text already cut to 15 characters.
  const std::vector<tSent> local = {
      {1, upmixcmd::kNew, 0, wide, ""},
      {1, upmixcmd::kUpdate, 0, stereo, ""},
      {1, upmixcmd::kRecall, 0, stereo, ""},
      {3, upmixcmd::kRename, 1, 0, "Twenty characte"},
      {1, upmixcmd::kDelete, 0, 0, ""},
  };
  // The peer's stereo preset is number 0, so this 5.1 one becomes 1 and is the one renamed.
  // Deleting 0 then moves it to 0, which the refusals below rely on.
  Exec(upmixcmd::kNew, 0, wide);
  Exec(upmixcmd::kUpdate, 0, stereo);
  Exec(upmixcmd::kRecall, 0, stereo);
  Rename(1, "Twenty characters!!!");
  Exec(upmixcmd::kDelete, 0, 0);
  // Waits for at least the expected number; the comparison after it covers the whole list, so an
  // echoed or extra command would fail it.
  ASSERT_TRUE(PumpUntil([&] { return Sent1640(p.Received()).size() >= local.size(); }));
  EXPECT_EQ(Sent1640(p.Received()), local);
  // Refused or naming nothing, or from elsewhere: nothing goes; the next
  // real change is the next thing the peer gets.
  Exec(upmixcmd::kUpdate, 0, stereo);  // the one left is 5.1
  Exec(upmixcmd::kRecall, 3, stereo);
  Exec(upmixcmd::kNew, 0, 40000);
  // Given with false, the command acts here but is not sent on. It makes a second preset, number
  // 1, which gives the delete below something real to remove.
  CommandList->Execute(upmixcmd::kGroup, upmixcmd::kNew, 0, stereo, false);
  const tSent last = {1, upmixcmd::kDelete, 1, 0, ""};
  Exec(upmixcmd::kDelete, 1, 0);
  ASSERT_TRUE(PumpUntil([&] { return Sent1640(p.Received()).size() > local.size(); }));
  const std::vector<tSent> all = Sent1640(p.Received());
  // Exactly one more message. Had one of the four commands above been sent, it would have been
  // counted here as well.
  ASSERT_EQ(all.size(), local.size() + 1);
  EXPECT_EQ(all.back(), last);
}

}  // namespace upmixpresetstest
