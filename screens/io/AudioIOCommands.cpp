/*
 * Carries out the commands that change audio racks, their cards, sockets, routes and engine locks,
 * and registers them under kAudioIOCommand. A typical handler decodes and checks its index,
 * changes the rack's record in RackTable, has TheConsole bring sockets and routes into line,
 * refreshes the panels and passes the command on if it was given locally. Larger changes are built
 * from smaller handlers called with Local false, so that peers get one command and not its parts.
 * A socket ID holds its group in the high byte and its number in the low byte; eight sockets make
 * a block, which is one card slot. Slots 1 to 8 are the input side of a rack and 9 to 16 the
 * output side.
 */
#include "screens/io/AudioIOCommands.h"

#include "core/model/ModelHooks.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Group.h"
#include "core/model/IODevices.h"
#include "core/model/RackTable.h"
#include "core/model/RackTypes.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "links/devices/KCICore.h"
#include "links/io/IODeviceManager.h"
#include "screens/io/AMMPanel.h"
#include "screens/io/AudioIOPanel.h"
#include "ui/kit/Indicators32.h"
#include "screens/io/RackStateBits.h"
#include "screens/io/SocketExpanded.h"
#include "screens/io/HDSDIPanel.h"
#include "screens/io/model/HDSDIRecord.h"
#include "screens/io/model/IOStore.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/SocketModules.h"
#include "core/modules/AudioModules.h"
#include "core/modules/SoloModule.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreRing.h"
#include "links/io/RackRules.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"
#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include "ui/kit/TouchForms.h"

namespace {

// Engines 0 to 15 have a bit in a loop's lock mask.
constexpr int kLockableEngines = 16;
// Index bit of a lock command passed on by a network peer, and of one
// passed on by a shared engine on the loops.
constexpr int32_t kFromPeer = 1 << 16;
// Both origin bits lie above the 16 bits that hold loop and engine, so masking with 0xFFFF strips
// them.
constexpr int32_t kFromSharedEngine = 1 << 17;
// The input socket groups of the racks end here.
constexpr int kLastRackInputGroup = 76;

}  // namespace

// Index holds the loop in bits 8 to 15 and the engine in the low byte: 0x0103 is engine 3 on loop
// 1, which is mask bit 0x0008. A Value of -1 toggles, 0 unlocks and other values lock.
void LockOptocoreEngine(int32_t Index, int32_t Value, bool Local) {
  if (!CheckLiveSecurity(nullptr, kIOChangesClass, 0)) return;
  const int loop = (Index >> 8) & 0xFF;
  const int engine = Index & 0xFF;
  if (loop >= kOptocoreLoops) return;
  // Engines above 15 have no lock bit: nothing changes, yet the panels
  // refresh and the command is passed on like any other.
  uint16_t& mask = OptocoreLockMask[loop];
  const auto bit = static_cast<uint16_t>(engine < kLockableEngines ? 1u << engine : 0u);
  // The toggle is settled here, and the resulting state is what gets passed on, so a receiver
  // whose lock differed ends up the same.
  const bool lock = Value == -1 ? !(mask & bit) : Value != 0;
  if (lock)
    mask = static_cast<uint16_t>(mask | bit);
  else
    mask = static_cast<uint16_t>(mask & ~bit);
  if (LinkScreenHooks.RefreshAudioIOCards) LinkScreenHooks.RefreshAudioIOCards();
  if (LinkScreenHooks.CheckRemapOptocoreEnabled) LinkScreenHooks.CheckRemapOptocoreEnabled();
  // The index is cut to 16 bits before the new origin bit is added, so an earlier origin bit does
  // not travel along.
  if (Local && ModelNetworkHooks.MirroringPeer && ModelNetworkHooks.MirroringPeer() && NetworkLayerHooks.SendPanelCommand)
    NetworkLayerHooks.SendPanelCommand(kAudioIOCommand, kLockOptocoreEngineCommand, (Index & 0xFFFF) | kFromPeer,
                                       lock ? 1 : 0, false);
  // The consoles on the loops lock the same engine; what came from one of
  // them or from a peer is not passed on again.
  if (Local && !(Index & (kFromPeer | kFromSharedEngine)))
    ForwardAudioIOCommandToSharedEngines(kLockOptocoreEngineCommand, (Index & 0xFFFF) | kFromSharedEngine,
                                         lock ? 1 : 0);
}

// Sets or toggles the switch, then gives its value to the input sockets that currently copy to an
// output. Sockets without a copy route keep their listen control as it is.
void SetListenToCopiedAudio(int32_t Value, bool Local) {
  if (!CheckLiveSecurity(nullptr, kIOChangesClass, 0)) return;
  ListenToCopiedAudio = Value == -1 ? !ListenToCopiedAudio : Value != 0;
  const float listen = ListenToCopiedAudio ? 1.0f : 0.0f;
  // The console is tested in the loop condition, so without one the switch still changes, shows on
  // the panel and is passed on.
  for (int g = cgRackInputs; g <= kLastRackInputGroup && TheConsole; ++g) {
    const tGroup* group = tConsole::FindGroup(static_cast<uint8_t>(g));
    for (int32_t i = 0; group && i < group->Count(); ++i)
      if (tInputSocketModule* in = InputSocketOf(group->Channel(i));
          in && in->CopyToRouteControl && in->CopyToRouteControl->OutputValue != 0 && in->ListenToCopyControl)
        in->ListenToCopyControl->NonSurfaceInput(CurrentAutomationTime(), listen);
  }
  // The panel's key shows the switch however it changed: here, from a peer
  // or from a macro.
  if (AudioIOForm) AudioIOForm->GetValues();
  if (Local && NetworkLayerHooks.SendPanelCommand)
    NetworkLayerHooks.SendPanelCommand(kAudioIOCommand, kListenToCopiedAudioCommand, 0, ListenToCopiedAudio ? 1 : 0,
                                       false);
}

// ---- Racks and cards ----

namespace {

// These numbers both register the handlers and go out through PassOn, so a receiver must use the
// same ones.
constexpr uint16_t kRackCardSub = 1, kRenameAudioPortSub = 4, kRackCardParametersSub = 6, kShareRackSub = 7,
                   kConnectStateSub = 8, kAddAudioPortSub = 9, kRemoveAudioPortSub = 10, kMADITransmitModeSub = 28;
// New racks are placed in numbers 4 to 48, while the handlers accept numbers up to 49.
constexpr int kFirstAddedRack = 4, kLastAddedRack = 48, kLastRack = 49;
constexpr int kLastRackOutputGroup = 126, kFirstRackOutputGroup = 78;
constexpr uint8_t kMicCard = 22, kPlugInServerRack = kWavesRackType;
constexpr int kHDSDICardType = 11;
using namespace rackbits;
// Flags a rack keeps when its type changes or it goes.
constexpr uint8_t kKeptRackFlags = 0x6C;
// Lies between 48 kHz and 96 kHz, so a comparison tells the two apart without matching a rate
// exactly.
constexpr float kHighRate = 80000.0f;
// An interface box's first slot holds one of these 64-channel cards, or
// the box serves 56 channels.
constexpr int kBox64Cards[] = {12, 14, 28, 33, 51, 53, 56, 57, 79};

// A command that came from elsewhere has Local false and stops here, which keeps consoles from
// sending it back and forth.
void PassOn(uint16_t SubID, int32_t Index, int32_t Value, bool Local) {
  if (Local && NetworkLayerHooks.SendCommand) NetworkLayerHooks.SendCommand(kAudioIOCommand, SubID, Index, Value);
}

void RefreshPanelPorts() {
  if (AudioIOForm) AudioIOForm->RefreshPorts();
}

bool ValidRack(int Rack) { return Rack >= 0 && Rack <= kLastRack; }

// The card types whose parameters belong to both the input slot and the output slot eight further
// on; RackCardParametersCommand writes both for them.
bool TwoWayCardType(int t) {
  return t == 5 || t == 6 || t == 7 || t == 9 || t == 11 || t == 12 || t == 14 || t == 25 || t == 26 || t == 27 ||
         t == 28 || t == 33;
}

bool OnMADIPort(const tRackRec& r) { return r.EnginePort >= PortID::FirstMADI && r.EnginePort <= PortID::LastMADI; }
bool OnCardSlot(const tRackRec& r) {
  return r.EnginePort >= PortID::FirstCardSlot && r.EnginePort <= PortID::LastCardSlot;
}
bool OnOptocore(const tRackRec& r) { return r.EnginePort >= PortID::FirstOptoLoop1; }

// The rack's sockets as the model keeps them: both groups with the rack's
// socket count, their modules, their block names.
void MakeRackSockets(int Rack) {
  // Existing groups are kept and topped up to the rack's count, so calling this again adds just
  // what is missing. It does not shrink a group. RackChannelMode must already give the new count,
  // so the rack's type, port and channel mode are set beforehand.
  if (!TheConsole) return;
  const int count = RackChannelMode(Rack);
  for (int g : {RackInputSocketGroup(Rack), RackOutputSocketGroup(Rack)}) {
    tGroup* group = tConsole::FindGroup(uint8_t(g));
    if (!group) {
      group = tGroup::Create(TheConsole, g, 0, "", "");
      TheConsole->Add(group);
    }
    // The channel ID is the group and the position in it: socket 5 of group 78 is 0x4E05.
    for (int32_t i = group->Count(); i < count; ++i) group->Add(tChannel::Create(group, uint16_t(g << 8 | i), 0, 1));
    group->BuildGroupName();
  }
  // Modules are created after both groups are filled, so that the new channels are there to
  // receive them.
  TheConsole->CreateModules();
  TheConsole->AddSocketPort(Rack);
  TheConsole->SetAllSocketGroups();
}

// The rack's sockets go, their routes first.
void FreeRackSockets(int Rack) {
  // Undoes MakeRackSockets. A missing group is skipped, so a rack with one side or none is handled
  // too.
  if (!TheConsole) return;
  for (int g : {RackInputSocketGroup(Rack), RackOutputSocketGroup(Rack)}) {
    tGroup* group = tConsole::FindGroup(uint8_t(g));
    if (!group) continue;
    // Routes are removed by channel ID while the channels still exist; freeing the group first
    // would leave no channels to take the IDs from.
    for (int32_t i = 0; i < group->Count(); ++i)
      TheConsole->UnrouteAllUsing(group->Channel(i)->ID(), true, true, true, false);
    TheConsole->FreeItem(group);
  }
  TheConsole->RemoveSocketPort(Rack);
  TheConsole->SetAllSocketGroups();
}

// The socket group list line of a block.
std::string* BlockName(int Socket) {
  // The group number picks the list, and the mask rounds down to the first socket of the block:
  // 0x4E0D looks for 0x4E08. The pointer leads into the list itself, so writing through it renames
  // the block. It is null when the block has no line.
  tSocketGroupList& list = (Socket >> 8) >= kFirstRackOutputGroup ? OutputSocketGroups : InputSocketGroups;
  for (auto& line : list.Lines)
    if ((line.second & 0xFFFF) == uint32_t(Socket & 0xFFF8)) return &line.first;
  return nullptr;
}

bool DefaultName(const tChannel& Socket) {
  // Both names pass through StripNameNumber first, so a title that differs from the standard one
  // just in its number still counts as default.
  return StripNameNumber(Socket.DataRec.Title) == StripNameNumber(SocketName(Socket.ID()));
}

}  // namespace

