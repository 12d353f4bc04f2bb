// The "Aux Sends to Faders" panel on the master screen of a console started
// as the program starts, with its strip screens and bays, opened through
// command 2100/0 and touched on its grid: the grid's rows, an aux's sends
// put on the input strips' faders and taken off again, another aux taking
// the faders, activate solo with the solo busses going to single solo,
// clear and clear on close, the ini setting read at start, and one redraw
// for a burst of changes (the refresh timer's beat driven by the test). A
// picture of the panel with an aux on the faders and activate solo on is
// kept beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "console/ConsoleBuilder.h"
#include "console/ConsoleSettings.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/modules/AudioModules.h"
#include "core/modules/FaderModule.h"
#include "platform/sys/Messages.h"
#include "screens/monitoring/AuxToFaders.h"
#include "screens/monitoring/AuxToFadersForm.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripScreens.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Sliders32.h"

// A named namespace: the test files of this program share unity units.
namespace auxtofaderspaneltest {

// Drives the panel through its command and simulated touches, then reads the result in three
// places: the shared SendsToFaders and solo controls, the strips of the first bay, and the panel's
// own keys. A touch changes the model only once Service has run, and the panel's highlights and
// enabled keys follow only at the refresh timer's event, so the tests step both by hand. The 24
// auxes fill two rows of twelve, which makes row 2 and column 12 the first positions outside the
// grid. The four inputs must all have a strip on the bay, because the tests dereference StripOf
// for each of them.
constexpr int kAuxes = 24, kInputs = 4;

// Start must come first in a test: Aux, Input and what builds on them dereference TheConsole, and
// Open needs the command list. Bindings are checked by pointer identity, so a strip or controller
// fetched before a rebuild must not be compared afterwards.
class AuxToFadersGrid : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    InstallStripScreens();
    InstallSurfaceForms();
    InstallAuxToFadersPanel();
    // Emptied before the counts are set, so that channel counts left by an earlier test cannot add
    // channels. Start builds the console from this record, so it has to be filled by then.
    ConsoleRec = tConsoleRec();
    ConsoleRec.nInputs[0] = kInputs;
    ConsoleRec.nAuxes[0] = kAuxes;
  }
  void TearDown() override {
    // A test that failed before the console started has no command list. Otherwise value 0 closes
    // a panel left open, and the message pump that follows frees it while the master form still
    // stands.
    if (CommandList) CommandList->Execute(kAuxToFadersCommand, kAuxToFadersPanelSub, 0, 0, false);
    sys::ProcessMessages();
    // The bay was made on the master form, so it goes before the base class takes that form down.
    EndBay();
    MasterFormWorld::TearDown();
    // The record points at a controller of the console just removed; left alone, the next test
    // would begin with a pointer to a dead aux.
    SendsToFaders = tSendsToFaders();
    // Drops hooks a test put in, such as the lambda that refers to a local variable of its test.
    ResetModelHooks();
  }
  // The console built as the program builds it, with the first fader bay's
  // screen, which takes its bank of input strips when the build completes.
  void Start() {
    // An ASSERT leaves only the function it stands in. The wrapper makes Start return when the
    // inner call failed, and the tests wrap Start in the same way.
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    bay = new tSurfaceForm(form.get(), 1);
    ScreenForms[1] = bay;
    Service();
  }
  // May run twice: deleting null does nothing, so TearDown can follow a test that already ended
  // its bay. The assignments are emptied too, since they point at faders of the strips that went
  // with the bay.
  void EndBay() {
    delete bay;
    bay = nullptr;
    ScreenForms[1] = nullptr;
    SurfaceAssignments = {};
  }
  // Value 1 opens the panel, or leaves one that is already open. The reference holds until the
  // panel has been closed and the message queue processed, which is when a closed panel is freed.
  TAuxToFadersForm& Open() {
    CommandList->Execute(kAuxToFadersCommand, kAuxToFadersPanelSub, 0, 1, true);
    EXPECT_NE(AuxToFadersPanel(), nullptr);
    return *AuxToFadersPanel();
  }
  // The queued inputs processed and the changed-controller service run
  // until nothing waits: what the main loop does between two touches.
  void Service() {
    // The round limit ends the loop if servicing one change kept producing another, so such a test
    // finishes instead of hanging.
    ProcessQueuedInputs();
    for (int i = 0; i < 100000 && form->ServiceChangedControllers(); ++i) {
    }
  }
  // A finger on aux n's cell (1-based), as the touch screen passes it on.
  void TouchAux(TAuxToFadersForm& p, int n) {
    // Aux 17 gives i = 16, so column 16 % 12 = 4 and row 16 / 12 = 1. The cell's rectangle is
    // relative to the grid, and adding the grid's own corner gives the form coordinates that
    // TouchForm takes. Twenty pixels in from the corner is well inside a cell of 70 by 55.
    const int i = n - 1;
    const gfx::TRect cell = p.Grid->CellRect(i % TAuxToFadersForm::kColumns, i / TAuxToFadersForm::kColumns);
    const int x = p.Grid->Left() + cell.Left + 20, y = p.Grid->Top() + cell.Top + 20;
    p.TouchForm(ui::tsTouch, x, y);
    p.TouchForm(ui::tsRelease, x, y);
    Service();
  }
  // Runs the key's own handlers only. Where a press changes the model, the caller has to run
  // Service before checking it.
  static void Press(tKXButton32* b) {
    b->Touch(1, 1);
    b->Release();
  }
  // Auxes and inputs are numbered from 1 here, as the operator counts them, while the group counts
  // from 0.
  static tChannel* Aux(int n) { return TheConsole->FindGroup(cgAuxOutputs)->Channel(n - 1); }
  static tChannel* Input(int n) { return TheConsole->FindGroup(cgInputs1)->Channel(n - 1); }
  static tFaderModule* FaderOf(tChannel* ch) { return dynamic_cast<tFaderModule*>(ch->FaderModule); }
  // One pointer records which aux is on the faders, so at most one aux can pass this at a time.
  static bool OnFaders(int n) { return SendsToFaders.AuxOutput == FaderOf(Aux(n))->AuxToFadersControl; }
  static bool Soloed(int n) { return std::lround(FaderOf(Aux(n))->SoloControl->OutputValue) != 0; }
  // The send is found by module type and the low byte of the aux's ID, and that byte also picks
  // the controller within it. The result is null when the input has no such send. The parameter is
  // spelt Input_ because the body calls the function Input.
  static tController* SendLevel(int Input_, int AuxN) {
    tModule* send = Input(Input_)->FindModule(mtAuxSend, uint8_t(Aux(AuxN)->ID()));
    return send ? send->FindController(uint8_t(Aux(AuxN)->ID()), ci::auxsend::SendLevel) : nullptr;
  }
  // The controller the fader of input n's strip on the first bay moves, and
  // the control the bay's motor fader follows at that strip.
  static TInputChannelForm* StripOf(int n) {
    // Gives null when there are no banks, no bank is current on surface 1, or input n is not in
    // it. The cast passes over empty slots and strips of another kind.
    tChannelBankRec* bank = ChannelBanks ? ChannelBanks->CurrentBank(1) : nullptr;
    if (!bank) return nullptr;
    for (int s = 0; s < kBankStrips; ++s)
      if (auto* f = dynamic_cast<TInputChannelForm*>(bank->ChannelForms[size_t(s)]); f && f->Channel == Input(n))
        return f;
    return nullptr;
  }
  // The screen fader keeps its controller's address in Tag, so reading it back shows whether a
  // move would change the input's own level or its send to an aux.
  static tController* FaderMoves(int n) {
    TInputChannelForm* f = StripOf(n);
    return f ? reinterpret_cast<tController*>(f->FaderMuteFrame->Fader->Tag) : nullptr;
  }
  // nStrip counts from 1 and the assignments from 0, so strip 1 is Faders[0]. A strip without a
  // number yields null instead of an index of -1.
  static tIndicator32* MotorFader(int n) {
    TInputChannelForm* f = StripOf(n);
    return f && f->nStrip >= 1 ? SurfaceAssignments[1].Faders[size_t(f->nStrip - 1)] : nullptr;
  }
  // Owned by the fixture and deleted in EndBay; null whenever no bay is up.
  tSurfaceForm* bay = nullptr;
};

