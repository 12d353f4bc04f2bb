/*
 * Carries console commands to outside devices and back. Outgoing values are looked up in the
 * bridge table, rescaled to each device's form and sent as OSC over UDP or queued as MIDI bytes;
 * incoming OSC and MIDI is matched against the same table and queued for ReadCommand. Nothing
 * flows until Open or ServiceBundles has stored a settings pointer whose first byte is not zero.
 * Queue notes which connection a value came from, and Deliver uses that note to keep a change from
 * echoing. MIDI ports are not touched here: the owner drains ReadMIDIOut and feeds WriteMIDIIn.
 */
#include "platform/relay/lib/Relay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <lo/lo_throw.h>
#include <unistd.h>

#include "platform/net/Net.h"
#include "platform/relay/lib/DeviceStore.h"
#include "platform/relay/lib/MIDIText.h"

namespace relay {

namespace {
// MIDI data bytes run from 0 to 127.
constexpr float kMIDIMax = 127;

// A value from one range into another; unchanged when either is empty.
float Rescale(float v, float fromMin, float fromMax, float toMin, float toMax) {
  // An empty source range would divide by zero below.
  if (fromMin == fromMax || toMin == toMax) return v;
  // Linear and not clamped: 5 from 0..10 into -60..0 gives -60 + 5 * 60 / 10 = -30, and a value
  // outside the source range lands outside the target range as well.
  return toMin + (v - fromMin) * (toMax - toMin) / (fromMax - fromMin);
}
// Copies the representation rather than converting the number: 1.0 gives 0x3F800000.
uint32_t Bits(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return u;
}
// Decides how Queue packs a received value: as float bits when true, as a rounded integer when
// false.
bool RealCommand(const tBridgeCommand& c) { return ControllerGroup(c.Group) || c.DataType == 1 || c.DataType == 2; }

// Leaves text as it was when the file cannot be opened, so callers must test the result before
// using it.
bool ReadWhole(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

// The old file stays whole until the new one is.
bool WriteWhole(const std::string& path, const std::string& text) {
  // Kept beside the target so that the rename stays within one file system.
  const std::string part = path + ".new";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing brings out a late write error, such as a full disk, while the old file can still be
    // kept.
    if (!out.flush()) {
      out.close();
      std::remove(part.c_str());
      return false;
    }
  }
  // The stream's scope has ended, so the new file is closed before it takes the old one's name.
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    return false;
  }
  return true;
}
}  // namespace

tControlRelay::tControlRelay(std::string folder) : folder_(std::move(folder)) {
  if (folder_.empty()) return;
  std::string text, error;
  // A missing file is no error: the table just stays empty. Only a file that is there but does not
  // parse leads to the clearing below.
  if (ReadWhole(folder_ + "/" + kTableFileName, text) && !tBridgeTable::Parse(text, table_, &head_, error)) {
    // A damaged table reads as none: the console then builds it again.
    table_.Clear();
    head_.clear();
  }
  // The devices the console set up stay from one start to the next; a
  // damaged file gives none rather than some (the log cannot be had yet:
  // the console sets it after loading).
  std::vector<tConnectionRec> devices;
  if (ReadWhole(folder_ + "/" + kDevicesFileName, text) && ParseDevices(text, devices, error))
    for (const tConnectionRec& d : devices) d.Write(AddConnection());
}

tControlRelay::~tControlRelay() { Close(); }

void tControlRelay::Log(const std::string& line) const {
  if (log_) log_(line.c_str());
}

