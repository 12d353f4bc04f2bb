// Small routines used all over the program: integer and number-text
// routines, colour arithmetic, message box and cursor hooks, the "Windows"
// entries of the console ini file, folders, privileges, version texts, and
// the relay outputs of the work-surface GPIO boards.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/gfx/Types.h"  // header only: points, rectangles, colours
#include "platform/sys/Messages.h"

namespace ini {
class TIniFile;
}

// Integers ----------------------------------------------------------------
double PowerOf(double base, double exponent);
int32_t IntMin(int32_t a, int32_t b);
int32_t IntMax(int32_t a, int32_t b);
void SortPair(int32_t& a, int32_t& b);
void SwapInt(int32_t& a, int32_t& b);
void Swap32(uint32_t& a, uint32_t& b);
int32_t Limit(int32_t value, int32_t min, int32_t max);
int32_t Wrap(int32_t value, int32_t min, int32_t max);
bool InRange(int32_t value, int32_t min, int32_t max);

// Number texts (short strings) --------------------------------------------
std::string IntToZeroStr(int32_t value, int width);
std::string IntToShortStr(int32_t value);
// The text in lower case (ASCII letters only): names are matched without
// regard to case throughout the console.
std::string LowerCase(std::string text);
// Parses up to last + 1 numbers separated by blanks or commas into an array
// of elements of elementSize bytes (1, 2 or 4); a quoted part is skipped.
// Gives the number of items taken.
int StrToNumbers(const std::string& text, void* array, int elementSize, int last);
std::string BytesToStr(const std::string& bytes);
std::string WordToBinStr(uint16_t value);
std::string LongToHexStr(uint32_t value);
std::string WordToHexStr(uint16_t value);
uint32_t HexStrToInt(const std::string& text);
void ReverseBytes(void* buffer, int count);

// Memory, time, platform ---------------------------------------------------
bool TryGetMem(void*& p, size_t size);  // free with std::free
void ErrorBeep();
// Waits ms milliseconds on the system tick counter, ending early when the
// counter wraps.
void DelayMS(uint32_t ms);
int OSPlatformID();  // 2: the NT family

// The main window: owner of message boxes and receiver of the log texts.
// None (0) until the main form sets it.
extern std::atomic<sys::HWND> MainWindowHandle;

// A warning box titled "Attention" over the main window. The forms layer
// sets AttentionBoxProc; without it the text goes to stderr.
void AttentionBox(const std::string& text);
extern std::function<void(const std::string& text, const std::string& caption)> AttentionBoxProc;

// Cursors: the forms layer sets CursorProc (false = arrow, true = wait).
void ArrowCursor();
void HourglassCursor();
extern std::function<void(bool wait)> CursorProc;

// Screen metrics, read at program start.
struct tScreenMetrics {
  int Width = 1024;
  int Height = 768;
  int ColourDepth = 32;  // bits per pixel
};
extern tScreenMetrics ScreenMetrics;
// The forms layer sets ScreenMetricsProc to report the desktop; without it
// the console's 1024 by 768 screen at 32 bits is assumed.
extern std::function<tScreenMetrics()> ScreenMetricsProc;
void ReadScreenMetrics();

// The screen position of a window's client origin, from the forms layer;
// without it every window sits at 0,0.
extern std::function<void(sys::HWND wnd, int& x, int& y)> ClientOriginProc;
void ClientToScreenRect(sys::HWND wnd, gfx::TRect& rect);
void ScreenToClientRect(sys::HWND wnd, gfx::TRect& rect);

// Ini "Windows" section ------------------------------------------------------
bool ReadWindowsEntry(ini::TIniFile& ini, const std::string& key, int& a, int& b, int& c, int& d,
                      int& e);
void WriteWindowsEntry(ini::TIniFile& ini, const std::string& key, int a, int b, int c, int d, int e);

// Colours (the class library's 0x00BBGGRR) -------------------------------------
using gfx::TColor;
TColor DarkenColour(TColor colour);
TColor ScaleColour(TColor colour, double factor);
double ColourDistance(TColor a, TColor b);
int ColourBrightness(TColor colour);
TColor MixColours(TColor a, TColor b);

// Files, privileges, versions -----------------------------------------------
void DeleteFileQuiet(const std::string& name);
// Creates the folder and any missing parents. Gives 0 when the folder
// already existed, 2 when it had to be created, 3 on failure.
int CreateFolderPath(const std::string& path);
// CreateFolderPath of the file's folder; 3 when that failed. Never raises.
int ForceFileFolder(const std::string& fileName);
// The file that a path names, its name matched in its folder without regard
// to case: the firmware and console files were stored on a file system where
// case does not matter, and the tools spell some names differently. The path
// itself when that file exists or no name in the folder matches (the folder
// part is taken as it is). Never raises.
std::string FindFileNoCase(const std::string& path);
// Linux needs no token privilege for what the console does: always true.
bool SetPrivilege(const std::string& name, bool enable);
// Shut-down and reboot go to the configured command (see sys::RequestShutdown);
// without one the request is only logged. Never shuts the machine down itself.
bool RequestShutdown(bool reboot);
// "major.minor.release*65536+build", or "major.minor" when that is 0; empty
// (build 0) for a file without a version block. Empty name: this program.
std::string GetFileVersionStr(const std::string& fileName, uint16_t& build);
// A string value of this program's version block ("FileVersion",
// "ProductVersion", "ProductName", "CompanyName", "FileDescription").
std::string GetVersionInfoValue(const std::string& name);

// Relays of the work-surface GPIO boards --------------------------------------
// Relay states: the on bits of relays 1 to 64 (16 a board, up to 4 boards)
// apart from the momentary flags of relays 1 to 32, so that a third or
// fourth board's relays are never read as another relay's flag. A cue
// keeps relays 1 to 32 in 8 bytes: bit n-1 relay n on, bit n+31 its flag.
struct tRelaySet {
  uint64_t On = 0;         // bit n-1: relay n on
  uint32_t Momentary = 0;  // bit n-1: relay n (1 to 32) momentary
  constexpr tRelaySet() = default;
  // From the stored 8-byte form.
  constexpr tRelaySet(uint64_t StoredForm) : On(StoredForm & 0xFFFFFFFFu), Momentary(uint32_t(StoredForm >> 32)) {}
  // The stored form of relays 1 to 32.
  constexpr uint64_t Stored() const { return (On & 0xFFFFFFFFu) | uint64_t(Momentary) << 32; }
  bool operator==(const tRelaySet&) const = default;
};
extern tRelaySet LiveRelays;

// The relay boards are the ones the surface link found (RelayBoardPorts,
// RelayCount); nothing is sent while it knows no timecode board.
extern bool RelayBoardInitialised[4];

// state 0 off, 1 on, 2 momentary (a momentary relay above 32 is only on);
// the live set is sent at once.
void SetRelay(tRelaySet& set, int relay, int state);
int RelayState(const tRelaySet& set, int relay);
void SendRelays();
void EndMomentaryRelays();
void InitRelayBoards();
