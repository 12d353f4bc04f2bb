/*
 * Shows one rack socket, input or output, and lets the operator rename it, set its card's options,
 * name a run of sockets and, in line check mode, set gain and listen. SetChannel is the hub: it
 * lets go of the old socket, points the controls at the new one, hands the channel to the base
 * class, then calls the value handlers and SwitchLineCheckMode to bring the display up to date.
 * Presses go out through controllers or commands, and the value handlers paint the result back.
 * Channel, LineCheckMode, AutonameNumber and ChannelNamesForm are the state these steps share.
 */
#include "screens/io/SocketExpanded.h"

#include <algorithm>
#include <charconv>

#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RackTable.h"
#include "core/modules/AudioModules.h"
#include "core/modules/SocketModules.h"
#include "core/modules/SoloModule.h"
#include "console/commands/CommandManager.h"
#include "screens/io/AudioIOCommands.h"
#include "ui/kit/ChannelListFrame.h"
#include "screens/io/ChannelNamesForm.h"
#include "screens/io/KeyedLabel.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/KeyPad.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/TouchForms.h"
#include "platform/sys/Messages.h"

namespace {

constexpr uint8_t kInputModule = mtInputSocket, kOutputModule = mtOutputSocket;
constexpr uint16_t kAudioIOCommand = 2000;
// Operation class of the operator lock for IO changes.
constexpr int kIOChangeClass = 9;
// Compared with what SocketType returns. Plug-in server sockets are named in pairs by
// AutoNameSockets, and EnableRenaming restricts both types.
constexpr int kPluginServerSocket = 28, kRemoteInputSocket = 34;
constexpr int kAESInOutSocket = 7;
constexpr TColor kFormColour = 0x00404040, kCaptionColour = 14795449;

tKXLabel32* NewCaption(TChannelForm* Form, const char* Name, const char* Text, int Left, int Top, int Width,
                    int Height = 16, uint32_t Header = 0) {
  auto* l = NewControl<tKXLabel32>(Form, Name, Left, Top, Width, Height, Header);
  l->SetCaption(Text);
  l->SetColor(gfx::clNone);
  l->Font.Color = kCaptionColour;
  l->Font.Size = 7;
  return l;
}

// A key made without a header keeps none, and SetChannel's loop over the card's options then skips
// it, so its visibility has to be set by name elsewhere.
tKXButton32* NewOption(TChannelForm* Form, const char* Name, const char* Text, int Left, int Top, int Width,
                 uint32_t Header = 0, int Height = 18) {
  auto* b = NewKey(Form, Name, Text, Left, Top, Width, Height, true);
  if (Header) b->SetMessageHeader(Header);
  b->Font.Size = 7;
  b->SetAlignment(ui::TAlignment::taCenter);
  return b;
}

// Accepts null, and calls SetVisible only on a real change, so the repeated passes of SetChannel
// and SwitchLineCheckMode do not set the same state twice.
void ShowControl(tIndicator32* c, bool On) {
  if (c && c->IsVisible() != On) c->SetVisible(On);
}

// Looks a socket up by its 16-bit number. The result is null when there is no console, so callers
// test it.
tChannel* SocketChannel(int Socket) { return TheConsole ? TheConsole->FindChannelID(uint16_t(Socket)) : nullptr; }

int GroupCount(int Group) {
  const tGroup* g = tConsole::FindGroup(uint8_t(Group));
  return g ? g->Count() : 0;
}

// Goes through the command list rather than setting the solo module here. Socket 0 is what the
// form sends to end a listen.
void SelectListenSocket(int Socket) {
  if (CommandList) CommandList->Execute(kAudioIOCommand, kSelectListenSocketSub, Socket, tCommandValue(0), true);
}

}  // namespace

// Splits a title into a base and the number that auto-naming starts from. "Mic 12" gives "Mic "
// and 12, "Mic" gives "Mic " and 1, and "Mic 0" gives "Mic 0 " and 1. Leading zeros are lost:
// "Ch007" gives "Ch" and 7.
tAutoNameStart SplitNameNumber(const std::string& Title) {
  tAutoNameStart start;
  start.Base = Title.substr(0, 31);
  // Walks back from the end to the first digit of the trailing run. If there is no digit at the
  // end, first stays at the length and the conversion below gets an empty range.
  size_t first = start.Base.size();
  while (first > 0 && start.Base[first - 1] >= '0' && start.Base[first - 1] <= '9') --first;
  int number = 0;
  const char* digits = start.Base.data() + first;
  const auto [end, ec] = std::from_chars(digits, start.Base.data() + start.Base.size(), number);
  (void)end;
  // A run too long for an int makes from_chars report an error and leaves number at 0, so such a
  // title keeps its digits and takes the path below.
  if (first < start.Base.size() && ec == std::errc() && number != 0) {
    start.Base.resize(first);
    start.Number = number;
    return start;
  }
  // A run that does not convert (or reads 0) stays part of the name.
  start.Number = 1;
  // The space keeps the new number apart from the name, and from digits that stayed in it. An
  // empty title gets no space, so its sockets are named "1", "2" and so on.
  if (!start.Base.empty() && start.Base.back() != ' ') start.Base += ' ';
  return start;
}