// Puts card type Value (low byte, 0 for none) into the slot that holds the socket in Index. The
// order matters: which names are still default is judged against the old card, then the slot
// changes, then names are looked up again for the new card. A rack without the socket group is
// left alone.
void AudioRackCardCommand(uint16_t SubID, int32_t Index, int32_t Value, bool Local) {
  const int G = (Index >> 8) & 0xFF;
  const tGroup* group = tConsole::FindGroup(uint8_t(G));
  if (!group || !TheConsole) return;
  const bool inputs = G >= cgRackInputs && G <= kLastRackInputGroup;
  if (!inputs && !(G >= kFirstRackOutputGroup && G <= kLastRackOutputGroup)) return;
  // For Index 0x4E10 the group is 78, so this is the output side of rack 0; bits 3 to 7 give block
  // 2, and 2 + 9 makes slot 11.
  const int r = inputs ? G - cgRackInputs : G - kFirstRackOutputGroup;
  const int s = ((Index >> 3) & 31) + (inputs ? 1 : 9);
  if (!ValidRack(r) || s > kRackSlots) return;
  tRackRec& rack = RackTable[r];
  const int T = Value & 0xFF;
  const int old = rack.Slots[s][0];
  // Drops the lowest three bits, so an index of any socket in the block works.
  const int first = Index & 0xF8;
  // Which sockets of the slot take the new card's names: all when the
  // card goes; otherwise those whose names are still the default ones.
  std::vector<uint16_t> chosen;
  for (int k = 0; k < 8; ++k) {
    const uint16_t id = uint16_t(G << 8 | (first + k));
    tChannel* ch = TheConsole->FindChannelID(id);
    if (!ch) continue;
    if (ch->DataRec.Title.empty() || T == 0 || DefaultName(*ch)) chosen.push_back(id);
    if (T == 0) TheConsole->UnrouteAllUsing(id, true, true, true, false);
    // When a mic card is replaced by something else its phantom power control is set to 0 first,
    // so the setting does not outlast the card.
    if (T != kMicCard && old == kMicCard)
      if (tInputSocketModule* in = InputSocketOf(ch); in && in->PhantomControl)
        in->PhantomControl->DirectInput(CurrentAutomationTime(), 0);
  }
  // Blocks whose names are still their default ones follow the card.
  std::vector<int> blocks;
  // Runs over the whole group, not just this slot, and has to come before the slot changes,
  // because the default names it compares with are looked up again afterwards.
  for (int32_t i = 0; i < group->Count(); i += 8) {
    const int socket = G << 8 | i;
    if (const std::string* name = BlockName(socket); name && *name == SocketShortName(socket)) blocks.push_back(socket);
  }
  // A card entering an empty slot or leaving one on an Optocore rack has its engine ID worked out
  // again. Swapping one card for another keeps the ID.
  if ((old == 0 || T == 0) && OnOptocore(rack)) {
    MarkOptocoreRackUsed(r);
    rack.Slots[s][5] = OptocoreCardEngineID(r, s, rack.Slots[s][5]);
  }
  // Bytes 1 to 3 are cleared with the type, as bytes 2 and 3 hold the old card's parameters. Byte
  // 4, the split flags, and byte 5, the engine ID, are left as they are.
  rack.Slots[s][0] = uint8_t(T);
  rack.Slots[s][1] = rack.Slots[s][2] = rack.Slots[s][3] = 0;
  // An HD-SDI card in input slot 1 to 7 keeps its settings in the HD-SDI
  // list while it is there.
  if (s >= 1 && s <= 7 && T != old && (T == kHDSDICardType || old == kHDSDICardType)) {
    // The list is made when the first HD-SDI card needs it. Its records count slots from 0, hence
    // s - 1 below.
    if (!IOStore.HDSDIList) IOStore.HDSDIList = NewHDSDIList();
    if (T == kHDSDICardType) {
      CreateHDSDIRecord(*IOStore.HDSDIList, r, s - 1);
    } else {
      // The panel closes before the record is freed, so it is not left showing a record that is
      // gone.
      CloseHDSDIPanel();
      FreeHDSDIRecord(*IOStore.HDSDIList, r, s - 1);
    }
  }
  if (T == 10 || (T == 11 && s < 8)) TheConsole->ExchangeCardTallys(r, s);
  // An interface box's first card decides whether it serves 64 channels.
  if (IsInterfaceBoxType(rack.RackType) && s == 1) {
    const bool wide = std::find(std::begin(kBox64Cards), std::end(kBox64Cards), T) != std::end(kBox64Cards);
    // The rack is initialised again just when the first card really changes the box between 64
    // channels and the stage rack count; swapping one 64-channel card for another leaves it alone.
    if (wide != (rack.ChannelMode == 64)) {
      rack.ChannelMode = wide ? 64 : kStageRackChannelMode;
      if (wide && !OnOptocore(rack)) rack.Flags &= uint8_t(~RackFlag::Answers);
      TheConsole->InitialiseRack(r);
    }
  }
  // Done after the slot holds the new type, so the gain range is checked against the mic card.
  if (T == kMicCard)
    for (uint16_t id = uint16_t(G << 8 | first); id < uint16_t(G << 8 | (first + 8)); ++id)
      if (tInputSocketModule* in = InputSocketOf(TheConsole->FindChannelID(id))) in->CheckGainRange();
  // When the port is being removed the block name is emptied and no channel is renamed, because
  // RemoveAudioPortCommand frees the sockets soon after.
  if (SubID == kRemoveAudioPortSub) {
    if (std::string* name = BlockName(G << 8 | first)) name->clear();
  } else {
    // Sockets noted earlier get the new card's name even though their old title no longer matches
    // it; without that note they would keep the name of the card before.
    for (int32_t i = 0; i < group->Count(); ++i) {
      tChannel* ch = group->Channel(i);
      if (DefaultName(*ch) || std::find(chosen.begin(), chosen.end(), ch->ID()) != chosen.end())
        ch->SetChannelName(SocketName(ch->ID()), false, true, false);
    }
    if (rack.RackType != kPlugInServerRack) {
      // The block of the changed slot takes its standard name even if it had been renamed; other
      // blocks follow just if their name was still the standard one.
      blocks.push_back(G << 8 | first);
      for (int socket : blocks)
        if (std::string* name = BlockName(socket)) *name = SocketShortName(socket);
    }
  }
  if (AudioIOForm && AudioIOForm->nRack == r) AudioIOForm->ChangePort(r);
  PassOn(SubID, Index, Value, Local);
}

