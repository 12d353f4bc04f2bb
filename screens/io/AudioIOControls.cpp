// What the Audio I-O panel's controls do when the operator touches them.
// Almost every touch becomes one command of group 2000, run as this
// console's own (Local) so that macros record it and the peers and the
// other engines on the loops hear of it; the drop-down lists offer only
// what the rack may take, and a change that would lose a device's settings
// asks first. Every guarded control asks the operator lock (IO changes)
// before it acts and, refused, shows the panel's values again.
#include <algorithm>
#include <bitset>
#include <utility>

#include "console/ConfirmForms.h"
#include "console/ConsoleSettings.h"
#include "console/commands/CommandManager.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/RackTable.h"
#include "core/modules/SocketModules.h"
#include "links/devices/KCICore.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "links/io/CardBoxMessages.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreRing.h"
#include "links/metering/Metering.h"
#include "screens/io/AMMPanel.h"
#include "screens/io/AudioIOCommands.h"
#include "screens/io/AVBPanel.h"
#include "screens/io/AudioIOPanel.h"
#include "screens/io/HDSDIPanel.h"
#include "screens/io/KeyedLabel.h"
#include "screens/io/KlangPanel.h"
#include "screens/io/OptocoreMessages.h"
#include "screens/io/SocketStrips.h"
#include "ui/kit/ButtonList.h"
#include "platform/ui/Forms.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/WarningForms.h"

namespace {

// The constants ending in Sub on the lines below are sub-command numbers of group 2000. Most are
// passed to CtlRun, while the two renames and the whole Optocore remap call Execute themselves,
// because they carry text or must not be marked Local.
constexpr int kCtlCardSub = 1, kCtlRackTypeSub = 2, kCtlCardParametersSub = 6, kCtlShareSub = 7, kCtlConnectStateSub = 8;
constexpr int kCtlAddPortSub = 9, kCtlRemovePortSub = 10, kCtlCopyAudioSub = 11, kCtlSocketTypeSub = 33;
constexpr int kCtlConnectionSub = 3, kCtlKCISRCSub = 32;
constexpr uint16_t kCtlRemapOptocoreSub = 24, kCtlRemapInputsSub = 26;
constexpr int kCtlMadiGainTrackSub = 14, kCtlMadiResetSub = 16, kCtlSplitGainTrackSub = 19;
constexpr int kCtlSplitSub = 18, kCtlEngineIDSub = 21, kCtlEngineIDSeriesSub = 22, kCtlMADIModeSub = 28;
// As an engine ID this value means that no console feeds the slot. The enable keys write it to
// switch a slot off, and SlotSplittable and EnableAllButtonChange compare Slots[s][5] with it.
constexpr int kCtlNoEngine = 255;
constexpr uint16_t kAMMControlCommand = 2030, kKlangControlCommand = 2025, kAVBControlCommand = 2035;
constexpr int kKlangControlRack = 56, kAVBControlRack = 57;
constexpr int kCtlDante = 12;
constexpr int kCtlRenamePortSub = 4, kCtlRenameGroupSub = 5;
constexpr int kCtlPortNameWidth = 190, kCtlGroupNameWidth = 130, kCtlRenameWidth = 44, kCtlNameLength = 31;
constexpr int kCtlFirstNetworkID = 1, kCtlLastNetworkID = 255, kCtlReceiveOnly = 1, kCtlBoxNetworkCard = 34;
// Bits of Slots[s][4] on the input side of a slot pair, s from 1 to 8. The output half of the card
// is slot s + 8, so code looking at an output slot reads the mark eight slots lower.
constexpr uint8_t kCtlSplitMark = 0x02, kCtlSplitGainTrackMark = 0x04;
// Bits of the rack's Flags, indexed by the same tag as the MADI split rows: 0 is Main, 1 is Aux.
constexpr uint8_t kCtlMadiGainTrackFlags[2] = {0x04, 0x08};
constexpr int kCtlAviom = 8, kCtlTdif = 5, kCtlHDSDI = 11, kCtlPlugInServerRack = 28, kCtlBoxCardFamily = 29;
// Input sockets of a rack lie in group 28 + rack and outputs in group 78 + rack, so the distance
// is 50 groups, or 50 << 8. For rack 3, slot 2 the input ID is 31 << 8 | 8 = 0x1F08, and adding
// the offset gives 0x5108, which is 81 << 8 | 8. The test "below 0x4E00" used throughout rests on
// the same layout, as 0x4E is 78.
constexpr int kCtlRackSideOffset = 0x3200;  // an input socket's ID to its output pair's
// Top of the shared drop-down list, and the number of rows it shows before it has to scroll.
constexpr int kCtlListTop = 236, kCtlListRows = 14;
constexpr int kCtlColumnLeft = 866, kCtlColumnWidth = 154, kCtlDropWidth = 20;
constexpr int kCtlVK_LEFT = 37, kCtlVK_UP = 38, kCtlVK_RIGHT = 39, kCtlVK_DOWN = 40;
// The local, CompactCrate and P-Crate panels stand a slot's sockets side by
// side and the slots one above the other; the others the other way round.
bool CtlSlotsAbove(int PanelKind) { return PanelKind == 0 || PanelKind == 2 || PanelKind == 3; }

// Shared by three questions: changing a rack's device type, disconnecting its port and emptying a
// card slot.
const char* const kCtlLoseSettings = "This will lose all current settings for this device.\r\nContinue?";
const char* const kCtlReceiveOnlyMessage =
    "You are about to overwrite this port's audio settings on this console\r\n"
    "with the current settings from the connected device. Is this OK?";
const char* const kCtlFullControlMessage =
    "You are about to update this device with settings from this console.\r\nThis may affect live audio.  Is this OK?";
const char* const kCtlRemapAllMessage =
    "This may affect all connected Optocore devices and will cause a short gap in audio.\r\nContinue?";
const char* const kCtlSingleConsoleMessage =
    "This may affect routing for all connected devices\r\nand will cause a short gap in audio.\r\nContinue?";
const char* const kCtlConformAllMessage = "This may affect routing for all connected devices.\r\nContinue?";

// The closing true marks the command as Local. Without a command list nothing happens and nothing
// is reported, which is one reason why callers read the table again afterwards rather than trust
// the key they were pressed with.
void CtlRun(int Sub, int32_t Index, int32_t Value) {
  if (CommandList) CommandList->Execute(uint16_t(kAudioIOCommand), uint16_t(Sub), Index, tCommandValue(Value), true);
}
// This only answers whether the touch may act. A refused latching key has already changed its
// look, so the caller must put the key or the whole panel back before it returns.
bool CtlGuarded(tKXButton32* Sender) { return CheckLiveSecurity(static_cast<ui::TObject*>(Sender), kIOChangesClass, 0); }

// The ports that can be joined in pairs, an odd port with the even one after it, such as 3 with 4.
bool CtlMadiOrCat5Port(int Port) { return Port >= 1 && Port <= 8; }
bool CtlCardSlotPort(int Port) { return Port == 32 || Port == 33; }
// True at 88.2 and 96 kHz, false at 44.1 and 48 kHz.
bool CtlHighRate() { return ConsoleSampleFrequency > 80000.0f; }
// Counting starts at rack 1, so rack 0 never makes a type look as if it were in use.
bool CtlRackTypeExists(int Type) {
  for (int r = 1; r < kRackCount; ++r)
    if (RackTable[r].RackType == Type) return true;
  return false;
}
int CtlRackTypeCount(int Type) {
  int n = 0;
  for (int r = 1; r < kRackCount; ++r) n += RackTable[r].RackType == Type;
  return n;
}
// These codes stand on both the input and the output side of a slot pair. ChangeCardType narrows
// the set further by rack type before it writes the second half.
bool CtlTwoWayCardCode(int t) {
  return t == 5 || t == 6 || t == 7 || t == 9 || t == 11 || t == 12 || t == 14 || t == 25 || t == 26 || t == 27 ||
         t == 28 || t == 33;
}
// The card family codes of the card-slot racks, offered as code + 20.
void CtlAddCardFamilies(std::vector<int>& v, int First, bool Offset, std::initializer_list<int> Except) {
  // The range runs from First to 37 inclusive, less the exceptions. With Offset a family code
  // becomes a rack type: 21 is offered as 41 and 37 as 57.
  for (int c = First; c <= 37; ++c) {
    if (std::find(Except.begin(), Except.end(), c) != Except.end()) continue;
    // Rack type 53 is left out at high rates. The console's actual sample frequency decides this,
    // not a mode passed in by the caller.
    if (c == 33 && Offset && CtlHighRate()) continue;
    v.push_back(Offset ? c + 20 : c);
  }
}

}  // namespace

// ---- The lists ----

std::vector<int> CardTypeChoices(int RackType, bool Input, int SocketIndex, bool Mode96k) {
  // The order of the codes is the order in which the list shows them. Input tells which side of
  // the slot pair is asked about, and SocketIndex, the low byte of the socket ID, matters for rack
  // type 7 alone.
  std::vector<int> v;
  switch (RackType) {
    case 3: case 5: case 6:
      v = {21, 22, 1, 4, 3, 7, 6};
      // Code 8 is the Aviom card. In each list that can hold it, it is added only when the console
      // is not in 96k mode.
      if (!Mode96k) v.push_back(8);
      if (RackType == 3) v.insert(v.end(), {5, 9});
      else v.insert(v.end(), {10, 12, 11});
      return v;
    case 4:
      if (Input) return {22, 4};
      v = {1, 3};
      if (!Mode96k) v.push_back(8);
      return v;
    case 7:
      // Only part of this rack takes cards. Eight sockets make a slot, so input sockets 24 to 47
      // are slots 4 to 6, and output sockets 16 to 31 are slots 11 and 12. Elsewhere the list
      // comes back empty.
      if (Input) return SocketIndex >= 24 && SocketIndex <= 47 ? std::vector<int>{22, 4} : std::vector<int>{};
      if (SocketIndex < 16 || SocketIndex > 31) return {};
      v = {1, 3};
      if (!Mode96k) v.push_back(8);
      return v;
    case 8: case 9:
      // These are card family codes, not socket card codes. CardTypeChoiceName names them as rack
      // types, and CardTypeSelectButtonChange sends a pick to ChangeKCIType, which translates it.
      for (int c = 20; c <= 37; ++c)
        if (c != 24 && c != 28 && c != 32 && c != 33 && c != 35) v.push_back(c);
      return v;
    case 10:
      // For this rack type, as for 51, the pick sets a socket type through ChangeSocketType
      // instead of going through the slot pair handling of ChangeCardType.
      return Input ? std::vector<int>{21, 22, 84, 4, 7, 80, 82, 85} : std::vector<int>{1, 3, 7, 81, 83};
    case 13: return {13};
    case 20: return {20};
    case 23: case 36: return {Input ? 4 : 3};
    case 24: case 35: return Input ? std::vector<int>{21, 22, 4} : std::vector<int>{1, 3};
    case 26: case 29: case 30: return {26};
    case 31: case 32: case 37: case 38: return {25};
    case 51: return Input ? std::vector<int>{51, 85, 22} : std::vector<int>{51};
    // Rack types 1 and 2 get their extra cards here, and a type without a case of its own falls
    // back to the basic set of its side.
    default:
      if (Input) {
        v = {21, 22, 4, 7, 6};
        if (RackType == 1 && !Mode96k) v.push_back(5);
        if (RackType == 2) v.insert(v.end(), {10, 12, 11});
      } else {
        v = {1, 3, 7, 6};
        if (!Mode96k) {
          v.push_back(8);
          if (RackType == 1) v.insert(v.end(), {5, 9});
        }
        if (RackType == 2) v.insert(v.end(), {12, 11});
      }
      return v;
  }
}

std::string CardTypeChoiceName(int RackType, int Code) {
  // Must use the same split as CardTypeChoices: family code 21 on rack type 8 or 9 is named as
  // rack type 41, while on other racks 21 is a socket card code.
  return RackType == 8 || RackType == 9 ? RackTypeName(Code + 20) : SocketTypeName(Code);
}

std::vector<int> DeviceTypeChoices(int Rack, bool Mode96k) {
  // What a rack may become depends on the port it is on, since the port stays while the type
  // changes. An unusable rack number, rack 0 included, gives an empty list.
  std::vector<int> v;
  if (Rack < 1 || Rack >= kRackCount) return v;
  const tRackRec& r = RackTable[Rack];
  const int port = r.EnginePort;
  const bool wired = CtlMadiOrCat5Port(port) || CtlCardSlotPort(port);
  // Types 1 and 3 are never offered at 96k. At lower rates they need a wired port (1 to 8, 32 or
  // 33), unless the Optocore version is the old one, where the port does not matter.
  if (!Mode96k && (OptocoreVersion == kOptocoreOldVersion || wired)) v.insert(v.end(), {1, 3});
  v.insert(v.end(), {2, 4});
  if (wired) v.push_back(7);
  v.push_back(5);
  if (wired) v.push_back(11);
  v.push_back(8);
  if (wired) v.insert(v.end(), {25, 33, 26});
  if (r.PortType == 2 || r.PortType == 6 || r.PortType == 7) v.insert(v.end(), {10, 20});
  // Card slots and Optocore ports exclude each other here: the first adds the card families as
  // types 41 to 57 less the exceptions, the second adds the types that run on the loops.
  if (CtlCardSlotPort(port)) {
    CtlAddCardFamilies(v, 20, true, {20, 24, 28, 32, 35});
  } else if (IsOptocorePort(port)) {
    v.insert(v.end(), {9, 6});
    // The additional loop devices appear only when the console's settings ask for them, and types
    // 32 and 38 drop out at 96k.
    if (IniSettings.OptocoreDevices) {
      v.insert(v.end(), {24, 23, 31});
      if (!Mode96k) v.push_back(32);
      v.insert(v.end(), {35, 36, 37});
      if (!Mode96k) v.push_back(38);
    }
  }
  return v;
}

