/*
 * Applies option changes to the console. A command's sub ID picks a setting in ConsoleRec,
 * IniSettings, ConsoleOptions or the snapshot list, and its value is checked, clamped or read as a
 * toggle before it is stored. Side effects follow through engine messages, layer hooks and open
 * panels; as a rule the options panel is then refreshed and, when Forward is set, the resulting
 * value goes out through the network hooks. ProcessOptionCommand serves the plain switches and
 * numbers from three tables and a switch, while meters, detents, gang scope, disabled controls and
 * the master fader have commands of their own. RegisterOptionsCommands binds them to CommandList
 * entries, so it must run before commands can arrive that way.
 */
#include "console/OptionCommands.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/DelayUnitOptions.h"
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/SurfaceOptions.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/ConsoleOptions.h"
#include "core/lib/ISAserial.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Module.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/modules/AudioModules.h"
#include "core/engine/AudioEngine.h"
#include "snapshots/SnapshotList.h"
#include "ui/kit/KeyPad.h"
#include "ui/kit/MeterScales.h"

// Working copy of ConsoleRec.TouchKeyboard. ApplyTouchKeyboardOption keeps it in step with
// KeyPadMode, so set it through that function rather than directly.
bool TouchKeyboardOption = false;

// Indexed by meter standard, 0 to 8, in the same order as the names registered for
// optMeterStandard. Times are in milliseconds: entry 6, "VU", gives 165, which reaches the engine
// as 0.165 s.
const tMeterBallistics MeterStandardBallistics[9] = {{10, 600},   {2, 3400},   {7, 3400},  {14, 3000}, {7, 4667},
                                                     {14, 4750},  {165, 165},  {7, 4667},  {7, 4667}};

