/*
 * Translates the model's module types, channel groups and console types into engine numbers and
 * limits, and keeps account of what the engine can hand out. Channel pools and effects resources
 * work alike: a caller finds a free run, marks it with the allocate call and releases it later;
 * finding alone reserves nothing. Module gangs lead from a gang number through GangTable to one
 * index that is valid in the member lists of every gangable type. The rest sends console-wide
 * settings, decides which controllers may be copied, and moves floats to and from raw bits.
 */
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <memory>

#include "core/model/ChannelTypes.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ModuleTypes.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineIDs.h"

// The engine module of each module type; the engine numbers its modules on
// its own, so only the few the message layer looks at carry names.
uint8_t EngineModuleOfType(uint8_t t) {
  switch (t) {
    case mtInput: case mtInputFilters: case mtBussTrim: case mtTalkbackTrim: return 1;
    case mtAuxSend: case mtGroupSend: case mtPanner: return 4;
    case mtEQ: return 2;
    case mtDynamics: return 3;
    case mtMatrixSend: return 7;
    case mtInsert: return emPath;
    case mtDelay: return 19;
    case mtFader: case mtOutputRouting: return 16;
    case mtGraphicEQ: return 6;
    case mtInputSocket: case mtOutputSocket: return emIORoute;
    case mtFX: return emFXControl;
    case mtSolo: case mtControlRoom: return 8;
    // These five types are numbered 4 above their engine modules, so the subtraction holds only
    // while the order of the model's types stays as it is.
    case mtVornePreAmp: case mtVorneFilters: case mtVorneEQ: case mtVorneCompressor: case mtVorneGate:
      return uint8_t(t - 4);
    case mtFennikRack: return 28;
    // A type without a case is its own engine number.
    default: return t;
  }
}

uint8_t EngineSectionOfGroup(uint8_t g) {
  switch (g) {
    case cgAuxOutputs: case cgGroupOutputs: case cgBussLegs: case cgSolo: case cgTalkbackInput: return 1;
    case cgMatrixOutputs: return 2;
    case cgMonitoring: return 3;
    default: return IsPivexGroup(g) ? 4 : 0;
  }
}

// A console type without a case gets 0, here and in the two functions below, so a new type has to
// be considered in each of them.
int MaxChannelPaths(int ConsoleType) {
  switch (ConsoleType) {
    case 15: return 120;
    case 19: return 253;
    case 24: return 510;
    default: return 0;
  }
}

int MaxBusses(int ConsoleType) {
  switch (ConsoleType) {
    case 15: return 52;
    case 19: return 128;
    case 24: return 256;
    default: return 0;
  }
}

