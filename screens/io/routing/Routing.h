// The routing panel: edits one route controller of one channel. The
// operator picks a port (a rack, or INTERNAL for the console's own
// signals), one of its socket groups, then a signal; the route goes into
// the controller, whose module sends it to the engine. A route can be
// rippled over the following channels; routes that reach the edited
// channel itself are refused, outputs in use are taken only after a
// confirmation (speaker outputs never), and a new input that others use
// names them.
//
// With console mirroring on, each mirrored pair of a ripple is followed by
// a 50 ms pause for the peers; the pause never holds the GUI thread: the
// ripple goes on in steps from the tick (ServiceRoutingRipples).
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/kit/TouchForms.h"

class tChannel;
class tConfirmForm;
class tController;
class tKXButton32;
class tKXLabel32;
class tVScroller32;

class TRoutingForm : public TTouchForm {
public:
  static constexpr int kRows = 16;
  // The panel's layout: three columns of kRows keys (ports, groups,
  // signals), the ripple keys in a row below them.
  static constexpr int kWidth = 430, kHeight = 536;
  static constexpr int kColumnTop = 52, kRowPitch = 24, kButtonWidth = 124, kButtonHeight = 22;
  static constexpr int kPortLeft = 6, kGroupLeft = 146, kSignalLeft = 286;
  static constexpr int kRippleTop = kColumnTop + kRows * kRowPitch + 4, kRippleLeft = 96, kRipplePitch = 40,
                       kRippleWidth = 38;
  // The stem-order keys' row at the bottom: shown only for wider routes,
  // else the panel is this much shorter.
  static constexpr int kStemOrderRow = 29;

  explicit TRoutingForm(ui::TComponent* Owner);
  ~TRoutingForm() override;

  // ---- Controls ----
  std::array<tKXButton32*, kRows> PortButtons{};
  std::array<tKXButton32*, kRows> GroupButtons{};
  std::array<tKXButton32*, kRows> SignalButtons{};
  tVScroller32* PortScroller = nullptr;
  tVScroller32* GroupScroller = nullptr;
  tVScroller32* SignalScroller = nullptr;
  // "off", then the counts "2" to "12" (rippling over count - 1 more
  // channels).
  std::array<tKXButton32*, 8> RippleButtons{};
  tKXLabel32* RippleLabel = nullptr;
  tKXButton32* SendReturnButton = nullptr;
  std::array<tKXButton32*, 3> SurroundOrderButtons{};
  tKXButton32* MonoToMonoButton = nullptr;
  tKXButton32* MonoToStereoButton = nullptr;

  // ---- State ----
  std::function<void()> fOnRouteChange;
  std::function<void(int32_t Route, int Count, bool& IsValid)> fOnRouteValidQuery;
  bool IsOutput = false;
  bool AllowMultiple = false;
  bool RouteSendAndReturn = false;
  bool FixedTop = false;
  uint8_t nSurface = 0;
  uint8_t nSignals = 1;
  std::vector<uint16_t> PortGroups;  // indexes into the port's socket-group list
  std::vector<int32_t> GroupSignals;
  std::vector<int> Ports;  // the listed port IDs
  int PortID = 0;
  int PortCount = 0;
  int PortGroupIndex = -1;
  int GroupCount = 0;
  int RippleCount = 0;
  int RippleMax = 0;
  int OrigHeight = 0;
  tController* RouteController = nullptr;
  tController* StemOrderController = nullptr;
  tController* MonoToStereoController = nullptr;
  tKXButton32* CallingButton = nullptr;
  tConfirmForm* OverwriteConfirmForm = nullptr;

  // ---- Interface ----
  void SetRouteController(tController* aController, bool ForceMono);
  void SetRoute(int32_t aRoute);
  void ChangeRoute(int32_t aRoute, bool InLineMirroring);
  void ChangePort(int aPortID);
  void SetRippling(int aCount);
  void SwitchRippling(int aCount);
  void SetStemOrderButtons(int StereoMode);
  void SetPortButtons();
  void SetGroupButtons();
  void ChangeGroup(int aSocketGroupIndex);
  void SetSignalButtons();
  // A signal button pressed (or released): the route it names is applied,
  // or removed, after the checks.
  void SignalButtonChange(tKXButton32* Button);
  void OverwriteConfirm(tConfirmForm* Sender, bool Confirmed);
  // A stem-order button (tag 0 to 2): the order changes and every route of
  // the controller is made again so that the engine takes it.
  void SurroundOrderButtonChange(int Tag);
  // "mono > mono" (1) or "mono > stereo" (0): the mono-to-stereo value, and
  // a route to an FX or a plug-in server socket made again with it.
  void MonoToStereoButtonChange(int Tag);

  bool IsPortRouted(int aPort) const;
  bool IsGroupRouted(int aSocketGroupIndex) const;
  bool IsSignalRouted(int32_t aRoute) const;
  int32_t GetFirstRoutedSignal(int32_t aRoute) const;
  bool RoutingSpeakers(int32_t aRoute) const;
  tChannel* GetNextRippledChannel(tChannel* CurrentChannel, int nRipple) const;
  // Who else takes the signal of the route as an input (Editing, the
  // controller being set, not counted); empty when nobody.
  std::string RouteUsageText(int32_t aRoute, const tController* Editing = nullptr) const;
  // The ripple steps still waiting for the tick.
  bool RipplePending() const { return !steps_.empty(); }
  // One tick: the next waiting step, once the pause after the last mirrored
  // pair is over.
  void ServiceRipple();

  void FormCreate() override;
  // Leaves the open panels, closes its confirmation, releases the calling
  // button and closes the form.
  void Close();

private:
  struct tStep {
    tController* Route = nullptr;
    tController* MonoToStereo = nullptr;
    int32_t Value = 0;
    int MonoMode = 0;
    bool DropFirst = false;
    bool Last = false;
  };
  tChannel* EditedChannel() const;
  int ChannelType() const;
  void SetRouteValue(tController* Control, int32_t aRoute);
  void ApplyStep(const tStep& Step);
  void UnrouteSocketUser(tChannel* Socket, int32_t aRoute);
  void CheckTargets(int32_t p, std::string& Users, bool& Clash, bool& SpeakerClash, bool& Overlap) const;
  void RippleButtonChange(int Index);
  void FinishRoute(int32_t aRoute);
  std::deque<tStep> steps_;
  uint32_t pauseUntil_ = 0;
  bool mirroredRipple_ = false;
  int32_t pendingRoute_ = 0;
};

// Every open routing panel.
const std::vector<TRoutingForm*>& OpenRoutingForms();
// After racks or socket groups changed: every open panel lists its ports,
// groups and signals afresh.
void RefreshRoutingForms();
// The tick's service of the open panels' ripples.
void ServiceRoutingRipples();
// The console-wide send+return default every new panel starts with.
extern bool RouteSendAndReturnDefault;
// Connects the tick service and the strips' routing keys; called once where
// the program starts.
void InstallRouting();
