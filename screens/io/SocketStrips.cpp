/*
 * Builds the socket strips and keeps them in step with the channel each is bound to. SetChannel is
 * the way in: it switches the old socket's meter off, rebinds, switches the new one's on and ends
 * in RefreshSocket, where the input and output strips each decide which controls their socket
 * shows. Later changes arrive through the controls' OnValueChange handlers, which redo part or all
 * of that refresh. What a strip shows follows from the socket number (group << 8 | index), the
 * type of its rack and the parameters the socket has.
 */
#include "screens/io/SocketStrips.h"

#include <algorithm>
#include <optional>

#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/RackTable.h"
#include "core/modules/SocketModules.h"
#include "platform/sys/Messages.h"
#include "core/model/ControllerLibrary.h"
#include "screens/strips/Readouts.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/NewControl.h"
#include "platform/gfx/Canvas.h"

// Item i is the caption of value i. SetSRLabel overwrites two characters of the second item by
// position, so the lengths of the first two items must not change.
const char* const kOutputSRCaptions =
    "SR sys|SR 32k|SR 44.1k|SR 48k|SR in1,2|SR in3,4|SR in5,6|SR in7,8|SR sys|SR 64k|SR 88.2 k|SR 96k";

namespace {

constexpr uint8_t kInputSocketModule = 17, kOutputSocketModule = 18;
constexpr TColor kDefaultLabelColour = 14795449;
// Indexed by the output module's CopiedToStatus, 0 to 2.
constexpr TColor kCopyColours[3] = {kDefaultLabelColour, 3947754, 3644901};
constexpr TColor kYellow = 0x0000FFFF, kOlive = 0x00008080;
constexpr TColor kStripColour = 0x00303030, kHighlightColour = 0x00705030;
constexpr int kSplitRackType = 2;
// Bits in byte 4 of an output slot's record in the rack table.
constexpr uint8_t kSplitFlag = 0x02, kSplitGainTrackFlag = 0x04;

int SocketRack(int Socket) { return SocketGroupRack(Socket >> 8); }
// A socket of no known rack gives type 0, which matches none of the rack types tested here.
int RackTypeOfSocket(int Socket) {
  const int rack = SocketRack(Socket);
  return rack >= 0 && rack < kRackCount ? RackTable[rack].RackType : 0;
}

tKXLabel32* Label(TChannelForm* Form, const char* Name, int Top, int Height, uint32_t Header, const char* Caption,
                  int Left = 1, int Width = kSocketStripWidth - 2) {
  auto* l = NewControl<tKXLabel32>(Form, Name, Left, Top, Width, Height, Header);
  l->SetCaption(Caption);
  l->SetAlignment(ui::TAlignment::taCenter);
  l->SetColor(gfx::clNone);
  l->Font.Size = 6;
  l->Font.Color = kDefaultLabelColour;
  return l;
}

// Starts hidden; the strip's refresh shows it once a socket that has the option is bound.
tKXButton32* Tally(TChannelForm* Form, const char* Name, int Top, uint32_t Header, const char* Caption) {
  auto* b = NewControl<tKXButton32>(Form, Name, 12, Top, 28, 10, Header);
  b->SetCaption(Caption);
  b->SetCurveMax(1);
  b->Font.Size = 6;
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetVisible(false);
  return b;
}

// A long socket name takes a smaller font rather than losing its end.
// A caption of items ("a|b") fits when its longest item does.
void FitCaption(tKXLabel32* Label) {
  const std::string caption = Label->Caption();
  // Tries sizes 6, 5 and 4 in turn; when even 4 is too wide, the caption stays at 4.
  for (int size = 6; size >= 4; --size) {
    Label->Font.Size = size;
    int widest = 0;
    // The end position is let through so that an empty caption still yields one empty item and
    // reaches the break. "SRC off|SRC on" is measured as "SRC off", then "SRC on".
    for (size_t start = 0; start <= caption.size();) {
      const size_t bar = caption.find('|', start);
      const std::string item = caption.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      widest = std::max(widest, gfx::TextWidth(Label->Font, item));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    // Leaves 4 pixels spare: a full-width label of 40 pixels takes text up to 36 wide.
    if (widest <= Label->Width() - 4) break;
  }
}

}  // namespace

TSocketChannelForm::TSocketChannelForm(ui::TComponent* Owner, bool anOutputs) : TChannelForm(Owner), Outputs(anOutputs) {
  SetBounds(0, 0, kSocketStripWidth, kSocketStripHeight);
  SetColor(kStripColour);
  const uint8_t module = Outputs ? kOutputSocketModule : kInputSocketModule;
  NumberLabel = Label(this, "NumberLabel", 1, 10, 0, "");
  NumberLabel->Font.Style = gfx::fsBold;
  InMeter17 = NewControl<tVMeter32>(this, "InMeter17", 2, 12, 8, 44, StripHeader(Outputs ? 64 : 32, module));
  SocketName = Label(this, "SocketName", 67, 12, StripHeader(255, module), Outputs ? "Output" : "Input");
  ChannelLabel = SocketName;
  // A rename can lengthen or shorten the text, so the size is worked out again from 6 down.
  SocketName->OnValueChange = [this](ui::TObject*) { FitCaption(SocketName); };
  LeftButtonTouch = true;
}

int TSocketChannelForm::SocketNumber() const { return Channel ? Channel->ChannelID() : 0; }

// Also false while the strip is unbound, since the cast of a null channel gives null.
bool TSocketChannelForm::SocketMeterActive() const {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch) return false;
  if (Outputs) {
    const tOutputSocketModule* m = OutputSocketOf(ch);
    return m && m->IsMeterActive();
  }
  const tInputSocketModule* m = InputSocketOf(ch);
  return m && m->IsMeterActive();
}

