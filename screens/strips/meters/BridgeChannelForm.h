// The base of every meter form of the meter bridge and of the floating
// meters: one channel's level meters (one per leg or member), an over
// indicator above each, a leg label under each, the channel's number and
// name, and a hidden route label. The form lays its meters out by the
// channel's display mode from the shared meter tables, binds each meter to
// the right meter controller (its own, a buss leg's or a multi member's),
// each over indicator to the over flag of the socket that feeds or is fed
// by that leg, and follows the members' routes so that a route change
// re-evaluates the overs.
//
// Controls are found by their class and their help context (the slot
// number 1 to 11), never by name; help context 0 is not laid out.
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screens/strips/ChannelForm.h"

class tChannel;
class tController;
class tIndicator32;
class tKXBevel32;
class tKXButton32;
class tKXLabel32;
class tMeterScale;
class tVMeter32;

class TBridgeChannelForm : public TChannelForm {
public:
  explicit TBridgeChannelForm(ui::TComponent* Owner);
  ~TBridgeChannelForm() override;

  // Binds the form to a channel (nil: no channel): title, layout by the
  // display mode, the controls' binding, the overs and the route tallies.
  void SetChannel(tConsoleList* aChannel) override;
  // The channel's width or multi membership changed: laid out again.
  virtual void SetStereoMode();
  void SwitchMulti() override;
  // The meters and scales take a meter standard (0 to 8).
  virtual void SetMeterStandard(int Standard);
  // Lays out and binds every slot control for a display mode (0: only the
  // name and number stay).
  virtual void PositionMeters(tChannel* aChannel, int Mode);
  // 0 without a channel, 1 for an unfolded buss leg, a multi's member
  // count, else the channel's width; sets SurroundOrder.
  int GetDisplayMode(tChannel* aChannel);
  // Rebinds and shows the over indicator of every shown leg that has a
  // physical socket; the others are unbound and hidden.
  void ShowOverIndicators(tChannel* aChannel);
  // The members' route controllers tell the route label of a change.
  void SetRouteTallies();
  // The form's size class by its height.
  int SizeClass() const;

  // Handlers wired to the controls.
  void ChannelLabelValueChange(ui::TObject* Sender);
  void OverIndicatorValueChange(ui::TObject* Sender);
  void RouteLabelValueChange(ui::TObject* Sender);
  void BridgeChannelNumberLabelChange(ui::TObject* Sender);
  // A form hosted by a floating meter passes touches to its host; forms on
  // the bridge ignore them.
  void WndProc(sys::TMessage& msg) override;

  // The title of a channel on the number label ("input 12", "aux 3",
  // "monitoring"), and the mode a control group takes on a form of that
  // height.
  static std::string ChannelTitle(const tChannel* aChannel);

  // Fields.
  tKXLabel32* OtherOverLabel = nullptr;
  tKXButton32* MeterViewButton = nullptr;
  // When set, the referenced variable is cleared as the form goes.
  TBridgeChannelForm** VarPointer = nullptr;
  tKXLabel32* ChannelNumberLabel = nullptr;
  tKXLabel32* ChannelRouteLabel = nullptr;
  tKXButton32* MuteButton = nullptr;
  tKXBevel32* BackgroundBevel = nullptr;
  tKXBevel32* MouseMaskBevel = nullptr;
  tIndicator32* LFEMeterSymbol = nullptr;
  int MeterLabelOffset = 0;
  bool OverActive = false;
  bool SurroundOrder = false;
  bool Unfolded = false;
  uint8_t nLayer = 0, nRow = 0;
  // Route controllers of the members the route label follows (held,
  // never owned); empty when none are needed.
  std::vector<tController*> RouteTallies;
  tMeterScale* MeterScale = nullptr;
  int DisplayMode = 0;  // the mode of the last layout
  // Called when an over indicator changes (the owning bridge's over
  // report); unset on floating meters.
  std::function<void(TBridgeChannelForm&)> OnOverChange;

  // The slot controls, for the layout and the tests.
  std::vector<tIndicator32*> SlotControls() const;
  tVMeter32* SlotMeter(int Slot) const;
  tIndicator32* SlotOver(int Slot) const;
  tKXLabel32* SlotLabel(int Slot) const;

protected:
  // Builders of the variants: a meter, over and label of a slot at the
  // given tops and sizes.
  tVMeter32* AddMeter(int Slot, int Top, int Width, int Height);
  tIndicator32* AddOver(int Slot, int Top, int Width, int Height);
  tKXLabel32* AddLegLabel(int Slot, const std::string& Caption, int Top, int Width);
  // The name, number and route labels and the background, wired: the
  // name and number labels and the other-over label at their places.
  void AddCommonControls(const gfx::TRect& Name, const gfx::TRect& Number, const gfx::TRect& OtherOver,
                         bool RouteLabel);
  void AddScale(int Left, int Top, int Width, int Height);
  void FinishCreate();
  bool ChannelBound() const { return Channel != nullptr; }

private:
  void ClearRouteTallies();
};

// The background frame of a meter form: dim edges between the strips.
void SetDarkFrame(tKXBevel32* Bevel);

// Over indicators are drawn controls of this type.
constexpr uint8_t kOverControlType = 5;
