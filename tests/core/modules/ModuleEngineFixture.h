// A built console whose channels hold the real processing modules, linked
// to the engine simulator on a fresh loopback port: a test changes a
// controller the way the surface or a recall does and reads the exact
// engine messages that arrived.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/lib/FiFo.h"
#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/MeterLists.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/AudioModules.h"
#include "support/ConsoleFixture.h"
#include "support/SimulatedEngine.h"

namespace moduletest {

using enginesim::SimMessage;

// Engine blocks, modules and addresses many of the module tests send to.
constexpr uint8_t kInputBlock = 1;
constexpr uint8_t kFaderBlock = 16;
constexpr uint8_t kMix = 4;
constexpr uint8_t kRouteModule = 9;
constexpr uint8_t kSocketModule = 11;
constexpr uint16_t kBussSection = 0x1000;
constexpr uint16_t kLocalIOBand = 11;
// A local-rack socket's signal as a route message carries it: parameter 206
// of routing module 9, on the IO band 11.
constexpr uint32_t kSocketSignal = uint32_t(kRouteModule) << 24 | uint32_t(206) << 16;
constexpr int32_t kRack0Input = 0x1C000000;   // socket group 28, socket 0
constexpr int32_t kRack0Output = 0x4E000000;  // socket group 78, socket 0

inline float AsFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

// One engine message as a test expects it: engine module, parameter, band
// (bits 0-11 and section), channel and the first data word.
struct tMsg {
  uint8_t Module;
  uint8_t Parameter;
  uint16_t Band;
  uint16_t Channel;
  uint32_t Data;
  // The second data word of a route (the source header's band and channel).
  uint32_t Data1 = 0;
  bool operator==(const tMsg& o) const {
    return Module == o.Module && Parameter == o.Parameter && Band == o.Band && Channel == o.Channel &&
           Data == o.Data && Data1 == o.Data1;
  }
};
inline std::ostream& operator<<(std::ostream& os, const tMsg& m) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "{m%u p%u b%#x c%u d%#x (%g) %#x}", unsigned(m.Module), unsigned(m.Parameter),
                unsigned(m.Band), unsigned(m.Channel), unsigned(m.Data), double(AsFloat(m.Data)), unsigned(m.Data1));
  return os << buf;
}
inline uint32_t W(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
inline uint32_t I(int32_t i) { return uint32_t(i); }

class ModuleEngine : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    ResetModuleServices();
    SetLogConsoleFolder([this] { return dir.path(); });
    ASSERT_TRUE(engine.Start());
  }

  void TearDown() override {
    engine.Stop();
    ConsoleWorld::TearDown();
    ResetModuleServices();
    // The folder lives with this test: a later test's log line must not
    // reach for it.
    SetLogConsoleFolder(nullptr);
  }

  static void ResetModuleServices() {
    ResetModelHooks();
    PendingGateModes().clear();
    PanLawTable.fill(0);
  }

  // A console of mono, stereo and 5.1 inputs, a mono and a stereo aux, a
  // stereo and a wide group output (5.1 unless WideGroup says otherwise; 0
  // for none), built the way the program builds one.
  void BuildConsole(uint16_t MiscOptions = 0, int WideGroup = sm51) {
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    rec.nInputs[1] = 1;
    rec.nInputs[5] = 1;
    rec.nAuxes[0] = 1;
    rec.nAuxes[1] = 1;
    rec.nGroups[1] = 1;
    if (WideGroup > 0) rec.nGroups[size_t(WideGroup - 1)] = 1;
    rec.nMatrixOutputs = 2;
    rec.MiscOptions = MiscOptions;
    ASSERT_TRUE(BuildAndSettle(rec));
  }

  // Builds the console of the record the way the program builds one, and
  // waits until the engine has taken what the build sent; false when it
  // never settles.
  bool BuildAndSettle(const tConsoleRec& rec) {
    Build(rec);
    TheConsole->CreateModules();
    // The engine learns every module's state from the full resend that
    // follows a build.
    tSet256 all;
    all.set();
    all.reset(255);
    TheConsole->ResendControls(all);
    // What the build queued goes out on the first tick.
    ServiceRTControls();
    DrainChanged();
    return Settle();
  }

  bool Settle() { return engine.Settle(); }

  // Channels by stereo mode among the inputs, and the outputs.
  tChannel* Input(int Mode, int Nth = 0) {
    tGroup* g = tConsole::FindGroup(cgInputs1);
    for (int32_t i = 0; g && i < g->Count(); ++i)
      if (g->Channel(i)->StereoMode() == Mode && Nth-- == 0) return g->Channel(i);
    return nullptr;
  }
  tChannel* Output(uint8_t Type, int Mode) {
    tGroup* g = tConsole::FindGroup(Type);
    for (int32_t i = 0; g && i < g->Count(); ++i)
      if (g->Channel(i)->StereoMode() == Mode) return g->Channel(i);
    return nullptr;
  }

  template <class T>
  static T* ModuleOf(tChannel* ch, uint8_t Type, uint8_t Band = 0) {
    return ch ? dynamic_cast<T*>(ch->FindModule(Type, Band)) : nullptr;
  }

  // A change made at once (the surface's immediate input), then the
  // messages it sent.
  std::vector<tMsg> Change(tController* c, float v) {
    c->SetFromSurfaceNow(false, v);
    return Arrived();
  }
  // A change through the input queue and the next tick.
  std::vector<tMsg> Queue(tController* c, float v) {
    c->SetFromSurface(false, v);
    ServiceRTControls();
    return Arrived();
  }
  // A cue recall of the value.
  std::vector<tMsg> Recall(tController* c, float v) {
    c->Changes |= chRecall;
    c->SetFromSnapshot(true, v);
    return Arrived();
  }
  // The displays take what changed, as the GUI thread's changed-controller
  // service does, and the change flags start afresh.
  static void DrainChanged() {
    void* p = nullptr;
    while (ChangedQueue().Retrieve(p))
      if (p) static_cast<tRTControl*>(p)->Changes = 0;
  }
  std::vector<tMsg> Arrived() {
    DrainChanged();
    EXPECT_TRUE(Settle());
    std::vector<tMsg> v;
    for (const SimMessage& m : engine.arrived)
      v.push_back({uint8_t(m.ID() >> 8), uint8_t(m.ID()), m.Band(), m.Channel(), m.Data(0), m.N() > 4 ? m.Data(1) : 0});
    return v;
  }
  // The messages of one engine parameter.
  static std::vector<tMsg> Only(const std::vector<tMsg>& v, uint8_t Parameter) {
    std::vector<tMsg> r;
    for (const tMsg& m : v)
      if (m.Parameter == Parameter) r.push_back(m);
    return r;
  }
  // The messages of one parameter of one engine module (a solo also gives
  // the monitor matrix to the solo buss, with node switches of its own).
  static std::vector<tMsg> Only(const std::vector<tMsg>& v, uint8_t Module, uint8_t Parameter) {
    std::vector<tMsg> r;
    for (const tMsg& m : v)
      if (m.Module == Module && m.Parameter == Parameter) r.push_back(m);
    return r;
  }

  // Gangs modules of the input channels for the life of the object, their
  // module type in the inputs' gang scope.
  class tGang {
  public:
    explicit tGang(std::vector<tModule*> Modules) : scope_(ModuleGangScope(cgInputs1)), saved_(scope_) {
      gang_.Modules = std::move(Modules);
      for (tModule* m : gang_.Modules) {
        scope_ = uint16_t(scope_ | 1u << m->ID.Module);
        m->GangedModules = &gang_;
      }
    }
    ~tGang() {
      for (tModule* m : gang_.Modules) m->GangedModules = nullptr;
      scope_ = saved_;
    }
    tGang(const tGang&) = delete;
    tGang& operator=(const tGang&) = delete;

  private:
    tModuleGangMembers gang_;
    uint16_t& scope_;
    uint16_t saved_;
  };

  enginetest::tSimulatedEngine engine;
  // Whether a meter is in the meter list; InList compares addresses only,
  // for a meter that may be gone.
  static bool Listed(const tController* m) { return DMAList.FindMeter(m) >= 0; }
  static bool InList(const void* m) {
    for (int i = 0; i < DMAList.Count(); ++i)
      if (DMAList.Meter(i) == m) return true;
    return false;
  }
};

}  // namespace moduletest
