// The Signal Overs list through the program: the main form built against
// the engine simulator, overs reported by the simulated engine for the
// local rack's sockets, group 115 run through the command registry and the
// panel touched as the operator touches it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineIDs.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/ModuleSupport.h"
#include "core/model/ModelHooks.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/monitoring/console/SignalsOverForm.h"
#include "support/ConsoleFixture.h"
#include "support/MasterFormWorld.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripScreens.h"
#include "surface/banks/SurfaceUnit.h"
#include "support/ReferenceImage.h"
#include "support/SimulatedEngine.h"
#include "ui/kit/Indicators32.h"

namespace {

// Runs the over list from the engine's message to the pixels on the panel. A test calls Start
// first, since that builds the main form with the engine; Over then sends a socket's state and
// ticks the form until the console's own SocketOver agrees. The panel is reached through the
// global SignalsOverForm, which is null while it is closed; command 115 opens and closes it, and
// Listed reads its rows back. A socket ID carries the group in its high byte and the index in its
// low byte, so group 2, index 3 gives 0x0203.
constexpr uint16_t SignalsOverSocket(int Group, int Index) { return uint16_t(Group << 8 | Index); }

class SignalsOver : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    // The bays' layout as a fresh program has it, whatever ran before.
    consoletest::ResetConsoleWorld();
    MasterFormWorld::SetUp();
    // As Tarsine5 starts: the bays, then the small panels.
    InstallStripScreens();
    InstallSurfaceForms();
    InstallSignalsOverPanel();
  }
  void TearDown() override {
    // Value 2 closes the panel and does nothing when it is already closed. The messages are then
    // processed while the main form still exists, before EndForm takes it away.
    if (SignalsOverForm) CommandList->Execute(115, 0, 0, 2, false);
    sys::ProcessMessages();
    EndForm();
    // The engine is null when a test ended before Start built one. Otherwise it is stopped before
    // it is destroyed, and after the form that talks to it has gone.
    if (engine) engine->Stop();
    engine.reset();
    EndWorld();
    SignalOverAlerts = false;
    OverHoldOff = 0;
    ResetModelHooks();
    // What the bays' and strips' start installed.
    ChannelFormHooks = tChannelFormHooks();
    // Assigning a default object drops every callback in the struct at once, so none installed for
    // this test is called in the next one.
    SurfaceLayerHooks = tSurfaceLayerHooks();
    ScreenLayerHooks = tScreenLayerHooks();
    StripPanelFactories = tStripPanelFactories();
  }
  // The channel counts must be set before StartWithEngine, which builds the console from them:
  // four inputs and one aux, which the column test checks to be stereo. Tests that route an aux
  // rely on that one being channel 0 of its group.
  void Start() {
    ConsoleRec.nInputs[0] = 4;
    ConsoleRec.nAuxes[1] = 1;
    StartWithEngine(engine);
    ASSERT_NE(tConsole::FindGroup(cgRackInputs), nullptr);
    ASSERT_NE(tConsole::FindGroup(cgRackOutputs), nullptr);
  }
  // The simulated engine reports a local socket's over (1) or its end (0);
  // true once the console has taken it.
  bool Over(bool Output, int Socket, uint32_t State) {
    // The same socket number goes into the message and into the ID, so the wait below watches the
    // very socket the engine reports.
    const uint16_t id = SignalsOverSocket(Output ? cgRackOutputs : cgRackInputs, Socket);
    engine->sim.SendOver(Output, engineid::LocalIOPort, Socket, State);
    return sys::RunUntil(
        [&] {
          // The program's 10 ms tick takes the engine's messages.
          form->QFTimerEvent();
          return SocketOver(id) == (State != 0);
        },
        5000);
  }
  static std::vector<uint16_t> Listed() {
    std::vector<uint16_t> l;
    // A closed panel gives an empty vector, just as an open panel without rows does. Tests that
    // expect an empty list therefore check the pointer first.
    for (int i = 0; SignalsOverForm && i < SignalsOverForm->SocketCount(); ++i) l.push_back(SignalsOverForm->SocketAt(i));
    return l;
  }
  // A touch on the panel, as the display hands it over.
  static void Touch(TSignalsOverForm* f, int x, int y) {
    // A full tap is a touch followed by a release at the same point. The messages go straight to
    // the panel's WndProc, so the coordinates are the panel's own and not the main screen's.
    for (int state : {int(ui::tsTouch), int(ui::tsRelease)}) {
      sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(state), ui::TouchPoint(x, y), 0};
      f->WndProc(m);
    }
  }
  static int RowY(int Row) {
    const auto* g = SignalsOverForm->Grid;
    // Row 0 is the heading with its own height, so data rows count from 1 and the result is the
    // middle of the row. With the grid at 40, a heading of 20 and rows of 24, row 2 gives 40 + 20
    // + 24 + 12 = 96. The panel must be open and its grid not scrolled.
    return g->Top() + g->RowHeights(0) + (Row - 1) * g->DefaultRowHeight() + g->DefaultRowHeight() / 2;
  }
  // The panel as it shows on the main screen.
  gfx::TBitmap32 Shot(const ui::TForm& Panel) {
    // The whole main form is painted first, then the panel's rectangle is cut out of its surface,
    // so the picture holds what the operator would see there.
    form->PaintAll();
    gfx::TBitmap32 shot;
    shot.SetSize(Panel.Width(), Panel.Height());
    shot.CopyPixels(0, 0, Panel.BoundsRect(), form->Surface());
    return shot;
  }
  std::unique_ptr<enginetest::tSimulatedEngine> engine;
};

