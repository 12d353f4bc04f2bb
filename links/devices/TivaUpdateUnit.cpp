/*
 * Loads new code into a microcontroller in one of two ways, with a check function for the image of
 * each. tTivaUpdater talks to a boot loader: it pings, announces the image, sends it in blocks,
 * asks for the status after each and ends with a reset, driven by the replies PollTimerEvent picks
 * up. tTivaFileUpdater hands numbered packets to fOnSend, and each answer passed to ReceiveMessage
 * releases the next. Both send their first packet from the constructor.
 */
#include "links/devices/TivaUpdateUnit.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/lib/ByteOrder.h"
#include "core/lib/Log.h"
#include "links/devices/DeviceIDs.h"
#include "links/devices/TivaMessenger.h"
#include "platform/sys/Sys.h"

namespace {

// The microcontrollers' RAM, where a code image's initial stack pointer
// must lie.
constexpr uint32_t kRamStart = 0x20000000u;
// This address itself is accepted, because a stack that grows downward may start just past the
// last RAM byte.
constexpr uint32_t kRamEnd = 0x20080000u;
constexpr uint32_t kFilePacketBytes = 128;
// Packet numbers and counts travel in two bytes, which limits an image to 65535 * 128 = 8388480
// bytes.
constexpr uint32_t kMaxFilePackets = 0xFFFF;
constexpr size_t kMaxDeviceMessage = 254;
}  // namespace

bool ReadImageFile(const std::string& path, std::vector<uint8_t>& image) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  image.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  // An empty file also gives true; the image checks below refuse it.
  return !f.bad();
}

std::string CheckLoaderImage(const std::vector<uint8_t>& image) {
  if (image.empty()) return "the image is empty";
  if (image.size() > kTivaFlashBytes)
    return "the image of " + std::to_string(image.size()) + " bytes is larger than the flash";
  // Must come before the two words are read, since they take up the first 8 bytes.
  if (image.size() < 8) return "the image is not a code image";
  uint32_t sp = GetU32(image.data());
  uint32_t reset = GetU32(image.data() + 4);
  // The first word is the initial stack pointer, the second the reset address, whose lowest bit
  // marks Thumb code. The image is loaded at address 0, so without that bit the reset address must
  // be an offset inside it: 0x26D in an image of 40000 bytes gives 620 and passes.
  if (sp < kRamStart || sp > kRamEnd || (reset & 1) == 0 || (reset & ~1u) >= image.size())
    return "the image is not a code image";
  return "";
}

std::string CheckUpdateImage(const std::vector<uint8_t>& image) {
  if (image.empty()) return "the image is empty";
  if ((image.size() + kFilePacketBytes - 1) / kFilePacketBytes > kMaxFilePackets)
    return "the image of " + std::to_string(image.size()) + " bytes is too large";
  return "";
}

// ---- tTivaUpdater ----

tTivaUpdater::tTivaUpdater(tTivaMessenger* messenger, bool useAutoBaud, std::vector<uint8_t> image)
    : Messenger(messenger), BinFile(std::move(image)), UseAutoBaud(useAutoBaud) {
  // Kept apart from BinFile, which is emptied at the end or on an abort while the progress report
  // still needs the size.
  BinSize = static_cast<uint32_t>(BinFile.size());
  if (UseAutoBaud)
    SendAutoBaud();
  else
    SendCommand(TivaCmd::Ping);
}