TEST_F(AuxToFadersGrid, TwentyFourAuxesGiveTwoRowsOfTwelveCentredOnTheScreen) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TAuxToFadersForm& p = Open();
  EXPECT_EQ(p.Title(), "Aux Sends to Faders");
  // The list has one entry per grid row, holding the first aux of that row: 24 / 12 = 2 entries,
  // aux 1 and aux 13.
  EXPECT_EQ(p.List->Count(), 2);
  EXPECT_EQ(p.List->Items(0), Aux(1));
  EXPECT_EQ(p.List->Items(1), Aux(13));
  EXPECT_EQ(p.Grid->ColCount(), 12);
  EXPECT_EQ(p.Grid->ColWidths(5), 70);
  EXPECT_EQ(p.Grid->DefaultRowHeight(), 55);
  EXPECT_EQ(p.Left(), (1024 - p.Width()) / 2);
  EXPECT_EQ(p.Top(), (768 - p.Height()) / 2);
  struct Case {
    int Col, Row;
    tChannel* Aux;
  };
  // Column 4 of row 1 is index 1 * 12 + 4 = 16, so aux 17. The last two cases lie one row and one
  // column beyond the grid and must give no aux.
  const Case cases[] = {{0, 0, Aux(1)}, {11, 0, Aux(12)}, {0, 1, Aux(13)}, {4, 1, Aux(17)}, {11, 1, Aux(24)},
                        {0, 2, nullptr}, {12, 0, nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(p.AuxAt(c.Col, c.Row), c.Aux) << c.Col << "," << c.Row;
    // Starts as the opposite of the expected answer, so a handler that leaves the flag alone fails
    // in both directions.
    bool can = !c.Aux;
    p.GridSelectCell(p.Grid, c.Col, c.Row, can);
    EXPECT_EQ(can, c.Aux != nullptr) << c.Col << "," << c.Row;
  }
  EXPECT_TRUE(p.FadersOnlyButton->Value());
  EXPECT_FALSE(p.ActivateSoloButton->Value());
  EXPECT_FALSE(p.BringToSurfaceButton->Enabled()) << "no aux on the faders";
}