namespace {

// The option sets of the session's console record that the switches keep
// their bits in.
enum class tSet : uint8_t { LCD, Misc, MoreMisc, Input, Extra };

// A ready-made mask (value 2) within the snapshot list's GroupOptions, unlike the bit numbers used
// with GetBit and SetBit, which still have to be shifted.
constexpr uint8_t kRelativeChangesBit = 1u << 1;

// One on/off option stored as a single bit. A row in kSwitches is enough for ProcessOptionCommand
// to read, toggle, store and forward it; only extra side effects need code there.
struct tSwitchOption {
  uint16_t SubID;
  const char* Description;
  tSet Set;
  // Bit number counted from 0, not a mask. It must fit the width of the field that Set selects,
  // since Put casts back to that field's type and would drop a higher bit.
  uint8_t Bit;
};

// The switches that only set or clear their bit here (the surface and
// screen code reads the bits), and those with an action of their own
// below.
constexpr tSwitchOption kSwitches[] = {
    {5, "Dim LCD Buttons", tSet::LCD, 1},
    {11, "Auto expand EQ", tSet::Input, 4},
    {12, "Auto expand Dynamics", tSet::Input, 5},
    {14, "Fader assigns Channel", tSet::Input, 0},
    {15, "Large LCD names", tSet::LCD, 0},
    {18, "Bank Switch Assigns Screen", tSet::Misc, 13},
    {19, "Large LCD names only", tSet::LCD, 4},
    {20, "Solo displays inserts", tSet::Misc, 3},
    {21, "Solo assigns aux to faders", tSet::Input, 2},
    {22, "Solo assigns aux to rotaries", tSet::Input, 3},
    {23, "Aux to rotaries includes pans", tSet::Extra, 5},
    {24, "Solo assigns Channel", tSet::Input, 1},
    {25, "Solo reverts to Output", tSet::Misc, 6},
    {26, "Solo assigns Screen", tSet::Misc, 4},
    {27, "Round dB readouts", tSet::LCD, 2},
    {28, "Auto-Cancel 2nd Function", tSet::Misc, 14},
    {42, "Panner Type", tSet::Misc, 10},
    {46, "AutoPFL Mode", tSet::Misc, 5},
    {58, "Delays in whole ms", tSet::LCD, 5},
    {64, "Fader Response During Snapshots", tSet::MoreMisc, 0},
    {65, "Global 2nd Function", tSet::Extra, 0},
    {100, "Dual AFL/PFL", tSet::Extra, 3},
    {101, "Global Quick Select", tSet::Extra, 4},
    {105, "Solo displays outputs", tSet::Misc, 2},
    {130, "Solo displays all aux sends", tSet::Misc, 8},
    {150, "Auto-Revert LCD Solo", tSet::LCD, 6},
};

// Has no row in kSwitches, so its number is kept here for the dual solo option, which has to clear
// it.
constexpr uint8_t kAuxToMastersBit = 6;  // InputAssignment
// Must stay equal to the bit of switch 26 in kSwitches, because switching option 24 off clears
// that switch through this number.
constexpr uint8_t kSoloAssignsScreenBit = 4;  // MiscOptions

bool GetBit(tSet Set, uint8_t Bit) {
  switch (Set) {
    case tSet::LCD: return (ConsoleRec.LCDoptions >> Bit) & 1u;
    case tSet::Misc: return (ConsoleRec.MiscOptions >> Bit) & 1u;
    case tSet::MoreMisc: return (ConsoleRec.MoreMiscOptions >> Bit) & 1u;
    case tSet::Input: return (ConsoleRec.InputAssignment >> Bit) & 1u;
    case tSet::Extra: return (ConsoleRec.ExtraOptions >> Bit) & 1u;
  }
  // Reached only by a value outside the enum; the cases above cover all five sets.
  return false;
}

// A template because the option fields may differ in integer type. The shift and the OR or AND are
// done in unsigned int, and the cast brings the result back to the field's own type, leaving the
// other bits as they were.
template <class T>
void Put(T& Field, uint8_t Bit, bool On) {
  if (On)
    Field = T(Field | (1u << Bit));
  else
    Field = T(Field & ~(1u << Bit));
}

void SetBit(tSet Set, uint8_t Bit, bool On) {
  switch (Set) {
    case tSet::LCD: Put(ConsoleRec.LCDoptions, Bit, On); break;
    case tSet::Misc: Put(ConsoleRec.MiscOptions, Bit, On); break;
    case tSet::MoreMisc: Put(ConsoleRec.MoreMiscOptions, Bit, On); break;
    case tSet::Input: Put(ConsoleRec.InputAssignment, Bit, On); break;
    case tSet::Extra: Put(ConsoleRec.ExtraOptions, Bit, On); break;
  }
}

// Linear search by sub ID. A null result tells ProcessOptionCommand to go on to the ini tables and
// its own switch, so it is an ordinary answer and not an error.
const tSwitchOption* FindSwitch(uint16_t SubID) {
  for (const tSwitchOption& s : kSwitches)
    if (s.SubID == SubID) return &s;
  return nullptr;
}

// The numeric options kept in the console ini settings, with the limits
// their knobs and the registry give them.
struct tIniNumber {
  uint16_t SubID;
  const char* Description;
  // Pointer to member, so one loop can read and write whichever IniSettings field the row names.
  int tConsoleIniSettings::*Setting;
  // Inclusive limits, used twice: for the registered command's range and for the clamp in
  // ProcessOptionCommand.
  int32_t Min, Max;
};
constexpr tIniNumber kIniNumbers[] = {
    {16, "Auto expand time", &tConsoleIniSettings::ModulePopupTime, 1, 15},
    {29, "Auto cancel time", &tConsoleIniSettings::AutoCancelTime, 1, 15},
    {151, "Auto revert LCD time", &tConsoleIniSettings::AutoRevertLCDTime, 1, 15},
    {48, "Auto-Save minutes", &tConsoleIniSettings::AutoSaveTime, 1, 99},
};

// On/off options held as bools in the ini settings instead of as bits in the console record. A
// negative value toggles them, as it does the switches.
struct tIniFlag {
  uint16_t SubID;
  const char* Description;
  bool tConsoleIniSettings::*Setting;
};
constexpr tIniFlag kIniFlags[] = {
    {40, "Load startup session", &tConsoleIniSettings::LoadStartup},
    {41, "Save startup session", &tConsoleIniSettings::SaveOnExit},
    {43, "Default Positions", &tConsoleIniSettings::DefaultPositions},
    {47, "Auto-Save session", &tConsoleIniSettings::AutoSave},
    {49, "Display Overs alerts", &tConsoleIniSettings::OversAlerts},
};

// Sub IDs are what commands carry between panel, command list and network, so an existing number
// has to keep its meaning. The four meter IDs 30 to 33 must also stay consecutive, because the
// registration loop turns them into array indexes.
enum : uint16_t {
  optSurfaceLEDs = 4,
  optTouchKeyboard = 10,
  optLargeNames = 15,
  optLargeNamesOnly = 19,
  optSoloAssignsChannel = 24,
  optMeterAttack = 30,
  optMeterRelease = 31,
  optMeterPeakHold = 32,
  optMeterOversHold = 33,
  optInputsBridge = 34,
  optOutputsBridge = 35,
  optInputsOverview = 36,
  optOutputsOverview = 37,
  optMeterStandard = 38,
  optOperatingLevel = 39,
  optRoundReadouts = 27,
  optPannerType = 42,
  optMasterFader = 61,
  optRelativeChangesInCueGroups = 57,
  optAutoSave = 47,
  optAutoSaveTime = 48,
  optMessageTime = 52,
  optWholeMsDelays = 58,
  optDisable = 60,
  optSpillDirection = 66,
  optMirroringMode = 44,
  optMouseWheelTouchTurn = 122,
  optOptocore = 68,
  optDualSolo = 100,
  optFaderPod = 107,
  optBriefMuteDims = 102,
  optLoopbackDisabled = 103,
  optGangScope = 104,
  optLineCheckSolo = 106,
  optSoloAuxNode = 131,
  optExcludesOff = 135,
};
// The engine's meter ballistics IDs: attack, release, peak hold, overs hold.
constexpr uint16_t kEngineMeterAttack = 0x0C03, kEngineMeterRelease = 0x0C04, kEngineMeterPeakHold = 0x0C05,
                   kEngineOversHold = 0x0C12;
// Overs hold 0 never clears the overs on its own.
constexpr float kOversNeverCleared = 10000000.0f;
// The accepted levels. The command is registered with the range 15 to 24, so values in between,
// such as 19, can arrive and are sorted out by this list.
constexpr int32_t kOperatingLevels[] = {15, 18, 20, 22, 24};
// The channel group types the meter-bridge options speak for.
constexpr std::initializer_list<uint8_t> kBridgeInputTypes = {1, 12, 18};
// Type 7 takes part in the bridge meters but is absent from the overview's output types below.
constexpr std::initializer_list<uint8_t> kBridgeOutputTypes = {5, 6, 7, 16};
constexpr std::initializer_list<uint8_t> kOverviewInputTypes = {1, 12, 18};
constexpr std::initializer_list<uint8_t> kOverviewOutputTypes = {5, 6, 16};
// The groups whose size the panel shows, in the order they are looked at.
constexpr std::initializer_list<uint8_t> kOverviewShownInputTypes = {1};
// The order matters: the first of these groups that has channels decides what a toggle starts
// from. It differs from the order in which the groups are written, which has no effect on the
// result.
constexpr std::initializer_list<uint8_t> kOverviewShownOutputTypes = {6, 16, 5};
// Indexed by the panel's choice: pre-trim, post-trim, pre-fader, post-fader. Inputs and outputs
// differ in the first two codes and share the last two.
constexpr uint16_t kInputPickOffs[4] = {0x120, 0x130, 0xC30, 0xE40};
constexpr uint16_t kOutputPickOffs[4] = {0xB20, 0xB30, 0xC30, 0xE40};
// Limits for the index of a gang scope command: types run from 1 to 24, bits from 0 to 15.
constexpr int kGangGroupTypes = 24, kGangBits = 16;
constexpr int kDisableBits = 16;
// The fader banks' assign and unassign commands, and the master fader's
// strip among the master section's faders.
constexpr uint16_t kFaderBanksCommand = 1700, kAssignFader = 10, kUnassignFader = 11;
// The same strip in two forms: 13 is its number, used to unassign it, and 8192 is 1 << 13, its bit
// in the value that assigns it.
constexpr int32_t kMasterFaderStrip = 13, kMasterFaderStripBit = 8192;
constexpr uint8_t kSnapshotPrevNextBit = 0, kSnapshotAutoUpdateBit = 1, kJoystickBit = 2, kHardMuteBit = 3,
                  kAltInputBit = 4, kMonoStereoBit = 5, kAllMutesBit = 6, kSnapshotInsertBit = 7,
                  kSnapshotUpdateGroupBit = 8, kMasterMuteBit = 9;

// Gives the raw 32 bits of the float, as the engine message carries an integer value. A cast would
// convert the number instead (0.5 would become 0), and memcpy avoids the undefined behaviour of
// reading a float through an integer pointer.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Seconds, not milliseconds: callers divide the stored record values by 1000 first.
void SendMeterSetting(uint16_t EngineID, float Seconds) {
  tEngineHeader header;
  Engine_SetID(EngineID, header);
  Engine_SendIDValueIfSet(header, FloatBits(Seconds));
}

// Proc is a plain function pointer, so a lambda passed here cannot capture; Arg carries the value
// it needs. Types with no group and empty channel slots are skipped.
void ForEachChannelOfTypes(std::initializer_list<uint8_t> Types, void (*Proc)(tChannel*, int32_t), int32_t Arg) {
  for (uint8_t type : Types)
    if (tGroup* g = tConsole::FindGroup(type))
      for (int32_t i = 0; i < g->Count(); ++i)
        if (tChannel* ch = g->Channel(i)) Proc(ch, Arg);
}

// Every strip, bridge and floating meter takes the standard's scale.
void RescaleMeters(int Standard) {
  // The hooks belong to the screen layer and may be unset, so each is tested before the call. The
  // setting itself is stored by the caller either way.
  if (ScreenLayerHooks.SetMeterStandards) ScreenLayerHooks.SetMeterStandards(Standard);
  if (ScreenLayerHooks.SetBridgeMeterStandards) ScreenLayerHooks.SetBridgeMeterStandards(Standard);
}

// The bit of each detent family that its panel button shows.
uint32_t ShownDetentBit(uint16_t SubID) {
  // Each result must be one of the bits in FaderDetentMask for the same ID, or the button would
  // not follow its own switch.
  switch (SubID) {
    case 70: return 1u << 0;
    case 71: return 1u << 5;
    case 72: return 1u << 16;
    // Meant for 73, but any other ID lands here too. Callers therefore reject IDs with an empty
    // FaderDetentMask before they ask.
    default: return 1u << 9;
  }
}

// Every readout in decibels shows its value again, with or without the
// decimals; nothing else is touched.
void RetallyDecibelControllers() {
  // Options may be set while there is no console; then there are no controllers to bring up to
  // date.
  if (!TheConsole) return;
  TheConsole->ForEachModule([](tModule* m) {
    // The chain of tests stops at the first null link, so strcmp is reached only with a real unit
    // text. The match is exact and case-sensitive.
    for (int32_t i = 0; i < m->Count(); ++i)
      if (tController* c = m->Controller(i); c && c->Lib && c->Lib->ResponseSeed && c->Lib->ResponseSeed->UnitDesc &&
                                             std::strcmp(c->Lib->ResponseSeed->UnitDesc, "dB") == 0)
        c->StoreTallyOutput(true);
  });
}

// Common ending of an option change. Value is the state reached, not the one requested: a toggle
// sent as -1 that ends on goes out as 1, so a receiver takes the same state instead of flipping
// its own.
void Finish(tOptionSender Sender, uint16_t SubID, int32_t Index, int32_t Value, bool Forward) {
  RefreshOptionsPanelFrom(Sender);
  if (Forward) ForwardOption(SubID, Index, Value);
}

void Register(uint16_t SubID, const char* Description, uint16_t MacroGroup, tCommandProc Proc, int32_t Min,
              int32_t Max, const std::vector<std::string>& Names = {}) {
  // Uses CommandList without a test, so EnsureCommandList has to come first. A MacroGroup of 0
  // keeps the command from being offered to macros.
  CommandList->CreateItem(kOptionsGroup, SubID, Description, MacroGroup, std::move(Proc), Min, Max, Names);
}

// Adapter between the command list's signature and ProcessOptionCommand. It names Registry as the
// sender, so an open options panel is refreshed.
void RunOption(tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& v, bool Forward) {
  ProcessOptionCommand(tOptionSender::Registry, Sub, Index, v.Int, Forward);
}

}  // namespace

