/*
 * Wraps Linux sockets in small functions that report failures as Winsock codes and take IPv4
 * addresses and ports in host byte order. MakeAddr and MakeAddr6 convert on the way in;
 * FromStorage turns either family into one IPv6-shaped address on the way out. Connections are
 * made either in one call by Connect or in steps, with ConnectStart followed by ConnectResult, and
 * both read the outcome through PendingError. TWaker is an event descriptor that the "OrWoken"
 * waits poll beside the sockets, so that another thread can end a wait.
 */
#include "platform/net/Net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <vector>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {

namespace {

sockaddr_in MakeAddr(uint32_t address, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(port);
  return sa;
}

bool SetInt(SocketHandle h, int level, int name, int value) {
  return ::setsockopt(h, level, name, &value, sizeof value) == 0;
}

// A timeout of 0 only looks and returns at once. poll takes a signed int, so values above
// 0x7FFFFFFF become -1, which waits without limit.
bool WaitFor(SocketHandle h, short events, uint32_t timeoutMs) {
  pollfd p{h, events, 0};
  int ms = timeoutMs > 0x7FFFFFFFu ? -1 : static_cast<int>(timeoutMs);
  for (;;) {
    int r = ::poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    // True also for an error or hang-up, which poll reports unasked; the next socket call or
    // PendingError tells which it was.
    return r > 0;
  }
}

}  // namespace

// Both "would block" and "connection in progress" become WSAEWOULDBLOCK, and writing to a closed
// connection (EPIPE) counts as a reset. An errno without its own case is offset by 10000, so
// EACCES, 13 on Linux, gives 10013.
int WinsockError(int e) {
  switch (e) {
    case 0: return 0;
    case EWOULDBLOCK: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EADDRINUSE: return WSAEADDRINUSE;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case EPIPE: return WSAECONNRESET;
    case ENOTCONN: return WSAENOTCONN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return 10000 + e;
  }
}

// Call it straight after the failing call, before anything else can change errno.
int LastError() { return WinsockError(errno); }

// Goes back from the Winsock code to an errno for the system's text. Listed codes need their own
// case because Linux numbers them differently; others lose the 10000 again, so 10013 gives the
// text of errno 13.
std::string ErrorText(int code) {
  switch (code) {
    case WSAEWOULDBLOCK: return std::strerror(EWOULDBLOCK);
    case WSAEMSGSIZE: return std::strerror(EMSGSIZE);
    case WSAEADDRINUSE: return std::strerror(EADDRINUSE);
    case WSAENETDOWN: return std::strerror(ENETDOWN);
    case WSAENETUNREACH: return std::strerror(ENETUNREACH);
    case WSAECONNABORTED: return std::strerror(ECONNABORTED);
    case WSAECONNRESET: return std::strerror(ECONNRESET);
    case WSAENOTCONN: return std::strerror(ENOTCONN);
    case WSAETIMEDOUT: return std::strerror(ETIMEDOUT);
    case WSAECONNREFUSED: return std::strerror(ECONNREFUSED);
    case WSAEHOSTDOWN: return std::strerror(EHOSTDOWN);
    case WSAEHOSTUNREACH: return std::strerror(EHOSTUNREACH);
    default:
      if (code > 10000) return std::strerror(code - 10000);
      return "Unknown error";
  }
}

bool ParseIPv4(const std::string& text, uint32_t& address) {
  in_addr a{};
  if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  address = ntohl(a.s_addr);
  return true;
}

