// The parts of a cue recall that claim resources other channels may hold:
// exclusive routes, FX channels, Vorne processing channels and the Pivex
// processors of aux sends. The module recall asks the route checks; the
// cue recall runs the rest before its channels. GUI thread only.
#pragma once

#include <cstdint>

class tChannel;
class tConsole;
class tConsoleSnapshot;

// A source route (its high 16 bits the source channel) that the
// destination's input is to take or give up: true when the source may be
// recalled. Report writes the first conflict of the recall, naming the
// source the destination wanted (WantedRoute; 0: the one the cue being
// recalled stores for it).
bool SourceRouteRecallAllowed(const tChannel& Destination, bool Report, uint32_t Route, uint32_t WantedRoute = 0);
// A destination route (output or insert send) the source is to take.
bool DestinationRouteRecallAllowed(const tChannel& Source, uint32_t Route);
// FX channels removed, replaced or created to match the cue, and the cue's
// FX channel snapshots recalled.
void RecallFXChannels(const tConsoleSnapshot& Cue, tConsole& Console);
// The FX channel runs that type at that width: made when missing (up to the
// console's maximum; beyond it the operator is told once), its effect
// freed when the type differs, for the channel's recall to make it again.
// True when the FX set-up changed.
bool ObtainFXChannel(uint16_t ChannelID, int32_t FXType, uint8_t StereoMode);
// The cue's Pivex allocation handed back to the sends of the input
// channels whose aux sends it recalls.
void RecallPivexAllocation(const tConsoleSnapshot& Cue, tConsole& Console);
