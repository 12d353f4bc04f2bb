#include "core/model/Module.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/lib/KXStream.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/InsertModule.h"
#include "core/modules/ControlRoomModule.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHeader.h"
#include "core/engine/EngineIDs.h"
#include "core/model/RackTable.h"


namespace {

bool IsModeWithButtons(int m) { return m >= amPlay && m <= amNulling; }

// Mode 1 to 6 whose record and play key states are exactly this pair; 1
// when none is.
uint8_t ModeOfKeys(uint8_t Rec, uint8_t Play) {
  for (uint8_t m = amOff; m <= amNulling; ++m)
    if (AutoModeTables.RecDisplay[m] == Rec && AutoModeTables.PlayDisplay[m] == Play) return m;
  return amOff;
}

uint8_t BussGroupOf(const tConsoleList* Channel, uint8_t Group) {
  if (Group != cgBussLegs) return Group;
  if (Channel) return uint8_t(Channel->BussID() >> 8);
  return Group;
}

}  // namespace

// ---------------------------------------------------------------------------
// tConsoleList

tConsoleList::tConsoleList(tConsoleList* aParent, const std::string& aDescription, int32_t aCapacity)
    : tKXList(aCapacity, aDescription), Parent(aParent) {}

tConsoleList::~tConsoleList() {
  // Children report their modes to this node while they go, so they must
  // go while the node is still whole.
  Clear();
  if (NominalAutoMode > amOff && Parent) Parent->ChildModeChanged(NominalAutoMode, amOff);
}

void tConsoleList::Load(tKXStream& stream) {
  NominalAutoMode = amOff;
  ChildModes = {};
  Parent = nullptr;
  tKXList::Load(stream);
  SetDescription("ConsoleList");
}

void tConsoleList::ChildModeChanged(uint8_t OldMode, uint8_t NewMode) {
  if (IsModeWithButtons(OldMode) && ChildModes[size_t(OldMode - 2)] > 0) --ChildModes[size_t(OldMode - 2)];
  if (IsModeWithButtons(NewMode)) ++ChildModes[size_t(NewMode - 2)];
  uint8_t mode;
  if (ChildModes[amNulling - 2] > 0) {
    mode = amNulling;
  } else {
    uint8_t rec = 0, play = 0;
    for (uint8_t m = amPlay; m <= amUpdate; ++m)
      if (ChildModes[size_t(m - 2)] > 0) {
        rec |= AutoModeTables.RecDisplay[m];
        play |= AutoModeTables.PlayDisplay[m];
      }
    mode = ModeOfKeys(rec, play);
  }
  if (mode != NominalAutoMode) {
    if (Parent) Parent->ChildModeChanged(NominalAutoMode, mode);
    NominalAutoMode = mode;
  }
}

// ---------------------------------------------------------------------------
// tModule

int ModuleLibraryKind(const tConsoleList* Channel, const tControlID& ID) {
  const int g = ID.ChannelType;
  switch (ID.Module) {
    case mtInput: case mtGroupSend: case mtPanner: case mtOutputRouting: case mtControlGroup:
      return ControllerLibraryKind(ID);
    case mtEQ:
      return (IsBussGroup(g) || g == cgSolo || g == cgMatrixOutputs) ? 1 : ID.Band;
    case mtInputSocket: case mtOutputSocket: case mtFennikRack:
      if (Channel) {
        const int k = Channel->ChannelModuleKind(ID);
        if (k >= 0) return k;
      }
      return ID.Band;
    default:
      return ID.Band;
  }
}

tController* FindChannelControl(const tConsoleList* Channel, const tControlID& ID) {
  if (!Channel) return nullptr;
  for (int32_t i = 0; i < Channel->Count(); ++i) {
    auto* m = static_cast<tModule*>(Channel->Items(i));
    if (!m || m->ID.Module != ID.Module) continue;
    if (tController* c = m->FindController(ID.Band, ID.Parameter)) return c;
  }
  return nullptr;
}

// ---- Modules made apart ----

