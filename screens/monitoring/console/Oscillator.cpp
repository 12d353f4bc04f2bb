/*
 * Carries out the oscillator's commands and steps the ident tone sequences. OscillatorCommand
 * limits a value, stores it in ConsoleRec, sends it to the engine, updates the open panels and
 * passes the resulting value to peers. The bits of ConsoleRec.OscStereoID say which ident kinds
 * run; ServiceIdentTones, hooked into the screen layer, counts two shared counters down and
 * applies the step due at each count. Code that changes those bits must do so before calling
 * KindsChanged, because the routing that follows reads them.
 */
#include "screens/monitoring/console/Oscillator.h"

#include <algorithm>
#include <array>
#include <span>

#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineIDs.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/InputModules.h"
#include "network/ConsoleNetwork.h"
#include "screens/monitoring/console/OscillatorForm.h"
#include "ui/kit/TouchForms.h"

// Shared by Stereo ID and GLITS, as the surround counter is by BLITS and EBU. That works because
// SetIdentKind lets only one kind of a pair run. Zero makes the next service start the sequence
// from its top.
uint8_t StereoIdentCount = 0;
uint8_t SurroundIdentCount = 0;

namespace {

// The engine's channels of the oscillator messages (band 9).
constexpr int kOscillatorChannel = 2;
constexpr int kIdentOscillatorChannel = 4;
// The internal source that carries the oscillator: socket 2 of group 27.
constexpr int32_t kOscillatorRoute = int32_t(ChannelIDOf(cgInternalSources, 2)) << 16;
constexpr int kIdentLegs = 6;
constexpr uint8_t kAllLegs = 0x3F;

// A kind's bit in ConsoleRec.OscStereoID. Running is true if at least one of the given bits is
// set.
uint8_t KindBit(int Kind) { return uint8_t(1u << Kind); }
bool Running(uint8_t Bits) { return (ConsoleRec.OscStereoID & Bits) != 0; }

// ---- The tone sequences ----

// One step of a sequence, at a count of its counter: the ident level (dB
// relative to OscSurroundIDLevel) and frequency of the ident oscillator
// where given, then the legs switched on and off. A stereo kind's legs are
// the left (bit 0) and right (bit 1) of the stereo ident, set together; a
// surround kind's are the six surround legs.
constexpr float kKeep = -1000;
struct tIdentStep {
  // Counters run downwards, so the step with the highest count comes first. One count is a tenth
  // of a second: Stereo ID's 31 make its 3.1 s.
  uint8_t Count;
  float Level = kKeep;
  float Frequency = kKeep;
  uint8_t LegsOn = 0;
  uint8_t LegsOff = 0;
  // Stereo ID leaves its left leg on away from 1000 Hz.
  bool At1kOnly = false;
};
constexpr uint8_t Leg(int n) { return uint8_t(1u << n); }
// The mask drops the bits above the six legs that the complement sets: all but leg 5 is 0x1F.
constexpr uint8_t AllLegsBut(uint8_t Legs) { return uint8_t(kAllLegs & ~Legs); }
constexpr uint8_t kLeft = Leg(0), kRight = Leg(1), kBoth = kLeft | kRight;

// Stereo ID: the left leg silent for 300 ms in every 3.1 s.
constexpr tIdentStep kStereoIDSteps[] = {
    {.Count = 31, .LegsOn = kBoth},
    {.Count = 3, .LegsOn = kRight, .At1kOnly = true},
};
// GLITS: a 4.1 s cycle, one 300 ms break on the left and two on the right.
constexpr tIdentStep kGLITSSteps[] = {
    {.Count = 41, .LegsOn = kBoth}, {.Count = 13, .LegsOn = kRight}, {.Count = 10, .LegsOn = kBoth},
    {.Count = 8, .LegsOn = kLeft},  {.Count = 5, .LegsOn = kBoth},   {.Count = 3, .LegsOn = kLeft},
};
// BLITS: each leg on its own tone in turn, the front pair in a pattern, then
// every leg together 6 dB down.
constexpr tIdentStep kBLITSSteps[] = {
    {.Count = 134, .Level = 0, .Frequency = 880, .LegsOn = Leg(0), .LegsOff = AllLegsBut(Leg(0))},
    {.Count = 128, .LegsOff = Leg(0)},
    {.Count = 126, .LegsOn = Leg(1)},
    {.Count = 120, .LegsOff = Leg(1)},
    {.Count = 118, .Frequency = 1320, .LegsOn = Leg(2)},
    {.Count = 112, .LegsOff = Leg(2)},
    {.Count = 110, .Frequency = 82.5f, .LegsOn = Leg(3)},
    {.Count = 104, .LegsOff = Leg(3)},
    {.Count = 102, .Frequency = 660, .LegsOn = Leg(4)},
    {.Count = 96, .LegsOff = Leg(4)},
    {.Count = 94, .LegsOn = Leg(5)},
    {.Count = 88, .LegsOff = Leg(5)},
    {.Count = 86, .Frequency = 1000, .LegsOn = Leg(0) | Leg(1)},
    {.Count = 76, .LegsOff = Leg(0)},
    {.Count = 73, .LegsOn = Leg(0)},
    {.Count = 70, .LegsOff = Leg(0)},
    {.Count = 67, .LegsOn = Leg(0)},
    {.Count = 64, .LegsOff = Leg(0)},
    {.Count = 61, .LegsOn = Leg(0)},
    {.Count = 58, .LegsOff = Leg(0)},
    {.Count = 55, .LegsOn = Leg(0)},
    {.Count = 35, .LegsOff = Leg(0) | Leg(1)},
    {.Count = 32, .Level = -6, .Frequency = 2000, .LegsOn = kAllLegs},
    {.Count = 2, .LegsOff = kAllLegs},
};
// EBU: every leg together, then the five full-range legs one by one.
constexpr tIdentStep kEBUSteps[] = {
    {.Count = 90, .Level = 0, .Frequency = 80, .LegsOn = kAllLegs},
    {.Count = 60, .LegsOff = AllLegsBut(Leg(5))},
    {.Count = 55, .LegsOn = Leg(0)},
    {.Count = 50, .LegsOff = Leg(0)},
    {.Count = 45, .LegsOn = Leg(1)},
    {.Count = 40, .LegsOff = Leg(1)},
    {.Count = 35, .LegsOn = Leg(2)},
    {.Count = 30, .LegsOff = Leg(2)},
    {.Count = 25, .LegsOn = Leg(3)},
    {.Count = 20, .LegsOff = Leg(3)},
    {.Count = 15, .LegsOn = Leg(4)},
    {.Count = 10, .LegsOff = Leg(4)},
};

// A kind's sequence: its counter starts again at Restart once it is down
// to RestartAt (the surround counters one tick early).
struct tIdentSequence {
  uint8_t Kind;
  // Points to the counter that the two kinds of a pair share, so the entry itself stays constant
  // while the count moves.
  uint8_t* Counter;
  uint8_t RestartAt;
  uint8_t Restart;
  bool Stereo;
  std::span<const tIdentStep> Steps;
};
// Stereo ID runs 31 down to 1 and goes from 0 back to 31, 31 ticks. BLITS runs 135 down to 2 and
// goes from 1 back to 135, 134 ticks. Its first step sits at 134, so it sounds one tick after the
// restart. Restart has to be at least the highest count of the steps, or the first ones would
// never be reached.
const std::array<tIdentSequence, 4> kSequences = {{
    {kIdentStereoID, &StereoIdentCount, 0, 31, true, kStereoIDSteps},
    {kIdentGLITS, &StereoIdentCount, 0, 41, true, kGLITSSteps},
    {kIdentBLITS, &SurroundIdentCount, 1, 135, false, kBLITSSteps},
    {kIdentEBU, &SurroundIdentCount, 1, 91, false, kEBUSteps},
}};

// Sends level and frequency ahead of the leg switches, so that a leg does not open on the previous
// step's tone. Fields left at kKeep send nothing.
void ApplyStep(const tIdentSequence& Sequence, const tIdentStep& Step) {
  // The step's level is an offset in dB: with the surround ident level at -18, a step of -6 sends
  // -24.
  if (Step.Level != kKeep) SetIdentLevel(ConsoleRec.OscSurroundIDLevel + Step.Level);
  if (Step.Frequency != kKeep) SetIdentFrequency(Step.Frequency);
  if (Sequence.Stereo) {
    if (Step.At1kOnly && ConsoleRec.OscFrequency != kIdentOnlyFrequency) return;
    // A stereo step states both legs outright: a leg missing from LegsOn goes off, and LegsOff is
    // not looked at.
    SetStereoIdent((Step.LegsOn & kLeft) != 0, (Step.LegsOn & kRight) != 0);
    return;
  }
  // Surround steps work by difference: legs in neither mask stay as earlier steps left them.
  for (int leg = 0; leg < kIdentLegs; ++leg)
    if (Step.LegsOn & Leg(leg)) SetBussIdentLeg(leg, true);
  for (int leg = 0; leg < kIdentLegs; ++leg)
    if (Step.LegsOff & Leg(leg)) SetBussIdentLeg(leg, false);
}

// Restarts a counter that has run out and applies the step for the count reached. Counts without a
// step change nothing. The reference matters, since the restart has to reach the shared counter.
void StepSequence(const tIdentSequence& Sequence) {
  uint8_t& count = *Sequence.Counter;
  if (count <= Sequence.RestartAt) count = Sequence.Restart;
  for (const tIdentStep& s : Sequence.Steps)
    if (s.Count == count) {
      ApplyStep(Sequence, s);
      return;
    }
}

// ---- Channels ----

template <class F>
void ForEachOfType(uint8_t Type, F&& Proc) {
  tGroup* g = tConsole::FindGroup(Type);
  if (!g) return;
  for (int32_t i = 0; i < g->Count(); ++i)
    if (tChannel* c = g->Channel(i)) Proc(*c);
}

tChannel* ChannelOfID(uint16_t ID) { return TheConsole ? TheConsole->FindChannelID(ID) : nullptr; }

// A channel's input module (its buss trim on a buss or buss leg).
tGenericInputModule* InputOf(const tChannel& Channel) {
  // Null when the channel has no such module or it is of another class; callers test for that.
  const uint8_t type = ChannelTypeOf(Channel.ID());
  const uint8_t kind = IsInputGroup(type) ? mtInput : mtBussTrim;
  return dynamic_cast<tGenericInputModule*>(Channel.FindFirstModule(kind));
}

// The buss's own ident switch (buss trim parameter 56): 1 tone, 2 noise.
float IdentSwitch(const tChannel& Buss) {
  // A buss without the module or the controller counts as switched off, 0.
  const tGenericInputModule* in = InputOf(Buss);
  const tController* c = in ? in->FindController(0, ci::input::SurroundIdent) : nullptr;
  return c ? c->OutputValue : 0;
}

void SendOscillatorValue(uint16_t ID, int Channel, float Value) {
  tEngineHeader h;
  Engine_SetHeader(ID, engineid::OscillatorBand, Channel, 0, h);
  // Sends the bit pattern of the float, not a rounded number: 1000 Hz goes out as 0x447A0000.
  Engine_SendIDValue(h, uint32_t(FloatBits(Value)));
}

void RelabelBussSetupPanels() {
  if (IBussIdentButtons* panels = OpenPanels().Find<IBussIdentButtons>()) panels->LabelIdentButtons();
}

void ShowValuesOnPanel() {
  if (OscillatorForm) OscillatorForm->GetValues();
}

// A kind switched on or off: the stereo legs back on, the surround busses'
// inputs to the tone or back to their own.
void KindsChanged(bool StereoKinds) {
  // Restarts the stereo sequence and switches both legs on, because a kind stopped during a break
  // would otherwise leave a leg silent.
  if (StereoKinds) {
    StereoIdentCount = 0;
    SetStereoIdent(true, true);
  }
  ConnectSurroundIdents(cgGroupOutputs);
  // While a stereo kind runs, the auxes are left alone here, just as SetBussIdentLeg passes them
  // over.
  if (!Running(kStereoIdentBits)) ConnectSurroundIdents(cgAuxOutputs);
}

// Limits, stores and sends the frequency. Away from kIdentOnlyFrequency it also stops Stereo ID
// and EBU, which are only allowed at that frequency; GLITS and BLITS go on.
void SetFrequency(int32_t Value) {
  const float f = std::clamp(float(Value), kOscMinFrequency, kOscMaxFrequency);
  ConsoleRec.OscFrequency = f;
  SendOscillatorValue(engineid::OscillatorFrequency, kOscillatorChannel, f);
  // An exact comparison is enough, because the value comes from a whole number or from one of the
  // limits.
  if (f == kIdentOnlyFrequency) return;
  const uint8_t stopped = ConsoleRec.OscStereoID & (KindBit(kIdentStereoID) | KindBit(kIdentEBU));
  if (!stopped) return;
  ConsoleRec.OscStereoID &= uint8_t(~stopped);
  // A kind stopped in the middle of its sequence would leave a leg silent.
  if (stopped & KindBit(kIdentEBU)) SurroundIdentCount = 0;
  // Comes after the bits are cleared, since KindsChanged reads them to decide about the auxes.
  KindsChanged((stopped & KindBit(kIdentStereoID)) != 0);
}

// Index 0 the oscillator, 1 the surround ident level.
void SetLevel(int32_t Index, int32_t Value) {
  const float level = std::clamp(float(Value), kOscMinLevel, kOscMaxLevel);
  (Index == 0 ? ConsoleRec.OscLevel : ConsoleRec.OscSurroundIDLevel) = level;
  // ConsoleRec keeps dB while the engine gets a linear gain. Index 0 goes to engine channel 2,
  // index 1 to channel 3.
  SendOscillatorValue(engineid::OscillatorLevel, kOscillatorChannel + Index, DBToGain(level));
}

// The value the kind was set to, after the toggle and the 1000 Hz rule.
int32_t SetIdentKind(int32_t Kind, int32_t Value) {
  const uint8_t bit = KindBit(Kind);
  // The toggle is settled before the frequency rule, so away from 1000 Hz a toggle of Stereo ID or
  // EBU also comes to 0.
  if (Value < 0) Value = (ConsoleRec.OscStereoID & bit) ? 0 : 1;
  if ((Kind == kIdentStereoID || Kind == kIdentEBU) && ConsoleRec.OscFrequency != kIdentOnlyFrequency) Value = 0;
  const bool stereo = Kind == kIdentStereoID || Kind == kIdentGLITS;
  const uint8_t pair = stereo ? kStereoIdentBits : kSurroundIdentBits;
  // The whole pair is cleared before the one bit is set, so at most one kind of it runs. With a
  // value of 0 both kinds of the pair end up off.
  ConsoleRec.OscStereoID &= uint8_t(~pair);
  if (Value != 0) ConsoleRec.OscStereoID |= bit;
  // The new surround sequence starts from its top. For the stereo kinds KindsChanged resets the
  // counter.
  if (!stereo) SurroundIdentCount = 0;
  KindsChanged(stereo);
  return Value != 0 ? 1 : 0;
}

void OscillatorCommandProc(tCommandList*, uint16_t SubID, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  OscillatorCommand(SubID, Index, Value.Int, ToNetwork);
}

}  // namespace

