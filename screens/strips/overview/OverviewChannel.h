// The overview tile: a miniature strip of one channel, 14 pixels wide and
// 230 high, twelve of which make a bank's overview window. It shows the
// channel's number and name, a leg meter with an over lamp for every signal
// of the channel (legs of a buss, members of a multi), the dynamics input
// and gain-reduction meters with the gate lamps, insert A and B, mute, solo
// and a small fader, all bound to the channel's controllers as on a full
// strip, so that they work. The tile is no surface strip.
//
// Inputs or outputs with the group's large-meter option show taller leg
// meters in place of the dynamics section. TOverviewX2ChannelForm is the
// double-size tile. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "screens/strips/ChannelForm.h"

class tChannel;
class tController;
class tKXBevel32;
class tKXButton32;
class tKXLabel32;
class tVMeter32;
class tVSlider32;

class TOverviewChannelForm : public TChannelForm {
public:
  static constexpr int kWidth = 14, kHeight = 230;
  static constexpr int kMaxLegs = 11;

  explicit TOverviewChannelForm(ui::TComponent* Owner);
  ~TOverviewChannelForm() override;

  tController* GetMessageHeaderController(uint32_t aMessageHeader) const override;
  // Binds the tile to a channel (nil: every control but the background
  // hidden).
  void SetChannel(tConsoleList* aChannel) override;
  // A tile lives in its bank's window: a freed channel only unbinds it.
  void ChannelFreed() override;
  // The background of the channel's type, or the assigned one.
  void SwitchAssignHighlight(bool Assigned) override;
  // The channel's width or membership changed: leg meters made again.
  virtual void SetStereoMode();
  void SetMeterStandard(int Standard) override;
  virtual void ReconnectDynamicsMeters();
  // Frees and makes the leg meters and overs for the channel.
  virtual void BuildChannelMeters(tChannel* aChannel);
  virtual void ShowDynamics();
  // Binds the leg meters to the legs' (or members') meter controllers.
  void ProgramChannelMeters(tChannel* aChannel);
  // Each over lamp to the over flag of the socket that feeds or is fed by
  // its leg, shown only where there is such a socket.
  void ShowOverIndicators(tChannel* aChannel);
  void SwitchMeterView();
  // A multi's members' source routes tell the route label of a change.
  void SetRouteTallies(tChannel* aChannel);

  // Large leg meters (the group's option or a double-size tile), and large
  // meters on a single-size tile, which take the dynamics section's room.
  bool DoubleSize() const;
  bool LargeMeters() const;
  bool LargeOnSmall() const;
  // The channel's raw type (high byte of its ID; inputs 2 to 4 count as
  // 1), 0 without a channel.
  int ChannelType() const;
  // The number of leg meters the channel gets.
  int LegCount(const tChannel* aChannel) const;
  // The yellow gate lamp's glyph for a gate level (0..255).
  static int GateYellowGlyph(int Level);

  // Handlers.
  void OvGateRedIndValueChange(ui::TObject* Sender);
  void DynamicsInButtonValueChange(ui::TObject* Sender);
  void MultiModeTallyButtonValueChange(ui::TObject* Sender);
  void RouteLabelValueChange(ui::TObject* Sender);
  void OvFaderTouch(ui::TObject* Sender);

