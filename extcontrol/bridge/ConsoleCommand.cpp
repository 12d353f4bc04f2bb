#include "extcontrol/bridge/ConsoleCommand.h"

#include <algorithm>
#include <array>

#include <cctype>
#include <filesystem>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/engine/AudioEngine.h"
#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Module.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "extcontrol/bridge/BridgeSend.h"
#include "snapshots/SnapshotList.h"
#include "platform/sys/Sys.h"

namespace {

constexpr int kSnapshotOperationClass = 5;
constexpr uint16_t kSnapshotCommand = 1800, kFirePrevSnapshot = 232, kFireNextSnapshot = 233;

// The file commands, which run as the main window's own file commands
// with a path made in the program folder.
bool IsFileCommand(uint16_t ID) {
  static constexpr std::array<uint16_t, 6> kFileCommands = {411, 419, 421, 431, 432, 436};
  return std::find(kFileCommands.begin(), kFileCommands.end(), ID) != kFileCommands.end();
}

// The commands the operator lock guards, each group with its operation
// class and the sub-IDs that only show, step or operate and so pass: cue
// edits and the session's locate points (class 5, the class of cue edits)
// and the timecode settings (class 8), whose panel and off-line machines
// are operating steps.
constexpr int kTimecodeSettingsClass = 8;
struct tLockedGroup {
  uint16_t ID;
  int OperationClass;
  std::array<uint16_t, 11> Free;
  size_t FreeCount;
};
constexpr tLockedGroup kLockedGroups[] = {
    {1800, kSnapshotOperationClass, {2, 183, 184, 187, 200, 202, 232, 233, 234, 235, 251}, 11},
    // Adding and removing Pivex processors changes what the cues allocate.
    {450, kSnapshotOperationClass, {}, 0},
    {1860, kSnapshotOperationClass, {0}, 1},  // the snapshot groups; their panel only shows
    {1884, kSnapshotOperationClass, {0}, 1},  // relative changes in cue groups; likewise
    {1780, kSnapshotOperationClass, {0}, 1},  // the cues' MIDI control numbers; likewise
    {1300, kTimecodeSettingsClass, {0, 5, 7}, 3},
    // The locate points; the panel and going to a point only show or move the time.
    {3300, kSnapshotOperationClass, {0, 200}, 2},
};

// The operation class a command is put to the lock with, or -1 for none.
int LockClassOf(uint16_t ID, uint16_t SubID) {
  for (const tLockedGroup& g : kLockedGroups) {
    if (g.ID != ID) continue;
    const auto end = g.Free.begin() + std::ptrdiff_t(g.FreeCount);
    return std::find(g.Free.begin(), end, SubID) == end ? g.OperationClass : -1;
  }
  return -1;
}

// A macro the bridge fired runs with the bridge's rights, not the console's.
tCommandSource CommandSourceOf(int Source) {
  return Source == ccsBridge || CurrentCommandSource() == tCommandSource::Relay ? tCommandSource::Relay
                                                                                : tCommandSource::Console;
}

bool ProgramFolderPrefixed(const std::string& Text, const std::string& Prefix) {
  if (Text.size() < Prefix.size()) return false;
  for (size_t i = 0; i < Prefix.size(); ++i)
    if (std::tolower(uint8_t(Text[i])) != std::tolower(uint8_t(Prefix[i]))) return false;
  return true;
}

bool SafeFileName(const std::string& Name) {
  if (Name.empty()) return false;
  if (Name.find('/') != std::string::npos || Name.find('\\') != std::string::npos) return false;
  if (Name.find(':') != std::string::npos || Name.find("..") != std::string::npos) return false;
  return true;
}

// The file inside the projects folder whose name matches without case, the
// given case where none does.
std::string FindInProjects(const std::string& Folder, const std::string& Name) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(Folder, ec)) {
    const std::string n = e.path().filename().string();
    if (n.size() == Name.size() && ProgramFolderPrefixed(n, Name)) return Folder + n;
  }
  return Folder + Name;
}

void RefuseFileCommand(uint16_t ID, const std::string& Text) {
  LogLine("refused file command " + std::to_string(ID) + " name: " + Text);
}

}  // namespace

std::string ResolveFileCommandPath(uint16_t ID, const std::string& Text) {
  const std::string ext = (ID == 411 || ID == 419) ? ".ses" : ".pre";
  const std::string folder = sys::ProgramFolder() + "/projects/";
  std::string name = Text;
  // A path already in the projects folder names its file alone.
  if (ProgramFolderPrefixed(name, folder)) name = name.substr(folder.size());
  if (!SafeFileName(name)) return std::string();
  std::string lower = name;
  for (char& c : lower) c = char(std::tolower(uint8_t(c)));
  if (lower.find(ext) == std::string::npos) name += ext;
  return FindInProjects(folder, name);
}