// Gives the blocks of both sides their card through AudioRackCardCommand. Card is the starting
// choice, which the rack's type can override block by block. With the remove sub ID the overrides
// are skipped, so a Card of 0 empties the slots.
void SetRackDefaultCards(int Rack, uint16_t SubID, int Card) {
  if (!ValidRack(Rack)) return;
  const tRackRec& r = RackTable[Rack];
  const int t = r.RackType;
  for (int side = 0; side < 2; ++side) {
    const int g = side == 0 ? RackInputSocketGroup(Rack) : RackOutputSocketGroup(Rack);
    const tGroup* group = tConsole::FindGroup(uint8_t(g));
    if (!group) {
      // AudioRackCardCommand does nothing without a group, so the eight slots of a missing side
      // are cleared directly.
      for (int s = 1; s <= 8; ++s) std::fill(std::begin(RackTable[Rack].Slots[s + side * 8]), std::end(RackTable[Rack].Slots[s + side * 8]), 0);
      continue;
    }
    // At most eight blocks are visited, which is 64 sockets and matches the eight slots of a side.
    for (int block = 0; block * 8 < group->Count() && block < 8; ++block) {
      int card = Card;
      if (SubID != kRemoveAudioPortSub) {
        if (side == 0) {
          // Blocks 0 to 3, the first 32 inputs, get mic cards and the remaining blocks stay empty.
          if (t == 4) card = block < 4 ? kMicCard : 0;
          if ((t == 7 || t == 11) && block < 6) card = kMicCard;
        } else {
          if (t == 26 && Card == 27) card = 26;
          // Output blocks 0 to 2 get card 1, block 3 gets card 3 and the rest none.
          if (t == 11) card = block < 3 ? 1 : block == 3 ? 3 : 0;
          if (t == 7 && block < 2) card = 1;
          if (t == 4 && block == 0) card = 1;
        }
        if (t == kPlugInServerRack) card = block * 8 < kWavesRackSize ? kPlugInServerRack : 0;
        if (t == 14) card = block * 8 < kWavesRackSize ? 14 : 0;
        // Comes last so that it beats the choices above: with a count of 56, block 7 starts at
        // socket 56 and gets no card.
        if (block * 8 >= RackChannelMode(Rack)) card = 0;
      }
      // Local is false because the calling command is the one that is passed on.
      AudioRackCardCommand(SubID, g << 8 | block * 8, card, false);
    }
  }
}

// Names both socket groups of the rack. The name is cut to 31 bytes here and in what is sent, so
// both ends store the same text.
void RenameAudioPortCommand(int32_t Rack, const std::string& Name, bool Local) {
  if (!ValidRack(Rack)) return;
  for (int g : {RackInputSocketGroup(Rack), RackOutputSocketGroup(Rack)})
    if (tGroup* group = tConsole::FindGroup(uint8_t(g))) group->Name = Name.substr(0, 31);
  RefreshPanelPorts();
  if (Local && NetworkLayerHooks.SendCommandString)
    NetworkLayerHooks.SendCommandString(kAudioIOCommand, kRenameAudioPortSub, Rack, Name.substr(0, 31));
}

// Stores 16 bits of parameters with the slot in Index, low byte first: a Value of 0x0302 puts 2 in
// byte 2 and 3 in byte 3.
void RackCardParametersCommand(int32_t Index, int32_t Value, bool Local) {
  const int G = (Index >> 8) & 0xFF;
  const bool inputs = G >= cgRackInputs && G <= kLastRackInputGroup;
  if (!inputs && !(G >= kFirstRackOutputGroup && G <= kLastRackOutputGroup)) return;
  const int r = inputs ? G - cgRackInputs : G - kFirstRackOutputGroup;
  const int s = ((Index >> 3) & 31) + (inputs ? 1 : 9);
  if (!ValidRack(r) || s > kRackSlots) return;
  tRackRec& rack = RackTable[r];
  auto set = [&rack, Value](int slot) {
    rack.Slots[slot][2] = uint8_t(Value);
    rack.Slots[slot][3] = uint8_t(Value >> 8);
  };
  set(s);
  // Input slot 3 pairs with output slot 11, so either side's index updates both records of a
  // two-way card.
  if (TwoWayCardType(rack.Slots[s][0])) set(inputs ? s + 8 : s - 8);
  // The rack is initialised after the bytes are stored, so it starts from the new parameters.
  if (TheConsole) TheConsole->InitialiseRack(r);
  if (LinkScreenHooks.RefreshAudioIOCards) LinkScreenHooks.RefreshAudioIOCards();
  PassOn(kRackCardParametersSub, Index, Value, Local);
}

// A rack that becomes shared starts isolated, so sharing it does not by itself give this console
// control; one that stops being shared returns to full control. A Value of -1 toggles, and the
// settled state is passed on.
void ShareRackCommand(int32_t Rack, int32_t Value, bool Local) {
  if (!ValidRack(Rack)) return;
  const bool share = Value == -1 ? !RackShared(Rack) : Value != 0;
  SetRackShared(Rack, share);
  if (TheConsole) TheConsole->SwitchRackConnectState(Rack, share ? RackConnect::Isolate : RackConnect::FullControl);
  RefreshPanelPorts();
  PassOn(kShareRackSub, Rack, share ? 1 : 0, Local);
}

void SharedRackConnectStateCommand(int32_t Rack, int32_t Value, bool Local) {
  // Unlike the share command there is no toggle: a Value outside the range from Isolate to
  // FullControl is dropped and not passed on.
  if (!ValidRack(Rack) || Value < RackConnect::Isolate || Value > RackConnect::FullControl) return;
  if (TheConsole) TheConsole->SwitchRackConnectState(Rack, uint8_t(Value));
  RefreshPanelPorts();
  if (LinkScreenHooks.RefreshAudioIOCards) LinkScreenHooks.RefreshAudioIOCards();
  if (HDSDIForm && HDSDIForm->Rack == Rack) HDSDIForm->GetValues();
  PassOn(kConnectStateSub, Rack, Value, Local);
}

// Takes a free rack number, gives it a type, a port and the cards of that type, and then builds
// its sockets. A RackType or Port of 0 asks for a choice to be made here. Returns the rack number,
// or -1 when no number is free, in which case nothing is passed on.
int AddAudioPortCommand(int32_t RackType, int32_t Port, bool Local) {
  int r = -1;
  // Free means no engine port and no channel mode, the state RemoveAudioPortCommand leaves behind.
  // The lowest free number wins.
  for (int i = kFirstAddedRack; i <= kLastAddedRack && r < 0; ++i)
    if (RackTable[i].EnginePort == 0 && RackTable[i].ChannelMode == 0) r = i;
  if (r < 0) return -1;
  tRackRec& rack = RackTable[r];
  rack.ConnectState = RackConnect::FullControl;
  int type = RackType & 0xFF;
  if (type == 0) {
    // With no type given, a type already reported in the rack's device data is taken if it is one
    // of those listed. Otherwise it is type 1 for a rate below 96000 with PhotonsEnabled 0 or
    // OptocoreVersion 220, and type 2 in the other cases.
    const int reported = rack.DeviceData.RackType;
    if (reported == 23 || reported == 24 || reported == 31 || reported == 32 || (reported >= 35 && reported <= 38))
      type = reported;
    else
      type = ConsoleRec.SampleFrequency < 96000 && (PhotonsEnabled == 0 || OptocoreVersion == 220) ? 1 : 2;
  }
  rack.RackType = uint8_t(type);
  int port = Port & 0xFF;
  if (port == 0) {
    const bool paired = type == 8 || type == 9 || type == 31 || type == 32 || type == 37 || type == 38 || type == 51 ||
                        type == 79;
    // Racks of a paired type go on the port of a rack of the same type that is already there. This
    // rack carries the type by now, so the search can find the rack itself, which the test against
    // r rules out.
    const int partner = paired ? FindRackByTypeAndPort(type, 0) : -1;
    port = partner > 0 && partner != r ? RackTable[partner].EnginePort : FirstFreeEnginePort(type);
  }
  // PortType and PortNumber are derived from EnginePort, so the three are written together
  // wherever the port changes.
  rack.EnginePort = uint8_t(port);
  rack.PortType = EnginePortType(port);
  rack.PortNumber = EnginePortNumber(port);
  // Types 26 and 30 are told apart by the port: a MADI port or card slot makes it 26, another port
  // makes it 30, whichever was asked for. The local type changes too, since the steps below depend
  // on it.
  if (type == 26 || type == 30) rack.RackType = uint8_t(type = OnMADIPort(rack) || OnCardSlot(rack) ? 26 : 30);
  // Needs PortType, so it follows the port settings.
  rack.ChannelMode = RackTypeChannelMode(type, rack.PortType, true);
  if (OnMADIPort(rack) && ConsoleRec.SampleFrequency > kHighRate) rack.Flags |= RackFlag::NextMADIPort;
  // The cards the type comes with.
  auto fill = [&rack](int from, int to, int card) {
    for (int s = from; s <= to; ++s) rack.Slots[s][0] = uint8_t(card);
  };
  if (type == 25 || type == 26 || type == 33 || type == 45 || type == 47 || type == 53) fill(1, 16, type);
  if (type == 51 || type == 79) fill(1, 16, 47);
  if (type == 31 || type == 32 || type == 37 || type == 38) fill(1, 16, 33);
  // The listed types keep slots 8 and 16, the last eight channels of each side; type 47 keeps them
  // just below 96 kHz. For other types both slots are emptied.
  const bool keepsSlot8 = type == 8 || type == 9 || type == 20 || type == 33 || type == 45 || type == 51 ||
                          type == 53 || type == 79 || (type == 47 && ConsoleRec.SampleFrequency < 96000);
  if (!keepsSlot8) rack.Slots[8][0] = rack.Slots[16][0] = 0;
  // These types override the port chosen above and sit on the plug-in server port with 64
  // channels. The fill comes after slots 8 and 16 may have been emptied, so that all sixteen slots
  // hold the card.
  if (type == kPlugInServerRack || type == 14) {
    rack.EnginePort = PortID::PlugInServer;
    rack.PortType = EnginePortType(rack.EnginePort);
    rack.PortNumber = EnginePortNumber(rack.EnginePort);
    rack.ChannelMode = 64;
    fill(1, 16, type);
  }
  if (type == kVessikDevice || type == 51 || type == 79) {
    // The channel mode is settled before the device is created: 64, except for a kVessikDevice
    // rack on a MADI port or card slot, which gets the stage rack count.
    rack.ChannelMode = type == kVessikDevice && (OnMADIPort(rack) || OnCardSlot(rack)) ? kStageRackChannelMode : 64;
    IODeviceManager.CreateDevice(r);
  }
  // Mic cards in slots 1 to 4 make 32 inputs; slot 9 is the first output slot.
  if (type == 4) {
    fill(1, 4, kMicCard);
    rack.Slots[9][0] = 1;
  }
  if (type == 7) {
    fill(1, 6, kMicCard);
    fill(9, 10, 1);
  }
  if (type == 39) {
    fill(1, 6, 39);
    fill(9, 14, 39);
  }
  // Comes after type, port, channel mode and cards, because the number of sockets and their names
  // depend on them.
  MakeRackSockets(r);
  if ((OnMADIPort(rack) || OnCardSlot(rack)) && TheConsole) {
    if (type == 25 || type == 33) {
      // Both transmit mode flags are cleared, and smux is then set from 80000 upwards, so a new
      // rack starts in the mode that suits the console's rate.
      rack.Flags &= uint8_t(~(kSmux | kHispeed));
      if (ConsoleRec.SampleFrequency >= kHighRate) rack.Flags |= kSmux;
    }
    TheConsole->InitialiseRack(r);
  }
  if (OnOptocore(rack)) MarkOptocoreRackUsed(r);
  if (AudioIOForm) {
    AudioIOForm->RefreshPorts();
    AudioIOForm->ChangePort(r);
    AudioIOForm->SetPortButtons(true);
  }
  // The request goes out as it was given, so a type or port of 0 stays 0 and the choice is left to
  // the receiver.
  PassOn(kAddAudioPortSub, RackType, Port, Local);
  return r;
}