// Names Count sockets from Socket on, counting up from the number in the first one's title. With
// "Mic 3" on the first socket and a Count of 3 the names are "Mic 3", "Mic 4" and "Mic 5". The run
// stops at the end of the group.
void AutoNameSockets(int Socket, int Count) {
  tChannel* first = SocketChannel(Socket);
  if (!first) return;
  const int group = Socket >> 8;
  const int size = GroupCount(group);
  tAutoNameStart name = SplitNameNumber(first->Title());
  const bool pairs = SocketType(Socket) == kPluginServerSocket;
  // Two neighbouring plug-in server sockets share a number, so a Count of 4 covers eight sockets.
  // The type of the first socket decides this for the whole run.
  const int run = pairs ? 2 * Count : Count;
  for (int i = 0, index = Socket & 0xFF; i < run && index < size; ++i, ++index) {
    const int id = group << 8 | index;
    const int type = SocketType(id);
    tChannel* socket = SocketChannel(id);
    const std::string text = name.Base + std::to_string(name.Number);
    // A socket of type 0 gets no name but still uses up a number, so the numbers after a gap keep
    // in step with the socket positions.
    if (type != 0 && socket) socket->SetChannelName(text, false, false, false);
    if (type == kPluginServerSocket) {
      // A plug-in server's input and output sockets are partners.
      const int partner = id <= 19711 ? id + 12800 : (id + 52736) & 0xFFFF;
      if (tChannel* p = SocketChannel(partner)) p->SetChannelName(text, false, false, false);
      // The number moves on after the odd socket of a pair, so an even socket and the odd one
      // after it get the same name. A run that starts on an odd socket uses its first number there
      // alone.
      if (id & 1) ++name.Number;
    } else {
      ++name.Number;
    }
  }
}

