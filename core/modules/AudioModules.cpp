/*
 * Turns a module type into its module object and supplies the services that a channel's modules
 * share. The factory also fills the console-wide solo and control room slots, which the solo
 * clearing, the omni solo lookup and the post-fade resend read later. Feed gains come from a table
 * built once, unless a screen hook answers first. The timed services work through lists of raw
 * pointers that live for the whole program. In the automation module, keys lead to ChangeMode,
 * which passes a mode on to the other modules, while UpdateMode stores the module's own mode and
 * redraws the keys.
 */
#include "core/modules/AudioModules.h"

#include <cmath>

#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ModuleTypes.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "core/model/RackTable.h"
#include "core/model/response/ResponseCurves.h"

// Indexed by the channel number of the solo module. A slot stays null until the factory makes that
// module, so readers test it first.
std::array<tSoloModule*, 2> SoloModules{};
// Holds zeros until UpdateResponseSeed has run.
std::array<float, 256> PanLawTable{};

// ---- The factory ----

namespace {

// The rack number is checked before it indexes RackTable; a group without a valid rack counts as
// no AMM rack.
bool AMMRack(uint8_t SocketGroup) {
  const int rack = SocketGroupRack(SocketGroup);
  return rack >= 0 && rack < kRackCount && RackTable[rack].RackType == kAMMDeviceType;
}

template <class T>
T* Make(tChannel* Channel, const tControlID& ID) {
  return NewModule<T>(Channel, ID);
}

// An unset hook, or one that returns null, still yields a plain tModule, so the channel gets a
// module for this ID either way.
tModule* Foreign(const std::function<tModule*(tChannel*, const tControlID&)>& hook, tChannel* Channel,
                 const tControlID& ID) {
  if (hook)
    if (tModule* m = hook(Channel, ID)) return m;
  return Make<tModule>(Channel, ID);
}

}  // namespace

#ifdef TARSINE_TEST_SEAMS
// Tests put module classes of their own into channels through this
// (tests/support/ModelTestSeams.h); the program never sets it, and builds
// without the tests have none.
extern std::function<tModule*(tChannel*, const tControlID&)> ModuleFactoryOverride;
std::function<tModule*(tChannel*, const tControlID&)> ModuleFactoryOverride;
#endif

