// The meter section of a channel strip: one meter per leg of the channel
// (up to eleven), an over indicator above each, a leg label under each, and
// the input route, channel number and gain readout. The frame lays out and
// binds its controls for a display mode; the owning strip form's binding
// shows the values. GUI thread only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/ui/Forms.h"

class TChannelForm;
class tChannel;
class tConsoleList;
class tController;
class tIndicator32;
class tKXBevel32;
class tKXButton32;
class tKXLabel32;
class tVMeter32;

class TChannelMeterFrame : public ui::TFrame {
public:
  static constexpr int kSlots = 11;
  static constexpr int kMeterTop = 18, kMeterHeight = 110;
  static constexpr int kOverTop = 11, kOverHeight = 6;
  // The leg labels stand under the meters' feet.
  static constexpr int kLabelTop = 128, kLabelHeight = 9, kLabelWidth = 8;
  static constexpr int kWideMeter = 9, kNarrowMeter = 7;
  explicit TChannelMeterFrame(ui::TComponent* Owner);

  // x of a slot in a display mode (0: the slot is not used), from the
  // full-height meter table shared with the bridge. Remap puts a
  // surround order's legs in their places; adjust nudges them apart.
  static int SlotX(int Mode, int Slot);
  static int GetMeterPosition(int Mode, int Slot, bool Remap, bool Adjust);
  // The name of a leg (1-based) in a display mode.
  static std::string LegName(int Mode, int Leg);

  // The display mode of a channel: 0 without one, a multi's member
  // count, else the channel's width.
  static int GetDisplayMode(const tConsoleList* Channel);
  // Lays the frame out for a channel by its display mode (what the strip
  // calls): a multi's meters show its members (console-wide, by member),
  // and a multi of mono members labels its legs by member number.
  void PositionMeters(TChannelForm* Form, tConsoleList* Channel);
  // Lays the frame out for a channel of display mode Mode and stereo mode
  // StereoMode, binding slot s's meter to BridgeMeterID + s - 1 through the
  // owning form. An input channel keeps only its left and right meters.
  void PositionMeters(TChannelForm* Form, int Mode, int StereoMode, uint32_t BridgeMeterID, bool InputChannel);
  // Binds and shows the over indicator of every leg in use that has a
  // physical socket (its socket's over controller, console-wide); the
  // others are unbound and hidden. Rebinding goes through Form.
  void ShowOverIndicators(TChannelForm* Form, tConsoleList* Channel);
  // For a multi channel: InputRouteLabel follows every member's input
  // route, so a route change of any member refreshes it; otherwise it
  // follows nobody's but its own binding.
  void SetRouteTallies(TChannelForm* Form, tConsoleList* Channel);
  ~TChannelMeterFrame() override;

  tKXBevel32* BackgroundBevel = nullptr;
  std::array<tVMeter32*, kSlots> Meters{};
  std::array<tKXButton32*, kSlots> Overs{};
  std::array<tKXLabel32*, kSlots> Labels{};
  tIndicator32* SubMeterSymbol = nullptr;
  tKXLabel32* InputRouteLabel = nullptr;
  tKXLabel32* NumberLabel = nullptr;
  tKXLabel32* InputGainReadout = nullptr;
  tKXLabel32* TrimdBLabel = nullptr;
  tKXButton32* Phantom48Button = nullptr;  // hidden until a socket with phantom power is routed
  int MeterLabelOffset = 1;
  bool SurroundOrder = false;
  int DisplayMode = 0;  // the mode of the last layout
  // The members' input-route controllers InputRouteLabel follows (held,
  // never owned).
  std::vector<tController*> RouteTallies;

private:
  // Multi: the multi channel whose members the meters show (nil: the
  // channel's own meters from BridgeMeterID).
  void Layout(TChannelForm* Form, int Mode, int StereoMode, uint32_t BridgeMeterID, bool InputChannel,
              const tChannel* Multi);
};
