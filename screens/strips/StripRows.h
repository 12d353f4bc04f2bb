// The strips' side of the work surface's rows: which control of a strip
// each row of encoders carries, kept per strip in the bank so that it comes
// back with the bank; the send scroll that unlocked send rows follow; the
// assigned strip of a bank; the surface switches and encoders that reach a
// strip as window message 1301; the row LCD keys and their timers; the
// strips' LCD meters. The TChannelForm members live in StripRows.cpp.
// GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

class TChannelForm;
class tChannel;

// A row identity: parameter in bits 0 to 7, module in 8 to 15, band in 16
// to 23.
constexpr uint8_t RowModule(uint32_t ID) { return uint8_t(ID >> 8); }
constexpr uint8_t RowParameter(uint32_t ID) { return uint8_t(ID); }
constexpr uint8_t RowBand(uint32_t ID) { return uint8_t(ID >> 16); }

// The 1301 message's kinds: a switch and a rotary.
constexpr uint32_t kWSSwitch = 0x35, kWSRotary = 0x37;
// Ticks (100 ms) a row LCD shows a touched rotary's value.
constexpr int kRowLCDTicks = 12;
// The row LCD keys of rows 1 to 3, and the selected channel's key.
constexpr int RowLCDKey(int Row) { return 18 + Row; }
constexpr int kSelectedChannelKey = 22;

// The byte an LCD meter shows for a raw meter value (135 and below: 0,
// 255: 255).
uint8_t LcdMeterByte(int Raw);

// The row LCD keys of a surface show their rows again: those of the
// bank's assigned strip, else of the first strip with a channel.
void DisplayRowLCDs(int Screen);
// An aux was renamed: on each bay whose row keys show an input strip's
// rows, the rows carrying that aux's sends show the new name (a row key
// showing a touched rotary keeps it until its time is up).
void AuxNameChanged(const tChannel* AuxOutput);
// Every 100 ms: the row LCD keys showing a touched rotary count down and
// return to their rows; the bay strips send their LCD meters where they
// changed.
void ServiceChannelLCDTimers();
// The row key of Row on a surface shows the touched rotary of Strip for
// the next 1.2 s.
void StartRowLCDTimer(int Screen, int Row, int Strip);
int RowLCDTimer(int Screen, int Row);

// Fills the strips' row entries of the strip hooks and the main form's
// 100 ms timer entry. Called where the strip screens start.
void InstallStripRows();
