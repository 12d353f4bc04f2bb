/*
 * Builds and runs a meter bridge strip: up to one meter, over indicator and leg label per slot,
 * with a name, number and optional scale. The Add methods create the controls and store each slot
 * number in HelpContext, which the later code uses to find and place them. A new channel is turned
 * into a display mode, PositionMeters lays out the slots and binds the meters, and
 * ShowOverIndicators then reads the stored DisplayMode to bind the overs. Route changes arrive
 * through a hidden label and refresh the overs, and over changes are gathered into OverActive and
 * passed on through OnOverChange.
 */
#include "screens/strips/meters/BridgeChannelForm.h"

#include <algorithm>
#include <cctype>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "screens/strips/MeterLayout.h"
#include "screens/strips/Readouts.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"

namespace {

// The route label's designed binding (module 14, parameter 254: the output
// route), rebound to the input route (module 1, parameter 0) for inputs.
constexpr uint32_t kOutputRouteHeader = 0x0EFE;
constexpr uint32_t kInputRouteHeader = 0x0100;
// The socket over flags: parameter 0x48 of the input (0x11) and output
// (0x12) socket modules.
constexpr uint32_t kInputOverFlag = 0x1148;
// Both flags are added to a socket route, and OverIndicatorValueChange recognises them in the low
// 16 bits of the header. That works as long as the low half of a route is zero.
constexpr uint32_t kOutputOverFlag = 0x1248;
// The leg meters of the monitoring and solo busses, by slot.
constexpr uint32_t kMonitoringMeters = 6255;
// Slots count from 1, so the first solo leg is 5936 and the first monitoring leg 6256.
constexpr uint32_t kSoloMeters = 5935;
// The mute of a channel's fader module.
constexpr uint32_t kMuteParameter = 34;
// SetChannel leaves the mute button's header alone when the fader module has this number.
constexpr int kControlGroupFaderModule = 16;

// The high part of the ID is the group, so 0x0312 gives 3; a null channel gives 0, which lets
// callers test the group before they test the pointer.
int RawGroup(const tChannel* c) { return c ? c->ID() >> 8 : 0; }
// The cast to unsigned keeps a route with its top bit set positive: 0x81000000 gives 129, not a
// negative number that would fail the greater-than tests.
int RouteGroup(int32_t Route) { return int(uint32_t(Route) >> 24); }
bool IsBussOutput(int Group) { return Group == cgAuxOutputs || Group == cgGroupOutputs; }

}  // namespace

void SetDarkFrame(tKXBevel32* Bevel) {
  // A dim frame parts the strips without drawing the eye.
  Bevel->SetBorderColour1(0x101010);
  Bevel->SetBorderColour2(0x404040);
}

// The two controls made here get their bounds and parent later, in AddCommonControls, when the
// variant's size is known.
TBridgeChannelForm::TBridgeChannelForm(ui::TComponent* Owner) : TChannelForm(Owner) {
  SetColor(gfx::clBlack);
  OtherOverLabel = new tKXLabel32(this);
  OtherOverLabel->Name = "OtherOverLabel";
  OtherOverLabel->SetBorderSize(0);
  OtherOverLabel->Font.Color = gfx::clRed;
  OtherOverLabel->SetCaption("");
  MeterViewButton = new tKXButton32(this);
  MeterViewButton->Name = "MeterViewButton";
  MeterViewButton->SetLatching(true);
  MeterViewButton->SetCurveMax(1);
  MeterViewButton->SetCaption("VIEW");
  MeterViewButton->SetVisible(false);
}

// VarPointer is cleared only while it still points at this strip, so a successor stored there
// survives. The tallies have to go as well, because the controllers' lists would otherwise keep
// pointing at the route label.
TBridgeChannelForm::~TBridgeChannelForm() {
  if (VarPointer && *VarPointer == this) *VarPointer = nullptr;
  ClearRouteTallies();
}

// --- building the variants -------------------------------------------------------------

tVMeter32* TBridgeChannelForm::AddMeter(int Slot, int Top, int Width, int Height) {
  auto* m = new tVMeter32(this);
  m->Name = "Meter" + std::to_string(Slot);
  // The slot number travels in HelpContext; SlotControls and PositionMeters know a slot control by
  // it being non-zero.
  m->HelpContext = Slot;
  m->ControlType = ctMeter;
  // The thinnest meters spend no pixel on a border.
  if (Width <= 3) m->SetBorderSize(0);
  // Left is 0 for now: PositionMeters works out the horizontal place for each mode and keeps the
  // top, width and height given here.
  m->SetBounds(0, Top, Width, Height);
  m->SetParent(this);
  return m;
}

