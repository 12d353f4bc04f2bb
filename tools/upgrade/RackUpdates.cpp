// The rack and KCI card sequences of the main window: the racks' version
// polling and their file download over engine messages of module 11, every
// engine message the program consumes, and the card-slot cards' loads.
#include <cmath>
#include <cstdio>
#include <fstream>

#include "core/lib/Dates.h"
#include "core/lib/Log.h"
#include "links/devices/KCICore.h"
#include "core/engine/AudioEngine.h"
#include "core/model/RackTable.h"
#include "platform/sys/Sys.h"
#include "tools/upgrade/LocalIOFileNames.h"
#include "tools/upgrade/MainUnit.h"

namespace {

// A download runs start, data, end and check, then flash and flash result. The rack acknowledges
// start, data and end with kRackAck and sends kRackCheck unasked after a good end; RackAckWaiting
// holds the step whose answer is due.
constexpr uint16_t kRackDeviceData = 0x0B15;
constexpr uint16_t kRackAck = 0x0BC0;
constexpr uint16_t kRackStart = 0x0BC1;
constexpr uint16_t kRackData = 0x0BC2;
constexpr uint16_t kRackEnd = 0x0BC3;
constexpr uint16_t kRackFlash = 0x0BC4;
constexpr uint16_t kRackFlashResult = 0x0BC5;
constexpr uint16_t kRackBootResult = 0x0BC7;
constexpr uint16_t kRackItemRequest = 0x0BC8;
constexpr uint16_t kRackItem = 0x0BC9;
constexpr uint16_t kRackCheck = 0x0BCA;
// Counted in 16-bit words: 64 of them are 128 file bytes, which travel as 32 engine words.
constexpr int kRackPacketWords16 = 64;

tEngineHeader RackHeader(uint16_t id, int port) {
  tEngineHeader h;
  Engine_SetID(id, h);
  Engine_SetHeaderBand(h, port);
  return h;
}

std::string Hex8(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

// Takes a fraction, not a percentage: 0.256 gives 26, and 1.0 gives the 100 that DownloadFileSize
// is set to for card loads.
int RoundPercent(float amount) { return static_cast<int>(std::lround(amount * 100.0f)); }

}  // namespace

// Finds the RackTable entry for an engine port. A port stored in the table wins; otherwise the
// fixed ranges decide, so a rack that has never answered still finds its place: port 1 gives entry
// 3, port 33 entry 2, port 138 entry 11, port 215 entry 38. Returns 0 when there is no entry, and
// also for table matches above 38.
int TMainForm::RackOfEnginePort(int port) const {
  int entry = 0;
  for (int e = 1; e <= 48 && !entry; ++e)
    if (RackTable[e].EnginePort == port) entry = e;
  if (!entry) {
    if (port >= 1 && port <= 8)
      entry = port + 2;
    else if (port == 32 || port == 33)
      entry = port - 31;
    else if (port >= 138 && port <= 151)
      entry = port - 127;
    else if (port >= 202 && port <= 215)
      entry = port - 177;
  }
  return entry >= 1 && entry <= 38 ? entry : 0;
}

// Asks a rack for its version items. The answers come back later as kRackItem, where
// ProcessEngineMessage puts items 5, 30 and 6 in the rack's first row and items 9 and 31 in its
// second, so a new item number here needs a branch there too.
void TMainForm::RequestRackVersions(int entry) {
  const tRackRec& r = RackTable[entry];
  // An entry without a rack has no port to ask.
  if (r.EnginePort == 0) return;
  const int type = r.DeviceData.RackType;
  std::vector<uint32_t> items;
  if (type >= 2 && type <= 7)
    items = {30, 31};
  else if (type == 9)
    items = {6};
  else
    items = {5, 9};
  for (uint32_t item : items) Engine_SendValue(3, RackHeader(kRackItemRequest, r.EnginePort), item);
  // Ports 1 to 8 are asked for their device data as well; the answer refreshes the rack's entry,
  // or clears it when its first word is zero.
  if (r.EnginePort >= 1 && r.EnginePort <= 8) Engine_SendValue(3, RackHeader(kRackDeviceData, r.EnginePort), 0);
}

void TMainForm::SendEngine(const tEngineHeader& header, uint32_t value) {
  Engine_SendValue(0, header, value);
  EngOutLabel->SetText("0x" + Hex8(header.Word1()) + " " + std::to_string(value));
}

// Dispatches one engine message by its ID. Words 3 and 4 are the first payload words. Messages
// from the card slots arrive here too, through ReceiveKCIMADIMessage, with their band already
// rewritten.
void TMainForm::ProcessEngineMessage(const tEngineMessage& m) {
  const uint16_t id = m.ID();
  const int band = m.Band() & 0x0FFF;
  const uint32_t d1 = m.Words[3], d2 = m.Words[4];
  // Download answers count only from the band being waited on. An all-zero RackAckWaiting means
  // that nothing is awaited, so late answers after a failure or cancel are dropped.
  const bool awaitedBand = !RackAckWaiting.IsZero() && (RackAckWaiting.Band & 0x0FFF) == band;
  switch (id) {
    case 38:
      EngineSerialLabelLabel->SetVisible(d1 == 1);
      EngineSerialLabel->SetVisible(d1 == 1);
      RefreshRow(2);
      break;
    case 39: {
      char b[32];
      // The serial number is 64 bits, low word first, and is padded with zeros to 20 digits, the
      // length of the largest 64-bit value.
      std::snprintf(b, sizeof b, "%.20llu", static_cast<unsigned long long>(d1) | static_cast<unsigned long long>(d2) << 32);
      EngineSerialLabel->SetText(b);
      break;
    }
    case 45:
      for (int k = 0; k < 6; ++k) EngineDates[k] = m.Words[4 + k];
      break;
    case kRackDeviceData: {
      const int entry = RackOfEnginePort(band);
      if (!entry) break;
      tRackRec& r = RackTable[entry];
      if (d1 != 0) {
        // Storing the port lets RackOfEnginePort find this rack through the table from now on, and
        // gives RequestRackVersions and Start_RackDownload a port to send to.
        r.EnginePort = static_cast<uint8_t>(band & 0xFF);
        uint8_t bytes[kIODeviceDataBytes] = {};
        // Each word carries four bytes, lowest first: 0x04030201 unpacks to 01 02 03 04. Ten words
        // fill 40 bytes.
        for (int w = 0; w < 10; ++w)
          for (int b = 0; b < 4; ++b) bytes[w * 4 + b] = static_cast<uint8_t>(m.Words[3 + w] >> (8 * b));
        r.DeviceData = DecodeIODeviceData(bytes);
        r.Flags |= RackFlag::Present | RackFlag::Answers;
        // A rack without rows needs the whole rack list rebuilt; one already shown only needs its
        // two rows redrawn.
        if (RackFirstRow[entry] == 0) {
          RefreshRacks();
        } else {
          RefreshRow(RackFirstRow[entry]);
          RefreshRow(RackFirstRow[entry] + 1);
        }
      } else {
        r.DeviceData = tIODeviceData();
        // Version cells are blanked only when the rack goes from answering to silent, so repeated
        // empty answers cause no redraw. The Present flag stays set.
        if (r.Flags & RackFlag::Answers) {
          r.Flags &= static_cast<uint8_t>(~RackFlag::Answers);
          if (RackFirstRow[entry]) {
            for (int row : {RackFirstRow[entry], RackFirstRow[entry] + 1}) {
              SetCell(3, row, "");
              RefreshRow(row);
            }
          }
        }
      }
      break;
    }
    case kRackAck:
      if (!awaitedBand) break;
      // Start and data share one path: the acknowledge of the start fetches the first packet, and
      // that of each packet the next one. The low byte is the code, 1 meaning accepted.
      if (RackAckWaiting.IDlo() == kRackStart || RackAckWaiting.IDlo() == kRackData) {
        Continue_RackDownload(static_cast<int>(d1 & 0xFF));
      } else if (RackAckWaiting.IDlo() == kRackEnd) {
        if ((d1 & 0xFF) == 1) {
          // Nothing is sent here; the rack follows its acknowledge with its own check message,
          // which is compared with the totals kept during the transfer.
          RackAckWaiting = RackHeader(kRackCheck, RackPortNumber);
        } else {
          ShowMessage("Rack file transfer end failed. Update aborted.");
          RackAckWaiting = tEngineHeader();
          CancelUpdate();
        }
      } else {
        RackAckWaiting = tEngineHeader();
      }
      break;
    case kRackCheck:
      if (!awaitedBand || RackAckWaiting.IDlo() != kRackCheck) break;
      // The rack reports the size in 16-bit words, then the checksum in the low half and the file
      // type in the high half of the second word: 0x00021A2B means type 2 and checksum 0x1A2B. All
      // three must match before flashing starts.
      if (d1 == static_cast<uint32_t>(DownloadFileSize) && (d2 & 0xFFFF) == RackChecksum &&
          (d2 >> 16) == static_cast<uint32_t>(RackFileType)) {
        End_RackDownload();
      } else {
        ShowMessage("Rack file transfer check failed. Update aborted. " + std::to_string(RackChecksum) + "=" +
                    std::to_string(d2 & 0xFFFF) + " " + std::to_string(RackFileType) + "=" + std::to_string(d2 >> 16));
        RackAckWaiting = tEngineHeader();
        CancelUpdate();
      }
      break;
    case kRackFlashResult: {
      if (!awaitedBand) break;
      static const char* const kResults[] = {"",
                                             "successful - rack will need resetting when all updates complete ",
                                             "Vpp error",
                                             "erase timeout",
                                             "erase unsuccessful",
                                             "error: no file downloaded",
                                             "timeout",
                                             "block locked",
                                             "Vpp wrong",
                                             "failure",
                                             "invalid command"};
      FlashProgress.clear();
      RackAckWaiting = tEngineHeader();
      // The bound keeps an unlisted result code from indexing past the table's last entry, 10.
      // Only code 1 finishes the update.
      ShowMessage(std::string("Rack flash programming ") + (d1 <= 10 ? kResults[d1] : ""));
      if (d1 == 1)
        FinishUpdate();
      else
        CancelUpdate();
      break;
    }
    case kRackBootResult: {
      std::string text;
      switch (d1) {
        case 1: text = "Rack boot successful"; break;
        case 5: text = "Rack boot error: no code available"; break;
        case 6: text = "Rack boot error: FPGA initialisation timeout"; break;
        case 10: text = "Rack boot error: invalid command"; break;
        case 11: text = "Rack boot error: bad flash checksum"; break;
        case 12: text = "Rack boot error: bad flash file length"; break;
        case 13: text = "Rack boot error: FPGA not responding"; break;
        default: break;
      }
      ShowMessage(text);
      break;
    }
    case kRackItem: {
      const int entry = RackOfEnginePort(band);
      if (!entry) break;
      // A version can arrive before the rack has rows, so the list is rebuilt first; if the rack
      // still has none, the answer is dropped.
      if (RackFirstRow[entry] == 0) RefreshRacks();
      const int first = RackFirstRow[entry];
      if (first == 0) break;
      int row = 0;
      if (d2 == 5 || d2 == 30) {
        row = first;
        SetCell(3, row, upgrade::EngineDateText(d1));
      } else if (d2 == 6) {
        row = first;
        // The version is two bytes, major above minor: 0x0203 shows as 2.3.
        SetCell(3, row, std::to_string((d1 >> 8) & 0xFF) + "." + std::to_string(d1 & 0xFF));
      } else if (d2 == 9 || d2 == 31) {
        row = first + 1;
        SetCell(3, row, upgrade::EngineDateText(d1));
      }
      if (row) RefreshRow(row);
      break;
    }
    default:
      break;
  }
}

// Opens the file, resets the transfer's counters and sends the start message with the file type.
// No data goes out here: the rack's acknowledge drives Continue_RackDownload from then on.
void TMainForm::Start_RackDownload(int entry, const std::string& file) {
  RackFileType = upgrade::RackFileTypeOfName(sys::ExtractFileName(file));
  RackAckFailCount = 0;
  RackPortNumber = RackTable[entry].EnginePort;
  if (RackFileType == 0) {
    ShowMessage("Invalid rack file type");
    CancelUpdate();
    return;
  }
  const std::string path = upgrade::FirmwarePath(file);
  RackFile = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!*RackFile) {
    RackFile.reset();
    ShowMessage("Rack file open error " + std::to_string(errno ? errno : 2));
    CancelUpdate();
    return;
  }
  const int64_t bytes = std::max<int64_t>(0, sys::FileSize(path));
  // The size is in 16-bit words, rounded up to an even count as the packets are padded: 5 bytes
  // make 3 words, then 4. DownloadProgress must land exactly on this total, and the rack's check
  // is compared with it.
  const int64_t words = (bytes + 1) / 2;
  DownloadFileSize = static_cast<int32_t>(words + (words % 2));
  DownloadProgress = 0;
  RackRetries = 0;
  RackChecksum = 0;
  rackPacket_ = tEngineMessage();
  Engine_InitMessage(rackPacket_, 3, RackHeader(kRackData, RackPortNumber), 0);
  RackAckWaiting = RackHeader(kRackStart, RackPortNumber);
  SendEngine(RackAckWaiting, static_cast<uint32_t>(RackFileType));
  EngInLabel->SetText("");
}

