// The form kit's deferred work through the main form's idle handler: a
// controller change reaches the EQ graph that shows it, the graph is
// recomputed on idle time, and waiting LCD key glyphs go out to the
// surface once its port is free.
#include <fstream>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "console/ConsoleBuilder.h"
#include "console/MasterForm.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/engine/EngineHooks.h"
#include "platform/serial/Serial.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "support/ModelTestTree.h"
#include "support/TempDir.h"
#include "tools/sim/surface/SurfaceSim.h"
#include "ui/kit/EQGraphs.h"
#include "ui/kit/LCDbuttons.h"

namespace {

class FormKitIdle : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogConsoleFolder([this] { return dir.path(); });
    sys::SetProgramFolder(dir.path());
    saved = MessageProc;
    MessageProc = [](const std::string&) {};
    // A console that has finished building: the idle handler does its
    // deferred work.
    savedInitialising = Initialising;
    Initialising = false;
  }
  void TearDown() override {
    StopSurfaceLink();
    FinaliseSurfaceLinkUnit();
    sim.Stop();
    serial::ClearComDevices();
    ClearRTControlQueues();
    MessageProc = saved;
    Initialising = savedInitialising;
    sys::SetProgramFolder("");
    SetLogConsoleFolder(nullptr);
  }
  // Idle calls until the handler has nothing more to do (bounded).
  static void RunIdle(TMasterForm& form) {
    for (int i = 0; i < 1000; ++i) {
      bool done = true;
      form.Idle(done);
      if (done) return;
    }
  }
  // A surface board on the first serial port, as the port settings name it.
  surfacesim::TSurfaceBoard& StartBoardOnFirstPort() {
    auto& board = sim.AddBoard();
    {
      std::ofstream f(dir.file("Serial.ini"));
      f << "[SerialPorts]\nEnabledMask=1\nComPort0=80\n[ComDevices]\nCOM80=" << board.DevicePath() << "\n";
    }
    sim.Start();
    return board;
  }
  // The surface link open on the ports the settings name.
  static void OpenSurfaceLink() {
    InitialiseSurfaceLinkUnit();
    SurfacePortsOpen = OpenSurfacePorts(false);
    ASSERT_TRUE(SurfacePortsOpen.load());
  }
  testsupport::TempDir dir;
  surfacesim::TSurfaceSim sim;
  TMessageProc saved;
  bool savedInitialising = true;
};

}  // namespace

TEST_F(FormKitIdle, AControllerChangeIsDrawnByItsEQGraphOnIdleTime) {
  TMasterForm form;
  modeltest::tHooksScope hooks;
  modeltest::tTestChannel channel(1, 0, 10);
  tModule* eq = channel.AddModule(mtEQ);
  auto* container = new tIndicator32(&form);
  container->SetBounds(10, 10, 120, 40);
  container->SetParent(&form);
  auto graph = std::make_unique<tEQGraph>(nullptr, TRect{0, 0, 120, 40}, container, eq);
  RunIdle(form);
  ASSERT_FALSE(graph->Changed);
  tController* gain = eq->FindController(0, egGain);
  ASSERT_NE(gain, nullptr);
  gain->SetOutputValue(true, true, 12);  // as the engine path shows a new value
  EXPECT_FALSE(graph->Changed);          // nothing before the idle handler runs
  RunIdle(form);
  EXPECT_FALSE(graph->Changed);
  EXPECT_EQ(graph->ParametricCurve->EQCoeffs[0][ecGain], 12);
  EXPECT_EQ(graph->ParametricCurve->nSamplesUpdated, 120);
  const int x = graph->FrequencyToX(6300) - graph->ParametricCurve->rView.Left;
  EXPECT_NEAR(graph->ParametricCurve->Data[size_t(x)], 120, 3);
  graph.reset();
}

TEST_F(FormKitIdle, WaitingLCDGlyphsGoOutFromTheIdleHandler) {
  auto& board = StartBoardOnFirstPort();
  TMasterForm form;
  ASSERT_NO_FATAL_FAILURE(OpenSurfaceLink());
  InitLCDGlyphs();
  ShowLCDScribble(0, 9, "Kick", false);
  const std::string glyph = PendingLCDGlyphs[0][9];
  ASSERT_FALSE(glyph.empty());
  ASSERT_TRUE(sys::RunUntil(
      [&] {
        RunIdle(form);
        return PendingLCDGlyphs[0][9].empty();
      },
      3000));
  const std::vector<uint8_t> expected(glyph.begin(), glyph.end());
  EXPECT_TRUE(board.WaitForFrame(expected, 3000));
}

TEST_F(FormKitIdle, ABuildTellsTheSurfaceItIsDoneOnceItsChangesAreThrough) {
  auto& board = StartBoardOnFirstPort();
  TMasterForm form;
  ASSERT_NO_FATAL_FAILURE(OpenSurfaceLink());
  const bool noEngine = NoEngine;
  NoEngine = true;
  tConsoleRec rec;
  rec.nInputs[0] = 2;
  new tConsole(rec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  StartConsole();
  EXPECT_TRUE(CompleteBuildPending);
  RunIdle(form);
  EXPECT_FALSE(CompleteBuildPending);
  EXPECT_TRUE(board.WaitForFrame({'D', 57}, 3000)) << "the surface hears that the console is built";
  delete TheConsole;
  TheConsole = nullptr;
  NoEngine = noEngine;
}
