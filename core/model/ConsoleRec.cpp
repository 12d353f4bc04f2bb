#include "core/model/ConsoleRec.h"

#include "core/model/ConsoleTypes.h"

tConsoleRec ConsoleRec;
tConsoleRec DefaultConsoleRec;

tConsoleRec ConsoleTypeDefaultRec(uint8_t aConsoleType) {
  tConsoleRec r;
  // Only this console's own type has a table.
  if (aConsoleType != kTarsine5ConsoleType) return r;
  r.nInputs[0] = 108;
  r.nAuxes[0] = 6;
  r.nAuxes[1] = 6;
  r.nGroups[0] = 6;
  r.nGroups[1] = 6;
  r.nMatrixOutputs = 36;
  r.nMatrixInputs = 36;
  r.nControlGroups = 24;
  r.nGraphicEQs = 32;
  r.SampleFrequency = 48000;
  r.BussingMode = 1;
  r.MasterGroupID = kNoMasterGroup;
  r.nSoftChannels = 0;
  return r;
}
