// The object frames of the spatial processors (L-ISA, d&b, AFM, Meyer
// SpaceMap) that an input strip shows in place of its panner: a small
// picture of the channel's sound object that the operator drags, with the
// object's bars. Every control carries the message header of its
// controller of the channel's external module (module 19); the strip binds
// them as it binds its own controls, and hidden sliders only carry values
// into the picture. The frame converts between the bound sliders and the
// picture; the strip writes the joystick's moves to the controllers
// (TInputChannelForm::ExternalFrameJoystickChange). The pictures are drawn
// by our own code. GUI thread only.
#pragma once

#include <cstdint>

#include "platform/ui/Forms.h"

class tConsoleList;
class tIndicator32;
class tKXBevel32;
class tKXButton32;
class tKXLabel32;
class tVSlider32;
class tHSlider32;
class tObjectJoystick;
class tWidthSlider;

// The partner that drives a channel from outside (the value of the external
// module's "external type"); the same numbers are the partner bits of the
// console's ExternalOptions and of a channel's ExternalControllers, whose
// bit 0 means the spatial view is shown.
enum tExternalType : uint8_t {
  etNone = 0,
  etOSC = 1,
  etLISA = 2,
  etKlang = 3,
  etDnB = 4,
  etAFM = 5,
  etMeyer = 6,
};
constexpr uint8_t kExternalViewShown = 1u << 0;

// Commands of the outside processors.
namespace extcmd {
constexpr uint16_t kMeyer = 1080;     // Meyer SpaceMap
constexpr uint16_t kResendAll = 20;   // the processor sends every object's state again
}  // namespace extcmd

// The partner whose object frame the strips show: the first of L-ISA, d&b,
// AFM and Meyer that the console has enabled; etNone when none is.
tExternalType FirstExternalFrameKind(uint16_t ExternalOptions);

class TExternalFrame;
// A new object frame of a partner kind (nil for a kind without a frame).
TExternalFrame* CreateExternalFrame(tExternalType Kind, ui::TComponent* Owner);

// The base of the object frames.
class TExternalFrame : public ui::TFrame {
public:
  static constexpr int kDesignWidth = 140, kDesignHeight = 76;
  static constexpr int kHelpContext = 19;  // the frame kind: the external module
  explicit TExternalFrame(ui::TComponent* Owner);

  // One knob or two (a stereo mode above 1); the bars follow.
  virtual void SetStereoMode(uint8_t aStereoMode) = 0;
  // The joystick moved: the hidden sliders take its new values (with their
  // own handlers held off).
  virtual void ExtJoystickChange(ui::TObject* Sender) = 0;
  // After the strip was rescaled: the joystick's markers again.
  virtual void CustomRescale() {}
  // A processor report changed the channel's record (index of the report);
  // only the Meyer frame shows such reports.
  virtual void updatecontrols(int Index, tConsoleList* Channel) { (void)Index, (void)Channel; }
  // The control that carries the front-back value (the surface joystick's
  // second axis).
  virtual tIndicator32* GetFBControl();

  tKXBevel32* BackgroundBevel = nullptr;
  // The object picture (the run-time joystick of the frame's kind).
  tObjectJoystick* Joystick = nullptr;
  // Hidden carriers of the object's values; nil where a kind has none.
  tVSlider32* ExtJoystickSlider = nullptr;    // AFM: left X, or distance
  tVSlider32* ExtJoystickFBSlider = nullptr;  // front-back (distance, Y, azimuth)
  tVSlider32* RightPanSlider = nullptr;
  tVSlider32* RightDistanceSlider = nullptr;
  // Set while the joystick writes back to the sliders.
  bool JoystickFBSliderChanging = false;

protected:
  // A hidden slider carrying one controller of the external module.
  tVSlider32* Carrier(const char* Name, uint8_t Parameter);
  tObjectJoystick* PlaceJoystick(tObjectJoystick* Stick, const char* Name, bool Circle);
  tWidthSlider* Bar(const char* Name, uint8_t Parameter, int Top, int Height);
  // The front-back slider moved: the joystick's front-back value follows,
  // upside down (a high slider value lies at the top).
  void ExtJoystickFBSliderValueChange(ui::TObject* Sender);
  // The joystick moved: the front-back slider follows it (its own handler
  // held off).
  void FBFromJoystick();
};

