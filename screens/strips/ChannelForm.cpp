#include "screens/strips/ChannelForm.h"

#include <string>
#include <algorithm>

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
#include "links/io/RackTable.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ModuleTypes.h"
#include "console/ConsoleSettings.h"

tChannelFormHooks ChannelFormHooks;
bool AlwaysBrightBackground = false;

namespace {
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

void TChannelForm::IndicatorMouseDown(ui::TObject* Sender, ui::TMouseButton Button, int X, int Y) {
  auto* ind = dynamic_cast<tIndicator32*>(Sender);
  if (!ind) return;
  LastControlPressed = ind;
  if (Button == ui::TMouseButton::mbRight) ind->Touch(X, Y);
}

void TChannelForm::IndicatorMouseUp(ui::TObject* Sender, ui::TMouseButton Button) {
  auto* ind = dynamic_cast<tIndicator32*>(Sender);
  if (!ind) return;
  if (Button == ui::TMouseButton::mbRight) ind->Release();
  if (LastControlPressed == ind) LastControlPressed = nullptr;
}

void TChannelForm::ControllerChange(ui::TObject* Sender) {
  auto* ind = dynamic_cast<tIndicator32*>(Sender);
  tController* c = BoundController(ind);
  if (!c) return;
  UpdateController(c, ind->CurveValue());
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
  if (allowed && IsSolo(Control) && Value != 0 && ChannelFormHooks.MaySolo &&
      !ChannelFormHooks.MaySolo(*this, Control, Value)) {
    allowed = false;
    if (ChannelFormHooks.ShowMaximumSolosWarning) ChannelFormHooks.ShowMaximumSolosWarning(Screen);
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
  if (ID >= cgInternalSources && ID <= cgLastInputSockets) ID = cgInternalSources;
  else if (ID >= cgInternalOutputs && ID <= cgLastOutputSockets) ID = cgInternalOutputs;
  else if (ID > cgFennikRack && ID != -1) return;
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
  if (msg.Msg != ui::UM_TOUCHSCREEN) {
    ui::TForm::WndProc(msg);
    return;
  }
  if (!Channel) {
    msg.Result = 0;
    return;
  }
  const int state = int(msg.WParam & 0xFF);
  if (state == ui::tsTouch) {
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
      msg.Result = 0;
      return;
    }
  }
  ui::TForm::WndProc(msg);
}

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
