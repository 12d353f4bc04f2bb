// k73910-booter as a real process, against a board root in a temporary
// folder: the command line, the exit statuses and the paths it opens.
#include "RootedBoard.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <thread>

namespace booter_test {
namespace {

// The defaults are what a caller gets when fork fails. They match none of the expected results, so
// a run that did not start cannot pass for one that exited with 0.
struct tProcess {
  bool exited = false;
  int status = -1;  // exit status, or the signal when !exited
  std::string out;
  std::string err;
};

class BooterProgramTest : public RootedBoard {
protected:
  // Runs the real program once and returns how it ended and what it wrote. The child's two output
  // streams go to files instead of pipes, so a long output cannot block the child while the parent
  // only polls for its end.
  tProcess Start(const std::vector<std::string>& args) {
    std::vector<std::string> storage = {"k73910-booter"};
    storage.insert(storage.end(), args.begin(), args.end());
    // execv takes writable char pointers, and these point into the strings of storage. They are
    // collected only after storage has all its elements, because a growing vector moves its
    // strings and would leave the pointers dangling.
    std::vector<char*> argv;
    for (std::string& arg : storage)
      argv.push_back(arg.data());
    // execv finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    const std::string outPath = output_.file("out"), errPath = output_.file("err");

    const pid_t pid = ::fork();
    if (pid == 0) {
      // O_TRUNC matters for tests that call Start several times: both files are reused, and each
      // run must show its own output alone.
      const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      ::dup2(err, 2);
      const rlimit noCore{0, 0};  // the SPI errors abort; no core file for them
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::execv(BOOTER_PROGRAM, argv.data());
      ::_exit(127);
    }
    tProcess result;
    if (pid < 0) {
      ADD_FAILURE() << "fork: " << std::strerror(errno);
      return result;
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pid_t done = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs, the pid once it has ended and -1
    // on an error. A hanging program therefore costs at most about 20 seconds instead of blocking
    // the whole test run.
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Reached on a time-out (0) or a waitpid error (-1). The second waitpid blocks until the
    // killed child is gone, so no zombie remains and status describes the kill.
    if (done != pid) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "k73910-booter did not end";
    }
    result.exited = WIFEXITED(status);
    // The same field carries two kinds of number, so look at exited first: 6 may be an exit status
    // or SIGABRT. An exit status of 127 comes from the child's _exit after a failed execv.
    result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    // The files are read only after the child has been waited for, so nothing is still being
    // written to them.
    result.out = Read(outPath);
    result.err = Read(errPath);
    return result;
  }

  // A file that cannot be opened reads as an empty string, the same as an empty file.
  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  testsupport::TempDir output_;
};

// Compared byte for byte with the program's standard output, so the spelling, the space after
// "edition" and the empty last line all count.
const char kProgramUsage[] =
    "K73910 edition \nUsage: k73910-booter [-FSbfhns]\n"
    "  -S --sharc1    Sharc 1 fimware filename\n"
    "  -T --sharc2    Sharc 2 fimware filename\n"
    "  -U --sharc3    Sharc 3 fimware filename\n"
    "  -s --speed     SPI speed (Hz)\n"
    "  -f --force     force to reset and upload firmware(s)\n"
    "  -b --bitbang   sending Sharc firmware by bit banging SPI GPIOs (correct pinmux settings required)\n"
    "  -n --bitwide   sending FPGA firmware bit by bit\n"
    "  -h --help      this message\n"
    "  -F            FPGA firmware filename\n"
    "\n";

TEST_F(BooterProgramTest, UsageAndRefusedCommandLinesExitOne) {
  // The last case is fifteen -S and one -T: each option is valid by itself, but sixteen boot
  // commands in one run are refused.
  const std::vector<std::vector<std::string>> cases = {
      {"-h"}, {"--help"}, {"-q"}, {"-S"}, {"-s", "fast", "-S", "a"}, {"--speed=0"},
      {"-S", "1", "-S", "2", "-S", "3", "-S", "4", "-S", "5", "-S", "6", "-S", "7", "-S", "8", "-S", "9", "-S", "10",
       "-S", "11", "-S", "12", "-S", "13", "-S", "14", "-S", "15", "-T", "16"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front());
    const tProcess run = Start(args);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kProgramUsage);
  }
  EXPECT_EQ(Start({"-s", "fast"}).err, "k73910-booter: invalid SPI speed 'fast'\n");
  // A word that belongs to no option is refused, not passed over.
  for (const auto& args : std::vector<std::vector<std::string>>{{"stray"}, {"-S", "/fw/a.ldr", "/fw/b.ldr"}}) {
    SCOPED_TRACE(args.back());
    const tProcess run = Start(args);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kProgramUsage);
    // In both cases the stray word is the last argument, which is why args.back() is the word the
    // message must name.
    EXPECT_EQ(run.err, "k73910-booter: unexpected argument '" + args.back() + "'\n");
  }
}

