// Interface boxes and Vessik devices on the engine's ports as the console
// meets them. A box takes short messages in engine message 0x0B8B, each
// closed by the 8-bit sum of the bytes before it, and acknowledges them one
// by one; a Vessik device talks engine chat: discovery (kind 13) and
// control records (kind 14).
#include "tools/sim/engine/EngineSim.h"

namespace enginesim {

namespace {
constexpr uint16_t kBoxMessageID = 0x0B8B;
constexpr uint8_t kAck = 0x82, kStatusRequest = 0x83, kSetNetworkID = 0x84;
constexpr uint16_t kChatID = 0x0B2F;
constexpr int kDiscovery = 13, kControl = 14;
constexpr uint8_t kVessikSender = 2, kSocketReport = 0x11, kReplyNew = 1;
constexpr uint64_t kAnnounceMs = 1000;

// The sum wraps at 256. The bytes 02 82 give 0x84.
uint8_t Sum(const std::string& bytes) {
  unsigned s = 0;
  for (char c : bytes) s += static_cast<uint8_t>(c);
  return static_cast<uint8_t>(s);
}
}  // namespace

// Only the low 8 bits of the port pick the slot. Setting a box again replaces its configuration
// but keeps the messages and the refusal count gathered so far.
void TEngineSim::SetBox(int port, const TBoxConfig& config) {
  std::lock_guard<std::mutex> g(m_);
  auto& b = boxes_[static_cast<size_t>(port) & 0xFF];
  if (!b) b = std::make_unique<TBox>();
  b->Config = config;
}

std::vector<std::string> TEngineSim::BoxMessages(int port) {
  std::lock_guard<std::mutex> g(m_);
  const auto& b = boxes_[static_cast<size_t>(port) & 0xFF];
  return b ? b->Messages : std::vector<std::string>();
}

int TEngineSim::BoxRefused(int port) {
  std::lock_guard<std::mutex> g(m_);
  const auto& b = boxes_[static_cast<size_t>(port) & 0xFF];
  return b ? b->Refused : 0;
}

void TEngineSim::SendBoxMessage(int port, const std::string& message, bool badChecksum) {
  {
    std::lock_guard<std::mutex> g(m_);
    SendBoxWireLocked(static_cast<uint16_t>(port), message, badChecksum);
  }
  // Called after the lock is released, because m_ is not recursive: a callback that came back into
  // a method taking m_ would otherwise deadlock.
  if (OnOutput) OnOutput();
}

// The length byte counts itself and the message but not the checksum, so a message may have at
// most 254 bytes. The one-byte message 82 goes out as 02 82 84, or as 02 82 85 with a bad
// checksum.
void TEngineSim::SendBoxWireLocked(uint16_t port, const std::string& message, bool badChecksum) {
  std::string wire(1, static_cast<char>(message.size() + 1));
  wire += message;
  wire += static_cast<char>(Sum(wire) + (badChecksum ? 1 : 0));
  SendBytesLocked(kBoxMessageID, port, 0, reinterpret_cast<const uint8_t*>(wire.data()), wire.size());
}

// Returns false to leave a message to other handlers, which matters because HD-SDI cards use the
// same message ID. A damaged message for a known box still returns true: it is counted as refused
// and gets no answer. The caller must hold m_, since boxes_ is used here without taking it.
bool TEngineSim::ProcessBox(const SimMessage& m) {
  if (m.ID() != kBoxMessageID) return false;
  const uint16_t port = m.Band();
  TBox* b = boxes_[port & 0xFF].get();
  if (!b) return false;
  std::string bytes;
  // Data starts after three header words, and the last word is left out as well. Each word gives
  // four bytes, lowest first.
  for (size_t i = 0; 3 + i + 1 < m.Words.size(); ++i)
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>(m.Data(i) >> (8 * k)));
  const size_t length = bytes.empty() ? 0 : static_cast<uint8_t>(bytes[0]);
  // A length of at least 2 guarantees one message byte, so message[0] below exists. The second
  // test makes sure the checksum byte has arrived too; padding after it is cut off.
  if (length < 2 || length + 1 > bytes.size()) {
    ++b->Refused;
    return true;
  }
  const std::string wire = bytes.substr(0, length + 1);
  if (Sum(wire.substr(0, length)) != static_cast<uint8_t>(wire[length])) {
    ++b->Refused;
    return true;
  }
  const std::string message = wire.substr(1, length - 1);
  b->Messages.push_back(message);
  const uint8_t code = static_cast<uint8_t>(message[0]);
  // An acknowledgement is recorded but not acknowledged in turn, or the two sides would answer
  // each other without end.
  if (code == kAck) return true;
  // The new value is what a later status request reports. It is stored even when the box is set
  // not to acknowledge.
  if (code == kSetNetworkID && message.size() > 1) b->Config.Status = static_cast<uint8_t>(message[1]);
  // With Acknowledge off the box stays silent altogether, so a status request goes unanswered too.
  if (!b->Config.Acknowledge) return true;
  // The acknowledgement goes out before the status. With status 5, a request is answered by 02 82
  // 84 and then 03 83 05 8B.
  SendBoxWireLocked(port, std::string(1, static_cast<char>(kAck)), false);
  if (code == kStatusRequest)
    SendBoxWireLocked(port, std::string(1, static_cast<char>(kStatusRequest)) + static_cast<char>(b->Config.Status), false);
  return true;
}

