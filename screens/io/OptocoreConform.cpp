// "Conform All Ports": the rack table made to match what the hardware
// reports: the stage racks take the type their devices report, devices on
// the loops without a rack get one, the other consoles on the loops are
// asked for their card lists, and then, in stages of the conform timer,
// every rack that was added or retyped takes the cards its device reports.
#include <string>

#include "console/ConsoleSettings.h"
#include "console/commands/CommandManager.h"
#include "core/model/Console.h"
#include "core/model/IODevices.h"
#include "core/model/ModelHooks.h"
#include "core/model/RackTable.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHeader.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineIDs.h"
#include "links/devices/DeviceIDs.h"
#include "links/devices/KCICore.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreRing.h"
#include "links/io/RackRules.h"
#include "links/metering/Metering.h"
#include "screens/io/AudioIOPanel.h"
#include "screens/io/OptocoreMessages.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"
#include "ui/kit/WarningForms.h"

namespace {

constexpr int kAudioRackCardSub = 1;
constexpr int kAudioRackTypeSub = 2;
constexpr int kAddAudioPortSub = 9;
constexpr int kRemoveAudioPortSub = 10;
constexpr int kChangeSocketTypeSub = 33, kChangeSocketTypesSub = 34;
constexpr uint8_t kDeviceDataReceived = 0x01;
constexpr uint8_t kConnected = 0x02;
constexpr uint32_t kConformStepMs = 1000;
constexpr int kConformSetAllIDsSub = 23;
constexpr int kConformRemapSub = 24;
constexpr uint8_t kLastConformStage = 10;
constexpr int kAviomCard = 8;
constexpr int kPlugInServerRack = 28, kPlugInServerPort = 15;
constexpr int kFirstCardSlotPort = 32;
constexpr int kNeridaRack = 51, kNeridaPairRack = 79;
constexpr int kBoxFirstHalf = 8, kBoxSecondHalf = 9, kVessikRack = 10, kSurfaceIORack = 20;
constexpr int kMADICard = 20, kMADICard2 = 24;

void RunRackCommand(int Sub, int32_t Index, int32_t Value) {
  if (CommandList) CommandList->Execute(uint16_t(kAudioIOCommand), uint16_t(Sub), Index, tCommandValue(Value), true);
}

// The rack type a stage rack's reported device type stands for; -1 none.
int StageRackTypeFor(int Rack, int Detected) {
  const tRackRec& r = RackTable[Rack];
  switch (Detected) {
    case 0: return r.RackType != 1 && r.RackType != 3 && r.DeviceData.AssemblyDate.Year != 0 ? 1 : -1;
    case 2: return 2;
    case 3: return 4;
    case 4: return 5;
    case 5: return 6;
    case 6: return 7;
    case 7: {
      const tOptocoreDeviceRec* d = RackOptocoreDevice(Rack);
      return d && d->DeviceType == 0x33 ? 13 : 8;
    }
    case 8: return 10;
    case 9: return 11;
    case 133: return 20;
    default: return -1;
  }
}

bool StageConformType(int t) { return (t >= 1 && t <= 11) || t == 13 || t == 20; }

// The rack type a device on the loops with no rack gets from its type byte.
int RackTypeForDevice(uint8_t Type) {
  if (Type == 0x32) return 8;
  if (Type >= 0x30 && Type <= 0x43) return 0;
  if (Type == 0x23 || Type == 0x25) return 37;
  if (Type == 0x21 || Type == 0x92 || Type == 0x95) return Type < 0x90 ? 36 : 35;
  if (Type == 0x22 || Type == 0x24) return 31;
  return Type < 0x90 ? 23 : 24;
}

bool OptionalOptocoreType(int m) { return m == 23 || m == 24 || m == 31 || m == 32 || (m >= 35 && m <= 38); }

bool CardConformType(int t) {
  return (t >= 1 && t <= 9) || t == 11 || t == 20 || t == 23 || t == 24 || t == 31 || t == 32 || (t >= 35 && t <= 38);
}

// The 8-socket blocks up to the last socket in use.
int UsedBlocks(int LastUsed) { return LastUsed < 0 ? 0 : LastUsed / 8 + 1; }

int SlotSocket(int Rack, int Slot) {
  return Slot <= 8 ? (28 + Rack) << 8 | (Slot - 1) * 8 : (78 + Rack) << 8 | (Slot - 9) * 8;
}

}  // namespace

