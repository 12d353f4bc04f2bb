// The table of console-network peers, one record per peer address, and the
// transport that moves whole messages between a peer's TCP socket and the
// queues. Everything here runs on the GUI thread: the sockets are
// non-blocking and polled on every tick, and their events are handled where
// the poll raises them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "network/NetMessages.h"

class TClientSocket;
class TServerSocket;
class TCustomWinSocket;

// BroadcastSet bits.
enum : uint8_t {
  bsJoined = 1u << 0,
  bsMirrored = 1u << 1,
  bsRemote = 1u << 2,
  bsMode2 = 1u << 3,
  bsWindowed = 1u << 4,
  bsMode1 = 1u << 5,
  bsMeters = 1u << 6,
  bsWaves = 1u << 7,
};

// A file copied to or from a peer in acknowledged blocks. The head (the
// first 150 bytes on the wire) travels in every block and acknowledgement;
// the rest is this console's own bookkeeping.
constexpr int kNetFileHeadSize = 150;
constexpr int kNetFileBlockSize = 16384;
struct tNetFileRec {
  int32_t nBlock = 0;   // the receiver's: the block it expects next
  int32_t nBlocks = 0;
  uint16_t BlockSize = 0;
  uint16_t FileType = 0;
  uint16_t CommandID = 0;
  uint16_t UniqueID = 0;
  uint16_t ErrorCode = 0;
  uint32_t TimeoutCount = 0;  // tick in ms when the transfer fails; 0 none
  std::string Filename;       // at most 127 characters
  // The receiver writes beside its target and renames when whole.
  std::string Target, PartFile;
};

constexpr size_t kNetQueueEntries = 131071;  // a FIFO made for 131072 keeps one slot free
constexpr int kNetWriteChunk = 32760;

struct tNetConnection {
  uint32_t IPaddress = 0;  // first octet in the lowest byte
  uint8_t EngineNetworkID = 0;
  std::string HostName, DeviceName, Session, Filename;
  double FileDate = 0;
  std::array<uint8_t, 25> StatusValues{};
  std::unique_ptr<TClientSocket> Transmitter;
  TCustomWinSocket* WinSocket = nullptr;
  std::unique_ptr<std::deque<tNetMessagePtr>> TransmitQueue;
  tNetMessagePtr TransmitMessage;
  int32_t TransmitProgress = 0;
  // A message being read: its head collects first, then the rest.
  std::array<uint8_t, kNetHeaderSize> ReceiveHead{};
  int ReceiveHeadCount = 0;
  tNetMessagePtr ReceiveMessage;
  int32_t ReceiveIndex = 0;
  uint8_t AYTcount = 0;
  uint8_t AYTThreshold = 7;
  bool Connected = false;
  bool IsMaster = false;
  uint8_t BroadcastSet = 0;
  uint8_t MirroredGroup = 0;
  std::unique_ptr<std::vector<uint32_t>> MirroredList;
  std::string WavesRemoteAddress;
  int32_t WavesRemotePort = 0;
  std::unique_ptr<tNetFileRec> FileTransferring;
};

class tNetConnections {
public:
  explicit tNetConnections(uint16_t tcpPort);
  ~tNetConnections();
  tNetConnections(const tNetConnections&) = delete;
  tNetConnections& operator=(const tNetConnections&) = delete;

  int Count() const { return int(records_.size()); }
  tNetConnection* Connection(int anIndex) const;
  int Connect(uint32_t anIPaddress);
  void Disconnect(int anIndex);
  int FindAddr(uint32_t IP) const;
  int FindEngineID(uint8_t ID) const;
  int FindWavesAddr(const std::string& WavesIPAddress) const;
  int Find(const std::string& aHost) const;
  void MonitorAYT();
  int OutputQueued() const;

  // The send step: the message goes out at once when nothing waits,
  // otherwise it joins the peer's queue.
  void SendNetMessageTo(tNetMessagePtr m);
  void ServiceReceiveQueue(int anIndex);
  void ServiceTransmitQueue(int anIndex);
  // Raises the socket events that are due (the platform's window messages).
  void Poll(TServerSocket* server);
  // The server socket's client events.
  void ServerClientConnect(TCustomWinSocket& s);
  void ServerClientDisconnect(TCustomWinSocket& s);
  void ServerClientError(TCustomWinSocket& s, int& code);
  int IndexOfSocket(const TCustomWinSocket* s) const;
  // The highest fill of any transmit queue, in 256ths.
  int MaxTransmitQueueUse() const;

  int32_t ConnectedCount = 0;
  // Guards adding records and queueing messages.
  mutable std::recursive_mutex Lock;

private:
  void ClientConnect(int anIndex);
  void ClientDisconnect(int anIndex);
  void ClientError(int anIndex, int& code);
  void WriteOut(tNetConnection& r, int anIndex);
  // A link's stream begins and ends with it: what one link brought of a
  // message, or took of one, is no part of the next link's stream.
  static void StartStream(tNetConnection& r);
  std::vector<std::unique_ptr<tNetConnection>> records_;
  uint16_t tcpPort_;
};

void ReportNetworkError(const std::string& text);
// Owned by the network's start and stop: a whole received message for the
// dispatcher, the announces queued and not yet taken (dropped when a peer
// goes), and the hand-over of both to the dispatcher.
void StoreReceivedNetMessage(tNetMessagePtr m);
// How full the received-message queue is: 0 empty to 255 full, as the
// console's other queues count.
uint8_t ReceivedNetQueueUsed();
void DiscardQueuedAnnounces();
void PumpConsoleNetwork();
// The error flag the Console Network panel shows until a good message; the
// announce thread raises it too.
extern std::atomic<bool> NetworkError;
