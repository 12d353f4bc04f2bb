// The console: the root of the console tree, one group per channel type,
// built for the console type from the console record or read from the
// console section of a session file; the lookups of groups, channels and
// controllers; and the console-wide operations on all channels.
//
// The routing, socket and rack units, the snapshot, effect and surface
// units are reached through the model's per-layer tables (ModelHooks.h); an
// unset entry answers as a console without that part would.
// GUI thread only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/ControlID.h"
#include "core/model/Module.h"
#include "core/model/ModelHooks.h"

class tGroup;
class tConsole;
class tChannel;
class tController;
class tPreset;
struct tConsoleRec;

using tSet256 = std::bitset<256>;

// The file version (the build number in its header) and the console type of
// the session being read; the loaders convert older sections by them. The
// session reader sets them before it reads a section.
extern uint16_t SessionFileVersion;
extern uint8_t SessionFileConsoleType;

// The names of socket blocks with a 32-bit object per line (bits 8-15 the
// socket group, bits 0-7 the first socket index of the block).
// Stream form: i32 byte length n, n bytes of the text (lines each ended by
// CR LF), then one i32 object per line.
class tSocketGroupList {
public:
  int Count() const { return int(Lines.size()); }
  void Clear() { Lines.clear(); }
  void Add(const std::string& Text, uint32_t Object) { Lines.emplace_back(Text, Object); }
  void Insert(int Index, const std::string& Text, uint32_t Object);
  // The first line whose object has the group in bits 8-15, or Count.
  int FindSocketGroup(uint8_t Group) const;
  void SaveToStream(tKXStream& S) const;
  // Replaces the contents; before version 900 the group bits are converted.
  void LoadFromStream(tKXStream& S);

  std::vector<std::pair<std::string, uint32_t>> Lines;
};
extern tSocketGroupList InputSocketGroups;
extern tSocketGroupList OutputSocketGroups;

class tConsole : public tConsoleList {
public:
  // A new console; empty IDs and Modes strings are derived from the record.
  tConsole(const tConsoleRec& aConsoleRec, std::string InputIDs, std::string AuxIDs,
           std::string GroupIDs, std::string MultiIDs, std::string InputModes,
           std::string AuxModes, std::string GroupModes, std::string MultiModes);
  // Reads the console section (the caller has checked object ID 201).
  explicit tConsole(tKXStream& S);
  ~tConsole() override;

  void Store(tKXStream& S) override;
  void* LoadItem(tKXStream& S) override;
  void StoreItem(tKXStream& S, void* Item) override;
  void ChildModeChanged(uint8_t OldMode, uint8_t NewMode) override;

  tGroup* Group(int32_t Index) const { return static_cast<tGroup*>(Items(Index)); }
  tConsoleList* ChannelOfID(uint16_t anID) const override;
  void ForEachConsoleChannel(const std::function<void(tChannel*)>& Proc) const override { ForEachChannel(Proc); }
  void ConsoleModeChanged(uint8_t OldMode, uint8_t NewMode) override { ChildModeChanged(OldMode, NewMode); }

  // ---- Lookup ----
  static tGroup* FindGroup(uint8_t acType);
  tChannel* FindChannel(uint8_t acType, uint16_t nChannel) const;
  tChannel* FindChannelID(uint16_t ChannelID) const;
  tController* FindController(const tControlID& ControlID) const;
  tController* FindControllerID(const tControlID& ControlID) const;
  int ChannelCount(uint8_t acType) const;
  tSet256 GetUsedIDs(uint8_t acType) const;
  void ForEachModule(const std::function<void(tModule*)>& callproc) const;
  void ForEachChannel(const std::function<void(tChannel*)>& callproc) const;

