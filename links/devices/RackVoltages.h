// Supply voltages of the racks and card boxes, per engine port: the two
// supplies A and B of each rack, in tenths of a volt as the devices report
// them. The rack table's reports fill a whole entry at once, the card
// slots' "Rack Voltage" messages one value at a time; the diagnostics panel
// reads them. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct tRackVoltageRec {
  uint8_t PortType = 0;
  uint8_t PortNumber = 0;
  // +5 V A, +5 V B, +7 V A, +7 V B, +15 V A, +15 V B, -15 V A, -15 V B.
  std::array<uint8_t, 8> Voltages{};
};

class tRackVoltages {
public:
  // Every operation first finds the port's entry, adding an all-zero one
  // for a port not seen before (reads included).
  void UpdateVoltages(uint8_t aPortType, uint8_t aPortNumber, const uint8_t Voltages[8]);
  // Stores the low byte of ActualVolts for the supply (PSU 0 = A, 1 = B) of
  // the nominal voltage (5, 7, 15, -15); nothing for any other supply.
  void UpdateVoltage(uint8_t aPortType, uint8_t aPortNumber, int PSU, int8_t NominalVolts, int ActualVolts);
  // Volts, or 0 for a supply that has no reading place.
  float GetVoltage(uint8_t aPortType, uint8_t aPortNumber, int PSU, int8_t NominalVolts);
  void ClearVoltages(uint8_t aPortType, uint8_t aPortNumber);

  const std::vector<tRackVoltageRec>& VoltageData() const { return VoltageData_; }

  // Place of a supply in Voltages, or -1.
  static int SupplyIndex(int PSU, int8_t NominalVolts);

private:
  tRackVoltageRec& Find(uint8_t aPortType, uint8_t aPortNumber);
  std::vector<tRackVoltageRec> VoltageData_;
};

// The console's one set of rack voltages.
extern tRackVoltages RackVoltages;
