/*
 * Plays the plug-in server's end of the link, driven by lines of text. RunCommand turns each line
 * into calls on tPluginServerSim, which builds frames with static functions and passes them to
 * Send. Connect starts a reader thread that cuts the incoming bytes into frames; each is decoded,
 * shown to OnFrame, answered if answering is on, and only then queued for NextFrame. Caller,
 * reader and keep-alive threads share the object: lock_ guards the socket number, queue and modes,
 * sendLock_ the sending, and sendLock_ is taken before lock_. Set OnFrame before Connect, since
 * the reader calls it without a lock.
 */
#include "tools/sim/pluginserver/PluginServerSim.h"

#include <lo/lo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/net/Net.h"

namespace pluginsim {

namespace {

// Highest byte first, whatever the host's own order: 0x01020304 is appended as 01 02 03 04.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}
void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}
uint32_t Get32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]; }

// Appends an OSC string: the text, at least one zero byte, then zeros up to a multiple of 4. "/a"
// takes 4 bytes, while "abcd" takes 8 because its terminator needs a new group. The padding counts
// the whole vector, so the vector must hold a multiple of 4 bytes on entry.
void PutPaddedText(std::vector<uint8_t>& v, const std::string& s) {
  v.insert(v.end(), s.begin(), s.end());
  do v.push_back(0);
  while (v.size() % 4 != 0);
}

// Fills Path, Types and Args from a command 5 frame, whose message length is at offset 12 and
// whose message starts at 16. If the frame is too short or liblo rejects the message, Decoded
// stays false and the raw Bytes are still there to look at.
void Decode(tFrame& f) {
  if (f.Command != 5 || f.Bytes.size() < 16) return;
  const uint32_t length = Get32(f.Bytes.data() + 12);
  if (f.Bytes.size() < 16 + length) return;
  int result = 0;
  lo_message m = lo_message_deserialise(f.Bytes.data() + 16, length, &result);
  if (!m) return;
  // liblo does not hand the path back from a message; it leads the bytes.
  f.Path = std::string(reinterpret_cast<const char*>(f.Bytes.data() + 16));
  // The tags come back without their leading comma, so Types[0] is the tag of the first argument.
  const char* types = lo_message_get_types(m);
  f.Types = types ? types : "";
  lo_arg** argv = lo_message_get_argv(m);
  // liblo's argument pointers need not be aligned for its union: read bytes.
  for (size_t i = 0; i < f.Types.size(); ++i) {
    switch (f.Types[i]) {
      case 'i': {
        int32_t v = 0;
        // No byte swap is needed: liblo has already put the argument into host order while
        // deserialising.
        std::memcpy(&v, static_cast<const void*>(argv[i]), sizeof v);
        f.Args.push_back(std::to_string(v));
        break;
      }
      case 's': f.Args.push_back(reinterpret_cast<const char*>(argv[i])); break;
      case 'T': f.Args.push_back("T"); break;
      case 'F': f.Args.push_back("F"); break;
      // A tag not handled here still adds an entry, so that Args[i] keeps matching Types[i];
      // Answer and the mode check pick arguments by position.
      default: f.Args.push_back("?"); break;
    }
  }
  f.Decoded = true;
  // The argument pointers lead into the message, so everything has to be copied into strings
  // before this call.
  lo_message_free(m);
}

}  // namespace

// The count is sent as given and is not taken from the list, so a caller can announce a number
// that differs from the entries. Two snapshots give the tags i, i s, i s.
std::vector<tArg> SnapshotListArgs(int32_t count, const std::vector<std::pair<int32_t, std::string>>& snapshots) {
  std::vector<tArg> a{tArg{'i', count, ""}};
  for (const auto& s : snapshots) {
    a.push_back(tArg{'i', s.first, ""});
    a.push_back(tArg{'s', 0, s.second});
  }
  return a;
}

