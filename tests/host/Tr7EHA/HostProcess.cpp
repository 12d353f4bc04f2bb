/*
 * Runs the program under test as a child process in a directory tree of its own, with
 * pseudo-terminals as its devices. The HostProcess constructor lays out directories, device links
 * and pipes; start() then picks a port offset, launches the program and waits until its ports are
 * bound. From there a test talks to it through Pty, Client and the command pipes, and follows it
 * through its log, its standard output and /proc. The child's pid is the shared state: it is
 * positive only while there is a child to signal or reap, and stop() or a running() that finds the
 * child ended resets it.
 */
#include "HostProcess.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "support/HeldForProcess.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace tr7test {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll() takes a negative timeout as waiting for ever.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Returns what arrived, up to n bytes; fewer means that time ran out or the other end closed. The
// eof flag is only ever set, so the caller has to clear it first.
std::vector<std::uint8_t> ReadFd(int fd, std::size_t n, std::chrono::milliseconds timeout,
                                 bool* eof = nullptr) {
  std::vector<std::uint8_t> out;
  auto deadline = Clock::now() + timeout;
  while (out.size() < n) {
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, RemainingMs(deadline));
    if (r <= 0) break;
    std::uint8_t buf[65536];
    // Never asks for more than is still wanted, so later bytes stay in the descriptor for the next
    // call.
    ssize_t got = ::read(fd, buf, std::min(sizeof buf, n - out.size()));
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // Errors count as the end too: a terminal or a reset connection may report its end as an error
    // instead of a read of zero.
    if (got <= 0) {
      if (eof) *eof = true;
      break;
    }
    out.insert(out.end(), buf, buf + got);
  }
  return out;
}

// Goes on after partial writes until everything is taken. On an error other than a full buffer or
// a signal the rest is dropped without a report.
void WriteFd(int fd, const std::uint8_t* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      // Waits for room, in steps of at most 100 ms, instead of spinning on a full buffer.
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

bool PortFree(int port, int type) {
  int fd = ::socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(static_cast<uint16_t>(port));
  // SO_REUSEPORT is not set on this socket, so the bind fails even when the present owner shares
  // its port. The close gives the port back, so the answer holds only for this moment.
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// True when /proc/net/<table> shows the port bound (state: "0A" listening for
// TCP, any for UDP).
bool PortBound(const char* table, int port, const char* state) {
  std::ifstream f(std::string("/proc/net/") + table);
  std::string line;
  char want[8];
  // The tables print the port as four upper-case hex digits after the address: 52000 becomes
  // ":CB20".
  std::snprintf(want, sizeof want, ":%04X", port);
  // The first line holds the column titles.
  std::getline(f, line);
  while (std::getline(f, line)) {
    std::istringstream s(line);
    std::string slot, local, remote, st;
    s >> slot >> local >> remote >> st;
    // Compares only the tail, so the form and length of the address before the port do not matter.
    if (local.size() >= 5 && local.compare(local.size() - 5, 5, want) == 0 &&
        (!state || st == state))
      return true;
  }
  return false;
}

// The inodes of the sockets listening on the TCP port, from /proc/net/tcp
// and tcp6 (the inode is the tenth field).
std::vector<std::string> ListeningInodes(int port) {
  std::vector<std::string> inodes;
  char want[8];
  std::snprintf(want, sizeof want, ":%04X", port);
  // A listener on an IPv6 socket appears only in the second table, even when it takes IPv4 clients
  // too.
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream f(table);
    std::string line;
    std::getline(f, line);
    while (std::getline(f, line)) {
      std::istringstream s(line);
      std::string slot, local, remote, st, queues, timer, retransmits, uid, timeout, inode;
      s >> slot >> local >> remote >> st >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      if (st == "0A" && local.size() >= 5 && local.compare(local.size() - 5, 5, want) == 0)
        inodes.push_back(inode);
    }
  }
  return inodes;
}

// Linux keeps at most 15 characters of a thread name, so a longer name would never match here. A
// process that has gone has no task directory and gives false.
bool HasThread(pid_t pid, const std::string& name) {
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(dir + "/" + e->d_name + "/comm");
    std::string text;
    std::getline(comm, text);
    if (text == name) found = true;
  }
  ::closedir(d);
  return found;
}