// Takes a rack apart in the reverse order: panels let go, cards and routes go, then the device,
// the record and at last the sockets. Rack 0 cannot be removed.
void RemoveAudioPortCommand(int32_t Rack, bool Local) {
  if (Rack < 1 || Rack > kLastRack) return;
  tRackRec& rack = RackTable[Rack];
  // The mixer panel of the rack closes before its sockets go.
  if (AMMControlForm && AMMControlForm->nRack == Rack) AMMControlForm->ClosePanel();
  if (AudioIOForm && AudioIOForm->nRack == Rack) {
    // The panel moves to the nearest lower rack that has a socket group on either side, and to
    // rack 0 if there is none.
    int lower = Rack - 1;
    while (lower > 0 && !tConsole::FindGroup(uint8_t(RackInputSocketGroup(lower))) &&
           !tConsole::FindGroup(uint8_t(RackOutputSocketGroup(lower))))
      --lower;
    AudioIOForm->ChangePort(lower);
  }
  rack.CopyToRack = 0;
  // Must run while the socket groups still exist, since it reaches the slots, routes and block
  // names through them.
  SetRackDefaultCards(Rack, kRemoveAudioPortSub, 0);
  // The device is found by port type and number, so it is deleted before those are reset.
  if (rack.RackType == kVessikDevice || rack.RackType == 51 || rack.RackType == 79)
    IODeviceManager.DeleteDevice(SessionDeviceList(), rack.PortType, rack.PortNumber);
  for (auto& slot : rack.Slots) std::fill(std::begin(slot), std::end(slot), 0);
  rack.DeviceData = tIODeviceData();
  // A zero port and channel mode mark the number as free for AddAudioPortCommand.
  rack.RackType = rack.ChannelMode = rack.EnginePort = 0;
  // The mask 0x6C keeps bits 2, 3, 5 and 6. Bits 2 and 3 are the main and aux gain tracking flags,
  // which therefore outlast the rack.
  rack.Flags &= kKeptRackFlags;
  rack.PortType = EnginePortType(0);
  rack.PortNumber = EnginePortNumber(0);
  FreeRackSockets(Rack);
  RefreshPanelPorts();
  PassOn(kRemoveAudioPortSub, Rack, 0, Local);
}

// Applies to types 25 and 33 on a MADI port or card slot; other racks are left alone and nothing
// is passed on. The two flags exclude each other: both are cleared, then 2 sets smux and 3 sets
// hispeed, while 0 and 1 leave both clear.
void MADITransmitModeCommand(int32_t Rack, int32_t Value, bool Local) {
  if (!ValidRack(Rack)) return;
  tRackRec& rack = RackTable[Rack];
  if ((rack.RackType != 25 && rack.RackType != 33) || !(OnMADIPort(rack) || OnCardSlot(rack))) return;
  rack.Flags &= uint8_t(~(kSmux | kHispeed));
  if (Value == 2) rack.Flags |= kSmux;
  if (Value == 3) rack.Flags |= kHispeed;
  if (TheConsole) TheConsole->InitialiseRack(Rack);
  if (LinkScreenHooks.RefreshAudioIOCards) LinkScreenHooks.RefreshAudioIOCards();
  PassOn(kMADITransmitModeSub, Rack, Value, Local);
}

// ---- Splits, gain tracking and output engine IDs ----

namespace {

constexpr uint16_t kMADIMainGainTrackSub = 14, kMADIAuxGainTrackSub = 15, kMADIMainResetSub = 16,
                   kMADIAuxResetSub = 17, kSplitSub = 18, kSplitGainTrackSub = 19, kOneEngineIDSub = 21,
                   kSeriesEngineIDSub = 22;
constexpr uint8_t kMainGainTrack = 0x04, kAuxGainTrack = 0x08;
constexpr uint8_t kSlotStateParameter = 40, kRackModule = 11;
constexpr int kMainChannel = 56, kAuxChannel = 57;
constexpr uint32_t kGainTrackReset = 4;
// Bit 16 lies above the 16 bits that hold the engine ID. When it is set in Value, the command is
// not forwarded to the shared engines.
constexpr int32_t kNotForwarded = 0x10000;
constexpr uint8_t kLastEngine = 23, kAviomCard = 8;
constexpr int kOpticalSendRack = 29, kOpticalReceiveRack = 30;

// The engine is addressed by the rack's current engine port, so the record must hold the right
// port when this is called.
void SendSlotState(int Rack, int Channel, uint32_t Value) {
  tEngineHeader h;
  Engine_SetHeaderBytes(kSlotStateParameter, kRackModule, RackTable[Rack].EnginePort, Channel, 0, h);
  Engine_SendIDValue(h, Value);
}

// The rack and input slot of a card's socket (either side of the pair).
bool SplitSlot(int32_t Index, int& Rack, int& Slot) {
  // Input and output sockets of a pair give the same slot from 1 to 8: both 0x4E10 and the
  // matching input socket give slot 3. Rack and Slot can be unset when the result is false, so
  // callers test it before using them.
  const int G = (Index >> 8) & 0xFF;
  if (G >= cgRackInputs && G <= kLastRackInputGroup)
    Rack = G - cgRackInputs;
  else if (G >= kFirstRackOutputGroup && G <= kLastRackOutputGroup)
    Rack = G - kFirstRackOutputGroup;
  else
    return false;
  Slot = (Index & 0xFF) / 8 + 1;
  return ValidRack(Rack) && Slot <= 8;
}

}  // namespace

// Switches main or aux gain tracking, chosen by SubID. The flag is kept in the rack's record and
// the engine is told 2 for on and 1 for off, on channel 56 for main or 57 for aux. A Value of -1
// toggles.
void MADIGainTrackingCommand(uint16_t SubID, int32_t Rack, int32_t Value, bool Local) {
  if (!ValidRack(Rack)) return;
  const uint8_t bit = SubID == kMADIMainGainTrackSub ? kMainGainTrack : kAuxGainTrack;
  uint8_t& flags = RackTable[Rack].Flags;
  const bool on = Value == -1 ? !(flags & bit) : Value != 0;
  flags = on ? uint8_t(flags | bit) : uint8_t(flags & ~bit);
  SendSlotState(Rack, SubID == kMADIMainGainTrackSub ? kMainChannel : kAuxChannel, on ? 2 : 1);
  if (LinkScreenHooks.RefreshAudioIOCards) LinkScreenHooks.RefreshAudioIOCards();
  PassOn(SubID, Rack, on ? 1 : 0, Local);
}

