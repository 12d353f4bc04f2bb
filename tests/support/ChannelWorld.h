// A console of channels without the console object: one plain group per
// channel type, the channel hooks answered from those groups, and every
// global the channels read or fill back at its program-start state before
// and after each test.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/lib/KXStream.h"
#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "core/model/RackTable.h"
#include "support/ModelTestSeams.h"
#include "support/TempDir.h"

namespace channeltest {

// A group of channels of one type, owning them.
class tTestGroup : public tConsoleList {
public:
  explicit tTestGroup(uint8_t aType) : tConsoleList(nullptr, "Group", 8), Type(aType) {
    Deleter = [](void* p) { delete static_cast<tChannel*>(p); };
  }
  ~tTestGroup() override { Clear(); }
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
  tChannel* Channel(int i) const { return static_cast<tChannel*>(Items(i)); }
  // The groups stand in for the console: a lookup goes to the world.
  tConsoleList* ChannelOfID(uint16_t id) const override { return Lookup ? Lookup(id) : nullptr; }
  void ForEachConsoleChannel(const std::function<void(tChannel*)>& Proc) const override {
    if (EveryChannel) EveryChannel(Proc);
  }
  void ConsoleModeChanged(uint8_t, uint8_t NewMode) override {
    if (ConsoleModes) ConsoleModes->push_back(NewMode);
  }
  uint8_t Type;
  std::function<tChannel*(uint16_t)> Lookup;
  std::function<void(const std::function<void(tChannel*)>&)> EveryChannel;
  // The modes the console heard of, when a test listens.
  std::vector<int>* ConsoleModes = nullptr;
};

class tChannelWorld : public ::testing::Test {
protected:
  void SetUp() override {
    Reset();
    // The busses group is the world's group of type 7, made when asked to.
    BussesGroupOverride = [this](bool create) -> tConsoleList* {
      if (tTestGroup* g = Find(7)) return g;
      return create ? Group(7) : nullptr;
    };
    SessionFileVersion = 1200;
    SetLogConsoleFolder([this] { return Dir.path(); });
    ModelConsoleHooks.ShowInformation = [this](const std::string& text, int, std::function<void()>) { Boxes.push_back(text); };
    MessageProc = [this](const std::string& text) { Messages.push_back(text); };
  }
  void TearDown() override {
    ResetModelHooks();
    Order.clear();
    Reset();
  }
  static void Reset() {
    ResetModelHooks();
    ModuleFactoryOverride = nullptr;
    BussesGroupOverride = nullptr;
    for (tRackRec& r : RackTable) r = tRackRec();
    ChannelGlobals = tChannelGlobals();
    ConsoleRec = tConsoleRec();
    ModelConsoleHooks.ShowInformation = nullptr;
    MessageProc = nullptr;
    SetLogConsoleFolder(nullptr);
    InitialiseEngineChannelPools();
    ClearRTControlQueues();
    SessionFileVersion = 0xFFFF;
    SoloEngineBuss = 0;
    InputSocketGroups.Clear();
    OutputSocketGroups.Clear();
    ResetModelHooks();
  }

  tTestGroup* Find(uint8_t type) {
    for (auto& g : Order)
      if (g->Type == type) return g.get();
    return nullptr;
  }
  tTestGroup* Group(uint8_t type) {
    if (tTestGroup* g = Find(type)) return g;
    Order.push_back(std::make_unique<tTestGroup>(type));
    Order.back()->Lookup = [this](uint16_t id) { return ChannelByID(id); };
    Order.back()->EveryChannel = [this](const std::function<void(tChannel*)>& proc) {
      for (auto& g : Order)
        for (int32_t i = 0; i < g->Count(); ++i) proc(g->Channel(i));
    };
    Order.back()->ConsoleModes = ConsoleModes;
    return Order.back().get();
  }
  // A new channel of the type, appended to its group as the console would.
  tChannel* Add(uint8_t type, uint8_t number, uint8_t mode = 1) {
    tTestGroup* g = Group(type);
    auto* c = new tChannel(g, uint16_t(type << 8 | number), 0, mode);
    g->Add(c);
    return c;
  }
  tChannel* ChannelByID(uint16_t id) {
    for (auto& g : Order)
      for (int32_t i = 0; i < g->Count(); ++i)
        if (g->Channel(i)->ID() == id) return g->Channel(i);
    return nullptr;
  }
  tChannel* Channel(uint16_t id) { return ChannelByID(id); }

  // Stored bytes of one channel, through a real file.
  std::string StoreBytes(tChannel* c) {
    const std::string name = Dir.file("c" + std::to_string(Files++));
    {
      tKXStream s(name, kxCreate);
      c->Store(s);
      s.Close();
    }
    return ReadFile(name);
  }
  std::string WriteFile(const std::string& bytes) {
    const std::string name = Dir.file("in" + std::to_string(Files++));
    std::ofstream(name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return name;
  }
  static std::string ReadFile(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // A stored block (u16 length, then the bytes) as the stream writes it.
  static std::string Block(const std::string& body) {
    std::string out;
    out += char(body.size() & 0xFF);
    out += char(body.size() >> 8);
    return out + body;
  }

  testsupport::TempDir Dir;
  int Files = 0;
  // The file version of the session being read.
  uint16_t& Version = SessionFileVersion;
  // Where the groups report the console's mode changes, when set before
  // the groups are made.
  std::vector<int>* ConsoleModes = nullptr;
  std::vector<std::unique_ptr<tTestGroup>> Order;
  std::vector<std::string> Boxes;
  std::vector<std::string> Messages;
};

}  // namespace channeltest