// The fields of /proc/<pid>/task/<tid>/stat after the name: the name is
// in parentheses and may itself hold blanks.
std::vector<std::string> StatFields(const std::string& path) {
  std::ifstream f(path);
  std::string text;
  std::getline(f, text);
  std::vector<std::string> fields;
  // Searches from the end because a name such as "Nvram::store()" has a closing parenthesis of its
  // own.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return fields;
  std::istringstream rest(text.substr(close + 1));
  std::string field;
  while (rest >> field) fields.push_back(field);
  return fields;
}

}  // namespace

// ---- Pty

Pty::Pty() {
  char name[256] = {};
  termios raw{};
  ::cfmakeraw(&raw);
  if (::openpty(&master_, &slave_, name, &raw, nullptr) == 0) {
    // The non-blocking master lets ReadFd and WriteFd wait in poll() with a limit. Close-on-exec
    // matters for hang_up(): a copy of the master inherited by the child would keep the line alive
    // after the test closed its own.
    slave_path_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  }
}

Pty::~Pty() { hang_up(); }

// Can be called again, as the destructor does after a test has hung up: the link is cleared and
// the descriptors are -1 by then. Closing the master is what the program sees as the line going
// away.
void Pty::hang_up() {
  if (!link_.empty()) {
    char target[256];
    const ssize_t n = ::readlink(link_.c_str(), target, sizeof target - 1);
    // The link may meanwhile point to another terminal, and then it is not ours to remove.
    // readlink() adds no terminator, hence the explicit length.
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == slave_path_) ::unlink(link_.c_str());
    link_.clear();
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  master_ = slave_ = -1;
}

void Pty::write_bytes(const std::vector<std::uint8_t>& bytes) {
  WriteFd(master_, bytes.data(), bytes.size());
}

void Pty::write_words(const std::vector<std::uint32_t>& words) { write_bytes(WordBytes(words)); }

std::vector<std::uint8_t> Pty::read_bytes(std::size_t n, std::chrono::milliseconds timeout) {
  return ReadFd(master_, n, timeout);
}

std::vector<std::uint32_t> Pty::read_words(std::size_t n, std::chrono::milliseconds timeout) {
  return BytesToWords(read_bytes(4 * n, timeout));
}

// A byte that does arrive is consumed by the check.
bool Pty::quiet_for(std::chrono::milliseconds wait) { return ReadFd(master_, 1, wait).empty(); }

// Asks the slave side how many bytes still wait to be read; zero means that the program has taken
// them, not that it has acted on them. Looks at least once, even with a timeout of zero.
bool Pty::wait_drained(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  do {
    int waiting = 0;
    if (::ioctl(slave_, FIONREAD, &waiting) == 0 && waiting == 0) return true;
    std::this_thread::sleep_for(1ms);
  } while (Clock::now() < deadline);
  return false;
}

// ---- Client

Client::Client(int port, const char* from, std::chrono::milliseconds patience) {
  auto deadline = Clock::now() + patience;
  while (Clock::now() < deadline) {
    // Each attempt gets a new socket, since the state of one whose connect failed is not
    // specified.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    // Binding to the given address sets where the connection seems to come from; the port stays
    // zero, so the system chooses it.
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      fd_ = fd;
      return;
    }
    ::close(fd);
    std::this_thread::sleep_for(10ms);
  }
}

Client::~Client() { close(); }

