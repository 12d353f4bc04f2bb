// Surface sections of the given types on the surface simulator's
// pseudo-terminals, one a serial port from port 0, behind the console's
// own surface link: the program folder's Serial.ini names them as COM
// devices from FirstCom (a number of the test's own, so that tests in
// one process never share a device name).
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "core/lib/ISAserial.h"
#include "platform/sys/Sys.h"
#include "support/TempDir.h"
#include "tools/sim/surface/SurfaceSim.h"

namespace testsupport {

// The simulator is started and the link opened on the sections; false
// when the ports did not open.
inline bool OpenSimulatedSections(const TempDir& Folder, surfacesim::TSurfaceSim& Sim,
                                  const std::vector<uint8_t>& Types, int FirstCom,
                                  std::vector<surfacesim::TSurfaceBoard*>& Boards) {
  sys::SetProgramFolder(Folder.path());
  std::ofstream f(Folder.file("Serial.ini"));
  f << "[SerialPorts]\nEnabledMask=" << ((1 << Types.size()) - 1) << "\n";
  std::string devices = "[ComDevices]\n";
  for (size_t n = 0; n < Types.size(); ++n) {
    surfacesim::TBoardConfig c;
    c.Type = Types[n];
    Boards.push_back(&Sim.AddBoard(c));
    const std::string com = std::to_string(FirstCom + int(n));
    f << "ComPort" << n << "=" << com << "\n";
    devices += "COM" + com + "=" + Boards.back()->DevicePath() + "\n";
  }
  f << devices;
  f.close();
  Sim.Start();
  InitialiseSurfaceLinkUnit();
  SurfacePortsOpen = OpenSurfacePorts(false);
  return SurfacePortsOpen.load();
}

}  // namespace testsupport