// The table goes first and head_ changes only once it is on disk. When the devices then fail, the
// new table file stays beside the old device file and the result is false.
bool tControlRelay::Save(uint16_t build) {
  if (folder_.empty()) return false;
  const std::string head = kHeadText + std::to_string(build);
  const std::string path = folder_ + "/" + kTableFileName;
  if (!WriteWhole(path, table_.Text(head))) {
    Log("Bridge commands could not be saved to " + path);
    return false;
  }
  head_ = head;
  std::vector<tConnectionRec> devices;
  for (const uint8_t* r : items_) devices.push_back(tConnectionRec::Read(r));
  const std::string devicesPath = folder_ + "/" + kDevicesFileName;
  if (!WriteWhole(devicesPath, DevicesText(devices))) {
    Log("Device connections could not be saved to " + devicesPath);
    return false;
  }
  return true;
}

bool tControlRelay::Import(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Log("Command set not found: " + path);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // Parsed into a table of its own, so that an error in a late line cannot leave half a set in
  // table_.
  tBridgeTable set;
  std::string error;
  if (!tBridgeTable::Parse(text.str(), set, nullptr, error)) {
    Log("Command set " + path + " not loaded, " + error);
    return false;
  }
  table_.Merge(set);
  return true;
}

// Each record has its own heap block, so the pointer returned stays good while others are added,
// until DeleteConnection removes that record. The pointer array itself may move when it grows,
// which is why list_ is set again each time.
uint8_t* tControlRelay::AddConnection() {
  records_.push_back(std::make_unique<uint8_t[]>(kConnectionRecSize));
  std::memset(records_.back().get(), 0, kConnectionRecSize);
  items_.push_back(records_.back().get());
  list_.Items = items_.data();
  list_.Count = int32_t(items_.size());
  return items_.back();
}

void tControlRelay::DeleteConnection(int n) {
  if (n < 0 || n >= int(records_.size())) return;
  // Open sockets name their record by index: they are opened again.
  const uint8_t* settings = settings_;
  const bool wasOpen = IsOpen();
  Close();
  // Frees the record's block; the raw pointer in items_ must go with it.
  records_.erase(records_.begin() + n);
  items_.erase(items_.begin() + n);
  list_.Items = items_.empty() ? nullptr : items_.data();
  list_.Count = int32_t(items_.size());
  // The senders noted here are record indexes too: after deleting record 1 of three, the former
  // record 2 is record 1, and an old note would hold back the wrong device.
  lastSender_.clear();
  if (wasOpen) Open(settings);
}

// Reads the raw records on each call, so an edit made through Connections() counts at once. Open,
// by contrast, copies what it needs, and an edited OSC connection changes only when opened again.
bool tControlRelay::ProtocolEnabled(uint8_t protocol) const {
  for (const uint8_t* r : items_) {
    const auto c = tConnectionRec::Read(r);
    if (c.Enabled() && c.ProtocolType == protocol) return true;
  }
  return false;
}

// Either handle may be null: Open drops half-built entries, and a connection without a send port
// has no target.
tControlRelay::tOpen::~tOpen() {
  if (Target) lo_address_free(Target);
  if (Server) lo_server_free(Server);
}

