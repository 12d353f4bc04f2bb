#include "screens/strips/ChannelForm.h"

#include <string>
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/lib/HookOwners.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "screens/strips/Readouts.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"
#include "platform/ui/Controls.h"
#include "screens/strips/ChannelMeterFrame.h"
#include "ui/kit/StripFrames.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/EQGraphs.h"
#include "screens/strips/Backgrounds.h"
#include "core/model/RackTable.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ModuleTypes.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ControllerIDs.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "core/model/ConsoleRec.h"
#include "core/modules/ControlGroup.h"
#include "core/modules/FaderModule.h"
#include "core/modules/InputModules.h"
#include "automation/AutomationState.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "ui/kit/Joystick32.h"
#include "ui/kit/Scrollers32.h"
#include "ui/kit/LCDbuttons.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripUndo.h"

tChannelFormHooks ChannelFormHooks;
bool AlwaysBrightBackground = false;

std::vector<tHookOwner> StripHookOwners() {
#define H(Name, Owner) tHookOwner{"ChannelFormHooks." #Name, Owner, bool(ChannelFormHooks.Name)}
  const char* surface = "surface/banks/SurfaceUnit";
  // Units still to come: the surface's unfold view and row keys and the
  // strip's surface rows.
  const char* surfaceRows = "surface/SurfaceUnit";
  const char* rows = "screens/strips/StripRows";
  const char* assign = "surface/assign/SurfaceAssign";
  return {
      H(OptionActive, surface),
      H(Function2Active, surface),
      H(InBankView, surfaceRows),
      H(OptionKeyHeld, surface),
      H(OptionAllLatched, "surface/banks/SurfaceUnit"),
      H(SurfaceStripForms, surface),
      H(LinkedSurface, surface),
      H(ChannelControllerChange, surface),
      H(SetAllAuxSwitch, surface),
      H(SetTouchTurnControl, surface),
      H(TouchTurnTarget, surface),
      H(ManualAssignment, rows),
      H(SetAssignedSend, rows),
      H(SetRowAssignment, rows),
      H(SwitchAssignedRow, rows),
      H(RowAssignMode, surfaceRows),
      H(DisplayRowLCDs, surfaceRows),
      H(AssignAuxesToRows, surfaceRows),
      H(SetMultiLink, "surface/groups/UnfoldChannel"),
      H(UnfoldChannels, surface),
      H(SendGateLEDs, assign),
      H(SetSwitchLED, assign),
      H(AssignRowControls, assign),
      H(AssignSurfaceRotary, assign),
      H(SurfaceRotary, assign),
      H(SurfaceSwitchControl, assign),
      H(AssignSurfaceLCD, assign),
      H(SetLCDKeyColours, assign),
      H(AssignSurfaceJoystick, assign),
      H(RowControlNumbers, assign),
      H(SendSurfaceMessage, assign),
      H(ClearSelectedChannelSection, assign),
      H(CentreScreen, assign),
      H(SendRotaryLEDs, assign),
      H(SendGainReductionLEDs, assign),
      H(AssignSurfaceFader, assign),
      H(AssignSurfaceSwitch, assign),
      H(SetSurfaceStripForm, assign),
      H(SendSurfaceLED, assign),
      H(AssignStripLCD, assign),
      H(SetStripLCDColours, assign),
      H(StripLCDKey, assign),
      H(LCDFunction, surface),
      H(PrevLCDFunction, surface),
      H(GetLCDButtonText, surface),
      H(StripBankCommand, surface),
      H(LCDFunctionKey, surface),
      H(StripChosen, surface),
      H(SetStripProcessingView, surface),
#undef H
#define F(Name, Owner) tHookOwner{"StripPanelFactories." #Name, Owner, bool(StripPanelFactories.Name)}
      F(CreateChannelSetupForm, "screens/io/setup/ChannelSetup"),
      F(CreateChannelFeedsForm, "screens/monitoring/ChannelFeeds"),
      F(CreateNoSoloSetupForm, "screens/monitoring/ChannelFeeds"),
      F(CreateDynamicsForm, "screens/processing/dynamics/DynamicsExpanded"),
      F(CreateVornePreAmpForm, "screens/processing/pellark/VornePanels"),
      F(CreateVorneEQForm, "screens/processing/pellark/VornePanels"),
      F(CreateVorneDynamicsForm, "screens/processing/pellark/VornePanels"),
      F(CreateAuxSendsForm, "screens/monitoring/AuxSendsPanels"),
      F(CreateAuxNodeExpandedForm, "screens/monitoring/AuxNodeExpanded"),
      F(SetAuxNode, "screens/monitoring/AuxNodeExpanded"),
      F(CreateExternalForm, "extcontrol/ExternalPanels"),
      F(PointEQGraphForm, "screens/processing/EQGraphForm"),
      F(CreateDynamicEQForm, "screens/processing/DynamicEQForm"),
      F(CreateChannelNamesForm, "screens/io/ChannelNamesForm"),
      F(DisplayPresetsForm, "screens/processing/PresetsPanel"),
      F(OpenChannelCopyForm, "screens/io/setup/ChannelSetup"),
      F(HandOverPresetsForm, "screens/processing/PresetsPanel"),
      F(HandOverFXPresetsForm, "screens/processing/FXPresetsPanel"),
      F(ChannelFormFreed, "screens/processing/FXPresetsPanel"),
#undef F
  };
}

namespace {
// The parameters whose moves run the fader starts: the fader and its mute.
constexpr uint8_t kFaderStartFader = 33, kFaderStartMute = 34;
bool IsSolo(const tController* c) { return c->ID.Module == 12 && (c->ID.Parameter == 3 || c->ID.Parameter == 228); }

// The module of a channel's list with this type and band.
tModule* FindListModule(const tConsoleList* List, uint8_t Type, uint8_t Band) {
  for (int i = 0; i < List->Count(); ++i) {
    auto* m = static_cast<tModule*>(List->Items(i));
    if (m && m->ID.Module == Type && m->ID.Band == Band) return m;
  }
  return nullptr;
}

// As the channel's own lookup: the module of the band first, then the
// module's other bands.
tController* FindListController(const tConsoleList* List, const tControlID& Id) {
  if (tModule* m = FindListModule(List, Id.Module, Id.Band))
    if (tController* c = m->FindController(Id.Band, Id.Parameter)) return c;
  for (int band = 0; band < 256; ++band) {
    tModule* m = FindListModule(List, Id.Module, uint8_t(band));
    if (!m) break;
    if (tController* c = m->FindController(Id.Band, Id.Parameter)) return c;
  }
  return nullptr;
}

}  // namespace

TChannelForm::TChannelForm(ui::TComponent* Owner, tConsoleList* aChannel, int aScreen)
    : ui::TForm(Owner), Channel(aChannel), Screen(aScreen) {
  UsesTouchTurn = IniSettings.MouseWheelTouchTurn;
}

TChannelForm::~TChannelForm() {
  Closing = true;
  if (OnFreed) std::exchange(OnFreed, nullptr)();
  ForgetScreenPanel(this);
  // The effect panels beside the strip go with it.
  while (!FXForms.empty()) {
    TChannelForm* f = FXForms.back();
    FXForms.pop_back();
    delete f;
  }
  if (StripPanelFactories.ChannelFormFreed) StripPanelFactories.ChannelFormFreed(*this);
  // The panel goes with the strip; its calling button is already ours to
  // leave alone.
  if (auto* routing = OpenPanels().Find<IRoutingPanelOpener>(); routing && RoutingForm) routing->StripFreed(*this);
  ClearTouchTurn();
  DropEnlargedReadouts(this);
  SetChannel(nullptr);
  // A bank that showed this screen builds a new one when it is shown again.
  if (ChannelBanks)
    for (int i = 0; i < ChannelBanks->Count(); ++i)
      for (TChannelForm*& f : ChannelBanks->Bank(i)->ChannelForms)
        if (f == this) f = nullptr;
}

tController* TChannelForm::BoundController(const tIndicator32* aControl) {
  return aControl ? reinterpret_cast<tController*>(aControl->Tag) : nullptr;
}

void TChannelForm::SwitchMulti() {
  DisconnectComponents(this);
  ConnectComponents(this);
  Invalidate();
}

tConsoleList* TChannelForm::GetOnTopChannel() const {
  if (!Channel) return nullptr;
  if (CopyToFolded)
    if (auto* ch = dynamic_cast<tChannel*>(Channel))
      if (tChannel* member = ch->GetMultiMember(ch->DataRec.OnTopIndex)) return member;
  return Channel;
}

tController* TChannelForm::GetMessageHeaderController(uint32_t aMessageHeader) const {
  tControlID id(uint8_t(aMessageHeader), uint8_t(aMessageHeader >> 8), uint8_t(aMessageHeader >> 16), 0, 0);
  if (aMessageHeader >> 24) {
    id.Band = 0;
    id.Channel = uint8_t(aMessageHeader >> 16);
    id.ChannelType = uint8_t(aMessageHeader >> 24);
    return TheConsole ? TheConsole->FindControllerID(id) : nullptr;
  }
  if (!Channel) return nullptr;
  tConsoleList* source = GetOnTopChannel();
  const uint8_t type = uint8_t(Channel->ChannelID() >> 8);
  const bool ownOnly = !ControllerCopyAllowed(id) && !(id.Module == 5 && id.Parameter == 20);
  const bool stereoBussSide = (type == 5 || type == 6) && Channel->ChannelStereoMode() == 2 &&
                              id.Module == 5 && id.Parameter >= 48 && id.Parameter <= 55;
  if (ownOnly || stereoBussSide) source = Channel;
  id.SetIDhi(source->ChannelID());
  return FindListController(source, id);
}

void TChannelForm::ConnectControl(tIndicator32* aControl) {
  if (!aControl || aControl->MessageHeader() == 0 || !Channel || aControl->Tag) return;
  tController* c = GetMessageHeaderController(aControl->MessageHeader());
  if (!c) return;
  aControl->Tag = reinterpret_cast<intptr_t>(c);
  ShowControllerValue(aControl, c, true);
  c->Tallys.AddObject(aControl);
}

void TChannelForm::DisconnectControl(tIndicator32* aControl) {
  tController* c = BoundController(aControl);
  if (!c) return;
  c->Tallys.RemoveObject(aControl);
  aControl->Tag = 0;
}

void TChannelForm::ReconnectControl(tIndicator32* aControl, uint32_t aMessageHeader) {
  DisconnectControl(aControl);
  aControl->SetMessageHeader(aMessageHeader);
  ConnectControl(aControl);
  if (tController* c = BoundController(aControl)) c->Changes &= uint16_t(~chBindingEcho);
}