std::string tTivaUpdater::StatusText(uint8_t status) {
  switch (status) {
    case TivaCmd::Ping: return "Ping";
    case TivaCmd::Download: return "Download";
    case TivaCmd::Run: return "Run";
    case TivaCmd::GetStatus: return "Get Status";
    case TivaCmd::SendData: return "Send Data";
    case TivaCmd::Reset: return "Reset";
    case TivaCmd::Nak: return "Command Nak";
    case TivaCmd::Success: return "Success";
    case TivaCmd::UnknownCommand: return "Unknown Command";
    case TivaCmd::BadCommand: return "Bad Command";
    case TivaCmd::BadAddress: return "Bad Address";
    case TivaCmd::FlashFailure: return "Flash Failure";
    case TivaCmd::AutoBaud: return "AutoBaud";
    case TivaCmd::NotBootLoader: return "Not BootLoader";
    case TivaCmd::Ack: return "Command Ack";
    case TivaCmd::RetriesExceeded: return "Retries exceeded";
    case TivaCmd::Timeout: return "Timeout";
    case TivaCmd::BadDataReceived: return "Bad Data Received";
    default: return std::to_string(status);
  }
}

void tTivaUpdater::Transmit(const uint8_t* bytes, int count) {
  // The loader loses a packet that follows the previous one too closely.
  uint64_t now = sys::MicroTicks();
  // Zero means that no packet has gone out yet. The remaining wait is rounded up to whole
  // milliseconds, so 1200 microseconds sleep for 2 ms; the calling thread is held that long.
  if (lastPacketUs_ != 0 && now - lastPacketUs_ < kTivaPacketSpacingUs) {
    uint64_t rest = kTivaPacketSpacingUs - (now - lastPacketUs_);
    sys::Sleep(static_cast<uint32_t>((rest + 999) / 1000));
  }
  if (Messenger) Messenger->Send(bytes, count);
  lastPacketUs_ = sys::MicroTicks();
  ++packetsSent_;
}