void TAudioIOForm::AutoConformAll() {
  RacksAdded.reset();
  ConformAllStage = 0;
  // Stage racks whose devices reported.
  for (int r = 1; r <= 8; ++r) {
    const tRackRec& rec = RackTable[r];
    if (!StageConformType(rec.RackType) || !(rec.Flags & kDeviceDataReceived)) continue;
    const int t = StageRackTypeFor(r, rec.DeviceData.RackType);
    if (t < 0 || t == rec.RackType) continue;
    RunRackCommand(kAudioRackTypeSub, r, t);
    const bool boxOnOldLoop = t == 13;
    if (!boxOnOldLoop) RacksAdded.set(size_t(r));
  }
  // The plug-in server, when the console has one and no rack serves it.
  if (IniSettings.WavesEnabled) {
    bool served = false;
    for (int r = 1; r < 50 && r < kRackCount; ++r) served |= RackTable[r].RackType == kPlugInServerRack;
    if (!served) RunRackCommand(kAddAudioPortSub, 0, kPlugInServerPort);
  }
  // The cards in the two card slots: each has its rack, of the type the
  // card reports.
  for (int slot = 0; slot < 2; ++slot) {
    tKCISlot* kci = KCISlots[slot];
    if (!kci || kci->CardType == 0 || KCICard::CountsAsEmpty(kci->CardType)) continue;
    const int port = kFirstCardSlotPort + slot;
    int rack = -1;
    for (int r = 1; r < kRackCount && rack < 0; ++r)
      if (RackTable[r].EnginePort == port && RackTable[r].RackType != 0) rack = r;
    if (rack > 0)
      AutoConformKCI(rack);
    else
      RunRackCommand(kAddAudioPortSub, kci->GetIODeviceType(), port);
  }
  // Devices on the loops without a rack.
  if (OptocoreEnabled) {
    const int firstID = OptocoreVersion == kOptocoreOldVersion ? 4 : 10;
    const int lastID = OptocoreVersion == kOptocoreOldVersion ? 7 : 23;
    for (int l = 0; l < kOptocoreLoops; ++l)
      for (int id = firstID; id <= lastID; ++id) {
        const tOptocoreDeviceRec& d = OptocoreDevices[l][id];
        if (!(d.Flags & ofPresent) || RackOnOptocoreDevice(l, id) >= 1) continue;
        const int m = RackTypeForDevice(d.DeviceType);
        if (OptionalOptocoreType(m) && !IniSettings.OptocoreDevices) continue;
        const int port = OptocoreDeviceIndex(l, id);
        RunRackCommand(kAddAudioPortSub, m, port);
        const int r = RackOnOptocoreDevice(l, id);
        if (r < 1) {
          if (ModelConsoleHooks.ShowWarning) ModelConsoleHooks.ShowWarning("Maximum number of racks exceeded", 0, nullptr);
          continue;
        }
        if (m == 8) RunRackCommand(kAddAudioPortSub, 9, port);
        const bool secondPort = (d.SlotDescriptors[2] >> 8) != 255 || (d.SlotDescriptors[3] >> 8) != 255;
        if ((m == 31 || m == 37) && !Mode96k && secondPort) RunRackCommand(kAddAudioPortSub, m + 1, port);
        if (m == 0 || m == 8) {
          tEngineHeader h;
          Engine_SetHeader(engineid::RackDeviceData, uint16_t(port), 0, 0, h);
          Engine_SendValue(3, h, 0);
        } else {
          Optocore_ApplyRemoteMap(l, id);
        }
        RacksAdded.set(size_t(r));
      }
  }
  // The other consoles' optical send cards.
  if (OptocoreVersion == 221)
    for (int id = 0; id < kOptocoreEngines; ++id)
      for (int l = 0; l < kOptocoreLoops; ++l) {
        const int own = OwnOptocoreID[l];
        if (id == own || id == (own ^ 1)) continue;
        if ((id & 1) && OptocoreDeviceSelected(l, id)) continue;
        if ((OptocoreDevices[l][id].Flags & (ofPresent | ofRunning)) != (ofPresent | ofRunning)) continue;
        RequestOptocoreCardList(l, id);
      }
  if (!ConformTimer) {
    ConformTimer = std::make_unique<sys::TTimer>();
    ConformTimer->SetInterval(kConformStepMs);
    ConformTimer->SetOnTimer([this] { ConformTimerEvent(); });
  }
  ConformTimer->SetEnabled(true);
  // The box stays until the last stage closes it: faded out early it would
  // tell the operator the conform had ended.
  if (PleaseWaitForm) PleaseWaitForm->FormClose();
  PleaseWaitForm = ShowInformation("Conforming All Ports\r\nPlease wait while the hardware is checked and conformed", 0);
  PleaseWaitForm->SetVarPointer(&PleaseWaitForm);
  PleaseWaitForm->CancelFade();
}