// The convention the on/off options share: negative toggles, 0 switches off, any positive value
// switches on. So -1 with Current true gives false, while 5 gives true whatever Current is.
bool OptionSwitchValue(bool Current, int32_t Value) { return Value < 0 ? !Current : Value != 0; }

void RefreshOptionsPanel() {
  // With no options panel open this does nothing; the settings themselves are already stored by
  // then.
  if (IOptionsPanel* panel = OpenPanels().Find<IOptionsPanel>()) panel->GetValues();
}

// A change made on the panel itself is not read back into it. Any other sender leaves the panel
// out of date, so it is refreshed.
void RefreshOptionsPanelFrom(tOptionSender Sender) {
  if (Sender != tOptionSender::Panel) RefreshOptionsPanel();
}

void ForwardOption(uint16_t SubID, int32_t Index, int32_t Value) {
  // Three routes: 44 and 61 stay on this console, the listed IDs go out as plain commands, and
  // everything else goes out as a panel command. A new option takes the last route unless it is
  // added to a case here.
  switch (SubID) {
    case 44:
    case 61:
      return;
    case 38:
    case 39:
    case 89:
    case 90:
    case 91:
    case 92:
    case 104:
      if (NetworkLayerHooks.SendCommand) NetworkLayerHooks.SendCommand(kOptionsGroup, SubID, Index, Value);
      return;
    default:
      if (NetworkLayerHooks.SendPanelCommand)
        NetworkLayerHooks.SendPanelCommand(kOptionsGroup, SubID, Index, Value, SubID != 0);
  }
}

