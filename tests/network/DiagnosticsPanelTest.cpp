// The Diagnostics panel on a built console: the command that opens and
// closes it, its pages, the readouts from the surface and the engine
// simulator, the filter fields, the engine service buttons reaching the
// engine simulator, the queue traces' square-root scale and their drawing,
// the main form's tick reaching them, and its pictures.
#include "network/diagnostics/DiagnosticsPanel.h"
#include "network/diagnostics/MessageLogging.h"

#include <cstring>
#include <fstream>

#include "console/ConsoleSettings.h"
#include "console/commands/CommandManager.h"
#include "console/ConsoleSettings.h"
#include "core/lib/FiFo.h"
#include "core/model/ConsoleResources.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/EngineAddressing.h"
#include "core/model/RackTypes.h"
#include "screens/processing/FXResources.h"
#include "screens/processing/pellark/VorneChannels.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/model/MeterLists.h"
#include "core/model/RackTable.h"
#include "links/devices/HestorHost.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineIDs.h"
#include "links/devices/KCICore.h"
#include "links/io/IODeviceManager.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreRing.h"
#include "platform/serial/Serial.h"
#include "platform/sys/Sys.h"
#include "platform/ui/Grids.h"
#include "support/SimulatedEngine.h"
#include "surface/banks/SurfaceUnit.h"
#include "tools/sim/surface/SurfaceSim.h"
#include "ui/kit/PageControl32.h"
#include "ui/kit/Scrollers32.h"
#include "core/model/RTControl.h"
#include "network/ConsoleNetwork.h"
#include "network/NetConnections.h"
#include "network/NetMessages.h"
#include "network/NetConsoleWorld.h"
#include "network/NetworkPanel.h"
#include "support/ReferenceImage.h"