// Acts on the channel bound at the time of the call, so SetChannel calls it once before rebinding,
// for the old socket, and once after, for the new.
void TSocketChannelForm::SwitchSocketMeter(bool On) {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch) return;
  if (Outputs) {
    if (tOutputSocketModule* m = OutputSocketOf(ch)) m->ActivateMeter(On);
  } else if (tInputSocketModule* m = InputSocketOf(ch)) {
    m->ActivateMeter(On);
  }
}

void TSocketChannelForm::ShowNumber() {
  const int socket = SocketNumber();
  const int type = RackTypeOfSocket(socket);
  const int index = socket & 0xFF;
  // On these racks sockets count from 1 to 8 within each slot, on others through the whole group:
  // index 13 shows as 6 here, and as 14 elsewhere.
  const bool perSlot = type == 1 || type == 2 || type == 3 || type == 5 || type == 6;
  NumberLabel->SetCaption(std::to_string((perSlot ? (index & 7) : index) + 1));
}

// The old meter has to be switched off first, while Channel still points to the old socket.
void TSocketChannelForm::SetChannel(tConsoleList* aChannel) {
  // The automatic mic mixer card's sockets keep their meters for its own
  // panel.
  if (Channel && RackTypeOfSocket(SocketNumber()) != 53) SwitchSocketMeter(false);
  // Drops the copy colour of the old socket. When the strip is being unbound nothing later does
  // so, as the refresh is not reached.
  if (Outputs) NumberLabel->Font.Color = kDefaultLabelColour;
  TChannelForm::SetChannel(aChannel);
  if (!Channel) return;
  ShowNumber();
  FitCaption(SocketName);
  // Must come before RefreshSocket, which shows the meter only if the module reports it active.
  SwitchSocketMeter(true);
  // The selected look belonged to the socket that was bound before, not to the strip.
  SetHighlight(false);
  RefreshSocket();
}

// Unbinding returns before RefreshSocket, so the controls are not hidden one by one and the strip
// itself has to be hidden here.
void TSocketChannelForm::ChannelFreed() {
  SetChannel(nullptr);
  SetVisible(false);
}

