// Readouts of strip screens: controller values as text in the operator's
// units (frequencies, delays in the channel group's delay units), typed
// values read back to the base unit, the brief enlargement of a readout
// whose value the operator changes, and the meter label colour. GUI thread
// only.
#pragma once

#include <optional>
#include <string>

#include "platform/gfx/Types.h"

class tKXLabel32;
namespace ui {
class TComponent;
}

// Delay units of a channel group.
enum : uint8_t { duTime = 0, duFeet = 1, duMetres = 2, duTempo = 3, duFrames = 4, duSamples = 5 };

// Speed of sound for the distance units.
constexpr double kFeetPerSecond = 1126.0;
constexpr double kMetresPerSecond = 343.2;

// Text of a frequency in Hz; the unit goes to UnitLabel when given.
void FormatFrequency(tKXLabel32* UnitLabel, std::string& Text, float Value);
// Text of a time in seconds in the delay units of channel group
// ChannelType (0: no group, plain time).
void FormatDelay(tKXLabel32* UnitLabel, uint8_t ChannelType, std::string& Text, float Value);
// The same with the units given, for callers that know them.
void FormatDelayUnits(uint8_t Units, uint8_t RepeatsPerBar, std::string& Unit, std::string& Text, float Value);
// A typed value in the given units back in the base unit, limited to
// Min..Max; nothing when the text is no number (the caller keeps the old
// value).
std::optional<float> ParseUnitValue(const std::string& Text, const std::string& Units, float Min, float Max);

gfx::TColor MeterLabelColour(bool Set);

// Enlarged readouts, shrunk again 0.5 s after their last change.
void EnlargeReadout(tKXLabel32* Readout);
void ServiceEnlargedReadouts();
void DropEnlargedReadouts(ui::TComponent* Form);
int EnlargedReadoutCount();