std::vector<int> AddPortChoices(bool Mode96k) {
  // Works in two steps: it collects the types that suit the rate, the settings and the racks
  // already present, then keeps those for which a free engine port can be found.
  std::vector<int> wanted;
  if (!Mode96k) wanted.insert(wanted.end(), {1, 3});
  wanted.insert(wanted.end(), {2, 4, 7, 5, 6, 11, 25, 33, 14});
  // Types 28 and 26 may exist once, so they leave the list as soon as a rack of that type is in
  // the table.
  if (!CtlRackTypeExists(28)) wanted.push_back(28);
  if (!CtlRackTypeExists(26)) wanted.push_back(26);
  wanted.insert(wanted.end(), {39, 8, 9, 10, 20});
  CtlAddCardFamilies(wanted, 21, true, {24, 28, 32, 35});
  if (IniSettings.OptocoreDevices) {
    wanted.insert(wanted.end(), {24, 23, 31});
    if (!Mode96k) wanted.push_back(32);
    wanted.insert(wanted.end(), {35, 36, 37});
    if (!Mode96k) wanted.push_back(38);
  }
  if (OptocoreEnabled && OptocoreVersion > kOptocoreOldVersion) {
    const int n = CtlRackTypeCount(29);
    // One rack of type 29 is allowed, or two when PhotonsEnabled is 3. ConnectionChoices agrees
    // with this: with 3 it offers such a rack a port on each of the two loops.
    if (n == 0 || (n == 1 && PhotonsEnabled == 3)) wanted.push_back(29);
    wanted.push_back(30);
  }
  std::vector<int> v;
  // A return of 0 means that no port is left for the type. Adding it would have nowhere to go, so
  // it is not offered at all.
  for (int t : wanted)
    if (FirstFreeEnginePort(t) != 0) v.push_back(t);
  return v;
}

std::vector<int> CopyToChoices(int Rack) {
  // Lists the racks that can receive this rack's audio. Each target takes one source, so a rack
  // that another one already copies to is left out.
  std::vector<int> v;
  for (int r = 1; r <= 49 && r < kRackCount; ++r) {
    if (r == Rack) continue;
    const tRackRec& rec = RackTable[r];
    if (rec.RackType == 0 || rec.RackType == 4) continue;
    bool taken = false;
    // This rack is skipped as a source so that its own present target stays in the list and can be
    // shown as the current choice. The scan starts at rack 0, which can be a source even though it
    // is never offered as a target.
    for (int o = 0; o < kRackCount && !taken; ++o) taken = o != Rack && o != r && RackTable[o].CopyToRack == r;
    if (taken) continue;
    // Racks on ports 15 and 20 are accepted even when RackCopyable says no.
    if (RackCopyable(r) || rec.EnginePort == 15 || rec.EnginePort == 20) v.push_back(r);
  }
  return v;
}

std::vector<int32_t> ConnectionChoices(int Rack, bool Mode96k) {
  // Builds the list in three passes: mark the ports other racks occupy, collect the ports this
  // rack type could use, then drop the occupied ones. The low 16 bits of an ID are the port. A
  // non-zero upper part means that the next port is taken as well, as 0x10000 at 96k and 0x20000
  // otherwise.
  std::vector<int32_t> v;
  if (Rack < 1 || Rack >= kRackCount) return v;
  const tRackRec& sel = RackTable[Rack];
  const int type = sel.RackType;
  auto in = [type](std::initializer_list<int> set) { return std::find(set.begin(), set.end(), type) != set.end(); };
  // Types 40 to 58 are the card families offered as code + 20. Together with 79 they are kept off
  // ports 1 to 8 and off the ordinary loop devices below.
  const bool kci = (type >= 40 && type <= 58) || type == 79;
  // Ports other racks hold.
  std::bitset<256> used;
  // These types come in twos that share one port: 8 with 9, 31 with 32 and 37 with 38. A partner
  // on the same port must not count as occupying it, or the rack's present port would vanish from
  // its own list.
  const int partner = type == 8 ? 9 : type == 9 ? 8 : type == 31 ? 32 : type == 32 ? 31 : type == 37 ? 38 : type == 38 ? 37 : 0;
  for (int r = 1; r <= 49 && r < kRackCount; ++r) {
    const tRackRec& o = RackTable[r];
    if (r == Rack || o.EnginePort == 0) continue;
    if (partner && o.RackType == partner && o.EnginePort == sel.EnginePort) continue;
    const int port = o.EnginePort;
    const bool madi = CtlMadiOrCat5Port(port);
    // At 96k a rack with flag 0x20 covers its own port and the next one. If it is on port 3, a
    // rack listed on port 4 does not block it.
    if (Mode96k && madi && (sel.Flags & 0x20) && port == sel.EnginePort + 1) continue;
    used.set(size_t(port));
    // A rack that spans two ports blocks both. Flag 0x20 counts at 96k on an odd port, flag 0x40
    // at any rate, so a rack on port 5 with 0x40 set also takes port 6.
    if (madi && (((port & 1) && (o.Flags & 0x20) && Mode96k) || (o.Flags & 0x40))) used.set(size_t(port + 1));
  }
  if (!in({6, 13, 23, 24, 29, 30, 31, 32, 35, 36, 37, 38, 79}) && !kci) {
    if (Mode96k) {
      // At 96k only whole pairs are offered: 1, 3, 5 and 7, each with the port after it.
      for (int p : {1, 3, 5, 7}) v.push_back(p + 0x10000);
    } else {
      // Below 96k each port is offered alone, and every odd port also as the start of a pair, so
      // port 1 appears as 1 and as 1 + 0x20000.
      for (int p = 1; p <= 8; ++p) {
        v.push_back(p);
        if (p & 1) v.push_back(p + 0x20000);
      }
    }
  }
  if (!in({6, 10, 13, 20, 23, 24, 29, 30, 31, 32, 35, 36, 37, 38})) v.insert(v.end(), {32, 33});
  if (OptocoreEnabled) {
    // The old Optocore version numbers its ports differently: 48 to 51 on the first loop and 80 to
    // 83 on the second, four devices each.
    if (OptocoreVersion == kOptocoreOldVersion) {
      if (!in({7, 11, 25, 26, 29, 30, 33, 79}) && !kci)
        for (int base : {48, 80})
          for (int d = 0; d < 4; ++d) v.push_back(base + d);
    } else if (type == 29) {
      // This type sits at the console's own place on a loop. PhotonsEnabled 2 offers the second
      // loop only, 3 offers both, and other values the first only.
      const int own = OwnOptocoreID[0];
      if (PhotonsEnabled != 2) v.push_back(128 + own);
      if (PhotonsEnabled == 2 || PhotonsEnabled == 3) v.push_back(192 + OwnOptocoreID[1]);
    } else if (type == 30) {
      // Type 30 connects to another console's place among devices 0 to 9. The console's own ID and
      // its even-odd neighbour are skipped, so with own ID 4 both 4 and 5 are missing. An odd
      // device already selected on that loop is skipped too.
      for (int l = 0; l < kOptocoreLoops; ++l)
        for (int d = 0; d <= 9; ++d) {
          const int own = OwnOptocoreID[l];
          if (d == own || d == (own ^ 1)) continue;
          if ((d & 1) && OptocoreDeviceSelected(l, d)) continue;
          v.push_back((l ? 192 : 128) + d);
        }
    } else if (!in({1, 3, 7, 11, 25, 26, 33, 79}) && !kci) {
      // Ordinary devices use numbers 10 to 23 of each loop, that is ports 138 to 151 and 202 to
      // 215.
      for (int base : {128, 192})
        for (int d = 10; d <= 23; ++d) v.push_back(base + d);
    }
  }
  std::vector<int32_t> out;
  for (int32_t id : v) {
    const int port = id & 0xFFFF;
    if (used.test(size_t(port & 0xFF))) continue;
    // A pair needs its second port free as well. With another rack on port 4, port 3 is still
    // offered alone, but 3 + 0x20000 is not.
    if ((id >> 16) != 0 && used.test(size_t((port + 1) & 0xFF))) continue;
    // For type 10 the channel mode picks the kind of port: 64 channels need a port from 128 up,
    // other modes a port below 128.
    if (type == 10 && ((sel.ChannelMode == 64 && port < 128) || (sel.ChannelMode != 64 && port >= 128))) continue;
    out.push_back(id);
  }
  return out;
}

std::string ConnectionChoiceName(int32_t ID) {
  // Loop devices are shown counting from 1, two digits wide: port 128 reads "Opto 1.01" and port
  // 215 "Opto 2.24". The old version's ports count from 30, so 83 reads "Opto 2.33". Other ports
  // are named by the engine, which is told whether the ID is a pair.
  const int port = ID & 0xFFFF;
  auto opto = [](int loop, int device) {
    return "Opto " + std::to_string(loop) + "." + (device < 10 ? "0" : "") + std::to_string(device);
  };
  if (port >= 48 && port <= 51) return opto(1, port - 48 + 30);
  if (port >= 80 && port <= 83) return opto(2, port - 80 + 30);
  if (port >= 128 && port < 192) return opto(1, port - 128 + 1);
  if (port >= 192 && port <= 241) return opto(2, port - 192 + 1);
  return Engine_PortName(port, (ID >> 16) != 0, false);
}

// ---- Controls ----

