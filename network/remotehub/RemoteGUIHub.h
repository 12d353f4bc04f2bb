// The remote screen hub: a TCP server for remote screen clients. Each client
// subscribes to the channels (or single modules of a channel) it shows; the
// hub sends it their current values, then every change and the meters, and
// applies the values the client sends as a surface change would.
//
// One thread per client moves bytes between its socket and two locked
// buffers; everything else (messengers, subscriptions, the console model)
// is the GUI thread's. The accept thread only hands accepted sockets over;
// the GUI thread adopts them on its next service, and frees the messenger
// and joins the thread of a client that has gone.
//
// Bounds that keep a client from holding the console: each client's input
// and output are capped at 1 MiB (past it the client is closed), and one
// service handles at most 256 messages per client.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <functional>
#include <vector>

#include "network/NetMessages.h"

class tController;
struct tControlID;

constexpr int kHubMaxMessage = 1408;
constexpr int kHubBulkEntries = 112;
constexpr size_t kHubClientBufferCap = 1u << 20;
constexpr int kHubMessagesPerService = 256;

// One client's socket traffic.
class tServerThread {
public:
  explicit tServerThread(int socket);
  ~tServerThread();
  tServerThread(const tServerThread&) = delete;
  tServerThread& operator=(const tServerThread&) = delete;

  // GUI thread: appends to the output (false, nothing taken, past the cap);
  // takes up to Count bytes of the input.
  bool Send(const uint8_t* Buffer, size_t Count);
  size_t Receive(uint8_t* Buffer, size_t Count);
  size_t InQueueCount() const;
  size_t OutQueueCount() const;
  bool Finished() const { return finished_.load(); }
  // Ends the thread (pending output is written once more) and joins it.
  void Stop();

  std::atomic<uint32_t> RxCount{0}, TxCount{0};
  uint32_t RemoteAddress = 0;

private:
  void ClientExecute();
  void ReadSocket();
  void WriteSocket();
  int socket_;
  std::vector<uint8_t> in_, out_;
  mutable std::mutex inLock_, outLock_;
  std::atomic<bool> stop_{false}, finished_{false};
  std::thread thread_;
};

// One remote screen client (GUI thread).
class tGUIMessenger {
public:
  explicit tGUIMessenger(std::unique_ptr<tServerThread> Thread);
  ~tGUIMessenger();

  std::string IPAddress() const;
  bool SendNetMessage(const tNetMessage& m);
  // Takes what the thread holds; false when the client passed its cap.
  bool ReceiveFromClient();
  // The next whole message (at most 1408 bytes) into Out; false when none.
  bool ReceiveNetMessage(std::vector<uint8_t>& Out, const std::function<void(const std::string&)>& Log);
  void QueueController(tController* c);
  void SendBulkQueue();
  void SubscribeChannel(uint32_t Key);
  void UnsubscribeChannel(uint32_t Key);
  bool ControllerSubscribed(const tControlID& ID) const;
  static uint32_t SubscriptionID(const tControlID& ID);

  std::unique_ptr<tServerThread> ServerClientThread;
  uint8_t BulkQueue[(kHubBulkEntries + 1) * 12] = {};
  int32_t BulkQueueIndex = 0;
  std::vector<uint8_t> ReceiveBuffer;
  std::vector<uint32_t> SubscribedChannels;
  bool SubscriptionActive = false;
  // Refusals of this client's changes are logged once.
  bool RefusalLogged = false;
  bool Overflowed = false;
};

class TRemoteGUIHubForm {
public:
  // Listens on the address and port (port 0: any free one).
  TRemoteGUIHubForm(uint32_t Address, uint16_t Port);
  ~TRemoteGUIHubForm();
  TRemoteGUIHubForm(const TRemoteGUIHubForm&) = delete;
  TRemoteGUIHubForm& operator=(const TRemoteGUIHubForm&) = delete;

  bool Listening() const { return listen_ >= 0; }
  uint16_t Port() const { return port_; }
  int ClientCount() const { return int(Messengers.size()); }

  void SendController(tController* c);
  void Service();
  void LogMessage(const std::string& Text);
  // The log window's lines (shown by the diagnostics panel).
  std::vector<std::string> MessageMemo;
  bool LogAll = false;
  std::vector<std::unique_ptr<tGUIMessenger>> Messengers;

private:
  void AcceptClients();
  void AdoptClients();
  void DropFinishedClients();
  bool ProcessClientMessage(tGUIMessenger& g);
  void SetControllerFromClient(tGUIMessenger& g, const tControlID& ID, uint16_t Flags, float Value);
  void SetControllersFromBulk(tGUIMessenger& g, const std::vector<uint8_t>& m);
  void SubscribeClient(tGUIMessenger& g, const tControlID& ID, bool Subscribe);
  void SendChannelControllers(tGUIMessenger& g, const tControlID& ID);
  void SendGUIMessage(const tNetMessage& m);
  void SendControllerText(tController* c);

  int listen_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptThread_;
  std::mutex pendingLock_;
  std::deque<int> pending_;
};

// The hub while it exists; null otherwise.
extern TRemoteGUIHubForm* RemoteGUIHub;
// Fills the hook tables the hub owns.
void InstallRemoteGUIHub();
