// A clean console world for the console, group and bank tests: every global
// the console build reads or fills goes back to its program-start state
// before and after each test, and stored sections go through real files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/lib/KXStream.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "core/model/RackTable.h"
#include "support/ModelTestSeams.h"
#include "support/TempDir.h"

namespace consoletest {

// The build number of the sessions this program writes: no conversions.
constexpr uint16_t kCurrentVersion = 1200;

inline void ResetConsoleWorld() {
  delete TheConsole;
  TheConsole = nullptr;
  delete ChannelBanks;
  ChannelBanks = nullptr;
  BussesGroup = nullptr;
  TalkbackInputChannel = nullptr;
  ResetModelHooks();
  // The rack table as the program starts, before any session sets it up.
  for (tRackRec& r : RackTable) r = tRackRec();
  ChannelGlobals = tChannelGlobals();
  SurfaceLayoutSettings = tSurfaceLayoutSettings();
  InputSocketGroups.Clear();
  OutputSocketGroups.Clear();
  ConsoleLayout = tConsoleLayoutRec();
  ConsoleRec = tConsoleRec();
  SessionFileVersion = kCurrentVersion;
  SessionFileConsoleType = 24;
  InitialiseEngineChannelPools();
  ClearRTControlQueues();
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class ConsoleWorld : public ::testing::Test {
protected:
  void SetUp() override { ResetConsoleWorld(); }
  void TearDown() override {
    ResetConsoleWorld();
    ModuleFactoryOverride = nullptr;
    BussesGroupOverride = nullptr;
  }

  // Writes through the persistence stream into a fresh file and gives the
  // file's bytes.
  std::vector<uint8_t> StoreBytes(const std::function<void(tKXStream&)>& Write) {
    const std::string path = dir.file("store" + std::to_string(++files) + ".bin");
    {
      tKXStream s(path, kxCreate);
      Write(s);
      s.Close();
    }
    return ReadFileBytes(path);
  }

  // Reads bytes back through the persistence stream.
  void LoadBytes(const std::vector<uint8_t>& bytes, const std::function<void(tKXStream&)>& Read) {
    const std::string path = dir.file("load" + std::to_string(++files) + ".bin");
    WriteFileBytes(path, bytes);
    tKXStream s(path, kxRead);
    Read(s);
  }

  // The console section as the session writer stores it after object ID 201.
  std::vector<uint8_t> StoreConsole() {
    return StoreBytes([](tKXStream& s) { TheConsole->Store(s); });
  }
  // Frees the running console and reads a new one from the bytes.
  void LoadConsole(const std::vector<uint8_t>& bytes) {
    delete TheConsole;
    TheConsole = nullptr;
    LoadBytes(bytes, [](tKXStream& s) { new tConsole(s); });
  }

  static tConsole* Build(const tConsoleRec& rec, const std::string& InputIDs = "",
                         const std::string& AuxIDs = "", const std::string& GroupIDs = "",
                         const std::string& MultiIDs = "", const std::string& InputModes = "",
                         const std::string& AuxModes = "", const std::string& GroupModes = "",
                         const std::string& MultiModes = "") {
    return new tConsole(rec, InputIDs, AuxIDs, GroupIDs, MultiIDs, InputModes, AuxModes,
                        GroupModes, MultiModes);
  }

  // A console of two mono inputs and a stereo one (group 1) with its
  // modules: the first mono input and the stereo one.
  static void BuildMonoAndStereo(tChannel*& Mono, tChannel*& Stereo) {
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    rec.nInputs[1] = 1;
    Build(rec);
    TheConsole->CreateModules();
    Mono = TheConsole->FindChannelID(0x100);
    for (int i = 0; i < TheConsole->FindGroup(1)->Count(); ++i)
      if (TheConsole->FindGroup(1)->Channel(i)->StereoMode() == 2) Stereo = TheConsole->FindGroup(1)->Channel(i);
  }

  static std::vector<int> GroupOrder() {
    std::vector<int> v;
    for (int32_t i = 0; i < TheConsole->Count(); ++i) v.push_back(TheConsole->Group(i)->ID);
    return v;
  }

  testsupport::TempDir dir;
  int files = 0;
};

}  // namespace consoletest