namespace {

// Whether making the library's controllers touches their module's list
// alone: a meter joins the meter list, a channel control registers with its
// channel, a delay time prepares its library entry, and the special
// defaults of group sends, input sockets and the control room are set in
// the shared library for the moment of making.
bool MadeApart(const tModuleLibrary& Lib, uint8_t ModuleType) {
  if (ModuleType == mtGroupSend || ModuleType == mtInputSocket || ModuleType == mtControlRoom) return false;
  for (int i = 0; i < Lib.nControllers && i < int(Lib.Controllers.size()); ++i) {
    const tControllerLibrary* e = Lib.Controllers[size_t(i)];
    if (!e || e->DataType == dtMeter) return false;
    const uint8_t p = e->ControllerID;
    if (p == ci::Name || p == ci::LabelColour || p == ci::Status || p == ci::ChannelUndo) return false;
    if (p == ci::delay::Delay && (ModuleType == mtMatrixSend || ModuleType == mtDelay || ModuleType == mtSolo))
      return false;
  }
  return true;
}

}  // namespace

bool ReadyToMakeApart(tModuleLibrary* Lib, uint8_t ModuleType) {
  if (!Lib || !MadeApart(*Lib, ModuleType)) return false;
  for (tControllerLibrary* e : Lib->Controllers)
    if (e && e->ResponseSeed && !e->ResponseLUT) e->ResponseLUT = ResponseLUTManager.GetResponseLUT(*e->ResponseSeed);
  return true;
}

// The list takes its room once the library tells how many controllers
// there will be: a console build makes tens of thousands of modules.
tModule::tModule(tConsoleList* aParent, const tControlID& anID) : tConsoleList(aParent, "Module", 0) {
  Deleter = [](void* p) { delete static_cast<tController*>(p); };
  ID = anID;
  ComputeSignals();
  Lib = ModuleControllerLibrary(anID.Module, ModuleLibraryKind(aParent, anID));
  SetCapacity(Lib ? Lib->nControllers : 8);
  if (ID.ChannelType == cgFX || ID.ChannelType == cgFennikRack) ID.Band = 0;
}

tModule::~tModule() {
  // The console's record, play and track-arm keys are the control room's.
  if (Lib && Lib->TypeID == mtControlRoom && TheConsole) {
    TheConsole->GlobalRPControls.fill(nullptr);
    TheConsole->GlobalTrackArm = nullptr;
  }
  // The controllers go first to last while their module is whole: they
  // reach it on the way. Each one's place is emptied before it goes instead
  // of the list being closed up after each, which on a large console cost
  // more than freeing the controllers.
  // The next few controllers are fetched while one goes: a console's
  // controllers lie far beyond the cache.
  constexpr size_t kAhead = 4;
  if (AutoFree && Deleter)
    for (size_t k = 0; k < FList.size(); ++k) {
      if (k + kAhead < FList.size() && FList[k + kAhead]) {
        __builtin_prefetch(FList[k + kAhead]);
        __builtin_prefetch(static_cast<char*>(FList[k + kAhead]) + 64);
      }
      if (void* controller = std::exchange(FList[k], nullptr)) Deleter(controller);
    }
  FList.clear();
}

void* tModule::LoadItem(tKXStream&) {
  Error("Module controllers are stored by their channel", 0);
  return nullptr;
}

void tModule::StoreItem(tKXStream&, void*) {
  Error("Module controllers are stored by their channel", 0);
}

void tModule::ComputeSignals() {
  const uint8_t g = ID.ChannelType;
  if (!Parent || IsBussOutputGroup(g)) {
    nSignals = 1;
    return;
  }
  nSignals = StereoModeSignals(Parent->ChannelStereoMode());
  if (nSignals < 1) nSignals = 1;
}

void tModule::CreateControllers() {
  if (!Lib) return;
  const uint8_t g = ID.ChannelType;
  for (int i = 0; i < Lib->nControllers && i < int(Lib->Controllers.size()); ++i) {
    tControllerLibrary* e = Lib->Controllers[size_t(i)];
    bool backToZero = false;
    // The master group's band is its group output's channel number: input
    // channels join the master group when they are made.
    if (ID.Module == mtGroupSend && e->ControllerID == ci::groupsend::Group &&
        ConsoleRec.MasterGroupID != kNoMasterGroup && e->BandID == ConsoleRec.MasterGroupID) {
      const bool input = IsInputGroup(g);
      e->DefaultValue = input ? 1.0f : 0.0f;
      if (input && Parent) Parent->SetBussRoute(ConsoleRec.MasterGroupID, true);
      backToZero = true;
    } else if (ID.Module == mtInputSocket && e->ControllerID == ci::input::AnalogGain && Parent) {
      // A socket whose gain has a range of its own starts at its lowest gain.
      float gain = 0;
      if (SocketGainRange(Parent->ChannelID(), gain)) {
        e->DefaultValue = gain;
        backToZero = true;
      }
    } else if (ID.Module == mtControlRoom && e->ControllerID == ci::controlroom::HeadphonesSource) {
      e->DefaultValue = BitsFloat(int32_t(8u << 24));
    }
    Add(new tController(this, e));
    if (backToZero) e->DefaultValue = 0;
  }
}

