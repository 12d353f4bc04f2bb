#include "core/model/ConsoleLayout.h"

tConsoleLayoutRec ConsoleLayout;

namespace {

void PutU16(uint8_t*& p, uint16_t v) {
  *p++ = uint8_t(v);
  *p++ = uint8_t(v >> 8);
}

uint16_t GetU16(const uint8_t*& p) {
  uint16_t v = uint16_t(p[0] | p[1] << 8);
  p += 2;
  return v;
}

}  // namespace

std::array<uint8_t, tConsoleLayoutRec::kStoredSize> ConsoleLayoutToBytes(
    const tConsoleLayoutRec& Layout) {
  std::array<uint8_t, tConsoleLayoutRec::kStoredSize> out{};
  uint8_t* p = out.data();
  for (const tBankLayoutRec& s : Layout.BankLayouts) {
    for (const auto& layer : s.BankSlots)
      for (int16_t slot : layer) PutU16(p, uint16_t(slot));
    for (uint8_t b : s.CurrentRows) *p++ = b;
    *p++ = s.CurrentLayer;
    for (uint8_t b : s.LayerBridgeFlip) *p++ = b;
  }
  for (uint16_t id : Layout.MasterFaderChannelIDs) PutU16(p, id);
  *p++ = Layout.MasterFlipped;
  for (uint8_t b : Layout.LockedMasterBridgeRow) *p++ = b;
  for (uint8_t b : Layout.MasterFaderForceMono) *p++ = b;
  return out;
}

tConsoleLayoutRec ConsoleLayoutFromBytes(std::span<const uint8_t> Bytes) {
  std::array<uint8_t, tConsoleLayoutRec::kStoredSize> in{};
  for (size_t i = 0; i < in.size() && i < Bytes.size(); ++i) in[i] = Bytes[i];
  tConsoleLayoutRec layout;
  const uint8_t* p = in.data();
  for (tBankLayoutRec& s : layout.BankLayouts) {
    for (auto& layer : s.BankSlots)
      for (int16_t& slot : layer) slot = int16_t(GetU16(p));
    for (uint8_t& b : s.CurrentRows) b = *p++;
    s.CurrentLayer = *p++;
    for (uint8_t& b : s.LayerBridgeFlip) b = *p++;
  }
  for (uint16_t& id : layout.MasterFaderChannelIDs) id = GetU16(p);
  layout.MasterFlipped = *p++;
  for (uint8_t& b : layout.LockedMasterBridgeRow) b = *p++;
  for (uint8_t& b : layout.MasterFaderForceMono) b = *p++;
  return layout;
}
