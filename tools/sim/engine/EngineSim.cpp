/*
 * Plays the audio engine's side of a word-based link to the console. Feed gathers bytes into
 * words, cuts checked messages out of them and hands each to Process, which answers at once
 * through SendLocked or queues a reply for Tick. Tick runs on the caller's clock and sends due
 * replies, meter blocks and device announcements. Output gathers in out_ until TakeOutput empties
 * it. One mutex, m_, guards the state; methods ending in Locked, and Process and its helpers,
 * expect it held, and OnOutput is called only after it is released.
 */
#include "tools/sim/engine/EngineSim.h"

#include <chrono>
#include <cstring>
#include <limits>

namespace enginesim {

namespace {
// Upper half of word 0 in a message; the lower half carries the status byte and the word count, so
// a receiver compares only the top 16 bits.
constexpr uint32_t Marker = 0xFFA50000u;

// The sum wraps modulo 2^32, and both BuildMessage and Feed rely on that same wrap.
uint32_t Sum(const uint32_t* w, size_t n) {
  uint32_t s = 0;
  for (size_t i = 0; i < n; ++i) s += w[i];
  return s;
}
}  // namespace

// The count n in word 0 takes in the three header words and the data but not the checksum, so the
// message holds n + 1 words. Two data words give n = 5 and six words in all. The count has 8 bits,
// so at most 252 data words can be described.
std::vector<uint32_t> BuildMessage(uint8_t status, uint16_t sequence, uint16_t id, uint16_t band, uint16_t channel,
                                   const std::vector<uint32_t>& data) {
  uint32_t n = static_cast<uint32_t>(data.size()) + 3;
  std::vector<uint32_t> w;
  w.reserve(n + 1);
  w.push_back(Marker | static_cast<uint32_t>(status) << 8 | (n & 0xFF));
  w.push_back(static_cast<uint32_t>(sequence) | static_cast<uint32_t>(id) << 16);
  w.push_back(static_cast<uint32_t>(band) | static_cast<uint32_t>(channel) << 16);
  w.insert(w.end(), data.begin(), data.end());
  w.push_back(Sum(w.data(), w.size()));
  return w;
}

// Copies the bit pattern through memcpy, since reading a float through a uint32_t pointer would
// break the aliasing rules. 1.0f becomes 0x3F800000.
uint32_t FloatBits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

float BitsFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

// Ports 0 to 8 start valid at 48 kHz, the rest at 0 and invalid. fxFree_ has no initializer in the
// class, so it must be filled here before ProcessFX reads it.
TEngineSim::TEngineSim() {
  rates_[0] = 48000.0f;
  rateValid_[0] = true;
  for (int p = 1; p <= 8; ++p) {
    rates_[p] = 48000.0f;
    rateValid_[p] = true;
  }
  for (auto& e : fxFree_)
    for (bool& b : e) b = true;
  // The SHARCs' own budgets and costs: type, processing, signals, SDRAM,
  // MEM0 to MEM2, DMA, reservations.
  const std::vector<std::array<uint32_t, 9>> costs{
      {3, 330, 2, 0, 260, 0, 0, 0, 0},           {7, 140, 1, 262144, 84, 0, 0, 3, 0},
      {8, 140, 2, 524288, 84, 0, 0, 6, 0},       {9, 350, 1, 262144, 82, 74, 44, 6, 0},
      {10, 350, 2, 524288, 82, 74, 44, 10, 0},   {11, 290, 2, 524288, 80, 40, 18, 18, 0},
      {12, 300, 2, 0, 70, 1050, 1050, 0, 0},     {13, 862, 2, 0, 5000, 5000, 0, 0, 0}};
  // Record 0 holds the totals and must stay first in each list, because the fit test in ProcessFX
  // reads them as budget[0].
  fxBudget_[0] = {{0, 14000, 64, 28443396, 36719, 25508, 32766, 140, 0}};
  fxBudget_[1] = {{0, 14000, 64, 27262974, 36377, 25442, 32766, 140, 0}};
  for (auto& b : fxBudget_) b.insert(b.end(), costs.begin(), costs.end());
  fxHeld_.fill(0);
}

void TEngineSim::Notify() {
  cv_.notify_all();
}

// Writes the low byte first whatever the host's byte order: 0xFFA50005 goes out as 05 00 A5 FF.
// The caller holds m_.
void TEngineSim::PutWords(const uint32_t* words, size_t n) {
  size_t at = out_.size();
  out_.resize(at + n * 4);
  for (size_t i = 0; i < n; ++i) {
    uint32_t v = words[i];
    out_[at + 4 * i] = static_cast<uint8_t>(v);
    out_[at + 4 * i + 1] = static_cast<uint8_t>(v >> 8);
    out_[at + 4 * i + 2] = static_cast<uint8_t>(v >> 16);
    out_[at + 4 * i + 3] = static_cast<uint8_t>(v >> 24);
  }
}

// The common way out for numbered messages; the caller holds m_. While silent it returns before
// the numbering, so lost messages leave no gap in the sequence, and a pending skip or corruption
// waits for the next message really sent.
void TEngineSim::SendLocked(uint8_t status, uint16_t id, uint16_t band, uint16_t channel,
                            const std::vector<uint32_t>& data) {
  if (silent_) return;
  // With 7 sent last and a skip of 2 the next number is 10. Zero is kept for the reset, so 65535
  // is followed by 1.
  txSequence_ = static_cast<uint16_t>(txSequence_ + 1 + skipNext_);
  skipNext_ = 0;
  if (txSequence_ == 0) txSequence_ = 1;
  auto w = BuildMessage(status, txSequence_, id, band, channel, data);
  if (corruptNext_) {
    // Only the checksum word is altered, after it was computed, so header and data still read
    // correctly and the message fails on its sum alone.
    w.back() ^= 0x5A5A0001u;
    corruptNext_ = false;
  }
  PutWords(w.data(), w.size());
}

// Drops half-received input, which would otherwise shift the word boundaries of the new
// connection. With rxChecking_ off, the first numbered message is accepted whatever its number.
// The outgoing numbering runs on until the console sends a reset.
void TEngineSim::Connected() {
  std::lock_guard<std::mutex> g(m_);
  inWords_.clear();
  inPartial_.clear();
  rxChecking_ = false;
}

// Accepts chunks of any size: bytes that do not fill a word wait in inPartial_, and words that do
// not complete a message wait in inWords_, both for the next call.
void TEngineSim::Feed(const uint8_t* data, size_t count) {
  bool produced = false;
  {
    std::lock_guard<std::mutex> g(m_);
    size_t i = 0;
    // Completes the word an earlier call left split before whole words are read. After a feed of 6
    // bytes, 2 are waiting, and the first 2 of the next feed finish that word.
    while (!inPartial_.empty() && i < count) {
      inPartial_.push_back(data[i++]);
      if (inPartial_.size() == 4) {
        inWords_.push_back(static_cast<uint32_t>(inPartial_[0]) | static_cast<uint32_t>(inPartial_[1]) << 8 |
                           static_cast<uint32_t>(inPartial_[2]) << 16 | static_cast<uint32_t>(inPartial_[3]) << 24);
        inPartial_.clear();
      }
    }
    for (; i + 4 <= count; i += 4)
      inWords_.push_back(static_cast<uint32_t>(data[i]) | static_cast<uint32_t>(data[i + 1]) << 8 |
                         static_cast<uint32_t>(data[i + 2]) << 16 | static_cast<uint32_t>(data[i + 3]) << 24);
    for (; i < count; ++i) inPartial_.push_back(data[i]);

    size_t pos = 0;
    size_t before = out_.size();
    // Four words are the smallest message: three header words and the checksum.
    while (inWords_.size() - pos >= 4) {
      uint32_t w0 = inWords_[pos];
      uint32_t n = w0 & 0xFF;
      // A count below 3 could not even cover the header. The search moves on by one word, so it
      // finds the next marker wherever it stands in the word stream.
      if ((w0 & 0xFFFF0000u) != Marker || n < 3) {
        ++garbage_;
        ++pos;
        continue;
      }
      // The rest of the message has not come yet; its words stay in inWords_ and are tested again
      // on the next feed.
      if (inWords_.size() - pos < n + 1) break;
      // On a wrong sum only one word is skipped, not n + 1, because the count itself may be
      // damaged and a good message may begin inside the span. The words after it are then tested,
      // and counted as garbage, one at a time.
      if (Sum(&inWords_[pos], n) != inWords_[pos + n]) {
        ++garbage_;
        ++pos;
        continue;
      }
      SimMessage m;
      m.Words.assign(inWords_.begin() + static_cast<long>(pos), inWords_.begin() + static_cast<long>(pos + n + 1));
      pos += n + 1;
      // Time here is that of the last Tick, so delays are measured from it. Processing comes
      // before the message is stored, and under the same lock, so a test that sees the message in
      // received_ knows its immediate answers are already queued.
      Process(m, nowMs_);
      ++receivedTotal_;
      if (keep_) received_.push_back(std::move(m));
    }
    inWords_.erase(inWords_.begin(), inWords_.begin() + static_cast<long>(pos));
    // No one can take output while m_ is held, so a changed size means that this feed produced an
    // answer.
    produced = out_.size() != before;
  }
  Notify();
  // Called outside the lock, because a handler that calls TakeOutput or HasOutput locks the same
  // non-recursive mutex.
  if (produced && OnOutput) OnOutput();
}

// Checks the numbering first, then shows the message to the mixer, then offers it to the device
// handlers in turn; the first that returns true ends the work. What remains is chosen by message
// ID. The caller holds m_.
void TEngineSim::Process(const SimMessage& m, uint64_t nowMs) {
  uint16_t seq = m.Sequence();
  uint16_t id = m.ID();
  // The console's numbering: a reset (sequence 0) starts it at 1 again.
  if (id == 0x0015 && seq == 0) {
    // The next message sent gets number 1 and the console's next one is expected to be 1. With the
    // reports on and no skip pending, the 34 rates take numbers 1 to 34 and the status counter 35.
    txSequence_ = 0;
    rxExpected_ = 1;
    rxChecking_ = true;
    if (reportOnReset_) {
      for (int p = 0; p < 34; ++p)
        SendLocked(0, 0x0009, static_cast<uint16_t>(p), 0, {FloatBits(rates_[p]), rateValid_[p] ? 1u : 0u});
      SendLocked(0, 0x0012, 0, 0, {statusCounter_});
      SendLocked(0, 0x0026, 0, 0, {1});
      SendLocked(0, 0x002E, 0, 0, {0x4C4C4C4Cu});
      SendLocked(0, 0x002D, 0, 0, {0, 0x20250101, 0x20250102, 0x20250103, 0x20250104, 0x20250105, 0x20250106});
    }
    return;
  }
  if (seq != 0) {
    // The report holds the expected number in the high half and the received one in the low half:
    // 5 expected and 8 received give 0x00050008. Expectation then moves to 9, so one gap is
    // reported once, and the message itself is still processed.
    if (rxChecking_ && seq != rxExpected_) {
      ++gaps_;
      SendLocked(0, 0x0015, 0, 0, {static_cast<uint32_t>(rxExpected_) << 16 | seq});
    }
    rxChecking_ = true;
    rxExpected_ = static_cast<uint16_t>(seq + 1);
    // Follows the sender's rule that 0 is skipped: after 65535 comes 1.
    if (rxExpected_ == 0) rxExpected_ = 1;
  }
  mixer_.Take(m);
  if (ProcessRack(m)) return;
  if (ProcessBox(m)) return;
  if (ProcessHDSDI(m)) return;
  if (ProcessVessik(m)) return;
  uint8_t module = static_cast<uint8_t>(id >> 8);
  switch (id) {
    case 0x0009:
      // The console's poll of a port's measured rate.
      if (m.Status() == 3 && m.Band() < 34) SendRateLocked(m.Band());
      return;
    case 0x0012:
      if (m.Status() == 3) {
        // A frozen counter is still answered, with the same value each time, so the console sees a
        // live link but no progress.
        if (!frozen_) ++statusCounter_;
        SendLocked(0, 0x0012, 0, 0, {statusCounter_});
      }
      return;
    case 0x0007:
      // A reset or clear starts the engine's mix afresh.
      mixer_.Clear();
      // Only queued here; Tick sends it once due. With the default delay of 10 ms and a last Tick
      // at 100, it leaves at the first Tick at 110 or later.
      pending_.push_back({nowMs + resetDelayMs_, 0x0007, m.Band(), m.Channel(), 0});
      return;
    case 0x0C08: {
      uint32_t idx = m.Channel();
      if (meterEntries_.size() <= idx) meterEntries_.resize(idx + 1);
      meterEntries_[idx] = static_cast<uint64_t>(m.Data(0)) | static_cast<uint64_t>(m.Data(1)) << 32;
      return;
    }
    case 0x0C09:
      // A count of 0 stops the meters; any other makes the first round due at the next Tick.
      meterCount_ = m.Data(0);
      SendLocked(0, 0x0C09, 0, 0, {meterCount_});
      nextMeterMs_ = nowMs;
      return;
    case 0x0B25: {
      // The mask keeps the index within the 256 entries. An empty entry means that no device is
      // there, so the request goes unanswered.
      const auto& data = deviceData_[m.Band() & 0xFF];
      if (!data.empty()) SendBytesLocked(0x0B15, m.Band(), 0, data.data(), data.size());
      return;
    }
    case 0x0B00: {
      if (m.Band() != 14) return;
      // The device message travels little-endian in the data words.
      std::vector<uint8_t> bytes;
      for (size_t i = 3; i + 1 < m.Words.size(); ++i)
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(m.Words[i] >> (8 * k)));
      // Byte 0 counts the bytes after it, so the padding of the last word is cut off here: a
      // length of 5 keeps 6 of 8 bytes. A message shorter than its length byte says is passed on
      // as it came.
      if (!bytes.empty() && bytes.size() > bytes[0]) bytes.resize(size_t(bytes[0]) + 1);
      std::vector<std::vector<uint8_t>> replies;
      ring_.Take(bytes, replies);
      for (const auto& r : replies) SendBytesLocked(0x0B00, 14, 0, r.data(), r.size());
      return;
    }
    case 0x0C10: {
      float f = BitsFloat(m.Data(0));
      // A NaN fails both comparisons, so it leaves the interval as it was, just like a value out
      // of range.
      if (f > 0.0f && f < 10.0f) meterInterval_ = f;
      return;
    }
    default: break;
  }
  if (module == 18) ProcessFX(m);
}