namespace diagnosticspanel {

class DiagnosticsPanelTest : public nettest::NetConsoleWorld {
protected:
  void SetUp() override {
    nettest::NetConsoleWorld::SetUp();
    InstallDiagnosticsPanel();
    DiagnosticsPageShown.clear();
    EngineLogFilter = {};
    std::memset(PSUReadings, 0, sizeof PSUReadings);
    savedOptocore = OptocoreEnabled;
  }
  void TearDown() override {
    if (ConsoleNetworkForm) ConsoleNetworkForm->FormClose();
    if (DiagnosticsForm) DiagnosticsForm->FormClose();
    sys::ProcessMessages();
    std::memset(PSUReadings, 0, sizeof PSUReadings);
    EngineLogFilter = {};
    OptocoreEnabled = savedOptocore;
    for (auto& loop : OptocoreDevices)
      for (auto& d : loop) d = tOptocoreDeviceRec();
    nettest::NetConsoleWorld::TearDown();
  }
  bool savedOptocore = false;
  // The page of the given caption shown, as a touch on its tab shows it.
  static void ShowPage(TDiagnosticsForm& p, const std::string& caption) {
    for (int i = 0; i < p.Pages->PageCount(); ++i)
      if (p.Pages->PageCaption(i) == caption) p.Pages->SetActivePageIndex(i);
    ASSERT_EQ(p.Pages->PageCaption(p.Pages->ActivePageIndex()), caption);
  }
  static std::vector<std::string> PageCaptions(const TDiagnosticsForm& p) {
    std::vector<std::string> c;
    for (int i = 0; i < p.Pages->PageCount(); ++i) c.push_back(p.Pages->PageCaption(i));
    return c;
  }
  // Where the Queues page's controls stand on the panel.
  static gfx::TPoint QueuesOrigin(const TDiagnosticsForm& p) {
    return {p.Pages->Left() + p.QueuesPage->Left(), p.Pages->Top() + p.QueuesPage->Top()};
  }
  gfx::TBitmap32 Shot(const TDiagnosticsForm& p) {
    form->PaintAll();
    gfx::TBitmap32 shot;
    shot.SetSize(p.Width(), p.Height());
    shot.CopyPixels(0, 0, p.BoundsRect(), form->Surface());
    return shot;
  }
  TDiagnosticsForm& OpenPanel() {
    CommandList->Execute(700, 0, 0, 1, false);
    sys::ProcessMessages();
    EXPECT_NE(DiagnosticsForm, nullptr);
    return *DiagnosticsForm;
  }
  // The colour of a pixel of the form's surface at a point of the panel.
  gfx::TColor32 PanelPixel(const TDiagnosticsForm& p, int x, int y) {
    form->PaintAll();
    return form->Surface().Pixel(p.Left() + x, p.Top() + y);
  }
};

TEST_F(DiagnosticsPanelTest, SupplyReadingsShowTenthsOfAVoltAndTheEndsOfTheScale) {
  struct Case {
    uint8_t value;
    bool whole;
    const char* text;
  };
  for (const Case& c : {Case{255, false, "HI"}, Case{0, false, "LO"}, Case{51, false, "5.1"}, Case{120, false, "12.0"},
                        Case{48, true, "48"}, Case{255, true, "HI"}, Case{0, true, "LO"}, Case{5, true, " 5"}})
    EXPECT_EQ(VoltageText(c.value, c.whole), c.text) << int(c.value) << " " << c.whole;
}

TEST_F(DiagnosticsPanelTest, AQuarterFullQueueDrawsAtHalfHeightAndAnyFillAtLeastOnePixel) {
  EXPECT_EQ(TraceLevel(0), 0);
  EXPECT_EQ(TraceLevel(255), 255);
  EXPECT_EQ(TraceLevel(64), 128);
  EXPECT_EQ(TraceBarHeight(TraceLevel(64), 96), 48);
  EXPECT_EQ(TraceBarHeight(0, 96), 0);
  EXPECT_EQ(TraceBarHeight(1, 96), 1);
  EXPECT_EQ(TraceBarHeight(TraceLevel(1), 96), 6);
  EXPECT_EQ(TraceBarHeight(255, 96), 95);
}

TEST_F(DiagnosticsPanelTest, TheCommandOpensClosesTogglesAndBringsACoveredPanelToTheFront) {
  StartWindowed();
  struct Step {
    int32_t value;
    bool openAfter;
  };
  for (const Step& s : {Step{-1, true}, Step{-1, false}, Step{1, true}, Step{1, true}, Step{0, false},
                        Step{0, false}, Step{2, false}, Step{1, true}}) {
    CommandList->Execute(700, 0, 0, s.value, false);
    sys::ProcessMessages();
    EXPECT_EQ(DiagnosticsForm != nullptr, s.openAfter) << s.value;
  }
  // Covered by another panel: 2 brings it to the front, a second 2 closes it.
  CommandList->Execute(660, 0, 0, 1, false);
  sys::ProcessMessages();
  ASSERT_NE(DiagnosticsForm, nullptr);
  EXPECT_FALSE(DiagnosticsForm->IsOnTop());
  CommandList->Execute(700, 0, 0, 2, false);
  sys::ProcessMessages();
  ASSERT_NE(DiagnosticsForm, nullptr);
  EXPECT_TRUE(DiagnosticsForm->IsOnTop());
  CommandList->Execute(700, 0, 0, 2, false);
  sys::ProcessMessages();
  EXPECT_EQ(DiagnosticsForm, nullptr);
}

TEST_F(DiagnosticsPanelTest, TheCloseButtonClosesThePanelThroughItsCommand) {
  StartWindowed();
  int closes = 0;
  TDiagnosticsForm& p = OpenPanel();
  tCommandRec* rec = CommandList->Find(700, 0);
  ASSERT_NE(rec, nullptr);
  const tCommandProc real = rec->Process;
  rec->Process = [&](tCommandList* l, uint16_t sub, int32_t i, const tCommandValue& v, bool toNet) {
    if (v.Int == 0 && toNet) ++closes;
    real(l, sub, i, v, toNet);
  };
  p.CloseButton->Touch(1, 1);
  p.CloseButton->Release();
  sys::ProcessMessages();
  rec->Process = real;
  EXPECT_EQ(DiagnosticsForm, nullptr);
  EXPECT_EQ(closes, 1);
}

TEST_F(DiagnosticsPanelTest, FillsAreHeldAtTheirHighestUntilDrawn) {
  StartWindowed();
  TDiagnosticsForm& p = OpenPanel();
  ShowPage(p, "Queues");
  p.StoreTraces(TDiagnosticsForm::tQueueFills{}, true);
  TDiagnosticsForm::tQueueFills f;
  f.SurfaceReceive = {3, 64, 0};
  f.SurfaceSend = {1, 2, 0};
  f.Processing = 64;
  p.StoreTraces(f, false);
  EXPECT_EQ(p.FromSurfaceText->Caption(), "3, 64, 0, ");
  EXPECT_EQ(p.ToSurfaceText->Caption(), "1, 2, 0, ");
  f.Processing = 0;
  f.Engine = 1;
  p.StoreTraces(f, false);
  tTrace& processing = *p.Traces[TDiagnosticsForm::trProcessing];
  EXPECT_EQ(processing.InPos, 1);  // nothing drawn until asked
  p.StoreTraces(TDiagnosticsForm::tQueueFills{}, true);
  const int last = TDiagnosticsForm::kTraceWidth - 1;
  EXPECT_EQ(processing.ColumnValue(last), 128);
  EXPECT_EQ(p.Traces[TDiagnosticsForm::trEngine]->ColumnValue(last), TraceLevel(1));
  EXPECT_EQ(p.Traces[TDiagnosticsForm::trFromSurface]->ColumnValue(last), 128);
  EXPECT_EQ(p.Traces[TDiagnosticsForm::trToSurface]->ColumnValue(last), TraceLevel(2));
  EXPECT_EQ(p.Traces[TDiagnosticsForm::trAutomation]->ColumnValue(last), 0);
  for (uint8_t a : p.Accums) EXPECT_EQ(a, 0);
  p.BackgroundProcess();
  EXPECT_EQ(p.EngineQueuesText->Caption(), "in 0 out 0");  // no engine link
  // The newest column (not a grid column) draws its bar up to half height.
  ASSERT_NE((last + processing.InPos) % 8, 0);
  const gfx::TPoint o = QueuesOrigin(p);
  const int x = o.X + processing.Left() + last, bottom = o.Y + processing.Top() + processing.Height() - 1;
  const gfx::TColor32 bar = PanelPixel(p, x, bottom);
  EXPECT_EQ(PanelPixel(p, x, bottom - 47), bar);
  EXPECT_NE(PanelPixel(p, x, bottom - 49), bar);
  // An empty column has no bar at all.
  ASSERT_NE((last - 2 + processing.InPos) % 8, 0);
  EXPECT_NE(PanelPixel(p, x - 2, bottom), bar);
}

TEST_F(DiagnosticsPanelTest, NewColumnsDrawnOnTheScrolledPictureMatchAWholeRepaint) {
  StartWindowed();
  TDiagnosticsForm& p = OpenPanel();
  ShowPage(p, "Queues");
  form->PaintAll();
  TDiagnosticsForm::tQueueFills f;
  // Five 40 ms steps to two 100 ms redraws: the picture scrolls by two
  // columns, then by three.
  for (int step = 0; step < 40; ++step) {
    f.Processing = uint8_t(step * 37);
    p.StoreTraces(f, true);
    if (step % 5 == 1 || step % 5 == 4) p.BackgroundProcess();
  }
  const tTrace& t = *p.Traces[TDiagnosticsForm::trProcessing];
  const gfx::TPoint o = QueuesOrigin(p);
  const gfx::TRect r = gfx::Bounds(p.Left() + o.X + t.Left(), p.Top() + o.Y + t.Top(), t.Width(), t.Height());
  gfx::TBitmap32 scrolled;
  scrolled.SetSize(r.Width(), r.Height());
  scrolled.CopyPixels(0, 0, r, form->Surface());
  form->PaintAll();
  for (int y = 0; y < r.Height(); ++y)
    for (int x = 0; x < r.Width(); ++x)
      ASSERT_EQ(scrolled.Pixel(x, y), form->Surface().Pixel(r.Left + x, r.Top + y)) << x << "," << y;
}

TEST_F(DiagnosticsPanelTest, TheMainFormsTickAdvancesTheTraces) {
  StartWindowed();
  TDiagnosticsForm& p = OpenPanel();
  tTrace& t = *p.Traces[TDiagnosticsForm::trEngine];
  const int before = t.InPos;
  for (int i = 0; i < 8; ++i) {
    TickCount += 1;
    form->QFTimerEvent();
  }
  // The tick counter also runs on its own: at least the two steps given.
  EXPECT_GE(t.InPos, before + 2);
  CommandList->Execute(700, 0, 0, 0, false);
  sys::ProcessMessages();
  ASSERT_EQ(DiagnosticsForm, nullptr);
  for (int i = 0; i < 8; ++i) {
    TickCount += 1;
    form->QFTimerEvent();  // closed: nothing to feed
  }
}

TEST_F(DiagnosticsPanelTest, TheRepeatTimerDrawsTheTracesAndRefreshesTheReadoutsOnceASecond) {
  StartWindowed();
  TDiagnosticsForm& p = OpenPanel();
  ShowPage(p, "Queues");
  form->PaintAll();
  tTrace& processing = *p.Traces[TDiagnosticsForm::trProcessing];
  const gfx::TPoint o = QueuesOrigin(p);
  const int x = p.Left() + o.X + processing.Left() + processing.Width() - 1;
  const int top = p.Top() + o.Y + processing.Top() + 1;
  const gfx::TColor32 before = form->Surface().Pixel(x, top);
  // A full queue taken by the 40 ms step is only stored; the 100 ms timer
  // draws it.
  TDiagnosticsForm::tQueueFills full;
  full.Processing = 255;
  p.StoreTraces(full, true);
  if ((processing.Width() - 1 + processing.InPos) % 8 == 0) p.StoreTraces(full, true);
  ASSERT_NE((processing.Width() - 1 + processing.InPos) % 8, 0) << "not a grid column";
  EXPECT_EQ(form->Surface().Pixel(x, top), before);
  p.EngineQueuesText->SetCaption("");
  form->RepeatTimerEvent();
  EXPECT_NE(form->Surface().Pixel(x, top), before);
  EXPECT_EQ(p.EngineQueuesText->Caption(), "in 0 out 0");
  // The readouts follow once in ten timer steps, whatever the tick does.
  PSUReadings[0] = 51;
  int steps = 0;
  while (p.PSUValues[0]->Caption() != "5.1" && steps < 10) {
    form->RepeatTimerEvent();
    ++steps;
  }
  ASSERT_EQ(p.PSUValues[0]->Caption(), "5.1") << "within a second";
  PSUReadings[0] = 255;
  for (int i = 0; i < 9; ++i) {
    form->RepeatTimerEvent();
    for (int tick = 0; tick < 8; ++tick) {
      TickCount += 1;
      form->QFTimerEvent();
    }
  }
  EXPECT_EQ(p.PSUValues[0]->Caption(), "5.1");
  form->RepeatTimerEvent();
  EXPECT_EQ(p.PSUValues[0]->Caption(), "HI");
  // Another page shown, the traces are left alone.
  ShowPage(p, "Console");
  p.EngineQueuesText->SetCaption("");
  form->RepeatTimerEvent();
  EXPECT_EQ(p.EngineQueuesText->Caption(), "");
  CommandList->Execute(700, 0, 0, 0, false);
  sys::ProcessMessages();
  ASSERT_EQ(DiagnosticsForm, nullptr);
  for (int i = 0; i < 10; ++i) form->RepeatTimerEvent();  // closed: nothing to refresh
}

TEST_F(DiagnosticsPanelTest, TheTickTracesTheAutomationQueueAndTheNetworksReceivedMessages) {
  StartWindowed();
  TDiagnosticsForm& p = OpenPanel();
  // The automation queue a quarter full; the network running with 512 of
  // its 131072 received-message places taken, the fill of 1.
  unsigned char record[32] = {};
  while (AutomationRecordQueue().SpaceUsed() < 64) ASSERT_TRUE(AutomationRecordQueue().Store(record));
  StartConsoleNetwork(Net.Place);
  ASSERT_TRUE(NetworkRunning);
  for (int i = 0; i < 512; ++i) StoreReceivedNetMessage(NewNetMessage(0, 4));
  p.QFProcess();
  const tTrace& automation = *p.Traces[TDiagnosticsForm::trAutomation];
  const tTrace& fromNetwork = *p.Traces[TDiagnosticsForm::trFromNetwork];
  const int last = automation.Width() - 1;
  EXPECT_EQ(automation.ColumnValue(last), 128);
  EXPECT_EQ(fromNetwork.ColumnValue(last), TraceLevel(1));
  EXPECT_GT(TraceLevel(1), 0);
  // Stopped, the network's traces fall to nothing.
  StopConsoleNetwork();
  AutomationRecordQueue().Clear();
  p.QFProcess();
  EXPECT_EQ(automation.ColumnValue(last), 0);
  EXPECT_EQ(fromNetwork.ColumnValue(last), 0);
}

TEST_F(DiagnosticsPanelTest, LooksAsDesignedWithQueuesAtSeveralLevels) {
  StartWindowed();
  TDiagnosticsForm& p = OpenPanel();
  ShowPage(p, "Queues");
  const uint8_t levels[] = {0, 1, 16, 64, 128, 255, 64, 16};
  for (int step = 0; step < 120; ++step) {
    TDiagnosticsForm::tQueueFills f;
    const uint8_t v = levels[(step / 15) % 8];
    f.SurfaceReceive = {v};
    f.SurfaceSend = {uint8_t(v / 2)};
    f.Engine = v;
    f.Tally = uint8_t(255 - v);
    f.Automation = uint8_t(step % 2 ? v : 0);
    f.FromNetwork = 64;
    f.ToNetwork = 1;
    f.Processing = uint8_t(step);
    p.StoreTraces(f, true);
    if (step % 5 == 1 || step % 5 == 4) p.BackgroundProcess();  // the 100 ms timer
  }
  EXPECT_TRUE(testsupport::MatchesReference(Shot(p), "tests/network/reference", "diagnostics_queues"));
}

TEST_F(DiagnosticsPanelTest, PagesFollowOptocoreAndServiceModeAndTheLastOneShownComesBack) {
  StartWindowed();
  struct Case {
    bool optocore;
    const char* logging;
    std::vector<std::string> pages;
  };
  const std::vector<Case> cases = {
      {true, "a", {"Console", "Engine", "Audio I/O", "Optocore", "Queues", "Logging"}},
      {false, "a", {"Console", "Engine", "Audio I/O", "Queues", "Logging"}},
      {true, "", {"Console", "Engine", "Audio I/O", "Optocore", "Queues"}},
      {false, "", {"Console", "Engine", "Audio I/O", "Queues"}},
  };
  for (const Case& c : cases) {
    OptocoreEnabled = c.optocore;
    IniSettings.Logging = c.logging;
    TDiagnosticsForm& p = OpenPanel();
    EXPECT_EQ(PageCaptions(p), c.pages) << c.optocore << " " << c.logging;
    // The engine service buttons only in service mode.
    EXPECT_EQ(p.EngineServiceButtons[0]->Visible(), *c.logging != 0);
    CommandList->Execute(700, 0, 0, 0, false);
    sys::ProcessMessages();
  }
  // A page chosen on the tab row is shown again when the panel reopens.
  TDiagnosticsForm& p = OpenPanel();
  EXPECT_EQ(p.Pages->ActivePageIndex(), 0);
  const gfx::TRect tab = p.Pages->TabRect(3);
  // The touch becomes mouse input on the screen form under it.
  SimulateMouseProc = nullptr;
  form->SetVisible(true);
  for (int state : {ui::tsTouch, ui::tsRelease})
    sys::SendMessage(p.Handle(), ui::UM_TOUCHSCREEN, sys::WPARAM(state),
                     ui::TouchPoint(p.Pages->Left() + tab.Left + 10, p.Pages->Top() + 8));
  sys::ProcessMessages();
  EXPECT_EQ(p.Pages->ActivePageIndex(), 3);
  EXPECT_EQ(DiagnosticsPageShown, "Queues");
  CommandList->Execute(700, 0, 0, 0, false);
  sys::ProcessMessages();
  TDiagnosticsForm& again = OpenPanel();
  EXPECT_EQ(again.Pages->ActivePage(), again.QueuesPage);
}

TEST_F(DiagnosticsPanelTest, TheSystemStatusPanelOpensThePanelAtTheTouchedItemsPage) {
  StartWindowed();
  OptocoreEnabled = false;
  struct Step {
    int32_t index;
    const char* page;
  };
  // Index 0 (the menu's) keeps the page last shown; a page the console
  // lacks leaves the one shown.
  for (const Step& s : {Step{1, "Engine"}, Step{0, "Engine"}, Step{2, "Audio I/O"}, Step{3, "Audio I/O"}}) {
    CommandList->Execute(700, 0, s.index, 1, false);
    sys::ProcessMessages();
    ASSERT_NE(DiagnosticsForm, nullptr);
    EXPECT_EQ(DiagnosticsForm->Pages->PageCaption(DiagnosticsForm->Pages->ActivePageIndex()), s.page) << s.index;
    CommandList->Execute(700, 0, 0, 0, false);
    sys::ProcessMessages();
  }
}

TEST_F(DiagnosticsPanelTest, TheInternalLightPaintsTheSurfaceScreensSideBars) {
  StartWindowed();
  // Without a surface screen there is no light to switch.
  EXPECT_FALSE(OpenPanel().InternalLightButton->Visible());
  CommandList->Execute(700, 0, 0, 0, false);
  sys::ProcessMessages();
  ui::TForm main(nullptr);
  auto* surface = new tSurfaceForm(&main, 1);
  ScreenForms[1] = surface;
  TDiagnosticsForm& p = OpenPanel();
  EXPECT_TRUE(p.InternalLightButton->Visible());
  struct Step {
    int32_t value;
    gfx::TColor bar;
  };
  // -1 switches on only from black: the side bar's own colour counts as on.
  for (const Step& s : {Step{1, gfx::clWhite}, Step{-1, gfx::clBlack}, Step{-1, gfx::clWhite},
                        Step{0, gfx::clBlack}, Step{5, gfx::clWhite}}) {
    CommandList->Execute(700, 9, 0, s.value, false);
    EXPECT_EQ(surface->SideBar->Color(), s.bar) << s.value;
    EXPECT_EQ(p.InternalLightButton->Value(), s.bar == gfx::clWhite ? 1 : 0) << s.value;
  }
  // The panel's button toggles through the command.
  p.InternalLightButton->Touch(2, 2);
  p.InternalLightButton->Release();
  EXPECT_EQ(surface->SideBar->Color(), gfx::clBlack);
  CommandList->Execute(700, 0, 0, 0, false);
  sys::ProcessMessages();
  ScreenForms[1] = nullptr;
  delete surface;
}

TEST_F(DiagnosticsPanelTest, SupplyReadoutsShowTheSurfacesReadings) {
  StartWindowed();
  // PSU A 5V, +12V, -12V, PSU B the same, local IO A 5V, +15V, -15V, 48V
  // and B; the converter's ends of scale among them.
  const uint8_t readings[14] = {51, 255, 0, 50, 121, 119, 49, 150, 151, 48, 0, 0, 0, 0};
  std::memcpy(PSUReadings, readings, sizeof readings);
  TDiagnosticsForm& p = OpenPanel();
  p.GetValues();
  const char* const psu[6] = {"5.1", "HI", "LO", "5.0", "12.1", "11.9"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p.PSUValues[size_t(i)]->Caption(), psu[i]) << i;
  const char* const localIO[8] = {"4.9", "15.0", "15.1", "48", "LO", "LO", "LO", "LO"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p.LocalIOValues[size_t(i)]->Caption(), localIO[i]) << i;
  EXPECT_EQ(p.EngineErrorsText->Caption(), "none");
  EXPECT_EQ(p.ConsoleWheelText->Caption(), "stopped");
  // The local IO's code below version 100 has 12V rails.
  EXPECT_EQ(p.LocalIOCaptions[1]->Caption(), "+12V");
}

TEST_F(DiagnosticsPanelTest, SupplyAndPortReadoutsComeFromTheSurfaceSimulator) {
  StartWindowed();
  // One board on a pseudo-terminal of the test's own, as Serial.ini names it.
  surfacesim::TSurfaceSim sim;
  surfacesim::TBoardConfig c;
  c.Type = 160;
  c.Version1 = 7;
  c.SwitcherReadings = {51, 255, 0, 50, 120, 119};
  c.LocalIOReadings = {49, 150, 151, 48, 0, 0, 0, 0};
  surfacesim::TSurfaceBoard& board = sim.AddBoard(c);
  const std::string folder = sys::ProgramFolder();
  // What the board's answers set on port 0, put back for the later tests.
  const uint16_t type = SurfaceDeviceType[0].load(), alive = SurfaceAliveCount[0].load();
  const uint16_t version = SurfaceCodeVersion[0];
  const uint8_t status = SurfaceDeviceStatus[0];
  sys::SetProgramFolder(dir.path());
  std::ofstream(dir.file("Serial.ini")) << "[SerialPorts]\nEnabledMask=1\nComPort0=60\n[ComDevices]\nCOM60="
                                        << board.DevicePath() << "\n";
  sim.Start();
  InitialiseSurfaceLinkUnit();
  SurfacePortsOpen = OpenSurfacePorts(false);
  auto receive = [] {
    int port;
    std::string m;
    return sys::RunUntil([&] { return ReceiveSurfaceMessage(port, m, 255); }, 3000);
  };
  SendAYT(0);
  EXPECT_TRUE(receive());
  // The readings count once they came twice alike.
  for (const char* request : {"\\", "\\", "X", "X"}) {
    SendSurfaceMessage(0, request);
    EXPECT_TRUE(receive()) << request;
  }
  TDiagnosticsForm& p = OpenPanel();
  p.GetValues();
  const char* const psu[6] = {"5.1", "HI", "LO", "5.0", "12.0", "11.9"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p.PSUValues[size_t(i)]->Caption(), psu[i]) << i;
  const char* const localIO[4] = {"4.9", "15.0", "15.1", "48"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.LocalIOValues[size_t(i)]->Caption(), localIO[i]) << i;
  // The port's row: the board's kind, its device word and code version.
  EXPECT_EQ(p.PortsGrid->Cells(1, 1), SurfaceSectionName(160));
  EXPECT_EQ(p.PortsGrid->Cells(2, 1), "160");
  EXPECT_EQ(p.PortsGrid->Cells(3, 1), "7");
  EXPECT_EQ(p.PortsGrid->Cells(1, 2), "");
  StopSurfaceLink();
  FinaliseSurfaceLinkUnit();
  sim.Stop();
  serial::ClearComDevices();
  sys::SetProgramFolder(folder);
  SurfaceDeviceType[0] = type;
  SurfaceAliveCount[0] = alive;
  SurfaceCodeVersion[0] = version;
  SurfaceDeviceStatus[0] = status;
  std::memset(PSUReadings, 0, sizeof PSUReadings);
}

TEST_F(DiagnosticsPanelTest, FilterFieldsGiveTheEngineLogFilter) {
  struct Case {
    const char* first;
    const char* second;
    uint32_t w1, w2;
  };
  for (const Case& c : {Case{"0x0B00", "", 0x0B000000u, 0}, Case{"$0b00", "0x0000000F", 0x0B000000u, 0xF},
                        Case{"0x12345678", "$10", 0x12345678u, 0x10}, Case{"0B00", "0x5", 0, 0x5},
                        Case{"", "", 0, 0}, Case{"0x", "x5", 0, 0}, Case{"0x1FFFF", "", 0x1FFFFu, 0}}) {
    const tEngineFilterWords w = EngineFilterFromFields(c.first, c.second);
    EXPECT_EQ(w.First, c.w1) << c.first;
    EXPECT_EQ(w.Second, c.w2) << c.second;
  }
  EXPECT_EQ(FilterFieldText(0x0B000000u), "0x0B000000");

  StartWindowed();
  IniSettings.Logging = "a";
  TDiagnosticsForm& p = OpenPanel();
  ShowPage(p, "Logging");
  EXPECT_EQ(p.FilterFields[0]->Caption(), "0x00000000");
  p.FilterFields[0]->SetCaption("0x0B00");
  p.FilterFields[1]->SetCaption("");
  p.SpecificMessageButton->Touch(2, 2);
  p.SpecificMessageButton->Release();
  EXPECT_EQ(EngineLogFilter.Word1(), 0x0B000000u);
  EXPECT_EQ(EngineLogFilter.Word2(), 0u);
  // Released, no filter; kept across closing, shown again on opening.
  p.SpecificMessageButton->Touch(2, 2);
  p.SpecificMessageButton->Release();
  EXPECT_EQ(EngineLogFilter.Word1(), 0u);
  EngineLogFilter = tEngineHeader::FromWords(0x0B000000u, 0xF);
  CommandList->Execute(700, 0, 0, 0, false);
  sys::ProcessMessages();
  TDiagnosticsForm& again = OpenPanel();
  EXPECT_EQ(again.FilterFields[0]->Caption(), "0x0B000000");
  EXPECT_EQ(again.FilterFields[1]->Caption(), "0x0000000F");
}

TEST_F(DiagnosticsPanelTest, LoggingButtonsRunTheirCommandsAndShowTheirSwitches) {
  StartWindowed();
  IniSettings.Logging = "a";
  InstallMessageLogging();
  InstallDiagnosticsPanel();
  Logging.Serial = false;
  Logging.Engine = false;
  TDiagnosticsForm& p = OpenPanel();
  p.GetValues();
  EXPECT_FALSE(p.LoggingButtons[9]->Enabled()) << "All Messages waits for audio logging";
  tKXButton32* serial = p.LoggingButtons[1];
  serial->Touch(2, 2);
  serial->Release();
  EXPECT_TRUE(Logging.Serial.load());
  EXPECT_EQ(serial->Value(), 1);
  Logging.Engine = true;
  p.GetValues();
  EXPECT_TRUE(p.LoggingButtons[9]->Enabled());
  serial->Touch(2, 2);
  serial->Release();
  EXPECT_FALSE(Logging.Serial.load());
  Logging.Engine = false;
  // A switch changed by the command itself (a peer's, the keyboard's) shows
  // at once.
  CommandList->Execute(700, 2, 0, 1, false);
  EXPECT_EQ(serial->Value(), 1);
  CommandList->Execute(700, 2, 0, 0, false);
  EXPECT_EQ(serial->Value(), 0);
  // The meter list's cycle test and its report.
  p.CycleMetersButton->Touch(2, 2);
  p.CycleMetersButton->Release();
  EXPECT_TRUE(DMAList.CycleMeters);
  p.CycleMetersButton->Touch(2, 2);
  p.CycleMetersButton->Release();
  EXPECT_FALSE(DMAList.CycleMeters);
  // The IO device manager's logging.
  IODeviceManager.Logging = false;
  p.RemoteDevicesButton->Touch(2, 2);
  p.RemoteDevicesButton->Release();
  EXPECT_TRUE(IODeviceManager.Logging);
  p.RemoteDevicesButton->Touch(2, 2);
  p.RemoteDevicesButton->Release();
  EXPECT_FALSE(IODeviceManager.Logging);
  std::vector<std::string> lines;
  MessageProc = [&](const std::string& t) { lines.push_back(t); };
  p.ListMetersButton->Touch(2, 2);
  p.ListMetersButton->Release();
  MessageProc = nullptr;
  EXPECT_EQ(int(lines.size()) > 0, DMAList.MeterCount() > 0);
}

TEST_F(DiagnosticsPanelTest, EngineReadoutsAndServiceButtonsGoThroughTheEngineSimulator) {
  StartWindowed();
  IniSettings.Logging = "a";
  enginetest::tSimulatedEngine engine;
  ASSERT_TRUE(engine.Start());
  TDiagnosticsForm& p = OpenPanel();
  ShowPage(p, "Engine");
  // The console's links, as a run on the surface shows them: the engine
  // link up; no host board, no code dates yet, no surface port open.
  const uint8_t noSurface = NoSurface;
  NoSurface = 0;
  p.GetValues();
  NoSurface = noSurface;
  ASSERT_FALSE(Engine_DatesValid());
  const int32_t links[4] = {1, 2, 2, 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.LinkIndicators[size_t(i)]->Value(), links[i]) << i;
  // The Aurora links: L is up, anything else an error with its byte.
  engine.sim.Send(0, engineid::AuroraStatus, 0, 0, {0x4C4C4E4Cu});
  ASSERT_TRUE(sys::RunUntil(
      [] {
        Engine_ServiceReceive();
        return EngineAuroraStatus[1] == 'N';
      },
      5000));
  p.GetValues();
  EXPECT_EQ(p.AuroraValues[0]->Caption(), "OK");
  EXPECT_EQ(p.AuroraValues[1]->Caption(), "ERR 4E");
  EXPECT_EQ(p.AuroraValues[2]->Caption(), "OK");
  // The code dates, BCD day, month and year from the low byte; a date not
  // there, or no date at all (month 13), stays empty.
  engine.sim.Send(0, engineid::CodeDates, 0, 0,
                  {0, 0x20261215u, 0x20260111u, 0, 0x20250228u, 0x20240229u, 0x20251302u});
  ASSERT_TRUE(sys::RunUntil(
      [] {
        Engine_ServiceReceive();
        return EngineCodeDates[0] != 0;
      },
      5000));
  p.GetValues();
  const char* const dates[6] = {"15/12/2026", "11/01/2026", "", "28/02/2025", "29/02/2024", ""};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p.CodeDateValues[size_t(i)]->Caption(), dates[i]) << i;
  // Each service button reaches the engine: a reset, reboot or clear is a
  // 0x0007 and the sequence starting again; the resend ends with 22.
  struct Case {
    int button;
    uint16_t id;
  };
  for (const Case& c : {Case{TDiagnosticsForm::esReset, 0x0007}, Case{TDiagnosticsForm::esReboot, 0x0007},
                        Case{TDiagnosticsForm::esClear, 0x0007}, Case{TDiagnosticsForm::esResend, 22}}) {
    ASSERT_TRUE(engine.Settle());
    tKXButton32* b = p.EngineServiceButtons[size_t(c.button)];
    b->Touch(2, 2);
    b->Release();
    ASSERT_TRUE(engine.Settle());
    int found = 0;
    for (const auto& m : engine.arrived)
      if (m.ID() == c.id && (c.id != 22 || m.Data(0) == 1)) ++found;
    EXPECT_GE(found, 1) << c.button;
  }
  // A raw message: the rotary's value under the header fields' words;
  // nothing while both words are 0.
  ShowPage(p, "Logging");
  ASSERT_TRUE(engine.Settle());
  p.SendRotary->SetValue(77);
  p.SendValueChange(p.SendRotary);
  EXPECT_EQ(p.SendValueText->Caption(), "77");
  p.HeaderFields[0]->SetCaption("0x0B000005");
  p.HeaderFields[1]->SetCaption("$00020003");
  p.SendRotary->SetValue(78);
  p.SendValueChange(p.SendRotary);
  ASSERT_TRUE(engine.Settle());
  // The resend above may still trickle out on a loaded machine, so only
  // the messages the rotary could have made are looked at.
  std::vector<std::pair<uint16_t, uint32_t>> raw;
  for (const auto& m : engine.arrived)
    if ((m.ID() == 0x0B00 && m.Band() == 3) || m.Data(0) == 77u) raw.emplace_back(m.ID(), m.Data(0));
  EXPECT_EQ(raw, (std::vector<std::pair<uint16_t, uint32_t>>{{0x0B00, 78u}}));
  engine.Stop();
}