  // ---- Console-wide operations ----
  void ResendControls(const tSet256& GroupSet);
  void CreateModules();
  void CloseChannelForms();
  void SwitchAllAutoModes(uint8_t NewMode);
  void ClearChangedSinceSnapshot();
  // Empties the relative-changes list of every strip channel (types 1 to 7
  // and 16).
  void ClearSnapshotGroupFaderOffsets();
  // The MultiLinked values of every multi channel and of every member of each.
  tSet256 GetMultiChannelLinksUsed() const;
  void RemovePreset(tPreset* aPreset);
  void SetControllerDefault(uint8_t aModuleID, uint8_t aBandID, uint8_t aParameterID);
  void ResetDefaultNames(uint8_t acType);
  bool ChannelSafeValid(uint16_t ChannelID, uint8_t ncSafe) const;
  void CopyBussSettings(uint16_t anID);
  int MaxSurroundMode() const;
  // The route of the signal after aRoute: the channel's next leg, else the
  // next channel of its group or socket (on into the next socket groups);
  // 0 at the end of the walk.
  int32_t FindNextSocketRoute(int32_t aRoute) const;
  // The first of nSignals output sockets from aRoute that has a source
  // gives its source route; 0 when none is used.
  int32_t OutputSocketUser(int32_t aRoute, int nSignals) const;
  // The first of nSignals input sockets from aRoute that has users gives its
  // first user's module ID (module type, band, channel number, channel type
  // from the low byte up); 0 when none is used.
  int32_t InputSocketUser(int32_t aRoute, int nSignals) const;
  // The name of a route: the optical engine signals by loop and number, a
  // socket or channel by its title (a socket without input by its rack),
  // and the leg of a multi-leg channel.
  std::string FindSocketName(int32_t aRoute) const;

  // ---- Socket groups (the routing screens' lists) ----
  // Both lists anew: the fixed blocks, then eight blocks per side of racks
  // 1 to 8. With DefineRacks (or a rack table without a local rack) the
  // default racks for the sample rate are written first and the session's
  // IO device list is emptied.
  static void BuildSocketGroups(bool DefineRacks);
  // Every channel finds its socket group entry again.
  void SetAllSocketGroups();
  // The blocks of a rack that came on line: empty entries named, missing
  // ones put in place; a rack keeping its own tallies starts tallying.
  void AddSocketPort(int nRack);
  // The rack's entries lose their names but keep their places.
  void RemoveSocketPort(int nRack);
  // A rack of 24 or 48 signals: its fourth to sixth blocks go or come.
  void SetUSBSocketGroups(int nRack, int nSignals);
  // An over on a socket: the Signals Over panel opens (alerts on, not held
  // off, no session starting) or shows it.
  void SignalOver(uint16_t aSocket, bool IsOver);