// A reset is a single message to the engine; no flag changes, so there is nothing to refresh or
// pass on.
void MADIGainTrackResetCommand(uint16_t SubID, int32_t Rack) {
  if (!ValidRack(Rack)) return;
  SendSlotState(Rack, SubID == kMADIMainResetSub ? kMainChannel : kAuxChannel, kGainTrackReset);
}

// Splits a card or joins it again. A toggle goes by the input slot's flag, and both slots of the
// pair are then set alike, whichever side Index names.
void RackCardSplitCommand(int32_t Index, int32_t Value, bool Local) {
  int r, s;
  if (!SplitSlot(Index, r, s)) return;
  uint8_t& in = RackTable[r].Slots[s][4];
  uint8_t& out = RackTable[r].Slots[s + 8][4];
  const bool on = Value == -1 ? !(in & kSlotSplit) : Value != 0;
  // Ending the split clears gain tracking too, so a later split starts without it.
  for (uint8_t* f : {&in, &out})
    *f = on ? uint8_t(*f | kSlotSplit) : uint8_t(*f & ~(kSlotSplit | kSlotSplitGainTrack));
  // The state is sent for the first socket of the block. Together with the gain tracking command
  // the values are 0 for no split, 1 for a split and 2 for a split with gain tracking.
  SendSlotState(r, Index & 0xF8, on ? 1 : 0);
  if (LinkScreenHooks.RefreshAudioIOCards) LinkScreenHooks.RefreshAudioIOCards();
  PassOn(kSplitSub, Index, on ? 1 : 0, Local);
}

void RackCardSplitGainTrackingCommand(int32_t Index, int32_t Value, bool Local) {
  int r, s;
  if (!SplitSlot(Index, r, s)) return;
  // The gain tracking flag is set in the input slot alone, even if Index names an output socket.
  uint8_t& flags = RackTable[r].Slots[s][4];
  const bool on = Value == -1 ? !(flags & kSlotSplitGainTrack) : Value != 0;
  flags = on ? uint8_t(flags | kSlotSplitGainTrack) : uint8_t(flags & ~kSlotSplitGainTrack);
  // Turning tracking off sends 1 and not 0, since the card is still split.
  SendSlotState(r, Index & 0xF8, on ? 2 : 1);
  if (LinkScreenHooks.RefreshAudioIOCards) LinkScreenHooks.RefreshAudioIOCards();
  PassOn(kSplitGainTrackSub, Index, on ? 1 : 0, Local);
}

void RackCardGainTrackReset(int32_t Index) {
  int r, s;
  if (SplitSlot(Index, r, s)) SendSlotState(r, Index & 0xF8, kGainTrackReset);
}

// Assigns an engine to one slot of a rack and drops the routes of its eight sockets. SubID tells a
// single change, which refreshes the panels, from one of a series, which leaves that to the last
// call.
void RackCardOutputEngineIDCommand(uint16_t SubID, int32_t Index, int32_t Value, bool Local) {
  const int G = (Index >> 8) & 0xFF;
  const bool output = G > kFirstRackOutputGroup - 1;
  const int r = output ? G - kFirstRackOutputGroup : G - cgRackInputs;
  const int s = ((Index >> 3) & 31) + (output ? 9 : 1);
  const int v = Value & 0xFFFF;
  if (r < 1 || r > kLastRack || s > kRackSlots || (output ? s < 9 : s > 8)) return;
  // An output slot takes engines 0 to 23 or kNoEngine; an input slot takes 0 or kNoEngine. Other
  // values change nothing and are not passed on.
  if (output ? !(v <= kLastEngine || v == kNoEngine) : !(v == 0 || v == kNoEngine)) return;
  tRackRec& rack = RackTable[r];
  // For an output slot the third flag is set, for an input slot the second, so routes are removed
  // for the side the slot is on.
  if (TheConsole)
    for (int k = 0; k < 8; ++k)
      TheConsole->UnrouteAllUsing(uint16_t(G << 8 | ((Index & 0xF8) + k)), !output, output, false, false);
  // Compared before the new ID is written. Setting the same ID again still drops the routes, but
  // marks no slot as changed and asks for no remap.
  const bool changed = rack.Slots[s][5] != v;
  if (changed) {
    if (output)
      MarkOptocoreRackUsed(r);
    else
      OptocoreInputRemapPending = true;
    rack.Slots[s][4] |= kSlotChanged;
  }
  rack.Slots[s][5] = uint8_t(v);
  // The other slot of a two-slot Aviom card: the pairs count from slot 9.
  if (output && rack.Slots[s][0] == kAviomCard) {
    // Counts the Aviom cards before this slot to see which half of a pair it is. With cards in
    // slots 9 to 12, slot 11 has two before it, so its partner is 12; slot 12 has three, so its
    // partner is 11.
    int before = 0;
    for (int k = 9; k < s; ++k) before += rack.Slots[k][0] == kAviomCard;
    const int other = before % 2 == 0 ? s + 1 : s - 1;
    if (other >= 9 && other <= kRackSlots) rack.Slots[other][5] = uint8_t(v);
  }
  if (SubID == kOneEngineIDSub) {
    RefreshPanelPorts();
    if (LinkScreenHooks.RefreshAudioIOCards) LinkScreenHooks.RefreshAudioIOCards();
    if (changed && AudioIOForm) AudioIOForm->CheckRemapOptocoreEnabled();
  }
  if (!Local) return;
  // An input slot's change goes to the peers as a panel command and is not forwarded to the shared
  // engines on the loops.
  if (!output) {
    if (NetworkLayerHooks.SendPanelCommand) NetworkLayerHooks.SendPanelCommand(kAudioIOCommand, SubID, Index, Value, false);
    return;
  }
  PassOn(SubID, Index, Value, true);
  if (!(Value & kNotForwarded)) ForwardAudioIOCommandToSharedEngines(SubID, Index, Value);
}

// Gives the output slots of the Optocore racks one engine ID. The differing slots are collected
// first, so that it is known which call is the last.
void SetAllOutputEngineIDsCommand(int32_t Value, bool Local) {
  const int v = Value & 0xFFFF;
  std::vector<int> slots;  // channel IDs of the differing output slots
  for (int r = 1; r <= kLastRack; ++r) {
    const tRackRec& rack = RackTable[r];
    if (!OnOptocore(rack) || rack.RackType == kOpticalSendRack || rack.RackType == kOpticalReceiveRack) continue;
    // Turns a slot back into the ID of its first socket: slot 11 gives (11 - 9) * 8 = 16 in the
    // rack's output group.
    for (int s = 9; s <= kRackSlots; ++s)
      if (rack.Slots[s][5] != v) slots.push_back(RackOutputSocketGroup(r) << 8 | (s - 9) * 8);
  }
  // Just the last call uses the single sub ID, so the panels refresh and the remap check runs once
  // rather than for each slot. With no differing slot neither happens.
  for (size_t i = 0; i < slots.size(); ++i)
    RackCardOutputEngineIDCommand(i + 1 == slots.size() ? kOneEngineIDSub : kSeriesEngineIDSub, slots[i], Value, false);
  if (!Local) return;
  // Receivers get this one command and work out the slots for themselves; the calls above have
  // Local false.
  PassOn(kSetAllOutputEngineIDs, 0, Value, true);
  ForwardAudioIOCommandToSharedEngines(kSetAllOutputEngineIDs, 0, Value);
}

// ---- Socket groups and socket types ----

namespace {
constexpr uint16_t kRenameSocketGroupSub = 5, kChangeSocketTypeSub = 33;
// 0x4D00 is group 77, the first one past the rack input groups, which end at 76.
constexpr int kFirstOutputSocketID = 0x4D00;
}  // namespace

// Renames the whole block that the socket belongs to: the socket's own index leads to the line in
// the input or output list.
void RenameSocketGroupCommand(int32_t Index, const std::string& Name, bool Local) {
  if (!TheConsole) return;
  const tChannel* socket = TheConsole->FindChannelID(uint16_t(Index));
  if (!socket) return;
  tSocketGroupList& list = (Index & 0xFFFF) < kFirstOutputSocketID ? InputSocketGroups : OutputSocketGroups;
  const int at = socket->DataRec.SocketGroupIndex;
  // A socket that belongs to no line of the list is ignored, and the command is not passed on.
  if (at < 0 || at >= list.Count()) return;
  list.Lines[size_t(at)].first = Name.substr(0, 31);
  if (LinkScreenHooks.RefreshAudioIOCards) LinkScreenHooks.RefreshAudioIOCards();
  if (Local && NetworkLayerHooks.SendCommandString)
    NetworkLayerHooks.SendCommandString(kAudioIOCommand, kRenameSocketGroupSub, Index, Name.substr(0, 31));
}