TEST_F(DiagnosticsPanelTest, TheEngineHostBoardIsShownWhileItReportsItsVersion) {
  StartWindowed();
  NoEngine = false;
  tHestorHost host(0, "Engine Host", false, false);
  tHestorHost* const saved = EngineHost;
  EngineHost = &host;
  TDiagnosticsForm& p = OpenPanel();
  p.GetValues();
  EXPECT_EQ(p.HostStatusText->Caption(), "ERR");
  EXPECT_EQ(p.HostVersionText->Caption(), "");
  host.FirmwareVersion = 23;
  host.IPAddress = 0x0A01A8C0u;  // 192.168.1.10
  host.FPGAVersion = "1.04";
  host.Temperature = 41;
  p.GetValues();
  EXPECT_EQ(p.HostVersionText->Caption(), "23");
  EXPECT_EQ(p.HostStatusText->Caption(), "OK");
  EXPECT_EQ(p.HostIPText->Caption(), "192.168.1.10");
  EXPECT_EQ(p.HostFPGAText->Caption(), "1.04");
  EXPECT_EQ(p.HostTempText->Caption().substr(0, 2), "41");
  for (uint32_t none : {0u, 0xFFFFFFFFu}) EXPECT_EQ(HostAddressText(none), "");
  // Linux has no board library: the computer's own supplies stay empty.
  EXPECT_FALSE(p.Board5VText->Visible());
  EXPECT_EQ(p.Board5VText->Caption(), "");
  EngineHost = saved;
  NoEngine = true;
}