// One bracketed group per rack after the count: index, name, then nine integers, of which the last
// three are fixed zeros. A count with one closed rack has the tags ",i[isiiiiiiiii]".
std::vector<tArg> RackArgs(int32_t count, const std::vector<tRack>& racks) {
  std::vector<tArg> a{tArg{'i', count, ""}};
  for (const tRack& r : racks) {
    a.push_back(tArg{'[', 0, ""});
    a.push_back(tArg{'i', r.Index, ""});
    a.push_back(tArg{'s', 0, r.Name});
    for (int32_t v : {r.InputChannelCount, r.OutputChannelCount, r.InputFormat, r.OutputFormat, r.InputChannelIndex,
                      r.OutputChannelIndex, 0, 0, 0})
      a.push_back(tArg{'i', v, ""});
    // An open rack ends in an integer 0 instead of the bracket, which leaves the tag string with
    // an unmatched "[".
    a.push_back(r.Closed ? tArg{']', 0, ""} : tArg{'i', 0, ""});
  }
  return a;
}

// The 16 sent first is the fixed size of the array; with or without brackets the message carries
// 17 integers, since brackets have no data bytes.
std::vector<tArg> MirrorIdArgs(const std::array<int32_t, 16>& values, bool bracketed) {
  std::vector<tArg> a{tArg{'i', 16, ""}};
  if (bracketed) a.push_back(tArg{'[', 0, ""});
  for (int32_t v : values) a.push_back(tArg{'i', v, ""});
  if (bracketed) a.push_back(tArg{']', 0, ""});
  return a;
}

// Header takes the command first, but the bytes run version, magic, command. With the default
// arguments that is 00 00 00 01, the four letters, 00 00 00 01.
std::vector<uint8_t> DiscoveryRequest(uint32_t version, const std::string& magic, uint32_t command) {
  return tPluginServerSim::Header(command, version, magic);
}

// Sends one request and takes at most one datagram as the reply; repeating is left to the caller,
// as Join does. False covers a group that does not parse, a failed send and a time-out alike, and
// reply is then empty.
bool Discover(const std::string& group, uint16_t port, const std::vector<uint8_t>& request, uint32_t via,
              uint32_t timeoutMs, std::vector<uint8_t>& reply) {
  reply.clear();
  uint32_t group4 = 0;
  net::TAddress6 group6;
  // The text of the group picks the address family, and with it the meaning of via for the rest of
  // the function.
  const bool v4 = net::ParseIPv4(group, group4);
  if (!v4 && !net::ParseIPv6(group, group6.Bytes)) return false;
  const int fd = v4 ? net::CreateUdp() : net::CreateUdp6();
  if (fd < 0) return false;
  if (v4) {
    net::SetMulticastInterface4(fd, via);
    // With loopback on, a console on this same machine can hear the request too.
    net::SetMulticastLoop4(fd, true);
  } else {
    net::SetMulticastInterface6(fd, via);
    group6.Port = port;
  }
  const long sent = v4 ? net::SendTo(fd, request.data(), request.size(), group4, port)
                       : net::SendTo6(fd, request.data(), request.size(), group6);
  bool got = false;
  if (sent == static_cast<long>(request.size()) && net::WaitReadable(fd, timeoutMs)) {
    uint8_t buf[2048];
    long n;
    if (v4) {
      uint32_t from = 0;
      uint16_t fromPort = 0;
      n = net::RecvFrom(fd, buf, sizeof buf, from, fromPort);
    } else {
      net::TAddress6 from;
      n = net::RecvFrom6(fd, buf, sizeof buf, from);
    }
    if (n > 0) {
      reply.assign(buf, buf + n);
      got = true;
    }
  }
  net::Close(fd);
  return got;
}

// Both threads use the members, so both are joined before these go away; destroying a std::thread
// that is still joinable would end the program.
tPluginServerSim::~tPluginServerSim() {
  KeepAlive(-1);
  Close();
}

// Replaces the whole entry for the name, including any busy count left over. The lock is needed
// because the reader thread looks answers up while commands change them.
void tPluginServerSim::SetAnswer(const std::string& name, const tAnswer& answer) {
  std::lock_guard<std::mutex> g(answersLock_);
  answers_[name] = answer;
}

