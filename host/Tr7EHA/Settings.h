// Where the host application finds its files and ports. On the board every
// path and port is the fixed one; off the board (tests, the demo run) the
// environment moves them: TR7EHA_ROOT, TR7EHA_PORT_OFFSET, TR7EHA_ALLOW.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tr7 {

// An absolute board path, taken under TR7EHA_ROOT when that is set.
std::string HostPath(const std::string& boardPath);

// The ports the program listens on, on the board.
constexpr int kBoardPorts[] = {52000, 52001, 52002, 4444};

// A board port plus TR7EHA_PORT_OFFSET (the board port while the offset is
// not valid; main refuses to run then).
int HostPort(int boardPort);
// Why TR7EHA_PORT_OFFSET cannot be used: it is not a whole decimal number,
// or it moves a board port outside 1 to 65535. Empty when it is unset or
// good.
std::string PortOffsetProblem();

// True when TR7EHA_ALLOW is unset or lists this IPv4 address (network order).
bool PeerAllowed(std::uint32_t addressNetworkOrder);
std::string AddressText(std::uint32_t addressNetworkOrder);

// Words kept for the console while it does not take them
// (TR7EHA_CONSOLE_QUEUE_WORDS, default 1 048 576).
std::size_t ConsoleQueueBound();

// Words kept for the store while it has not read them
// (TR7EHA_STORE_QUEUE_WORDS, default 1 048 576).
std::size_t StoreQueueBound();

// Size at which the log file rolls over (TR7EHA_LOG_MAX_BYTES, default 10 MB).
std::size_t LogMaxBytes();

// The name the system shows for the calling thread (first 15 characters);
// nothing on the process's main thread, whose name is the process's.
void SetSystemThreadName(const char* name);

// Names the calling thread for the system (as above) and for the log.
void NameThread(const char* name);

// Ends the process with the given status at once, after flushing the log.
// Static objects are not destroyed: the endpoint threads still use them.
[[noreturn]] void EndProcess(int status);

}  // namespace tr7
