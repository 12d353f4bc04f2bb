// The link of one card slot: TKCIMessengerForm owns the TCP socket to the
// engine host's card-slot bridge (port 52001 + slot), two byte queues and a
// traffic log. The slot queues whole card messages with SendEthernet and
// transmits them when the card allows; received bytes wait in InQueue until
// the slot's service takes them.
//
// As client (an engine address is given) it connects to the bridge; a
// connect that times out or is refused, and a connection the bridge drops,
// is tried again, with a growing pause after each refusal. As server (no engine address) it listens on
// KCIServerInterface and takes one connection, from KCIServerAllowedHost
// only.
//
// Everything runs on the GUI thread: the sockets are non-blocking and
// ServiceSocket, called from the slot's service on every tick, raises their
// connect, read, write, disconnect and error events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/lib/Log.h"
#include "core/lib/ScktComp.h"

class tFiFo;

// Card-slot server settings: the interface it listens on and the one host
// it accepts (loopback by default).
extern std::string KCIServerInterface;
extern std::string KCIServerAllowedHost;
// TCP port of slot 0's bridge (52001; tests and demo runs move it).
extern uint16_t KCIBasePort;

class TKCIMessengerForm {
public:
  TKCIMessengerForm(const std::string& engineIPAddress, int SlotIndex);
  ~TKCIMessengerForm();
  TKCIMessengerForm(const TKCIMessengerForm&) = delete;
  TKCIMessengerForm& operator=(const TKCIMessengerForm&) = delete;

  // Opens the server or starts the client's connect.
  void FormCreate();
  // Closes the active socket and frees both queues.
  void FormClose();

  // Queues the message's bytes, all or none, transmitting for up to 2000 ms
  // to make room; false ("Tx queue overflow") when they still do not fit.
  bool SendEthernet(const std::string& message);
  // Transmits whole queued messages, up to a chunk of 255 bytes or more.
  // Bytes the socket did not take stay first in line for the next write
  // event. True when everything collected went out.
  bool SendBufferedOutput();
  // Stores received bytes in InQueue; false when some did not fit.
  bool ReceiveEthernet(const uint8_t* bytes, int count);
  std::string ReceiveBufferedInput();  // up to 255 bytes from InQueue
  int ReceiveBuffer(void* buffer, int count);
  // Sends straight on the connection (the boot loader's packets); the
  // bytes taken, 0 when not connected.
  int SendBuffer(const void* buffer, int count);
  bool IsConnected() const { return Transmitter != nullptr; }
  // Bytes waiting in the output queue and in a chunk not yet taken.
  int OutputQueued() const;
  void ClearQueues();

  void LogMessage(const std::string& text);
  void LogError(const std::string& text);
  void ClearButtonClick() { MessageMemo.clear(); }

  // Raises the sockets' due events; also retries a refused connect when
  // its pause is over.
  void ServiceSocket();

  // ---- The window ----
  std::string Caption = "Ethernet KCI communication";
  std::string RemoteIPAddressLabel;
  std::string LocalIPAddressLabel;
  bool LoggingCheckBox = false;
  bool Visible = false;
  std::vector<std::string> MessageMemo;

  TServerSocket ServerSocket;
  TClientSocket ClientSocket;
  std::unique_ptr<tFiFo> OutQueue;
  std::unique_ptr<tFiFo> InQueue;
  uint32_t RXcount = 0, RXFailCount = 0, TXcount = 0, TXFailCount = 0;
  TMessageProc DisplayMessage;
  std::string KCIname;
  bool SendingBufferedOutput = false;
  TCustomWinSocket* Transmitter = nullptr;  // the connection, held
  std::function<void()> fOnConnected;

  static constexpr int kQueueBytes = 16384;
  static constexpr int kChunkBytes = 255;
  static constexpr int kReadBytes = 254;
  static constexpr uint32_t kQueueWaitMs = 2000;
  static constexpr uint32_t kFirstRetryMs = 500;
  static constexpr uint32_t kMaxRetryMs = 8000;

private:
  void Connected(TCustomWinSocket& socket, bool asServer);
  void Disconnected();
  void SocketError(TErrorEvent event, int& code);
  void ReadEvent(TCustomWinSocket& socket);
  void ScheduleRetry();

  std::string engineAddress_;
  std::vector<uint8_t> unsent_;  // bytes of a chunk the socket has not taken
  int lastErrorCode_ = 0;
  uint32_t retryDelayMs_ = 0;
  uint32_t retryAt_ = 0;
  bool retryPending_ = false;
  bool closed_ = false;
};
