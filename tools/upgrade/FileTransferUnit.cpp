/*
 * Sends a file one packet at a time, with no new packet until the board has answered the last.
 * packetNo is the position that SendPending works from: -1 is the start packet, 0 up to
 * numOfPackets - 1 are data, and numOfPackets is the end packet. A result of 0 moves the position
 * on, while a refusal or a timeout sends the same packet again, both using one attempt counter.
 * The transfer ends in Finish, which stops the timer, shuts out later answers and tells the owner.
 */
#include "tools/upgrade/FileTransferUnit.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/lib/ISAserial.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Messages.h"

namespace {

void PutU32(std::string& s, uint32_t v) {
  // Most significant byte first: 0x00000102 is appended as 00 00 01 02.
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>(v >> shift);
}

}  // namespace

std::string FileTransferStartPacket(uint32_t messageID, uint32_t packetCount, const std::string& optionalText) {
  std::string s;
  s += static_cast<char>(messageID & 0xFF);
  // Byte 1 gives the kind of packet: 0 start, 1 data, 2 end. It is added as a char because a
  // string literal holding only a zero would append nothing.
  s += '\0';
  PutU32(s, packetCount);
  s += optionalText;
  // Limits the payload to 255 bytes: six bytes of header leave room for 249 of text.
  return s.substr(0, 255);
}

std::string FileTransferDataPacket(uint32_t messageID, uint32_t index, const std::string& bytes) {
  std::string s;
  s += static_cast<char>(messageID & 0xFF);
  s += '\x01';
  PutU32(s, index);
  // Six bytes of header and at most 248 file bytes make 254, so data packets need no cut.
  return s + bytes;
}

std::string FileTransferEndPacket(uint32_t messageID, uint16_t sum) {
  std::string s;
  s += static_cast<char>(messageID & 0xFF);
  s += '\x02';
  s += static_cast<char>(sum >> 8);
  s += static_cast<char>(sum & 0xFF);
  return s;
}

uint16_t FileTransferSum(const std::string& bytes) {
  uint16_t sum = 0;
  // The inner cast makes a byte of 0xFF add 255 rather than -1 where char is signed. The sum wraps
  // at 65536.
  for (char c : bytes) sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(c));
  return sum;
}

tFileTransferer::tFileTransferer(tSender sender) : sender_(std::move(sender)) {
  if (!sender_) sender_ = [](int port, const std::string& payload) { return SendSurfaceMessage(port, payload); };
}

tFileTransferer::~tFileTransferer() {
  if (waitResponseTimer) waitResponseTimer->SetEnabled(false);
}

void tFileTransferer::Log(const std::string& text) {
  if (LoggingEvent) LoggingEvent(text);
}

bool tFileTransferer::StartTransfer(uint8_t port, const std::string& fileName, const std::string& optionalText,
                                    int32_t messageID) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw sys::EInOutError("Cannot open file " + fileName + ". " + std::strerror(errno), 0, errno);
  // The whole file stays in memory, so resent packets and the final sum use the same bytes even if
  // the file changes on disk.
  fileData.assign(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) throw sys::EInOutError("Read error on " + fileName);
  destPort = port;
  fileLength = static_cast<int32_t>(fileData.size());
  Message_ID = messageID;
  if (Name.empty()) Name = "File Transfer";
  optionalMessage = optionalText;
  finished_ = false;
  if (fileLength == 0) {
    Finish(kTransferFileEmpty, Name + ": Cannot read file");
    return false;
  }
  // Rounds up: 248 bytes give 1 packet and 249 give 2.
  numOfPackets = (fileLength + kTransferPacketBytes - 1) / kTransferPacketBytes;
  packetNo = -1;
  ResendAttempts = 0;
  waitResponseTimer = std::make_unique<sys::TTimer>();
  waitResponseTimer->SetEnabled(false);
  // ResponseTimeoutMs is read once here, so it must be set before the transfer starts.
  waitResponseTimer->SetInterval(ResponseTimeoutMs);
  waitResponseTimer->SetOnTimer([this] { ResponseTimeout(); });
  SendPending();
  return true;
}