void TChannelForm::ConnectComponents(ui::TComponent* Container) {
  for (int i = 0; i < Container->ComponentCount(); ++i) {
    ui::TComponent* c = Container->Components(i);
    if (auto* ind = dynamic_cast<tIndicator32*>(c))
      ConnectControl(ind);
    else if (dynamic_cast<ui::TFrame*>(c))
      ConnectComponents(c);
  }
}

void TChannelForm::DisconnectComponents(ui::TComponent* Container) {
  if (!Channel) return;
  for (int i = 0; i < Container->ComponentCount(); ++i) {
    ui::TComponent* c = Container->Components(i);
    if (auto* ind = dynamic_cast<tIndicator32*>(c))
      DisconnectControl(ind);
    else if (dynamic_cast<ui::TFrame*>(c))
      DisconnectComponents(c);
  }
}

void TChannelForm::SetChannel(tConsoleList* aChannel) {
  ReadoutsActive = false;
  LastControlPressed = nullptr;
  ClearTouchTurn();
  if (EQGraph) {
    delete EQGraph;
    EQGraph = nullptr;
    if (EQGraphIndicator) EQGraphIndicator->SetVisible(true);
  }
  if (Channel)
    if (auto* ch = dynamic_cast<tChannel*>(Channel); ch && ch->ChannelForms) ch->ChannelForms->Remove(this);
  DisconnectComponents(this);
  Channel = aChannel;
  if (Channel) {
    ConnectComponents(this);
    if (auto* ch = dynamic_cast<tChannel*>(Channel); ch && ch->ChannelForms) ch->ChannelForms->Add(this);
    CreateEQGraph();
  }
  ReadoutsActive = true;
}

void TChannelForm::AssignMouseHandlerAndVisualProperties(ui::TComponent* Comp) {
  for (int i = 0; i < Comp->ComponentCount(); ++i) {
    ui::TComponent* c = Comp->Components(i);
    if (auto* ind = dynamic_cast<tIndicator32*>(c)) {
      ind->OnMouseDown = [this](ui::TObject* s, ui::TMouseButton b, ui::TShiftState, int x, int y) {
        IndicatorMouseDown(s, b, x, y);
      };
      ind->OnMouseUp = [this](ui::TObject* s, ui::TMouseButton b, ui::TShiftState, int, int) {
        IndicatorMouseUp(s, b);
      };
    } else if (dynamic_cast<ui::TFrame*>(c)) {
      AssignMouseHandlerAndVisualProperties(c);
    }
  }
}

namespace {
void StopRotaryMouse(ui::TComponent* Container) {
  for (int i = 0; i < Container->ComponentCount(); ++i) {
    ui::TComponent* c = Container->Components(i);
    if (auto* r = dynamic_cast<tRotary32*>(c))
      r->UseMouse = false;
    else if (dynamic_cast<ui::TFrame*>(c))
      StopRotaryMouse(c);
  }
}
}  // namespace

void TChannelForm::SetLeftButtonTouch(bool ForButtons, bool DisableRotaries) {
  if (LeftButtonTouch != ForButtons) {
    LeftButtonTouch = ForButtons;
    for (tIndicator32* k : SendRowSwitches()) k->UseMouse = !ForButtons;
  }
  if (DisableRotaries) StopRotaryMouse(this);
}

namespace {
// A drawn control's point in the coordinates of the form that shows it.
ui::TPoint FormPoint(const TChannelForm* Form, const tIndicator32* Control, int X, int Y) {
  const ui::TPoint self = Form->Parent() ? Form->FormOrigin() : ui::TPoint{};
  const ui::TPoint parent = Control->Parent() ? Control->Parent()->FormOrigin() : ui::TPoint{};
  return {parent.X - self.X + Control->Left() + X, parent.Y - self.Y + Control->Top() + Y};
}
// The control whose pointer press is being passed on as a touch.
const tIndicator32* PointerPressed = nullptr;
}  // namespace

void TChannelForm::IndicatorMouseDown(ui::TObject* Sender, ui::TMouseButton Button, int X, int Y) {
  auto* ind = dynamic_cast<tIndicator32*>(Sender);
  if (!ind) return;
  if (Button != ui::TMouseButton::mbRight && !(Button == ui::TMouseButton::mbLeft && LeftButtonTouch)) return;
  // The mouse acts exactly as a finger on the touch screen.
  const ui::TPoint p = FormPoint(this, ind, X, Y);
  sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(ui::tsTouch), ui::TouchPoint(p.X, p.Y), 0};
  PointerPressed = ind;
  WndProc(m);
  PointerPressed = nullptr;
}

void TChannelForm::IndicatorMouseUp(ui::TObject* Sender, ui::TMouseButton Button) {
  auto* ind = dynamic_cast<tIndicator32*>(Sender);
  if (!ind) return;
  if (Button != ui::TMouseButton::mbRight && !(Button == ui::TMouseButton::mbLeft && LeftButtonTouch)) return;
  const ui::TPoint p = FormPoint(this, ind, 0, 0);
  sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(ui::tsRelease), ui::TouchPoint(p.X, p.Y), 0};
  WndProc(m);
}

namespace {
// The fader-start, auto-PFL and backstop checks of a fader or mute move,
// by the module that owns the fader.
void CheckFaderStarts(tController* Control, uint8_t Parameter, uint8_t OldPos, uint8_t NewPos) {
  const int backstop = ActiveBackstopOffset();
  const auto lo = uint8_t(std::clamp(backstop + FaderStartSettings.FaderStartDown, 0, 255));
  const auto hi = uint8_t(std::clamp(backstop + FaderStartSettings.FaderStartUp, 0, 255));
  if (auto* f = dynamic_cast<tFaderModule*>(Control->Parent))
    f->CheckFaderStarts(Parameter, OldPos, NewPos, lo, hi);
  else if (auto* g = dynamic_cast<tControlGroup*>(Control->Parent))
    g->CheckFaderStarts(Parameter, OldPos, NewPos, lo, hi);
}
}  // namespace

void TChannelForm::ControllerChange(ui::TObject* Sender) {
  auto* ind = dynamic_cast<tIndicator32*>(Sender);
  // The LCD key acts in the surface's LCD function, bound or not.
  if (ind && ind == StripLCDButton()) {
    LCDButtonPressed(ind->Value());
    // The automation key (AUTO_REC PLAY) steps its mode itself.
    constexpr int kAutomationKeyFunction = 17;
    if (EffectiveLCDFunction() == kAutomationKeyFunction) return;
  }
  tController* c = BoundController(ind);
  if (!c) return;
  UpdateController(c, ind->CurveValue());
  if (Screen >= 1 && Screen <= kSurfaceCount && ChannelFormHooks.ChannelControllerChange)
    ChannelFormHooks.ChannelControllerChange(Screen, c);
  if (!MainFaderFrame) return;
  if (ind == MainFaderFrame->Fader) {
    const auto raw = uint8_t(std::clamp(ind->Value(), 0, 255));
    CheckFaderStarts(c, kFaderStartFader, PrevFaderPos, raw);
    PrevFaderPos = raw;
  } else if (ind == MainFaderFrame->MuteButton1) {
    CheckFaderStarts(c, kFaderStartMute, 0, uint8_t(std::clamp(ind->Value(), 0, 255)));
  }
}

void TChannelForm::UpdateController(tController* Control, float Value) {
  if (!Control) return;
  if (Control->Changes & chBindingEcho) {
    // The echo of a binding, not a move of the operator.
    Control->Changes &= uint16_t(~chBindingEcho);
    return;
  }
  const tControlID& cid = Control->ID;
  if (CopyToFolded && cid.Module == 12 && cid.Parameter == 238 && Value != 0) Value += 1;
  const float delta = Value - Control->NextValue;
  const bool option = ChannelFormHooks.OptionActive && ChannelFormHooks.OptionActive(Screen);
  bool allowed = Control->SecurityCheck(Screen);
  if (allowed && IsSolo(Control) && Value != 0) {
    // Past the solo resources the strip refuses here, so the box opens on
    // the strip's own screen rather than where the engine side would show it.
    auto* fm = dynamic_cast<tFaderModule*>(Control->Parent);
    if (fm && !fm->CanSolo()) {
      allowed = false;
      ShowMaximumSolosWarning(Screen);
    }
  }
  if (!allowed) {
    // The touch control moved; put it back where the controller stands.
    Control->StoreTallyOutput(true);
    return;
  }
  if (Control->Changes == 0 && Control->AutoNullRec) AutoNulls.FreeItem(Control->AutoNullRec);
  const uint8_t p = Control->ID.Parameter, t = Control->ID.Module;
  if ((p == 7 && (t == 6 || t == 9)) || (p == 2 && t >= 26 && t <= 30)) CurrentDelayScreen = Screen;
  if (Control->FlashLevel != 0) {
    // A flashing control is switched off whatever was pressed; NextValue is
    // set first so that the switch to 0 counts as a change.
    Control->NextValue = 1;
    Control->SetFromSurface(option, 0);
    return;
  }
  tConsoleList* owner = Control->Channel();
  LinkedChannelCopy(Control, owner == Channel || !owner ? Channel : owner, Value, delta, option);
  OptionAllCopy(Control, Value, delta);
  // An edit that snapshots keep can be undone on this screen.
  if (Control->Lib && Control->Lib->SnapshotType != 0) EnableChannelUndo(Screen, owner ? owner : Channel, CopyToFolded);
}

void TChannelForm::LinkedChannelCopy(tController* Control, tConsoleList* Target, float Value, float Delta,
                                     bool Option) {
  Control->TouchModeChange();
  Control->SetFromSurface(Option, Value);
  if (!Target) return;
  const tControlID& id = Control->ID;
  uint8_t kind = id.Module == 12 && id.Parameter == 5 ? 2 : (Control->Lib ? Control->Lib->GangFlag : 0);
  if (kind > 1 && Control->Parent && Control->Parent->GetGangFlag(Control) > 1 &&
      (Control->Changes & (chMultiCopy | chNotGanged)))
    kind = 0;
  bool relative = false;
  switch (kind) {
    case 0:
      if (!IsSolo(Control)) return;
      break;
    case 1: {
      const uint8_t type = Control->Lib ? Control->Lib->DataType : 0;
      if (type > 1) return;
      relative = type == 1;
      break;
    }
    case 2: break;
    case 3: relative = true; break;
    default: return;
  }
  if (auto* ch = dynamic_cast<tChannel*>(Target))
    ch->CopyControllerUpdate(id, relative ? Delta : Value, relative, false, false, Option, false, CopyToFolded);
  else
    Target->CopyControllerUpdate(Control, relative ? Delta : Value);
}

