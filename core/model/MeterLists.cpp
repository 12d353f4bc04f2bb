/*
 * Tells the engine which signals to meter and passes the levels that come back to the controllers
 * that show them. tDMAList keeps controllers sorted by signal and numbers each distinct signal
 * once; the engine answers with these numbers, and UpdateMeters spreads a level over the
 * controllers that share the signal. A change while metering runs makes the numbers stale, so
 * Processed stops metering, waits for the acknowledgement and starts it again, and levels are
 * dropped meanwhile. tBridgeList holds two signals per bridge meter, or a group of controllers
 * whose highest level is turned into a row of LEDs here.
 */
#include "core/model/MeterLists.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/lib/Globals.h"
#include "core/lib/Log.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/TallyObject.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineIDs.h"
#include "core/engine/EngineWords.h"
#include "core/model/ModelHooks.h"

namespace {

// Controllers with the same signal compare as equal and so stand side by side; BuildMeterIndex and
// UpdateMeters depend on such unbroken runs.
int CompareAudioIDs(const void* a, const void* b) {
  uint64_t x = static_cast<const tEngineHeader*>(a)->IDfull();
  uint64_t y = static_cast<const tEngineHeader*>(b)->IDfull();
  return x < y ? -1 : x > y ? 1 : 0;
}

std::string Hex8(uint32_t v) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "%.8X", v);
  return buf;
}

void LogMeterEvent(const char* text) {
  if (LogEngine && MessageProc) MessageProc(Hex8(TickCount.load()) + text);
}

// The controllers whose meters show values without the floor: gain
// reduction and gate meters (12, 13) and the two correlation meters.
bool MeterWithoutFloor(uint8_t p) { return p == 12 || p == 13 || p == 80 || p == 84; }

// The kind of a meter is held in the default value of its library row. A controller without a row
// counts as kind 0, which keeps a peak.
int MeterKind(const tController* c) { return c->Lib ? static_cast<int>(std::lround(c->Lib->DefaultValue)) : 0; }

// For the other kinds UpdatedMeter leaves RestoreValue alone, so a peak sent for them is ignored.
bool KeepsPeak(int kind) {
  return (kind >= 0 && kind <= 2) || (kind >= 5 && kind <= 7) || kind == 9 || kind == 10 || kind == 12;
}

// Surface meters and switches among the tallies.
constexpr uint8_t kTallySurface = 1;
constexpr uint8_t kElementMeter = 0;
constexpr uint8_t kElementSwitch = 53;
// Drawn meter control type whose peak mark follows the peak.
constexpr uint8_t kPeakMeterControlType = 6;

// The channel field carries the number of the meter or entry, and 0 for values that exist once.
tEngineHeader MeterHeader(uint16_t id, int channel) {
  tEngineHeader h;
  Engine_SetHeader(id, 0, channel, 0, h);
  return h;
}

}  // namespace

// ---- tDMAList --------------------------------------------------------------

tDMAList::tDMAList() : tSortedList(kMaxMeters, CompareAudioIDs, "DMAList"), MeterIndex(kMaxMeters, "MeterIndex") {
  // The list only refers to controllers and must not free them.
  AutoFree = false;
}

tDMAList::~tDMAList() {
  // Takes back the mark from controllers that outlive the list. They must still exist at this
  // point.
  for (void* p : FList) static_cast<tController*>(p)->MeterListed = false;
  FList.clear();
}

const void* tDMAList::KeyOf(const void* item) const { return &static_cast<const tController*>(item)->AudioID; }

// MeterListed is set here and taken back by Removed or the destructor, so FindMeter can trust it.
// The controller must not be listed already.
void tDMAList::Inserted(tController* Control) {
  Control->MeterListed = true;
  tSortedList::Add(Control);
  // A new entry can shift the numbers of the signals behind it, so running metering has to
  // restart. An idle list is not flagged.
  if (Active) NeedStarting = true;
}

void tDMAList::Removed(int Index) {
  // Before Delete, because afterwards the index names another controller.
  Meter(Index)->MeterListed = false;
  Delete(Index);
  Overflowed = false;
  if (Active) NeedStarting = true;
}