// Sets the working state only. ConsoleRec.TouchKeyboard is written by the caller, so a record that
// already holds the value can be applied without changing it.
void ApplyTouchKeyboardOption(bool On) {
  TouchKeyboardOption = On;
  KeyPadMode = On ? 1 : 0;
}

uint16_t BridgePickOffCode(bool Outputs, int32_t Choice) {
  // A value outside 0 to 3 is taken as a pick-off code already and passes through.
  // MeterBridgeCommand relies on this, because it forwards the code: input choice 1 goes out as
  // 0x130, and a receiver running the same function keeps 0x130.
  if (Choice < 0 || Choice > 3) return uint16_t(Choice);
  return Outputs ? kOutputPickOffs[Choice] : kInputPickOffs[Choice];
}

// All detent bits that a family's option switches together, against the single one its button
// shows. 0 means the ID is not a detent option, which callers use as their validity test.
uint32_t FaderDetentMask(uint16_t SubID) {
  switch (SubID) {
    case 70: return (1u << 0) | (1u << 17);
    case 71: return (1u << 4) | (1u << 5) | (1u << 6) | (1u << 10) | (1u << 15);
    case 72: return 1u << 16;
    case 73: return 1u << 9;
    default: return 0;
  }
}

bool FaderDetentOn(uint16_t SubID) {
  if (FaderDetentMask(SubID) == 0) return false;
  uint32_t detents = 0;
  // The record keeps the 32 detent bits as four bytes, lowest first. Bit 17, for instance, is bit
  // 1 of byte 2.
  for (int b = 0; b < 4; ++b) detents |= uint32_t(ConsoleRec.FaderDetents[size_t(b)]) << (8 * b);
  return (detents & ShownDetentBit(SubID)) != 0;
}

// Answers only for the options in kSwitches. Ini flags and the options with their own case give
// false here, whatever their state.
bool SwitchOptionOn(uint16_t SubID) {
  const tSwitchOption* s = FindSwitch(SubID);
  return s && GetBit(s->Set, s->Bit);
}