TEST_F(SignalsOver, ASocketThatClipsTwiceIsListedOnceAndStaysWhileStillOver) {
  Start();
  CommandList->Execute(115, 0, 1, 1, true);
  ASSERT_NE(SignalsOverForm, nullptr);
  EXPECT_TRUE(Listed().empty()) << "index 1 opens an empty list";
  // The expected order is the order of arrival: input 3 came first, and its second over neither
  // adds a row nor moves the first one.
  const uint16_t in3 = SignalsOverSocket(cgRackInputs, 3), out1 = SignalsOverSocket(cgRackOutputs, 1);
  ASSERT_TRUE(Over(false, 3, 1));
  ASSERT_TRUE(Over(false, 3, 0));
  ASSERT_TRUE(Over(false, 3, 1));
  ASSERT_TRUE(Over(true, 1, 1));
  EXPECT_EQ(Listed(), (std::vector<uint16_t>{in3, out1}));
  // The output's over ends; "  clear list" keeps only the input, still over.
  ASSERT_TRUE(Over(true, 1, 0));
  EXPECT_EQ(Listed(), (std::vector<uint16_t>{in3, out1})) << "a listed socket stays until cleared";
  // Ten pixels in from the button's corner is enough to land on it. By now output 1 has ended and
  // input 3 has not, which is what tells the two rows apart when the list is cleared.
  Touch(SignalsOverForm, SignalsOverForm->ClearListButton->Left() + 10, SignalsOverForm->ClearListButton->Top() + 10);
  EXPECT_EQ(Listed(), (std::vector<uint16_t>{in3}));
}

TEST_F(SignalsOver, OpeningWithIndexZeroListsEverySocketOverNow) {
  Start();
  ASSERT_TRUE(Over(false, 5, 1));
  ASSERT_TRUE(Over(true, 0, 1));
  ASSERT_TRUE(Over(true, 2, 1));
  // Output 2 was over but has ended before the panel opens, so it must be missing below: index 0
  // gathers present states, not past ones.
  ASSERT_TRUE(Over(true, 2, 0));
  // The console's own signals never count as over.
  TheConsole->SignalOver(SignalsOverSocket(cgInternalSources, 0), true);
  CommandList->Execute(115, 0, 0, 1, true);
  ASSERT_NE(SignalsOverForm, nullptr);
  EXPECT_EQ(Listed(), (std::vector<uint16_t>{SignalsOverSocket(cgRackInputs, 5), SignalsOverSocket(cgRackOutputs, 0)}));
}

TEST_F(SignalsOver, ThePanelCommandOpensClosesAndTogglesOnlyWhenTheStateDiffers) {
  Start();
  const struct {
    int32_t Value;
    // Read in order, each step starts from the state the one before left. 1 opens, 2 and 0 close,
    // -1 toggles; the repeated values show that asking for the present state changes nothing.
    bool OpenAfter;
  } steps[] = {{1, true}, {1, true}, {2, false}, {2, false}, {-1, true}, {-1, false}, {0, false}, {1, true}, {0, false}};
  TSignalsOverForm* before = nullptr;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Value);
    const bool wasOpen = SignalsOverForm != nullptr;
    before = SignalsOverForm;
    // Cleared on each step, so that a true flag after Execute can come from this step alone.
    RefreshMenuRequired = false;
    CommandList->Execute(115, 0, 0, s.Value, true);
    // Before the main form's idle takes the flag.
    const bool menuTold = RefreshMenuRequired;
    // The flag was read before this call and the pointer is checked after it, because processing
    // messages lets a pending close finish but also lets idle work reset the flag.
    sys::ProcessMessages();
    EXPECT_EQ(SignalsOverForm != nullptr, s.OpenAfter);
    EXPECT_EQ(menuTold, wasOpen != s.OpenAfter) << "the menu keys are told of a change only";
    if (wasOpen && s.OpenAfter) {
      EXPECT_EQ(SignalsOverForm, before) << "an open panel stays as it is";
    }
  }
}

