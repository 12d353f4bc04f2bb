#include "links/io/RackTable.h"

tRackRec RackTable[kRackCount];

namespace {
// Port type of the MADI and CAT5 ports, whose devices may span two ports.
constexpr uint8_t kMADIPortType = 2;

int PartnerType(int type) {
  switch (type) {
    case 8: return 9;
    case 9: return 8;
    case 31: return 32;
    case 32: return 31;
    case 37: return 38;
    case 38: return 37;
    case 51: return 79;
    case 79: return 51;
    default: return 0;
  }
}

int RackOfTypeOnPort(int type, int port) {
  for (int r = 1; r < kRackCount; ++r)
    if (RackTable[r].RackType == type && RackTable[r].EnginePort == port) return r;
  return -1;
}
}  // namespace

void ClearRackTable() {
  for (tRackRec& r : RackTable) r = tRackRec();
}

int RackOnEnginePort(int portID) {
  if (portID <= 0) return -1;
  for (int r = 1; r < kRackCount; ++r) {
    const tRackRec& rec = RackTable[r];
    if (rec.RackType == 0) continue;
    if (rec.EnginePort == portID) return r;
    if (rec.PortType == kMADIPortType && rec.EnginePort == portID - 1 && (rec.Flags & RackFlag::NextMADIPort))
      return r;
  }
  return -1;
}

int FindRackByTypeAndPort(int rackType, int port) {
  int partner = PartnerType(rackType);
  if (partner == 0) return -1;
  if (port != 0) return RackOfTypeOnPort(partner, port);
  bool cardPair = rackType == 51 || rackType == 79;
  int first = cardPair ? 32 : 128;
  int last = cardPair ? 33 : 241;
  for (int p = first; p <= last; ++p) {
    if (RackOfTypeOnPort(partner, p) >= 0 && RackOfTypeOnPort(rackType, p) < 0) return RackOnEnginePort(p);
  }
  return -1;
}