tModule* CreateModuleOfType(tChannel* Channel, const tControlID& ID) {
#ifdef TARSINE_TEST_SEAMS
  // The override is asked first; when it returns null the normal choice below applies.
  if (ModuleFactoryOverride)
    if (tModule* m = ModuleFactoryOverride(Channel, ID)) return m;
#endif
  switch (ID.Module) {
    case mtInput:
    case mtBussTrim: return Make<tInputModule>(Channel, ID);
    case mtAuxSend: return Make<tAuxSendModule>(Channel, ID);
    case mtGroupSend: return Make<tGroupSendModule>(Channel, ID);
    case mtEQ: return Make<tEQModule>(Channel, ID);
    case mtDynamics:
      // Both dynamics classes share one module type: band 1 is the gate, and other bands give a
      // compressor.
      if (ID.Band == 1) return Make<tGateModule>(Channel, ID);
      return Make<tCompressorModule>(Channel, ID);
    case mtMatrixSend: return Make<tMatrixSendModule>(Channel, ID);
    case mtInputFilters: return Make<tFiltersModule>(Channel, ID);
    case mtInsert: return Make<tInsertModule>(Channel, ID);
    case mtDelay: return Make<tChannelDelayModule>(Channel, ID);
    case mtAutomation: return Make<tAutomationModule>(Channel, ID);
    case mtFader: return Make<tFaderModule>(Channel, ID);
    case mtPanner: return Make<tPannerModule>(Channel, ID);
    case mtOutputRouting: return Make<tOutputModule>(Channel, ID);
    case mtGraphicEQ: return Make<tGraphicEQModule>(Channel, ID);
    case mtControlGroup: return Make<tControlGroup>(Channel, ID);
    case mtInputSocket:
      // For socket modules the ChannelType field of the ID carries the socket group, from which
      // the rack is found.
      if (AMMRack(ID.ChannelType)) return Make<tAMMInputSocketModule>(Channel, ID);
      return Make<tInputSocketModule>(Channel, ID);
    case mtOutputSocket:
      if (AMMRack(ID.ChannelType)) {
        // On an AMM rack, output channels 0 and 1 are master sockets and those from 2 up are
        // ordinary AMM outputs.
        if (ID.Channel <= 1) return Make<tAMMMasterSocketModule>(Channel, ID);
        return Make<tAMMOutputSocketModule>(Channel, ID);
      }
      return Make<tOutputSocketModule>(Channel, ID);
    case mtExternal:
    case mtSoft: return Foreign(ModelExtControlHooks.CreateExternalModule, Channel, ID);
    case mtFX: return Foreign(ModelScreenHooks.CreateFXModule, Channel, ID);
    case mtSolo: {
      auto* m = Make<tSoloModule>(Channel, ID);
      // A channel number beyond the two slots still gets its module, but the module is not
      // registered. A second module with the same number replaces the pointer of the first.
      if (ID.Channel < SoloModules.size()) SoloModules[ID.Channel] = m;
      return m;
    }
    case mtControlRoom: {
      auto* m = Make<tCRModule>(Channel, ID);
      ControlRoomModule = m;
      return m;
    }
    case mtVideoLink: {
      return Make<tVideoLinkModule>(Channel, ID);
    }
    case mtVornePreAmp:
    case mtVorneFilters:
    case mtVorneEQ:
    case mtVorneCompressor:
    case mtVorneGate: return Foreign(ModelScreenHooks.CreateVorneModule, Channel, ID);
    case mtFennikRack: return Make<tFennikRackModule>(Channel, ID);
    case mtTalkbackTrim: return Make<tTalkbackTrimModule>(Channel, ID);
    default: return Make<tModule>(Channel, ID);
  }
}

// Channel must not be null. Solo coefficients go first, for each existing solo module whose AFL is
// on, then the sends in module order, and the direct outputs last. A missing fader or output
// module just skips its part.
void ResendPostFade(tChannel* Channel) {
  if (auto* fader = dynamic_cast<tFaderModule*>(Channel->FaderModule))
    for (int b = 0; b < 2; ++b)
      if (SoloModules[size_t(b)])
        if (tController* afl = SoloModules[size_t(b)]->FindController(0, ci::solo::AFL); afl && afl->OutputValue != 0)
          fader->SetSoloCoefficients(b, false);
  // Only the first group send module found resends its controllers; the flag keeps later ones from
  // doing it again.
  bool groupSent = false;
  for (int32_t i = 0; i < Channel->Count(); ++i) {
    tModule* m = Channel->Module(i);
    if (auto* send = dynamic_cast<tAuxSendModule*>(m)) {
      // Only a send whose PrePost output is 0 is processed again. The controller is looked up
      // under the send's own band, and a send without one is skipped.
      const tController* pp = send->FindController(send->ID.Band, ci::auxsend::PrePost);
      if (pp && pp->OutputValue == 0) send->ProcessPrePost();
    } else if (m->ID.Module == mtGroupSend && !groupSent) {
      m->ResendControllers();
      groupSent = true;
    }
  }
  if (auto* out = dynamic_cast<tOutputModule*>(Channel->OutputModule)) out->ResendPostFadeOutputs();
}

tController* OmniSoloControl(int SoloModule, const tController* Control) {
  return SoloModule >= 0 && SoloModule < 2 && SoloModules[size_t(SoloModule)]
             ? SoloModules[size_t(SoloModule)]->OmniSoloFollower(Control)
             : nullptr;
}

// ---- Feed gains ----