  // Controls.
  tKXBevel32* BackgroundBevel = nullptr;
  tKXLabel32* NumberLabel = nullptr;
  tVMeter32* OvSmallMeter = nullptr;
  tIndicator32* OvSmallOverIndicator = nullptr;
  tVMeter32* OvLargeMeter = nullptr;
  tIndicator32* OvLargeOverIndicator = nullptr;
  tKXButton32* OvInsertAButton = nullptr;
  tKXLabel32* InsertALabel = nullptr;
  tVMeter32* OvDynamicsInMeter = nullptr;
  tVMeter32* OvLeftDynamicsInMeter = nullptr;
  tVMeter32* OvRightDynamicsInMeter = nullptr;
  tVMeter32* OvDynamicsGRMeter = nullptr;
  tIndicator32* OvGateRedInd = nullptr;
  tIndicator32* OvGateYellowInd = nullptr;
  tIndicator32* OvGateGreenInd = nullptr;
  tKXLabel32* DynamicsMeterLabel = nullptr;
  tKXButton32* OvInsertBButton = nullptr;
  tKXLabel32* InsertBLabel = nullptr;
  tKXLabel32* OvChannelLabel = nullptr;
  tKXButton32* OvMuteButton = nullptr;
  tKXButton32* OvSoloButton = nullptr;
  tVSlider32* OvFader = nullptr;
  tKXButton32* OvCompInButton = nullptr;
  tKXButton32* OvGateInButton = nullptr;
  tKXButton32* GateModeTallyButton = nullptr;
  tKXButton32* MultiModeTallyButton = nullptr;
  tKXLabel32* RouteLabel = nullptr;

  std::array<tVMeter32*, kMaxLegs> ChannelMeters{};
  std::array<tIndicator32*, kMaxLegs> ChannelOvers{};
  // A multi's members' source-route controllers that hold RouteLabel as a
  // tally (held, never owned).
  std::vector<tController*> RouteTallies;

protected:
  // Where leg Index of Count legs stands in a layout mode: left, width
  // and the glyph pieces of its meter and over; false: no place (the
  // meter keeps the template's).
  struct tLegPlace {
    int Left = 0, Width = 0;
    std::string Meter, Over;
    char Piece = 0;  // 'L', 'C', 'R' or 0
  };
  virtual bool LegPlace(int Mode, int Count, int Index, bool Multi, tLegPlace& Place) const;
  // The templates the leg meters copy.
  virtual tVMeter32* MeterTemplate() const;
  virtual tIndicator32* OverTemplate() const;
  virtual std::string LegName(const char* Kind, int Count, int Index) const;
  // A meter or over of the bitmaps form's pieces (nothing without it).
  static void UsePiece(tIndicator32* Control, const std::string& Piece);
  // Frees one leg control (disconnected first).
  void FreeIndicator(tIndicator32*& anIndicator);
  // The output of the controller a hidden key holds (its value unbound).
  static float Output(const tIndicator32* Control);
  // The designed sizes; the double tile sets its own.
  bool doubleSize_ = false;
};

// The double-size tile, 28 by 480, of a bank window opened large: a longer
// fader, larger leg and dynamics meters with gate lamps, threshold marks
// for compressor, de-esser, gate and side-chain compressor, and for group
// busses wider than stereo a dynamics input and gain-reduction meter per
// leg.
class TOverviewX2ChannelForm : public TOverviewChannelForm {
public:
  static constexpr int kWidth = 28, kHeight = 480;
  explicit TOverviewX2ChannelForm(ui::TComponent* Owner);

  void SetChannel(tConsoleList* aChannel) override;
  void SetMeterStandard(int Standard) override;
  void ReconnectDynamicsMeters() override;
  void ShowDynamics() override;
  // One dynamics input and gain-reduction meter per leg.
  void BuildSurroundDynamicsMeters(int StereoMode);
  void ShowDynamicsIndicators();

  tVSlider32* Ov2Fader = nullptr;
  tVMeter32* OvX2Meter = nullptr;
  tVSlider32* CompOvIndicator = nullptr;
  tVSlider32* GateOvIndicator = nullptr;
  tVSlider32* CompSCOvIndicator = nullptr;
  tVSlider32* DesserOvIndicator = nullptr;
  int MeterStandard = 0;
  std::vector<tVMeter32*> DynamicsInMeters, DynamicsGRMeters;

protected:
  bool LegPlace(int Mode, int Count, int Index, bool Multi, tLegPlace& Place) const override;
  tVMeter32* MeterTemplate() const override;
  tIndicator32* OverTemplate() const override;
  std::string LegName(const char* Kind, int Count, int Index) const override;

private:
  void FreeSurroundMeters();
};