  // ---- Removing and re-sending routes ----
  // Every route of the selected kinds that uses the channel or socket is
  // removed (as a snapshot change or an immediate surface change); true
  // when anything was removed, the monitoring's own routes included.
  bool UnrouteAllUsing(uint16_t aChannelID, bool IncludeInputs, bool IncludeOutputs, bool IncludeCopies,
                       bool FromSnapshot);
  // Inputs, keys and insert returns that take the solo buss aChannelID as
  // their source are unrouted; without any, the monitoring sources forget
  // it. True when something was removed.
  bool UnrouteInputsUsingSolo(uint16_t aChannelID);
  // The insert sends and output gains of the channels that feed sockets of
  // the groups in the set, then the control room's controllers.
  void ResendOutputGains(const tSet256& GroupSet);
  // An AES42 card's input tallies, or an HD-SDI card's settings, between
  // the rack and the console that controls it.
  void ExchangeCardTallys(int nRack, int nSlot);
  // The mixer card of the rack is on line: its inputs are discovered.
  void NotifyKCIAMMOnline(int nRack);
  // The rack's tallies: the socket controllers that the rack shows are
  // processed again, inputs then outputs.
  void SendRackTallys(int nRack);
  void SendInputSocketTallys(uint16_t aSocket);
  void SendOutputSocketTallys(uint16_t aSocket, int ioRackType);
  // Tallying of a rack on or off: the engine's tally mode for the rack and
  // bit 7 of the tally controllers' States.
  void SwitchRackTallying(int nRack, bool IsOn);
  void SetRackConnectState(int nRack, uint8_t NewState);
  // A new connect state from the operator: a shared stage rack stays under
  // the main console's control; full control sends the tallies; leaving or
  // entering isolate starts or stops tallying.
  void SwitchRackConnectState(int nRack, uint8_t NewState);
  // The rack's set-up to the engine: its channel mode per port, the upper
  // output pair, the converter settings of its sample-rate cards.
  void InitialiseRack(int nRack);
  // "n:" and the rack's group name, or the group name alone.
  static std::string GetRackNumberName(int nRack);
  uint16_t GetNewMultiID() const;
  void GetControlGroupNames(uint64_t ControlGroups, std::string& Names) const;
  void SetLastAssignedChannel(tChannel* aChannel, int nWS);
  void ClearLastAssignedChannel(uint8_t acType);
  tChannel* GetLastAssignedChannel(uint8_t acType) const;
  bool IsKlangEnabled() const;
  bool IsKlangBypassed() const;
  bool IsKlangCopiedToAux() const;
  bool IsAuxCopiedToKlang() const;
  void SetSoloEngineBuss();
  void ReportStructure() const;
  void AddFennikRack(int nChannels);
  void CallBuildTBTrimModule();
  void Convert_WavesSockets();
  // The default fader banks and their layout.
  void BuildBanks();

  // ---- Routing ----
  // Sends again every input route that takes its signal from the channel
  // or socket in bits 16-31 of aRoute.
  void RerouteInputs(int32_t aRoute);

  std::array<tController*, 4> GlobalRPControls{};
  tController* GlobalTrackArm = nullptr;
  std::string FileMismatchMessage;
  tChannel* LastChannelSelected = nullptr;
  tChannel* LastInputChannelAssigned = nullptr;
  tChannel* LastAuxChannelAssigned = nullptr;
  tChannel* LastGroupChannelAssigned = nullptr;
  tChannel* LastMatrixChannelAssigned = nullptr;
  tChannel* LastMultiChannelAssigned = nullptr;
  tChannel* LastAuxSendChannelAssigned = nullptr;
  int LastAuxSendChannelSurface = 0;

private:
  // The aux sends hold most of a large console's controllers. A build makes
  // them ahead for the channels that have them, spread over a few threads,
  // and the channels then take them in order; a console that goes frees
  // the sends that nothing outside them holds the same way, before the
  // channels go one by one.
  void MakeSendsAhead(const std::vector<tChannel*>& Channels, const std::vector<uint8_t>& AuxBands);
  void FreeSendsApart();
  void StartCommon();
  void LoadSection(tKXStream& S);
  int IndexOfType(uint8_t acType) const;
  // A FennikRack group was added while loading: the socket groups must be
  // set before modules are created.
  bool FennikAdded = false;
};

// The one console, or null.
extern tConsole* TheConsole;
// The console ini option of the overs alert ("OversAlerts"); the main form
// sets it.
extern bool SignalOverAlerts;
// The group of the buss legs (type 7).
extern tGroup* BussesGroup;
// The busses group, made first when Create is set, there is none yet and a
// console exists; null when there is none.
tConsoleList* ConsoleBussesGroup(bool Create);
// Every channel looks its socket group entry up again (once the console exists).
void RenumberSocketGroups();
// The name of a route's socket as FindSocketName gives it, its channel
// found from Node (a lookup passed up to the console); empty where no
// channel answers.
std::string RouteSocketName(const tConsoleList* Node, int32_t Route);
// The first engine buss after the aux and group signals.
extern int SoloEngineBuss;
// The buss-leg names of a width (1 to 8), leg k from 0; empty outside.
std::string BussLegName(int Width, int Leg);
