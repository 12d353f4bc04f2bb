// The console tree: the console holds groups, a group channels, a channel
// modules, a module controllers. tConsoleList is the node of the tree with
// the summary of its children's automation modes; tModule is the base of
// every processing block of a channel, which creates its controllers from
// its library and turns their output into engine messages.
// GUI thread only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/lib/KXList.h"
#include "core/model/ControlID.h"

struct tEngineHeader;
struct tModuleLibrary;
struct tModuleGangMembers;
class tController;
class tChannel;

class tConsoleList : public tKXList {
public:
  tConsoleList(tConsoleList* aParent, const std::string& aDescription, int32_t aCapacity);
  ~tConsoleList() override;

  void Load(tKXStream& stream) override;
  virtual void ChildModeChanged(uint8_t OldMode, uint8_t NewMode);

  // ---- What a module and its controllers ask the node they sit in ----
  // A channel answers for itself (tChannel); a node that is no channel
  // answers as a channel with nothing of that kind would: no engine
  // channels, mono, no locks, no routes.
  // The first engine channel; -1 when there is none.
  virtual int FirstEngineChannel() const { return -1; }
  // The stereo mode that the modules work in (its legs fix their engine
  // signals); 1 while the channel has none set.
  virtual uint8_t ChannelStereoMode() const { return 1; }
  // Group in the high byte, number in the low byte; 0 for no channel.
  virtual uint16_t ChannelID() const { return 0; }
  // The first buss leg of a multi-leg output, or the main channel of a
  // buss leg; 0 when there is none.
  virtual uint16_t BussID() const { return 0; }
  // The operator lock of a module type (live mode).
  virtual bool ModuleLocked(uint8_t ModuleType) const { (void)ModuleType; return false; }
  // A controller that names, colours, states or undoes the channel.
  virtual void RegisterChannelControl(tController* Control) { (void)Control; }
  // The library kind of a socket or rack module; negative keeps the band.
  virtual int ChannelModuleKind(const tControlID& ModuleID) const { (void)ModuleID; return -1; }
  // The channel belongs to a multi channel.
  virtual bool InMulti() const { return false; }
  // The routes of the channel's output routing module.
  virtual std::vector<int32_t> OutputRoutes() const { return {}; }
  // A snapshot recall of one of the channel's controls reaches the other
  // members of its multi or multi-width buss.
  virtual void CopyControllerUpdate(tController* Control, float Value) { (void)Control, (void)Value; }
  // Routes the channel to a buss (its record's buss-route bit).
  virtual void SetBussRoute(uint8_t Buss, bool On) { (void)Buss, (void)On; }
  // The left or right leg for an automation event.
  virtual uint8_t ChannelLeftRight() const { return 0; }
  // The channel of an ID anywhere in the console: each node asks its
  // parent, and the console (or a test's root) answers.
  virtual tConsoleList* ChannelOfID(uint16_t anID) const { return Parent ? Parent->ChannelOfID(anID) : nullptr; }
  // Every channel of the console in console order, and the console's mode
  // summary after a channel's nominal mode changed: passed up like
  // ChannelOfID; nothing happens where no console is above.
  virtual void ForEachConsoleChannel(const std::function<void(tChannel*)>& Proc) const {
    if (Parent) Parent->ForEachConsoleChannel(Proc);
  }
  virtual void ConsoleModeChanged(uint8_t OldMode, uint8_t NewMode) {
    if (Parent) Parent->ConsoleModeChanged(OldMode, NewMode);
  }

  tConsoleList* Parent = nullptr;
  uint8_t NominalAutoMode = 1;
  // Children in modes 2 to 6.
  std::array<uint8_t, 5> ChildModes = {};
};

class tModule : public tConsoleList {
public:
  // Sets the module up in aParent (its channel, or none); its controllers
  // come from CreateControllers, which NewModule calls once the object is
  // whole so that a derived module's own creation runs.
  tModule(tConsoleList* aParent, const tControlID& anID);
  ~tModule() override;

  void* LoadItem(tKXStream& stream) override;
  void StoreItem(tKXStream& stream, void* item) override;