// Runs on the reader thread. Only a decoded message under root whose first argument is an integer
// gets an answer; that integer is the command's id and is sent back first, so the console can
// match the two. The rest of the path is the name looked up, and a name not in the table gets the
// default tAnswer, code 0.
void tPluginServerSim::Answer(const tFrame& f) {
  static const std::string root = "/waves.com/remote/";
  if (!f.Decoded || f.Path.compare(0, root.size(), root) != 0 || f.Types.empty() || f.Types[0] != 'i') return;
  const std::string name = f.Path.substr(root.size());
  const int32_t id = static_cast<int32_t>(std::strtol(f.Args[0].c_str(), nullptr, 10));
  tAnswer a;
  {
    std::lock_guard<std::mutex> g(answersLock_);
    auto it = answers_.find(name);
    if (it != answers_.end()) {
      // The count is lowered in the table itself, not in a copy: with BusyTimes 2 the first two
      // commands get 37 and the third gets the entry's own answer.
      if (it->second.BusyTimes > 0) {
        it->second.BusyTimes -= 1;
        a.Code = 37;
        a.Text = "Waves Failure. System is Busy";
        SendOsc(root + "ResultCommand", {tArg{'i', id, ""}, tArg{'i', 37, ""}, tArg{'s', 0, a.Text}});
        return;
      }
      // Copied so that the answer can be sent after the lock is released, even if SetAnswer
      // replaces the entry meanwhile.
      a = it->second;
    }
  }
  if (a.Silent) return;
  if (!a.Path.empty()) {
    std::vector<tArg> args{tArg{'i', id, ""}};
    args.insert(args.end(), a.Args.begin(), a.Args.end());
    SendOsc(root + a.Path, args);
    return;
  }
  std::vector<tArg> args{tArg{'i', id, ""}, tArg{'i', a.Code, ""}};
  if (!a.OmitText) args.push_back(tArg{'s', 0, a.Text});
  SendOsc(root + "ResultCommand", args);
}

// Stops and joins a running keep-alive thread before starting another, so at most one exists.
// Failed sends are ignored by the thread: it goes on while there is no connection and serves the
// next one.
void tPluginServerSim::KeepAlive(int32_t ms) {
  {
    std::lock_guard<std::mutex> g(aliveLock_);
    aliveStop_ = true;
    aliveChanged_.notify_all();
  }
  if (alive_.joinable()) alive_.join();
  if (ms < 0) return;
  // No keep-alive thread runs at this point. The flag must be cleared before the new thread
  // starts, or that thread would stop after its first send.
  aliveStop_ = false;
  alive_ = std::thread([this, ms] {
    std::unique_lock<std::mutex> g(aliveLock_);
    do {
      // The lock is dropped while sending, so a stop can be flagged meanwhile. The wait tests
      // aliveStop_ before it sleeps, so a notification that came during the send is not lost.
      g.unlock();
      SendKeepAlive();
      g.lock();
    } while (!aliveChanged_.wait_for(g, std::chrono::milliseconds(ms), [&] { return aliveStop_; }));
  });
}

bool tPluginServerSim::Connect(const std::string& host, uint16_t port) {
  // Joins the former reader first: assigning to reader_ while it is joinable would end the
  // program.
  Close();
  uint32_t v4 = 0;
  net::TAddress6 a6;
  int fd;
  if (net::ParseIPv4(host, v4)) {
    fd = net::CreateTcp();
    if (fd < 0 || net::Connect(fd, v4, port, 2000) != 0) {
      net::Close(fd);
      return false;
    }
  } else if (net::ParseIPv6(host, a6.Bytes)) {
    a6.Port = port;
    fd = net::CreateTcp6();
    if (fd < 0 || net::Connect6(fd, a6) != 0) {
      net::Close(fd);
      return false;
    }
  } else {
    return false;
  }
  // Without this, small writes could be held back and merged by TCP, and the parts and pauses of
  // SendSplit would not show on the wire.
  net::SetNoDelay(fd, true);
  {
    std::lock_guard<std::mutex> g(lock_);
    // Set before the reader starts, since Reader takes its socket from fd_. Frames of an earlier
    // connection are dropped here, but modes_ is kept, so OperationModes runs on across
    // connections.
    fd_ = fd;
    closed_ = false;
    frames_.clear();
  }
  reader_ = std::thread([this] { Reader(); });
  return true;
}