// The SHARC effects: the resource request of a type is answered with the
// SHARC's record; an effect type given to an engine FX channel of a SHARC
// runs there while the SHARC's budget holds it, and the answer says whether
// it does (status 25) or not (23), addressed to the SHARC (channel 0 or 64).
void TEngineSim::ProcessFX(const SimMessage& m) {
  const uint16_t id = m.ID();
  const int section = m.Band() >> 12;
  const int channel = m.Channel();
  // The section is the top four bits of the band. A count below 4 means there is no data word to
  // hold the type.
  if (section != 5 || channel > 127 || m.N() < 4) return;
  const int sharc = channel / 64;
  auto& budget = fxBudget_[sharc];
  const uint32_t r = m.Data(0);
  if (id == 0x12FE) {
    for (const auto& rec : budget)
      if (rec[0] == r) SendLocked(0, 0x12FE, 0, uint16_t(sharc), std::vector<uint32_t>(rec.begin(), rec.end()));
    return;
  }
  if (id != 0x1200) return;
  // The channel is emptied before the fit test, so its old effect does not count against the one
  // replacing it. If the new type is refused, the channel stays empty.
  const uint32_t before = fxHeld_[channel];
  fxHeld_[channel] = 0;
  auto cost = [&budget](uint32_t type) -> const std::array<uint32_t, 9>* {
    for (const auto& rec : budget)
      if (rec[0] == type) return &rec;
    return nullptr;
  };
  // Everything the SHARC runs now plus one more of the type, against its
  // totals (processing, DMA and each memory).
  auto fits = [&](uint32_t type) {
    // Callers pass only types up to 69, which keeps the fxFree_ index in range. A type without a
    // record never fits.
    const auto* need = cost(type);
    if (!need || !fxFree_[sharc][type]) return false;
    std::array<uint64_t, 9> used{};
    for (int c = sharc * 64; c < sharc * 64 + 64; ++c)
      if (const auto* rec = fxHeld_[c] ? cost(fxHeld_[c]) : nullptr)
        for (int k = 1; k < 8; ++k) used[size_t(k)] += (*rec)[size_t(k)];
    // Field 2, the signals, is left out of the test. With the starting budgets, type 13 fits five
    // times on either SHARC: it needs 5000 of field 5, and five make 25000 of 25508 or 25442,
    // while a sixth would need 30000.
    for (int k = 1; k < 8; ++k)
      if (k != 2 && used[size_t(k)] + (*need)[size_t(k)] > budget[0][size_t(k)]) return false;
    return true;
  };
  if (r == 0 || r > 69) {
    // An effect gone: the SHARC says again what it can take now.
    if (r == 0 && before != 0)
      for (const auto& rec : budget)
        if (rec[0] != 0 && rec[0] <= 69 && fits(rec[0])) SendLocked(25, id, m.Band(), uint16_t(sharc * 64), {rec[0]});
    return;
  }
  const bool ok = fits(r);
  if (ok) fxHeld_[channel] = r;
  SendLocked(ok ? 25 : 23, id, m.Band(), uint16_t(sharc * 64), {r});
}

