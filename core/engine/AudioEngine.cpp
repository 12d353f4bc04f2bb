/*
 * Turns headers and values into numbered, checksummed messages for the audio engine, and turns the
 * engine's messages back into the state kept at the top. Engine_Service drives the inbound side:
 * whole messages are taken from the messenger form's buffer, checked for sequence, recorded as
 * rates, dates, temperatures or resources, and handed to the dispatch hook. Senders meet in
 * Engine_SendMessage, which puts messages aside while Engine_WaitReply waits for a reply. The
 * control sequences send a request, wait for its answer and restart the numbering with
 * Engine_Reset, which writes directly. Apart from the atomic switches this state is unlocked, so
 * calls must not overlap between threads.
 */
#include "core/engine/AudioEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "core/lib/Dates.h"
#include "core/lib/Globals.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineIDs.h"
#include "core/engine/EngineMessenger.h"
#include "core/engine/EngineWords.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"

// ---- State ----
uint16_t EngineSequence = 0;
// One past the sequence number last received. A mismatch is reported, but the message is still
// processed and the expectation follows it.
uint16_t ExpectedRxSequence = 0;
bool SkipNextSequenceCheck = true;
// Gates the engine's own reports of sequence errors. Engine_Reset arms it; the control sequences
// disarm it while the numbering is being broken on purpose.
bool SequenceErrorsArmed = false;
int EngineSequenceErrorCount = 0;
// While this is not zero, Engine_SendMessage holds messages back instead of sending them, so it
// must be cleared as soon as a wait ends.
tEngineHeader AwaitedReply;
bool WaitingForReply = false;
// Zero means no reply yet. It keeps its value after a wait, so a caller can still name the
// outcome.
uint8_t ReplyStatus = 0;
// These three are references to the shared logging switches, not copies: clearing LogEngine here
// clears it for the whole program.
std::atomic<bool>& LogEngine = Logging.Engine;
std::atomic<bool>& LogEngineMeters = Logging.EngineMeters;
std::atomic<bool>& EngineErrorLogging = Logging.EngineErrors;
bool LogAllEngine = false;
tEngineHeader EngineLogFilter;
bool EngineOffline = false;
// Indexed by port code, 0 to 33. Entry 0 is the reference the MADI ports are checked against, and
// entry 13 holds the bits of an integer code, not a rate.
float EngineSampleRates[34] = {};
tMeasuredSampleRates MeasuredSampleRates;
uint8_t EngineRateValid[34] = {};
uint8_t EngineMADIDetected = 0;
int32_t EngineStatusCounter = 0;
bool EngineResponding = false;
bool EngineReturned = false;
uint8_t EngineTemperatures[4] = {};
uint32_t EngineCodeDates[6] = {};
uint8_t EngineAuroraStatus[4] = {};
uint16_t EngineCodeType = 0;
float EngineDelayUsage[3] = {};
float EngineRoutingUsage = 0, EngineBussingUsage = 0;
uint32_t FXResourceMasks[2][4] = {};
// Bit n - 1 stands for port n. It is this console's record of what Engine_SetRackPort asked for,
// not something the engine reported.
uint8_t RackPortSet = 0;
uint8_t Engine0019Mode = 0;
int OverHoldOff = 0;
int EngineHeldMessageCount = 0;

tEngineCardSlotHooks EngineCardSlotHooks;
tEngineLinkHooks EngineLinkHooks;