// Can be called repeatedly or with no connection. It must not be called from OnFrame, and neither
// must Connect, because the reader thread would then try to join itself.
void tPluginServerSim::Close() {
  int fd;
  {
    std::lock_guard<std::mutex> g(lock_);
    fd = fd_;
  }
  if (fd >= 0) net::Shutdown(fd);
  // The shutdown makes the reader's Recv return, which lets this join finish. lock_ must not be
  // held here, as the reader takes it once more before it ends.
  if (reader_.joinable()) reader_.join();
  // A keep-alive may be sending on the socket: it is closed only between
  // sends, never under one (the shutdown above ends a send that waits).
  std::lock_guard<std::mutex> s(sendLock_);
  std::lock_guard<std::mutex> g(lock_);
  if (fd_ >= 0) net::Close(fd_);
  fd_ = -1;
}

// After the other side has closed, fd_ stays set until Close, so closed_ has to be asked as well.
bool tPluginServerSim::Connected() const {
  std::lock_guard<std::mutex> g(lock_);
  return fd_ >= 0 && !closed_;
}

// TCP keeps no frame borders, so bytes gather in buf until a whole frame is there; one Recv may
// bring several frames or a piece of one. With 50 bytes holding a command 5 frame of length 20, 36
// are cut off and the other 14 wait for more.
void tPluginServerSim::Reader() {
  int fd;
  {
    std::lock_guard<std::mutex> g(lock_);
    fd = fd_;
  }
  std::vector<uint8_t> buf;
  uint8_t chunk[16384];
  for (;;) {
    const long n = net::Recv(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    buf.insert(buf.end(), chunk, chunk + n);
    for (;;) {
      if (buf.size() < 12) break;
      const uint32_t command = Get32(buf.data() + 8);
      size_t need = 12;
      // A request has 40 fixed bytes, then the description's length at offset 40 and its text at
      // 44, the layout RequestFrame writes.
      if (command == 1) {
        if (buf.size() < 44) break;
        need = 44 + Get32(buf.data() + 40);
      } else if (command == 5) {
        if (buf.size() < 16) break;
        need = 16 + Get32(buf.data() + 12);
      } else if (command >= 2 && command <= 4) {
        // Acknowledgement, disconnect and keep-alive carry one 4-byte value after the header. An
        // unknown command is taken as a bare header of 12 bytes.
        need = 16;
      }
      if (buf.size() < need) break;
      tFrame f;
      f.Version = Get32(buf.data());
      f.Magic.assign(reinterpret_cast<const char*>(buf.data() + 4), 4);
      f.Command = command;
      f.Bytes.assign(buf.begin(), buf.begin() + static_cast<long>(need));
      buf.erase(buf.begin(), buf.begin() + static_cast<long>(need));
      Decode(f);
      // OnFrame and Answer run without lock_, because sending takes that lock itself and would
      // deadlock. A frame is queued only afterwards, so whoever gets it from NextFrame knows its
      // answer has already been attempted.
      if (OnFrame) OnFrame(f);
      if (answering_) Answer(f);
      std::lock_guard<std::mutex> g(lock_);
      const std::string mode = "/SetOperationMode";
      // Matches the end of the path, whatever comes before it. The size test must come first, as
      // the subtraction would wrap around for a shorter path.
      const bool isMode = f.Decoded && f.Path.size() >= mode.size() &&
                          f.Path.compare(f.Path.size() - mode.size(), mode.size(), mode) == 0;
      // The command's id comes first, the mode after it.
      if (isMode && f.Args.size() >= 2)
        modes_.push_back(int32_t(std::strtol(f.Args[1].c_str(), nullptr, 10)));
      frames_.push_back(std::move(f));
      changed_.notify_all();
    }
  }
  // Reached when the other side closes, on a receive error, or through our own Close. Frames
  // already queued can still be fetched afterwards.
  std::lock_guard<std::mutex> g(lock_);
  closed_ = true;
  changed_.notify_all();
}

std::vector<int32_t> tPluginServerSim::OperationModes() const {
  std::lock_guard<std::mutex> g(lock_);
  return modes_;
}

// Looks at the latest mode only: after 1 2 0, a wait for 2 runs until another 2 arrives or time is
// up. If the latest mode already matches, it returns at once.
bool tPluginServerSim::WaitForOperationMode(int32_t Mode, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> g(lock_);
  return changed_.wait_for(g, std::chrono::milliseconds(timeoutMs),
                           [&] { return !modes_.empty() && modes_.back() == Mode; });
}

std::vector<uint8_t> tPluginServerSim::Header(uint32_t command, uint32_t version, const std::string& magic) {
  std::vector<uint8_t> v;
  Put32(v, version);
  // The magic takes exactly four bytes whatever its length: a shorter one is filled with zeros and
  // a longer one is cut, so the header stays 12 bytes.
  for (size_t i = 0; i < 4; ++i) v.push_back(i < magic.size() ? static_cast<uint8_t>(magic[i]) : 0);
  Put32(v, command);
  return v;
}

// The fixed fields must keep this order and width, since Reader finds the description's length by
// its offset: 12 + 4 + 4 + 2 + 2 + 16 = 40. The default description has 14 letters, which makes a
// frame of 58 bytes.
std::vector<uint8_t> tPluginServerSim::RequestFrame(const tRequest& r) {
  std::vector<uint8_t> v = Header(1, r.Version, r.Magic);
  Put32(v, static_cast<uint32_t>(r.KeepAlive));
  Put32(v, r.DataFormat);
  Put16(v, r.Major);
  Put16(v, r.Minor);
  v.insert(v.end(), r.Id.begin(), r.Id.end());
  Put32(v, static_cast<uint32_t>(r.Description.size()));
  v.insert(v.end(), r.Description.begin(), r.Description.end());
  return v;
}

// Path, tag string, then the data, each part a multiple of 4 bytes. "/a" with the integer 5 gives
// 4 + 4 + 4 = 12 bytes. Without arguments the tag string is still sent, as a lone comma with
// padding.
std::vector<uint8_t> tPluginServerSim::OscMessage(const std::string& path, const std::vector<tArg>& args) {
  std::vector<uint8_t> v;
  PutPaddedText(v, path);
  std::string tags = ",";
  for (const tArg& a : args) tags.push_back(a.Tag);
  PutPaddedText(v, tags);
  // 'T', 'F', '[' and ']' stand in the tags alone.
  for (const tArg& a : args) {
    if (a.Tag == 'i') Put32(v, static_cast<uint32_t>(a.Int));
    else if (a.Tag == 's') PutPaddedText(v, a.Text);
  }
  return v;
}

// The length counts the message alone, not the 16 bytes before it: a 12-byte message makes a frame
// of 28.
std::vector<uint8_t> tPluginServerSim::OscFrame(const std::vector<uint8_t>& message) {
  std::vector<uint8_t> v = Header(5);
  Put32(v, static_cast<uint32_t>(message.size()));
  v.insert(v.end(), message.begin(), message.end());
  return v;
}

bool tPluginServerSim::SendAck() {
  std::vector<uint8_t> v = Header(2);
  Put32(v, 0);
  return Send(v);
}

bool tPluginServerSim::SendKeepAlive() {
  std::vector<uint8_t> v = Header(4);
  Put32(v, 0);
  return Send(v);
}

bool tPluginServerSim::SendDisconnect(uint32_t status) {
  std::vector<uint8_t> v = Header(3);
  Put32(v, status);
  return Send(v);
}

// sendLock_ is held for the whole loop, so the bytes of one call are not mixed with those of the
// keep-alive or an answer. lock_ is held only to read the socket number; a send that blocks must
// not stop the reader from queueing frames. On false, part of the bytes may already have gone.
bool tPluginServerSim::Send(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> s(sendLock_);
  int fd;
  {
    std::lock_guard<std::mutex> g(lock_);
    fd = fd_;
  }
  if (fd < 0) return false;
  size_t sent = 0;
  while (sent < bytes.size()) {
    // One call may take fewer bytes than offered: if 40 of 58 go out, the next round offers the
    // remaining 18.
    const long n = net::Send(fd, bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  lastSent_ = std::chrono::steady_clock::now();
  return true;
}

std::chrono::steady_clock::time_point tPluginServerSim::LastSent() const {
  std::lock_guard<std::mutex> s(sendLock_);
  return lastSent_;
}

// Cuts are offsets from the start of the bytes and should ascend; one that is not beyond the last
// cut used, or lies past the end, is skipped. Cuts 5 and 14 on 28 bytes send 5, 9 and 14 bytes,
// with a pause after each of the first two.
bool tPluginServerSim::SendSplit(const std::vector<uint8_t>& bytes, const std::vector<size_t>& cuts, uint32_t pauseMs) {
  size_t from = 0;
  for (size_t cut : cuts) {
    if (cut <= from || cut > bytes.size()) continue;
    if (!Send(std::vector<uint8_t>(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(cut))))
      return false;
    from = cut;
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  return Send(std::vector<uint8_t>(bytes.begin() + static_cast<long>(from), bytes.end()));
}

// Takes the frame out of the queue. The wait does not watch for a closed connection, so with an
// empty queue it lasts the full time-out even then.
bool tPluginServerSim::NextFrame(tFrame& frame, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> g(lock_);
  if (!changed_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return !frames_.empty(); })) return false;
  frame = std::move(frames_.front());
  frames_.pop_front();
  return true;
}

// Frames of other commands are taken from the queue and lost, so a caller that needs them has to
// use NextFrame. One deadline covers the whole search, however many frames are skipped.
bool tPluginServerSim::NextFrameOf(uint32_t command, tFrame& frame, uint32_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // This comes before the queue is looked at, so a time-out of 0 gives false even if a fitting
    // frame is waiting.
    if (left.count() <= 0) return false;
    if (!NextFrame(frame, static_cast<uint32_t>(left.count()))) return false;
    if (frame.Command == command) return true;
  }
}

bool tPluginServerSim::WaitClosed(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> g(lock_);
  return changed_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return closed_; });
}

