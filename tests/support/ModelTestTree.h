// A small console tree built by hand for the model's tests: channels that
// answer the model's channel hooks from plain fields, and a capture of the
// engine messages the model sends (the engine link queues them without a
// connection; the capture takes them back out word by word).
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "core/lib/FiFo.h"
#include "core/lib/KXStream.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/ClientThread.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineMessenger.h"
#include "core/engine/EngineWords.h"

namespace modeltest {

class tTestChannel : public tConsoleList {
public:
  tTestChannel(uint8_t Group, uint8_t Number, int aFirstEngineChannel, uint8_t aStereoMode = 1)
      : tConsoleList(nullptr, "Channel", 16),
        ID(uint16_t(Group << 8 | Number)),
        FirstEngine(aFirstEngineChannel),
        StereoMode(aStereoMode) {
    Deleter = [](void* p) { delete static_cast<tModule*>(p); };
  }
  ~tTestChannel() override { Clear(); }
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}

  // The answers of a channel, from the plain fields below.
  int FirstEngineChannel() const override { return FirstEngine; }
  uint8_t ChannelStereoMode() const override { return StereoMode; }
  uint16_t ChannelID() const override { return ID; }
  uint16_t BussID() const override { return Buss; }
  bool ModuleLocked(uint8_t t) const override { return Locked.test(t); }
  tConsoleList* ChannelOfID(uint16_t anID) const override { return Directory ? Directory(anID) : nullptr; }
  bool InMulti() const override { return Multi; }
  void CopyControllerUpdate(tController*, float Value) override { Copied.push_back(Value); }
  void RegisterChannelControl(tController* Control) override { Registered.push_back(Control->ID.Parameter); }

  // Builds a module of the channel (its controllers from the library).
  tModule* AddModule(uint8_t ModuleType, uint8_t Band = 0) {
    tControlID id(0, ModuleType, Band, uint8_t(ID & 0xFF), uint8_t(ID >> 8));
    tModule* m = NewModule(this, id);
    Add(m);
    return m;
  }

  uint16_t ID;
  int FirstEngine;
  uint8_t StereoMode;
  uint16_t Buss = 0;
  std::bitset<256> Locked;
  bool Multi = false;
  // The values the channel passed on to the members of its multi.
  std::vector<float> Copied;
  // The parameters of the controllers that registered with the channel.
  std::vector<uint8_t> Registered;
  // The console's lookup of channels by ID (set by tHooksScope::Register).
  std::function<tConsoleList*(uint16_t)> Directory;
};

// The console around hand-built channels: a directory of the registered
// channels by ID, and every model hook and queue back at program start when
// the scope ends.
class tHooksScope {
public:
  tHooksScope() { ResetModelHooks(); }
  ~tHooksScope() {
    ResetModelHooks();
    ClearRTControlQueues();
  }
  void Register(tTestChannel* c) {
    Channels[c->ID] = c;
    c->Directory = [this](uint16_t id) -> tConsoleList* {
      auto it = Channels.find(id);
      return it == Channels.end() ? nullptr : it->second;
    };
  }

  std::map<uint16_t, tTestChannel*> Channels;
};

// Stands for a built console where the model only asks whether one exists
// (TheConsole is set); nothing may reach through it. Cleared at scope end.
class tConsoleStandIn {
public:
  tConsoleStandIn() { TheConsole = reinterpret_cast<tConsole*>(Bytes); }
  ~tConsoleStandIn() { TheConsole = nullptr; }
  tConsoleStandIn(const tConsoleStandIn&) = delete;
  tConsoleStandIn& operator=(const tConsoleStandIn&) = delete;

private:
  alignas(16) unsigned char Bytes[16] = {};
};

// One engine message as it left the console.
struct tSentMessage {
  std::vector<uint32_t> Words;
  uint16_t ID() const { return uint16_t(Words[1] >> 16); }
  uint8_t Parameter() const { return uint8_t(Words[1] >> 16); }
  uint8_t Module() const { return uint8_t(Words[1] >> 24); }
  uint16_t Band() const { return uint16_t(Words[2]); }
  uint16_t Channel() const { return uint16_t(Words[2] >> 16); }
  uint32_t Data() const { return Words[3]; }
  float DataFloat() const {
    float f;
    std::memcpy(&f, &Words[3], 4);
    return f;
  }
};

// The engine link, created but never connected: what the message layer
// sends stays queued in the link's output buffer, from where Take collects
// it.
class tEngineCapture {
public:
  tEngineCapture() {
    Engine_InitialiseState();
    Form = new TEngineMessengerForm("127.0.0.1", 1);
    EngineMessengerForm = Form;
  }
  ~tEngineCapture() {
    EngineMessengerForm = nullptr;
    Form->FormClose();
    delete Form;
  }
  std::vector<tSentMessage> Take() {
    std::vector<tSentMessage> out;
    for (auto& unit : Form->ClientThread->TakeUnsent()) {
      tSentMessage m;
      for (size_t i = 0; i + 4 <= unit.size(); i += 4) m.Words.push_back(enginewords::LoadLE(unit.data() + i));
      out.push_back(m);
    }
    return out;
  }
  TEngineMessengerForm* Form;
};

inline size_t QueueCount(tPointerFiFo& q) { return size_t(q.Count()); }

}  // namespace modeltest
