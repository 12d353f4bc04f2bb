/*
 * Builds the effects rack and the control panel shown for one FX channel, in the rack or beside a
 * channel strip. CreateFXTypeForm picks a panel class from the channel's effect type; its
 * constructor lays out knobs and keys by column, and SetChannel then binds them to the channel's
 * controllers. A rack panel is turned by touch, while a panel beside a strip also takes over
 * surface rotaries and switches and hands them back on closing. TEffectsForm stacks the panels of
 * the FX group and is rebuilt through ClearEffects and DisplayEffects whenever the group or a
 * graph view changes. Panels are closed first and freed later by a posted message, so code may
 * still be running in them when FormClose returns. The commands registered at the end open, close
 * and adjust these views and can pass the change on through the network hook.
 */
#include "screens/processing/EffectsRack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/DelayUnitOptions.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Globals.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/ModuleSupport.h"
#include "platform/sys/Messages.h"
#include "screens/processing/FXModules.h"
#include "screens/processing/FXPresetsPanel.h"
#include "screens/processing/ReverbGraphicsForm.h"
#include "screens/strips/Readouts.h"
#include "screens/strips/StripRows.h"
#include "screens/strips/StripPanels.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/KeyPad.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Scrollers32.h"
#include "ui/kit/NewControl.h"

// Null while the rack is closed. ViewEffects creates the form and the destructor clears the
// pointer, so tests of it double as the open state, including the toggle in ViewEffects.
TEffectsForm* EffectsForm = nullptr;
// Channel numbers whose reverb graph is unfolded in the rack. It lives outside the form, so the
// graphs come back when the rack is rebuilt or reopened.
std::set<int> FXGraphViewSet;
// The remembered graph choice for reverb panels beside a strip; the rack uses FXGraphViewSet
// instead. A strip's reverb panel opens its graph by itself while this is true.
bool ViewReverbGraph = false;
// Time scales in seconds, set to 5 at registration and kept within 1 to 10 by
// ReverbGraphScaleCommand.
std::array<float, 8> ReverbGraphScales{};

namespace {

constexpr uint16_t kViewMacroGroup = 203;
// The centre bay's screen, and the strips of a bay.
constexpr int kCentreBay = 3, kSurfaceStrips = 12;
constexpr int kFXOperationClass = 7;
// Posted by a panel to itself in FormClose; its arrival in WndProc frees the panel.
constexpr sys::UINT kReleasePanel = 0xB002;
// A surface key or rotary the main form passes to the panel on top.
constexpr sys::UINT kWSControllerMessage = 1301;
constexpr gfx::TColor kPanelColour = 0x3C3530, kPanelText = 0xE0E0E0, kCaptionText = 0xB8C8D0;
// Rack ears by glyph: an empty row, then one shade per family of effects.
constexpr std::array<gfx::TColor, 6> kEarColours = {0x202020, 0x707070, 0x6A5A40, 0x40606A, 0x585070, 0x406050};
const char* const kNoEffects = "Effects\r\nEffects are not enabled on this console";

// Null without a console or an FX group; DisplayEffects and ViewEffects both treat that as effects
// not being enabled.
tGroup* FXGroup() { return TheConsole ? tConsole::FindGroup(cgFX) : nullptr; }

// The parent is also the owner, so the label can be found again by name with FindComponent. A
// Header of 0 leaves it unbound, and WireControls passes over it.
tKXLabel32* Text(ui::TWinControl* Parent, const std::string& Name, const std::string& Caption, int Left, int Top,
                 int Width, int Size = 7, uint32_t Header = 0) {
  auto* l = NewControl<tKXLabel32>(Parent, Parent, Name, Left, Top, Width, 12, Header);
  l->SetCaption(Caption);
  l->SetBorderSize(0);
  l->Font.Color = kCaptionText;
  l->Font.Size = Size;
  l->SetAlignment(ui::TAlignment::taCenter);
  l->SetTextLeft(0);
  return l;
}

// The curve maximum of 1 limits the key to the values 0 and 1; a key with more positions has to
// raise it afterwards, as the join key of the delays does.
tKXButton32* Key(ui::TWinControl* Parent, const std::string& Name, const std::string& Caption, int Left, int Top,
                 int Width, int Height, bool Latching, uint32_t Header = 0) {
  auto* b = NewControl<tKXButton32>(Parent, Parent, Name, Left, Top, Width, Height, Header);
  b->SetLatching(Latching);
  b->SetCurveMax(1);
  b->SetCaption(Caption);
  b->Font.Size = 7;
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  return b;
}

constexpr uint32_t FXHeader(uint8_t Parameter, uint8_t Band = 0) { return StripHeader(Parameter, mtFX, Band); }

// The arguments run parameter then band, while FindController takes band then parameter. A missing
// channel, module or controller gives null, so callers test the result.
tController* FXController(tChannel* c, uint8_t Parameter, uint8_t Band = 0) {
  if (!c) return nullptr;
  tModule* m = c->FindModule(mtFX, 0);
  return m ? m->FindController(Band, Parameter) : nullptr;
}

}  // namespace

// The resource controller's NextValue is asked first, rounded to a whole number. When it is
// missing or 0 the FX module's own FXType is used, and a null channel gives 0, for which
// CreateFXTypeForm makes the plain panel.
int FXChannelType(tChannel* c) {
  tController* t = FXController(c, fxc::Resource);
  const int v = t ? int(std::lround(t->NextValue)) : 0;
  if (v != 0 || !c) return v;
  auto* m = dynamic_cast<tFXModule*>(c->FindModule(mtFX, 0));
  return m ? m->FXType : 0;
}

namespace {

// Does nothing until a network layer has installed its hook, so the commands work the same on a
// console without one.
void PassOn(uint16_t SubID, int32_t Index, int32_t Value) {
  if (NetworkLayerHooks.SendPanelCommand) NetworkLayerHooks.SendPanelCommand(fxcmd::kGroup, SubID, Index, Value, false);
}

}  // namespace

// ---------------------------------------------------------------------------
// The FX channel panel

TFXChannelForm::TFXChannelForm(ui::TComponent* Owner, int aWidth) : TChannelForm(Owner) {
  Name = "FXChannelForm";
  SetBounds(0, 0, aWidth, kHeight);
  AllowButtonTouch = true;
  BackgroundImage = NewControl<tKXBevel32>(this, this, "BackgroundImage", 0, 0, aWidth, kHeight);
  BackgroundImage->SetColor(kPanelColour);
  FXnumberLabel = Text(this, "FXnumberLabel", "99", 2, 3, 18, 10);
  FXnumberLabel->Font.Style = gfx::fsBold;
  FXnumberLabel->Font.Color = kPanelText;
  FXtypeLabel = Text(this, "FXtypeLabel", "fx type", 20, 4, 64, 8);
  PresetNameLabel = Text(this, "PresetNameLabel", "", 2, 18, 82, 7, FXHeader(fxc::Name));
  PresetNameLabel->Font.Color = kPanelText;
  ChannelLabel = Text(this, "ChannelLabel", "", 2, 31, 82, 7);
  ChannelNumberLabel = Text(this, "ChannelNumberLabel", "", 2, 43, 82, 7);
  CloseButton = Key(this, "CloseButton", "CLOSE", 44, 55, 40, 14, false);
  FXPresetsButton = Key(this, "FXPresetsButton", "presets", 2, 72, 44, 17, true);
  SafeFXButton = Key(this, "SafeFXButton", "safe", 48, 72, 36, 17, true, FXHeader(fxc::FullSafe));
  // Hidden, one pixel in size and bound to the source route: it exists so that a route change
  // calls SetOwnerChannel and refreshes the two channel labels.
  InputRouteReadout = NewControl<tKXLabel32>(this, this, "InputRouteReadout", 0, 0, 1, 1, FXHeader(fxc::Source));
  InputRouteReadout->SetVisible(false);
  FXPresetsButton->OnChange = [this](ui::TObject*) { FXPresetsButtonChange(); };
  CloseButton->OnChange = [this](ui::TObject*) { CloseButtonChange(); };
  InputRouteReadout->OnValueChange = [this](ui::TObject*) { SetOwnerChannel(); };
  PresetNameLabel->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
}

TFXChannelForm::~TFXChannelForm() {
  // The qualified call unbinds through the base class alone, without the wiring and display work
  // of this class's own SetChannel.
  if (Channel) TChannelForm::SetChannel(nullptr);
  // Freed with the owner of both, the strip panel may still list it.
  if (OwnerChannelForm) {
    auto& beside = OwnerChannelForm->FXForms;
    beside.erase(std::remove(beside.begin(), beside.end(), this), beside.end());
  }
  // A panel whose channel went is freed before the rack is laid out again.
  if (EffectsForm) {
    auto& forms = EffectsForm->FXForms;
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  }
}