void TChannelForm::SetReadout(tKXLabel32* Readout, tKXLabel32* UnitLabel) {
  tController* c = BoundController(Readout);
  if (!c) return;
  const std::string units = c->Lib ? c->Lib->Units : std::string();
  std::string text;
  if (units == "Hz") {
    float v = c->OutputValue;
    if (c->ID.Module == 7 || c->ID.Module == 27) v *= c->ID.Band == 0 ? 0.8f : c->ID.Band == 1 ? 1.25f : 1.0f;
    FormatFrequency(UnitLabel, text, v);
  } else {
    FormatDelay(UnitLabel, units == "S" ? c->ID.ChannelType : 0, text, c->OutputValue);
  }
  if (text.size() > 31) text.resize(31);
  UpdateReadout(Readout, text);
}

void TChannelForm::UpdateReadout(tKXLabel32* Readout, const std::string& aString) {
  if (!Readout) return;
  const std::string text = aString.substr(0, 31);
  if (text == Readout->Caption()) return;
  const bool shown = Screen == 0 || !ChannelFormHooks.InBankView || ChannelFormHooks.InBankView(Screen);
  if (shown && ReadoutsActive) EnlargeReadout(Readout);
  Readout->SetCaption(text);
}

void TChannelForm::ReadoutValueChange(ui::TObject* Sender) {
  auto* r = dynamic_cast<tKXLabel32*>(Sender);
  tController* c = BoundController(r);
  if (!c || r->Caption().find('|') != std::string::npos) return;
  std::string text;
  c->GetStringValue(false, text, c->Value);
  UpdateReadout(r, text);
}

void TChannelForm::FiltersFrameHiFilterReadoutValueChange(ui::TObject* Sender) {
  auto* readout = dynamic_cast<tKXLabel32*>(Sender);
  auto* frame = readout ? dynamic_cast<TFiltersFrame*>(readout->Parent()) : nullptr;
  if (frame) SetReadout(readout, frame->HiFilterReadoutLabel);
}

void TChannelForm::FiltersFrameLoFilterReadoutValueChange(ui::TObject* Sender) {
  auto* readout = dynamic_cast<tKXLabel32*>(Sender);
  auto* frame = readout ? dynamic_cast<TFiltersFrame*>(readout->Parent()) : nullptr;
  if (frame) SetReadout(readout, frame->LoFilterReadoutLabel);
}

void TChannelForm::WireFilterReadouts(TFiltersFrame* Frame) {
  if (!Frame) return;
  if (Frame->HiFilterReadout)
    Frame->HiFilterReadout->OnValueChange = [this](ui::TObject* s) { FiltersFrameHiFilterReadoutValueChange(s); };
  if (Frame->LoFilterReadout)
    Frame->LoFilterReadout->OnValueChange = [this](ui::TObject* s) { FiltersFrameLoFilterReadoutValueChange(s); };
}

// --- Option/All ----------------------------------------------------------------------------

namespace {
// The kind of channel a strip shows for the Option/All copy: its type, a
// buss leg counted as its buss.
int OptionAllKind(tChannel* ch) {
  const int type = ch->ID() >> 8;
  if (type == cgBussLegs)
    if (tChannel* buss = ch->MainChannel()) return buss->ID() >> 8;
  return type;
}
bool StereoBuss(tChannel* ch) { return IsBussOutputGroup(ch->ID() >> 8) && ch->StereoMode() > 1; }
}  // namespace

void TChannelForm::OptionAllCopy(tController* Control, float Value, float Delta) {
  if (!ChannelFormHooks.SurfaceStripForms) return;
  auto* source = dynamic_cast<tChannel*>(GetOnTopChannel());
  if (!source || source->DataRec.GangMember != 0) return;
  if (ChannelFormHooks.OptionAllLatched && ChannelFormHooks.OptionAllLatched()) return;
  const bool held = (ChannelFormHooks.OptionKeyHeld && ChannelFormHooks.OptionKeyHeld(Screen)) ||
                    (ui::KeyboardShiftState() & ui::ssCtrl);
  if (!held) return;
  const int type = source->ID() >> 8;
  if (type == cgBussLegs || source->DataRec.MultiChannelID != 0) return;
  if (StereoBuss(source) && !CopyToFolded) return;
  const tControllerLibrary* lib = Control->Lib;
  if (!lib) return;
  bool relative = false;
  switch (lib->GangFlag) {
    case 1:
      if (lib->DataType > 1) return;
      relative = lib->DataType == 1;
      break;
    case 2: break;
    case 3: relative = true; break;
    default: return;
  }
  const int kind = OptionAllKind(source);
  const bool phase = Control->ID.Module == 11 && Control->ID.Parameter == 2;
  std::vector<tConsoleList*> seen;
  for (TChannelForm* f : ChannelFormHooks.SurfaceStripForms(Screen)) {
    if (!f || !f->Channel) continue;
    // A channel on two strips takes the copy once.
    if (std::find(seen.begin(), seen.end(), f->Channel) != seen.end()) continue;
    seen.push_back(f->Channel);
    if (f == this) continue;
    auto* shown = dynamic_cast<tChannel*>(f->Channel);
    if (!shown) continue;
    tChannel* target = (shown->ID() >> 8) == cgMultis ? shown : dynamic_cast<tChannel*>(f->GetOnTopChannel());
    if (!target || target == source || target->ExcludeOptionAll() || OptionAllKind(target) != kind) continue;
    if (phase && StereoBuss(target)) continue;
    tControlID id = Control->ID;
    id.SetIDhi(target->ID());
    tController* c = target->FindController(id);
    if (!c) continue;
    c->Changes |= chNotGanged;
    float v = Value;
    if (relative) {
      v = c->NextValue + Delta;
      // Never more than one full range beyond either end of the law.
      if (c->Lib && c->Lib->ResponseLUT) {
        const auto& lut = *c->Lib->ResponseLUT;
        const float range = lut[255] - lut[0];
        v = std::clamp(v, std::min(lut[0], lut[255]) - std::abs(range), std::max(lut[0], lut[255]) + std::abs(range));
      }
    }
    c->TouchModeChange();
    c->SetFromSurface(false, v);
    target->CopyControllerUpdate(id, relative ? Delta : v, relative, false, false, false, false, f->CopyToFolded);
  }
}

// --- looks ---------------------------------------------------------------------------------

namespace {
void RepaintBackgrounds(ui::TComponent* Container, const std::string& OwnerName, int ID, int Height, bool Assigned,
                        bool Bright) {
  for (int i = 0; i < Container->ComponentCount(); ++i) {
    ui::TComponent* c = Container->Components(i);
    if (auto* bevel = dynamic_cast<tKXBevel32*>(c); bevel && bevel->Name == "BackgroundBevel") {
      if (gfx::TBitmap32* picture = GetStripBackground(OwnerName, ID, Height, Assigned, Bright)) {
        bevel->SetNumGlyphs(1);
        bevel->SetGlyphs(picture);
        bevel->Invalidate();
      }
    } else if (auto* image = dynamic_cast<ui::TImage32*>(c); image && image->Name == "BackgroundImage") {
      if (gfx::TBitmap32* picture = GetStripBackground(OwnerName, ID, Height, Assigned, Bright)) {
        image->Bitmap.Assign(*picture);
        image->Invalidate();
      }
    } else if (auto* frame = dynamic_cast<ui::TFrame*>(c)) {
      RepaintBackgrounds(frame, frame->Name, ID, frame->Height(), Assigned, Bright);
    }
  }
}
}  // namespace

void TChannelForm::SwitchFrameBackground(ui::TComponent* aComponent, int ID, bool Disabled, bool Assigned) {
  // The bright variant's flag rides above the type: a strip showing a
  // buss leg or a folded buss still takes its type's pictures.
  const int bright = ID >= kBrightNumber ? kBrightNumber : 0;
  if (bright) ID -= bright;
  if (ID >= cgInternalSources && ID <= cgLastInputSockets) ID = cgInternalSources;
  else if (ID >= cgInternalOutputs && ID <= cgLastOutputSockets) ID = cgInternalOutputs;
  else if (ID > cgFennikRack && ID != -1) return;
  if (bright) ID += bright;
  for (int i = 0; i < aComponent->ComponentCount(); ++i) {
    ui::TComponent* c = aComponent->Components(i);
    auto* frame = dynamic_cast<ui::TFrame*>(c);
    if (frame && !frame->Visible()) continue;
    bool bright = AlwaysBrightBackground || Disabled;
    bool assigned = Assigned;
    if (dynamic_cast<TFaderMuteFrame*>(c)) {
      bright = true;
      assigned = false;
    } else if (dynamic_cast<TInputFrame*>(c) || dynamic_cast<TBussRoutingFrame*>(c) ||
               dynamic_cast<TChannelMeterFrame*>(c) || (frame && frame->Name == "BussTrimFrame")) {
      bright = true;
    }
    if (frame) {
      RepaintBackgrounds(frame, frame->Name, ID, frame->Height(), assigned, bright);
    } else if (auto* bevel = dynamic_cast<tKXBevel32*>(c); bevel && bevel->Name == "BackgroundBevel") {
      // The background is the owner's: a frame's own, not the form's, whose
      // cached picture every strip shares.
      if (gfx::TBitmap32* picture = GetStripBackground(aComponent->Name, ID, bevel->Height(), assigned, bright)) {
        bevel->SetNumGlyphs(1);
        bevel->SetGlyphs(picture);
      }
    } else if (auto* image = dynamic_cast<ui::TImage32*>(c); image && image->Name == "BackgroundImage") {
      if (gfx::TBitmap32* picture = GetStripBackground(aComponent->Name, ID, image->Height(), assigned, bright)) {
        image->Bitmap.Assign(*picture);
        image->Invalidate();
      }
    }
  }
  Invalidate();
}

void TChannelForm::SwitchAssignHighlight(bool) {}

void TChannelForm::SetFaderResponse(bool UseBackstop) {
  if (!MainFaderFrame || !MainFaderFrame->Fader) return;
  // Only the faders of channels and busses stop at the backstop.
  if (Channel) {
    const int type = Channel->ChannelID() >> 8;
    if (!IsStripGroup(type) && type != cgMultis) return;
  }
  const tResponseSeed* seed = UseBackstop ? &BackstopFaderSeed() : NormalFaderSeed();
  if (seed) MainFaderFrame->Fader->SetResponseCurve(*seed);
  if (tController* c = BoundController(MainFaderFrame->Fader)) ShowControllerValue(MainFaderFrame->Fader, c, true);
}

