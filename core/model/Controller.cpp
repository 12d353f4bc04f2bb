#include "core/model/Controller.h"

#include "core/model/ChannelTypes.h"
#include "core/model/ControllerIDs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/lib/FiFo.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/EngineAddressing.h"
#include "core/engine/EngineIDs.h"
#include "core/model/FixedPool.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/AudioModules.h"
#include "core/modules/InsertModule.h"
#include "core/model/MeterLists.h"

namespace {

bool DiffersOrNaN(float a, float b) { return std::isnan(a) || std::isnan(b) || a != b; }

bool BulkRouteAssignment() { return ModelSnapshotHooks.BulkRouteAssignment && ModelSnapshotHooks.BulkRouteAssignment(); }

// A delay time follows the response curve of its kind of delay, and the
// curve sits in the shared library entry, so its table is built afresh.
tControllerLibrary* PrepareLibrary(tModule* Module, tControllerLibrary* Lib) {
  if (!Module || !Lib || Lib->ControllerID != ci::delay::Delay) return Lib;
  const uint8_t type = Module->ID.Module;
  if (type != mtMatrixSend && type != mtDelay && type != mtSolo) return Lib;
  const tResponseSeed* seed = (ConsoleRec.LCDoptions & kLCDWholeMsDelays) ? &DelaySeedWholeMs
                              : type == mtSolo                           ? &DelaySeedSolo
                                                                         : &DelaySeedStandard;
  if (Lib->ResponseSeed != seed) {
    Lib->ResponseSeed = seed;
    Lib->ResponseLUT = nullptr;
  }
  return Lib;
}

// Engine leg + 1 per stereo mode (rows 1 to 11) and meter column (0 to 10).
constexpr uint8_t kMeterLegs[11][11] = {
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0},
    {1, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0},  {1, 0, 2, 0, 3, 4, 0, 0, 0, 0, 0},
    {1, 0, 2, 0, 3, 4, 5, 0, 0, 0, 0},  {1, 0, 2, 0, 3, 4, 5, 6, 0, 0, 0},
    {1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0},  {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0},
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0},  {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0},
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
};

// Never destroyed: a controller may still be freed while the program's
// statics go.
tFixedPool& ControllerPool() {
  static tFixedPool* pool = new tFixedPool(sizeof(tController), alignof(tController));
  return *pool;
}

// Each thread keeps blocks of its own (a console build or free may run on
// several threads side by side), taken from and given back to
// the pool in batches: a console build or free then takes the pool's lock
// once per batch instead of once per controller, and a build fetches the
// cold memory of the blocks it will hand out next while it fills the
// current one (a build of a large console otherwise waits on every block in
// turn). A thread that ends gives its blocks back; a controller freed on a
// thread whose blocks have gone back already (the program's statics going)
// goes straight to the pool.
constexpr int kCachedBlocks = 1024;
constexpr int kBatch = kCachedBlocks / 2;
constexpr int kFetchAhead = 8;
struct tBlockCache {
  void* Blocks[kCachedBlocks];
  int Count;
  bool Gone;
};
// Plain data, so that reaching it costs no first-use check.
thread_local tBlockCache BlockCache{};
struct tBlockCacheReturn {
  ~tBlockCacheReturn() {
    ControllerPool().FreeMany(BlockCache.Blocks, std::size_t(BlockCache.Count));
    BlockCache.Count = 0;
    BlockCache.Gone = true;
  }
};
thread_local tBlockCacheReturn BlockCacheReturn;
void FetchForWrite(void* Block) {
  for (std::size_t o = 0; o < sizeof(tController); o += 64) __builtin_prefetch(static_cast<char*>(Block) + o, 1);
}
// The thread's blocks go back when it ends: reaching the returner makes it.
void HoldBlocks() { static_cast<void>(&BlockCacheReturn); }

// The socket channel a route names; none for a route to anything else.
const tConsoleList* RoutedSocket(const tConsoleList* Channel, int32_t Route) {
  if (!Channel || Route <= 0) return nullptr;
  const uint16_t id = uint16_t(uint32_t(Route) >> 16);
  return IsSocketGroup(ChannelTypeOf(id)) ? Channel->ChannelOfID(id) : nullptr;
}

int32_t RouteOf(const tModule* Module, uint8_t Band, uint8_t Parameter) {
  const tController* c = Module ? Module->FindController(Band, Parameter) : nullptr;
  return c ? FloatBits(c->OutputValue) : 0;
}