// Gives bound controls without a handler the default one. It runs from SetChannel because the
// derived constructors have added their knobs and keys by then. Handlers already set are kept, so
// special keys assign theirs in the constructor, and a second run changes nothing.
void TFXChannelForm::WireControls() {
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* ind = dynamic_cast<tIndicator32*>(Components(i));
    if (!ind || ind->MessageHeader() == 0 || ind->OnChange || ind == InputRouteReadout) continue;
    if (dynamic_cast<tKXButton32*>(ind) || dynamic_cast<tRotary32*>(ind))
      ind->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    else if (auto* l = dynamic_cast<tKXLabel32*>(ind); l && !ind->OnValueChange)
      l->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  }
}

// Builds one column: caption, knob, readout and, if a unit is given, its label. Knob and readout
// carry the same header and so follow the same controller. The readout is named aName plus
// "Readout" and the unit label aName plus "ReadoutLabel"; other methods look them up under those
// names.
tRotary32* TFXChannelForm::AddKnob(const char* aName, const char* Caption, int Column, uint8_t Parameter, uint8_t Band,
                                   const char* Unit) {
  const int x = kInfoWidth + Column * kColumnWidth;
  Text(this, std::string(aName) + "Label", Caption, x, 3, kColumnWidth - 2);
  auto* r = NewControl<tRotary32>(this, this, aName, x + 24, 17, 36, 36, FXHeader(Parameter, Band));
  r->SetCurveMax(255);
  r->SetCurvedTrack(true);
  auto* readout = Text(this, std::string(aName) + "Readout", "", x + 2, 56, Unit ? 54 : 80, 7, FXHeader(Parameter, Band));
  readout->Font.Color = kPanelText;
  // The knob added last holds the column. TFXfNonLinForm relies on this: it hides the damping knob
  // of column 4 and then puts the size knob in the same place.
  if (Column >= 0 && Column < int(ColumnKnobs.size())) ColumnKnobs[size_t(Column)] = r;
  if (Unit) {
    readout->SetAlignment(ui::TAlignment::taRightJustify);
    auto* u = Text(this, std::string(aName) + "ReadoutLabel", Unit, x + 57, 56, 26);
    u->SetAlignment(ui::TAlignment::taLeftJustify);
    // Times and frequencies choose their unit with their value.
    const std::string unit = Unit;
    // Units such as "%" or "dB" keep their fixed label, and their readouts get the default handler
    // from WireControls.
    if (unit == "Hz" || unit == "kHz" || unit == "mS" || unit == "S")
      readout->OnValueChange = [this, readout, u](ui::TObject*) { SetReadout(readout, u); };
  }
  return r;
}

// A Parameter of 0 leaves the key without a header, so it is not bound or wired and its creator
// must supply a handler, as for the delay's tempo key.
tKXButton32* TFXChannelForm::AddKey(const char* aName, const char* Caption, int Column, uint8_t Parameter,
                                    uint8_t Band) {
  const int x = kInfoWidth + Column * kColumnWidth;
  tKXButton32* b = Key(this, aName, Caption, x + 12, 70, kColumnWidth - 24, 18, true,
                       Parameter ? FXHeader(Parameter, Band) : 0);
  if (Column >= 0 && Column < int(ColumnKeys.size())) ColumnKeys[size_t(Column)] = b;
  return b;
}

// Matches the whole header, so the band counts too: in the studio delay parameter 6 is the hi pass
// in band 0 and the lo pass in band 16. Null when the panel has no such knob.
tRotary32* TFXChannelForm::KnobOf(uint8_t Parameter, uint8_t Band) const {
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* r = dynamic_cast<tRotary32*>(Components(i)); r && r->MessageHeader() == FXHeader(Parameter, Band))
      return r;
  return nullptr;
}

// Binds the panel to a channel, or releases it when given null. The handlers are wired before the
// base class binds the controls. Screen and OwnerChannelForm must be set beforehand, as they
// decide whether the panel counts as part of the rack.
void TFXChannelForm::SetChannel(tConsoleList* aChannel) {
  WireControls();
  // The right mouse button (and the left where it touches) acts as a
  // finger, so that a knob can be given to the touch-turn rotary.
  AssignMouseHandlerAndVisualProperties(this);
  if (auto* c = dynamic_cast<tChannel*>(aChannel)) {
    FXnumberLabel->SetCaption(std::to_string(c->DataRec.nLogicalChannel));
    TFXPresetsForm* presets = FXPresetsForms[size_t(std::clamp(Screen, 0, 7))];
    // The key is lit if this screen's presets panel is already working on the same channel, so a
    // rebuilt panel shows the right state.
    FXPresetsButton->SetValue(presets && presets->FXChannel == c ? 1 : 0);
    // Inside the rack the panel cannot be closed on its own, and its knobs
    // are turned by the touch-turn rotary: touched, not dragged.
    CloseButton->SetVisible(OwnerChannelForm != nullptr);
    if (!OwnerChannelForm) UsesTouchTurn = true;
  }
  TChannelForm::SetChannel(aChannel);
  if (!aChannel) return;
  SetOwnerChannel();
  // A knob turns over its controller's own range (seconds, hertz,
  // decibels), not over raw steps.
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* r = dynamic_cast<tRotary32*>(Components(i));
    tController* c = r ? BoundController(r) : nullptr;
    if (!c || !c->Lib || !c->Lib->ResponseSeed) continue;
    r->SetResponseCurve(*c->Lib->ResponseSeed);
    // The same value stands at another angle on the new curve, so it is shown again after the
    // curve is replaced.
    ShowControllerValue(r, c, true);
  }
  if (UsesTouchTurn) SetRotaryTouchAreas();
}

// The remainder is the knob's offset within its column, and taking it off gives the column's left
// edge. A knob in column 2 lies 2 * kColumnWidth + 24 right of kInfoWidth; the remainder is 24, so
// the area starts exactly at column 2.
void TFXChannelForm::SetRotaryTouchAreas() {
  // A touch anywhere in a knob's column, below its top, takes the knob.
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* r = dynamic_cast<tRotary32*>(Components(i));
    if (!r || r->Left() < kInfoWidth) continue;
    const int left = r->Left() - (r->Left() - kInfoWidth) % kColumnWidth;
    r->TouchRect = gfx::TRect{left, r->Top(), left + kColumnWidth, Height()};
  }
}

// A panel beside a strip takes its own bay and, if AssignedToCentre() holds, is offered to the
// centre bay too. Rack panels have UsesTouchTurn set and take no surface controls here.
void TFXChannelForm::AssignModules() {
  if (UsesTouchTurn) return;
  if (Screen != 0 && Screen != kCentreBay) AssignModuleControllers(Screen);
  if (AssignedToCentre()) AssignModuleControllers(kCentreBay);
}

// A hidden control or one without a header counts as absent, so a column emptied by DropColumn
// leaves its rotary and switch unassigned. An index outside the columns gives two nulls.
TFXChannelForm::tSurfaceColumn TFXChannelForm::SurfaceColumn(int k) const {
  auto shown = [](tIndicator32* c) { return c && c->Visible() && c->MessageHeader() != 0 ? c : nullptr; };
  if (k < 0 || k >= int(ColumnKnobs.size())) return {};
  return {shown(ColumnKnobs[size_t(k)]), shown(ColumnKeys[size_t(k)])};
}

// Column k goes to surface strip nStrip + k in each of the panel's rows. With nStrip 8 and seven
// columns, columns 0 to 4 land on strips 8 to 12; columns 5 and 6 would be strips 13 and 14 and
// are skipped. Null controls are assigned as well, which clears what the strip had there.
void TFXChannelForm::AssignModuleControllers(int aWS) {
  if (UsesTouchTurn || !OwnerChannelForm || !Channel || Screen == 0 || Screen == kCentreBay) return;
  const auto& h = ChannelFormHooks;
  for (int row = 1; row <= nRows; ++row) {
    for (int k = 0; k < SurfaceColumnCount(); ++k) {
      const int strip = nStrip + k;
      if (strip < 1 || strip > kSurfaceStrips) continue;
      const tSurfaceColumn c = SurfaceColumn(k);
      if (h.AssignRowControls) h.AssignRowControls(aWS, row, strip, c.Rotary, c.Switch);
    }
    // The row's LCD key names no strip's control while the panel has it.
    if (h.AssignSurfaceLCD)
      for (int part = 1; part <= 3; ++part) h.AssignSurfaceLCD(aWS, RowLCDKey(row), part, nullptr);
    // StripLCDKey is asked for the port; the key to blank is the row's own, not the one it
    // returns.
    int port = 0, key = 0;
    if (h.StripLCDKey && h.StripLCDKey(aWS, 1, port, key)) BlankLCDKey(port, RowLCDKey(row));
  }
  // Marks that there is something to give back, so ReleaseSurface does its work once and does
  // nothing for panels that took no controls.
  SurfaceBound = true;
}

// Hands the rows back. Each position is cleared before the strip shown there assigns the row
// again; the other way round would wipe the strip's new assignment. The LCDs are redrawn last,
// when the assignments are final.
void TFXChannelForm::ReleaseSurface() {
  if (!SurfaceBound) return;
  SurfaceBound = false;
  const auto& h = ChannelFormHooks;
  std::vector<TChannelForm*> strips;
  if (h.SurfaceStripForms) strips = h.SurfaceStripForms(Screen);
  for (int row = 1; row <= nRows; ++row)
    for (int s = 1; s <= kSurfaceStrips; ++s) {
      if (h.AssignRowControls) h.AssignRowControls(Screen, row, s, nullptr, nullptr);
      // The strip shown there takes its own control of the row back.
      TChannelForm* strip = size_t(s - 1) < strips.size() ? strips[size_t(s - 1)] : nullptr;
      if (strip && strip != this) strip->AssignRow(row);
    }
  if (h.DisplayRowLCDs) h.DisplayRowLCDs(Screen);
}

