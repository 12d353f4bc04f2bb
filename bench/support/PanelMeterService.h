// The 40 ms meter service of one panel in a benchmark: two full sets of
// meter blocks, every level different from the other set, arrive in turn
// through the message layer; the changed controllers are shown on their
// controls as the idle service shows them. The first service is checked
// before the timing: every shown meter must move and no hidden one.
// Its program must have tests/ on its include path.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/MeterFeed.h"
#include "bench/support/MeterScreenLink.h"
#include "core/model/MeterLists.h"
#include "ui/kit/Meters32.h"

namespace benchsupport {

struct tPanelMeterService {
  // Once the panel is built and shown: metering starts and the sets are made.
  void StartMetering() {
    StartMeteringAcknowledged();
    uint16_t seq = 0;
    Sets[0] = MeterBlockSet(DMAList.MeterCount(), 0, seq);
    Sets[1] = MeterBlockSet(DMAList.MeterCount(), 31, seq);
  }
  // One set of meter blocks received and shown; the panel repaints after.
  void Feed() {
    ReceiveOnLink(Link.Form, Sets[Which]);
    Which ^= 1;
    ShowChangedControllers();
  }
  // Runs Service once and checks that it moved each of the Expected shown
  // meters and no hidden one; false (the state skipped) where not.
  template <typename Service>
  bool FirstServiceMovesEveryShownMeter(benchmark::State& state, size_t Expected, Service&& service) {
    std::vector<int> shown, hidden;
    for (auto* m : Shown) shown.push_back(m->Value());
    for (auto* m : Hidden) hidden.push_back(m->Value());
    service();
    Moved = Touched = 0;
    for (size_t i = 0; i < Shown.size(); ++i) Moved += Shown[i]->Value() != shown[i];
    for (size_t i = 0; i < Hidden.size(); ++i) Touched += Hidden[i]->Value() != hidden[i];
    if (Shown.size() == Expected && size_t(Moved) == Expected && Touched == 0) return true;
    static std::string why;
    why = "a service must move every shown meter and no hidden one: " + std::to_string(Shown.size()) + " shown, " +
          std::to_string(Moved) + " moved, " + std::to_string(Touched) + " hidden refreshed";
    state.SkipWithError(why.c_str());
    return false;
  }
  void ReportCounters(benchmark::State& state) const {
    state.counters["meters_shown"] = double(Shown.size());
    state.counters["meters_moved_1st"] = double(Moved);
    state.counters["hidden_refreshed"] = double(Touched);
  }

  tMeterScreenLink Link;
  std::vector<tVMeter32*> Shown, Hidden;
  std::vector<uint32_t> Sets[2];
  int Which = 0;
  int Moved = 0, Touched = 0;
};

}  // namespace benchsupport