// ---- Commands ----

void ShowOscillatorPanel(int32_t Index, int32_t Value, bool ToNetwork) {
  TOscillatorForm* open = OscillatorForm;
  // Below 0 becomes 0 or 1 by whether the panel is open. A 1 with the panel open only brings it to
  // the front, and a 2 does nothing when it is closed.
  int v = Value < 0 ? (open ? 0 : 1) : Value;
  if (v == 0) {
    if (open) open->FormClose();
  } else if (v == 1) {
    if (!open && ScreenForms[0]) {
      OscillatorForm = new TOscillatorForm(ScreenForms[0]);
      OscillatorForm->SetVarPointer(&OscillatorForm);
      OscillatorForm->FormCreate();
      OscillatorForm->Show();
    }
    if (OscillatorForm) OscillatorForm->BringToFront();
  } else if (v == 2 && open) {
    if (open->IsOnTop())
      open->FormClose();
    else
      open->BringToFront();
  }
  // The value goes out as it came, so a toggle is still a toggle for the receiver. The ident
  // command, by contrast, sends its outcome.
  if (ToNetwork) NetSendPanelCommand(kOscillatorCommand, kOscPanelSub, Index, Value, false);
  RefreshMenuRequired = true;
}

void OscillatorCommand(uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork) {
  // Kept for comparison at the end: a frequency change can stop a kind as well, and the buss setup
  // panels then need new labels too.
  const uint8_t before = ConsoleRec.OscStereoID;
  switch (SubID) {
    case kOscFrequencySub:
      SetFrequency(Value);
      // Peers get the frequency after limiting, not the one asked for.
      Value = int32_t(ConsoleRec.OscFrequency);
      break;
    case kOscLevelSub:
      // An unknown index, kind or sub-command returns before anything is stored, shown or sent to
      // peers.
      if (Index != 0 && Index != 1) return;
      SetLevel(Index, Value);
      Value = int32_t(Index == 0 ? ConsoleRec.OscLevel : ConsoleRec.OscSurroundIDLevel);
      break;
    case kOscStereoIdentSub:
      if (Index < kIdentStereoID || Index > kIdentEBU) return;
      // Peers get the value it came to, so that a toggle cannot set them
      // the other way.
      Value = SetIdentKind(Index, Value);
      break;
    default:
      return;
  }
  ShowValuesOnPanel();
  if (ConsoleRec.OscStereoID != before) RelabelBussSetupPanels();
  if (ToNetwork) NetSendCommand(kOscillatorCommand, SubID, Index, Value);
}

