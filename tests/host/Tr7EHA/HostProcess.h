// Test equipment for the engine host program: a fresh root folder with the
// board's layout, pseudo-terminals for the stream device and the UARTs, the
// supervisor's named pipes, and the program itself on free loopback ports.
#pragma once

#include "support/TempDir.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tr7test {

using namespace std::chrono_literals;

// A pseudo-terminal in raw mode; the program opens the linked slave path.
class Pty {
public:
  Pty();
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int master() const { return master_; }
  const std::string& slave_path() const { return slave_path_; }
  void write_bytes(const std::vector<std::uint8_t>& bytes);
  void write_words(const std::vector<std::uint32_t>& words);
  // Reads exactly n bytes or what came before the time-out.
  std::vector<std::uint8_t> read_bytes(std::size_t n, std::chrono::milliseconds timeout = 5s);
  std::vector<std::uint32_t> read_words(std::size_t n, std::chrono::milliseconds timeout = 5s);
  // True when nothing arrives within the wait.
  bool quiet_for(std::chrono::milliseconds wait);
  // Waits until the program has read everything written to the master.
  bool wait_drained(std::chrono::milliseconds timeout = 5s);
  // Closes both sides held here, as an unplugged device goes away: the
  // program's descriptor of the slave is hung up from then on. The link to
  // it goes first: the freed slave's number is soon another test's, and a
  // program opening the device again must not find that one.
  void hang_up();
  // Points `link` at the slave, in one step.
  void link_at(const std::string& link);

private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
  std::string link_;
};

// A loopback TCP client.
class Client {
public:
  // Connects to the port, retrying while the server is not listening yet.
  explicit Client(int port, const char* from = "127.0.0.1",
                  std::chrono::milliseconds patience = 5s);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void send_bytes(const std::vector<std::uint8_t>& bytes);
  void send_words(const std::vector<std::uint32_t>& words);
  std::vector<std::uint8_t> read_bytes(std::size_t n, std::chrono::milliseconds timeout = 5s);
  std::vector<std::uint32_t> read_words(std::size_t n, std::chrono::milliseconds timeout = 5s);
  // True when the server closes the connection within the wait.
  bool closed_within(std::chrono::milliseconds wait);
  void close();

private:
  int fd_ = -1;
};

struct HostOptions {
  std::vector<std::string> args{};
  bool stream_device = true;
  bool uart0 = true;
  bool uart1 = true;
  bool pipes = true;
  std::vector<std::pair<std::string, std::string>> env{};
  bool udp = false;  // which console port to wait for
  // A folder of this name inside the test's folder is the program's root
  // (the test's folder itself when empty).
  std::string root_name{};
};

class HostProcess {
public:
  explicit HostProcess(HostOptions options = {});
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // Starts the program; true once all its threads and ports are up.
  bool start();
  void stop();
  bool running();

  int port(int boardPort) const { return boardPort + offset_; }
  std::string path(const std::string& boardPath) const { return root_path_ + boardPath; }
  const std::string& root() const { return root_path_; }
  // The folder that holds the root (the root itself without a root_name).
  const std::string& outer() const { return root_.path(); }
  pid_t pid() const { return pid_; }
  // True when one of the program's own sockets listens on the TCP port:
  // unlike a connect, no other process's listener on that port can answer.
  bool listens_tcp(int port) const;

  Pty& stream() { return *stream_; }
  Pty& uart(int slot) { return slot == 1 ? *uart0_ : *uart1_; }
  // Links the stream device now (for a run started without it).
  void link_stream_device();
  // A new device in place of the old one, which hangs up: the link at the
  // board path is moved to the new pseudo-terminal (an engine or a card that
  // restarted).
  void renew_stream_device();
  void renew_uart(int slot);

  // CPU time (user and system) used so far by the program's threads of
  // that name.
  std::chrono::milliseconds thread_cpu(const std::string& name) const;

  std::string log_text() const;
  std::string stdout_text() const;
  // Waits until the log holds the text.
  bool wait_for_log(const std::string& text, std::chrono::milliseconds timeout = 5s) const;
  // Waits until the log holds the text at least n times.
  bool wait_for_log_count(const std::string& text, std::size_t n,
                          std::chrono::milliseconds timeout = 5s) const;

  // Supervisor side of the named pipes.
  bool send_command(std::uint32_t code);
  bool send_raw_command(const std::vector<std::uint8_t>& bytes);
  // The 4 reply bytes as they arrive, empty on time-out.
  std::vector<std::uint8_t> read_reply(std::chrono::milliseconds timeout = 5s);
  // A supervisor writer that keeps the command pipe open, as the board's
  // supervisor does; -1 when the program has not opened its end in time.
  // The caller closes it.
  int open_command_writer(std::chrono::milliseconds timeout = 5s);

private:
  bool launch();

  HostOptions options_;
  testsupport::TempDir root_;
  std::string root_path_;
  Pty* stream_ = nullptr;
  Pty* uart0_ = nullptr;
  Pty* uart1_ = nullptr;
  pid_t pid_ = -1;
  int offset_ = 0;
  int reply_fd_ = -1;
};

std::vector<std::uint8_t> WordBytes(const std::vector<std::uint32_t>& words);
std::vector<std::uint32_t> BytesToWords(const std::vector<std::uint8_t>& bytes);

// An engine message with the checksum set.
std::vector<std::uint32_t> Message(std::uint8_t module, std::uint8_t parameter,
                                   std::uint16_t band, std::uint16_t channel,
                                   std::vector<std::uint32_t> data, std::uint16_t sequence = 0,
                                   std::uint8_t status = 0);

// A store file: label, checksum, words.
void WriteStoreFile(const std::string& path, std::uint32_t label,
                    const std::vector<std::uint32_t>& words, bool goodChecksum = true);

}  // namespace tr7test