int TEngineSim::FXChannelType(int channel) {
  std::lock_guard<std::mutex> g(m_);
  return channel >= 0 && channel < 128 ? int(fxHeld_[channel]) : 0;
}

void TEngineSim::SetFXBudget(int fxEngine, const std::array<uint32_t, 9>& record) {
  std::lock_guard<std::mutex> g(m_);
  if (fxEngine < 0 || fxEngine > 1) return;
  // A known type is replaced in place, which keeps the totals at the head of the list. Effects
  // already running are not judged again; the new figures count from the next request on.
  for (auto& rec : fxBudget_[fxEngine])
    if (rec[0] == record[0]) {
      rec = record;
      return;
    }
  fxBudget_[fxEngine].push_back(record);
}

void TEngineSim::Tick(uint64_t nowMs) {
  bool produced = false;
  {
    std::lock_guard<std::mutex> g(m_);
    nowMs_ = nowMs;
    size_t before = out_.size();
    // The index stays put after an erase, since the next reply has moved into its place. The
    // status is the one set when the reply leaves, not when it was queued.
    for (size_t i = 0; i < pending_.size();) {
      if (pending_[i].dueMs <= nowMs) {
        PendingReply p = pending_[i];
        pending_.erase(pending_.begin() + static_cast<long>(i));
        SendLocked(resetStatus_, p.id, p.band, p.channel, {p.value});
      } else {
        ++i;
      }
    }
    if (meterCount_ > 0 && nowMs >= nextMeterMs_) {
      // Seconds to whole milliseconds, rounded: 0.04 gives 40. An interval such as 0.0004 rounds
      // to 0 and is raised to 1, so that the due time always advances.
      uint64_t step = static_cast<uint64_t>(meterInterval_ * 1000.0f + 0.5f);
      if (step == 0) step = 1;
      // Keeps to the grid when a Tick is a little late: due at 100, step 40, now 105 gives 140. If
      // the next slot has passed too, as at 190, counting restarts from now, giving 230, so missed
      // rounds are dropped and not sent in a burst.
      nextMeterMs_ = (nextMeterMs_ + step > nowMs) ? nextMeterMs_ + step : nowMs + step;
      if (metersMoving_) ++meterPhase_;
      // The band carries the first meter's index. 600 meters in blocks of 250 go out as 0, 250 and
      // 500, the last with 100 words.
      for (uint32_t first = 0; first < meterCount_; first += meterBlockWords_) {
        uint32_t count = std::min(meterBlockWords_, meterCount_ - first);
        std::vector<uint32_t> words(count);
        for (uint32_t k = 0; k < count; ++k) {
          uint32_t idx = first + k;
          uint32_t level = (idx * 7 + meterPhase_) & 0xFF;
          // Index in the high half, then peak, then level. Meter 3 at phase 0 has level 21 and
          // peak 37, so its word is 0x00032515. Both bytes wrap at 256.
          words[k] = idx << 16 | ((level + 16) & 0xFF) << 8 | level;
          if (idx < fixedMeters_.size() && fixedMeters_[idx] >= 0)
            words[k] = idx << 16 | static_cast<uint32_t>(fixedMeters_[idx] & 0xFFFF);
        }
        SendLocked(0, 0x0C18, static_cast<uint16_t>(first), 0, words);
        if (!silent_) ++meterBlocks_;
      }
    }
    TickVessiksLocked(nowMs);
    produced = out_.size() != before;
  }
  if (produced && OnOutput) OnOutput();
}