// Taking the controller out first prevents a double entry and files it again by its present
// AudioID.
void tDMAList::AddMeter(tController* Control) {
  if (!Control) return;
  int i = FindMeter(Control);
  if (i >= 0) Removed(i);
  Inserted(Control);
}

void tDMAList::ChangeMeter(tController* Control, const tEngineHeader& SignalSource) {
  if (!Control) return;
  // Removed while the old AudioID is still in place, so that the quick search in FindMeter can
  // find it.
  DeleteMeter(Control);
  Control->AudioID = SignalSource;
  // A zero source means no signal: the controller stays off the list and its meter drops to the
  // rest value.
  if (!SignalSource.IsZero())
    Inserted(Control);
  else
    ClearMeter(Control);
  if (Active) NeedStarting = true;
}

void tDMAList::RemoveMeter(tController* Control) {
  if (!Control) return;
  ClearMeter(Control);
  DeleteMeter(Control);
}

void tDMAList::DeleteMeter(tController* Control) {
  int i = FindMeter(Control);
  if (i >= 0) Removed(i);
}

void tDMAList::ChangeAudioID(const tEngineHeader& Old, const tEngineHeader& New) {
  if (Old == New) return;
  int32_t i;
  if (!Search(&Old, i)) return;
  // Collected first, because ChangeMeter moves entries and would upset a walk along the list.
  std::vector<tController*> moved;
  for (; i < Count() && Meter(i)->AudioID == Old; ++i) moved.push_back(Meter(i));
  for (tController* c : moved) ChangeMeter(c, New);
}

int tDMAList::FindMeter(const tController* Control) const {
  // The mark saves a search of the whole list for controllers that are not in it.
  if (!Control || !Control->MeterListed) return -1;
  // Listed controllers sit at their AudioID unless it was changed behind
  // the list's back (SetMeterID before ChangeMeter); then walk the list.
  int32_t i;
  if (Search(&Control->AudioID, i))
    for (; i < Count() && Meter(i)->AudioID == Control->AudioID; ++i)
      if (Meter(i) == Control) return i;
  for (int k = 0; k < Count(); ++k)
    if (Meter(k) == Control) return k;
  return -1;
}

// Gives one meter number to each distinct signal and stores the list position of its first
// controller. For signals A, A, B it holds 0 and 2, so meter 1 is the controller at position 2.
// Zero signals get no number.
void tDMAList::BuildMeterIndex() {
  MeterIndex.Clear();
  const tEngineHeader* last = nullptr;
  for (int i = 0; i < Count(); ++i) {
    const tEngineHeader& a = Meter(i)->AudioID;
    if (a.IsZero() || (last && *last == a)) continue;
    MeterIndex.AddInteger(i);
    last = &a;
  }
}

// Sends the signals in the order of the index, so the engine's meter number m is entry m of
// MeterIndex. The count follows once the entries are in place, and is left out when there is none
// or no engine.
void tDMAList::Send() {
  for (int m = 0; m < MeterCount(); ++m) {
    const tEngineHeader& a = Meter(MeterIndex.Integers(m))->AudioID;
    uint8_t bytes[8];
    enginewords::StoreLE(bytes, a.Word1());
    enginewords::StoreLE(bytes + 4, a.Word2());
    Engine_SendData(MeterHeader(engineid::MeterEntry, m), bytes, 8, true);
  }
  if (!NoEngine && MeterCount() > 0) Engine_SendIDValue(MeterHeader(engineid::MeterCount, 0), static_cast<uint32_t>(MeterCount()));
}

// The index must be built before Send and before any level is accepted. Metering becomes active
// only if at least one signal has a number.
void tDMAList::Start() {
  LogMeterEvent(" Meters starting");
  NeedStarting = false;
  BuildMeterIndex();
  Send();
  Active = MeterCount() > 0;
  FailCount = 0;
  // Levels still on their way may use the old numbers. They are dropped until the engine confirms
  // the new count or Processed has counted this down.
  DiscardCount = kMeterDiscardCalls;
  NetworkMeterIndex = 0;
  if (CycleMeters) SetCycleMeters(true);
}

void tDMAList::Stop() {
  LogMeterEvent(" Meters stopping");
  Active = false;
  DiscardCount = kMeterDiscardCalls;
  // Without an engine no answer will come, so StopAcknowledged keeps its value and does not hold
  // up the next start.
  if (NoEngine) return;
  // Cleared before the zero count goes out, so that only an answer to this stop can set it.
  StopAcknowledged = false;
  Engine_SendValue(0, MeterHeader(engineid::MeterCount, 0), 0);
}