namespace {

void RunFileCommand(const tMacroCommandRec& Command) {
  const uint16_t id = Command.CommandID(), sub = Command.SubID();
  if (id == 421 || id == 436) return;
  if (id == 419) {
    const auto& check = ModelConsoleHooks.CheckLiveSecurity;
    if (check && !check(1, 0)) {
      LogLine("operator lock refused command " + std::to_string(id));
      return;
    }
  }
  const std::string text = Command.StringValue();
  const std::string path = ResolveFileCommandPath(id, text);
  if (path.empty()) {
    RefuseFileCommand(id, text);
    return;
  }
  // The path is checked: the main window's file command takes it as its own.
  CommandList->Execute(id, sub, 0, tCommandValue::OfText(path), true, tCommandSource::Console);
}

void ApplyExternalValue(tChannel* Channel, tController* Control, float Value, float Previous) {
  Control->SetFromSurface(false, Value);
  const uint8_t dataType = Control->Lib ? Control->Lib->DataType : 1;
  uint8_t mode = Control->Lib ? Control->Lib->GangFlag : 0;
  if (mode == 1) mode = dataType == 0 ? 2 : 3;
  if (mode > 1 && Control->Parent && Control->Parent->GangedModules && Control->Parent->GetGangFlag(Control) > 1)
    mode = 0;
  const tControlID& id = Control->ID;
  const bool inputs = id.ChannelType >= 1 && id.ChannelType <= 4;
  if (mode == 0) {
    if (id.Module == 12 && (id.Parameter == 3 || id.Parameter == 228))
      Channel->CopyControllerUpdate(id, Value, false, false, true, false, inputs, false);
    return;
  }
  Channel->CopyControllerUpdate(id, mode == 3 ? Value - Previous : Value, mode == 3, false, true, false, inputs,
                                false);
}

void QueryController(tChannel* Channel, const tControlID& ID) {
  const auto& send = ExternalLayerHooks.SendControllerToRelay;
  if (!send) return;
  if (ID.Parameter == 0 && ID.Module == 0) {
    for (int32_t m = 0; m < Channel->Count(); ++m) {
      tModule* module = Channel->Module(m);
      for (int32_t c = 0; c < module->Count(); ++c) send(module->Controller(c));
    }
    return;
  }
  tController* control = Channel->FindController(ID);
  if (!control) return;
  if (control->Lib && control->Lib->DataType == dtMeter) {
    // A meter is never a change: once asked for it goes out on the poll's
    // pace.
    AddOSCMeter(control->ID);
    SendControllerToBridge(*control, 0);
    return;
  }
  send(control);
}

void ApplyToChannel(tChannel* Channel, const tMacroCommandRec& Command, tControlID ID, int Source) {
  ID.SetIDhi(Channel->ChannelID());
  if (Command.Index() < 0) {
    QueryController(Channel, ID);
    return;
  }
  tController* control = Channel->FindController(ID);
  if (!control || !control->SecurityCheck(0)) return;
  const uint8_t dataType = control->Lib ? control->Lib->DataType : 1;
  float value = Command.FloatValue();
  if (dataType == 0 && value == -1.0f) value = control->NextValue == 0 ? 1.0f : 0.0f;
  if (dataType == 4 && ID.Parameter == 255) Channel->SetChannelName(Command.StringValue(), false, false, false);
  const bool changed = dataType == 4 || value != control->NextValue;
  if (changed && Source >= 1 && Source <= 15) control->Changes = uint16_t(control->Changes | 1u << Source);
  if (dataType == 4) return;
  const float previous = control->NextValue;
  if (Source == ccsBridge)
    ApplyExternalValue(Channel, control, value, previous);
  else
    control->SurfaceInput(CurrentAutomationTime(), value);
  constexpr uint16_t kFaderChangeBit = 1u << 13;
  if (changed && ID.ChannelType == 7 && ID.Module == 12 && (ID.Parameter == 3 || ID.Parameter == 228))
    control->Changes = uint16_t(control->Changes | kFaderChangeBit);
}

void RunControllerCommand(tMacroCommandRec& Command, int Source) {
  if (!TheConsole) return;
  tControlID id = Command.ControlID();
  if (Source == ccsBridge) {
    // The bridge names busses by number; the console's sends by channel ID.
    const uint8_t bussType = id.Module == 2 ? 5 : id.Module == 3 ? 6 : id.Module == 6 ? 16 : 0;
    if (bussType)
      if (tChannel* buss = TheConsole->FindChannel(bussType, id.Band)) id.Band = uint8_t(buss->ChannelID());
    // The filters' frequency comes as the remote sees it, scaled per band.
    if ((id.Module == mtInputFilters || id.Module == mtVorneFilters) && id.Parameter == 5)
      Command.SetFloatValue(Command.FloatValue() / bridge::FilterScale(id.Band));
  }
  int n = id.Channel;
  if (id.ChannelType >= 1 && id.ChannelType <= 4) n += (id.ChannelType - 1) * 256;
  if (id.ChannelType >= 20 && id.ChannelType <= 23) n += (id.ChannelType - 20) * 256;
  const uint8_t type = id.ChannelType;
  const bool current = n == 0;
  tChannel* channel = nullptr;
  if (current) {
    const bool tracked = (type >= 1 && type <= 6) || type == 16 || type == 18;
    if (!tracked) return;
    channel = TheConsole->GetLastAssignedChannel(type);
    if (channel && channel->InMulti())
      if (tChannel* main = channel->GetMainChannel()) channel = main;
  } else {
    channel = TheConsole->FindChannel(type, uint16_t(n));
  }
  while (channel) {
    ApplyToChannel(channel, Command, id, Source);
    const uint8_t group = channel->ChannelGroup();
    const bool legsFollow = !((id.Module == 8 || id.Module == 14) && id.Parameter == 254);
    if (Source != ccsBridge && legsFollow && (group == 5 || group == 6) && channel->StereoMode() > 1)
      for (int leg = 0; leg < channel->StereoMode() - 1; ++leg)
        if (tChannel* c = TheConsole->FindChannelID(uint16_t(channel->BussID() + leg))) ApplyToChannel(c, Command, id, Source);
    if (current) return;
    ++n;
    if (Command.Index() < n) return;
    channel = TheConsole->FindChannel(type, uint16_t(n));
  }
}

}  // namespace

