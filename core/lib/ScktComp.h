// The program's socket unit: the socket components it uses (a blocking
// client socket with its stream) and its own UDP socket with the datagram
// component around it. All sockets are IPv4.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/sys/Sys.h"

// Socket errors are raised as this exception ("socket exception").
class ESocketError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Builds "Windows socket error: %s (%d), on API '%s'".
std::string SocketErrorText(int code, const std::string& api);

enum class TErrorEvent { eeGeneral, eeSend, eeReceive, eeConnect, eeDisconnect, eeAccept, eeLookup };
enum class TSocketEvent { seLookup, seConnecting, seConnect, seDisconnect, seListen, seAccept, seWrite, seRead };
enum TAsyncStyle : unsigned { asRead = 1, asWrite = 2, asOOB = 4, asAccept = 8, asConnect = 16, asClose = 32 };

class TCustomWinSocket;
using TSocketNotifyEvent = std::function<void(TCustomWinSocket& socket)>;
// A handler that sets the code to 0 keeps the socket from raising.
using TSocketErrorEvent = std::function<void(TCustomWinSocket& socket, TErrorEvent event, int& errorCode)>;
using TSocketEventEvent = std::function<void(TCustomWinSocket& socket, TSocketEvent event)>;

// The socket under a component. Each socket has its own lock, taken around
// every send and receive, so one thread may send while another receives.
class TCustomWinSocket {
public:
  explicit TCustomWinSocket(int socketHandle = -1);
  virtual ~TCustomWinSocket();
  TCustomWinSocket(const TCustomWinSocket&) = delete;
  TCustomWinSocket& operator=(const TCustomWinSocket&) = delete;

  int SocketHandle() const { return handle_.load(); }
  bool Connected() const { return handle_.load() >= 0; }

  virtual void Open(const std::string& name, const std::string& address, const std::string& service,
                    uint16_t port, bool block);
  virtual void Disconnect();
  void Close() { Disconnect(); }
  virtual long SendBuf(const void* buffer, long count);
  virtual long ReceiveBuf(void* buffer, long count);
  long ReceiveLength() { return ReceiveBuf(nullptr, -1); }
  std::string RemoteAddress() const;
  uint16_t RemotePort() const;
  std::string LocalAddress() const;
  uint16_t LocalPort() const;
  void SetASyncStyles(unsigned styles) { ASyncStyles = styles; }

  TSocketEventEvent OnSocketEvent;
  TSocketErrorEvent OnErrorEvent;

  bool FSendOnlySocket = false;
  std::string FWhichInterface;
  unsigned ASyncStyles = 0;

protected:
  friend class TClientSocket;
  // Raises the error event; true when the handler left the code non-zero.
  bool Error(TErrorEvent event, int& code);
  // A send or receive failed: report it, drop the connection, and raise
  // unless the error handler cleared the code.
  void TransferFailed(TErrorEvent event, int code, const char* call);
  void Event(TSocketEvent event);
  void SetHandle(int h) { handle_.store(h); }

  sys::TCriticalSection Lock;

private:
  std::atomic<int> handle_;
};

// A blocking TCP client socket component.
class TClientSocket {
public:
  TClientSocket();
  ~TClientSocket();

  std::string Address;
  uint16_t Port = 0;
  // How long a connect may take; 0 = as long as the system allows.
  uint32_t ConnectTimeoutMs = 10000;
  // When set, a connect in progress gives up as soon as it turns true.
  const std::atomic<bool>* AbortFlag = nullptr;

  // Connects; on failure raises the error event (eeConnect) and, unless the
  // handler cleared the code, ESocketError.
  void Open();
  void Close();
  bool Active() const { return socket_.Connected(); }
  TCustomWinSocket& Socket() { return socket_; }

  TSocketNotifyEvent OnConnect;
  TSocketNotifyEvent OnDisconnect;
  TSocketErrorEvent OnError;

private:
  TCustomWinSocket socket_;
};

// A stream on a blocking socket with a time-out on every read and write.
class TWinSocketStream {
public:
  TWinSocketStream(TCustomWinSocket& socket, uint32_t timeoutMs) : socket_(socket), timeout_(timeoutMs) {}
  // true when data (or the peer's close) can be read within the time-out.
  bool WaitForData(uint32_t timeoutMs);
  // Bytes read (0 = the peer closed); raises ESocketError on an error or a
  // time-out.
  long Read(void* buffer, long count);
  // Writes all bytes within the time-out; raises ESocketError otherwise.
  long Write(const void* buffer, long count);

private:
  TCustomWinSocket& socket_;
  uint32_t timeout_;
};

// The program's own UDP socket.
class tUDPWinSocket : public TCustomWinSocket {
public:
  explicit tUDPWinSocket(int socketHandle = -1);

  void Open(const std::string& name, const std::string& address, const std::string& service, uint16_t port,
            bool block) override;
  long SendBuf(const void* buffer, long count) override;
  long ReceiveBuf(void* buffer, long count) override;
  long ReceiveFrom(void* buffer, long count, std::string& fromAddress);
  long SendTo(const void* buffer, long count, const std::string& toAddress);

  uint16_t UDPPort = 0;
  uint32_t DestAddr = 0;
  uint16_t DestPort = 0;
  uint32_t SourceAddr = 0;
  uint16_t SourcePort = 0;
};

// The datagram socket component around tUDPWinSocket.
class TDatagramSocket {
public:
  TDatagramSocket();
  ~TDatagramSocket();

  std::string Host;
  std::string Service;
  uint16_t Port = 0;
  bool SendOnlySocket = false;

  const std::string& Address() const { return address_; }
  // May be called while open; the new value is used at the next opening.
  virtual void SetAddress(const std::string& value) { address_ = value; }
  void SetInterface(const std::string& address) { socket_.FWhichInterface = address; }

  bool Active() const { return active_; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  long Send(const void* buffer, long count, const std::string& toAddress);
  long Receive(void* buffer, long count, std::string& fromAddress);
  bool WaitForData(uint32_t timeoutMs);
  tUDPWinSocket& Socket() { return socket_; }

  TSocketErrorEvent OnError;
  TSocketEventEvent OnSocketEvent;

private:
  tUDPWinSocket socket_;
  std::string address_;
  bool active_ = false;
};