void tDMAList::ReceiveMeterCountAck(uint32_t Count) {
  if (Count == 0) StopAcknowledged = true;
  // The engine now uses the current numbering, so levels are welcome at once, unless another
  // change has already made that numbering stale.
  if (Count == static_cast<uint32_t>(MeterCount()) && !NeedStarting) DiscardCount = 0;
}

// Makes the next Processed call send everything afresh. Presetting Active and StopAcknowledged
// skips the stop and the wait for its answer. Returns false if metering neither runs nor is due to
// start.
bool tDMAList::Resend() {
  if (!Active && !NeedStarting) return false;
  Active = false;
  StopAcknowledged = true;
  NeedStarting = true;
  return true;
}

// Drives the restart over several calls: the first sends the stop, later ones wait, and once the
// stop is acknowledged and SuspendRestart is off Start runs. Returns true after a test cycle or
// when no engine levels are expected, else false.
bool tDMAList::Processed() {
  FailCount = 0;
  if (NeedStarting) {
    if (Active) Stop();
    if (!SuspendRestart && StopAcknowledged) Start();
    return false;
  }
  MinMeterLevel = ModelScreenHooks.MeterStandardColourPosition ? ModelScreenHooks.MeterStandardColourPosition() : 0;
  if (CycleMeters) {
    // Word 0 of the buffer is left free, so one meter fewer than its size fits.
    const int n = std::min(MeterCount(), kMeterBufWords - 1);
    for (int m = 0; m < n; ++m) {
      MetersBuf[m + 1] = CycleMeterBuf[m];
      CycleMeterBuf[m] = static_cast<uint16_t>(CycleMeterBuf[m] + CycleMeterInc[m]);
      // From 135 in steps of 4 the value turns at 255 and at 55. It therefore stays within the low
      // byte, and the peak in the high byte stays 0.
      if (CycleMeterBuf[m] < 57 || CycleMeterBuf[m] > 251) CycleMeterInc[m] = static_cast<int16_t>(-CycleMeterInc[m]);
    }
    for (int m = 0; m < n; ++m)
      UpdateMeters(MeterIndex.Integers(m), MetersBuf[m + 1] & 0xFF, MetersNetworked(), MetersBuf[m + 1] >> 8);
    return true;
  }
  if (Active && !NoEngine) {
    // Levels resume after enough calls even if the count is never confirmed.
    if (DiscardCount > 0) --DiscardCount;
    return false;
  }
  return true;
}

// Each word holds the meter number in the upper half, then the peak, then the level: 0x0002B4A0 is
// meter 2 with peak 180 and level 160.
void tDMAList::StreamerBlock(const uint32_t* Buffer, uint32_t, int Count) {
  if (DiscardCount > 0 || NeedStarting || !Buffer) return;
  const uint32_t meters = static_cast<uint32_t>(MeterCount());
  const bool networked = MetersNetworked();
  for (int k = 0; k < Count; ++k) {
    const uint32_t w = Buffer[k];
    const uint32_t m = w >> 16;
    // A number beyond the index has no list position to look up.
    if (m >= meters) continue;
    UpdateMeters(MeterIndex.Integers(static_cast<int32_t>(m)), static_cast<int>(w & 0xFF), networked,
                 static_cast<int>((w >> 8) & 0xFF));
  }
}

// Index is a position in the list, not a meter number, and should be the first of its run, since
// only the entries behind it are checked for the same signal.
void tDMAList::UpdateMeters(int Index, int Level, bool Networked, int Peak) {
  if (Index < 0 || Index >= Count()) return;
  tController* first = Meter(Index);
  UpdatedMeter(first, Level, Networked, Peak);
  for (int i = Index + 1; i < Count() && Meter(i)->AudioID == first->AudioID; ++i)
    UpdatedMeter(Meter(i), Level, Networked, Peak);
}