// Changes the type of one socket on the device behind a rack. SubID tells the single command from
// the one for several sockets, which differ in how much of the panel is redrawn.
void ChangeSocketTypeCommand(uint16_t SubID, int32_t Index, int32_t Value, bool Local) {
  if (!TheConsole) return;
  const uint16_t id = uint16_t(Index);
  const int r = SocketGroupRack(id >> 8);
  tChannel* socket = TheConsole->FindChannelID(id);
  if (!ValidRack(r) || !socket) return;
  const bool output = (id >> 8) >= kFirstRackOutputGroup;
  // A Value below 1 leaves the socket without a use, so its routes go first.
  if (Value < 1) TheConsole->UnrouteAllUsing(id, true, true, true, false);
  // Judged before the type changes, because the standard name may be another one afterwards.
  const bool defaultName = DefaultName(*socket);
  tRackRec& rack = RackTable[r];
  // With no device on the port the type is not stored, but the name, tallies and panel are still
  // brought up to date.
  if (tIODevice* d = SessionDeviceList().IODeviceOnPort(rack.PortType, rack.PortNumber)) {
    if (output)
      d->SetOutputSocketType(id & 0xFF, uint8_t(Value));
    else
      d->SetInputSocketType(id & 0xFF, uint8_t(Value));
  }
  if (output) {
    // Tallies are sent just when this console has full control of the rack; in the other connect
    // states the device is not written to from here.
    if (rack.ConnectState == RackConnect::FullControl) TheConsole->SendOutputSocketTallys(id, rack.RackType);
  } else {
    if (tInputSocketModule* in = InputSocketOf(socket)) in->CheckGainRange();
    if (rack.ConnectState == RackConnect::FullControl) TheConsole->SendInputSocketTallys(id);
  }
  // A default name is replaced by the one for the new type; a name of the user's own is set again
  // unchanged.
  socket->SetChannelName(defaultName ? SocketName(id) : socket->DataRec.Title, false, true, false);
  if (AudioIOForm && AudioIOForm->nRack == r) {
    if (SubID == kChangeSocketTypeSub)
      AudioIOForm->ChangePort(r);
    else
      AudioIOForm->RefreshCards();
  }
  PassOn(SubID, Index, Value, Local);
}

// Moves a rack to another engine port. The low byte of Port is the port, with 0 to disconnect; bit
// 16 asks for NextMADIPort and bit 17 for DefaultMADI. The order is to disconnect on the old port,
// change the record, initialise the rack and then reconnect.
void ChangeRackConnectionCommand(int32_t Rack, int32_t Port, bool Local) {
  if (Rack < 1 || Rack > kLastRack) return;
  constexpr uint16_t kChangeRackConnectionSub = 3;
  tRackRec& rack = RackTable[Rack];
  // A missing group means no sockets to visit, so the steps below need no test of their own.
  auto eachSocket = [Rack](bool Outputs, const std::function<void(tChannel*)>& f) {
    const tGroup* g = tConsole::FindGroup(uint8_t(Outputs ? RackOutputSocketGroup(Rack) : RackInputSocketGroup(Rack)));
    for (int32_t i = 0; g && i < g->Count(); ++i) f(g->Channel(i));
  };
  // Has to happen while the record still holds the old port. A rack that had no port has nothing
  // to disconnect.
  if (rack.EnginePort != 0)
    eachSocket(true, [](tChannel* ch) {
      if (tOutputSocketModule* m = OutputSocketOf(ch)) m->DisconnectPort();
    });
  const int oldPort = rack.EnginePort;
  // Kept so that it can be compared after the change: a group still carrying the automatic name
  // gets the new one, while a name given by hand stays.
  const std::string oldName = RackName(Rack);
  const int port = Port & 0xFF;
  // The device follows to the new port before the record changes, so that later lookups by port
  // type and number find it.
  SessionDeviceList().ChangeEnginePort(oldPort, port);
  rack.EnginePort = uint8_t(port);
  rack.PortType = EnginePortType(port);
  rack.PortNumber = EnginePortNumber(port);
  // What was known about the rack on the old port does not hold on the new one, so presence and
  // answering start again from clear.
  rack.Flags &= uint8_t(~(RackFlag::Present | RackFlag::Answers));
  if (OnCardSlot(rack) && KCISlots[port - PortID::FirstCardSlot]) KCISlots[port - PortID::FirstCardSlot]->ResetCardDefaults();
  rack.Flags = (Port & 0x10000) ? uint8_t(rack.Flags | RackFlag::NextMADIPort) : uint8_t(rack.Flags & ~RackFlag::NextMADIPort);
  rack.Flags = (Port & 0x20000) ? uint8_t(rack.Flags | RackFlag::DefaultMADI) : uint8_t(rack.Flags & ~RackFlag::DefaultMADI);
  MarkOptocoreRackUsed(Rack);
  for (int g : {RackInputSocketGroup(Rack), RackOutputSocketGroup(Rack)})
    if (tGroup* group = tConsole::FindGroup(uint8_t(g)); group && group->Name == oldName) group->Name = RackName(Rack);
  if (TheConsole) TheConsole->InitialiseRack(Rack);
  if (rack.RackType == kVessikDevice || rack.RackType == 51 || rack.RackType == 79)
    IODeviceManager.CheckRackOnline(rack.PortType, rack.PortNumber);
  // With a port, inputs and outputs are reconnected. Without one just the inputs are disconnected
  // here, as the outputs were already let go above.
  if (port != 0) {
    eachSocket(false, [](tChannel* ch) {
      if (tInputSocketModule* m = InputSocketOf(ch)) m->ReconnectPort();
    });
    eachSocket(true, [](tChannel* ch) {
      if (tOutputSocketModule* m = OutputSocketOf(ch)) m->ReconnectPort();
    });
  } else {
    eachSocket(false, [](tChannel* ch) {
      if (tInputSocketModule* m = InputSocketOf(ch)) m->DisconnectPort();
    });
  }
  RefreshPanelPorts();
  // Port goes out whole, with its two flag bits, so the receiver sets the same flags.
  PassOn(kChangeRackConnectionSub, Rack, Port, Local);
}

