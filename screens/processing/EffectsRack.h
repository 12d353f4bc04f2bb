// The effects rack: every FX channel of the console as one panel in a drawn
// equipment rack, in the order of the FX group, and the panels themselves:
// the common FX channel panel and the panel of each effect kind, chosen by
// the channel's FX type. The rack is opened by "View FX" (the main menu's
// "fx" key) and "View FX auto" (an FX channel's display on a strip); its
// "NEW" key opens the FX presets panel without a channel, from which a new
// effect is made. A reverb panel's "graph" key and the two reverb graph
// commands only keep the operator's choice here. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "screens/strips/ChannelForm.h"
#include "ui/kit/TouchForms.h"

class tChannel;
class tKXBevel32;
class tKXButton32;
class tKXLabel32;
class tRotary32;
class tVScroller32;
class TReverbGraphicsForm;

namespace fxcmd {
constexpr uint16_t kGroup = 710;
constexpr uint16_t kView = 0, kViewAuto = 1, kViewReverbGraph = 2, kReverbGraphScale = 3;
}  // namespace fxcmd

// ---------------------------------------------------------------------------
// The FX channel panel.

class TFXChannelForm : public TChannelForm {
public:
  static constexpr int kWidth = 426, kWideWidth = 681, kHeight = 93;
  // The panel's knobs stand in 85-pixel columns right of its name block.
  static constexpr int kColumnWidth = 85, kInfoWidth = 86;

  TFXChannelForm(ui::TComponent* Owner, int aWidth = kWidth);
  ~TFXChannelForm() override;

  tKXBevel32* BackgroundImage = nullptr;
  tKXButton32* CloseButton = nullptr;
  tKXLabel32* FXtypeLabel = nullptr;
  tKXButton32* FXPresetsButton = nullptr;
  tKXLabel32* PresetNameLabel = nullptr;
  tKXButton32* SafeFXButton = nullptr;
  tKXLabel32* ChannelNumberLabel = nullptr;
  tKXLabel32* FXnumberLabel = nullptr;
  tKXLabel32* InputRouteReadout = nullptr;

  // The strip panel that opened this one; none inside the rack.
  TChannelForm* OwnerChannelForm = nullptr;
  uint32_t OwnerModuleID = 0;
  int nStrips = 4;
  int nRows = 1;

  void SetChannel(tConsoleList* aChannel) override;
  // Beside a strip on a bay screen (not with touch-turn) the panel takes
  // the screen.
  void AssignModules() override;
  // Beside a strip on a bay: the panel's row of the surface's strip
  // columns from nStrip on carries its columns' knobs and keys (a column
  // with none is freed) and the row's LCD key goes blank. The rack's
  // panels, touch-turn and the master and centre screens' own panels
  // leave the surface as it is.
  void AssignModuleControllers(int aWS) override;
  // The knob and the key that the panel's column k (0 on) gives the
  // surface; none where the column has none or it is hidden.
  struct tSurfaceColumn {
    tIndicator32* Rotary = nullptr;
    tIndicator32* Switch = nullptr;
  };
  virtual tSurfaceColumn SurfaceColumn(int k) const;
  // The columns the panel gives the surface: its strips, but the simple
  // delay's seven reach past its four.
  virtual int SurfaceColumnCount() const { return nStrips; }
  // The FX channel goes: the panel lets go of it and the rack is laid out
  // again on its next tick (the rack frees its panels itself).
  void ChannelFreed() override;
  // The source feeding the effect names the panel: its name and its group,
  // number and send.
  void SetOwnerChannel();
  void FXPresetsButtonChange();
  void CloseButtonChange();
  // Hidden, unbound and freed from the message loop.
  void FormClose();
  void WndProc(sys::TMessage& msg) override;
  tIndicator32* GetAssociatedButton(uint32_t Header) override;
  // With touch-turn a touch anywhere in a knob's column, from the knob
  // down, makes the knob the touch-turn rotary's target.
  virtual void SetRotaryTouchAreas();
  // The rack ear beside the panel (0 is an empty row).
  virtual int RackEarGlyph() const { return 1; }
  // The knob of a controller (parameter and band), none when absent.
  tRotary32* KnobOf(uint8_t Parameter, uint8_t Band = 0) const;

protected:
  // The panel is about to let go of its channel.
  virtual void Closing() {}
  // The surface's row goes back to the strips shown there.
  void ReleaseSurface();
  // Builders of the panels' columns: a knob with its caption, readout and
  // unit in a column; a latching key in a column's foot.
  tRotary32* AddKnob(const char* aName, const char* Caption, int Column, uint8_t Parameter, uint8_t Band = 0,
                     const char* Unit = nullptr);
  tKXButton32* AddKey(const char* aName, const char* Caption, int Column, uint8_t Parameter, uint8_t Band = 0);
  // Every drawn control with a header writes its controller.
  void WireControls();
  bool Closed = false;
  // The surface's row carries the panel's columns: given back on close.
  bool SurfaceBound = false;
  // The knob and the key standing in each column, as built.
  std::array<tRotary32*, 7> ColumnKnobs{};
  std::array<tKXButton32*, 7> ColumnKeys{};
};