// Builds the controls for both socket directions and both modes at once; several share the same
// place, and SetChannel and SwitchLineCheckMode decide which are seen. SetChannel(nullptr) comes
// last because it touches nearly all of them and the handlers they need.
TSocketExpandedForm::TSocketExpandedForm(ui::TComponent* Owner) : TChannelForm(Owner) {
  SetBounds(0, 0, kSocketExpandedWidth, kSocketExpandedHeight);
  SetColor(kFormColour);
  auto* socketName = new tKeyedLabel(this);
  socketName->OnEditorKey = [this](char& Key) { SocketNameLabelEditorKeyPress(Key); };
  SocketNameLabel = socketName;
  SocketNameLabel->Name = "SocketNameLabel";
  SocketNameLabel->SetBounds(2, 2, 152, 18);
  SocketNameLabel->SetParent(this);
  // Starts with the input module; SetChannel changes the header to the output module when an
  // output socket is shown.
  SocketNameLabel->SetMessageHeader(StripHeader(255, kInputModule));
  SocketNameLabel->Font.Color = kCaptionColour;
  SocketNameLabel->Font.Size = 9;
  SocketNameLabel->SetColor(0x00202020);
  SocketNameLabel->SetAlignment(ui::TAlignment::taCenter);
  SocketNameLabel->SetEditable(true);
  SocketNameLabel->OnRelease = [this](ui::TObject*) { SocketNameLabelRelease(); };
  ChannelLabel = SocketNameLabel;
  LabelListButton = NewOption(this, "LabelListButton", "names", 2, 22, 74);
  KeyboardButton = NewOption(this, "KeyboardButton", "keyboard", 80, 22, 74);
  LineMicButton = NewOption(this, "LineMicButton", "Line|Mic", 2, 42, 50, StripHeader(ci::socket::LineMic, kInputModule));
  PhantomButton = NewOption(this, "PhantomButton", "+48V", 54, 42, 48, StripHeader(ci::socket::Phantom, kInputModule));
  InputPadButton = NewOption(this, "InputPadButton", "-20dB", 104, 42, 50, StripHeader(ci::socket::InputPad, kInputModule));
  // Output pad and stereo link lie on top of the line/mic and phantom keys, which belong to input
  // sockets.
  PadButton = NewOption(this, "PadButton", "-10dB", 2, 42, 50, StripHeader(ci::socket::OutputPad, kOutputModule));
  StereoLinkButton = NewOption(this, "StereoLinkButton", "St Link", 54, 42, 48, StripHeader(ci::socket::OutputLink, kOutputModule));
  SRCButton = NewOption(this, "SRCButton", "SRC off|SRC on", 2, 62, 74, StripHeader(ci::socket::InputSRC, kInputModule));
  ListenSafeButton = NewOption(this, "ListenSafeButton", "listen safe", 80, 62, 74, StripHeader(ci::socket::ListenSafe, kInputModule));
  SRLabel = NewCaption(this, "SRLabel", "sample rate", 2, 82, 152, 14);
  // A hidden key of one pixel that holds the sample rate's header. The eight visible keys have
  // none: they write through this key's controller and are lit from its value. AES42PadTallyButton
  // does the same for the four pre-attenuation keys.
  SRButton = NewOption(this, "SRButton", "", 0, 0, 1, StripHeader(ci::socket::OutputSR, kOutputModule), 1);
  SRButton->SetVisible(false);
  static const char* const kSRCaptions[8] = {"system", "32 kHz", "44.1 kHz", "48 kHz", "in 1,2", "in 3,4", "in 5,6", "in 7,8"};
  for (int i = 0; i < 8; ++i) {
    // Two columns, 77 pixels apart, with rows of 20. Key 5 lands at left 2 + 77 = 79 and top 98 +
    // 2 * 20 = 138. The index is also the value written to the controller, so the order of the
    // captions matters.
    SRButtons[size_t(i)] = NewOption(this, ("SR" + std::to_string(i) + "Button").c_str(), kSRCaptions[i], 2 + (i % 2) * 77,
                                     98 + (i / 2) * 20, 75);
    SRButtons[size_t(i)]->HelpContext = i;
    SRButtons[size_t(i)]->OnChange = [this, i](ui::TObject*) { SRButtonChange(i); };
  }
  PreAttenuationLabel = NewCaption(this, "PreAttenuationLabel", "pre-attenuation", 2, 82, 152, 14);
  AES42PadTallyButton = NewOption(this, "AES42PadTallyButton", "", 0, 0, 1, StripHeader(ci::socket::AES42PrePad, kInputModule), 1);
  AES42PadTallyButton->SetVisible(false);
  static const char* const kPadCaptions[4] = {"0dB", "-6dB", "-12dB", "-18dB"};
  static const char* const kPadNames[4] = {"AES42Pad0Button", "AES42Pad6Button", "AES42Pad12Button", "AES42Pad18Button"};
  for (int i = 0; i < 4; ++i) {
    AES42PadButtons[size_t(i)] = NewOption(this, kPadNames[i], kPadCaptions[i], 2 + (i % 2) * 77, 98 + (i / 2) * 20, 75);
    AES42PadButtons[size_t(i)]->HelpContext = i;
    AES42PadButtons[size_t(i)]->OnChange = [this, i](ui::TObject*) { AES42PadButtonChange(i); };
  }
  CopiedToByLabel = NewCaption(this, "CopiedToByLabel", "copied to by", 2, 182, 70);
  CopiedToByRouteLabel = NewCaption(this, "CopiedToByRouteLabel", "", 74, 182, 64, 16, StripHeader(ci::socket::CopySourceRoute, kOutputModule));
  CopiedToByIndicator = NewControl<tIndicator32>(this, "CopiedToByIndicator", 142, 184, 12, 12);
  CopiedToByIndicator->SetCurveMax(2);
  AutoNameButton = NewOption(this, "AutoNameButton", "auto-name", 2, 204, 62);
  AutoNameButton->SetLatching(false);
  AutoNameForLabel = NewCaption(this, "AutoNameForLabel", "for", 66, 205, 20);
  AutonameNumberIndicator = NewControl<tIndicator32>(this, "AutonameNumberIndicator", 88, 204, 28, 18);
  AutonameNumberLabel = NewCaption(this, "AutonameNumberLabel", "1", 88, 205, 28);
  AutonameNumberLabel->SetAlignment(ui::TAlignment::taCenter);
  AutonameNumberLabel->SetColor(0x00202020);
  AutonameNumberLabel->SetNumeric(true);
  AutoNameSocketsLabel = NewCaption(this, "AutoNameSocketsLabel", "sockets", 118, 205, 38);

  // The controls from here on overlap the copied-to row at 182 and the auto-name row at 204, so
  // SwitchLineCheckMode shows one set or the other.
  SocketInputGain = NewControl<tRotary32>(this, "SocketInputGain", 4, 140, 36, 36, StripHeader(ci::socket::AnalogGain, kInputModule));
  InputGainLabel = NewCaption(this, "InputGainLabel", "gain", 44, 140, 40, 14);
  InputGainReadout = NewCaption(this, "InputGainReadout", "0.0", 44, 158, 36, 16, StripHeader(ci::socket::AnalogGain, kInputModule));
  InputGainReadout->SetAlignment(ui::TAlignment::taRightJustify);
  InputGaindBLabel = NewCaption(this, "InputGaindBLabel", "dB", 82, 158, 18);
  SocketMeter = NewControl<tVMeter32>(this, "SocketMeter", 124, 140, 10, 72, StripHeader(ci::socket::InputMeter, kInputModule));
  MeterScale = new tMeterScale(this);
  MeterScale->Name = "MeterScale";
  // Left is 124 - 23 = 101 and the width is 22, which leaves one pixel between the scale and the
  // meter.
  MeterScale->SetBounds(SocketMeter->Left() - 23, SocketMeter->Top(), 22, SocketMeter->Height());
  MeterScale->Font.Color = gfx::clSilver;
  MeterScale->SetParent(this);
  MeterScale->SwitchMeterStandard(CurrentMeterStandard);
  SocketOverIndicator = NewControl<tIndicator32>(this, "SocketOverIndicator", 139, 140, 14, 10, StripHeader(ci::socket::Over, kInputModule));
  SocketOverLabel = NewCaption(this, "SocketOverLabel", "over", 134, 152, 22, 12);
  SocketOverLabel->Font.Size = 6;
  SocketListenButton = NewOption(this, "SocketListenButton", "Listen", 4, 180, 60, 0, 20);
  RouteTallyLabel = NewCaption(this, "RouteTallyLabel", "", 2, 204, 100, 14, StripHeader(ci::socket::InputTally, kInputModule));
  UsedByLabel = NewCaption(this, "UsedByLabel", "used by", 2, 224, 50);
  UsedByButton = NewOption(this, "UsedByButton", "show|hide", 54, 223, 48);
  // Covers the area from 82 to 138, where the pre-attenuation keys lie, so it starts hidden and is
  // brought to the front when it opens.
  UsedByPanel = NewControl<ui::TPanel>(this, "UsedByPanel", 2, 82, 152, 56);
  ChannelListFrame = new TChannelListFrame(this);
  ChannelListFrame->Name = "ChannelListFrame";
  ChannelListFrame->AutoScrollActive = false;
  ChannelListFrame->AllowNonLeftLegs = true;
  ChannelListFrame->SetBounds(0, 0, 152, 56);
  ChannelListFrame->SetParent(UsedByPanel);
  UsedByPanel->SetVisible(false);

  LabelListButton->OnChange = [this](ui::TObject*) { LabelListButtonChange(); };
  KeyboardButton->OnChange = [this](ui::TObject*) { KeyboardButtonChange(); };
  SRButton->OnValueChange = [this](ui::TObject*) { SRButtonValueChange(); };
  AES42PadTallyButton->OnValueChange = [this](ui::TObject*) { AES42PadButtonValueChange(); };
  LineMicButton->OnChange = [this](ui::TObject*) { LineMicButtonChange(); };
  // The other options depend on the line/mic setting, so they are worked out again when the value
  // changes from elsewhere, not just on a press here.
  LineMicButton->OnValueChange = [this](ui::TObject*) { SetSocketOptionButtons(); };
  for (tKXButton32* b : {PhantomButton, InputPadButton, PadButton, StereoLinkButton, SRCButton, ListenSafeButton})
    b->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  CopiedToByRouteLabel->OnValueChange = [this](ui::TObject*) { CopiedToByRouteLabelValueChange(); };
  SocketListenButton->OnChange = [this](ui::TObject*) { SocketListenButtonChange(); };
  RouteTallyLabel->OnValueChange = [this](ui::TObject*) { RouteTallyLabelValueChange(); };
  UsedByButton->OnChange = [this](ui::TObject*) { UsedByButtonChange(); };
  AutoNameButton->OnChange = [this](ui::TObject*) { AutoNameButtonChange(); };
  AutonameNumberLabel->OnChange = [this](ui::TObject*) { AutonameNumberLabelChange(); };
  AutonameNumberLabel->OnValueChange = [this](ui::TObject*) { AutonameNumberLabelValueChange(); };
  AutonameNumberLabel->OnTouch = [this](ui::TObject*) {
    // A second touch while the rotary drives the count opens its editor.
    if (ChannelFormHooks.TouchTurnTarget && ChannelFormHooks.TouchTurnTarget(Screen) == AutonameNumberLabel) {
      AutonameNumberLabel->SetEditable(true);
      AutonameNumberLabel->Edit();
    } else {
      BindTouchTurn(AutonameNumberLabel);
    }
  };
  SocketInputGain->OnTouch = [this](ui::TObject*) { BindTouchTurn(SocketInputGain); };
  // Touching the readout hands the gain rotary to the touch-turn control, not the readout itself,
  // so both places turn the same control.
  InputGainReadout->OnTouch = [this](ui::TObject*) { BindTouchTurn(SocketInputGain); };
  InputGainReadout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  SocketInputGain->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  AssignMouseHandlerAndVisualProperties(this);
  SetChannel(nullptr);
}