  // Virtual operations in slot order.
  virtual void CreateControllers();
  virtual void ResendControllers();
  virtual void ControllerTouch(tController* Control, bool IsTouched);
  virtual void GangedTouch(tController* Control, bool IsTouched);
  virtual void GangedInput(tController* Control, float aValue);
  virtual void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const;
  virtual void ResultSignalID(tEngineHeader& Header) const;
  virtual void ProcessOutput(tController* Control);
  virtual void ChangeMode(uint8_t NewMode);
  virtual void SendHardMute(bool) {}
  virtual bool ProcessingActive() { return false; }
  // Whether a gain-reduction or gate meter of this module is wanted now
  // (dynamic EQ band on, multiband compression, gate mode); a module
  // without such conditions always wants its meters.
  virtual bool MeterWanted(const tController* /*Meter*/) const { return true; }

  // ---- What a channel asks its modules; each module kind answers its own ----
  // The automation module follows the channel's nominal mode.
  virtual void UpdateMode(uint8_t NewMode) { (void)NewMode; }
  // Pellark pre-amp: its insert position and first processing channel; -1
  // when the module has none.
  virtual int VornePosition() const { return -1; }
  virtual int VorneChannel() const { return -1; }
  // Pellark gate: its key source is sent again (the socket it is keyed
  // from was routed anew).
  virtual void RemakeKeyRoute() {}
  // EQ: dynamic EQ puts the EQ behind the dynamics in the engine path.
  virtual bool UsesDynEQOrder() const { return false; }
  // The result signal of one band (the control room's sources); the module's
  // own result signal unless its kind has bands of its own.
  virtual void BandResultSignalID(uint8_t Band, tEngineHeader& Header) const {
    (void)Band;
    ResultSignalID(Header);
  }
  // Output routing: the signal that a direct output taps; false when the
  // channel's own result signal stands for it.
  virtual bool DirectOutputSignalID(tEngineHeader& Header) const { (void)Header; return false; }
  // Socket modules: who uses the socket, for the channel's status text;
  // empty when nobody does.
  virtual std::string UsersStatus() const { return {}; }
  // A module that words some of its values itself (the external control
  // modules) gives the text of Value for Control; false leaves the text to
  // the controller.
  virtual bool GetControllerString(const tController* Control, float Value, std::string& Text) const {
    (void)Control, (void)Value, (void)Text;
    return false;
  }
  // Input modules: a listen-safe input.
  virtual bool ListenSafe() const { return false; }
  // Control groups: the aux-send source channel while the aux-send enable
  // is on (null otherwise), and the number of visible members.
  virtual tConsoleList* AuxSendSource() const { return nullptr; }
  virtual int VisibleMembers() const { return 0; }

  tController* Controller(int32_t Index) const { return static_cast<tController*>(Items(Index)); }
  tController* FindController(uint8_t aBand, uint8_t aControl) const;
  uint8_t GetGangFlag(const tController* Control) const;
  void FireDefaults(const std::bitset<256>& ParameterSet);
  bool SecurityCheck(const tControlID& Control, int nWS) const;

  tControlID ID;
  tModuleLibrary* Lib = nullptr;
  bool ChangedSinceSnapshot = false;
  bool ChildPresetActive = false;
  float InputGain = 0;
  tModuleGangMembers* GangedModules = nullptr;
  uint8_t GangFlag = 3;
  tController* GangController = nullptr;
  bool HardTouch = false;
  bool ForcePlayOnRelease = false;
  int32_t nSignals = 1;
  // The channel's width changed: the signal count follows it.
  void StereoModeChanged() { ComputeSignals(); }

protected:
  void ComputeSignals();
};

template <class T = tModule, class... A>
T* NewModule(tConsoleList* aParent, const tControlID& anID, A&&... args) {
  T* m = new T(aParent, anID, static_cast<A&&>(args)...);
  m->CreateControllers();
  return m;
}

// A console built from a file makes a million controllers, most of them
// its sends'. Modules whose controllers touch nothing but their module's
// list (no meter, no channel control, no library entry to prepare) may be
// made on several threads side by side. True when the library's modules
// are such; their entries' response tables, which a controller otherwise
// builds on first use, are built here first. GUI thread.
bool ReadyToMakeApart(tModuleLibrary* Lib, uint8_t ModuleType);

// The kind of library variant that a module of this identity takes in its
// channel.
int ModuleLibraryKind(const tConsoleList* Channel, const tControlID& ID);
// The same control in another channel: the first module of the control's
// type there with a controller of that band and parameter.
tController* FindChannelControl(const tConsoleList* Channel, const tControlID& ID);
// The operator lock of a control acting on a channel; a refusal is shown on
// screen nWS.
bool ChannelSecurityCheck(const tConsoleList* Channel, const tControlID& Control, int nWS);