void RegisterOscillatorCommands() {
  // Has to come first, as the lines below use CommandList without testing it.
  EnsureCommandList();
  CommandList->CreateItem(
      kOscillatorCommand, kOscPanelSub, "Oscillator panel", kOscillatorCommand,
      [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
        ShowOscillatorPanel(Index, Value.Int, ToNetwork);
      },
      0, 1);
  CommandList->CreateItem(kOscillatorCommand, kOscFrequencySub, "Oscillator frequency", kOscillatorCommand,
                          OscillatorCommandProc, int32_t(kOscMinFrequency), int32_t(kOscMaxFrequency));
  CommandList->CreateItem(kOscillatorCommand, kOscLevelSub, "Oscillator level", kOscillatorCommand,
                          OscillatorCommandProc, int32_t(kOscMinLevel), int32_t(kOscMaxLevel));
  CommandList->CreateItem(kOscillatorCommand, kOscStereoIdentSub, "Oscillator Stereo Ident", 0, OscillatorCommandProc,
                          0, 1);
  // The System menu's "Oscillator" row is lit while the panel is open.
  TMasterForm::RegisterPanelState(kOscillatorCommand, [] { return OscillatorForm != nullptr; });
}

void InstallOscillator() {
  // Registers the commands, then has the screen layer call the service function that drives the
  // sequences.
  RegisterOscillatorCommands();
  ScreenLayerHooks.ServiceIdentTones = ServiceIdentTones;
}