TEST_F(AuxToFadersGrid, ATouchPutsTheAuxsSendsOnTheFadersAnotherTakesThemOverAndASecondTouchTakesThemOff) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NE(StripOf(1), nullptr) << "the first bay shows the inputs";
  tController* level = FaderOf(Input(1))->FaderControl;
  ASSERT_EQ(FaderMoves(1), level);
  TAuxToFadersForm& p = Open();
  struct Case {
    int Touch;     // the aux touched
    int OnFaders;  // the aux whose sends are on the faders after it, 0 none
  };
  // A sequence, not separate cases: each touch starts from what the one before left. The second
  // touch on 5 takes it off, the third puts it back so that 7 has something to take over.
  const Case cases[] = {{5, 5}, {5, 0}, {5, 5}, {7, 7}, {7, 0}};
  for (const Case& c : cases) {
    TouchAux(p, c.Touch);
    // Highlights and key states are brought up to date by the refresh, so it must run before they
    // are read.
    p.RefreshTimerEvent();
    for (int n : {5, 7}) EXPECT_EQ(OnFaders(n), n == c.OnFaders) << "aux " << n << " after touching " << c.Touch;
    EXPECT_EQ(SendsToFaders.AuxOutput == nullptr, c.OnFaders == 0) << c.Touch;
    for (int in = 1; in <= kInputs; ++in) {
      tController* wanted = c.OnFaders ? SendLevel(in, c.OnFaders) : FaderOf(Input(in))->FaderControl;
      ASSERT_NE(wanted, nullptr);
      EXPECT_EQ(FaderMoves(in), wanted) << "input " << in << " after touching aux " << c.Touch;
      // The motor fader follows the strip's slider itself, not the controller behind it, so it is
      // the same object whichever controller the slider is bound to.
      EXPECT_EQ(MotorFader(in), StripOf(in)->FaderMuteFrame->Fader) << "the bay's fader is the strip's";
    }
    // Cells count from 0: aux 5 is column 4 and aux 7 is column 6, both in row 0.
    EXPECT_EQ(p.CellHighlighted(4, 0), c.OnFaders == 5);
    EXPECT_EQ(p.CellHighlighted(6, 0), c.OnFaders == 7);
    EXPECT_EQ(p.BringToSurfaceButton->Enabled(), c.OnFaders != 0);
    EXPECT_FALSE(Soloed(c.Touch)) << "faders only";
  }
  // With aux 5 on the faders, moving input 2's fader moves its send to aux 5.
  TouchAux(p, 5);
  const float own = FaderOf(Input(2))->FaderControl->OutputValue;
  // The send starts far down, so ending near 0 can only come from the fader move below.
  ASSERT_LT(SendLevel(2, 5)->OutputValue, -100.0f);
  tVSlider32* fader = StripOf(2)->FaderMuteFrame->Fader;
  fader->SetValue(194);  // the law's 0 dB
  // The change handler is called by hand after the position is set, as a finger on the fader would
  // cause it to run.
  fader->OnChange(fader);
  Service();
  EXPECT_NEAR(SendLevel(2, 5)->OutputValue, 0.0f, 0.5f);
  EXPECT_EQ(FaderOf(Input(2))->FaderControl->OutputValue, own) << "the channel's own level stays";
}