// The touch-turn target is cleared before the controls go, so the hook is not left holding one of
// them. The names form is deleted here as well.
TSocketExpandedForm::~TSocketExpandedForm() {
  ClearTouchTurn();
  CloseChannelNamesForm();
}

// The group is in the high byte and the index within it in the low byte. The result is 0 when
// nothing is bound.
int TSocketExpandedForm::SocketNumber() const { return Channel ? Channel->ChannelID() : 0; }
int TSocketExpandedForm::BoundSocketType() const { return Channel ? SocketType(SocketNumber()) : 0; }
// Input groups lie below the first rack's output group. The result is also false with no socket
// bound, so a false answer alone does not mean an output.
bool TSocketExpandedForm::InputSocket() const { return Channel && (SocketNumber() >> 8) < RackOutputSocketGroup(0); }

// A hidden or disabled control is refused, so the rotary cannot be given something the operator
// cannot see or use.
void TSocketExpandedForm::BindTouchTurn(tIndicator32* Control) {
  if (!Control->IsVisible() || !Control->Enabled()) return;
  if (ChannelFormHooks.SetTouchTurnControl) ChannelFormHooks.SetTouchTurnControl(Screen, Control, nullptr);
}

// Lets go only if this control is the current target, so hiding one control does not take the
// rotary away from another.
void TSocketExpandedForm::ReleaseTouchTurn(tIndicator32* Control) {
  if (ChannelFormHooks.TouchTurnTarget && ChannelFormHooks.SetTouchTurnControl &&
      ChannelFormHooks.TouchTurnTarget(Screen) == Control)
    ChannelFormHooks.SetTouchTurnControl(Screen, nullptr, nullptr);
}

// Clearing the pointer matters: LabelListButtonChange and SetChannel take a non-null pointer to
// mean that the form is open.
void TSocketExpandedForm::CloseChannelNamesForm() {
  delete ChannelNamesForm;
  ChannelNamesForm = nullptr;
}

void TSocketExpandedForm::ChannelFreed() { SetChannel(nullptr); }