// ---- The sequences ----

void ServiceIdentTones() {
  // With no kind running the counters stand still and nothing is sent to the engine.
  if (!TheConsole || ConsoleRec.OscStereoID == 0) return;
  // The test for 0 keeps the 8-bit counter from wrapping to 255. Both counters move before any
  // step is looked up, so StepSequence sees the count for this tick.
  if (StereoIdentCount > 0) --StereoIdentCount;
  if (SurroundIdentCount > 0) --SurroundIdentCount;
  // A stereo and a surround kind can run side by side, each on its own counter.
  for (const tIdentSequence& s : kSequences)
    if (ConsoleRec.OscStereoID & KindBit(s.Kind)) StepSequence(s);
}

void SetIdentFrequency(float Frequency) {
  SendOscillatorValue(engineid::OscillatorFrequency, kIdentOscillatorChannel, Frequency);
}

void SetIdentLevel(float Level) {
  SendOscillatorValue(engineid::OscillatorLevel, kIdentOscillatorChannel, DBToGain(Level));
}

// Switches the left and right legs wherever a stereo ident sounds: stereo inputs routed to the
// oscillator, and auxes and groups with their ident active. Busses wider than stereo take part
// only while no surround kind runs, because SetBussIdentLeg steps their legs then.
void SetStereoIdent(bool LeftOn, bool RightOn) {
  if (!TheConsole) return;
  ForEachOfType(cgInputs1, [&](tChannel& c) {
    if (c.StereoMode() != smStereo || c.DataRec.InputRoute != kOscillatorRoute) return;
    if (tGenericInputModule* in = InputOf(c)) in->ToggleOscStereoID(LeftOn, RightOn);
  });
  const bool surroundRunning = Running(kSurroundIdentBits);
  for (const uint8_t type : {cgAuxOutputs, cgGroupOutputs})
    ForEachOfType(type, [&](tChannel& c) {
      const int mode = c.StereoMode();
      if (!c.IdentActive() || !(mode == smStereo || (mode > smStereo && !surroundRunning))) return;
      if (tGenericInputModule* in = InputOf(c)) in->ToggleOscSurroundID(LeftOn);
      // The buss itself is the left leg and BussID names the channel of its second signal. With a
      // BussID of 500, right is 500 on a stereo buss and 501 on a wider one, the third signal.
      const uint16_t right = uint16_t(c.DataRec.BussID + (mode == smStereo ? 0 : 1));
      if (tChannel* r = ChannelOfID(right))
        if (tGenericInputModule* in = InputOf(*r)) in->ToggleOscSurroundID(RightOn);
    });
}

