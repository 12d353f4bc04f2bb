// The two meter lists. tDMAList holds every metered controller, tells the
// engine which signals to meter and turns the engine's meter blocks into
// controller values; tBridgeList holds the signals of the meter bridge.
//
// Meter numbers: the list is kept sorted by each controller's AudioID (the
// engine address of the signal it meters), so controllers that meter one
// signal sit together; meter m is the m-th distinct non-zero AudioID, and
// MeterIndex[m] is the list index of its first controller. A meter word is
// turned into values with one table look-up and a walk over that run.
//
// Metering states: stopped (at creation) -> Start -> active, with meter
// blocks discarded until the engine acknowledges the meter count or for
// 500 service calls -> any change of the list sets NeedStarting and the
// next Processed stops metering and restarts it once the engine has
// acknowledged the stop.
//
// The modules call AddMeter, ChangeMeter and RemoveMeter directly; the
// message layer's dispatcher feeds StreamerBlock and ReceiveMeterCountAck;
// the quarter-frame tick calls Processed and CheckNeedSending.
// GUI thread only; no locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/lib/KXList.h"
#include "core/engine/EngineHeader.h"

class tController;

// The highest number of meters the engine takes, and the size of the meter
// word buffers of the cycle test (one spare word at each end).
constexpr int kMaxMeters = 8192;
constexpr int kMeterBufWords = kMaxMeters + 2;
// Meter blocks ignored after a start or stop unless the engine
// acknowledges first: 500 service calls of 40 ms, 20 s.
constexpr int kMeterDiscardCalls = 500;

class tDMAList : public tSortedList {
public:
  tDMAList();
  ~tDMAList() override;

  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
  const void* KeyOf(const void* item) const override;

  // ---- List maintenance (modules, console network) ----
  // Inserts the controller at its place by AudioID (after deleting it when
  // it is already listed); sets NeedStarting while active.
  void AddMeter(tController* Control);
  // Re-addresses a listed or unlisted controller: a zero source clears its
  // displayed values and leaves it out of the list.
  void ChangeMeter(tController* Control, const tEngineHeader& SignalSource);
  // Clears the controller's displayed values, then deletes it.
  void RemoveMeter(tController* Control);
  // Takes the controller out of the list without touching its values.
  void DeleteMeter(tController* Control);
  // Every controller metering Old meters New instead.
  void ChangeAudioID(const tEngineHeader& Old, const tEngineHeader& New);
  // The list index of this controller (by identity), or -1.
  int FindMeter(const tController* Control) const;
  tController* Meter(int Index) const { return static_cast<tController*>(FList[static_cast<size_t>(Index)]); }
  // Rebuilds MeterIndex from the list.
  void BuildMeterIndex();
  int MeterCount() const { return MeterIndex.Count(); }

  // ---- Protocol with the engine ----
  // Sends the meter entries (0x0C08) and the count (0x0C09); blocks are
  // discarded until the count is acknowledged.
  void Start();
  // Sends the count 0 and waits for the engine's acknowledge before the
  // next start.
  void Stop();
  // The meter entries and count, as Start sends them.
  void Send();
  void ReceiveMeterCountAck(uint32_t Count);
  // The engine came back without the meters it ran: a running list starts
  // again at the next service, without a stop the engine would never
  // acknowledge. False when no list runs (none started, or stopped).
  bool Resend();
  // The service of every 4th quarter-frame tick: restarts metering after a
  // change, refreshes the meter floor, runs the cycle test and counts the
  // discarded blocks down. True when meters may be shown.
  bool Processed();

  // ---- Meter values ----
  // Count meter words (from a 0x0C18 block); Start is the block's first
  // meter number, which the words carry themselves.
  void StreamerBlock(const uint32_t* Buffer, uint32_t Start, int Count);
  void UpdateMeters(int Index, int Level, bool Networked, int Peak);
  // Applies the floor and the meter kind and tells the tallies; true when
  // the controller's peak or level changed.
  bool UpdatedMeter(tController* Control, int Level, bool Networked, int Peak);
  void ClearMeter(tController* Control);
  void ClearMeters();

  // ---- Network meters (the console network's service) ----
  bool MetersNetworked() const;
  void ServiceNetworkMeters();
  void RequestAllNetworkMeters();

  // ---- Test and report (diagnostics panel) ----
  void SetCycleMeters(bool On);
  void Report() const;

  // ---- State ----
  bool Active = false;
  bool Overflowed = false;
  bool NeedStarting = false;
  bool SuspendRestart = false;
  bool StopAcknowledged = true;
  int32_t DiscardCount = 0;
  int32_t FailCount = 0;
  uint16_t MetersBuf[kMeterBufWords] = {};
  uint16_t CycleMeterBuf[kMeterBufWords] = {};
  int16_t CycleMeterInc[kMeterBufWords] = {};
  bool CycleMeters = false;
  int32_t NetworkMeterIndex = 0;
  int32_t MinMeterLevel = 0;
  tIntegerList MeterIndex;

private:
  void Inserted(tController* Control);
  void Removed(int Index);
};

// The meter bridge: entries 2m and 2m + 1 belong to bridge meter m (a
// signal and its stereo partner); a pair whose first entry is zero and
// that holds a controller list is a multi-meter, shown as the largest of
// its controllers.
class tBridgeList {
public:
  tBridgeList() = default;
  tBridgeList(const tBridgeList&) = delete;
  tBridgeList& operator=(const tBridgeList&) = delete;

  // Bridge meter number of a surface port's meter, or -1.
  static int MeterNumber(int Port, int Meter);
  void ChangeMeter(int Port, int Meter, int StereoIncrement, const tEngineHeader& SignalSource);
  void ClearMeter(int Port, int Meter);
  void CreateMultiMeter(int Port, int Meter, int Count);
  // Also gives the controller a surface meter tally for the port and meter.
  void AddMultiMeter(int Port, int Meter, tController* Control);
  // Removes those tallies and frees the list.
  void DeleteMultiMeter(int Port, int Meter);
  bool IsMultiMeter(int m) const;
  bool Unused(int i) const;
  void SendMultiMeter(int m);
  // A surface meter of a multi-meter changed.
  void UpdateMultiMeter(int Port, int Meter);
  // A 20-LED bar of the level with the top LED of the peak's bar.
  static uint32_t LEDbitmap(int Level, int Peak);
  void Send();
  void ClearMeters();
  void CheckNeedSending();

  bool NeedSending = false;
  int32_t SignalCount = 0;
  std::vector<tEngineHeader> SignalSources;

private:
  // Multi-meter controller lists by bridge meter number.
  std::vector<std::unique_ptr<std::vector<tController*>>> Multi;
  std::vector<tController*>* MultiOf(int m) const;
  void SendEntry(int i);
};

// The single lists, created at program start and never freed (controllers
// may still leave them while the program's statics go).
extern tDMAList& DMAList;
extern tBridgeList& BridgeList;