void tModule::ResendControllers() { ComputeSignals(); }

tController* tModule::FindController(uint8_t aBand, uint8_t aControl) const {
  for (int32_t i = 0; i < Count(); ++i) {
    tController* c = Controller(i);
    if (c && c->ID.Band == aBand && c->ID.Parameter == aControl) return c;
  }
  return nullptr;
}

uint8_t tModule::GetGangFlag(const tController* Control) const {
  uint8_t flag = 1;
  if (GangedModules && Control->Lib && Control->Lib->GangFlag > 1 && !(Control->Changes & chNotGanged)) {
    flag = GangFlag;
    if (flag > 2) flag = Control->Lib->GangFlag;
  }
  if (flag <= 1) return flag;
  const uint8_t g = Control->ID.ChannelType;
  if (!IsStripGroup(g)) return flag;
  int type = Control->ID.Module;
  switch (type) {
    case mtVornePreAmp: type = IsInputGroup(g) ? mtInput : mtBussTrim; break;
    case mtVorneFilters: type = mtInputFilters; break;
    case mtVorneEQ: type = mtEQ; break;
    case mtVorneCompressor: case mtVorneGate: type = mtDynamics; break;
    case mtFader: if (Control->ID.Parameter == ci::fader::Mute) type = mtNone; break;
    default: break;
  }
  if (type > mtGraphicEQ) return 1;
  const uint16_t scope = ModuleGangScope(BussGroupOf(Parent, g));
  return (scope >> type & 1) ? flag : 1;
}

void tModule::GangedInput(tController* Control, float aValue) {
  const uint8_t flag = GetGangFlag(Control);
  const int32_t now = CurrentAutomationTime();
  if (flag <= 1) {
    Control->SurfaceInput(now, aValue);
    return;
  }
  if (GangController && GangController != Control && GangController->ID.Parameter == Control->ID.Parameter) {
    // An aux send of the channel whose sends are on the master faders is
    // moved from those faders while its gang is held.
    const bool onMasterFaders = ID.Module == mtAuxSend && IsInputGroup(ID.ChannelType) &&
                                ModelSurfaceHooks.SendsToFadersChannel && Parent &&
                                ModelSurfaceHooks.SendsToFadersChannel() == Parent;
    if (!onMasterFaders) return;
  }
  const float delta = aValue - Control->NextValue;
  bool reached = false;
  for (tModule* m : GangedModules->Modules) {
    tController* c = m ? m->FindController(Control->ID.Band, Control->ID.Parameter) : nullptr;
    if (!c || c->ID.Module != Control->ID.Module) continue;
    c->Changes = uint16_t((c->Changes & ~chUpdateCues) | (Control->Changes & chUpdateCues));
    float v;
    if (c == Control) {
      reached = true;
      v = aValue;
    } else {
      c->Changes |= chGangCopy;
      if (Control->Changes & chExternal) c->Changes |= chExternal;
      v = flag == 3 ? c->NextValue + delta : aValue;
    }
    c->SurfaceInput(now, v);
  }
  // A gang list that has lost its originator must not swallow the change.
  if (!reached) Control->SurfaceInput(now, aValue);
}