// Finds the channel that carries a leg of a buss, or null if its format lacks that leg. Leg 0 is
// the buss itself; the others are counted from BussID, in an order that depends on the format and
// on whether BLITS runs.
tChannel* BussIdentLegChannel(const tChannel& Buss, int Leg, bool BLITS) {
  if (Leg == 0) return const_cast<tChannel*>(&Buss);
  if (Leg < 0 || Leg >= kIdentLegs) return nullptr;
  const int mode = Buss.StereoMode();
  const uint16_t first = Buss.DataRec.BussID;
  if (BLITS) {
    int member = Leg;
    // Swaps members 1 and 2: 3 - 1 = 2 and 3 - 2 = 1. The next line does the same for 3 and 4 with
    // 7.
    if (mode == smLCR && (Leg == 1 || Leg == 2)) member = 3 - Leg;
    if (mode == smLCRS && (Leg == 3 || Leg == 4)) member = 7 - Leg;
    return Buss.GetMultiMember(member);
  }
  // A stereo buss has one further channel, and it answers to leg 2; legs 1 and 3 to 5 get nothing.
  if (mode == smStereo) return Leg == 2 ? ChannelOfID(first) : nullptr;
  if (mode == smLCRS) {
    // Legs 1 and 2 are the first two channels after the buss and leg 4 the third. Legs 3 and 5
    // have none.
    if (Leg == 1 || Leg == 2) return ChannelOfID(uint16_t(first + Leg - 1));
    return Leg == 4 ? ChannelOfID(uint16_t(first + 2)) : nullptr;
  }
  if (Leg >= StereoModeSignals(uint8_t(mode))) return nullptr;
  // Legs 3 and 4 change places: with a BussID of 500, leg 3 is channel 503 and leg 4 channel 502.
  const int swapped = Leg == 3 ? 4 : Leg == 4 ? 3 : Leg;
  return ChannelOfID(uint16_t(first + swapped - 1));
}