void TEngineSim::TakeOutput(std::vector<uint8_t>& out) {
  std::lock_guard<std::mutex> g(m_);
  out.insert(out.end(), out_.begin(), out_.end());
  out_.clear();
}

bool TEngineSim::HasOutput() {
  std::lock_guard<std::mutex> g(m_);
  return !out_.empty();
}

std::vector<SimMessage> TEngineSim::Received() {
  std::lock_guard<std::mutex> g(m_);
  return received_;
}

size_t TEngineSim::ReceivedCount() {
  std::lock_guard<std::mutex> g(m_);
  return received_.size();
}

// Counts the stored messages, not the total: after ClearReceived it starts from 0, and while
// keeping is off nothing is added, so it may run to its timeout.
bool TEngineSim::WaitForReceived(size_t n, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lk(m_);
  return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return received_.size() >= n; });
}

// The predicate runs with m_ held, so it must look only at the list it is given and not call the
// simulator's locking methods.
bool TEngineSim::WaitFor(const std::function<bool(const std::vector<SimMessage>&)>& pred, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lk(m_);
  return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return pred(received_); });
}

void TEngineSim::SetKeepReceived(bool keep) {
  std::lock_guard<std::mutex> g(m_);
  keep_ = keep;
}

uint64_t TEngineSim::ReceivedTotal() {
  std::lock_guard<std::mutex> g(m_);
  return receivedTotal_;
}