void TAudioIOForm::CreateControlButtons() {
  // Creates the controls of the main panel and connects them to their handlers. It also sets up
  // labels and keys that exist beforehand, such as DeviceTypeLabel, AddPortButton and
  // SplitCardButton, so these must have been made before it runs.
  auto button = [this](const std::string& Name, const std::string& Caption, int Left, int Top, int Width, bool Latching) {
    auto* b = new tKXButton32(this);
    b->Name = Name;
    b->SetBounds(Left, Top, Width, Top >= 570 ? 20 : 16);
    b->SetCaption(Caption);
    b->SetCurveMax(1);
    b->SetLatching(Latching);
    b->SetParent(this);
    return b;
  };
  auto label = [this](const std::string& Name, int Left, int Top, int Width) {
    auto* l = new tKXLabel32(this);
    l->Name = Name;
    l->SetBounds(Left, Top, Width, 16);
    l->SetColor(gfx::clNone);
    l->SetBorderSize(0);
    l->SetParent(this);
    return l;
  };
  // The column runs from 866 to 1020. A drop-down key takes its last 20 pixels, from 1000, and the
  // value label beside it is left 132 wide, which keeps a gap of two.
  const int x = kCtlColumnLeft, w = kCtlColumnWidth, dropLeft = x + w - kCtlDropWidth;
  DeviceTypeLabel->SetWidth(w - kCtlDropWidth - 2);
  DeviceTypeButton = button("DeviceTypeButton", "v", dropLeft, 40, kCtlDropWidth, true);
  ConnectionLabel->SetWidth(w - kCtlDropWidth - 2);
  ConnectionButton = button("ConnectionButton", "v", dropLeft, 58, kCtlDropWidth, true);
  ConnectionButton->OnChange = [this](ui::TObject*) { ConnectionButtonChange(); };
  DeviceTypeButton->OnChange = [this](ui::TObject*) { DeviceTypeButtonChange(); };
  CardTypeLabel = label("CardTypeLabel", x, 612, w - kCtlDropWidth - 2);
  CardTypeButton = button("CardTypeButton", "v", dropLeft, 612, kCtlDropWidth, true);
  CardTypeButton->OnChange = [this](ui::TObject*) { CardTypeButtonChange(); };
  RackCopyToLabel = label("RackCopyToLabel", x, 634, w - kCtlDropWidth - 2);
  RackCopyToButton = button("RackCopyToButton", "v", dropLeft, 634, kCtlDropWidth, true);
  RackCopyToButton->OnChange = [this](ui::TObject*) { RackCopyToButtonChange(); };
  // The rack's sharing and every shared rack's connect state, in the
  // sharing view under its caption.
  auto shareKey = [this](const std::string& Name, const std::string& Caption, int Left, int Top, int Width) {
    // Like the helper above, but the parent is SplitsSharingPanel, so the positions given are
    // those inside that panel and not on the form.
    auto* b = new tKXButton32(this);
    b->Name = Name;
    b->SetBounds(Left, Top, Width, 20);
    b->SetCaption(Caption);
    b->SetCurveMax(1);
    b->SetLatching(true);
    b->SetParent(SplitsSharingPanel);
    return b;
  };
  RackSharedButton = shareKey("RackSharedButton", "shared", 2, 44, 74);
  RackSharedButton->OnChange = [this](ui::TObject*) { RackSharedButtonChange(); };
  RackIsolateButton = shareKey("RackIsolateButton", "isolate", 80, 44, 74);
  RackIsolateButton->OnChange = [this](ui::TObject*) { RackConnectStateButtonChange(0); };
  RackReceiveOnlyButton = shareKey("RackReceiveOnlyButton", "receive only", 2, 68, 74);
  RackReceiveOnlyButton->OnChange = [this](ui::TObject*) { RackConnectStateButtonChange(1); };
  RackFullControlButton = shareKey("RackFullControlButton", "full control", 80, 68, 74);
  RackFullControlButton->OnChange = [this](ui::TObject*) { RackConnectStateButtonChange(2); };
  // Every shared rack at once, under the selected rack's keys.
  auto* allShared = new tKXLabel32(this);
  allShared->Name = "AllSharedLabel";
  allShared->SetBounds(2, 96, 152, 14);
  allShared->SetCaption("all shared racks:");
  allShared->Font.Size = 7;
  allShared->SetColor(gfx::clNone);
  allShared->SetBorderSize(0);
  allShared->SetParent(SplitsSharingPanel);
  const char* const globals[3] = {"isolate", "receive only", "full control"};
  for (int i = 0; i < 3; ++i) {
    auto* g = shareKey(std::string("Global") + (i == 0 ? "Isolate" : i == 1 ? "ReceiveOnly" : "FullControl") + "Button",
                       globals[i], 2 + i * 52, 112, 50);
    g->SetLatching(false);
    g->Font.Size = 7;
    // The index is captured by value, since the loop variable is gone by the time a key is
    // touched. It doubles as the connect state: 0 isolate, 1 receive only, 2 full control.
    g->OnChange = [this, i](ui::TObject*) { GlobalConnectStateButtonChange(i); };
    GlobalConnectStateButtons[size_t(i)] = g;
  }
  // The TDIF rows share the place of the MADI mode and card split controls,
  // which a rack holding a TDIF card never shows.
  const char* const words[3] = {"16 bit", "20 bit", "24 bit"};
  // The index of each key is also the code stored in the card's parameter, so the order of the
  // captions must not change. The same holds for the skew keys below.
  for (int i = 0; i < 3; ++i) {
    TDIFWordButtons[size_t(i)] = button("TDIFWordButton" + std::to_string(i), words[i], x + i * 52, 484, 50, true);
    TDIFWordButtons[size_t(i)]->OnChange = [this, i](ui::TObject*) { TDIFWordButtonChange(i); };
  }
  const char* const skews[4] = {"-160ns", "-80ns", "none", "+80ns"};
  // Four keys at a pitch of 39 fill the column exactly: the last starts at 983 and ends at 1020.
  for (int i = 0; i < 4; ++i) {
    TDIFSkewButtons[size_t(i)] = button("TDIFSkewButton" + std::to_string(i), skews[i], x + i * 39, 520, 37, true);
    TDIFSkewButtons[size_t(i)]->OnChange = [this, i](ui::TObject*) { TDIFSkewButtonChange(i); };
  }
  // An HD-SDI card's key takes the TDIF rows' place as well.
  HDSDISetupButton = button("HDSDISetupButton", "HD-SDI Setup", x, 484, w, true);
  HDSDISetupButton->OnChange = [this](ui::TObject*) { HDSDISetupButtonChange(); };
  // Below the port list: the selected card's and rack's conform keys and,
  // for racks on the loops, the enable-all keys.
  AutoConformCardButton = button("AutoConformCardButton", "conform card", 4, 580, 126, false);
  AutoConformCardButton->OnChange = [this](ui::TObject*) { AutoConformCardButtonChange(); };
  AutoConformRackButton = button("AutoConformRackButton", "conform rack", 4, 604, 126, false);
  AutoConformRackButton->OnChange = [this](ui::TObject*) { AutoConformRackButtonChange(); };
  EnableAllInputsButton = button("EnableAllInputsButton", "enable all inputs|disable all inputs", 4, 636, 126, true);
  EnableAllInputsButton->OnChange = [this](ui::TObject*) { EnableAllButtonChange(false); };
  EnableAllOutputsButton = button("EnableAllOutputsButton", "enable all outputs|disable all outputs", 4, 660, 126, true);
  EnableAllOutputsButton->OnChange = [this](ui::TObject*) { EnableAllButtonChange(true); };
  // A card's own panel, in the card view under the MADI mode keys that a
  // card of a panel never needs.
  AMMControlButton = button("AMMControlButton", "AMM Control", kCtlColumnLeft, 540, kCtlColumnWidth, true);
  KlangControlButton = button("KlangControlButton", "KLANG Control", kCtlColumnLeft, 540, kCtlColumnWidth, true);
  AVBControlButton = button("AVBControlButton", "AVB Control", kCtlColumnLeft, 540, kCtlColumnWidth, true);
  // The three keys share one place and differ only in the command they send. RefreshCardValues
  // shows the one that fits the selected rack's type, and the rack is read at the moment of the
  // touch.
  const std::pair<tKXButton32*, uint16_t> cardPanels[3] = {
      {AMMControlButton, kAMMControlCommand}, {KlangControlButton, kKlangControlCommand}, {AVBControlButton, kAVBControlCommand}};
  for (auto [key, command] : cardPanels)
    key->OnChange = [this, key, command](ui::TObject*) {
      if (CommandList) CommandList->Execute(command, 0, nRack, tCommandValue(key->Value()), true);
    };
  // A card-slot rack's sample-rate converter through 2000/32. The key stays
  // hidden on every rack: the converter's state is only shown.
  KCISRCButton = button("KCISRCButton", "SRC", x, 112, 50, true);
  KCISRCButton->SetVisible(false);
  KCISRCButton->OnChange = [this](ui::TObject*) { KCISRCButtonChange(); };
  // The rack-wide resets stand beside the selected rack's name.
  DefaultRackButton = button("DefaultRackButton", "default rack", 560, 21, 130, true);
  ClearAllCopiesButton = button("ClearAllCopiesButton", "clear all copies", 700, 21, 130, true);
  UnrouteAllOutputsButton = button("UnrouteAllOutputsButton", "unroute all outputs", 840, 21, 130, true);
  // One handler serves all three resets and tells them apart by the key it is handed.
  for (tKXButton32* b : {DefaultRackButton, ClearAllCopiesButton, UnrouteAllOutputsButton})
    b->OnChange = [this, b](ui::TObject*) { RackResetButtonChange(b); };
  AddPortButton->SetLatching(true);
  AddPortButton->OnChange = [this](ui::TObject*) { AddPortButtonChange(); };
  RemovePortButton->OnChange = [this](ui::TObject*) { RemovePortButtonChange(); };
  ConformAllButton->SetLatching(true);
  ConformAllButton->OnChange = [this](ui::TObject*) { AutoConformAllButtonChange(); };
  MADI48kButton->OnChange = [this](ui::TObject*) { MADI96kModeButtonChange(MADI48kButton, 0); };
  SmuxButton->OnChange = [this](ui::TObject*) { MADI96kModeButtonChange(SmuxButton, 2); };
  HispeedButton->OnChange = [this](ui::TObject*) { MADI96kModeButtonChange(HispeedButton, 3); };
  SplitCardButton->OnChange = [this](ui::TObject*) { SlotSplitButtonChange(); };
  // The handler gets 0 to 15 and turns it into slots 1 to 16, where 1 to 8 are inputs and 9 to 16
  // outputs.
  for (int s = 0; s < 16; ++s)
    SlotEnableButtons[size_t(s)]->OnChange = [this, s](ui::TObject*) { SlotEnableButtonChange(s); };
  // A single list frame serves every drop-down of the panel, so only one list can be open at a
  // time. SetSelectList fills it anew for each key.
  SelectFrame = new TButtonListFrame(this);
  SelectFrame->Name = "SelectFrame";
  SelectFrame->SetVisible(false);
  SelectFrame->SetParent(this);
  CreateSplitControls();
}

void TAudioIOForm::HDSDISetupButtonChange() {
  // Opens or closes the HD-SDI panel for the selected card. Without a selected slot there is no
  // card to open it for.
  const int slot = SelectedSlot();
  if (!CommandList || slot == 0) return;
  // The panel command toggles; a press that finds the panel in the state it
  // asks for leaves it.
  const int value = HDSDISetupButton->Value() != 0 ? 1 : 0;
  if ((HDSDIForm != nullptr) == (value != 0)) return;
  // The index packs both parts of the address: the rack in the upper 16 bits and the slot, counted
  // from 0, in the lower. Rack 2, slot 3 becomes 0x20002.
  CommandList->Execute(kHDSDICommand, kHDSDIPanelSub, nRack << 16 | (slot - 1), tCommandValue(value), true);
}

int TAudioIOForm::SelectedSlot() const {
  // Returns 1 to 8 for an input slot, 9 to 16 for an output slot and 0 when no socket with a
  // channel is selected. Callers must test for 0 before using the result.
  if (!AssignedSocketForm || !AssignedSocketForm->Channel) return 0;
  const int id = AssignedSocketForm->SocketNumber();
  // Eight sockets make a slot: socket 0x1F08 gives 8 / 8 + 1 = 2, and output socket 0x5110 gives
  // 16 / 8 + 9 = 11.
  return id < 0x4E00 ? (id & 0xFF) / 8 + 1 : (id & 0xFF) / 8 + 9;
}

void TAudioIOForm::RefreshCardValues() {
  // Does nothing until CreateControlButtons has made the controls. Afterwards it sets the card and
  // rack controls from the table alone, so calling it after a refused or finished touch brings the
  // keys back to what is really set.
  if (!CardTypeLabel) return;
  const int r = nRack, slot = SelectedSlot();
  const tRackRec& rec = RackTable[r];
  CardTypeLabel->SetCaption(slot ? SocketTypeName(rec.Slots[slot][0]) : "");
  CardTypeButton->SetVisible(slot != 0 && r != 0);
  if (!CardTypeButton->Visible()) CardTypeButton->SetValue(0);
  const bool tdif = slot != 0 && rec.Slots[slot][0] == kCtlTdif;
  // The third byte of a TDIF slot holds two codes: the word length in the upper four bits and the
  // skew in the lower. 0x12 shows "20 bit" and "none" pressed.
  const int parameter = slot ? rec.Slots[slot][2] : 0;
  for (int i = 0; i < 3; ++i) {
    TDIFWordButtons[size_t(i)]->SetVisible(tdif);
    TDIFWordButtons[size_t(i)]->SetValue(tdif && (parameter >> 4) == i);
  }
  for (int i = 0; i < 4; ++i) {
    TDIFSkewButtons[size_t(i)]->SetVisible(tdif);
    TDIFSkewButtons[size_t(i)]->SetValue(tdif && (parameter & 0x0F) == i);
  }
  // The selected socket's group name, editable while it has a group and the
  // lock allows IO changes.
  if (ActiveEditLabel != GroupNameLabel) {
    const int group = SelectedSocketGroup();
    const bool input = slot != 0 && AssignedSocketForm->SocketNumber() < 0x4E00;
    // The group is -1 when there is none, and the test comes first so that the list is never
    // indexed with it.
    GroupNameLabel->SetCaption(group < 0 ? "" : (input ? InputSocketGroups : OutputSocketGroups).Lines[size_t(group)].first);
    GroupNameLabel->SetEnabled(group >= 0);
    GroupNameLabel->SetEditable(group >= 0 && SecurityAllows(kIOChangesClass));
    GroupNameButton->SetEnabled(group >= 0 && SecurityAllows(kIOChangesClass));
  }
  // A networked box: its ID, editable unless the box only sends to us.
  const bool networked = (rec.RackType == 8 || rec.RackType == 9 || rec.RackType == 49) &&
                         (rec.Slots[1][0] | rec.Slots[9][0]) == kCtlBoxNetworkCard;
  NetworkIDCaption->SetVisible(networked);
  NetworkIDLabel->SetVisible(networked);
  // ID 0 means that none is set and is shown as an empty label.
  if (ActiveEditLabel != NetworkIDLabel) NetworkIDLabel->SetCaption(rec.NetworkID ? std::to_string(rec.NetworkID) : "");
  NetworkIDLabel->SetEnabled(networked && rec.ConnectState != kCtlReceiveOnly);
  const bool hdsdi = slot != 0 && rec.Slots[slot][0] == kCtlHDSDI;
  HDSDISetupButton->SetVisible(hdsdi);
  HDSDISetupButton->SetValue(HDSDIForm != nullptr);
  // An open panel moves to the selected card.
  if (hdsdi && HDSDIForm && (HDSDIForm->Rack != r || HDSDIForm->Slot != (slot - 1) % 8))
    HDSDIForm->SetRackSlot(r, slot - 1);
  const bool rack = r != 0;
  RackCopyToLabel->SetCaption(rack ? "copy to: " + (rec.CopyToRack ? tConsole::GetRackNumberName(rec.CopyToRack)
                                                                   : std::string("none"))
                                   : "");
  RackCopyToButton->SetVisible(rack);
  DeviceTypeButton->SetVisible(rack);
  ConnectionButton->SetVisible(rack);
  AutoConformCardButton->SetVisible(slot != 0 && r != 0);
  AutoConformRackButton->SetVisible(r != 0);
  const int type = rec.RackType;
  AMMControlButton->SetVisible(type == kAMMCardRackType);
  KlangControlButton->SetVisible(type == kKlangControlRack);
  AVBControlButton->SetVisible(type == kAVBControlRack);
  AMMControlButton->SetValue(AMMControlForm && AMMControlForm->nRack == r ? 1 : 0);
  KlangControlButton->SetValue(KlangControlForm && KlangControlForm->nRack == r ? 1 : 0);
  // An open AVB panel follows the selected rack while it is an AVB card.
  if (AVBControlForm && AVBControlForm->nRack != r)
    AVBControlPanelCommand(r, true, type == kAVBControlRack ? 1 : 0);
  DefaultRackButton->SetVisible(type <= 7 || type == 11 || type == 43 || type == 50 || type == 51);
  UnrouteAllOutputsButton->SetEnabled(type != kCtlPlugInServerRack);
  const bool onLoops = OptocoreRack221(r);
  EnableAllInputsButton->SetVisible(onLoops);
  EnableAllOutputsButton->SetVisible(onLoops);
  // A rack that is not shared shows no connect state at all, whatever its entry still holds, and
  // its three state keys cannot be pressed.
  const bool shared = RackShared(r);
  RackSharedButton->SetValue(shared);
  RackIsolateButton->SetValue(shared && rec.ConnectState == 0);
  RackReceiveOnlyButton->SetValue(shared && rec.ConnectState == 1);
  RackFullControlButton->SetValue(shared && rec.ConnectState == 2);
  for (tKXButton32* b : {RackIsolateButton, RackReceiveOnlyButton, RackFullControlButton}) b->SetEnabled(shared);
}