// Delays: the delay knob with its tempo key, typed entry's key and the
// join of the global tap.
class TFXDelayForm : public TFXChannelForm {
public:
  // Seven columns: the global tap takes column 3's foot.
  TFXDelayForm(ui::TComponent* Owner, bool SevenColumns);
  tRotary32* FXDelay = nullptr;
  tKXButton32* FXDelayTempoButton = nullptr;
  tKXButton32* JoinGlobalTapButton = nullptr;
  tKXButton32* GlobalTapButton = nullptr;
  tKXLabel32* GlobalTapLabel = nullptr;
  void SetChannel(tConsoleList* aChannel) override;
  tIndicator32* GetAssociatedButton(uint32_t Header) override;
  // Column 0 the delay with its tempo key; the global tap on column 3's
  // key while it shows.
  tSurfaceColumn SurfaceColumn(int k) const override;
  // The global tap key shows exactly while the delay has joined it;
  // beside a strip column 3's key follows.
  void ShowGlobalTap();
  void GlobalTapButtonChange();
  // The tempo key taps the delay's own tempo (a direct input).
  void FXDelayTempoButtonTouch();
  // The keyboard key keeps a finger-sized area between the delay knob's
  // column and the next.
  void SetRotaryTouchAreas() override;

  // Typed delay entry: the keyboard key opens the delay readout's editor
  // with the keypad and its delay unit keys; Enter sets the delay read in
  // the unit shown, Escape or a text that is no delay leaves it.
  tKXButton32* NumKeyboardButton = nullptr;
  tKXLabel32* FXDelayReadout = nullptr;
  tKXLabel32* FXDelayReadoutLabel = nullptr;
  // The unit label's left while typed entry moves it.
  int32_t DelayReadoutLabelX = 0;
  void NumKeyboardButtonChange();
  void NumKeyboardButtonValueChange();
  void FXDelayReadoutValueChange();
  void FXDelayReadoutEntered();
  // Enter and Escape in the delay readout's editor; other keys type.
  void FXDelayReadoutEditorKeyPress(char& Key);
  // A delay unit key of the keypad: 0 to 5 the FX group's unit, 10 and 11
  // one repeat per bar fewer or more (2 to 32).
  void DelayUnitsButtonChange(tKXButton32* Button);

protected:
  void Closing() override;

private:
  void SetPlainReadout();
};

class TFXSimpleDelayForm : public TFXDelayForm {
public:
  explicit TFXSimpleDelayForm(ui::TComponent* Owner);
  // Columns 5 and 6 are freed too.
  int SurfaceColumnCount() const override { return 7; }
};

class TFXStudioDelayForm : public TFXDelayForm {
public:
  explicit TFXStudioDelayForm(ui::TComponent* Owner);
  tKXButton32* FXCrossFBButton = nullptr;
  tKXButton32* FXModWaveButton = nullptr;
  void SetChannel(tConsoleList* aChannel) override;
  tIndicator32* GetAssociatedButton(uint32_t Header) override;
};

class TFXTenTapDelayForm : public TFXDelayForm {
public:
  explicit TFXTenTapDelayForm(ui::TComponent* Owner);
};

class TFXChorusForm : public TFXChannelForm {
public:
  explicit TFXChorusForm(ui::TComponent* Owner);
  int RackEarGlyph() const override { return 3; }
};

class TFXPitchShiftForm : public TFXChannelForm {
public:
  explicit TFXPitchShiftForm(ui::TComponent* Owner);
  int RackEarGlyph() const override { return 4; }
};

class TFXEnhancerForm : public TFXChannelForm {
public:
  explicit TFXEnhancerForm(ui::TComponent* Owner);
  tKXButton32 *EnLoListenButton = nullptr, *EnMidListenButton = nullptr, *EnHiListenButton = nullptr;
  tKXButton32* ActiveListenButton = nullptr;
  int RackEarGlyph() const override { return 5; }
  tIndicator32* GetAssociatedButton(uint32_t Header) override;
  void EnListenButtonChange(tKXButton32* Button);
  // No band stays soloed once the panel goes.
  void ReleaseListen();

protected:
  void Closing() override;
};

// The table-driven reverbs and their non-linear kinds.
class TFXfReverbForm : public TFXChannelForm {
public:
  explicit TFXfReverbForm(ui::TComponent* Owner);
  ~TFXfReverbForm() override;
  tKXButton32* ViewGraphButton = nullptr;
  // The panel's reverb graph, none when closed.
  TReverbGraphicsForm* GraphicsForm = nullptr;
  int RackEarGlyph() const override { return 2; }
  void SetChannel(tConsoleList* aChannel) override;
  // Beside a strip: with "View Reverb graph" on the graph opens by itself;
  // an open graph follows the channel while the panel has its graph key.
  void AssignModuleControllers(int aWS) override;
  // The controller changes, and the graph hears which knob moved.
  void ControllerChange(ui::TObject* Sender) override;
  // A knob shows a new value (from the operator or its controller).
  void RotaryValueChange(ui::TObject* Sender);
  // The graph key beside a strip: the screen's graph goes, the choice
  // passes to "View Reverb graph" and an "on" opens this panel's graph.
  void ViewGraphButtonChange();
  // The graph in the panel's parent, for its graph key and this panel.
  void CreateGraphicsForm();
  void CloseGraphicsForm();

protected:
  void Closing() override;
};