// Shows where the effect is fed from. Without a route, or when the routed channel no longer
// exists, both labels are emptied.
void TFXChannelForm::SetOwnerChannel() {
  auto* fx = dynamic_cast<tChannel*>(Channel);
  tController* route = FXController(fx, fxc::Source);
  tChannel* source = nullptr;
  uint32_t r = 0;
  if (route) {
    // The controller's float carries a packed word, so its bits are taken rather than its numeric
    // value. The upper 16 bits are the channel ID, whose high byte is the channel type; the low
    // byte tells an insert from an output.
    r = uint32_t(FloatBits(route->NextValue));
    source = modules::FindChannel(uint16_t(r >> 16));
  }
  if (!source) {
    ChannelLabel->SetCaption("");
    ChannelNumberLabel->SetCaption("");
    return;
  }
  ChannelLabel->SetCaption(source->Title());
  std::string text = ChannelShortName(uint8_t(source->ID() >> 8)) + " " +
                     std::to_string(source->DataRec.nLogicalChannel) + " ";
  // For the bits 0x01021103 the channel ID is 0x0102, the low byte 3 means an insert, and the
  // second byte 0x11 is 17, not below 16, so the text ends in "ins B". With a low byte of 0 it
  // ends in "out".
  if ((r & 0xFF) != 0)
    text += std::string("ins ") + (((r >> 8) & 0xFF) < 16 ? "A" : "B");
  else
    text += "out";
  ChannelNumberLabel->SetCaption(text.substr(0, 31));
}

void TFXChannelForm::FXPresetsButtonChange() {
  if (!CheckLiveSecurity(FXPresetsButton, kFXOperationClass, Screen)) {
    // The key has already changed by the time the check refuses, so its value is turned back.
    FXPresetsButton->SetValue(FXPresetsButton->Value() ? 0 : 1);
    return;
  }
  // Read before ClearPresetsButtons, which resets the keys of the whole rack, this one included.
  // The key is set again below once the panel is to be opened.
  const bool on = FXPresetsButton->Value() != 0;
  if (!OwnerChannelForm) {
    if (EffectsForm) EffectsForm->ClearPresetsButtons();
    CloseFXPresetsForm(0);
    if (!on) return;
    FXPresetsButton->SetValue(1);
    ToggleFXPresetsForm(ScreenForms[0], 0, dynamic_cast<tChannel*>(Channel));
  }
}

void TFXChannelForm::CloseButtonChange() { FormClose(); }

// Takes the panel out of use in a fixed order: special views first, then the surface, the strip's
// list and the channel, and last the posted release. Closed makes further calls harmless, for
// example when ClearEffects meets a panel whose channel has already gone.
void TFXChannelForm::FormClose() {
  if (Closed) return;
  Closed = true;
  // Must come before the channel is let go: the enhancer switches its listen key off through the
  // controller and needs the channel for that.
  Closing();
  ReleaseSurface();
  if (OwnerChannelForm) {
    auto& beside = OwnerChannelForm->FXForms;
    beside.erase(std::remove(beside.begin(), beside.end(), this), beside.end());
  }
  if (Channel) TChannelForm::SetChannel(nullptr);
  Hide();
  // The panel cannot be deleted here, because its own close key may be the caller and its handler
  // is still running.
  sys::PostMessage(Handle(), kReleasePanel, 0, 0);
}

void TFXChannelForm::WndProc(sys::TMessage& msg) {
  if (msg.Msg == kReleasePanel) {
    // The object is gone after this, so the message must not go on to the base class.
    delete this;
    return;
  }
  TChannelForm::WndProc(msg);
}

// Lets go of the channel at once and asks for a new rack layout, which ServiceEffectsRack carries
// out later. The panel itself follows the normal closing path.
void TFXChannelForm::ChannelFreed() {
  TChannelForm::SetChannel(nullptr);
  if (EffectsForm) EffectsForm->RefreshRequired = true;
  FormClose();
}

tIndicator32* TFXChannelForm::GetAssociatedButton(uint32_t) { return nullptr; }

// ---- Delays

namespace {
// Seven captions for the values 0 to 6; the number has to agree with the join key's curve maximum.
const char* const kJoinCaptions = "off|delay x 0.25|delay x 0.5|delay x 1|delay x 2|delay x 3|delay x 4";
constexpr uint8_t kRackDelay = 2, kRackTempo = 84, kRackGlobalTempo = 85, kRackTempoRatio = 86;
}  // namespace

// Lays out what the delays share: the delay knob with tempo key and keypad in column 0 and the
// global tap in column 3. The derived constructors fill the other columns, and in the seven-column
// delays also the knob of column 3.
TFXDelayForm::TFXDelayForm(ui::TComponent* Owner, bool SevenColumns) : TFXChannelForm(Owner, kWideWidth) {
  FXtypeLabel->SetCaption("delay");
  FXDelay = AddKnob("FXDelay", "delay", 0, kRackDelay, 0, "mS");
  FXDelayTempoButton = AddKey("FXDelayTempoButton", "tempo", 0, 0);
  // The key has no header and does not latch: it acts on touch, and the on or off state is read
  // from the tempo controller instead.
  FXDelayTempoButton->SetLatching(false);
  FXDelayTempoButton->OnTouch = [this](ui::TObject*) { FXDelayTempoButtonTouch(); };
  // The global tap stands in column 3: alone in the simple delay, at the
  // foot of column 3's knob in the seven-column delays.
  const int x = kInfoWidth + 3 * kColumnWidth;
  GlobalTapLabel = Text(this, "GlobalTapLabel", "global tap", x + 54, 60, 30, 6);
  if (SevenColumns) {
    JoinGlobalTapButton = Key(this, "JoinGlobalTapButton", kJoinCaptions, x + 1, 72, 52, 17, false,
                              FXHeader(kRackTempoRatio));
    JoinGlobalTapButton->Font.Size = 6;
    GlobalTapButton = Key(this, "GlobalTapButton", "tap", x + 55, 72, 29, 17, false, FXHeader(kRackGlobalTempo));
    // Captioned as in the simple delay, in the gap above the key.
    Text(this, "JoinGlobalTapLabel", "join global tap:", x + 1, 64, 52, 6)->SetBounds(x + 1, 64, 52, 8);
  } else {
    Text(this, "JoinGlobalTapLabel", "join global tap:", x, 3, kColumnWidth - 2);
    JoinGlobalTapButton = Key(this, "JoinGlobalTapButton", kJoinCaptions, x + 6, 18, kColumnWidth - 12, 20, false,
                              FXHeader(kRackTempoRatio));
    GlobalTapLabel->SetBounds(x, 44, kColumnWidth - 2, 12);
    GlobalTapLabel->Font.Size = 7;
    GlobalTapButton = Key(this, "GlobalTapButton", "tap", x + 12, 70, kColumnWidth - 24, 18, false,
                          FXHeader(kRackGlobalTempo));
  }
  // Key() allows 0 and 1; the seven join positions need 0 to 6.
  JoinGlobalTapButton->SetCurveMax(6);
  // Replaces the default handler because the tap key appears and disappears with this value. The
  // change handler covers touches, the value handler below changes that come from the controller.
  JoinGlobalTapButton->OnChange = [this](ui::TObject*) {
    ControllerChange(JoinGlobalTapButton);
    ShowGlobalTap();
  };
  JoinGlobalTapButton->OnValueChange = [this](ui::TObject*) { ShowGlobalTap(); };
  GlobalTapButton->OnChange = [this](ui::TObject*) { GlobalTapButtonChange(); };
  ShowGlobalTap();

  FXDelayReadout = dynamic_cast<tKXLabel32*>(FindComponent("FXDelayReadout"));
  FXDelayReadoutLabel = dynamic_cast<tKXLabel32*>(FindComponent("FXDelayReadoutLabel"));
  FXDelayReadout->Decimal = true;
  FXDelayReadout->SetNumeric(true);
  // Takes the place of the unit handler AddKnob gave this readout, adding the keypad's unit keys
  // while it is being edited.
  FXDelayReadout->OnValueChange = [this](ui::TObject*) { FXDelayReadoutValueChange(); };
  FXDelayReadout->OnChange = [this](ui::TObject*) { FXDelayReadoutEntered(); };
  NumKeyboardButton = Key(this, "NumKeyboardButton", "123", kInfoWidth + 62, 18, 22, 14, true);
  NumKeyboardButton->Font.Size = 6;
  NumKeyboardButton->OnChange = [this](ui::TObject*) { NumKeyboardButtonChange(); };
  NumKeyboardButton->OnValueChange = [this](ui::TObject*) { NumKeyboardButtonValueChange(); };
  // The unit label's resting place, kept because keypad entry moves the label and SetPlainReadout
  // has to move it back.
  DelayReadoutLabelX = FXDelayReadoutLabel->Left();
}