void TSocketExpandedForm::SetMeterStandard(int Standard) {
  MeterScale->SwitchMeterStandard(Standard);
  SetMeterStandardColours(SocketMeter, Standard);
}

// Binds another socket, or none for null. Editing carries over: an open names form, keyboard or
// name editor is closed for the old socket and reopened on the new one if renaming is allowed
// there.
void TSocketExpandedForm::SetChannel(tConsoleList* aChannel) {
  // The first solo module uses the shown input socket, so that a listen
  // reaches it; the use goes with the socket.
  auto socketUse = [this](bool InUse) {
    auto* ch = dynamic_cast<tChannel*>(Channel);
    tInputSocketModule* m = ch ? InputSocketOf(ch) : nullptr;
    if (m && SoloModules[0]) m->SetSocketUse(SoloModules[0], InUse, false);
  };
  // Must run while Channel is still the old socket, since the lambda reads the member. The
  // matching call with true comes after the base class has taken the new channel.
  socketUse(false);
  ChannelListFrame->Clear();
  const bool reopenNames = ChannelNamesForm != nullptr;
  const bool wasEditing = SocketNameLabel->Editor != nullptr;
  // Read before the editor is closed, because it decides below whether the on-screen keyboard or
  // just the plain editor opens again.
  const bool onKeyboard = wasEditing && (KeyboardButton->Value() != 0 || KeyPadMode == 1);
  if (wasEditing) SocketNameLabel->EditorExit(SocketNameLabel->Editor);
  LabelListButton->SetValue(0);
  CloseChannelNamesForm();

  auto* ch = dynamic_cast<tChannel*>(aChannel);
  const int socket = ch ? ch->ChannelID() : 0;
  const bool input = ch && (socket >> 8) < RackOutputSocketGroup(0);
  // With no socket the input module is used, as in the constructor, so the headers stay valid.
  const uint8_t module = input || !ch ? kInputModule : kOutputModule;
  const int type = ch ? SocketType(socket) : 0;
  SocketNameLabel->SetMessageHeader(StripHeader(255, module));
  SocketMeter->SetMessageHeader(StripHeader(input || !ch ? ci::socket::InputMeter : ci::socket::OutputMeter, module));
  SocketOverIndicator->SetMessageHeader(StripHeader(ci::socket::Over, module));
  if (!ch) SocketNameLabel->SetCaption("");

  // The options the socket's card has.
  for (int i = 0; i < ComponentCount(); ++i) {
    // The low byte of a header is the parameter number. Parameters in the ranges below are shown
    // if the card has them; other controls keep their state. The two hidden tally keys are
    // skipped, or they would appear as one-pixel keys.
    auto* control = dynamic_cast<tIndicator32*>(Components(i));
    if (!control || control == SRButton || control == AES42PadTallyButton) continue;
    const int p = int(control->MessageHeader() & 0xFF);
    if (!control->MessageHeader()) continue;
    if ((p >= 129 && p <= 138) || (p >= 140 && p <= 146) || (p >= 148 && p <= 151))
      ShowControl(control, ch && SocketHasParameter(socket, p));
  }
  const bool sr = ch && SocketHasParameter(socket, ci::socket::OutputSR);
  // The first four choices go with any socket that has a sample rate; the four "in" choices need a
  // socket of type 7.
  for (int i = 0; i < 8; ++i) ShowControl(SRButtons[size_t(i)], sr && (i < 4 || type == kAESInOutSocket));
  ShowControl(SRLabel, sr);
  // The clamp keeps the index inside the table even if the group belongs to no rack.
  const int rackType = ch ? RackTable[std::clamp(SocketGroupRack(socket >> 8), 0, kRackCount - 1)].RackType : 0;
  SRButtons[1]->SetCaption(rackType == 2 || rackType == 5 || rackType == 6 || rackType == 10 ? "96 kHz" : "32 kHz");
  const bool aes42 = ch && SocketHasParameter(socket, ci::socket::AES42PrePad);
  for (tKXButton32* b : AES42PadButtons) ShowControl(b, aes42);
  ShowControl(PreAttenuationLabel, aes42);
  for (tIndicator32* c : {static_cast<tIndicator32*>(CopiedToByLabel), static_cast<tIndicator32*>(CopiedToByRouteLabel),
                          CopiedToByIndicator})
    ShowControl(c, false);
  CopiedToByIndicator->SetValue(0);

  // From here on Channel is the new socket, so BoundController and the socket queries below answer
  // for it. The headers were changed above, before this call.
  TChannelForm::SetChannel(aChannel);
  if (type != 0) {
    SetSocketOptionButtons();
    SRButtonValueChange();
    AES42PadButtonValueChange();
  } else {
    ReleaseTouchTurn(AutonameNumberLabel);
  }
  EnableRenaming();
  if (ch) {
    // Counts the sockets from this one to the end of its group, itself included: index 10 in a
    // group of 56 allows 46. The lower limit of 1 keeps the default number valid.
    AutonameMaximum = std::max(1, GroupCount(socket >> 8) - (socket & 0xFF));
    AutonameNumber = 1;
    AutonameNumberLabel->SetCaption("1");
    AutoNameButton->SetEnabled(false);
  }
  if (reopenNames) {
    // The value has to be 1 first, because LabelListButtonChange returns without opening anything
    // when the key is off.
    LabelListButton->SetValue(1);
    LabelListButtonChange();
  } else if (wasEditing && SocketNameLabel->Enabled()) {
    if (onKeyboard) {
      KeyboardButton->SetValue(1);
      KeyboardButtonChange();
    } else {
      SocketNameLabelRelease();
    }
  }
  socketUse(true);
  // Comes last because it overrides the visibility set above: the meter and gain controls, for
  // example, appear only in line check mode. It also moves a running listen to the new socket.
  SwitchLineCheckMode(LineCheckMode);
}