void TSocketChannelForm::SetHighlight(bool On) {
  Highlighted = On;
  SetColor(On ? kHighlightColour : kStripColour);
  Invalidate();
}

// An unbound strip, or one without a handler, ignores the touch.
void TSocketChannelForm::StripTouched() {
  if (Channel && OnStripTouched) OnStripTouched(*this);
}

// The low byte of WParam tells the kind of touch. The strip reports itself touched first, and the
// message then goes on to the base class, so the control under the finger still gets it.
void TSocketChannelForm::WndProc(sys::TMessage& msg) {
  if (msg.Msg == ui::UM_TOUCHSCREEN && int(msg.WParam & 0xFF) == ui::tsTouch) StripTouched();
  TChannelForm::WndProc(msg);
}

TSocketInChannelForm::TSocketInChannelForm(ui::TComponent* Owner) : TSocketChannelForm(Owner, false) {
  Phantom48darkButton = Tally(this, "Phantom48darkButton", 12, StripHeader(131, kInputSocketModule), "48V");
  InputGainReadout = Label(this, "InputGainReadout", 45, 10, StripHeader(134, kInputSocketModule), "0.0", 12, 19);
  InputGainReadout->SetNumeric(true);
  dBLabel = Label(this, "dBLabel", 45, 10, 0, "dB", 31, 10);
  SRCLabel = Label(this, "SRCLabel", 34, 10, StripHeader(132, kInputSocketModule), "SRC off|SRC on", 12, 28);
  LineMicButton = Tally(this, "LineMicButton", 34, StripHeader(129, kInputSocketModule), "Line|Mic");
  LineMicButton->SetLatching(true);
  RouteTallyLabel = Label(this, "RouteTallyLabel", 57, 9, StripHeader(253, kInputSocketModule), "ROUTE");
  InputPad20Button = Tally(this, "InputPad20Button", 23, StripHeader(137, kInputSocketModule), "-20");
  // Sized once for the longer of its two captions, so the text does not change size when the value
  // does.
  FitCaption(SRCLabel);
  SRCLabel->OnValueChange = [this](ui::TObject*) { SRCLabelValueChange(); };
  // Switching between line and mic can change which options apply, so the phantom and pad keys and
  // the meter are worked out again for the same socket.
  LineMicButton->OnValueChange = [this](ui::TObject*) {
    SetSocketButtons(SocketNumber() << 16, Phantom48darkButton, nullptr, nullptr, InputPad20Button);
    InMeter17->SetVisible(SocketType(SocketNumber()) != 0 && SocketMeterActive());
  };
  // The whole strip is refreshed, as the route text is read from the channel's status there.
  RouteTallyLabel->OnValueChange = [this](ui::TObject*) { RefreshSocket(); };
  // The readout reads its gain: the controller's value alone would leave
  // the caption at the gain the strip was built with.
  InputGainReadout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  // The gain is typed on its readout, in dB with a decimal point.
  InputGainReadout->SetEditable(true);
  InputGainReadout->Decimal = true;
  InputGainReadout->OnChange = [this](ui::TObject*) { InputGainReadoutChange(); };
  for (tKXButton32* b : {Phantom48darkButton, InputPad20Button}) b->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  // The pointer on any of the strip's controls touches it as a finger.
  AssignMouseHandlerAndVisualProperties(this);
}