// Changes a rack's type in place: routes that no longer fit go first, then the device, port,
// sockets and cards follow the new type. A rack that already has the type is left alone, and
// nothing is passed on.
void AudioRackTypeCommand(int32_t Rack, int32_t Type, bool Local) {
  constexpr uint16_t kRackTypeSub = 2;
  if (Rack < 1 || Rack > kLastRack || !TheConsole) return;
  tRackRec& rack = RackTable[Rack];
  const int T = Type & 0xFF, old = rack.RackType;
  if (T == old) return;
  // To or from this type the rack is removed and added again. The port is read first because the
  // removal clears it, and both steps have Local false so that peers get the type command alone.
  if (T == kWavesCardRackType || old == kWavesCardRackType) {
    const int port = rack.EnginePort;
    RemoveAudioPortCommand(Rack, false);
    AddAudioPortCommand(T, port, false);
    PassOn(kRackTypeSub, Rack, Type, Local);
    return;
  }
  // The panel lets go of the rack's strips while its sockets change; the
  // mixer panel of the rack closes.
  if (AMMControlForm && AMMControlForm->nRack == Rack) AMMControlForm->ClosePanel();
  const bool shown = AudioIOForm && AudioIOForm->nRack == Rack;
  // The panel is parked on rack 0 and returns to this rack at the end, when the sockets are
  // complete.
  if (shown) AudioIOForm->ChangePort(0);
  const std::string oldName = RackName(Rack);
  // Tallying is switched off while the record still has the old type.
  if (old == 24 || old == 35) TheConsole->SwitchRackTallying(Rack, false);
  rack.RackType = uint8_t(T);
  // Sockets beyond the count of the new type lose their routes first.
  const int count = [&] {
    // RackChannelMode reads the rack's record, so the new mode is put in just long enough to ask
    // for the count and then taken back; the old sockets are still there at this point.
    const uint8_t mode = rack.ChannelMode;
    rack.ChannelMode = RackTypeChannelMode(T, rack.PortType, false);
    const int n = RackChannelMode(Rack);
    rack.ChannelMode = mode;
    return n;
  }();
  // When either the old or the new type is the AMM card, the loop starts at 0 and all sockets of
  // the rack lose their routes, not just the surplus ones.
  for (int g : {RackInputSocketGroup(Rack), RackOutputSocketGroup(Rack)})
    if (const tGroup* group = tConsole::FindGroup(uint8_t(g)))
      for (int32_t i = (old == kAMMCardRackType || T == kAMMCardRackType) ? 0 : count; i < group->Count(); ++i)
        TheConsole->UnrouteAllUsing(group->Channel(i)->ID(), true, true, true, false);
  // The device is deleted before the channel mode changes, and a new one is created after it, so
  // that the new device meets the new mode.
  if (old == kVessikDevice || old == 51 || old == 79)
    IODeviceManager.DeleteDevice(SessionDeviceList(), rack.PortType, rack.PortNumber);
  rack.ChannelMode = RackTypeChannelMode(T, rack.PortType, false);
  if (T == kVessikDevice || T == 51 || T == 79) IODeviceManager.CreateDevice(Rack);
  // A plug-in type is moved to the plug-in server port; a rack leaving those types is given a free
  // port that suits the new one. Both moves have Local false.
  if (T == kPlugInServerRack || T == 14) ChangeRackConnectionCommand(Rack, PortID::PlugInServer, false);
  if ((old == kPlugInServerRack || old == 14) && T != kPlugInServerRack && T != 14)
    ChangeRackConnectionCommand(Rack, FirstFreeEnginePort(T), false);
  int card = 0;
  // Picks the card SetRackDefaultCards starts from. For types 40 to 58 the KCI card type is the
  // rack type less 20, so type 45 asks for card type 25.
  if (T == 8 || T == 9)
    card = RackSlotCardType(Rack, 2);
  else if (T == 14 || T == 25 || T == 26 || T == kPlugInServerRack || T == 33)
    card = T;
  else if (T == 31 || T == 32 || T == 37 || T == 38)
    card = 33;
  else if (T == 39)
    card = 39;
  else if (T >= 40 && T <= 58)
    card = KCICardTypeToIODeviceType(T - 20);
  else if (T == 79)
    card = KCICardTypeToIODeviceType(31);
  // These types are not kept shared: sharing ends here, which also returns the rack to full
  // control.
  if ((T == 14 || T == 25 || T == 26 || T == kPlugInServerRack || T == 33) && RackShared(Rack))
    ShareRackCommand(Rack, 0, false);
  rack.Flags &= kKeptRackFlags;
  // Each group to the new count: new sockets, or the last ones freed.
  for (int g : {RackInputSocketGroup(Rack), RackOutputSocketGroup(Rack)}) {
    tGroup* group = tConsole::FindGroup(uint8_t(g));
    if (!group) continue;
    if (group->Name == oldName || T == kPlugInServerRack || old == kPlugInServerRack) group->BuildGroupName();
    // Sockets are freed from the end. Going from 64 to 56, the count is a multiple of eight at the
    // start, so the card of the block at socket 56 is removed while its sockets still exist, and
    // then the eight sockets go one by one.
    while (group->Count() > count) {
      // A block that goes takes its card with it.
      if (group->Count() % 8 == 0) AudioRackCardCommand(kRackTypeSub, g << 8 | (group->Count() - 8), 0, false);
      group->FreeItem(group->Channel(group->Count() - 1));
    }
    for (int32_t i = group->Count(); i < count; ++i) group->Add(tChannel::Create(group, uint16_t(g << 8 | i), 0, 1));
  }
  TheConsole->CreateModules();
  TheConsole->AddSocketPort(Rack);
  TheConsole->SetAllSocketGroups();
  // Waits until the groups have their final size, since it gives cards by the blocks it finds
  // there.
  SetRackDefaultCards(Rack, kRackTypeSub, card);
  // Coming from another type the transmit mode is set from the console's rate. A change between 25
  // and 33 skips this.
  if ((T == 25 || T == 33) && old != 25 && old != 33) {
    rack.Flags &= uint8_t(~(kSmux | kHispeed));
    if (ConsoleRec.SampleFrequency >= kHighRate) rack.Flags |= kSmux;
  }
  if (T != 0) TheConsole->InitialiseRack(Rack);
  RefreshPanelPorts();
  if (shown && AudioIOForm) AudioIOForm->ChangePort(Rack);
  PassOn(kRackTypeSub, Rack, Type, Local);
}

// Sends the input sockets of Source on to the outputs of Destination, socket by socket; a
// Destination of 0 ends the copying. A missing group on either side stops the command before
// anything changes.
void CopyAudioToPortCommand(int32_t Source, int32_t Destination, bool Local) {
  constexpr uint16_t kCopyAudioSub = 11;
  if (!ValidRack(Source) || !ValidRack(Destination) || !TheConsole) return;
  const tGroup* inputs = tConsole::FindGroup(uint8_t(RackInputSocketGroup(Source)));
  if (!inputs) return;
  const tGroup* outputs = Destination ? tConsole::FindGroup(uint8_t(RackOutputSocketGroup(Destination))) : nullptr;
  if (Destination && !outputs) return;
  tRackRec& rack = RackTable[Source];
  const int previous = rack.CopyToRack;
  rack.CopyToRack = uint8_t(Destination);
  // When copying ends there is no destination group, so the outputs of the previous destination
  // give the count of inputs to release.
  const tGroup* counted = outputs ? outputs : tConsole::FindGroup(uint8_t(RackOutputSocketGroup(previous)));
  // The smaller of the two groups sets the number of pairs: 56 inputs and 48 outputs make 48.
  int n = counted && previous + Destination != 0 ? std::min(inputs->Count(), counted->Count()) : inputs->Count();
  const int t = rack.RackType;
  // Racks of these types use fewer inputs than their group may hold, so the count is limited
  // further.
  if (t == 3 || t == 4 || t == 5) n = std::min(n, 32);
  if (t == 6) n = std::min(n, 16);
  if (t == 7) n = std::min(n, 48);
  const int32_t now = CurrentAutomationTime();
  for (int k = 0; k < n; ++k) {
    tInputSocketModule* in = InputSocketOf(inputs->Channel(k));
    if (!in || !in->CopyToRouteControl) continue;
    // Stays 0 if the output is inactive or already has a source of its own; the input then copies
    // nowhere.
    int32_t route = 0;
    if (Destination) {
      const uint16_t dest = uint16_t(RackOutputSocketGroup(Destination) << 8 | k);
      tOutputSocketModule* out = OutputSocketOf(TheConsole->FindChannelID(dest));
      const bool free = out && out->Active && (!out->SourceRouteControl || modsupport::RouteOf(out->SourceRouteControl->OutputValue) == 0);
      if (free) {
        // The destination's ID sits in the upper 16 bits of the route: socket 0x4E05 becomes
        // 0x4E050000.
        route = int32_t(uint32_t(dest) << 16);
        // Another input that copied here lets go of it.
        if (out->CopiedToBy != 0 && out->CopiedToBy != in->SocketNumber())
          if (tInputSocketModule* other = InputSocketOf(TheConsole->FindChannelID(out->CopiedToBy));
              other && other->CopyToRouteControl)
            other->CopyToRouteControl->DirectInput(now, 0);
      }
    }
    // Written for a route of 0 as well, so that a copy left from an earlier destination is
    // cleared.
    in->CopyToRouteControl->DirectInput(now, modsupport::RouteValue(route));
  }
  RefreshPanelPorts();
  PassOn(kCopyAudioSub, Source, Destination, Local);
}

// Index 0 passes a null socket on to the solo module, which ends the listening.
void SelectListenSocketCommand(int32_t Index, bool Local) {
  // Only an input socket is listened to; an index that names none (a
  // peer's or a macro's) changes nothing and goes no further.
  tChannel* socket = nullptr;
  if (Index != 0) {
    if (!TheConsole || !IsInputSocketGroup(Index >> 8)) return;
    socket = TheConsole->FindChannelID(uint16_t(Index));
    if (!socket) return;
  }
  // The chosen solo is checked against the list and for an empty entry; without a module nothing
  // changes here, but the command is still passed on.
  const size_t choice = ConsoleRec.SocketListenSoloChoice;
  if (choice < SoloModules.size() && SoloModules[choice]) SoloModules[choice]->SetListenSocket(socket);
  PassOn(kSelectListenSocketSub, Index, 0, Local);
}

// The state is held in the panel's key, so a negative Value toggles what the key shows. With no
// panel, or with the key disabled, nothing changes here and the command is still passed on.
void LineCheckModeCommand(int32_t Value, bool Local) {
  if (AudioIOForm && AudioIOForm->LineCheckButton && AudioIOForm->LineCheckButton->Enabled()) {
    tKXButton32* key = AudioIOForm->LineCheckButton;
    const int on = Value < 0 ? (key->Value() != 0 ? 0 : 1) : (Value != 0 ? 1 : 0);
    key->SetValue(on);
    AudioIOForm->SocketExpandedForm->SwitchLineCheckMode(on != 0);
  }
  PassOn(kLineCheckModeSub, 0, Value, Local);
}