TEST_F(DiagnosticsPanelTest, AudioIORowsNameEachRackAndItsPort) {
  struct Case {
    int port;
    int optocoreVersion;
    const char* id;
  };
  for (const Case& c : {Case{1, 221, "m1"}, Case{8, 221, "m8"}, Case{32, 221, "d1"}, Case{33, 221, "d2"},
                        Case{128, 221, "1.01"}, Case{128 + 23, 221, "1.24"}, Case{192 + 4, 221, "2.05"},
                        Case{128, 220, "1.13"}, Case{11, 221, ""}, Case{15, 221, ""}, Case{0, 221, ""}}) {
    const int saved = OptocoreVersion;
    OptocoreVersion = c.optocoreVersion;
    EXPECT_EQ(RackPortIDText(c.port), c.id) << c.port;
    OptocoreVersion = saved;
  }
  StartWindowed();
  TDiagnosticsForm& p = OpenPanel();
  ShowPage(p, "Audio I/O");
  p.GetValues();
  // A row per rack with channels, then nothing.
  int rows = 0;
  for (int rack = 1; rack <= 49; ++rack)
    if (RackTable[rack].ChannelMode != 0) {
      ++rows;
      EXPECT_EQ(p.IOGrid->Cells(0, rows), std::to_string(rack) + ":" + RackName(rack));
      EXPECT_EQ(p.IOGrid->Cells(1, rows), RackPortIDText(RackTable[rack].EnginePort));
      EXPECT_EQ(p.IOGrid->Cells(3, rows), std::to_string(RackTable[rack].ChannelMode));
    }
  ASSERT_GT(rows, 0);
  EXPECT_EQ(p.IOGrid->Cells(0, rows + 1), "");
}