void ProcessOptionCommand(tOptionSender Sender, uint16_t SubID, int32_t Index, int32_t Value, bool Forward) {
  // The three tables are searched before the switch further down, and each match returns. An ID
  // that has a table row would therefore never reach a case added there; its side effects belong
  // in the table's own branch.
  if (const tSwitchOption* s = FindSwitch(SubID)) {
    // The current bit is read before it is written, since a toggle depends on it. For sub ID 11,
    // bit 4 of InputAssignment, a field of 0x10 and a value of -1 give off, and the field becomes
    // 0.
    const bool on = OptionSwitchValue(GetBit(s->Set, s->Bit), Value);
    SetBit(s->Set, s->Bit, on);
    switch (SubID) {
      case optLargeNames:
        // Large names and large names only exclude each other: switching one on clears the other,
        // while switching one off leaves the other alone. The lookup is used without a null test,
        // so both rows must stay in kSwitches.
        if (on) SetBit(tSet::LCD, FindSwitch(optLargeNamesOnly)->Bit, false);
        break;
      case optLargeNamesOnly:
        if (on) SetBit(tSet::LCD, FindSwitch(optLargeNames)->Bit, false);
        break;
      case optSoloAssignsChannel:
        // Solo cannot go on assigning the screen once it no longer assigns the channel. This works
        // one way: switching option 24 on does not switch 26 on.
        if (!on) SetBit(tSet::Misc, kSoloAssignsScreenBit, false);
        break;
      case optDualSolo:
        // The lowest button row serves one of them only.
        if (on) SetBit(tSet::Input, kAuxToMastersBit, false);
        // Comes after the bits are stored, so that solo strips which are open set their buttons
        // from the new state.
        if (auto* solos = OpenPanels().Find<ISoloStrips>()) solos->SetDualSoloButtons();
        break;
      case optPannerType:
        // The panner type is stored as bit 0 or 1 but handed over as 1 or 2.
        UpdateResponseSeed(on ? 2 : 1);
        break;
      case optRoundReadouts:
        RetallyDecibelControllers();
        // The readout bit is already stored at this point, so the values shown again are formed
        // under the new setting.
        break;
      case optWholeMsDelays:
        // The delay controllers read the bit for their law; the output and
        // solo strips switch their delay knobs.
        if (ScreenLayerHooks.SwitchDelayWholeMilliseconds) ScreenLayerHooks.SwitchDelayWholeMilliseconds();
        break;
      default:
        break;
    }
    Finish(Sender, SubID, Index, on ? 1 : 0, Forward);
    return;
  }
  for (const tIniNumber& n : kIniNumbers)
    if (n.SubID == SubID) {
      // Numbers have no toggle: out-of-range values are pulled to the nearest limit. For the
      // auto-save minutes, 150 becomes 99 and -1 becomes 1, and that clamped value is the one
      // forwarded.
      IniSettings.*n.Setting = std::clamp(Value, n.Min, n.Max);
      // The countdown is set after the new minutes are stored, and again below when auto-save
      // itself is switched.
      if (SubID == optAutoSaveTime) SetAutoSaveCountdown(true);
      Finish(Sender, SubID, Index, IniSettings.*n.Setting, Forward);
      return;
    }
  for (const tIniFlag& f : kIniFlags)
    if (f.SubID == SubID) {
      IniSettings.*f.Setting = OptionSwitchValue(IniSettings.*f.Setting, Value);
      if (SubID == optAutoSave) SetAutoSaveCountdown(true);
      Finish(Sender, SubID, Index, IniSettings.*f.Setting ? 1 : 0, Forward);
      return;
    }
  switch (SubID) {
    case optTouchKeyboard: {
      const bool on = OptionSwitchValue(ConsoleRec.TouchKeyboard != 0, Value);
      ConsoleRec.TouchKeyboard = on ? 1 : 0;
      ApplyTouchKeyboardOption(on);
      // Replaces the request with the state reached, because Finish at the end forwards Value. The
      // other cases that toggle or clamp do the same.
      Value = on;
      break;
    }
    case optMessageTime:
      // 0 keeps messages until they are acknowledged (the panel's switch).
      IniSettings.MessagePopupTime = std::clamp(Value, 0, 15);
      Value = IniSettings.MessagePopupTime;
      // The panel's knob is held at 1 while the time is 0: it reads back.
      Sender = tOptionSender::Registry;
      break;
    case optSpillDirection:
      // An unknown direction falls back to 0, which is registered as "horiz", and that is
      // forwarded. The two options that follow ignore an unknown value instead, with no refresh
      // and no forwarding.
      IniSettings.SpillDirection = Value >= 0 && Value <= 2 ? Value : 0;
      Value = IniSettings.SpillDirection;
      break;
    case optOptocore:
      if (Value < 0 || Value > 3) return;
      IniSettings.PhotonsEnabled = Value;
      break;
    case optMirroringMode:
      // The panel's own: never passed on (each console keeps its mode).
      if (Value < 0 || Value > 3) return;
      IniSettings.MirroringMode = Value;
      break;
    case optMouseWheelTouchTurn:
      // The bays read it as the wheel turns; the strips bind their
      // controls by it.
      IniSettings.MouseWheelTouchTurn = Value != 0;
      Value = IniSettings.MouseWheelTouchTurn;
      if (SurfaceLayerHooks.ApplyMouseWheelTouchTurn) SurfaceLayerHooks.ApplyMouseWheelTouchTurn(Value != 0);
      break;
    case optBriefMuteDims:
      // Only -1 toggles here, and in the loopback option below; any other nonzero value, negative
      // or not, switches on.
      IniSettings.BriefMuteDimsSpeakers = Value == -1 ? !IniSettings.BriefMuteDimsSpeakers : Value != 0;
      Value = IniSettings.BriefMuteDimsSpeakers;
      break;
    case optLoopbackDisabled:
      IniSettings.WavesLoopbackDisabled = Value == -1 ? !IniSettings.WavesLoopbackDisabled : Value != 0;
      Value = IniSettings.WavesLoopbackDisabled;
      break;
    case optLineCheckSolo:
      // A negative value swaps the two choices, as 0 ^ 1 is 1 and 1 ^ 1 is 0. Other values are
      // held to 0 or 1, so 7 selects 1.
      ConsoleRec.SocketListenSoloChoice =
          uint8_t(Value < 0 ? ConsoleRec.SocketListenSoloChoice ^ 1 : std::clamp(Value, 0, 1));
      Value = ConsoleRec.SocketListenSoloChoice;
      break;
    case optSoloAuxNode:
      if (Value < 0 || Value > 2) return;
      ConsoleOptions.SoloDisplaysAuxNode = uint8_t(Value);
      break;
    case optFaderPod: {
      // Only a redundant engine has a pod to give the port to.
      if (!RedundantEngine) return;
      // The port's own state is the option, with no separate setting to compare against.
      // SetFaderPodPort also writes the serial settings out.
      const bool on = OptionSwitchValue(SurfacePortEnabled(0), Value);
      SetFaderPodPort(on);
      Value = on;
      break;
    }
    case optExcludesOff:
      ConsoleOptions.AutoExpandExcludesOff = OptionSwitchValue(ConsoleOptions.AutoExpandExcludesOff, Value);
      Value = ConsoleOptions.AutoExpandExcludesOff;
      break;
    default:
      // An ID that nothing above handles ends here, without a refresh and without being passed on.
      return;
  }
  Finish(Sender, SubID, Index, Value, Forward);
}

// Stores one meter time in the console record and sends it to the engine in seconds.
// MeterStandardCommand also comes through here to load a standard's attack and release.
void MeterBallisticsCommand(tOptionSender, uint16_t SubID, int32_t Value, bool Forward) {
  switch (SubID) {
    // The field takes the value as it comes (a standard's VU attack lies
    // beyond the panel's knob), held only to what the field can keep.
    case optMeterAttack:
      ConsoleRec.MeterAttack = uint16_t(std::clamp(Value, 0, 65535));
      // Sent from the stored field rather than from Value, so the engine gets the clamped number:
      // 100 in the record goes out as 0.1 s.
      SendMeterSetting(kEngineMeterAttack, float(ConsoleRec.MeterAttack) / 1000.0f);
      break;
    case optMeterRelease:
      ConsoleRec.MeterRelease = uint16_t(std::clamp(Value, 0, 65535));
      SendMeterSetting(kEngineMeterRelease, float(ConsoleRec.MeterRelease) / 1000.0f);
      break;
    case optMeterPeakHold:
      ConsoleRec.MeterPeakHold = uint16_t(std::clamp(Value, 0, 65535));
      SendMeterSetting(kEngineMeterPeakHold, float(ConsoleRec.MeterPeakHold) / 1000.0f);
      break;
    case optMeterOversHold: {
      ConsoleRec.MeterOversHold = uint8_t(std::clamp(Value, 0, 255));
      const int hold = ConsoleRec.MeterOversHold;
      // The stored number is a step, not a time: 0 gives the very long hold, 1 gives half a
      // second, and from 2 on it is the number less one, so 2 means 1 s and 255 means 254 s.
      SendMeterSetting(kEngineOversHold, hold == 0 ? kOversNeverCleared : hold == 1 ? 0.5f : float(hold - 1));
      break;
    }
    default:
      return;
  }
  // Every sender refreshes: a knob being turned is left alone by the
  // panel's refresh.
  RefreshOptionsPanel();
  if (Forward) ForwardOption(SubID, 0, Value);
}