// Ties the sub IDs to the handlers above. The lambdas capture nothing and get what they need as
// arguments: Index is mostly a rack or socket ID, and Value the new setting. The IDs must match
// those the handlers pass on.
void InstallAudioIOCommands() {
  EnsureCommandList();
  using V = const tCommandValue&;
  CommandList->CreateItem(kAudioIOCommand, kRackCardSub, "Audio Rack Card", 0,
                          [](tCommandList*, uint16_t, int32_t Index, V Value, bool Local) {
                            AudioRackCardCommand(kRackCardSub, Index, Value.Int, Local);
                          },
                          0, 0);
  // The two rename commands read Value.Text, where the others that use a value read Value.Int.
  CommandList->CreateItem(kAudioIOCommand, kRenameAudioPortSub, "Rename Audio Port", 0,
                          [](tCommandList*, uint16_t, int32_t Index, V Value, bool Local) {
                            RenameAudioPortCommand(Index, Value.Text, Local);
                          },
                          -1, -1);
  CommandList->CreateItem(kAudioIOCommand, kRackCardParametersSub, "Rack Card Parameters", 0,
                          [](tCommandList*, uint16_t, int32_t Index, V Value, bool Local) {
                            RackCardParametersCommand(Index, Value.Int, Local);
                          },
                          0, 0);
  CommandList->CreateItem(kAudioIOCommand, kShareRackSub, "Share Rack", 0,
                          [](tCommandList*, uint16_t, int32_t Index, V Value, bool Local) {
                            ShareRackCommand(Index, Value.Int, Local);
                          },
                          0, 0);
  // The three names stand in the order of the values 0 to 2.
  CommandList->CreateItem(kAudioIOCommand, kConnectStateSub, "Shared Rack Connect State", 0,
                          [](tCommandList*, uint16_t, int32_t Index, V Value, bool Local) {
                            SharedRackConnectStateCommand(Index, Value.Int, Local);
                          },
                          0, 2, {"isolate", "receive only", "full control"});
  // Here Index carries the rack type and Value the port, not a rack number; the handler finds the
  // rack itself.
  CommandList->CreateItem(kAudioIOCommand, kAddAudioPortSub, "Add Audio Port", 0,
                          [](tCommandList*, uint16_t, int32_t Index, V Value, bool Local) {
                            AddAudioPortCommand(Index, Value.Int, Local);
                          },
                          0, 0);
  CommandList->CreateItem(kAudioIOCommand, kRemoveAudioPortSub, "Remove Audio Port", 0,
                          [](tCommandList*, uint16_t, int32_t Index, V, bool Local) {
                            RemoveAudioPortCommand(Index, Local);
                          },
                          0, 0);
  // The handler's numbering is what panels and peers send: 0 and 1 the
  // 48 kHz frame, 2 smux, 3 hispeed; the names follow it.
  CommandList->CreateItem(kAudioIOCommand, kMADITransmitModeSub, "MADI transmit mode", 0,
                          [](tCommandList*, uint16_t, int32_t Index, V Value, bool Local) {
                            MADITransmitModeCommand(Index, Value.Int, Local);
                          },
                          0, 3, {"48kHz", "48kHz", "smux", "hispeed"});
  // The card's converter is switched by the panel that gives the command;
  // here the panel shows it and the peers hear of it.
  CommandList->CreateItem(kAudioIOCommand, 32, "KCI SRC", 0,
                          [](tCommandList*, uint16_t, int32_t Index, V Value, bool Local) {
                            if (LinkScreenHooks.RefreshAudioIOCards) LinkScreenHooks.RefreshAudioIOCards();
                            PassOn(32, Index, Value.Int, Local);
                          },
                          0, 1);
  CommandList->CreateItem(kAudioIOCommand, 11, "Copy Audio to Port", 0,
                          [](tCommandList*, uint16_t, int32_t Index, V Value, bool Local) {
                            CopyAudioToPortCommand(Index, Value.Int, Local);
                          },
                          0, 0);
  CommandList->CreateItem(kAudioIOCommand, 2, "Audio Rack Type", 0,
                          [](tCommandList*, uint16_t, int32_t Index, V Value, bool Local) {
                            AudioRackTypeCommand(Index, Value.Int, Local);
                          },
                          0, 0);
  CommandList->CreateItem(kAudioIOCommand, 3, "Change Rack Connection", 0,
                          [](tCommandList*, uint16_t, int32_t Index, V Value, bool Local) {
                            ChangeRackConnectionCommand(Index, Value.Int, Local);
                          },
                          0, 0);
  CommandList->CreateItem(kAudioIOCommand, kRenameSocketGroupSub, "Rename Socket Group", 0,
                          [](tCommandList*, uint16_t, int32_t Index, V Value, bool Local) {
                            RenameSocketGroupCommand(Index, Value.Text, Local);
                          },
                          -1, -1);
  CommandList->CreateItem(kAudioIOCommand, kChangeSocketTypeSub, "Change Socket Type", 0,
                          [](tCommandList*, uint16_t Sub, int32_t Index, V Value, bool Local) {
                            ChangeSocketTypeCommand(Sub, Index, Value.Int, Local);
                          },
                          0, 0);
  // Shares its handler with the command before it. The sub ID that comes in tells the two apart,
  // so this one refreshes the cards instead of rebuilding the whole port.
  CommandList->CreateItem(kAudioIOCommand, kChangeSocketTypeSub + 1, "Change Socket Types", 0,
                          [](tCommandList*, uint16_t Sub, int32_t Index, V Value, bool Local) {
                            ChangeSocketTypeCommand(Sub, Index, Value.Int, Local);
                          },
                          0, 0);
  // One row for commands that share a handler. Each loop below registers its rows with the same
  // lambda, which receives the sub ID when the command runs and so does not need to capture the
  // row.
  struct tSplitCommand {
    uint16_t Sub;
    const char* Description;
    int32_t Max;
  };
  for (const tSplitCommand& c : {tSplitCommand{kMADIMainGainTrackSub, "MADI Main Gain Tracking", 1},
                                 tSplitCommand{kMADIAuxGainTrackSub, "MADI Aux Gain Tracking", 1}})
    CommandList->CreateItem(kAudioIOCommand, c.Sub, c.Description, 0,
                            [](tCommandList*, uint16_t Sub, int32_t Index, V Value, bool Local) {
                              MADIGainTrackingCommand(Sub, Index, Value.Int, Local);
                            },
                            0, c.Max);
  // The resets ignore Value and Local, as they are sent to the engine and not passed on.
  for (const tSplitCommand& c : {tSplitCommand{kMADIMainResetSub, "MADI Main Gain Track Reset", 0},
                                 tSplitCommand{kMADIAuxResetSub, "MADI Aux Gain Track Reset", 0}})
    CommandList->CreateItem(kAudioIOCommand, c.Sub, c.Description, 0,
                            [](tCommandList*, uint16_t Sub, int32_t Index, V, bool) {
                              MADIGainTrackResetCommand(Sub, Index);
                            },
                            0, c.Max);
  CommandList->CreateItem(kAudioIOCommand, kSplitSub, "Rack Card Split", 0,
                          [](tCommandList*, uint16_t, int32_t Index, V Value, bool Local) {
                            RackCardSplitCommand(Index, Value.Int, Local);
                          },
                          0, 1);
  CommandList->CreateItem(kAudioIOCommand, kSplitGainTrackSub, "Rack Card Split Gain Tracking", 0,
                          [](tCommandList*, uint16_t, int32_t Index, V Value, bool Local) {
                            RackCardSplitGainTrackingCommand(Index, Value.Int, Local);
                          },
                          0, 1);
  // The first form is for a single slot and refreshes the panels; the second is for the slots of a
  // series before its last.
  for (const tSplitCommand& c : {tSplitCommand{kOneEngineIDSub, "Rack Card Output Engine ID", 9},
                                 tSplitCommand{kSeriesEngineIDSub, "Rack Cards Output Engine ID", 9}})
    CommandList->CreateItem(kAudioIOCommand, c.Sub, c.Description, 0,
                            [](tCommandList*, uint16_t Sub, int32_t Index, V Value, bool Local) {
                              RackCardOutputEngineIDCommand(Sub, Index, Value.Int, Local);
                            },
                            0, c.Max);
  CommandList->CreateItem(kAudioIOCommand, kSetAllOutputEngineIDs, "Set All Output Engine IDs", 0,
                          [](tCommandList*, uint16_t, int32_t, V Value, bool Local) {
                            SetAllOutputEngineIDsCommand(Value.Int, Local);
                          },
                          0, 255);
  CommandList->CreateItem(kAudioIOCommand, kSelectListenSocketSub, "Select Listen socket", 0,
                          [](tCommandList*, uint16_t, int32_t Index, V, bool Local) {
                            SelectListenSocketCommand(Index, Local);
                          },
                          0, 1);
  CommandList->CreateItem(kAudioIOCommand, kLineCheckModeSub, "Line Check mode", 0,
                          [](tCommandList*, uint16_t, int32_t, V Value, bool Local) {
                            LineCheckModeCommand(Value.Int, Local);
                          },
                          0, 1);
  // Index can carry the origin bits 16 and 17 besides loop and engine, which the handler uses to
  // stop the command from circling between consoles.
  CommandList->CreateItem(kAudioIOCommand, kLockOptocoreEngineCommand, "Lock Optocore engine", 0,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool Local) {
                            LockOptocoreEngine(Index, Value.Int, Local);
                          },
                          0, 1);
  CommandList->CreateItem(kAudioIOCommand, kListenToCopiedAudioCommand, "Listen to Copied Audio", 0,
                          [](tCommandList*, uint16_t, int32_t, const tCommandValue& Value, bool Local) {
                            SetListenToCopiedAudio(Value.Int, Local);
                          },
                          0, 1);
}