void TChannelForm::SetSocketButtons(int32_t aRoute, tIndicator32* Button1, tIndicator32* Button4,
                                    tIndicator32* Button3, tIndicator32* Button2) {
  const uint16_t socket = uint16_t(uint32_t(aRoute) >> 16);
  // A line/mic socket feeds no phantom power while it is set to line.
  bool lineInput = false;
  if (SocketTypeHasParameter(SocketType(socket), ci::socket::LineMic) && Channel)
    if (tConsoleList* s = Channel->ChannelOfID(socket))
      if (tModule* m = FindListModule(s, mtInputSocket, 0))
        if (tController* lineMic = m->FindController(0, ci::socket::LineMic)) lineInput = lineMic->Value == 0;
  for (tIndicator32* b : {Button1, Button4, Button3, Button2}) {
    if (!b) continue;
    const int p = int(b->MessageHeader() & 0xFF);
    bool shown = SocketHasParameter(socket, p);
    if (p == ci::socket::Phantom && lineInput) shown = false;
    b->SetVisible(shown);
  }
}

void TChannelForm::SetMultiLinkButton(tIndicator32* aButton) {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!aButton || !ch) return;
  const int m = ch->DataRec.MultiLinked, glyphs = aButton->NumGlyphs();
  // Glyph 0 is "not linked"; the link sets take the others from the last
  // one down, round again when there are more sets than glyphs.
  aButton->SetValue(m == 0 || glyphs <= 1 ? 0 : glyphs - ((m - 1) % (glyphs - 1)) - 1);
}

void TChannelForm::CreateEQGraph() {
  if (!EQGraphIndicator || EQGraph) return;
  tConsoleList* top = GetOnTopChannel();
  if (!top) return;
  tModule* filters = FindListModule(top, 7, 0);
  tModule* eq = FindListModule(top, 4, 0);
  if (!filters && !eq) return;
  EQGraph = new tEQGraph(filters, gfx::TRect{10, 2, 78, 47}, EQGraphIndicator, eq);
  EQGraph->SetParent(EQGraphIndicator->Parent());
  EQGraph->OnMouseDown = EQGraphIndicator->OnMouseDown;
  EQGraph->OnMouseUp = EQGraphIndicator->OnMouseUp;
}

// --- touch-turn ------------------------------------------------------------------------------

namespace {
bool OwnedBy(const ui::TComponent* c, const ui::TComponent* Form) {
  for (; c; c = c->Owner())
    if (c == Form) return true;
  return false;
}
}  // namespace

tIndicator32* TChannelForm::GetAssociatedButton(uint32_t) { return nullptr; }

void TChannelForm::ClearTouchTurn() {
  if (!ChannelFormHooks.TouchTurnTarget || !ChannelFormHooks.SetTouchTurnControl) return;
  tIndicator32* target = ChannelFormHooks.TouchTurnTarget(Screen);
  if (target && OwnedBy(target, this)) ChannelFormHooks.SetTouchTurnControl(Screen, nullptr, nullptr);
}

void TChannelForm::RotaryValueChange(ui::TObject* Sender) {
  auto* c = dynamic_cast<tIndicator32*>(Sender);
  tController* bound = BoundController(c);
  if (!UsesTouchTurn || !bound || !c->OnChange) return;
  if (c->CurveValue() != bound->OutputValue) c->OnChange(c);
}

void TChannelForm::WndProc(sys::TMessage& msg) {
  if (msg.Msg == sys::UM_SURFACE_INPUT) {
    umWSController(msg);
    return;
  }
  if (msg.Msg != ui::UM_TOUCHSCREEN) {
    ui::TForm::WndProc(msg);
    return;
  }
  if (!Channel) {
    msg.Result = 0;
    return;
  }
  const int state = int(msg.WParam & 0xFF);
  if (state == ui::tsMove) {
    // A finger moving after a touch slides the control it touched, when
    // that control took the touch; the kit's forms slide only scrollers.
    msg.Result = 0;
    tIndicator32* c = LastControlPressed;
    if (c && c->TouchCount > 0 && TakesTouch(c)) {
      const int x = int16_t(msg.LParam & 0xFFFF), y = int16_t((msg.LParam >> 16) & 0xFFFF);
      const ui::TPoint self = Parent() ? FormOrigin() : ui::TPoint{};
      const ui::TPoint o = c->Parent() ? c->Parent()->FormOrigin() : ui::TPoint{};
      c->Slide(x - (o.X - self.X) - c->Left(), y - (o.Y - self.Y) - c->Top());
    }
    return;
  }
  if (state == ui::tsTouch) {
    msg.Result = 0;
    const int x = int16_t(msg.LParam & 0xFFFF), y = int16_t((msg.LParam >> 16) & 0xFFFF);
    auto* control = dynamic_cast<tIndicator32*>(FindTouchControl(x, y));
    LastControlPressed = control;
    const bool turnable = dynamic_cast<tRotary32*>(control) || dynamic_cast<tHSlider32*>(control);
    if (UsesTouchTurn && turnable && ChannelFormHooks.SetTouchTurnControl &&
        (!ChannelFormHooks.TouchTurnTarget || ChannelFormHooks.TouchTurnTarget(Screen) != control)) {
      tIndicator32* target = control;
      tIndicator32* push = GetAssociatedButton(control->MessageHeader());
      ChooseTouchTurnTarget(target, push);
      if (!ChannelFormHooks.TouchTurnTarget || ChannelFormHooks.TouchTurnTarget(Screen) != target)
        ChannelFormHooks.SetTouchTurnControl(Screen, target, push);
      return;
    }
    ui::TFrame* frame = TouchedFrame(control, x, y);
    if (RowAssignmentTouch(frame, control)) return;
    if (!control || !TakesTouch(control)) {
      // Nothing under the finger takes it: the section itself was touched.
      // Its slide and release go nowhere.
      FrameTouch(frame, control, x, y);
      return;
    }
    // A key that took the pointer's press itself has it already: a second
    // touch would make a single press act twice. Its release is its own
    // too.
    if (control == PointerPressed && control->TouchCount > 0) return;
  }
  ui::TForm::WndProc(msg);
}

ui::TFrame* TChannelForm::TouchedFrame(const tIndicator32* Control, int X, int Y) const {
  // The section that holds the control; without one, the topmost shown
  // section under the point.
  for (const ui::TControl* c = Control; c; c = c->Parent())
    if (c->Parent() == this) return const_cast<ui::TFrame*>(dynamic_cast<const ui::TFrame*>(c));
  for (int i = ControlCount() - 1; i >= 0; --i) {
    auto* f = dynamic_cast<ui::TFrame*>(Controls(i));
    if (f && f->Visible() && f->BoundsRect().Contains(X, Y)) return f;
  }
  return nullptr;
}

bool TChannelForm::TakesTouch(const tIndicator32* Control) const {
  if (AllowFaderTouch) return true;
  // A joystick is moved by the finger (the object or the surround pan it
  // places has no rotary of its own).
  if (dynamic_cast<const tKXButton32*>(Control) || dynamic_cast<const tEQGraph*>(Control) ||
      dynamic_cast<const tJoystick32*>(Control) ||
      (dynamic_cast<const tVScroller32*>(Control) && !dynamic_cast<const tHScroller32*>(Control)))
    return true;
  if (auto* label = dynamic_cast<const tKXLabel32*>(Control)) {
    const gfx::TRect& r = label->TouchRect;
    const bool ownRect = r.Width() > 0 && r.Height() > 0 && !(r == label->BoundsRect());
    return label->Editable() || ownRect;
  }
  // Rotaries, sliders and meters belong to the surface's encoders and
  // faders: a finger on them touches their section.
  return false;
}

bool TChannelForm::IsAssignedStrip() const {
  tChannelBankRec* bank = ChannelBanks ? ChannelBanks->CurrentBank(Screen) : nullptr;
  return bank && nStrip != 0 && bank->AssignedStrip == nStrip;
}

bool TChannelForm::AssignedToCentre() const {
  const int centre = ChannelFormHooks.CentreScreen ? ChannelFormHooks.CentreScreen() : 0;
  return (Screen == 1 || Screen == 2) && centre == Screen;
}

void TChannelForm::SelectStripAtSend(int Send) {
  if (IsAssignedStrip()) {
    DisplayAuxSendsForm(Send + 1);
    if (TheConsole)
      if (auto* ch = dynamic_cast<tChannel*>(Channel)) TheConsole->SetLastAssignedChannel(ch, Screen);
  } else if (ChannelFormHooks.ManualAssignment) {
    ChannelFormHooks.ManualAssignment(*this);
  }
}

namespace {
bool PanelOpen(int Screen, tStripPanel Kind) { return ScreenPanel(Screen, Kind) != nullptr; }
constexpr uint8_t kFrameSends = mtAuxSend, kFrameMatrixSends = mtMatrixSend;
}  // namespace

bool TChannelForm::RowAssignmentTouch(ui::TFrame* Frame, tIndicator32* Control) {
  if (!Control) return false;
  const int kind = Frame ? Frame->HelpContext & 0xFF : 0;
  const int mode = ChannelFormHooks.RowAssignMode ? ChannelFormHooks.RowAssignMode(Screen) : 0;
  const bool sendFrame = kind == kFrameSends || kind == kFrameMatrixSends;
  if (!sendFrame && mode == 0) return false;
  const int send = SendScrollIndex + Control->HelpContext;
  if (Screen == 0) {
    if (ChannelFormHooks.SetAssignedSend) ChannelFormHooks.SetAssignedSend(*this, send);
    return true;
  }
  if (PanelOpen(Screen, tStripPanel::AuxSends)) {
    if (ChannelFormHooks.ManualAssignment) ChannelFormHooks.ManualAssignment(*this);
    return true;
  }
  int row = mode, rows = 1;
  if (mode == 0) {
    rows = 0;
    for (int r = 1; r <= 3; ++r)
      if (!AssignedRowLocked[size_t(r)]) {
        if (row == 0) row = r;
        ++rows;
      }
  }
  const bool turnable = dynamic_cast<tRotary32*>(Control) || dynamic_cast<tHSlider32*>(Control);
  if (!turnable || Control->MessageHeader() == 0) return true;
  if (row == 0) {
    SelectStripAtSend(send);
    return true;
  }
  if (mode != 0) {
    if (ChannelFormHooks.SetRowAssignment) ChannelFormHooks.SetRowAssignment(*this, row, Control);
    return true;
  }
  if (sendFrame && send >= AssignedSend && send <= AssignedSend + rows - 1) {
    SelectStripAtSend(send);
    return true;
  }
  // The unlocked rows follow the touched send on every strip of the surface.
  const uint32_t id = (Control->MessageHeader() & 0xFF00FFFFu) | uint32_t(uint8_t(send)) << 16;
  std::vector<TChannelForm*> strips;
  if (ChannelFormHooks.SurfaceStripForms) strips = ChannelFormHooks.SurfaceStripForms(Screen);
  if (std::find(strips.begin(), strips.end(), this) == strips.end()) strips.push_back(this);
  for (TChannelForm* f : strips) {
    if (!f) continue;
    f->AssignedSend = uint8_t(send);
    if (ChannelFormHooks.SwitchAssignedRow) ChannelFormHooks.SwitchAssignedRow(*f, id);
  }
  if (Screen >= 1 && Screen <= kSurfaceCount - 1 && ChannelFormHooks.DisplayRowLCDs) ChannelFormHooks.DisplayRowLCDs(Screen);
  return true;
}