// Closes first, so that the receive ports are free to be bound again. The settings pointer is kept
// even when external control is off, and is read again on later calls, so the memory behind it
// must outlive its use here.
void tControlRelay::Open(const uint8_t* settings) {
  Close();
  settings_ = settings;
  if (!ExternalControlOn()) return;
  uint32_t local = net::AnyAddress;
  if (const char* own = std::getenv("TARSINE_LOCAL_ADDRESS"); own && *own && !net::ParseIPv4(own, local)) {
    Log(std::string("TARSINE_LOCAL_ADDRESS ignored by the relay: not an IPv4 address: ") + own);
    local = net::AnyAddress;
  }
  for (int i = 0; i < int(items_.size()); ++i) {
    const auto c = tConnectionRec::Read(items_[size_t(i)]);
    if (!c.Enabled() || c.ProtocolType != ptOSC) continue;
    auto o = std::make_unique<tOpen>();
    o->Relay = this;
    o->Record = i;
    o->Name = c.Name;
    o->Bundles = c.Flags & cfBundles;
    o->Klang = c.Flags & cfKlang;
    if (!net::ParseIPv4(c.IPAddress, o->Address)) {
      Log("Device " + c.Name + " not opened: no valid IP address");
      continue;
    }
    // A port outside 1..65535 becomes 0, which means receive only: no target is made, and Take
    // accepts any source port from the device's address.
    o->SendPort = uint16_t(c.SendPort > 0 && c.SendPort < 65536 ? c.SendPort : 0);
    // Needed even for a device that is only sent to, since messages leave through the server's own
    // socket.
    if (c.ReceivePort <= 0 || c.ReceivePort > 65535) {
      Log("Device " + c.Name + " not opened: no receive port");
      continue;
    }
    // liblo binds a server to every address only: the socket is bound here,
    // on the address asked for, and takes the place of the one liblo opened
    // on a port of the system's choosing.
    const net::SocketHandle own = net::CreateUdp();
    if (own != net::InvalidSocket && net::Bind(own, local, uint16_t(c.ReceivePort)) == 0)
      o->Server = lo_server_new_with_proto("0", LO_UDP, &Malformed);
    // dup2 puts the bound socket under the descriptor number liblo already uses and closes the one
    // that was there. A failed bind also ends here, because Server is then still null.
    if (!o->Server || ::dup2(own, lo_server_get_socket_fd(o->Server)) < 0) {
      Log("Device " + c.Name + ": receive port " + std::to_string(c.ReceivePort) + " could not be opened");
      if (own != net::InvalidSocket) net::Close(own);
      continue;
    }
    // The server's descriptor now refers to the same socket, so this copy is spare.
    net::Close(own);
    // liblo keeps this raw pointer. It stays good because open_ moves only the unique_ptr, never
    // the tOpen it owns.
    lo_server_set_error_context(o->Server, o.get());
    // Null path and null types match every message; the table decides later what is known.
    lo_server_add_method(o->Server, nullptr, nullptr, &Received, o.get());
    if (o->SendPort) {
      o->Target = lo_address_new(c.IPAddress.c_str(), std::to_string(o->SendPort).c_str());
      if (!o->Target) Log("Device " + c.Name + ": nothing can be sent to " + c.IPAddress);
    }
    // Only complete entries get here, so everything in open_ has a server, while its target may be
    // null.
    open_.push_back(std::move(o));
  }
}

// Destroying the entries closes their sockets and drops unsent bundle messages. Commands already
// received stay queued.
void tControlRelay::Close() { open_.clear(); }

// The message stays the caller's, since Deliver may hand the same one to several connections; a
// bundling connection therefore keeps a clone until ServiceBundles. The last argument of notify_
// is 1 for outgoing and 0 for incoming traffic.
void tControlRelay::SendTo(tOpen& to, const std::string& path, lo_message m) {
  if (!to.Target) return;
  if (to.Bundles) {
    to.Pending.emplace_back(path, tLoMessage(lo_message_clone(m)));
    return;
  }
  if (notify_) {
    const auto bytes = OSCBytes(path, m);
    notify_(0, to.Name.c_str(), bytes.data(), int32_t(bytes.size()), 1);
  }
  // Sent from the server's socket, so the device sees the receive port as the source and can
  // answer to it.
  lo_send_message_from(to.Target, to.Server, path.c_str(), m);
}

void tControlRelay::ServiceBundles(const uint8_t* settings) {
  settings_ = settings;
  for (auto& o : open_) {
    if (o->Pending.empty()) continue;
    lo_bundle bundle = lo_bundle_new(LO_TT_IMMEDIATE);
    // Once added, a message is freed with the bundle, so its owner lets go of it. One that could
    // not be added stays owned and is freed by the clear below.
    for (auto& [path, m] : o->Pending)
      if (m && bundle && lo_bundle_add_message(bundle, path.c_str(), m.get()) == 0) m.release();
    // Emptied even when external control is off, so that old messages are not sent after it comes
    // back on.
    o->Pending.clear();
    if (bundle && ExternalControlOn()) {
      if (notify_) {
        size_t size = 0;
        // With no buffer given, liblo allocates one that the caller must free.
        if (void* bytes = lo_bundle_serialise(bundle, nullptr, &size)) {
          notify_(0, o->Name.c_str(), static_cast<const uint8_t*>(bytes), int32_t(size), 1);
          std::free(bytes);
        }
      }
      // Target cannot be null here: SendTo queues nothing for a connection without one.
      lo_send_bundle_from(o->Target, o->Server, bundle);
    }
    if (bundle) lo_bundle_free_recursive(bundle);
  }
}