void TEngineSim::ClearReceived() {
  std::lock_guard<std::mutex> g(m_);
  received_.clear();
}

uint64_t TEngineSim::GarbageWords() {
  std::lock_guard<std::mutex> g(m_);
  return garbage_;
}

int TEngineSim::SequenceGaps() {
  std::lock_guard<std::mutex> g(m_);
  return gaps_;
}

float TEngineSim::MeterInterval() {
  std::lock_guard<std::mutex> g(m_);
  return meterInterval_;
}

uint32_t TEngineSim::MeterCount() {
  std::lock_guard<std::mutex> g(m_);
  return meterCount_;
}

uint64_t TEngineSim::MeterBlocksSent() {
  std::lock_guard<std::mutex> g(m_);
  return meterBlocks_;
}

uint32_t TEngineSim::StatusCounter() {
  std::lock_guard<std::mutex> g(m_);
  return statusCounter_;
}

void TEngineSim::SetSampleRate(int port, float rate, bool valid) {
  std::lock_guard<std::mutex> g(m_);
  if (port < 0 || port > 33) return;
  rates_[port] = rate;
  rateValid_[port] = valid;
}

void TEngineSim::SendRateLocked(int port) {
  SendLocked(0, 0x0009, static_cast<uint16_t>(port), 0, {FloatBits(rates_[port]), rateValid_[port] ? 1u : 0u});
}

