// The racks on the engine's ports as the upgrade program meets them: their
// device data and versions, and their side of the file download.
#include "tools/sim/engine/EngineSim.h"

namespace enginesim {

// rackStore_ owns the racks and racks_ holds plain pointers into it. Setting a rack again changes
// its configuration in place, so a download under way keeps its words and counters.
void TEngineSim::SetRack(int port, const TRackConfig& config) {
  std::lock_guard<std::mutex> g(m_);
  TRack*& r = racks_[static_cast<size_t>(port) & 0xFF];
  if (!r) {
    rackStore_.push_back(std::make_unique<TRack>());
    r = rackStore_.back().get();
  }
  r->Config = config;
}

std::vector<uint16_t> TEngineSim::RackDownload(int port) {
  std::lock_guard<std::mutex> g(m_);
  const TRack* r = racks_[static_cast<size_t>(port) & 0xFF];
  return r ? r->Words : std::vector<uint16_t>();
}

uint32_t TEngineSim::RackFileType(int port) {
  std::lock_guard<std::mutex> g(m_);
  const TRack* r = racks_[static_cast<size_t>(port) & 0xFF];
  return r ? r->FileType : 0;
}

uint32_t TEngineSim::RackPackets(int port) {
  std::lock_guard<std::mutex> g(m_);
  const TRack* r = racks_[static_cast<size_t>(port) & 0xFF];
  return r ? r->Packets : 0;
}

bool TEngineSim::RackFlashed(int port) {
  std::lock_guard<std::mutex> g(m_);
  const TRack* r = racks_[static_cast<size_t>(port) & 0xFF];
  return r && r->Flashed;
}

bool TEngineSim::ProcessRack(const SimMessage& m) {
  const uint16_t id = m.ID();
  if (id != 0x0B15 && (id < 0x0BC1 || id > 0x0BC8)) return false;
  const uint16_t band = m.Band();
  TRack* r = racks_[band & 0xFF];
  // Without a rack the download messages are taken and dropped, while 0x0B15 is left to other
  // handlers.
  if (!r) return id != 0x0B15;
  const TRackConfig& c = r->Config;
  switch (id) {
    case 0x0B15: {
      if (m.Status() != 3) return false;
      // Assembly date, then the firmware type at byte 4; 40 bytes in all.
      std::vector<uint8_t> data(40, 0);
      data[0] = 0x01;
      data[1] = 0x01;
      data[2] = 0x25;
      data[3] = 0x20;
      data[4] = static_cast<uint8_t>(c.FirmwareType);
      data[5] = static_cast<uint8_t>(c.FirmwareType >> 8);
      SendBytesLocked(0x0B15, band, 0, data.data(), data.size());
      return true;
    }
    case 0x0BC8: {
      const uint32_t item = m.Data(0);
      uint32_t value = 0;
      // Two item numbers can ask for the same date. The answer repeats the item after the value,
      // so the asker can match them; an unknown item gets no answer.
      if (item == 5 || item == 30) value = c.CodeDate;
      else if (item == 9 || item == 31) value = c.FPGADate;
      else if (item == 6) value = c.Version;
      else return true;
      SendLocked(0, 0x0BC9, band, 0, {value, item});
      return true;
    }
    case 0x0BC1:
      // A new start drops everything from the previous download, so the count and sum at the end
      // cover just this file.
      r->Words.clear();
      r->Packets = 0;
      r->Flashed = false;
      r->FileType = m.Data(0);
      SendLocked(0, 0x0BC0, band, 0, {1});
      return true;
    case 0x0BC2: {
      // N counts three words besides the data, so N = 10 means 7 data words, stored as 14 words of
      // 16 bits.
      const size_t n = m.N() >= 3 ? m.N() - 3 : 0;
      // PacketAnswers scripts the answer by packet number, and packets beyond its end get 1. With
      // {1, 0} the first packet is stored, the second meets silence and the third is stored.
      const uint8_t code = r->Packets < c.PacketAnswers.size() ? c.PacketAnswers[r->Packets] : 1;
      // Counted before the silent return, so a packet sent again moves on to the next scripted
      // answer.
      ++r->Packets;
      if (code == 0) return true;
      // Other codes are sent back but the data is dropped, so a repeated packet does not appear
      // twice in Words.
      if (code == 1)
        for (size_t i = 0; i < n; ++i) {
          r->Words.push_back(static_cast<uint16_t>(m.Data(i)));
          r->Words.push_back(static_cast<uint16_t>(m.Data(i) >> 16));
        }
      SendLocked(0, 0x0BC0, band, 0, {code});
      return true;
    }
    case 0x0BC3: {
      // The sum wraps at 16 bits and shares its word with the file type above it. Words FFFF and
      // 0002 with file type 3 report count 2 and 0x00030001.
      uint16_t sum = 0;
      for (uint16_t w : r->Words) sum = static_cast<uint16_t>(sum + w);
      SendLocked(0, 0x0BC0, band, 0, {1});
      SendLocked(0, 0x0BCA, band, 0,
                 {static_cast<uint32_t>(r->Words.size()), static_cast<uint32_t>(sum) | r->FileType << 16});
      return true;
    }
    case 0x0BC4:
      // Just result 1 marks the rack as flashed. The boot result follows whatever the flash result
      // was.
      r->Flashed = c.FlashResult == 1;
      SendLocked(0, 0x0BC5, band, 0, {c.FlashResult});
      SendLocked(0, 0x0BC7, band, 0, {c.BootResult});
      return true;
    default:
      return true;
  }
}

}  // namespace enginesim