// Builds each message when the first connection of its kind needs it. The optional tells "not
// tried yet" from "tried and gave nothing", so make runs at most once per kind even when it yields
// no message.
template <class tMake>
void tControlRelay::Deliver(const tBridgeCommand& c, const tID& key, int32_t n, uint8_t flag, tMake make) {
  // Record indexes start at 0, so -1 holds back no connection. It is also what Queue notes for a
  // value that came over MIDI.
  int sender = -1;
  if (flag == 1)
    if (auto it = lastSender_.find({c.Group, key, n}); it != lastSender_.end()) sender = it->second;
  // At most two messages: one for the KLANG device's form, one for the rest.
  std::optional<std::pair<std::string, tLoMessage>> built[2];
  for (auto& o : open_) {
    if (o->Record == sender) continue;
    auto& m = built[o->Klang ? 1 : 0];
    if (!m) {
      m.emplace();
      if (const tOutsideForm* f = c.Form(ptOSC, o->Klang)) *m = make(*f);
    }
    if (!m->first.empty() && m->second) SendTo(*o, m->first, m->second.get());
  }
}

// Looks the command up once, then serves both protocols from it: OSC through Deliver at once or
// with the next bundle, MIDI through midiOut_. An unknown or disabled command is dropped silently.
void tControlRelay::WriteCommand(const tID& id, uint16_t group, int32_t index, uint8_t flag, const std::string& text,
                                 float value) {
  if (!ExternalControlOn()) return;
  const auto [key, n] = tBridgeTable::Key(id, group, index);
  const tBridgeCommand* c = table_.Lookup(key, group);
  if (!c || !c->Enabled) return;
  const int32_t band = key[2];
  if (!open_.empty())
    Deliver(*c, key, n, flag, [&](const tOutsideForm& f) {
      std::pair<std::string, tLoMessage> out;
      out.first = tBridgeTable::AddressFor(f, n, band);
      if (out.first.empty()) return out;
      tOSCArg arg;
      // From the command's range into the form's: with -60..0 and 0..1, -30 is sent as 0.5.
      const float v = Rescale(value, c->Min, c->Max, f.Min, f.Max);
      // Text wins when either side asks for it; the number is then not sent.
      if (f.DataType == 4 || c->DataType == 4) {
        arg.Tag = 's';
        arg.Text = text.substr(0, 255);
      } else if (f.DataType == 0) {
        arg.Tag = 'i';
        arg.Int = int32_t(std::lround(v));
      } else {
        arg.Real = v;
      }
      out.second = NewOSCMessage({arg});
      return out;
    });
  // MIDI rides the surface's ports: port 1 carries the MIDI device's commands.
  if (const tOutsideForm* f = c->Form(ptMIDI); f && !f->Send.empty() && f->Covers(n) && ProtocolEnabled(ptMIDI)) {
    // A form with no range of its own gets 127 as its top: with Min and Max both 0 and a command
    // range of 0..1, 0.5 becomes 63.5 and is sent as 64.
    const float top = f->Min == f->Max ? kMIDIMax : f->Max;
    const float v = Rescale(value, c->Min, c->Max, f->Min, top);
    // The template takes the channel as an offset: with FirstChannel 1, number 5 passes 4.
    // WriteMIDIIn adds FirstChannel back.
    const auto bytes = HexToMIDIBytes(f->Send, n - f->FirstChannel, int32_t(std::lround(v)));
    if (!bytes.empty()) midiOut_.emplace_back(1, bytes);
  }
}