void TAudioIOForm::AutoConformKCI(int aRack) {
  if (aRack < 1 || aRack >= kRackCount) return;
  tRackRec& rec = RackTable[aRack];
  const int slot = rec.EnginePort - kFirstCardSlotPort;
  if (slot < 0 || slot > 1 || !KCISlots[slot]) return;
  tKCISlot& kci = *KCISlots[slot];
  // A MADI card reports the device behind it through its device data.
  if (KCICard::IsMADI(kci.CardType)) kci.RefreshIODeviceData(aRack);
  const int reported = kci.GetIODeviceType();
  // Only a change between a Nerida card and any other card retypes the
  // rack; other cards of the family keep the type chosen for them.
  const bool neridaRack = rec.RackType == kNeridaRack || rec.RackType == kNeridaPairRack;
  if (reported == 0 || reported == rec.RackType || neridaRack == (reported == kNeridaRack)) return;
  rec.Flags &= uint8_t(~(kDeviceDataReceived | kConnected));
  RunRackCommand(kAudioRackTypeSub, aRack, reported);
  kci.ResetCardDefaults();
}

void TAudioIOForm::AutoConformRack(int aRack) {
  if (aRack < 1 || aRack >= kRackCount) return;
  tRackRec& rec = RackTable[aRack];
  if (rec.EnginePort == kFirstCardSlotPort || rec.EnginePort == kFirstCardSlotPort + 1) AutoConformKCI(aRack);
  const int t = rec.RackType;
  if (CardConformType(t) && rec.EnginePort != 0 && rec.ChannelMode != 0 && ((rec.Flags & kConnected) || t == 20)) {
    for (int s = 1; s <= kRackSlots; ++s) {
      const int configured = SocketType(SlotSocket(aRack, s));
      const int detected = RackSlotCardType(aRack, s);
      if (configured == detected) continue;
      if (configured == kAviomCard || detected == kAviomCard)
        for (int k = s + 1; k < kRackSlots && RackTable[aRack].Slots[k][0] == kAviomCard; ++k)
          RunRackCommand(kAudioRackCardSub, SlotSocket(aRack, k), 0);
      RunRackCommand(kAudioRackCardSub, SlotSocket(aRack, s), detected);
      if (detected == kAviomCard) ++s;  // an Aviom card spans the next slot
    }
    if (TheConsole) TheConsole->SwitchRackConnectState(aRack, rec.ConnectState);
  } else if (t == 30) {
    const tOptocoreDeviceRec* d = RackOptocoreDevice(aRack);
    if (d && (d->Flags & (ofPresent | ofRunning)) == (ofPresent | ofRunning))
      RequestOptocoreCardList(IsOptocoreLoop2(rec.EnginePort) ? 1 : 0, OptocoreDeviceID(rec.EnginePort));
  } else if (t == kVessikRack || t == kNeridaRack || t == kNeridaPairRack) {
    ConformRemoteDevice(aRack);
  }
  CheckOptocoreCardOrder(aRack);
}

