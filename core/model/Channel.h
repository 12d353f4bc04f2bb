// A channel: one strip of the console (an input, an aux, group or matrix
// output, a leg of a multi-width buss, a solo buss, a socket of the IO ...).
// It holds its processing modules in a fixed order per channel type, its
// stored record, its engine channels, its socket-group entry and output
// routes, and the strip screens that show it.
//
// The console and its groups (built on top of this unit) and the units that
// stand above the model (sessions, routing and racks, presets, automation,
// effects, screens) are reached through the model's per-layer tables
// (ModelHooks.h); an unset entry answers as a console without that part would.
//
// GUI thread only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model/Module.h"
#include "core/model/ModelHooks.h"

class tKXStream;
class tController;
struct tEngineHeader;

// Opaque objects of the units above the model that a channel refers to.
class tPreset;
class tPlayerRec;
class tMacro;
class tAudioSource;
class tRelativeChangesList;

// The strip screens that show a channel: held, never owned or stored.
class tChannelFormList : public tKXList {
public:
  tChannelFormList() : tKXList(4, "ChannelForms") { AutoFree = false; }
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
};

// Meyer SpaceMap object data of a channel (short strings of 31 characters).
struct tMeyerExternalControlRec {
  std::string Name;
  std::string SpaceMapAName;
  std::string SpaceMapBName;
  std::string TrajectoryStatus;
  std::string TrajectoryName;
  int32_t TouchXY = 0;
  int32_t TouchCrossFade = 0;
  int32_t TouchSpread = 0;
  int32_t TouchRate = 0;
};

// The channel's data: the stored block (88 bytes, written field by field in
// little-endian order) and the run-time part, which is rebuilt after loading
// from the modules' controllers and from the routing.
struct tChannelRec {
  static constexpr int kStoredSize = 88;

  // ---- Stored block ----
  uint16_t ID = 0;
  uint16_t nLogicalChannel = 0;
  std::string Title;  // at most 31 characters
  uint8_t AutomationView = 0;
  uint8_t StereoMode = 0;
  tPreset* Preset = nullptr;       // in the file: its index in the presets list
  uint16_t BridgeMeterID = 0;
  uint8_t SnapshotView = 0;
  uint64_t SecureModules = 0;      // 40 bits: bit n = module type n
  uint16_t BussID = 0;
  uint8_t OnTopIndex = 0;
  uint8_t FloatingMeterView = 0;
  std::array<int16_t, 2> FloatingMeterPosition{};
  uint8_t ExternalControllers = 0;
  uint8_t ModuleSubType = 0;
  tPlayerRec* CurrentPlayer = nullptr;  // in the file: index + 1 (0 none)
  tMacro* FaderUpMacro = nullptr;       // in the file: index, -1 none
  tMacro* FaderDownMacro = nullptr;
  tMacro* MuteOnMacro = nullptr;
  tMacro* MuteOffMacro = nullptr;
  int16_t EngineChannel = -1;
  int16_t VorneChannel = -1;
  uint8_t Section = 0;
  uint16_t MultiMemberVorneViews = 0;
  // The preset, player and macro indices as last read or written, for their
  // owners to resolve after loading and to store again while those lists
  // are absent.
  int32_t StoredPresetIndex = -1;
  int32_t StoredPlayerIndex = 0;
  std::array<int32_t, 4> StoredMacroIndex{-1, -1, -1, -1};

  // ---- Run-time part ----
  uint16_t MultiChannelID = 0;
  int32_t MultiChannelIndex = 0;
  int32_t SocketGroupIndex = 0;
  int32_t InputRoute = 0;
  int32_t AltInputRoute = 0;
  int32_t KeyRoute = 0;
  std::bitset<256> BussRoutes;
  uint64_t ControlGroups = 0;  // 48 bits
  uint32_t ChannelSets = 0;
  uint8_t GangMember = 0;
  uint8_t MultiLinked = 1;
  uint8_t DefaultRippleCount = 0;
  uint16_t SnapshotSafe = 0;  // bit n = element 240 + n
  uint32_t MultiModulesOnTop = 0;
  std::unique_ptr<tIntegerList> OutputSockets;
  tMeyerExternalControlRec MeyerExternalControlRec;

  // The stored block exactly as Store writes it (references as the indices
  // already placed in Stored*): unused title characters and the filler are 0.
  void EncodeStoredBlock(uint8_t out[kStoredSize]) const;
  // Sets the stored fields from a block; the references stay untouched.
  void DecodeStoredBlock(const uint8_t in[kStoredSize]);
  // Clears the stored block and the run-time part (OutputSockets kept).
  void Zero();
};