TEST_F(SignalsOver, AnOverOpensTheListOnlyWhenAlertsAreOnAndTheConsoleIsSettled) {
  Start();
  const struct {
    bool Alerts;
    int HoldOff;
    bool Starting;
    bool Opens;
  } cases[] = {{true, 0, false, true}, {false, 0, false, false}, {true, 50, false, false}, {true, 0, true, false}};
  int socket = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Alerts << " " << c.HoldOff << " " << c.Starting);
    SignalOverAlerts = c.Alerts;
    OverHoldOff = c.HoldOff;
    // The callback refers to this pass's case and is replaced on the next pass, before another
    // over is sent.
    ModelConsoleHooks.SessionStarting = [&] { return c.Starting; };
    // Over must succeed in all four cases: the console takes the socket's state even when the list
    // stays closed.
    ASSERT_TRUE(Over(false, socket, 1));
    EXPECT_EQ(SignalsOverForm != nullptr, c.Opens);
    if (c.Opens) {
      // Opened empty, then the over that opened it is listed.
      EXPECT_EQ(Listed(), (std::vector<uint16_t>{SignalsOverSocket(cgRackInputs, socket)}));
    }
    // Ending the over and closing the panel puts the next case back at a closed list. Each case
    // also uses a fresh input, so no earlier over can stand in for its own.
    ASSERT_TRUE(Over(false, socket, 0));
    CommandList->Execute(115, 0, 0, 2, false);
    sys::ProcessMessages();
    ++socket;
  }
}

TEST_F(SignalsOver, ClearingTheIndicatorsTellsTheEngine) {
  Start();
  CommandList->Execute(115, 0, 1, 1, true);
  // Messages caused by opening the panel are let through first, so that the second wait covers the
  // touch.
  ASSERT_TRUE(engine->Settle());
  Touch(SignalsOverForm, SignalsOverForm->ClearIndicatorsButton->Left() + 10,
        SignalsOverForm->ClearIndicatorsButton->Top() + 10);
  ASSERT_TRUE(engine->Settle());
  int clears = 0;
  for (const auto& m : engine->arrived)
    if (m.ID() == engineid::ClearOverLatches) {
      ++clears;
      // The clear carries 1 as its first data word, and the total below must be one although a tap
      // sends both a touch and a release.
      EXPECT_EQ(m.Data(0), 1u);
    }
  EXPECT_EQ(clears, 1);
}

