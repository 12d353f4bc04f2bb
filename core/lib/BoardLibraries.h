// The board maker's management libraries of the console's built-in
// computer: the EAPI library, Congatec's and Advantech's SUSI library, each
// loaded when its file is there and bound only when every function is
// found. They give the work-surface reset strobe, the supply voltages and
// current of the diagnostics panel, and the 5 V check of the system status.
// At most one is in use: EAPI when present, else Congatec, else SUSI. All
// calls are made on the GUI thread.
#pragma once

#include <cstdint>
#include <string>

// Present: the library loaded and every one of its functions was found.
extern bool EApiPresent;
extern bool CongatecPresent;
extern bool SusiPresent;
// The EAPI initialisation's result (0 success) and the supply voltages in
// millivolts from value IDs 0x21018 and 0x2101C.
extern uint32_t EApiStatus;
extern uint32_t EApiVoltage1;
extern uint32_t EApiVoltage2;
extern bool CongatecOpenFailed;
extern bool SusiInitFailed;
extern uint32_t Susi5VValueID;  // 0x21004, or 0x21006 where that is unsupported
extern bool Susi5VAvailable;

// Program start: loads the EAPI library.
void LoadEApiLibrary();
// The work-surface link's start calls it (nothing without EAPI): a non-zero
// result clears EApiPresent.
void InitialiseEApiLibrary();
// Console start-up: Congatec when EAPI is absent, SUSI when Congatec is too.
void LoadCongatecLibrary();
void LoadSusiLibrary();
// Program end: uninitialises and unloads every present library.
void FreeBoardLibraries();

void ReadEApiSupplyVoltages();
float SusiVoltage5V();
float SusiVoltage12V();
float SusiDiagnosticValue();
void SusiStrobeResetGPIO();

// What the rest of the program asks of whichever library is in use.
// The work-surface link's hardware reset calls it.
void StrobeSurfaceResetLine();  // nothing without a library
float BoardVoltage5V();         // volts; 0 without a library
float BoardVoltage12V();
float BoardCurrent();           // Congatec and SUSI only
bool BoardLibraryInUse();
// "MSC", "Congatec", "Advantech" or "unknown".
std::string BoardName();
// The start-up warning when no library is usable; empty otherwise.
std::string BoardLibraryWarning();
// With Congatec or SUSI: the 5 V supply lies between 4.5 and 5.5 V. True
// when neither is in use (nothing to check).
bool Board5VInOrder();