// The base class sets the plain column areas first, and these are then trimmed. The keypad key
// spans 62 to 84 right of kInfoWidth, so its area runs from 58 to 88: the delay knob's area ends
// at 58 and the next column's starts at 88, so the three do not overlap.
void TFXDelayForm::SetRotaryTouchAreas() {
  TFXChannelForm::SetRotaryTouchAreas();
  gfx::TRect keyboard = NumKeyboardButton->BoundsRect();
  keyboard = gfx::TRect{keyboard.Left - 4, keyboard.Top - 16, keyboard.Right + 4, keyboard.Bottom + 16};
  NumKeyboardButton->TouchRect = keyboard;
  // Its area reaches over the next column's caption: it is looked at first.
  BringChildToFront(NumKeyboardButton);
  FXDelay->TouchRect.Right = keyboard.Left;
  if (tRotary32* next = ColumnKnobs[1]) next->TouchRect.Left = keyboard.Right;
}

void TFXDelayForm::SetChannel(tConsoleList* aChannel) {
  TFXChannelForm::SetChannel(aChannel);
  if (aChannel) {
    FXDelayTempoButton->SetValue(0);
  } else if (NumKeyboardButton->Value() != 0) {
    // An entry left open is ended along with the channel; the handler is called directly to close
    // the editor and restore the readout.
    NumKeyboardButton->SetValue(0);
    NumKeyboardButtonChange();
  }
  ShowGlobalTap();
}

namespace {
tGroup* FXDelayGroup() { return TheConsole ? tConsole::FindGroup(cgFX) : nullptr; }
}  // namespace

void TFXDelayForm::FXDelayReadoutValueChange() {
  SetReadout(FXDelayReadout, FXDelayReadoutLabel);
  // The unit keys are for the keypad, so nothing more is needed unless an editor is open. Without
  // an FX group they show unit 0 and 4 repeats per bar.
  if (!FXDelayReadout->Editor) return;
  const tGroup* g = FXDelayGroup();
  ShowKeyPadDelayUnits(FXDelayReadout->Editor, g ? g->DelayUnits : 0, g ? g->RepeatsPerBar : 4,
                       [this](ui::TObject* s) { DelayUnitsButtonChange(static_cast<tKXButton32*>(s)); });
}

// These are the position, size and font AddKnob gave the readout; a change there must be repeated
// here.
void TFXDelayForm::SetPlainReadout() {
  FXDelayReadoutLabel->SetLeft(DelayReadoutLabelX);
  const int x = kInfoWidth + 2;
  FXDelayReadout->SetBounds(x, 56, 54, 12);
  FXDelayReadout->Font.Size = 7;
  FXDelayReadout->Font.Style = 0;
}

// Opens or closes number entry. An editor still open is dropped first with Modified cleared, so
// its text is not taken over. If the key is off, no delay controller is bound or the security
// check refuses, the key goes back to 0 and the readout to its plain form.
void TFXDelayForm::NumKeyboardButtonChange() {
  if (FXDelayReadout->Editor) {
    FXDelayReadout->Editor->Modified = false;
    FXDelayReadout->EditorExit(FXDelayReadout->Editor);
  }
  tController* delay = BoundController(FXDelay);
  if (NumKeyboardButton->Value() != 0 && delay && delay->SecurityCheck(Screen)) {
    // The larger readout takes the knob's foot; its unit moves aside.
    FXDelayReadoutLabel->SetLeft(DelayReadoutLabelX + 7);
    FXDelayReadout->SetBounds(kInfoWidth + 2, 54, 61, 15);
    FXDelayReadout->Font.Size = 9;
    FXDelayReadout->Font.Style = gfx::fsBold;
    // The pad mode is shared state: it is set to 3 while Edit() opens the editor and the earlier
    // mode is restored afterwards.
    const uint8_t mode = KeyPadMode;
    KeyPadMode = 3;
    FXDelayReadout->Edit();
    if (tKXEdit32* e = FXDelayReadout->Editor) {
      // Enter (13) and Escape (27) are caught here so that the delay parses the value itself;
      // other keys still reach the editor's own handler.
      auto own = e->OnKeyPress;
      e->OnKeyPress = [this, own](ui::TObject* s, char& k) {
        if (k == 13 || k == 27)
          FXDelayReadoutEditorKeyPress(k);
        else if (own)
          own(s, k);
      };
    }
    SetKeyPadCallingButton(NumKeyboardButton);
    KeyPadMode = mode;
    // Now that an editor exists, this adds the unit keys to the pad.
    FXDelayReadoutValueChange();
    return;
  }
  NumKeyboardButton->SetValue(0);
  NumKeyboardButtonValueChange();
}

void TFXDelayForm::NumKeyboardButtonValueChange() {
  if (NumKeyboardButton->Value() != 0) return;
  SetPlainReadout();
  FXDelayReadout->Invalidate();
  SetReadout(FXDelayReadout, FXDelayReadoutLabel);
}

// Enter with changed text applies it; Escape, or Enter with nothing typed, just restores the
// readout. The key is set to 0 so that it is not handled again, and typed is worked out first
// because it depends on both the key and Modified.
void TFXDelayForm::FXDelayReadoutEditorKeyPress(char& Key) {
  tKXEdit32* e = FXDelayReadout->Editor;
  if (!e || (Key != 13 && Key != 27)) return;
  const bool typed = Key == 13 && e->Modified;
  Key = 0;
  if (typed) FXDelayReadout->SetCaption(e->Text());
  // The value is taken here, not by the readout's own change.
  e->Modified = false;
  FXDelayReadout->EditorExit(e);
  if (typed) {
    FXDelayReadoutEntered();
    return;
  }
  NumKeyboardButton->SetValue(0);
  NumKeyboardButtonValueChange();
}

// Parses the caption in the unit shown beside it, with the ends of the knob's response table, or
// else its curve limits, as the range. Parsing has to come before the readout is restored, since
// that rewrites both caption and unit. Text that gives no value, or a refused check, leaves the
// delay alone.
void TFXDelayForm::FXDelayReadoutEntered() {
  tController* delay = BoundController(FXDelay);
  const pResponseLUT lut = FXDelay->ResponseLUT();
  const float lo = lut ? lut->front() : FXDelay->CurveMin(), hi = lut ? lut->back() : FXDelay->CurveMax();
  const std::optional<float> seconds = ParseUnitValue(FXDelayReadout->Caption(), FXDelayReadoutLabel->Caption(), lo, hi);
  NumKeyboardButton->SetValue(0);
  NumKeyboardButtonValueChange();
  if (!seconds || !delay || !delay->SecurityCheck(Screen)) return;
  // An entry equal to the present output sends nothing.
  if (*seconds != delay->OutputValue) UpdateController(delay, *seconds);
}

// Key numbers up to 5 choose the unit; 10 and 11 lower and raise the repeats per bar within 2 to
// 32. At 3 repeats key 10 gives 2, and pressed again it does nothing. The readout is refreshed at
// the end so that it and the pad show the new choice.
void TFXDelayForm::DelayUnitsButtonChange(tKXButton32* Button) {
  if (!Button || !CommandList) return;
  const int tag = DelayUnitKeyNumber(Button);
  const tGroup* g = FXDelayGroup();
  const int repeats = g ? g->RepeatsPerBar : 4;
  if (tag <= 5)
    CommandList->Execute(kOptionsCommandGroup, optFXDelayUnits, 0, tag, true);
  else if (tag == 10 && repeats > 2)
    CommandList->Execute(kOptionsCommandGroup, optRepeatsPerBar, 0, repeats - 1, true);
  else if (tag == 11 && repeats < 32)
    CommandList->Execute(kOptionsCommandGroup, optRepeatsPerBar, 0, repeats + 1, true);
  FXDelayReadoutValueChange();
}

// FormClose lets the channel go through the base class, past this class's SetChannel, so an open
// editor has to be ended here. Clearing Modified drops the unfinished entry.
void TFXDelayForm::Closing() {
  if (!FXDelayReadout->Editor) return;
  FXDelayReadout->Editor->Modified = false;
  FXDelayReadout->EditorExit(FXDelayReadout->Editor);
}

// The tap key is shown while the delay is joined to the global tap. As SurfaceColumn offers column
// 3's switch by that visibility, the surface is assigned again after each change.
void TFXDelayForm::ShowGlobalTap() {
  const bool joined = JoinGlobalTapButton->Value() != 0;
  GlobalTapButton->SetVisible(joined);
  GlobalTapLabel->SetVisible(joined);
  // Beside a strip, once shown where it stands.
  if (OwnerChannelForm && Channel && Visible()) AssignModules();
}

// These two keys would be missed by the base class: the tempo key has no header, and the tap key
// is made with Key() and so never enters ColumnKeys.
TFXChannelForm::tSurfaceColumn TFXDelayForm::SurfaceColumn(int k) const {
  tSurfaceColumn c = TFXChannelForm::SurfaceColumn(k);
  if (k == 0) c.Switch = FXDelayTempoButton;
  if (k == 3) c.Switch = GlobalTapButton->Visible() ? GlobalTapButton : nullptr;
  return c;
}

