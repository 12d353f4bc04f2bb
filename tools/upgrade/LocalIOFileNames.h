// Where the upgrade program finds each firmware image and how it reads the
// version or build date inside it: the folders beside the program, the file
// name by device (for the work surface by board type and console type), the
// surface ports' presets by console type, and the rule that marks an update
// as required.
//
// Plain functions over files and the surface link's port records; GUI
// thread only. Paths use "/" and lie below sys::ProgramFolder(), which is
// also the working folder of the upgrade program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/lib/Dates.h"

namespace upgrade {

constexpr uint16_t kNoDevice = 0xFFFF;

// The base of the local IO microcontroller and FPGA file names; set by the
// console type's presets.
extern std::string LocalIOBaseName;

// The program folder + "/" + the rest, the file's name matched without
// regard to case (FindFileNoCase): the names above stay the ones shown.
std::string FirmwarePath(const std::string& rest);

// Presets every surface port's expected device type and the local IO base
// name for a console type (before any board has answered). True for the
// console types whose local IO board on port 4 is loaded through its
// microcontroller from the start (the caller marks it).
bool PresetSurfacePorts(int consoleType);

// The surface firmware file of a device type; empty for none.
std::string SurfaceFirmwareFileOfType(int deviceType);
// The device type a port's file is chosen by: the reported (or preset) type,
// except that the MV10 boards count only while "MV10worksurface.hex" lies
// in the program folder (without it port 0 is the fader pod, others none).
int SurfaceDeviceTypeOfPort(int port);
// The port's firmware file name. MarksLocalIOTiva is set when the name is
// the local IO microcontroller file, whose board the caller then marks.
std::string SurfaceFirmwareFileName(int port, bool& MarksLocalIOTiva);
// The local IO microcontroller file for the console type (LocalIO/ + base
// name + ".dfu" on types 23 and 25, ".bin" otherwise), relative to the
// program folder.
std::string LocalIOTivaFile(int consoleType);
// The local IO FPGA file; empty when the hardware variant names no known
// ADC maker or FPGA size.
std::string LocalIOFPGAFileName(int deviceType, int runningVersion, uint16_t hardwareVariant);
// The version inside a port's firmware file; 0 for none.
uint16_t SurfaceFileVersion(int port);
// The version inside a surface file at a path (".bin"/".dfu": the version
// tag, otherwise the Intel hex record at address 0x0800).
uint16_t SurfaceFileVersionAt(const std::string& path);
// The longest hex line that goes whole in one surface message, after its
// code byte (a cut line would load wrong code).
constexpr size_t kMaxHexLineChars = 253;
// Why a port's firmware file, though it lies in its folder, gives the row
// no version to offer: "no code in file", "file is for another device",
// "no version in file", or the first bad line of a damaged hex file ("line
// 41: checksum wrong"). Empty when the file is missing or gives a version.
// LoaderImage: the file goes to the board's boot loader, which takes only
// a code image of its microcontroller.
std::string SurfaceFileRefusal(int port, bool LoaderImage);
// The byte 8 places after the "v" of the first "version" in the file (two
// bytes: that byte * 256 + the next); 0 without file or word.
uint16_t ReadFileVersionTag(const std::string& path, bool TwoBytes);

// Engine files: unit 0 to 2, kind 0 DSP program ("SHARC1.bin"), 1 FPGA
// ("FPGA1.bit").
std::string EngineFileName(int unit, int kind);
// The same name with "_UPDATE" before the first full stop of the file name.
std::string UpdateFileName(const std::string& name);
// The build date of a file in Engine/: ".bin" BCD at 1536, ".bit" the text
// date (of the "_UPDATE" file when one lies beside it); 0 for none.
TDateTime EngineFileDate(const std::string& name);
TDateTime ReadBCDFileDate(const std::string& path);
TDateTime ReadTextFileDate(const std::string& path);
// "dd/mm/yyyy" or empty: local IO FPGA, KCI and rack files, by the path
// below the program folder.
std::string FirmwareFileDateText(const std::string& path);
// "dd/mm/yyyy" or empty from the BCD date word of an engine message (year
// within the century, century, day, month from the low byte up).
std::string EngineDateText(uint32_t value);
// The short date text of a date ("dd/mm/yyyy"), empty for 0.
std::string DateText(TDateTime date);

// The host image's digest file.
uint8_t ReadMD5FileVersion(const std::string& path);
std::string ReadMD5FileDigest(const std::string& path);
// The file's MD5 in 32 upper-case hexadecimal characters; empty when it
// cannot be read.
std::string FileMD5Hex(const std::string& path);

// "a.b" gives a * 256 + b, a text without a full stop one number; raises
// std::invalid_argument for a text that is not a number.
int ParseVersion(const std::string& text);
int CompareVersions(const std::string& a, const std::string& b);
// The two forms of the required rule, for valid rows whose available text
// is not "OK": by version (host, surface, KCI firmware rows) and by text or
// date (every other row). Unreadable texts give false.
bool RequiredByVersion(const std::string& available, const std::string& running);
bool RequiredByText(const std::string& available, const std::string& running);

// Racks: files by the rack's firmware type (empty for none), the download's
// file type by file name (0 = invalid) and the flash type sent for it.
std::string RackFirmwareFile(int firmwareType);
std::string RackFPGAFile(int firmwareType);
int RackFileTypeOfName(const std::string& name);
int RackFlashType(int rackFileType);

// KCI cards: the firmware and FPGA file names by card type; empty for none.
std::string KCIFirmwareFileName(int cardType);
std::string KCIFPGAFileName(int cardType);

}  // namespace upgrade
