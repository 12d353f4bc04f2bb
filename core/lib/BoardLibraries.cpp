/*
 * Binds three vendor libraries at run time through function pointers and answers board questions
 * from whichever one is usable. A loader publishes its Present flag only after the whole set of
 * functions is bound, and the public calls test these flags before using a pointer. EAPI takes two
 * steps, load and then initialise, while the Congatec and SUSI loaders open the board themselves.
 * EAPI voltages are cached by a separate read; the other two are queried on each call. The flags
 * and pointers are unguarded globals, so calls must stay on one thread.
 */
#include "core/lib/BoardLibraries.h"

#include <memory>

#include "platform/board/BoardLibrary.h"
#include "platform/sys/Sys.h"

bool EApiPresent = false;
bool CongatecPresent = false;
bool SusiPresent = false;
uint32_t EApiStatus = 0;
uint32_t EApiVoltage1 = 0;
uint32_t EApiVoltage2 = 0;
bool CongatecOpenFailed = false;
bool SusiInitFailed = false;
uint32_t Susi5VValueID = 0x21004;
bool Susi5VAvailable = false;

namespace {

constexpr uint32_t kEApiVoltage1ID = 0x21018;
constexpr uint32_t kEApiVoltage2ID = 0x2101C;
constexpr uint32_t kSusi5VID = 0x21004;
constexpr uint32_t kSusi5VAlternativeID = 0x21006;
constexpr uint32_t kSusi12VID = 0x21005;
constexpr uint32_t kSusiDiagnosticID = 0x23000;
// Statuses arrive unsigned, so this matches 0xFFFFFCFF once the result is cast to int32_t.
constexpr int32_t kSusiUnsupported = -769;
constexpr uint32_t kStrobeMs = 10;

// The libraries' calls. On this system the standard-call and C conventions
// are one.
struct {
  // Null until bound, and meaningful only while the library stays loaded; callers go by the
  // Present flag, not by the pointer.
  uint32_t (*Initialize)() = nullptr;
  uint32_t (*UnInitialize)() = nullptr;
  uint32_t (*GPIOSetLevel)(uint32_t, uint32_t, uint32_t) = nullptr;
  uint32_t (*BoardGetValue)(uint32_t, uint32_t*) = nullptr;
} EApi;

struct {
  int (*openBoard)() = nullptr;
  void (*closeBoard)() = nullptr;
  float (*getCpuTemperature)() = nullptr;
  float (*getBoardTemperature)() = nullptr;
  uint32_t (*getCpuFanSpeed)() = nullptr;
  float (*getS5voltage5V)() = nullptr;
  float (*getS0voltage12V)() = nullptr;
  float (*getDcCurrent)() = nullptr;
  int (*setGpoState)(uint32_t, uint32_t) = nullptr;
  void (*resetGpoStates)() = nullptr;
} Cgos;

struct {
  uint32_t (*LibInitialize)() = nullptr;
  uint32_t (*LibUninitialize)() = nullptr;
  uint32_t (*BoardGetValue)(uint32_t, uint32_t*) = nullptr;
  uint32_t (*GPIOSetLevel)(uint32_t, uint32_t, uint32_t) = nullptr;
  uint32_t (*GPIOSetDirection)(uint32_t, uint32_t, uint32_t) = nullptr;
} Susi;

board::TBoardLibrary gEApiLib;
board::TBoardLibrary gCongatecLib;
board::TBoardLibrary gSusiLib;

// Binds one function; false (and the pointer cleared) when it is missing.
template <class F>
bool Bind(board::TBoardLibrary& lib, F& fn, const char* name) {
  // F is deduced from the struct member, so the member's declared signature is all that fixes how
  // the symbol is called. Nothing checks it against the library.
  fn = reinterpret_cast<F>(lib.Symbol(name));
  return fn != nullptr;
}

// Present stays true when opening or initialising failed, so both flags are needed to tell whether
// the library can be used.
bool CongatecInUse() { return CongatecPresent && !CongatecOpenFailed; }
bool SusiInUse() { return SusiPresent && !SusiInitFailed; }

// Scales a raw reading by 1/1000, so 5020 gives 5.02. A failed read also gives 0, which callers
// cannot tell from a real zero.
float SusiRead(uint32_t id) {
  if (!SusiInUse()) return 0;
  uint32_t v = 0;
  if (Susi.BoardGetValue(id, &v) != 0) return 0;
  return static_cast<float>(v) / 1000.0f;
}

}  // namespace