// The rack socket channels an IO setting of an input, insert or output
// routing module acts on: the input's source socket (main or alternate by
// band); the insert's return socket for the input socket settings (below
// 138), its send socket for the output ones; every output socket of the
// channel.
std::vector<const tConsoleList*> IOSocketChannels(const tController& Control) {
  std::vector<const tConsoleList*> sockets;
  const tModule* m = Control.Parent;
  const tConsoleList* channel = m ? m->Parent : nullptr;
  if (!channel) return sockets;
  auto add = [&](int32_t Route) {
    if (const tConsoleList* s = RoutedSocket(channel, Route)) sockets.push_back(s);
  };
  const uint8_t band = Control.ID.Band;
  switch (Control.ID.Module) {
    case mtInput:
      add(RouteOf(m, band, ci::input::SourceRoute));
      break;
    case mtInsert:
      add(RouteOf(m, band, Control.ID.Parameter < ci::insert::OutputStLink ? ci::insert::ReturnRoute
                                                                           : ci::insert::SendRoute));
      break;
    case mtOutputRouting:
      if (const auto* c = dynamic_cast<const tChannel*>(channel); c && c->DataRec.OutputSockets)
        for (int32_t i = 0; i < c->DataRec.OutputSockets->Count(); ++i) add(c->DataRec.OutputSockets->Integers(i));
      break;
    default:
      break;
  }
  return sockets;
}

}  // namespace

void* tController::operator new(std::size_t Size) {
  if (Size != sizeof(tController)) return ::operator new(Size);
  tBlockCache& c = BlockCache;
  if (c.Gone) return ControllerPool().Allocate();
  if (c.Count == 0) {
    HoldBlocks();
    ControllerPool().AllocateMany(c.Blocks, kBatch);
    c.Count = kBatch;
    for (int k = 1; k <= kFetchAhead; ++k) FetchForWrite(c.Blocks[kBatch - k]);
  }
  void* b = c.Blocks[--c.Count];
  if (c.Count >= kFetchAhead) FetchForWrite(c.Blocks[c.Count - kFetchAhead]);
  return b;
}

void tController::operator delete(void* p, std::size_t Size) noexcept {
  if (Size != sizeof(tController)) {
    ::operator delete(p);
    return;
  }
  if (!p) return;
  tBlockCache& c = BlockCache;
  if (c.Gone) {
    ControllerPool().Free(p);
    return;
  }
  if (c.Count == 0) HoldBlocks();
  if (c.Count == kCachedBlocks) {
    // The older half goes back; the newest stay to be handed out next.
    ControllerPool().FreeMany(c.Blocks, kBatch);
    std::copy(c.Blocks + kBatch, c.Blocks + kCachedBlocks, c.Blocks);
    c.Count = kBatch;
  }
  c.Blocks[c.Count++] = p;
}

uint8_t MeterLegOf(int StereoMode, int Column) {
  if (StereoMode < smMono || StereoMode > kMaxMultiStereoMode || Column < 0 || Column >= kMaxMultiStereoMode) return 0;
  return kMeterLegs[StereoMode - 1][Column];
}

tController::tController(tModule* aParent, tControllerLibrary* aLib)
    : tRTControl(PrepareLibrary(aParent, aLib)), Parent(aParent) {
  if (Parent) ID = Parent->ID;
  if (Lib) {
    ID.Parameter = Lib->ControllerID;
    if (Lib->BandID != 0 || ID.Module == mtDynamics) ID.Band = Lib->BandID;
  }
  const uint8_t p = ID.Parameter;
  if ((p == ci::Name || p == ci::LabelColour || p == ci::Status || p == ci::ChannelUndo) && Channel())
    Channel()->RegisterChannelControl(this);
  RestoreValue = Value;
  if (Lib && Lib->DataType == dtMeter && ID.ChannelType < cgInternalSources) {
    SetMeterID();
    if (!AudioID.IsZero() && Lib->GangFlag == 0) DMAList.AddMeter(this);
  }
}

tController::~tController() {
  // Whoever listed it, a going controller must not stay in the meter list.
  if (MeterListed) DMAList.DeleteMeter(this);
}

tConsoleList* tController::Channel() const { return Parent ? Parent->Parent : nullptr; }

bool tController::FreeUnlisted() {
  if (MeterListed || InputQueued || Listed()) return false;
  FreeingUnlisted = true;
  delete this;
  FreeingUnlisted = false;
  return true;
}