tIndicator32* TBridgeChannelForm::AddOver(int Slot, int Top, int Width, int Height) {
  auto* o = new tIndicator32(this);
  o->Name = "OverIndicator" + std::to_string(Slot);
  o->HelpContext = Slot;
  o->ControlType = kOverControlType;
  o->SetNumGlyphs(2);
  o->SetActiveColour(gfx::clRed);
  o->SetBounds(0, Top, Width, Height);
  o->SetParent(this);
  // Hidden until ShowOverIndicators finds a route for its leg that lies beyond the internal ones.
  o->SetVisible(false);
  o->OnValueChange = [this](ui::TObject* s) { OverIndicatorValueChange(s); };
  return o;
}

// The caption also steers the layout: PositionMeters moves "L" and "S" one pixel further right
// than other letters, and replaces the caption with a number for a multi of mono members.
tKXLabel32* TBridgeChannelForm::AddLegLabel(int Slot, const std::string& Caption, int Top, int Width) {
  auto* l = new tKXLabel32(this);
  l->Name = "MeterLabel" + std::to_string(Slot);
  l->HelpContext = Slot;
  l->SetBorderSize(0);
  l->SetBounds(0, Top, Width, 9);
  l->SetCaption(Caption);
  l->Font.Color = MeterLabelColours[0];
  l->SetParent(this);
  return l;
}

// The form must already have its final size, since the background and the view button are placed
// from Width() and Height().
void TBridgeChannelForm::AddCommonControls(const gfx::TRect& Name, const gfx::TRect& Number,
                                           const gfx::TRect& OtherOver, bool RouteLabel) {
  BackgroundBevel = new tKXBevel32(this);
  BackgroundBevel->Name = "BackgroundBevel";
  BackgroundBevel->SetNumGlyphs(1);
  BackgroundBevel->ControlType = ctBevel;
  BackgroundBevel->SetBounds(0, 0, Width(), Height());
  SetDarkFrame(BackgroundBevel);
  BackgroundBevel->SetParent(this);
  ChannelLabel = new tKXLabel32(this);
  ChannelLabel->Name = "BridgeChannelLabel";
  ChannelLabel->SetBorderSize(0);
  // A starting binding to module 11, parameter 255; SetChannel replaces it with the module and
  // parameter of the channel's own label control.
  ChannelLabel->SetMessageHeader(0x0BFF);
  ChannelLabel->SetBounds(Name.Left, Name.Top, Name.Width(), Name.Height());
  ChannelLabel->SetParent(this);
  ChannelLabel->OnValueChange = [this](ui::TObject* s) { ChannelLabelValueChange(s); };
  ChannelNumberLabel = new tKXLabel32(this);
  ChannelNumberLabel->Name = "BridgeChannelNumberLabel";
  ChannelNumberLabel->SetBorderSize(0);
  ChannelNumberLabel->SetBounds(Number.Left, Number.Top, Number.Width(), Number.Height());
  ChannelNumberLabel->Font.Color = gfx::clSilver;
  ChannelNumberLabel->SetParent(this);
  ChannelNumberLabel->OnChange = [this](ui::TObject* s) { BridgeChannelNumberLabelChange(s); };
  if (RouteLabel) {
    ChannelRouteLabel = new tKXLabel32(this);
    ChannelRouteLabel->Name = "RouteLabel";
    ChannelRouteLabel->SetMessageHeader(kOutputRouteHeader);
    ChannelRouteLabel->SetCaption("route");
    // The label is never meant to be seen: it exists for its value changes, which rerun
    // ShowOverIndicators when the route moves.
    ChannelRouteLabel->SetBounds(0, 0, 1, 1);
    ChannelRouteLabel->SetVisible(false);
    ChannelRouteLabel->SetParent(this);
    ChannelRouteLabel->OnValueChange = [this](ui::TObject* s) { RouteLabelValueChange(s); };
  }
  OtherOverLabel->SetBounds(OtherOver.Left, OtherOver.Top, OtherOver.Width(), OtherOver.Height());
  OtherOverLabel->SetParent(this);
  // 22 pixels wide and starting 24 from the right edge, which leaves 2 pixels for the frame.
  MeterViewButton->SetBounds(Width() - 24, Number.Top, 22, Number.Height());
  MeterViewButton->SetParent(this);
}