namespace {
// Frame kinds (the section's help-context number): the low byte is the
// module type the section shows; these have no module of their own.
constexpr int kFrameNone = 21;  // a section that opens nothing
// The fader module's talk-to-direct level, the row the talk section
// assigns.
constexpr uint8_t kTalkLevel = 30;
// The dynamics panel's row for a touched dynamics band: the compressor's
// bands 0 and 2 the first row, band 1 the multiband row, the gate (band 3)
// its own; -1 for none.
int DynamicsRow(int Band) {
  switch (Band) {
    case 0: case 2: return 1;
    case 1: return 0;
    case 3: return 3;
    default: return -1;
  }
}
bool Named(const tIndicator32* c, const char* Name) { return c && c->Name == Name; }
}  // namespace

void TChannelForm::FrameTouch(ui::TFrame* Frame, tIndicator32* Control, int X, int Y) {
  const int kind = Frame ? Frame->HelpContext : 0;
  const int low = kind & 0xFF, high = (kind >> 8) & 0xFF;
  if (low == 0) return;
  tChannelBankRec* bank = ChannelBanks ? ChannelBanks->CurrentBank(Screen) : nullptr;
  if (Screen != 0 && !bank) return;
  auto* ch = dynamic_cast<tChannel*>(Channel);
  const int type = Channel->ChannelID() >> 8;
  const bool pivex = IsPivexGroup(type);
  const int band = Control ? int((Control->MessageHeader() >> 16) & 0xFF) : 0;
  // A dynamics section opens the screen at its own row: the gate's for
  // anything in the gate section (its key label is a band 0 controller),
  // in the compressor's the row of the band touched, the compressor's
  // own for a free place or a control of another module.
  const bool dynamicsControl = Control && ((Control->MessageHeader() >> 8) & 0xFF) == mtDynamics;
  const int dynamicsBand = high != 0 ? 3 : dynamicsControl ? band : 0;
  const auto& h = ChannelFormHooks;
  auto assignStrip = [&] {
    if (h.ManualAssignment) h.ManualAssignment(*this);
  };
  auto talkRows = [&] {
    // Every strip of the surface puts the talk level on its first row.
    std::vector<TChannelForm*> strips;
    if (h.SurfaceStripForms) strips = h.SurfaceStripForms(Screen);
    for (TChannelForm* f : strips)
      if (f && h.SwitchAssignedRow) h.SwitchAssignedRow(*f, StripHeader(kTalkLevel, mtFader));
    if (h.DisplayRowLCDs) h.DisplayRowLCDs(Screen);
  };
  auto auxRows = [&] {
    if (h.AssignAuxesToRows) h.AssignAuxesToRows(Screen);
  };

  bool direct = low != kFrameNone && (Screen == 0 || IsAssignedStrip() || pivex);
  if (direct && Screen == 0) {
    // On the master screen a setup panel of another channel of this type
    // stays until the strip is assigned.
    TChannelForm* setup = ScreenPanel(0, tStripPanel::Setup);
    if (setup && setup->Channel && setup->Channel != Channel && (setup->Channel->ChannelID() >> 8) == type)
      direct = false;
  }
  if (direct) {
    if (PanelOpen(Screen, tStripPanel::AuxSends)) {
      if (low == mtDynamics && pivex && DynamicsRow(band) >= 0) {
        DisplayDynamicsForm(DynamicsRow(band));
      } else {
        assignStrip();
      }
    } else {
      switch (low) {
        case mtInput:
        case mtInputFilters:
        case mtBussTrim:
          DisplaySetupForm();
          break;
        case mtEQ:
          DisplayEQForm();
          break;
        case mtDynamics:
          if (const int row = DynamicsRow(dynamicsBand); row >= 0) DisplayDynamicsForm(row);
          break;
        case mtInsert:
          OutputTouched(X, Y, high + 1);
          break;
        case mtFader:
          if (Named(Control, "TalkDirectGain")) talkRows();
          break;
        case mtPanner:
        case mtExternal:
          PannerTouched();
          break;
        case mtOutputRouting:
          if (Named(Control, "TalkSendGain"))
            auxRows();
          else
            OutputTouched(X, Y, 0);
          break;
        case mtVornePreAmp:
          DisplayVornePreAmpForm();
          break;
        case mtVorneEQ:
          DisplayVorneEQForm();
          break;
        case mtVorneCompressor:
        case mtVorneGate:
          DisplayVorneDynamicsForm(low);
          break;
        default:
          break;
      }
    }
    if (TheConsole && ch) TheConsole->SetLastAssignedChannel(ch, Screen);
    return;
  }
  // Another strip's section: the panel of the same kind stays open (it
  // follows the strip as it becomes the assigned one), the others close.
  if (!PanelOpen(Screen, tStripPanel::AuxSends)) {
    TChannelForm* keep = nullptr;
    auto panel = [&](tStripPanel k) { return ScreenPanel(Screen, k); };
    switch (low) {
      case mtInput: case mtInputFilters: case mtBussTrim: keep = panel(tStripPanel::Setup); break;
      case mtEQ: keep = panel(tStripPanel::EQ); break;
      case mtDynamics: keep = panel(tStripPanel::Dynamics); break;
      case mtInsert:
      case mtOutputRouting: keep = panel(tStripPanel::Feeds); break;
      case mtVornePreAmp: keep = panel(tStripPanel::VornePreAmp); break;
      case mtVorneEQ: keep = panel(tStripPanel::VorneEQ); break;
      case mtVorneCompressor: case mtVorneGate: keep = panel(tStripPanel::VorneDynamics); break;
      default: break;
    }
    CloseOtherChannelScreens(Screen, keep);
    if (low == mtOutputRouting && Named(Control, "TalkSendGain")) auxRows();
    if (low == mtFader && Named(Control, "TalkDirectGain")) talkRows();
  }
  assignStrip();
  if (TChannelForm* dynamics = ScreenPanel(Screen, tStripPanel::Dynamics)) dynamics->DisplayDynamicsForm(high * 3);
}

namespace {
constexpr uint8_t kInsertSendRoute = 254;
// The opening of a processor's panel by a touch on the strip.
constexpr int kOpenedByTouch = 3;
}  // namespace

void TChannelForm::OutputTouched(int, int Y, int RouteView) {
  // The send touched: the output, or insert A or B in a route view.
  const auto* ch = dynamic_cast<const tChannel*>(GetOnTopChannel());
  const uint8_t module = RouteView != 0 ? mtInsert : mtOutputRouting, band = RouteView == 2 ? 1 : 0;
  int32_t route = 0;
  if (ch)
    for (uint8_t dest : {uint8_t(cgGraphicEQs), uint8_t(cgFX), uint8_t(cgFennikRack)})
      if ((route = ch->FindSendRoute(tControlID(0, module, band, 0, 0), dest)) != 0) break;
  // Else a rack of processors: the plug-in server's, a Waves card's or a
  // mixer card's.
  if (ch && route == 0)
    for (int group = cgRackOutputs; group <= cgLastOutputSockets && route == 0; ++group) {
      const int type = RackDeviceType(SocketGroupRack(group));
      if (type == kWavesRackType || type == kWavesCardRackType || type == kAMMCardRackType)
        route = ch->FindSendRoute(tControlID(0, module, band, 0, 0), uint8_t(group));
    }
  // An insert that sends into a mixer card's AMM channel opens the card's
  // panel.
  if (route == 0 && RouteView != 0 && ch) {
    const tModule* insert = ch->FindModule(mtInsert, band);
    const tController* send = insert ? insert->FindController(band, kInsertSendRoute) : nullptr;
    const int32_t sent = send ? FloatBits(send->OutputValue) : 0;
    const int group = int(uint32_t(sent) >> 24);
    if (sent > 0 && group >= cgRackOutputs && group < cgLastOutputSockets &&
        RackTable[group - cgRackOutputs].RackType == kAMMCardRackType) {
      Display_GEQ_FX_Waves(0, sent, kOpenedByTouch);
      return;
    }
  }
  // On the output section the half above the channel's name opens the
  // processor, the rest the outputs.
  bool upper = RouteView != 0;
  if (!upper && ChannelLabel) {
    int top = ChannelLabel->Top();
    for (const ui::TControl* p = ChannelLabel->Parent(); p && p != this; p = p->Parent()) top += p->Top();
    upper = Y < top + ChannelLabel->Height() / 2;
  }
  if (route != 0 && upper) {
    if (RouteView != 0 || CheckedSingleFXOutput(nullptr)) {
      const uint32_t id = uint32_t(module) << 8 | uint32_t(band) << 16 | uint32_t(ch->ID() >> 8) << 24;
      Display_GEQ_FX_Waves(id, route, kOpenedByTouch);
    }
    return;
  }
  DisplayFeedsForm(RouteView);
}

void TChannelForm::PannerTouched() {}

void TChannelForm::ChooseTouchTurnTarget(tIndicator32*&, tIndicator32*&) {}

// --- channel label -------------------------------------------------------------------------

namespace {
// Socket channels of this socket type come in pairs across the input and
// output groups, 12800 channel IDs apart, and share their names.
constexpr int kPairedSocketType = 28;
constexpr uint16_t kSocketPairDistance = 12800;
constexpr uint16_t kLastInputSocketID = 19711;
}  // namespace

void TChannelForm::ChannelLabelChange(ui::TObject* Sender) {
  auto* label = dynamic_cast<tKXLabel32*>(Sender);
  if (!label) return;
  const uint16_t id = uint16_t(label->MessageHeader() >> 16);
  tChannel* ch = id && TheConsole ? TheConsole->FindChannelID(id) : dynamic_cast<tChannel*>(Channel);
  if (!ch) return;
  tController* c = BoundController(label);
  if (c && !c->SecurityCheck(Screen)) {
    label->SetCaption(ch->Title());
    return;
  }
  const bool option = ChannelFormHooks.OptionActive && ChannelFormHooks.OptionActive(Screen);
  ch->SetChannelName(label->Caption(), false, false, option);
  if (IsSocketGroup(ch->ID() >> 8) && SocketType(ch->ID()) == kPairedSocketType && TheConsole) {
    const uint16_t other = ch->ID() > kLastInputSocketID ? uint16_t(ch->ID() - kSocketPairDistance)
                                                         : uint16_t(ch->ID() + kSocketPairDistance);
    if (tChannel* pair = TheConsole->FindChannelID(other)) pair->SetChannelName(label->Caption(), false, false, option);
  }
}

