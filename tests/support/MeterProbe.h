// Meters for tests of the meter lists: a screen object that shows one
// meter and counts what it is told, and a meter controller of its own
// (no module) listed for one engine signal.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/TallyObject.h"
#include "core/model/MeterLists.h"

namespace metertest {

class tMeterProbe : public tTallyObject {
public:
  uint8_t MeterShape() const override { return Shape; }
  uint8_t TallyControlType() const override { return Type; }
  int MeterHeight() const override { return Height; }
  void ShowMeterLevel(int Level) override {
    ++Levels;
    LastLevel = Level;
    if (OnLevel) OnLevel(Level);
  }
  void ShowMeterPeak(int Peak) override {
    ++Peaks;
    LastPeak = Peak;
  }

  uint8_t Shape = msNone;
  uint8_t Type = 0;
  int Height = 0;
  int Levels = 0, Peaks = 0;
  int LastLevel = -1, LastPeak = -1;
  std::function<void(int)> OnLevel;
};

// A meter controller with its own library entry, shown by a probe.
struct tTestMeter {
  explicit tTestMeter(const tEngineHeader& Signal, uint8_t Parameter = 32, float Kind = 0) {
    Lib.DataType = dtMeter;
    Lib.ControllerID = Parameter;
    Lib.DefaultValue = Kind;
    Control = std::make_unique<tController>(nullptr, &Lib);
    Control->Tallys.AddObject(&Probe);
    if (!Signal.IsZero()) DMAList.ChangeMeter(Control.get(), Signal);
  }
  ~tTestMeter() { Control.reset(); }
  tTestMeter(const tTestMeter&) = delete;
  tTestMeter& operator=(const tTestMeter&) = delete;

  tControllerLibrary Lib;
  tMeterProbe Probe;
  std::unique_ptr<tController> Control;
};

// Count meters on signals 0 to Count - 1 (so meter m is signal m).
struct tTestMeterSet {
  explicit tTestMeterSet(int Count) {
    Meters.reserve(static_cast<size_t>(Count));
    for (int m = 0; m < Count; ++m) {
      tEngineHeader h;
      h.Parameter = 206;
      h.Channel = static_cast<uint16_t>(m);
      Meters.push_back(std::make_unique<tTestMeter>(h));
    }
    DMAList.BuildMeterIndex();
  }
  tMeterProbe& Probe(int m) { return Meters[static_cast<size_t>(m)]->Probe; }
  tController* Control(int m) { return Meters[static_cast<size_t>(m)]->Control.get(); }
  std::vector<std::unique_ptr<tTestMeter>> Meters;
};

// The engine address of a test signal.
inline tEngineHeader Signal(uint16_t Channel, uint8_t Parameter = 206, uint16_t Band = 0) {
  tEngineHeader h;
  h.Parameter = Parameter;
  h.Band = Band;
  h.Channel = Channel;
  return h;
}

// Puts the meter lists back to their state at program start; the list
// itself must already be empty (every test frees its meters).
inline void ResetMeterLists() {
  DMAList.Active = DMAList.NeedStarting = DMAList.SuspendRestart = DMAList.CycleMeters = false;
  DMAList.Overflowed = false;
  DMAList.StopAcknowledged = true;
  DMAList.DiscardCount = DMAList.FailCount = DMAList.NetworkMeterIndex = DMAList.MinMeterLevel = 0;
  DMAList.MeterIndex.Clear();
  BridgeList.NeedSending = false;
}

}  // namespace metertest