// Left is provisional, as PositionMeters moves the scale against the first meter of the mode in
// use.
void TBridgeChannelForm::AddScale(int Left, int Top, int Width, int Height) {
  MeterScale = new tMeterScale(this);
  MeterScale->Name = "MeterScale";
  MeterScale->SetBounds(Left, Top, Width, Height);
  MeterScale->Font.Color = gfx::clSilver;
  MeterScale->SetParent(this);
  MeterScale->SwitchMeterStandard(CurrentMeterStandard);
}

// Call this last when building a variant, so the mask is parented after the other controls and the
// two closing passes over the form find them in place.
void TBridgeChannelForm::FinishCreate() {
  // The touch mask lies over everything and is never laid out.
  MouseMaskBevel = new tKXBevel32(this);
  MouseMaskBevel->Name = "MouseMaskBevel";
  MouseMaskBevel->ControlType = ctBevel;
  MouseMaskBevel->SetBounds(0, 0, 0, 0);
  MouseMaskBevel->SetVisible(false);
  MouseMaskBevel->SetParent(this);
  FitCaptions(this);
  AssignMouseHandlerAndVisualProperties(this);
}

// --- finding the slot controls ----------------------------------------------------------

std::vector<tIndicator32*> TBridgeChannelForm::SlotControls() const {
  std::vector<tIndicator32*> out;
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* c = dynamic_cast<tIndicator32*>(Components(i)); c && c->HelpContext != 0 && c != MouseMaskBevel)
      out.push_back(c);
  return out;
}

tVMeter32* TBridgeChannelForm::SlotMeter(int Slot) const {
  for (tIndicator32* c : SlotControls())
    if (auto* m = dynamic_cast<tVMeter32*>(c); m && c->HelpContext == Slot && c->ControlType == ctMeter) return m;
  return nullptr;
}

// The low-frequency mark, labels and meters are ruled out explicitly, because they can share the
// slot number and the base class with the over indicator.
tIndicator32* TBridgeChannelForm::SlotOver(int Slot) const {
  for (tIndicator32* c : SlotControls())
    if (c->HelpContext == Slot && c->ControlType == kOverControlType && c != LFEMeterSymbol &&
        !dynamic_cast<tKXLabel32*>(c) && !dynamic_cast<tVMeter32*>(c))
      return c;
  return nullptr;
}

tKXLabel32* TBridgeChannelForm::SlotLabel(int Slot) const {
  for (tIndicator32* c : SlotControls())
    if (auto* l = dynamic_cast<tKXLabel32*>(c); l && c->HelpContext == Slot) return l;
  return nullptr;
}

int TBridgeChannelForm::SizeClass() const { return MeterSizeClass(Height()); }

// --- layout -----------------------------------------------------------------------------

int TBridgeChannelForm::GetDisplayMode(tChannel* aChannel) {
  // Mode 0 makes PositionMeters hide the slots. This method also sets SurroundOrder, which
  // PositionMeters reads, so it has to run first; the two early returns leave that field as it
  // was.
  if (!aChannel) return 0;
  const int g = RawGroup(aChannel);
  // An unfolded aux or group output shows one leg per strip, so it needs a single meter whatever
  // its stereo mode.
  if (Unfolded && IsBussOutput(g)) return 1;
  SurroundOrder = aChannel->StereoMode() == 4 || aChannel->StereoMode() == 6;
  // A multi gets one meter per member: five members give mode 5.
  if (g == cgMultis) return aChannel->GetMultiCount();
  return aChannel->StereoMode();
}