namespace {

// The legs of each block of the table, by position name.
enum tLeg { lM, lL, lC, lR, lS, lSl, lSr, lBl, lBr, lLFE };

// The order of the legs is the order of rows and columns inside a block of the gain table, so it
// must agree with the leg indexes that callers pass. 5.0 shares the list of 5.1, and modes not
// named here get the eight-leg list.
const std::vector<tLeg>& BlockLegs(int Mode) {
  static const std::vector<tLeg> mono{lM}, st{lL, lR}, lcr{lL, lC, lR}, lcrs{lL, lC, lR, lS},
      five{lL, lC, lR, lSl, lSr, lLFE}, seven{lL, lC, lR, lSl, lSr, lBl, lBr, lLFE};
  switch (Mode) {
    case smMono: return mono;
    case smStereo: return st;
    case smLCR: return lcr;
    case smLCRS: return lcrs;
    case sm50:
    case sm51: return five;
    default: return seven;
  }
}

bool Has(const std::vector<tLeg>& legs, tLeg l) {
  for (tLeg x : legs)
    if (x == l) return true;
  return false;
}

// Linear factors for about -3 dB and -6 dB: 20 * log10(0.708) is -3.0 and 20 * log10(0.501) is
// -6.0.
constexpr float k3dB = 0.708f;
constexpr float k6dB = 0.501f;

// Gain of one source leg into one destination leg: the same position at
// full level; otherwise the nearest positions the destination has.
float LegGain(tLeg s, const std::vector<tLeg>& dest, tLeg d) {
  // This test must come first: the zero returns further down rely on a matching position having
  // been answered already.
  if (s == d) return 1.0f;
  // The LFE leg feeds nothing but another LFE leg, and no other leg folds into it.
  if (s == lLFE || d == lLFE) return 0.0f;
  // In a mono destination each remaining leg folds in at -6 dB; a stereo source thus adds 0.501 of
  // left and 0.501 of right.
  if (Has(dest, lM)) return s == lM ? 1.0f : k6dB;
  switch (s) {
    case lM:
      // Mono goes to the centre alone when there is one, otherwise equally to left and right at
      // 0.708.
      if (Has(dest, lC)) return d == lC ? 1.0f : 0.0f;
      return (d == lL || d == lR) ? k3dB : 0.0f;
    case lC:
      if (Has(dest, lC)) return 0.0f;
      return (d == lL || d == lR) ? k3dB : 0.0f;
    case lS:
      // A single surround leg splits over both side legs at -3 dB, or over left and right at -6 dB
      // when the destination has no surround.
      if (Has(dest, lSl)) return (d == lSl || d == lSr) ? k3dB : 0.0f;
      return (d == lL || d == lR) ? k6dB : 0.0f;
    case lSl:
    case lSr: {
      // A side leg folds into the single surround if there is one, otherwise into the front leg of
      // its own side. Left side into stereo gives 0.708 on the left and 0 on the right.
      if (Has(dest, lS)) return d == lS ? k3dB : 0.0f;
      if (Has(dest, lSl)) return 0.0f;
      return d == (s == lSl ? lL : lR) ? k3dB : 0.0f;
    }
    case lBl:
    case lBr: {
      // Back legs look for the side legs first, then the single surround, and only then the front,
      // where they arrive at -6 dB instead of -3 dB.
      if (Has(dest, lSl)) return d == (s == lBl ? lSl : lSr) ? k3dB : 0.0f;
      if (Has(dest, lS)) return d == lS ? k3dB : 0.0f;
      return d == (s == lBl ? lL : lR) ? k6dB : 0.0f;
    }
    default: return 0.0f;
  }
}

// Rows are source legs and columns destination legs. The six blocks have 1, 2, 3, 4, 6 and 8 legs,
// which add up to 24; a new block needs a larger array and new limits in DefaultFeedGain.
struct tFeedGainTable {
  std::array<std::array<float, 24>, 24> Gain{};
  tFeedGainTable() {
    for (int sm : {smMono, smStereo, smLCR, smLCRS, sm51, sm71})
      for (int dm : {smMono, smStereo, smLCR, smLCRS, sm51, sm71}) {
        const auto& sl = BlockLegs(sm);
        const auto& dl = BlockLegs(dm);
        // Stereo into LCR, for example, fills rows 1 and 2 at columns 3 to 5. The right leg is row
        // 2, and its gain of 1.0 lands in column 5.
        for (size_t i = 0; i < sl.size(); ++i)
          for (size_t j = 0; j < dl.size(); ++j)
            Gain[size_t(FeedGainBlockStart(sm)) + i][size_t(FeedGainBlockStart(dm)) + j] = LegGain(sl[i], dl, dl[j]);
      }
  }
};

// Built on the first call and constant afterwards.
const tFeedGainTable& FeedGains() {
  static const tFeedGainTable table;
  return table;
}

}  // namespace