void TAudioIOForm::CheckKCIBoxPorts(int aRack) {
  if (aRack < 1 || aRack >= kRackCount) return;
  const tRackRec& rec = RackTable[aRack];
  const int port = rec.EnginePort;
  if (rec.RackType == kVessikRack || rec.RackType == kSurfaceIORack) {
    // The second half first (found as the first half's partner).
    int half = FindRackByTypeAndPort(kBoxFirstHalf, port);
    if (half <= 0) half = FindRackByTypeAndPort(kBoxSecondHalf, port);
    if (half > 0) RunRackCommand(kRemoveAudioPortSub, half, 0);
    return;
  }
  if (rec.RackType != kBoxFirstHalf && rec.RackType != kBoxSecondHalf) return;
  const bool firstHalf = rec.RackType == kBoxFirstHalf;
  // The box's own report: a MADI card in its second slot, and sockets of
  // the other half's port in use.
  const auto& words = rec.DeviceData.SlotData;
  const int card = words[1] >> 8;
  const bool secondPortInUse =
      (card == kMADICard || card == kMADICard2) && (firstHalf ? words[4] || words[5] : words[2] || words[3]);
  const int otherType = firstHalf ? kBoxSecondHalf : kBoxFirstHalf;
  const int other = FindRackByTypeAndPort(rec.RackType, port);
  if (other > 0 && !secondPortInUse) {
    RunRackCommand(kRemoveAudioPortSub, other, 0);
  } else if (other <= 0 && secondPortInUse) {
    const tIODeviceData report = rec.DeviceData;  // the table may move under the command
    RunRackCommand(kAddAudioPortSub, otherType, port);
    const int added = FindRackByTypeAndPort(rec.RackType, port);
    if (added <= 0) {
      if (ModelConsoleHooks.ShowWarning) ModelConsoleHooks.ShowWarning("Maximum number of racks exceeded", 0, nullptr);
      return;
    }
    RackTable[added].DeviceData = report;
    RackTable[added].Flags |= kConnected;
  }
}

void TAudioIOForm::ConformRemoteDevice(int aRack) {
  if (aRack < 1 || aRack >= kRackCount) return;
  tRackRec& rec = RackTable[aRack];
  const tIODevice* found = DiscoveredDeviceList().IODeviceOnPort(rec.PortType, rec.PortNumber);
  tIODevice* configured = SessionDeviceList().IODeviceOnPort(rec.PortType, rec.PortNumber);
  if (!found || !configured || found->SameAs(*configured)) return;
  const int inBlocks = UsedBlocks(configured->MaxInputSocketUsed());
  const int outBlocks = UsedBlocks(configured->MaxOutputSocketUsed());
  configured->fData.DeviceType = found->fData.DeviceType;
  configured->fDeviceVersion = found->fDeviceVersion;
  // Each side: the sockets the device no longer has are emptied, then each
  // socket takes the type the device reports, a batch the panels follow
  // once at the end.
  const int inGroup = RackInputSocketGroup(aRack), outGroup = RackOutputSocketGroup(aRack);
  for (int s = found->InputCount(); s < configured->InputCount(); ++s)
    RunRackCommand(kChangeSocketTypesSub, inGroup << 8 | s, 0);
  configured->SetInputCount(found->InputCount());
  for (int s = 0; s < found->InputCount(); ++s)
    if (configured->GetInputSocketType(s) != found->GetInputSocketType(s))
      RunRackCommand(kChangeSocketTypesSub, inGroup << 8 | s, found->GetInputSocketType(s));
  for (int s = found->OutputCount(); s < configured->OutputCount(); ++s)
    RunRackCommand(kChangeSocketTypesSub, outGroup << 8 | s, 0);
  configured->SetOutputCount(found->OutputCount());
  for (int s = 0; s < found->OutputCount(); ++s)
    if (configured->GetOutputSocketType(s) != found->GetOutputSocketType(s))
      RunRackCommand(kChangeSocketTypesSub, outGroup << 8 | s, found->GetOutputSocketType(s));
  if (found->InputCount() > 0)
    RunRackCommand(kChangeSocketTypeSub, inGroup << 8, found->GetInputSocketType(0));
  else if (found->OutputCount() > 0)
    RunRackCommand(kChangeSocketTypeSub, outGroup << 8, found->GetOutputSocketType(0));
  if (!IsOptocorePort(rec.EnginePort)) return;
  // The loop carries the rack's sockets in blocks of eight: a change in
  // their number changes what the loop must carry.
  const bool inChanged = UsedBlocks(configured->MaxInputSocketUsed()) != inBlocks;
  if (inChanged || UsedBlocks(configured->MaxOutputSocketUsed()) != outBlocks) MarkOptocoreRackUsed(aRack);
  for (int s = 1; s <= 8; ++s) rec.Slots[s][5] = OptocoreCardEngineID(aRack, s, rec.Slots[s][5]);
}