// Input and output sockets hand different keys to SetSocketButtons, and keys of the other
// direction are hidden here. The socket number goes in the upper 16 bits: socket 0x0105 is passed
// as 0x01050000.
void TSocketExpandedForm::SetSocketOptionButtons() {
  const int socket = SocketNumber();
  if (!Channel || BoundSocketType() == 0) return;
  if (InputSocket()) {
    SetSocketButtons(socket << 16, PhantomButton, LineMicButton, SRCButton, InputPadButton);
    ShowControl(PadButton, false);
    ShowControl(StereoLinkButton, false);
  } else {
    SetSocketButtons(socket << 16, PadButton, StereoLinkButton, nullptr, nullptr);
    ShowControl(SRCButton, false);
  }
}

// Plug-in server sockets, and remote sockets in groups below 77, cannot be renamed from here. The
// operator lock disables just the label; the two keys stay enabled because their handlers check
// the lock when pressed.
void TSocketExpandedForm::EnableRenaming() {
  const int type = BoundSocketType();
  const bool possible =
      type != 0 && type != kPluginServerSocket && !(type == kRemoteInputSocket && (SocketNumber() >> 8) < 77);
  SocketNameLabel->SetEnabled(possible && SecurityAllows(kIOChangeClass));
  LabelListButton->SetEnabled(possible);
  KeyboardButton->SetEnabled(possible);
}

// Swaps the auto-name row for gain, meter, listen and used-by. This needs an input socket of a
// known type, so an output socket keeps its normal layout even while the mode is on. SetChannel
// calls it with the unchanged mode to lay out a new socket.
void TSocketExpandedForm::SwitchLineCheckMode(bool On) {
  LineCheckMode = On;
  // Ends the listen when the mode is left, while the key still shows that one is running.
  if (!On && SocketListenButton->Value() != 0) SelectListenSocket(0);
  const int type = BoundSocketType();
  const bool input = InputSocket();
  const bool effective = On && Channel && type != 0 && input;
  if (!effective) ReleaseTouchTurn(SocketInputGain);
  if (effective) {
    // The count's editor is closed and the rotary released before the label is hidden, so neither
    // goes on working on an unseen control.
    if (AutonameNumberLabel->Editor) AutonameNumberLabel->EditorExit(AutonameNumberLabel->Editor);
    ReleaseTouchTurn(AutonameNumberLabel);
  }
  for (tIndicator32* c : {static_cast<tIndicator32*>(AutoNameButton), static_cast<tIndicator32*>(AutoNameForLabel),
                          AutonameNumberIndicator, static_cast<tIndicator32*>(AutonameNumberLabel),
                          static_cast<tIndicator32*>(AutoNameSocketsLabel)})
    ShowControl(c, !effective);
  // A count of 1 would name nothing but the socket the count starts from, so the key needs at
  // least 2.
  AutoNameButton->SetEnabled(type != 0 && AutonameNumber > 1);
  AutonameNumberLabel->SetEnabled(type != 0);
  ShowControl(ListenSafeButton, !effective && input && type != 0);
  const bool gain = effective && SocketHasParameter(SocketNumber(), ci::socket::AnalogGain);
  for (tIndicator32* c : {static_cast<tIndicator32*>(SocketInputGain), static_cast<tIndicator32*>(InputGainReadout),
                          static_cast<tIndicator32*>(InputGainLabel), static_cast<tIndicator32*>(InputGaindBLabel)})
    ShowControl(c, gain);
  const bool meter = effective && type != 0;
  for (tIndicator32* c : {static_cast<tIndicator32*>(SocketMeter), static_cast<tIndicator32*>(MeterScale),
                          SocketOverIndicator, static_cast<tIndicator32*>(SocketOverLabel),
                          static_cast<tIndicator32*>(SocketListenButton), static_cast<tIndicator32*>(RouteTallyLabel),
                          static_cast<tIndicator32*>(UsedByLabel), static_cast<tIndicator32*>(UsedByButton)})
    ShowControl(c, meter);
  if (!meter) UsedByButton->SetValue(0);
  UsedByButton->SetEnabled(meter);
  UsedByPanel->SetVisible(UsedByButton->Value() != 0);
  if (meter) RouteTallyLabelValueChange();
  CopiedToByRouteLabelValueChange();
  if (!LineCheckMode) return;
  // With the key off, its state is read from the solo module. With it on, the listen follows the
  // shown socket, so stepping through the inputs keeps the sound on the current one; an output
  // socket ends it.
  if (SocketListenButton->Value() == 0)
    UpdateSocketListenButton();
  else
    SelectListenSocket(effective ? SocketNumber() : 0);
}

