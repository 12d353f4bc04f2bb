// The bridge library's variant of the socket unit: one process-wide address
// family for every socket of the library, the IPv6 address texts of its log
// lines, the reworded error texts of the plug-in server's sockets, and the
// multicast socket on which plug-in servers discover the console.
//
// Addresses stay binary for binding and joining; the texts serve the log.
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/net/Adapters.h"
#include "platform/net/Net.h"

class TCustomWinSocket;

namespace wavesbridge {

// 1: IPv4; any other value: IPv6. Set by Open before any socket exists.
extern std::atomic<int32_t> SocketIPType;
bool SocketIsIPv6();
extern const uint8_t UnspecifiedIPv6Address[16];

// An address text that is no address (raised by the parser).
class EConvertError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The log form: bytes 0-1, "::", then bytes 8-15 as four groups of four
// upper-case hex characters. Exact for link-local and unspecified addresses.
std::string IPv6AddressToText(const uint8_t bytes[16]);
// Any IPv6 text, including every form IPv6AddressToText writes; raises
// EConvertError for anything else.
void TextToIPv6Address(const std::string& text, uint8_t bytes[16]);
// A host name looked up as IPv6; the unspecified address when none.
void LookupNameIPv6(const std::string& name, uint8_t bytes[16]);
// The socket address of a name or an address text: a client needs an
// address ("No address specified" for the zero text), a server takes the
// unspecified one.
net::TAddress6 MakeSocketAddressIPv6(const std::string& name, const std::string& address, uint16_t port,
                                     bool client);

// The text an escaping socket error shows: an aborted connection (10053)
// with the socket's hint, else the text behind "Network connection issue: ".
std::string HintedSocketErrorText(const std::string& connectionHint, const std::string& exceptionText);

// A socket's addresses as the log shows them in the current family.
std::string SocketAddressText(int socketHandle, bool remote);
int SocketPort(int socketHandle, bool remote);

// Finds the adapter whose interface index equals index, or whose system
// name equals adapterName, and gives its first IPv6 unicast address. An
// index of 0xFFFF is replaced by the found adapter's index. The error text
// is empty on success (cut to maxErrorLength).
void FindAdapterIPv6Address(const std::string& adapterName, uint32_t& index, net::TAddress6& address,
                            std::string& errorText, size_t maxErrorLength,
                            const std::vector<net::TAdapterFacts>& adapters);

// The discovery socket: chooses an adapter by its description, joins the
// group on it, and answers the sender of the last datagram.
class tUDPMulticastSocket {
public:
  tUDPMulticastSocket() = default;
  ~tUDPMulticastSocket() { Close(); }
  tUDPMulticastSocket(const tUDPMulticastSocket&) = delete;
  tUDPMulticastSocket& operator=(const tUDPMulticastSocket&) = delete;

  bool SetInterface(const std::string& networkName, std::string& errorText, size_t maxErrorLength);
  bool SetInterface(const std::string& networkName, std::string& errorText, size_t maxErrorLength,
                    const std::vector<net::TAdapterFacts>& adapters);
  // Binds and joins; success shows only as Connected(). The adapters are
  // those the IPv4 join walks when no adapter was chosen.
  void Open(const std::string& name, const std::string& group, uint16_t port);
  void Open(const std::string& name, const std::string& group, uint16_t port,
            const std::vector<net::TAdapterFacts>& adapters);
  void Close();
  bool Connected() const { return connected_.load(); }
  bool WaitForData(uint32_t timeoutMs);
  long ReceiveBuf(void* buffer, long count);
  long ReturnBuf(const void* buffer, long count);
  // The sender of the last datagram read, IPv4 as a mapped IPv6 address.
  net::TAddress6 SenderAddress() const;
  // The Winsock number of the call that ended the last open.
  int LastError() const { return lastError_; }

  std::string NetworkInterface;
  net::TAddress6 Ipv6Address;
  uint32_t networkIndex = 0;
  uint16_t UDPPort = 0;

private:
  int handle_ = -1;
  std::atomic<bool> connected_{false};
  int lastError_ = 0;
  bool ipv6_ = false;
  uint32_t sourceAddr_ = 0;
  uint16_t sourcePort_ = 0;
  net::TAddress6 sourceAddr6_;
};

}  // namespace wavesbridge