// aChannel may be null only together with Mode 0, because the later steps read its data unchecked.
// The mode is kept in DisplayMode for ShowOverIndicators, which must therefore run afterwards.
void TBridgeChannelForm::PositionMeters(tChannel* aChannel, int Mode) {
  DisplayMode = Mode;
  const int size = SizeClass();
  const int g = RawGroup(aChannel);
  const bool isInput = aChannel && aChannel->ChannelGroup() == 1;
  // Members of such a multi are separate mono channels, so their labels show numbers instead of
  // speaker letters.
  const bool multiMono = g == cgMultis && aChannel->StereoMode() == 1;
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* c = dynamic_cast<tIndicator32*>(Components(i));
    if (!c || c == MouseMaskBevel || c == OtherOverLabel) continue;
    // 1. Without a mode only the name and number stay.
    if (Mode == 0) {
      if (c != ChannelLabel && c != ChannelNumberLabel && c != MeterViewButton) c->SetVisible(false);
      continue;
    }
    const int slot = c->HelpContext;
    // 2. Controls without a slot: the route label follows an input's own
    // route.
    if (slot <= 0 || slot > kMeterSlots) {
      // Only the low half is compared, since the high half of a header can carry a channel ID.
      if (c == ChannelRouteLabel && (c->MessageHeader() & 0xFFFF) == kOutputRouteHeader && isInput)
        c->SetMessageHeader(kInputRouteHeader);
      continue;
    }
    // 3. A slot the mode does not use.
    if (MeterPositionOf(size, Mode, slot) == 0) {
      // A zero header also takes the control out of OverIndicatorValueChange's scan, so an unused
      // slot cannot hold the strip's over state on.
      DisconnectControl(c);
      c->SetVisible(false);
      c->SetMessageHeader(0);
      continue;
    }
    int x = 0;
    auto* label = dynamic_cast<tKXLabel32*>(c);
    if (label) {
      // 4. Leg labels.
      x = GetMeterPosition(size, Mode, slot, SurroundOrder, SurroundOrder);
      // The labels of slots 10 and 11 move one pixel apart from each other and skip the common
      // offset.
      if (slot == 10)
        x -= 1;
      else if (slot == 11)
        x += 1;
      else if (multiMono || label->Caption() == "L" || label->Caption() == "S")
        x += MeterLabelOffset + 1;
      else
        x += MeterLabelOffset;
      if (multiMono) {
        // MeterMemberIndex counts from 1, so the first member's label reads "1".
        label->SetCaption(std::to_string(MeterMemberIndex(Mode, slot)));
        label->SetVisible(true);
      } else {
        // Slot 8 is marked by the low-frequency symbol instead of a letter.
        label->SetVisible(slot != 8);
      }
      if (aChannel->ChannelGroup() != 1) {
        bool onTop = false;
        if (aChannel->DataRec.MultiModulesOnTop != 0) {
          // OnTopIndex counts from 0 and the member index from 1, hence the subtraction: member 3
          // is marked when OnTopIndex is 2. For the mono case the index is compared directly,
          // otherwise it is first mapped through the mode.
          const int member = MeterMemberIndex(Mode, slot) - 1;
          onTop = multiMono ? member == aChannel->DataRec.OnTopIndex
                            : OnTopMemberIndex(Mode, aChannel->DataRec.OnTopIndex) == member;
        }
        label->Font.Color = MeterLabelColours[onTop ? 1 : 0];
      }
    } else if (c == LFEMeterSymbol) {
      // 5. The low-frequency mark over slot 8's label.
      x = GetMeterPosition(size, Mode, slot, SurroundOrder, SurroundOrder) + MeterLabelOffset;
      c->SetVisible(!multiMono);
      if (aChannel->ChannelGroup() != 1) {
        bool onTop = false;
        if (aChannel->DataRec.MultiModulesOnTop != 0)
          onTop = OnTopMemberIndex(Mode, aChannel->DataRec.OnTopIndex) == MeterMemberIndex(Mode, slot) - 1;
        // The symbol shows its on-top state by value, where the labels use a font colour.
        c->SetValue(onTop ? 1 : 0);
      }
    } else {
      // 6. Meters and over indicators.
      x = GetMeterPosition(size, Mode, slot, SurroundOrder, SurroundOrder && g != cgMultis);
    }
    // 7.
    c->SetBounds(x, c->Top(), c->Width(), c->Height());
    // 8. Meters: shown and bound to the leg's meter.
    if (c->ControlType == ctMeter && dynamic_cast<tVMeter32*>(c)) {
      // A header holds a channel ID in its high half and the meter's number in its low half.
      const uint32_t meterID = aChannel->DataRec.BridgeMeterID;
      const int member = MeterMemberIndex(Mode, slot);
      uint32_t header = 0;
      if (IsBussOutput(g)) {
        // The first leg uses the bare meter number. Further legs lie in a row from BussID: member
        // 2 is BussID itself and member 3 is BussID + 1, so with BussID 0x0520 member 3 reads
        // channel 0x0521.
        header = slot == 1 ? meterID
                           : (uint32_t(member + aChannel->DataRec.BussID - 2) << 16) | meterID;
      } else if (g == cgMonitoring) {
        header = kMonitoringMeters + uint32_t(slot);
      } else if (g == cgSolo) {
        header = kSoloMeters + uint32_t(slot);
      } else if (g == cgMultis) {
        // A missing member leaves the header at 0, so its meter stays in the layout without a
        // source.
        if (tChannel* m = aChannel->GetMultiMember(member - 1))
          header = uint32_t(m->ID()) << 16 | m->DataRec.BridgeMeterID;
      } else {
        // The legs of other channels have consecutive meter numbers: with meter ID 100, slot 3 is
        // bound to 102.
        header = meterID + uint32_t(slot) - 1;
      }
      c->SetVisible(true);
      ReconnectControl(c, header);
    }
  }
  // 9. The scale beside the first meter.
  if (MeterScale) {
    // The scale's right edge meets the first meter, less one pixel of gap except on mid-size
    // strips from mode 6 up, where the gap is dropped.
    int x = GetMeterPosition(size, Mode, 1, SurroundOrder, SurroundOrder) - MeterScale->Width();
    if (!(size == kMidMeters && Mode >= 6)) x -= 1;
    MeterScale->SetBounds(x, MeterScale->Top(), MeterScale->Width(), MeterScale->Height());
    // Small strips show the scale only in modes 1 and 2; larger ones up to mode 8.
    MeterScale->SetVisible(Mode >= 1 && Mode <= 8 && (Mode <= 2 || size != kSmallMeters));
  }
  Invalidate();
}