// Each start is the sum of the widths of the blocks before it, in the leg counts of BlockLegs:
// LCRS starts at 1 + 2 + 3 = 6. The result is -1 for an unlisted mode, so test it before using it
// as an index.
int FeedGainBlockStart(int Mode) {
  switch (Mode) {
    case smMono: return 0;
    case smStereo: return 1;
    case smLCR: return 3;
    case smLCRS: return 6;
    case sm50:
    case sm51: return 10;
    case sm61:
    case sm71: return 16;
    default: return -1;
  }
}

float DefaultFeedGain(int SourceMode, int SourceIndex, int DestMode, int DestLeg) {
  const int r = FeedGainBlockStart(SourceMode), c = FeedGainBlockStart(DestMode);
  if (r < 0 || c < 0 || SourceIndex < 0 || DestLeg < 0 || r + SourceIndex >= 24 || c + DestLeg >= 24) return 0.0f;
  return FeedGains().Gain[size_t(r + SourceIndex)][size_t(c + DestLeg)];
}

float FeedGain(int SourceMode, int SourceIndex, int DestMode, int DestLeg) {
  float gain = 0;
  // The hook's value counts only when it returns true; otherwise the default table decides.
  if (ModelScreenHooks.SoloMixNodeGain &&
      ModelScreenHooks.SoloMixNodeGain(SourceMode, SourceIndex, DestMode, DestLeg, gain))
    return gain;
  return DefaultFeedGain(SourceMode, SourceIndex, DestMode, DestLeg);
}

// ---- Pan law ----

void UpdateResponseSeed(int Mode) {
  tResponseLUT table{};
  if (Mode == 2) {
    static const tResponsePoint sine[] = {{0, 0.0f}, {255, 1.0f}};
    BuildResponseLUT(tResponseSeed{cv_Sine, "", 2, sine}, table);
    // Entries 127 and 128 would be about 0.705 and 0.709. Since one side reads p and the other 255
    // - p, giving both the mean of about 0.707 makes the two centre positions equally loud on both
    // sides.
    const float mean = (table[127] + table[128]) / 2;
    table[127] = table[128] = mean;
  } else {
    // Flat pairs hold the ends and the centre: 0 at 0 and 1, 0.7 at 127 and 128, 1.0 at 254 and
    // 255. Between them the gain climbs evenly, so position 64 gives 0.7 * 63 / 126 = 0.35. Each
    // segment rewrites the point it shares with the one before, which removes the rounding error
    // of the running sum there.
    static const tResponsePoint lin[] = {{0, 0.0f}, {1, 0.0f}, {127, 0.7f}, {128, 0.7f}, {254, 1.0f}, {255, 1.0f}};
    BuildResponseLUT(tResponseSeed{cv_Lin, "", 6, lin}, table);
  }
  std::copy(table.begin(), table.end(), PanLawTable.begin());
}