void MeterStandardCommand(int32_t Value, bool Forward) {
  // The standard indexes the ballistics tables: a value beyond them, from
  // any sender, changes nothing.
  if (Value < 0 || Value > 8) return;
  // Kept twice: CurrentMeterStandard is the value that OperatingLevelCommand later rescales with,
  // and the record holds it as a byte. Both are set before the ballistics commands below refresh
  // the panel.
  CurrentMeterStandard = Value;
  ConsoleRec.MeterStandard = uint8_t(Value);
  RescaleMeters(Value);
  // Sent with Forward false, as only the standard itself is passed on; a console that receives it
  // takes both times from its own table. These calls also refresh the panel, so no refresh is
  // needed here.
  MeterBallisticsCommand(tOptionSender::Other, optMeterAttack, MeterStandardBallistics[Value].Attack, false);
  MeterBallisticsCommand(tOptionSender::Other, optMeterRelease, MeterStandardBallistics[Value].Release, false);
  if (Forward) ForwardOption(optMeterStandard, 0, Value);
}

void OperatingLevelCommand(int32_t Value, bool Forward) {
  // A level that is not in the list, such as 19, leaves the settings and the meter scales as they
  // were. The refresh below then puts the level still in force back on the panel.
  if (std::find(std::begin(kOperatingLevels), std::end(kOperatingLevels), Value) != std::end(kOperatingLevels)) {
    IniSettings.OperatingLevel = Value;
    MeterOperatingLevel = Value;
    // The scales of standard 0 are not redone when the level changes; those of the other standards
    // are.
    if (CurrentMeterStandard != 0) RescaleMeters(CurrentMeterStandard);
  }
  RefreshOptionsPanel();
  if (Forward) ForwardOption(optOperatingLevel, 0, Value);
}

// Writes the chosen pick-off into every channel of the input or output types, then has the meters
// reprogrammed. The order matters, since the hook gets only the direction and not the code.
void MeterBridgeCommand(uint16_t SubID, int32_t Value, bool Forward) {
  const bool outputs = SubID == optOutputsBridge;
  const uint16_t code = BridgePickOffCode(outputs, Value);
  ForEachChannelOfTypes(outputs ? kBridgeOutputTypes : kBridgeInputTypes,
                        [](tChannel* ch, int32_t c) { ch->DataRec.BridgeMeterID = uint16_t(c); }, code);
  if (ScreenLayerHooks.ReprogramMeters) ScreenLayerHooks.ReprogramMeters(outputs);
  RefreshOptionsPanel();
  // Forwards the code and not the choice, which BridgePickOffCode lets through unchanged on the
  // receiving side.
  if (Forward) ForwardOption(SubID, 0, code);
}

// Sets or clears bit 0 of OverviewOptions in all groups of one direction. A negative value toggles
// from the group the panel shows, and the groups then all take that one result, even if they
// differed before.
void OverviewMetersCommand(uint16_t SubID, int32_t Value, bool Forward) {
  const bool outputs = SubID == optOutputsOverview;
  bool on = Value != 0;
  if (Value < 0) {
    // The state shown: the input channels', or the first output family's
    // that has channels.
    tGroup* shown = nullptr;
    for (uint8_t type : outputs ? kOverviewShownOutputTypes : kOverviewShownInputTypes)
      if (tGroup* g = tConsole::FindGroup(type); g && g->Count() > 0) {
        shown = g;
        break;
      }
    // With no group to show, the state counts as off and the toggle switches on. For outputs, if
    // type 6 has no channels and type 16 has some with the bit clear, 16 decides, and types 5, 6
    // and 16 are all switched on.
    on = !(shown && (shown->OverviewOptions & 1u));
  }
  for (uint8_t type : outputs ? kOverviewOutputTypes : kOverviewInputTypes)
    if (tGroup* g = tConsole::FindGroup(type)) g->OverviewOptions = uint8_t(on ? g->OverviewOptions | 1u : g->OverviewOptions & ~1u);
  RefreshOptionsPanel();
  if (Forward) ForwardOption(SubID, 0, on ? 1 : 0);
}

// Switches all detent bits of one family together in the packed 32-bit set, writes the four bytes
// back and then has the channel faders reassigned.
void FaderDetentCommand(tOptionSender Sender, uint16_t SubID, int32_t Value, bool Forward) {
  const uint32_t mask = FaderDetentMask(SubID);
  if (mask == 0) return;
  uint32_t detents = 0;
  for (int b = 0; b < 4; ++b) detents |= uint32_t(ConsoleRec.FaderDetents[size_t(b)]) << (8 * b);
  // A toggle goes by what the family's button shows: a family with only
  // some of its types at a detent shows off, and the toggle turns all on.
  const bool on = Value < 0 ? (detents & ShownDetentBit(SubID)) == 0 : Value != 0;
  // With sub ID 70 and only bit 17 set, bit 0 is clear and the button shows off, so a toggle sets
  // bits 0 and 17. The next toggle finds bit 0 set and clears both.
  detents = on ? detents | mask : detents & ~mask;
  // The reverse of the packing above: byte b takes bits 8*b to 8*b+7. It has to be done before the
  // faders are reassigned.
  for (int b = 0; b < 4; ++b) ConsoleRec.FaderDetents[size_t(b)] = uint8_t(detents >> (8 * b));
  if (SurfaceLayerHooks.ReassignChannelFaders) SurfaceLayerHooks.ReassignChannelFaders();
  Finish(Sender, SubID, 0, on ? 1 : 0, Forward);
}

