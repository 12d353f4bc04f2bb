// The automatic mic mixer panel: one strip per AMM channel of a mixer card
// (weight, group, send, share and return meters, the console channel routed
// into it, safe) and the two master strips (floor, active, safe and weight
// reset of one group). Touching a strip's weight assigns it to the panel's
// touch-turn, which then moves every assigned weight together; the
// touch-turn's switch cycles their groups. The panel only reads and sets
// the card's socket controllers; the socket modules send the changes to the
// card and the card's share meters come back into them.
//
// Command 2030/0 opens and closes it, 2030/1 shows it for a channel whose
// insert reaches the card; the Audio I-O panel's "AMM Control" key runs
// 2030/0. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "screens/strips/ChannelForm.h"
#include "ui/kit/TouchForms.h"

class TButtonListFrame;
class tChannel;
class tConfirmForm;
class tIndicator32;
class tKXBevel32;
class tKXButton32;
class tKXLabel32;
class tRotary32;
class tVMeter32;
class TAMMControlForm;

constexpr int kAMMStripWidth = 63, kAMMStripHeight = 144;
constexpr int kAMMMasterWidth = 132, kAMMMasterHeight = 118;

// One AMM channel: its input socket is the strip's channel; the send meter
// and the route are the paired output socket's (socket ID + 0x3200).
class TAMMSocketForm : public TChannelForm {
public:
  TAMMSocketForm(ui::TComponent* Owner, TAMMControlForm* Panel);

  tKXLabel32* SocketNumberLabel = nullptr;
  tKXLabel32* RouteChannelLabel = nullptr;
  tKXLabel32* RouteChannelNumberLabel = nullptr;
  tRotary32* AMMWeightKnob = nullptr;
  tKXLabel32* AMMWeightReadout = nullptr;
  tKXButton32* GroupAButton = nullptr;
  tKXButton32* GroupBButton = nullptr;
  tVMeter32* AMMSendMeter = nullptr;
  tVMeter32* AMMShareMeter = nullptr;
  tVMeter32* AMMReturnMeter = nullptr;
  // Hidden tallies.
  tKXLabel32* RouteTallyLabel = nullptr;
  tKXButton32* GroupTallyButton = nullptr;
  tKXButton32* MasterATallyButton = nullptr;
  tKXButton32* MasterBTallyButton = nullptr;
  tKXButton32* SafeTallyButton = nullptr;
  tKXLabel32* UseTallyLabel = nullptr;
  // Marks the strip whose AMM channel the routing popup serves.
  tKXBevel32* RouteChannelBevel = nullptr;

  // Binds the strip to an input socket (null: none); the paired output
  // socket's and the masters' controls follow, and the meters of both
  // sockets are switched on.
  void SetChannel(tConsoleList* aChannel) override;
  // The panel owns its strips.
  void ChannelFreed() override;
  void SetMeterStandard(int Standard) override;
  // The socket index (0-63); -1 unbound.
  int SocketIndex() const;
  // The group buttons: pressed by the group value, lit while their master
  // is active and the card connected (or the console offline).
  void RefreshGroupButtons();
  // The weight knob's look: assigned to the touch-turn or in a group.
  void RefreshHighlight();
  // The console channel routed into the AMM channel, and the first channel
  // using its return: short type name and number.
  void RefreshRouteChannel();
  void WndProc(sys::TMessage& msg) override;

private:
  TAMMControlForm* panel_;
};

// One group's master on output socket 0 (A) or 1 (B).
class TAMMMasterForm : public TChannelForm {
public:
  TAMMMasterForm(ui::TComponent* Owner, TAMMControlForm* Panel);

  tRotary32* FloorAKnob = nullptr;
  tKXLabel32* FloorAReadout = nullptr;
  tKXLabel32* FloorLabel = nullptr;
  tKXButton32* AMMActiveButton = nullptr;
  tKXLabel32* GroupLabel = nullptr;
  tKXButton32* ResetWeightsButton = nullptr;
  tKXButton32* AMMSafeButton = nullptr;
  tConfirmForm* ConfirmForm = nullptr;

  void SetChannel(tConsoleList* aChannel) override;
  void ChannelFreed() override;
  // The active key lit while the card is connected or the console offline.
  void RefreshOnline();
  // 1 for A, 2 for B; 0 unbound.
  int Group() const;
  // "reset_weights": asks, then every input of the group gets 0 dB.
  void ResetWeightsButtonChange();

private:
  TAMMControlForm* panel_;
};

// "AMM Routing": inserts a run of input channels, through their post-fade
// Insert B, into the AMM channels from the one whose strip opened it, or
// clears AMM channels of every route.
class TAMMRoutingForm : public TTouchForm {
public:
  explicit TAMMRoutingForm(ui::TComponent* Owner);
  ~TAMMRoutingForm() override;

  TButtonListFrame* ChannelButtonListFrame = nullptr;
  tKXLabel32* SelectLabel = nullptr;
  tKXButton32* ChannelCountIndicator = nullptr;
  tKXLabel32* ChannelCountLabel = nullptr;
  tKXButton32* SocketCountIndicator = nullptr;
  tKXLabel32* SocketCountLabel = nullptr;
  tKXButton32* ClearButton = nullptr;
  tKXLabel32* ClearLabel = nullptr;

  int ChannelCount = 1;
  int SocketCount = 1;
  // The AMM input socket served.
  uint16_t SocketID = 0;
  tConfirmForm* ConfirmForm = nullptr;
  // Told when the popup closes.
  std::function<void(TAMMRoutingForm&)> fOnNotifyClose;

