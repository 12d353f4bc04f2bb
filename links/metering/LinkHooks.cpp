#include "links/metering/LinkHooks.h"

#include "core/lib/HookOwners.h"
#include "links/engine/AudioEngine.h"
#include "links/engine/EngineEthernet.h"

tLinkScreenHooks LinkScreenHooks;
tLinkConsoleHooks LinkConsoleHooks;
tLinkSurfaceHooks LinkSurfaceHooks;
tLinkNetworkHooks LinkNetworkHooks;

std::vector<tHookOwner> LinkHookOwners() {
#define H(Table, Name, Owner) tHookOwner{#Table "." #Name, Owner, bool(Table.Name)}
  return {
      // The main form connects the kit's meter standards and the console's
      // own command registry and operator lock.
      H(LinkScreenHooks, MeterStandardColourPosition, "console/MasterForm"),
      H(LinkConsoleHooks, ExecuteCommand, "console/MasterForm"),
      H(LinkConsoleHooks, CheckLiveSecurity, "console/MasterForm"),
      H(LinkConsoleHooks, EngineStopped, "console/MasterForm"),
      H(LinkConsoleHooks, SystemStatusChecked, "console/SystemStatusForm"),
      H(LinkScreenHooks, ReceiveChat, "screens/io/ChatPanel"),
      H(LinkScreenHooks, RemapOptocore, "screens/io/AudioIOPanel"),
      H(LinkScreenHooks, ReplyOptocoreCardList, "screens/io/AudioIOPanel"),
      H(LinkScreenHooks, ReceiveOptocoreCardList, "screens/io/AudioIOPanel"),
      H(LinkScreenHooks, SendRackOutputEngineIDs, "screens/io/AudioIOPanel"),
      H(LinkScreenHooks, ReceiveRackOutputEngineIDs, "screens/io/AudioIOPanel"),
      H(LinkScreenHooks, RefreshAudioIOCards, "screens/io/AudioIOPanel"),
      H(LinkScreenHooks, RefreshAudioIOPorts, "screens/io/AudioIOPanel"),
      H(LinkScreenHooks, CheckRemapOptocoreEnabled, "screens/io/AudioIOPanel"),
      H(LinkScreenHooks, BuildConsoleButtons, "screens/io/ChatPanel"),
      H(LinkScreenHooks, ReceiveDeviceMessage, "screens/io/IODeviceManager"),
      H(LinkScreenHooks, ReceiveBoxMessage, "screens/io/HDSDIPanel"),
      H(LinkScreenHooks, ReceiveHDSDIMessage, "screens/io/HDSDIPanel"),
      H(LinkScreenHooks, ClearBoxSendQueue, "screens/io/HDSDIPanel"),
      H(LinkScreenHooks, ReceiveResources, "screens/processing/FXResources"),
      H(LinkSurfaceHooks, SetSwitchLED, "surface/assign/SurfaceAssign"),
      H(LinkNetworkHooks, MirroringPeer, "network/ConsoleNetwork"),
      H(LinkNetworkHooks, IsMirroredCommand, "network/ConsoleNetwork"),
      H(LinkNetworkHooks, MeterRequestPending, "network/ConsoleNetwork"),
      H(LinkNetworkHooks, RequestMeters, "network/ConsoleNetwork"),
      H(LinkNetworkHooks, QueueNetMeter, "network/ConsoleNetwork"),
      H(LinkNetworkHooks, NetXmtMeters, "network/ConsoleNetwork"),
      H(LinkNetworkHooks, AudioMaster, "network/ConsoleNetwork"),
      H(LinkNetworkHooks, ABSide, "network/ConsoleNetwork"),
      H(LinkNetworkHooks, ConsoleConnected, "network/ConsoleNetwork"),
      H(LinkNetworkHooks, PartnerRefusesSwitching, "network/NetworkPanel"),
      H(LinkNetworkHooks, SwitchAudioMaster, "network/ConsoleNetwork"),
      H(LinkNetworkHooks, RefreshNetworkPanel, "network/NetworkPanel"),
      H(LinkNetworkHooks, RefreshOptocoreNetCommander, "network/Diagnostics"),
      H(LinkNetworkHooks, NetXmtStatusIndicators, "network/ConsoleNetwork"),
      H(LinkNetworkHooks, ReturnFromPluginWindow, "network/PluginLink"),
      H(LinkNetworkHooks, RemoteHubExists, "network/RemoteScreenHub"),
      H(LinkNetworkHooks, SendToRemoteScreens, "network/RemoteScreenHub"),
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
  };
#undef H
}
