// The command relay itself: the bridge-command table, the device
// connections and their UDP sockets, the queue of received commands and
// the MIDI queues. The exported C functions (Exports.cpp) drive one
// instance; tests drive their own.
//
// OSC goes over liblo: one liblo server per open connection, polled without
// a thread. Datagrams wait in the sockets and are read whenever the console
// asks for commands (ReadCommand), which it does on every tick. Everything
// runs on the caller's (the console's GUI) thread. A message is taken only
// from the address of an enabled OSC connection, and from its send port
// when that is set; everything else is dropped and logged. The sockets
// listen on TARSINE_LOCAL_ADDRESS when it is set, else on every address.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/relay/ConnectionRec.h"
#include "platform/relay/ControlRelay.h"
#include "platform/relay/lib/BridgeTable.h"
#include "platform/relay/lib/OSCCodec.h"

namespace relay {

// The file the table is kept in, in the relay's folder.
constexpr const char* kTableFileName = "ControlRelay.cmds";
// Text before the build number in the saved table's head.
constexpr const char* kHeadText = "Tarsine bridge commands ";

struct tReceived {
  tID ID{};
  uint16_t Group = 0;
  int32_t Index = 0;
  uint32_t Value = 0;
  std::string Text;
  std::array<uint8_t, 10> Header{};
};

class tControlRelay {
public:
  // Folder: where the table and the device connections are saved and
  // read from (empty: nowhere). What was saved there is read at once.
  explicit tControlRelay(std::string folder);
  ~tControlRelay();
  tControlRelay(const tControlRelay&) = delete;
  tControlRelay& operator=(const tControlRelay&) = delete;

  // --- table ---
  tBridgeTable& Table() { return table_; }
  const std::string& Head() const { return head_; }
  bool HasList() const { return !folder_.empty(); }
  // The table, then the connections, each file all or nothing; false when
  // either cannot be written.
  bool Save(uint16_t build);
  // A ".dosc" set merged into the table; false (and logged) with nothing
  // changed for a missing file or a malformed line.
  bool Import(const std::string& path);

  // --- connections ---
  tRelayConnectionList* Connections() { return &list_; }
  uint8_t* AddConnection();
  void DeleteConnection(int n);
  // Opens a socket for every enabled OSC connection with a receive port,
  // while external control (Settings[0]) is on. Settings is kept.
  void Open(const uint8_t* settings);
  void Close();
  bool IsOpen() const { return !open_.empty(); }
  // Sends the bundles gathered for bundling connections.
  void ServiceBundles(const uint8_t* settings);

  // --- commands ---
  void WriteCommand(const tID& id, uint16_t group, int32_t index, uint8_t flag, const std::string& text, float value);
  void WriteOSC(const tID& id, uint16_t group, int32_t x, const std::string& tags, const uint8_t* data, size_t count);
  // Reads waiting datagrams, then gives the oldest received command; false
  // when there is none.
  bool ReadCommand(tReceived& out);
  size_t Waiting() const { return received_.size(); }

  // --- MIDI ---
  bool ReadMIDIOut(int32_t& port, std::vector<uint8_t>& bytes);
  void WriteMIDIIn(int32_t port, const std::vector<uint8_t>& bytes);

  // --- notifications ---
  void SetNotify(tNotifyOSCCommand notify) { notify_ = notify; }
  void SetLog(tRelayLog log) { log_ = log; }

private:
  struct tOpen {
    tOpen() = default;
    tOpen(const tOpen&) = delete;
    tOpen& operator=(const tOpen&) = delete;
    ~tOpen();
    tControlRelay* Relay = nullptr;
    int Record = 0;  // connection index
    lo_server Server = nullptr;
    lo_address Target = nullptr;  // none without a send port
    uint32_t Address = 0;
    uint16_t SendPort = 0;
    bool Bundles = false;
    bool Klang = false;  // the KLANG processor: takes the KLANG forms
    std::string Name;
    std::vector<std::pair<std::string, tLoMessage>> Pending;  // messages of the next bundle
  };
  static int Received(const char* path, const char* types, lo_arg** argv, int argc, lo_message m, void* open);
  static void Malformed(int number, const char* message, const char* where);
  bool ExternalControlOn() const { return settings_ && settings_[0]; }
  bool ProtocolEnabled(uint8_t protocol) const;
  void Log(const std::string& line) const;
  void Receive();
  void Take(tOpen& from, const char* path, lo_message m);
  void Queue(const tCommandFor& hit, const std::vector<tOSCArg>* args, float midiValue, int from, bool klang);
  void SendTo(tOpen& to, const std::string& path, lo_message m);
  // Sends to every open connection but the one a flag-1 change came from
  // the message Make builds for the form of that connection's kind (none
  // when it gives none).
  template <class tMake>
  void Deliver(const tBridgeCommand& c, const tID& key, int32_t n, uint8_t flag, tMake make);

  std::string folder_;
  tBridgeTable table_;
  std::string head_;

  tRelayConnectionList list_{};
  std::vector<std::unique_ptr<uint8_t[]>> records_;
  std::vector<uint8_t*> items_;
  std::vector<std::unique_ptr<tOpen>> open_;
  const uint8_t* settings_ = nullptr;

  std::deque<tReceived> received_;
  std::deque<std::pair<int32_t, std::vector<uint8_t>>> midiOut_;
  // The connection each command for a number came from last, so that a
  // change it caused is not sent back to it (flag 1).
  std::map<std::tuple<uint16_t, tID, int32_t>, int> lastSender_;

  tNotifyOSCCommand notify_ = nullptr;
  tRelayLog log_ = nullptr;
};

}  // namespace relay