  // Serves the AMM channel of an input socket: captions, count maxima, no
  // selection.
  void SetAMMSocket(uint16_t aSocketID);
  // A list entry chosen: routes at once onto free AMM channels and inserts,
  // else asks before overwriting.
  void ChannelListSelectChange();
  // "CLEAR": frees the served AMM channel, or asks before freeing several
  // that carry routes.
  void ClearButtonChange();
  // The list channels from Entry, ChannelCount of them, cut at its end.
  std::vector<tChannel*> ListChannels(int Entry) const;
  void ClosePopup();

private:
  // The count becomes the touch-turn's target; touched again on the label
  // itself, it is typed.
  void CountLabelTouch(tKXLabel32* Label, bool OnLabel);
  // A typed or turned count, held to the label's range and stored.
  void CountLabelValue(tKXLabel32* Label, int Value);
  void EndCountEdit(tKXLabel32* Label);
  void CloseConfirm();
  gfx::TRect ScreenArea() const;
  std::vector<tChannel*> listed_;
  bool closing_ = false;
};

class TAMMControlForm : public TTouchForm {
public:
  TAMMControlForm(ui::TComponent* Owner, int Rack);
  ~TAMMControlForm() override;

  // ---- Controls ----
  tRotary32* TouchTurnRotary = nullptr;
  tKXButton32* TouchTurnSwitch = nullptr;
  tKXButton32* TouchTurnIndicator = nullptr;
  tKXLabel32* WeightEditReadout = nullptr;
  tKXLabel32* WeightEditReadoutLabel = nullptr;
  tKXButton32* NumKeyboardButton = nullptr;
  tKXLabel32* EnterValueLabel = nullptr;
  tKXButton32* AssignClearButton = nullptr;
  tKXButton32* AssignSingleButton = nullptr;
  tKXButton32* AssignAllButton = nullptr;
  tKXButton32* KCI1Button = nullptr;
  tKXButton32* KCI2Button = nullptr;
  tKXBevel32* SafeBevel = nullptr;
  tKXButton32* SafeSelectButton = nullptr;
  tKXLabel32* Safe1Label = nullptr;
  tKXButton32* SafeAllButton = nullptr;

  // ---- Fields ----
  int nRack = 0;
  std::array<TAMMSocketForm*, 64> Channels{};
  std::array<TAMMMasterForm*, 2> MasterChannels{};
  // The channel whose insert display opened the panel through 2030/1; 0
  // when the operator opened it.
  uint16_t SoloedChannelOpened = 0;
  // A strip's routed channel name was touched: its release opens the
  // routing popup.
  bool ChannelLabelTouched = false;

  // ---- Operations ----
  void FormCreate() override;
  // Lets go of the touch-turn, the keypad and the sockets, releases the
  // Audio I-O panel's key and closes the form (freed later, by the
  // message loop).
  void ClosePanel();
  // The caption names the card's port and socket group, and whether the
  // card is connected; the strips and masters relight their keys.
  void ShowConnected(bool IsConnected);
  // The repeat timer's flash phase: the clear key blinks while it is
  // enabled.
  void Flash(bool Toggle);
  // A touch on a strip: in safe select the strip's safe switches, else a
  // touch on its weight knob assigns it to the touch-turn or takes it off.
  void StripTouched(TAMMSocketForm& Strip);
  // The touch-turn turned: every assigned weight moves by Steps.
  void WeightControl(int Steps);
  // A group for every assigned strip; -1 cycles none, A, B.
  void GroupControl(int Value);
  // A strip's own weight knob moved.
  void WeightControllerChange(TAMMSocketForm& Strip);
  // A strip's group key pressed or released.
  void GroupControllerChange(TAMMSocketForm& Strip, tKXButton32* Button);
  void SetAllWeightAssignments(bool Assigned);
  void AssignTouchTurn();
  void CheckAssignClear();
  void SetWeightEditVisible();
  void CheckAllSafes();
  void SetSafeSelect(bool On);
  // The panel's rotary drives the touch-turn.
  bool TouchTurnOnPanel() const;
  // A slot key: the panel moves to the mixer card in that slot.
  void KCIPortButtonChange(tKXButton32* Button);
  void NumKeyboardButtonChange();
  void WeightEditReadoutChange();
  void TouchForm(int touchState, int x, int y) override;
  void RouteChannelLabelTouch(TAMMSocketForm& Strip);
  // Opens the routing popup (or moves it) beside the strip's routed
  // channel name, serving its AMM channel.
  void RouteChannelLabelRelease(TAMMSocketForm& Strip);
  // The popup closed: its strip's mark goes.
  void AMMRoutingFormClose(TAMMRoutingForm& Popup);

private:
  void RefreshHighlights();
  void CreateAMMChannelForms();
  bool closing_ = false;
};

// The open panel and its routing popup; null otherwise.
extern TAMMControlForm* AMMControlForm;
extern TAMMRoutingForm* AMMRoutingForm;

// 2030/0 and 2030/1.
void AMMControlCommand(int32_t Rack, bool Local, int32_t Value);
void AMMDisplayCommand(int32_t Index, bool Local, int32_t Value);
// Registers 2030/0 "AMM Control" and 2030/1 "AMM Display" and lets the
// card's coming on line reach an open panel; the program does this once at
// its start.
void RegisterAMMCommands();
