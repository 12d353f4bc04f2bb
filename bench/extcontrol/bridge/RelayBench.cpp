// One tick's poll of the command relay with 256 received commands and 64
// MIDI messages waiting (target: under 2 ms), and 1000 changed bridged
// controllers through the send rule into the relay (target: under 10 ms,
// one tick). The relay is the real library, with a MIDI device, whose
// traffic needs no sockets.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Module.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/engine/EngineHooks.h"
#include "extcontrol/ExternalControl.h"
#include "extcontrol/bridge/BridgeSend.h"
#include "extcontrol/bridge/CommandBridge.h"
#include "platform/relay/ConnectionRec.h"
#include "platform/relay/RelayBinding.h"
#include "ui/kit/Indicators32.h"

namespace {

// What the poll handed on, to show each iteration drained everything.
int64_t gRecords = 0, gMIDI = 0;

using relay::Relay;
using tID = std::array<uint8_t, 5>;
// Five bytes in the order the ID of a controller is built further down: parameter, module, band, a
// byte left 0 for table entries, channel type.
const tID kVolume = {1, 12, 0, 0, 1};

// Everything the relay needs, built in order: the library file is copied into a private folder,
// loaded from there, given one command with a MIDI form and one MIDI connection, and only then
// opened.
struct tWorld {
  std::string dir;
  std::unique_ptr<TMasterForm> form;
  tWorld() {
    // The process ID keeps two runs at the same time out of each other's folder, which the
    // destructor deletes whole.
    dir = std::filesystem::temp_directory_path() / ("relaybench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(CONTROL_RELAY_FILE, dir + "/" + relay::kControlRelayFile,
                               std::filesystem::copy_options::overwrite_existing);
    SetConsoleType(kTarsine5ConsoleType, dir);
    SetLogConsoleFolder([this] { return dir; });
    EnsureCommandList();
    InitIndicators32();
    form = std::make_unique<TMasterForm>(std::vector<std::string>{"x"});
    NoEngine = true;
    form->RecoveryControl();
    relay::LoadControlRelay(dir);
    Relay.CreateBridgeCommand(kVolume.data(), 1, 1, 0, 1, "volume", 0, nullptr, 0);
    // The form has the shape of the bytes the poll benchmark feeds in: B0 to BF, then 07, then a
    // value.
    Relay.StoreBridgeCommand(kVolume.data(), 1, 1, 0, 1, 0, 1, 0, ptMIDI, "B* 07 v", "");
    tConnectionRec r;
    r.Name = "midi";
    r.Flags = cfEnabled;
    r.ProtocolType = ptMIDI;
    r.Write(Relay.AddConnection(Relay.OSCConnectionsList()));
    IniSettings.ExternalControlEnabled = true;
    OpenRelayConnections();
    // Both hooks only count, so the timed poll covers taking messages out of the relay and handing
    // them on, not the work of a real receiver.
    ModelExtControlHooks.SendMIDIMessage = [](int32_t, const std::string&) { ++gMIDI; };
    ExternalLayerHooks.ExecuteBridgeCommand = [](const std::string& Record) {
      benchmark::DoNotOptimize(Record.size());
      ++gRecords;
    };
  }
  // Connections are closed while the library is still loaded, and the folder goes last, after the
  // library in it is unloaded.
  ~tWorld() {
    CloseRelayConnections();
    relay::UnloadControlRelay();
    form.reset();
    delete TheConsole;
    TheConsole = nullptr;
    std::filesystem::remove_all(dir);
  }
};

void BM_PollDrains256CommandsAnd64MIDI(benchmark::State& state) {
  tWorld world;
  // Reset for each run of this function, as the counts are divided by this run's iterations. With
  // everything drained the counters read 256 and 64.
  gRecords = gMIDI = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 64; ++i) {
      // i stays below 64, so the fourth byte runs from 1 to 64 without wrapping and each command
      // has a different ID.
      const tID id = {1, 12, 0, uint8_t(1 + i % 200), 1};
      Relay.WriteCommandFromConsole(id.data(), 1, 0, 0, "", 1.0f);
    }
    for (int i = 0; i < 256; ++i) {
      // The remainder keeps the value below 128, as a MIDI data byte must be: i = 200 gives B8 07
      // 48.
      const uint8_t bytes[3] = {uint8_t(0xB0 | (i % 16)), 0x07, uint8_t(i % 128)};
      Relay.WriteControlRelayMIDIin(1, bytes, 3);
    }
    state.ResumeTiming();
    world.form->PollControlRelay();
  }
  state.counters["commands"] = benchmark::Counter(double(gRecords), benchmark::Counter::kAvgIterations);
  state.counters["midi"] = benchmark::Counter(double(gMIDI), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PollDrains256CommandsAnd64MIDI)->Unit(benchmark::kMicrosecond);

void BM_ThousandChangedControllersOut(benchmark::State& state) {
  tWorld world;
  // Every controller of the console that may go out, each with an enabled
  // MIDI form in the table.
  std::vector<tController*> controllers;
  TheConsole->ForEachModule([&controllers](tModule* m) {
    for (int32_t i = 0; i < m->Count(); ++i)
      if (tController* c = m->Controller(i); c && c->Lib && c->ID.ChannelType <= 24 && c->Lib->DataType != dtMeter)
        controllers.push_back(c);
  });
  for (tController* c : controllers) {
    // Sends are stored under band 0, so one table entry stands for all bands of a send: band 5 of
    // an aux send gets the same ID as band 0.
    const bool send = c->ID.Module == mtAuxSend || c->ID.Module == mtGroupSend || c->ID.Module == mtMatrixSend;
    const uint8_t type = ChannelTypeClass(uint16_t(c->ID.ChannelType << 8));
    const tID id = {c->ID.Parameter, c->ID.Module, send ? uint8_t(0) : c->ID.Band, 0, type};
    Relay.StoreBridgeCommand(id.data(), type, 1, 0, c->Lib->DataType, 0, 1, 0, ptMIDI, "B* 07 v", "");
  }
  Initialising = false;
  int32_t port = 0;
  uint8_t bytes[255];
  int64_t sent = 0;
  for (auto _ : state) {
    for (int k = 0; k < 1000; ++k) {
      // Wraps round when there are fewer than 1000 controllers: with 300, k = 300 takes the first
      // again. The list must not be empty, as its size is the divisor.
      tController* c = controllers[size_t(k) % controllers.size()];
      uint8_t flag = 0;
      // The rule fills in the flag that the send then passes on, so it has to run first.
      if (ControllerGoesToBridge(*c, false, flag)) SendControllerToBridge(*c, flag);
    }
    // Emptying the outgoing messages is not timed, and it keeps them from piling up from one
    // iteration to the next.
    state.PauseTiming();
    while (Relay.ReadControlRelayMIDIout(&port, bytes, sizeof bytes) > 0) ++sent;
    state.ResumeTiming();
  }
  state.counters["controllers"] = double(controllers.size());
  state.counters["sent"] = benchmark::Counter(double(sent), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ThousandChangedControllersOut)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