std::string FormatIPv4(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// Dotted text is taken as it stands, without a lookup. A name goes to the system resolver, which
// may block, and the first IPv4 result is used.
bool Resolve(const std::string& name, uint32_t& address) {
  if (ParseIPv4(name, address)) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
  address = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(res);
  return true;
}

// Close-on-exec keeps the descriptor from being inherited by programs this process starts.
SocketHandle CreateTcp() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
SocketHandle CreateUdp() { return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }

void Close(SocketHandle h) {
  if (h != InvalidSocket) ::close(h);
}

// Ends both directions but leaves the descriptor open, so Close is still needed.
void Shutdown(SocketHandle h) {
  if (h != InvalidSocket) ::shutdown(h, SHUT_RDWR);
}

// Returns 0 or a Winsock code. With neither timeout nor abort flag it is a plain blocking connect;
// otherwise the socket is made non-blocking for the attempt and its earlier flags are put back at
// the end.
int Connect(SocketHandle h, uint32_t address, uint16_t port, uint32_t timeoutMs,
            const std::atomic<bool>* abort) {
  sockaddr_in sa = MakeAddr(address, port);
  if (timeoutMs == 0 && !abort) {
    for (;;) {
      if (::connect(h, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return 0;
      if (errno != EINTR) return LastError();
    }
  }
  int flags = ::fcntl(h, F_GETFL, 0);
  ::fcntl(h, F_SETFL, flags | O_NONBLOCK);
  int result = 0;
  if (::connect(h, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    if (errno != EINPROGRESS) {
      // The code is taken here because the fcntl call below could overwrite errno.
      result = LastError();
    } else {
      bool ready = false;
      if (!abort) {
        ready = WaitFor(h, POLLOUT, timeoutMs);
      } else {
        uint32_t waited = 0;
        // Waits in slices of 20 ms so that the abort flag is noticed soon. Time is counted in
        // slices: a timeout of 50 allows three of them, up to about 60 ms. With an abort flag, a
        // timeout of 0 means no limit.
        while (!ready && !abort->load() && (timeoutMs == 0 || waited < timeoutMs)) {
          ready = WaitFor(h, POLLOUT, 20);
          waited += 20;
        }
      }
      if (!ready) {
        // An abort is reported with the same code as a timeout; the caller can tell them apart by
        // its own flag.
        result = WSAETIMEDOUT;
      } else {
        // A writable socket means only that the attempt is over; the pending error says whether it
        // succeeded.
        result = PendingError(h);
      }
    }
  }
  ::fcntl(h, F_SETFL, flags);
  return result;
}

int Bind(SocketHandle h, uint32_t address, uint16_t port) {
  sockaddr_in sa = MakeAddr(address, port);
  return ::bind(h, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : LastError();
}

int Listen(SocketHandle h, int backlog) { return ::listen(h, backlog) == 0 ? 0 : LastError(); }

// The peer's address and port are optional: pass null for what is not wanted. They are written
// only when a connection was accepted.
SocketHandle Accept(SocketHandle h, uint32_t* address, uint16_t* port) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  SocketHandle c;
  do {
    c = ::accept4(h, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
  } while (c < 0 && errno == EINTR);
  if (c < 0) return InvalidSocket;
  if (address) *address = ntohl(sa.sin_addr.s_addr);
  if (port) *port = ntohs(sa.sin_port);
  return c;
}

bool LocalAddress(SocketHandle h, uint32_t& address, uint16_t& port) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(h, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return false;
  address = ntohl(sa.sin_addr.s_addr);
  port = ntohs(sa.sin_port);
  return true;
}

bool PeerAddress(SocketHandle h, uint32_t& address, uint16_t& port) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getpeername(h, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return false;
  address = ntohl(sa.sin_addr.s_addr);
  port = ntohs(sa.sin_port);
  return true;
}

// May send fewer bytes than asked, so the caller must use the returned count. MSG_NOSIGNAL makes a
// closed connection an EPIPE error instead of a SIGPIPE that would end the process.
long Send(SocketHandle h, const void* data, size_t count) {
  for (;;) {
    ssize_t n = ::send(h, data, count, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// On a TCP socket 0 means that the peer has closed its sending side (or that count was 0);
// negative means an error, to be read with LastError.
long Recv(SocketHandle h, void* data, size_t count) {
  for (;;) {
    ssize_t n = ::recv(h, data, count, 0);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

long SendTo(SocketHandle h, const void* data, size_t count, uint32_t address, uint16_t port) {
  sockaddr_in sa = MakeAddr(address, port);
  for (;;) {
    ssize_t n = ::sendto(h, data, count, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

long RecvFrom(SocketHandle h, void* data, size_t count, uint32_t& address, uint16_t& port) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  for (;;) {
    ssize_t n = ::recvfrom(h, data, count, 0, reinterpret_cast<sockaddr*>(&sa), &len);
    if (n < 0 && errno == EINTR) continue;
    // The sender is written only on success; an empty datagram, with a count of 0, is a success
    // too.
    if (n >= 0) {
      address = ntohl(sa.sin_addr.s_addr);
      port = ntohs(sa.sin_port);
    }
    return n;
  }
}

// Bytes that can be read now, or -1 on failure. On a UDP socket Linux gives the size of the next
// datagram, not the total queued.
long Pending(SocketHandle h) {
  int n = 0;
  if (::ioctl(h, FIONREAD, &n) != 0) return -1;
  return n;
}

bool WaitReadable(SocketHandle h, uint32_t timeoutMs) { return WaitFor(h, POLLIN, timeoutMs); }
bool WaitWritable(SocketHandle h, uint32_t timeoutMs) { return WaitFor(h, POLLOUT, timeoutMs); }

bool SetNoDelay(SocketHandle h, bool on) { return SetInt(h, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }
bool SetReuseAddress(SocketHandle h, bool on) { return SetInt(h, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }
bool SetBroadcast(SocketHandle h, bool on) { return SetInt(h, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }

// With lingering off, close returns at once and the system still tries to deliver data already
// queued.
bool SetLingerOff(SocketHandle h) {
  linger l{0, 0};
  return ::setsockopt(h, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0;
}

// Lingering on with a time of 0 makes close drop unsent data and reset a TCP connection instead of
// ending it in the normal way.
bool SetResetOnClose(SocketHandle h) {
  linger l{1, 0};
  return ::setsockopt(h, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0;
}

bool SetNonBlocking(SocketHandle h, bool on) {
  int flags = ::fcntl(h, F_GETFL, 0);
  if (flags < 0) return false;
  // Changes only this one bit, since F_SETFL replaces the whole set of status flags.
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(h, F_SETFL, flags) == 0;
}

}  // namespace net

#include <sys/eventfd.h>

namespace net {

TWaker::TWaker() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
TWaker::~TWaker() {
  if (fd_ >= 0) ::close(fd_);
}

// Adds 1 to the event counter, which keeps the descriptor readable until Clear. The write can fail
// for a full counter, but then the descriptor is readable anyway, so the result is dropped.
void TWaker::Signal() {
  uint64_t one = 1;
  ssize_t r = ::write(fd_, &one, sizeof one);
  (void)r;
}

// Reading sets the counter back to 0, so three signals need only one Clear. The descriptor is
// non-blocking, so clearing without a signal returns at once.
void TWaker::Clear() {
  uint64_t v;
  ssize_t r = ::read(fd_, &v, sizeof v);
  (void)r;
}

// Both bits may be set together; 0 means a timeout or a failed poll. The waker is not cleared
// here, so until the caller does that, each further wait returns at once.
unsigned WaitReadableOrWoken(SocketHandle h, const TWaker& waker, uint32_t timeoutMs) {
  pollfd p[2] = {{h, POLLIN, 0}, {waker.Handle(), POLLIN, 0}};
  int ms = timeoutMs > 0x7FFFFFFFu ? -1 : static_cast<int>(timeoutMs);
  int r;
  do {
    r = ::poll(p, 2, ms);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return 0;
  unsigned bits = 0;
  if (p[0].revents) bits |= WaitReadableBit;
  if (p[1].revents) bits |= WaitWokenBit;
  return bits;
}

}  // namespace net

namespace net {

// Meant for a non-blocking socket: WSAEWOULDBLOCK means the attempt is under way, and
// ConnectResult is then asked until it gives another code.
int ConnectStart(SocketHandle h, uint32_t address, uint16_t port) {
  sockaddr_in sa = MakeAddr(address, port);
  for (;;) {
    if (::connect(h, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno == EINPROGRESS || errno == EALREADY) return WSAEWOULDBLOCK;
    return LastError();
  }
}

int ConnectResult(SocketHandle h) {
  pollfd p{h, POLLOUT, 0};
  int r;
  do {
    r = ::poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  // Not writable yet, so the attempt is still running.
  if (r <= 0) return WSAEWOULDBLOCK;
  return PendingError(h);
}

// Reading SO_ERROR also clears it, so an error is reported once and a second call gives 0 unless a
// new one has come up.
int PendingError(SocketHandle h) {
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(h, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return 0;
  return WinsockError(err);
}

// Looks without waiting. Hang-up and error bits can appear though they are not requested, and an
// invalid descriptor counts as an error.
unsigned PollNow(SocketHandle h, bool wantWrite) {
  pollfd p{h, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0};
  int r;
  do {
    r = ::poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return 0;
  unsigned bits = 0;
  if (p.revents & POLLIN) bits |= PollReadable;
  if (p.revents & POLLOUT) bits |= PollWritable;
  if (p.revents & POLLHUP) bits |= PollHangup;
  if (p.revents & (POLLERR | POLLNVAL)) bits |= PollError;
  return bits;
}

}  // namespace net

namespace net {

int FamilyIPv4() { return AF_INET; }
int FamilyIPv6() { return AF_INET6; }

namespace {

// The address bytes are already in network order and are copied as they are; only the port is
// swapped.
sockaddr_in6 MakeAddr6(const TAddress6& a) {
  sockaddr_in6 sa{};
  sa.sin6_family = AF_INET6;
  std::memcpy(&sa.sin6_addr, a.Bytes, 16);
  sa.sin6_port = htons(a.Port);
  sa.sin6_scope_id = a.ScopeId;
  return sa;
}

bool FromStorage(const sockaddr_storage& ss, TAddress6& a) {
  a = TAddress6{};
  if (ss.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(ss);
    std::memcpy(a.Bytes, &in6.sin6_addr, 16);
    a.Port = ntohs(in6.sin6_port);
    a.ScopeId = in6.sin6_scope_id;
    return true;
  }
  if (ss.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(ss);
    a.Bytes[10] = 0xFF;
    a.Bytes[11] = 0xFF;
    std::memcpy(a.Bytes + 12, &in.sin_addr, 4);
    a.Port = ntohs(in.sin_port);
    return true;
  }
  return false;
}

// The option call is evaluated as the argument, so errno is still its own when LastError reads it.
int OptResult(int r) { return r == 0 ? 0 : LastError(); }

}  // namespace

bool ParseIPv6(const std::string& text, uint8_t bytes[16]) {
  in6_addr a{};
  if (::inet_pton(AF_INET6, text.c_str(), &a) != 1) return false;
  std::memcpy(bytes, &a, 16);
  return true;
}

bool ResolveIPv6(const std::string& name, uint8_t bytes[16]) {
  if (ParseIPv6(name, bytes)) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  // A name that has only IPv4 addresses then resolves to their mapped form instead of failing.
  hints.ai_flags = AI_V4MAPPED;
  addrinfo* res = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
  const auto* in6 = reinterpret_cast<const sockaddr_in6*>(res->ai_addr);
  std::memcpy(bytes, &in6->sin6_addr, 16);
  ::freeaddrinfo(res);
  return true;
}

SocketHandle CreateTcp6() { return ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0); }
SocketHandle CreateUdp6() { return ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0); }

int Bind6(SocketHandle h, const TAddress6& address) {
  sockaddr_in6 sa = MakeAddr6(address);
  return ::bind(h, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : LastError();
}

int Connect6(SocketHandle h, const TAddress6& address) {
  sockaddr_in6 sa = MakeAddr6(address);
  for (;;) {
    if (::connect(h, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return 0;
    if (errno != EINTR) return LastError();
  }
}

// Works for listening sockets of either family; an IPv4 peer is given in mapped form.
SocketHandle AcceptAny(SocketHandle h, TAddress6* peer) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  SocketHandle c = ::accept4(h, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC);
  if (c >= 0 && peer) FromStorage(ss, *peer);
  return c;
}

bool LocalAddressAny(SocketHandle h, TAddress6& address) {
  if (h < 0) return false;
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  return ::getsockname(h, reinterpret_cast<sockaddr*>(&ss), &len) == 0 && FromStorage(ss, address);
}

bool PeerAddressAny(SocketHandle h, TAddress6& address) {
  if (h < 0) return false;
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  return ::getpeername(h, reinterpret_cast<sockaddr*>(&ss), &len) == 0 && FromStorage(ss, address);
}

// The reverse of the mapping in FromStorage: final bytes C0 A8 01 05 give 0xC0A80105. Other
// addresses return false and leave the output alone.
bool MappedIPv4(const uint8_t bytes[16], uint32_t& address) {
  static const uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(bytes, prefix, 12) != 0) return false;
  address = (uint32_t{bytes[12]} << 24) | (uint32_t{bytes[13]} << 16) | (uint32_t{bytes[14]} << 8) | bytes[15];
  return true;
}

// Without a known name getnameinfo gives the numeric address as text, so an empty result means
// that the call itself failed. The lookup may block.
std::string HostNameOf(const TAddress6& address) {
  char host[NI_MAXHOST] = {0};
  // An IPv4 peer (on an IPv4 socket, or mapped on an IPv6 one) is named by
  // its IPv4 address: the host's files do not name the mapped form.
  uint32_t v4 = 0;
  if (MappedIPv4(address.Bytes, v4)) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(v4);
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, 0) != 0) return "";
    return host;
  }
  sockaddr_in6 sa = MakeAddr6(address);
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, 0) != 0) return "";
  return host;
}

long SendTo6(SocketHandle h, const void* data, size_t count, const TAddress6& address) {
  sockaddr_in6 sa = MakeAddr6(address);
  for (;;) {
    long n = ::sendto(h, data, count, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (n >= 0 || errno != EINTR) return n;
  }
}

long RecvFrom6(SocketHandle h, void* data, size_t count, TAddress6& from) {
  sockaddr_storage ss{};
  for (;;) {
    // Set anew for each try, because recvfrom takes the buffer size from it and writes the address
    // length back.
    socklen_t len = sizeof ss;
    long n = ::recvfrom(h, data, count, 0, reinterpret_cast<sockaddr*>(&ss), &len);
    if (n >= 0) FromStorage(ss, from);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// An interface address of 0 lets the system choose the interface.
int JoinGroup4(SocketHandle h, uint32_t group, uint32_t interfaceAddress) {
  ip_mreq m{};
  m.imr_multiaddr.s_addr = htonl(group);
  m.imr_interface.s_addr = htonl(interfaceAddress);
  return OptResult(::setsockopt(h, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m));
}

// IPv6 names the interface by its index, not by an address; 0 leaves the choice to the system.
int JoinGroup6(SocketHandle h, const uint8_t group[16], uint32_t interfaceIndex) {
  ipv6_mreq m{};
  std::memcpy(&m.ipv6mr_multiaddr, group, 16);
  m.ipv6mr_interface = interfaceIndex;
  return OptResult(::setsockopt(h, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, &m, sizeof m));
}

int SetMulticastLoop4(SocketHandle h, bool on) {
  unsigned char v = on ? 1 : 0;
  return OptResult(::setsockopt(h, IPPROTO_IP, IP_MULTICAST_LOOP, &v, sizeof v));
}

// The option takes 0 to 255; with 1, datagrams do not pass beyond the local network.
int SetMulticastTtl4(SocketHandle h, int ttl) {
  unsigned char v = static_cast<unsigned char>(ttl);
  return OptResult(::setsockopt(h, IPPROTO_IP, IP_MULTICAST_TTL, &v, sizeof v));
}

int SetMulticastHops6(SocketHandle h, int hops) {
  // Linux takes the hop limit as an int, not as one byte.
  return OptResult(::setsockopt(h, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops, sizeof hops));
}

int SetMulticastInterface6(SocketHandle h, uint32_t interfaceIndex) {
  unsigned v = interfaceIndex;
  return OptResult(::setsockopt(h, IPPROTO_IPV6, IPV6_MULTICAST_IF, &v, sizeof v));
}

int SetMulticastInterface4(SocketHandle h, uint32_t interfaceAddress) {
  in_addr a{};
  a.s_addr = htonl(interfaceAddress);
  return OptResult(::setsockopt(h, IPPROTO_IP, IP_MULTICAST_IF, &a, sizeof a));
}

// Negative handles are left out, so the list may hold closed slots. The result says that some
// socket is ready but not which one; the caller has to check them.
unsigned WaitAnyReadableOrWoken(const SocketHandle* handles, size_t count, const TWaker& waker,
                                uint32_t timeoutMs) {
  std::vector<pollfd> p;
  p.reserve(count + 1);
  for (size_t i = 0; i < count; ++i)
    if (handles[i] >= 0) p.push_back({handles[i], POLLIN, 0});
  p.push_back({waker.Handle(), POLLIN, 0});
  int ms = timeoutMs > 0x7FFFFFFFu ? -1 : static_cast<int>(timeoutMs);
  int r;
  do r = ::poll(p.data(), p.size(), ms);
  while (r < 0 && errno == EINTR);
  if (r <= 0) return 0;
  unsigned bits = 0;
  // Stops before the last entry, which is the waker and is tested separately below.
  for (size_t i = 0; i + 1 < p.size(); ++i)
    if (p[i].revents) bits |= WaitReadableBit;
  if (p.back().revents) bits |= WaitWokenBit;
  return bits;
}

}  // namespace net