// The key is lit when the solo module chosen for socket listening points at this very channel. A
// choice beyond the list counts as no module.
void TSocketExpandedForm::UpdateSocketListenButton() {
  const size_t choice = ConsoleRec.SocketListenSoloChoice;
  const tSoloModule* solo = choice < SoloModules.size() ? SoloModules[choice] : nullptr;
  const bool listening = Channel && solo && solo->ListenSocket == Channel;
  SocketListenButton->SetValue(listening ? 1 : 0);
}

void TSocketExpandedForm::SocketListenButtonChange() {
  const bool on = SocketListenButton->Value() != 0;
  // Turning the key off, or pressing it on a socket in group 77 or above, sends 0.
  SelectListenSocket(on && Channel && (SocketNumber() >> 8) < 77 ? SocketNumber() : 0);
}

void TSocketExpandedForm::FillUsedByList() {
  ChannelListFrame->Clear();
  auto* ch = dynamic_cast<tChannel*>(Channel);
  tInputSocketModule* m = ch && InputSocket() ? InputSocketOf(ch) : nullptr;
  if (m)
    for (tModule* user : m->TallyModules) {
      // SetChannel itself makes the first solo module a user of the shown socket, so listing solo
      // modules would name the panel's own use. Control room modules are left out too.
      if (!user || user->ID.Module == mtSolo || user->ID.Module == mtControlRoom) continue;
      if (auto* owner = dynamic_cast<tChannel*>(user->Parent)) ChannelListFrame->AddChannel(owner, false);
    }
  // Also runs when there is no input socket, so the list is emptied on screen instead of keeping
  // the last socket's users.
  ChannelListFrame->BuildVisibleList();
}

void TSocketExpandedForm::RouteTallyLabelValueChange() {
  if (auto* ch = dynamic_cast<tChannel*>(Channel)) {
    std::string status;
    ch->GetStatus(status);
    RouteTallyLabel->SetCaption(status);
  } else {
    RouteTallyLabel->SetCaption("");
  }
  FillUsedByList();
}

void TSocketExpandedForm::UsedByButtonChange() {
  UsedByPanel->SetVisible(UsedByButton->Value() != 0);
  if (UsedByPanel->Visible()) BringChildToFront(UsedByPanel);
}

// Shows which socket an output is copied from. The row is hidden for inputs, for a route of 0 and
// in line check mode, where the listen key takes its place.
void TSocketExpandedForm::CopiedToByRouteLabelValueChange() {
  tController* c = BoundController(CopiedToByRouteLabel);
  const int r = c && !InputSocket() ? int(c->OutputValue) : 0;
  const bool shown = r != 0 && !LineCheckMode;
  for (tIndicator32* x : {static_cast<tIndicator32*>(CopiedToByLabel), static_cast<tIndicator32*>(CopiedToByRouteLabel),
                          CopiedToByIndicator})
    ShowControl(x, shown);
  if (!shown) {
    CopiedToByIndicator->SetValue(0);
    return;
  }
  // The source socket is in the upper 16 bits of the route: 0x01050000 gives 0x0105, index 5 of
  // group 1.
  tChannel* source = SocketChannel(uint16_t(uint32_t(r) >> 16));
  CopiedToByRouteLabel->SetCaption(source ? source->Title() : "");
  auto* ch = dynamic_cast<tChannel*>(Channel);
  const tOutputSocketModule* m = ch ? OutputSocketOf(ch) : nullptr;
  // Status 1 shows as 1, and any other status, or no output module, as 2. The value 0 is kept for
  // the hidden row.
  CopiedToByIndicator->SetValue(m && m->CopiedToStatus() == 1 ? 1 : 2);
}

void TSocketExpandedForm::SRButtonChange(int Value) {
  tController* c = BoundController(SRButton);
  if (c && c->SecurityCheck(Screen)) UpdateController(c, float(Value));
  // Runs whether or not the write was allowed, so after a refused press the lit key goes back to
  // the controller's value.
  SRButtonValueChange();
}

void TSocketExpandedForm::SRButtonValueChange() {
  tController* c = BoundController(SRButton);
  // With no controller the value is -1, which matches no key, so all eight go dark.
  const int v = c ? int(c->OutputValue) : -1;
  for (int i = 0; i < 8; ++i) SRButtons[size_t(i)]->SetValue(i == v ? 1 : 0);
}

void TSocketExpandedForm::AES42PadButtonChange(int Value) {
  tController* c = BoundController(AES42PadTallyButton);
  if (c && c->SecurityCheck(Screen)) UpdateController(c, float(Value));
  AES42PadButtonValueChange();
}

void TSocketExpandedForm::AES42PadButtonValueChange() {
  tController* c = BoundController(AES42PadTallyButton);
  // Reads NextValue, unlike the sample rate keys, which read OutputValue.
  const int v = c ? int(c->NextValue) : -1;
  for (int i = 0; i < 4; ++i) AES42PadButtons[size_t(i)]->SetValue(i == v ? 1 : 0);
}

void TSocketExpandedForm::LineMicButtonChange() {
  // The bit is cleared before ControllerChange handles the press; the dependent option keys are
  // refreshed after it.
  if (tController* c = BoundController(LineMicButton)) c->Changes &= uint16_t(~0x20u);
  ControllerChange(LineMicButton);
  SetSocketOptionButtons();
}

void TSocketExpandedForm::AutoNameButtonChange() {
  if (!Channel || !CheckLiveSecurity(AutoNameButton, kIOChangeClass, Screen)) return;
  AutoNameSockets(SocketNumber(), AutonameNumber);
}