// Racks 1 to 49 all with channels: more rows than the Audio I/O grid
// shows; its scroller reaches the last rack and follows the grid.
TEST_F(DiagnosticsPanelTest, TheAudioIOScrollerReachesTheLastRackAndFollowsTheGrid) {
  std::vector<tRackRec> saved(RackTable, RackTable + kRackCount);
  for (int rack = 1; rack <= 49; ++rack) {
    RackTable[rack].ChannelMode = 8;
    RackTable[rack].EnginePort = uint8_t(rack % 8 + 1);
  }
  StartWindowed();
  TDiagnosticsForm& p = OpenPanel();
  ShowPage(p, "Audio I/O");
  p.GetValues();
  ui::TStringGrid& g = *p.IOGrid;
  tVScroller32& s = *p.IOScroller;
  const int page = s.PageSize();
  ASSERT_LT(page, 49) << "every rack shown without scrolling";
  EXPECT_EQ(s.Left(), g.Left() + g.Width() + 1);
  EXPECT_EQ(s.MinValue(), 0);
  EXPECT_EQ(s.MaxValue(), 49 - page);
  EXPECT_EQ(g.TopRow(), 1);
  s.SetValue(s.MaxValue());
  EXPECT_EQ(g.TopRow(), 49 - page + 1);
  EXPECT_EQ(g.Cells(0, g.TopRow() + page - 1), "49:" + RackName(49)) << "the last rack at the bottom";
  s.SetValue(s.MaxValue() + 5);  // clamped
  EXPECT_EQ(g.TopRow(), 49 - page + 1);
  // The grid scrolled by itself moves the scroller; a refresh keeps both.
  g.SetTopRow(6);
  EXPECT_EQ(s.Value(), 5);
  p.GetValues();
  EXPECT_EQ(g.TopRow(), 6);
  EXPECT_EQ(s.Value(), 5);
  s.SetValue(0);
  EXPECT_EQ(g.TopRow(), 1);
  std::copy(saved.begin(), saved.end(), RackTable);
}