// The frames that show one object or the two objects of a stereo source,
// each with its own position, width, elevation and sub level (L-ISA, AFM).
class TStereoObjectFrame : public TExternalFrame {
public:
  using TExternalFrame::TExternalFrame;
  void CustomRescale() override;

  tVSlider32* ElevationSlider = nullptr;
  tVSlider32* RightElevationSlider = nullptr;
  tVSlider32* SubLevelSlider = nullptr;
  tVSlider32* RightSubLevelSlider = nullptr;
  tKXButton32* StereoLinkButton = nullptr;
  tWidthSlider* WidthSlider = nullptr;
  tWidthSlider* RightWidthSlider = nullptr;

protected:
  // The right object's carriers, the link button and both objects' bars
  // (the bar names start with the frame's own name); the sub levels reach
  // the picture.
  void PlaceObjectPair(const char* FrameName);
  // One object or two: the left bars narrow to make room for the right
  // ones; the right elevation is shown only where the kind has one.
  void ShowStereo(bool Stereo, bool RightElevation);
  // The joystick moved: both objects' front-back carriers follow it.
  void DistancesFromJoystick();
};

// L-ISA: position (pan, distance), width, elevation and sub level of one
// object, or of the two objects of a stereo source.
class TLISAExternalFrame : public TStereoObjectFrame {
public:
  explicit TLISAExternalFrame(ui::TComponent* Owner);
  void SetStereoMode(uint8_t aStereoMode) override;
  void ExtJoystickChange(ui::TObject* Sender) override;
};

// d&b: position, spread and En-Space send of one object.
class TDnBExternalFrame : public TExternalFrame {
public:
  explicit TDnBExternalFrame(ui::TComponent* Owner);
  void SetStereoMode(uint8_t) override {}  // the same frame for every width
  void ExtJoystickChange(ui::TObject* Sender) override;
  void CustomRescale() override;

  tWidthSlider* WidthSlider = nullptr;  // spread
  tVSlider32* EnSpaceSlider = nullptr;
};

// AFM: positions (X/Y, or distance and azimuth by the console option
// AFMXYDAValue), reverb rings, layer level and render width of one object
// or the two legs of a stereo channel.
class TAFMExternalFrame : public TStereoObjectFrame {
public:
  explicit TAFMExternalFrame(ui::TComponent* Owner);
  void SetStereoMode(uint8_t aStereoMode) override;
  void ExtJoystickChange(ui::TObject* Sender) override;
  // The console's AFM coordinate mode changed: the picture and the knobs
  // again, then (X/Y) back to the sliders.
  void XYDAValueUpdate(int Mode);

private:
  void PositionFromSliders();
};

// Meyer SpaceMap: position, crossfade, spread and trajectory rate of one
// object, with the SpaceMap names the processor reports.
class TMeyerExternalFrame : public TExternalFrame {
public:
  explicit TMeyerExternalFrame(ui::TComponent* Owner);
  void SetStereoMode(uint8_t) override {}
  void ExtJoystickChange(ui::TObject* Sender) override;
  void CustomRescale() override;
  // 22 and 23: the SpaceMap A or B name the processor reported.
  void updatecontrols(int Index, tConsoleList* Channel) override;
  // The names the channel's record holds, when the frame is shown.
  void InitMeyerSpaceMapData(tConsoleList* Channel);

  tWidthSlider* SpreadSlider = nullptr;
  tHSlider32* CrossfadeSlider = nullptr;
  tVSlider32* RateSlider = nullptr;
  tKXLabel32* MeyerSpaceMapNameA = nullptr;
  tKXLabel32* MeyerSpaceMapNameB = nullptr;
};