// Accepts the text only if all of it is a number from 1 to AutonameMaximum. With a maximum of 46,
// "12" is taken, while "50" and "12a" leave the old number, which is then written back into the
// label.
void TSocketExpandedForm::AutonameNumberLabelChange() {
  int n = 0;
  const std::string text = AutonameNumberLabel->Caption();
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec == std::errc() && end == text.data() + text.size() && n >= 1 && n <= AutonameMaximum)
    AutonameNumber = n;
  AutonameNumberLabel->SetCaption(std::to_string(AutonameNumber));
  AutoNameButton->SetEnabled(BoundSocketType() != 0 && AutonameNumber > 1);
}

void TSocketExpandedForm::AutonameNumberLabelValueChange() {
  // Values below 1 from the rotary become 1. The caption then goes through the same check as typed
  // text, so a value above the maximum keeps the previous number.
  AutonameNumberLabel->SetCaption(std::to_string(std::max(1, AutonameNumberLabel->Value())));
  AutonameNumberLabelChange();
}

void TSocketExpandedForm::SocketNameLabelRelease() {
  // A release while the editor is open is ignored, so a tap does not start a second edit.
  if (!SocketNameLabel->Enabled() || SocketNameLabel->Editor) return;
  SocketNameLabel->Edit();
}

void TSocketExpandedForm::SocketNameLabelEditorKeyPress(char& Key) {
  if (Key != '\t') return;
  // The key is zeroed so that the editor does not also handle the tab. Tab steps to the next
  // socket and Shift with Tab to the previous one; if the callback binds it here, SetChannel
  // reopens the editor.
  Key = 0;
  if (NextSocket) NextSocket((ui::KeyboardShiftState() & ui::ssShift) != 0 ? -1 : 1);
}

void TSocketExpandedForm::LabelListButtonChange() {
  // A press while the form is open closes it, whatever value the key has taken.
  if (ChannelNamesForm) {
    CloseChannelNamesForm();
    LabelListButton->SetValue(0);
    return;
  }
  if (LabelListButton->Value() == 0) return;
  tController* label = BoundController(SocketNameLabel);
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!label || !ch || !CheckLiveSecurity(LabelListButton, kIOChangeClass, Screen)) {
    LabelListButton->SetValue(0);
    return;
  }
  // The inline editor and the names form work on the same label, so the editor is closed before
  // the form opens. KeyboardButtonChange closes the form in turn.
  if (SocketNameLabel->Editor) SocketNameLabel->EditorExit(SocketNameLabel->Editor);
  ChannelNamesForm = OpenChannelNames(Owner(), Screen, ch, label, LabelListButton);
}

void TSocketExpandedForm::KeyboardButtonChange() {
  // Closing the editor first is also what switching the keyboard off amounts to: the next line
  // then returns with nothing open.
  if (SocketNameLabel->Editor) SocketNameLabel->EditorExit(SocketNameLabel->Editor);
  if (KeyboardButton->Value() == 0 || !SocketNameLabel->Enabled()) return;
  if (!CheckLiveSecurity(KeyboardButton, kIOChangeClass, Screen)) {
    KeyboardButton->SetValue(0);
    return;
  }
  CloseChannelNamesForm();
  LabelListButton->SetValue(0);
  const uint8_t mode = KeyPadMode;
  // KeyPadMode is shared, so it is set to 1 just around Edit and put back afterwards. The calling
  // key is registered once the editor has been opened.
  KeyPadMode = 1;
  SocketNameLabel->Edit();
  KeyPadMode = mode;
  SetKeyPadCallingButton(KeyboardButton);
}

// Drops the editor, the names form and the count's hold on the rotary, but leaves the socket
// bound.
void TSocketExpandedForm::CancelSocketEditing() {
  if (SocketNameLabel->Editor) SocketNameLabel->EditorExit(SocketNameLabel->Editor);
  CloseChannelNamesForm();
  LabelListButton->SetValue(0);
  ReleaseTouchTurn(AutonameNumberLabel);
}

void TSocketExpandedForm::WndProc(sys::TMessage& msg) {
  // A slide on the used-by list scrolls it by a row each 4 pixels.
  if (msg.Msg == ui::UM_TOUCHSCREEN && UsedByPanel->Visible()) {
    // The position is two signed 16-bit halves of LParam, y in the upper one; the casts keep
    // negative coordinates negative.
    const int x = int(int16_t(msg.LParam & 0xFFFF)), y = int(int16_t(msg.LParam >> 16 & 0xFFFF));
    const TRect r = UsedByPanel->BoundsRect();
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) {
      const int state = int(msg.WParam & 0xFF);
      if (state == ui::tsTouch) {
        LastScrollTouchY = y;
      } else if (state == 3 && std::abs(LastScrollTouchY - y) > 4) {
        // After a touch at 100, a slide to 91 scrolls 9 / 4 = 2 rows and the reference moves to
        // 91, so the odd pixel is dropped. A move of exactly 4 pixels does not scroll yet.
        ChannelListFrame->Scroll((LastScrollTouchY - y) / 4, true);
        LastScrollTouchY = y;
      }
      // Touches inside the open panel end here, so the base class does not pass them on to the
      // controls it covers.
      return;
    }
  }
  TChannelForm::WndProc(msg);
}