TEST_F(BooterProgramTest, NoOptionsRunsAnEmptyBootOrder) {
  const tProcess run = Start({});
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "bootOrder: ''\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(BooterProgramTest, MissingFirmwareExitsTwoAndSaysWhich) {
  MakeSysfs({1, 107});
  const tProcess run = Start({"-T", "/fw/missing.ldr"});
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out,
            "bootOrder: 'T'\nProgramming Shac 2 with /fw/missing.ldr\nOops! can't open filename=/fw/missing.ldr\n");
  EXPECT_EQ(run.err, "boot command 1 of 1 ('T') failed: can't open /fw/missing.ldr\n");
  // The length 4 takes in the terminating zero: the booter writes the bytes 'o', 'u', 't' and 0 to
  // the direction file.
  EXPECT_EQ(Content("/sys/class/gpio/gpio107/direction"), std::string("out", 4));
}

TEST_F(BooterProgramTest, SpiDeviceErrorAborts) {
  MakeFile("/fw/sharc3.ldr", "abcdefgh");
  MakeFile("/dev/spidev0.0");  // a plain file takes no SPI ioctl
  const tProcess run = Start({"-U", "/fw/sharc3.ldr"});
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.status, SIGABRT);
  EXPECT_EQ(run.out, "bootOrder: 'U'\nProgramming Shac 3 with /fw/sharc3.ldr\n");
  // No sysfs under the root: the line errors are reported and passed over.
  const std::string noEntry = std::strerror(ENOENT);
  // This takes the first line with its newline. Without any newline, npos + 1 wraps to 0 and the
  // empty string fails the comparison.
  EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "gpio/export: " + noEntry + "\n");
  const std::string last = "can't set spi mode: " + std::string(std::strerror(ENOTTY)) + "\n";
  // Checked with ASSERT because the next subtraction is unsigned and would wrap if the output were
  // shorter than the expected last line.
  ASSERT_GE(run.err.size(), last.size());
  EXPECT_EQ(run.err.substr(run.err.size() - last.size()), last);
}

TEST_F(BooterProgramTest, FpgaLoadsThroughDevMemAndWithoutItExits255) {
  MakeFile("/fw/design.bit", std::string("\x80\x01\x01", 3));
  tProcess run = Start({"-F", "/fw/design.bit"});
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, "bootOrder: 'F'\ndoFpga(): filename: /fw/design.bit isForce: 0\n");
  EXPECT_EQ(run.err, "can't open /dev/mem : " + std::string(std::strerror(ENOENT)) + "\n");

  // A memory file shorter than the page it maps is refused, not touched.
  MakeFile("/dev/mem", "short");
  run = Start({"-F", "/fw/design.bit"});
  // If the program died, status holds the signal number. Touching a mapped page that lies wholly
  // past the end of its file raises SIGBUS, which is what this message would reveal.
  EXPECT_TRUE(run.exited) << "ended by signal " << run.status;
  EXPECT_EQ(run.status, 255);
  char mmapError[64];
  std::snprintf(mmapError, sizeof mmapError, "mmap error 0x%08lx -1\n",
                static_cast<unsigned long>(booter::kFpgaBusBase));
  EXPECT_EQ(run.out, "bootOrder: 'F'\ndoFpga(): filename: /fw/design.bit isForce: 0\n" + std::string(mmapError));

  MakeDevMem();
  // The memory file is plain storage that no FPGA changes, so the ready and done bits have to be
  // set before the program starts looking for them.
  PokeDevMem(booter::kGpio1Base, booter::kFpgaReadyBit | booter::kFpgaDoneBit);
  run = Start({"-F", "/fw/design.bit"});
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "bootOrder: 'F'\ndoFpga(): filename: /fw/design.bit isForce: 0\n\rsent: 3\nDesign loaded.\r\nCheck done led\r\n");
  EXPECT_EQ(run.err, "");
  // The writes made through the mapping are still in the file after the process has ended. The
  // last firmware byte 0x01 is seen here as 0x80, its bits mirrored.
  EXPECT_EQ(PeekDevMem(booter::kFpgaBusBase), 0x00000080u);  // the odd last byte alone
  EXPECT_EQ(PeekDevMem(booter::kEimBase + 0x40), 0x0B040040u);
}

}  // namespace
}  // namespace booter_test
