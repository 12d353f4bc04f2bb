// The socket modules: every socket of the console's IO (the internal
// sources and outputs, the local rack and the racks of the rack table) is a
// channel of its socket group holding one module, an input socket module
// in an input group and an output socket module in an output group.
//
// The module owns the socket's controllers (gain, line/mic, phantom, pads,
// sample-rate conversion, AES42 pre-pad, name, meter, over, copy-audio
// routes) and decides for each change whether the value goes to the engine,
// to an IO device or card through the IO screens' senders, or is only
// marked for the console that owns the rack. An input socket keeps the
// modules that take their signal from it (its users) and mirrors its
// values to them; an output socket mirrors its values to the channel that
// feeds it. Copy audio links an input socket ("copy to route") with an
// output socket ("copy source route", CopiedToBy). The automatic mic mixer
// card has its own variants of the three classes.
//
// GUI thread only, inside controller processing.
#pragma once

#include <vector>

#include "core/modules/InputModules.h"

// The console-wide "Listen to Copied Audio" switch (command 2000/12 of the
// IO screens sets it): an input socket whose audio is copied listens to the
// copy while it is on.
extern bool ListenToCopiedAudio;

class tInputSocketModule : public tModule {
public:
  using tModule::tModule;
  ~tInputSocketModule() override;

  // The tModule creation, then the controller references by parameter; a
  // socket of a stage rack that answers keeps its converter settings from
  // peers (state bit 0x80 on line-mic, phantom, AES42 pre-pad, input SRC).
  void CreateControllers() override;
  // Not the tModule resend: a fixed line or mic socket sends its line-mic,
  // an AES42 socket its pre-pad, and the copy-audio link is made again (or
  // cleared when its output socket has gone).
  void ResendControllers() override;
  // The internal sources (group 27), the local rack (group 28) and the
  // racks by their engine port.
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  // The socket's own signal (parameter 206 of module 9), or the copy's
  // destination while "listen to copy" is on.
  void ResultSignalID(tEngineHeader& Header) const override;
  // Copy audio and listen rules first; then, for a parameter the socket
  // has: gain range, a receive-only rack puts the value back, a connected
  // rack gets it (engine, IO device, card, or a mark on a listed rack),
  // paired sockets follow, and the users mirror the value.
  void ProcessOutput(tController* Control) override;

  // A module that takes its signal from the socket joins (InUse) or leaves
  // its users; the socket's values are mirrored to a new user, and "input
  // tally" toggles either way. The answer is whether the use was taken.
  virtual bool SetSocketUse(tModule* ByModule, bool InUse, bool FromSnapshot);
  // Mirrors a socket controller into every user (only for a parameter the
  // socket has), or into one.
  void TallyToModules(const tController* aController, bool FromSnapshot);
  void TallyToModule(tModule* aModule, const tController* aController, bool FromSnapshot);
  // Every user sends again the route that names this socket.
  void RemakeInputRoutes();
  // Raises the gain to the socket's minimum (and to -4 dB on a listed rack).
  void CheckGainRange();
  void ProcessCopyToRoute(tController* Control);
  void ProcessAES42PrePad();
  // The paired socket (channel byte xor SocketOffset) takes the value.
  void CopyDual(const tController* aController, int SocketOffset);
  // The channel of the first user (none without users) and the user count.
  tChannel* GetFirstUser(int& Count) const;
  bool IsMeterActive() const { return MeterActive && UserCount > 0; }
  void ActivateMeter(bool IsActive);
  void DisconnectPort();
  void ReconnectPort();
  // The IO bridge has no effect on this console; the slot is only kept.
  void AllocateIOBridge() {}
  void DeallocateIOBridge() {}
  void SetIOBridgeSlot(int) {}
  void ChangeIOBridgeSlot(int NewSlot);
  uint16_t SocketNumber() const { return uint16_t(ID.ChannelType << 8 | ID.Channel); }

  int32_t UserCount = 0;
  int32_t IOBridgeSlot = -1;
  tController* IOBridgeControl = nullptr;
  tController* LineMicControl = nullptr;
  tController* PadControl = nullptr;
  tController* PhantomControl = nullptr;
  tController* AES42PrePadControl = nullptr;
  tController* MeterControl = nullptr;
  tController* OverControl = nullptr;
  tController* InputTallyControl = nullptr;
  tController* CopyToRouteControl = nullptr;
  tController* ListenToCopyControl = nullptr;
  tController* ListenSafeControl = nullptr;
  tController* GainControl = nullptr;
  tController* SRCControl = nullptr;
  // The users in the order they joined; not owned.
  std::vector<tModule*> TallyModules;
  // The last gain sent to a rack that reports its gain back; the report
  // that matches it ends the wait (the engine receive dispatcher).
  float GainSent = 0;
  bool GainTallyPending = false;
  bool MeterActive = false;

protected:
  // The users re-route and the meter follows an address change.
  void SignalMoved();
};