// Switches one leg on each buss of more than one signal whose ident switch is set to tone; those
// set to noise (2) or off are passed over. Legs the buss does not have are skipped.
void SetBussIdentLeg(int Leg, bool IsOn) {
  if (!TheConsole) return;
  const bool stereoRunning = Running(kStereoIdentBits);
  const bool blits = Running(KindBit(kIdentBLITS));
  for (const uint8_t type : {cgGroupOutputs, cgAuxOutputs}) {
    if (type == cgAuxOutputs && stereoRunning) continue;
    ForEachOfType(type, [&](tChannel& c) {
      const int mode = c.StereoMode();
      if (IdentSwitch(c) != 1 || mode <= smMono) return;
      // A stereo buss follows SetStereoIdent while a stereo kind runs; stepping it here too would
      // have two sequences switching the same module.
      if (mode == smStereo && stereoRunning) return;
      if (tChannel* leg = BussIdentLegChannel(c, Leg, blits))
        if (tGenericInputModule* in = InputOf(*leg)) in->ToggleOscSurroundID(IsOn);
    });
  }
}

// Has each input module of the type's multi-signal busses reconnect itself. The buss's ident
// switch is not tested here, so busses that have to go back to their own input are reached as
// well.
void ConnectSurroundIdents(uint8_t ChannelType) {
  if (!TheConsole) return;
  ForEachOfType(ChannelType, [](tChannel& c) {
    const int mode = c.StereoMode();
    if (mode <= smMono) return;
    if (auto* in = dynamic_cast<tInputModule*>(InputOf(c))) in->ConnectSurroundIdent();
    // The buss is signal 0 and was handled above. Six signals leave five channels, BussID to
    // BussID + 4.
    for (int n = 1; n < StereoModeSignals(uint8_t(mode)); ++n)
      if (tChannel* leg = ChannelOfID(uint16_t(c.DataRec.BussID + n - 1)))
        if (auto* in = dynamic_cast<tInputModule*>(InputOf(*leg))) in->ConnectSurroundIdent();
  });
}