TEST_F(AuxToFadersGrid, ActivateSoloSolosTheAuxWithItsSendsAndPutsBothSoloBussesInSingleSolo) {
  ASSERT_NO_FATAL_FAILURE(Start());
  for (tSoloModule* m : SoloModules) {
    ASSERT_NE(m, nullptr);
    // Single solo is switched off on both busses first; otherwise the 1 expected later might have
    // been there all along.
    m->SoloSingleControl->SetFromSurface(false, 0);
  }
  Service();
  TAuxToFadersForm& p = Open();
  Press(p.ActivateSoloButton);
  Service();
  p.RefreshTimerEvent();
  EXPECT_TRUE(IniSettings.AuxToFadersIncludesSolo);
  EXPECT_TRUE(p.ActivateSoloButton->Value());
  EXPECT_FALSE(p.FadersOnlyButton->Value());
  for (tSoloModule* m : SoloModules) EXPECT_EQ(std::lround(m->SoloSingleControl->OutputValue), 1);
  struct Case {
    int Touch, OnFaders, Soloed;
  };
  // With the setting on, solo goes along with the faders: taking aux 5 off also ends its solo, and
  // aux 7 taking over moves both away from aux 5.
  const Case cases[] = {{5, 5, 5}, {5, 0, 0}, {5, 5, 5}, {7, 7, 7}};
  for (const Case& c : cases) {
    TouchAux(p, c.Touch);
    p.RefreshTimerEvent();
    for (int n : {5, 7}) {
      EXPECT_EQ(OnFaders(n), n == c.OnFaders) << "aux " << n << " after touching " << c.Touch;
      EXPECT_EQ(Soloed(n), n == c.Soloed) << "aux " << n << " after touching " << c.Touch;
    }
  }
  // A radio key let go stays on; the other turns the setting back.
  Press(p.ActivateSoloButton);
  EXPECT_TRUE(p.ActivateSoloButton->Value());
  EXPECT_TRUE(IniSettings.AuxToFadersIncludesSolo);
  Press(p.FadersOnlyButton);
  EXPECT_FALSE(IniSettings.AuxToFadersIncludesSolo);
  EXPECT_FALSE(p.ActivateSoloButton->Value());
}

