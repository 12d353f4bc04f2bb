/*
 * Turns the timecode settings in ConsoleRec into short messages for the surface port, and
 * translates frame-rate choices to and from the section's codes. The Send routines read the record
 * and OfflineSources afresh on each call and change neither, so after a setting or an off-line bit
 * changes the matching routine has to be called again. An off-line machine overrides the setting
 * in the message alone, which lets the stored choice return once its bit is cleared.
 */
#include "automation/TimecodeSettings.h"

#include <array>
#include <initializer_list>
#include <string>

#include "core/lib/ISAserial.h"
#include "core/model/ConsoleRec.h"

uint8_t OfflineSources = 0;

namespace {

constexpr uint8_t kSourceMessage = 0x12, kFrameRateMessage = 0x13, kCountingRateMessage = 0x14;
constexpr uint8_t kTimecodeOutputMessage = 0x16, kMachineOutputMessage = 0x17;

// By choice 1 to 6: the counting rate, and the section's codes (29.97 drop
// and 30 drop are told apart by 39 and 40; both count as 29 or 30).
constexpr std::array<int, 7> kCountingRate = {0, 24, 25, 30, 30, 30, 30};
// Entry 0 fills the place of the unset choice, so that choices index the tables directly.
constexpr std::array<uint8_t, 7> kFrameRateCode = {0, 24, 25, 29, 39, 30, 40};
constexpr std::array<uint8_t, 7> kCountingRateCode = {0, 24, 25, 29, 29, 30, 30};

bool Has(uint8_t Set, int Bit) { return (Set >> Bit) & 1u; }

void Send(uint8_t Code, std::initializer_list<uint8_t> Data) {
  const uint8_t port = TimecodePort.load();
  if (port == 0) return;
  std::string m(1, char(Code));
  for (uint8_t d : Data) m += char(d);
  SendSurfaceMessage(port, m);
}

}  // namespace

bool ValidFrameRateChoice(int Choice) { return Choice >= kFirstFrameRateChoice && Choice <= kLastFrameRateChoice; }

// An invalid choice still yields a usable rate, 25, whereas the code lookups below give 0.
int CountingRateOfChoice(int Choice) { return ValidFrameRateChoice(Choice) ? kCountingRate[size_t(Choice)] : 25; }

uint8_t FrameRateCodeOfChoice(int Choice) { return ValidFrameRateChoice(Choice) ? kFrameRateCode[size_t(Choice)] : 0; }

uint8_t CountingRateCodeOfChoice(int Choice) {
  return ValidFrameRateChoice(Choice) ? kCountingRateCode[size_t(Choice)] : 0;
}

uint8_t ChoiceOfFrameRateCode(uint8_t Code) {
  for (int c = kFirstFrameRateChoice; c <= kLastFrameRateChoice; ++c)
    if (kFrameRateCode[size_t(c)] == Code) return uint8_t(c);
  return 0;
}

bool TimecodeSourceOffline() { return ConsoleRec.TimecodeSource != tcsMaster && Has(OfflineSources, ConsoleRec.TimecodeSource); }

bool AllLinkedMachinesOffline() {
  const uint8_t linked = ConsoleRec.OffLineFilters;
  return linked != 0 && (OfflineSources & linked) == linked;
}

void SendTimecodeFrameRate() {
  // An unset choice (an old session) says nothing rather than a code the
  // section does not know.
  if (!ValidFrameRateChoice(ConsoleRec.FrameRateIndex)) return;
  Send(kFrameRateMessage, {FrameRateCodeOfChoice(ConsoleRec.FrameRateIndex)});
  Send(kCountingRateMessage, {CountingRateCodeOfChoice(ConsoleRec.FrameRateIndex)});
}

void SendTimecodeSource() {
  if (TimecodeSourceOffline()) {
    Send(kSourceMessage, {tcsMaster});
    return;
  }
  // A record that never chose a source (a new console) names none.
  const uint8_t source = ConsoleRec.TimecodeSource;
  if (source >= kFirstTimecodeSource && source <= kLastTimecodeSource) Send(kSourceMessage, {source});
  SendTimecodeFrameRate();
}

void SendTimecodeOutputs() {
  // An output's bit number is also its machine's source number (SMPTE 2, MIDI 3, 9-pin 4), so one
  // index tests both sets.
  for (uint8_t i : {tcoSMPTE, tcoMIDI})
    Send(kTimecodeOutputMessage, {i, uint8_t(Has(ConsoleRec.TimecodeSend, i) && !Has(OfflineSources, i))});
  for (uint8_t i : {mcoMIDI, mcoNinePin})
    Send(kMachineOutputMessage, {i, uint8_t(Has(ConsoleRec.TransportSend, i) && !Has(OfflineSources, i))});
}

void SwitchOffTimecodeOutputs() {
  for (uint8_t i : {mcoMIDI, mcoNinePin}) Send(kMachineOutputMessage, {i, 0});
}
