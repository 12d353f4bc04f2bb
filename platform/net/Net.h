// Thin BSD-socket layer: everything above platform/ reaches sockets only
// through these calls. Addresses are IPv4 in host byte order; error results
// carry the Winsock error numbers that the console's texts and handlers were
// written against (10061 refused, 10060 timed out, 10054 reset, ...).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace net {

using SocketHandle = int;
constexpr SocketHandle InvalidSocket = -1;

// Winsock error numbers the callers test for.
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;

// The Winsock number for a system error number (10000 + errno for the rest).
int WinsockError(int sysErrno);
// The Winsock number of the calling thread's last failed call.
int LastError();
// The system's text for a Winsock number made by WinsockError.
std::string ErrorText(int winsockError);

constexpr uint32_t LoopbackAddress = 0x7F000001u;
constexpr uint32_t AnyAddress = 0;
constexpr uint32_t NoAddress = 0xFFFFFFFFu;

// Dotted IPv4 text; false for anything else.
bool ParseIPv4(const std::string& text, uint32_t& address);
std::string FormatIPv4(uint32_t address);
// A dotted address or a host name looked up (IPv4 only).
bool Resolve(const std::string& name, uint32_t& address);

SocketHandle CreateTcp();
SocketHandle CreateUdp();
void Close(SocketHandle h);
// Stops both directions without closing the handle, so that a thread
// blocked on it wakes up.
void Shutdown(SocketHandle h);

// 0 or the Winsock error. A time-out of 0 waits as long as the system does.
// With an abort flag the wait is cut into short slices and gives up
// (WSAETIMEDOUT) as soon as the flag is set.
int Connect(SocketHandle h, uint32_t address, uint16_t port, uint32_t timeoutMs,
            const std::atomic<bool>* abort = nullptr);
int Bind(SocketHandle h, uint32_t address, uint16_t port);
int Listen(SocketHandle h, int backlog);
// A connected handle, or InvalidSocket; the peer's address when asked.
SocketHandle Accept(SocketHandle h, uint32_t* address = nullptr, uint16_t* port = nullptr);
bool LocalAddress(SocketHandle h, uint32_t& address, uint16_t& port);
bool PeerAddress(SocketHandle h, uint32_t& address, uint16_t& port);

// Bytes moved, or -1 with LastError() set. Send never raises SIGPIPE.
long Send(SocketHandle h, const void* data, size_t count);
long Recv(SocketHandle h, void* data, size_t count);
long SendTo(SocketHandle h, const void* data, size_t count, uint32_t address, uint16_t port);
long RecvFrom(SocketHandle h, void* data, size_t count, uint32_t& address, uint16_t& port);
// Bytes waiting to be read, or -1.
long Pending(SocketHandle h);

// true when the handle becomes readable (or writable) within the time-out.
bool WaitReadable(SocketHandle h, uint32_t timeoutMs);
bool WaitWritable(SocketHandle h, uint32_t timeoutMs);

bool SetNoDelay(SocketHandle h, bool on);
bool SetReuseAddress(SocketHandle h, bool on);
bool SetLingerOff(SocketHandle h);
// The next close resets the connection rather than ending it in order.
bool SetResetOnClose(SocketHandle h);
bool SetBroadcast(SocketHandle h, bool on);
bool SetNonBlocking(SocketHandle h, bool on);

}  // namespace net

namespace net {

// ---- IPv6 and multicast: the plug-in bridge's sockets ----

// The system's address family numbers.
int FamilyIPv4();
int FamilyIPv6();

// An IPv6 address with its port (host order) and scope.
struct TAddress6 {
  uint8_t Bytes[16] = {};
  uint16_t Port = 0;
  uint32_t ScopeId = 0;
};

// Full IPv6 text (every form the standard allows); false for anything else.
bool ParseIPv6(const std::string& text, uint8_t bytes[16]);
// A host name or an address text looked up as IPv6; false when none.
bool ResolveIPv6(const std::string& name, uint8_t bytes[16]);

SocketHandle CreateTcp6();
SocketHandle CreateUdp6();
int Bind6(SocketHandle h, const TAddress6& address);
int Connect6(SocketHandle h, const TAddress6& address);
// Accepts on an IPv4 or IPv6 listener; an IPv4 peer comes as its mapped
// IPv6 address (::ffff:a.b.c.d) so one record serves both.
SocketHandle AcceptAny(SocketHandle h, TAddress6* peer = nullptr);
// The local or peer address of an IPv4 or IPv6 socket, IPv4 as mapped.
bool LocalAddressAny(SocketHandle h, TAddress6& address);
bool PeerAddressAny(SocketHandle h, TAddress6& address);
// The IPv4 address of a mapped IPv6 address; false when it is no mapped one.
bool MappedIPv4(const uint8_t bytes[16], uint32_t& address);
// The host name of an address by reverse lookup; its numeric text when the
// lookup finds none.
std::string HostNameOf(const TAddress6& address);
long SendTo6(SocketHandle h, const void* data, size_t count, const TAddress6& address);
long RecvFrom6(SocketHandle h, void* data, size_t count, TAddress6& from);

// Group membership and the multicast options; 0 or the Winsock error.
int JoinGroup4(SocketHandle h, uint32_t group, uint32_t interfaceAddress);
int JoinGroup6(SocketHandle h, const uint8_t group[16], uint32_t interfaceIndex);
int SetMulticastLoop4(SocketHandle h, bool on);
int SetMulticastTtl4(SocketHandle h, int ttl);
int SetMulticastHops6(SocketHandle h, int hops);
int SetMulticastInterface6(SocketHandle h, uint32_t interfaceIndex);
int SetMulticastInterface4(SocketHandle h, uint32_t interfaceAddress);

// Waits until one of the handles is readable or the waker is signalled;
// gives WaitReadableBit, WaitWokenBit or 0 after the time-out.
class TWaker;
unsigned WaitAnyReadableOrWoken(const SocketHandle* handles, size_t count, const TWaker& waker,
                                uint32_t timeoutMs);

}  // namespace net

namespace net {

// Wakes a thread that waits on a socket (an event descriptor). Signal is
// cheap and may be called from any thread; Clear from the waiting one.
class TWaker {
public:
  TWaker();
  ~TWaker();
  TWaker(const TWaker&) = delete;
  TWaker& operator=(const TWaker&) = delete;
  void Signal();
  void Clear();
  int Handle() const { return fd_; }

private:
  int fd_;
};

enum : unsigned { WaitReadableBit = 1, WaitWokenBit = 2 };
// Waits until the socket is readable or the waker is signalled; gives the
// bits of what happened (0 after the time-out).
unsigned WaitReadableOrWoken(SocketHandle h, const TWaker& waker, uint32_t timeoutMs);

}  // namespace net

namespace net {

// ---- Non-blocking use: the caller's thread drives the socket by polling ----

// Starts a connect on a non-blocking handle: 0 when already connected,
// WSAEWOULDBLOCK while it is in progress, or the Winsock error.
int ConnectStart(SocketHandle h, uint32_t address, uint16_t port);
// The outcome of a connect in progress: 0 connected, WSAEWOULDBLOCK still
// going, or the Winsock error (refused, timed out, ...).
int ConnectResult(SocketHandle h);
// The error a socket holds (a reset, a refused connect) as a Winsock code;
// 0 when it holds none. Reading it clears it.
int PendingError(SocketHandle h);

// What a non-blocking socket can do now, without waiting.
enum : unsigned { PollReadable = 1, PollWritable = 2, PollHangup = 4, PollError = 8 };
unsigned PollNow(SocketHandle h, bool wantWrite);

}  // namespace net