TEST_F(AuxToFadersGrid, ClosingWithClearOnCloseTakesTheAuxOffTheFadersAndWithActivateSoloEveryAuxSolo) {
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Case {
    bool ClearOnClose, ActivateSolo;
  };
  // Without clear on close, aux 5 stays on the faders, and stays soloed if activate solo is on.
  // With it, aux 5 leaves the faders, but solos end only when activate solo is on as well, and
  // then the hand-soloed aux 9 loses its solo too.
  for (const Case& c : {Case{false, false}, Case{true, false}, Case{true, true}, Case{false, true}}) {
    TAuxToFadersForm& p = Open();
    // Sent in each round, because the clearing at the end of the round before leaves the setting
    // on.
    CommandList->Execute(kAuxToFadersCommand, kAuxToFadersSoloSub, 0, c.ActivateSolo ? 1 : 0, true);
    // The key toggles and its state carries over between rounds, so it is pressed only when it
    // differs from the wanted value.
    if ((p.ClearOnCloseButton->Value() != 0) != c.ClearOnClose) Press(p.ClearOnCloseButton);
    EXPECT_EQ(IniSettings.AuxToFadersClearOnClose, c.ClearOnClose);
    TouchAux(p, 5);
    // Another aux soloed by hand.
    FaderOf(Aux(9))->SoloControl->SetFromSurface(false, 1);
    Service();
    ASSERT_TRUE(OnFaders(5));
    Press(p.CloseButton);
    sys::ProcessMessages();
    Service();
    EXPECT_EQ(AuxToFadersPanel(), nullptr);
    EXPECT_EQ(OnFaders(5), !c.ClearOnClose) << c.ClearOnClose << c.ActivateSolo;
    EXPECT_EQ(Soloed(9), !(c.ClearOnClose && c.ActivateSolo)) << c.ClearOnClose << c.ActivateSolo;
    EXPECT_EQ(Soloed(5), c.ActivateSolo && !c.ClearOnClose) << c.ClearOnClose << c.ActivateSolo;
    // The tallies are left: a change reaches no panel.
    FaderOf(Aux(3))->SoloControl->SetFromSurface(false, 1);
    Service();
    CommandList->Execute(kAuxToFadersCommand, kAuxToFadersClearSub, 0, 0, true);
    IniSettings.AuxToFadersIncludesSolo = true;
    // The second clear runs with activate solo on, which is what makes it end the solos set by
    // hand on auxes 3 and 9. Every round can then start with nothing soloed.
    CommandList->Execute(kAuxToFadersCommand, kAuxToFadersClearSub, 0, 0, true);
    Service();
    for (int n : {3, 5, 9}) ASSERT_FALSE(Soloed(n));
    ASSERT_EQ(SendsToFaders.AuxOutput, nullptr);
  }
}

TEST_F(AuxToFadersGrid, ASessionClosedUnderTheOpenPanelClosesItBeforeTheAuxesGo) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TAuxToFadersForm& p = Open();
  CommandList->Execute(kAuxToFadersCommand, kAuxToFadersSoloSub, 0, 1, true);
  // Together with activate solo this gives the closing the most to do on the console's controls,
  // so it has to happen while the auxes exist.
  Press(p.ClearOnCloseButton);
  TouchAux(p, 5);
  ASSERT_TRUE(OnFaders(5));
  ASSERT_TRUE(Soloed(5));
  CloseSession();
  EXPECT_EQ(AuxToFadersPanel(), nullptr);
  // Still readable here: the closed panel is freed only when messages are next processed.
  EXPECT_FALSE(p.Visible());
  // The console goes as a load replaces it, before the closed panel is
  // freed: the panel holds nothing of it by then.
  EndBay();
  delete TheConsole;
  TheConsole = nullptr;
  // The queues hold pointers to controls deleted with the console, so they are emptied before
  // anything can service them.
  ClearRTControlQueues();
  sys::ProcessMessages();
}

TEST_F(AuxToFadersGrid, TheClearKeyAndBringToSurface) {
  ASSERT_NO_FATAL_FAILURE(Start());
  tChannel* brought = nullptr;
  // Records the channel handed over in place of moving a surface.
  ModelSurfaceHooks.BringChannelToSurface = [&brought](tChannel* Channel) { brought = Channel; };
  TAuxToFadersForm& p = Open();
  TouchAux(p, 7);
  // Bring to surface becomes enabled at the refresh, so without this the press below would meet a
  // disabled key.
  p.RefreshTimerEvent();
  Press(p.BringToSurfaceButton);
  EXPECT_EQ(brought, Aux(7));
  EXPECT_EQ(p.BringToSurfaceButton->Value(), 0) << "momentary";
  Press(p.ClearButton);
  Service();
  p.RefreshTimerEvent();
  EXPECT_EQ(p.ClearButton->Value(), 0) << "momentary";
  EXPECT_EQ(SendsToFaders.AuxOutput, nullptr);
  EXPECT_FALSE(p.BringToSurfaceButton->Enabled());
  EXPECT_EQ(FaderMoves(1), FaderOf(Input(1))->FaderControl);
}

