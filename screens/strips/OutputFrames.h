// The output section of the aux, matrix and solo strips (the part above the
// fader section): the buss's name, mute and hard mute, fader total, output
// route, one meter with an over lamp per leg, safe, gang and control-group
// controls, the unfold, link and aux-sends keys, the output-effect and
// external keys; the aux frame adds its talk-to-buss section. One family of
// three frames that differ in height, meter height and a few controls.
// The frames only build and lay out their controls; the strip form that
// owns a frame binds them and wires their events. Also the EQ band-page
// pair that an output strip shows where an input strip has its filters.
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "platform/ui/Forms.h"

class tIndicator32;
class tKXBevel32;
class tKXButton32;
class tKXLabel32;
class tMeterScale;
class tRotary32;
class tVMeter32;

class TOutputSectionFrame : public ui::TFrame {
public:
  static constexpr int kWidth = 140;
  static constexpr int kBackgroundWidth = 85;
  // The six meter columns, left to right in the design.
  enum tColumn { colLeft, colCentre, colRight, colSurround, colSurroundR, colSub, kColumns };

  // Lays the meters out for a width (1..8 signals); nothing when already
  // laid out for it. OffsetMono (matrix frames): a mono meter stays in the
  // left column. A layout for a smaller width frees the columns it does not
  // use (only hides them with RetainUnusedMeters), so the fields of freed
  // controls become nil.
  void PositionMeters(int stMode, bool OffsetMono = false);
  // The meter scale and every meter still present take a meter standard.
  void SetMeterStandard(int aStandard);
  // "Out:" turns dark red while the output is safe.
  void OutputSafeTallyButtonValueChange(ui::TObject* Sender);
  // Either effect key let go: the output key goes back to 0.
  void FXOutputButtonRelease(ui::TObject* Sender);

  tKXBevel32* BackgroundBevel = nullptr;
  tKXLabel32* ChannelLabel = nullptr;
  tKXButton32* MuteButton = nullptr;
  tKXButton32* KillButton = nullptr;
  tKXBevel32* HardMuteBevel = nullptr;
  tKXLabel32* FaderTotReadout = nullptr;
  tKXLabel32* FaderTotdBLabel = nullptr;
  tKXLabel32* OutputLabel = nullptr;
  tKXLabel32* OutputRouteLabel = nullptr;
  // By column; a freed column is nil.
  std::array<tVMeter32*, kColumns> Meters{};
  std::array<tIndicator32*, kColumns> Overs{};
  std::array<tKXLabel32*, kColumns> MeterLabels{};  // none for the sub column
  tIndicator32* SubMeterSymbol = nullptr;
  tKXButton32* SafeButton = nullptr;
  tKXButton32* GangButton = nullptr;
  tKXLabel32* CGLabel = nullptr;
  tKXLabel32* ControlGroupsLabel = nullptr;
  tKXButton32* CGMuteButton = nullptr;
  tKXButton32* OutputSafeTallyButton = nullptr;
  tKXButton32* FaderSafeTallyButton = nullptr;
  tKXButton32* FXOutputButton = nullptr;
  tKXButton32* ExternalButton = nullptr;
  tKXButton32* UnfoldButton = nullptr;
  tKXButton32* AuxSendsButton = nullptr;
  tKXButton32* MultiLinkButton = nullptr;
  tKXLabel32* SectionLabel = nullptr;
  tMeterScale* MeterScale = nullptr;  // owned through the frame's components
  uint8_t PositionedMetersToMode = 0;
  // Matrix frames: unused meters are hidden, not freed.
  bool RetainUnusedMeters = false;

  // The meter labels by leg name (nil when freed).
  tKXLabel32* LeftLabel() const { return MeterLabels[colLeft]; }

protected:
  // Height: the frame's; MeterHeight: its meters'; Talk: the aux frame's
  // talk section; MeterPrefix: "Aux", "Matrix" or "MatrixLarge".
  TOutputSectionFrame(ui::TComponent* Owner, const char* aName, int Height, int MeterHeight, bool Talk,
                      const char* MeterPrefix);
  bool IsAuxFrame = false;

private:
  void Remove(tColumn Column, bool Label);
  void MoveColumn(tColumn Column, int Left, int LabelLeft);
};

// The aux strip's frame: talk section, safe and gang keys.
class TAuxOutputVorneFrame : public TOutputSectionFrame {
public:
  static constexpr int kHeight = 342;
  explicit TAuxOutputVorneFrame(ui::TComponent* Owner);

  tKXLabel32* TalkLabel = nullptr;
  tRotary32* TalkSendGain = nullptr;
  tKXLabel32* TalkSendReadout = nullptr;
  tRotary32* TalkDimGain = nullptr;
  tKXLabel32* TalkDimReadout = nullptr;
  tKXButton32* TalkToAuxButton = nullptr;
};

// The matrix strip's frame: the aux-sends key in place of the unfold key's
// twin, no talk, no safe or gang key.
class TMatrixOutputVorneFrame : public TOutputSectionFrame {
public:
  static constexpr int kHeight = 342;
  explicit TMatrixOutputVorneFrame(ui::TComponent* Owner);
};

// The solo strip's taller frame.
class TMatrixOutputFrame : public TOutputSectionFrame {
public:
  static constexpr int kHeight = 384;
  explicit TMatrixOutputFrame(ui::TComponent* Owner);
};

// The two keys that choose the EQ's band page ("eq bands 1-4" and
// "eq bands 5-8"), 85 x 52.
class TEQPrePostFrame : public ui::TFrame {
public:
  explicit TEQPrePostFrame(ui::TComponent* Owner);
  tKXBevel32* BackgroundBevel = nullptr;
  tKXButton32* EQPreInsertButton = nullptr;
  tKXButton32* EQPostInsertButton = nullptr;
};