void TMainForm::SendRackPacket() {
  // Sends a copy, so that rackPacket_ stays as it was built and a retry repeats the same contents.
  tEngineMessage m = rackPacket_;
  Engine_SendMessage(m);
  EngOutLabel->SetText(Hex8(m.Words[1]) + " " + Hex8(m.Words[2]) + " " + std::to_string(m.Words[3]));
}

void TMainForm::EndRackDownloadFailed(const std::string& text) {
  RackFile.reset();
  // Cleared before the cancel, so that an answer still on its way no longer matches an awaited
  // step.
  RackAckWaiting = tEngineHeader();
  ShowMessage(text);
  CancelUpdate();
}

// Takes one step for each acknowledge: resends after a bad code, sends the end message once all
// words are out, or else reads and sends the next packet. Without an open file it does nothing,
// which covers answers arriving after the transfer has ended.
void TMainForm::Continue_RackDownload(int code) {
  if (!RackFile) return;
  if (code != 1) {
    ++RackRetries;
    // Four resends are allowed; the fifth bad answer in a row ends the transfer. A good answer
    // sets the count back to zero.
    if (RackRetries < 5) {
      ShowMessage("Rack file transfer retry");
      SendRackPacket();
      UpdateTimeoutCount = 5;
    } else {
      EndRackDownloadFailed("Rack file transfer error " + std::to_string(code) + ": retries exceeded");
    }
    return;
  }
  if (DownloadProgress >= DownloadFileSize) {
    RackFile.reset();
    ShowMessage("Rack end file transfer");
    // The answer to the end message is given a count of 60, against 5 for a data packet.
    UpdateTimeoutCount = 60;
    RackAckWaiting = RackHeader(kRackEnd, RackPortNumber);
    SendEngine(RackAckWaiting, 0);
    return;
  }
  RackRetries = 0;
  uint8_t buffer[kRackPacketWords16 * 2] = {};
  RackFile->read(reinterpret_cast<char*>(buffer), sizeof buffer);
  const auto got = static_cast<int>(RackFile->gcount());
  if (RackFile->bad()) {
    EndRackDownloadFailed("Rack file read error " + std::to_string(errno));
    return;
  }
  // The file's last odd byte is padded with zero; an odd word count is made
  // even with a zero word.
  int words = (got + 1) / 2;
  words += words % 2;
  DownloadProgress += words;
  const int dataWords = words / 2;
  // The length counts three leading words besides the data, so a full packet is 35 words long.
  Engine_InitMessage(rackPacket_, dataWords + 3, RackHeader(kRackData, RackPortNumber), 0);
  for (int w = 0; w < dataWords; ++w) {
    const uint32_t lo = uint32_t(buffer[w * 4]) | uint32_t(buffer[w * 4 + 1]) << 8;
    const uint32_t hi = uint32_t(buffer[w * 4 + 2]) | uint32_t(buffer[w * 4 + 3]) << 8;
    rackPacket_.Words[3 + w] = lo | hi << 16;
    // The checksum adds the 16-bit halves and wraps at 65536. Bytes 01 02 03 04 give 0x0201 and
    // 0x0403, sum 0x0604. It grows when a packet is built, not when it is resent, so retries do
    // not count twice.
    RackChecksum = static_cast<uint16_t>(RackChecksum + lo + hi);
  }
  SendRackPacket();
  ++PacketCount;
  ProgressUpdate();
  MessagePanel->SetText(" Rack file transfer " + std::to_string(DownloadProgress) + " of " +
                        std::to_string(DownloadFileSize));
  UpdateTimeoutCount = 5;
  RackAckWaiting = RackHeader(kRackData, RackPortNumber);
}

