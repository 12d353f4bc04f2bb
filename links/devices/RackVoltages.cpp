/*
 * Keeps the supply readings of each engine port in tenths of a volt, in a list that grows as ports
 * are first asked for. Updates, reads and clears all get the port's entry through Find, and
 * SupplyIndex turns a supply and its nominal voltage into a place in that entry.
 */
#include "links/devices/RackVoltages.h"

#include <algorithm>

tRackVoltages RackVoltages;

int tRackVoltages::SupplyIndex(int PSU, int8_t NominalVolts) {
  if (PSU != 0 && PSU != 1) return -1;
  switch (NominalVolts) {
    case 5:
      return PSU;
    case 7:
      return 2 + PSU;
    case 15:
      return 4 + PSU;
    case -15:
      return 6 + PSU;
    default:
      return -1;
  }
}

tRackVoltageRec& tRackVoltages::Find(uint8_t aPortType, uint8_t aPortNumber) {
  for (tRackVoltageRec& r : VoltageData_)
    if (r.PortType == aPortType && r.PortNumber == aPortNumber) return r;
  tRackVoltageRec r;
  r.PortType = aPortType;
  r.PortNumber = aPortNumber;
  // Growing the list may move its entries, so a reference from Find holds only until another port
  // is added.
  VoltageData_.push_back(r);
  return VoltageData_.back();
}

void tRackVoltages::UpdateVoltages(uint8_t aPortType, uint8_t aPortNumber, const uint8_t Voltages[8]) {
  tRackVoltageRec& r = Find(aPortType, aPortNumber);
  std::copy(Voltages, Voltages + 8, r.Voltages.begin());
}

void tRackVoltages::UpdateVoltage(uint8_t aPortType, uint8_t aPortNumber, int PSU, int8_t NominalVolts,
                                  int ActualVolts) {
  tRackVoltageRec& r = Find(aPortType, aPortNumber);
  int i = SupplyIndex(PSU, NominalVolts);
  if (i >= 0) r.Voltages[static_cast<size_t>(i)] = static_cast<uint8_t>(ActualVolts);
}

float tRackVoltages::GetVoltage(uint8_t aPortType, uint8_t aPortNumber, int PSU, int8_t NominalVolts) {
  tRackVoltageRec& r = Find(aPortType, aPortNumber);
  int i = SupplyIndex(PSU, NominalVolts);
  // A stored 148 reads as 14.8. The -15 V supplies also read as positive values, and 25.5 is the
  // highest possible.
  return i < 0 ? 0.0f : static_cast<float>(r.Voltages[static_cast<size_t>(i)]) / 10.0f;
}

void tRackVoltages::ClearVoltages(uint8_t aPortType, uint8_t aPortNumber) { Find(aPortType, aPortNumber).Voltages.fill(0); }