void tModule::GangedTouch(tController* Control, bool IsTouched) {
  const uint8_t flag = GetGangFlag(Control);
  if (flag <= 1) {
    ControllerTouch(Control, IsTouched);
    return;
  }
  tModule* hard = nullptr;
  for (tModule* m : GangedModules->Modules) {
    if (!m) continue;
    if (tController* c = m->FindController(Control->ID.Band, Control->ID.Parameter)) m->ControllerTouch(c, IsTouched);
    if (m->HardTouch && m != this) hard = m;
  }
  if (IsTouched) {
    if (!hard)
      for (tModule* m : GangedModules->Modules)
        if (m) m->GangController = Control;
    return;
  }
  if (GangController == Control) {
    tController* holder = hard ? hard->FindController(Control->ID.Band, Control->ID.Parameter) : nullptr;
    for (tModule* m : GangedModules->Modules)
      if (m) m->GangController = holder;
  }
  Control->StoreTallyOutput(true);
  if (hard)
    for (tModule* m : GangedModules->Modules)
      if (m)
        if (tController* c = m->FindController(Control->ID.Band, Control->ID.Parameter)) m->ControllerTouch(c, true);
}

void tModule::ControllerTouch(tController* Control, bool IsTouched) {
  tController* c = Control;
  const uint8_t mode = c->AutoMode;
  if (mode == amNotAutomated) return;
  if (IsTouched) {
    c->States |= stTouched;
    if (mode != amOff) c->TouchedAutoMode = mode;
    bool asTrim = mode == amTrim;
    if (mode == amPlay && c->TouchRecordPermitted()) {
      if (AutomationSwitches.RelativeTrim && c->RelTrim()) {
        c->NullPoint = c->Value;
        if (ModelNetworkHooks.MirrorNullPoint) ModelNetworkHooks.MirrorNullPoint(c);
      }
      asTrim = true;
    }
    if (asTrim) {
      c->TouchedAutoMode =
          (AutomationSwitches.AutoNullOnRelease && (c->States & stNullLeavingUpdate)) ? amNulling : amUpdate;
      c->ModeInput(amUpdate);
      if (ModelNetworkHooks.MirrorModeInput) ModelNetworkHooks.MirrorModeInput(c, amUpdate);
    } else if (mode == amOff || mode == amNulling) {
      if (c->AutoNullRec) AutoNulls.FreeItem(c->AutoNullRec);
    } else if (mode == amPlay) {
      c->ModeInput(amOff);
    }
    return;
  }
  c->States &= uint8_t(~stTouched);
  if (mode == c->TouchedAutoMode) return;
  c->OutputValue = c->NextValue;
  if (c->TouchedAutoMode == amNulling) {
    // Back to nulling after a trim touch: the trim returns to its null point.
    c->NextValue = c->NullPoint;
    c->Changes |= chAutoValue;
  }
  c->ModeInput(c->TouchedAutoMode);
  if (ModelNetworkHooks.MirrorModeInput) ModelNetworkHooks.MirrorModeInput(c, c->TouchedAutoMode);
}

void tModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  Header = tEngineHeader();
  const int first = Parent ? Parent->FirstEngineChannel() : -1;
  if (first < 0) return;
  Header.Parameter = anID.Parameter;
  Header.Module = EngineModuleOfType(anID.Module);
  Header.Band = uint16_t(anID.Band + EngineSectionOfGroup(anID.ChannelType) * 4096);
  Header.Channel = uint16_t(first + nSignal);
}

void tModule::ResultSignalID(tEngineHeader& Header) const {
  GetEngineHeader(ID, 0, Header);
  Header.Band &= 0xF000;
  if (!Header.IsZero()) {
    Header.Parameter = engineid::ResultSignal;
    Header.Module = 0;
  }
}

namespace {
bool IsDB(const char* s) { return s && std::strcmp(s, "dB") == 0; }
}  // namespace

void tModule::ProcessOutput(tController* Control) {
  const tControllerLibrary* lib = Control->Lib;
  const float out = Control->OutputValue;
  bool isFloat = false;
  uint32_t word;
  if (lib && lib->DataType == dtContinuous) {
    isFloat = true;
    const float v = (lib->ResponseSeed && IsDB(lib->ResponseSeed->UnitDesc) && lib->Units == "dB") ? DBToGain(out) : out;
    std::memcpy(&word, &v, 4);
  } else if (lib && lib->Units == "-") {
    // A "-" switch is inverted on its way to the engine (a send "on" is a
    // "no feed" of 0).
    word = out == 0 ? 1u : 0u;
  } else {
    // Halves to even. A value beyond the integer range is held at its end
    // and "not a number" sends 0: the plain conversion of either would be
    // undefined.
    double r = std::nearbyint(double(out));
    if (std::isnan(r)) r = 0;
    r = std::clamp(r, -2147483648.0, 2147483647.0);
    word = uint32_t(int32_t(r));
  }
  tEngineHeader h;
  for (int s = 0; s < nSignals; ++s) {
    GetEngineHeader(Control->ID, s, h);
    if (h.IsZero()) break;
    if (isFloat)
      Engine_SendIDValueIfSet(h, word);
    else
      Engine_SendIDValue(h, word);
  }
}