// ---- The drop-down list and the confirmation ----

void TAudioIOForm::SetSelectList(tKXButton32* Button, const std::vector<std::pair<std::string, int>>& Entries,
                                 int Current, std::function<void(int ID)> Picked) {
  // Must come first: it closes a list that another key has open and lets that key up before the
  // shared frame is filled again.
  CancelActiveDropDown();
  ActiveDropDownButton = Button;
  SelectFrame->ClearList();
  for (const auto& [caption, id] : Entries) SelectFrame->AddToList(caption, id);
  // Every list opens in the value column, below the port's state, where
  // no socket strip lies under it; longer lists scroll.
  const int rows = std::clamp(int(Entries.size()), 1, kCtlListRows);
  SelectFrame->SetBounds(kCtlColumnLeft + (kCtlColumnWidth - 140) / 2, kCtlListTop, 140,
                         rows * TButtonListFrame::kButtonPitch + 6);
  SelectFrame->OptimiseHeight(rows, rows);
  SelectFrame->SetList(Current, [this, Button, Picked](ui::TObject*) {
    // The pick is read and the list fully put away before Picked runs, because Picked may open a
    // question of its own. Clearing ActiveDropDownButton before the key is let up also means that
    // a release reported for that key finds no open list and is not taken as a release without a
    // pick.
    const int id = SelectFrame->SelectedID();
    ActiveDropDownButton = nullptr;
    SelectFrame->SetVisible(false);
    ShowExpandedSocket();
    Button->SetValue(0);
    Picked(id);
  });
  // Kept for DropDownReleased, which calls the same function with 0 when the key is let up without
  // a pick.
  DropDownPicked = Picked;
  SelectFrame->SetVisible(true);
  BringChildToFront(SelectFrame);
  ShowExpandedSocket();
}

void TAudioIOForm::DropDownReleased(tKXButton32* Button) {
  // Ignores a release of a key whose list is already closed, whether by a pick or by
  // CancelActiveDropDown.
  if (ActiveDropDownButton != Button) return;
  ActiveDropDownButton = nullptr;
  SelectFrame->SetVisible(false);
  ShowExpandedSocket();
  // The callback is copied before the call, as it could lead to another list being opened, which
  // replaces DropDownPicked. An ID of 0 means "no pick", and each chooser decides what that does:
  // a connection or a card is offered for removal, a device type stays.
  if (auto picked = DropDownPicked) picked(0);
}

void TAudioIOForm::CancelActiveDropDown() {
  // Closes the list without telling its chooser, so unlike DropDownReleased it can never lead to a
  // question or a change.
  if (!ActiveDropDownButton) return;
  tKXButton32* b = ActiveDropDownButton;
  ActiveDropDownButton = nullptr;
  SelectFrame->SetVisible(false);
  ShowExpandedSocket();
  b->SetValue(0);
}

void TAudioIOForm::CallConfirm(const std::string& Message, std::function<void(bool Confirmed)> OnAnswer) {
  // Only one question can be open. A new one takes the older one back unanswered and resets the
  // marks that belong to it, so callers set their own marks and ConfirmButton after CallConfirm
  // has returned, not before.
  CancelConfirm();
  const gfx::TRect area(Left(), Top(), Left() + Width(), Top() + Height());
  ConfirmForm = ConfirmBox(
      this, area, Message,
      [this, OnAnswer](tConfirmForm*, bool Confirmed) {
        // The form is forgotten before the answer is handled, so OnAnswer finds no open question
        // and may ask the next one. The waiting key is taken out first for the same reason and let
        // up last.
        ConfirmForm = nullptr;
        tKXButton32* b = std::exchange(ConfirmButton, nullptr);
        OnAnswer(Confirmed);
        if (b) b->SetValue(0);
      },
      0);
}

void TAudioIOForm::CancelConfirm() {
  if (tKXButton32* b = std::exchange(ConfirmButton, nullptr)) b->SetValue(0);
  // A remap whose question goes unanswered is no longer about to run.
  if (!DontClearConformActive) {
    ConformOptocoreActive = false;
    ConformRemapAllActive = false;
  }
  if (!ConfirmForm) return;
  // The pointer and the event are cleared before the form closes, so closing it cannot be taken
  // for an answer by the caller that asked.
  tConfirmForm* f = ConfirmForm;
  ConfirmForm = nullptr;
  f->ConfirmEvent = nullptr;
  f->FormClose();
  if (std::exchange(ConformAllAsking, false)) ConformAllButton->SetValue(0);
}

// ---- Port properties ----

void TAudioIOForm::DeviceTypeButtonChange() {
  // A latching key opens the list when it goes down and closes it when it is let up. The other
  // drop-down keys follow the same pattern.
  if (DeviceTypeButton->Value() == 0) {
    DropDownReleased(DeviceTypeButton);
    return;
  }
  if (!CtlGuarded(DeviceTypeButton) || nRack == 0) {
    DeviceTypeButton->SetValue(0);
    GetValues();
    return;
  }
  std::vector<std::pair<std::string, int>> entries;
  for (int t : DeviceTypeChoices(nRack, Mode96k)) entries.emplace_back(RackTypeName(t), t);
  SetSelectList(DeviceTypeButton, entries, RackTable[nRack].RackType, [this](int Type) { DeviceTypeSelected(Type); });
}

void TAudioIOForm::DeviceTypeSelected(int Type) {
  // A release picks nothing; a rack never becomes "no rack" from the list.
  if (Type == 0 || Type == RackTable[nRack].RackType) return;
  // The rack is held from here on, since the selection may move while the question is open and the
  // answer must still apply to the rack that was asked about.
  const int rack = nRack;
  CallConfirm(kCtlLoseSettings, [this, rack, Type](bool Confirmed) {
    if (!Confirmed) return;
    CtlRun(kCtlRackTypeSub, rack, Type);
    // Marked after the command, so the rack's entry already holds its new type.
    if (IsOptocorePort(RackTable[rack].EnginePort)) MarkOptocoreRackUsed(rack);
  });
}

void TAudioIOForm::ConnectionButtonChange() {
  if (ConnectionButton->Value() == 0) {
    DropDownReleased(ConnectionButton);
    return;
  }
  if (!CtlGuarded(ConnectionButton) || nRack == 0) {
    ConnectionButton->SetValue(0);
    GetValues();
    return;
  }
  std::vector<std::pair<std::string, int>> entries;
  for (int32_t id : ConnectionChoices(nRack, Mode96k)) entries.emplace_back(ConnectionChoiceName(id), int(id));
  const int rack = nRack;
  SetSelectList(ConnectionButton, entries, RackTable[rack].EnginePort, [this, rack](int Port) {
    // The old port is read when the pick is made, not when the list was opened.
    const int old = RackTable[rack].EnginePort;
    auto move = [rack, old, Port] {
      const bool optical = IsOptocorePort(Port & 0xFF);
      // A rack leaving the loops is marked while its entry still names the old port, and one
      // arriving is marked after the command, when the entry names the new one. Moving from one
      // loop port to another marks it twice.
      if (IsOptocorePort(old)) MarkOptocoreRackUsed(rack);
      CtlRun(kCtlConnectionSub, rack, Port);
      if (optical) MarkOptocoreRackUsed(rack);
    };
    if (Port == 0) {
      // Released without a pick: a rack without a port stays so; one with
      // a port is disconnected only when the operator agrees.
      if (old == 0) return;
      CallConfirm(kCtlLoseSettings, [move](bool Confirmed) {
        if (Confirmed) move();
      });
      return;
    }
    // Advice only: one of racks 1 to 8 is going from ports 1 to 8 to the loops. The move below is
    // made without waiting for a reply.
    if (rack <= 8 && CtlMadiOrCat5Port(old) && IsOptocorePort(Port & 0xFF) &&
        ModelConsoleHooks.ShowInformation)
      ModelConsoleHooks.ShowInformation(
          std::string("MADI Ports\r\nIt is recommended that ports 1 to ") + "8" +
              " remain connected to MADI,\r\nparticularly if switching between 48k and 96k sample rates.",
          0, nullptr);
    move();
  });
}

void TAudioIOForm::AddPortButtonChange() {
  if (AddPortButton->Value() == 0) {
    DropDownReleased(AddPortButton);
    return;
  }
  if (!CtlGuarded(AddPortButton)) {
    AddPortButton->SetValue(0);
    return;
  }
  std::vector<std::pair<std::string, int>> entries;
  // Adding needs no selected rack, so nRack is not tested here as it is for the other lists. The
  // type goes out as the command's index, and -1 matches no entry, so none is shown as current.
  for (int t : AddPortChoices(Mode96k)) entries.emplace_back(RackTypeName(t), t);
  SetSelectList(AddPortButton, entries, -1, [](int Type) {
                  // Type 0 would let the command choose one: a release adds nothing.
                  if (Type != 0) CtlRun(kCtlAddPortSub, Type, 0);
                });
}

void TAudioIOForm::RemovePortButtonChange() {
  if (RemovePortButton->Value() == 0) return;
  const int rack = nRack;
  if (!CtlGuarded(RemovePortButton) || rack == 0) {
    RemovePortButton->SetValue(0);
    return;
  }
  // Both are read before the removal, after which the entry no longer describes the old device.
  // The mark for the loops must be set before it for the same reason.
  const int type = RackTable[rack].RackType, port = RackTable[rack].EnginePort;
  if (IsOptocorePort(port)) MarkOptocoreRackUsed(rack);
  CtlRun(kCtlRemovePortSub, rack, 0);
  // Below 96k these types can have a second rack on the same port. It is looked up once the first
  // is gone and removed as well, so no half is left behind.
  if (!Mode96k && (type == 51 || type == 79)) {
    const int other = FindRackByTypeAndPort(type, port);
    if (other > 0 && other != rack) CtlRun(kCtlRemovePortSub, other, 0);
  }
  RemovePortButton->SetValue(0);
}

void TAudioIOForm::RackCopyToButtonChange() {
  if (RackCopyToButton->Value() == 0) {
    DropDownReleased(RackCopyToButton);
    return;
  }
  if (!CtlGuarded(RackCopyToButton) || nRack == 0) {
    RackCopyToButton->SetValue(0);
    return;
  }
  std::vector<std::pair<std::string, int>> entries;
  // Lists the possible targets by their numbered names, with the present target shown as current.
  for (int r : CopyToChoices(nRack)) entries.emplace_back(tConsole::GetRackNumberName(r), r);
  const int rack = nRack;
  SetSelectList(RackCopyToButton, entries, RackTable[rack].CopyToRack, [rack](int Target) {
                  // A release stops a copy that runs and does nothing else.
                  if (Target != 0 || RackTable[rack].CopyToRack != 0) CtlRun(kCtlCopyAudioSub, rack, Target);
                });
}

void TAudioIOForm::RackSharedButtonChange() {
  if (!CtlGuarded(RackSharedButton) || nRack == 0) {
    RefreshCardValues();
    return;
  }
  // The key's new position is the wish. The refresh that follows shows what the table holds, so a
  // command without effect leaves the key as it was.
  CtlRun(kCtlShareSub, nRack, RackSharedButton->Value() != 0 ? 1 : 0);
  RefreshCardValues();
}

void TAudioIOForm::RackConnectStateButtonChange(int State) {
  tKXButton32* b = State == 0 ? RackIsolateButton : State == 1 ? RackReceiveOnlyButton : RackFullControlButton;
  // A press on the key that is already down would let it up. The refresh puts it down again, which
  // makes the three keys act as a group with one choice.
  if (b->Value() == 0) {
    RefreshCardValues();
    return;
  }
  const int rack = nRack;
  if (!CtlGuarded(b) || rack == 0) {
    RefreshCardValues();
    return;
  }
  // Isolating a rack, or changing between receive only and full control, overwrites neither side
  // afresh and runs at once. Only the step out of isolation goes on to the question.
  if (State == 0 || RackTable[rack].ConnectState != 0) {
    CtlRun(kCtlConnectStateSub, rack, State);
    RefreshCardValues();
    return;
  }
  // Leaving isolation takes one side's settings over the other's: asked.
  b->SetValue(0);
  CallConfirm(State == 1 ? kCtlReceiveOnlyMessage : kCtlFullControlMessage, [this, rack, State](bool Confirmed) {
    if (Confirmed) CtlRun(kCtlConnectStateSub, rack, State);
    RefreshCardValues();
  });
}