// For each over indicator, finds the socket route of the leg it stands for and binds it to that
// socket's over flag. A null channel or a slot outside the mode leaves the indicator untouched.
void TBridgeChannelForm::ShowOverIndicators(tChannel* aChannel) {
  const int size = SizeClass();
  const int mode = DisplayMode;
  for (tIndicator32* c : SlotControls()) {
    if (c->ControlType != kOverControlType || c == LFEMeterSymbol || dynamic_cast<tKXLabel32*>(c)) continue;
    const int slot = c->HelpContext;
    if (!aChannel || MeterPositionOf(size, mode, slot) == 0) continue;
    const int member = MeterMemberIndex(mode, slot);
    int32_t route = 0;
    bool lit = false;
    if (aChannel->ChannelGroup() == 1) {
      // InputRoute is the socket of the first leg, and each further leg is one socket on: member 3
      // steps twice.
      route = aChannel->DataRec.InputRoute;
      for (int n = 1; n < member && TheConsole; ++n) route = TheConsole->FindNextSocketRoute(route);
      lit = RouteGroup(route) > cgInternalSources;
    } else if (mode != 0) {
      const int g = RawGroup(aChannel);
      // Slot 1 of an aux or group output is the strip's own channel; further slots look their leg
      // up by the same BussID arithmetic as the meters. A leg that is not found stays unlit.
      tChannel* leg = aChannel;
      if (g == cgMultis)
        leg = aChannel->GetMultiMember(member - 1);
      else if (slot > 1 && IsBussOutput(g) && mode > 1)
        leg = TheConsole ? TheConsole->FindChannelID(uint16_t(member + aChannel->DataRec.BussID - 2)) : nullptr;
      if (leg) {
        const int lg = leg->ChannelGroup();
        if (lg == 1) {
          route = leg->DataRec.InputRoute;
          lit = RouteGroup(route) > cgInternalSources;
        } else if (lg != cgMonitoring && lg != cgSolo) {
          // Monitoring and solo legs never get here, so their overs stay hidden.
          route = leg->FindFirstOutputRoute();
          lit = RouteGroup(route) > cgInternalOutputs;
        }
      }
    }
    const int own = aChannel->ChannelGroup();
    const uint32_t flag = own == 1 || own == cgMultis ? kInputOverFlag : kOutputOverFlag;
    // Route 0x0C030000 with the input flag gives header 0x0C031148. Header 0 removes the binding
    // when the route is internal.
    ReconnectControl(c, lit ? uint32_t(route) + flag : 0);
    c->SetVisible(lit);
  }
}