// ---- the command language of the program ----

const char* kCommandHelp =
    "commands (one a line; each answers one line):\n"
    "  connect HOST PORT\n"
    "  request [version=N] [magic=XXXX] [keepalive=N] [id=32HEX] [description=TEXT]\n"
    "  ack | alive | disconnect STATUS\n"
    "  osc PATH [i:N | s:TEXT | T | F]...\n"
    "  split MS osc PATH ...   (the frame in three parts, MS between them)\n"
    "  slow MS osc PATH ...    (the header, then the body MS later)\n"
    "  long LENGTH             (an OSC header announcing LENGTH bytes, then LENGTH bytes)\n"
    "  silence MS              (sends nothing for MS)\n"
    "  answer on|off           (answer every command as it arrives)\n"
    "  result NAME CODE [TEXT] (the result the command NAME gets)\n"
    "  busy NAME N             (NAME is answered busy N times first)\n"
    "  mute NAME               (NAME gets no answer)\n"
    "  keepalive MS            (I AM ALIVE every MS; -1 stops)\n"
    "  discover GROUP PORT VIA [magic=XXXX] [command=N]  (the reply's size, or 'none')\n"
    "  join GROUP PORT VIA [wait=MS]  (asks the IPv4 group from the adapter VIA until a console\n"
    "                          answers, at most MS; joins it at VIA on the port its reply names,\n"
    "                          answers every command and keeps alive as the console asks:\n"
    "                          'joined PORT' or 'none')\n"
    "  next MS                 (the next frame received, or 'none')\n"
    "  modes                   (the operation modes the console told, oldest first: 'modes 1 2 0')\n"
    "  close | quit\n";