namespace {

// Status-poll state.
int32_t PollLastCounter = 0;
uint32_t PollLastTick = 0;
int PollSilentCount = 0;
// A status counter came since the start or the link's last connection.
bool StatusCounterHeard = false;
// Temperature candidates of message 0x0014.
uint8_t TemperatureCandidates[4] = {};
// Messages that came for sending during a reply wait, kept in order.
std::deque<std::vector<uint32_t>> HeldMessages;
// Total of the words in HeldMessages. The two change together, or the limit in HoldMessage would
// be applied to a wrong size.
size_t HeldWords = 0;

// Marks resources 1 to 69 as free in both rows. Bit 0 of the first word stays clear because there
// is no resource 0, and 0x3F covers bits 64 to 69.
void ResetFXMasks() {
  for (auto& m : FXResourceMasks) {
    m[0] = 0xFFFFFFFEu;
    m[1] = 0xFFFFFFFFu;
    m[2] = 0x3Fu;
    m[3] = 0;
  }
}

// Fills the masks during static initialisation, so they are valid even before
// Engine_InitialiseState is called.
struct InitState {
  InitState() { ResetFXMasks(); }
} initState;

std::string Hex(uint32_t v, int width, bool upper = true) {
  char buf[16];
  std::snprintf(buf, sizeof buf, upper ? "%0*X" : "%0*x", width, v);
  return buf;
}

// Reinterprets the bits and converts nothing: 0x3F800000 becomes 1.0. Copying the bytes avoids the
// undefined behaviour of a pointer cast.
float AsFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

uint32_t FloatBitsOf(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

void ShowIfLogging(const std::string& text) {
  if ((LogEngine || EngineErrorLogging) && MessageProc) MessageProc(text);
}

bool IsQuietModule11(const tEngineMessage& m) {
  return m.Module() == emIODevice && (m.Band() == engineid::VideoLinkBand || m.Band() == engineid::OptocoreBand);
}

// Word 3 of a chat message holds the text length in its upper half and the kind in its lower, as
// Engine_SendChat builds it. These two values are therefore three-byte texts of kind 4 and 5.
bool IsChatKeepAlive(const tEngineMessage& m) {
  return m.ID() == engineid::Chat && (m.Words[3] == 0x30004 || m.Words[3] == 0x30005);
}

// A zero filter matches nothing. With just the low ID set, a message of that ID matches whatever
// its second header word; otherwise both have to agree.
bool FilterMatches(const tEngineMessage& m) {
  if (EngineLogFilter.IsZero()) return false;
  if (EngineLogFilter.IDlo() != m.ID()) return false;
  return EngineLogFilter.IDhi() == 0 || EngineLogFilter.IDhi() == m.Words[2];
}

// Decides only whether a sent message is logged. System messages stay out under plain LogEngine
// except for the three IDs named, and meter messages need both switches. The explicit filter comes
// last, so it can bring in what the rules above left out.
bool SendFilter(const tEngineMessage& m) {
  uint8_t mod = m.Module();
  if (LogAllEngine && mod != emMeters) return true;
  if (LogEngine) {
    uint16_t id = m.ID();
    bool candidate = id == engineid::Bracket || id == engineid::SyncSource || id == engineid::DeferredProcessing ||
                     (mod != emSystem && mod != emMeters);
    if (candidate && !IsQuietModule11(m) && !IsChatKeepAlive(m) && id != engineid::RackDeviceData) return true;
  }
  if (LogEngine && LogEngineMeters && mod == emMeters) return true;
  return FilterMatches(m);
}

// Differs from SendFilter in that no system message passes under plain LogEngine, and that meter
// module messages other than the meter block do.
bool ReceiveFilter(const tEngineMessage& m) {
  uint8_t mod = m.Module();
  if (LogAllEngine && mod != emMeters) return true;
  if (LogEngine) {
    uint16_t id = m.ID();
    if (m.Module() != emSystem && id != engineid::RackDeviceData && id != engineid::MeterBlock && !IsQuietModule11(m) && !IsChatKeepAlive(m)) return true;
  }
  if (LogEngine && LogEngineMeters && mod == emMeters) return true;
  return FilterMatches(m);
}

// Count covers the header and data words but not the checksum that follows them, hence the one
// extra word.
void SendWordsOfMessage(const tEngineMessage& m) {
  Engine_SendWords(m.Words, static_cast<int>(m.Count()) + 1);
}

// Copies the message before it gets a sequence number. Numbering happens at the real sending, so
// messages sent later from here still go out in unbroken order.
void HoldMessage(const tEngineMessage& m) {
  size_t words = m.Count() + 1;
  HeldMessages.emplace_back(m.Words, m.Words + words);
  HeldWords += words;
  // A wait lasts seconds at most; keep the held set within the link's
  // output limit all the same, giving up the oldest first.
  size_t limit = EngineOutBufferLimit / 4;
  // The newest message is kept even if it alone exceeds the limit, so the message just handed in
  // is not the one given up.
  while (HeldWords > limit && HeldMessages.size() > 1) {
    HeldWords -= HeldMessages.front().size();
    HeldMessages.pop_front();
  }
}

void SendHeldMessages() {
  if (HeldMessages.empty()) return;
  std::deque<std::vector<uint32_t>> held;
  // The queue is emptied before sending because Engine_SendMessage may put messages into
  // HeldMessages again, which would disturb a loop running over it.
  held.swap(HeldMessages);
  HeldWords = 0;
  EngineHeldMessageCount = static_cast<int>(held.size());
  LogLine("Engine: " + std::to_string(held.size()) + " messages held during a reply wait sent");
  tEngineMessage m;
  for (auto& words : held) {
    std::copy(words.begin(), words.end(), m.Words);
    Engine_SendMessage(m);
    // A message sent from here cannot start a wait, but a callback could.
    if (!AwaitedReply.IsZero()) break;
  }
}

// Unsigned subtraction stays right when the tick counter wraps: now = 5 and then = 0xFFFFFFFB give
// 10.
uint32_t TickDiff(uint32_t now, uint32_t then) { return now - then; }

}  // namespace

// Puts the link state back to its starting values, including the private poll state and the held
// messages, which are dropped unsent. The logging switches, the log filter and the hooks are left
// as they are.
void Engine_InitialiseState() {
  EngineSequence = 0;
  ExpectedRxSequence = 0;
  SkipNextSequenceCheck = true;
  SequenceErrorsArmed = false;
  EngineSequenceErrorCount = 0;
  AwaitedReply = tEngineHeader();
  WaitingForReply = false;
  ReplyStatus = 0;
  EngineOffline = false;
  std::fill(std::begin(EngineSampleRates), std::end(EngineSampleRates), 0.0f);
  std::fill(std::begin(EngineRateValid), std::end(EngineRateValid), 0);
  MeasuredSampleRates = tMeasuredSampleRates();
  EngineMADIDetected = 0;
  EngineStatusCounter = 0;
  EngineResponding = false;
  EngineReturned = false;
  StatusCounterHeard = false;
  std::fill(std::begin(EngineTemperatures), std::end(EngineTemperatures), 0);
  std::fill(std::begin(EngineCodeDates), std::end(EngineCodeDates), 0);
  std::fill(std::begin(EngineAuroraStatus), std::end(EngineAuroraStatus), 0);
  EngineCodeType = 0;
  std::fill(std::begin(EngineDelayUsage), std::end(EngineDelayUsage), 0.0f);
  EngineRoutingUsage = EngineBussingUsage = 0;
  ResetFXMasks();
  RackPortSet = 0;
  Engine0019Mode = 0;
  OverHoldOff = 0;
  EngineHeldMessageCount = 0;
  PollLastCounter = 0;
  PollLastTick = 0;
  PollSilentCount = 0;
  std::fill(std::begin(TemperatureCandidates), std::end(TemperatureCandidates), 0);
  HeldMessages.clear();
  HeldWords = 0;
}

void Engine_LinkReturned() {
  EngineReturned = true;
  // The counter of the engine behind the new connection is not compared
  // with the old one's: the connection itself is the news.
  StatusCounterHeard = false;
}

// ---- Headers ----

void Engine_SetID(uint16_t id, tEngineHeader& h) {
  h = tEngineHeader();
  h.SetIDlo(id);
}

// Packs the section into the top four bits of the band word and the band into the lower twelve:
// section 2 with band 5 gives 0x2005. Fields not passed in are cleared.
void Engine_SetHeader(uint16_t id, int band, int channel, int section, tEngineHeader& h) {
  h = tEngineHeader();
  h.SetIDlo(id);
  h.Band = static_cast<uint16_t>((section << 12) + (band & 0xFFF));
  h.Channel = static_cast<uint16_t>(channel);
}

void Engine_SetHeaderBytes(uint8_t parameter, uint8_t module, int band, int channel, int section,
                           tEngineHeader& h) {
  Engine_SetHeader(static_cast<uint16_t>(module << 8 | parameter), band, channel, section, h);
}

int Engine_HeaderSection(const tEngineHeader& h) { return h.Band >> 12; }
int Engine_HeaderBand(const tEngineHeader& h) { return h.Band & 0xFFF; }

void Engine_SetHeaderSection(tEngineHeader& h, int section) {
  h.Band = static_cast<uint16_t>((section << 12) + (h.Band & 0xFFF));
}

// Keeps the section and replaces the band. The band has to be within 0 to 4095, since it is added
// without a mask and a larger one would carry into the section.
void Engine_SetHeaderBand(tEngineHeader& h, int band) {
  h.Band = static_cast<uint16_t>((h.Band & 0xF000) + band);
}

// ---- Builders and senders ----

void Engine_InitMessage(tEngineMessage& m, int n, const tEngineHeader& header, uint32_t value) {
  m.Words[0] = enginewords::Word0(static_cast<uint32_t>(n), 0);
  tEngineHeader h = header;
  // The header may come from an earlier message. Its sequence is cleared because
  // Engine_SendMessage assigns the number, and Engine_Reset relies on zero staying there.
  h.Sequence = 0;
  m.SetHeader(h);
  m.Words[3] = value;
}

uint32_t Engine_Checksum(const tEngineMessage& m) { return enginewords::Checksum(m.Words, m.Count()); }

// The common way out. It changes the caller's message by writing the sequence number and checksum
// into it, and m.Words needs room for the checksum at index Count.
void Engine_SendMessage(tEngineMessage& m) {
  if (!AwaitedReply.IsZero()) {
    HoldMessage(m);
    return;
  }
  uint32_t n = m.Count();
  // Messages for the two card slots go to the hook and not over the engine link. They use up no
  // sequence number, since the engine would see the gap as a lost message. With n = 5 the hook
  // gets two data words, 8 bytes.
  if (m.Module() == emIODevice && (m.Band() == engineid::CardSlot0Band || m.Band() == engineid::CardSlot1Band)) {
    tEngineHeader h = m.Header();
    if (EngineCardSlotHooks.SendToSlot) EngineCardSlotHooks.SendToSlot(h, m.Words + 3, static_cast<int>((n - 3) * 4));
    return;
  }
  ++EngineSequence;
  // Zero is left out when the counter wraps, so 65535 is followed by 1. Engine_Reset sends its
  // message with number 0.
  if (EngineSequence == 0) ++EngineSequence;
  m.Words[1] = (m.Words[1] & 0xFFFF0000u) | EngineSequence;
  // The checksum comes last, because it has to cover the sequence number just written.
  m.Words[n] = Engine_Checksum(m);
  SendWordsOfMessage(m);
  if (SendFilter(m)) Engine_LogMessage("  To Eng: ", m);
}

// Sends one value with a status of the caller's choice. Unlike the ID senders below it does not
// look at EngineOffline, so polls and control requests go out even when the engine is marked
// offline.
void Engine_SendValue(uint8_t status, const tEngineHeader& header, uint32_t value) {
  tEngineHeader h = header;
  // With this photon setting, rack bands from 192 up are moved down by 64, so 192 becomes 128.
  // Engine_SendChat applies the same shift.
  if (h.IDlo() == engineid::RackDeviceData && h.Band >= 192 && PhotonsEnabled == 2) h.Band = static_cast<uint16_t>(h.Band - 64);
  tEngineMessage m;
  Engine_InitMessage(m, 4, h, value);
  m.Words[0] = enginewords::Word0(4, status);
  Engine_SendMessage(m);
}

void Engine_SendIDValue(const tEngineHeader& header, uint32_t value) {
  if (header.IsZero()) return;
  Engine_SendIDValueIfSet(header, value);
}

// Sends without checking for a zero header; Engine_SendIDValue is the variant that drops those.
// While offline, system and meter messages still pass and the others are silently discarded.
void Engine_SendIDValueIfSet(const tEngineHeader& header, uint32_t value) {
  if (EngineOffline && header.Module != emSystem && header.Module != emMeters) return;
  tEngineMessage m;
  Engine_InitMessage(m, 4, header, value);
  Engine_SendMessage(m);
}

void Engine_SendHeaderData(const tEngineHeader& header, const uint8_t bytes[8]) {
  Engine_SendData(header, bytes, 8, false);
}

// Sends a block of bytes as little-endian words. A zero header or an illegal length sends nothing,
// and force overrides the offline state but not those two checks.
void Engine_SendData(const tEngineHeader& header, const void* bytes, int length, bool force) {
  if (header.IsZero()) return;
  if (EngineOffline && !force) return;
  if (length > EngineMaxDataBytes || length < 0) {
    if (MessageProc) MessageProc("Illegal engine message data length = " + std::to_string(length));
    return;
  }
  // Rounds the bytes up to whole words and adds the three leading words: 5 bytes give n = 5, with
  // the data in words 3 and 4.
  int n = (length + 3) / 4 + 3;
  tEngineMessage m;
  Engine_InitMessage(m, n, header, 0);
  // Zeroed so that the padding bytes of the last word are defined. Loading from this copy also
  // never reads past the end of the caller's bytes.
  uint8_t tmp[EngineMaxDataBytes + 4] = {};
  if (length > 0) std::memcpy(tmp, bytes, static_cast<size_t>(length));
  for (int i = 0; i < n - 3; ++i) m.Words[3 + i] = enginewords::LoadLE(tmp + 4 * i);
  Engine_SendMessage(m);
}

// Word 3 carries the length in its upper half and the kind in its lower half, and the text starts
// at word 4. Text beyond 224 bytes is cut without notice.
void Engine_SendChat(int band, int kind, const std::string& text) {
  if (band >= 192 && PhotonsEnabled == 2) band -= 64;
  std::string t = text.size() > 224 ? text.substr(0, 224) : text;
  int l = static_cast<int>(t.size());
  // Rounds up to a multiple of 16. A text of 20 bytes gives p = 32 and n = 21, so words 4 to 20
  // are sent, with zeros after the text.
  int p = (l + 15) / 16 * 16;
  tEngineHeader h;
  Engine_SetHeader(engineid::Chat, band, 0, 0, h);
  int n = p / 2 + 5;
  tEngineMessage m;
  Engine_InitMessage(m, n, h, static_cast<uint32_t>(l) << 16 | static_cast<uint32_t>(kind & 0xFFFF));
  uint8_t bytes[EngineReceiveBufferWords * 4] = {};
  std::memcpy(bytes, t.data(), t.size());
  for (int i = 4; i < n; ++i) m.Words[i] = enginewords::LoadLE(bytes + 4 * (i - 4));
  Engine_SendMessage(m);
}

void Engine_SetSyncSource(int source) {
  if (EngineCardSlotHooks.SetSyncSource) EngineCardSlotHooks.SetSyncSource(source);
  tEngineHeader h;
  Engine_SetID(engineid::SyncSource, h);
  // The hook above gets the source unchanged, while the engine gets a number below 256 as it is
  // and a larger one divided by 256: 512 is sent as 2.
  Engine_SendIDValue(h, static_cast<uint32_t>(source < 256 ? source : source / 256));
}

float tMeasuredSampleRates::Rate(int code) const {
  return code >= 0 && code < 34 ? EngineSampleRates[code] : 0.0f;
}

float tMeasuredSampleRates::MADIPort(int n) const { return n >= 1 && n <= 8 ? EngineSampleRates[n] : 0.0f; }

bool tMeasuredSampleRates::MADIPairMode(int n) const { return n >= 1 && n <= 8 && (RackPortSet >> (n - 1) & 1) != 0; }

// Validity is kept under the odd port of a pair, so port 4 looks at entry 3 and port 3 at its own.
bool tMeasuredSampleRates::MADIPairValid(int n) const {
  if (n < 1 || n > 8) return false;
  return EngineRateValid[n % 2 == 1 ? n : n - 1] != 0;
}

int tMeasuredSampleRates::CardType(int slot) const {
  return slot >= 0 && slot < 2 && EngineCardSlotHooks.CardType ? EngineCardSlotHooks.CardType(slot) : 0;
}

void Engine_SetRackPort(int port, bool on) {
  tEngineHeader h;
  Engine_SetHeader(engineid::RackPort, port, 0, 0, h);
  Engine_SendIDValue(h, on ? 1 : 0);
  // Switching a port affects its own bit and the next one: port 3 changes bits 2 and 3, which
  // MADIPairMode reads for ports 3 and 4. At the ends, port 0 leaves just bit 0 and port 8 just
  // bit 7. The record changes even if the send was dropped offline.
  for (int bit : {port - 1, port}) {
    if (bit < 0 || bit > 7) continue;
    if (on)
      RackPortSet |= static_cast<uint8_t>(1u << bit);
    else
      RackPortSet &= static_cast<uint8_t>(~(1u << bit));
  }
}

void Engine_Send0019(uint32_t v) {
  tEngineHeader h;
  Engine_SetID(engineid::Bracket, h);
  // Bits that v shares with the low seven bits of the mode are added once more. With mode 1, a v
  // of 1 goes out as 2; with mode 0, v goes out unchanged.
  Engine_SendIDValue(h, v + (v & Engine0019Mode & 0x7F));
}

void Engine_Set0019Mode(uint8_t m) {
  Engine0019Mode = m;
  tEngineHeader h;
  Engine_SetID(engineid::Bracket, h);
  // Sent as the mode plus one, widened first so that mode 255 goes out as 256 and does not wrap to
  // zero.
  Engine_SendIDValue(h, static_cast<uint32_t>(m) + 1);
}

void Engine_Send0048(uint32_t v) {
  tEngineHeader h;
  Engine_SetID(engineid::DeferredProcessing, h);
  Engine_SendIDValue(h, v);
}

// Reads one space-separated token as a 32-bit word. The position moves past the token even when it
// is refused, and value is written only on success. X stands for the caller's number.
bool Engine_ParseValue(const std::string& line, size_t& pos, uint32_t x, uint32_t& value) {
  while (pos < line.size() && line[pos] == ' ') ++pos;
  size_t end = line.find(' ', pos);
  if (end == std::string::npos) end = line.size();
  std::string tok = line.substr(pos, end - pos);
  pos = end;
  if (tok.empty()) return false;
  if (tok == "X" || tok == "x") {
    value = x;
    return true;
  }
  // Any token with a dot is read as a float and passed on as its bits: "1.5" gives 0x3FC00000.
  if (tok.find('.') != std::string::npos) {
    char* e = nullptr;
    float f = std::strtof(tok.c_str(), &e);
    if (e == tok.c_str()) return false;
    value = FloatBitsOf(f);
    return true;
  }
  size_t start = 0;
  if (tok[0] == '$')
    start = 1;
  else if (tok.size() >= 2 && tok[0] == '0' && (tok[1] == 'x' || tok[1] == 'X'))
    start = 2;
  if (start > 0) {
    uint32_t v = 0;
    for (size_t i = start; i < tok.size(); ++i) {
      char c = tok[i];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      // Characters that are not hex digits are skipped, so "$12-34" reads as 0x1234. Beyond eight
      // digits only the last eight count.
      if (d >= 0) v = v * 16 + static_cast<uint32_t>(d);
    }
    value = v;
    return true;
  }
  size_t i = 0;
  bool neg = false;
  if (tok[0] == '-' || tok[0] == '+') {
    neg = tok[0] == '-';
    i = 1;
  }
  if (i >= tok.size()) return false;
  int64_t v = 0;
  for (; i < tok.size(); ++i) {
    if (tok[i] < '0' || tok[i] > '9') return false;
    v = v * 10 + (tok[i] - '0');
    // Checking after each digit keeps v far from the 64-bit limit however long the token is.
    // Negative numbers are stored in two's complement, so "-1" becomes 0xFFFFFFFF.
    if (v > 0xFFFFFFFFll) return false;
  }
  value = static_cast<uint32_t>(neg ? -v : v);
  return true;
}

// Runs one line of script: text after ';' is dropped, a line with a P is a pause, and otherwise
// two header words and one or two data words follow. Gives 6 when fewer than three values can be
// read. Zero means the line was understood, not that a message went out.
int Engine_SendTextCommand(const std::string& input, uint32_t x) {
  std::string line = input.substr(0, input.find(';'));
  std::replace(line.begin(), line.end(), '\t', ' ');
  size_t pu = line.find('P'), pl = line.find('p');
  if (pu != std::string::npos || pl != std::string::npos) {
    size_t cut = pu == std::string::npos ? pl : pl == std::string::npos ? pu : std::max(pu, pl);
    std::string rest = line.substr(cut + 1);
    size_t pos = 0;
    uint32_t ms = 0;
    // The mask limits a pause to 65535 ms. A P without a readable number is accepted and does
    // nothing.
    if (Engine_ParseValue(rest, pos, x, ms)) {
      DelayMS(ms & 0xFFFF);
    }
    return 0;
  }
  size_t pos = 0;
  uint32_t v[4] = {};
  for (int i = 0; i < 3; ++i)
    if (!Engine_ParseValue(line, pos, x, v[i])) return 6;
  // A fourth value switches from the one-word form to an eight-byte block. If it is missing or
  // unreadable, the three-value form is sent.
  bool four = Engine_ParseValue(line, pos, x, v[3]);
  tEngineHeader h = tEngineHeader::FromWords(v[0], v[1]);
  if (four) {
    uint8_t bytes[8];
    enginewords::StoreLE(bytes, v[2]);
    enginewords::StoreLE(bytes + 4, v[3]);
    Engine_SendHeaderData(h, bytes);
  } else {
    Engine_SendIDValue(h, v[2]);
  }
  return 0;
}

void Engine_StopMeters() {
  tEngineHeader h;
  Engine_SetID(engineid::MeterCount, h);
  Engine_SendValue(esNone, h, 0);
  tEngineMessage m;
  // Empties the input after asking for no meters. What is read here is thrown away unprocessed,
  // replies and status messages included.
  while (Engine_ReceiveMessage(m) > 0) {
  }
}

// ---- Control sequences ----

void Engine_Reset() {
  if (NoEngine) return;
  // The next ordinary message goes out as number 1. This one is sent past Engine_SendMessage, so
  // it carries 0, cannot be held back by a wait and is not counted.
  EngineSequence = 0;
  tEngineMessage m;
  tEngineHeader h;
  Engine_SetID(engineid::SequenceReset, h);
  Engine_InitMessage(m, 4, h, 1);
  m.Words[4] = Engine_Checksum(m);
  SendWordsOfMessage(m);
  if (LogEngine) Engine_LogMessage("  To Eng: ", m);
  SequenceErrorsArmed = true;
}

// For a planned break in the numbering. The next message is accepted with any number and sets the
// new expectation; the engine's own error reports stay ignored until Engine_Reset.
void SuspendEngineSequenceCheck() {
  SkipNextSequenceCheck = true;
  SequenceErrorsArmed = false;
}

void Engine_PollStatus() {
  uint32_t now = TickCount.load();
  // While the engine responds, polls are over 200 ms apart. Once it is silent this limit falls
  // away and each call sends a poll.
  if (EngineResponding && TickDiff(now, PollLastTick) <= 200) return;
  if (PollLastCounter < EngineStatusCounter)
    PollSilentCount = 0;
  else
    ++PollSilentCount;
  // Ten polls in a row without a higher counter mean no response. At just over 200 ms each that
  // takes about two seconds, and a single higher count restores it.
  EngineResponding = PollSilentCount < 10;
  PollLastCounter = EngineStatusCounter;
  PollLastTick = now;
  tEngineHeader h;
  Engine_SetID(engineid::StatusCounter, h);
  Engine_SendValue(esRequest, h, 0);
}

// Waits for a message with the same ID words while serving the link. The request must be sent
// before this call, since anything sent during the wait is held. True means that some reply came,
// even one reporting an error; ReplyStatus tells which.
bool Engine_WaitReply(const tEngineHeader& header, uint32_t timeoutMs) {
  WaitingForReply = true;
  ReplyStatus = 0;
  AwaitedReply = header;
  uint32_t start = sys::GetTickCount();
  for (;;) {
    // Sleep, but let the link thread's synchronous events through.
    sys::WaitServicingSends([] { return false; }, 10);
    Engine_Service();
    if (ReplyStatus != 0) break;
    if (sys::GetTickCount() - start > timeoutMs) break;
  }
  // Cleared before the held messages are sent, or Engine_SendMessage would simply put them back in
  // the queue.
  AwaitedReply = tEngineHeader();
  WaitingForReply = false;
  bool ok = ReplyStatus != 0;
  SendHeldMessages();
  return ok;
}

// A zero header turns the wait into a serviced delay: incoming messages are handled and, with
// nothing awaited, outgoing ones are sent at once.
void Engine_Wait(uint32_t ms) { Engine_WaitReply(tEngineHeader(), ms); }

void Engine_ResetHook(bool) {}

void Engine_HoldOptocore(bool hold) {
  // Zero holds both loops. Releasing depends on the console's role: the main one sends 5, another
  // sends 1.
  int value = hold ? 0 : (IsMainConsole ? 5 : 1);
  if (EngineLinkHooks.SendToOptocoreLoops) {
    EngineLinkHooks.SendToOptocoreLoops(0, 255, value);
    EngineLinkHooks.SendToOptocoreLoops(1, 255, value);
  }
  if (hold) Engine_Wait(10);
}

void Engine_SendLocalIOQ(int flag) {
  // Until a board reports the local IO role, port 0 plays it; the same holds
  // for the power switcher, so a second console never sends the opening Q.
  const int port = LocalIOPort.load();
  if (flag == 1 && !IsMainConsole) return;
  // Built with an explicit length because the flag may be 0, which would otherwise end the string
  // after the Q.
  const char msg[2] = {'Q', static_cast<char>(flag)};
  // The unit needs a moment to settle only when the message went out.
  if (SendSurfaceMessage(port, std::string(msg, 2))) sys::Sleep(200);
}

namespace {
// Common opening of the control sequences. The checks are switched off before the request, as the
// engine's numbering is about to restart. Each sequence has to end with the closing Q,
// Engine_Reset and the release of Optocore.
void BeginEngineSequence() {
  Engine_SendLocalIOQ(1);
  Engine_HoldOptocore(true);
  SequenceErrorsArmed = false;
  SkipNextSequenceCheck = true;
}

tEngineHeader Header0007(int band) {
  tEngineHeader h;
  Engine_SetHeader(engineid::ResetEngine, band, 0, 0, h);
  return h;
}
}  // namespace

// Full reset: the engine is asked, the host side is reset, and a second answer with the same
// header is awaited. With two waits of 2000 ms it can block the caller for over four seconds.
void Engine_ResetEngine() {
  BeginEngineSequence();
  tEngineHeader h = Header0007(0);
  Engine_SendValue(0, h, 0);
  Engine_WaitReply(h, 2000);
  ResetEngineHost();
  Engine_WaitReply(h, 2000);
  Engine_SendLocalIOQ(0);
  Engine_Reset();
  Engine_HoldOptocore(false);
  OverHoldOff = 50;
}

void Engine_RebootDSP(int target, int program) {
  BeginEngineSequence();
  tEngineHeader h = Header0007(target);
  Engine_SendValue(0, h, static_cast<uint32_t>(program));
  Engine_WaitReply(h, 2000);
  Engine_SendLocalIOQ(0);
  std::string targetName = target == 0 ? "SHARC" : target == 1 ? "FPGA" : "";
  std::string programName = program == 1 ? "from Flash " : program == 2 ? "from Download " : "";
  // ReplyStatus still holds the result of the wait above. Without a reply it is 0, so target 0
  // with program 1 reads "SHARC Booting from Flash status 0: Timed out waiting for acknowledge".
  if (MessageProc) MessageProc(targetName + " Booting " + programName + Engine_StatusName(ReplyStatus));
  Engine_Reset();
  Engine_HoldOptocore(false);
  OverHoldOff = 50;
}

void Engine_ClearEngine() {
  BeginEngineSequence();
  tEngineHeader h = Header0007(0);
  Engine_SendValue(0, h, 0);
  // Done before the wait, because FX reports that arrive during it already change the masks and a
  // later refill would wipe them out.
  ResetFXMasks();
  Engine_WaitReply(h, 2000);
  Engine_SendLocalIOQ(0);
  Engine_Reset();
  Engine_HoldOptocore(false);
  OverHoldOff = 50;
}

// ---- Receiving ----

int Engine_ReceiveMessage(tEngineMessage& message) {
  TEngineMessengerForm* form = EngineMessengerForm;
  if (!form) return 0;
  form->ReceiveData();
  int count = form->InBufferIndex;
  // The shortest message is four words and a checksum, so four words or fewer cannot hold a whole
  // one.
  if (count <= 4) return 0;
  const uint32_t* words = form->InBufferWords();
  long i = enginewords::FindMessage(words, static_cast<size_t>(count));
  if (i < 0) {
    // A byte too many or too few on the way: the stream is taken up again
    // at the next whole message, whatever its byte position.
    long at = enginewords::FindShiftedMessage(words, static_cast<size_t>(count));
    if (at < 0) return 0;
    std::string text = "Engine Rx data error: discarded first " + std::to_string(at) + " bytes of " +
                       std::to_string(count) + " words, the stream is back in word step";
    LogLine(text);
    ShowIfLogging(text);
    form->SkipBytes(static_cast<size_t>(at));
    // Skipping bytes changes the buffer, so the count, the pointer and the message position are
    // all taken afresh.
    count = form->InBufferIndex;
    words = form->InBufferWords();
    i = enginewords::FindMessage(words, static_cast<size_t>(count));
    if (i < 0) return 0;
  }
  if (i > 0) {
    std::string text = "Engine Rx data error: discarded first " + std::to_string(i) + " words of " +
                       std::to_string(count);
    LogLine(text);
    ShowIfLogging(text);
  }
  // The result is the message's full length including the checksum, while the copy is limited to
  // the buffer. A caller must therefore compare the length with EngineReceiveBufferWords before
  // using the content.
  int n = static_cast<int>(enginewords::Count(words[i])) + 1;
  form->GetEngineMessage(message.Words, static_cast<int>(i), std::min(n, EngineReceiveBufferWords));
  return n;
}

// Handles one message in a fixed order: sequence, log, awaited reply, state, dispatch. The hook
// comes last, so its receivers already see the updated state. Error messages are logged and
// dispatched but change none of the values below.
void Engine_ProcessMessage(const tEngineMessage& m) {
  uint16_t seq = m.Sequence();
  // Number 1 is accepted at any time. That covers a restarted sender as well as a wrap that leaves
  // out zero, where 65535 makes the expected number 0 and 1 arrives.
  if (seq != ExpectedRxSequence && seq != 1 && !SkipNextSequenceCheck) {
    std::string text = "Streamer sequence error: " + Hex(seq, 4) + " received instead of " + Hex(ExpectedRxSequence, 4);
    LogLine(text);
    ShowIfLogging(text);
  }
  ExpectedRxSequence = static_cast<uint16_t>(seq + 1);
  SkipNextSequenceCheck = false;

  if (ReceiveFilter(m)) Engine_LogMessage("From Eng: ", m);

  tEngineHeader h = m.Header();
  // Both ID words must agree, so a reply for another band or channel does not end the wait. A
  // reply without a status is stored as esAckOK, because a stored zero would mean still waiting.
  if (h.IDlo() == AwaitedReply.IDlo() && h.IDhi() == AwaitedReply.IDhi())
    ReplyStatus = m.Status() == esNone ? uint8_t(esAckOK) : m.Status();

  uint8_t status = m.Status();
  if (IsErrorStatus(status)) {
    std::string prefix = Engine_StatusName(status) + ":  ";
    Engine_LogMessage(prefix, m);
  } else if (m.Module() == emFXControl) {
    uint32_t r = m.Words[3];
    // The range check keeps r inside the mask. Resource 69 is bit 5 of word 2, the highest bit
    // that ResetFXMasks sets.
    if (r >= 1 && r <= 69 && (status == esInsufficientFXResources || status == esFXOK)) {
      uint32_t* mask = FXResourceMasks[m.Channel() == 0 ? 0 : 1];
      if (status == esFXOK)
        mask[r / 32] |= 1u << (r % 32);
      else
        mask[r / 32] &= ~(1u << (r % 32));
    }
  } else if (m.Module() == emSystem) {
    uint32_t n = m.Count();
    // Reads past the message's count give 0. In a short message the next word is the checksum,
    // which must not be taken for data.
    auto word = [&](uint32_t k) -> uint32_t { return k < n ? m.Words[k] : 0; };
    switch (m.ID()) {
      case engineid::SampleRate: {
        int port = m.Band();
        if (port > 33) break;
        float rate = AsFloat(word(3));
        // A MADI rate counts only near the reference: with 48000 at port 0, values from 43000 to
        // 50000 are kept and others become 0. Until port 0 has reported, the reference is 0 and
        // ordinary rates are rejected.
        if (port >= 1 && port <= 8) {
          float ref = EngineSampleRates[0];
          EngineSampleRates[port] = (rate >= ref - 5000.0f && rate <= ref + 2000.0f) ? rate : 0.0f;
        } else if (port == 32 || port == 33) {
          int type = EngineCardSlotHooks.CardType ? EngineCardSlotHooks.CardType(port - 32) : 0;
          // Cards of type 20 and 24 have their rate taken over only while ToggleKCISyncSource is
          // set. The valid flag below is updated in either case.
          if (ToggleKCISyncSource || (type != 20 && type != 24)) EngineSampleRates[port] = rate;
        } else if (port == 13) {
          // Here the word is an integer code. Its bits are stored untouched in the float array,
          // and Engine_VideoRateName takes them out the same way.
          uint32_t w = word(3);
          std::memcpy(&EngineSampleRates[13], &w, 4);
        } else {
          EngineSampleRates[port] = rate;
        }
        EngineRateValid[port] = word(4) != 0;
        break;
      }
      case engineid::MADIDetection: EngineMADIDetected = static_cast<uint8_t>(word(3)); break;
      case engineid::StatusCounter: {
        const int32_t counter = static_cast<int32_t>(word(3));
        // A running engine only counts up: a lower count is a new start.
        if (StatusCounterHeard && counter < EngineStatusCounter) EngineReturned = true;
        EngineStatusCounter = counter;
        StatusCounterHeard = true;
        break;
      }
      case engineid::EngineStatus:
        // Bytes 19 to 22 of the message: the last byte of word 4 and the
        // first three of word 5. Each must be seen twice before use.
        for (int k = 0; k < 4; ++k) {
          int byteIndex = 19 + k;
          uint32_t w = word(static_cast<uint32_t>(byteIndex / 4));
          uint8_t b = static_cast<uint8_t>(w >> (8 * (byteIndex % 4)));
          // A new value first becomes the candidate and is published when the next message repeats
          // it. The series 41, 42, 41 publishes nothing, so the earlier temperature stays.
          if (b == TemperatureCandidates[k])
            EngineTemperatures[k] = b;
          else
            TemperatureCandidates[k] = b;
        }
        break;
      case engineid::SequenceReset:
        if (SequenceErrorsArmed) {
          std::string text = "Sequence Error between " + std::to_string(word(3) >> 16) + " and " +
                             std::to_string(word(3) & 0xFFFF);
          LogLine(text);
          // Ends the message trace at the first reported error. The error text is still shown, as
          // that depends on EngineErrorLogging alone.
          LogEngine = false;
          if (EngineErrorLogging && MessageProc) MessageProc(text);
          ++EngineSequenceErrorCount;
        }
        break;
      case engineid::Statistics:
        if (!Initialising) {
          char buf[64];
          std::snprintf(buf, sizeof buf, "Status message 0x%2x from Eng: ", m.Band());
          std::string text = buf + Engine_RxStatisticsText(m);
          LogLine(text);
          ShowIfLogging(text);
        }
        break;
      case engineid::CodeType: EngineCodeType = static_cast<uint16_t>(word(3)); break;
      case engineid::CodeDates: {
        // A zero first date means none has arrived yet, so the dates are logged once and not with
        // each repeat.
        bool first = EngineCodeDates[0] == 0;
        for (int k = 0; k < 6; ++k) EngineCodeDates[k] = word(static_cast<uint32_t>(4 + k));
        if (first) Engine_LogDates();
        break;
      }
      case engineid::AuroraStatus:
        for (int k = 0; k < 4; ++k) EngineAuroraStatus[k] = static_cast<uint8_t>(word(3) >> (8 * k));
        break;
      case engineid::FPGATemperatures:
        for (int k = 0; k < 3; ++k) {
          float f = AsFloat(word(static_cast<uint32_t>(3 + k)));
          // Rounding a NaN or an infinity has no defined result, so those become 0. The three
          // values fill entries 1 to 3; entry 0 comes from the engine status message.
          long r = std::isfinite(f) ? std::lround(f) : 0;
          EngineTemperatures[k + 1] = static_cast<uint8_t>(r);
        }
        break;
      case engineid::DelayUsage:
        for (int k = 0; k < 3; ++k) EngineDelayUsage[k] = AsFloat(word(static_cast<uint32_t>(3 + k)));
        break;
      case engineid::RoutingUsage:
        EngineRoutingUsage = AsFloat(word(3));
        EngineBussingUsage = AsFloat(word(4));
        break;
      default: break;
    }
  }
  if (EngineLinkHooks.Dispatch) EngineLinkHooks.Dispatch(m);
}

// Works through the waiting messages for about 40 ms, so a steady stream cannot keep the caller
// here. At least one read is tried on each call.
void Engine_ServiceReceive() {
  uint32_t deadline = sys::GetTickCount() + 40;
  int n = 0;
  tEngineMessage m;
  for (;;) {
    n = Engine_ReceiveMessage(m);
    // Such a message may have been cut to fit the buffer, so it is logged and not processed.
    if (n >= EngineReceiveBufferWords) {
      LogLine("** Error: Engine_ReceiveMessage length = " + std::to_string(n));
    } else if (n > 0) {
      Engine_ProcessMessage(m);
    } else {
      break;
    }
    // The signed difference keeps the deadline right across a wrap of the tick counter.
    if (static_cast<int32_t>(sys::GetTickCount() - deadline) > 0) break;
  }
  // True when time ran out with messages still coming, false when the input was emptied.
  AdjustMeterUpdateRate(n > 0);
}

void Engine_Service() {
  ServiceEngineHost();
  Engine_ServiceReceive();
}

// ---- Read by other parts ----

bool Engine_DatesValid() {
  // True once all six dates have arrived and all four Aurora bytes are 'L'. After
  // Engine_InitialiseState both are zero, so it starts as false.
  for (uint32_t d : EngineCodeDates)
    if (d == 0) return false;
  for (uint8_t a : EngineAuroraStatus)
    if (a != 'L') return false;
  return true;
}

uint8_t Engine_OutputQueueUsed() { return EngineOutputQueueUsed(); }

void Engine_LogDates() {
  auto text = [](uint32_t d) {
    return BCDDateToStr({uint8_t(d), uint8_t(d >> 8), uint8_t(d >> 16), uint8_t(d >> 24)});
  };
  for (int kind = 0; kind < 2; ++kind) {
    std::string line = kind == 0 ? "Engine SHARC dates: " : "Engine FPGA dates: ";
    for (int unit = 0; unit < 3; ++unit) {
      line += ' ';
      // The dates are stored in pairs, SHARC then FPGA for each unit: entries 0, 2 and 4 make the
      // first line, 1, 3 and 5 the second.
      line += text(EngineCodeDates[unit * 2 + kind]);
    }
    LogLine(line);
  }
}

// The console types named here have a fixed count whatever the mode; the others look it up, so
// mode 2 gives 170. A mode outside 0 to 8 gives 0, which a caller must not divide by.
int Engine_ChannelCount96k(int type, int mode) {
  if (type == 16 || type == 18) return 192;
  if (type == 21 || (type >= 23 && type <= 25)) return 512;
  static const int table[9] = {256, 256, 170, 128, 256, 170, 114, 84, 228};
  return mode >= 0 && mode <= 8 ? table[mode] : 0;
}

int Engine_BussCount96k(int type, int mode) {
  if (type == 16 || type == 18) return 72;
  if (type == 21 || (type >= 23 && type <= 25)) return 256;
  static const int table[9] = {64, 128, 192, 256, 64, 128, 192, 256, 96};
  return mode >= 0 && mode <= 8 ? table[mode] : 0;
}

std::string Engine_StatusName(int status) {
  // Indexed by status number, so the order must follow the status values. If kEngineStatusCount
  // grows, a name has to be added, since a missing entry would be a null pointer.
  static const char* names[kEngineStatusCount] = {"Timed out waiting for acknowledge",
                                  "Acknowledge request",
                                  "Message Acknowledged OK",
                                  "Request",
                                  "Request Acknowledged OK",
                                  "Checksum Error",
                                  "Invalid Message",
                                  "Invalid Length",
                                  "Flash File Packet Sequence Error",
                                  "Flash File Mismatch",
                                  "Flash File Missing",
                                  "Flash Program Timeout",
                                  "Flash Erase Timeout",
                                  "Flash Vpp Error",
                                  "Flash Block Erase Failure",
                                  "Flash Command Sequence Error",
                                  "Flash Block Locked",
                                  "Flash Program Failure",
                                  "Flash Program Successful",
                                  "Invalid Data",
                                  "Flash File Checksum error",
                                  "Flash Erase Block number",
                                  "Flash Program Block number",
                                  "Insufficient FX Resources",
                                  "FX Signal Overlap",
                                  "FX OK"};
  std::string name = status >= 0 && status < kEngineStatusCount ? names[status] : "Unknown";
  return "status " + std::to_string(status) + ": " + name;
}

// Builds the display name from the port code, the console type and the sample rate. At 96 kHz,
// port 3 paired and redundant on an ordinary console reads "MADI 3/4R". An unknown port gives an
// empty name, and the result is at most 31 characters.
std::string Engine_PortName(int port, bool paired, bool redundant) {
  std::string s;
  if (port >= 1 && port <= 8) {
    bool cat5 = (EngineConsoleType == 16 || EngineConsoleType == 18) && port <= 2;
    s = cat5 ? "CAT5" : "MADI";
    if (EngineConsoleType != 18) {
      s += " ";
      s += std::to_string(port);
    }
    bool high = ConsoleSampleFrequency >= 96000.0f;
    bool odd = port % 2 == 1;
    if (high && paired && ((cat5 && port == 1) || (!cat5 && odd))) {
      s += "/";
      s += std::to_string(port + 1);
    }
    if (redundant && !cat5 && odd) s += "R";
  } else if (port == 11) {
    s = "Local I/O";
  } else if (port == 15) {
    s = FourierInterface == 1 ? "Transform" : "Waves";
  } else if (port == 20) {
    s = "USB";
  } else if (port == 32 || port == 33) {
    s = "KCI " + std::to_string(port - 31);
  } else if (port >= 128 && port <= 255) {
    bool loop1 = port < 192;
    s = loop1 ? "Opto 1." : "Opto 2.";
    // Version 220 shows the number in hex, the others in decimal from 01. Port 192 is thus "Opto
    // 2.40" for 220 and "Opto 2.01" otherwise.
    if (OptocoreVersion == 220) {
      s += Hex(static_cast<uint32_t>(loop1 ? port : port - 128) & 0xFF, 2);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%02d", loop1 ? port - 127 : port - 191);
      s += buf;
    }
  }
  return s.substr(0, 31);
}

// Entry 13 holds a code in a float's place, so its bits are copied out and not converted. Unknown
// codes, and 0 before the first report, give an empty name.
std::string Engine_VideoRateName() {
  uint32_t code;
  std::memcpy(&code, &EngineSampleRates[13], 4);
  switch (code) {
    case 1: return "PAL 25";
    case 2: return "PAL 24";
    case 3: return "PAL 24 drop";
    case 4: return "NTSC";
    default: return "";
  }
}

// The lower half counts errors and the upper half checksum errors: 0x00020005 reads ": 5 errors, 2
// checksum errors".
std::string Engine_RxErrorCountsText(const tEngineMessage& m) {
  uint32_t w = m.Words[3];
  return ": " + std::to_string(w & 0xFFFF) + " errors, " + std::to_string(w >> 16) + " checksum errors";
}

// Picks the wording by band, and each table is indexed from the first band of its range: band 70
// is entry 2 of the counters. Bands without wording, and messages of another ID, fall through to
// the hex dump at the end.
std::string Engine_RxStatisticsText(const tEngineMessage& m) {
  uint32_t w = m.Words[3];
  uint32_t lo = w & 0xFFFF, hi = w >> 16;
  int band = m.Band();
  if (m.ID() == engineid::Statistics) {
    static const char* rx[12] = {"Rx ARM",    "Rx Optocore", "Rx Madi",  "Rx Meters",   "Rx Chan A",  "Rx Chan B",
                                 "Rx ECom",   "Rx Status",   "Test Message", "Rx LocalIO", "Rx Video", "Rx Waves"};
    static const char* counters[23] = {
        "ARM_rx_message_counter: ",     "ARM_tx_message_counter: ",          "chana_rx_message_counter: ",
        "chanb_rx_message_counter: ",   "status_rx_message_counter: ",       "meter_rx_message_counter: ",
        "madi_rx_message_counter: ",    "Optocore_rx_message_counter: ",     "ecom_rx_message_counter: ",
        "test_message_counter: ",       "ayt_message_counter: ",             "no_of_starts_and_stops: ",
        "rx_checksum_error_counter: ",  "search_for_rx_start_counter: ",     "rx_sequence_error_counter: ",
        "no_of_rx_chaining_initialisations: ", "fpga_rxlp_message_checksum_errors: ",
        "fpga_rxlp_pair_sequence_errors: ", "rx_sequence_expected: ",        "rx_sequence_received: ",
        "rx_sequence_difference: ",     "fpga_tx_streamer_checksum_errors: ", "fpga_txlp_arm_errors: "};
    static const char* txlp[8] = {"fpga_txlp_optocore_errors", "fpga_txlp_madi_errors",   "fpga_txlp_meter_errors",
                                  "fpga_txlp_chanA_errors",    "fpga_txlp_chanB_errors",  "fpga_txlp_ecom_errors",
                                  "fpga_txlp_status_errors",   "fpga_txlp_test_mes_errors"};
    if (band >= 40 && band <= 51) return rx[band - 40] + Engine_RxErrorCountsText(m);
    if (band >= 57 && band <= 59) {
      static const char* arm[3] = {"ARM inc err: ", "ARM Rx count: ", "ARM TxMode: "};
      return arm[band - 57] + std::to_string(static_cast<int32_t>(w));
    }
    if (band == 60)
      return "ARM: " + std::to_string(lo) + " checksum errors, " + std::to_string(hi) + " pair sequence errors";
    if (band == 64) return "Optocore checksum error counters: " + std::to_string(lo) + ", " + std::to_string(hi);
    if (band >= 68 && band <= 90) return counters[band - 68] + std::to_string(w);
    // These counters sit on even bands only, so 92 is entry 0 and 106 is entry 7. An odd band in
    // the range ends up in the hex dump.
    if (band >= 92 && band <= 106 && band % 2 == 0) return txlp[(band - 92) / 2] + Engine_RxErrorCountsText(m);
    if (band >= 120 && band <= 122) {
      static const char* interp[3] = {"gain interpolation error: ", "eq interpolation error: ", "fader link error: "};
      return interp[band - 120] + std::to_string(w);
    }
  }
  std::string s = Hex(m.Words[1], 8) + " " + Hex(m.Words[2], 8) + " Data =";
  uint32_t n = m.Count();
  // Stops before the checksum and at the buffer's end, so a wrong count in the message cannot lead
  // the loop outside it.
  for (uint32_t k = 3; k < n && k < EngineReceiveBufferWords; ++k) {
    s += ' ';
    s += Hex(m.Words[k], 8);
  }
  return s;
}

std::string Engine_ModuleName(int module) {
  static const char* names[30] = {"system",   "input",      "deq",         "dyn",         "bussing",
                                  "fx sends", "graphic eq", "matrixA",     "monitorB",    "i/o route",
                                  "path",     "i/o device", "meters",      "",            "",
                                  "",         "fader",      "eq",          "fx control",  "channel delay",
                                  "mix minus", "",          "pellark pre-amp", "pellark filters", "pellark eq",
                                  "pellark comp", "pellark gate", "",      "fennik rack", "listen matrix"};
  return module >= 0 && module <= 29 ? names[module] : "";
}

std::string Engine_ParameterName(int module, int parameter) {
  static const char* names[62] = {
      "signal source", "input trim",   "eq bypass",      "band bypass",  "band type",     "band frequency",
      "band q",        "band gain",    "delay",          "makeup gain",  "range",         "dyn mode",
      "dyn meters",    "hysteresis",   "threshold",      "knee",         "ratio",         "attack",
      "release",       "hold",         "link select",    "link create",  "key select",    "key listen",
      "mon mode",      "",             "tube bias",      "tube drive",   "",              "",
      "",              "",             "structure",      "fader",        "mute",          "pan coeff",
      "node coeff",    "node mute",    "node mode",      "",             "pivex proc",    "",
      "",              "mix-minus",    "",               "",             "",              "",
      "",              "",             "tx madi chans",  "rx madi chans", "i/o route",    "limiter release",
      "osc frequency", "osc level",    "",               "",             "",              "",
      "output trim",   "output mute"};
  // The modules listed do not use the common parameter names, so they get an empty text. An empty
  // entry in the table likewise means a number without a name.
  if (module == emSystem || module == emIODevice || module == emMeters || module == emFXControl || parameter > 61 || parameter < 0) return "";
  if (module == 10 && parameter == 10) return "route mux";
  return names[parameter];
}

void Engine_LogMessage(const std::string& prefix, const tEngineMessage& m) {
  uint32_t n = m.Count();
  uint32_t w3 = m.Words[3], w4 = m.Words[4];
  // The checksum stands at index n. The limit keeps the read inside the buffer when the count is
  // too large.
  uint32_t sum = m.Words[std::min<uint32_t>(n, EngineReceiveBufferWords - 1)];
  float f = AsFloat(w3);
  // A one-value message has no fourth data word to show, so its value is printed a second time as
  // a float. Longer messages, and a value that is not a number, show word 4 in hex.
  std::string fmt = n > 4 || std::isnan(f) ? "%.2x  %.2x  %.8x %.8x   %.8x  %.8x  (%.8x)   "
                                            : "%.2x  %.2x  %.8x %.8x   %.8x  %8f  (%.8x)   ";
  char buf[256];
  if (n > 4 || std::isnan(f))
    std::snprintf(buf, sizeof buf, fmt.c_str(), n, m.Status(), m.Words[1], m.Words[2], w3, w4, sum);
  else
    std::snprintf(buf, sizeof buf, fmt.c_str(), n, m.Status(), m.Words[1], m.Words[2], w3, static_cast<double>(f),
                  sum);
  std::string text = prefix + buf;
  if (m.Module() <= 29) text += Engine_ModuleName(m.Module()) + " module, " + Engine_ParameterName(m.Module(), m.Parameter());
  // Ordinary traffic is recognised by these exact prefixes, spaces included, and kept out of the
  // permanent log. The texts passed by the send and receive code must stay identical to them, or
  // every traced message would be written there.
  if (prefix != "  To Eng: " && prefix != "From Eng: ") LogLine(text);
  if (LogEngine || EngineErrorLogging) SendLogText(text);
}