TEST_F(DiagnosticsPanelTest, TheOptocoreGridShowsEachPresentDevicesLoopAndActivity) {
  StartWindowed();
  OptocoreEnabled = true;
  OwnOptocoreID[0] = 1;
  OptocoreDevices[0][0] = {0, 0, 65, {}, {}, 3};
  OptocoreDevices[0][1] = {0, 1, 65, {}, {}, 3 | 8};
  OptocoreDevices[0][3] = {0, 3, 65, {}, {}, 1 | 4};
  // Hardware 3.00, firmware 2.21, serial K07-0205.
  const uint8_t signature[8] = {0x01, 0x2C, 0x00, 0xDD, 'K', 7, 0x01, 0x05};
  std::memcpy(OptocoreDevices[0][0].Signature, signature, 8);
  uint8_t setup[16];
  std::memcpy(setup, OptocoreLoopSetup[0], 16);
  OptocoreLoopSetup[0][3] = 1;  // devices 0 and 1 a redundant pair
  TDiagnosticsForm& p = OpenPanel();
  ShowPage(p, "Optocore");
  p.GetValues();
  ui::TStringGrid& g = *p.OptocoreGrids[0];
  EXPECT_EQ(g.Cells(0, 1), "01");
  EXPECT_EQ(g.Cells(6, 1), "OK");
  EXPECT_EQ(g.Cells(7, 1), "");
  EXPECT_EQ(g.Cells(1, 1).back(), '!');
  EXPECT_EQ(g.Cells(1, 2).back(), '*');
  EXPECT_EQ(g.Cells(7, 2), "act");
  EXPECT_EQ(g.Cells(0, 3), "04");
  EXPECT_EQ(g.Cells(6, 3), "err");
  EXPECT_EQ(g.Cells(7, 3), "aslp");
  EXPECT_EQ(g.Cells(0, 4), "");
  EXPECT_EQ(g.Cells(2, 1), "Y");
  EXPECT_EQ(g.Cells(2, 2), "Y");
  EXPECT_EQ(g.Cells(2, 3), "");
  EXPECT_EQ(g.Cells(3, 1), "3.00");
  EXPECT_EQ(g.Cells(4, 1), "2.21");
  EXPECT_EQ(g.Cells(5, 1), "K07-0205");
  EXPECT_EQ(g.Cells(3, 2), "");
  EXPECT_EQ(OptocoreSerialText(' ', 1, 0), " 01-0100");
  // A page of rows and one more; the scroller has nothing to move.
  tVScroller32& scroller = *p.OptocoreScrollers[0];
  EXPECT_EQ(g.RowCount(), scroller.PageSize() + 1);
  EXPECT_EQ(scroller.MaxValue(), 0);
  EXPECT_EQ(scroller.Left(), g.Left() + g.Width() + 1);
  std::memcpy(OptocoreLoopSetup[0], setup, 16);
  OwnOptocoreID[0] = 255;
}

