// The general-purpose inputs of the GPIO boards as the program takes them:
// the surface simulator's GPIO/MIDI boards on pseudo-terminals, the console's
// surface link, the main form's surface handler, and the session's macros
// fired on each edge.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/commands/CommandManager.h"
#include "core/lib/ISAserial.h"
#include "core/lib/SurfaceBoardTypes.h"
#include "extcontrol/bridge/ConsoleCommand.h"
#include "extcontrol/macros/MacroCommands.h"
#include "extcontrol/model/ExtControlStore.h"
#include "platform/serial/Serial.h"
#include "support/MasterFormWorld.h"
#include "support/SimulatedSections.h"
#include "tools/sim/surface/SurfaceSim.h"

namespace {

constexpr uint16_t kProbeCommand = 9990;
std::vector<int32_t>* Fired = nullptr;

void ProbeCommand(tCommandList*, uint16_t, int32_t, const tCommandValue& Value, bool) {
  if (Fired) Fired->push_back(Value.Int);
}

class GPIInputs : public consoletest::MasterFormWorld {
protected:
  static constexpr int kWait = 5000;
  void SetUp() override {
    MasterFormWorld::SetUp();
    StartWindowed();
    RegisterMacroCommands();
    CommandList->CreateItem(kProbeCommand, 0, "GPI probe", 203, ProbeCommand, 0, 1000);
    ResetGPIInputs();
    ExtControlStore.Macros.Clear();
    Fired = &fired;
    ASSERT_TRUE(testsupport::OpenSimulatedSections(ports, sim, {sbMV5Master, sbGPIOMIDI, sbGPIOMIDI}, 90, boards));
  }
  void TearDown() override {
    Fired = nullptr;
    StopSurfaceLink();
    FinaliseSurfaceLinkUnit();
    sim.Stop();
    serial::ClearComDevices();
    sys::SetProgramFolder("");
    ExtControlStore.Macros.Clear();
    ResetGPIInputs();
    MasterFormWorld::TearDown();
  }
  // A macro on a trigger whose one step runs the probe with Mark.
  void MacroOn(uint8_t Kind, uint8_t Number, int32_t Mark) {
    tMacroRec* m = ExtControlStore.Macros.CreateItem(ExtControlStore.Macros.Count());
    m->AssignedType = Kind;
    m->AssignedIndex = Number;
    const tMacroCommandRec step = tMacroCommandRec::Registry(203, kProbeCommand, 0, 0, Mark);
    m->CommandList.CreateItem(0, &step);
  }
  bool Serve(const std::function<bool()>& Condition) {
    const uint32_t until = sys::GetTickCount() + kWait;
    while (!Condition()) {
      if (int32_t(until - sys::GetTickCount()) <= 0) return false;
      form->QFTimerEvent();
      int port = 0;
      std::string m;
      while (ReceiveSurfaceMessage(port, m, 255)) form->HandleSurfaceMessage(port, m);
      sys::Sleep(1);
    }
    return true;
  }
  // The bank of the board at a surface port, once the link knows it.
  int BankOf(int Port) {
    int bank = -1;
    // The board's answer to "are you there" gives its type and so its bank.
    if (!identified_[size_t(Port)]) SendAYT(Port);
    identified_[size_t(Port)] = true;
    Serve([&] {
      for (int b = 0; b < 4; ++b)
        if (RelayBoardPorts[b] == Port) bank = b;
      return bank >= 0;
    });
    return bank;
  }
  bool Map(int Port, uint16_t Bits, int Bank) {
    if (!boards[size_t(Port)]->SendGPIMap(Bits)) return false;
    return Serve([&] { return uint16_t(GPIInputState >> (Bank * 16)) == Bits; });
  }
  testsupport::TempDir ports;
  surfacesim::TSurfaceSim sim;
  std::vector<surfacesim::TSurfaceBoard*> boards;
  std::vector<int32_t> fired;
  bool identified_[3] = {};
};

TEST_F(GPIInputs, EdgesFireTheirMacrosAfterTheFirstMap) {
  struct tCase {
    bool IgnoreOff;
    std::vector<int32_t> Fired;  // on bank 1: 100 + trigger on, 200 + trigger off, in input order
  };
  const std::vector<tCase> cases = {{false, {216, 117}}, {true, {117}}};
  for (const tCase& c : cases) {
    const int bank = BankOf(2);
    ASSERT_GE(bank, 0);
    ExtControlStore.Macros.Clear();
    for (int i = 0; i < 2; ++i) {
      const uint8_t n = uint8_t(bank * 16 + i);
      MacroOn(1, n, 100 + n);
      MacroOn(2, n, 200 + n);
    }
    IniSettings.IgnoreGPIoff = c.IgnoreOff;
    ResetGPIInputs();
    fired.clear();
    // The state the board starts with is no edge.
    ASSERT_TRUE(Map(2, 0x0001, bank));
    EXPECT_TRUE(fired.empty());
    ASSERT_TRUE(Map(2, 0x0002, bank));
    std::vector<int32_t> expected = c.Fired;
    for (int32_t& e : expected) e += (bank - 1) * 16;
    EXPECT_EQ(fired, expected) << "IgnoreGPIoff " << c.IgnoreOff;
  }
}

TEST_F(GPIInputs, EachBankKeepsItsOwnWord) {
  const int first = BankOf(1), second = BankOf(2);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_TRUE(Map(1, 0x8001, first));
  ASSERT_TRUE(Map(2, 0x00F0, second));
  EXPECT_EQ(uint16_t(GPIInputState >> (first * 16)), 0x8001);
  EXPECT_EQ(uint16_t(GPIInputState >> (second * 16)), 0x00F0);
  // A message from a board that is no GPIO board names no bank.
  form->HandleSurfaceMessage(0, std::string{char(0x1B), char(0xFF), char(0xFF)});
  EXPECT_EQ(uint16_t(GPIInputState >> (first * 16)), 0x8001);
}

}  // namespace