// ---- Solo, timers, deferred messages ----

void ClearSoloBusses() {
  for (tSoloModule* m : SoloModules) {
    if (!m) continue;
    tController* clear = m->FindController(0, ci::solo::Clear);
    if (clear && clear->OutputValue != 0) clear->DirectInput(CurrentAutomationTime(), 0);
  }
}

// The entries are not owned; a module has to leave the list before it is destroyed.
std::vector<tModule*>& TimedBackStopFaders() {
  static std::vector<tModule*> list;
  return list;
}

void ServiceBackstopFaderTimers() {
  auto& list = TimedBackStopFaders();
  // Walking down from the end means that an entry removing itself shifts only entries that were
  // already served.
  for (size_t i = list.size(); i-- > 0;) {
    if (i >= list.size()) continue;  // a timer may take itself off the list
    if (auto* f = dynamic_cast<tFaderModule*>(list[i]))
      f->BackstopFaderTimer();
    else if (auto* g = dynamic_cast<tControlGroup*>(list[i]))
      g->BackstopFaderTimer();
  }
}

std::vector<tGateModule*>& PendingGateModes() {
  static std::vector<tGateModule*> list;
  return list;
}

// Runs from the end for the same reason as the backstop service, and checks the index again
// because a timer call may shorten the list. Entries must not be null.
void ServiceGateModeTimers() {
  auto& list = PendingGateModes();
  for (size_t i = list.size(); i-- > 0;)
    if (i < list.size()) list[i]->ModeChangedTimer();
}

namespace {
int DeferredCalls = 0;
}

std::vector<tController*>& DeferredFaderMessages() {
  static std::vector<tController*> list;
  return list;
}

// With messages waiting, two unforced calls only count and the third sends. Force sends at once,
// whatever the count.
void SendDeferredEngineMessages(bool Force) {
  auto& list = DeferredFaderMessages();
  // The wait counts the ticks since the first message was held.
  if (list.empty()) {
    DeferredCalls = 0;
    return;
  }
  if (!Force && DeferredCalls < 2) {
    ++DeferredCalls;
    return;
  }
  if (Logging.Engine.load())
    LogLine("Sending " + std::to_string(list.size()) + " deferred messages");
  // Working on a copy with the list already emptied lets a send put a controller back on the list
  // for a later round without disturbing this loop.
  const std::vector<tController*> entries = list;
  list.clear();
  DeferredCalls = 0;
  for (tController* c : entries) {
    // Null entries, controllers outside a fader module and those without library data are dropped,
    // as are IDs other than fader and mute. The message is built by the fader module when it is
    // sent, not when it was held.
    auto* fader = c ? dynamic_cast<tFaderModule*>(c->Parent) : nullptr;
    if (!fader || !c->Lib) continue;
    if (c->Lib->ControllerID == ci::fader::Fader)
      fader->SendFaderEngineMessage();
    else if (c->Lib->ControllerID == ci::fader::Mute)
      fader->SendMuteEngineMessage();
  }
}

// Controllers already at or below amOff are left alone, so they get no mode input.
void ResetModuleAutoModes(tModule* Module) {
  if (!Module) return;
  for (int32_t i = 0; i < Module->Count(); ++i) {
    tController* c = Module->Controller(i);
    if (c->AutoMode > amOff) {
      c->ModeInput(amOff);
      c->TouchedAutoMode = amOff;
    }
  }
}

void NoOperation(bool) {}

// ---- The automation module ----

tAutomationModule::tAutomationModule(tConsoleList* aParent, const tControlID& anID) : tModule(aParent, anID) {}

// The base class has to create the controllers before they can be looked up. Each pointer stays
// null if the library lacks that controller, which is why the other methods test them.
void tAutomationModule::CreateControllers() {
  tModule::CreateControllers();
  RecController = FindController(0, ci::automation::Rec);
  PlayController = FindController(0, ci::automation::Play);
  ModeController = FindController(0, ci::automation::Mode);
  AutoMode = amOff;
}

