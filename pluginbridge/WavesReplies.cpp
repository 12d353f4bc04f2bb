#include "pluginbridge/WavesOSC.h"
#include "pluginbridge/WavesServer.h"

namespace wavesbridge {

// Answers and notifications are matched to the pending commands and the
// console's procedures together with the commands that ask for them; until
// then a received message ends here, logged by the read queue.
void ProcessOSC(const tParsedOSC&) {}

}  // namespace wavesbridge
