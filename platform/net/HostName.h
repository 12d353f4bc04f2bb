// The computer's own IPv4 address as its host name resolves.
#pragma once

#include <string>

namespace net {

// The first IPv4 address of the host name in dotted form (at most 31
// characters); empty when the name does not resolve.
std::string HostNameAddress();

}  // namespace net