// Stores level and peak in the controller and redraws only what changed. Returns whether either
// value did.
bool tDMAList::UpdatedMeter(tController* c, int Level, bool Networked, int Peak) {
  // With MinMeterLevel 100 the floor is 102; it never exceeds 138.
  const int floor = std::min(136, static_cast<int>(MinMeterLevel)) + 2;
  const uint8_t p = c->ID.Parameter;
  if (!MeterWithoutFloor(p)) {
    // With a floor of 102, levels up to 42 become 0 and 43 to 101 are lifted to 102, so a weak
    // signal still shows at the bottom of the meter.
    if (Level <= floor - 60)
      Level = 0;
    else if (Level < floor)
      Level = floor;
    if (Peak < floor || (p >= 88 && p <= 95)) Peak = 0;
  }
  const int kind = MeterKind(c);
  // This kind shows its value as a peak mark only, so the level moves there and the bar stays
  // empty.
  if (kind == 9) {
    Peak = Level;
    Level = 0;
  } else if (kind == 11) {
    // Acts as a lamp rather than a bar: 192 is off, 193 is on.
    Level = Level > 192 ? 1 : 0;
  }
  bool changed = false;
  bool surfaceMeters = false;
  if (KeepsPeak(kind) && static_cast<float>(Peak) != c->RestoreValue) {
    changed = true;
    c->RestoreValue = static_cast<float>(Peak);
    // Leaves the sending to ServiceNetworkMeters, which looks for this flag.
    if (Networked) c->Changes |= chPeer;
    for (int t = 0; t < c->Tallys.Count(); ++t) {
      const tTally& tally = c->Tallys[t];
      if (tally.Kind == kTallySurface) {
        if (tally.ElementType == kElementMeter) surfaceMeters = true;
      } else if (tally.Object && tally.Object->MeterShape() == tTallyObject::msVertical &&
                 tally.Object->TallyControlType() == kPeakMeterControlType) {
        tally.Object->ShowMeterPeak(Peak);
      }
    }
  }
  if (static_cast<float>(Level) != c->OutputValue) {
    changed = true;
    c->OutputValue = static_cast<float>(Level);
    if (Networked) c->Changes |= chPeer;
    for (int t = 0; t < c->Tallys.Count(); ++t) {
      const tTally& tally = c->Tallys[t];
      if (tally.Kind == kTallySurface) {
        if (tally.ElementType == kElementMeter)
          surfaceMeters = true;
        else if (tally.ElementType == kElementSwitch && ModelSurfaceHooks.SetSwitchLED)
          ModelSurfaceHooks.SetSwitchLED(tally.Port, tally.Element, Level);
        // Surface tallies are finished here; what follows draws on screen objects only.
        continue;
      }
      if (!tally.Object) continue;
      int shown = Level;
      if (Level < floor && !MeterWithoutFloor(p)) {
        const uint8_t shape = tally.Object->MeterShape();
        if (shape == tTallyObject::msHorizontal) {
          shown = 0;
        } else if (shape == tTallyObject::msVertical) {
          // The bottom pixel row stays lit below the floor; a meter too
          // small to have rows shows nothing.
          const int h = tally.Object->MeterHeight();
          // At level 0 a height of 50 gives 169 / 48 = 3. The test for more than 2 also keeps the
          // divisor above zero.
          shown = h > 2 ? (h + 119) / (h - 2) + Level : 0;
        }
      }
      tally.Object->ShowMeterLevel(shown);
    }
  }
  // Done once, after both values are stored, because the bridge meter reads OutputValue and
  // RestoreValue from its controllers.
  if (surfaceMeters)
    for (int t = 0; t < c->Tallys.Count(); ++t) {
      const tTally& tally = c->Tallys[t];
      if (tally.Kind == kTallySurface && tally.ElementType == kElementMeter)
        BridgeList.UpdateMultiMeter(tally.Port, tally.Element);
    }
  if (c->States & (1u << 6)) c->Changes |= chExternal;
  return changed;
}

void tDMAList::ClearMeter(tController* Control) {
  if (!Control) return;
  int v = 0;
  // Kind 4 rests at the top of its range instead of at 0, and a little lower for a controller in a
  // mtFennikRack module.
  if (MeterKind(Control) == 4) v = Control->Parent && Control->Parent->ID.Module == mtFennikRack ? 219 : 255;
  UpdatedMeter(Control, v, false, 0);
}