void tAutomationModule::GangedTouch(tController* Control, bool IsTouched) { ControllerTouch(Control, IsTouched); }

void tAutomationModule::GangedInput(tController* Control, float aValue) {
  if (Control) Control->SurfaceInput(CurrentAutomationTime(), aValue);
}

// NewMode goes to the channel's other modules but is not stored here; the mode controller is set
// from AutoMode as it stands after that loop, and UpdateMode is what changes it.
void tAutomationModule::ChangeMode(uint8_t NewMode) {
  if (auto* channel = AsChannel(Parent)) {
    for (int32_t i = 0; i < channel->Count(); ++i)
      if (channel->Module(i) != this) channel->Module(i)->ChangeMode(NewMode);
  }
  if (ModeController) ModeController->SetOutputValue(true, true, float(AutoMode));
  const uint8_t group = ID.Group;
  auto* channel = AsChannel(Parent);
  // A buss output wider than mono also passes the mode to the automation modules of its further
  // leg channels, but only for modes above amOff. BussID 0 means there are none to reach.
  if (IsBussOutputGroup(group) && NewMode > amOff && channel && channel->StereoMode() > smMono &&
      channel->DataRec.BussID != 0) {
    const int W = channel->StereoMode();
    // With a StereoMode value of 4 and BussID 10 this visits channels 10, 11 and 12; a channel
    // that is not found is skipped.
    for (int k = 1; k <= W - 1; ++k)
      if (tChannel* leg = channel->FindChannel(uint16_t(channel->DataRec.BussID + k - 1)))
        if (tModule* m = leg->FindFirstModule(mtAutomation)) m->ChangeMode(NewMode);
  }
}

void tAutomationModule::ShowKeys() {
  // The display tables are read at 1 to 6 only; a mode outside that range shows the entry for 1. A
  // display value of 3 makes the key flash.
  const size_t m = AutoMode >= 1 && AutoMode <= 6 ? AutoMode : 1;
  if (RecController) {
    const uint8_t v = AutoModeTables.RecDisplay[m];
    RecController->SetOutputValue(true, true, float(v));
    RecController->SetFlashing(v == 3);
  }
  if (PlayController) {
    const uint8_t v = AutoModeTables.PlayDisplay[m];
    PlayController->SetOutputValue(true, true, float(v));
    PlayController->SetFlashing(v == 3);
  }
}

// A null Control asks for a refresh of the mode and key displays without changing any mode, which
// is how UpdateMode calls it.
void tAutomationModule::ProcessOutput(tController* Control) {
  const size_t m = AutoMode >= 1 && AutoMode <= 6 ? AutoMode : 1;
  if (!Control) {
    if (ModeController) ModeController->SetOutputValue(true, true, float(AutoMode));
    ShowKeys();
    return;
  }
  if (Control == RecController || Control == PlayController) {
    // The previous value is saved before ChangeMode runs, as that may set outputs. The next mode
    // is looked up from the mode held when the key was pressed.
    const float previous = Control->PrevOutputValue;
    ChangeMode(Control == RecController ? AutoModeTables.AfterRec[m] : AutoModeTables.AfterPlay[m]);
    // A momentary key: it goes back to what it showed.
    Control->SetOutputValue(true, true, previous);
    return;
  }
  if (Control == ModeController) {
    ChangeMode(uint8_t(std::lround(Control->OutputValue)));
    ShowKeys();
    return;
  }
  tModule::ProcessOutput(Control);
}

// An unchanged mode returns early and redraws nothing. The new mode must be stored before the
// refresh, because ShowKeys reads AutoMode.
void tAutomationModule::UpdateMode(uint8_t newmode) {
  if (newmode == AutoMode) return;
  AutoMode = newmode;
  ProcessOutput(nullptr);
}