// RouteTallies remembers which controllers were given the label, so exactly those are undone even
// after the channel has changed.
void TBridgeChannelForm::ClearRouteTallies() {
  for (tController* c : RouteTallies)
    if (ChannelRouteLabel) c->Tallys.RemoveObject(ChannelRouteLabel);
  RouteTallies.clear();
}

// The label's own header follows one route only. Adding it to the route controllers of the other
// legs lets a change on those refresh the overs too. The old entries are cleared first, so
// repeated calls do not pile up.
void TBridgeChannelForm::SetRouteTallies() {
  ClearRouteTallies();
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch || !ChannelRouteLabel) return;
  const int g = RawGroup(ch);
  const bool multi = g == cgMultis;
  if (!multi && !(IsBussOutput(g) && ch->StereoMode() > 1)) return;
  // An aux or group output skips the leg its own strip shows.
  for (int k = multi ? 0 : 1; k < ch->GetMultiCount(); ++k) {
    tChannel* m = ch->GetMultiMember(k);
    if (!m) continue;
    const uint32_t raw = m->ID();
    // IDs 0x100 to 0x4FF use the input route and the others the output route: 0x0203 gives
    // 0x02030100, 0x0512 gives 0x05120EFE.
    const uint32_t header = raw << 16 | (raw >= 0x100 && raw <= 0x4FF ? kInputRouteHeader : kOutputRouteHeader);
    if (tController* c = GetMessageHeaderController(header)) {
      RouteTallies.push_back(c);
      c->Tallys.AddObject(ChannelRouteLabel);
    }
  }
}