void tDMAList::ClearMeters() {
  for (int i = 0; i < Count(); ++i) ClearMeter(Meter(i));
}

bool tDMAList::MetersNetworked() const {
  const auto& n = ModelNetworkHooks;
  return (n.MirroringPeer && n.MirroringPeer()) || (n.RemoteHubExists && n.RemoteHubExists());
}

// Flags every meter, changed or not, so that a peer receives the complete picture, starting from
// the first.
void tDMAList::RequestAllNetworkMeters() {
  for (int i = 0; i < Count(); ++i) Meter(i)->Changes |= chPeer;
  NetworkMeterIndex = 0;
  if (ModelNetworkHooks.RequestMeters) ModelNetworkHooks.RequestMeters();
}

// Sends flagged meters in turns: a call that reaches the limit leaves the rest flagged, and the
// next goes on behind the last one sent. Only the mirroring peer's entries count towards the
// limit; for remote screens alone the whole list is walked.
void tDMAList::ServiceNetworkMeters() {
  const auto& n = ModelNetworkHooks;
  if (!Active || !n.MeterRequestPending || !n.MeterRequestPending() || Count() == 0) return;
  const bool mirroring = n.MirroringPeer && n.MirroringPeer();
  const bool hub = n.RemoteHubExists && n.RemoteHubExists();
  // Peers get at most about 508 meters per service call.
  constexpr int kNetMeterBlockLimit = 507;
  // The list may have become shorter since the last call.
  if (NetworkMeterIndex >= Count() || NetworkMeterIndex < 0) NetworkMeterIndex = 0;
  int i = NetworkMeterIndex;
  for (int walked = 0; walked < Count(); ++walked) {
    tController* c = Meter(i);
    // Moved on before any exit from the loop, so i names the next controller to look at.
    i = i + 1 >= Count() ? 0 : i + 1;
    if (!(c->Changes & chPeer)) continue;
    int entries = 0;
    if (mirroring && n.QueueNetMeter) entries = n.QueueNetMeter(c);
    if (hub && n.SendToRemoteScreens) n.SendToRemoteScreens(c);
    c->Changes &= static_cast<uint16_t>(~chPeer);
    if (entries > kNetMeterBlockLimit) break;
  }
  NetworkMeterIndex = i;
  if (n.NetXmtMeters) n.NetXmtMeters();
}

void tDMAList::SetCycleMeters(bool On) {
  if (On) {
    std::fill(std::begin(CycleMeterBuf), std::end(CycleMeterBuf), 135);
    std::fill(std::begin(CycleMeterInc), std::end(CycleMeterInc), 4);
  }
  CycleMeters = On;
}

void tDMAList::Report() const {
  if (!MessageProc) return;
  auto line = [](int n, const tController* c) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d %d %.8X %.8X %.8X ", n, c->ID.Group, c->ID.ID32(), c->AudioID.Word1(),
                  c->AudioID.Word2());
    return std::string(buf) + (c->Lib ? c->Lib->Name : std::string());
  };
  MessageProc("ind G CtrlID AudioID");
  MessageProc("--- - ------ -------");
  for (int i = 0; i < Count(); ++i) MessageProc(line(i, Meter(i)));
  MessageProc("Index");
  // Here the first column is the engine's meter number, whereas above it is the position in the
  // list.
  for (int m = 0; m < MeterIndex.Count(); ++m) MessageProc(line(m, Meter(MeterIndex.Integers(m))));
}

// ---- tBridgeList -----------------------------------------------------------

int tBridgeList::MeterNumber(int Port, int Meter) {
  switch (Port) {
    case 0:
    case 3: return Meter + 11;
    case 1: return Meter + 25;
    case 2: return Meter - 1;
    default: return -1;
  }
}

std::vector<tController*>* tBridgeList::MultiOf(int m) const {
  return m >= 0 && static_cast<size_t>(m) < Multi.size() ? Multi[static_cast<size_t>(m)].get() : nullptr;
}

// Bridge meter m owns the entries 2m and 2m + 1. It is a group only while its first entry is zero
// and it has a controller list, even an empty one.
bool tBridgeList::IsMultiMeter(int m) const {
  return m >= 0 && 2 * m + 1 < static_cast<int>(SignalSources.size()) &&
         SignalSources[static_cast<size_t>(2 * m)].IsZero() && MultiOf(m) != nullptr;
}

