// The device connections as the relay keeps them between starts: a text
// file beside the library, one connection a line in the line format of the
// command sets (README), written whole with the table and read whole when
// the library loads. Plain data, no socket; GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/relay/ConnectionRec.h"

namespace relay {

// The file the connections are kept in, in the relay's folder.
constexpr const char* kDevicesFileName = "ControlRelay.devices";

// One "D" line per connection, in list order.
std::string DevicesText(const std::vector<tConnectionRec>& Devices);
// Every "D" line of the text (empty lines and "#" lines skipped); false,
// with Error naming the line, for the first malformed one, and Into left
// as it was.
bool ParseDevices(const std::string& Text, std::vector<tConnectionRec>& Into, std::string& Error);

}  // namespace relay