// Reached only from a matching check. The rack's kRackFlashResult then ends the update.
void TMainForm::End_RackDownload() {
  SendEngine(RackHeader(kRackFlash, RackPortNumber), static_cast<uint32_t>(upgrade::RackFlashType(RackFileType)));
  RackAckWaiting = RackHeader(kRackFlashResult, RackPortNumber);
  FlashProgress = " Programming flash: ";
  MessagePanel->SetText(FlashProgress);
}

void TMainForm::ReceiveKCIMADIMessage(int, int slot, const std::string& cardMessage) {
  tEngineMessage m;
  UnpackKCIEngineMessage(cardMessage, m);
  if (m.ID() == 0) return;
  tEngineHeader h = m.Header();
  // Slots 0 and 1 become bands 32 and 33, which RackOfEnginePort maps to entries 1 and 2 unless
  // the table holds those ports elsewhere.
  Engine_SetHeaderBand(h, 32 + slot);
  m.SetHeader(h);
  ProcessEngineMessage(m);
}

// ---- KCI cards -------------------------------------------------------------

void TMainForm::Start_KCITivaUpdate(const std::string& file, int slot) {
  DownloadFileSize = 100;
  DownloadProgress = 0;
  tKCISlot* s = KCISlots[slot];
  // KCISlotUpdating is the claim shared by code and FPGA loads: while it is set, neither can start
  // on either slot.
  if (!s || KCISlotUpdating) return;
  KCISlotUpdating = s;
  kciFirstProgress_ = true;
  if (!s->UpdateCode(file, [this](float a, tTivaUpdateError e) { KCITiva_FinishedEvent(a, e); },
                     [this](float a, tTivaUpdateError e) { KCITiva_ProgressEvent(a, e); })) {
    // A refused start cancels only while a row is still marked as updating; with UpdatingRow at 0
    // there is no update left to cancel.
    if (UpdatingRow != 0) {
      KCISlotUpdating = nullptr;
      CancelUpdate();
    }
  }
}

