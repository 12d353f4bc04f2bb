// The firmware file rules of the upgrade program: names by device and
// console type, the surface presets, the version and date readers, the
// digest file and the version comparison, each against files written byte
// by byte.
#include <gtest/gtest.h>

#include <stdexcept>

#include "UpgradeTestFiles.h"

namespace {

using upgradetest::BytesAt;
using upgradetest::tProgramFolder;

// A type without a file, such as 3, 131 or 0xFFFF, gives an empty name and raises nothing.
TEST(FirmwareFileRules, SurfaceFileOfEveryDeviceType) {
  const struct {
    int Type;
    const char* File;
  } cases[] = {
      {0, "Z6worksurface.hex"},    {2, "Z6worksurface.hex"},      {9, "MV8worksurface.hex"},
      {17, "MV9worksurface.hex"},  {26, "MV10worksurface.hex"},   {27, "MV10FaderPod.hex"},
      {32, "MV11worksurface.hex"}, {41, "MV5worksurface.hex"},    {65, "VO12worksurface.bin"},
      {80, "Tr3Worksurface.bin"},  {81, "Tr3WorksurfaceMaster.bin"}, {86, "Tr2Worksurface.bin"},
      {128, "Timecode.hex"},       {129, "GPIOandMidi.hex"},      {130, "MV10REGpioTimecode.hex"},
      {132, "MV10 GPIO macro.hex"}, {133, "MV5 GPIO macro.hex"},  {134, "VO12GPIO.hex"},
      {144, "LocalIO.hex"},        {145, "MV8LocalIO.hex"},       {147, "MV10LocalIO.hex"},
      {150, "VO12LocalIO.hex"},    {151, "kelvra_local_io_mk2.dfu"}, {160, "Redundant Switch.hex"},
      {161, "MV5powercon.hex"},    {3, ""},                       {131, ""},
      {0xFFFF, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(upgrade::SurfaceFirmwareFileOfType(c.Type), c.File) << c.Type;
}

// A preset fills the eight entries of SurfaceDeviceType and sets LocalIOBaseName, both shared with
// the file name rules. 0xFFFF stands for a port without a device. Type 14 has no ports of its own,
// yet all eight entries are still overwritten.
TEST(FirmwareFileRules, PresetsByConsoleType) {
  tProgramFolder folder;
  const struct {
    int Type;
    uint16_t Ports[8];
    const char* Base;
    bool Marks;
  } cases[] = {
      {21, {0, 2, 2, 1, 144, 160, 128, 129}, "kelvra_local_io_mk2", false},
      {23, {81, 80, 80, 80, 151, 0xFFFF, 0xFFFF, 0xFFFF}, "Tr3_kelvra_local_io_mk2", true},
      {24, {40, 41, 41, 149, 161, 133, 0xFFFF, 0xFFFF}, "kelvra_local_io_mk2", false},
      {25, {0xFFFF, 86, 85, 0xFFFF, 152, 0xFFFF, 0xFFFF, 0xFFFF}, "Tr2_kelvra_local_io_mk2", true},
      {14, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, "kelvra_local_io_mk2", false},
  };
  // The rows run on the same globals, so the order matters: type 24 after 23 shows that the "Tr3_"
  // base name is put back to the plain one, and type 14 shows that the ports of type 25 are
  // cleared.
  for (const auto& c : cases) {
    EXPECT_EQ(upgrade::PresetSurfacePorts(c.Type), c.Marks) << c.Type;
    for (int p = 0; p < 8; ++p) EXPECT_EQ(SurfaceDeviceType[p], c.Ports[p]) << c.Type << " port " << p;
    EXPECT_EQ(upgrade::LocalIOBaseName, c.Base);
  }
  // The preset must run first, because the name for type 152 follows the base name it leaves
  // behind. The ending depends on the console type: .dfu for 25, but .bin for 24.
  upgrade::PresetSurfacePorts(25);
  EXPECT_EQ(upgrade::SurfaceFirmwareFileOfType(152), "Tr2_kelvra_local_io_mk2.dfu");
  EXPECT_EQ(upgrade::LocalIOTivaFile(25), "LocalIO/Tr2_kelvra_local_io_mk2.dfu");
  upgrade::PresetSurfacePorts(24);
  EXPECT_EQ(upgrade::LocalIOTivaFile(24), "LocalIO/kelvra_local_io_mk2.bin");
}

// Whether MV10worksurface.hex lies in the program folder changes the answer for all three ports.
// The same calls are made before and after it is written, so the folder has to be looked at again
// on each call.
TEST(FirmwareFileRules, MV10BoardsNeedTheirFileElsePort0IsTheFaderPod) {
  tProgramFolder folder;
  ConsoleType = 24;
  SurfaceDeviceType[0] = 24;
  SurfaceDeviceType[1] = 25;
  SurfaceDeviceType[2] = 147;
  bool marks = false;
  // Without the file port 0 falls back to the fader pod, while port 1, the other MV10 board, gets
  // no name at all.
  EXPECT_EQ(upgrade::SurfaceFirmwareFileName(0, marks), "MV10FaderPod.hex");
  EXPECT_EQ(upgrade::SurfaceFirmwareFileName(1, marks), "");
  // The table still holds 147 for port 2, but the type is reported as 0xFFFF while the file is
  // missing.
  EXPECT_EQ(upgrade::SurfaceDeviceTypeOfPort(2), 0xFFFF);
  // The content is only the end record of an Intel HEX file, so it is the file's presence that
  // counts, not its data.
  folder.Write("MV10worksurface.hex", ":00000001FF\n");
  EXPECT_EQ(upgrade::SurfaceFirmwareFileName(0, marks), "MV10worksurface.hex");
  EXPECT_EQ(upgrade::SurfaceFirmwareFileName(1, marks), "MV10worksurface.hex");
  EXPECT_EQ(upgrade::SurfaceFirmwareFileName(2, marks), "MV10LocalIO.hex");
  EXPECT_FALSE(marks);
}

// The running version in SurfaceCodeVersion decides between the hex file and the mk2 file, and
// marks tells the caller that the mk2 .bin was chosen.
TEST(FirmwareFileRules, LocalIOBoardsWithAMicrocontrollerTakeTheMk2File) {
  tProgramFolder folder;
  // Needed so that port 3 keeps its type 147; the test before shows such a port reported as 0xFFFF
  // without this file.
  folder.Write("MV10worksurface.hex", ":00000001FF\n");
  ConsoleType = 24;
  SurfaceDeviceType[3] = 147;
  const struct {
    uint16_t Running;
    bool FilePresent;
    const char* File;
  } cases[] = {
      {120, false, "kelvra_local_io_mk2.bin"},  // above 100: always
      {50, true, "MV10LocalIO.hex"},            // between: the hex file
      {5, false, "MV10LocalIO.hex"},            // below 10 only with the file
      {5, true, "kelvra_local_io_mk2.bin"},
  };
  for (const auto& c : cases) {
    // Each row starts without the mk2 file, whatever the row before wrote. Removing a file that is
    // not there is no error.
    std::filesystem::remove(folder.Path() + "/LocalIO/kelvra_local_io_mk2.bin");
    if (c.FilePresent) folder.Write("LocalIO/kelvra_local_io_mk2.bin", "x");
    SurfaceCodeVersion[3] = c.Running;
    // A fresh false for each row, so a true left by an earlier row cannot hide a missing
    // assignment.
    bool marks = false;
    EXPECT_EQ(upgrade::SurfaceFirmwareFileName(3, marks), c.File) << c.Running;
    EXPECT_EQ(marks, std::string(c.File) == "kelvra_local_io_mk2.bin");
  }
  // Type 151 counts only off the consoles that load it over USB.
  SurfaceDeviceType[4] = 151;
  SurfaceCodeVersion[4] = 120;
  bool marks = false;
  EXPECT_EQ(upgrade::SurfaceFirmwareFileName(4, marks), "kelvra_local_io_mk2.bin");
  // Same board and same version 120, but console type 23 gives the .dfu file and marks is false,
  // so the version rule does not apply there.
  ConsoleType = 23;
  EXPECT_EQ(upgrade::SurfaceFirmwareFileName(4, marks), "kelvra_local_io_mk2.dfu");
  EXPECT_FALSE(marks);
}

// Type 149 has one fixed name. For 151 the name changes between running versions 129 and 130: from
// 130 it is built from the variant. The high hex digit picks AKM, TI or ESS for 0, 1 or 2, and the
// low digit picks 15T or 35T for 0 or 1. So 0x21 gives ESS and 35T, while 0x30 and 0x02 have a
// digit out of range and give no name.
TEST(FirmwareFileRules, LocalIOFPGAFileByVariant) {
  const struct {
    int Type, Running;
    uint16_t Variant;
    const char* File;
  } cases[] = {
      {149, 200, 0x11, "kelvra_local_io_mk2_FPGA.bit"},
      {151, 129, 0x00, "Tr3_kelvra_local_io_mk2_FPGA.bit"},
      {151, 130, 0x00, "Tr3_local_io_AKM_15T_FPGA.bit"},
      {152, 131, 0x11, "Tr2_local_io_TI_35T_FPGA.bit"},
      {152, 131, 0x21, "Tr2_local_io_ESS_35T_FPGA.bit"},
      {152, 131, 0x30, ""},
      {152, 131, 0x02, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(upgrade::LocalIOFPGAFileName(c.Type, c.Running, c.Variant), c.File) << c.Type << " " << c.Variant;
}

// In ":10080000" the record says 16 bytes from address 0800, of type 00. Its data begins 00 01 02
// 03 2A, so the byte at 0804 is 2A.
TEST(FirmwareFileRules, HexFileVersionIsTheByteAt0804) {
  tProgramFolder folder;
  const std::string hex =
      ":020000040000FA\n"
      ":10080000000102032A0506070809101112131415E5\n"
      ":00000001FF\n";
  EXPECT_EQ(upgrade::SurfaceFileVersionAt(folder.Write("a.hex", hex)), 0x2A);
  // The record on the last line counts as none; so does no record at all.
  EXPECT_EQ(upgrade::SurfaceFileVersionAt(folder.Write("b.hex", ":020000040000FA\n:10080000000102032A05060708091011121314")), 0);
  EXPECT_EQ(upgrade::SurfaceFileVersionAt(folder.Write("c.hex", ":00000001FF\n")), 0);
  // A missing file gives 0 like a file without the record, so 0 means that no version is known.
  EXPECT_EQ(upgrade::SurfaceFileVersionAt(folder.Path() + "/missing.hex"), 0);
}

// The first tag in the file wins. In body the byte after "version" is a colon, which is skipped,
// and then come 7 and 3. The second tag, which would give 9, is not reached.
TEST(FirmwareFileRules, VersionTagInBinaryFiles) {
  tProgramFolder folder;
  // "version" then one byte, then the version byte(s).
  const std::string body = std::string("\x01\x02junk version:\x07\x03more version\x09\x09", 31);
  EXPECT_EQ(upgrade::ReadFileVersionTag(folder.Write("x.bin", body), false), 7);
  // Asked for two bytes, the reader takes the high one first: 7 * 256 + 3 is 1795.
  EXPECT_EQ(upgrade::ReadFileVersionTag(folder.Path() + "/x.bin", true), 7 * 256 + 3);
  EXPECT_EQ(upgrade::ReadFileVersionTag(folder.Write("y.bin", "no word here"), false), 0);
  // The tag ends the file, so there is no version byte to read and the result is 0.
  EXPECT_EQ(upgrade::ReadFileVersionTag(folder.Write("z.bin", "xversion"), false), 0);
  EXPECT_EQ(upgrade::ReadFileVersionTag(folder.Path() + "/none.bin", false), 0);
  // Tr3/Tr2 surface files hold two bytes, others one.
  EXPECT_EQ(upgrade::SurfaceFileVersionAt(folder.Write("Tr3Worksurface.bin", body)), 7 * 256 + 3);
  // The ending is matched without regard to case, so .BIN is searched for the tag too.
  EXPECT_EQ(upgrade::SurfaceFileVersionAt(folder.Write("VO12worksurface.BIN", body)), 7);
  EXPECT_EQ(upgrade::SurfaceFileVersionAt(folder.Write("LocalIO/k.dfu", body)), 7);
}

// A local I/O board, type 144 here, is looked up only in the LocalIO folder, while the type 128
// board is looked up in the program folder itself.
TEST(FirmwareFileRules, SurfaceFileVersionLooksInLocalIOForLocalIOBoards) {
  tProgramFolder folder;
  ConsoleType = 21;
  SurfaceDeviceType[0] = 144;
  SurfaceCodeVersion[0] = 50;
  const std::string hex = ":10080000000102030C0506070809101112131415E5\n:00000001FF\n";
  // A decoy of the same name in the program folder, with 0x99 at address 0804. A result of 0x99
  // would show that the wrong folder was read.
  folder.Write("LocalIO.hex", ":1008000000010203990506070809101112131415E5\n:00000001FF\n");
  EXPECT_EQ(upgrade::SurfaceFileVersion(0), 0);
  folder.Write("LocalIO/LocalIO.hex", hex);
  EXPECT_EQ(upgrade::SurfaceFileVersion(0), 0x0C);
  SurfaceDeviceType[1] = 128;
  folder.Write("Timecode.hex", hex);
  EXPECT_EQ(upgrade::SurfaceFileVersion(1), 0x0C);
}

TEST(FirmwareFileRules, EngineFileNamesAndDates) {
  tProgramFolder folder;
  // The first argument counts from 0 while the file names count from 1, so 2 gives FPGA3. The
  // second argument chooses between SHARC and FPGA.
  EXPECT_EQ(upgrade::EngineFileName(0, 0), "SHARC1.bin");
  EXPECT_EQ(upgrade::EngineFileName(2, 1), "FPGA3.bit");
  EXPECT_EQ(upgrade::UpdateFileName("FPGA2.bit"), "FPGA2_UPDATE.bit");
  // DSP programs: BCD day, month, year, century at 1536.
  folder.Write("Engine/SHARC1.bin", BytesAt(2000, 1536, "\x25\x12\x19\x20"));
  EXPECT_EQ(upgrade::DateText(upgrade::EngineFileDate("SHARC1.bin")), "25/12/2019");
  // Day 0 is no date, so the result is 0. The length 4 is given because the text begins with a
  // zero byte.
  folder.Write("Engine/SHARC2.bin", BytesAt(2000, 1536, std::string("\x00\x12\x19\x20", 4)));
  EXPECT_EQ(upgrade::EngineFileDate("SHARC2.bin"), 0);
  // 1000 bytes end before offset 1536, so there is nothing to read and the date is 0.
  folder.Write("Engine/SHARC3.bin", BytesAt(1000, 0, "x"));
  EXPECT_EQ(upgrade::EngineFileDate("SHARC3.bin"), 0);
  // FPGAs: the "yyyy/mm/dd" text in the head, of the "_UPDATE" file when
  // one lies beside the plain one.
  folder.Write("Engine/FPGA2.bit", BytesAt(300, 20, "2020/01/02"));
  EXPECT_EQ(upgrade::DateText(upgrade::EngineFileDate("FPGA2.bit")), "02/01/2020");
  folder.Write("Engine/FPGA2_UPDATE.bit", BytesAt(300, 40, "2021/03/04"));
  EXPECT_EQ(upgrade::DateText(upgrade::EngineFileDate("FPGA2.bit")), "04/03/2021");
  // The first slash is at offset 2, which leaves no room before it for a four digit year.
  folder.Write("Engine/FPGA1.bit", BytesAt(300, 0, "21/03/04xx"));  // the "/" below 4
  EXPECT_EQ(upgrade::EngineFileDate("FPGA1.bit"), 0);
  folder.Write("Engine/FPGA3.bit", BytesAt(300, 250, "2021/03/04"));  // past 248
  EXPECT_EQ(upgrade::EngineFileDate("FPGA3.bit"), 0);
  // The bytes at 1536 would make a valid date in a DSP file, but this name is neither a DSP
  // program nor an FPGA, so they are not used.
  folder.Write("Engine/xmos.dat", BytesAt(2000, 1536, "\x25\x12\x19\x20"));
  EXPECT_EQ(upgrade::EngineFileDate("xmos.dat"), 0);
}

TEST(FirmwareFileRules, FirmwareDateTextOfBitAndBinFiles) {
  tProgramFolder folder;
  // The first slash lies at offset 104, and the year begins four characters before it, at 100.
  folder.Write("KCI/kelvra_kci_MADI_fpga.bit", BytesAt(200, 100, "2022/11/30"));
  EXPECT_EQ(upgrade::FirmwareFileDateText("KCI/kelvra_kci_MADI_fpga.bit"), "30/11/2022");
  folder.Write("Racks/Rack.bit", BytesAt(200, 124, "x/"));  // first "/" at 125
  EXPECT_EQ(upgrade::FirmwareFileDateText("Racks/Rack.bit"), "");
  // In these .bin files the four date bytes lie at 1542, not at 1536 as in the engine's DSP files,
  // but in the same order of day, month, year and century.
  folder.Write("Racks/Rack.bin", BytesAt(1600, 1542, "\x01\x07\x23\x20"));
  EXPECT_EQ(upgrade::FirmwareFileDateText("Racks/Rack.bin"), "01/07/2023");
  // A day the month does not have gives an empty text; it is not carried over into March.
  folder.Write("Racks/Rack8b.bin", BytesAt(1600, 1542, "\x31\x02\x23\x20"));  // 31 February
  EXPECT_EQ(upgrade::FirmwareFileDateText("Racks/Rack8b.bin"), "");
  EXPECT_EQ(upgrade::FirmwareFileDateText("Racks/missing.bin"), "");
}

TEST(FirmwareFileRules, EngineDateTextFromAMessageWord) {
  // Year 23, century 20, day 15, month 8, from the low byte up.
  EXPECT_EQ(upgrade::EngineDateText(0x08152023), "15/08/2023");
  // The top byte 0x13 reads as month 13, so the text is empty, as it is for a word of 0.
  EXPECT_EQ(upgrade::EngineDateText(0x13152023), "");
  EXPECT_EQ(upgrade::EngineDateText(0), "");
}

// The version is the number between a "V" of either case and the comma. The digest is what follows
// the comma, or the start of the line when there is no comma, cut at 32 characters and put in
// upper case. A version that cannot be read gives 0 but leaves the digest usable. For "V12345" the
// kept byte is 12345 - 48 * 256 = 57.
TEST(FirmwareFileRules, DigestFileVersionAndDigest) {
  tProgramFolder folder;
  const std::string digest = "0123456789abcdef0123456789ABCDEF";
  const struct {
    const char* Line;
    int Version;
    const char* Digest;
  } cases[] = {
      {"V12,0123456789abcdef0123456789ABCDEF\r\n", 12, "0123456789ABCDEF0123456789ABCDEF"},
      {"v7,0123456789abcdef0123456789ABCDEFextra\n", 7, "0123456789ABCDEF0123456789ABCDEF"},
      {"0123456789abcdef0123456789ABCDEF  rootfs.img\n", 0, "0123456789ABCDEF0123456789ABCDEF"},
      {"V123456,abc\n", 0, "ABC"},     // comma past position 7
      {"V12345,abc\n", 57, "ABC"},     // 12345 kept as a byte
      {"Vx,abc\n", 0, "ABC"},
  };
  for (const auto& c : cases) {
    const std::string path = folder.Write("Host/rootfs.md5", c.Line);
    EXPECT_EQ(upgrade::ReadMD5FileVersion(path), c.Version) << c.Line;
    EXPECT_EQ(upgrade::ReadMD5FileDigest(path), c.Digest) << c.Line;
  }
  EXPECT_EQ(upgrade::ReadMD5FileVersion(folder.Path() + "/Host/none.md5"), 0);
  // This is the well-known MD5 test value for "abc". The missing file below gives an empty text,
  // not the digest of empty data.
  EXPECT_EQ(upgrade::FileMD5Hex(folder.Write("Host/rootfs.img", "abc")), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(upgrade::FileMD5Hex(folder.Path() + "/Host/none.img"), "");
}

// The part before the dot counts 256 times: "1.10" is 256 + 10 = 266 and "1.9" is 265, so 1.10 is
// the newer. A lone number is its own value. Empty text or anything but digits raises, so callers
// must be ready for std::invalid_argument.
TEST(FirmwareFileRules, ParseAndCompareVersions) {
  EXPECT_EQ(upgrade::ParseVersion("1.10"), 266);
  EXPECT_EQ(upgrade::ParseVersion("3"), 3);
  EXPECT_EQ(upgrade::CompareVersions("1.10", "1.9"), 1);
  EXPECT_EQ(upgrade::CompareVersions("1.9", "1.10"), -1);
  EXPECT_EQ(upgrade::CompareVersions("12", "12"), 0);
  EXPECT_THROW(upgrade::ParseVersion(""), std::invalid_argument);
  EXPECT_THROW(upgrade::ParseVersion("1.x"), std::invalid_argument);
  EXPECT_THROW(upgrade::ParseVersion("OK"), std::invalid_argument);
}

TEST(FirmwareFileRules, RequiredRules) {
  // Versions compare as numbers; texts as characters; dates as dates.
  EXPECT_TRUE(upgrade::RequiredByVersion("1.10", "1.9"));
  EXPECT_FALSE(upgrade::RequiredByVersion("1.9", "1.10"));
  EXPECT_FALSE(upgrade::RequiredByVersion("12", "12"));
  // "1.x" makes ParseVersion raise, but here it only means that nothing is required.
  EXPECT_FALSE(upgrade::RequiredByVersion("1.x", "1.0"));
  // The texts first differ at the third character, where "9" is greater than "1", the opposite of
  // the result by version.
  EXPECT_TRUE(upgrade::RequiredByText("1.9", "1.10"));   // plain character order
  EXPECT_FALSE(upgrade::RequiredByText("1.10", "1.9"));
  // By characters "02" would come before "31", so true here shows that two dates are compared as
  // dates, with the year first.
  EXPECT_TRUE(upgrade::RequiredByText("02/01/2021", "31/12/2020"));
  EXPECT_FALSE(upgrade::RequiredByText("31/12/2020", "02/01/2021"));
  EXPECT_FALSE(upgrade::RequiredByText("02/01/2021", "02/01/2021"));
  // Only one side is a date, so there is no newer date to find and the answer is false.
  EXPECT_FALSE(upgrade::RequiredByText("02/01/2021", "bad"));
}

// Several firmware types share a pair of files, type 9 has firmware but no FPGA file, and type 7
// has neither. The type found from a file name is then turned into the flash type.
TEST(FirmwareFileRules, RackFilesTypesAndFlashTypes) {
  const struct {
    int FirmwareType;
    const char* Firmware;
    const char* FPGA;
  } files[] = {{0, "Rack.bin", "Rack.bit"},         {1, "Rack.bin", "Rack.bit"},
               {2, "Rack8b.bin", "Rack8b.bit"},     {5, "Rack8b.bin", "Rack8b.bit"},
               {3, "PCrate8b.bin", "PCrate.bit"},   {6, "P2Crate8b.bin", "P2Crate.bit"},
               {9, "KzRack.bin", ""},               {7, "", ""}};
  for (const auto& f : files) {
    EXPECT_EQ(upgrade::RackFirmwareFile(f.FirmwareType), f.Firmware);
    EXPECT_EQ(upgrade::RackFPGAFile(f.FirmwareType), f.FPGA);
  }
  const struct {
    const char* Name;
    int Type, Flash;
  } types[] = {{"Rack.bin", 1, 5},     {"Rack.bit", 2, 9},       {"KzRack.bin", 6, 6},
               {"Rack8b.bin", 30, 30}, {"P2CRATE8B.BIN", 30, 30}, {"PCrate.bit", 31, 31},
               {"P2Crate.bit", 31, 31}, {"pdif_x.bin", 21, 21},  {"udif", 23, 23},
               {"other.bin", 0, 0}};
  // Only 1 and 2 change on the way to the flash type, to 5 and 9; the other types listed pass
  // through as they are. "P2CRATE8B.BIN" shows that case does not matter, and an unknown name
  // gives 0 in both steps.
  for (const auto& t : types) {
    EXPECT_EQ(upgrade::RackFileTypeOfName(t.Name), t.Type) << t.Name;
    EXPECT_EQ(upgrade::RackFlashType(t.Type), t.Flash) << t.Name;
  }
}

// The two names are chosen separately. Card types 21 and 27 share the plain firmware but have FPGA
// files of their own, 20 and 24 share both files, and type 0 has firmware with no FPGA file.
TEST(FirmwareFileRules, KCICardFiles) {
  const struct {
    int CardType;
    const char* Firmware;
    const char* FPGA;
  } cases[] = {
      {0, "kelvra_kci.bin", ""},
      {20, "kelvra_kci_madi.bin", "kelvra_kci_MADI_fpga.bit"},
      {24, "kelvra_kci_madi.bin", "kelvra_kci_MADI_fpga.bit"},
      {21, "kelvra_kci.bin", "kelvra_kci_ADC_fpga.bit"},
      {27, "kelvra_kci.bin", "kelvra_kci_Dante_fpga.bit"},
      {28, "kelvra_kci_optocore.bin", "kelvra_kci_optocore_fpga.bit"},
      {30, "kelvra_kci_mic.bin", "kelvra_kci_Mic_fpga.bit"},
      {31, "kelvra_kci_nerida.bin", "kelvra_kci_nerida_fpga.bit"},
      {33, "kelvra_kci_amm.bin", "kelvra_kci_AMM_fpga.bit"},
      {37, "kelvra_kci_avb.bin", "kelvra_kci_AVB_fpga.bit"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(upgrade::KCIFirmwareFileName(c.CardType), c.Firmware) << c.CardType;
    EXPECT_EQ(upgrade::KCIFPGAFileName(c.CardType), c.FPGA) << c.CardType;
  }
  // Card types outside the known ones, a negative one included, give an empty name and raise
  // nothing.
  EXPECT_EQ(upgrade::KCIFirmwareFileName(5), "");
  EXPECT_EQ(upgrade::KCIFirmwareFileName(36), "");
  EXPECT_EQ(upgrade::KCIFPGAFileName(-1), "");
}

}  // namespace