// One line of text, for example "frame 5 version 1 magic Wave bytes 28 osc /a ,i 5". The OSC part
// is left out when the message could not be decoded.
std::string DescribeFrame(const tFrame& f) {
  std::ostringstream o;
  o << "frame " << f.Command << " version " << f.Version << " magic " << f.Magic << " bytes " << f.Bytes.size();
  if (f.Command == 3 && f.Bytes.size() >= 16) o << " status " << Get32(f.Bytes.data() + 12);
  if (f.Decoded) {
    o << " osc " << f.Path << " ," << f.Types;
    for (const std::string& a : f.Args) o << " " << a;
  }
  return o.str();
}

namespace {

// Reads the rest of the stream as a path and argument words. Words end at white space, so a text
// cannot contain any. An "i:" word relies on tArg's default tag 'i', and its number may be
// hexadecimal: i:0x10 is 16.
bool ParseOscWords(std::istringstream& in, std::string& path, std::vector<tArg>& args) {
  if (!(in >> path)) return false;
  std::string w;
  while (in >> w) {
    tArg a;
    if (w == "T" || w == "F") a.Tag = w[0];
    else if (w.rfind("i:", 0) == 0) a.Int = static_cast<int32_t>(std::strtol(w.c_str() + 2, nullptr, 0));
    else if (w.rfind("s:", 0) == 0) {
      a.Tag = 's';
      a.Text = w.substr(2);
    } else return false;
    args.push_back(a);
  }
  return true;
}

// What the plug-in server does on its own: it asks the multicast group until
// a console answers, connects to the listening port the reply names, is
// admitted, and from then on answers every command and keeps the link alive
// at a third of the console's interval.
std::string Join(tPluginServerSim& sim, std::istringstream& in) {
  std::string group, via, w;
  unsigned port = 0;
  in >> group >> port >> via;
  uint32_t wait = 60000;
  while (in >> w) {
    if (w.rfind("wait=", 0) == 0) wait = static_cast<uint32_t>(std::strtoul(w.c_str() + 5, nullptr, 0));
    else return "error";
  }
  uint32_t through = 0, group4 = 0;
  if (!net::ParseIPv4(via, through) || !net::ParseIPv4(group, group4)) return "error";
  // The reply: header (12), status (4), version (4), active port (2), the
  // server's address (16), then the console's listening port.
  constexpr size_t kListenPortAt = 38;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
  std::vector<uint8_t> reply;
  // Each try waits up to a second for a reply, and one too short to hold the port counts as none.
  // The deadline is checked after a try, so even wait=0 asks once.
  while (!Discover(group, static_cast<uint16_t>(port), DiscoveryRequest(), through, 1000, reply) ||
         reply.size() < kListenPortAt + 2) {
    if (std::chrono::steady_clock::now() >= deadline) return "none";
    // A request that could not go out fails at once: no busy loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The port is sent high byte first: 0x13 0x88 is 5000.
  const uint16_t listen = static_cast<uint16_t>((reply[kListenPortAt] << 8) | reply[kListenPortAt + 1]);
  tRequest r;
  r.Id.fill(0x5C);
  tFrame answer;
  // Switched on before connecting, so that a command arriving right after admission is answered
  // too.
  sim.AnswerCommands(true);
  // The steps depend on each other and stop at the first that fails: connect, ask, get a command 1
  // frame back as the first frame, acknowledge. The connection goes to the address via, so the
  // console has to listen there.
  if (!sim.Connect(via, listen) || !sim.SendRequest(r) || !sim.NextFrame(answer, 10000) || answer.Command != 1 ||
      answer.Bytes.size() < 16 || !sim.SendAck())
    return "none";
  const int32_t interval = static_cast<int32_t>(Get32(answer.Bytes.data() + 12));
  // A third of the interval leaves room for late sends: 3000 gives 1000. Very short intervals are
  // held at 10 ms, so 20 gives 10 and not 6. For zero or a negative interval no keep-alive is
  // started.
  if (interval > 0) sim.KeepAlive(std::max(interval / 3, 10));
  return "joined " + std::to_string(listen);
}

}  // namespace

// Runs one line and returns its one answer line. It blocks for as long as the command waits or
// sleeps. "quit" is handled by the main loop and would be an error here.
std::string RunCommand(tPluginServerSim& sim, const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  auto ok = [](bool b) { return std::string(b ? "ok" : "error"); };
  if (verb == "connect") {
    std::string host;
    unsigned port = 0;
    in >> host >> port;
    return ok(sim.Connect(host, static_cast<uint16_t>(port)));
  }
  if (verb == "request") {
    tRequest r;
    std::string w;
    while (in >> w) {
      // Each word is split at its first "=", so a value may contain further ones but no white
      // space. An unknown key, or an id that is not 32 characters long, fails the command before
      // anything is sent.
      const size_t eq = w.find('=');
      const std::string key = w.substr(0, eq), value = eq == std::string::npos ? "" : w.substr(eq + 1);
      if (key == "version") r.Version = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
      else if (key == "magic") r.Magic = value;
      else if (key == "keepalive") r.KeepAlive = static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 0));
      else if (key == "description") r.Description = value;
      else if (key == "id" && value.size() == 32) {
        // Two hex digits make one byte: for i = 1 these are characters 2 and 3.
        for (size_t i = 0; i < 16; ++i) r.Id[i] = static_cast<uint8_t>(std::strtoul(value.substr(2 * i, 2).c_str(), nullptr, 16));
      } else return "error";
    }
    return ok(sim.SendRequest(r));
  }
  if (verb == "ack") return ok(sim.SendAck());
  if (verb == "alive") return ok(sim.SendKeepAlive());
  if (verb == "disconnect") {
    unsigned status = 0;
    in >> status;
    return ok(sim.SendDisconnect(status));
  }
  if (verb == "osc") {
    std::string path;
    std::vector<tArg> args;
    if (!ParseOscWords(in, path, args)) return "error";
    return ok(sim.SendOsc(path, args));
  }
  if (verb == "split" || verb == "slow") {
    unsigned ms = 0;
    std::string osc, path;
    std::vector<tArg> args;
    in >> ms >> osc;
    if (osc != "osc" || !ParseOscWords(in, path, args)) return "error";
    const std::vector<uint8_t> frame = tPluginServerSim::OscFrame(tPluginServerSim::OscMessage(path, args));
    // The first cut falls inside the magic and the second inside the length field, so neither the
    // header nor the length arrives in one piece.
    if (verb == "split") return ok(sim.SendSplit(frame, {5, 14}, ms));
    // Offset 16 is the end of the length field: the receiver knows how much is coming before the
    // body arrives.
    return ok(sim.SendSplit(frame, {16}, ms));
  }
  if (verb == "long") {
    unsigned length = 0;
    in >> length;
    std::vector<uint8_t> v = tPluginServerSim::Header(5);
    Put32(v, length);
    // The body is zeros and as long as announced, so the frame itself is complete: 1000 gives 1016
    // bytes.
    v.resize(v.size() + length, 0);
    return ok(sim.Send(v));
  }
  if (verb == "silence") {
    unsigned ms = 0;
    in >> ms;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return "ok";
  }
  if (verb == "next") {
    unsigned ms = 0;
    in >> ms;
    tFrame f;
    return sim.NextFrame(f, ms) ? DescribeFrame(f) : "none";
  }
  if (verb == "modes") {
    std::string answer = "modes";
    for (const int32_t m : sim.OperationModes()) answer += " " + std::to_string(m);
    return answer;
  }
  if (verb == "close") {
    // Ends the connection only; the keep-alive thread runs on until "keepalive -1" or the
    // destructor.
    sim.Close();
    return "ok";
  }
  if (verb == "answer") {
    std::string w;
    in >> w;
    sim.AnswerCommands(w == "on");
    return "ok";
  }
  if (verb == "result" || verb == "busy" || verb == "mute") {
    std::string name;
    if (!(in >> name)) return "error";
    // Starts from the defaults, and SetAnswer replaces the old entry, so these commands do not add
    // up: "busy" after "result" for the same name ends in code 0, not in the earlier code.
    tAnswer a;
    if (verb == "result") {
      in >> a.Code;
      std::string rest;
      std::getline(in, rest);
      // The rest of the line begins with the space after the code, which is dropped here. Without
      // a text, the default one stays.
      if (rest.size() > 1) a.Text = rest.substr(1);
    } else if (verb == "busy") {
      in >> a.BusyTimes;
    } else {
      a.Silent = true;
    }
    sim.SetAnswer(name, a);
    return "ok";
  }
  if (verb == "keepalive") {
    // Stays -1 if no number follows, which stops the keep-alive.
    int ms = -1;
    in >> ms;
    sim.KeepAlive(ms);
    return "ok";
  }
  if (verb == "discover") {
    std::string group, via, w;
    unsigned port = 0;
    in >> group >> port >> via;
    std::string magic = "Wave";
    uint32_t command = 1;
    while (in >> w) {
      if (w.rfind("magic=", 0) == 0) magic = w.substr(6);
      else if (w.rfind("command=", 0) == 0) command = static_cast<uint32_t>(std::strtoul(w.c_str() + 8, nullptr, 0));
    }
    uint32_t v4 = 0;
    // An IPv4 address names the adapter for an IPv4 group; any other text is read as a number, the
    // interface index an IPv6 group needs.
    const uint32_t through = net::ParseIPv4(via, v4) ? v4 : static_cast<uint32_t>(std::strtoul(via.c_str(), nullptr, 0));
    std::vector<uint8_t> reply;
    if (!Discover(group, static_cast<uint16_t>(port), DiscoveryRequest(1, magic, command), through, 1500, reply))
      return "none";
    return "reply " + std::to_string(reply.size());
  }
  if (verb == "join") return Join(sim, in);
  return "error";
}

}  // namespace pluginsim