// What the channel path is worked out from (block positions 0 to 5).
struct tChannelPathInputs {
  bool InsertPresent[2] = {false, false};
  bool InsertIn[2] = {false, false};
  int InsertPosition[2] = {0, 0};
  bool VornePresent = false;
  bool VorneActive = false;
  int VornePosition = 0;
  bool DynEQOrder = false;
  bool HardMuted = false;
  bool OutputPreFade = false;
};
// The 64-bit engine path: 16 slots of 4 bits, slot b the block feeding b.
uint64_t ComputeChannelPath(const tChannelPathInputs& In);

// Snapshot safe elements (bit n of SnapshotSafe is element 240 + n).
constexpr int kSafeWholeChannel = 240;

class tChannel : public tConsoleList {
public:
  // A new channel of a group, with its modules.
  tChannel(tConsoleList* aParent, uint16_t anID, uint16_t aBussID, uint8_t aStereoMode);
  // Reads a stored channel (the group has checked object ID 203).
  explicit tChannel(tKXStream& stream);
  // Releases the engine channels, the gang and the screens, then the node.
  ~tChannel() override;

  static tChannel* Create(tConsoleList* aParent, uint16_t anID, uint16_t aBussID, uint8_t aStereoMode) {
    return new tChannel(aParent, anID, aBussID, aStereoMode);
  }
  static tChannel* LoadFrom(tKXStream& stream) { return new tChannel(stream); }
  // Reads past a stored channel (after its object ID) without making one:
  // its block and, where a group output carries its feed matrix, that
  // record too (read and freed). Gives the channel's ID. Raises as the
  // load does on a damaged record.
  static uint16_t SkipStored(tKXStream& stream);

  void Store(tKXStream& stream) override;
  // A channel's modules are never stored with it (their values travel in
  // the session snapshot).
  void* LoadItem(tKXStream& stream) override;
  void StoreItem(tKXStream&, void*) override {}
  void ChildModeChanged(uint8_t OldMode, uint8_t NewMode) override;

  // ---- Answers to its modules ----
  int FirstEngineChannel() const override { return nAudioChannel; }
  uint8_t ChannelStereoMode() const override { return DataRec.StereoMode ? DataRec.StereoMode : 1; }
  uint16_t ChannelID() const override { return DataRec.ID; }
  uint16_t BussID() const override { return DataRec.BussID; }
  bool ModuleLocked(uint8_t ModuleType) const override;
  void RegisterChannelControl(tController* Control) override;
  int ChannelModuleKind(const tControlID& ModuleID) const override;
  bool InMulti() const override { return DataRec.MultiChannelID != 0; }
  std::vector<int32_t> OutputRoutes() const override;
  void SetBussRoute(uint8_t Buss, bool On) override { DataRec.BussRoutes.set(Buss, On); }

  void SetAudioChannel();
  void SetSocketGroup();
  void CreateBussChannels(bool CopySettings);
  // Makes the channel's modules in its type's order. AuxBands: the aux
  // outputs' channel numbers in logical order when the caller has them
  // (ConsoleAuxBands), else they are looked up. Aux-send modules made ahead
  // (SendsMadeAhead) are taken in order instead of made here.
  void CreateModules(const std::vector<uint8_t>* AuxBands = nullptr);
  // Whether the channel's modules include aux sends.
  bool HasAuxSends() const;
  // The aux outputs' channel numbers in logical order: the bands of every
  // channel's aux sends.
  std::vector<uint8_t> ConsoleAuxBands() const;
  // Aux-send modules a console build made ahead, side by side with other
  // channels', for CreateModules to take in order; any left go with the
  // channel.
  std::vector<tModule*> SendsMadeAhead;