void tModule::ChangeMode(uint8_t NewMode) {
  const auto* scope = ModelAutomationHooks.AutomationScope ? ModelAutomationHooks.AutomationScope() : nullptr;
  if (!scope) return;
  const uint8_t g = BussGroupOf(Parent, ID.ChannelType);
  if (g < 1 || g > kChannelGroups || (*scope)[size_t(g - 1)] == 0) return;
  if (!ControlRoomAutomationOn()) return;
  for (int32_t i = 0; i < Count(); ++i) {
    tController* c = Controller(i);
    if (!c || c->AutoSafe() || c->AutoMode == amNotAutomated || !ControlIDInScope(c->ID, *scope)) continue;
    c->ModeInput(NewMode);
    c->TouchedAutoMode = NewMode;
  }
}

void tModule::FireDefaults(const std::bitset<256>& ParameterSet) {
  GangFlag = 1;
  const uint8_t type = ID.Module;
  for (int32_t i = 0; i < Count(); ++i) {
    tController* c = Controller(i);
    if (!c || !c->Lib) continue;
    const uint8_t p = c->ID.Parameter;
    if (!ParameterSet.test(p)) continue;
    if ((type == mtFader || type == mtGraphicEQ || type == mtFX) && (p == 0 || p == 5)) continue;
    if (type == mtInsert && p == ci::insert::MonoToStereo) continue;
    const uint8_t st = c->Lib->SnapshotType;
    if (!(st == 1 || st == 3 || (st == 2 && (type == mtEQ || type == mtDynamics)))) continue;
    c->TouchModeChange();
    if (p != ci::Route) {
      c->SetFromSurfaceNow(false, c->Lib->DefaultValue);
    } else if (type == mtOutputRouting) {
      if (Parent)
        for (int32_t r : Parent->OutputRoutes())
          if (r > 0) c->SetFromSurfaceNow(false, BitsFloat(-r));
    } else {
      // Only a connected route is taken away; negating "no route" would
      // connect something.
      const int32_t r = FloatBits(c->OutputValue);
      if (r > 0) c->SetFromSurfaceNow(false, BitsFloat(-r));
    }
  }
  GangFlag = 3;
}

namespace {
bool ChannelAllows(const tConsoleList* Channel, uint8_t Type) {
  return !(Channel && Channel->ModuleLocked(Type));
}
}  // namespace

bool ChannelSecurityCheck(const tConsoleList* Channel, const tControlID& Control, int nWS) {
  const int mode = ModelConsoleHooks.SecurityMode ? ModelConsoleHooks.SecurityMode() : 0;
  bool allowed;
  if (mode == 0) {
    allowed = true;
  } else if (mode == 1) {
    uint8_t type = Control.Module;
    bool lookUp = true;
    if (type == mtFader) {
      if (Control.Parameter == ci::fader::Fader)
        type = mtFader;
      else if (Control.Parameter == ci::fader::Mute)
        type = mtNone;
      else
        lookUp = false;
    }
    allowed = !lookUp || ChannelAllows(Channel, type);
    // An aux send's band is its aux output's channel number.
    if (allowed && lookUp && Control.Module == mtAuxSend && Channel)
      if (const tConsoleList* aux = Channel->ChannelOfID(ChannelIDOf(cgAuxOutputs, Control.Band)))
        allowed = ChannelAllows(aux, type);
  } else {
    // Unattended: the lock screen already tells the operator why.
    return false;
  }
  if (!allowed && ModelConsoleHooks.CheckLiveSecurity) ModelConsoleHooks.CheckLiveSecurity(0, nWS);
  return allowed;
}

bool tModule::SecurityCheck(const tControlID& Control, int nWS) const {
  return ChannelSecurityCheck(Parent, Control, nWS);
}
