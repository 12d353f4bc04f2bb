// What the engine and device links call in the layers above them, one table
// per layer: the screens (drawn controls and panels), the console program
// and the console network. Each layer sets its table in the one place where
// it starts; LinkHookOwners (HookOwners.h) names the unit that fills each
// entry. Information and warning boxes go through the model's
// ModelConsoleHooks.ShowInformation and ShowWarning; the meter floor, a
// meter's switch LED, mirroring and the network meters through the model's
// tables (ModelHooks.h), which the links read too. An unset entry answers as
// a console without that layer would: nothing shown, nothing executed.
// Everything here is called on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// ---- Screens: set where the screens start ----
struct tLinkScreenHooks {
  // The chat panel shows a text from another console's engine port.
  std::function<void(int Band, const std::string& Text)> ReceiveChat;
  // The Optocore maps are recomputed (0: all loops).
  std::function<void(int Loop)> RemapOptocore;
  // Optocore card lists and rack output engine IDs between consoles.
  std::function<void(int B0, int B1)> ReplyOptocoreCardList;
  std::function<void(int B0, int B1, const std::string& Cards)> ReceiveOptocoreCardList;
  std::function<void(int B0, int B1, int B2)> SendRackOutputEngineIDs;
  std::function<void(int B0, int B1, int B2, const std::string& IDs)> ReceiveRackOutputEngineIDs;
  // HD-SDI traffic of a card rack.
  std::function<void(int Rack, int Slot, uint8_t Command, uint8_t Value)> ReceiveHDSDIMessage;
  // The Audio I-O panel, when open, refreshes its card or port values.
  std::function<void()> RefreshAudioIOCards;
  std::function<void()> RefreshAudioIOPorts;
  // The Audio I-O panel, when open, enables its remap buttons afresh.
  std::function<void()> CheckRemapOptocoreEnabled;
  // The chat panel rebuilds its console buttons (device signatures or
  // statuses changed).
  std::function<void()> BuildConsoleButtons;
  // An FX resource record (0x12FE) for FX engine 0 or 1: its data words.
  std::function<void(int FXEngine, const uint32_t* Data, int Words)> ReceiveResources;
};
extern tLinkScreenHooks LinkScreenHooks;

// ---- Console program: set where the main form starts ----
struct tLinkConsoleHooks {
  // The command registry runs a registered command; Flag 1 passes it on
  // as a command that started here.
  std::function<void(int CommandID, int SubID, int32_t Index, int32_t Value, uint8_t Flag)> ExecuteCommand;
  // The operator lock: true when operations of the class are allowed now
  // (unset: no lock, allowed). A refusal shows the lock's own box.
  std::function<bool(int OperationClass)> CheckLiveSecurity;
  // The engine stopped answering its status polls: the operator is asked
  // whether to restart it.
  std::function<void()> EngineStopped;
  // A system status check ran; Changed when any level changed. The status
  // panel, when open, shows the levels afresh (and, unchanged, when it has
  // fewer columns than there are connected consoles).
  std::function<void(bool Changed)> SystemStatusChecked;
};
extern tLinkConsoleHooks LinkConsoleHooks;

// ---- Console network and remote screens: set where the network starts ----
struct tLinkNetworkHooks {
  // A console command that mirrored consoles exchange.
  std::function<bool(int CommandID, int SubID)> IsMirroredCommand;
  // A connected console on that Optocore engine ID mirrors this one (it
  // gets the console's commands over the network already).
  std::function<bool(int EngineID)> MirroredOnEngine;
  // This console drives the active engine of its pair (unset: it does),
  // and its side of the pair, 0 (A) or 1 (B) (unset: A).
  std::function<bool()> AudioMaster;
  std::function<int()> ABSide;
  // Connected to another console (unset: not connected).
  std::function<bool()> ConsoleConnected;
  // The partner console's connection is known and does not allow it to
  // switch the pair (unset: no such refusal).
  std::function<bool()> PartnerRefusesSwitching;
  // Switches this console to audio MASTER or STANDBY, logging the note.
  std::function<void(bool Master, const std::string& Note)> SwitchAudioMaster;
  // The Console Network panel shows the pair afresh.
  std::function<void()> RefreshNetworkPanel;
  // The Diagnostics panel's Optocore page shows the ring afresh.
  std::function<void()> RefreshOptocoreNetCommander;
  // Sends this console's status block (StatusIndicatorBlock) to the
  // connected consoles.
  std::function<void()> NetXmtStatusIndicators;
  // Brings the console back in front of the plug-in server's window, when
  // that window is in front, before an alert opens.
  std::function<void()> ReturnFromPluginWindow;
};
extern tLinkNetworkHooks LinkNetworkHooks;