// Type 0 stands for nothing to show: name, number and meter are hidden. The gain and SRC controls
// go by the socket's parameters instead, tested by the same numbers as in their message headers.
void TSocketInChannelForm::RefreshSocket() {
  const int socket = SocketNumber();
  const int type = Channel ? SocketType(socket) : 0;
  SocketName->SetVisible(type != 0);
  NumberLabel->SetVisible(type != 0);
  const bool gain = Channel && SocketHasParameter(socket, 134);
  InputGainReadout->SetVisible(gain);
  dBLabel->SetVisible(gain);
  // The socket number goes in the upper 16 bits of the argument; the null arguments are keys this
  // strip does not have.
  SetSocketButtons(Channel ? socket << 16 : 0, Phantom48darkButton, nullptr, nullptr, InputPad20Button);
  if (auto* ch = dynamic_cast<tChannel*>(Channel)) {
    std::string status;
    ch->GetStatus(status);
    RouteTallyLabel->SetCaption(status);
  }
  SRCLabel->SetVisible(Channel && SocketHasParameter(socket, 132));
  InMeter17->SetVisible(type != 0 && SocketMeterActive());
  // Called directly because a newly bound controller may hold another value than the last one
  // without sending a change.
  SRCLabelValueChange();
}

// The caption is parsed against the controller's own limits and sent only when it differs from
// NextValue, so retyping the present gain sends nothing. Without a controller or a response table
// no gain is parsed, and the readout is just restored.
void TSocketInChannelForm::InputGainReadoutChange() {
  tController* c = BoundController(InputGainReadout);
  std::optional<float> gain;
  if (c && c->Lib && c->Lib->ResponseLUT) {
    // The socket's gain range is the span of its controller's response.
    const tResponseLUT& lut = *c->Lib->ResponseLUT;
    // Both ends are searched for, so the table need not run from low to high.
    const auto [lo, hi] = std::minmax_element(lut.begin(), lut.end());
    gain = ParseUnitValue(InputGainReadout->Caption(), "", *lo, *hi);
  }
  // The readout shows what the socket holds, never the typed text: a
  // text that is no number, or a change the operator lock refuses, leaves
  // the gain as it was.
  if (gain && *gain != c->NextValue) UpdateController(c, *gain);
  ReadoutValueChange(InputGainReadout);
}

// An unbound label counts as off and turns yellow. The output strip colours the other way round:
// there a non-zero value is yellow.
void TSocketInChannelForm::SRCLabelValueChange() {
  tController* c = BoundController(SRCLabel);
  if (c) c->Changes &= uint16_t(~0x20u);
  const bool on = c && c->OutputValue != 0;
  SRCLabel->Font.Color = on ? kOlive : kYellow;
  SRCLabel->Invalidate();
}

TSocketOutChannelForm::TSocketOutChannelForm(ui::TComponent* Owner) : TSocketChannelForm(Owner, true) {
  Pad7Button = Tally(this, "Pad7Button", 12, StripHeader(144, kOutputSocketModule), "pad");
  SRCLabel = Label(this, "SRCLabel", 46, 10, StripHeader(147, kOutputSocketModule), kOutputSRCaptions);
  SourceRouteLabel = Label(this, "SourceRouteLabel", 57, 9, StripHeader(0, kOutputSocketModule), "ROUTE");
  GainTrackIndicator = NewControl<tIndicator32>(this, "GainTrackIndicator", 31, 25, 8, 7);
  GainTrackLabel = Label(this, "GainTrackLabel", 23, 10, 0, "GT", 12, 18);
  SplitIndicator = NewControl<tIndicator32>(this, "SplitIndicator", 31, 36, 8, 7);
  SplitLabel = Label(this, "SplitLabel", 34, 10, 0, "SP", 12, 18);
  // The casts to the common base are needed because a braced list in a range-for must hold a
  // single type.
  for (tIndicator32* c : {static_cast<tIndicator32*>(GainTrackIndicator), static_cast<tIndicator32*>(GainTrackLabel),
                          static_cast<tIndicator32*>(SplitIndicator), static_cast<tIndicator32*>(SplitLabel)})
    c->SetVisible(false);
  // Stays hidden: it is there to receive the controller's value, and its change handler colours
  // the number label.
  CopiedToByTallyLabel = Label(this, "CopiedToByTallyLabel", 0, 1, StripHeader(226, kOutputSocketModule), "");
  CopiedToByTallyLabel->SetVisible(false);
  SRCLabel->OnValueChange = [this](ui::TObject*) { SRCLabelValueChange(); };
  SourceRouteLabel->OnValueChange = [this](ui::TObject*) { RefreshSocket(); };
  CopiedToByTallyLabel->OnValueChange = [this](ui::TObject*) { CopiedToByTallyLabelValueChange(); };
  Pad7Button->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  AssignMouseHandlerAndVisualProperties(this);
}