// Toggles from the controller's output, not from the key: an output of 1 sends 0 and an output of
// 0 sends 1. A refused check sends nothing.
void TFXDelayForm::FXDelayTempoButtonTouch() {
  tController* tempo = FXController(dynamic_cast<tChannel*>(Channel), kRackTempo);
  if (!tempo) return;
  const bool wasOn = tempo->OutputValue != 0;
  FXDelayTempoButton->SetValue(wasOn ? 1 : 0);
  if (!tempo->SecurityCheck(Screen)) return;
  tempo->DirectInput(int32_t(TickCount.load()), wasOn ? 0.0f : 1.0f);
}

// Every touch of the key is a tap. The delay holds its tap controller at 1
// after each tap, so a touch that gives the key's own value 1 again, as
// the panel's second touch did, changed nothing and the tap was lost.
void TFXDelayForm::GlobalTapButtonChange() {
  tController* tap = FXController(dynamic_cast<tChannel*>(Channel), kRackGlobalTempo);
  if (!tap || !tap->SecurityCheck(Screen)) return;
  tap->DirectInput(int32_t(TickCount.load()), tap->OutputValue != 0 ? 0.0f : 1.0f);
}

// The low byte of a header is the parameter; the band is ignored here.
tIndicator32* TFXDelayForm::GetAssociatedButton(uint32_t Header) {
  if ((Header & 0xFF) == kRackDelay) return FXDelayTempoButton;
  return GlobalTapButton->Visible() ? GlobalTapButton : nullptr;
}

// Adds columns 1, 2 and 4; the shared delay layout already holds column 0 and uses column 3 for
// the global tap.
TFXSimpleDelayForm::TFXSimpleDelayForm(ui::TComponent* Owner) : TFXDelayForm(Owner, false) {
  Name = "FXSimpleDelayForm";
  AddKnob("FXFeedback", "feedback", 1, 3, 0, "%");
  AddKnob("FXLoPassFreq", "lo pass", 2, 6, 0, "Hz");
  AddKnob("FXMix", "dry    wet", 4, fxc::Mix, 0, "%");
}

TFXStudioDelayForm::TFXStudioDelayForm(ui::TComponent* Owner) : TFXDelayForm(Owner, true) {
  Name = "FXStudioDelayForm";
  nStrips = 7;
  AddKnob("FXFeedback", "feedback", 1, 3, 0, "%");
  FXCrossFBButton = AddKey("FXCrossFBButton", "cross fb", 1, 4);
  AddKnob("FXHiPassFreq", "hi pass", 2, 6, 0, "Hz");
  AddKnob("FXLoPassFreq", "lo pass", 3, 6, 16, "Hz");
  AddKnob("FXModRate", "rate", 4, 12, 0, "Hz");
  FXModWaveButton = AddKey("FXModWaveButton", "modulator", 4, 15);
  AddKnob("FXModDepth", "depth", 5, 13, 0, "%");
  AddKnob("FXMix", "dry    wet", 6, fxc::Mix, 0, "%");
}

// Cross feedback is offered when the channel's stereo mode is above 1; hiding the key also takes
// it off the surface, since SurfaceColumn skips hidden controls.
void TFXStudioDelayForm::SetChannel(tConsoleList* aChannel) {
  TFXDelayForm::SetChannel(aChannel);
  if (aChannel) FXCrossFBButton->SetVisible(aChannel->ChannelStereoMode() > 1);
}

// Rate (12) and depth (13) share the modulator key; parameters not named here fall back to the tap
// key while it is shown.
tIndicator32* TFXStudioDelayForm::GetAssociatedButton(uint32_t Header) {
  switch (Header & 0xFF) {
    case kRackDelay: return FXDelayTempoButton;
    case 3: return FXCrossFBButton;
    case 12:
    case 13: return FXModWaveButton;
    default: return GlobalTapButton->Visible() ? GlobalTapButton : nullptr;
  }
}

TFXTenTapDelayForm::TFXTenTapDelayForm(ui::TComponent* Owner) : TFXDelayForm(Owner, true) {
  Name = "FXTenTapDelayForm";
  nStrips = 7;
  AddKnob("FXTenTapEchoes", "echoes", 1, 90);
  AddKnob("FXTenTapRamp", "ramp", 2, 91);
  AddKnob("FXHiPassFreq", "hi pass", 3, 6, 0, "Hz");
  AddKnob("FXLoPassFreq", "lo pass", 4, 9, 0, "Hz");
  AddKnob("FXTenTapSpread", "spread", 5, 92);
  AddKnob("FXMix", "dry    wet", 6, fxc::Mix, 0, "%");
}

// ---- Chorus, pitch shift, enhancer

TFXChorusForm::TFXChorusForm(ui::TComponent* Owner) : TFXChannelForm(Owner) {
  Name = "FXChorusForm";
  FXtypeLabel->SetCaption("chorus");
  AddKnob("FXDelay", "delay", 1, 17, 0, "mS");
  AddKnob("FXModDepth", "depth", 2, 3, 0, "mS");
  AddKnob("FXWidth", "wide", 3, 12);
}

// Left and right are the same parameter 2 in bands 0 and 1, so code that looks for one of them
// must give the band as well.
TFXPitchShiftForm::TFXPitchShiftForm(ui::TComponent* Owner) : TFXChannelForm(Owner) {
  Name = "FXPitchShiftForm";
  FXtypeLabel->SetCaption("pitch shifter");
  AddKnob("FXPitchLeft", "left", 1, 2, 0, "pitch");
  AddKnob("FXPitchRight", "right", 2, 2, 1, "pitch");
  AddKnob("FXMix", "dry    wet", 3, fxc::Mix, 0, "%");
  // Shows the pitch value with three decimals, so 1.5 reads "1.500". Being set in the constructor,
  // these handlers are left in place by WireControls.
  for (const char* n : {"FXPitchLeftReadout", "FXPitchRightReadout"})
    if (auto* r = dynamic_cast<tKXLabel32*>(FindComponent(n)))
      r->OnValueChange = [this, r](ui::TObject*) {
        if (tController* c = BoundController(r)) {
          char text[32];
          std::snprintf(text, sizeof text, "%1.3f", double(c->OutputValue));
          UpdateReadout(r, text);
        }
      };
}

TFXEnhancerForm::TFXEnhancerForm(ui::TComponent* Owner) : TFXChannelForm(Owner, kWideWidth) {
  Name = "FXEnhancerForm";
  nStrips = 7;
  FXtypeLabel->SetCaption("enhancer");
  AddKnob("EnLoFreq", "Low Compress", 0, 2, 0, "Hz");
  AddKnob("EnLoDrive", "drive", 1, 99);
  AddKnob("EnMidFreq", "Mid KelvTube", 2, 12, 0, "Hz");
  AddKnob("EnMidDrive", "drive", 3, 17);
  AddKnob("EnCrossFreq", "cross freq", 4, 13, 0, "Hz");
  AddKnob("EnHiDrive", "High Enhance", 5, 11);
  AddKnob("EnHiBoost", "boost", 6, 6, 0, "%");
  EnLoListenButton = AddKey("EnLoListenButton", "listen", 0, 100);
  EnMidListenButton = AddKey("EnMidListenButton", "listen", 2, 101);
  EnHiListenButton = AddKey("EnHiListenButton", "listen", 5, 102);
  // The listen keys have their own handler because the panel must know which one to switch off
  // when it closes.
  for (tKXButton32* b : {EnLoListenButton, EnMidListenButton, EnHiListenButton})
    b->OnChange = [this, b](ui::TObject*) { EnListenButtonChange(b); };
}

// Passes the value to the controller first, then remembers the key just switched on, or none after
// a key is switched off.
void TFXEnhancerForm::EnListenButtonChange(tKXButton32* Button) {
  ControllerChange(Button);
  ActiveListenButton = Button->Value() != 0 ? Button : nullptr;
}

void TFXEnhancerForm::Closing() { ReleaseListen(); }

// Setting the key alone would leave the controller on, so the handler is run as well; it sends the
// 0 and clears ActiveListenButton. Without a channel there is no controller to reach and nothing
// is done.
void TFXEnhancerForm::ReleaseListen() {
  if (!ActiveListenButton || !Channel) return;
  tKXButton32* b = ActiveListenButton;
  b->SetValue(0);
  EnListenButtonChange(b);
}

tIndicator32* TFXEnhancerForm::GetAssociatedButton(uint32_t Header) {
  switch (Header & 0xFF) {
    case 2: return EnLoListenButton;
    case 12: return EnMidListenButton;
    case 11: return EnHiListenButton;
    default: return nullptr;
  }
}

// ---- Reverbs