class TFXfNonLinForm : public TFXfReverbForm {
public:
  explicit TFXfNonLinForm(ui::TComponent* Owner, uint8_t SizeParameter = 27);
};

class TFXfNonLinThickForm : public TFXfNonLinForm {
public:
  explicit TFXfNonLinThickForm(ui::TComponent* Owner);
};

class TFXfNonLinReverseForm : public TFXfReverbForm {
public:
  explicit TFXfNonLinReverseForm(ui::TComponent* Owner);
};

class TFXfNonLinKickForm : public TFXChannelForm {
public:
  explicit TFXfNonLinKickForm(ui::TComponent* Owner, uint8_t SizeParameter = 12);
  int RackEarGlyph() const override { return 2; }
};

class TFXfNonLinAmbienceForm : public TFXfNonLinKickForm {
public:
  explicit TFXfNonLinAmbienceForm(ui::TComponent* Owner);
};

// The FX type of an FX channel: its controller's once a recall set it,
// until then the module's own; 0 without FX module.
int FXChannelType(tChannel* aChannel);

// The panel of the channel's FX type, in aControl (the rack's panel, or
// beside OwnerStrip its parent), for the channel; not yet shown.
TFXChannelForm* CreateFXTypeForm(ui::TWinControl* aControl, ui::TComponent* Owner, tChannel* aChannel,
                                 uint32_t anID, TChannelForm* OwnerStrip = nullptr);

// ---------------------------------------------------------------------------
// The rack.

class TEffectsForm : public TTouchForm {
public:
  static constexpr int kRackWidth = 731, kRackHeight = 651, kRowHeight = 93, kRows = 7, kEarWidth = 25;
  static constexpr int kScrollerWidth = 24, kMargin = 4, kTitleHeight = 30;
  static constexpr int kWidth = kMargin + kRackWidth + kMargin + kScrollerWidth + kMargin;
  static constexpr int kHeight = kTitleHeight + kRackHeight + kMargin;

  explicit TEffectsForm(ui::TComponent* Owner);
  ~TEffectsForm() override;

  tKXBevel32* RackBevel = nullptr;
  tVScroller32* Scroller = nullptr;
  tKXButton32* NewEffectButton = nullptr;
  ui::TPanel* RackPanel = nullptr;

  // The channel that "View FX auto" opened the rack for; 0 otherwise.
  uint16_t SoloedChannelOpened = 0;
  std::vector<TFXChannelForm*> FXForms;
  // The rack ears (with their glyph) and filler bevels of the layout.
  struct tRackSupport {
    tKXBevel32* Bevel;
    int Glyph;  // -1 for a filler
  };
  std::vector<tRackSupport> RackSupports;
  int32_t ScrollIndex = 0;
  uint16_t FXID = 0;
  bool RefreshRequired = false;

  void FormCreate() override;
  void FormClose();
  // Every panel goes; the rack is laid out again on the next tick.
  void ClearEffects();
  void DisplayEffects();
  void ClearPresetsButtons();
  void ScrollerChange();
  void NewEffectButtonChange();
  // A reverb panel's graph key: its channel's choice is kept and the rack
  // laid out again.
  void ViewGraphButtonChange(TFXfReverbForm* Panel);
  // Surface scroll keys (109 up, 110 down), as the main form passes them
  // on (window message 1301).
  void umWSController(int Control, int State);
  void WndProc(sys::TMessage& msg) override;
};

extern TEffectsForm* EffectsForm;
// FX channel numbers whose reverb panel shows its graph in the rack.
extern std::set<int> FXGraphViewSet;
// "View Reverb graph" and each screen's graph time scale in seconds.
extern bool ViewReverbGraph;
extern std::array<float, 8> ReverbGraphScales;
void InitReverbGraphScales();

// Command 710/0: -1 toggle, 0 close, 1 open, 2 raise or close.
void ViewEffects(int32_t Index, int32_t Value, bool ToNetwork);
// Command 710/1: opened for (and closed only by) a channel.
void ViewEffectsAuto(uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork);
void ViewReverbGraphCommand(uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork);
void ReverbGraphScaleCommand(uint16_t SubID, int32_t Index, uint32_t ValueBits, bool ToNetwork);

// The FX channels are about to change (made, replaced, freed): the open
// rack lets go of its panels at once and lays itself out again later.
void EffectsChanging();
// The main form's 100 ms tick: the rack is laid out again when marked.
void ServiceEffectsRack();

// Registers 710/0 to 710/3, lights the menu key while the rack is open,
// lets the strips' FX presets key open the FX presets panel and
// fills the tick's hook.
void RegisterEffectsCommands();