void Client::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Client::send_bytes(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Without MSG_NOSIGNAL, sending to a peer that has closed would kill the test program with
    // SIGPIPE.
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void Client::send_words(const std::vector<std::uint32_t>& words) { send_bytes(WordBytes(words)); }

std::vector<std::uint8_t> Client::read_bytes(std::size_t n, std::chrono::milliseconds timeout) {
  return ReadFd(fd_, n, timeout);
}

std::vector<std::uint32_t> Client::read_words(std::size_t n, std::chrono::milliseconds timeout) {
  return BytesToWords(read_bytes(4 * n, timeout));
}

// Throws away whatever arrives while it waits for the end of the stream, so data still wanted must
// be read before.
bool Client::closed_within(std::chrono::milliseconds wait) {
  auto deadline = Clock::now() + wait;
  while (Clock::now() < deadline) {
    bool eof = false;
    ReadFd(fd_, 65536, std::chrono::milliseconds(RemainingMs(deadline)), &eof);
    if (eof) return true;
  }
  return false;
}

// ---- HostProcess

HostProcess::HostProcess(HostOptions options) : options_(std::move(options)) {
  root_path_ = root_.path();
  // With a root name the program's tree sits one level below the temporary root, and path() has to
  // see the longer root before the directories are made.
  if (!options_.root_name.empty()) {
    root_path_ += "/" + options_.root_name;
    ::mkdir(root_path_.c_str(), 0755);
  }
  ::mkdir(path("/dev").c_str(), 0755);
  ::mkdir(path("/tmp").c_str(), 0755);
  ::mkdir(path("/home").c_str(), 0755);
  ::mkdir(path("/home/root").c_str(), 0755);
  if (options_.stream_device) link_stream_device();
  if (options_.uart0) {
    uart0_ = new Pty;
    uart0_->link_at(path("/dev/ttymxc0"));
  }
  // An option that is off leaves the path absent, so the program starts without that device;
  // renew_uart() can supply it later.
  if (options_.uart1) {
    uart1_ = new Pty;
    uart1_->link_at(path("/dev/ttymxc1"));
  }
  if (options_.pipes) {
    ::mkfifo(path("/tmp/Tr7_app_in").c_str(), 0600);
    ::mkfifo(path("/tmp/Tr7_app_out").c_str(), 0600);
  }
}

// The program is stopped before its terminals are deleted, so it never sees them hang up during
// the teardown.
HostProcess::~HostProcess() {
  stop();
  if (reply_fd_ >= 0) ::close(reply_fd_);
  delete stream_;
  delete uart0_;
  delete uart1_;
}

// Keeps a terminal that exists and only points the path at it again; renew_stream_device()
// replaces the terminal itself.
void HostProcess::link_stream_device() {
  if (!stream_) stream_ = new Pty;
  stream_->link_at(path("/dev/xengstream"));
}

namespace {

// Points the link at the new target in one step, as a simulator that starts
// again does.
void Relink(const std::string& target, const std::string& link) {
  // symlink() refuses a name that exists while rename() replaces it, hence the second name,
  // cleared first in case one was left behind.
  const std::string fresh = link + ".new";
  ::unlink(fresh.c_str());
  ::symlink(target.c_str(), fresh.c_str());
  ::rename(fresh.c_str(), link.c_str());
}

}  // namespace

void Pty::link_at(const std::string& link) {
  Relink(slave_path_, link);
  // Remembered so that hang_up() can take the link away.
  link_ = link;
}

void HostProcess::renew_stream_device() {
  delete stream_;
  stream_ = new Pty;
  stream_->link_at(path("/dev/xengstream"));
}

// Works for a slot that had no terminal, since deleting null does nothing. The old one goes first
// and takes its link along, so the path is missing for a moment. References from uart() to the old
// terminal are dead afterwards.
void HostProcess::renew_uart(int slot) {
  Pty*& uart = slot == 1 ? uart0_ : uart1_;
  delete uart;
  uart = new Pty;
  uart->link_at(path(slot == 1 ? "/dev/ttymxc0" : "/dev/ttymxc1"));
}

// The caller owns the descriptor and closes it; -1 means that no reader came in time.
int HostProcess::open_command_writer(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  do {
    // Fails with ENXIO until the program has its reading end open.
    int fd = ::open(path("/tmp/Tr7_app_in").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
    std::this_thread::sleep_for(2ms);
  } while (Clock::now() < deadline);
  return -1;
}

// All strings and pointer arrays are built before the fork, because the child of a threaded
// process may do little more than plain system calls before it execs. True means only that the
// fork worked; a failed exec shows up later in running().
bool HostProcess::launch() {
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    // Settings for the program in the tester's own environment must not leak into the run.
    if (std::strncmp(*e, "TR7EHA_", 7) != 0) envText.push_back(*e);
  }
  envText.push_back("TR7EHA_ROOT=" + root());
  envText.push_back("TR7EHA_PORT_OFFSET=" + std::to_string(offset_));
  for (auto& [k, v] : options_.env) envText.push_back(k + "=" + v);
  std::vector<char*> envp;
  // Pointers are taken only once the vector is complete, as growing it would move the strings.
  for (auto& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText{TR7EHA_PROGRAM};
  argText.insert(argText.end(), options_.args.begin(), options_.args.end());
  std::vector<char*> argv;
  for (auto& s : argText) argv.push_back(s.data());
  argv.push_back(nullptr);

  const std::string out = path("/stdout.txt");
  pid_ = ::fork();
  if (pid_ == 0) {
    // The program must not outlive a test program that is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    int in = ::open("/dev/null", O_RDONLY);
    // Appends, so the output of an earlier attempt by start() is kept. Standard error is left as
    // the test program has it.
    int so = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in < 0 || so < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(so, 1);
    ::execve(TR7EHA_PROGRAM, argv.data(), envp.data());
    ::_exit(127);
  }
  return pid_ > 0;
}

bool HostProcess::start() {
  // Seeded from process id and clock, so that test programs running side by side try different
  // offsets.
  static std::mt19937 random(static_cast<unsigned>(::getpid()) ^
                             static_cast<unsigned>(Clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 8; ++attempt) {
    // A fresh offset per run; a port found taken (now or when the program
    // binds it) just means another offset.
    offset_ = 100 + static_cast<int>(random() % 3300) * 4;
    // Offsets run from 100 to 13296 in steps of 4, so the three neighbouring ports of one offset
    // never overlap those of another.
    const int ports[] = {52000, 52001, 52002};
    // Held for this test process first: the program's listeners share their
    // ports (SO_REUSEPORT), so a second host that checked the same ports free
    // before either bound them would bind them too, and the two would take
    // each other's clients.
    bool free = testsupport::HoldForThisProcess("port-" + std::to_string(port(4444)));
    for (int p : ports) free = free && testsupport::HoldForThisProcess("port-" + std::to_string(port(p)));
    free = free && PortFree(port(4444), SOCK_DGRAM) && PortFree(port(4444), SOCK_STREAM);
    for (int p : ports) free = free && PortFree(port(p), SOCK_STREAM);
    if (!free || port(52002) > 65535) continue;
    // A failed fork is not a matter of ports, so another offset would not help.
    if (!launch()) return false;
    auto deadline = Clock::now() + 10s;
    bool up = false;
    while (Clock::now() < deadline) {
      if (!running()) break;  // a port was taken after all: try another offset
      // With UDP on, the console is the datagram port, which has no listening state to ask for;
      // otherwise it is the first TCP port.
      bool console = options_.udp ? PortBound("udp", port(4444), nullptr)
                                  : PortBound("tcp", port(52000), "0A");
      // The ports alone are not enough: this thread must run too before a test may go on.
      if (HasThread(pid_, "Nvram::store()") && console && PortBound("tcp", port(52001), "0A") &&
          PortBound("tcp", port(52002), "0A")) {
        up = true;
        break;
      }
      std::this_thread::sleep_for(5ms);
    }
    if (up) return true;
    // Ends a program that is alive but did not come up in ten seconds; one that has already ended
    // was reaped by running().
    stop();
  }
  return false;
}

// Adds up all threads with this name, in clock ticks: at 100 ticks a second, 6 ticks give 60 ms.
// Callers compare two readings, since the count runs from each thread's start.
std::chrono::milliseconds HostProcess::thread_cpu(const std::string& name) const {
  const std::string dir = "/proc/" + std::to_string(pid_) + "/task";
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  long long ticks = 0;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0ms;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(dir + "/" + e->d_name + "/comm");
    std::string text;
    std::getline(comm, text);
    if (text != name) continue;
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    const auto fields = StatFields(dir + "/" + e->d_name + "/stat");
    // A thread can end between the two reads, which leaves no fields.
    if (fields.size() > 12) ticks += std::stoll(fields[11]) + std::stoll(fields[12]);
  }
  ::closedir(d);
  return std::chrono::milliseconds(ticks * 1000 / ticksPerSecond);
}

// The port tables cover every process, so the inode of each listener is matched against this
// child's open descriptors. The port is looked up as given, with any offset already added.
bool HostProcess::listens_tcp(int port) const {
  if (pid_ <= 0) return false;
  const std::vector<std::string> inodes = ListeningInodes(port);
  if (inodes.empty()) return false;
  const std::string dir = "/proc/" + std::to_string(pid_) + "/fd";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    char target[64];
    const ssize_t n = ::readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string link(target, static_cast<std::size_t>(n));
    for (const std::string& inode : inodes)
      if (link == "socket:[" + inode + "]") found = true;
  }
  ::closedir(d);
  return found;
}

// Also reaps a child that has ended and forgets its pid, so stop() cannot signal a number that the
// system has given to another process.
bool HostProcess::running() {
  if (pid_ <= 0) return false;
  int status;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

// The program gets no chance to shut down in order. Waiting for it means that its ports and files
// are released on return.
void HostProcess::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

// Reads the whole file anew on each call; a log not yet created gives an empty string.
std::string HostProcess::log_text() const {
  std::ifstream f(path("/home/root/logs/Tr7.log"));
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string HostProcess::stdout_text() const {
  std::ifstream f(path("/stdout.txt"));
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Searches from the start of the log, so a line written before the call counts as well.
bool HostProcess::wait_for_log(const std::string& text, std::chrono::milliseconds timeout) const {
  auto deadline = Clock::now() + timeout;
  do {
    if (log_text().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(5ms);
  } while (Clock::now() < deadline);
  return false;
}

bool HostProcess::wait_for_log_count(const std::string& text, std::size_t n,
                                     std::chrono::milliseconds timeout) const {
  auto deadline = Clock::now() + timeout;
  do {
    std::string log = log_text();
    std::size_t count = 0;
    // Steps over each match, so overlapping ones are not counted; the text must not be empty, or
    // the position would stand still.
    for (std::size_t at = 0; (at = log.find(text, at)) != std::string::npos; at += text.size())
      ++count;
    if (count >= n) return true;
    std::this_thread::sleep_for(5ms);
  } while (Clock::now() < deadline);
  return false;
}

// True means that the pipe was opened and the bytes were written to it, not that the program has
// acted on them.
bool HostProcess::send_raw_command(const std::vector<std::uint8_t>& bytes) {
  auto deadline = Clock::now() + 5s;
  while (Clock::now() < deadline) {
    // Non-blocking, so that a program that is not listening cannot hang the test.
    int fd = ::open(path("/tmp/Tr7_app_in").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      WriteFd(fd, bytes.data(), bytes.size());
      ::close(fd);
      return true;
    }
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

// Eight bytes, the code in little-endian order and then four zeros: 0x01020304 goes out as 04 03
// 02 01 00 00 00 00.
bool HostProcess::send_command(std::uint32_t code) {
  return send_raw_command({static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8),
                           static_cast<std::uint8_t>(code >> 16),
                           static_cast<std::uint8_t>(code >> 24), 0, 0, 0, 0});
}

std::vector<std::uint8_t> HostProcess::read_reply(std::chrono::milliseconds timeout) {
  // The supervisor's end stays open, so that a reply written while the
  // previous one is being read is not lost with a closing reader.
  if (reply_fd_ < 0)
    reply_fd_ = ::open(path("/tmp/Tr7_app_out").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int fd = reply_fd_;
  if (fd < 0) return {};
  auto deadline = Clock::now() + timeout;
  std::vector<std::uint8_t> out;
  // Never takes more than four bytes, so a second reply stays in the pipe for the next call. No
  // writer and no data yet are treated alike: wait and try again. A timeout returns what has come
  // so far.
  while (out.size() < 4 && Clock::now() < deadline) {
    std::uint8_t buf[4];
    ssize_t n = ::read(fd, buf, 4 - out.size());
    if (n > 0) {
      out.insert(out.end(), buf, buf + n);
      continue;
    }
    std::this_thread::sleep_for(1ms);
  }
  return out;
}

}  // namespace tr7test
