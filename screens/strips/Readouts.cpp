/*
 * Turns controller values into readout text and typed text back into base units, and briefly
 * enlarges a readout whose value changes. Delays pass from the channel group's settings through
 * one unit formatter, and parsing undoes the scaling according to the unit caption. Enlargement
 * runs on a shared list of labels: a change adds a label or restarts its countdown, and a periodic
 * service pass counts down and restores the size. The list does not own its labels, so a form's
 * entries have to be dropped before its labels are destroyed.
 */
#include "screens/strips/Readouts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/engine/AudioEngine.h"
#include "screens/strips/ChannelForm.h"
#include "ui/kit/Indicators32.h"

namespace {

std::string Fmt(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

// Readouts currently enlarged; not owned.
std::vector<tKXLabel32*>& Enlarged() {
  static std::vector<tKXLabel32*> list;
  return list;
}

// Changes that do not come straight from the operator: driven, binding,
// peer, recall, gang copy, local-only and Option/All copies.
constexpr uint16_t kNotFromOperator = 1u << 4 | 1u << 5 | 1u << 6 | 1u << 8 | 1u << 9 | 1u << 10 | 1u << 11 | 1u << 15;

// Gives the shift to the left (a) and the added width (c) for a font size. Size 5 gives 2 and 4,
// size 7 gives 1 and 4, others 1 and 2. Shrinking must pass the original size, or the bounds would
// not return to where they were.
void Growth(int Size, int& a, int& c) {
  a = Size == 5 ? 2 : 1;
  c = Size == 7 ? 4 : 2 * a;
}

double SampleRate() { return EngineSampleRates[0] > 0 ? EngineSampleRates[0] : 48000.0; }

}  // namespace

void FormatFrequency(tKXLabel32* UnitLabel, std::string& Text, float Value) {
  std::string unit;
  FrequencyToStr(unit, Text, Value);
  if (UnitLabel) UnitLabel->SetCaption(unit);
}

void FormatDelayUnits(uint8_t Units, uint8_t RepeatsPerBar, std::string& Unit, std::string& Text, float Value) {
  double v = Value;
  switch (Units) {
    case duFeet:
      Unit = "ft";
      v *= kFeetPerSecond;
      Text = Fmt(v < 100 ? "%4.1f" : "%4.0f", v);
      break;
    case duMetres:
      Unit = "M";
      v *= kMetresPerSecond;
      Text = Fmt(v < 100 ? "%4.2f" : v < 1000 ? "%4.1f" : "%4.0f", v);
      break;
    case duTempo:
      Unit = "bpm";
      // Zero delay would divide by zero, so it shows as 0. Otherwise 0.5 s at 4 repeats per bar
      // gives 120.
      v = v == 0 ? 0 : 60.0 / v * RepeatsPerBar / 4.0;
      Text = Fmt("%4.0f", v);
      break;
    case duFrames:
      Unit = "fps";
      Text = Fmt("%4.1f", v * FrameRate);
      break;
    case duSamples:
      Unit = "sam";
      Text = Fmt("%6.0f", v * SampleRate());
      break;
    default:
      if (v < 0.001) {
        v *= 1000000.0;
        Unit = "uS";
      } else if (v >= 1) {
        Unit = "S";
      } else {
        v *= 1000.0;
        Unit = "mS";
      }
      // Rounding before the comparison keeps 99.96 from printing as "100.0"; it becomes "100".
      Text = Fmt(v < 10 ? "%4.2f" : std::round(v) < 100 ? "%4.1f" : "%3.0f", v);
      break;
  }
  if (Text.size() > 255) Text.resize(255);
}

void FormatDelay(tKXLabel32* UnitLabel, uint8_t ChannelType, std::string& Text, float Value) {
  uint8_t units = duTime, repeats = 4;
  // Type 0, no console or no matching group leaves plain time units.
  if (TheConsole && ChannelType != 0)
    if (tGroup* g = tConsole::FindGroup(ChannelType)) {
      units = g->DelayUnits;
      repeats = g->RepeatsPerBar;
    }
  std::string unit;
  FormatDelayUnits(units, repeats, unit, Text, Value);
  if (UnitLabel) UnitLabel->SetCaption(unit);
}

std::optional<float> ParseUnitValue(const std::string& Text, const std::string& Units, float Min, float Max) {
  const char* s = Text.c_str();
  while (*s == ' ') ++s;
  char* end = nullptr;
  double v = std::strtod(s, &end);
  if (end == s) return std::nullopt;
  while (*end == ' ') ++end;
  // Trailing text is refused, as are "inf" and "nan", which strtod accepts and the clamp could not
  // limit sensibly.
  if (*end != 0 || !std::isfinite(v)) return std::nullopt;
  if (Units == "mS") {
    v /= 1000.0;
  } else if (Units == "uS") {
    v /= 1000000.0;
  } else if (Units == "ft") {
    v /= kFeetPerSecond;
  } else if (Units == "M") {
    v /= kMetresPerSecond;
  } else if (Units == "fps") {
    if (FrameRate == 0) return std::nullopt;
    v /= FrameRate;
  } else if (Units == "bpm" && v != 0) {
    uint8_t repeats = 4;
    if (TheConsole)
      if (tGroup* g = tConsole::FindGroup(11)) repeats = g->RepeatsPerBar;
    // The inverse of the tempo formula: 120 at 4 repeats gives 0.5 s. A typed 0 skips this
    // division and is only clamped.
    v = repeats / 4.0 * (60.0 / v);
  }
  return float(std::clamp(v, double(Min), double(Max)));
}

gfx::TColor MeterLabelColour(bool Set) { return Set ? gfx::TColor(0xFF0000) : gfx::TColor(0); }

void EnlargeReadout(tKXLabel32* Readout) {
  if (!Readout) return;
  if (tController* c = TChannelForm::BoundController(Readout); c && (c->Changes & kNotFromOperator)) return;
  if (Readout->HelpContext == 0) {
    const int f = Readout->Font.Size;
    int a, c;
    Growth(f, a, c);
    Readout->SetBounds(Readout->Left() - a, Readout->Top() - 1, Readout->Width() + c, Readout->Height() + 2);
    // While enlarged, the glyph top holds the original font size, from which the service pass
    // works out the bounds to restore.
    Readout->SetGlyphTop(f);
    Readout->Font.Size = f + a;
    Readout->Font.Style |= gfx::fsBold;
    Enlarged().push_back(Readout);
  }
  // HelpContext serves as the countdown: non-zero means already enlarged, so further changes only
  // restart it and the label does not grow again.
  Readout->HelpContext = 5;
}

void ServiceEnlargedReadouts() {
  auto& list = Enlarged();
  for (size_t i = 0; i < list.size();) {
    tKXLabel32* r = list[i];
    if (--r->HelpContext > 0) {
      ++i;
      continue;
    }
    r->HelpContext = 0;
    const int f = r->GlyphTop();
    int a, c;
    Growth(f, a, c);
    r->SetBounds(r->Left() + a, r->Top() + 1, r->Width() - c, r->Height() - 2);
    r->Font.Size = f;
    r->Font.Style &= uint8_t(~gfx::fsBold);
    r->SetGlyphTop(0);
    r->Invalidate();
    // The index stays put, since the next entry moves into this slot.
    list.erase(list.begin() + long(i));
  }
}

// Forgets labels owned by the form or by one of its direct children, without shrinking them. It
// reads each listed label's owner, so the labels must still exist.
void DropEnlargedReadouts(ui::TComponent* Form) {
  auto& list = Enlarged();
  std::erase_if(list, [Form](tKXLabel32* r) {
    ui::TComponent* o = r->Owner();
    return o == Form || (o && o->Owner() == Form);
  });
}

int EnlargedReadoutCount() { return int(Enlarged().size()); }