void TAudioIOForm::ConformTimerEvent() {
  // One stage a tick: the racks just added take the type their hardware
  // reported, the devices settle, every rack takes its cards, the output
  // engine IDs are set or asked, and the conform ends.
  switch (ConformAllStage) {
    case 0:
      for (int r = 1; r < kRackCount; ++r) {
        // Only a stage device's report retypes a rack: one that has not
        // reported yet, or an Optocore device typed from its loop entry,
        // would otherwise read as type 0 and turn into a stage rack.
        const tRackRec& rec = RackTable[r];
        if (!RacksAdded.test(size_t(r)) || !(rec.Flags & kDeviceDataReceived)) continue;
        if (rec.RackType != 0 && !StageConformType(rec.RackType)) continue;
        int t = rec.DeviceData.RackType == 0 ? (rec.RackType != 1 && rec.RackType != 3 ? 1 : -1)
                                             : StageRackTypeFor(r, rec.DeviceData.RackType);
        if (t == 8 && rec.RackType != 8 && rec.RackType != 9 && FindRackByTypeAndPort(8, rec.EnginePort) > 0) t = 9;
        if (t == 8 && (rec.RackType == 8 || rec.RackType == 9)) t = rec.RackType;
        if (t > 0 && t != rec.RackType) RunRackCommand(kAudioRackTypeSub, r, t);
      }
      for (int r = 1; r < kRackCount; ++r) {
        const int t = RackTable[r].RackType;
        if ((t == kBoxFirstHalf || t == kBoxSecondHalf || t == kVessikRack || t == kSurfaceIORack) &&
            IsOptocorePort(RackTable[r].EnginePort))
          CheckKCIBoxPorts(r);
      }
      break;
    case 4:
      for (int r = 1; r < kRackCount; ++r) {
        const tRackRec& rec = RackTable[r];
        if (rec.RackType != 0 && rec.EnginePort != 0 && rec.ChannelMode != 0) AutoConformRack(r);
      }
      break;
    case 5:
      if (ConformRemapAllActive)
        RunRackCommand(kConformSetAllIDsSub, 0, OwnOptocoreID[0] & 0xFE);
      else
        for (int l = 0; l < kOptocoreLoops; ++l) RequestRackOutputEngineIDs(l, 255);
      break;
    case kLastConformStage: {
      RacksAdded.reset();
      ConformTimer->SetEnabled(false);
      const bool remapPossible = CheckRemapOptocoreEnabled();
      if (!remapPossible && !OptocoreCheckLimitsMessage.empty() && ModelConsoleHooks.ShowWarning)
        ModelConsoleHooks.ShowWarning("Optical capacity exceeded\r\n" + OptocoreCheckLimitsMessage, 0, nullptr);
      if (ConformRemapAllActive) {
        if (remapPossible && CommandList)
          CommandList->Execute(uint16_t(kAudioIOCommand), uint16_t(kConformRemapSub), 0, tCommandValue(0), false);
        ConformRemapAllActive = false;
      }
      DontClearConformActive = false;
      ConformAllButton->SetValue(0);
      if (PleaseWaitForm) PleaseWaitForm->FormClose();
      ++ConformAllStage;
      SetPortButtons(false);
      GetValues();
      return;
    }
    default:
      if (ConformAllStage > kLastConformStage) {
        ConformTimer->SetEnabled(false);
        return;
      }
      break;
  }
  ++ConformAllStage;
}