// Passes on a ready block of arguments without rescaling. Flag 0 means no sender is held back, so
// the device a change came from gets it too.
void tControlRelay::WriteOSC(const tID& id, uint16_t group, int32_t x, const std::string& tags, const uint8_t* data,
                             size_t count) {
  if (!ExternalControlOn()) return;
  const auto [key, n] = tBridgeTable::Key(id, group, x);
  const tBridgeCommand* c = table_.Lookup(key, group);
  if (!c || !c->Enabled) return;
  // Both forms may fail on the same block; one log line is enough.
  bool logged = false;
  Deliver(*c, key, x, 0, [&](const tOutsideForm& f) {
    std::pair<std::string, tLoMessage> out;
    out.first = tBridgeTable::AddressFor(f, x, key[2]);
    if (out.first.empty()) return out;
    out.second = OSCMessageFromBlock(tags, data, count);
    if (!out.second && !logged) {
      Log("OSC block for " + out.first + " not sent: it does not hold what its tags \"" + tags + "\" say");
      logged = true;
    }
    return out;
  });
}

// liblo calls Received from within the read, so received_ has grown by the time this returns.
// Datagrams beyond the bound wait in the socket for the next call.
void tControlRelay::Receive() {
  for (auto& o : open_) {
    // Bounded: a sender faster than the tick cannot hold the console here.
    for (int reads = 0; reads < 1024; ++reads)
      if (lo_server_recv_noblock(o->Server, 0) == 0) break;
  }
}

// The last argument is the tOpen given to lo_server_add_method. Returning 0 tells liblo that the
// message is handled.
int tControlRelay::Received(const char* path, const char*, lo_arg**, int, lo_message m, void* open) {
  auto& o = *static_cast<tOpen*>(open);
  o.Relay->Take(o, path, m);
  return 0;
}

void tControlRelay::Malformed(int, const char* message, const char* where) {
  // Called with the context of the server that read the datagram; a server
  // being made has none yet, and its failure is logged where it is made.
  const auto* o = static_cast<const tOpen*>(lo_error_get_context());
  if (!o) return;
  o->Relay->Log("OSC datagram for the device " + o->Name + " dropped: " + (message ? message : "malformed") +
                (where && *where ? std::string(" (") + where + ")" : std::string()));
}

void tControlRelay::Take(tOpen& from, const char* path, lo_message m) {
  // The sender is checked before anything of the message is looked at.
  const lo_address source = lo_message_get_source(m);
  const char* host = source ? lo_address_get_hostname(source) : nullptr;
  const char* port = source ? lo_address_get_port(source) : nullptr;
  uint32_t address = 0;
  const long sentFrom = port ? std::strtol(port, nullptr, 10) : 0;
  // Without a send port the address alone decides. With send port 8000, a message from the right
  // address but port 8001 is dropped.
  if (!host || !net::ParseIPv4(host, address) || address != from.Address ||
      (from.SendPort && sentFrom != from.SendPort)) {
    Log(std::string("OSC message from ") + (host ? host : "?") + ":" + (port ? port : "?") +
        " dropped: not the device " + from.Name);
    return;
  }
  if (!path) return;
  // Told of each accepted message, also of one the table does not know.
  if (notify_) {
    const auto bytes = OSCBytes(path, m);
    notify_(0, from.Name.c_str(), bytes.data(), int32_t(bytes.size()), 0);
  }
  const auto hit = table_.Match(path, ptOSC, from.Klang);
  if (!hit) return;
  const auto args = OSCArgs(m);
  Queue(*hit, &args, 0, from.Record, from.Klang);
}