void tController::SetMeterID() {
  if (!Parent || Parent->ID.Module == mtInsert || !Lib) return;
  tEngineHeader h;
  Parent->ResultSignalID(h);
  AudioID = tEngineHeader();
  if (h.IsZero()) return;
  const uint8_t id = Lib->ControllerID;
  const uint8_t type = Parent->ID.Module;
  // The metering modules number their meter controllers alike; each kind
  // of meter has its engine meter message.
  int message = engineid::ResultSignal;
  int band = -1;     // -1: the section bits alone
  int column = -1;   // -1: leg offset 0
  bool never = false;
  bool conditional = false;
  if (id == 12) {
    message = 208;
    band = ID.Band;
    conditional = true;
  } else if (id == 13) {
    message = 209;
    if (type == mtDynamics) band = 3;
    conditional = true;
  } else if (id >= 32 && id <= 39) {
    message = (type == mtInput || type == mtBussTrim) ? 201 : engineid::ResultSignal;
    column = id - 32;
  } else if (id >= 40 && id <= 47) {
    never = true;
  } else if (id >= 48 && id <= 55) {
    message = type == mtInput ? 202 : type == mtFennikRack ? 203 : 200;
    if (type == mtFennikRack) band = ID.Band;
    column = id - 48;
  } else if (id >= 64 && id <= 71) {
    message = type == mtOutputSocket ? 200 : engineid::ResultSignal;
    column = id - 64;
  } else if (id == 80) {
    message = 211;
  } else if (id == 84) {
    message = 212;
  } else if (id >= 88 && id <= 95) {
    message = 213;
    column = id - 88;
    never = ID.ChannelType == cgMatrixInputs;
  } else if (id >= 112 && id <= 119) {
    column = id - 112;
  }
  if (id == 12 && Lib->DefaultValue == 4) SetOutputValueBase(false, true, 255);
  if (never || (conditional && !Parent->MeterWanted(this))) return;
  int offset = 0;
  if (column >= 0) {
    const uint8_t mode = Channel() ? Channel()->ChannelStereoMode() : uint8_t(smMono);
    offset = int(MeterLegOf(mode, column)) - 1;
    if (offset < 0) return;
  }
  h.Parameter = uint8_t(message);
  h.Module = 0;
  if (band >= 0) h.Band = uint16_t((h.Band & 0xF000) | (band & 0x0FFF));
  h.Channel = uint16_t(h.Channel + offset);
  AudioID = h;
}

void tController::SnapshotBookkeeping() {
  // What a recall sets, and what the modules change in answer to it while
  // it runs, leaves the console as the cue has it.
  if ((Changes & chRecall) || (ModelSnapshotHooks.Recalling && ModelSnapshotHooks.Recalling())) return;
  const uint8_t st = Lib ? Lib->SnapshotType : 0;
  const uint8_t g = ID.ChannelType;
  if (st == 1 && g != cgTalkbackOutputs && g != cgTalkbackInput && !BulkRouteAssignment() &&
      ModelSnapshotHooks.SnapshotControllerChange)
    ModelSnapshotHooks.SnapshotControllerChange(this);
  if (st != 0) SetSessionChanged(true);
}

void tController::StoreInput() {
  // Processing the control reads its latest input whichever queue entry it
  // starts from, and then marks it changed for the displays: a second entry
  // in the same tick would send the same value again. So a control waits on
  // the queue once; later inputs only note their value and time. An entry
  // that vanished with a cleared queue is put back.
  if (InputQueued && (InputPending || InputQueue().Count() > 0)) {
    InputTime = CurrentAutomationTime();
    return;
  }
  InputQueued = true;
  tRTControl::StoreInput();
}

void tController::SurfaceInput(int32_t Time, float aValue) {
  const float before = NextValue;
  tRTControl::SurfaceInput(Time, aValue);
  if (DiffersOrNaN(before, NextValue)) SnapshotBookkeeping();
}

void tController::SetOutputValue(bool UpdateInput, bool LocalOnly, float aValue) {
  const float before = OutputValue;
  tRTControl::SetOutputValue(UpdateInput, LocalOnly, aValue);
  if (DiffersOrNaN(before, aValue)) SnapshotBookkeeping();
}

void tController::ProcessInput() {
  InputQueued = false;
  tRTControl::ProcessInput();
  const uint8_t g = ID.ChannelType;
  const uint8_t t = ID.Module;
  if (!(IsBussOutputGroup(g) || g == cgMatrixOutputs)) return;
  if (!(t == mtEQ || t == mtDynamics || t == mtInputFilters || t == mtDelay || t == mtBussTrim || IsVorneModule(t))) return;
  // The OmniSolo buss follows the processing of the buss it solos.
  for (int solo = 0; solo < 2; ++solo)
    if (tController* c = OmniSoloControl(solo, this)) c->SurfaceInput(CurrentAutomationTime(), OutputValue);
}