void ExecuteConsoleCommand(tMacroCommandRec& Command, int Source) {
  // While the engine link waits for a reply the link is serviced, and a
  // command now would run inside another one.
  if (WaitingForReply) return;
  const uint16_t group = Command.CommandGroup();
  if (group >= 1 && group <= 24) {
    RunControllerCommand(Command, Source);
    return;
  }
  const uint16_t id = Command.CommandID(), sub = Command.SubID();
  if (id == 0 || !CommandList) return;
  const tCommandSource source = CommandSourceOf(Source);
  // A guarded command, text or value, is put to the operator lock first.
  if (const int lockClass = LockClassOf(id, sub); lockClass >= 0) {
    const auto& check = ModelConsoleHooks.CheckLiveSecurity;
    if (check && !check(lockClass, 0)) {
      LogLine("operator lock refused command " + std::to_string(id) + "/" + std::to_string(sub));
      return;
    }
  }
  if (id == kSnapshotCommand && (sub == kFirePrevSnapshot || sub == kFireNextSnapshot)) {
    // Previous and next step from the cue the console is on, whatever the
    // sender thinks it is.
    CommandList->Execute(id, sub, SnapshotList().CurrentSnapshotIndex, tCommandValue(Command.IntValue()), true,
                         source);
    return;
  }
  if (Command.DataType() == cdtString) {
    if (IsFileCommand(id)) {
      RunFileCommand(Command);
      return;
    }
    CommandList->Execute(id, sub, Command.Index(), tCommandValue::OfText(Command.StringValue()), true, source);
    return;
  }
  CommandList->Execute(id, sub, Command.Index(), tCommandValue(Command.IntValue()), true, source);
}

uint64_t GPIInputState = 0;

namespace {
constexpr int kGPIBanks = 4;
std::array<bool, kGPIBanks> GPIBankKnown{};

uint64_t WithBankWord(uint64_t State, int Bank, const std::string& Data) {
  const auto at = [&](size_t i) { return i < Data.size() ? uint64_t(uint8_t(Data[i])) : 0; };
  const uint64_t word = at(1) | at(2) << 8;
  const int shift = Bank * 16;
  return (State & ~(uint64_t(0xFFFF) << shift)) | word << shift;
}
}  // namespace

void ProcessGPIInputs(int Bank, const std::string& Data, const tGPIFireProc& Fire, bool IgnoreOff) {
  if (Bank < 0 || Bank >= kGPIBanks) return;
  const uint64_t now = WithBankWord(GPIInputState, Bank, Data);
  if (Fire)
    for (int i = 0; i < 16; ++i) {
      const int bit = Bank * 16 + i;
      const bool on = now >> bit & 1, was = GPIInputState >> bit & 1;
      if (on && !was)
        Fire(1, uint8_t(bit));
      else if (was && !on && !IgnoreOff)
        Fire(2, uint8_t(bit));
    }
  GPIInputState = now;
}

void ReceiveGPIMessage(int Bank, const std::string& Data, const tGPIFireProc& Fire, bool IgnoreOff) {
  if (Bank < 0 || Bank >= kGPIBanks) return;
  if (!GPIBankKnown[size_t(Bank)]) {
    // The inputs as the board found them at start are no edges.
    GPIBankKnown[size_t(Bank)] = true;
    GPIInputState = WithBankWord(GPIInputState, Bank, Data);
    return;
  }
  ProcessGPIInputs(Bank, Data, Fire, IgnoreOff);
}

void ResetGPIInputs() {
  GPIInputState = 0;
  GPIBankKnown.fill(false);
}