void TChannelForm::ChannelLabelValueChange(ui::TObject* Sender) {
  auto* label = dynamic_cast<tKXLabel32*>(Sender);
  if (!label) return;
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (ch && IsBussOutputGroup(ch->ID() >> 8) && ch->StereoMode() > 1 && !CopyToFolded) {
    const std::string& text = label->Caption();
    if (text.size() < 2 || text.compare(text.size() - 2, 2, " L") != 0) label->SetCaption(text + " L");
  }
  label->Font.Color = ChannelLabelColour(label->Value());
  label->Invalidate();
}

// --- the fader section's mute and fader --------------------------------------------------

namespace {
// The hard-mute key of the surface is switched off by the options.
constexpr uint16_t kHardMuteDisabled = 1u << 3;  // DisableOptions
// The channel name's colour while its fader is held.
constexpr uint8_t kTouchedNameColour = 5;
constexpr uint8_t kFaderAssignsChannel = 1u << 0;  // InputAssignment
bool On(const tController* c) { return c && std::lround(c->NextValue) != 0; }
tChannel* ChannelOfModule(const tModule* m) { return m ? dynamic_cast<tChannel*>(m->Parent) : nullptr; }
}  // namespace

void TChannelForm::DisplayMuteChange(ui::TObject* Sender) {
  auto* button = dynamic_cast<tIndicator32*>(Sender);
  if (!button) return;
  tController* c = BoundController(button);
  if (!c || (Channel && (Channel->ChannelID() >> 8) == cgSolo)) {
    button->SetValue(0);
    return;
  }
  auto* fm = dynamic_cast<tFaderModule*>(c->Parent);
  if (!fm) {
    ControllerChange(Sender);
    return;
  }
  const bool function2 = ChannelFormHooks.Function2Active && ChannelFormHooks.Function2Active(Screen);
  const bool hardMuteAllowed = !(ConsoleRec.DisableOptions & kHardMuteDisabled);
  if (function2 && hardMuteAllowed) {
    if (fm->HardMuteControl) {
      UpdateController(fm->HardMuteControl, On(fm->HardMuteControl) ? 0 : 1);
      if (ChannelFormHooks.ChannelControllerChange) ChannelFormHooks.ChannelControllerChange(Screen, fm->HardMuteControl);
    }
    // The key shows the overall mute, which the hard mute's change sets.
    c->StoreTallyOutput(true);
    return;
  }
  const bool unmuted = !On(fm->ChannelMuteControl);
  tChannel* ch = ChannelOfModule(fm);
  // What the strip showed before the press: the overall mute.
  const bool showedMuted = std::lround(c->OutputValue) != 0;
  if (fm->VCAMuteControl && On(fm->VCAMuteControl) && showedMuted) {
    // The strip showed muted only through a control group: the key lets
    // this channel go and remembers whether it was muted itself.
    UpdateController(fm->VCAMuteControl, 0);
    fm->WasMuted = !unmuted;
    if (fm->ChannelMuteControl) UpdateController(fm->ChannelMuteControl, 0);
  } else if (On(fm->ChannelMuteControl) || On(fm->VCAMuteControl) || (ch && ch->DataRec.ControlGroups != 0)) {
    if (fm->ChannelMuteControl) UpdateController(fm->ChannelMuteControl, unmuted ? 1 : 0);
  } else {
    // The groups decide again whether they mute the channel; the key
    // brings its own mute back when they do not.
    bool groupMuted = false;
    if (ch)
      for (int g = 0; g < kControlGroupCount; ++g) {
        const tControlGroup* group = ControlGroupTable[size_t(g)];
        if (group && (ch->DataRec.ControlGroups >> g & 1) && On(group->MuteControl)) groupMuted = true;
      }
    if (fm->VCAMuteControl) UpdateController(fm->VCAMuteControl, groupMuted ? 1 : 0);
    if (fm->ChannelMuteControl) UpdateController(fm->ChannelMuteControl, !groupMuted ? 1 : (fm->WasMuted ? 1 : 0));
  }
  ControllerChange(Sender);
}

void TChannelForm::FaderMuteFrameFaderTouch(ui::TObject* Sender) {
  auto* fader = dynamic_cast<tIndicator32*>(Sender);
  if (!fader) return;
  const bool touched = fader->TouchCount != 0;
  if (touched)
    if (auto* slider = dynamic_cast<tVSlider32*>(fader)) slider->MarkKnob();
  tController* c = BoundController(fader);
  if (!c || !c->Parent) return;
  tModule* module = c->Parent;
  auto follow = [touched](tModule* m, tController* Control) {
    m->HardTouch = touched;
    m->GangedTouch(Control, touched);
    if (tChannel* ch = ChannelOfModule(m)) ch->SetNameColour(touched ? kTouchedNameColour : 0);
  };
  follow(module, c);
  tChannel* ch = ChannelOfModule(module);
  const int type = ch ? ch->ID() >> 8 : 0;
  if (auto* fm = dynamic_cast<tFaderModule*>(module);
      fm && (IsStripGroup(type)) && Screen >= 1 && Screen <= kSurfaceCount && nStrip != 0 &&
      SurfaceLayerHooks.LastFaderPosition) {
    // The surface's fader of this strip rests where the console last sent
    // it; a fader resting on the backstop checks the backstop PFL.
    const int last = SurfaceLayerHooks.LastFaderPosition(Screen, nStrip - 1);
    const int backstop = ActiveBackstopOffset();
    if (last >= 0 && backstop / 2 >= last) {
      if (touched)
        fm->CheckBackstopPFL(uint8_t(backstop), uint8_t(last));
      else
        fm->CheckBackstopPFL(uint8_t(last), uint8_t(backstop));
      if (!touched && SurfaceLayerHooks.SetLastFaderPosition)
        SurfaceLayerHooks.SetLastFaderPosition(Screen, nStrip - 1, backstop);
    }
  }
  // A stereo aux or group shown folded holds its legs' faders with it.
  if (ch && IsBussOutputGroup(type) && ch->StereoMode() > 1 && CopyToFolded && !module->GangedModules) {
    for (int leg = 0; leg < ch->StereoMode() - 1; ++leg) {
      tChannel* legChannel = TheConsole ? TheConsole->FindChannelID(uint16_t(ch->DataRec.BussID + leg)) : nullptr;
      auto* legFader = legChannel ? dynamic_cast<tFaderModule*>(legChannel->FaderModule) : nullptr;
      if (legFader && legFader->FaderControl) follow(legFader, legFader->FaderControl);
    }
  }
  // "Fader assigns Channel": the held fader's strip is the assigned one;
  // letting go hands that to the nearest strip whose fader is still held,
  // looking left first.
  const bool assigns = (ConsoleRec.InputAssignment & kFaderAssignsChannel) && Screen >= 1 &&
                       Screen <= kSurfaceCount && ChannelFormHooks.ManualAssignment &&
                       (module->ID.Module == mtAuxSend || module->ID.Module == mtFader || type == cgMultis);
  if (assigns && touched && !IsAssignedStrip()) {
    ChannelFormHooks.ManualAssignment(*this);
  } else if (assigns && !touched && ChannelFormHooks.SurfaceStripForms) {
    const std::vector<TChannelForm*> strips = ChannelFormHooks.SurfaceStripForms(Screen);
    const auto self = std::find(strips.begin(), strips.end(), this);
    auto held = [](const TChannelForm* f) {
      return f && f->Channel && f->MainFaderFrame && f->MainFaderFrame->Fader && f->MainFaderFrame->Fader->TouchCount != 0;
    };
    if (self != strips.end()) {
      TChannelForm* next = nullptr;
      for (auto it = self; it != strips.begin() && !next;)
        if (held(*--it)) next = *it;
      for (auto it = self + 1; it != strips.end() && !next; ++it)
        if (held(*it)) next = *it;
      if (next) ChannelFormHooks.ManualAssignment(*next);
    }
  }
  // A release that the operator lock refuses puts every display of the
  // fader back where the controller stands.
  if (!touched && !c->SecurityCheck(Screen)) c->StoreTallyOutput(true);
}

// --- the strip on the work surface -------------------------------------------------------

namespace {
// The detent a strip's motor fader is given where its channel's fader has
// one.
constexpr int kStripFaderDetent = 194, kControlGroupAuxDetent = 127;
}  // namespace

void TChannelForm::AssignChannelFader(int aWS, int aStrip) {
  const auto& h = ChannelFormHooks;
  if (!h.AssignSurfaceFader || aStrip < 1) return;
  auto* channel = dynamic_cast<tChannel*>(Channel);
  tIndicator32* fader = MainFaderFrame ? MainFaderFrame->Fader : nullptr;
  if (!channel || channel->ChannelGroup() == cgTalkbackInput || !fader) {
    h.AssignSurfaceFader(aWS, aStrip - 1, 0, nullptr);
    return;
  }
  int option = channel->UseFaderDetent() ? kStripFaderDetent : 0;
  // A control group carrying an aux's sends on the faders: the fader
  // rests at the send's unity, with the normal law.
  if (channel->ChannelGroup() == cgControlGroups && AuxSendsOnFaders())
    if (auto* cg = dynamic_cast<tControlGroup*>(channel->FaderModule);
        cg && cg->AuxSendEnableControl && std::lround(cg->AuxSendEnableControl->NextValue) != 0) {
      option = kControlGroupAuxDetent;
      SetFaderResponse(false);
    }
  h.AssignSurfaceFader(aWS, aStrip - 1, option, fader);
  if (SurfaceLayerHooks.LastFaderPosition) {
    const int last = SurfaceLayerHooks.LastFaderPosition(aWS, aStrip - 1);
    if (last >= 0) PrevFaderPos = uint8_t(last);
  }
}

void TChannelForm::AssignChannelStrip(int aWS, int aStrip) {
  Screen = aWS;
  UsesTouchTurn = UsesTouchTurn || aWS == 3;
  nStrip = uint8_t(aStrip);
  // A panel working for a strip only learns its place: the strip keeps
  // its fader, mute, key and rows on the surface.
  if (MainChannelForm) return;
  if (ChannelFormHooks.SetSurfaceStripForm) ChannelFormHooks.SetSurfaceStripForm(aWS, aStrip, this);
  AssignChannelMute(aWS, aStrip);
  AssignChannelLCD(aWS, aStrip);
  // The bay's first strip decides its All Aux key afresh; the rows of
  // every strip kind leave it dark.
  if (aStrip == 1 && ChannelFormHooks.SetAllAuxSwitch) ChannelFormHooks.SetAllAuxSwitch(aWS, false);
  AssignRows();
}

