// The TCP side of the plug-in link: the listening socket on which the
// plug-in server connects, the table of at most two connections of which
// one carries the commands, the 12-byte frames read off the sockets into
// the read FIFO, and the write FIFO drained onto the active socket.
//
// The listening socket's events and the 20 ms poll both run on the server
// thread, so one thread reads frames and changes the connection table; the
// exports and the write queue only look the table up under Lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "core/lib/ScktComp.h"
#include "platform/net/Net.h"
#include "pluginbridge/WavesKeepAlive.h"

class tPointerFiFo;

namespace wavesbridge {

constexpr int32_t kWavesPacketData = 8032;
constexpr int32_t kWavesDescriptionMax = 255;

// One framed OSC message in either direction: the 12-byte header, the
// big-endian length and the data form one block that goes on the wire.
struct WavesPacket {
  TCustomWinSocket* Socket = nullptr;
  uint8_t Frame[16 + kWavesPacketData] = {};
  int32_t FrameLength = 0;
  uint32_t Length() const;
  const uint8_t* Data() const { return Frame + 16; }
};

struct TWavesConnection {
  std::atomic<bool> ReceiveKeepAliveFailure{false};
  TCustomWinSocket* Socket = nullptr;
  uint8_t MirrorUUID[64] = {};
  int32_t SendKeepAliveInterval = -1;
  int32_t ReceiveKeepAliveInterval = 0;
  std::string Name;
  // The peer's address as the log shows it, kept from the accept: a socket
  // that has gone no longer knows it.
  std::string RemoteAddress;
  // The frame being read: a header whose body has not all arrived yet is
  // kept here, so later bytes complete it and are never read as a header.
  int Stage = 0;  // 0 header, 1 first body part, 2 second body part
  uint8_t Header[12] = {};
  uint8_t Body[32] = {};
  uint32_t SecondLength = 0;
  uint64_t LastReadTick = 0;
  // None until the acknowledgement; made, stopped and freed on the server
  // thread.
  std::unique_ptr<tWavesSendKeepAliveThread> SendKeepAliveThread;
  std::unique_ptr<tWavesReceiveKeepAliveThread> ReceiveKeepAliveThread;
};

class tWavesServerThread {
public:
  tWavesServerThread();
  ~tWavesServerThread();
  tWavesServerThread(const tWavesServerThread&) = delete;
  tWavesServerThread& operator=(const tWavesServerThread&) = delete;

  // Listens on the port (raises ESocketError when it cannot) and starts the
  // thread.
  void Open(uint16_t port);
  // Ends the thread, which removes every connection (telling the server and
  // the console) and stops listening as its last act.
  void Terminate();
  void WaitFor();
  uint16_t ListeningPort() const { return WavesServerSocket.ListeningPort(); }

  // The active connection's socket, under Lock; null when none.
  TCustomWinSocket* ActiveSocket();
  // Sends a whole frame on a socket that is still one of the connections;
  // false when it is not or the send failed (the socket is then shut down,
  // and its removal follows on the server thread).
  bool SendFrameIfConnected(TCustomWinSocket* socket, const uint8_t* data, int32_t count);
  // The mirror id text of the active connection, under Lock; false when
  // there is none.
  bool ActiveMirrorUUID(std::string& text);
  bool SetActiveMirrorUUID(const std::string& text);
  // The plug-in server's address on the active connection (IPv6 form, a
  // mapped IPv4 address for IPv4); false when there is none.
  bool ActivePeerAddress(net::TAddress6& peer);

