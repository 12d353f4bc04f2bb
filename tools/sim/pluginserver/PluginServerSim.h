// A stand-in for the plug-in server on the far side of the bridge library's
// TCP link: it connects, asks to be admitted, acknowledges, keeps alive,
// disconnects and exchanges OSC messages in the link's 12-byte frames, and
// can misbehave (split, slow, over-long frames, silence). Every frame it
// receives is kept; OSC messages are also decoded with liblo, a check of
// the bridge's bytes by a codec that is not the bridge's own.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pluginsim {

struct tRequest {
  uint32_t Version = 1;
  std::string Magic = "Wave";
  int32_t KeepAlive = -1;
  uint32_t DataFormat = 1;
  uint16_t Major = 1;
  uint16_t Minor = 0;
  std::array<uint8_t, 16> Id{};
  std::string Description = "Plug-in server";
};

struct tFrame {
  uint32_t Version = 0;
  std::string Magic;
  uint32_t Command = 0;
  std::vector<uint8_t> Bytes;  // the whole frame as received
  // Command 5, decoded with liblo.
  std::string Path;
  std::string Types;
  std::vector<std::string> Args;  // each argument as text ("T", "F", numbers)
  bool Decoded = false;
};

// One OSC argument the server sends: 'i' with Int, 's' with Text, 'T', 'F'.
struct tArg {
  char Tag = 'i';
  int32_t Int = 0;
  std::string Text;
};

// How the server answers one command name: a result (code and text), an
// answer of its own address and arguments after the id, busy (37) a number
// of times first, or silence.
struct tAnswer {
  int32_t Code = 0;
  std::string Text = "Waves Command Succeeded";
  std::string Path;           // empty: "ResultCommand"
  std::vector<tArg> Args;     // after the id, for an answer of its own path
  int32_t BusyTimes = 0;
  bool Silent = false;
  bool OmitText = false;      // a result of id and code only
};

// Arguments of the answers and notifications that carry lists.
std::vector<tArg> SnapshotListArgs(int32_t count, const std::vector<std::pair<int32_t, std::string>>& snapshots);
struct tRack {
  int32_t Index = 0;
  std::string Name;
  int32_t InputChannelCount = 0, OutputChannelCount = 0, InputFormat = 0, OutputFormat = 0;
  int32_t InputChannelIndex = 0, OutputChannelIndex = 0;
  bool Closed = true;  // false leaves the element's "]" out (a value in its place)
};
std::vector<tArg> RackArgs(int32_t count, const std::vector<tRack>& racks);
std::vector<tArg> MirrorIdArgs(const std::array<int32_t, 16>& values, bool bracketed);

// Asks a multicast group who is there, as the plug-in server does, from
// the adapter of the given address (IPv4) or interface index (IPv6); the
// reply bytes, or none after the time-out. The request is the 12 bytes of
// version, magic and command.
std::vector<uint8_t> DiscoveryRequest(uint32_t version = 1, const std::string& magic = "Wave", uint32_t command = 1);
bool Discover(const std::string& group, uint16_t port, const std::vector<uint8_t>& request, uint32_t via,
              uint32_t timeoutMs, std::vector<uint8_t>& reply);

class tPluginServerSim {
public:
  tPluginServerSim() = default;
  ~tPluginServerSim();
  tPluginServerSim(const tPluginServerSim&) = delete;
  tPluginServerSim& operator=(const tPluginServerSim&) = delete;

  // Connects over TCP (IPv4 or IPv6 text); false when refused.
  bool Connect(const std::string& host, uint16_t port);
  void Close();
  bool Connected() const;

  static std::vector<uint8_t> RequestFrame(const tRequest& r);
  static std::vector<uint8_t> Header(uint32_t command, uint32_t version = 1, const std::string& magic = "Wave");
  static std::vector<uint8_t> OscMessage(const std::string& path, const std::vector<tArg>& args);
  static std::vector<uint8_t> OscFrame(const std::vector<uint8_t>& message);

  bool SendRequest(const tRequest& r) { return Send(RequestFrame(r)); }
  bool SendAck();
  bool SendKeepAlive();
  bool SendDisconnect(uint32_t status);
  bool SendOsc(const std::string& path, const std::vector<tArg>& args) { return Send(OscFrame(OscMessage(path, args))); }
  // Raw bytes; in parts split at the given offsets with a pause between.
  bool Send(const std::vector<uint8_t>& bytes);
  // When the last frame (or its last part) went out whole: the library's
  // watch of a silent server counts from the frame it last received.
  std::chrono::steady_clock::time_point LastSent() const;
  bool SendSplit(const std::vector<uint8_t>& bytes, const std::vector<size_t>& cuts, uint32_t pauseMs);

  // The next received frame, waiting at most timeoutMs.
  bool NextFrame(tFrame& frame, uint32_t timeoutMs);
  // The next received frame of the command, skipping others.
  bool NextFrameOf(uint32_t command, tFrame& frame, uint32_t timeoutMs);
  // Waits until the library has closed the connection.
  bool WaitClosed(uint32_t timeoutMs);
  // Called on the reader thread for every frame (for timing).
  std::function<void(const tFrame&)> OnFrame;

  // Answers every command as it arrives: the table's answer for its name,
  // else a result of code 0.
  void AnswerCommands(bool on) { answering_ = on; }
  void SetAnswer(const std::string& name, const tAnswer& answer);
  // Sends "I AM ALIVE" at once and then every ms; a negative ms stops.
  void KeepAlive(int32_t ms);

  // The operation modes the console told the server (SetOperationMode),
  // oldest first: what the server would hold the plug-ins' editing to.
  std::vector<int32_t> OperationModes() const;
  // Waits until the last mode told is Mode; false after the time-out.
  bool WaitForOperationMode(int32_t Mode, uint32_t timeoutMs);

private:
  void Reader();
  void Answer(const tFrame& f);
  std::atomic<bool> answering_{false};
  std::mutex answersLock_;
  std::map<std::string, tAnswer> answers_;
  std::thread alive_;
  std::mutex aliveLock_;
  std::condition_variable aliveChanged_;
  bool aliveStop_ = false;
  std::chrono::steady_clock::time_point lastSent_{};  // under sendLock_
  int fd_ = -1;
  std::thread reader_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<tFrame> frames_;
  std::vector<int32_t> modes_;
  bool closed_ = false;
  mutable std::mutex sendLock_;
};

// The commands of the program's standard input; each gives one answer line.
extern const char* kCommandHelp;
std::string RunCommand(tPluginServerSim& sim, const std::string& line);
std::string DescribeFrame(const tFrame& f);

}  // namespace pluginsim
