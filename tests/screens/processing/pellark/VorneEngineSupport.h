// A built console whose strips carry the Pellark blocks, with the pool and
// the module classes installed as the program installs them, linked to the
// engine simulator.
#pragma once

#include <vector>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "core/model/ModelHooks.h"
#include "core/modules/ModuleEngineFixture.h"
#include "screens/processing/pellark/VorneChannels.h"
#include "screens/processing/pellark/VorneModules.h"
#include "ui/kit/WarningForms.h"

namespace vornetest {

using moduletest::I;
using moduletest::tMsg;
using moduletest::W;

// These are the Module bytes of engine messages. FindModule takes another set of numbers, so the
// two must not be mixed: the compressor is block 25 here but module 29 on its channel.
constexpr uint8_t kPreAmpBlock = 22, kFiltersBlock = 23, kEQBlock = 24, kCompBlock = 25, kGateBlock = 26;
constexpr uint8_t kPath = 10;

// A header carried as route data: its two words.
inline uint32_t HeaderWord1(uint8_t Parameter, uint8_t Module) { return uint32_t(Module << 8 | Parameter) << 16; }
// The band fills the low half and the channel the high half, so HeaderWord2(3, 256) is 0x01000003.
inline uint32_t HeaderWord2(uint16_t Band, uint16_t Channel) { return uint32_t(Band) | uint32_t(Channel) << 16; }

class VorneEngine : public moduletest::ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    // The size is set before the hook recounts the pool; the assertion below shows that the
    // recount took it up.
    VorneChannelCount = 64;
    InstallVorneProcessing();
    ScreenLayerHooks.UpdateVorneChannelsAvailable();
    ASSERT_EQ(VorneChannelAllocator().ChannelsAvailable, 64);
    // Must be on before a derived fixture calls BuildConsole: a channel made while it is off gets
    // no Pellark modules, and the finders below would return null.
    ChannelGlobals.VorneEnabled = true;
  }
  void TearDown() override {
    for (TWarningForm*& w : VorneChannelAllocator().VorneWarningForm) delete w;
    // The pool is counted after the base teardown, so a run still taken at that point fails the
    // test that kept it.
    ModuleEngine::TearDown();
    // Every run went back with its channel.
    EXPECT_EQ(VorneChannelAllocator().ChannelsAvailable, 64);
    // The hook is cleared first, so the last recount is called on the allocator directly. With the
    // count at 0, later tests in the same process don't start with this pool.
    ScreenLayerHooks.UpdateVorneChannelsAvailable = nullptr;
    VorneChannelCount = 0;
    VorneChannelAllocator().UpdateChannelsAvailable();
  }

  // Null for a null channel, a channel without the block or a module of another class, so callers
  // can pass a lookup's result straight in. The four finders below work alike.
  static tVornePreAmpModule* PreAmp(tChannel* ch) {
    return ch ? dynamic_cast<tVornePreAmpModule*>(ch->FindModule(mtVornePreAmp, 0)) : nullptr;
  }
  static tVorneFiltersModule* Filters(tChannel* ch) {
    return ch ? dynamic_cast<tVorneFiltersModule*>(ch->FindModule(mtVorneFilters, 0)) : nullptr;
  }
  static tVorneEQModule* EQ(tChannel* ch) {
    return ch ? dynamic_cast<tVorneEQModule*>(ch->FindModule(mtVorneEQ, 0)) : nullptr;
  }
  static tVorneCompressorModule* Comp(tChannel* ch) {
    return ch ? dynamic_cast<tVorneCompressorModule*>(ch->FindModule(mtVorneCompressor, 0)) : nullptr;
  }
  static tVorneGateModule* Gate(tChannel* ch) {
    return ch ? dynamic_cast<tVorneGateModule*>(ch->FindModule(mtVorneGate, 0)) : nullptr;
  }
  // Order of arrival is kept, so front() and back() of the result are the first and last message
  // for the block.
  static std::vector<tMsg> OnModule(const std::vector<tMsg>& v, uint8_t Module) {
    std::vector<tMsg> r;
    for (const tMsg& m : v)
      if (m.Module == Module) r.push_back(m);
    return r;
  }
  static std::vector<tMsg> OnChannel(const std::vector<tMsg>& v, uint16_t Channel) {
    std::vector<tMsg> r;
    for (const tMsg& m : v)
      if (m.Channel == Channel) r.push_back(m);
    return r;
  }
  // The two route messages that patch Vorne channel Vorne into signal
  // Signal of a channel (or, with Connect false, out of it).
  static std::vector<tMsg> RouteMessages(const tChannel* ch, int Vorne, int Signal, bool Connect,
                                         uint8_t Tap = 203) {
    // The group is the high byte of the channel ID. Its section number goes into the top four bits
    // of the band, above the 3 that both ends of a route use.
    const uint16_t section = uint16_t(EngineSectionOfGroup(uint8_t(ch->ID() >> 8)) << 12);
    // Vorne channels start at engine channel 256: Vorne 4 with Signal 1 is 261.
    const uint16_t path = uint16_t(ch->nAudioChannel + Signal), vorne = uint16_t(256 + Vorne + Signal);
    // The first message gives the Vorne channel its source, the strip's path at Tap; the second
    // gives the strip's path the Vorne channel as source, at 203. Disconnecting keeps both
    // addresses and zeroes the two data words.
    return {{kPath, 0, 3, vorne, Connect ? HeaderWord1(Tap, kPath) : 0, Connect ? HeaderWord2(3 | section, path) : 0},
            {kPath, 0, uint16_t(3 | section), path, Connect ? HeaderWord1(203, kPath) : 0,
             Connect ? HeaderWord2(3, vorne) : 0}};
  }
  static std::vector<tMsg> Routes(const std::vector<tMsg>& v) {
    std::vector<tMsg> r;
    for (const tMsg& m : v)
      if (m.Module == kPath && m.Parameter == 0) r.push_back(m);
    return r;
  }
  std::vector<tMsg> SwitchOn(tController* c, float v = 1) { return Change(c, v); }
  static tVorneChannelAllocator& Pool() { return VorneChannelAllocator(); }
};

}  // namespace vornetest
