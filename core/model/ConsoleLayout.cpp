#include "core/model/ConsoleLayout.h"

#include "core/lib/ByteOrder.h"

tConsoleLayoutRec ConsoleLayout;

namespace {

void PutNext(uint8_t*& p, uint16_t v) {
  PutU16(p, v);
  p += 2;
}

uint16_t GetNext(const uint8_t*& p) {
  const uint16_t v = GetU16(p);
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
      for (int16_t slot : layer) PutNext(p, uint16_t(slot));
    for (uint8_t b : s.CurrentRows) *p++ = b;
    *p++ = s.CurrentLayer;
    for (uint8_t b : s.LayerBridgeFlip) *p++ = b;
  }
  for (uint16_t id : Layout.MasterFaderChannelIDs) PutNext(p, id);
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
      for (int16_t& slot : layer) slot = int16_t(GetNext(p));
    for (uint8_t& b : s.CurrentRows) b = *p++;
    s.CurrentLayer = *p++;
    for (uint8_t& b : s.LayerBridgeFlip) b = *p++;
  }
  for (uint16_t& id : layout.MasterFaderChannelIDs) id = GetNext(p);
  layout.MasterFlipped = *p++;
  for (uint8_t& b : layout.LockedMasterBridgeRow) b = *p++;
  for (uint8_t& b : layout.MasterFaderForceMono) b = *p++;
  return layout;
}