void TAudioIOForm::GlobalConnectStateButtonChange(int State) {
  tKXButton32* b = GlobalConnectStateButtons[size_t(State)];
  if (b->Value() == 0) return;
  const bool allowed = CtlGuarded(b);
  // These keys act as momentary ones: the press is read, the lock is asked, and the key comes up
  // whatever the answer.
  b->SetValue(0);
  if (!allowed) return;
  std::vector<int> racks;
  bool isolated = false;
  for (int r = 0; r <= 49 && r < kRackCount; ++r) {
    if (!RackShared(r)) continue;
    isolated = isolated || RackTable[r].ConnectState == 0;
    // Isolate goes to every shared rack. The other two states go only to racks not yet in them,
    // which saves settings from being transferred again.
    if (State == 0 || RackTable[r].ConnectState != State) racks.push_back(r);
  }
  // The list is copied into the function, so the racks changed after a yes are exactly those found
  // when the key was pressed.
  auto apply = [this, racks, State] {
    for (int r : racks) CtlRun(kCtlConnectStateSub, r, State);
    RefreshCardValues();
  };
  // The question is skipped when no shared rack is isolated, following the same rule as for a
  // single rack.
  if (State == 0 || !isolated) {
    apply();
    return;
  }
  CallConfirm(State == 1 ? "You are about to overwrite all shared port settings on this console\r\n"
                           "with the current settings from the connected devices. Is this OK?"
                         : "You are about to update all shared devices with settings from this console.\r\n"
                           "This may affect live audio.  Is this OK?",
              [apply](bool Confirmed) {
                if (Confirmed) apply();
              });
}

// ---- The card row ----

void TAudioIOForm::CardTypeButtonChange() {
  if (CardTypeButton->Value() == 0) {
    DropDownReleased(CardTypeButton);
    return;
  }
  const int slot = SelectedSlot();
  if (!slot || !CtlGuarded(CardTypeButton)) {
    CardTypeButton->SetValue(0);
    GetCardValues();
    return;
  }
  const int type = RackTable[nRack].RackType;
  const int socket = AssignedSocketForm->SocketNumber();
  const bool input = socket < 0x4E00;
  std::vector<std::pair<std::string, int>> entries;
  // The low byte of the socket ID is its index within the rack's side, which CardTypeChoices needs
  // for racks that take cards in some of their slots only.
  for (int c : CardTypeChoices(type, input, socket & 0xFF, Mode96k)) entries.emplace_back(CardTypeChoiceName(type, c), c);
  SetSelectList(CardTypeButton, entries, RackTable[nRack].Slots[slot][0], [this](int Type) { CardTypeSelectButtonChange(Type); });
}

void TAudioIOForm::CardTypeSelectButtonChange(int Type) {
  const int slot = SelectedSlot();
  if (!slot) return;
  // Rack, socket and slot are fixed now, as the removal below may wait for an answer while the
  // selection moves on.
  const int rack = nRack, socket = AssignedSocketForm->SocketNumber();
  const int type = RackTable[rack].RackType;
  const int held = RackTable[rack].Slots[slot][0];
  auto apply = [this, rack, slot, socket, type, Type] {
    // The pick is a different kind of code on each group of racks, as CardTypeChoices offered it:
    // a card family, a socket type or a card.
    if (type == 8 || type == 9) {
      ChangeKCIType(rack, slot, Type);
    } else if (type == 10 || type == 51) {
      ChangeSocketType(socket, Type);
    } else {
      ChangeCardType(socket, Type);
    }
    GetCardValues();
  };
  if (Type != 0) {
    // Picking the card already held does nothing, so its settings are not reset by a mere look at
    // the list.
    if (Type != held) apply();
    return;
  }
  // The list released without a pick: an empty slot stays empty; a card
  // goes only when the operator agrees to lose its settings.
  if (held == 0) return;
  CallConfirm(kCtlLoseSettings, [apply](bool Confirmed) {
    if (Confirmed) apply();
  });
}

void TAudioIOForm::ChangeSocketType(int Socket, int Type) {
  const int rack = nRack;
  const int slot = Socket < 0x4E00 ? (Socket & 0xFF) / 8 + 1 : (Socket & 0xFF) / 8 + 9;
  // Noted before the command, to see afterwards whether the slot went from empty to filled or
  // back. Only such a change marks a rack on the loops as used. A swap of one type for another
  // does not.
  const bool wasEmpty = RackTable[rack].Slots[slot][0] == 0;
  CtlRun(kCtlSocketTypeSub, Socket, Type);
  if (IsOptocorePort(RackTable[rack].EnginePort) && wasEmpty != (RackTable[rack].Slots[slot][0] == 0))
    MarkOptocoreRackUsed(rack);
}

void TAudioIOForm::ChangeCardType(int Socket, int Type) {
  const bool input = Socket < 0x4E00;
  const int group = Socket >> 8;
  // The upper byte of the ID names side and rack: 0x1F is 31, so rack 3 on the input side, and
  // 0x51 is 81, rack 3 on the output side.
  const int rack = input ? group - 28 : group - 78;
  if (rack < 0 || rack >= kRackCount) return;
  // One-way cards sit on their own side of the slot pair.
  if (input && (Type == 1 || Type == 3 || Type == 8)) {
    // The slot touched is emptied first, then the card goes to the other half. Picking card 3 on
    // input 0x1F08 clears 0x1F08 and carries on with output 0x5108. Everything below must use the
    // side of the new Socket, not the one passed in.
    CtlRun(kCtlCardSub, Socket, 0);
    Socket += kCtlRackSideOffset;
  } else if (!input && (Type == 2 || Type == 4 || Type == 10 || Type == 21 || Type == 22)) {
    CtlRun(kCtlCardSub, Socket, 0);
    Socket -= kCtlRackSideOffset;
  }
  const bool in = Socket < 0x4E00;
  const int slot = (Socket & 0xFF) / 8 + (in ? 1 : 9);
  if (slot < 1 || slot > kRackSlots) return;
  const tRackRec& rec = RackTable[rack];
  const int rackType = rec.RackType;
  // Whether a card fills both halves depends on the rack too: in the listed rack types, cards 26,
  // 27 and 25 stand on one side only, and card 33 is never written twice from here.
  auto twoWay = [rackType](int t) {
    if (!CtlTwoWayCardCode(t) || t == 33) return false;
    if ((t == 26 || t == 27) && (rackType == 29 || rackType == 30)) return false;
    if (t == 25 && (rackType == 31 || rackType == 32 || rackType == 37 || rackType == 38)) return false;
    return true;
  };
  // Copied before any command below changes the slot, since rec refers to the live table.
  const int old = rec.Slots[slot][0];
  const int pairSocket = in ? Socket + kCtlRackSideOffset : Socket - kCtlRackSideOffset;
  const int pairSlot = in ? slot + 8 : slot - 8;
  if (old == kCtlAviom && Type != kCtlAviom) {
    // An Aviom card spans two output slots; counted from above, an even run
    // makes this slot the second of its pair.
    int above = 0;
    // With an Aviom pair in slots 11 and 12, slot 12 finds none above it, so its other half is
    // slot 11. Slot 11 finds one, so its other half is slot 12. That half is cleared with it, as
    // half an Aviom card cannot stay.
    for (int s = slot + 1; s <= 15 && RackTable[rack].Slots[s][0] == kCtlAviom; ++s) ++above;
    const int other = above % 2 == 0 ? slot - 1 : slot + 1;
    if (other >= 9 && other <= kRackSlots && RackTable[rack].Slots[other][0] == kCtlAviom)
      CtlRun(kCtlCardSub, (78 + rack) << 8 | (other - 9) * 8, 0);
  }
  // When a two-way card gives way to a one-way card or an empty slot, its other half has to go as
  // well, but only if that half still holds the same card.
  if (twoWay(old) && !twoWay(Type) && RackTable[rack].Slots[pairSlot][0] == old) CtlRun(kCtlCardSub, pairSocket, 0);
  CtlRun(kCtlCardSub, Socket, Type);
  // A rack of type 8 or 9 on the loops has its sides filled separately by ChangeKCIType, so the
  // second half is not written here.
  const bool boxOnLoops = (rackType == 8 || rackType == 9) && IsOptocorePort(rec.EnginePort);
  if (twoWay(Type) && !boxOnLoops) CtlRun(kCtlCardSub, pairSocket, Type);
}

void TAudioIOForm::ChangeKCIType(int Rack, int Slot, int KCIType) {
  const tRackRec& rec = RackTable[Rack];
  // Away from the loops one family fills the whole rack, so all slots on both sides are set.
  int first = 1, last = kRackSlots;
  if (IsOptocorePort(rec.EnginePort)) {
    // On the loops the cards of a side must follow one another without a gap. Choosing a family at
    // slot 3 sets slots 1 to 3, and choosing none at slot 3 empties slots 3 to 8. The other side
    // keeps what it has.
    const int sideFirst = Slot <= 8 ? 1 : 9, sideLast = Slot <= 8 ? 8 : kRackSlots;
    first = KCIType != 0 ? sideFirst : Slot;
    last = KCIType != 0 ? Slot : sideLast;
  }
  const int card = KCICardTypeToIODeviceType(KCIType);
  for (int s = first; s <= last; ++s) {
    // A slot that cannot take this family is emptied rather than left with its former card.
    const int wanted = KCICardAllowedInSlotType(s, KCIType) ? card : 0;
    // Slots that already hold the right card are passed over, which spares their settings and
    // saves commands.
    if (RackTable[Rack].Slots[s][0] != wanted)
      ChangeCardType(s <= 8 ? (28 + Rack) << 8 | (s - 1) * 8 : (78 + Rack) << 8 | (s - 9) * 8, wanted);
  }
  // A card with a box behind it: the box hears the channel names and is
  // asked for its own names and its status.
  if (KCIType == kCtlBoxCardFamily) {
    SendChannelNamesToCards(nRack);
    RequestBoxChannelNames(nRack);
    RequestBoxStatus(nRack);
  }
}

void TAudioIOForm::TDIFWordButtonChange(int Code) {
  tKXButton32* b = TDIFWordButtons[size_t(Code)];
  const int slot = SelectedSlot();
  if (b->Value() == 0 || !slot) return;
  if (!CtlGuarded(b)) {
    RefreshCardValues();
    return;
  }
  // Only the upper four bits change and the skew is kept: with 0x13 stored, "24 bit" sends 0x23.
  // The skew handler does the reverse, so the same key code 1 on 0x23 gives 0x21.
  CtlRun(kCtlCardParametersSub, AssignedSocketForm->SocketNumber(), (Code << 4) + (RackTable[nRack].Slots[slot][2] & 0x0F));
  RefreshCardValues();
}

void TAudioIOForm::TDIFSkewButtonChange(int Code) {
  tKXButton32* b = TDIFSkewButtons[size_t(Code)];
  const int slot = SelectedSlot();
  if (b->Value() == 0 || !slot) return;
  if (!CtlGuarded(b)) {
    RefreshCardValues();
    return;
  }
  CtlRun(kCtlCardParametersSub, AssignedSocketForm->SocketNumber(), (RackTable[nRack].Slots[slot][2] & 0xF0) + Code);
  RefreshCardValues();
}

void TAudioIOForm::MADI96kModeButtonChange(tKXButton32* Button, int Mode) {
  // Letting a mode key up is ignored. After a press the speed keys are set from the rack, so one
  // that was refused or had no effect falls back.
  if (Button->Value() == 0) return;
  if (!CtlGuarded(Button)) {
    SetMADISpeedButtons();
    return;
  }
  CtlRun(kCtlMADIModeSub, nRack, Mode);
  SetMADISpeedButtons();
}

void TAudioIOForm::KCISRCButtonChange() {
  if (!CtlGuarded(KCISRCButton)) {
    GetValues();
    return;
  }
  CtlRun(kCtlKCISRCSub, nRack, KCISRCButton->Value() != 0 ? 1 : 0);
}

void TAudioIOForm::SlotSplitButtonChange() {
  const int slot = SelectedSlot();
  if (!slot || !AssignedSocketForm) return;
  // Read before the key is turned back, as this is the only record of what the operator wants.
  const bool on = SplitCardButton->Value() != 0;
  // The button shows the split as it is until the operator agrees.
  SplitCardButton->SetValue(on ? 0 : 1);
  if (!CtlGuarded(SplitCardButton)) {
    GetCardValues();
    return;
  }
  // The warning names what will be lost: gain offsets when a split is undone, the card itself for
  // all consoles on the loops, or existing routes elsewhere.
  std::string message = "This changes the audio outputs for this rack\r\n";
  if (!on)
    message += "and clears all gain offsets on the split outputs,\r\n"
               "so restoring the split may be at different audio levels.\r\nContinue?";
  else if (IsOptocorePort(RackTable[nRack].EnginePort))
    message += "and will prevent this output card from being used by any console.\r\nContinue?";
  else
    message += "and will unroute anything already routed to this output card.\r\nContinue?";
  const int socket = AssignedSocketForm->SocketNumber();
  CallConfirm(message, [this, socket, on](bool Confirmed) {
    if (Confirmed) CtlRun(kCtlSplitSub, socket, on ? 1 : 0);
    GetCardValues();
  });
}

