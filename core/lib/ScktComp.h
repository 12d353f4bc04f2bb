// The program's socket unit: the socket components it uses (a blocking
// client socket with its stream) and its own UDP socket with the datagram
// component around it. All sockets are IPv4.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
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
  // One send of the whole count that never raises, never fires the error
  // event and never disconnects: 0 when sent, refused for now (would block)
  // or not connected; otherwise the Winsock error.
  int32_t SendBufAlt(const void* buffer, long count);
  long ReceiveLength() { return ReceiveBuf(nullptr, -1); }
  std::string RemoteAddress() const;
  uint16_t RemotePort() const;
  std::string LocalAddress() const;
  uint16_t LocalPort() const;
  void SetASyncStyles(unsigned styles) { ASyncStyles = styles; }
  // The lock taken around every send, receive and close of this socket, for
  // a sender that must keep the handle from closing under it.
  sys::TCriticalSection& SocketLock() { return Lock; }

  TSocketEventEvent OnSocketEvent;
  TSocketErrorEvent OnErrorEvent;

  bool FSendOnlySocket = false;
  std::string FWhichInterface;
  unsigned ASyncStyles = 0;
  // A send was refused with "would block": the write event follows once the
  // socket takes data again (non-blocking use).
  bool WriteBlocked = false;

protected:
  friend class TClientSocket;
  friend class TServerSocket;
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

enum class TClientType { ctBlocking, ctNonBlocking };

// A TCP client socket component. Blocking (the default), Open connects
// before it returns. Non-blocking, Open only starts the connect, and the
// owner's thread drives the socket by calling Poll: the connect, read,
// write, disconnect and error events are raised from Poll, on that thread,
// as the platform raised them from its window messages.
class TClientSocket {
public:
  TClientSocket();
  ~TClientSocket();

  std::string Address;
  uint16_t Port = 0;
  TClientType ClientType = TClientType::ctBlocking;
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
  // Non-blocking use: data waiting, and room to write after a connect or
  // after a send that would have blocked.
  TSocketNotifyEvent OnRead;
  TSocketNotifyEvent OnWrite;

  // Non-blocking use: raises the events that are due, without waiting. A
  // connect that fails raises OnError (eeConnect) and, unless the handler
  // cleared the code, ESocketError.
  void Poll();
  // A connect has been started and has not ended yet.
  bool Connecting() const { return connecting_ >= 0; }

private:
  void OpenNonBlocking(uint32_t addr);
  TCustomWinSocket socket_;
  int connecting_ = -1;  // the handle of a connect in progress
};

// A non-blocking TCP server socket component. The owner's thread drives it
// with Poll, which accepts new clients and raises the client events on that
// thread. It listens on BindAddress (empty: every interface) and keeps at
// most MaxConnections clients (0: no limit). A client from another address
// than AllowedHost (when set) is closed at once and reported through
// OnRefused, as is one beyond the limit.
class TServerSocket {
public:
  TServerSocket();
  ~TServerSocket();
  TServerSocket(const TServerSocket&) = delete;
  TServerSocket& operator=(const TServerSocket&) = delete;

  uint16_t Port = 0;
  std::string BindAddress;
  std::string AllowedHost;
  int MaxConnections = 0;
  // Listens on the IPv6 any address, which also takes IPv4 clients (as
  // mapped addresses); BindAddress is then not used.
  bool IPv6 = false;
  int Backlog = 4;

  // Listens; raises ESocketError when the port cannot be bound.
  void Open();
  // Closes every client (raising their disconnect events) and stops
  // listening.
  void Close();
  bool Active() const { return listener_ >= 0; }
  // The listening handle, for a thread that waits on it; -1 when closed.
  int ListenerHandle() const { return listener_; }
  // The port actually listened on (Port, or the one the system chose for 0).
  uint16_t ListeningPort() const;
  int ActiveConnections() const { return static_cast<int>(clients_.size()); }
  TCustomWinSocket* Connection(int index) { return clients_.at(static_cast<size_t>(index)).get(); }

  void Poll();

  TSocketNotifyEvent OnClientConnect;
  TSocketNotifyEvent OnClientDisconnect;
  TSocketNotifyEvent OnClientRead;
  TSocketNotifyEvent OnClientWrite;
  TSocketErrorEvent OnClientError;
  std::function<void(const std::string& address, const std::string& reason)> OnRefused;

private:
  void Drop(size_t index);
  // A client whose link ended: a reset is raised as its error first.
  void DropEnded(size_t index);
  int listener_ = -1;
  std::vector<std::unique_ptr<TCustomWinSocket>> clients_;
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