int MaxMatrixSize(int ConsoleType) {
  switch (ConsoleType) {
    case 15: return 16;
    case 19: case 20: return 24;
    case 24: return 36;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// Engine channel pools

namespace {

// Free is a running count, not a recount of Used. After initialisation only MarkRun changes the
// two, together, because FindFreeEngineChannels refuses a request by Free before it looks at the
// maps.
struct tEngineChannelPool {
  int Size;
  int Free;
  std::bitset<256> Used[2];
};

// Pool 1 is one short of 256 because its channel 255 is kept back; pool 4 counts only channels 0
// to 127.
constexpr int kPoolSizes[kEngineChannelPools] = {256, 255, 64, 16, 128};

tEngineChannelPool Pools[kEngineChannelPools];
bool PoolsReady = false;

// Lets the first pool request of a session work without an explicit start-up call.
void EnsurePools() {
  if (!PoolsReady) InitialiseEngineChannelPools();
}

bool ValidPool(int p) { return p >= 0 && p < kEngineChannelPools; }

// Pools 0 and 4 keep two blocks; pool 0 tests a channel in its own block,
// pool 4 in the block of the run's first channel; the others have one set
// and channels above 255 count as free there.
bool ChannelFree(int pool, int channel, int runStart) {
  const tEngineChannelPool& P = Pools[pool];
  if (channel < 0) return false;
  int block;
  if (pool == 0)
    block = channel / 256;
  else if (pool == 4)
    block = runStart / 256;
  else {
    if (channel > 255) return true;
    block = 0;
  }
  // Pool 0 treats channels from 512 up as taken, while a pool 4 run that starts there counts as
  // free.
  if (block > 1) return pool != 0;  // beyond the maps
  return !P.Used[block][channel % 256];
}

bool RunFree(int pool, int first, int count) {
  for (int c = first; c < first + count; ++c)
    if (!ChannelFree(pool, c, first)) return false;
  return true;
}

// The channels a pool keeps back from the start: never handed out, never
// counted free.
bool KeptBack(int pool, int block, int channel) {
  return block == 0 && ((pool == 1 && channel == 255) || (pool == 4 && channel >= 128));
}

// The free count follows the channels that really change: a fixed run that
// reaches over a kept-back or already marked channel (the second solo buss
// at the top of the busses) must not count it again, or the pool reports
// none free while channels are.
void MarkRun(int pool, int first, int count, bool used) {
  tEngineChannelPool& P = Pools[pool];
  // The block comes from the first channel alone and c % 256 stays inside it, so a run must not
  // cross from 255 to 256. FindFreeEngineChannels returns no such run.
  const int block = (pool == 0 || pool == 4) ? first / 256 : 0;
  if (block < 0 || block > 1 || first < 0) return;
  for (int c = first; c < first + count; ++c) {
    // Allocating 10 to 13 while 11 is already marked lowers Free by 3, and repeating the call
    // changes nothing.
    if (KeptBack(pool, block, c % 256) || P.Used[block][c % 256] == used) continue;
    P.Used[block][c % 256] = used;
    P.Free += used ? -1 : 1;
  }
}

}  // namespace

// Forgets every allocation, so channels still in use must be allocated again afterwards.
void InitialiseEngineChannelPools() {
  for (int p = 0; p < kEngineChannelPools; ++p) {
    Pools[p].Size = kPoolSizes[p];
    Pools[p].Free = kPoolSizes[p];
    Pools[p].Used[0].reset();
    Pools[p].Used[1].reset();
  }
  // Marked directly, without lowering Free, since the pool sizes already leave these channels out.
  Pools[1].Used[0][255] = true;
  for (int c = 128; c < 256; ++c) Pools[4].Used[0][c] = true;
  PoolsReady = true;
}

int EngineChannelPoolSize(int Pool) { return ValidPool(Pool) ? kPoolSizes[Pool] : 0; }

int EngineChannelsFree(int Pool) {
  EnsurePools();
  return ValidPool(Pool) ? Pools[Pool].Free : 0;
}

// Counts marks, and the kept-back channels are marked too: a fresh pool 4 gives 128 for block 0
// with a limit of 256.
int EngineChannelsUsed(int Pool, int Block, int Limit) {
  EnsurePools();
  if (!ValidPool(Pool) || Block < 0 || Block > 1) return 0;
  const std::bitset<256>& used = Pools[Pool].Used[Block];
  int n = 0;
  for (int c = 0; c < std::min(Limit, 256); ++c) n += used[size_t(c)] ? 1 : 0;
  return n;
}

// Returns the lowest start from Start upwards whose Count channels are all free, or -1.
// AllocateEngineChannels must follow before the next search, or that finds the same run again.
int FindFreeEngineChannels(int Pool, int Count, int Start) {
  EnsurePools();
  if (!ValidPool(Pool) || Count <= 0 || Start < 0) return -1;
  const tEngineChannelPool& P = Pools[Pool];
  if (Count > P.Free) return -1;
  int i = Start;
  for (;;) {
    if (RunFree(Pool, i, Count)) break;
    if (i >= P.Size) break;
    const int old = i;
    // For 8 channels in pool 0, a run from 248 still ends at 255; if it is taken, the next start
    // tried is 256, not 249.
    i = old + 1;
    // A run never spans channels 255 and 256.
    if (old + 1 < 256 && old + Count > 255) i = 256;
    if (Pool == 4 && i - Start > 255) {
      i = 65535;
      break;
    }
  }
  // Channels past the pool's size are not marked at the start, so RunFree can accept a run that
  // hangs over the end. In pool 2, with 64 channels, a search for 8 may stop at 60; the last valid
  // start is 56, so the answer is -1. Later starts would hang over as well.
  return i <= P.Size - Count ? i : -1;
}

void AllocateEngineChannels(int Pool, int First, int Count) {
  EnsurePools();
  if (ValidPool(Pool) && Count > 0) MarkRun(Pool, First, Count, true);
}

// Nothing records who holds a channel, so First and Count must be those of the allocation; a
// longer run would free a neighbour's channels.
void ReleaseEngineChannels(int Pool, int First, int Count) {
  EnsurePools();
  if (ValidPool(Pool) && Count > 0) MarkRun(Pool, First, Count, false);
}

// ---------------------------------------------------------------------------
// Effects DSP resources


namespace {
// One bit per resource. FindFreeFXResource takes 0 to 63 for the first SHARC, 64 to 127 for the
// second, and 128 to 159 for effect types 20151 to 20175.
std::bitset<256> FXUsed;

// An index outside the map counts as taken, so no run reaches past 255.
bool FXRunFree(int first, int count) {
  for (int r = first; r < first + count; ++r)
    if (r < 0 || r > 255 || FXUsed[r]) return false;
  return true;
}
}  // namespace

void ClearFXResources() { FXUsed.reset(); }

bool FXResourceUsed(int Resource) {
  return Resource >= 0 && Resource < 256 && FXUsed[Resource];
}

int FindFreeFXResource(int Count, int EffectType, int StereoMode) {
  if (Count <= 0) return -1;
  const int start = 128, size = 32;
  if (EffectType < 20151 || EffectType > 20175) {
    // Without the availability hook no SHARC counts as offering the kind, and the search ends with
    // -1.
    const uint16_t rt =
        ModelScreenHooks.FXResourceTypeOf ? ModelScreenHooks.FXResourceTypeOf(EffectType, StereoMode) : 0;
    auto avail = [rt](int dsp) {
      return ModelScreenHooks.IsFXTypeAvailable && ModelScreenHooks.IsFXTypeAvailable(dsp, rt);
    };
    // An effect's channels all run on one SHARC, whose budget reserves
    // for it: the first SHARC that offers the kind and has the run free.
    for (int dsp = 0; dsp < 2; ++dsp) {
      if (!avail(dsp)) continue;
      // The bound keeps the run within the SHARC's 64 resources: on the second one, a count of 4
      // tries 64 to 124.
      for (int p = dsp * 64; p + Count <= dsp * 64 + 64; ++p)
        if (FXRunFree(p, Count)) return p;
    }
    return -1;
  }
  // The loop can stop on a run that reaches past 159, such as 158 with a count of 4. The test
  // below then admits starts up to 156 only and returns -1.
  int p = start;
  while (!FXRunFree(p, Count) && p < start + size) ++p;
  return p <= start + size - Count ? p : -1;
}

// First must be a real search result. Only indexes outside the map are skipped, so passing on a
// failed search's -1 with a count of 4 would still mark 0 to 2.
void AllocateFXResource(int First, int Count) {
  for (int r = First; r < First + Count; ++r)
    if (r >= 0 && r < 256) FXUsed[r] = true;
}

void ReleaseFXResource(int First, int Count) {
  for (int r = First; r < First + Count; ++r)
    if (r >= 0 && r < 256) FXUsed[r] = false;
}

// ---------------------------------------------------------------------------
// Module gangs

namespace {
std::unique_ptr<uint8_t[]> GangTable;  // 256 entries: gang number -> index
constexpr int kGangTypeSlots = mtFennikRack + 1;
// The lists that exist are equally long, and entry i of each belongs to the same gang. Creating
// and releasing must therefore change all of them together, or the single index in GangTable would
// lead to another gang's members for some types.
tModuleGangLists* GangLists[kGangTypeSlots] = {};  // by module type
uint16_t GangScope[kChannelGroups + 1] = {};       // channel groups 1..24

// Keeps the outer object, so a pointer from ModuleGangsOfType stays valid when the gangs are
// initialised again.
void FreeMemberLists(tModuleGangLists* l) {
  for (auto* m : l->Gangs) delete m;
  l->Gangs.clear();
}
}  // namespace

// The ranges depend on the numeric order of the module types; a type inserted between their ends
// becomes gangable.
bool IsGangableModuleType(int t) {
  return (t >= mtInput && t <= mtPanner) || t == mtGraphicEQ || t == mtControlGroup ||
         (t >= kFirstVorneModule && t <= mtFennikRack);
}

void InitialiseModuleGangs() {
  if (!GangTable) GangTable.reset(new uint8_t[256]);
  std::memset(GangTable.get(), kGangNotInUse, 256);
  std::memset(GangScope, 0, sizeof GangScope);
  for (int t = mtInput; t < kGangTypeSlots; ++t) {
    if (!IsGangableModuleType(t)) continue;
    if (!GangLists[t]) {
      GangLists[t] = new tModuleGangLists;
      GangLists[t]->Description = "ModuleGangs " + std::to_string(t);
      GangLists[t]->Gangs.reserve(8);
    } else {
      // Every gang is marked free again, so member lists left from the last
      // session would put the indexes out of step with the table.
      FreeMemberLists(GangLists[t]);
    }
  }
  // Types 1 to 12 and 15; bit 0 rides along with type 12.
  const uint16_t defaults = 0x1FFF | 1u << 15;
  // Groups not named here keep the scope 0 that the memset above gave them.
  for (int g : {cgInputs1, cgInputs2, cgInputs3, cgInputs4, cgAuxOutputs, cgGroupOutputs, cgMatrixOutputs})
    GangScope[g] = defaults;
}

uint8_t ModuleGangIndex(uint8_t Gang) { return GangTable ? GangTable[Gang] : kGangNotInUse; }

// Returns 0 when all numbers are taken. 255 is not offered, since CreateModuleGang reads it as a
// request for a new number. The number is not reserved until a gang is created with it.
uint8_t GetFreeGangID() {
  if (!GangTable) InitialiseModuleGangs();
  for (int g = 1; g <= 254; ++g)
    if (GangTable[g] == kGangNotInUse) return uint8_t(g);
  return 0;
}

uint8_t CreateModuleGang(uint8_t Gang) {
  if (!GangTable) InitialiseModuleGangs();
  if (Gang == 255) Gang = GetFreeGangID();
  if (Gang == 0) return 0;
  if (GangTable[Gang] != kGangNotInUse) return Gang;
  // The common length, read before anything is added, is the index that the new entry gets in each
  // list: with two gangs present, index 2.
  int index = 0;
  for (int t = mtInput; t < kGangTypeSlots; ++t)
    if (GangLists[t]) {
      index = int(GangLists[t]->Gangs.size());
      break;
    }
  for (int t = mtInput; t < kGangTypeSlots; ++t) {
    if (!GangLists[t]) continue;
    auto* m = new tModuleGangMembers;
    m->Description = "ModuleGang" + std::to_string(t);
    m->Modules.reserve(8);
    GangLists[t]->Gangs.push_back(m);
  }
  GangTable[Gang] = uint8_t(index);
  return Gang;
}

// Does nothing while a module of any type is still in the gang, so it can be called as each member
// leaves and takes effect after the last.
void ReleaseModuleGang(uint8_t Gang) {
  if (!GangTable || Gang == 0 || Gang == 255) return;
  const uint8_t index = GangTable[Gang];
  if (index == kGangNotInUse) return;
  for (int t = mtInput; t < kGangTypeSlots; ++t) {
    auto* l = GangLists[t];
    if (l && index < l->Gangs.size() && !l->Gangs[index]->Modules.empty()) return;
  }
  for (int t = mtInput; t < kGangTypeSlots; ++t) {
    auto* l = GangLists[t];
    if (!l || index >= l->Gangs.size()) continue;
    delete l->Gangs[index];
    l->Gangs.erase(l->Gangs.begin() + index);
  }
  // The erase closed a gap, so higher indexes move down by one: releasing index 1 of 0, 1 and 2
  // turns the 2 into 1.
  for (int g = 1; g <= 254; ++g)
    if (GangTable[g] != kGangNotInUse && GangTable[g] > index) --GangTable[g];
  GangTable[Gang] = kGangNotInUse;
}

// With GangTable gone, the next GetFreeGangID or CreateModuleGang initialises everything afresh.
void FreeModuleGangs() {
  for (auto*& l : GangLists) {
    if (!l) continue;
    FreeMemberLists(l);
    delete l;
    l = nullptr;
  }
  GangTable.reset();
}

tModuleGangLists* ModuleGangsOfType(int t) { return t >= 0 && t < kGangTypeSlots ? GangLists[t] : nullptr; }

// A group out of range gets a scratch value, zeroed at each such call, so a caller may read or
// assign without a test and GangScope stays untouched.
uint16_t& ModuleGangScope(int g) {
  static uint16_t none;
  if (g < 1 || g > kChannelGroups) {
    none = 0;
    return none;
  }
  return GangScope[g];
}

// ---------------------------------------------------------------------------
// Console-wide engine settings

std::vector<tEngineSetting> GlobalEngineSettings() {
  std::vector<tEngineSetting> out;
  auto add = [&out](uint16_t id, int band, int section, uint32_t value) {
    tEngineSetting s;
    Engine_SetHeader(id, band, 0, section, s.Header);
    s.Value = value;
    out.push_back(s);
  };
  // Settings carry 32-bit words, so a float goes as its bit pattern: 1.0 is sent as 0x3F800000. A
  // plain integer such as the 64 below must bypass this.
  auto f = [](float v) { return uint32_t(FloatBits(v)); };
  using namespace engineid;
  add(SampleRate, 0, 0, f(ConsoleRec.SampleFrequency));
  add(OscillatorFrequency, OscillatorBand, 2, f(ConsoleRec.OscFrequency));
  // Sections 0 and 1 get a fixed level; 2 and 3 follow the console record.
  add(OscillatorLevel, OscillatorBand, 0, f(DBToGain(-18)));
  add(OscillatorLevel, OscillatorBand, 1, f(DBToGain(-18)));
  add(OscillatorLevel, OscillatorBand, 2, f(DBToGain(ConsoleRec.OscLevel)));
  add(OscillatorLevel, OscillatorBand, 3, f(DBToGain(ConsoleRec.OscSurroundIDLevel)));
  add(MeterUpdateRate, 0, 0, f(0.04f));
  add(3089, 0, 0, 64);
  return out;
}

void SendGlobalEngineSettings() {
  if (ModelScreenHooks.SendAudioSyncSource) ModelScreenHooks.SendAudioSyncSource();
  // The message layer itself holds back what the engine link may not send.
  for (const tEngineSetting& s : GlobalEngineSettings()) Engine_SendIDValue(s.Header, s.Value);
}

// ---------------------------------------------------------------------------

bool ControllerCopyAllowed(const tControlID& ID) {
  // Works by exclusion: a control not named below may be copied, so a new one that must stay with
  // its channel needs an entry here. The band plays no part.
  const int p = ID.Parameter, m = ID.Module;
  // Parameter 64 is the first meter of the modules that meter.
  if (p == 64 || p == ci::Name) return false;
  if ((m == mtInput || m == mtBussTrim) && (p == ci::input::TubeMeterLeft || p == ci::input::TubeMeterRight))
    return false;
  if (m == mtDynamics && p == ci::dynamics::Link) return false;
  if (m == mtGroupSend || m == mtPanner || m == mtControlGroup) return false;
  if (m == mtFader) {
    using namespace ci::fader;
    switch (p) {
      case ControlGroupSets: case Gang: case SoloChoice: case SendsToRotaries: case LinkPans: case SendsToFaders:
      case SoloSafe: case GroupTouch: case GangTouch: case JoinLeave: case AutoPFL: case ControlGroups:
      case TalkLevel: case TalkOn: case TalkDim: case ci::Status:
      // Fader parameters of the engine and the surface, with no library entry.
      case 9: case 10: case 221: case 222:
        return false;
    }
  }
  return true;
}

namespace {
bool MaximumSolosShowing = false;
}

// The flag goes up before the hook runs, so a hook that calls the closing function at once still
// leaves it down. While it is up, further requests are dropped; without the hook nothing is marked
// as showing.
void ShowMaximumSolosWarning(int Screen) {
  if (MaximumSolosShowing || !ModelConsoleHooks.ShowInformation) return;
  MaximumSolosShowing = true;
  ModelConsoleHooks.ShowInformation(
      "Maximum Solos in use\r\nUnsolo some other Aux or Matrix outputs to solo this channel", Screen,
      [] { MaximumSolosShowing = false; });
}

bool MaximumSolosWarningShowing() { return MaximumSolosShowing; }

// Copies the pattern with memcpy, which the language defines, unlike reading through a cast
// pointer. A route 5 carried in a float comes back as 5, whereas converting the float to an
// integer would give 0.
int32_t FloatBits(float Value) {
  int32_t b;
  std::memcpy(&b, &Value, 4);
  return b;
}

// The reverse of FloatBits. Small integers become tiny floats, 5 about 7e-45, so a carried pattern
// must not go through arithmetic.
float BitsFloat(int32_t Bits) {
  float f;
  std::memcpy(&f, &Bits, 4);
  return f;
}
