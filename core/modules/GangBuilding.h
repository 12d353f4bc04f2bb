// The gang the operator is building on the first work surface: 0 while
// none is, 255 while the first member joins (a new gang is taken), then that
// gang's number, so that further channels join the same gang. The surface's
// "build gang" key and the processing modules that join gangs on their own
// share it. GUI thread only.
#pragma once

#include <cstdint>

extern uint8_t GangBeingBuilt;
