/*
 * Defines the three tables of callbacks through which the links reach the screens, the console
 * program and the console network, and lists, for each hook named here, the unit that fills it and
 * whether it is set at this moment. The list reads the live tables on each call, so it is a
 * snapshot: asked before a layer has started, it shows that layer's entries as unset. It also
 * covers the engine's own host, card slot and link tables, which are only read here.
 */
#include "links/metering/LinkHooks.h"

#include "core/lib/HookOwners.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineEthernet.h"

// The entries are std::function objects and start out empty. Calling an empty one throws
// std::bad_function_call, so a caller has to test the entry first.
tLinkScreenHooks LinkScreenHooks;
tLinkConsoleHooks LinkConsoleHooks;
tLinkNetworkHooks LinkNetworkHooks;

std::vector<tHookOwner> LinkHookOwners() {
// H(LinkScreenHooks, ReceiveChat, "screens/io/ChatPanel") gives the name
// "LinkScreenHooks.ReceiveChat", the owner, and true once the entry holds a function. Name is used
// both as text and as a member, so a renamed or removed hook stops the build here. A newly added
// hook does not; its row has to be added by hand.
#define H(Table, Name, Owner) tHookOwner{#Table "." #Name, Owner, bool(Table.Name)}
  return {
      // The main form connects the console's own command registry and
      // operator lock.
      H(LinkConsoleHooks, ExecuteCommand, "console/MasterForm"),
      H(LinkConsoleHooks, CheckLiveSecurity, "console/MasterForm"),
      H(LinkConsoleHooks, EngineStopped, "console/MasterForm"),
      H(LinkConsoleHooks, SystemStatusChecked, "console/SystemStatusForm"),
      H(LinkScreenHooks, ReceiveChat, "screens/io/ChatPanel"),
      // The Optocore remap and the Optocore console messages between
      // consoles (card lists, output engine IDs) are units of their own.
      H(LinkScreenHooks, RemapOptocore, "screens/io/OptocoreRemap"),
      H(LinkScreenHooks, ReplyOptocoreCardList, "screens/io/OptocoreMessages"),
      H(LinkScreenHooks, ReceiveOptocoreCardList, "screens/io/OptocoreMessages"),
      H(LinkScreenHooks, SendRackOutputEngineIDs, "screens/io/OptocoreMessages"),
      H(LinkScreenHooks, ReceiveRackOutputEngineIDs, "screens/io/OptocoreMessages"),
      H(LinkScreenHooks, RefreshAudioIOCards, "screens/io/AudioIOPanel"),
      H(LinkScreenHooks, RefreshAudioIOPorts, "screens/io/AudioIOPanel"),
      H(LinkScreenHooks, CheckRemapOptocoreEnabled, "screens/io/AudioIOPanel"),
      H(LinkScreenHooks, BuildConsoleButtons, "screens/io/ChatPanel"),
      H(LinkScreenHooks, ReceiveHDSDIMessage, "screens/io/HDSDIPanel"),
      H(LinkScreenHooks, ReceiveResources, "screens/processing/FXResources"),
      H(LinkNetworkHooks, IsMirroredCommand, "network/ConsoleNetwork"),
      H(LinkNetworkHooks, MirroredOnEngine, "network/ConsoleNetwork"),
      H(LinkNetworkHooks, AudioMaster, "network/ConsoleNetwork"),
      H(LinkNetworkHooks, ABSide, "network/ConsoleNetwork"),
      H(LinkNetworkHooks, ConsoleConnected, "network/ConsoleNetwork"),
      H(LinkNetworkHooks, PartnerRefusesSwitching, "network/NetworkPanel"),
      H(LinkNetworkHooks, SwitchAudioMaster, "network/ConsoleNetwork"),
      H(LinkNetworkHooks, RefreshNetworkPanel, "network/NetworkPanel"),
      H(LinkNetworkHooks, RefreshOptocoreNetCommander, "network/diagnostics/DiagnosticsPanel"),
      H(LinkNetworkHooks, NetXmtStatusIndicators, "network/ConsoleNetwork"),
      H(LinkNetworkHooks, ReturnFromPluginWindow, "network/PluginLink"),
      // The engine link's way to the host board, handed over where the main
      // form starts.
      H(EngineHostHooks, Start, "links/devices/HestorHost"),
      H(EngineHostHooks, Stop, "links/devices/HestorHost"),
      H(EngineHostHooks, ResetEngine, "links/devices/HestorHost"),
      H(EngineHostHooks, Service, "links/devices/HestorHost"),
      H(EngineHostHooks, UseTCP, "links/devices/HestorHost"),
      H(EngineCardSlotHooks, SendToSlot, "links/devices/KCICore"),
      H(EngineCardSlotHooks, SetSyncSource, "links/devices/KCICore"),
      H(EngineCardSlotHooks, CardType, "links/devices/KCICore"),
      H(EngineLinkHooks, Dispatch, "links/metering/Metering"),
      H(EngineLinkHooks, SendToOptocoreLoops, "links/io/Optocore"),
  };
#undef H
}