// The net commander holds the rings' polling timeslice: handed one by a
// peer, the console lights "net com"; its hand-over acknowledged, the light
// goes out. Ring firmware 220 has no net commander.
TEST_F(DiagnosticsPanelTest, NetComLightsWhileTheConsoleHoldsThePollingTimeslice) {
  StartWindowed();
  OptocoreEnabled = true;
  const int savedVersion = OptocoreVersion, savedState = OptocorePollState;
  struct Case {
    int version;
    bool shown;
  };
  for (const Case& c : {Case{220, false}, Case{221, true}}) {
    OptocoreVersion = c.version;
    TDiagnosticsForm& p = OpenPanel();
    ASSERT_NE(p.NetCommanderIndicator, nullptr);
    EXPECT_EQ(p.NetCommanderIndicator->Visible(), c.shown) << c.version;
    EXPECT_EQ(p.NetCommanderCaption->Visible(), c.shown) << c.version;
    EXPECT_EQ(p.NetCommanderCaption->Caption(), "net com");
    CommandList->Execute(700, 0, 0, 0, false);
    sys::ProcessMessages();
  }
  OptocorePollState = pollstate::Idle;
  TDiagnosticsForm& p = OpenPanel();
  ShowPage(p, "Optocore");
  EXPECT_EQ(p.NetCommanderIndicator->Value(), 0);
  ReceivePollingTimeslice(0, 3, false);  // a peer hands the timeslice on
  EXPECT_EQ(OptocorePollState, pollstate::Polling);
  EXPECT_EQ(p.NetCommanderIndicator->Value(), 1);
  OptocorePollState = pollstate::HandedOn;
  ReceivePollingTimeslice(0, 3, true);  // our hand-over acknowledged
  EXPECT_EQ(p.NetCommanderIndicator->Value(), 0);
  OptocorePollState = pollstate::Polling;
  p.GetValues();
  EXPECT_EQ(p.NetCommanderIndicator->Value(), 1);
  OptocorePollState = savedState;
  OptocoreVersion = savedVersion;
}

// A rack's card columns: the short name of each slot's card, a mic/line
// card by the choice its slot entry holds; an interface box by the devices
// its first two cards stand for and its reported words; nothing for the
// Vessik. "ok" and the code date (without its century) only while the
// rack answers.
TEST_F(DiagnosticsPanelTest, AudioIOCardColumnsNameEachSlotsCardAndAHealthyRacksCode) {
  StartWindowed();
  std::vector<tRackRec> saved(RackTable, RackTable + kRackCount);
  for (int rack = 1; rack < kRackCount; ++rack) RackTable[rack] = tRackRec();
  // Rack 1: a stage rack on MADI port 1, answering: slot 1 a line out,
  // slot 2 a mic/line card set to line, slot 3 one set to mic, slot 9 a
  // line out again.
  tRackRec& stage = RackTable[1];
  stage.RackType = 2;
  stage.EnginePort = 1;
  stage.ChannelMode = 8;
  stage.Flags = RackFlag::Present | RackFlag::Answers;
  stage.DeviceData.SlotData[0] = 0x0100;
  stage.DeviceData.SlotData[1] = 0x0200;
  stage.DeviceData.SlotData[2] = 0x0200;
  stage.DeviceData.SlotData[7] = 0x0100;
  stage.Slots[2][0] = 21;
  stage.DeviceData.AssemblyDate = {0x03, 0x04, 0x2019};
  // Rack 2: an interface box on port 3 that does not answer.
  tRackRec& box = RackTable[2];
  box.RackType = 8;
  box.EnginePort = 3;
  box.ChannelMode = 64;
  box.Flags = RackFlag::Present;
  box.DeviceData.SlotData = {uint16_t(26 << 8 | 5), uint16_t(22 << 8), 300, 4, 0, 65535, 7};
  // Rack 3: a Vessik on port 5.
  tRackRec& vessik = RackTable[3];
  vessik.RackType = kVessikDevice;
  vessik.EnginePort = 5;
  vessik.ChannelMode = 8;
  vessik.DeviceData.SlotData[0] = 0x0100;
  const bool noEngine = NoEngine;
  NoEngine = false;
  TDiagnosticsForm& p = OpenPanel();
  ShowPage(p, "Audio I/O");
  p.GetValues();
  NoEngine = noEngine;
  ui::TStringGrid& g = *p.IOGrid;
  struct Row {
    int row;
    const char* ok;
    const char* code;
    std::vector<std::string> cards;  // columns 1 to 16
  };
  for (const Row& r : {Row{1, "OK", "03/04/19", {"dac", "lin", "mic", "", "", "", "", "", "dac", "", "", "", "", "", "", ""}},
                       Row{2, "", "", {"CobaltCase", "Stage Rack", "300", "4", "0", "65535", "", "", "", "", "", "",
                                       "", "", "", ""}},
                       Row{3, "", "", std::vector<std::string>(16, "")}}) {
    EXPECT_EQ(g.Cells(2, r.row), r.ok) << r.row;
    EXPECT_EQ(g.Cells(4, r.row), r.code) << r.row;
    for (int c = 0; c < 16; ++c) EXPECT_EQ(g.Cells(5 + c, r.row), r.cards[size_t(c)]) << r.row << " card " << c + 1;
  }
  std::copy(saved.begin(), saved.end(), RackTable);
}

// A card slot's status line, and the Audio I/O page showing both slots.
TEST_F(DiagnosticsPanelTest, CardSlotStatusNamesTheCardItsVersionsTemperatureAndRate) {
  tKCISlot slot(0);
  EXPECT_EQ(GetKCIStatus(slot), "") << "no card";
  struct Case {
    uint8_t card;
    const char* spid;
    const char* text;
  };
  for (const Case& c : {Case{20, "", "MADI  (v3 1.2), 45\xC2\xB0" "C, 48000Hz"},
                        Case{27, "", "DANTE  (v3 1.2), 45\xC2\xB0" "C, 48000Hz"},
                        Case{kNeridaCardType, "4.1", "NERIDA  (v3 1.2 SPID: v4.1), 45\xC2\xB0" "C, 48000Hz"}}) {
    slot.CardType = c.card;
    slot.CardVersion = 3;
    slot.FPGAVersion = "1.2";
    slot.Temperature = 45;
    slot.CardSampleRate = 48000;
    slot.NeridaData = std::make_unique<tNeridaDataRec>();
    slot.NeridaData->SpidVersion = c.spid;
    EXPECT_EQ(GetKCIStatus(slot), c.text) << int(c.card);
  }
  StartWindowed();
  tKCISlot* const saved[2] = {KCISlots[0], KCISlots[1]};
  KCISlots[0] = &slot;
  KCISlots[1] = nullptr;
  TDiagnosticsForm& p = OpenPanel();
  ShowPage(p, "Audio I/O");
  p.GetValues();
  EXPECT_EQ(p.KCIStatusTexts[0]->Caption(), GetKCIStatus(slot));
  EXPECT_EQ(p.KCIIndicators[0]->Value(), 0) << "a slot that never answered";
  EXPECT_EQ(p.KCIStatusTexts[1]->Caption(), "");
  KCISlots[0] = saved[0];
  KCISlots[1] = saved[1];
}

// "List Sharc FX_Resources" writes each FX SHARC's listing to the
// messages under its engine number.
TEST_F(DiagnosticsPanelTest, ListSharcFXResourcesWritesBothSharcsListingsToTheMessages) {
  StartWindowed();
  IniSettings.Logging = "1";
  TDiagnosticsForm& p = OpenPanel();
  ShowPage(p, "Logging");
  ASSERT_NE(p.ListSharcResourcesButton, nullptr);
  std::vector<std::string> said;
  const TMessageProc saved = MessageProc;
  MessageProc = [&](const std::string& s) { said.push_back(s); };
  p.ListSharcResourcesButton->Touch(1, 1);
  p.ListSharcResourcesButton->Release();
  MessageProc = saved;
  std::vector<std::string> want;
  for (int sharc = 0; sharc < 2; ++sharc) {
    want.push_back("SHARC " + std::to_string(sharc + 2));
    std::vector<std::string> lines;
    SharcFXResourceManager(sharc).ListResources(lines);
    ASSERT_FALSE(lines.empty()) << sharc;
    want.insert(want.end(), lines.begin(), lines.end());
  }
  EXPECT_EQ(said, want);
}