void GangScopeCommand(int32_t Index, int32_t Value, bool Forward) {
  // Index packs the group type above the low byte and the gang bit in it: 0x0503 is type 5, bit 3.
  // A negative index gives a type below 1 and is rejected with the other out-of-range ones.
  const int type = Index >> 8, bit = Index & 0xFF;
  if (type < 1 || type > kGangGroupTypes || bit >= kGangBits) return;
  // A reference, so the assignment below changes the stored scope itself. The range check must
  // come first, as type selects which scope is returned.
  uint16_t& scope = ModuleGangScope(type);
  const bool on = OptionSwitchValue((scope >> bit) & 1u, Value);
  scope = on ? uint16_t(scope | (1u << bit)) : uint16_t(scope & ~(1u << bit));
  // Only the gang scope buttons are updated here, not the whole panel.
  if (IOptionsPanel* panel = OpenPanels().Find<IOptionsPanel>()) panel->SetGangScopeButtons();
  if (Forward) ForwardOption(optGangScope, Index, on ? 1 : 0);
}

// Bit, the command's index, selects one surface control; on means that the control is disabled.
// Bits without a case below are stored and passed on with no hook called.
void DisableControlsCommand(int32_t Bit, int32_t Value, bool Forward) {
  if (Bit < 0 || Bit >= kDisableBits) return;
  const bool on = OptionSwitchValue((ConsoleRec.DisableOptions >> Bit) & 1u, Value);
  // Stored before the hooks run. The snapshot hooks get no arguments, so the new state has to be
  // in the record by then.
  Put(ConsoleRec.DisableOptions, uint8_t(Bit), on);
  switch (Bit) {
    case kSnapshotPrevNextBit:
    case kSnapshotAutoUpdateBit:
      if (SnapshotLayerHooks.AssignSurface) SnapshotLayerHooks.AssignSurface();
      break;
    case kSnapshotInsertBit:
    case kSnapshotUpdateGroupBit:
      if (SnapshotLayerHooks.DisableInsertUpdate) SnapshotLayerHooks.DisableInsertUpdate();
      break;
    case kJoystickBit:
    case kHardMuteBit:
    case kAltInputBit:
    case kMonoStereoBit:
      if (SurfaceLayerHooks.DisabledControlChanged) SurfaceLayerHooks.DisabledControlChanged(Bit, on);
      break;
    default:
      break;
  }
  // Only disabling resets the hard mutes; enabling the control again leaves them as they are.
  if (Bit == kHardMuteBit && on && TheConsole) {
    // The hard mutes go back to their default while the surface cannot
    // switch them.
    TheConsole->SetControllerDefault(12, 0, 2);
  }
  RefreshOptionsPanel();
  if (Forward) ForwardOption(optDisable, Bit, on ? 1 : 0);
}

// A true setting means the master fader is not assigned, so the command's "on" releases the strip.
void MasterFaderCommand(int32_t Value) {
  IniSettings.DontAssignMasterFader = OptionSwitchValue(IniSettings.DontAssignMasterFader, Value);
  // Done before the assign command below takes the master channel ID from the layout.
  SetDefaultMasterFaderChannels(ConsoleLayout);
  // The setting is already stored at this point; without a command list only the strip's immediate
  // change is left out.
  if (!CommandList) return;
  // The master fader's strip is released, or takes the master group again.
  if (IniSettings.DontAssignMasterFader)
    CommandList->Execute(kFaderBanksCommand, kUnassignFader, 0, kMasterFaderStrip, false);
  else
    CommandList->Execute(kFaderBanksCommand, kAssignFader, 0,
                         int32_t(uint32_t(ConsoleLayout.MasterFaderChannelIDs[2]) << 16 | kMasterFaderStripBit),
                         false);
}

void RelativeChangesOptionCommand(int32_t Index, int32_t Value, bool Forward) {
  // A reference into the snapshot list, so the option is changed in place. That makes it session
  // data, which is why the session is marked as changed below.
  uint8_t& options = SnapshotList().GroupOptions;
  const bool on = OptionSwitchValue((options & kRelativeChangesBit) != 0, Value);
  options = uint8_t(on ? options | kRelativeChangesBit : options & ~kRelativeChangesBit);
  SetSessionChanged(true);
  if (ICueGroupViews* views = OpenPanels().Find<ICueGroupViews>()) views->GroupOptionsChanged();
  Finish(tOptionSender::Other, optRelativeChangesInCueGroups, Index, on ? 1 : 0, Forward);
}

// Takes a plain state with no toggle, and is not forwarded.
void SetDisplayCueModesOption(bool On) {
  IniSettings.DisplayCueModes = On;
  if (ICueGroupViews* views = OpenPanels().Find<ICueGroupViews>()) views->DisplayCueModes(On);
  RefreshOptionsPanel();
}

void SetFaderPodPort(bool On) {
  // Port 0 is the one that ProcessOptionCommand reads back with SurfacePortEnabled(0). The new
  // state is written out at once, after it has been set.
  SetSurfacePortEnabled(0, On);
  WriteSerialIni();
}