TEST_F(AuxToFadersGrid, AConsoleStartedWithTheIniSettingOpensWithActivateSoloOn) {
  struct Case {
    const char* Line;
    bool Solo, ClearOnClose;
  };
  const Case cases[] = {{"AuxToFadersIncludesSolo=1", true, false},
                        {"AuxToFadersClearOnClose=1", false, true},
                        {"AuxToFadersIncludesSolo=0", false, false}};
  for (const Case& c : cases) {
    {
      // The inner block closes the file, and so writes it out, before Start reads it. Opening it
      // truncates the file, so each case has its one setting and the other stays at its default.
      std::ofstream ini(ConsoleIniFile);
      ini << "[" << ConsoleName << "]\n" << c.Line << "\n";
    }
    ASSERT_NO_FATAL_FAILURE(Start());
    TAuxToFadersForm& p = Open();
    EXPECT_EQ(p.ActivateSoloButton->Value() != 0, c.Solo) << c.Line;
    EXPECT_EQ(p.FadersOnlyButton->Value() != 0, !c.Solo) << c.Line;
    EXPECT_EQ(p.ClearOnCloseButton->Value() != 0, c.ClearOnClose) << c.Line;
    CommandList->Execute(kAuxToFadersCommand, kAuxToFadersPanelSub, 0, 0, false);
    sys::ProcessMessages();
    EndBay();
    EndForm();
    // The settings and the record are put back as SetUp left them, so a setting read in one round
    // cannot pass for one read in the next.
    IniSettings = tConsoleIniSettings();
    ConsoleRec = tConsoleRec();
    ConsoleRec.nInputs[0] = kInputs;
    ConsoleRec.nAuxes[0] = kAuxes;
  }
}

TEST_F(AuxToFadersGrid, ThePanelCommandsValueRules) {
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Case {
    int32_t Value;
    bool OpenBefore, OpenAfter;
  };
  // Below 0 toggles, 0 closes and 1 opens. Value 2 closes a panel that is in front and opens
  // nothing when there is none; the covered case follows below the loop.
  const Case cases[] = {{-1, false, true}, {-1, true, false}, {0, true, false}, {0, false, false},
                        {1, false, true},  {1, true, true},   {2, false, false}, {2, true, false}};
  for (const Case& c : cases) {
    const bool open = AuxToFadersPanel() != nullptr;
    if (open != c.OpenBefore) CommandList->Execute(kAuxToFadersCommand, kAuxToFadersPanelSub, 0, c.OpenBefore, false);
    sys::ProcessMessages();
    TAuxToFadersForm* before = AuxToFadersPanel();
    // Cleared first, so that the true expected next must come from this command, even when the
    // panel's state does not change.
    RefreshMenuRequired = false;
    CommandList->Execute(kAuxToFadersCommand, kAuxToFadersPanelSub, 0, c.Value, false);
    EXPECT_TRUE(RefreshMenuRequired) << "the menu lights its row again";
    sys::ProcessMessages();
    EXPECT_EQ(AuxToFadersPanel() != nullptr, c.OpenAfter) << c.Value << " open " << c.OpenBefore;
    if (c.OpenBefore && c.OpenAfter) {
      EXPECT_EQ(AuxToFadersPanel(), before) << "one panel at a time";
    }
  }
  // 2 with another panel over it brings it to the front.
  TAuxToFadersForm& p = Open();
  auto* other = new TTouchForm(form.get(), "OverPanel", 0, 100, 200, 200);
  other->SetParent(form.get());
  other->Show();
  other->BringToFront();
  ASSERT_FALSE(p.IsOnTop());
  CommandList->Execute(kAuxToFadersCommand, kAuxToFadersPanelSub, 0, 2, false);
  EXPECT_EQ(AuxToFadersPanel(), &p);
  EXPECT_TRUE(p.IsOnTop());
  other->FormClose();
  sys::ProcessMessages();
  // 2100/1: below 0 toggles, else any non-zero value is on.
  struct SoloCase {
    int32_t Value;
    bool Before, After;
  };
  // The 5 shows that the command takes any non-zero value as on, although its record gives a
  // maximum of 1.
  const SoloCase solo[] = {{-1, false, true}, {-1, true, false}, {5, false, true}, {0, true, false}, {1, true, true}};
  for (const SoloCase& c : solo) {
    IniSettings.AuxToFadersIncludesSolo = c.Before;
    CommandList->Execute(kAuxToFadersCommand, kAuxToFadersSoloSub, 0, c.Value, false);
    EXPECT_EQ(IniSettings.AuxToFadersIncludesSolo, c.After) << c.Value << " from " << c.Before;
    EXPECT_EQ(p.ActivateSoloButton->Value() != 0, c.After) << "the open panel shows it";
  }
  const tCommandRec* rec = CommandList->Find(kAuxToFadersCommand, kAuxToFadersPanelSub);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->Description, "Aux to Faders panel");
  EXPECT_EQ(rec->MacroGroup, mgLayout);
  rec = CommandList->Find(kAuxToFadersCommand, kAuxToFadersSoloSub);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->Description, "Aux to Faders activates Solo");
  EXPECT_EQ(rec->MaxValue, 1);
  rec = CommandList->Find(kAuxToFadersCommand, kAuxToFadersClearSub);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->Description, "Aux to Faders clear");
  EXPECT_EQ(rec->MaxValue, 0);
}