void TAudioIOForm::SlotEnableButtonChange(int SlotIndex) {
  tKXButton32* b = SlotEnableButtons[size_t(SlotIndex)];
  if (!CtlGuarded(b)) {
    GetValues();
    return;
  }
  const int slot = SlotIndex + 1;
  // The command addresses a slot by its first socket. For rack 3, slot 10 this is 81 << 8 | 8 =
  // 0x5108.
  const int first = slot <= 8 ? (28 + nRack) << 8 | (slot - 1) * 8 : (78 + nRack) << 8 | (slot - 9) * 8;
  // An input slot is enabled with 0 and an output slot with this console's own ID, which claims
  // it. 255 switches off either kind.
  const int on = slot <= 8 ? 0 : OwnOptocoreID[0];
  CtlRun(kCtlEngineIDSub, first, b->Value() != 0 ? on : 255);
  GetValues();
}

void TAudioIOForm::AutoConformCardButtonChange() {
  if (AutoConformCardButton->Value() == 0) return;
  const int slot = SelectedSlot();
  if (slot && CtlGuarded(AutoConformCardButton)) {
    // Reads which card the rack reports in this slot and sets the slot to match. ChangeCardType
    // then takes care of the other half and of the right side.
    const int detected = RackSlotCardType(nRack, slot);
    int socket = AssignedSocketForm->SocketNumber();
    if (detected == kCtlAviom) {
      // An Aviom card spans two slots: with an odd number of Aviom slots
      // from here up, this is the second slot of its pair.
      int held = 0;
      // With Aviom cards in slots 11 and 12, slot 12 counts one and moves back by eight sockets to
      // slot 11, while slot 11 counts two and stays. The change thus starts at the first slot of
      // the pair.
      for (int s = slot; s <= 15; ++s) held += RackTable[nRack].Slots[s][0] == kCtlAviom;
      if (held % 2 == 1) socket -= 8;
    }
    ChangeCardType(socket, detected);
  }
  AutoConformCardButton->SetValue(0);
}

void TAudioIOForm::AutoConformRackButtonChange() {
  if (AutoConformRackButton->Value() == 0) return;
  if (nRack != 0 && CtlGuarded(AutoConformRackButton)) {
    AutoConformRack(nRack);
    // The owners of the output slots are asked for after the conform, on the loop that the rack is
    // connected to.
    RequestRackOutputEngineIDs(IsOptocoreLoop2(RackTable[nRack].EnginePort) ? 1 : 0, nRack);
  }
  AutoConformRackButton->SetValue(0);
}

void TAudioIOForm::EnableAllButtonChange(bool Outputs) {
  tKXButton32* b = Outputs ? EnableAllOutputsButton : EnableAllInputsButton;
  if (!CtlGuarded(b)) {
    GetValues();
    return;
  }
  const int own = OwnOptocoreID[0];
  // The same values as for a single slot key: the own ID for outputs, 0 for inputs and 255 to
  // disable.
  const int value = b->Value() != 0 ? (Outputs ? own : 0) : kCtlNoEngine;
  const tRackRec& rec = RackTable[nRack];
  std::vector<int> slots;
  for (int s = Outputs ? 9 : 1; s <= (Outputs ? 16 : 8); ++s) {
    // Empty slots and slots already in the wanted state need no command, so the list can end up
    // empty and nothing is sent.
    if (rec.Slots[s][0] == 0 || rec.Slots[s][5] == value) continue;
    // Outputs: only cards no other console feeds, and no split card's.
    if (Outputs && ((rec.Slots[s - 8][4] & 0x02) || (rec.Slots[s][5] != kCtlNoEngine && rec.Slots[s][5] != own)))
      continue;
    slots.push_back(s);
  }
  // One refresh for the series: the last card through 2000/21.
  for (size_t i = 0; i < slots.size(); ++i) {
    const int s = slots[i];
    const int first = s <= 8 ? (28 + nRack) << 8 | (s - 1) * 8 : (78 + nRack) << 8 | (s - 9) * 8;
    CtlRun(i + 1 == slots.size() ? kCtlEngineIDSub : kCtlEngineIDSeriesSub, first, value);
  }
  GetValues();
}

// ---- Splits and gain tracking ----

void TAudioIOForm::CreateSplitControls() {
  // The card splits, in three narrow columns of the sharing view under its
  // caption, two-line captions: the MADI split rows, the all-cards row and
  // the selected card's row.
  constexpr int kColumnWidth = 50, kRowHeight = 24, kSplitsLeft = 2, kSplitsTop = 170;
  auto place = [this](tKXLabel32* c, const std::string& Name, const std::string& Caption, int Column, int Top) {
    c->Name = Name;
    c->SetBounds(kSplitsLeft + Column * (kColumnWidth + 2), Top, kColumnWidth, kRowHeight);
    c->SetCaption(Caption);
    c->Font.Size = 7;
    // The split controls start hidden. CheckAllSlotsSplitButtons shows the MADI and all-cards rows
    // once a rack is selected that has them.
    c->SetVisible(false);
    c->SetParent(SplitsSharingPanel);
  };
  auto button = [&place, this](const std::string& Name, const std::string& Caption, int Column, int Top) {
    auto* b = new tKXButton32(this);
    place(b, Name, Caption, Column, Top);
    b->SetCurveMax(1);
    b->SetLatching(true);
    return b;
  };
  const char* const sides[2] = {"Main", "Aux"};
  for (int tag = 0; tag < 2; ++tag) {
    const int top = kSplitsTop + tag * (kRowHeight + 2);
    auto* l = new tKXLabel32(this);
    place(l, std::string("Madi") + sides[tag] + "SplitLabel", std::string("MADI ") + sides[tag], 0, top);
    l->SetColor(gfx::clNone);
    l->SetBorderSize(0);
    MadiSplitLabels[size_t(tag)] = l;
    auto* track = button(std::string("Madi") + sides[tag] + "GainTrackButton", "gain_tracking", 1, top);
    track->OnChange = [this, tag](ui::TObject*) { MadiGainTrackButtonChange(tag); };
    MadiGainTrackButtons[size_t(tag)] = track;
    auto* reset = button(std::string("Madi") + sides[tag] + "GainTrackResetButton", "gain track_reset", 2, top);
    reset->OnChange = [this, tag](ui::TObject*) { MadiGainTrackResetButtonChange(tag); };
    MadiGainTrackResetButtons[size_t(tag)] = reset;
  }
  // CheckAllSlotsSplitButtons takes a non-null AllSlotsSplitButton as the sign that the rows
  // exist, so the MADI rows are made first.
  const int allTop = kSplitsTop + 2 * (kRowHeight + 2), cardTop = allTop + kRowHeight + 2;
  AllSlotsSplitButton = button("AllSlotsSplitButton", "split all_cards", 0, allTop);
  AllSlotsSplitButton->OnChange = [this](ui::TObject*) { AllSlotsSplitButtonChange(); };
  AllSlotsGainTrackButton = button("AllSlotsGainTrackButton", "gain_tracking", 1, allTop);
  AllSlotsGainTrackButton->OnChange = [this](ui::TObject*) { AllSlotsGainTrackButtonChange(); };
  AllSlotsGainTrackResetButton = button("AllSlotsGainTrackResetButton", "gain track_reset", 2, allTop);
  AllSlotsGainTrackResetButton->OnChange = [this](ui::TObject*) { AllSlotsGainTrackResetButtonChange(); };
  // A networked box's ID stands in the card view in the place of the MADI
  // mode keys, which a box never shows.
  NetworkIDCaption = new tKXLabel32(this);
  NetworkIDCaption->Name = "NetworkIDCaption";
  NetworkIDCaption->SetBounds(kCtlColumnLeft, 454, 70, 16);
  NetworkIDCaption->SetCaption("Network ID");
  NetworkIDCaption->SetColor(gfx::clNone);
  NetworkIDCaption->SetBorderSize(0);
  NetworkIDCaption->SetVisible(false);
  NetworkIDCaption->SetParent(this);
  NetworkIDLabel = new tKXLabel32(this);
  NetworkIDLabel->Name = "NetworkIDLabel";
  NetworkIDLabel->SetBounds(kCtlColumnLeft + 74, 452, 80, 20);
  NetworkIDLabel->SetColor(gfx::clWhite);
  NetworkIDLabel->SetEditable(true);
  NetworkIDLabel->SetNumeric(true);
  // Three digits are enough for the largest ID, 255. NetworkIDLabelChange still checks the range,
  // as 999 fits too.
  NetworkIDLabel->MaxLength = 3;
  NetworkIDLabel->SetVisible(false);
  NetworkIDLabel->SetParent(this);
  NetworkIDLabel->OnChange = [this](ui::TObject*) { NetworkIDLabelChange(); };
  // The remaps stand in the Optocore set-up: the two whole ones side by
  // side in its quick part, "Remap Inputs" between the two loops' lock
  // indicators in its custom part.
  auto remapKey = [this](const std::string& Name, const std::string& Caption, int Left, int Top, bool Latching) {
    auto* b = new tKXButton32(this);
    b->Name = Name;
    // The two whole remaps at 2 and 80 are 74 wide and "Remap Inputs" at 44 is 70. The width is
    // told from the left edge, so moving a key also changes its size.
    b->SetBounds(Left, Top, Left == 2 || Left == 80 ? 74 : 70, 30);
    b->SetCaption(Caption);
    b->Font.Size = 7;
    b->SetCurveMax(1);
    b->SetLatching(Latching);
    b->SetVisible(false);
    b->SetParent(SetupOptocorePanel);
    return b;
  };
  // All three show pressed while their remap is wanted.
  RemapInputsButton = remapKey("RemapInputsButton", "Remap_Inputs", 44, 184, true);
  RemapInputsButton->OnChange = [this](ui::TObject*) { RemapInputsButtonChange(); };
  ConformOptocoreButton = remapKey("ConformOptocoreButton", "Remap All_Optocore", 2, 44, true);
  ConformOptocoreButton->OnChange = [this](ui::TObject*) { ConformOptocoreButtonChange(); };
  ConformRemapAllButton = remapKey("ConformRemapAllButton", "Single_Console", 80, 44, true);
  ConformRemapAllButton->OnChange = [this](ui::TObject*) { ConformRemapAllButtonChange(); };
  // The names share the top line: the port's, then the selected socket's
  // group.
  auto renameKey = [this](const std::string& Name, int Left) {
    auto* b = new tKXButton32(this);
    b->Name = Name;
    b->SetBounds(Left, 21, kCtlRenameWidth, 18);
    b->SetCaption("rename");
    b->SetCurveMax(1);
    b->SetLatching(true);
    b->SetParent(this);
    return b;
  };
  PortNameLabel->SetWidth(kCtlPortNameWidth);
  PortNameLabel->MaxLength = kCtlNameLength;
  PortNameLabel->OnChange = [this](ui::TObject*) { PortNameLabelChange(); };
  PortNameButton = renameKey("PortNameButton", PortNameLabel->Left() + kCtlPortNameWidth + 2);
  PortNameButton->OnChange = [this](ui::TObject*) { PortNameButtonChange(); };
  auto* groupName = new tKeyedLabel(this);
  // The key event is set through the tKeyedLabel pointer before the label is stored in
  // GroupNameLabel. It lets Escape and Tab reach GroupNameLabelEditorKeyPress while a name is
  // being typed.
  groupName->OnEditorKey = [this](char& Key) { GroupNameLabelEditorKeyPress(Key); };
  GroupNameLabel = groupName;
  GroupNameLabel->Name = "GroupNameLabel";
  GroupNameLabel->SetBounds(PortNameButton->Left() + kCtlRenameWidth + 8, 22, kCtlGroupNameWidth, 16);
  GroupNameLabel->SetColor(gfx::clNone);
  GroupNameLabel->MaxLength = kCtlNameLength;
  GroupNameLabel->SetParent(this);
  GroupNameLabel->OnChange = [this](ui::TObject*) { GroupNameLabelChange(); };
  GroupNameButton = renameKey("GroupNameButton", GroupNameLabel->Left() + kCtlGroupNameWidth + 2);
  GroupNameButton->OnChange = [this](ui::TObject*) { GroupNameButtonChange(); };
  // Listening to copied audio is console-wide: it stands under the rack's
  // keys in the left column.
  ListenToCopiedButton = new tKXButton32(this);
  ListenToCopiedButton->Name = "ListenToCopiedButton";
  ListenToCopiedButton->SetBounds(4, 682, 126, 22);
  ListenToCopiedButton->SetCaption("listen to_copied audio|listening to_copied audio");
  ListenToCopiedButton->Font.Size = 7;
  ListenToCopiedButton->SetCurveMax(1);
  ListenToCopiedButton->SetLatching(true);
  ListenToCopiedButton->SetParent(this);
  ListenToCopiedButton->OnChange = [this](ui::TObject*) { ListenToCopiedButtonChange(); };
  // Its caption stays on one line, so it is wider than its neighbours.
  constexpr int kSplitKeyWidth = 66, kNarrowWidth = (kCtlColumnWidth - kSplitKeyWidth - 4) / 2;
  SplitCardButton->SetBounds(kSplitsLeft, cardTop, kSplitKeyWidth, kRowHeight);
  SplitCardButton->Font.Size = 7;
  SlotGainTrackButton = button("SlotGainTrackButton", "gain_tracking", 1, cardTop);
  // Replaces the place given by the column helper, whose columns do not fit beside the wider split
  // key.
  SlotGainTrackButton->SetBounds(kSplitsLeft + kSplitKeyWidth + 2, cardTop, kNarrowWidth, kRowHeight);
  SlotGainTrackButton->OnChange = [this](ui::TObject*) { SlotGainTrackButtonChange(); };
  SlotGainTrackResetButton = button("SlotGainTrackResetButton", "gain track_reset", 2, cardTop);
  SlotGainTrackResetButton->SetBounds(kSplitsLeft + kSplitKeyWidth + kNarrowWidth + 4, cardTop, kNarrowWidth,
                                      kRowHeight);
  SlotGainTrackResetButton->OnChange = [this](ui::TObject*) { SlotGainTrackResetButtonChange(); };
}