bool tBridgeList::Unused(int i) const {
  return i >= 0 && i < static_cast<int>(SignalSources.size()) && SignalSources[static_cast<size_t>(i)].IsZero() &&
         !IsMultiMeter(i / 2);
}

// Bridge meter 12 fills entries 24 and 25. The second takes the channel that lies StereoIncrement
// further on, or stays zero for a mono meter. Nothing is sent until CheckNeedSending.
void tBridgeList::ChangeMeter(int Port, int Meter, int StereoIncrement, const tEngineHeader& SignalSource) {
  const int m = MeterNumber(Port, Meter);
  if (m < 0 || 2 * m + 1 >= static_cast<int>(SignalSources.size())) return;
  // A former group must go first, so that its controllers lose their tallies for this meter.
  if (IsMultiMeter(m)) DeleteMultiMeter(Port, Meter);
  SignalSources[static_cast<size_t>(2 * m)] = SignalSource;
  tEngineHeader partner;
  if (StereoIncrement != 0) {
    partner = SignalSource;
    partner.Channel = static_cast<uint16_t>(partner.Channel + StereoIncrement);
  }
  SignalSources[static_cast<size_t>(2 * m + 1)] = partner;
  NeedSending = true;
}

void tBridgeList::ClearMeter(int Port, int Meter) { ChangeMeter(Port, Meter, 0, tEngineHeader()); }

// Prepares an empty group; its sources must be zero for IsMultiMeter to recognise it. Count only
// reserves room and sets no limit.
void tBridgeList::CreateMultiMeter(int Port, int Meter, int Count) {
  const int m = MeterNumber(Port, Meter);
  if (m < 0 || 2 * m + 1 >= static_cast<int>(SignalSources.size())) return;
  if (Multi.size() <= static_cast<size_t>(m)) Multi.resize(static_cast<size_t>(m) + 1);
  SignalSources[static_cast<size_t>(2 * m)] = tEngineHeader();
  SignalSources[static_cast<size_t>(2 * m + 1)] = tEngineHeader();
  auto list = std::make_unique<std::vector<tController*>>();
  list->reserve(static_cast<size_t>(std::max(Count, 0)));
  Multi[static_cast<size_t>(m)] = std::move(list);
  NeedSending = true;
}

void tBridgeList::AddMultiMeter(int Port, int Meter, tController* Control) {
  const int m = MeterNumber(Port, Meter);
  std::vector<tController*>* list = MultiOf(m);
  if (!list || !Control) return;
  list->push_back(Control);
  // This tally is what makes UpdatedMeter refresh the bridge meter when the controller's level
  // changes.
  Control->Tallys.AddHardware(static_cast<uint8_t>(Port), kElementMeter, static_cast<uint8_t>(Meter));
}

void tBridgeList::DeleteMultiMeter(int Port, int Meter) {
  const int m = MeterNumber(Port, Meter);
  std::vector<tController*>* list = MultiOf(m);
  if (!list) return;
  // The tallies go before the list that names their controllers. The controllers themselves are
  // not freed.
  for (tController* c : *list) c->Tallys.RemoveHardware(static_cast<uint8_t>(Port), kElementMeter, static_cast<uint8_t>(Meter));
  Multi[static_cast<size_t>(m)].reset();
}

// Lights a bar for the level and a single LED for the peak, up to 20. Level 203 gives 5 + 8 / 4 =
// 7 LEDs, 0x7F. Peak 211 gives 9, a bar of 0x1FF, and adding one and halving leaves only the
// ninth, 0x100. A peak of 0 lights none.
uint32_t tBridgeList::LEDbitmap(int Level, int Peak) {
  auto leds = [](int v) {
    if (v >= 195) return std::min(20, 5 + (v - 195) / 4);
    if (v >= 185) return 4;
    if (v >= 175) return 3;
    if (v >= 165) return 2;
    if (v >= 135) return 1;
    return 0;
  };
  auto bar = [&](int v) { return (1u << leds(v)) - 1u; };
  return bar(Level) | ((bar(Peak) + 1u) >> 1);
}

