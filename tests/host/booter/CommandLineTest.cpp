/*
 * Checks how the boot tool turns its arguments into settings and what it prints when it refuses
 * them. Some cases hand the arguments straight to the parser through Parse and look at the
 * settings it filled in. Others use Run, which drives the whole program against the recording
 * board, so that the exit status, the output text and an empty event journal can be checked
 * together. The refused cases name firmware files that were not created, as the run has to end
 * before it looks for them.
 */
#include "BooterFixture.h"

using booter::kExitOk;
using booter::kExitUsage;

namespace booter_test {
namespace {

// Compared in full with the program's standard output, so wording, column spacing and the closing
// blank line have to change together with the tool's own text.
const char kUsage[] =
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

// Takes its arguments by value: the parser wants writable char pointers, and these point into this
// copy, which lives until the call is over.
booter::tBooterSettings Parse(std::vector<std::string> args, bool& ok, std::string& error) {
  args.insert(args.begin(), "k73910-booter");
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  // The closing null is not counted in argc, just as in a real main.
  argv.push_back(nullptr);
  booter::tBooterSettings settings;
  ok = booter::ParseCommandLine(static_cast<int>(args.size()), argv.data(), settings, error);
  return settings;
}

using BooterCommandLineTest = BooterTest;

TEST_F(BooterCommandLineTest, NoOptionsPrintsEmptyOrderAndTouchesNoDevice) {
  const tRun run = Run({});
  EXPECT_EQ(run.status, kExitOk);
  EXPECT_EQ(run.out, "bootOrder: ''\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(io().Events().empty());
}

TEST_F(BooterCommandLineTest, HelpAndRefusedOptionsPrintUsageAndExitOne) {
  // "-S" and "--speed" lack their value, "--sharc" is only a prefix shared by several long
  // options, and the "-b -h -S a" case shows that help wins over valid options around it.
  const std::vector<std::vector<std::string>> cases = {
      {"-h"}, {"--help"}, {"-x"}, {"--sharc_4", "a"}, {"-S"}, {"--speed"}, {"-b", "-h", "-S", "a"}, {"--sharc", "a"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front());
    const tRun run = Run(args);
    EXPECT_EQ(run.status, kExitUsage);
    EXPECT_EQ(run.out, kUsage);
    EXPECT_TRUE(io().Events().empty());
  }
}

TEST_F(BooterCommandLineTest, SpeedMustBeAPositiveDecimal) {
  // strtoul alone would take "-5", "+5" and " 5", so these need a stricter check; 4294967296 is
  // 2^32, one more than a uint32_t holds.
  const std::vector<std::string> refused = {"abc", "0", "", "12x", "-5", "+5", " 5", "4294967296", "0x100"};
  for (const std::string& speed : refused) {
    SCOPED_TRACE(speed);
    // The -S gives the run a boot command, so the empty journal shows that a bad speed stops it
    // before that command starts.
    const tRun run = Run({"-s", speed, "-S", Missing("fw")});
    EXPECT_EQ(run.status, kExitUsage);
    EXPECT_EQ(run.out, kUsage);
    EXPECT_EQ(run.err, "k73910-booter: invalid SPI speed '" + speed + "'\n");
    EXPECT_TRUE(io().Events().empty());
  }
  const std::vector<std::pair<std::string, uint32_t>> accepted = {
      {"1", 1u}, {"1000000", 1000000u}, {"4294967295", 4294967295u}, {"007", 7u}};
  for (const auto& [text, value] : accepted) {
    bool ok = false;
    std::string error;
    const auto settings = Parse({"--speed=" + text}, ok, error);
    EXPECT_TRUE(ok) << text;
    EXPECT_EQ(settings.spiSpeed, value);
  }
}

TEST_F(BooterCommandLineTest, DefaultsWhenOnlyAFileIsGiven) {
  bool ok = false;
  std::string error;
  const auto settings = Parse({"-S", "a.ldr"}, ok, error);
  ASSERT_TRUE(ok);
  EXPECT_EQ(settings.bootOrder, "S");
  EXPECT_EQ(settings.spiSpeed, 30000000u);
  EXPECT_FALSE(settings.bitBang);
  EXPECT_FALSE(settings.force);
  EXPECT_FALSE(settings.bitWide);
  // The usage text has no option for this limit; a test that wants another value sets the field
  // itself.
  EXPECT_EQ(settings.fpgaReadyTimeoutMs, 2000u);
}

TEST_F(BooterCommandLineTest, BootOrderFollowsTheCommandLineAndKeepsTheLaterFile) {
  bool ok = false;
  std::string error;
  const auto settings =
      Parse({"-U", "u.ldr", "-S", "s1.ldr", "-F", "fpga.bit", "--sharc_2", "t.ldr", "--sharc1=s2.ldr", "-bfn"}, ok,
            error);
  ASSERT_TRUE(ok);
  // One letter per file option, in the order given: U, S, F, T, and S again for --sharc1. The
  // second S is added to the order, but its name replaces "s1.ldr" in slot 0. The flags in -bfn
  // add no letter.
  EXPECT_EQ(settings.bootOrder, "USFTS");
  EXPECT_EQ(settings.sharcFile[0], "s2.ldr");
  EXPECT_EQ(settings.sharcFile[1], "t.ldr");
  EXPECT_EQ(settings.sharcFile[2], "u.ldr");
  EXPECT_EQ(settings.fpgaFile, "fpga.bit");
  EXPECT_TRUE(settings.bitBang);
  EXPECT_TRUE(settings.force);
  EXPECT_TRUE(settings.bitWide);
}

TEST_F(BooterCommandLineTest, LongOptionsOfTheTableAndOfTheUsageText) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--sharc_1", "a"}, "S"}, {{"--sharc1", "a"}, "S"}, {{"--sharc_2", "a"}, "T"},
      {{"--sharc2", "a"}, "T"},  {{"--sharc_3=a"}, "U"},   {{"--sharc3", "a"}, "U"},
  };
  for (const auto& [args, order] : cases) {
    bool ok = false;
    std::string error;
    const auto settings = Parse(args, ok, error);
    EXPECT_TRUE(ok) << args.front();
    EXPECT_EQ(settings.bootOrder, order) << args.front();
  }
  bool ok = false;
  std::string error;
  const auto settings = Parse({"--force", "--bitbang", "--bitwide", "--speed", "12"}, ok, error);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(settings.force && settings.bitBang && settings.bitWide);
  EXPECT_EQ(settings.spiSpeed, 12u);
}

TEST_F(BooterCommandLineTest, FifteenBootCommandsRunSixteenAreRefused) {
  std::vector<std::string> args;
  // Even turns add -S and odd ones -F, so 15 turns give eight S and seven F, starting and ending
  // with S.
  for (int i = 0; i < 15; ++i) {
    args.push_back(i % 2 ? "-F" : "-S");
    args.push_back(Missing("fw" + std::to_string(i)));
  }
  bool ok = false;
  std::string error;
  EXPECT_EQ(Parse(args, ok, error).bootOrder, "SFSFSFSFSFSFSFS");
  EXPECT_TRUE(ok);

  // The sixteenth command refuses the whole line: the journal stays empty, so not even the first
  // fifteen are run.
  args.push_back("-T");
  args.push_back(Missing("last"));
  const tRun run = Run(args);
  EXPECT_EQ(run.status, kExitUsage);
  EXPECT_EQ(run.out, kUsage);
  EXPECT_EQ(run.err, "k73910-booter: at most 15 boot commands can be given\n");
  EXPECT_TRUE(io().Events().empty());
}

}  // namespace
}  // namespace booter_test