void TEngineSim::SetSyncSourceRates(float rate) {
  std::lock_guard<std::mutex> g(m_);
  for (int port : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 15, 20, 32, 33}) {
    rates_[port] = rate;
    rateValid_[port] = true;
    failed_[port] = false;
  }
}

namespace {
// A sync source code's engine port; -1 for none.
int SyncSourcePort(int code) {
  // Codes 0 to 33 are ports themselves; 256 to 2048 in steps of 256 are ports 1 to 8. So 3 and 768
  // both name port 3, while 300 names none.
  if (code >= 0 && code < 34) return code;
  if (code >= 256 && code <= 8 * 256 && code % 256 == 0) return code / 256;
  return -1;
}
}  // namespace

bool TEngineSim::FailSyncSource(int code, bool notANumber) {
  const int port = SyncSourcePort(code);
  if (port < 0) return false;
  {
    std::lock_guard<std::mutex> g(m_);
    // The rate is saved only on the first failure; a second one would otherwise store the failed
    // reading, and restoring would bring that back.
    if (!failed_[port]) failedRate_[port] = rates_[port];
    failed_[port] = true;
    rates_[port] = notANumber ? std::numeric_limits<float>::quiet_NaN() : 0.0f;
    SendRateLocked(port);
  }
  if (OnOutput) OnOutput();
  return true;
}

bool TEngineSim::RestoreSyncSource(int code) {
  // Code -1 is set apart first, because SyncSourcePort returns -1 as well for a code that names no
  // port.
  const int port = code == -1 ? -1 : SyncSourcePort(code);
  if (code != -1 && port < 0) return false;
  {
    std::lock_guard<std::mutex> g(m_);
    for (int p = 0; p < 34; ++p) {
      // Sources that have not failed are passed over, so restoring a healthy one sends no rate and
      // still returns true.
      if ((port >= 0 && p != port) || !failed_[p]) continue;
      failed_[p] = false;
      rates_[p] = failedRate_[p];
      SendRateLocked(p);
    }
  }
  if (OnOutput) OnOutput();
  return true;
}

void TEngineSim::SetResetReplyDelay(uint32_t ms) {
  std::lock_guard<std::mutex> g(m_);
  resetDelayMs_ = ms;
}

void TEngineSim::SetResetReplyStatus(uint8_t status) {
  std::lock_guard<std::mutex> g(m_);
  resetStatus_ = status;
}

void TEngineSim::FreezeStatusCounter(bool frozen) {
  std::lock_guard<std::mutex> g(m_);
  frozen_ = frozen;
}

void TEngineSim::SetReportOnReset(bool on) {
  std::lock_guard<std::mutex> g(m_);
  reportOnReset_ = on;
}

void TEngineSim::SetMeterBlockWords(uint32_t words) {
  std::lock_guard<std::mutex> g(m_);
  // Zero would keep the block loop in Tick from ever advancing. 251 data words make a count of
  // 254, which still fits the 8-bit field in word 0.
  meterBlockWords_ = words == 0 ? 1 : (words > 251 ? 251 : words);
}

void TEngineSim::SetFXResourceFree(int fxEngine, int resource, bool free) {
  std::lock_guard<std::mutex> g(m_);
  if (fxEngine < 0 || fxEngine > 1 || resource < 1 || resource > 69) return;
  fxFree_[fxEngine][resource] = free;
}

// Takes m_ itself, so code that already holds the lock must use SendLocked instead.
void TEngineSim::Send(uint8_t status, uint16_t id, uint16_t band, uint16_t channel,
                      const std::vector<uint32_t>& data) {
  {
    std::lock_guard<std::mutex> g(m_);
    SendLocked(status, id, band, channel, data);
  }
  if (OnOutput) OnOutput();
}