void TChannelForm::AssignChannelMute(int aWS, int aStrip) {
  if (!ChannelFormHooks.AssignSurfaceSwitch || aStrip < 1 || aStrip > 14) return;
  // The strip's first switch: 23 for strip 1 on.
  const int muteSwitch = 22 + aStrip;
  auto* channel = dynamic_cast<tChannel*>(Channel);
  const uint8_t type = channel ? channel->ChannelGroup() : 0;
  tIndicator32* mute = MainFaderFrame ? MainFaderFrame->MuteButton1 : nullptr;
  if (!channel || type == cgSolo || type == cgTalkbackInput || !mute)
    ChannelFormHooks.AssignSurfaceSwitch(aWS, muteSwitch, nullptr);
  else
    ChannelFormHooks.AssignSurfaceSwitch(aWS, muteSwitch, mute);
}

// --- the strip's LCD key ----------------------------------------------------------------

namespace {
// LCD functions the strip's key knows.
enum : int {
  lfMenu = 0, lfSolo = 1, lfSoloChoice = 2, lfGang = 3, lfAssign = 4, lfUnassign = 5, lfCopyFrom = 6,
  lfCopyTo = 7, lfClearBank = 8, lfJoinCG = 9, lfCopyPick = 10, lfToBank = 11, lfSwap = 12, lfMoveFaders = 14,
  lfMultiPick = 15, lfCreateMulti = 16, lfAutomation = 17, lfOption = 18, lfJoinGroups = 19
};
// The join, pick and automation keys' colours (off, on).
constexpr int kJoinCGColour = 12, kJoinColour = 14, kJoinedColour = 15, kCopyPickColour = 16, kMultiPickColour = 17;
constexpr int kAutomationOffColour = 5, kAutomationOnColour = 1, kGroupJoinColour = 8, kGroupJoinedColour = 10;
constexpr uint8_t kControlGroupModule = 16, kAutomationModule = 10, kGroupSendModule = 3;
constexpr uint8_t kJoinParameter = 23, kCopyParameter = 238, kAutomationModeParameter = 3, kGroupJoinParameter = 222;
uint32_t Header(uint8_t Module, uint8_t Parameter) { return uint32_t(Module) << 8 | Parameter; }
// Control groups and multis keep their fader in the control-group module.
uint8_t FaderModuleOf(uint8_t Type) { return Type == cgControlGroups || Type == cgMultis ? kControlGroupModule : 12; }
bool OutputKind(uint8_t Type) { return Type == cgAuxOutputs || Type == cgGroupOutputs || Type == cgMatrixOutputs; }

// Whether a strip's key can take part in a join, pick or automation
// function.
bool ExtraLCDFunctionValid(int Function, const tChannel* Channel) {
  const uint8_t t = Channel ? Channel->ChannelGroup() : 0;
  switch (Function) {
    case lfJoinCG:
      return Channel && t != cgSolo && t != cgTalkbackInput && t != cgBussLegs &&
             (JoiningControlGroup != kNoJoiningGroup || t == cgControlGroups) &&
             !(t == cgMultis && Channel->GetMultiCount() == 0);
    case lfCopyPick: {
      const auto* panel = OpenPanels().Find<IChannelCopyPanel>();
      const auto* source = panel ? dynamic_cast<const tChannel*>(panel->CopySource()) : nullptr;
      if (!panel || !Channel || t == cgSolo || Channel == source) return false;
      const uint8_t st = source ? source->ChannelGroup() : 0;
      return st == t || (OutputKind(st) && OutputKind(t));
    }
    case lfMultiPick: {
      const auto* panel = OpenPanels().Find<IMultiSetupPanel>();
      return panel && Channel && Channel != panel->BuildingMulti() && panel->CanSelectChannel(Channel);
    }
    case lfCreateMulti:
      return !Channel;
    case lfAutomation:
      return Channel && ((t >= 1 && t <= cgGroupOutputs) || t == cgMatrixOutputs);
    case lfJoinGroups:
      return Channel && (t == 1 || (t == cgGroupOutputs && !InputModuleGlobals.JoinLeaveSet.test(Channel->ChannelNumber())));
    default:
      return false;
  }
}

// The next automation mode of a strip's key: the 2nd function steps back.
int NextAutomationMode(int Mode, bool Second) {
  constexpr uint16_t kReadyStep = 1u << 7;  // AutomationOptions
  switch (Mode) {
    case 1:
      return Second ? 4 : 2;
    case 2:
      return Second ? 1 : (ConsoleRec.AutomationOptions & kReadyStep) ? 3 : 5;
    case 3:
      return Second ? 2 : 5;
    case 4:
      return Second ? 1 : 2;
    case 5:
      return AutomationTrimOption && !Second ? 6 : 2;
    case 6:
      return 2;
    default:
      return 0;
  }
}
// LCD colour indexes of the key.
constexpr int kSoloChoiceColour = 6, kGangColour = 25, kEditColour = 23, kChosenColour = 24;
constexpr int kAnswerColour = 22, kIncludeColour = 8, kExcludeColour = 10;
constexpr uint8_t kExcludeParameter = 223;
// LCDoptions: large names with the value, large names only.
constexpr uint8_t kLargeLCDNames = 1u << 0, kLargeLCDNamesOnly = 1u << 4;
constexpr size_t kLCDTextLength = 31;
// The fader bank commands a strip's key runs.
constexpr int kUnassignFaderSub = 11, kMoveFadersSub = 14;
// The clear-bank question's answers.
constexpr int kYesStrip = 10, kNoStrip = 11;

uint32_t FaderHeader(uint8_t Parameter) { return uint32_t(12) << 8 | Parameter; }

std::string LCDText(std::string Text) {
  if (Text.size() > kLCDTextLength) Text.resize(kLCDTextLength);
  return Text;
}

bool BankFunction(int f) { return f == lfCopyFrom || f == lfCopyTo || f == lfClearBank; }

// What the keys of a bank-copy or clear-bank question spell across the
// bay, by strip.
const char* QuestionText(int Function, int Strip) {
  static constexpr const char* kCopy[6] = {"PRESS", "A  BANK", "BUTTON", "FOR", "COPYING", "FROM"};
  static constexpr const char* kClear[5] = {"CONFIRM", "CLEAR", "BANK:", "YES", "NO"};
  if (Function == lfClearBank) return Strip >= 7 && Strip <= 11 ? kClear[Strip - 7] : "";
  if (Function == lfCopyTo && Strip == 9) return "TO";
  return Strip >= 4 && Strip <= 9 ? kCopy[Strip - 4] : "";
}
}  // namespace

tKXButton32* TChannelForm::StripLCDButton() const { return MainFaderFrame ? MainFaderFrame->LCDButton : BlankLCDButton; }

void TChannelForm::CreateBlankLCDButton() {
  if (BlankLCDButton || MainFaderFrame) return;
  BlankLCDButton = new tKXButton32(this);
  BlankLCDButton->Name = "LCDButton";
  BlankLCDButton->SetVisible(false);
  // Not on the screen, yet the LCD key above the empty strip works it.
  BlankLCDButton->SetEnabled(true);
  BlankLCDButton->SetParent(this);
  BlankLCDButton->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
}

int TChannelForm::EffectiveLCDFunction() const {
  const int f = ChannelFormHooks.LCDFunction ? ChannelFormHooks.LCDFunction(Screen) : lfSolo;
  auto* channel = dynamic_cast<tChannel*>(Channel);
  // A solo strip's key is always its solo key.
  if (channel && channel->ChannelGroup() == cgSolo) return lfSolo;
  switch (f) {
    case lfMenu:
    case lfSolo:
    case lfSoloChoice:
    case lfGang:
    case lfAssign:
    case lfUnassign:
    case lfToBank:
    case lfSwap:
    case lfMoveFaders:
    case lfOption:
      return f;
    case lfCopyFrom:
    case lfCopyTo:
    case lfClearBank:
      return nStrip >= 1 && nStrip <= 12 ? f : lfSolo;
    case lfJoinCG:
    case lfCopyPick:
    case lfMultiPick:
    case lfCreateMulti:
    case lfAutomation:
    case lfJoinGroups: {
      if (ExtraLCDFunctionValid(f, channel)) return f;
      // A strip the picking panel cannot take keeps what the bay did
      // before.
      if (f != lfCopyPick && f != lfMultiPick) return lfSolo;
      const int prev = ChannelFormHooks.PrevLCDFunction ? ChannelFormHooks.PrevLCDFunction(Screen) : lfSolo;
      if (prev == lfSoloChoice || prev == lfGang || prev == lfOption) return prev;
      return (prev == lfJoinCG || prev == lfAutomation || prev == lfJoinGroups) && ExtraLCDFunctionValid(prev, channel) ? prev : lfSolo;
    }
    default:
      return lfSolo;
  }
}

void TChannelForm::ClearChannelLCD(int aWS, int aStrip) {
  const auto& h = ChannelFormHooks;
  if (h.AssignStripLCD)
    for (int part = 1; part <= 3; ++part) h.AssignStripLCD(aWS, aStrip, part, nullptr);
  if (h.SetStripLCDColours) h.SetStripLCDColours(aWS, aStrip, 0, 0);
  int port = 0, key = 0;
  if (h.StripLCDKey && h.StripLCDKey(aWS, aStrip, port, key)) {
    if (h.AssignSurfaceSwitch) h.AssignSurfaceSwitch(aWS, key, nullptr);
    BlankLCDKey(port, key);
  }
}