  std::recursive_mutex Lock;
  std::recursive_mutex ConnectionLock;
  std::recursive_mutex ReadLock;

private:
  void Execute();
  void Close();
  void ServerSocketAccept(TCustomWinSocket& socket);
  bool AddConnection(TCustomWinSocket& socket);
  TWavesConnection* FindWavesConnection(int from, TCustomWinSocket& socket);
  long BytesWaiting(TWavesConnection& c);
  long ReadWhenAvailable(TWavesConnection& c, uint8_t* buffer, long count, bool wait);
  void PollConnections();
  void CheckReceiveKeepAlive();
  // Stops a connection's keep-alive threads; never under Lock, since the
  // send thread takes it to send.
  void StopKeepAliveThreads(TWavesConnection& c, int32_t from, bool logSteps);
  void ServerSocketClientRead(TCustomWinSocket& socket);
  void ReadFrame(TWavesConnection& c, TCustomWinSocket& socket);
  void HandleOSCFrame(TWavesConnection& c, TCustomWinSocket& socket);
  void HandleAcknowledgement(TWavesConnection& c, TCustomWinSocket& socket);
  void HandleDisconnection(TWavesConnection& c, TCustomWinSocket& socket);
  void HandleConnectionRequest(TWavesConnection& c, TCustomWinSocket& socket);
  bool AllowConnection(const uint8_t serverId[16]);
  int32_t ConnectionStatus();
  void NotifyConnectionStatus(TWavesConnection* c, int32_t status);
  void SendDisconnect(TWavesConnection& c);
  void ServerSocketClientDisconnect(TCustomWinSocket& socket);
  void ServerSocketClientError(TCustomWinSocket& socket, int& errorCode);
  void HandleServerSocketClientError(int from, TCustomWinSocket& socket, int errorCode);
  bool RemoveConnection(int from, TCustomWinSocket& socket, bool wasActive);
  // A known server's socket closed or failed: the connection goes, marked
  // lost when it was the active one and the console did not ask for it.
  // The two callers log the other-socket case in their own words.
  void DropKnownConnection(int from, TCustomWinSocket& socket, const std::string& address, const char* notActiveText);
  void RemoveConnections();
  // Closes a socket ourselves and handles its going at once; its later
  // disconnect event is then skipped.
  void DropSocket(TCustomWinSocket& socket);
  bool SendWhole(TCustomWinSocket& socket, const uint8_t* data, int32_t count);
  bool Allowed(TCustomWinSocket& socket);

  TServerSocket WavesServerSocket;
  TWavesConnection* WavesConnections[2] = {nullptr, nullptr};
  TWavesConnection* ActiveConnection_ = nullptr;
  int32_t ServerKeepAliveInterval = 0;
  std::atomic<bool> WavesDisconnecting{false};
  std::atomic<bool> HAndlingSocketError{false};
  std::atomic<bool> RemovingConnection{false};
  std::atomic<bool> ProcessingConnection{false};
  uint32_t ProtocolVersion = 0;
  uint8_t MagicNumber[4] = {0, 0, 0, 0};
  int32_t lastProgressValue = 0;
  std::set<const TCustomWinSocket*> handledSockets_;
  std::mutex SendLock;
  std::atomic<bool> terminated_{false};
  bool stalled_ = false;
  net::TWaker waker_;
  std::thread thread_;
};

// What the read queue hands each parsed message to; the replies and
// notifications are dispatched from here.
struct tParsedOSC;
void ProcessOSC(const tParsedOSC& message);

// Drains the read FIFO: one packet each 5 ms, parsed and handed on.
class tServiceWavesReadQueue {
public:
  ~tServiceWavesReadQueue();
  void Open();
  bool AddToQueue(WavesPacket* packet);
  void AllowProcessing(bool allow);
  void ProcessQueue();
  void Terminate();
  void WaitFor();

  // Where each parsed message goes: the replies and notifications
  // dispatcher (a timing run may put its own receiver here).
  std::atomic<void (*)(const tParsedOSC&)> Dispatch{&ProcessOSC};

private:
  void Execute();
  std::atomic<bool> AllowQueueProcessing{false};
  std::atomic<bool> terminated_{false};
  std::thread thread_;
};

// Drains the write FIFO onto the sockets each 5 ms.
class tServiceWavesWriteQueue {
public:
  ~tServiceWavesWriteQueue();
  void Open();
  bool AddToQueue(WavesPacket* packet);
  void ProcessQueue();
  void Terminate();
  void WaitFor();

private:
  void Execute();
  std::atomic<bool> terminated_{false};
  std::thread thread_;
};

// Whether KELVRAWAVES_ALLOW lets this peer in (unset or empty: everyone).
bool AllowedPeer(const net::TAddress6& peer);
// Takes KELVRAWAVES_ALLOW as it stands; Open calls it before its threads start.
void LoadAllowedPeers();

// Empties a FIFO of packets, freeing each.
void EmptyPacketFiFo(tPointerFiFo* fifo);
// Hands one built message to the write queue for the active connection,
// keeping its bytes with its pending entry for a resend.
void QueueOSCCommand(TCustomWinSocket* socket, int32_t commandId, const uint8_t* message, int32_t length);


}  // namespace wavesbridge