// Makes a short title from the group name: the first word if there is a blank, otherwise the name
// less a final "s", then in lower case with the number. "Inputs" with number 3 would become "input
// 3".
std::string TBridgeChannelForm::ChannelTitle(const tChannel* aChannel) {
  if (!aChannel) return "";
  int group = aChannel->ChannelGroup();
  int number = aChannel->DataRec.nLogicalChannel;
  if (group == cgBussLegs) {
    group = ChannelTypeClass(aChannel->DataRec.BussID);
    // A buss leg is titled after its main channel, so every leg of a buss carries the same number.
    if (const tChannel* main = aChannel->MainChannel()) number = main->DataRec.nLogicalChannel;
  }
  std::string title = ChannelGroupName(uint8_t(group));
  if (const size_t blank = title.find(' '); blank != std::string::npos)
    title.resize(blank);
  else if (!title.empty() && title.back() == 's')
    title.pop_back();
  // Monitoring returns early, keeping its capitals and going without a number.
  if (group == cgMonitoring) return title;
  std::transform(title.begin(), title.end(), title.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
  return title + " " + std::to_string(number);
}

// The order matters: headers and layout are set before the base class takes the channel, and the
// overs and tallies follow because they depend on DisplayMode and on Channel.
void TBridgeChannelForm::SetChannel(tConsoleList* aChannel) {
  auto* ch = dynamic_cast<tChannel*>(aChannel);
  int mode = 0;
  std::string title;
  int group = 0;
  if (ch) {
    group = ch->ChannelGroup();
    if (group == cgBussLegs) group = ChannelTypeClass(ch->DataRec.BussID);
    mode = GetDisplayMode(ch);
    title = ChannelTitle(ch);
    // Control groups override the mode from GetDisplayMode: one slot on strips up to 52 pixels
    // high, and just name and number on taller ones.
    if (group == cgControlGroups) mode = Height() <= 52 ? 1 : 0;
    // Module and parameter are packed as module times 256 plus parameter, so the mute of fader
    // module 5 below becomes 0x0522.
    if (ChannelLabel && ch->LabelControl)
      ChannelLabel->SetMessageHeader(uint32_t(ch->LabelControl->ID.Parameter) | uint32_t(ch->LabelControl->ID.Module) << 8);
    if (MuteButton && ch->FaderModule && ch->FaderModule->ID.Module != kControlGroupFaderModule)
      MuteButton->SetMessageHeader(uint32_t(ch->FaderModule->ID.Module) << 8 | kMuteParameter);
  }
  PositionMeters(ch, mode);
  TChannelForm::SetChannel(aChannel);
  ShowOverIndicators(ch);
  if (ChannelRouteLabel) SetRouteTallies();
  if (ch) {
    if (ChannelNumberLabel) {
      ChannelNumberLabel->SetCaption(title);
      // The value is the group counted from 0, the same scale BridgeChannelNumberLabelChange
      // restores.
      ChannelNumberLabel->SetValue(group - 1);
    }
    // Calling the handler directly lets an unfolded buss name gain its " L" even if its text was
    // already in place.
    if (ch->StereoMode() > 1 && !CopyToFolded && ChannelLabel) ChannelLabelValueChange(ChannelLabel);
    // A name shown as text raises no value change: it takes its colour
    // here.
    if (ChannelLabel) ChannelLabel->Font.Color = ChannelLabelColour(ChannelLabel->Value());
    SwitchAssignHighlight(false);
  } else {
    if (ChannelNumberLabel) ChannelNumberLabel->SetCaption("");
    // Strip 0 is a floating meter, whose background is left alone.
    if (nStrip != 0) SwitchFrameBackground(this, -1, false, false);
  }
}

// Lays the strip out again for the same channel, without touching the name, title or route
// tallies.
void TBridgeChannelForm::SetStereoMode() {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  PositionMeters(ch, GetDisplayMode(ch));
  ShowOverIndicators(ch);
}

// The base class switches first, so the mode is worked out from the state it leaves.
void TBridgeChannelForm::SwitchMulti() {
  TChannelForm::SwitchMulti();
  SetStereoMode();
}

void TBridgeChannelForm::SetMeterStandard(int Standard) {
  if (MeterScale) MeterScale->SwitchMeterStandard(Standard);
  Invalidate();
}

// --- handlers ---------------------------------------------------------------------------

void TBridgeChannelForm::ChannelLabelValueChange(ui::TObject* Sender) {
  auto* label = dynamic_cast<tKXLabel32*>(Sender);
  if (!label) return;
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (Unfolded && ch && IsBussOutput(RawGroup(ch)) && ch->StereoMode() > 1) {
    const std::string& text = label->Caption();
    // Only text not yet ending in " L" is extended, so "Drums" becomes "Drums L" once, however
    // often the handler runs.
    if (text.size() < 2 || text.compare(text.size() - 2, 2, " L") != 0) label->SetCaption(text + " L");
  }
  label->Font.Color = ChannelLabelColour(label->Value());
  label->Invalidate();
}

void TBridgeChannelForm::OverIndicatorValueChange(ui::TObject* Sender) {
  auto* sender = dynamic_cast<tIndicator32*>(Sender);
  // A lit sender settles the answer. When one goes dark the others are scanned, because the strip
  // stays in over while any leg still is.
  OverActive = sender && sender->Value() != 0;
  if (!OverActive)
    for (tIndicator32* c : SlotControls()) {
      const uint32_t low = c->MessageHeader() & 0xFFFF;
      if ((low == kInputOverFlag || low == kOutputOverFlag) && c->Value() != 0) OverActive = true;
    }
  // Raised at each indicator change, even when OverActive keeps its value, so a listener must cope
  // with repeats.
  if (OnOverChange) OnOverChange(*this);
}

void TBridgeChannelForm::RouteLabelValueChange(ui::TObject*) { ShowOverIndicators(dynamic_cast<tChannel*>(Channel)); }

void TBridgeChannelForm::BridgeChannelNumberLabelChange(ui::TObject*) {
  // Channel ID 0x0312 is 786, which divided by 256 gives group 3 and so value 2.
  if (Channel && ChannelNumberLabel) ChannelNumberLabel->SetValue(Channel->ChannelID() / 256 - 1);
}

void TBridgeChannelForm::WndProc(sys::TMessage& msg) {
  if (msg.Msg == ui::UM_TOUCHSCREEN) {
    // A floating meter's form hands the touch to its host as it came.
    if (nStrip == 0)
      if (ui::TWinControl* host = Parent()) sys::SendMessage(host->Handle(), msg.Msg, msg.WParam, msg.LParam);
    // Touches stop here and never reach the base class; on a numbered strip they are dropped
    // without being forwarded.
    return;
  }
  TChannelForm::WndProc(msg);
}