void LoadEApiLibrary() {
  EApiPresent = false;
  EApiStatus = 0;
  if (!gEApiLib.Load("EApi_1")) return;
  // These are decorated standard-call names: the number after @ is the size of the arguments in
  // bytes, so @12 means three 32-bit arguments.
  bool all = Bind(gEApiLib, EApi.Initialize, "_EApiLibInitialize@0");
  // Bind stands to the left of && so that it runs even after an earlier miss; one missing function
  // still makes the result false.
  all = Bind(gEApiLib, EApi.UnInitialize, "_EApiLibUnInitialize@0") && all;
  all = Bind(gEApiLib, EApi.GPIOSetLevel, "_EApiGPIOSetLevel@12") && all;
  all = Bind(gEApiLib, EApi.BoardGetValue, "_EApiBoardGetValue@8") && all;
  if (!all) {
    gEApiLib.Unload();
    return;
  }
  EApiPresent = true;
}

void InitialiseEApiLibrary() {
  if (!EApiPresent) return;
  EApiStatus = EApi.Initialize();
  // Clearing the flag lets the selection chains below fall through to Congatec or SUSI, and keeps
  // FreeBoardLibraries from calling UnInitialize. EApiStatus keeps the failure code.
  if (EApiStatus != 0) EApiPresent = false;
}

void LoadCongatecLibrary() {
  if (!gCongatecLib.Load("CongatecLib.dll")) return;
  bool all = Bind(gCongatecLib, Cgos.openBoard, "openBoard");
  all = Bind(gCongatecLib, Cgos.closeBoard, "closeBoard") && all;
  all = Bind(gCongatecLib, Cgos.getCpuTemperature, "getCpuTemperature") && all;
  all = Bind(gCongatecLib, Cgos.getBoardTemperature, "getBoardTemperature") && all;
  all = Bind(gCongatecLib, Cgos.getCpuFanSpeed, "getCpuFanSpeed") && all;
  all = Bind(gCongatecLib, Cgos.getS5voltage5V, "getS5voltage5V") && all;
  all = Bind(gCongatecLib, Cgos.getS0voltage12V, "getS0voltage12V") && all;
  all = Bind(gCongatecLib, Cgos.getDcCurrent, "getDcCurrent") && all;
  all = Bind(gCongatecLib, Cgos.setGpoState, "setGpoState") && all;
  all = Bind(gCongatecLib, Cgos.resetGpoStates, "resetGpoStates") && all;
  if (!all) {
    gCongatecLib.Unload();
    return;
  }
  CongatecPresent = true;
  // Here 0 means failure, the reverse of the SUSI and EAPI calls, where 0 means success.
  CongatecOpenFailed = Cgos.openBoard() == 0;
}

void LoadSusiLibrary() {
  if (!gSusiLib.Load("SUSI4.dll")) return;
  bool all = Bind(gSusiLib, Susi.LibInitialize, "SusiLibInitialize");
  all = Bind(gSusiLib, Susi.LibUninitialize, "SusiLibUninitialize") && all;
  all = Bind(gSusiLib, Susi.BoardGetValue, "SusiBoardGetValue") && all;
  all = Bind(gSusiLib, Susi.GPIOSetLevel, "SusiGPIOSetLevel") && all;
  all = Bind(gSusiLib, Susi.GPIOSetDirection, "SusiGPIOSetDirection") && all;
  if (!all) {
    gSusiLib.Unload();
    return;
  }
  SusiPresent = true;
  SusiInitFailed = Susi.LibInitialize() != 0;
  if (SusiInitFailed) return;
  Susi.GPIOSetDirection(4, 0, 0);
  uint32_t v = 0;
  Susi5VValueID = kSusi5VID;
  // Only the unsupported status switches to the alternative ID; after any other failure the first
  // ID stays.
  if (static_cast<int32_t>(Susi.BoardGetValue(kSusi5VID, &v)) == kSusiUnsupported) Susi5VValueID = kSusi5VAlternativeID;
  // Only the status matters in this probe; the value read is discarded.
  Susi5VAvailable = Susi.BoardGetValue(Susi5VValueID, &v) == 0;
}

