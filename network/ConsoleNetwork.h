// The console network: discovery by announces, start, leave and stop, the
// pump that hands announces and received messages to the one dispatcher,
// the peer handshake and status messages, and mirroring of commands,
// controllers and meters to the peers that mirror this console.
//
// Everything but the announce thread runs on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/lib/HookOwners.h"
#include "network/NetConnections.h"
#include "network/NetMessages.h"

class tController;
class tRTControl;
struct tControlID;

// Where this console sits on its segment: its own address, the broadcast
// address of the announces, and the offset added to the ports 2028 (TCP)
// and 2029 (announces). Addresses in host order.
struct tNetworkPlace {
  uint32_t LocalAddress = 0;
  uint32_t BroadcastAddress = 0xFFFFFFFFu;
  int PortOffset = 0;
  uint16_t TcpPort() const { return uint16_t(2028 + PortOffset); }
  uint16_t AnnouncePort() const { return uint16_t(2029 + PortOffset); }
};
// The place from the console's local address text and the environment
// (TARSINE_NET_BROADCAST, TARSINE_NET_PORT_OFFSET).
tNetworkPlace NetworkPlaceFromEnvironment(const std::string& localAddressText);

// ---- State read program-wide ----
extern bool NetworkRunning;
extern uint32_t LocalIPAddress32;  // stored form (first octet lowest)
extern bool NetConnected, NetMirrored, RemoteConnected, IsAudioMaster, SessionVerified, UnmirroredChanges;
extern uint8_t NetworkID;  // 0 A, 1 B, 255 remote
extern int32_t MirroringMode;
// A refused peer's mismatch box was shown: it shows once for the run of
// the network, however often the peer comes back.
extern bool NetMismatchShown;
extern bool DontMirrorAltInput;
extern bool NetworkWindowed;
extern std::vector<uint32_t> NetworkAllow;  // host order; empty: any peer
extern tNetConnections* NetConnections;

// What the console network asks of the plug-in server link (filled where
// that link starts; unset: no plug-in link runs here).
struct tNetworkPluginHooks {
  // A peer that ran the plug-in link has gone: its plug-in mirror goes.
  std::function<void(const std::string& WavesRemoteAddress)> RemoveWavesMirror;
};
extern tNetworkPluginHooks NetworkPluginHooks;
std::vector<tHookOwner> NetworkHookOwners();

// ---- Start and stop ----
void StartConsoleNetwork(const tNetworkPlace& place);
void LeaveConsoleNetwork();
void StopConsoleNetwork();
void ServiceConsoleNetwork();
// Fills the hook tables the console network owns.
void InstallConsoleNetwork();

// ---- Framing senders (nothing while the network does not run) ----
void QueueNetMessage(tNetMessagePtr m, int BroadcastSetNo);
void QueueNetMessageIfRunning(tNetMessagePtr m, int BroadcastSetNo);
void SendNetValue(int ConnectionIndex, uint8_t Category, int BroadcastSetNo, uint16_t IDhi, uint16_t IDlo,
                  int32_t ListIndex, int32_t IntValue);
void SendNetData(int ConnectionIndex, uint8_t Category, int BroadcastSetNo, uint16_t IDhi, uint16_t IDlo,
                 int32_t ListIndex, const void* Data, int32_t Length);
void SendNetString(int ConnectionIndex, uint8_t Category, int BroadcastSetNo, uint16_t IDhi, uint16_t IDlo,
                   int32_t ListIndex, const std::string& Text);
void SendNetControllerValue(int ConnectionIndex, uint8_t Category, int BroadcastSetNo, const tControlID& ID,
                            int32_t ListIndex, float Value);
void LogNetMessage(const tNetMessage* m, const std::string& Caption);

// ---- Handshake and status ----
void NetXmtConnect(int Target, uint8_t State);
void NetXmtFileStatus();
void NetXmtAudioMaster(int32_t Value);
void NetXmtEnableTallies(int anIndex, int32_t Value);
void NetXmtMirroredStatus();
void NetXmtStatusIndicators();
void NetXmtRequestRefresh(int anIndex);
void UpdateNetworkFlags();
void EndMirroringState();
void ReportConnectionLost(int anIndex);
// A joined peer lost (keep-alive or its link closed): disconnected, its
// plug-in mirror removed when it ran the plug-in link, and reported.
void LoseConnection(int anIndex);
bool IsPartnerConsole(int anIndex);
int FindPartnerConsole();
bool MirrorsThisConsole(int anIndex);
// Once mirroring with the peer has been verified: the other consoles of its
// mirrored group are mirrored too.
void EnableTalliesWithMirrorGroup(int anIndex);
// Mirroring starts: the current cue and every stored controller of this
// console go to the peer.
void SendFullStateToPeer(int anIndex);

// ---- Mirroring and dispatch ----
void NetReceive(tNetMessage& m);
bool IsMirroredCommand(int CommandID, int SubID);
bool IsMirroredID(const tControlID& ID);
bool IsMirroredController(const tController* c);
void NetSendCommand(uint16_t anID, uint16_t aSubID, int32_t anIndex, int32_t aValue);
void NetSendCommandToAll(uint16_t anID, uint16_t aSubID, int32_t anIndex, int32_t aValue);
void NetSendCommandData(uint16_t anID, uint16_t aSubID, int32_t anIndex, const void* Data, int32_t Length);
void NetSendCommandString(uint16_t anID, uint16_t aSubID, int32_t anIndex, const std::string& Text);
void NetSendPanelCommand(uint16_t anID, uint16_t aSubID, int32_t anIndex, int32_t aValue, bool Setting);
void NetSendPanelString(uint16_t anID, uint16_t aSubID, int32_t anIndex, const std::string& Text);
void NetXmtController(tController* c, bool Bulk);
// The mirrored consoles hold (1) or allow again (0) restarts of their meter
// lists, around a run of route changes.
void NetXmtSuspendMeterRestart(int32_t Value);
void NetXmtControllerAutoMode(tController* c, uint8_t Mode);
void NetXmtNullPoint(tController* c);
bool NetXmtControllers();
int QueueNetMeter(tController* c);
void NetXmtMeters();
bool PartnerMetersEnabled();
// The changed-controller service's share: a changed controller that did not
// come from a peer goes to the bulk block.
void NetServiceChangedController(tRTControl* c);
// Entries waiting in the bulk controller block.
int PendingControllerCount();
extern bool NetworkMetersPending;