// ---- Renaming ----

namespace {
bool CtlBlank(const std::string& Text) {
  // An empty text counts as blank too, since all_of is true for an empty range.
  return std::all_of(Text.begin(), Text.end(), [](char c) { return c == ' ' || c == '\t'; });
}
std::string CtlPortName(int Rack) {
  // The port's name is kept in its socket groups. The input group 28 + Rack is tried first and the
  // output group 78 + Rack only if there is none, so a rack with outputs alone still has a name.
  // With neither the text is empty.
  const tGroup* g = tConsole::FindGroup(uint8_t(28 + Rack));
  if (!g) g = tConsole::FindGroup(uint8_t(78 + Rack));
  return g ? g->Name : std::string();
}
}  // namespace

void TAudioIOForm::CancelNameEditing() {
  for (tKXLabel32* l : {PortNameLabel, GroupNameLabel})
    if (l && l->Editor) {
      // Clearing Modified before the editor is left keeps the typed text from being taken as a new
      // name.
      l->Editor->Modified = false;
      l->EditorExit(l->Editor);
    }
  if (PortNameButton) PortNameButton->SetValue(0);
  if (GroupNameButton) GroupNameButton->SetValue(0);
  // Puts back the number in front of the name, which PortNameButtonChange removes for editing.
  if (PortNameLabel) PortNameLabel->SetCaption(tConsole::GetRackNumberName(nRack));
}

void TAudioIOForm::CheckSecurity() {
  // Brings the rename keys in line with the operator lock. If IO changes are no longer allowed, an
  // edit in progress is dropped and its text is not taken.
  const bool allowed = SecurityAllows(kIOChangesClass);
  if (!allowed) CancelNameEditing();
  PortNameButton->SetEnabled(allowed);
  const bool group = SelectedSocketGroup() >= 0;
  GroupNameButton->SetEnabled(group && allowed);
  GroupNameLabel->SetEditable(group && allowed);
}

void TAudioIOForm::PortNameButtonChange() {
  // The press must be read first, because CancelNameEditing lets both rename keys up. The key is
  // put down again only once the edit really starts.
  const bool pressed = PortNameButton->Value() != 0;
  CancelNameEditing();
  if (!pressed || !CtlGuarded(PortNameButton)) return;
  PortNameButton->SetValue(1);
  // The name is edited without the rack's number in front of it.
  PortNameLabel->SetCaption(CtlPortName(nRack));
  PortNameLabel->Edit();
}

void TAudioIOForm::PortNameLabelChange() {
  const std::string text = PortNameLabel->Caption();
  PortNameButton->SetValue(0);
  if (CommandList)
    CommandList->Execute(uint16_t(kAudioIOCommand), kCtlRenamePortSub, nRack, tCommandValue::OfText(text), true);
  // Shows the name from the table with its rack number again, so a name that was not accepted
  // disappears here.
  PortNameLabel->SetCaption(tConsole::GetRackNumberName(nRack));
}

int TAudioIOForm::SelectedSocketGroup() const {
  // Returns the index of the selected socket's group, or -1 if there is no socket or it has no
  // group. Index 0 counts as "no group", and an index beyond the end of the list is refused, so a
  // result of 0 or more can be used on that side's list directly.
  if (!SelectedSlot()) return -1;
  const auto* socket = dynamic_cast<const tChannel*>(AssignedSocketForm->Channel);
  if (!socket) return -1;
  const int at = socket->DataRec.SocketGroupIndex;
  const tSocketGroupList& list = AssignedSocketForm->SocketNumber() < 0x4E00 ? InputSocketGroups : OutputSocketGroups;
  return at >= 1 && at < list.Count() ? at : -1;
}

void TAudioIOForm::GroupNameButtonChange() {
  // As with the port's name, the press is read before the cancelling lets the key up. An open list
  // is closed as well, so it does not stay open beside the edit.
  const bool pressed = GroupNameButton->Value() != 0;
  CancelActiveDropDown();
  CancelNameEditing();
  if (!pressed || SelectedSocketGroup() < 0 || !CtlGuarded(GroupNameButton)) return;
  GroupNameButton->SetValue(1);
  GroupNameLabel->Edit();
}

void TAudioIOForm::GroupNameLabelChange() {
  const int at = SelectedSocketGroup();
  if (at < 0) return;
  const std::string text = GroupNameLabel->Caption();
  const bool input = AssignedSocketForm->SocketNumber() < 0x4E00;
  GroupNameButton->SetValue(0);
  if (CtlBlank(text)) {
    // The pointer is tested so that a second blank name does not put another warning on top of one
    // still open. The old name comes back in either case.
    if (!BlankGroupNameWarning) {
      BlankGroupNameWarning = ShowWarning("Socket Group name must not be blank", 0);
      BlankGroupNameWarning->SetVarPointer(&BlankGroupNameWarning);
    }
    GroupNameLabel->SetCaption((input ? InputSocketGroups : OutputSocketGroups).Lines[size_t(at)].first);
    return;
  }
  if (CommandList)
    CommandList->Execute(uint16_t(kAudioIOCommand), kCtlRenameGroupSub, AssignedSocketForm->SocketNumber(),
                         tCommandValue::OfText(text), true);
  RefreshCardValues();
}

void TAudioIOForm::GroupNameLabelEditorKeyPress(char& Key) {
  if (Key == 27) {
    // Nothing typed is taken, and the rename key comes up with the edit.
    Key = 0;
    CancelNameEditing();
    return;
  }
  if (Key != '\t') return;
  // The key is used up here, so the tab character does not reach the text.
  Key = 0;
  const bool backwards = (ui::KeyboardShiftState() & ui::ssShift) != 0;
  // The name typed so far is taken before the selection moves on.
  GroupNameLabel->EditorExit(GroupNameLabel->Editor);
  // Tab goes to the next slot and Shift+Tab to the one before. Editing goes on there only if the
  // newly selected socket has a group; otherwise it ends.
  NextSlot(backwards ? -1 : 1);
  if (SelectedSocketGroup() < 0) return;
  // The handler takes the key's value for the operator's press, so the key must be down before it
  // is called, or it would only cancel.
  GroupNameButton->SetValue(1);
  GroupNameButtonChange();
}

void TAudioIOForm::NetworkIDLabelChange() {
  const int rack = nRack;
  const std::string text = NetworkIDLabel->Caption();
  // Only a whole number the box can hold is taken; anything else shows the
  // rack's ID again.
  int id = 0;
  // At most three characters, all of them digits, so std::stoi can neither throw nor overflow.
  // "007" gives 7, while "0", "256" and "12a" are refused and the former ID is shown again.
  const bool digits = !text.empty() && text.size() <= 3 &&
                      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits) id = std::stoi(text);
  if (id >= kCtlFirstNetworkID && id <= kCtlLastNetworkID && RackTable[rack].ConnectState != kCtlReceiveOnly) {
    // The ID goes into the table directly and then to the box, without a command of group 2000. A
    // rack set to receive only is not written to.
    RackTable[rack].NetworkID = uint8_t(id);
    SendBoxNetworkID(rack, uint8_t(id));
  }
  RefreshCardValues();
}

void TAudioIOForm::ListenToCopiedButtonChange() {
  tKXButton32* b = ListenToCopiedButton;
  if (CtlGuarded(b)) CtlRun(kListenToCopiedAudioCommand, 0, b->Value() != 0 ? 1 : 0);
  // Set from the console's state in either case, so a refused touch and a command without effect
  // both fall back.
  b->SetValue(ListenToCopiedAudio ? 1 : 0);
}

void TAudioIOForm::MadiGainTrackButtonChange(int Tag) {
  tKXButton32* b = MadiGainTrackButtons[size_t(Tag)];
  if (!CtlGuarded(b)) {
    b->SetValue((RackTable[nRack].Flags & kCtlMadiGainTrackFlags[Tag]) ? 1 : 0);
    return;
  }
  // The sub-commands of Main and Aux follow each other: 14 and 15 for tracking, and 16 and 17 for
  // the reset below.
  CtlRun(kCtlMadiGainTrackSub + Tag, nRack, b->Value() != 0 ? 1 : 0);
  CheckAllSlotsSplitButtons();
}

void TAudioIOForm::MadiGainTrackResetButtonChange(int Tag) {
  tKXButton32* b = MadiGainTrackResetButtons[size_t(Tag)];
  if (b->Value() == 0 || !CtlGuarded(b)) return;
  // Only one reset can be waiting for its answer, so the other row's key comes up.
  for (tKXButton32* other : MadiGainTrackResetButtons)
    if (other != b) other->SetValue(0);
  const int rack = nRack;
  CallConfirm(std::string("This clears all gain offsets on the MADI Split ") + (Tag == 0 ? "Main" : "Aux") +
                  " outputs\r\nfor this rack, and may affect audio levels. Continue?",
              [this, rack, Tag](bool Confirmed) {
                if (Confirmed) CtlRun(kCtlMadiResetSub + Tag, rack, 0);
                for (tKXButton32* r : MadiGainTrackResetButtons) r->SetValue(0);
              });
  // Set only now, because CallConfirm first cancels an older question, and that would let this key
  // up at once. From here on the key stays down until the question is answered or taken back.
  ConfirmButton = b;
}

void TAudioIOForm::SlotGainTrackButtonChange() {
  if (!SelectedSlot()) return;
  CtlRun(kCtlSplitGainTrackSub, AssignedSocketForm->SocketNumber(), SlotGainTrackButton->Value() != 0 ? 1 : 0);
  GetCardValues();
}

void TAudioIOForm::SlotGainTrackResetButtonChange() {
  tKXButton32* b = SlotGainTrackResetButton;
  if (b->Value() == 0) return;
  if (!SelectedSlot() || !CtlGuarded(b)) {
    b->SetValue(0);
    return;
  }
  // Held for the answer, so that the reset goes to the card asked about even if another socket is
  // selected by then.
  const int socket = AssignedSocketForm->SocketNumber();
  CallConfirm("This clears all gain offsets on the Split output\r\nfor this card, and may affect audio levels. Continue?",
              [socket](bool Confirmed) {
                if (Confirmed) RackCardGainTrackReset(socket);
              });
  ConfirmButton = b;
}

bool TAudioIOForm::SlotSplittable(int Slot) const {
  // Slot 8 is never splittable. The others need a card on both sides of the pair, and HD-SDI and
  // Dante cards are ruled out.
  if (Slot < 1 || Slot > 7 || nRack < 0 || nRack >= kRackCount) return false;
  const tRackRec& rec = RackTable[nRack];
  const int card = rec.Slots[Slot][0];
  if (card == 0 || rec.Slots[Slot + 8][0] == 0 || card == kCtlHDSDI || card == kCtlDante) return false;
  // On a stage rack the output half may have an owner. Elsewhere it must be free, with engine ID
  // 255, for the card to be split.
  return StageRackOnPort(nRack) || rec.Slots[Slot + 8][5] == kCtlNoEngine;
}

void TAudioIOForm::AllSlotsSplit(bool Split) {
  const int rack = nRack;
  // One command is sent for each card, addressed by the first input socket of its slot. Slots that
  // cannot be split are passed over silently.
  for (int s = 1; s <= 7; ++s)
    if (SlotSplittable(s)) CtlRun(kCtlSplitSub, (28 + rack) << 8 | (s - 1) * 8, Split ? 1 : 0);
}

void TAudioIOForm::AllSlotsGainTrack(bool On) {
  // Only cards that are split now are touched, so tracking is never switched on for a card without
  // a split.
  const int rack = nRack;
  for (int s = 1; s <= 7; ++s)
    if (RackTable[rack].Slots[s][4] & kCtlSplitMark) CtlRun(kCtlSplitGainTrackSub, (28 + rack) << 8 | (s - 1) * 8, On ? 1 : 0);
}

void TAudioIOForm::AllSlotsGainTrackReset() {
  const int rack = nRack;
  for (int s = 1; s <= 7; ++s)
    if (RackTable[rack].Slots[s][4] & kCtlSplitGainTrackMark) RackCardGainTrackReset((28 + rack) << 8 | (s - 1) * 8);
}

