// The library-wide state of the bridge (one per process, made by Open) and
// the library's Open and Close behind the exports.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pluginbridge/KelvraWavesApi.h"

class tPointerFiFo;

namespace wavesbridge {

class tWavesServerThread;
class tServiceWavesReadQueue;
class tServiceWavesWriteQueue;
class tWavesMulticastSocketHolder;

// The copies of the console's records.
extern WavesConnectionSettings BridgeSettings;
extern WavesCallbackRecord BridgeCallbacks;

extern std::string ConsoleId;
extern uint8_t ConsoleIdBytes[16];

extern std::atomic<int32_t> ConnectionCount;
extern std::atomic<int32_t> ActivePort;
extern std::atomic<int32_t> OperationMode;
// The tempo last asked for; 0 after Open.
extern std::atomic<int32_t> LastTempo;
extern std::atomic<uint16_t> LastDisconnectionStatus;
// The id of the plug-in server last admitted; under the server's Lock.
extern uint8_t LastServerId[16];
extern std::atomic<bool> WavesLostConnection;
extern std::atomic<bool> NetworkFailure;
extern std::atomic<bool> Reconnection;
extern std::atomic<bool> AbortWaits;
extern std::atomic<bool> BridgeClosing;
extern std::atomic<bool> SendDisconnectOnClose;
// Ready signals of the waiting getters: 2 once the connection has gone.
extern std::atomic<int32_t> RackNameReady;
extern std::atomic<int32_t> SnapshotListReady;
extern std::atomic<int32_t> MirrorIdReady;

extern std::unique_ptr<tPointerFiFo> ReadFiFo;
extern std::unique_ptr<tPointerFiFo> WriteFiFo;
constexpr int32_t kWavesFiFoEntries = 131072;

// The running parts; null outside Open .. Close.
tWavesServerThread* ServerThread();
tServiceWavesReadQueue* ReadQueue();
tServiceWavesWriteQueue* WriteQueue();

// The text of a stored short string (length byte and characters).
std::string ShortStringText(const uint8_t* shortString);
void SetShortString(uint8_t* shortString, const std::string& text);

// The 16 characters that name this console to the plug-in server, made
// from a hardware address.
std::string MakeConsoleId(const std::vector<uint8_t>& hardwareAddress);
// The lines of the settings dump, in the order Open logs them.
std::vector<std::string> ConnectionSettingsLines(const WavesConnectionSettings& settings);

// The next command id: 1 to 65535, then 1 again.
int32_t NextCommandId();
void ResetCommandIds();
// Where the counter stands (the next id follows it).
void SetCommandIdCounter(int32_t value);
// The link is up: a connection counts and one is active.
bool WavesLinkUp();

// The export behind each entry.
int32_t BridgeOpen(const std::string& adapterName, const WavesConnectionSettings* settings,
                   const WavesCallbackRecord* callbacks);
int32_t BridgeClose();
// Asks the plug-in server for its mirror id, clearing the caller's 64
// bytes when given; 0 when handed on, 6 when no server is connected. The
// id arrives through NotifyMirrorUUIDProc.
int32_t GetMirrorUUID(char* mirrorId64 = nullptr);

}  // namespace wavesbridge
