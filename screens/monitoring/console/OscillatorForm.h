// The Oscillator panel ("Oscillator"): the test oscillator's frequency and
// level with their preset keys, the four ident kinds with pictures of the
// legs they mark, the surround ident level, and the group busses whose
// ident switch is on. Every key and knob runs a command of group 1550 as a
// local change (or sets a buss's ident switch), so the engine, the
// sequences and the mirrored consoles follow; the commands show their
// values here again through GetValues.
//
// Made on demand by 1550/0 on the main screen; one at a time. GUI thread
// only.
#pragma once

#include <array>
#include <cstdint>

#include "ui/kit/TouchForms.h"

class TButtonListFrame;
class tKXButton32;
class tKXLabel32;
class tRotary32;

class TOscillatorForm : public TTouchForm {
public:
  static constexpr int kWidth = 496, kHeight = 254;
  // Knob and key touch areas reach this far beyond their drawing.
  static constexpr int kTouchMargin = 8;

  explicit TOscillatorForm(ui::TComponent* Owner);
  ~TOscillatorForm() override;

  // ---- Controls ----
  tRotary32* FrequencyKnob = nullptr;  // log2, 10 Hz to 20 kHz
  tKXLabel32* FrequencyReadout = nullptr;
  tKXLabel32* FrequencyUnits = nullptr;  // "Hz" or "kHz"
  // "100 Hz", "440 Hz", "1 kHz", "10 kHz": each sends its frequency and is
  // released when the panel shows the values again.
  std::array<tKXButton32*, 4> FrequencyButtons{};
  tRotary32* LevelKnob = nullptr;  // -60 to 0 dB
  tKXLabel32* LevelReadout = nullptr;
  std::array<tKXButton32*, 4> LevelButtons{};  // "-3 dB" ... "-18 dB"
  // By ident kind: "Stereo ID *", "GLITS", "BLITS", "EBU *".
  std::array<tKXButton32*, 4> IdentButtons{};
  // The legs each pair of kinds marks, lit while one of the pair runs:
  // L and R; L, R, C, LFE, SL and SR.
  std::array<tKXLabel32*, 2> StereoLegPictures{};
  std::array<tKXLabel32*, 6> SurroundLegPictures{};
  tRotary32* SurroundLevelKnob = nullptr;  // -60 to 0 dB
  tKXLabel32* SurroundLevelLabel = nullptr;  // "LFE level" while EBU is lit, else "level"
  tKXLabel32* SurroundLevelReadout = nullptr;
  tKXButton32* SurroundDefaultButton = nullptr;  // "default": -18 dB
  tKXButton32* SelectGroupsButton = nullptr;  // shows GroupsList
  tKXButton32* ClearAllButton = nullptr;  // every buss's ident switch off
  // The group busses wider than mono, selected where the ident switch is on.
  TButtonListFrame* GroupsList = nullptr;

  // True while the panel shows values: knob changes then are its own.
  bool GettingValues = false;

  // ---- Showing ----
  // Every control from tConsoleRec, the group list again when it shows.
  void GetValues() override;
  void FillGroupsList();

  // ---- Events ----
  void FrequencyKnobChange();
  void LevelKnobChange();
  void SurroundLevelKnobChange();
  void FrequencyButtonChange(int Index);
  void LevelButtonChange(int Index);
  void IdentButtonChange(int Kind);
  void SurroundDefaultButtonChange();
  void SelectGroupsButtonChange();
  void GroupsListChange(ui::TObject* Sender);
  void ClearAllButtonChange();
  // The knob and its default key become the touch-turn encoder's target.
  void KnobTouch(tRotary32* Knob, tKXButton32* Default);

  // The preset frequencies and levels of the keys.
  static constexpr std::array<int, 4> kPresetFrequencies = {100, 440, 1000, 10000};
  static constexpr std::array<int, 4> kPresetLevels = {-3, -6, -12, -18};
};

// The panel while it is open; null otherwise.
extern TOscillatorForm* OscillatorForm;