class tOutputSocketModule : public tGenericInputModule {
public:
  using tGenericInputModule::tGenericInputModule;
  ~tOutputSocketModule() override;

  void CreateControllers() override;
  // The generic input resend, then the copy source again.
  void ResendControllers() override;
  // Internal outputs (group 77), the local rack (group 78) and the racks
  // by their engine port.
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ResultSignalID(tEngineHeader& Header) const override;
  // Source taps, copy audio, output rate rules, the rack's own settings to
  // a connected rack, and the feeding channel mirrors the value.
  void ProcessOutput(tController* Control) override;
  // A source that exists (or none) is taken and sent; a channel output
  // source gets this socket in its OutputSockets and its output settings
  // are matched with the socket's. A missing source or a switched-off
  // socket puts the route back to 0 and answers false.
  bool ConnectInput(int32_t aRoute, bool Alt) override;
  void DisconnectInput(int32_t aRoute, bool Alt) override;
  // No source: the socket's level goes to 0 inside the engine's brackets.
  // A socket that copies an input socket's audio keeps that source.
  void SendInputRoute(int32_t aRoute, bool Alt) override;

  // The channel that feeds the socket takes the socket's value.
  void TallyToSender(const tController* aController);
  // 0 no copy, 1 the copying input names this socket, 2 it names another.
  int CopiedToStatus() const;
  void CopyStereo(const tController* aController);
  void SwitchActive(bool IsActive);
  void SetDefaultKzSocketDisabled();
  void CheckKzSocketDisables(const tController* aController);
  bool IsMeterActive() const;
  void ActivateMeter(bool IsActive);
  void DisconnectPort();
  void ReconnectPort();
  void AllocateIOBridge() {}
  void DeallocateIOBridge() {}
  void SetIOBridgeSlot(int) {}
  void ChangeIOBridgeSlot(int NewSlot);
  uint16_t SocketNumber() const { return uint16_t(ID.ChannelType << 8 | ID.Channel); }

  tController* SocketNameControl = nullptr;
  tController* IOBridgeControl = nullptr;
  tController* MeterControl = nullptr;
  tController* OverControl = nullptr;
  tController* PadControl = nullptr;
  tController* SRControl = nullptr;
  tController* CopiedToByControl = nullptr;
  tController* LinkControl = nullptr;
  tController* SocketDisableControl = nullptr;
  int32_t IOBridgeSlot = -1;
  // The input socket whose audio is copied to this socket; 0 none.
  uint16_t CopiedToBy = 0;
  bool MeterActive = false;
  bool Active = true;

private:
  // The input socket that copies to this one, or none.
  tInputSocketModule* CopyingSocket() const;
};

// The automatic mic mixer's inputs: a bypassed input (not discovered on the
// card yet counts as not bypassed) gives its users the signal that feeds
// the mixer instead of the mixer's own.
class tAMMInputSocketModule : public tInputSocketModule {
public:
  using tInputSocketModule::tInputSocketModule;
  void CreateControllers() override;
  void ResendControllers() override;
  void ResultSignalID(tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;
  bool SetSocketUse(tModule* ByModule, bool InUse, bool FromSnapshot) override;
  bool GetBypassed() const;
  void SwitchBypassed(bool IsBypassed);

  tController* WeightControl = nullptr;
  tController* ABGroupControl = nullptr;
  tController* SafeControl = nullptr;
  tController* ShareMeterControl = nullptr;
  bool Bypassed = true;
  bool Discovered = false;
};

class tAMMOutputSocketModule : public tOutputSocketModule {
public:
  using tOutputSocketModule::tOutputSocketModule;
  void ProcessOutput(tController* Control) override;
};

// Sockets 0 and 1 of the mixer: its floor and whether its group mixes.
class tAMMMasterSocketModule : public tAMMOutputSocketModule {
public:
  using tAMMOutputSocketModule::tAMMOutputSocketModule;
  void CreateControllers() override;
  void ResendControllers() override;
  void ProcessOutput(tController* Control) override;

  tController* FloorControl = nullptr;
  tController* GroupActiveControl = nullptr;
};

// The input socket module of a socket channel; none for other channels.
tInputSocketModule* InputSocketOf(tChannel* Socket);
tOutputSocketModule* OutputSocketOf(tChannel* Socket);