void TMainForm::KCITiva_ProgressEvent(float amount, int error) {
  if (kciFirstProgress_) {
    ShowMessage("KCI updating...");
    kciFirstProgress_ = false;
  }
  ++PacketCount;
  DownloadProgress = RoundPercent(amount);
  std::string text = " KCI updating " + std::to_string(DownloadProgress) + "%";
  if (error != 0 && KCISlotUpdating) text += " error: " + KCISlotUpdating->CodeUpdateStatus();
  MessagePanel->SetText(text);
  ProgressUpdate();
  if (error != 0) KCITiva_FinishedEvent(amount, error);
}

// Success does not finish the update here: the card has still to restart, and KCITiva_BackOnline
// finishes it. An error releases the slot and cancels at once.
void TMainForm::KCITiva_FinishedEvent(float, int error) {
  if (UpdatingRow == 0) return;
  if (error != 0) {
    KCISlotUpdating = nullptr;
    CancelUpdate();
    return;
  }
  StatusLabel->SetText("please wait");
  MessagePanel->SetText(" Please wait - restarting KCI card...");
}

void TMainForm::KCITiva_BackOnline() {
  if (!KCISlotUpdating || UpdateTimeoutCount <= 0) return;
  // The "please wait" caption set by KCITiva_FinishedEvent serves as the state that the load is
  // done, so both texts must change together. The card must also have a type again and no load
  // running.
  if (!KCISlotUpdating->CodeUpdateRunning() && KCISlotUpdating->CardType != 0 &&
      StatusLabel->Caption() == "please wait") {
    KCISlotUpdating = nullptr;
    FinishUpdate();
  }
}