void TAudioIOForm::AllSlotsSplitButtonChange() {
  tKXButton32* b = AllSlotsSplitButton;
  // The wish is read and the key turned back, as for a single card. GetCardValues sets the key
  // again after either answer.
  const bool on = b->Value() != 0;
  // The key shows the splits as they are until the operator agrees.
  b->SetValue(on ? 0 : 1);
  if (!CtlGuarded(b)) {
    CheckAllSlotsSplitButtons();
    return;
  }
  std::string message = "This changes the audio outputs for this rack\r\n";
  if (!on)
    message += "and clears the gain offsets on all the card split outputs,\r\n"
               "so restoring the splits may be at different audio levels.\r\nContinue?";
  else if (IsOptocorePort(RackTable[nRack].EnginePort))
    message += "and will prevent any unused output cards from being used by any console.\r\nContinue?";
  else
    message += "and will unroute anything already routed to this rack.\r\nContinue?";
  CallConfirm(message, [this, on](bool Confirmed) {
    if (Confirmed) AllSlotsSplit(on);
    GetCardValues();
  });
}

void TAudioIOForm::AllSlotsGainTrackButtonChange() {
  if (!CtlGuarded(AllSlotsGainTrackButton)) {
    CheckAllSlotsSplitButtons();
    return;
  }
  AllSlotsGainTrack(AllSlotsGainTrackButton->Value() != 0);
  GetCardValues();
}

void TAudioIOForm::AllSlotsGainTrackResetButtonChange() {
  tKXButton32* b = AllSlotsGainTrackResetButton;
  if (b->Value() == 0) return;
  if (!CtlGuarded(b)) {
    b->SetValue(0);
    return;
  }
  CallConfirm("This clears the gain offsets on all the card split outputs\r\nand may affect audio levels. Continue?",
              [this](bool Confirmed) {
                if (Confirmed) AllSlotsGainTrackReset();
              });
  ConfirmButton = b;
}

void TAudioIOForm::CheckAllSlotsSplitButtons() {
  if (!AllSlotsSplitButton) return;
  const int r = nRack;
  // The clamp keeps the lookup within the table if the selected rack number is outside it.
  const tRackRec& rec = RackTable[size_t(std::clamp(r, 0, kRackCount - 1))];
  const int type = rec.RackType;
  // The MADI split outputs of the stage racks.
  const bool madi = r != 0 && (type == 2 || type == 5);
  for (int tag = 0; tag < 2; ++tag) {
    const bool tracking = (rec.Flags & kCtlMadiGainTrackFlags[tag]) != 0;
    MadiSplitLabels[size_t(tag)]->SetVisible(madi);
    MadiGainTrackButtons[size_t(tag)]->SetVisible(madi);
    MadiGainTrackButtons[size_t(tag)]->SetValue(tracking ? 1 : 0);
    MadiGainTrackResetButtons[size_t(tag)]->SetVisible(madi);
    MadiGainTrackResetButtons[size_t(tag)]->SetEnabled(tracking);
  }
  // All cards: only a splittable slot holds the key up, so HD-SDI and
  // Dante cards, which never split, leave it pressed once the rest are.
  bool qualifies = false, splittable = false, anySplit = false, allSplit = true, anyTrack = false, allTrack = true;
  if (r != 0 && type == 2)
    for (int s = 1; s <= 7; ++s) {
      // Empty slots and slots with a card on one side only play no part, not even in deciding
      // whether the row is shown.
      if (rec.Slots[s][0] == 0 || rec.Slots[s + 8][0] == 0) continue;
      qualifies = true;
      const bool split = (rec.Slots[s][4] & kCtlSplitMark) != 0;
      const bool track = (rec.Slots[s][4] & kCtlSplitGainTrackMark) != 0;
      anySplit = anySplit || split;
      anyTrack = anyTrack || track;
      // Cards that cannot be split count for showing the row but not for "all". With slots 1 and 2
      // split and a Dante card in slot 3, the key is shown pressed.
      if (!SlotSplittable(s)) continue;
      splittable = true;
      allSplit = allSplit && split;
      allTrack = allTrack && track;
    }
  AllSlotsSplitButton->SetVisible(qualifies);
  AllSlotsGainTrackButton->SetVisible(qualifies);
  AllSlotsGainTrackResetButton->SetVisible(qualifies);
  AllSlotsSplitButton->SetValue(anySplit && splittable && allSplit ? 1 : 0);
  AllSlotsGainTrackButton->SetValue(anyTrack && splittable && allTrack ? 1 : 0);
  const bool splitEnabled =
      OptocoreRack221(r) ? splittable && OptocoreLockMask[0] == 0 && OptocoreLockMask[1] == 0 : qualifies;
  AllSlotsSplitButton->SetEnabled(splitEnabled);
  AllSlotsGainTrackButton->SetEnabled(splitEnabled && anySplit);
  AllSlotsGainTrackResetButton->SetEnabled(splitEnabled && anyTrack);
}

// ---- Conform ----

void TAudioIOForm::AutoConformAllButtonChange() {
  // A second touch lets the latched key up, which takes the open question back.
  if (ConformAllButton->Value() == 0) {
    CancelConfirm();
    return;
  }
  if (!CtlGuarded(ConformAllButton)) return;
  CallConfirm(kCtlConformAllMessage, [this](bool Confirmed) { ConformRemapAllConfirm(Confirmed); });
  // Set after the question is up. CancelConfirm uses the mark to know that the conform-all key has
  // to come up with the question, so setting it earlier could let the key up while an older
  // question is being cleared.
  ConformAllAsking = true;
}

void TAudioIOForm::ConformRemapAllConfirm(bool Confirmed) {
  // Answers both the conform-all key and the single-console remap, so on a no it resets what
  // either may have set.
  ConformAllAsking = false;
  if (Confirmed) {
    // Must be raised before the conform runs, so that a question cancelled on the way does not
    // clear ConformRemapAllActive.
    DontClearConformActive = true;
    Invalidate();
    AutoConformAll();
    return;
  }
  ConformRemapAllActive = false;
  GetValues();
  ConformAllButton->SetValue(0);
}

void TAudioIOForm::RemapInputsButtonChange() {
  // Every touch asks for the remap, the key shown pressed (a remap wanted)
  // or not; it then shows whether one is still wanted.
  CtlRun(kCtlRemapInputsSub, 0, 0);
  // The key ends up showing the pending state, not the touch, and stays up while it is disabled.
  RemapInputsButton->SetValue(RemapInputsButton->Enabled() && OptocoreInputRemapPending ? 1 : 0);
}

void TAudioIOForm::ConformOptocoreButtonChange() {
  if (ConfirmForm) {
    // A second press takes the question back, and the remap is no longer
    // marked as about to run.
    CancelConfirm();
    ConformOptocoreActive = false;
    GetValues();
    return;
  }
  if (!CtlGuarded(ConformOptocoreButton)) {
    GetValues();
    return;
  }
  CallConfirm(kCtlRemapAllMessage, [this](bool Confirmed) {
    if (Confirmed) {
      // Raised around the command only, so that CancelConfirm cannot clear the active mark while
      // the remap runs. It is lowered again before the mark itself is cleared.
      DontClearConformActive = true;
      Invalidate();
      // The remap tells the other consoles itself; it is not passed on.
      if (CommandList) CommandList->Execute(uint16_t(kAudioIOCommand), kCtlRemapOptocoreSub, 0, tCommandValue(0), false);
      DontClearConformActive = false;
    }
    ConformOptocoreActive = false;
    GetValues();
  });
  // Marked after CallConfirm, whose own CancelConfirm would clear it again. The refresh then shows
  // the key pressed while the question is open.
  ConformOptocoreActive = true;
  GetValues();
}

void TAudioIOForm::ConformRemapAllButtonChange() {
  if (ConfirmForm) {
    CancelConfirm();
    ConformRemapAllActive = false;
    GetValues();
    return;
  }
  if (!CtlGuarded(ConformRemapAllButton)) {
    GetValues();
    return;
  }
  CallConfirm(kCtlSingleConsoleMessage, [this](bool Confirmed) { ConformRemapAllConfirm(Confirmed); });
  // The same order as for the Optocore remap: first the question, then the mark, then the refresh
  // that shows it.
  ConformRemapAllActive = true;
  GetValues();
}

// ---- Selection ----

void TAudioIOForm::KeyDown(int Key, ui::TShiftState Shift) {
  FormKeyDown(Key);
  TTouchForm::KeyDown(Key, Shift);
}

void TAudioIOForm::NextSlot(int Direction) {
  // Used by Tab in the group name. It moves along the direction in which this panel lays out its
  // slots, so the selection keeps its place within the slot where it can.
  if (CtlSlotsAbove(kind_))
    FormKeyDown(Direction < 0 ? kCtlVK_UP : kCtlVK_DOWN);
  else
    FormKeyDown(Direction < 0 ? kCtlVK_LEFT : kCtlVK_RIGHT);
}

void TAudioIOForm::FormKeyDown(int Key) {
  // Moves the selection with the arrow keys. The visible panel is laid out as a grid, the selected
  // strip is looked up in it, and the strip found one step away is selected as if it had been
  // touched.
  if (!AssignedSocketForm) return;
  // The visible rack panel as rows of strips, left to right.
  std::vector<std::vector<TSocketChannelForm*>> rows;
  // Turns a grid of strips into rows. With ByRow false the grid is stored column first, so
  // grid[c][r] is read to build row r.
  auto addRows = [&rows](auto& grid, size_t columns, size_t count, bool ByRow) {
    for (size_t r = 0; r < count; ++r) {
      std::vector<TSocketChannelForm*> row;
      for (size_t c = 0; c < columns; ++c) row.push_back(ByRow ? grid[r][c] : grid[c][r]);
      rows.push_back(row);
    }
  };
  switch (kind_) {
    case 0: {
      for (size_t r = 0; r < 3; ++r) {
        std::vector<TSocketChannelForm*> row;
        for (size_t c = 0; c < 12; ++c) {
          // An input and an output strip can share a place. If the input strip is missing or
          // hidden, the output strip stands for it.
          TSocketChannelForm* s = LocalInputForms[c][r];
          if (!s || !s->Visible()) s = LocalOutputForms[c][r];
          row.push_back(s);
        }
        rows.push_back(row);
      }
      break;
    }
    case 1:
      // One row per socket of a slot: the input slots, then the output slots.
      for (size_t c = 0; c < 8; ++c) {
        std::vector<TSocketChannelForm*> row;
        // Each row has 16 strips, eight inputs and eight outputs, so going right from the last
        // input slot leads to the first output slot.
        for (size_t s = 0; s < 8; ++s) row.push_back(InputSocketForms[s][c]);
        for (size_t s = 0; s < 8; ++s) row.push_back(OutputSocketForms[s][c]);
        rows.push_back(row);
      }
      break;
    case 2:
      // The slots are taken from 3 down to 0, as the highest stands at the top. The decrement
      // inside the test lets an unsigned counter end cleanly after 0.
      for (size_t slot = 4; slot-- > 0;) {
        std::vector<TSocketChannelForm*> row;
        for (size_t j = 0; j < 8; ++j) {
          TSocketChannelForm* s = CompactCrateInputForms[j][slot];
          if (!s || !s->Visible()) s = CompactCrateOutputForms[j][slot];
          row.push_back(s);
        }
        rows.push_back(row);
      }
      break;
    case 3:
      addRows(PCrateInputForms, 8, 4, false);
      addRows(PCrateOutputForms, 8, 2, false);
      break;
    case 4:
      // The rows differ in length here, 12 inputs above 8 outputs. Going down from column 10 of
      // the last input row finds no strip and leaves the selection where it is.
      addRows(KzRackInputForms, 12, 4, false);
      addRows(KzRackOutputForms, 8, 4, false);
      break;
    default: return;
  }
  int row = -1, column = -1;
  for (size_t r = 0; r < rows.size() && row < 0; ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (rows[r][c] == AssignedSocketForm) {
        row = int(r);
        column = int(c);
        break;
      }
  // The selected strip is not part of the visible panel, so there is no place to move from.
  if (row < 0) return;
  switch (Key) {
    case kCtlVK_LEFT:
      // Left from the first strip goes to the end of the row above. The row is lowered only when
      // the column has run out, and from the very first strip it becomes -1, which the check below
      // refuses.
      if (--column < 0 && --row >= 0) column = int(rows[size_t(row)].size()) - 1;
      break;
    case kCtlVK_RIGHT:
      // Right from the last strip goes to the start of the next row. After the last row the check
      // below stops the move.
      if (++column >= int(rows[size_t(row)].size())) {
        column = 0;
        ++row;
      }
      break;
    case kCtlVK_UP: --row; break;
    case kCtlVK_DOWN: ++row; break;
    default: return;
  }
  // The selection does not wrap from the bottom to the top or back. A step off the grid changes
  // nothing.
  if (row < 0 || row >= int(rows.size()) || column < 0 || column >= int(rows[size_t(row)].size())) return;
  TSocketChannelForm* target = rows[size_t(row)][size_t(column)];
  // A place without a strip, a strip without a channel and a hidden strip cannot be selected. The
  // move ends there and does not look further along.
  if (!target || !target->Channel || !target->Visible()) return;
  ChannelTouched(*target);
}