void TEngineSim::SendSampleRates() {
  {
    std::lock_guard<std::mutex> g(m_);
    for (int p = 0; p < 34; ++p)
      SendLocked(0, 0x0009, static_cast<uint16_t>(p), 0, {FloatBits(rates_[p]), rateValid_[p] ? 1u : 0u});
  }
  if (OnOutput) OnOutput();
}

bool TEngineSim::LastValue(uint16_t id, uint16_t band, uint16_t channel, std::vector<uint32_t>& words) {
  std::lock_guard<std::mutex> g(m_);
  return mixer_.LastValue(id, band, channel, words);
}

int TEngineSim::BracketDepth() {
  std::lock_guard<std::mutex> g(m_);
  return mixer_.BracketDepth();
}

int TEngineSim::DelayedChannels(int section) {
  std::lock_guard<std::mutex> g(m_);
  return mixer_.DelayedChannels(section);
}

void TEngineSim::SendSystemReports() {
  {
    std::lock_guard<std::mutex> g(m_);
    SendLocked(0, 0x000E, 0, 0, {0x05});
    SendLocked(0, 0x0014, 0, 0, {0, 0x2A000000u, 0x00302F2Eu, 0});
    SendLocked(0, 0x001C, 40, 0, {0x00020003u});
    SendLocked(0, 0x0026, 0, 0, {1});
    SendLocked(0, 0x002D, 0, 0, {0, 0x20250101, 0x20250102, 0x20250103, 0x20250104, 0x20250105, 0x20250106});
    SendLocked(0, 0x002E, 0, 0, {0x4C4C4C4Cu});
    SendLocked(0, 0x002F, 0, 0, {FloatBits(41.4f), FloatBits(42.6f), FloatBits(43.0f)});
    // The delay usage comes from the mix as the console has set it; the other values in these
    // reports are fixed.
    const auto usage = mixer_.DelayUsage();
    SendLocked(0, 0x0043, 0, 0, {FloatBits(usage[0]), FloatBits(usage[1]), FloatBits(usage[2])});
    SendLocked(0, 0x0044, 0, 0, {FloatBits(55.5f), FloatBits(66.5f)});
  }
  if (OnOutput) OnOutput();
}

void TEngineSim::SendOver(bool outputs, int port, int socket, uint32_t state) {
  // Outputs go out as ID 0x0938, inputs as 0x0A39.
  Send(0, static_cast<uint16_t>((outputs ? 9 : 10) << 8 | (outputs ? 0x38 : 0x39)), static_cast<uint16_t>(port),
       static_cast<uint16_t>(socket), {state});
}

void TEngineSim::SetMeterValue(uint32_t meter, int peakLevel) {
  std::lock_guard<std::mutex> g(m_);
  // A meter word has 16 bits for the index, so higher meters could not be sent. Entries added on
  // the way are -1, which leaves those meters unfixed.
  if (meter >= 65536) return;
  if (fixedMeters_.size() <= meter) fixedMeters_.resize(meter + 1, -1);
  fixedMeters_[meter] = peakLevel;
}

void TEngineSim::SetMetersMoving(bool moving) {
  std::lock_guard<std::mutex> g(m_);
  metersMoving_ = moving;
}

// Packs bytes low byte first after the head words and pads the last word with zeros: 01 02 03 04
// 05 becomes 0x04030201 and 0x00000005. The padding is not marked, so a receiver needs a length
// within the data itself.
void TEngineSim::SendBytesLocked(uint16_t id, uint16_t band, uint16_t channel, const uint8_t* bytes, size_t count,
                                 const std::vector<uint32_t>& head) {
  std::vector<uint32_t> words = head;
  for (size_t i = 0; i < count; i += 4) {
    uint32_t w = 0;
    for (size_t k = 0; k < 4 && i + k < count; ++k) w |= static_cast<uint32_t>(bytes[i + k]) << (8 * k);
    words.push_back(w);
  }
  SendLocked(0, id, band, channel, words);
}

void TEngineSim::SendChat(int port, int kind, const std::string& text, int length) {
  uint32_t l = length < 0 ? static_cast<uint32_t>(text.size()) : static_cast<uint32_t>(length);
  {
    std::lock_guard<std::mutex> g(m_);
    // Length in the high half, kind in the low half: a text of 5 characters with kind 2 starts
    // with 0x00050002.
    SendBytesLocked(0x0B2F, static_cast<uint16_t>(port), 0, reinterpret_cast<const uint8_t*>(text.data()),
                    text.size(), {(l & 0xFFFF) << 16 | (static_cast<uint32_t>(kind) & 0xFFFF)});
  }
  if (OnOutput) OnOutput();
}

void TEngineSim::SendRackDeviceData(int port, const std::vector<uint8_t>& deviceData) {
  {
    std::lock_guard<std::mutex> g(m_);
    SendBytesLocked(0x0B15, static_cast<uint16_t>(port), 0, deviceData.data(), deviceData.size());
  }
  if (OnOutput) OnOutput();
}

