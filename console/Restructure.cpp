// The restructure of the Session Structure panel: the running console is
// taken down and built again to the panel's working structure. A channel
// that stays keeps what it had by its channel ID: its controls come back
// from a snapshot of the whole console taken before the tree goes, the cue
// list's snapshots are matched to the new channels, and the automation
// events find their controls again by address. New channels start at their
// defaults; cleared sections lose everything.
//
// The quarter-frame tick is suspended while the tree is half built and the
// wait cursor shows; both come back, and the snapshot and everything set
// aside are freed, on every way out.
#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "automation/EventsList.h"
#include "console/ChannelOrder.h"
#include "console/ConsoleBuilder.h"
#include "console/MainFormHooks.h"
#include "console/SessionCommands.h"
#include "console/Structure.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/SessionFile.h"
#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/IODevices.h"
#include "core/model/RackTable.h"
#include "core/modules/FeedMatrix.h"
#include "core/model/RTControl.h"
#include "platform/sys/Sys.h"
#include "snapshots/ConsoleSnapshot.h"
#include "snapshots/PivexProcessors.h"
#include "snapshots/SnapshotList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/ProgressForms.h"

namespace {

constexpr uint16_t kSaveSessionViewCommand = 420;
constexpr size_t kMaxSessionTitle = 255;
// The send position of an aux send.
constexpr uint8_t kAuxSendPosition = 4;

// Holds the run's state that must be undone however the run ends: the tick,
// the cursor, the panel's state and the progress box.
class tRestructureRun {
public:
  explicit tRestructureRun(TStructureForm* Form) : form_(Form) {
    HourglassCursor();
    form_->SetEnabled(false);
    SuspendTimerMessages(true);
    RestructureRunning = true;
  }
  ~tRestructureRun() {
    RestructureRunning = false;
    SuspendTimerMessages(false);
    if (Progress) Progress->FormClose();
    if (StructureForm == form_) form_->SetEnabled(true);
    ArrowCursor();
  }
  tRestructureRun(const tRestructureRun&) = delete;
  tRestructureRun& operator=(const tRestructureRun&) = delete;
  TProgressForm* Progress = nullptr;

private:
  TStructureForm* form_;
};

bool Cleared(int Bit) { return ClearSettings.test(size_t(Bit)); }

// The type whose section a channel belongs to: a buss leg to its buss.
uint8_t SectionOf(const tChannel& c) {
  const uint8_t type = uint8_t(c.DataRec.ID >> 8);
  if (type == cgBussLegs) return uint8_t(c.DataRec.BussID >> 8);
  return ChannelTypeClass(c.DataRec.ID);
}

bool OnMADIPort(const tRackRec& r) { return r.EnginePort >= 1 && r.EnginePort <= 8; }

// Going to 96 kHz a MADI port carries half the channels: the racks on the
// first port of each pair take both ports, the racks on the second lose
// theirs, and the rack on port 2 moves to port 3 where it can.
void ConvertRackTableTo96k() {
  std::array<int, 9> onPort{};
  for (int r = 1; r < kRackCount; ++r) {
    tRackRec& rack = RackTable[r];
    if (OnMADIPort(rack))
      onPort[rack.EnginePort] = r;
    else if (rack.RackType == 32 || rack.RackType == 38 || rack.RackType == 79)
      rack.EnginePort = 0;
  }
  auto rack = [&onPort](int port) -> tRackRec* { return onPort[size_t(port)] ? &RackTable[onPort[size_t(port)]] : nullptr; };
  auto doubled = [](tRackRec* r) {
    if (r->RackType == 1) r->RackType = 2;
    r->Flags |= RackFlag::NextMADIPort;
  };
  if (tRackRec* r = rack(1)) doubled(r);
  bool movedTo3 = false;
  if (tRackRec* r = rack(2)) {
    tRackRec* third = rack(3);
    if (r->RackType == 1 && !(third && third->RackType == 2)) r->RackType = 2;
    if (r->RackType == 2) {
      r->EnginePort = 3;
      r->Flags |= RackFlag::NextMADIPort;
      if (third) third->EnginePort = 0;
      movedTo3 = true;
    } else {
      r->EnginePort = 0;
    }
  }
  for (int p : {3, 5, 7}) {
    tRackRec* r = rack(p);
    if (p == 3 && movedTo3) {
      if (r && r != rack(2)) r->EnginePort = 0;
    } else if (r) {
      doubled(r);
    }
    if (tRackRec* next = rack(p + 1)) next->EnginePort = 0;
  }
  for (int r = 1; r < kRackCount; ++r) {
    tRackRec& x = RackTable[r];
    x.PortType = EnginePortType(x.EnginePort);
    x.PortNumber = EnginePortNumber(x.EnginePort);
    if (x.PortType == 2) x.Flags &= uint8_t(~RackFlag::DefaultMADI);
  }
}

// A rack output card that carries the doubled rate's channels in pairs
// cannot keep its routes across the change.
void UnrouteDoubledRateOutputCards() {
  for (int r = 1; r < kRackCount; ++r) {
    const tRackRec& rack = RackTable[r];
    if (rack.EnginePort == 0) continue;
    if (rack.RackType != 2 && (rack.RackType < 4 || rack.RackType > 7) && rack.RackType != 11) continue;
    for (int slot = 0; slot < 8; ++slot) {
      const uint8_t card = rack.Slots[9 + slot][0];
      if (card != 6 && card != 8) continue;
      for (int k = 0; k < 8; ++k)
        TheConsole->UnrouteAllUsing(ChannelIDOf(uint8_t(cgRackOutputs + r), uint8_t(slot * 8 + k)), true, true, true, false);
    }
  }
}

// The inputs in strip order take the sockets of rack 1's inputs in turn,
// each as many as it has legs, while there are sockets left; the routes
// are applied as a snapshot's.
void AutoRouteInputs() {
  tGroup* inputs = tConsole::FindGroup(cgInputs1);
  tGroup* sockets = tConsole::FindGroup(uint8_t(cgRackInputs + 1));
  if (!inputs || !sockets) return;
  int next = 0;
  for (int32_t i = 0; i < inputs->Count(); ++i) {
    tChannel* c = inputs->Channel(i);
    if (!c) continue;
    const int legs = std::max<int>(1, c->StereoMode());
    if (next + legs > sockets->Count()) break;
    for (int32_t m = 0; m < c->Count(); ++m)
      if (c->Module(m)->ID.Module == mtInput && c->Module(m)->ID.Band == 0)
        if (tController* route = c->Module(m)->FindController(0, ci::input::SourceRoute))
          route->SetFromSnapshot(true, BitsFloat(int32_t(uint32_t(ChannelIDOf(uint8_t(cgRackInputs + 1), uint8_t(next))) << 16)));
    next += legs;
  }
}

// Cleared inputs start with their direct outputs, and every input its sends
// to cleared auxes, at the positions the panel chose; applied as a
// snapshot's values.
void ApplySendPositions() {
  const bool direct = Cleared(csInputs) && DirectSendPrePost != 0;
  const bool sends = Cleared(csAuxes) && AuxSendPrePost != 0;
  tGroup* inputs = tConsole::FindGroup(cgInputs1);
  if (!inputs || (!direct && !sends)) return;
  for (int32_t i = 0; i < inputs->Count(); ++i) {
    tChannel* c = inputs->Channel(i);
    for (int32_t m = 0; c && m < c->Count(); ++m) {
      tModule* module = c->Module(m);
      if (direct && module->ID.Module == mtOutputRouting)
        if (tController* k = module->FindController(module->ID.Band, ci::output::DirectPrePost))
          k->SetFromSnapshot(true, DirectSendPrePost);
      if (sends && module->ID.Module == mtAuxSend)
        if (tController* k = module->FindController(module->ID.Band, kAuxSendPosition)) k->SetFromSnapshot(true, AuxSendPrePost);
    }
  }
}

// Cleared channel sets: no channel belongs to a set any more and the sets
// take their default names.
void ClearChannelSets() {
  for (uint8_t type : {cgInputs1, cgAuxOutputs, cgGroupOutputs, cgMatrixOutputs, cgControlGroups, cgMultis,
                       cgSoftChannels, cgTalkbackInput})
    if (tGroup* g = tConsole::FindGroup(type))
      for (int32_t i = 0; i < g->Count(); ++i)
        if (tChannel* c = g->Channel(i))
          for (int32_t m = 0; m < c->Count(); ++m)
            for (uint8_t band : {0, 1})
              if (tController* k = c->Module(m)->FindController(band, ci::Sets); k && k->OutputValue != 0)
                k->SetFromSnapshot(true, 0);
  InitChannelSetNames();
}

}  // namespace