void TMainForm::KCITiva_CheckBootLoader() {
  for (int slot = 0; slot < 2; ++slot) {
    if (KCISlots[slot] && KCISlots[slot]->InBootLoader && !KCISlotUpdating) {
      // Slot 0 is row 22 and slot 1 row 24. Only the first card found is started, since one update
      // runs at a time.
      StartUpdate(22 + 2 * slot);
      return;
    }
  }
}

void TMainForm::Start_KCIFPGAUpdate(const std::string& file, int slot) {
  DownloadFileSize = 100;
  DownloadProgress = 0;
  tKCISlot* s = KCISlots[slot];
  if (!s || KCISlotUpdating) return;
  KCISlotUpdating = s;
  fpgaFirstProgress_ = true;
  if (!s->UpdateFPGA(file, [this](float a, tTivaUpdateError e) { KCIFPGA_FinishedEvent(a, e); },
                     [this](float a, tTivaUpdateError e) { KCIFPGA_ProgressEvent(a, e); })) {
    if (UpdatingRow != 0) {
      KCISlotUpdating = nullptr;
      CancelUpdate();
    }
  }
}

void TMainForm::KCIFPGA_ProgressEvent(float amount, int error) {
  if (fpgaFirstProgress_) {
    ShowMessage("KCI FPGA updating...");
    fpgaFirstProgress_ = false;
  }
  ++PacketCount;
  DownloadProgress = RoundPercent(amount);
  if (error == 0) MessagePanel->SetText(" KCI FPGA updating " + std::to_string(DownloadProgress) + "%");
  ProgressUpdate();
  if (error != 0) KCIFPGA_FinishedEvent(amount, error);
}

// Unlike the code load, this ends the update directly, with no wait for the card to come back. The
// slot is released before the outcome is reported, as both Start functions refuse while it is
// held.
void TMainForm::KCIFPGA_FinishedEvent(float amount, int error) {
  if (UpdatingRow == 0) return;
  Wait(1000);
  DownloadProgress = RoundPercent(amount);
  KCISlotUpdating = nullptr;
  if (error != 0)
    CancelUpdate();
  else
    FinishUpdate();
}