void tFileTransferer::SendPending() {
  if (waitResponseTimer) waitResponseTimer->SetEnabled(false);
  const uint32_t id = static_cast<uint32_t>(Message_ID);
  if (packetNo < 0) {
    sender_(destPort, FileTransferStartPacket(id, static_cast<uint32_t>(numOfPackets), optionalMessage));
  } else if (packetNo < numOfPackets) {
    const size_t from = static_cast<size_t>(packetNo) * kTransferPacketBytes;
    sender_(destPort, FileTransferDataPacket(id, static_cast<uint32_t>(packetNo), fileData.substr(from, kTransferPacketBytes)));
    // The total counts the end packet too: with 2 data packets the log reads 1/3, 2/3 and then
    // 3/3.
    Log(Name + ": Send packet: " + std::to_string(packetNo + 1) + "/" + std::to_string(numOfPackets + 1));
  } else if (packetNo == numOfPackets) {
    const uint16_t sum = FileTransferSum(fileData);
    sender_(destPort, FileTransferEndPacket(id, sum));
    Log(Name + ": Send packet: " + std::to_string(numOfPackets + 1) + "/" + std::to_string(numOfPackets + 1) +
        " desired File checkSum = " + std::to_string(sum));
  } else {
    // Reached when the end packet has been acknowledged and packetNo has become numOfPackets + 1.
    Finish(kTransferSuccess, Name + ": File Transfer Finished Successfully");
    return;
  }
  if (waitResponseTimer) waitResponseTimer->SetEnabled(true);
}

void tFileTransferer::ReceiveAcknowledgment(const std::string& answer) {
  if (finished_ || answer.empty() || static_cast<uint8_t>(answer[0]) != static_cast<uint8_t>(Message_ID & 0xFF))
    return;
  if (waitResponseTimer) waitResponseTimer->SetEnabled(false);
  // An answer cut before its result byte acknowledges nothing.
  const int result = answer.size() > 2 ? static_cast<uint8_t>(answer[2]) : 255;
  if (result == 0) {
    ++packetNo;
    ResendAttempts = 0;
    // With 2 data packets, the answer to the start packet gives 0 percent and the answer to the
    // end packet 3 of 3, or 100.
    if (ProgressEvent) ProgressEvent(static_cast<float>(packetNo) / static_cast<float>(numOfPackets + 1) * 100.0f);
    Log(Name + ": Ack");
  } else {
    ++ResendAttempts;
    static const char* const kRefusals[] = {"", ": Nack - Length Error", ": Nack - File Checksum Error",
                                            ": Nack - File Size Error", ": Nack - Flash Verify Error"};
    Log(result <= 4 ? Name + kRefusals[result] : std::string());
  }
  // The tenth failure in a row ends the transfer when it is a refusal; a good answer sets the
  // count back to 0.
  if (ResendAttempts > 9) {
    Finish(kTransferRefused, Name + ": Unreliable connection. File Transfer Failed");
    return;
  }
  SendPending();
}

void tFileTransferer::ResponseTimeout() {
  // Tested before the count goes up, so the tenth resend still gets its full waiting time before
  // the transfer is given up.
  if (ResendAttempts > 9) {
    Finish(kTransferNoResponse, Name + ": Surface not responding. Update Failed");
    return;
  }
  ++ResendAttempts;
  Log(Name + ": Response timeout. Resend attempt no " + std::to_string(ResendAttempts));
  SendPending();
}

void tFileTransferer::Abort() { Finish(kTransferAborted, Name + ": File Transfer aborted"); }

void tFileTransferer::Finish(int32_t status, const std::string& text) {
  if (waitResponseTimer) waitResponseTimer->SetEnabled(false);
  packetNo = -1;
  // A late answer must not start the transfer again from its start packet.
  finished_ = true;
  Log(text);
  // The owner may free this object in its handler: take the event first.
  tFinishedProcedure finished = FinishedEvent;
  if (finished) finished(status, text);
}