TFXfReverbForm::TFXfReverbForm(ui::TComponent* Owner) : TFXChannelForm(Owner, kWideWidth) {
  Name = "FXfReverbForm";
  nStrips = 7;
  FXtypeLabel->SetCaption("reverb");
  AddKnob("FXERlevel", "early reflect", 0, 46, 0, "dB");
  AddKnob("FXPreDelay", "pre-delay", 1, 15, 0, "mS");
  AddKnob("FXHiPassFreq", "lo filter", 2, 20, 1, "Hz");
  AddKnob("FXLoPassFreq", "hi filter", 3, 20, 0, "Hz");
  AddKnob("FXHiDampFreq", "hi damping", 4, 55, 0, "Hz");
  AddKnob("FXReverbDecay", "decay", 5, 18, 0, "S");
  AddKnob("FXMix", "dry    wet", 6, fxc::Mix, 0, "%");
  ViewGraphButton = Key(this, "ViewGraphButton", "graph", 2, 52, 40, 17, true);
  // Beside a strip the panel opens its graph itself; in the rack the graph takes up rows, so the
  // rack has to lay everything out again.
  ViewGraphButton->OnChange = [this](ui::TObject*) {
    if (OwnerChannelForm)
      ViewGraphButtonChange();
    else if (EffectsForm)
      EffectsForm->ViewGraphButtonChange(this);
  };
}

// The graph holds pointers to this panel and its graph key, which must be cut before the panel
// goes.
TFXfReverbForm::~TFXfReverbForm() { CloseGraphicsForm(); }

// Knobs also report changes that do not come from a touch, so an open graph follows them. Handlers
// already present are kept, which makes repeated calls harmless.
void TFXfReverbForm::SetChannel(tConsoleList* aChannel) {
  TFXChannelForm::SetChannel(aChannel);
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* r = dynamic_cast<tRotary32*>(Components(i)); r && r->MessageHeader() != 0 && !r->OnValueChange)
      r->OnValueChange = [this](ui::TObject* s) { RotaryValueChange(s); };
}

// After the surface, brings the graph of a strip panel in line: the remembered choice opens one,
// an open graph is given the current channel, and a panel whose graph key is hidden closes it.
void TFXfReverbForm::AssignModuleControllers(int aWS) {
  TFXChannelForm::AssignModuleControllers(aWS);
  if (!OwnerChannelForm || Screen == 0 || !Channel) return;
  if (ViewReverbGraph && ViewGraphButton->Visible() && !GraphicsForm) {
    CreateGraphicsForm();
  } else if (GraphicsForm) {
    if (ViewGraphButton->Visible())
      GraphicsForm->SetChannel(dynamic_cast<tChannel*>(Channel));
    else
      CloseGraphicsForm();
  }
}

// The controller gets the new value first, then the graph is told.
void TFXfReverbForm::ControllerChange(ui::TObject* Sender) {
  TFXChannelForm::ControllerChange(Sender);
  if (GraphicsForm) GraphicsForm->ControllerChange(dynamic_cast<tIndicator32*>(Sender));
}

void TFXfReverbForm::RotaryValueChange(ui::TObject* Sender) {
  if (GraphicsForm) GraphicsForm->ControllerChange(dynamic_cast<tIndicator32*>(Sender));
}

// Closes this panel's graph and any other on the same screen before a new one opens, so each
// screen shows one at a time. The choice is stored and passed on for the next strip panels.
void TFXfReverbForm::ViewGraphButtonChange() {
  CloseGraphicsForm();
  const size_t screen = size_t(std::clamp(Screen, 0, 7));
  if (TReverbGraphicsForm* other = ReverbGraphicsForms[screen]) other->FormClose();
  const bool on = ViewGraphButton->Value() != 0;
  ViewReverbGraphCommand(fxcmd::kViewReverbGraph, 0, on ? 1 : 0, true);
  if (on) CreateGraphicsForm();
}

// Does nothing if a graph is already open or the panel has no parent to place it in. The form is
// given the address of GraphicsForm, so that member must outlive it or be detached by
// CloseGraphicsForm.
void TFXfReverbForm::CreateGraphicsForm() {
  if (GraphicsForm || !Parent()) return;
  ViewGraphButton->SetValue(1);
  GraphicsForm = new TReverbGraphicsForm(Parent(), this, ViewGraphButton);
  GraphicsForm->SetVarPointer(&GraphicsForm);
  GraphicsForm->FormCreate();
  GraphicsForm->SetChannel(dynamic_cast<tChannel*>(Channel));
  GraphicsForm->Show();
}

void TFXfReverbForm::CloseGraphicsForm() {
  TReverbGraphicsForm* g = GraphicsForm;
  if (!g) return;
  // Cleared before FormClose() so that calls arriving meanwhile find no graph. The form is still
  // used afterwards to cut its pointers back to this panel, so FormClose() must not free it at
  // once.
  GraphicsForm = nullptr;
  g->FormClose();
  g->ReverbForm = nullptr;
  g->CallingButton = nullptr;
}

void TFXfReverbForm::Closing() { CloseGraphicsForm(); }

namespace {
// A reverb panel's column stripped of its knob, caption and readout.
void DropColumn(TFXChannelForm* f, const std::string& Name) {
  // Hiding takes the parts off the panel, and a header of 0 keeps them from being bound, wired or
  // offered to the surface. It has to happen before SetChannel. Parts that do not exist, such as a
  // missing unit label, are passed over.
  for (const std::string& n : {Name, Name + "Label", Name + "Readout", Name + "ReadoutLabel"})
    if (auto* c = dynamic_cast<tIndicator32*>(f->FindComponent(n))) c->SetVisible(false), c->SetMessageHeader(0);
}
}  // namespace

TFXfNonLinForm::TFXfNonLinForm(ui::TComponent* Owner, uint8_t SizeParameter) : TFXfReverbForm(Owner) {
  Name = "FXfNonLinForm";
  // Column 4, freed here, takes the size knob; columns 0 and 5 stay empty.
  for (const char* n : {"FXReverbDecay", "FXERlevel", "FXHiDampFreq"}) DropColumn(this, n);
  // The hidden key also keeps a graph from opening, as both the rack and AssignModuleControllers
  // test its visibility.
  ViewGraphButton->SetVisible(false);
  AddKnob("FXNonLinSize", "size", 4, SizeParameter);
  if (SizeParameter == 27) {
    Text(this, "TightLabel", "tight", kInfoWidth + 4 * kColumnWidth, 46, 30);
    Text(this, "FloppyLabel", "floppy", kInfoWidth + 4 * kColumnWidth + 52, 46, 32);
  }
}

TFXfNonLinThickForm::TFXfNonLinThickForm(ui::TComponent* Owner) : TFXfNonLinForm(Owner, 16) {
  Name = "FXfNonLinThickForm";
}

// Unlike the other nonlinear panels based on the reverb, this one keeps the decay knob; swirl
// takes the place of damping in column 4.
TFXfNonLinReverseForm::TFXfNonLinReverseForm(ui::TComponent* Owner) : TFXfReverbForm(Owner) {
  Name = "FXfNonLinReverseForm";
  for (const char* n : {"FXERlevel", "FXHiDampFreq"}) DropColumn(this, n);
  ViewGraphButton->SetVisible(false);
  AddKnob("FXModDepth", "swirl", 4, 38, 0, "%");
}

// Built on the plain panel, so it has no graph. Column 0 stays free, and the ambience panel puts
// its early reflections there.
TFXfNonLinKickForm::TFXfNonLinKickForm(ui::TComponent* Owner, uint8_t SizeParameter) : TFXChannelForm(Owner) {
  Name = "FXfNonLinKickForm";
  FXtypeLabel->SetCaption("reverb");
  AddKnob("FXPreDelay", "pre-delay", 1, 15, 0, "mS");
  AddKnob("FXNonLinSize", "size", 2, SizeParameter);
  AddKnob("FXMix", "dry    wet", 3, fxc::Mix, 0, "%");
}

TFXfNonLinAmbienceForm::TFXfNonLinAmbienceForm(ui::TComponent* Owner) : TFXfNonLinKickForm(Owner, 27) {
  Name = "FXfNonLinAmbienceForm";
  AddKnob("FXERlevel", "early reflect", 0, 46, 0, "dB");
}

TFXChannelForm* CreateFXTypeForm(ui::TWinControl* aControl, ui::TComponent* Owner, tChannel* aChannel,
                                 uint32_t anID, TChannelForm* OwnerStrip) {
  // The type picks the class by ranges and single values: 20160 lies within 20151 to 20170 and
  // gives the full reverb, 20173 the ambience panel. An unlisted type, 0 included, gets the plain
  // panel without knobs.
  const int t = FXChannelType(aChannel);
  TFXChannelForm* f = nullptr;
  if (t >= 20151 && t <= 20170) f = new TFXfReverbForm(Owner);
  else if (t == 20171) f = new TFXfNonLinForm(Owner);
  else if (t == 20172) f = new TFXfNonLinThickForm(Owner);
  else if (t == 20173) f = new TFXfNonLinAmbienceForm(Owner);
  else if (t == 20174) f = new TFXfNonLinReverseForm(Owner);
  else if (t == 20175) f = new TFXfNonLinKickForm(Owner);
  else if (t == 20229) f = new TFXEnhancerForm(Owner);
  else if (t >= 20234 && t <= 20239) f = new TFXPitchShiftForm(Owner);
  else if (t >= 20246 && t <= 20249) f = new TFXChorusForm(Owner);
  else if (t == 20253) f = new TFXTenTapDelayForm(Owner);
  else if (t == 20254) f = new TFXStudioDelayForm(Owner);
  else if (t == 20255) f = new TFXSimpleDelayForm(Owner);
  else f = new TFXChannelForm(Owner);
  // The panel stays hidden until the caller has placed it and calls Show().
  f->SetVisible(false);
  f->SetParent(aControl);
  f->Screen = 0;
  if (OwnerStrip) {
    f->OwnerChannelForm = OwnerStrip;
    f->Screen = OwnerStrip->Screen;
    // The panel starts one strip to the right of its owner: beside strip 2, its column 0 uses
    // strip 3.
    f->nStrip = uint8_t(OwnerStrip->nStrip + 1);
  } else {
    // In the rack on the master screen the mouse's left button touches
    // when that screen is set to, as the master screen's other panels do.
    f->LeftButtonTouch = IniSettings.SurfacesUsingLeftButtonTouch & 1;
  }
  f->OwnerModuleID = anID;
  // Comes last because SetChannel reads Screen and OwnerChannelForm, set above, to choose between
  // rack and strip behaviour.
  f->SetChannel(aChannel);
  return f;
}