void TEngineSim::SetVessik(int port, const TVessikConfig& config) {
  std::lock_guard<std::mutex> g(m_);
  auto& v = vessiks_[static_cast<size_t>(port) & 0xFF];
  if (!v) v = std::make_unique<TVessik>();
  v->Config = config;
  // Zero makes the announcement due at the next tick, so a changed version is announced without
  // waiting out the interval. Recorded controls and replies are kept.
  v->NextAnnounceMs = 0;
}

std::vector<TEngineSim::TDeviceRecord> TEngineSim::VessikControls(int port) {
  std::lock_guard<std::mutex> g(m_);
  const auto& v = vessiks_[static_cast<size_t>(port) & 0xFF];
  return v ? v->Controls : std::vector<TDeviceRecord>();
}

std::vector<uint8_t> TEngineSim::VessikReplies(int port) {
  std::lock_guard<std::mutex> g(m_);
  const auto& v = vessiks_[static_cast<size_t>(port) & 0xFF];
  return v ? v->Replies : std::vector<uint8_t>();
}

// Sends an eight-byte control text with socket and value lowest byte first. Socket 0x0102 becomes
// 02 01, and the value -2 becomes FE FF FF FF.
void TEngineSim::SendVessikValue(int port, uint8_t parameter, uint16_t socket, int32_t value) {
  const uint32_t u = static_cast<uint32_t>(value);
  {
    std::lock_guard<std::mutex> g(m_);
    SendChatLocked(static_cast<uint16_t>(port), kControl,
                   {0, parameter, static_cast<uint8_t>(socket), static_cast<uint8_t>(socket >> 8),
                    static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                    static_cast<uint8_t>(u >> 24)});
  }
  if (OnOutput) OnOutput();
}

// The head word holds the text length in its upper half and the kind in its lower half. A
// four-byte discovery text has the head 0x0004000D.
void TEngineSim::SendChatLocked(uint16_t port, int kind, const std::vector<uint8_t>& text) {
  const uint32_t head = static_cast<uint32_t>(text.size()) << 16 | static_cast<uint32_t>(kind);
  SendBytesLocked(kChatID, port, 0, text.data(), text.size(), {head});
}

void TEngineSim::TickVessiksLocked(uint64_t nowMs) {
  for (size_t port = 0; port < vessiks_.size(); ++port) {
    TVessik* v = vessiks_[port].get();
    if (!v || !v->Config.Present || nowMs < v->NextAnnounceMs) continue;
    // The next time is counted from now, not from the time that was due, so a late tick sends one
    // announcement and no burst to catch up.
    v->NextAnnounceMs = nowMs + kAnnounceMs;
    const uint16_t version = v->Config.Version;
    SendChatLocked(static_cast<uint16_t>(port), kDiscovery,
                   {kVessikSender, 0, static_cast<uint8_t>(version), static_cast<uint8_t>(version >> 8)});
  }
}

// Once a device is set on the port, chat of any kind is taken, including kinds that are then
// ignored. The caller must hold m_.
bool TEngineSim::ProcessVessik(const SimMessage& m) {
  if (m.ID() != kChatID) return false;
  TVessik* v = vessiks_[m.Band() & 0xFF].get();
  if (!v) return false;
  const uint32_t head = m.Data(0);
  const int kind = static_cast<int>(head & 0xFFFF);
  const size_t length = head >> 16;
  std::vector<uint8_t> text;
  for (size_t i = 0; i < length; ++i) text.push_back(static_cast<uint8_t>(m.Data(1 + i / 4) >> (8 * (i % 4))));
  if (kind == kControl) {
    // Controls are recorded with the simulator's time even while the device is not Present, and
    // get no answer here.
    v->Controls.push_back({nowMs_, text});
    return true;
  }
  if (kind != kDiscovery || text.size() < 2) return true;
  v->Replies.push_back(text[1]);
  // The reply code has been recorded by now, whatever it is. Just code 1 to a present device
  // brings on the socket report.
  if (text[1] != kReplyNew || !v->Config.Present) return true;
  const TVessikConfig& c = v->Config;
  std::vector<uint8_t> report{kVessikSender, kSocketReport, static_cast<uint8_t>(c.Version),
                              static_cast<uint8_t>(c.Version >> 8)};
  // Appends one side as a 16-bit count, low byte first, then one byte per socket. Types 1, 2, 3
  // become 03 00 01 02 03; an empty side is 00 00.
  auto side = [&report](const std::vector<uint8_t>& types) {
    report.push_back(static_cast<uint8_t>(types.size()));
    report.push_back(static_cast<uint8_t>(types.size() >> 8));
    report.insert(report.end(), types.begin(), types.end());
  };
  side(c.Inputs);
  side(c.Outputs);
  SendChatLocked(m.Band(), kDiscovery, report);
  return true;
}

}  // namespace enginesim