  // ---- Finding things ----
  tModule* Module(int32_t Index) const { return static_cast<tModule*>(Items(Index)); }
  tModule* FindModule(uint8_t amType, uint8_t aBand) const;
  tModule* FindFirstModule(uint8_t amType) const;
  tController* FindController(const tControlID& ControlID) const;
  int32_t FindSendRoute(const tControlID& ModuleID, uint8_t acDest) const;
  int32_t FindFirstOutputRoute() const;
  bool HasMultipleOutputs(uint8_t acType) const;
  bool UsingPostFadeInsert() const;
  bool GetLeftRight() const { return false; }
  uint8_t ChannelGroup() const;
  uint8_t MainChannelGroup() const;
  int ChannelNumber() const;
  int GetSurroundMultiIndex(int anIndex) const;
  // The main channel of a buss leg (found by BussID), else this channel.
  tChannel* MainChannel() const;
  // Any channel of the console by its ID, or null.
  tChannel* FindChannel(uint16_t anID) const;
  // The members of a multi-width channel: its legs for aux and group
  // outputs (index 0 the channel itself), the entries of a multi's member
  // list, else the channel alone.
  int GetMultiCount() const;
  // Member k below GetMultiCount, or null.
  tChannel* GetMultiMember(int anIndex) const;
  // Empties the relative-changes list when the channel has one.
  void ClearSnapshotGroupRelativeOffsets();
  // Takes the channel's modules out of their gangs, so that no gang keeps a
  // module that is going.
  void LeaveGang();
  // Passes a change of one of this channel's controllers to the other
  // members of its multi-width buss or multi: each member's controller of
  // the same ID takes the value (or, with Difference, moves by it), unless
  // the member is not linked, not of the same dynamics type, or the kind of
  // controller is one that members keep apart. FromSnapshot makes it a
  // direct input; otherwise a surface input.
  void CopyControllerUpdate(const tControlID& anID, float aValue, bool Difference, bool FromSnapshot, bool FromOSC,
                            bool OptionActive, bool CopyingToBank, bool CopyToFolded);
  // A snapshot recall of a control copied to the members.
  void CopyControllerUpdate(tController* Control, float Value) override;
  // An input whose input module is listen-safe.
  bool ListenSafeInput() const;

  // ---- Width, gangs and multis ----
  // Switches an input or Pivex processor to another width: new engine
  // channels, the modules told, the routes put back where the new legs are
  // free. Without a free run of engine channels nothing changes and the
  // operator is told.
  void SwitchStereoMode(uint8_t aMode);
  void SetModulesStereoMode();
  void SetPivexProcStereoMode();
  // Removes every route of the channel: inputs, insert sends and returns,
  // output sockets.
  void ClearRoutes();
  // Joins gang nGang (0 leaves) and sets the gang marks of the group.
  void SetGangMember(uint8_t nGang, bool NetTally);
  void JoinGang(uint8_t nGang);
  void SwitchPanGanging(bool PansGanged);
  // Joins the multi aChannelID at member anIndex (ID 0 or a negative index
  // leaves).
  void JoinMultiChannel(uint16_t aChannelID, int32_t anIndex);
  // Aux and group outputs of a width above 1 and multis answer themselves;
  // a buss leg its buss; a multi member its multi; else null.
  tChannel* GetMainChannel() const;

  // ---- Pivex node solos and bypasses of the sends ----
  // Records that a node solo is active; the strips showing the channel
  // redraw.
  void SetPivexSolo(bool IsActive);
  // Ends the node solos of every send but ExceptAuxSend; true when one of
  // them had switched the channel solo on. Without an exception the channel
  // solo that a node solo switched on goes off too.
  bool CancelPivexSolos(tModule* ExceptAuxSend);
  // Every bypassed Pivex processor of the sends goes back in.
  void CancelPivexBypass();

  // ---- Questions of the screens, surface, snapshots and external control ----
  // Whether a cue recall leaves this control of the channel alone.
  bool ControllerSnapshotSafe(const tControlID& anID) const;
  // The console's fader-detent set holds this channel's type.
  bool UseFaderDetent() const;
  // The ident oscillator is on the channel's legs.
  bool IdentActive() const;
  // Option/All changes leave the channel out (multi members, and channels
  // whose fader says so).
  bool ExcludeOptionAll() const;
  uint8_t FennikRackType() const;
  // The external control module's kind (Add: the kind, Remove: none) and
  // view flag.
  void AddExternalControlModule(uint8_t ecType);
  void RemoveExternalControlModule(uint8_t ecType);
  void ViewExternalControlModule(bool OnView);
  // The cue-list section; a wide buss passes it to its legs.
  void SetSection(uint8_t aSection);

  // ---- Engine addresses ----
  void ResultSignalID(tEngineHeader& Header) const;
  void ModuleResultSignalID(uint8_t aModuleID, uint8_t aBandID, tEngineHeader& Header) const;
  void OutputSignalID(tEngineHeader& Header) const;
  void SetChannelPath(uint8_t FromModuleID);
  // The 64-bit path that SetChannelPath sends (0 when the type has none).
  uint64_t ChannelPath() const;
  tChannelPathInputs ChannelPathInputs() const;
  void ResendPostFadeModes();
  // The processing in use: any module outside the Pellark ones (SDActive)
  // and any Pellark one (VorneActive); a multi answers for its member on
  // top.
  void GetProcessingModulesActive(bool& SDActive, bool& VorneActive) const;
  // Tells the strip screens of the channel (and of its multi) what is in use.
  void UpdateProcessingModulesActive();

