/*
 * Wraps a liblo server thread that receives OSC messages and lends its socket for sending.
 * OnMessage runs on liblo's thread, copies each message into received_ under lock_ and wakes
 * WaitFor. Send and SendRaw go out through the same server, so the receiver sees the listening
 * port as the source. Both fail once Stop has run, while the recorded messages stay readable.
 */
#include "tools/sim/osc/OSCPeer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <lo/lo.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace oscsim {

namespace {
// Takes liblo's error reports and drops them; a failed start shows through Started() instead.
void Quiet(int, const char*, const char*) {}
}  // namespace

std::string tPeerMessage::ArgsText() const {
  std::string s;
  for (const auto& a : Args) {
    if (!s.empty()) s += ' ';
    char buf[48];
    switch (a.Tag) {
      case 'i': std::snprintf(buf, sizeof buf, "i:%d", a.Int); s += buf; break;
      case 'f': std::snprintf(buf, sizeof buf, "f:%g", double(a.Real)); s += buf; break;
      case 's': s += "s:" + a.Text; break;
      // Tags without a printed value, such as T and F, appear as the bare letter.
      default: s += a.Tag;
    }
  }
  return s;
}

tOSCPeer::tOSCPeer(int port) {
  const std::string own = port > 0 ? std::to_string(port) : std::string();
  // A null port lets liblo choose a free one, which is read back into port_ below.
  lo_server_thread t = lo_server_thread_new(port > 0 ? own.c_str() : nullptr, Quiet);
  if (!t) return;
  // Null for both path and types matches every message, so one handler records them all.
  lo_server_thread_add_method(t, nullptr, nullptr, reinterpret_cast<lo_method_handler>(&tOSCPeer::OnMessage), this);
  port_ = lo_server_thread_get_port(t);
  if (lo_server_thread_start(t) != 0) {
    lo_server_thread_free(t);
    return;
  }
  // Set only once the thread runs, so Started() stays false after either failure above.
  server_ = t;
}

tOSCPeer::~tOSCPeer() { Stop(); }

void tOSCPeer::Stop() {
  // Makes a second call harmless, as when the destructor follows an explicit Stop.
  if (!server_) return;
  auto t = static_cast<lo_server_thread>(server_);
  lo_server_thread_stop(t);
  lo_server_thread_free(t);
  server_ = nullptr;
}

int tOSCPeer::OnMessage(const char* path, const char* types, void** argv, int argc, void* msg, void* self) {
  auto* me = static_cast<tOSCPeer*>(self);
  tPeerMessage m;
  m.Path = path ? path : "";
  m.Types = types ? types : "";
  if (lo_address from = lo_message_get_source(static_cast<lo_message>(msg)))
    if (const char* port = lo_address_get_port(from)) m.FromPort = std::atoi(port);
  // liblo hands out arguments at 4-byte places of the packet: they are
  // copied out, never read through its 8-byte union.
  for (int i = 0; i < argc; ++i) {
    tPeerArg a;
    a.Tag = types[i];
    switch (types[i]) {
      case 'i': std::memcpy(&a.Int, argv[i], 4); break;
      case 'f': std::memcpy(&a.Real, argv[i], 4); break;
      case 's': a.Text = static_cast<const char*>(argv[i]); break;
      // Other types keep their tag without a value, so Args stays in step with Types.
      default: break;
    }
    m.Args.push_back(std::move(a));
  }
  {
    std::lock_guard<std::mutex> g(me->lock_);
    me->received_.push_back(std::move(m));
  }
  // The message is already stored under the lock, so a woken WaitFor counts it.
  me->arrived_.notify_all();
  return 0;
}

bool tOSCPeer::Send(const std::string& host, int port, const std::string& path, const std::vector<tPeerArg>& args) {
  if (!server_) return false;
  lo_message m = lo_message_new();
  for (const auto& a : args) {
    switch (a.Tag) {
      case 'i': lo_message_add_int32(m, a.Int); break;
      case 'f': lo_message_add_float(m, a.Real); break;
      case 's': lo_message_add_string(m, a.Text.c_str()); break;
      case 'T': lo_message_add_true(m); break;
      case 'F': lo_message_add_false(m); break;
      // An argument with any other tag is left out of the message.
      default: break;
    }
  }
  lo_address to = lo_address_new(host.c_str(), std::to_string(port).c_str());
  const int sent =
      lo_send_message_from(to, lo_server_thread_get_server(static_cast<lo_server_thread>(server_)), path.c_str(), m);
  lo_address_free(to);
  lo_message_free(m);
  // liblo returns the number of bytes sent, or -1 on failure.
  return sent > 0;
}

bool tOSCPeer::SendRaw(const std::string& host, int port, const std::vector<uint8_t>& bytes) {
  if (!server_) return false;
  const int fd = lo_server_get_socket_fd(lo_server_thread_get_server(static_cast<lo_server_thread>(server_)));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  // Takes a dotted IPv4 address only; a host name such as "localhost" returns false.
  if (::inet_pton(AF_INET, host.c_str(), &to.sin_addr) != 1) return false;
  const long n = ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return n == long(bytes.size());
}

bool tOSCPeer::WaitFor(size_t count, int timeoutMs) {
  std::unique_lock<std::mutex> g(lock_);
  // Counts all messages since the start, not new ones: after 3 have come, waiting for 3 returns at
  // once, and waiting for one more takes a count of 4.
  return arrived_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return received_.size() >= count; });
}

std::vector<tPeerMessage> tOSCPeer::Received() const {
  std::lock_guard<std::mutex> g(lock_);
  return received_;
}

}  // namespace oscsim