// Turns a match from either protocol into a queued command; args is null for MIDI, and midiValue
// then holds the value.
void tControlRelay::Queue(const tCommandFor& hit, const std::vector<tOSCArg>* args, float midiValue, int from,
                          bool klang) {
  const tBridgeCommand& c = *hit.Command;
  const uint8_t protocol = args ? ptOSC : ptMIDI;
  const tOutsideForm* f = c.Form(protocol, klang);
  tReceived r;
  r.ID = tBridgeTable::IDFor(c, hit.N, hit.Band);
  r.Group = c.Group;
  r.Header = c.Header();
  r.Index = hit.N;
  // Take passes 0, so an OSC message with text or without arguments carries 0, which is rescaled
  // like any other value.
  float v = midiValue;
  if (args) {
    if (args->empty()) {
      // No argument asks for the current value.
      if (ControllerGroup(c.Group)) r.Index = -1;
    } else if ((*args)[0].Tag == 's') {
      r.Text = (*args)[0].Text.substr(0, 255);
    } else {
      v = (*args)[0].AsReal();
    }
  }
  if (f) {
    // Undoes the scaling of WriteCommand, with the same top of 127 for a MIDI form without a
    // range.
    const float top = protocol == ptMIDI && f->Min == f->Max ? kMIDIMax : f->Max;
    v = Rescale(v, f->Min, top, c.Min, c.Max);
  }
  // A real 0.5 goes out as 0x3F000000; an integer -3 goes through int32_t and becomes 0xFFFFFFFD.
  r.Value = RealCommand(c) ? Bits(v) : uint32_t(int32_t(std::lround(v)));
  // The key is made by the same function WriteCommand uses, so its later lookup finds this entry.
  // A MIDI value stores -1 over an earlier device, and the change then goes to every OSC
  // connection.
  lastSender_[{c.Group, tBridgeTable::Key(r.ID, c.Group, hit.N).first, hit.N}] = from;
  received_.push_back(std::move(r));
}

// The sockets are read only when the queue is empty, so a backlog is handed out in order first.
// Commands already queued are still given after external control goes off.
bool tControlRelay::ReadCommand(tReceived& out) {
  if (received_.empty() && ExternalControlOn()) Receive();
  if (received_.empty()) return false;
  out = std::move(received_.front());
  received_.pop_front();
  return true;
}

bool tControlRelay::ReadMIDIOut(int32_t& port, std::vector<uint8_t>& bytes) {
  if (midiOut_.empty()) return false;
  port = midiOut_.front().first;
  bytes = std::move(midiOut_.front().second);
  midiOut_.pop_front();
  return true;
}

void tControlRelay::WriteMIDIIn(int32_t port, const std::vector<uint8_t>& bytes) {
  if (!ExternalControlOn() || port < 1 || port > 3) return;
  if (!ProtocolEnabled(ptMIDI)) return;
  // One message at a time: a run holds several, each starting at a status byte.
  std::vector<std::vector<uint8_t>> messages;
  // 90 3C 40 80 3C 00 becomes two messages of three bytes. Data bytes before the first status byte
  // form a message of their own.
  for (uint8_t b : bytes) {
    if (b & 0x80 || messages.empty()) messages.emplace_back();
    messages.back().push_back(b);
  }
  for (const auto& m : messages)
    for (const auto& [key, c] : table_.Commands()) {
      const tOutsideForm* f = c.Form(ptMIDI);
      if (!c.Enabled || !f || f->ReceiveTemplate().empty()) continue;
      int32_t channel = 0, value = 0;
      if (!MatchMIDI(f->ReceiveTemplate(), m, channel, value)) continue;
      // The channel found is an offset from the form's first one and may still lie outside what
      // the form covers.
      const int32_t n = f->FirstChannel + channel;
      if (!f->Covers(n)) continue;
      Queue(tCommandFor{&c, n, -1}, nullptr, float(value), -1, false);
      // The first command that fits takes the message; later ones in the table do not see it.
      break;
    }
}

}  // namespace relay