// ---------------------------------------------------------------------------
// The rack

TEffectsForm::TEffectsForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "EffectsForm", (1024 - kWidth) / 2, (768 - kHeight - 32) / 2 + 32, kWidth, kHeight) {
  SetTitle("fx");
  WantScrollButtons = true;
  RackBevel = NewControl<tKXBevel32>(this, this, "RackBevel", kMargin, kTitleHeight, kRackWidth, kRackHeight);
  RackBevel->SetColor(0x101010);
  RackPanel = NewControl<ui::TPanel>(this, this, "RackPanel", kMargin, kTitleHeight, kRackWidth, kRackHeight);
  RackPanel->SetColor(0x101010);
  Scroller = NewControl<tVScroller32>(this, this, "Scroller", kMargin + kRackWidth + kMargin, kTitleHeight, kScrollerWidth,
                                kRackHeight);
  Scroller->AutoSize = false;
  Scroller->SetPageSize(1);
  Scroller->OnValueChange = [this](ui::TObject*) { ScrollerChange(); };
  NewEffectButton = Key(this, "NewEffectButton", "NEW", kMargin, 4, 60, 22, true);
  NewEffectButton->Font.Size = 8;
  NewEffectButton->OnChange = [this](ui::TObject*) { NewEffectButtonChange(); };
  // Closing by key goes through ViewEffects so that it is passed on and the menu refreshed, just
  // as for the command.
  CloseButton->OnChange = [this](ui::TObject*) {
    BringToFront();
    ViewEffects(0, 0, true);
  };
}

TEffectsForm::~TEffectsForm() {
  if (EffectsForm == this) EffectsForm = nullptr;
}

void TEffectsForm::FormCreate() {
  TTouchForm::FormCreate();
  // Without an FX group this closes the form again, which is why ViewEffects tests the pointer
  // once more after FormCreate.
  DisplayEffects();
}

void TEffectsForm::FormClose() {
  // Runs before the presets panel is closed, since it still reads that panel's channel.
  ClearEffects();
  CloseFXPresetsForm(0);
  TTouchForm::FormClose();
}

// Empties the rack and leaves RefreshRequired set, so ServiceEffectsRack builds it again.
// DisplayEffects calls it too and then resets the flag.
void TEffectsForm::ClearEffects() {
  TFXPresetsForm* presets = FXPresetsForms[0];
  // The presets panel's channel is kept by ID, not by pointer, so that DisplayEffects can find it
  // again among the channels then in the group.
  FXID = presets && presets->FXChannel ? presets->FXChannel->ID() : 0;
  if (RackPanel->Visible()) {
    RackPanel->SetVisible(false);
    RackBevel->Invalidate();
    ScrollIndex = 0;
  }
  // FormClose posts the release instead of deleting, so the list does not change while it is
  // walked. It is emptied straight after, before those messages arrive.
  for (TFXChannelForm* f : FXForms) f->FormClose();
  FXForms.clear();
  for (const tRackSupport& s : RackSupports) delete s.Bevel;
  RackSupports.clear();
  RefreshRequired = true;
}

// Builds the rack from the top, with y as the next free position. Everything is placed as if
// scrolled to the top, and the wanted scroll position is applied at the end. The panel stays
// hidden until the layout is complete.
void TEffectsForm::DisplayEffects() {
  tGroup* group = FXGroup();
  if (!group) {
    ShowInformation(kNoEffects, 0);
    ViewEffects(0, 0, false);
    return;
  }
  ClearEffects();
  RefreshRequired = false;
  const int inner = kRackWidth - 2 * kEarWidth;
  int y = 0, presetsRow = -1;
  TFXPresetsForm* presets = FXPresetsForms[0];
  // Glyph -1 marks the plain, borderless ear beside a graph and 0 an empty row; both use the first
  // colour.
  auto ear = [this](int Left, int Top, int Height, int Glyph) {
    auto* b = NewControl<tKXBevel32>(this, RackPanel, "", Left, Top, kEarWidth, Height);
    b->SetColor(kEarColours[size_t(std::max(0, Glyph))]);
    b->SetBorderSize(Glyph < 0 ? 0 : 1);
    RackSupports.push_back({b, Glyph});
  };
  for (int i = 0; i < group->Count(); ++i) {
    tChannel* c = group->Channel(i);
    TFXChannelForm* f = CreateFXTypeForm(RackPanel, this, c, 0);
    FXForms.push_back(f);
    f->SetBounds(kEarWidth, y, f->Width(), f->Height());
    const int rowTop = y;
    auto* reverb = dynamic_cast<TFXfReverbForm*>(f);
    const int number = c->ChannelNumber();
    if (reverb && reverb->ViewGraphButton->Visible()) {
      const bool graph = FXGraphViewSet.count(number) != 0;
      reverb->ViewGraphButton->SetValue(graph ? 1 : 0);
      if (graph) {
        // An open graph takes three panel heights above its panel. A reverb starting at height 1
        // has its graph at 1 to 3 and its controls at 4, and the next panel begins at 5.
        y += 3 * f->Height();
        f->SetBounds(kEarWidth, y, f->Width(), f->Height());
        reverb->CreateGraphicsForm();
      }
    } else {
      // A number that no longer shows a reverb with a graph loses its entry; otherwise a reverb
      // loaded there later would open with the graph unfolded.
      FXGraphViewSet.erase(number);
    }
    const int glyph = f->RackEarGlyph();
    ear(0, y, kRowHeight, glyph);
    ear(kRackWidth - kEarWidth, y, kRowHeight, glyph);
    if (y > rowTop) {
      ear(0, rowTop, y - rowTop, -1);
      ear(kRackWidth - kEarWidth, rowTop, y - rowTop, -1);
    }
    if (f->Width() < inner) {
      // The strip covers the space right of a narrow panel, which is then widened to the rack. It
      // uses the panel's old width and must be made before SetBounds.
      auto* filler = NewControl<tKXBevel32>(f, f, "FillerBevel", f->Width() - 3, 3, inner - f->Width() + 3, f->Height() - 6);
      filler->SetColor(gfx::clBlack);
      filler->SetBorderSize(0);
      f->SetBounds(f->Left(), f->Top(), inner, f->Height());
    }
    f->Show();
    if (presets && FXID != 0 && FXID == c->ID()) {
      // The presets panel had lost track of the rebuilt rack; it is given the channel with the
      // remembered ID again and that panel's key is lit.
      presets->SetChannel(c);
      f->FXPresetsButton->SetValue(1);
      presetsRow = i;
    }
    y += f->Height();
  }
  // Fills the rest of the visible rack with empty rows; a rack already kRows high or higher gets
  // none.
  if (y / kRowHeight <= kRows - 1)
    for (int row = y / kRowHeight; row <= kRows - 1; ++row) {
      ear(0, row * kRowHeight, kRowHeight, 0);
      ear(kRackWidth - kEarWidth, row * kRowHeight, kRowHeight, 0);
    }
  if (presets) {
    if (presetsRow < 0)
      presets->SetChannel(nullptr);
    else if (presetsRow < ScrollIndex || presetsRow > ScrollIndex + kRows - 1)
      ScrollIndex = presetsRow;
  }
  Scroller->SetCurveMin(0);
  // The last row's index, but at least that of a rack with kRows rows: ten rows in use give 9 if
  // kRows is no more than ten.
  Scroller->SetCurveMax(float(std::max(kRows - 1, y / kRowHeight - 1)));
  const int wanted = ScrollIndex;
  // The new panels stand at scroll position 0, so the index must say 0 before ScrollerChange works
  // out the shift. It is called directly in case SetValue reports no change; a second run finds a
  // shift of 0.
  ScrollIndex = 0;
  Scroller->SetValue(wanted);
  ScrollerChange();
  RackPanel->SetVisible(true);
  Invalidate();
}

void TEffectsForm::ClearPresetsButtons() {
  for (TFXChannelForm* f : FXForms) f->FXPresetsButton->SetValue(0);
}

