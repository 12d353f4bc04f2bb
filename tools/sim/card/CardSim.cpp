/*
 * Simulates the card end of a serial link. Feed passes each incoming byte to one of two parsers,
 * application messages or boot loader packets, chosen by a single mode flag; replies collect in an
 * output buffer until TakeOutput drains it. An enter-boot-loader message switches to the loader,
 * where download, data and reset packets follow in that order, and the reset switches back. Both
 * parsers share one buffer of unfinished input, so it is cleared when the mode changes. The
 * parsing, answering and Emit helpers take no lock themselves and rely on their caller holding it.
 */
#include "tools/sim/card/CardSim.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "tools/sim/common/SimWait.h"

namespace cardsim {

namespace {
// Card message codes the card acts on.
constexpr uint8_t kMessageError = 2;
constexpr uint8_t kEnterBootLoader = 4;
constexpr uint8_t kStatus = 30;
constexpr uint8_t kNetwork = 31;
constexpr uint8_t kUpdateFPGA = 39;
constexpr uint8_t kRackVoltage = 43;
constexpr uint8_t kClearToSend = 50;
// The automatic mic mixer card's messages: weight, group and floor in
// (channel, byte), the share meter out.
constexpr uint8_t kAMMCard = 33;
constexpr uint8_t kAMMWeight = 70, kAMMGroup = 71, kAMMShareMeter = 72, kAMMFloor = 75;
// The KLANG card's messages (each asked with data byte 0) and the AVB
// card's settings.
constexpr uint8_t kKlangCard = 36, kAVBCard = 37;
// Answer tests these codes as a range from kKlangIP to kKlangPorts, so a new code must lie between
// them to reach KlangMessage.
constexpr uint8_t kKlangIP = 96, kKlangSerial = 97, kKlangName = 98, kKlangVersion = 99, kKlangWriteLog = 100,
                  kKlangPorts = 101;
constexpr uint8_t kAVBSampleRate = 81, kAVBNetworkMode = 82;
constexpr size_t kKlangIPBytes = 14;
// Weights and floors travel as dB + 150.
constexpr float kAMMByteOffset = 150.0f;
// Link byte of a card whose application (re)starts.
constexpr uint8_t kApplicationRunning = 0xAA;
// Boot loader.
constexpr uint8_t kAck = 0xCC;
constexpr uint8_t kNak = 0x33;
constexpr uint8_t kPing = 0x20;
constexpr uint8_t kDownload = 0x21;
constexpr uint8_t kGetStatus = 0x23;
constexpr uint8_t kSendData = 0x24;
constexpr uint8_t kReset = 0x25;
constexpr uint8_t kSuccess = 0x40;
constexpr uint8_t kUnknownCommand = 0x41;
constexpr uint8_t kBadAddress = 0x43;
constexpr uint8_t kFlashFailure = 0x44;
constexpr uint32_t kFlashBytes = 256 * 1024;
}  // namespace

// The length byte counts itself and the payload but not the checksum, while the checksum covers
// the length too: payload {50, 1} becomes {3, 50, 1, 54}. The payload may be 254 bytes at most, or
// the length no longer fits its byte.
std::vector<uint8_t> CardFrame(const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> f;
  f.reserve(payload.size() + 2);
  f.push_back(static_cast<uint8_t>(payload.size() + 1));
  f.insert(f.end(), payload.begin(), payload.end());
  uint8_t sum = 0;
  for (uint8_t b : f) sum = static_cast<uint8_t>(sum + b);
  f.push_back(sum);
  return f;
}

TCardSim::TCardSim(TCardConfig config) : config_(std::move(config)) {}

// Only appends; the caller must already hold lock_.
void TCardSim::Emit(const std::vector<uint8_t>& bytes) { output_.insert(output_.end(), bytes.begin(), bytes.end()); }

void TCardSim::Feed(const uint8_t* data, size_t count) {
  {
    std::lock_guard<std::mutex> g(lock_);
    // Counted before parsing, so bytes that a silent loader drops are included.
    rawBytes_ += count;
    for (size_t i = 0; i < count; ++i) {
      // The mode is looked at for each byte because a message inside this very buffer can change
      // it; the bytes after it then go to the other parser.
      if (bootLoader_)
        FeedLoader(data[i]);
      else
        FeedApplication(data[i]);
    }
  }
  // Notified after the lock is released, so a woken waiter can take it at once.
  changed_.notify_all();
}

// Collects bytes until a whole frame is there, then records and answers it, and goes on while
// complete frames remain.
void TCardSim::FeedApplication(uint8_t b) {
  pending_.push_back(b);
  for (;;) {
    if (pending_.empty()) return;
    uint8_t first = pending_[0];
    // A length below 3 cannot start a frame here. This also guarantees every payload at least two
    // bytes, so Answer may read p[0] unchecked.
    if (first <= 2) {
      pending_.erase(pending_.begin());
      continue;
    }
    if (first == 'U' && pending_.size() >= 2 && pending_[1] == 'U') {
      // The application answers the auto-baud: it is not the loader.
      pending_.erase(pending_.begin(), pending_.begin() + 2);
      if (config_.AnswerStatus) Emit({kApplicationRunning});
      continue;
    }
    // A lone 'U' may be the first half of an auto-baud pair or the length of an 85-byte message;
    // only the next byte tells.
    if (first == 'U' && pending_.size() < 2) return;
    // The length leaves out the checksum, hence one byte more: a first byte of 3 needs four bytes
    // in all.
    if (pending_.size() < static_cast<size_t>(first) + 1) return;
    uint8_t sum = 0;
    for (size_t i = 0; i < first; ++i) sum = static_cast<uint8_t>(sum + pending_[i]);
    if (sum != pending_[first]) {
      // A damaged message: the card asks for a fresh start.
      pending_.clear();
      Emit(CardFrame({kMessageError, 0}));
      return;
    }
    std::vector<uint8_t> payload(pending_.begin() + 1, pending_.begin() + first);
    pending_.erase(pending_.begin(), pending_.begin() + first + 1);
    // Recorded before answering, so messages the card ignores still show up in Received and
    // CountReceived.
    received_.push_back({payload});
    Answer(payload);
    if (bootLoader_) {
      // Bytes after the switch belong to the loader.
      std::vector<uint8_t> rest;
      rest.swap(pending_);
      for (uint8_t r : rest) FeedLoader(r);
      return;
    }
  }
}

// Messages that belong to one card type are tried first. On another type the same codes fall
// through to the switch, which ignores the ones it does not know.
void TCardSim::Answer(const std::vector<uint8_t>& p) {
  if (config_.CardType == kAMMCard && (p[0] == kAMMWeight || p[0] == kAMMGroup || p[0] == kAMMFloor)) {
    AMMMessage(p);
    return;
  }
  if (config_.CardType == kKlangCard && p[0] >= kKlangIP && p[0] <= kKlangPorts) {
    KlangMessage(p);
    return;
  }
  if (config_.CardType == kAVBCard && (p[0] == kAVBSampleRate || p[0] == kAVBNetworkMode)) {
    if (p.size() < 2) return;
    if (p[0] == kAVBSampleRate) {
      // The raw byte is kept for the next status answer, while the rate in Hz goes into the
      // configuration: 0 gives 96000, any other value 48000. Nothing is sent back here.
      avbRate_ = p[1];
      config_.SampleRate = p[1] == 0 ? 96000 : 48000;
    } else {
      avbMode_ = p[1];
    }
    return;
  }
  switch (p[0]) {
    case kStatus: {
      if (!config_.AnswerStatus) return;
      std::string f = config_.FPGAVersion;
      // Padded with blanks or cut to exactly ten characters, so the fixed indexes below stay in
      // range. The pieces go out in the order 6-9, 2-5, 0-1: "ABCDEFGHIJ" is sent as "GHIJCDEFAB".
      f.resize(10, ' ');
      std::vector<uint8_t> s{kStatus, 0, config_.CardType, config_.Version, config_.Temperature};
      for (int i = 6; i < 10; ++i) s.push_back(static_cast<uint8_t>(f[static_cast<size_t>(i)]));
      for (int i = 2; i < 6; ++i) s.push_back(static_cast<uint8_t>(f[static_cast<size_t>(i)]));
      s.push_back(static_cast<uint8_t>(f[0]));
      s.push_back(static_cast<uint8_t>(f[1]));
      // Low byte first: 48000 (0xBB80) goes out as 80 BB 00 00.
      for (int i = 0; i < 4; ++i) s.push_back(static_cast<uint8_t>(config_.SampleRate >> (8 * i)));
      Emit(CardFrame(s));
      if (config_.CardType == kAVBCard) {
        Emit(CardFrame({kAVBSampleRate, avbRate_}));
        Emit(CardFrame({kAVBNetworkMode, avbMode_}));
      }
      Emit(CardFrame({kClearToSend, 1}));
      break;
    }
    case kEnterBootLoader:
      // No reply is sent; from the next byte on, Feed uses the loader's parser.
      bootLoader_ = true;
      pending_.clear();
      break;
    case kUpdateFPGA: {
      if (p.size() < 4) break;
      uint8_t kind = p[1];
      // Kind 0 starts an image and gives its packet count, high byte first; kind 1 appends data;
      // kind 2 checks the whole.
      if (kind == 0) {
        fpga_.clear();
        fpgaPackets_ = static_cast<uint32_t>(p[2]) << 8 | p[3];
        fpgaVerified_ = false;
        Emit(CardFrame({kUpdateFPGA, 0, 0, 0, 0}));
      } else if (kind == 1) {
        // Bytes 2 and 3 are only echoed in the reply; the data is stored in order of arrival.
        fpga_.insert(fpga_.end(), p.begin() + 4, p.end());
        Emit(CardFrame({kUpdateFPGA, 1, 0, p[2], p[3]}));
      } else if (kind == 2) {
        uint16_t sum = 0;
        for (uint8_t b : fpga_) sum = static_cast<uint16_t>(sum + b);
        // Both the 16-bit byte sum and the number of 128-byte packets, rounded up, must match: 300
        // bytes make (300 + 127) / 128 = 3 packets. The reply carries 0 for a match and 2
        // otherwise.
        fpgaVerified_ = sum == (p[2] << 8 | p[3]) && (fpga_.size() + 127) / 128 == fpgaPackets_;
        Emit(CardFrame({kUpdateFPGA, 2, static_cast<uint8_t>(fpgaVerified_ ? 0 : 2), 0, 0}));
      }
      break;
    }
    case kNetwork:
      if (rack_.Present && p.size() >= 6) {
        std::vector<uint16_t> words;
        // Words are low byte first and start after the code and one further byte; an odd byte at
        // the end is left out.
        for (size_t i = 2; i + 1 < p.size(); i += 2) words.push_back(static_cast<uint16_t>(p[i] | p[i + 1] << 8));
        RackMessage(words);
      }
      break;
    default:
      break;
  }
}

// Loader packets are length, checksum, command, data. Unlike an application frame, the length
// counts the whole packet, checksum included, so 3 is the smallest.
void TCardSim::FeedLoader(uint8_t b) {
  if (silent_) return;
  pending_.push_back(b);
  for (;;) {
    if (pending_.empty()) return;
    uint8_t first = pending_[0];
    if (first == 0 || first == kAck) {  // fillers and the console's acknowledgements
      pending_.erase(pending_.begin());
      continue;
    }
    if (first == 'U') {
      if (pending_.size() < 2) return;
      if (pending_[1] == 'U') {
        pending_.erase(pending_.begin(), pending_.begin() + 2);
        // Pairs are counted even when ignored: with IgnoreAutoBauds at 2 the third pair is the
        // first to be answered.
        if (autoBauds_++ < faults_.IgnoreAutoBauds) continue;
        Emit({0, kAck});
        continue;
      }
    }
    if (first < 3) {
      pending_.erase(pending_.begin());
      continue;
    }
    if (pending_.size() < first) return;
    std::vector<uint8_t> packet(pending_.begin(), pending_.begin() + first);
    pending_.erase(pending_.begin(), pending_.begin() + first);
    LoaderPacket(packet);
    // The packet just handled may have silenced the loader; what is left must not be answered.
    // After a reset packet the buffer is empty, so the loop ends by itself.
    if (silent_) {
      pending_.clear();
      return;
    }
  }
}

void TCardSim::LoaderPacket(const std::vector<uint8_t>& packet) {
  uint8_t sum = 0;
  // The sum covers command and data only, so a ping is {3, 0x20, 0x20}.
  for (size_t i = 2; i < packet.size(); ++i) sum = static_cast<uint8_t>(sum + packet[i]);
  if (sum != packet[1]) {
    ++naks_;
    Emit({0, kNak});
    return;
  }
  uint8_t cmd = packet[2];
  std::vector<uint8_t> data(packet.begin() + 3, packet.end());
  if (cmd == kSendData && faults_.NakEveryDataPacket > 0) {
    // A refused packet does not advance dataPackets_, so its repeat gets the same number; the list
    // lets that repeat through. With a setting of 3, packet 3 is refused once, then accepted, and
    // packet 6 is the next refused.
    int next = dataPackets_ + 1;
    if (next % faults_.NakEveryDataPacket == 0 &&
        std::find(nakedPackets_.begin(), nakedPackets_.end(), next) == nakedPackets_.end()) {
      nakedPackets_.push_back(next);
      ++naks_;
      Emit({0, kNak});
      return;
    }
  }
  // The acknowledgement only says that the packet arrived intact. Whether the command worked is
  // kept in loaderStatus_ until a kGetStatus asks for it.
  Emit({0, kAck});
  switch (cmd) {
    case kPing:
      break;
    case kDownload:
      // The size is in data bytes 4 to 7, high byte first. A shorter packet declares 0, which
      // still reports success but can never verify at the reset.
      declaredSize_ = data.size() >= 8 ? static_cast<uint32_t>(data[4]) << 24 | static_cast<uint32_t>(data[5]) << 16 |
                                             static_cast<uint32_t>(data[6]) << 8 | data[7]
                                       : 0;
      flash_.clear();
      verified_ = false;
      dataPackets_ = 0;
      loaderStatus_ = declaredSize_ <= kFlashBytes ? kSuccess : kBadAddress;
      break;
    case kSendData:
      ++dataPackets_;
      flash_.insert(flash_.end(), data.begin(), data.end());
      // Bytes beyond the declared size are stored all the same; only the status shows the failure.
      loaderStatus_ = flash_.size() <= declaredSize_ ? kSuccess : kFlashFailure;
      // This packet has already been acknowledged; the silence begins with the next byte and lasts
      // until SetFaults.
      if (faults_.SilentAfterDataPackets > 0 && dataPackets_ >= faults_.SilentAfterDataPackets) silent_ = true;
      break;
    case kGetStatus:
      // The status is the only byte summed, so it serves as its own checksum: {3, 0x40, 0x40} for
      // success.
      Emit({3, loaderStatus_, loaderStatus_});
      break;
    case kReset:
      // Verified here means that the stored size equals the declared, non-zero one; the content is
      // not compared.
      verified_ = declaredSize_ > 0 && flash_.size() == declaredSize_;
      bootLoader_ = false;
      pending_.clear();
      Emit({kApplicationRunning});
      break;
    default:
      loaderStatus_ = kUnknownCommand;
      break;
  }
}

// Adds to what the caller already has in out, and hands over each byte once.
void TCardSim::TakeOutput(std::vector<uint8_t>& out) {
  std::lock_guard<std::mutex> g(lock_);
  out.insert(out.end(), output_.begin(), output_.end());
  output_.clear();
}

bool TCardSim::InBootLoader() {
  std::lock_guard<std::mutex> g(lock_);
  return bootLoader_;
}

std::vector<TCardMessage> TCardSim::Received() {
  std::lock_guard<std::mutex> g(lock_);
  return received_;
}

size_t TCardSim::CountReceived(uint8_t code) {
  std::lock_guard<std::mutex> g(lock_);
  return static_cast<size_t>(
      std::count_if(received_.begin(), received_.end(), [code](const TCardMessage& m) { return m.Code() == code; }));
}

// Rebuilds the word messages from the recorded ones, skips those whose sum is wrong and strips the
// sum: {5, 2, 7} is returned as {5, 2}.
std::vector<std::vector<uint16_t>> TCardSim::NetworkMessages() {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<std::vector<uint16_t>> out;
  for (const TCardMessage& m : received_) {
    if (m.Code() != kNetwork || m.Payload.size() < 6) continue;
    std::vector<uint16_t> words;
    for (size_t i = 2; i + 1 < m.Payload.size(); i += 2)
      words.push_back(static_cast<uint16_t>(m.Payload[i] | m.Payload[i + 1] << 8));
    // The last word is the sum of the others.
    uint16_t sum = 0;
    for (size_t i = 0; i + 1 < words.size(); ++i) sum = static_cast<uint16_t>(sum + words[i]);
    if (words.size() < 3 || words.back() != sum) continue;
    words.pop_back();
    out.push_back(words);
  }
  return out;
}

std::vector<uint8_t> TCardSim::Flash() {
  std::lock_guard<std::mutex> g(lock_);
  return flash_;
}

bool TCardSim::ImageVerified() {
  std::lock_guard<std::mutex> g(lock_);
  return verified_;
}

std::vector<uint8_t> TCardSim::FPGAImage() {
  std::lock_guard<std::mutex> g(lock_);
  return fpga_;
}

bool TCardSim::FPGAVerified() {
  std::lock_guard<std::mutex> g(lock_);
  return fpgaVerified_;
}

int TCardSim::AutoBaudCount() {
  std::lock_guard<std::mutex> g(lock_);
  return autoBauds_;
}

int TCardSim::NaksSent() {
  std::lock_guard<std::mutex> g(lock_);
  return naks_;
}

int TCardSim::DataPackets() {
  std::lock_guard<std::mutex> g(lock_);
  return dataPackets_;
}

size_t TCardSim::RawBytesReceived() {
  std::lock_guard<std::mutex> g(lock_);
  return rawBytes_;
}

bool TCardSim::WaitFor(const std::function<bool()>& condition, uint32_t timeoutMs) {
  return simcommon::WaitUntil(lock_, changed_, condition, timeoutMs);
}

// Replaces everything, including names, ports, addresses and the sample rate set by earlier
// messages; avbRate_ and avbMode_ stay as they are.
void TCardSim::SetConfig(const TCardConfig& config) {
  std::lock_guard<std::mutex> g(lock_);
  config_ = config;
}

void TCardSim::SetFaults(const TCardFaults& faults) {
  std::lock_guard<std::mutex> g(lock_);
  faults_ = faults;
  // A silenced loader answers again and packet numbers can be refused anew, but the auto-baud and
  // data packet counts run on.
  silent_ = false;
  nakedPackets_.clear();
}

void TCardSim::SendMessage(const std::vector<uint8_t>& payload) {
  std::lock_guard<std::mutex> g(lock_);
  Emit(CardFrame(payload));
}

void TCardSim::SendNetworkMessage(uint16_t code, const std::vector<uint16_t>& data) {
  std::lock_guard<std::mutex> g(lock_);
  EmitNetwork(code, data);
}

// The second word counts the code, itself and the data, and the last is the 16-bit sum: code 5
// with data {1} gives 5, 3, 1, 9. More than 123 data words would overflow the frame's length byte.
void TCardSim::EmitNetwork(uint16_t code, const std::vector<uint16_t>& data) {
  std::vector<uint16_t> words{code, static_cast<uint16_t>(data.size() + 2)};
  words.insert(words.end(), data.begin(), data.end());
  uint16_t sum = 0;
  for (uint16_t w : words) sum = static_cast<uint16_t>(sum + w);
  words.push_back(sum);
  std::vector<uint8_t> p{kNetwork, 0};
  for (uint16_t w : words) {
    p.push_back(static_cast<uint8_t>(w));
    p.push_back(static_cast<uint8_t>(w >> 8));
  }
  Emit(CardFrame(p));
}

// Takes no lock here because SendMessage does, and the mutex cannot be taken twice by one thread.
// A negative nominal travels as two's complement: -15 as 241.
void TCardSim::SendRackVoltage(uint8_t side, int8_t nominal, uint8_t tenths) {
  SendMessage({kRackVoltage, 0, side, static_cast<uint8_t>(nominal), tenths});
}

void TCardSim::SendRaw(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> g(lock_);
  Emit(bytes);
}

void TCardSim::AMMMessage(const std::vector<uint8_t>& p) {
  if (p.size() < 3) return;
  const uint8_t channel = p[1], value = p[2];
  if (p[0] == kAMMFloor) {
    // A byte of 150 is 0 dB and 140 is -10 dB. Floors play no part in the shares, so none are
    // sent.
    if (channel < 2) ammFloor_[channel] = float(value) - kAMMByteOffset;
    return;
  }
  if (channel >= ammWeight_.size()) return;
  if (p[0] == kAMMWeight)
    ammWeight_[channel] = float(value) - kAMMByteOffset;
  else
    ammGroup_[channel] = value <= 2 ? value : 0;
  EmitAMMShares();
}

// A channel's share is its linear weight over its group's total, scaled to 255: two channels at 0
// dB alone in a group get 128 each. Group 0 means no group and a share of 0. Only changed shares
// are sent, yet one new weight can change the whole group.
void TCardSim::EmitAMMShares() {
  std::array<double, 3> sum{};
  for (size_t i = 0; i < ammWeight_.size(); ++i)
    if (ammGroup_[i]) sum[ammGroup_[i]] += std::pow(10.0, ammWeight_[i] / 20.0);
  for (size_t i = 0; i < ammWeight_.size(); ++i) {
    const uint8_t g = ammGroup_[i];
    const int share = g && sum[g] > 0 ? int(std::lround(255.0 * std::pow(10.0, ammWeight_[i] / 20.0) / sum[g])) : 0;
    if (share == ammShareSent_[i]) continue;
    ammShareSent_[i] = share;
    Emit(CardFrame({kAMMShareMeter, static_cast<uint8_t>(i), static_cast<uint8_t>(share)}));
    ++ammSharesSent_;
  }
}

void TCardSim::EmitKlangIP(uint8_t Index) {
  const TCardConfig::TKlangIP& ip = config_.KlangIP[Index];
  std::vector<uint8_t> m{kKlangIP, 0, 2, Index};
  for (const auto* a : {&ip.Address, &ip.Mask, &ip.Gateway}) m.insert(m.end(), a->begin(), a->end());
  m.push_back(ip.DHCP);
  Emit(CardFrame(m));
}

// For the name and the ports a second byte of 2 sets the value and anything else asks for it; the
// address message is told apart by its third byte instead.
void TCardSim::KlangMessage(const std::vector<uint8_t>& p) {
  const uint8_t ask = p.size() > 1 ? p[1] : 0;
  const auto text = [](uint8_t code, const std::string& t) {
    std::vector<uint8_t> m;
    m.reserve(2 + t.size());
    m.push_back(code);
    m.push_back(1);
    m.insert(m.end(), t.begin(), t.end());
    return m;
  };
  switch (p[0]) {
    case kKlangIP:
      if (p.size() >= 3 && p[2] == 0) {
        EmitKlangIP(0);
        EmitKlangIP(1);
      } else if (p.size() >= 3 + kKlangIPBytes && p[2] == 1) {
        // The configured settings; a fixed address is in use at once.
        klangRecords_.emplace_back(p.begin() + 3, p.begin() + 3 + long(kKlangIPBytes));
        TCardConfig::TKlangIP& c = config_.KlangIP[0];
        std::copy(p.begin() + 4, p.begin() + 8, c.Address.begin());
        std::copy(p.begin() + 8, p.begin() + 12, c.Mask.begin());
        std::copy(p.begin() + 12, p.begin() + 16, c.Gateway.begin());
        c.DHCP = p[16];
        // With DHCP on, the settings in use (record 1) keep their former values.
        if (c.DHCP == 0) config_.KlangIP[1] = c;
      }
      break;
    case kKlangSerial: Emit(CardFrame(text(kKlangSerial, config_.KlangSerial))); break;
    case kKlangName:
      if (ask == 2) config_.KlangName.assign(p.begin() + 2, p.end());
      else Emit(CardFrame(text(kKlangName, config_.KlangName)));
      break;
    case kKlangVersion:
      Emit(CardFrame({kKlangVersion, 1, config_.KlangVersion[0], config_.KlangVersion[1], config_.KlangVersion[2]}));
      break;
    case kKlangWriteLog:
      // A configured value above 255 leaves the request unanswered.
      if (config_.KlangWriteLogAck <= 255) Emit(CardFrame({kKlangWriteLog, 1, static_cast<uint8_t>(config_.KlangWriteLogAck)}));
      break;
    case kKlangPorts: {
      // Ports are high byte first, so 0x23 0x28 is 9000. Byte 2, where the answer carries the
      // device code, is not read; a message that is too short changes nothing.
      if (ask == 2) {
        // The console sets the ports the card's external control uses.
        if (p.size() >= 7)
          config_.KlangPorts = {static_cast<uint16_t>(p[3] << 8 | p[4]), static_cast<uint16_t>(p[5] << 8 | p[6])};
        break;
      }
      const auto [out, in] = config_.KlangPorts;
      Emit(CardFrame({kKlangPorts, 1, config_.KlangDeviceCode, static_cast<uint8_t>(out >> 8), static_cast<uint8_t>(out),
                      static_cast<uint8_t>(in >> 8), static_cast<uint8_t>(in)}));
      break;
    }
    default: break;
  }
}

std::vector<std::vector<uint8_t>> TCardSim::KlangIPRecords() {
  std::lock_guard<std::mutex> g(lock_);
  return klangRecords_;
}

std::string TCardSim::KlangName() {
  std::lock_guard<std::mutex> g(lock_);
  return config_.KlangName;
}

std::array<uint16_t, 2> TCardSim::KlangPorts() {
  std::lock_guard<std::mutex> g(lock_);
  return config_.KlangPorts;
}

int TCardSim::AVBSampleRate() {
  std::lock_guard<std::mutex> g(lock_);
  return avbRate_;
}

int TCardSim::AVBNetworkMode() {
  std::lock_guard<std::mutex> g(lock_);
  return avbMode_;
}

void TCardSim::SendAMMShareMeter(uint8_t Channel, uint8_t Share) {
  std::lock_guard<std::mutex> g(lock_);
  // Leaves ammShareSent_ alone, so EmitAMMShares still compares with the last share it worked out
  // itself.
  Emit(CardFrame({kAMMShareMeter, Channel, Share}));
  ++ammSharesSent_;
}

float TCardSim::AMMWeight(int Channel) {
  std::lock_guard<std::mutex> g(lock_);
  // An out-of-range channel gives 0, which is also a valid weight of 0 dB.
  return Channel >= 0 && Channel < 64 ? ammWeight_[size_t(Channel)] : 0.0f;
}

int TCardSim::AMMGroup(int Channel) {
  std::lock_guard<std::mutex> g(lock_);
  return Channel >= 0 && Channel < 64 ? ammGroup_[size_t(Channel)] : 0;
}

float TCardSim::AMMFloor(int Master) {
  std::lock_guard<std::mutex> g(lock_);
  return Master >= 0 && Master < 2 ? ammFloor_[size_t(Master)] : 0.0f;
}

int TCardSim::AMMShareMetersSent() {
  std::lock_guard<std::mutex> g(lock_);
  return ammSharesSent_;
}

// Forces the mode without any message or reply. Unfinished input is dropped, since the two parsers
// frame it differently; the stored image, the counts and a silenced state remain.
void TCardSim::SetBootLoader(bool on) {
  std::lock_guard<std::mutex> g(lock_);
  bootLoader_ = on;
  pending_.clear();
}

}  // namespace cardsim