void tController::ProcessOutput() {
  if (Parent) Parent->ProcessOutput(this);
}

void tController::SetFromSurface(bool OptionActive, float aValue) {
  Changes &= uint16_t(~chLocalOnly);
  const bool differs = DiffersOrNaN(aValue, NextValue);
  if (differs && OptionActive)
    Changes |= (ModelConsoleHooks.OptionAllAutoUpdate && ModelConsoleHooks.OptionAllAutoUpdate()) ? chUpdateCues : chNotGanged;
  if (differs && Parent && !(Changes & chPeer))
    Parent->GangedInput(this, aValue);
  else
    SurfaceInput(CurrentAutomationTime(), aValue);
  if (tController* rta = ArmedReturnToAudio(); rta && rta->OutputValue == 0) rta->SetOutputValue(true, true, 1);
}

void tController::SetFromSurfaceNow(bool UpdateOptionActive, float aValue) {
  const bool differs = DiffersOrNaN(aValue, OutputValue);
  if (differs && UpdateOptionActive) Changes |= chUpdateCues;
  DirectInput(CurrentAutomationTime(), aValue);
  const uint8_t g = ID.ChannelType;
  if (differs && Lib && Lib->SnapshotType == 1 && g != cgMonitoring && g != cgTalkbackOutputs && g != cgSolo &&
      g != cgTalkbackInput && !(Changes & chRecall) && !BulkRouteAssignment()) {
    if (ModelSnapshotHooks.SnapshotControllerChange) ModelSnapshotHooks.SnapshotControllerChange(this);
    SetSessionChanged(true);
  }
}

void tController::SetFromSnapshot(bool Immediately, float aValue) {
  const uint8_t g = ID.ChannelType;
  bool copy = false;
  if (ID.Module == mtFader && ID.Parameter == ci::fader::Gang) {
    if (g == cgBussLegs || (Channel() && Channel()->InMulti())) return;
    Immediately = true;
    const uint8_t mode = Channel() ? Channel()->ChannelStereoMode() : uint8_t(smMono);
    copy = g == cgMultis || (IsBussOutputGroup(g) && mode >= smStereo);
  }
  if (BulkRouteAssignment()) {
    Changes &= uint16_t(~chNotGanged);
    Changes |= chRecall;
  }
  // The modules tell a recalled value by this mark: a recall sets groups,
  // routes and mutes as stored, and its changes are not sent to peers,
  // which recall the same cue themselves.
  if (ModelSnapshotHooks.Recalling && ModelSnapshotHooks.Recalling()) Changes |= chRecall;
  if (Immediately)
    DirectInput(CurrentAutomationTime(), aValue);
  else
    NonSurfaceInput(CurrentAutomationTime(), aValue);
  if (copy && Channel()) Channel()->CopyControllerUpdate(this, aValue);
  if ((ID.Parameter == ci::delay::DelayOn && (ID.Module == mtMatrixSend || ID.Module == mtDelay)) ||
      (ID.Parameter == ci::vorne::DelayScreen && IsVorneModule(ID.Module)))
    CurrentDelayScreen = 0;
}

void tController::NonSurfaceInputToAll(int32_t Time, float aValue) {
  const uint8_t g = ID.ChannelType;
  tConsoleList* ch = Channel();
  if (!IsBussGroup(g) || !ch) {
    NonSurfaceInput(Time, aValue);
    return;
  }
  tConsoleList* main = g == cgBussLegs ? ch->ChannelOfID(ch->BussID()) : ch;
  if (!main) {
    NonSurfaceInput(Time, aValue);
    return;
  }
  const int legs = StereoModeSignals(main->ChannelStereoMode());
  const uint16_t buss = main->BussID();
  for (int leg = 0; leg < legs || leg == 0; ++leg) {
    tConsoleList* lc = leg == 0 ? main : main->ChannelOfID(uint16_t(buss + leg - 1));
    tController* c = (lc == ch) ? this : FindChannelControl(lc, ID);
    if (!c || !DiffersOrNaN(c->NextValue, aValue)) continue;
    if (leg >= 1 && ID.Module == mtFader && (ID.Parameter == ci::fader::Solo || ID.Parameter == ci::fader::AlternateSolo) &&
        aValue != 0)
      c->Changes |= chMultiCopy;
    c->NonSurfaceInput(Time, aValue);
  }
}