void TEngineSim::SetRackDeviceData(int port, const std::vector<uint8_t>& deviceData) {
  std::lock_guard<std::mutex> g(m_);
  deviceData_[static_cast<size_t>(port) & 0xFF] = deviceData;
}

void TEngineSim::SendCardSlotState(int port, int position, uint32_t state) {
  Send(0, 0x0B28, static_cast<uint16_t>(port), static_cast<uint16_t>(position), {state});
}

void TEngineSim::SendRackControl(int port, uint8_t parameter, uint16_t channel, uint32_t value) {
  Send(0, static_cast<uint16_t>(0x0B00 | parameter), static_cast<uint16_t>(port), channel, {value});
}

void TEngineSim::SendBoxText(int port, uint16_t channel, const std::string& text, int lengthByte) {
  std::vector<uint8_t> bytes;
  // One byte holds the length, so a text of 300 characters announces 44 unless the caller gives
  // another value.
  bytes.push_back(static_cast<uint8_t>(lengthByte < 0 ? text.size() : static_cast<size_t>(lengthByte)));
  bytes.insert(bytes.end(), text.begin(), text.end());
  {
    std::lock_guard<std::mutex> g(m_);
    SendBytesLocked(0x0B8B, static_cast<uint16_t>(port), channel, bytes.data(), bytes.size());
  }
  if (OnOutput) OnOutput();
}

void TEngineSim::SendOptocoreMessage(const std::vector<uint8_t>& message) {
  {
    std::lock_guard<std::mutex> g(m_);
    SendBytesLocked(0x0B00, 14, 0, message.data(), message.size());
  }
  if (OnOutput) OnOutput();
}

// The callback runs with m_ held and must not call the simulator's locking methods; OnOutput is
// not called afterwards.
void TEngineSim::WithRing(const std::function<void(TOptocoreRing&)>& f) {
  std::lock_guard<std::mutex> g(m_);
  f(ring_);
}

void TEngineSim::SendFXResources(int fxEngine, const std::vector<uint32_t>& record) {
  Send(0, 0x12FE, 0, static_cast<uint16_t>(fxEngine == 0 ? 0 : 1), record);
}

void TEngineSim::InjectGarbage(int words) {
  {
    std::lock_guard<std::mutex> g(m_);
    // A fixed seed gives the same words on each call, so tests repeat exactly. It must not be 0,
    // since the shifts and XORs would then yield only zeros.
    uint32_t x = 0x13579BDFu;
    std::vector<uint32_t> w(static_cast<size_t>(words));
    for (auto& v : w) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      // Clearing bits 16 to 23 removes the A5 of the marker, so no word can be taken for the start
      // of a message.
      v = x & 0xFF00FFFFu;  // never the marker
    }
    PutWords(w.data(), w.size());
  }
  if (OnOutput) OnOutput();
}

void TEngineSim::InjectRaw(const std::vector<uint8_t>& bytes) {
  {
    std::lock_guard<std::mutex> g(m_);
    // Goes past the numbering and the silent switch. A byte count that is not a multiple of 4
    // shifts the word boundaries of whatever is sent after it.
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  }
  if (OnOutput) OnOutput();
}

void TEngineSim::InjectRawWords(const std::vector<uint32_t>& words) {
  {
    std::lock_guard<std::mutex> g(m_);
    PutWords(words.data(), words.size());
  }
  if (OnOutput) OnOutput();
}

// Replies still queued are dropped, so no acknowledge from before the restart comes out after it.
// With rxChecking_ off, the console's running numbers are not counted as a gap. Stored messages
// and the inspection totals stay.
void TEngineSim::Restart() {
  std::lock_guard<std::mutex> g(m_);
  meterEntries_.clear();
  meterCount_ = 0;
  statusCounter_ = 0;
  txSequence_ = 0;
  rxChecking_ = false;
  pending_.clear();
  mixer_.Clear();
}

void TEngineSim::CorruptNextChecksum() {
  std::lock_guard<std::mutex> g(m_);
  corruptNext_ = true;
}

void TEngineSim::SkipSequence(int skip) {
  std::lock_guard<std::mutex> g(m_);
  skipNext_ = skip;
}

// Input is still read, processed and stored while silent; only numbered sending stops.
void TEngineSim::SetSilent(bool silent) {
  std::lock_guard<std::mutex> g(m_);
  silent_ = silent;
}

void TEngineSim::RequestDisconnect() {
  if (OnDisconnectRequest) OnDisconnectRequest();
}

}  // namespace enginesim