void TEffectsForm::ScrollerChange() {
  const int v = Scroller->Value();
  // The controls are moved by the difference, so ScrollIndex must match where they really stand.
  // Going from 2 to 5 gives minus three rows, and the contents move up.
  const int dy = (ScrollIndex - v) * kRowHeight;
  if (dy != 0)
    for (int i = 0; i < RackPanel->ControlCount(); ++i) {
      ui::TControl* c = RackPanel->Controls(i);
      c->SetBounds(c->Left(), c->Top() + dy, c->Width(), c->Height());
    }
  ScrollIndex = v;
  RackPanel->Invalidate();
}

void TEffectsForm::NewEffectButtonChange() {
  if (!CheckLiveSecurity(NewEffectButton, kFXOperationClass, 0)) {
    NewEffectButton->SetValue(0);
    return;
  }
  // Closing a panel already open lets the key go: the touch decides.
  const bool open = NewEffectButton->Value() != 0;
  ClearPresetsButtons();
  CloseFXPresetsForm(0);
  if (open) ToggleFXPresetsForm(ScreenForms[0], 0, nullptr);
  // The key shows whether a presets panel is really open, whatever the touch asked for.
  NewEffectButton->SetValue(FXPresetsForms[0] ? 1 : 0);
}

// Row and number are taken first, because DisplayEffects closes this panel and builds another.
// Top() is already shifted by scrolling, so adding the previous index gives the row in the whole
// rack: row 2 on screen at index 3 is row 5.
void TEffectsForm::ViewGraphButtonChange(TFXfReverbForm* Panel) {
  auto* c = dynamic_cast<tChannel*>(Panel->Channel);
  if (!c) return;
  const int row = Panel->Top() / kRowHeight;
  const int previous = ScrollIndex;
  const int number = c->ChannelNumber();
  if (number < 256) {
    if (Panel->ViewGraphButton->Value() != 0)
      FXGraphViewSet.insert(number);
    else
      FXGraphViewSet.erase(number);
  }
  DisplayEffects();
  // A newly opened graph starts at the panel's old row. If that is three or more rows below the
  // top one shown, the rack scrolls to it: with row 5 and index 0 the graph moves to the top.
  if (FXGraphViewSet.count(number) != 0 && row + previous >= ScrollIndex + 3) {
    Scroller->SetValue(row + previous);
    ScrollerChange();
  }
}

void TEffectsForm::WndProc(sys::TMessage& msg) {
  if (msg.Msg == kWSControllerMessage) {
    umWSController(int(msg.WParam & 0xFFFF), int(msg.LParam));
    return;
  }
  TTouchForm::WndProc(msg);
}

// A release (State 0) is ignored. Control 109 scrolls one row back and 110 one row on, within the
// scroller's limits.
void TEffectsForm::umWSController(int Control, int State) {
  if (State == 0) return;
  if (Control == 109 && Scroller->Value() > Scroller->MinValue()) Scroller->SetValue(Scroller->Value() - 1);
  if (Control == 110 && Scroller->Value() < Scroller->MaxValue()) Scroller->SetValue(Scroller->Value() + 1);
  ScrollerChange();
}

// ---------------------------------------------------------------------------
// Commands

void InitReverbGraphScales() { ReverbGraphScales.fill(5.0f); }

// A Value of 1 opens the rack, 0 closes it, and 2 closes it if it is on top or else brings it to
// the front. A negative value toggles and is turned into 0 or 1 first, so what is passed on is the
// result, not the toggle.
void ViewEffects(int32_t Index, int32_t Value, bool ToNetwork) {
  if (Value < 0) Value = EffectsForm ? 0 : 1;
  if (Value == 1) {
    if (!EffectsForm && ScreenForms[0]) {
      if (!FXGroup()) {
        ShowInformation(kNoEffects, 0);
      } else {
        EffectsForm = new TEffectsForm(ScreenForms[0]);
        EffectsForm->SetVarPointer(&EffectsForm);
        EffectsForm->FormCreate();
        // FormCreate may have closed the form again, so the pointer is tested before it is shown.
        if (EffectsForm) EffectsForm->Show();
      }
    }
  } else if (Value == 2) {
    if (EffectsForm) {
      if (EffectsForm->IsOnTop())
        EffectsForm->FormClose();
      else
        EffectsForm->BringToFront();
    }
  } else if (Value == 0 && EffectsForm) {
    EffectsForm->FormClose();
  }
  if (ToNetwork) PassOn(fxcmd::kView, Index, Value);
  RefreshMenuRequired = true;
}

// Opens the rack on behalf of the channel in Index and remembers that channel. If 5 opens it and 7
// follows, 7 takes over: a later close for 5 is ignored, one for 7 closes the rack. An open rack
// whose SoloedChannelOpened is 0 is not taken over.
void ViewEffectsAuto(uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork) {
  if (Value != 0) {
    if (!EffectsForm) {
      ViewEffects(Index, 1, false);
      if (EffectsForm) EffectsForm->SoloedChannelOpened = uint16_t(Index);
    } else if (EffectsForm->SoloedChannelOpened != 0) {
      EffectsForm->SoloedChannelOpened = uint16_t(Index);
    }
    if (ToNetwork) PassOn(SubID, Index, Value);
    return;
  }
  if (EffectsForm && Index == EffectsForm->SoloedChannelOpened) ViewEffects(Index, 0, true);
}

// Stores the choice alone; graphs are opened or closed by the panels when they next look at it.
void ViewReverbGraphCommand(uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork) {
  ViewReverbGraph = Value != 0;
  if (ToNetwork) PassOn(SubID, Index, Value);
}

// The seconds arrive as the bits of a float: 0x40A00000 is 5.0. A value of 12 is stored as 10. An
// Index outside the eight scales changes nothing here but is still passed on.
void ReverbGraphScaleCommand(uint16_t SubID, int32_t Index, uint32_t ValueBits, bool ToNetwork) {
  if (Index >= 0 && Index < int32_t(ReverbGraphScales.size())) {
    float seconds = 0;
    std::memcpy(&seconds, &ValueBits, sizeof seconds);
    // A scale that is not a number is no scale; others stay within the
    // slider's range.
    if (!std::isnan(seconds)) ReverbGraphScales[size_t(Index)] = std::clamp(seconds, 1.0f, 10.0f);
  }
  if (ToNetwork) PassOn(SubID, Index, int32_t(ValueBits));
}

// Installed as the model's ClearEffects hook. It takes the panels off their channels and leaves
// the rebuild to the next ServiceEffectsRack.
void EffectsChanging() {
  if (EffectsForm) EffectsForm->ClearEffects();
}

// Carries out a rebuild asked for by ClearEffects or a freed channel, so several requests before
// the next call cost one layout.
void ServiceEffectsRack() {
  if (EffectsForm && EffectsForm->RefreshRequired) EffectsForm->DisplayEffects();
}

// Connects the rack to the rest of the console: four commands, the open state for the master form,
// the panel factory for strips and the hooks for refreshing and clearing. The command list must
// exist before items are created, hence EnsureCommandList first.
void RegisterEffectsCommands() {
  EnsureCommandList();
  InitReverbGraphScales();
  CommandList->CreateItem(fxcmd::kGroup, fxcmd::kView, "View FX", kViewMacroGroup,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            ViewEffects(Index, v.Int, ToNetwork);
                          },
                          0, 1);
  CommandList->CreateItem(fxcmd::kGroup, fxcmd::kViewAuto, "View FX auto", 0,
                          [](tCommandList*, uint16_t SubID, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            ViewEffectsAuto(SubID, Index, v.Int, ToNetwork);
                          },
                          0, 0);
  CommandList->CreateItem(fxcmd::kGroup, fxcmd::kViewReverbGraph, "View Reverb graph", 0,
                          [](tCommandList*, uint16_t SubID, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            ViewReverbGraphCommand(SubID, Index, v.Int, ToNetwork);
                          },
                          0, 1);
  CommandList->CreateItem(fxcmd::kGroup, fxcmd::kReverbGraphScale, "Reverb graph scale", 0,
                          [](tCommandList*, uint16_t SubID, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            ReverbGraphScaleCommand(SubID, Index, uint32_t(v.Int), ToNetwork);
                          },
                          0, 0);
  TMasterForm::RegisterPanelState(fxcmd::kGroup, [] { return EffectsForm != nullptr; });
  // Gives null when the object is not a tChannel or the strip has no parent to hold the panel. The
  // strip's owner becomes the panel's owner, or the strip itself if it has none.
  StripPanelFactories.CreateFXTypeForm = [](TChannelForm& Strip, tConsoleList* FX, uint32_t ModuleID) -> TChannelForm* {
    auto* c = dynamic_cast<tChannel*>(FX);
    if (!c || !Strip.Parent()) return nullptr;
    return CreateFXTypeForm(Strip.Parent(), Strip.Owner() ? Strip.Owner() : &Strip, c, ModuleID, &Strip);
  };
  ScreenLayerHooks.ServiceEffectsRack = [] { ServiceEffectsRack(); };
  ModelScreenHooks.ClearEffects = [] { EffectsChanging(); };
  InstallFXPresetsPanel();
}