void TChannelForm::AssignChannelLCD(int aWS, int aStrip) {
  const auto& h = ChannelFormHooks;
  int port = 0, key = 0;
  if (!h.StripLCDKey || !h.StripLCDKey(aWS, aStrip, port, key)) return;
  auto* channel = dynamic_cast<tChannel*>(Channel);
  tKXButton32* button = StripLCDButton();
  const int f = EffectiveLCDFunction();
  // The solo, solo-choice, gang, join, pick and automation keys need a
  // channel; the bank edits and CREATE_MULTI do not.
  const bool needsChannel = f == lfSolo || f == lfSoloChoice || f == lfGang || f == lfOption || f == lfJoinCG ||
                            f == lfCopyPick || f == lfMultiPick || f == lfAutomation || f == lfJoinGroups;
  if (!button || f == lfMenu || (needsChannel && !channel)) {
    ClearChannelLCD(aWS, aStrip);
    return;
  }
  if (f == lfCreateMulti) {
    // The empty strip's key: no channel to show, only the key.
    ClearChannelLCD(aWS, aStrip);
    if (button->MessageHeader() != 0) ReconnectControl(button, 0);
    button->SetValue(0);
    if (h.AssignSurfaceSwitch) h.AssignSurfaceSwitch(aWS, key, button);
    DisplayChannelLCD(aWS, aStrip);
    return;
  }
  const uint8_t type = channel ? channel->ChannelGroup() : 0;
  int off = 0, on = 0;
  uint32_t header = 0;
  bool top = true, footer = false, keySwitch = true;
  switch (f) {
    case lfSolo:
      off = ChannelTypeLCDColour(type);
      on = GetSoloLCDColour();
      header = type == cgTalkbackInput ? 0 : FaderHeader(ci::fader::Solo);
      footer = !(ConsoleRec.LCDoptions & kLargeLCDNamesOnly);
      break;
    case lfSoloChoice:
      off = on = kSoloChoiceColour;
      header = type == cgTalkbackInput ? 0 : FaderHeader(ci::fader::SoloChoice);
      footer = true;
      break;
    case lfGang:
      off = on = kGangColour;
      header = FaderHeader(ci::fader::Gang);
      footer = true;
      break;
    case lfOption:
      off = kIncludeColour;
      on = kExcludeColour;
      header = FaderHeader(kExcludeParameter);
      footer = true;
      break;
    case lfAssign:
    case lfSwap:
    case lfMoveFaders:
      off = kEditColour;
      on = kChosenColour;
      break;
    case lfUnassign:
      off = kEditColour;
      break;
    case lfToBank:
      off = on = kChosenColour;
      top = channel != nullptr;
      break;
    case lfJoinCG:
      off = type == cgControlGroups ? kJoinCGColour : kJoinColour;
      on = kJoinedColour;
      header = Header(FaderModuleOf(type), kJoinParameter);
      footer = true;
      break;
    case lfCopyPick:
    case lfMultiPick:
      off = on = f == lfCopyPick ? kCopyPickColour : kMultiPickColour;
      header = Header(FaderModuleOf(type), kCopyParameter);
      footer = true;
      break;
    case lfAutomation:
      off = kAutomationOffColour;
      on = kAutomationOnColour;
      header = Header(kAutomationModule, kAutomationModeParameter);
      footer = true;
      break;
    case lfJoinGroups:
      off = kGroupJoinColour;
      on = kGroupJoinedColour;
      header = Header(kGroupSendModule, kGroupJoinParameter);
      footer = true;
      break;
    default:  // the bank questions: only the answers are keys
      top = false;
      keySwitch = f == lfClearBank && (aStrip == kYesStrip || aStrip == kNoStrip);
      break;
  }
  if (button->MessageHeader() != header) ReconnectControl(button, header);
  if (header == 0) button->SetValue(h.StripChosen && h.StripChosen(*this, f) ? 1 : 0);
  if (h.SetStripLCDColours) h.SetStripLCDColours(aWS, aStrip, off, on);
  if (h.AssignStripLCD) {
    h.AssignStripLCD(aWS, aStrip, 1, top && MainFaderFrame ? MainFaderFrame->StatusLabel : nullptr);
    h.AssignStripLCD(aWS, aStrip, 2, top ? ChannelLabel : nullptr);
    h.AssignStripLCD(aWS, aStrip, 3, footer ? button : nullptr);
  }
  if (h.AssignSurfaceSwitch) h.AssignSurfaceSwitch(aWS, key, keySwitch ? button : nullptr);
  DisplayChannelLCD(aWS, aStrip);
}

void TChannelForm::DisplayChannelLCD(int aWS, int aStrip) {
  const auto& h = ChannelFormHooks;
  int port = 0, key = 0;
  if (!h.StripLCDKey || !h.StripLCDKey(aWS, aStrip, port, key)) return;
  auto* channel = dynamic_cast<tChannel*>(Channel);
  tKXButton32* button = StripLCDButton();
  const int f = EffectiveLCDFunction();
  if (!button || f == lfMenu) return;
  if (f == lfCreateMulti) {
    ShowLCDScribble(port, key, "CREATE_MULTI", false);
    SetLCDKeyColour(port, key, kMultiPickColour);
    return;
  }
  if (BankFunction(f)) {
    ShowLCDScribble(port, key, QuestionText(f, aStrip), false);
    SetLCDKeyColour(port, key, f == lfClearBank && (aStrip == kYesStrip || aStrip == kNoStrip) ? kAnswerColour : 0);
    return;
  }
  std::string value, name;
  if (channel) {
    tKXLabel32* status = MainFaderFrame ? MainFaderFrame->StatusLabel : nullptr;
    if (tController* c = BoundController(status))
      c->GetStringValue(false, value, c->Value);
    else if (status)
      value = status->Caption();
    value = LCDText(value);
    name = channel->Title();
  }
  tController* control = BoundController(button);
  const std::string label = control && h.GetLCDButtonText ? h.GetLCDButtonText(control) : std::string();
  const uint8_t type = channel ? channel->ChannelGroup() : 0;
  const bool chosen = h.StripChosen && h.StripChosen(*this, f);
  switch (f) {
    case lfSolo: {
      if (!channel) {
        BlankLCDKey(port, key);
        return;
      }
      const int off = ChannelTypeLCDColour(type), on = GetSoloLCDColour();
      const int colour = button->Value() != 0 ? on : off;
      const bool large = ConsoleRec.LCDoptions & (kLargeLCDNames | kLargeLCDNamesOnly);
      if (large && (ConsoleRec.LCDoptions & kLargeLCDNamesOnly))
        ShowLCDValue(port, key, "", name, "", true, colour, 0);
      else
        ShowLCDValue(port, key, value, name, label, large, colour, 0);
      return;
    }
    case lfSoloChoice:
      ShowLCDValue(port, key, value, name, label, false, kSoloChoiceColour, 0);
      return;
    case lfGang:
      ShowLCDValue(port, key, value, name, label, false, kGangColour, 0);
      return;
    case lfOption:
      ShowLCDValue(port, key, value, name, label, false, button->Value() != 0 ? kExcludeColour : kIncludeColour, 0);
      return;
    case lfAssign:
      ShowLCDValue(port, key, value, name, "ASSIGN", false, chosen ? kChosenColour : kEditColour, 0);
      return;
    case lfUnassign:
      ShowLCDValue(port, key, value, name, "UNASSIGN", false, kEditColour, 0);
      return;
    case lfToBank:
      if (!channel) {
        BlankLCDKey(port, key);
        SetLCDKeyColour(port, key, 0);
        return;
      }
      ShowLCDValue(port, key, value, name, "TO BANK", false, kChosenColour, 0);
      return;
    case lfSwap:
      ShowLCDValue(port, key, value, name, "SWAP", false, chosen ? kChosenColour : kEditColour, 0);
      return;
    case lfMoveFaders:
      ShowLCDValue(port, key, value, name, "MOVE >>", false, kEditColour, 0);
      return;
    case lfJoinCG:
      ShowLCDValue(port, key, value, name, label, false,
                   button->Value() != 0 ? kJoinedColour : type == cgControlGroups ? kJoinCGColour : kJoinColour, 0);
      return;
    case lfJoinGroups:
      ShowLCDValue(port, key, value, name, label, false, button->Value() != 0 ? kGroupJoinedColour : kGroupJoinColour, 0);
      return;
    case lfCopyPick:
    case lfMultiPick:
      ShowLCDValue(port, key, value, name, label, false, f == lfCopyPick ? kCopyPickColour : kMultiPickColour, 0);
      return;
    case lfAutomation: {
      // Off and play show the channel's colour, ready and recording light.
      const int mode = control ? int(std::lround(control->OutputValue)) : 0;
      const int colour = mode <= 1 ? ChannelTypeLCDColour(type) : mode == 2 ? kAutomationOffColour : kAutomationOnColour;
      ShowLCDValue(port, key, value, name, label, false, colour, 0);
      return;
    }
    default:
      return;
  }
}

void TChannelForm::LCDButtonPressed(int aValue) {
  const int f = EffectiveLCDFunction();
  const bool bay = Screen >= 1 && Screen <= kSurfaceCount;
  // Every change of the key is a press; its value marks or unmarks the
  // strip in the assign and swap selections. The edits may close this
  // strip, so they run once the key's handling is over.
  if (!bay) return;
  const auto& h = ChannelFormHooks;
  switch (f) {
    case lfUnassign:
      if (Channel && h.StripBankCommand) h.StripBankCommand(Screen, kUnassignFaderSub, nStrip);
      break;
    case lfMoveFaders:
      if (nStrip >= 1 && nStrip <= 12 && h.StripBankCommand) h.StripBankCommand(Screen, kMoveFadersSub, nStrip);
      break;
    case lfAssign:
    case lfClearBank:
    case lfToBank:
    case lfSwap:
    case lfJoinCG:
    case lfMultiPick:
    case lfCreateMulti:
      if (h.LCDFunctionKey) h.LCDFunctionKey(Screen, nStrip, f, aValue != 0);
      break;
    case lfCopyPick:
      // The open copy panel takes the picked channel.
      if (aValue != 0 && Channel)
        if (auto* panel = OpenPanels().Find<IChannelCopyPanel>()) panel->SelectChannel(Channel, CopyToFolded);
      break;
    case lfAutomation:
      if (tController* mode = BoundController(StripLCDButton())) {
        const bool second = h.Function2Active && h.Function2Active(Screen);
        const int next = NextAutomationMode(int(std::lround(mode->OutputValue)), second);
        StripLCDButton()->SetValue(next);
        UpdateController(mode, float(next));
      }
      break;
    default:
      break;
  }
}

void TChannelForm::RoutingButtonChange(ui::TObject* Sender) {
  auto* button = dynamic_cast<tKXButton32*>(Sender);
  if (!button) return;
  if (button->Value() == 0) {
    if (auto* routing = OpenPanels().Find<IRoutingPanelOpener>()) routing->CloseRouting(*this, *button);
    return;
  }
  tController* control = GetMessageHeaderController(uint32_t(button->HelpContext));
  if (!control) {
    button->SetValue(0);
    return;
  }
  const int type = Channel ? Channel->ChannelID() >> 8 : 0;
  // An aux or group shown as one leg, and a solo channel, route one signal.
  const bool forceMono = ((type == cgAuxOutputs || type == cgGroupOutputs) && !CopyToFolded) || type == cgSolo;
  if (auto* routing = OpenPanels().Find<IRoutingPanelOpener>())
    routing->OpenRouting(*this, *button, *control, forceMono);
  else
    button->SetValue(0);
}