int TStructureForm::ProgressRange() const {
  // The box advances once per cue matched when there are cues to match,
  // else it stands for the channels built.
  if (!Cleared(csSnapshots) && SnapshotList().Count() > 1) return SnapshotList().Count();
  int range = NewConsoleRec.nInputs[0] + NewConsoleRec.nMatrixOutputs + NewConsoleRec.nControlGroups +
              NewConsoleRec.nMultiGroups;
  for (int w = 0; w < 8; ++w) range += NewConsoleRec.nAuxes[size_t(w)] + NewConsoleRec.nGroups[size_t(w)];
  return range;
}

void TStructureForm::NewSession() {
  if (!FileTransferIdle()) return;
  FinishFileSave(true);
  std::unique_ptr<tConsoleSnapshot> temporary;
  bool built = false;
  {
    tRestructureRun run(this);
    SetAutoSaveCountdown(false);
    if (ActiveEditLabel && KeyPadHideHook) KeyPadHideHook(ActiveEditLabel->Editor);
    if (MirrorConnected) {
      filecommand::CancelMirroring();
      ShowInformation(
          "Mirroring Cancelled\r\nThis operation is not copied to other consoles.\r\nSession will need transferring "
          "when complete",
          0);
    }
    try {
      LogLine("restructuring the session");
      NewConsoleRec.nSoftChannels = DefaultConsoleRec.nSoftChannels;
      const bool defaultAll = DefaultAllButton->Value() != 0;
      const bool syncSnapshots = !Cleared(csSnapshots) && SnapshotList().Count() > 1;
      ShowProgressForm(run.Progress, "Console is being restructured", ProgressRange());
      if (defaultAll) NewConsoleRec.MasterGroupID = kNoMasterGroup;
      if (AuxIDs.empty()) {
        BuildChannelOrders(0x20);
        AddDeleteChannels(0x20);
      }
      if (GroupIDs.empty()) {
        BuildChannelOrders(0x40);
        AddDeleteChannels(0x40);
      }

      // The master group keeps its number; when its strip went, the first of
      // the widest groups takes the number.
      bool widthChanged = false;
      if (NewConsoleRec.MasterGroupID == kNoMasterGroup) {
        NewConsoleRec.MasterGroupID = ConsoleRec.MasterGroupID;
        if (NewConsoleRec.MasterGroupID != kNoMasterGroup &&
            GroupIDs.find(char(NewConsoleRec.MasterGroupID)) == std::string::npos && !GroupIDs.empty()) {
          const auto widest = std::max_element(GroupStereoModes.begin(), GroupStereoModes.end());
          GroupIDs[size_t(widest - GroupStereoModes.begin())] = char(NewConsoleRec.MasterGroupID);
        }
      } else {
        uint8_t w = 1;
        for (int k = 8; k >= 2 && w == 1; --k)
          if (ConsoleRec.nGroups[size_t(k - 1)] > 0 || NewConsoleRec.nGroups[size_t(k - 1)] > 0) w = uint8_t(k);
        widthChanged = (ConsoleRec.nGroups[size_t(w - 1)] > 0) != (NewConsoleRec.nGroups[size_t(w - 1)] > 0);
      }
      DefaultStructure = defaultAll;

      // A master group whose width goes loses its outputs: they would feed
      // the sockets of the old width.
      const uint16_t masterID = ChannelIDOf(cgGroupOutputs, ConsoleRec.MasterGroupID);
      const bool masterUnrouted = !defaultAll && !Cleared(csGroups) && widthChanged &&
                                  ConsoleRec.MasterGroupID != kNoMasterGroup && TheConsole->FindChannelID(masterID);
      if (masterUnrouted) {
        tChannel* master = TheConsole->FindChannelID(masterID);
        std::vector<uint16_t> ids{masterID};
        for (int k = 1; k < master->StereoMode() && master->DataRec.BussID != 0; ++k)
          ids.push_back(uint16_t(master->DataRec.BussID + k - 1));
        for (uint16_t id : ids) {
          if (tChannel* c = TheConsole->FindChannelID(id)) c->ClearRoutes();
          TheConsole->UnrouteAllUsing(id, true, true, true, false);
          if (!Cleared(csSnapshots)) SnapshotList().RemoveOutputReferences(int32_t(uint32_t(id) << 16));
        }
      }

      // Cleared sections lose their routes before the tree goes.
      TheConsole->ForEachChannel([](tChannel* c) {
        const uint8_t type = uint8_t(c->DataRec.ID >> 8);
        if (type < 127 && Cleared(type)) c->ClearRoutes();
      });
      // The Pivex processors of cleared channels' sends are free for the
      // channels that come.
      if (tPivexProcessors* pivex = tPivexProcessors::Find()) {
        if (Cleared(csInputs))
          for (uint8_t type = cgInputs1; type <= cgInputs4; ++type) pivex->RemoveAllProcessors(type);
        if (Cleared(csGroups)) pivex->RemoveAllProcessors(cgGroupOutputs);
      }
      ClearSettings.set(csInputsAndGroups, Cleared(csInputs) && Cleared(csGroups));

      if (Cleared(csAutomation))
        EventsList.ClearEvents();
      else
        EventsList.Begin_Renumbering_Events();

      // Which channels' state comes back from the temporary snapshot: a buss
      // leg with its buss, any other channel with its section.
      std::vector<uint16_t> keptIDs;
      std::vector<std::pair<uint16_t, std::string>> keptNames;
      const bool everythingCleared = Cleared(1) && Cleared(5) && Cleared(6) && Cleared(9) && Cleared(10) &&
                                     Cleared(14) && Cleared(15) && Cleared(16) && Cleared(17) && Cleared(24) &&
                                     Cleared(27);
      if (!everythingCleared) {
        temporary = std::make_unique<tConsoleSnapshot>(tConsoleSnapshot::Create(*TheConsole));
        TheConsole->ForEachChannel([&keptIDs, &keptNames](tChannel* c) {
          if (Cleared(SectionOf(*c))) return;
          keptIDs.push_back(c->DataRec.ID);
          keptNames.emplace_back(c->DataRec.ID, c->Title());
        });
      }
      if (Cleared(csSnapshots)) SnapshotList().Clear();

      // What the channel keeps outside its controls: an input's player, a
      // group's group-to-group mix (while its width stays), the floating
      // meter's view and place.
      struct tKeptExtras {
        uint16_t ID;
        tPlayerRec* Player;
        int32_t PlayerIndex;
        uint8_t Width;
        std::unique_ptr<tAudioSource> Matrix;
        uint8_t MeterView;
        std::array<int16_t, 2> MeterPosition;
      };
      std::vector<tKeptExtras> extras;
      TheConsole->ForEachChannel([&extras](tChannel* c) {
        if (Cleared(SectionOf(*c))) return;
        tKeptExtras e{c->DataRec.ID, nullptr, 0, c->StereoMode(), nullptr, c->DataRec.FloatingMeterView,
                      c->DataRec.FloatingMeterPosition};
        if (ChannelTypeClass(c->DataRec.ID) == cgInputs1) {
          e.Player = c->DataRec.CurrentPlayer;
          e.PlayerIndex = c->DataRec.StoredPlayerIndex;
        }
        if (uint8_t(c->DataRec.ID >> 8) == cgGroupOutputs && c->BussToBussMatrix) {
          e.Matrix = std::make_unique<tAudioSource>(c->BussToBussMatrix->StereoMode);
          e.Matrix->CopyNodesFrom(c->BussToBussMatrix);
        }
        extras.push_back(std::move(e));
      });

      if (Cleared(csInputs)) {
        InputIDs.clear();
        InputStereoModes.clear();
        MultiIDs.clear();
        MultiStereoModes.clear();
        NewConsoleRec.nMultiGroups = 0;
      } else {
        CheckInputStereoModes();
      }
      if (defaultAll) {
        InputIDs.clear();
        InputStereoModes.clear();
        AuxIDs.clear();
        AuxStereoModes.clear();
        MultiIDs.clear();
        MultiStereoModes.clear();
        if (NewConsoleRec.MasterGroupID == kNoMasterGroup) {
          GroupIDs.clear();
          GroupStereoModes.clear();
        }
      }

      const bool to96k = ConsoleRec.SampleFrequency < 96000 && NewConsoleRec.SampleFrequency >= 96000;
      const bool from96k = ConsoleRec.SampleFrequency >= 96000 && NewConsoleRec.SampleFrequency < 96000;
      if (to96k) UnrouteDoubledRateOutputCards();

      // The rebuild.
      CloseSession();
      delete TheConsole;
      TheConsole = nullptr;
      if (Cleared(csAudioIO)) {
        InputSocketGroups.Clear();
        OutputSocketGroups.Clear();
        ClearRackTable();
      } else {
        if (to96k) ConvertRackTableTo96k();
        for (int r = 1; r < kRackCount; ++r) {
          tRackRec& rack = RackTable[r];
          if (from96k) rack.Flags &= uint8_t(~RackFlag::NextMADIPort);
          if (rack.RackType == 0 || rack.EnginePort == 0 || rack.ConnectState == 1)
            rack.Flags &= uint8_t(~(RackFlag::Present | RackFlag::Answers));
        }
      }
      new tConsole(NewConsoleRec, InputIDs, AuxIDs, GroupIDs, MultiIDs, InputStereoModes, AuxStereoModes,
                   GroupStereoModes, MultiStereoModes);
      TheConsole->CreateModules();
      built = true;

      SessionState.SessionName = SessionTitleLabel->Caption().substr(0, kMaxSessionTitle);
      const std::string folder = sys::ExtractFilePath(::SessionFileName);
      SetSessionFileName(folder);
      MixSessionFileName = folder;

      if (!Cleared(csSnapshots)) {
        std::array<bool, 256> exclude{};
        exclude[cgFX] = exclude[cgPivex1] = true;
        for (int k = 0; k < SnapshotList().Count(); ++k) {
          SnapshotList().Cue(k).SynchroniseChannels(false, exclude);
          if (syncSnapshots && run.Progress) run.Progress->UpdatePosition(k + 1);
        }
      }

      if (temporary) {
        std::sort(keptIDs.begin(), keptIDs.end());
        auto& channels = temporary->Channels;
        channels.erase(std::remove_if(channels.begin(), channels.end(),
                                      [&keptIDs](const tChannelSnapshot& c) {
                                        return !std::binary_search(keptIDs.begin(), keptIDs.end(), c.ChannelID);
                                      }),
                       channels.end());
        for (auto& c : channels)
          for (auto& m : c.ModuleSnapshots) m.IgnoreScope = true;
        temporary->Recall(*TheConsole);
        temporary.reset();
        // A name is the channel's own, not a control the snapshot carries.
        for (const auto& [id, name] : keptNames)
          if (tChannel* c = TheConsole->FindChannelID(id); c && c->Title() != name)
            c->SetChannelName(name, true, true, false);
      }

      for (tKeptExtras& e : extras) {
        tChannel* c = TheConsole->FindChannelID(e.ID);
        if (!c) continue;
        c->DataRec.CurrentPlayer = e.Player;
        c->DataRec.StoredPlayerIndex = e.PlayerIndex;
        if (e.Matrix && c->BussToBussMatrix && c->StereoMode() == e.Width) c->BussToBussMatrix->CopyNodesFrom(e.Matrix.get());
        c->DataRec.FloatingMeterView = e.MeterView;
        c->DataRec.FloatingMeterPosition = e.MeterPosition;
      }
      extras.clear();

      StartConsole();
      ProcessQueuedInputs();
      if (masterUnrouted) TheConsole->CopyBussSettings(masterID);
      if (AutoRouting.test(csInputs)) AutoRouteInputs();
      ApplySendPositions();
      if (Cleared(csChannelSets)) ClearChannelSets();
      for (uint8_t type : {cgInputs1, cgAuxOutputs, cgGroupOutputs}) TheConsole->ResetDefaultNames(type);

      if (!Cleared(csAutomation)) {
        EventsList.End_Renumbering_Events(
            [](const tControlID& id) -> tRTControl* { return TheConsole ? TheConsole->FindControllerID(id) : nullptr; });
        EventsList.Delete_Unnumbered_Events();
      }
      if (defaultAll) {
        ClearSettings = RevertClearSettings;
        AutoRouting = RevertAutoRouting;
      }
      SetSessionChanged(true);
    } catch (const std::exception& e) {
      LogLine(std::string("Restructure failed: ") + e.what());
      EventsList.End_Renumbering_Events(
          [](const tControlID& id) -> tRTControl* { return TheConsole ? TheConsole->FindControllerID(id) : nullptr; });
      EventsList.Delete_Unnumbered_Events();
      if (!TheConsole) {
        // The old tree has gone and the new one could not be built: the
        // operator gets a default console rather than none.
        ConsoleRec = DefaultConsoleRec;
        new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
        TheConsole->CreateModules();
      }
      // The console that is there (the running one when the tree had not
      // gone yet) is put up again whole.
      StartConsole();
      ShowInformation(std::string("Session not restructured\r\n") + e.what(), 0);
      return;
    }
  }
  if (!built) return;
  LogLine("session restructured: " + std::to_string(ConsoleRec.nInputs[0]) + " inputs, " +
          std::to_string(TheConsole->ChannelCount(cgAuxOutputs)) + " auxes, " +
          std::to_string(TheConsole->ChannelCount(cgGroupOutputs)) + " groups");
  if (NetworkLayerHooks.PeerConnected && NetworkLayerHooks.PeerConnected() && NetworkLayerHooks.TransmitFileStatus)
    NetworkLayerHooks.TransmitFileStatus();
  ShowStructurePanel(0);
  if (CommandList) CommandList->Execute(kSaveSessionViewCommand, 0, 0, 1, false);
  ShowInformation("Session Restructured\r\nPlease save your new session", 0);
  ArrowCursor();
}