void tTivaUpdater::SendPacket(uint8_t command, const uint8_t* data, int length) {
  // Data beyond kTivaMaxData is cut off without a report, so callers must split it themselves.
  length = std::clamp(length, 0, kTivaMaxData);
  uint8_t sum = command;
  for (int i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  // The size byte counts itself, the checksum and the command, so a command without data has size
  // 3. The checksum covers the command and the data, modulo 256.
  TxBuffer[0] = static_cast<uint8_t>(length + 3);
  TxBuffer[1] = sum;
  TxBuffer[2] = command;
  if (length > 0) std::copy(data, data + length, TxBuffer + 3);
  TxLength = length + 3;
  TxHeader = command;
  Transmit(TxBuffer, TxLength);
  // Run is not acknowledged; in ts_NoAck a late Ack or Nak is ignored.
  State_ = command == TivaCmd::Run ? ts_NoAck : ts_WaitAck;
}

void tTivaUpdater::SendAutoBaud() {
  // Goes out as two bare bytes without size or checksum. TxHeader still records it, so that
  // ReceiveAck follows with a ping.
  TxBuffer[0] = TxBuffer[1] = TivaCmd::AutoBaud;
  TxLength = 2;
  TxHeader = TivaCmd::AutoBaud;
  Transmit(TxBuffer, TxLength);
  State_ = ts_WaitAck;
}

void tTivaUpdater::PollTimerEvent() {
  if (State_ == ts_Error) return;
  // A status packet that arrived only in part is finished first; otherwise its remaining bytes
  // would be taken for new replies.
  if (RxBufferIndex > 0) {
    CollectStatus();
  } else {
    uint8_t b;
    while (Messenger && Messenger->Receive(&b, 1) == 1) {
      // Zero bytes are filler between replies. After the first other byte the loop ends, so one
      // poll handles one reply.
      if (b == 0) continue;
      ReceiveReply(b);
      break;
    }
  }
  if (State_ == ts_Error) return;
  // Counts the polls since the loader last sent something. Before the first data block, silence
  // restarts the handshake as often as needed; after it, silence ends the update.
  if (++TimeoutCount > kTivaTimeoutPolls) {
    if (BinSent == 0) {
      // The loader may still be waking up: ask again.
      TimeoutCount = 0;
      RxBufferIndex = 0;
      if (UseAutoBaud)
        SendAutoBaud();
      else
        SendCommand(TivaCmd::Ping);
    } else {
      Abort(TivaCmd::Timeout);
    }
  }
}

void tTivaUpdater::ReceiveReply(uint8_t b) {
  TimeoutCount = 0;
  if (RxBufferIndex > 0) return;  // a status packet is collected by CollectStatus
  if (b == 0) return;
  if (b == TivaCmd::Nak) {
    ReceiveNak();
  } else if (b == TivaCmd::NotBootLoader) {
    Abort(TivaCmd::NotBootLoader);
  } else if (b == TivaCmd::Ack) {
    ReceiveAck();
  } else if (TxHeader != TivaCmd::AutoBaud) {
    // A status packet starts with its size, 3 or 4, so another value here means the byte stream is
    // out of step. While AutoBaud is the last thing sent, such bytes are ignored instead.
    if (b != 3 && b != 4) {
      Abort(TivaCmd::BadDataReceived);
      return;
    }
    RxBuffer[0] = b;
    RxBufferIndex = 1;
    CollectStatus();
  }
}

void tTivaUpdater::CollectStatus() {
  uint8_t b;
  // Takes only what is waiting and never blocks; a RxBufferIndex above 0 makes the next poll
  // resume here.
  while (RxBufferIndex < RxBuffer[0] && Messenger && Messenger->Receive(&b, 1) == 1) {
    RxBuffer[RxBufferIndex++] = b;
    TimeoutCount = 0;
  }
  if (RxBufferIndex < RxBuffer[0]) return;  // the rest comes with a later poll
  int size = RxBuffer[0];
  RxBufferIndex = 0;
  uint8_t sum = 0;
  // The sum starts after the size and checksum bytes, so in a packet of 3 bytes the checksum
  // equals the status.
  for (int i = 2; i < size; ++i) sum = static_cast<uint8_t>(sum + RxBuffer[i]);
  if (sum != RxBuffer[1]) {
    Abort(TivaCmd::BadDataReceived);
    return;
  }
  // The loader waits for the status packet's acknowledgement before it
  // takes the next packet.
  uint8_t ack = TivaCmd::Ack;
  if (Messenger) Messenger->Send(&ack, 1);
  ReceiveStatus(RxBuffer[2]);
}

void tTivaUpdater::ReceiveNak() {
  if (State_ != ts_WaitAck) return;
  // A refused AutoBaud is repeated without counting, while other packets are resent unchanged from
  // TxBuffer up to kTivaMaxRetries times. ReceiveAck clears the count, so the limit applies to
  // each packet separately.
  if (TxHeader == TivaCmd::AutoBaud) {
    SendAutoBaud();
  } else if (RetryCount < kTivaMaxRetries) {
    ++RetryCount;
    if (MessageProc) MessageProc("TivaUpdater.ReceiveNak " + std::to_string(RetryCount) + " retries");
    Transmit(TxBuffer, TxLength);
  } else {
    Abort(TivaCmd::RetriesExceeded);
  }
}

void tTivaUpdater::ReceiveAck() {
  RetryCount = 0;
  if (State_ != ts_WaitAck) return;
  switch (TxHeader) {
    case TivaCmd::Ping:
      StartDownload();
      break;
    case TivaCmd::GetStatus:
      // The acknowledgement of GetStatus comes before the status packet itself, and ReceiveStatus
      // acts only in this state.
      State_ = ts_WaitReply;
      break;
    case TivaCmd::Reset:
      State_ = ts_NoAck;
      // The handler runs inside this object, and PollTimerEvent still reads State_ afterwards, so
      // the handler must not free the updater.
      if (fOnFinished) fOnFinished(1.0f, tu_Ack);
      break;
    case TivaCmd::AutoBaud:
      SendCommand(TivaCmd::Ping);
      break;
    default:
      // Download and SendData come here: their Ack only confirms receipt, and the status tells
      // whether the loader could carry them out.
      SendCommand(TivaCmd::GetStatus);
      break;
  }
}

void tTivaUpdater::ReceiveStatus(uint8_t status) {
  RxStatus = status;
  if (State_ != ts_WaitReply) return;
  if (status != TivaCmd::Success) {
    Abort(status);
    return;
  }
  if (BinSent < BinSize)
    ContinueDownload();
  else
    FinishDownload();
  // BinSent already includes the block just sent, so progress reaches 1.0 before the last block is
  // confirmed. Completion is told by fOnFinished alone.
  ReportProgress();
}

void tTivaUpdater::StartDownload() {
  BinSent = 0;
  // The start address 0 and then the image size, each with the highest byte first: a size of 1000
  // ends in the bytes 0, 0, 3, 232.
  uint8_t data[8] = {0, 0, 0, 0, static_cast<uint8_t>(BinSize >> 24), static_cast<uint8_t>(BinSize >> 16),
                     static_cast<uint8_t>(BinSize >> 8), static_cast<uint8_t>(BinSize)};
  SendPacket(TivaCmd::Download, data, 8);
}

void tTivaUpdater::ContinueDownload() {
  int n = static_cast<int>(std::min<uint32_t>(kTivaMaxData, BinSize - BinSent));
  SendPacket(TivaCmd::SendData, BinFile.data() + BinSent, n);
  // Advanced at once, not on the Ack, because a Nak resends the same block from TxBuffer.
  BinSent += static_cast<uint32_t>(n);
}

void tTivaUpdater::FinishDownload() {
  BinFile.clear();
  BinFile.shrink_to_fit();
  SendCommand(TivaCmd::Reset);
}

void tTivaUpdater::Abort(uint8_t status) {
  RxStatus = status;
  BinFile.clear();
  // PollTimerEvent does nothing more in this state. The failure is reported through fOnProgress,
  // not fOnFinished, so an owner must look at the code given there.
  State_ = ts_Error;
  RxBufferIndex = 0;
  ReportProgress();
}

void tTivaUpdater::ReportProgress() {
  float progress = BinSize ? static_cast<float>(BinSent) / static_cast<float>(BinSize) : 0.0f;
  tTivaUpdateError code =
      RxStatus == TivaCmd::Success ? tu_Ack : static_cast<tTivaUpdateError>(static_cast<int>(RxStatus) - 64);
  // A status of 64 less than "Success" would read as tu_Ack; no loader
  // status lies there, but an abort must never look like success.
  if (RxStatus != TivaCmd::Success && code == tu_Ack) code = tu_SizeError;
  if (fOnProgress) fOnProgress(progress, code);
}

// ---- tTivaFileUpdater ----

tTivaFileUpdater::tTivaFileUpdater(int aUpdateHeader, std::vector<uint8_t> image, tTivaSendEvent onSend)
    : UpdateHeader(aUpdateHeader), CodeFile(std::move(image)), fOnSend(std::move(onSend)) {
  // Start already sends a packet, which is why the send event is a constructor argument and not
  // set later.
  Start();
}

std::string tTivaFileUpdater::ErrorName(int error) {
  switch (error) {
    case 0: return "OK";
    case 1: return "Length";
    case 2: return "Checksu";
    case 3: return "Size";
    case 4: return "Flash";
    default: return "unknown (" + std::to_string(error) + ")";
  }
}

void tTivaFileUpdater::Start() {
  // Rounded up, so 300 bytes make 427 / 128 = 3 packets.
  PacketCount = static_cast<uint32_t>((CodeFile.size() + kFilePacketBytes - 1) / kFilePacketBytes);
  PacketNumber = 0;
  Checksum = 0;
  std::string p;
  p += static_cast<char>(TivaPacket::Start);
  p += static_cast<char>(PacketCount >> 8);
  p += static_cast<char>(PacketCount);
  SendPacket(p);
}

void tTivaFileUpdater::Continue() {
  size_t from = static_cast<size_t>(PacketNumber) * kFilePacketBytes;
  // The last packet is shorter, not padded: 300 bytes go as 128, 128 and 44.
  size_t n = from < CodeFile.size() ? std::min<size_t>(kFilePacketBytes, CodeFile.size() - from) : 0;
  std::string p;
  p += static_cast<char>(TivaPacket::Data);
  p += static_cast<char>(PacketNumber >> 8);
  p += static_cast<char>(PacketNumber);
  for (size_t i = 0; i < n; ++i) {
    p += static_cast<char>(CodeFile[from + i]);
    Checksum += CodeFile[from + i];
  }
  // Counted before sending, so PacketNumber is the number of packets sent even if the answer
  // arrives during SendPacket.
  ++PacketNumber;
  SendPacket(p);
}

void tTivaFileUpdater::Finish() {
  CodeFile.clear();
  std::string p;
  p += static_cast<char>(TivaPacket::End);
  // Only the low 16 bits of the byte sum are sent: a sum of 70000 (0x11170) goes as 17 and 112.
  p += static_cast<char>(Checksum >> 8);
  p += static_cast<char>(Checksum);
  SendPacket(p);
}

void tTivaFileUpdater::SendPacket(const std::string& packet) {
  // The header byte is still to be added, so the longest packet let through is 253 bytes, 254 with
  // it.
  if (packet.size() >= kMaxDeviceMessage) {
    if (MessageProc) MessageProc("  to Tiva: Max message length exceeded");
    return;
  }
  if (fOnSend) fOnSend(std::string(1, static_cast<char>(UpdateHeader)) + packet);
}

void tTivaFileUpdater::Abort(tTivaUpdateError error, const std::string& reason) {
  if (MessageProc) MessageProc(reason + "\r\nUpdate aborted");
  CodeFile.clear();
  // A failure ends in the same event as success and differs only by its error code. Here the
  // fraction shows how far the update came.
  if (fOnUpdateFinished) fOnUpdateFinished(Fraction(), error);
}

void tTivaFileUpdater::ReceiveMessage(const std::string& message) {
  // An answer has five bytes: header, kind, error and a two-byte value. Shorter ones and those for
  // another header are ignored.
  if (message.size() < 5 || static_cast<uint8_t>(message[0]) != UpdateHeader) return;
  uint8_t kind = static_cast<uint8_t>(message[1]);
  uint8_t error = static_cast<uint8_t>(message[2]);
  uint8_t hi = static_cast<uint8_t>(message[3]);
  uint8_t lo = static_cast<uint8_t>(message[4]);
  if (error != 0) {
    std::string reason = "Tiva file updater " + ErrorName(error);
    if (kind == TivaPacket::EraseProgress)
      reason += " error during erase";
    else
      reason += " error on packet " + std::to_string(PacketNumber);
    Abort(static_cast<tTivaUpdateError>(error), reason);
    return;
  }
  switch (kind) {
    case TivaPacket::Start:
      Continue();
      break;
    case TivaPacket::Data: {
      uint32_t n = static_cast<uint32_t>(hi) << 8 | lo;
      // With 300 bytes the answer to the last packet carries 2: PacketNumber is 3 = 2 + 1 and
      // equals PacketCount, so Finish follows. A repeated or skipped number aborts the update.
      if (PacketNumber == n + 1) {
        if (PacketNumber == PacketCount)
          Finish();
        else
          Continue();
      } else {
        Abort(tu_SequenceError, "Tiva file updater packet number error: " + std::to_string(n) +
                                    "acknowledged instead of " + std::to_string(static_cast<int>(PacketNumber) - 1));
      }
      if (fOnUpdatePacket) fOnUpdatePacket(Fraction(), tu_Ack);
      break;
    }
    case TivaPacket::End:
      if (fOnUpdateFinished) fOnUpdateFinished(1.0f, tu_Ack);
      break;
    case TivaPacket::EraseProgress:
      // The high byte holds a percentage here, so 45 is reported as 0.45.
      if (fOnEraseProgress) fOnEraseProgress(static_cast<float>(hi) / 100.0f, tu_Ack);
      break;
    default:
      break;
  }
}
