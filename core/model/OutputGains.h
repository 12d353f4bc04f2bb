// One channel's share of tConsole::ResendOutputGains, for a caller that
// spreads the resend over ticks: the channel's insert send gains whose
// sends go to the groups in the set, and its output gains when it feeds a
// socket of those groups. The caller resends the control room's
// controllers itself once every channel is done. GUI thread only.
#pragma once

#include <bitset>

class tChannel;

void ResendChannelOutputGains(tChannel* ch, const std::bitset<256>& GroupSet);