// The Engine page's counts: Pivex processors used in each bank of their
// engine channels, delay legs in use per class (the matrix's only where
// the console has one, all only in service mode), Pellark channels.
TEST_F(DiagnosticsPanelTest, EngineCountsShowPivexDelaysAndPellarkInUse) {
  StartWindowed();
  IniSettings.Logging = "a";
  const int savedVorne = VorneChannelCount;
  VorneChannelCount = 64;
  VorneChannelAllocator().UpdateChannelsAvailable();
  VorneChannelAllocator().AssignChannels(0, 6);
  AllocateEngineChannels(kPivexChannelPool, 0, 3);
  AllocateEngineChannels(kPivexChannelPool, 256 + 10, 2);
  const auto savedDelays = DelayClasses;
  DelayClasses[kDelayClassInput].InUse = 12;
  DelayClasses[kDelayClassOutput].InUse = 7;
  DelayClasses[kDelayClassMatrixSend].InUse = 3;
  TDiagnosticsForm& p = OpenPanel();
  ShowPage(p, "Engine");
  p.GetValues();
  EXPECT_EQ(p.PivexValues[0]->Caption(), "3");
  EXPECT_EQ(p.PivexValues[1]->Caption(), "2");
  EXPECT_EQ(p.PivexValues[2]->Caption(), "5");
  const char* const delays[3] = {"12", "7", "3"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(p.DelayValues[size_t(i)]->Caption(), delays[i]) << i;
    EXPECT_EQ(p.DelayValues[size_t(i)]->Visible(), i < 2 || MaxMatrixSize(ConsoleType) > 0) << i;
  }
  EXPECT_EQ(p.PellarkValues[0]->Caption(), "6");
  EXPECT_EQ(p.PellarkValues[1]->Caption(), "58");
  // Without service mode the delay counts are not shown.
  CommandList->Execute(700, 0, 0, 0, false);
  sys::ProcessMessages();
  IniSettings.Logging.clear();
  TDiagnosticsForm& plain = OpenPanel();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(plain.DelayValues[size_t(i)]->Visible()) << i;
    EXPECT_FALSE(plain.DelayCaptions[size_t(i)]->Visible()) << i;
  }
  EXPECT_TRUE(plain.PellarkValues[0]->Visible());
  ReleaseEngineChannels(kPivexChannelPool, 0, 3);
  ReleaseEngineChannels(kPivexChannelPool, 256 + 10, 2);
  VorneChannelAllocator().UnAssignChannels(0, 6);
  VorneChannelCount = savedVorne;
  VorneChannelAllocator().UpdateChannelsAvailable();
  DelayClasses = savedDelays;
}

// The tick turns the shown page's wheel a glyph on, 1 to 8 and round
// again, while the engine answers its polls, and rests it at glyph 0 when
// it stops answering; the page not shown keeps its wheel.
TEST_F(DiagnosticsPanelTest, TheShownPagesWheelTurnsWhileTheEngineAnswers) {
  StartWindowed();
  const bool savedResponding = EngineResponding;
  TDiagnosticsForm& p = OpenPanel();
  ShowPage(p, "Console");
  EXPECT_EQ(p.ConsoleWheel->Value(), 0);
  EXPECT_EQ(p.ConsoleWheelText->Caption(), "stopped");
  EngineResponding = true;
  std::vector<int32_t> seen;
  for (int i = 0; i < 10; ++i) {
    NetworkLayerHooks.DiagnosticsQFProcess();
    seen.push_back(p.ConsoleWheel->Value());
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 1, 2}));
  EXPECT_EQ(p.ConsoleWheelText->Caption(), "running");
  EXPECT_EQ(p.QFCountText->Caption(), std::to_string(TickCount.load()));
  EXPECT_EQ(p.EngineWheel->Value(), 0) << "the Engine page is not shown";
  ShowPage(p, "Engine");
  NetworkLayerHooks.DiagnosticsQFProcess();
  EXPECT_EQ(p.EngineWheel->Value(), 1);
  EXPECT_EQ(p.EngineWheelText->Caption(), "running");
  EXPECT_EQ(p.ConsoleWheel->Value(), 2);
  EngineResponding = false;
  NetworkLayerHooks.DiagnosticsQFProcess();
  EXPECT_EQ(p.EngineWheel->Value(), 0);
  EXPECT_EQ(p.EngineWheelText->Caption(), "stopped");
  EngineResponding = savedResponding;
}

// Send_Commands sends every line of the commands list, as typed, to the
// engine simulator; an empty line is skipped, a comment is not sent.
TEST_F(DiagnosticsPanelTest, SendCommandsSendsEveryLineOfTheCommandsListToTheEngine) {
  StartWindowed();
  IniSettings.Logging = "a";
  enginetest::tSimulatedEngine engine;
  ASSERT_TRUE(engine.Start());
  TDiagnosticsForm& p = OpenPanel();
  ShowPage(p, "Logging");
  ASSERT_NE(p.SendCommandsButton, nullptr);
  EXPECT_EQ(p.SendCommandsButton->Caption(), "Send_Commands");
  p.CommandLines[0]->SetCaption("0x0B150000 0x00C90007 5 ; first");
  p.CommandLines[2]->SetCaption("$0B160000 $00070005 0x21");
  p.CommandLines[3]->SetCaption("; only a comment");
  ASSERT_TRUE(engine.Settle());
  p.SendCommandsButton->Touch(1, 1);
  p.SendCommandsButton->Release();
  ASSERT_TRUE(engine.Settle());
  ASSERT_EQ(engine.arrived.size(), 2u);
  struct Expected {
    uint16_t id, band, channel;
    uint32_t value;
  };
  const Expected want[2] = {{0x0B15, 0x0007, 0x00C9, 5}, {0x0B16, 0x0005, 0x0007, 0x21}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(engine.arrived[i].ID(), want[i].id) << i;
    EXPECT_EQ(engine.arrived[i].Band(), want[i].band) << i;
    EXPECT_EQ(engine.arrived[i].Channel(), want[i].channel) << i;
    EXPECT_EQ(engine.arrived[i].Data(0), want[i].value) << i;
  }
  engine.Stop();
}

TEST_F(DiagnosticsPanelTest, TheConsolePageLooksAsDesigned) {
  StartWindowed();
  IniSettings.Logging = "a";
  const uint8_t readings[14] = {51, 120, 119, 50, 255, 0, 49, 150, 151, 48, 50, 150, 150, 47};
  std::memcpy(PSUReadings, readings, sizeof readings);
  TDiagnosticsForm& p = OpenPanel();
  // The links as a run on the surface shows them.
  const uint8_t noSurface = NoSurface;
  NoSurface = 0;
  p.GetValues();
  NoSurface = noSurface;
  // The tick count runs on its own: a fixed one for the picture.
  p.QFCountText->SetCaption("123456");
  EXPECT_TRUE(testsupport::MatchesReference(Shot(p), "tests/network/reference", "diagnostics_console"));
}

}  // namespace diagnosticspanel