// The group shows the highest level and the highest peak among its controllers, which may come
// from different ones.
void tBridgeList::SendMultiMeter(int m) {
  std::vector<tController*>* list = MultiOf(m);
  if (!list) return;
  int level = 0, peak = 0;
  for (tController* c : *list) {
    level = std::max(level, static_cast<int>(std::lround(c->OutputValue)));
    peak = std::max(peak, static_cast<int>(std::lround(c->RestoreValue)));
  }
  tEngineHeader h = MeterHeader(engineid::BridgeOverride, 0);
  // The meter number fills the top byte, bit 23 is set, and the LEDs take the low 20 bits: meter 2
  // with seven LEDs is 0x0280007F.
  Engine_SendIDValue(h, LEDbitmap(level, peak) + static_cast<uint32_t>(m) * 0x1000000u + 0x800000u);
}

void tBridgeList::UpdateMultiMeter(int Port, int Meter) {
  const int m = MeterNumber(Port, Meter);
  if (IsMultiMeter(m)) SendMultiMeter(m);
}

void tBridgeList::SendEntry(int i) {
  const tEngineHeader& s = SignalSources[static_cast<size_t>(i)];
  uint8_t bytes[8];
  enginewords::StoreLE(bytes, s.Word1());
  enginewords::StoreLE(bytes + 4, s.Word2());
  tEngineHeader h = MeterHeader(engineid::BridgeEntry, i);
  Engine_SendHeaderData(h, bytes);
}

void tBridgeList::Send() {
  // Sent once whatever it holds, also when it holds no signal.
  NeedSending = false;
  // A count of zero goes first and the real one last, so the engine does not use the table while
  // its entries are being replaced.
  Engine_SendIDValue(MeterHeader(engineid::BridgeCount, 0), 0);
  // Brightness 100 is sent as 6, and anything below 48 as 2.
  Engine_SendIDValue(MeterHeader(engineid::BridgeBrightness, 0),
                     static_cast<uint32_t>(std::max(2, ConsoleRec.BridgeScreenBrightness / 16)));
  if (SignalCount == 0) return;
  // Clear the overrides of every multi-meter first.
  Engine_SendData(MeterHeader(engineid::BridgeOverride, 0), nullptr, 0, true);
  const int n = static_cast<int>(SignalSources.size());
  for (int i = 0; i < n; ++i) {
    // The first entry of a group goes out as a zero signal, and its LED word takes the place of
    // the second.
    if (i % 2 == 1 && IsMultiMeter(i / 2))
      SendMultiMeter(i / 2);
    else
      SendEntry(i);
  }
  // Two entries make one meter.
  Engine_SendIDValue(MeterHeader(engineid::BridgeCount, 0), static_cast<uint32_t>(SignalCount / 2));
}

// Empties the bridge and sends the zero entries at once, without waiting for CheckNeedSending.
void tBridgeList::ClearMeters() {
  Engine_SendIDValue(MeterHeader(engineid::BridgeCount, 0), 0);
  const int n = static_cast<int>(SignalSources.size());
  for (int i = 0; i < n; ++i) {
    if (i % 2 == 1 && IsMultiMeter(i / 2)) {
      for (tController* c : *MultiOf(i / 2)) {
        // Runs backwards because a removal shifts the tallies behind it. Comparing bridge numbers
        // instead of ports also finds a tally on the other port that shares this meter.
        for (int t = c->Tallys.Count() - 1; t >= 0; --t) {
          const tTally& tally = c->Tallys[t];
          if (tally.Kind == kTallySurface && tally.ElementType == kElementMeter &&
              MeterNumber(tally.Port, tally.Element) == i / 2)
            c->Tallys.RemoveHardware(tally.Port, kElementMeter, tally.Element);
        }
      }
      // Released only after the loop over its controllers has ended.
      Multi[static_cast<size_t>(i / 2)].reset();
    }
    SignalSources[static_cast<size_t>(i)] = tEngineHeader();
    SendEntry(i);
  }
}

// Lets many changes go out in a single transfer.
void tBridgeList::CheckNeedSending() {
  if (NeedSending) Send();
}

// ---- The single lists ------------------------------------------------------

tDMAList& DMAList = *new tDMAList;
// Both lists are created with new and bound to references, so their destructors do not run at
// program exit, when controllers may already be gone.
tBridgeList& BridgeList = *new tBridgeList;