bool tController::TouchRecordPermitted() const { return AutomationSwitches.TouchRecord && !AutoSafe(); }

void tController::TouchModeChange() {
  if (AutoMode == amTrim || (AutoMode == amPlay && TouchRecordPermitted())) {
    Changes |= chValue;
    if (Parent) Parent->GangedTouch(this, true);
  }
}

void tController::RestoreDefault(bool NoToggling, bool NoGanging) {
  TouchModeChange();
  const float def = Lib ? Lib->DefaultValue : 0;
  const float target = (NoToggling || OutputValue != def) ? def : RestoreValue;
  RestoreValue = OutputValue;
  if (OutputValue != target) {
    if (NoGanging) Changes |= chNotGanged;
    SetFromSurface(false, target);
  }
}

void tController::NVRstore() {
  if (!ModelConsoleHooks.NVRUpdateController || !ModelConsoleHooks.NVRReady || !ModelConsoleHooks.NVRReady()) return;
  if (!TheConsole) return;
  const uint8_t st = Lib ? Lib->SnapshotType : 0;
  if (st == 1 || st == 2 || (ID.Parameter == ci::IOBridgeSlot && (ID.Module == mtInputSocket || ID.Module == mtOutputSocket)))
    ModelConsoleHooks.NVRUpdateController(this);
}

bool tController::SecurityCheck(int nWS) const {
  if (Parent && !Parent->SecurityCheck(ID, nWS)) return false;
  const uint8_t p = ID.Parameter;
  const bool ioSetting = (p >= 128 && p <= 138) || (p >= 144 && p <= 151) || p == 156;
  const uint8_t t = ID.Module;
  if (!ioSetting || !(t == mtInput || t == mtInsert || t == mtOutputRouting)) return true;
  for (const tConsoleList* ch : IOSocketChannels(*this))
    if (!ChannelSecurityCheck(ch, ID, nWS)) return false;
  return true;
}

void tController::RangeCheck(float aMin, float aMax) {
  if (OutputValue > aMax)
    SetOutputValue(true, false, aMax);
  else if (OutputValue < aMin)
    SetOutputValue(true, false, aMin);
}

bool tController::RelativeOffsetValid() const {
  return Lib && Lib->ResponseSeed && Lib->ResponseSeed->UnitDesc && std::strcmp(Lib->ResponseSeed->UnitDesc, "dB") == 0 &&
         ModelSnapshotHooks.RelativeChangesEnabled && ModelSnapshotHooks.RelativeChangesEnabled();
}

bool tController::MaintainsRelativeOffset(int SnapshotGroup) const {
  return RelativeOffsetValid() && ModelSnapshotHooks.KeepsRelativeChanges && ModelSnapshotHooks.KeepsRelativeChanges(this, SnapshotGroup);
}

float tController::GetRelativeOffset() const {
  if (!ModelSnapshotHooks.RelativeChangesEnabled || !ModelSnapshotHooks.RelativeChangesEnabled() || !ModelSnapshotHooks.RelativeOffset) return 0;
  return ModelSnapshotHooks.RelativeOffset(this);
}

void tController::StoreRelativeOffset(float aValue) {
  if (ModelSnapshotHooks.StoreRelativeOffset) ModelSnapshotHooks.StoreRelativeOffset(this, aValue);
}

bool tController::ControlIDInRange(const tControlID& Control, const tControlID& Lo, const tControlID& Hi) {
  auto chan = [](const tControlID& c) { return int(c.ChannelType) * 256 + c.Channel; };
  auto par = [](const tControlID& c) { return int(c.Module) * 256 + c.Parameter; };
  return chan(Control) >= chan(Lo) && chan(Control) <= chan(Hi) && par(Control) >= par(Lo) && par(Control) <= par(Hi);
}

uint8_t tController::EventChannelLeftRight(const tController* Control) {
  if (Control->EventIndex == 0) return 255;
  tConsoleList* ch = Control->Channel();
  return ch ? ch->ChannelLeftRight() : 0;
}

void tController::ChangeMode(uint8_t NewMode) {
  const uint8_t old = AutoMode;
  tRTControl::ChangeMode(NewMode);
  // The module's, channel's and console's nominal modes summarise their
  // controllers; without this the automation keys would never follow a
  // controller's own mode change.
  if (AutoMode != old && Parent) Parent->ChildModeChanged(old, AutoMode);
}