void FreeBoardLibraries() {
  // The closing calls run code inside the libraries, so they must come before the unloading.
  if (EApiPresent) EApi.UnInitialize();
  if (CongatecPresent) Cgos.closeBoard();
  if (SusiPresent) Susi.LibUninitialize();
  gEApiLib.Unload();
  gCongatecLib.Unload();
  gSusiLib.Unload();
  // After unloading, the old addresses point at nothing valid, so the tables go back to null.
  EApi = {};
  Cgos = {};
  Susi = {};
  EApiPresent = CongatecPresent = SusiPresent = false;
  EApiStatus = EApiVoltage1 = EApiVoltage2 = 0;
  CongatecOpenFailed = SusiInitFailed = Susi5VAvailable = false;
  Susi5VValueID = kSusi5VID;
}

// Refreshes the cached millivolts; until it has run, the EAPI branches of the voltage functions
// give 0.
void ReadEApiSupplyVoltages() {
  if (!EApiPresent) return;
  EApi.BoardGetValue(kEApiVoltage1ID, &EApiVoltage1);
  EApi.BoardGetValue(kEApiVoltage2ID, &EApiVoltage2);
}

float SusiVoltage5V() { return SusiRead(Susi5VValueID); }
float SusiVoltage12V() { return SusiRead(kSusi12VID); }
float SusiDiagnosticValue() { return SusiRead(kSusiDiagnosticID); }

// Raises both outputs, holds them for 10 ms and lowers them again. The calling thread is blocked
// meanwhile.
void SusiStrobeResetGPIO() {
  if (!SusiInUse()) return;
  Susi.GPIOSetLevel(0, 0, 1);
  Susi.GPIOSetLevel(4, 0, 1);
  sys::Sleep(kStrobeMs);
  Susi.GPIOSetLevel(0, 0, 0);
  Susi.GPIOSetLevel(4, 0, 0);
}

void StrobeSurfaceResetLine() {
  if (EApiPresent) {
    EApi.GPIOSetLevel(4, 1, 1);
    sys::Sleep(kStrobeMs);
    EApi.GPIOSetLevel(4, 1, 0);
  } else if (CongatecInUse()) {
    Cgos.setGpoState(0, 0xFFFFFFFFu);
    sys::Sleep(kStrobeMs);
    Cgos.setGpoState(0, 0);
  } else if (SusiInUse()) {
    SusiStrobeResetGPIO();
  }
}

float BoardVoltage5V() {
  // The integer division comes first and cuts to tenths of a volt without rounding: 5078 becomes
  // 50, then 5.0.
  if (EApiPresent) return static_cast<float>(EApiVoltage1 / 100) / 10.0f;
  if (CongatecInUse()) return Cgos.getS5voltage5V();
  if (SusiInUse()) return SusiVoltage5V();
  return 0;
}

float BoardVoltage12V() {
  if (EApiPresent) return static_cast<float>(EApiVoltage2 / 100) / 10.0f;
  if (CongatecInUse()) return Cgos.getS0voltage12V();
  if (SusiInUse()) return SusiVoltage12V();
  return 0;
}

float BoardCurrent() {
  if (EApiPresent) return 0;
  if (CongatecInUse()) return Cgos.getDcCurrent();
  if (SusiInUse()) return SusiDiagnosticValue();
  return 0;
}

bool BoardLibraryInUse() { return EApiPresent || CongatecInUse() || SusiInUse(); }

std::string BoardName() {
  if (EApiPresent) return "MSC";
  if (CongatecInUse()) return "Congatec";
  if (SusiInUse()) return "Advantech";
  return "unknown";
}

std::string BoardLibraryWarning() {
  // An empty text means no warning. Otherwise a Congatec or SUSI library that loaded but would not
  // open selects the driver text.
  if (BoardLibraryInUse()) return std::string();
  if (CongatecOpenFailed || SusiInitFailed)
    return "Surface Reset not available\r\nThe EAPI, CGOS or SUSI driver is not installed";
  return "Surface Reset not available\r\nThe EAPI, CGOS or SUSI library was not found";
}

bool Board5VInOrder() {
  // EAPI boards pass without a check, whatever their cached voltage is.
  if (EApiPresent || !(CongatecInUse() || SusiInUse())) return true;
  const float v = BoardVoltage5V();
  // Both limits are inclusive. A failed SUSI read arrives as 0 and so counts as out of order.
  return v >= 4.5f && v <= 5.5f;
}
