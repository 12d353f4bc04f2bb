// k73910-booter: see Booter.h.
#include "host/booter/Booter.h"
#include "host/booter/LinuxBoardIo.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
  int status;
  {
    // The inner scope destroys io before the abort below, because std::abort runs no destructors.
    booter::tLinuxBoardIo io;
    status = booter::BooterMain(argc, argv, io, std::cout, std::cerr);
  }
  std::cout.flush();
  if (status == booter::kExitAbort)
    std::abort();
  return status;
}