TEST_F(AuxToFadersGrid, TwentyChangesWithinABurstGiveOneRedraw) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TAuxToFadersForm& p = Open();
  // Uses up a refresh still waiting from the opening, so the counts below start with nothing
  // pending.
  p.RefreshTimerEvent();
  struct Case {
    const char* What;
    int Changes;
    int Redraws;
  };
  const Case cases[] = {{"no change", 0, 0}, {"one change", 1, 1}, {"a burst of twenty", 20, 1}};
  for (const Case& c : cases) {
    const int before = p.Refreshes;
    for (int i = 0; i < c.Changes; ++i) {
      // Status, solo and name of auxes across the grid.
      tChannel* aux = Aux(1 + i % kAuxes);
      // Twenty changes reach auxes 1 to 20, odd steps on the solo and even steps on the alternate
      // solo, so the single redraw covers many cells and two kinds of control.
      tController* ctl = i % 2 ? FaderOf(aux)->SoloControl : FaderOf(aux)->AlternateSoloControl;
      // Turns over the value last asked for, so each step is a real change even where an earlier
      // round left the control on.
      ctl->SetFromSurface(false, std::lround(ctl->NextValue) ? 0.0f : 1.0f);
      Service();
      EXPECT_EQ(p.Refreshes, before) << c.What << ": nothing is drawn before the timer's beat";
    }
    EXPECT_EQ(p.RefreshTimer.Enabled(), c.Changes > 0) << c.What;
    if (p.RefreshTimer.Enabled()) p.RefreshTimerEvent();
    EXPECT_EQ(p.Refreshes - before, c.Redraws) << c.What;
    EXPECT_FALSE(p.RefreshTimer.Enabled()) << c.What;
    EXPECT_EQ(p.AuxTallyButton->Value(), 0) << c.What;
  }
}

TEST_F(AuxToFadersGrid, AnAuxOnTheFadersWithActivateSoloAsTheOperatorSeesIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Aux(5)->SetChannelName("Monitor Wedge 5", false, true, false);
  Aux(12)->SetChannelName("IEM Drums", false, true, false);
  TAuxToFadersForm& p = Open();
  Press(p.ActivateSoloButton);
  Service();
  TouchAux(p, 5);
  p.RefreshTimerEvent();
  ASSERT_TRUE(OnFaders(5));
  form->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(p.Width(), p.Height());
  // The panel's bounds cut it out of the painted master form, so the picture does not depend on
  // the screen around it.
  shot.CopyPixels(0, 0, p.BoundsRect(), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/monitoring/reference", "aux_to_faders_panel"));
}

}  // namespace auxtofaderspaneltest
