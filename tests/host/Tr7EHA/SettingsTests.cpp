#include "host/Tr7EHA/Settings.h"

#include "TestLog.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

std::uint32_t Ip(const char* text) {
  in_addr a{};
  ::inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

class Tr7EHASettings : public ::testing::Test {
protected:
  void TearDown() override {
    ::unsetenv("TR7EHA_ROOT");
    ::unsetenv("TR7EHA_PORT_OFFSET");
    ::unsetenv("TR7EHA_ALLOW");
    ::unsetenv("TR7EHA_CONSOLE_QUEUE_WORDS");
  }
};

}  // namespace

TEST_F(Tr7EHASettings, BoardPathsAndPortsUnlessMoved) {
  EXPECT_EQ(tr7::HostPath("/dev/xengstream"), "/dev/xengstream");
  EXPECT_EQ(tr7::HostPort(52000), 52000);
  ::setenv("TR7EHA_ROOT", "/tmp/board/", 1);
  ::setenv("TR7EHA_PORT_OFFSET", "1234", 1);
  EXPECT_EQ(tr7::HostPath("/dev/xengstream"), "/tmp/board/dev/xengstream");
  EXPECT_EQ(tr7::HostPath("/home/root/logs/Tr7.log"), "/tmp/board/home/root/logs/Tr7.log");
  EXPECT_EQ(tr7::HostPort(4444), 5678);
}

TEST_F(Tr7EHASettings, PortOffsetMustBeANumberThatKeepsEveryPortValid) {
  struct Case {
    const char* offset;
    bool valid;
  };
  const Case cases[] = {{"0", true},     {"13533", true},  {"-4443", true}, {"abc", false},
                        {"12x", false},  {" 5", false},    {"13534", false}, {"-4444", false},
                        {"99999999999999999999", false},   {"", true}};
  for (const Case& c : cases) {
    ::setenv("TR7EHA_PORT_OFFSET", c.offset, 1);
    const std::string problem = tr7::PortOffsetProblem();
    EXPECT_EQ(problem.empty(), c.valid) << '"' << c.offset << "\" " << problem;
    if (!c.valid) {
      EXPECT_NE(problem.find("TR7EHA_PORT_OFFSET"), std::string::npos);
    }
  }
  ::unsetenv("TR7EHA_PORT_OFFSET");
  EXPECT_EQ(tr7::PortOffsetProblem(), "");
}

TEST_F(Tr7EHASettings, AllowListTakesOnlyListedAddresses) {
  EXPECT_TRUE(tr7::PeerAllowed(Ip("10.1.2.3")));
  ::setenv("TR7EHA_ALLOW", "192.168.1.10, 127.0.0.2,bogus", 1);
  EXPECT_TRUE(tr7::PeerAllowed(Ip("192.168.1.10")));
  EXPECT_TRUE(tr7::PeerAllowed(Ip("127.0.0.2")));
  EXPECT_FALSE(tr7::PeerAllowed(Ip("127.0.0.1")));
  EXPECT_FALSE(tr7::PeerAllowed(Ip("192.168.1.1")));
}

TEST_F(Tr7EHASettings, ConsoleQueueBoundDefaultsAndRejectsNonsense) {
  EXPECT_EQ(tr7::ConsoleQueueBound(), 1048576u);
  ::setenv("TR7EHA_CONSOLE_QUEUE_WORDS", "5000", 1);
  EXPECT_EQ(tr7::ConsoleQueueBound(), 5000u);
  ::setenv("TR7EHA_CONSOLE_QUEUE_WORDS", "12x", 1);
  EXPECT_EQ(tr7::ConsoleQueueBound(), 1048576u);
}

TEST(Tr7EHALog, InfoLinesAreWrittenWhateverThresholdTheLibraryStartedWith) {
  // The library leaves its hierarchical threshold as memory had it; make it
  // one that would hide Info lines, as a sanitizer build's memory may.
  // A name of its own each time: the library keeps the stream of every file
  // name it has opened, so a name used before would write to the file this
  // test removed when it last ran.
  static int runs = 0;
  const std::string path =
      "/tmp/tr7eha-level-test-" + std::to_string(::getpid()) + "-" + std::to_string(++runs) + ".log";
  el::Loggers::setLoggingLevel(el::Level::Unknown);
  tr7::ConfigureLog(path);
  LOG(INFO) << "Tr7EHA Started.";
  el::Loggers::flushAll();
  std::ifstream f(path);
  std::stringstream text;
  text << f.rdbuf();
  std::remove(path.c_str());
  tr7::ConfigureLog(tr7test::TestLogPath());  // back to the other tests' log
  EXPECT_NE(text.str().find("Tr7EHA Started."), std::string::npos);
}
