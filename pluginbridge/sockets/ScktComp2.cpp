/*
 * Turns names, texts and adapter lists into binary socket addresses and log texts, and runs a UDP
 * multicast socket that answers whoever wrote to it last. SocketIPType picks the address family,
 * so it must be settled before a socket is opened. For the multicast socket, SetInterface first
 * leaves the chosen adapter in NetworkInterface and networkIndex, and Open then joins the group
 * with them. After that WaitForData, ReceiveBuf and ReturnBuf run in turn, ReceiveBuf recording
 * the sender that ReturnBuf and SenderAddress use. Hard receive and send errors close the socket
 * and raise ESocketError, after which it has to be opened again.
 */
#include "pluginbridge/sockets/ScktComp2.h"

#include <cstdio>

#include "core/lib/NetAdapters.h"
#include "core/lib/ScktComp.h"

namespace wavesbridge {

std::atomic<int32_t> SocketIPType{1};
const uint8_t UnspecifiedIPv6Address[16] = {};

bool SocketIsIPv6() { return SocketIPType.load() != 1; }

// The text is 25 characters long, which fits the buffer with its terminator. Sixteen zero bytes
// give 0000::0000:0000:0000:0000, the very text that MakeSocketAddressIPv6 compares with, so the
// two must change together.
std::string IPv6AddressToText(const uint8_t b[16]) {
  char text[32];
  std::snprintf(text, sizeof text, "%02X%02X::%02X%02X:%02X%02X:%02X%02X:%02X%02X", b[0], b[1], b[8], b[9], b[10],
                b[11], b[12], b[13], b[14], b[15]);
  return text;
}

void TextToIPv6Address(const std::string& text, uint8_t bytes[16]) {
  // Parsed into a local array first, so the caller's bytes stay untouched when the text is
  // refused.
  uint8_t parsed[16] = {};
  if (!net::ParseIPv6(text, parsed)) throw EConvertError("'" + text + "' is not a valid IPv6 address");
  for (int i = 0; i < 16; ++i) bytes[i] = parsed[i];
}

void LookupNameIPv6(const std::string& name, uint8_t bytes[16]) {
  uint8_t found[16] = {};
  // A failed lookup raises nothing: the array is zeroed again, so that no part of a broken-off
  // lookup reaches the caller.
  if (!net::ResolveIPv6(name, found))
    for (int i = 0; i < 16; ++i) found[i] = 0;
  for (int i = 0; i < 16; ++i) bytes[i] = found[i];
}

net::TAddress6 MakeSocketAddressIPv6(const std::string& name, const std::string& address, uint16_t port,
                                     bool client) {
  net::TAddress6 a;
  a.Port = port;
  // A non-empty name wins over the address text, which is then not looked at.
  if (!name.empty()) {
    LookupNameIPv6(name, a.Bytes);
  } else if (address == "0000::0000:0000:0000:0000") {
    if (client) throw ESocketError("No address specified");
  } else if (!address.empty()) {
    TextToIPv6Address(address, a.Bytes);
  }
  return a;
}

std::string HintedSocketErrorText(const std::string& connectionHint, const std::string& exceptionText) {
  // The number is searched for in the message, so the exception text must carry it. Without a hint
  // even 10053 takes the general form.
  if (exceptionText.find("10053") != std::string::npos && !connectionHint.empty())
    return connectionHint + " connection issue: Network cable may be unplugged (error = 10053)";
  return "Network connection issue: " + exceptionText;
}

std::string SocketAddressText(int socketHandle, bool remote) {
  net::TAddress6 a;
  if (!(remote ? net::PeerAddressAny(socketHandle, a) : net::LocalAddressAny(socketHandle, a))) return "";
  uint32_t v4 = 0;
  if (!SocketIsIPv6() && net::MappedIPv4(a.Bytes, v4)) return net::FormatIPv4(v4);
  return IPv6AddressToText(a.Bytes);
}

int SocketPort(int socketHandle, bool remote) {
  net::TAddress6 a;
  // A failed lookup gives 0 for the remote end but -1 for the local one, so a caller must test the
  // two differently.
  if (!(remote ? net::PeerAddressAny(socketHandle, a) : net::LocalAddressAny(socketHandle, a)))
    return remote ? 0 : -1;
  return a.Port;
}

void FindAdapterIPv6Address(const std::string& adapterName, uint32_t& index, net::TAddress6& address,
                            std::string& errorText, size_t maxErrorLength,
                            const std::vector<net::TAdapterFacts>& adapters) {
  errorText.clear();
  net::TAddress6 found;
  if (adapters.empty()) {
    errorText = "GetAdaptersAddresses returned size of 0";
  } else {
    for (const net::TAdapterFacts& a : adapters) {
      if (a.Addresses6.empty()) {
        errorText = "FirstUnicastAddress is nil";
        continue;
      }
      if (a.Index != index && a.Name != adapterName) continue;
      for (int i = 0; i < 16; ++i) found.Bytes[i] = a.Addresses6[0].Bytes[i];
      found.ScopeId = a.Addresses6[0].ScopeId;
      // With 0xFFFF as the index it is the name that makes the match; the real index goes back to
      // the caller because Open joins the IPv6 group by it.
      if (index == 0xFFFF) index = a.Index;
      // An adapter walked earlier without addresses says nothing about the
      // one that matched.
      errorText.clear();
      break;
    }
  }
  address = found;
  if (errorText.size() > maxErrorLength) errorText.resize(maxErrorLength);
}

bool tUDPMulticastSocket::SetInterface(const std::string& networkName, std::string& errorText,
                                       size_t maxErrorLength) {
  return SetInterface(networkName, errorText, maxErrorLength, net::ReadAdapters());
}

bool tUDPMulticastSocket::SetInterface(const std::string& networkName, std::string& errorText,
                                       size_t maxErrorLength, const std::vector<net::TAdapterFacts>& facts) {
  const tNetAdaptersList list(facts);
  bool result = false;
  networkIndex = 0;
  errorText.clear();
  std::string adapterName;
  bool single = false;
  // With a single adapter in the IPv6 family the search goes by system name, and 0xFFFF asks
  // FindAdapterIPv6Address to fill in the index.
  if (SocketIPType.load() == 2 && list.Count() == 1) {
    Ipv6Address = net::TAddress6{};
    networkIndex = 0xFFFF;
    single = true;
    adapterName = list.AdapterInfo[0].AdapterName;
  }
  for (int32_t i = 0; i < list.Count() && !result; ++i) {
    const tIpAdapterInfo& a = list.AdapterInfo[static_cast<size_t>(i)];
    // The last adapter is taken whatever its description, as the fallback for an unknown name:
    // with three adapters and no match, 0 and 1 are skipped and 2 is used. An empty list skips the
    // loop and gives false.
    if (a.Description != networkName && i != list.Count() - 1) continue;
    NetworkInterface = a.FirstIpAddress();
    if (!single) networkIndex = a.Index;
    if (SocketIPType.load() == 2) {
      net::TAddress6 found;
      std::string error;
      FindAdapterIPv6Address(single ? adapterName : std::string(), networkIndex, found, error, maxErrorLength, facts);
      errorText = error;
      // An adapter that gave an error is passed over and the search goes on. NetworkInterface has
      // already been changed by then, so a caller must go by the return value.
      if (!error.empty()) continue;
      if (!single) Ipv6Address = found;
      result = true;
    } else {
      result = true;
    }
  }
  return result;
}

void tUDPMulticastSocket::Open(const std::string& name, const std::string& group, uint16_t port) {
  Open(name, group, port, net::ReadAdapters());
}

void tUDPMulticastSocket::Open(const std::string& name, const std::string& group, uint16_t port,
                               const std::vector<net::TAdapterFacts>& facts) {
  if (Connected()) throw ESocketError("Socket already open");
  // The family is fixed here for the life of the handle; receiving and sending go by ipv6_, even
  // if SocketIPType changes later.
  ipv6_ = SocketIsIPv6();
  handle_ = ipv6_ ? net::CreateUdp6() : net::CreateUdp();
  if (handle_ < 0) throw ESocketError("Can't create new socket");
  UDPPort = port;
  lastError_ = 0;
  try {
    uint32_t group4 = 0;
    net::TAddress6 group6;
    if (!group.empty()) {
      if (ipv6_) {
        group6 = MakeSocketAddressIPv6(name, group, port, false);
      } else if (!(name.empty() ? net::ParseIPv4(group, group4) : net::Resolve(name, group4))) {
        throw ESocketError(SocketErrorText(net::WSAEHOSTUNREACH, "bind"));
      }
    }
    // Must come before the bind, since the option governs whether a port already in use can be
    // bound.
    net::SetReuseAddress(handle_, true);
    // Linux hands multicast datagrams only to sockets bound to the any
    // address (or the group), never to one bound to an adapter's unicast
    // address: the adapter is chosen by the membership alone.
    int code;
    if (ipv6_) {
      net::TAddress6 local;
      local.Port = port;
      code = net::Bind6(handle_, local);
      // Each step runs only when the one before gave 0, so lastError_ ends up with the code of the
      // first that failed.
      if (code == 0) code = net::JoinGroup6(handle_, group6.Bytes, networkIndex);
      if (code == 0) {
        net::SetMulticastHops6(handle_, 4);
        net::SetMulticastInterface6(handle_, networkIndex);
      }
    } else {
      code = net::Bind(handle_, net::AnyAddress, port);
      if (code == 0) {
        uint32_t iface = 0;
        // A chosen adapter gets the sole membership. Without one, the group is joined on loopback
        // and on the first IPv4 address of each adapter that has one, since datagrams may arrive
        // on any of them.
        if (!NetworkInterface.empty() && net::ParseIPv4(NetworkInterface, iface)) {
          code = net::JoinGroup4(handle_, group4, iface);
        } else {
          code = net::JoinGroup4(handle_, group4, net::LoopbackAddress);
          for (const net::TAdapterFacts& a : facts) {
            uint32_t addr = 0;
            if (!a.Addresses.empty() && net::ParseIPv4(a.Addresses[0].IpAddress, addr))
              code = net::JoinGroup4(handle_, group4, addr);
          }
        }
      }
      if (code == 0) code = net::SetMulticastLoop4(handle_, true);
      if (code == 0) net::SetMulticastTtl4(handle_, 4);
    }
    lastError_ = code;
    if (code == 0) {
      // Non-blocking, so ReceiveBuf returns at once when nothing is there. connected_ is set last:
      // whoever sees Connected() finds the socket bound, joined and ready.
      net::SetNonBlocking(handle_, true);
      connected_.store(true);
    }
  } catch (...) {
    // Gives the handle back before the error goes on, so that a later Open starts from a clean
    // state.
    Close();
    throw;
  }
}

// May be called repeatedly, as the destructor does after an earlier Close: the handle is closed
// once and then marked -1.
void tUDPMulticastSocket::Close() {
  connected_.store(false);
  if (handle_ >= 0) {
    net::Close(handle_);
    handle_ = -1;
  }
}

bool tUDPMulticastSocket::WaitForData(uint32_t timeoutMs) { return handle_ >= 0 && net::WaitReadable(handle_, timeoutMs); }

long tUDPMulticastSocket::ReceiveBuf(void* buffer, long count) {
  if (!Connected()) return 0;
  // A count of -1 reads nothing and asks how much is pending.
  if (count == -1) return net::Pending(handle_);
  long n = ipv6_ ? net::RecvFrom6(handle_, buffer, static_cast<size_t>(count), sourceAddr6_)
                 : net::RecvFrom(handle_, buffer, static_cast<size_t>(count), sourceAddr_, sourcePort_);
  if (n < 0) {
    // The code is fetched before Close, whose own system call could overwrite it. An empty queue
    // gives -1 and keeps the socket open.
    const int code = net::LastError();
    if (code == net::WSAEWOULDBLOCK) return -1;
    Close();
    throw ESocketError(SocketErrorText(code, "recv"));
  }
  return n;
}

net::TAddress6 tUDPMulticastSocket::SenderAddress() const {
  if (ipv6_) return sourceAddr6_;
  net::TAddress6 a;
  a.Bytes[10] = a.Bytes[11] = 0xFF;
  // sourceAddr_ holds the first address byte in its top bits: 0xC0A80114 puts 192, 168, 1 and 20
  // into bytes 12 to 15.
  for (int i = 0; i < 4; ++i) a.Bytes[12 + i] = static_cast<uint8_t>(sourceAddr_ >> (24 - 8 * i));
  a.Port = sourcePort_;
  return a;
}

// Answers the sender of the latest ReceiveBuf, so a reply has to go out before the next datagram
// is read.
long tUDPMulticastSocket::ReturnBuf(const void* buffer, long count) {
  if (!Connected()) return 0;
  long n = ipv6_ ? net::SendTo6(handle_, buffer, static_cast<size_t>(count), sourceAddr6_)
                 : net::SendTo(handle_, buffer, static_cast<size_t>(count), sourceAddr_, sourcePort_);
  if (n < 0) {
    const int code = net::LastError();
    switch (code) {
      // A full buffer or an unreachable network or host may pass, so these codes cost one reply
      // and leave the socket open for other senders.
      case net::WSAEWOULDBLOCK: case net::WSAENETDOWN: case net::WSAENETUNREACH:
      case net::WSAEHOSTDOWN: case net::WSAEHOSTUNREACH:
        return -1;
      default:
        Close();
        throw ESocketError(SocketErrorText(code, "send"));
    }
  }
  return n;
}

}  // namespace wavesbridge