void RegisterOptionsCommands() {
  // Must come first, because Register uses CommandList directly. The option groups registered
  // elsewhere follow before those of this function.
  EnsureCommandList();
  RegisterSurfaceOptionsCommands();
  RegisterDelayUnitsCommands();
  for (const tSwitchOption& s : kSwitches) {
    if (s.SubID == optWholeMsDelays) continue;  // no panel access, not offered to macros either
    // Options 46 and 100 are left out of this function altogether, though ProcessOptionCommand
    // still handles them; 42 is registered just below.
    if (s.SubID == optPannerType || s.SubID == 46 || s.SubID == optDualSolo) continue;  // below / solo set
    Register(s.SubID, s.Description, kOptionsGroup, RunOption, 0, 1);
  }
  Register(optPannerType, "Panner Type", kOptionsGroup, RunOption, 0, 1);
  for (const tIniNumber& n : kIniNumbers) Register(n.SubID, n.Description, kOptionsGroup, RunOption, n.Min, n.Max);
  for (const tIniFlag& f : kIniFlags) Register(f.SubID, f.Description, kOptionsGroup, RunOption, 0, 1);
  Register(optTouchKeyboard, "Use touch keyboard", kOptionsGroup, RunOption, 0, 1);
  Register(optMessageTime, "Message display time", kOptionsGroup, RunOption, 1, 15);
  Register(optSpillDirection, "Spill Direction", kOptionsGroup, RunOption, 0, 2, {"horiz", "left", "right"});
  Register(optOptocore, "Enable Optocore", kOptionsGroup, RunOption, 0, 3, {"off", "loop1", "loop2", "both"});
  Register(optLoopbackDisabled, "Waves Loopback disabled", kOptionsGroup, RunOption, 0, 1);
  Register(optLineCheckSolo, "Line Check Listen Solo", kOptionsGroup, RunOption, 0, 1, {"solo 1", "solo 2"});
  Register(optSoloAuxNode, "Solo displays aux pivex proc", kOptionsGroup, RunOption, 0, 2, {"off", "PX", "Klang"});
  Register(optExcludesOff, "Auto expand excludes OFF", kOptionsGroup, RunOption, 0, 1);
  Register(optFaderPod, "RE Fader Pod", kOptionsGroup, RunOption, 0, 1);
  // Macro group 0, unlike the others that go through RunOption here.
  Register(optWholeMsDelays, "Delays in whole ms", 0, RunOption, 0, 1);
  for (uint16_t sub : {optMeterAttack, optMeterRelease, optMeterPeakHold, optMeterOversHold}) {
    static const char* const names[] = {"Meter attack rate", "Meter release rate", "Meter peak hold",
                                        "Meter Overs hold"};
    static const int32_t limits[][2] = {{1, 100}, {1, 5000}, {1, 10000}, {0, 255}};
    // Turns sub IDs 30 to 33 into 0 to 3, so names and limits must follow the order attack,
    // release, peak hold, overs hold.
    const int i = sub - optMeterAttack;
    Register(
        sub, names[i], kOptionsGroup,
        [](tCommandList*, uint16_t Sub, int32_t, const tCommandValue& v, bool Forward) {
          MeterBallisticsCommand(tOptionSender::Registry, Sub, v.Int, Forward);
        },
        limits[i][0], limits[i][1]);
  }
  // The position of a name is the choice that is sent, so this order must match kInputPickOffs and
  // kOutputPickOffs.
  const std::vector<std::string> pickOffs = {"pre-trim", "post-trim", "pre-fader", "post-fader"};
  for (uint16_t sub : {optInputsBridge, optOutputsBridge})
    Register(
        sub, sub == optInputsBridge ? "Inputs on Meter Bridge" : "Outputs on Meter Bridge", kOptionsGroup,
        [](tCommandList*, uint16_t Sub, int32_t, const tCommandValue& v, bool Forward) {
          MeterBridgeCommand(Sub, v.Int, Forward);
        },
        0, 3, pickOffs);
  for (uint16_t sub : {optInputsOverview, optOutputsOverview})
    Register(
        sub, sub == optInputsOverview ? "Inputs on Overview" : "Outputs on Overview", kOptionsGroup,
        [](tCommandList*, uint16_t Sub, int32_t, const tCommandValue& v, bool Forward) {
          OverviewMetersCommand(Sub, v.Int, Forward);
        },
        0, 1, {"small", "large"});
  Register(
      optMeterStandard, "PPM meter standard", kOptionsGroup,
      [](tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool Forward) {
        MeterStandardCommand(v.Int, Forward);
      },
      0, 8, {"MV default", "Digital", "DIN", "Nordic", "EBU", "UK", "VU", "ABC", "CBC"});
  Register(
      optOperatingLevel, "Operating level", 0,
      [](tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool Forward) {
        OperatingLevelCommand(v.Int, Forward);
      },
      15, 24);
  static const char* const detentNames[] = {"Inputs Fader Detent option", "Outputs Fader Detent option",
                                            "GEQs Fader Detent option", "CGs Fader Detent option"};
  // The names are picked by sub - 70, so inputs, outputs, GEQs and CGs must stay in the order of
  // the IDs. The array is static, and the lambda captures nothing: it learns its option from the
  // Sub it is called with.
  for (uint16_t sub = 70; sub <= 73; ++sub)
    Register(
        sub, detentNames[sub - 70], kOptionsGroup,
        [](tCommandList*, uint16_t Sub, int32_t, const tCommandValue& v, bool Forward) {
          FaderDetentCommand(tOptionSender::Registry, Sub, v.Int, Forward);
        },
        0, 1);
  Register(
      optGangScope, "Gang Scope", 0,
      [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool Forward) {
        GangScopeCommand(Index, v.Int, Forward);
      },
      0, 1);
  // The cue list's option: it travels with the session's cues.
  Register(
      optRelativeChangesInCueGroups, "Relative Changes in Cue Groups", kOptionsGroup,
      [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool Forward) {
        RelativeChangesOptionCommand(Index, v.Int, Forward);
      },
      0, 1);
  // Neither refreshed nor passed on: each console keeps its own.
  Register(
      optMasterFader, "Disable master fader", 0,
      [](tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool) { MasterFaderCommand(v.Int); }, 0, 1);
  Register(
      optDisable, "Disable surface controls", 0,
      [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool Forward) {
        DisableControlsCommand(Index, v.Int, Forward);
      },
      0, 6, {"Prev/Next", "AutoUpdate", "Joystick", "HardMute", "AltInput", "Mono/Stereo", "AllMutes"});
}