// A stereo aux routed to the first two local outputs: the right leg's
// socket names the aux (its buss), not the leg; the rows follow the
// columns' rules and over rows are red.
TEST_F(SignalsOver, TheColumnsNameTheSocketAndItsUserAndOverRowsAreRed) {
  Start();
  tChannel* aux = tConsole::FindGroup(cgAuxOutputs)->Channel(0);
  ASSERT_EQ(aux->StereoMode(), 2);
  tController* route = aux->FindFirstModule(mtOutputRouting)->FindController(0, 254);
  ASSERT_NE(route, nullptr);
  // A route holds the group in its top byte, unlike a socket ID, which holds it from bit 8. The
  // lower bytes are zero, which means the first output; the stereo aux then takes outputs 0 and 1.
  // The shift is done unsigned so that a high group number cannot run into the sign bit.
  route->SetFromSurfaceNow(false, modsupport::RouteValue(int32_t(uint32_t(cgRackOutputs) << 24)));
  // Queued changes are worked off here, before the socket is asked for its user.
  ProcessQueuedInputs();
  const uint16_t out1 = SignalsOverSocket(cgRackOutputs, 1);
  ASSERT_NE(SocketUserChannel(out1), nullptr);
  EXPECT_EQ(SocketUserChannel(out1), aux) << "the leg's socket shows its buss";

  CommandList->Execute(115, 0, 1, 1, true);
  ASSERT_TRUE(Over(true, 1, 1));
  ASSERT_TRUE(Over(false, 2, 1));
  // Input 2 ends again but stays listed, which gives row 2 as the plain row to compare with the
  // red row 1.
  ASSERT_TRUE(Over(false, 2, 0));
  ASSERT_EQ(Listed().size(), 2u);
  auto* f = SignalsOverForm;
  auto cell = [&](int c, int r) { return f->Grid->Cells(c, r); };
  const std::vector<std::string> heads = {"port", "i/o", "socket", "chan", "name", "location"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(cell(c, 0), heads[size_t(c)]);
  const std::vector<int> widths = {82, 38, 107, 40, 107, 64};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(f->Grid->ColWidths(c), widths[size_t(c)]) << c;
  EXPECT_EQ(cell(0, 1), tConsole::FindGroup(cgRackOutputs)->Name);
  EXPECT_EQ(cell(1, 1), "OUT");
  // A socket without a title has no text to compare with, so the cell is compared with itself; the
  // next check still demands that something is shown.
  EXPECT_EQ(cell(2, 1), TheConsole->FindChannelID(out1)->Title().empty() ? cell(2, 1) : TheConsole->FindChannelID(out1)->Title());
  EXPECT_FALSE(cell(2, 1).empty());
  std::string number;
  aux->GetFormattedNumber(number);
  EXPECT_EQ(cell(3, 1), number);
  EXPECT_FALSE(cell(4, 1).empty());
  // An empty std::function would throw when called, so the hook is checked before it is used for
  // the expected text.
  ASSERT_TRUE(ModelSurfaceHooks.FormatChannelLocation);
  EXPECT_EQ(cell(5, 1), ModelSurfaceHooks.FormatChannelLocation(aux));
  EXPECT_FALSE(cell(5, 1).empty());
  EXPECT_EQ(cell(0, 2), tConsole::FindGroup(cgRackInputs)->Name);
  EXPECT_EQ(cell(1, 2), "IN");
  for (int c = 3; c < 6; ++c) EXPECT_TRUE(cell(c, 2).empty()) << "an input socket nobody uses shows no channel";

  EXPECT_TRUE(f->RowOver(1));
  EXPECT_FALSE(f->RowOver(2));
  const gfx::TBitmap32 shot = Shot(*f);
  // Sixty pixels in lies within the first column, which is 82 wide, and the points read are 6
  // below the row's middle.
  const int x = f->Grid->Left() + 60;
  // The mask drops the alpha byte on both sides, so only red, green and blue are compared.
  const gfx::TColor32 red = gfx::Color32(TSignalsOverForm::kOverColour) & 0xFFFFFF;
  EXPECT_EQ(shot.Pixel(x, RowY(1) + 6) & 0xFFFFFF, red);
  EXPECT_NE(shot.Pixel(x, RowY(2) + 6) & 0xFFFFFF, red);
}

// Touching a row puts its user channel on the surface, selected.
TEST_F(SignalsOver, TouchingARowBringsItsChannelToTheSurface) {
  Start();
  tChannel* aux = tConsole::FindGroup(cgAuxOutputs)->Channel(0);
  aux->FindFirstModule(mtOutputRouting)
      ->FindController(0, 254)
      ->SetFromSurfaceNow(false, modsupport::RouteValue(int32_t(uint32_t(cgRackOutputs) << 24)));
  ProcessQueuedInputs();
  std::vector<tChannel*> brought;
  // The installed hook is kept and called from the wrapper, so the channel really is brought up
  // while the test notes it.
  const auto bring = ModelSurfaceHooks.BringChannelToSurface;
  ModelSurfaceHooks.BringChannelToSurface = [&](tChannel* c) {
    brought.push_back(c);
    bring(c);
  };
  CommandList->Execute(115, 0, 1, 1, true);
  ASSERT_TRUE(Over(false, 4, 1));
  ASSERT_TRUE(Over(true, 0, 1));
  Touch(SignalsOverForm, SignalsOverForm->Grid->Left() + 30, RowY(1));
  EXPECT_TRUE(brought.empty()) << "a socket nobody uses brings nothing";
  Touch(SignalsOverForm, SignalsOverForm->Grid->Left() + 30, RowY(2));
  // The whole vector is compared, so one tap must bring the channel exactly once.
  EXPECT_EQ(brought, std::vector<tChannel*>{aux});
  EXPECT_EQ(SignalsOverForm->ActiveRow, 2);
}

TEST_F(SignalsOver, TheListPicture) {
  Start();
  tConsole::FindGroup(cgAuxOutputs)
      ->Channel(0)
      ->FindFirstModule(mtOutputRouting)
      ->FindController(0, 254)
      ->SetFromSurfaceNow(false, modsupport::RouteValue(int32_t(uint32_t(cgRackOutputs) << 24)));
  ProcessQueuedInputs();
  CommandList->Execute(115, 0, 1, 1, true);
  ASSERT_TRUE(Over(false, 0, 1));
  ASSERT_TRUE(Over(false, 1, 1));
  ASSERT_TRUE(Over(true, 0, 1));
  // Ending input 1 leaves a plain row between two over rows, and the routed aux fills the channel
  // columns of the last one.
  ASSERT_TRUE(Over(false, 1, 0));
  EXPECT_TRUE(testsupport::MatchesReference(Shot(*SignalsOverForm), "tests/screens/monitoring/console/reference",
                                            "signals_over"));
}

}  // namespace