  // ---- Names and displays ----
  void GetStatus(std::string& Text) const;
  void GetFormattedNumber(std::string& Text) const;
  void GetDefaultChannelName(std::string& Text) const;
  void SetChannelName(const std::string& aName, bool FromSnapshot, bool LocalOnly, bool OptionActive);
  void ChangePlugInName(const std::string& NewName);
  void SetNameColour(uint8_t Colour);

  // ---- Fields ----
  tChannelRec DataRec;
  tAudioSource* BussToBussMatrix = nullptr;
  uint8_t AutomationValid = 0;  // set of automation view items
  int32_t AutoChannel = -1;
  tModule* FaderModule = nullptr;
  tModule* OutputModule = nullptr;
  tModule* AutoModule = nullptr;
  tController* LabelControl = nullptr;
  tController* LabelColourControl = nullptr;
  tController* StatusControl = nullptr;
  tController* UndoControl = nullptr;
  int32_t nAudioChannel = -1;
  uint8_t RouteGroupScrollPos = 0;
  uint8_t RouteSignalScrollPos = 0;
  uint8_t GangEndFlag = 0;
  uint8_t DynamicsLink = 0;
  bool Selected = false;
  // The strip screens showing the channel; does not own them.
  std::unique_ptr<tChannelFormList> ChannelForms;
  float SnapshotGroupFaderOffset = 0;
  // Owned; made when the channel keeps its first relative offset.
  tRelativeChangesList* RelativeChangesList = nullptr;
  bool PivexSoloActive = false;

  // Shorthands of the record.
  uint16_t ID() const { return DataRec.ID; }
  uint8_t StereoMode() const { return DataRec.StereoMode; }
  const std::string& Title() const { return DataRec.Title; }

private:
  void CreateCommon(tConsoleList* aParent, uint16_t anID, uint16_t aBussID, uint8_t aStereoMode);
  void ReleaseEngineChannelsOfChannel();
  void AllocateRun(int Pool, int First, int Count);
  bool FurtherLegsFree(int32_t aRoute, int Legs) const;
  void LoadBody(tKXStream& stream);
  // The engine channels this channel holds, released exactly so.
  int AllocatedPool = -1;
  int AllocatedFirst = 0;
  int AllocatedCount = 0;
};

// ---- Channel types ----
// The channel-type table: group name, short name (default names) and prefix
// (status texts and formatted numbers). Socket groups answer empty texts.
std::string ChannelGroupName(uint8_t ChannelType);
std::string ChannelShortName(uint8_t ChannelType);
// The LCD colour index a channel type's banks and keys take by default.
uint8_t ChannelTypeLCDColour(uint8_t ChannelType);
std::string ChannelPrefix(uint8_t ChannelType);
// Stereo mode names ("Mo" ... "7.1") and leg names ("L" ... "LFE"); empty
// outside the table.
std::string StereoModeName(uint8_t Mode);
std::string StereoLegName(uint8_t Mode, int Leg);
// The module types of a channel type in creation order (socket groups: the
// socket module), with the Vorne modules when Vorne processing is on.
std::string ChannelModuleTypes(uint8_t ChannelType);

// ---- Console-wide values kept with the channels ----
struct tChannelGlobals {
  tChannelGlobals() { BussNumbers.fill(255); }
  int StereoInputCount = 0;
  int FirstAuxEngineBuss = -1;
  int FirstMatrixEngineChannel = -1;
  // 256 aux outputs, then 256 group outputs, by channel number; 255 none.
  std::array<uint8_t, 512> BussNumbers{};
  std::bitset<256> BussesInUse;
  // Vorne processing modules are appended to new channels.
  bool VorneEnabled = false;
  // Dynamic automation ("DynAutoActive"): channels keep their AutoModule.
  bool DynAutoActive = false;
  // The socket groups must be renumbered once the console exists.
  bool SocketGroupsRenumberPending = false;
  // Tells the screens that channel names changed.
  bool NamesChanged = false;
  // The operator has been told that channels went without engine channels
  // or buss legs; a console build or load tells again.
  bool AllocationFailureTold = false;
};
extern tChannelGlobals ChannelGlobals;
// Fills the buss-number table with 255, marks the master group's entry 0
// and buss numbers 0 to 7 used (done when the busses group is first made).
void InitialiseBussNumbers();

// The channel of a model node (a module's parent), or null.
inline tChannel* AsChannel(tConsoleList* Node) { return dynamic_cast<tChannel*>(Node); }
inline const tChannel* AsChannel(const tConsoleList* Node) { return dynamic_cast<const tChannel*>(Node); }