void TSocketOutChannelForm::RefreshSocket() {
  const int socket = SocketNumber();
  const int type = Channel ? SocketType(socket) : 0;
  // The route text is the controller's own wording of its present value; without a controller the
  // old caption stays.
  if (tController* c = BoundController(SourceRouteLabel)) {
    std::string text;
    c->GetStringValue(false, text, c->OutputValue);
    SourceRouteLabel->SetCaption(text);
  }
  SocketName->SetVisible(type != 0);
  NumberLabel->SetVisible(type != 0);
  Pad7Button->SetVisible(Channel && SocketHasParameter(socket, 144));
  const bool sr = Channel && SocketHasParameter(socket, 147);
  SRCLabel->SetVisible(sr);
  // The captions depend on the rack type, so they are set again each time, in case the strip moved
  // to another rack.
  if (sr) SetSRLabel(socket);
  InMeter17->SetVisible(type != 0 && SocketMeterActive());
  // The split tallies belong to the last socket of a slot of a split rack.
  const int rack = SocketRack(socket);
  // True for indexes 7, 15, 23 and so on, one strip per slot of eight sockets.
  const bool split = type != 0 && RackTypeOfSocket(socket) == kSplitRackType && (socket & 7) == 7;
  for (tIndicator32* c : {static_cast<tIndicator32*>(GainTrackIndicator), static_cast<tIndicator32*>(GainTrackLabel),
                          static_cast<tIndicator32*>(SplitIndicator), static_cast<tIndicator32*>(SplitLabel)})
    if (c->IsVisible() != split) c->SetVisible(split);
  if (split) {
    // Output slots start at entry 9 of the rack's slots: socket index 15 reads entry 15 / 8 + 9 =
    // 10. The rack number is within the table here, because RackTypeOfSocket gives the split type
    // only for such a rack.
    const uint8_t flags = RackTable[rack].Slots[(socket & 0xFF) / 8 + 9][4];
    SplitIndicator->SetValue((flags & kSplitFlag) != 0);
    GainTrackIndicator->SetValue((flags & kSplitGainTrackFlag) != 0);
  }
  CopiedToByTallyLabelValueChange();
}

void TSocketOutChannelForm::SetSRLabel(int Socket) {
  // Works on the present caption. "32" and "96" are equally long, so the items after them keep
  // their places and the call can be repeated for any rack.
  std::string caption = SRCLabel->Caption();
  const int type = RackTypeOfSocket(Socket);
  const bool high = type == 2 || type == 5 || type == 6 || type == 10;
  // Characters 11 and 12 are the "32" of "SR 32k".
  if (caption.size() >= 12) caption.replace(10, 2, high ? "96" : "32");
  SRCLabel->SetCaption(caption);
}

void TSocketOutChannelForm::SRCLabelValueChange() {
  tController* c = BoundController(SRCLabel);
  SRCLabel->Font.Color = c && c->OutputValue != 0 ? kYellow : kOlive;
  SRCLabel->Invalidate();
}

// Unbound, without a module or with a status outside 0 to 2, the number takes the default colour.
void TSocketOutChannelForm::CopiedToByTallyLabelValueChange() {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  const tOutputSocketModule* m = ch ? OutputSocketOf(ch) : nullptr;
  const int status = m ? m->CopiedToStatus() : 0;
  NumberLabel->Font.Color = kCopyColours[status >= 0 && status <= 2 ? status : 0];
  NumberLabel->Invalidate();
}
