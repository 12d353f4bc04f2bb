/*
 * Starts and stops the link to the plug-in server and holds the state the rest of the library
 * shares. BridgeOpen copies the console's settings and callbacks, derives the console id, then
 * builds the parts in order: multicast socket and its thread, the two FIFOs, the queue threads
 * that go with them, and the server thread last. BridgeClose stops the queue threads first but
 * frees them only after the server has ended. A command such as GetMirrorUUID checks the link,
 * takes an id, registers a pending entry and only then sends, so that the answer finds its entry
 * by id.
 */
#include "pluginbridge/WavesBridge.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <typeinfo>

#include "core/lib/FiFo.h"
#include "core/lib/NetAdapters.h"
#include "core/lib/ScktComp.h"
#include "pluginbridge/WavesCommands.h"
#include "pluginbridge/WavesLog.h"
#include "pluginbridge/WavesMulticast.h"
#include "pluginbridge/WavesOSC.h"
#include "pluginbridge/WavesReplies.h"
#include "pluginbridge/WavesServer.h"
#include "pluginbridge/sockets/ScktComp2.h"

namespace wavesbridge {

WavesConnectionSettings BridgeSettings{};
WavesCallbackRecord BridgeCallbacks{};
std::string ConsoleId;
uint8_t ConsoleIdBytes[16] = {};
std::atomic<int32_t> ConnectionCount{0};
std::atomic<int32_t> ActivePort{0};
std::atomic<int32_t> OperationMode{0};
std::atomic<int32_t> LastTempo{0};
std::atomic<uint16_t> LastDisconnectionStatus{0};
uint8_t LastServerId[16] = {};
std::atomic<bool> WavesLostConnection{false};
std::atomic<bool> NetworkFailure{false};
std::atomic<bool> Reconnection{false};
std::atomic<bool> AbortWaits{false};
std::atomic<bool> BridgeClosing{false};
std::atomic<bool> SendDisconnectOnClose{false};
std::atomic<int32_t> RackNameReady{0};
std::atomic<int32_t> SnapshotListReady{0};
std::atomic<int32_t> MirrorIdReady{0};
std::unique_ptr<tPointerFiFo> ReadFiFo;
std::unique_ptr<tPointerFiFo> WriteFiFo;

namespace {

// These pointers own the running parts. The accessors below lend out raw pointers, which stay
// valid only until BridgeClose resets the owner.
std::unique_ptr<tWavesServerThread> Server;
std::unique_ptr<tServiceWavesReadQueue> Reader;
std::unique_ptr<tServiceWavesWriteQueue> Writer;
std::unique_ptr<tUDPMulticastSocket> Multicast;
std::unique_ptr<tWavesMulticastThread> Discovery;
// Holds the id last handed out, not the next one; 0 means none since the last reset.
std::atomic<int32_t> CommandIdCounter{0};

// Two digits and the terminator fit in the four bytes; the leading zero is kept, so 10 gives "0A"
// and each byte adds exactly two characters to a console id.
std::string Hex2(uint8_t b) {
  char t[4];
  std::snprintf(t, sizeof t, "%02X", b);
  return t;
}

// The pointer form of dynamic_cast yields null on a mismatch instead of throwing, so the tests can
// simply follow one another. The fallback name comes from the runtime and its spelling depends on
// the compiler.
std::string ClassName(const std::exception& e) {
  if (dynamic_cast<const ESocketError*>(&e)) return "ESocketError";
  if (dynamic_cast<const EConvertError*>(&e)) return "EConvertError";
  return typeid(e).name();
}

}  // namespace

tWavesServerThread* ServerThread() { return Server.get(); }
tServiceWavesReadQueue* ReadQueue() { return Reader.get(); }
tServiceWavesWriteQueue* WriteQueue() { return Writer.get(); }

std::string ShortStringText(const uint8_t* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// Cuts the text at 255 bytes, the most a length byte can state. The target needs room for the
// length byte plus the copied text, up to 256 bytes; what lies after the text is left as it was,
// and no terminator is written.
void SetShortString(uint8_t* s, const std::string& text) {
  const size_t n = std::min<size_t>(text.size(), 255);
  s[0] = static_cast<uint8_t>(n);
  std::memcpy(s + 1, text.data(), n);
}

// Always gives 16 characters. Six bytes 00 1A 2B 3C 4D 5E make the 12 digits "001A2B3C4D5E"; the
// fill then appends the characters at 0, 2, 4 and 6, giving "001A2B3C4D5E0123".
std::string MakeConsoleId(const std::vector<uint8_t>& hw) {
  std::string id;
  for (uint8_t b : hw) id += Hex2(b);
  if (hw.size() < 4) {
    // Too short to fill itself by the rule below (which would read past
    // its own end): zeros fill it instead.
    id.resize(16, '0');
    return id;
  }
  // The source index moves two places for each character added, so it gains on the end of the
  // text. With four bytes the last step reads index 14 of 15 characters, which is why four is the
  // smallest size let through to here.
  for (size_t k = 1; id.size() < 16; ++k) id.push_back(id[2 * k - 2]);
  // Matters for addresses over eight bytes, whose digits already exceed 16; the loop adds nothing
  // to them and the tail is dropped.
  return id.substr(0, 16);
}

std::vector<std::string> ConnectionSettingsLines(const WavesConnectionSettings& s) {
  const std::string dashes(41, '-');
  return {"Connection settings from console ini file:",
          dashes,
          "WavesKeepAliveInterval : " + std::to_string(s.WavesKeepAliveInterval),
          "WavesConnectionTimeout : " + std::to_string(s.WavesConnectionTimeout),
          "WavesMulticastGroup : " + ShortStringText(s.WavesMulticastGroup),
          "WavesIPType : " + std::to_string(s.WavesIPType),
          "WavesMulticastPort : " + std::to_string(s.WavesMulticastPort),
          "WavesTcpListenPort : " + std::to_string(s.WavesTcpListenPort),
          "WavesCommandSendTestInterval : " + std::to_string(s.WavesCommandSendTestInterval),
          "WavesLogLevel : " + std::to_string(s.WavesLogLevel),
          "ConsoleProgramDirectory : " + ShortStringText(s.ConsoleProgramDirectory),
          "ConsoleAppName : " + ShortStringText(s.ConsoleAppName),
          "ConsoleDescription : " + ShortStringText(s.ConsoleDescription),
          "SimulateAudioNotification : " + std::to_string(s.SimulateAudioNotification ? 1 : 0),
          dashes};
}

int32_t NextCommandId() {
  int32_t current = CommandIdCounter.load();
  int32_t next;
  // A failed exchange reloads current, so next is worked out afresh and two threads cannot take
  // the same step of the counter. After 0 comes 1, after 65534 comes 65535, and after that 1
  // again.
  do next = current >= 65535 ? 1 : current + 1;
  while (!CommandIdCounter.compare_exchange_weak(current, next));
  return next;
}

void ResetCommandIds() { CommandIdCounter = 0; }
void SetCommandIdCounter(int32_t value) { CommandIdCounter = value; }

// The count is tested first and Server before it is dereferenced, so this can be called before the
// server thread exists.
bool WavesLinkUp() { return ConnectionCount > 0 && Server && Server->ActiveSocket() != nullptr; }

int32_t GetMirrorUUID(char* mirrorId64) {
  if (!LinkUpFor(28)) return 6;
  // The ready signal and the abort flag are cleared before the command goes out; clearing them
  // afterwards could wipe the signal of a quick answer.
  MirrorIdReady = 0;
  AbortWaits = false;
  const int32_t id = NextCommandId();
  // Registered before sending, since an answer whose id has no entry is dropped by
  // CompleteCommand.
  AddPendingCommand(id, 28, &MirrorIdCompletion);
  if (mirrorId64) std::memset(mirrorId64, 0, 64);
  WavesLogging(2, "Sending GetMirrorUUID command to Waves Client");
  const bool sent = tWavesCommand("GetMirrorUUID", id).Send();
  WavesLogging(255, "In KelvraWavesGetMirrorUUID. Sent command");
  return SentResult(sent, 28);
}

int32_t BridgeOpen(const std::string& adapterName, const WavesConnectionSettings* settings,
                   const WavesCallbackRecord* callbacks) {
  // Without a record every callback is empty, which is why callers test a callback before using
  // it. Both records are copied, so the console need not keep its own alive.
  BridgeCallbacks = callbacks ? *callbacks : WavesCallbackRecord{};
  if (settings) std::memcpy(&BridgeSettings, settings, sizeof BridgeSettings);
  else std::memset(&BridgeSettings, 0, sizeof BridgeSettings);
  // Lowers the flags that an earlier BridgeClose raised, so that the bridge can be opened again in
  // the same process.
  BridgeClosing = false;
  SendDisconnectOnClose = false;
  OperationMode = 0;
  LastTempo = 0;
  std::memset(LastServerId, 0, sizeof LastServerId);
  WavesLostConnection = false;
  NetworkFailure = false;
  LoadAllowedPeers();
  auto log = [](const std::string& text) { WavesLogging(255, text); };
  try {
    // Opened before the other parts so that their progress and errors can be logged; it needs the
    // settings copied above.
    WavesLogOpen(BridgeSettings.WavesLogLevel, ShortStringText(BridgeSettings.ConsoleProgramDirectory),
                 ShortStringText(BridgeSettings.ConsoleAppName));
    for (const std::string& line : ConnectionSettingsLines(BridgeSettings)) log(line);

    log(" Getting netAdapters for macAddress");
    const std::vector<net::TAdapterFacts> adapters = net::ReadAdapters();
    {
      const tNetAdaptersList list(adapters);
      const tIpAdapterInfo first = list.FirstNetworkAdapter();
      // Only the first AddressLength bytes of the adapter's address count. The resulting id has
      // exactly 16 characters, as the copy into ConsoleIdBytes requires.
      ConsoleId = MakeConsoleId(std::vector<uint8_t>(first.Address.begin(), first.Address.begin() + first.AddressLength));
      std::memcpy(ConsoleIdBytes, ConsoleId.data(), 16);
    }
    ResetCommandIds();
    SocketIPType = BridgeSettings.WavesIPType;

    Multicast = std::make_unique<tUDPMulticastSocket>();
    log("Setting interface to " + adapterName);
    std::string error;
    // A failure here is logged and the open goes on; the join below is still tried.
    if (!Multicast->SetInterface(adapterName, error, 255, adapters))
      log("Error setting interface for Waves Multicast. Networkname : " + adapterName + " : " + error);
    log("Setting Call UDPWavesMulticaster");
    const std::string group = ShortStringText(BridgeSettings.WavesMulticastGroup);
    // Keeps the low 16 bits, so a setting of 70536 would become port 5000. The listening port is
    // cut the same way.
    const uint16_t mport = static_cast<uint16_t>(BridgeSettings.WavesMulticastPort & 0xFFFF);
    Multicast->Open("", group, mport, adapters);
    if (Multicast->Connected()) {
      log("Setting Call UDPWavesMulticasteThread");
      Discovery = std::make_unique<tWavesMulticastThread>(*Multicast);
    } else {
      // Not fatal either: without the group there is no discovery thread, but the queues and the
      // server still start.
      log("Error joining multicast group " + group + ", Port : " + std::to_string(mport) +
          ". Unable to support Waves. Error = [" + net::ErrorText(Multicast->LastError()) + "]");
    }

    log("Start Waves Queues");
    // Both FIFOs exist before the queue threads open, and the queues before the server that can
    // bring them work.
    ReadFiFo = std::make_unique<tPointerFiFo>(kWavesFiFoEntries);
    WriteFiFo = std::make_unique<tPointerFiFo>(kWavesFiFoEntries);
    Reader = std::make_unique<tServiceWavesReadQueue>();
    Reader->Open();
    Writer = std::make_unique<tServiceWavesWriteQueue>();
    Writer->Open();

    log("Start Server thread");
    Server = std::make_unique<tWavesServerThread>();
    Server->Open(static_cast<uint16_t>(BridgeSettings.WavesTcpListenPort & 0xFFFF));
    log("Server open");
    return 0;
  } catch (const std::exception& e) {
    log("KelvraWavesOpen: " + ClassName(e) + " error raised, with message : " + e.what());
    // Parts started before the exception are not undone here. BridgeClose tests each one for null,
    // so it can also clear up a partial start.
    return 4;
  }
}

int32_t BridgeClose() {
  auto log = [](const std::string& text) { WavesLogging(255, text); };
  // Both flags are raised before any thread is told to stop, so that code running during the
  // shutdown can already see them.
  BridgeClosing = true;
  SendDisconnectOnClose = true;
  try {
    // The queue threads stop first; their objects stay until the server
    // thread has gone, since it still switches the read queue off.
    if (Reader) {
      Reader->Terminate();
      Reader->WaitFor();
    }
    if (Writer) {
      Writer->Terminate();
      Writer->WaitFor();
    }
    if (Discovery) {
      // The discovery thread was built on a reference to the multicast socket, so it must have
      // ended before the socket is closed and freed.
      Discovery->Terminate();
      Discovery->WaitFor();
      Discovery.reset();
    }
    if (Multicast) {
      Multicast->Close();
      Multicast.reset();
    }
    if (Server) {
      // The thread removes the connections, telling each server and the
      // console, and stops listening as it ends.
      log("WavesServerThread.terminate");
      Server->Terminate();
      log("WavesServerThread.waitfor");
      Server->WaitFor();
      log("WavesServerThread.free");
      Server.reset();
    }
    // By now the queue, discovery and server threads have ended, so none of them can add an entry
    // after the table is emptied. The queue objects go next and the FIFOs after them, the reverse
    // of the order in BridgeOpen.
    ClearPendingCommands();
    Reader.reset();
    Writer.reset();
    ReadFiFo.reset();
    WriteFiFo.reset();
    log("Waves server stopped");
  } catch (const std::exception& e) {
    log("KelvraWavesClose: " + ClassName(e) + " error raised, with message : " + e.what());
  }
  log("End of KelvraWavesClose");
  // Closed last, because the steps above log up to the end. The result is 0 even when an exception
  // was caught.
  WavesLogClose();
  return 0;
}

}  // namespace wavesbridge
