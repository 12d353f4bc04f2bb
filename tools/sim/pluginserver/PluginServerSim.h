// A stand-in for the plug-in server on the far side of the bridge library's
// TCP link: it connects, asks to be admitted, acknowledges, keeps alive,
// disconnects and exchanges OSC messages in the link's 12-byte frames, and
// can misbehave (split, slow, over-long frames, silence). Every frame it
// receives is kept; OSC messages are also decoded with liblo, a check of
// the bridge's bytes by a codec that is not the bridge's own.
#pragma once

#include <array>
#include <condition_variable>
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
  bool SendSplit(const std::vector<uint8_t>& bytes, const std::vector<size_t>& cuts, uint32_t pauseMs);

  // The next received frame, waiting at most timeoutMs.
  bool NextFrame(tFrame& frame, uint32_t timeoutMs);
  // The next received frame of the command, skipping others.
  bool NextFrameOf(uint32_t command, tFrame& frame, uint32_t timeoutMs);
  // Waits until the library has closed the connection.
  bool WaitClosed(uint32_t timeoutMs);
  // Called on the reader thread for every frame (for timing).
  std::function<void(const tFrame&)> OnFrame;

private:
  void Reader();
  int fd_ = -1;
  std::thread reader_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<tFrame> frames_;
  bool closed_ = false;
  std::mutex sendLock_;
};

// The commands of the program's standard input; each gives one answer line.
extern const char* kCommandHelp;
std::string RunCommand(tPluginServerSim& sim, const std::string& line);
std::string DescribeFrame(const tFrame& f);

}  // namespace pluginsim
