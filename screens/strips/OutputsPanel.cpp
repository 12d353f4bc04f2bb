/*
 * Routes one channel's output and its two inserts through a single set of controls. RouteView (0
 * for the output, 1 for insert A, 2 for insert B) decides which controllers those controls are
 * bound to. SetChannel hands the channel to the base form, then goes through SetStereoMode and
 * SetRouteView to OutputFrameSelectButtonChange, which sets captions and visibility, rebinds in
 * ChangeView and hands the gains to the work surface with AssignRow. Later route changes arrive
 * through the route labels' value handler, which redoes the parts that depend on the socket.
 * RowAssigned records that the panel holds a pair of surface strips, which must be let go before
 * Screen or nStrip changes.
 */
#include "screens/strips/OutputsPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RackTable.h"
#include "screens/io/model/RouteValues.h"
#include "screens/strips/OutputFrame.h"
#include "screens/strips/StripPanels.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"

namespace {

constexpr uint8_t kInsert = 8, kOutput = 14, kFaderModule = 12, kVornePreAmp = 26;
// These numbers have a meaning only together with a module: pRoute, pSendGain, pPad, pSR and
// pStereoLink are bound with kOutput in the output view and with kInsert in an insert view.
constexpr uint8_t pRoute = 254, pReturnRoute = 0, pSendGain = 60, pInsertOn = 2, pPad = 144, pSR = 147,
                  pStereoLink = 138, pPosition = 225, pPhase = 3, pInputPad = 137, pPhantom = 131, pLineMic = 129,
                  pSRC = 132, pListenSafe = 128, pMicGain = 134, pTrim = 1, pOutputMeter = 40, pSendMeter = 64,
                  pReturnMeter = 48, pName = 255;
// The headers of the right leg's meters lie four parameters on.
constexpr uint32_t kRightMeter = 4;
// The first rack input socket group: returns from racks are listen-safe.
constexpr int kFirstRackGroup = 27;
// A route's channel type less this base is its index in RackTable, so type 80 reads entry 2.
constexpr int kOutputRackBase = 78;

// Socket types with a microphone pre-amplifier.
bool MicSocketType(int t) {
  // A type not listed, such as 3, gives false, and ReturnHasMicGain then leaves the return on its
  // trim.
  static constexpr int kMic[] = {1, 2, 10, 21, 22, 24, 35, 80, 81, 84, 85};
  return t <= 87 && std::find(std::begin(kMic), std::end(kMic), t) != std::end(kMic);
}

// The insert position list: value and text, top to bottom.
struct tPosition {
  // Compared with the position controller's output value after rounding to a whole number.
  int Value;
  const char* Caption;
};
// The values are not indices, and 1 has no row. The touch handler changes the text at index 3 for
// a talkback input, so "pre-fader" must stay the fourth row.
constexpr tPosition kPositions[] = {
    {5, "pre-processing"}, {4, "pre-EQ/dynamics"}, {3, "mid-EQ/dynamics"}, {2, "pre-fader"}, {0, "post-fader"}};

// Looks a controller up in the list's own channel by completing the ID with that channel's number.
// The result is null when the list is not a tChannel, so callers test it.
tController* OPControl(const tConsoleList* List, uint8_t Parameter, uint8_t Module, uint8_t Band = 0) {
  auto* ch = dynamic_cast<const tChannel*>(List);
  if (!ch) return nullptr;
  tControlID id(Parameter, Module, Band, 0, 0);
  id.SetIDhi(ch->ChannelID());
  return ch->FindController(id);
}

// A missing controller reads as 0, which the visibility code treats like a route that is not set.
int32_t RouteOf(const tController* c) { return c ? RouteFromValue(c->OutputValue) : 0; }

// Null entries are skipped because a frame may lack some controls. A list that mixes control
// classes must name the type, as in Shown<tIndicator32>, since T cannot be deduced from different
// pointer types.
template <class T>
void Shown(std::initializer_list<T*> Controls, bool Visible) {
  for (T* c : Controls)
    if (c) c->SetVisible(Visible);
}

}  // namespace

// Builds the controls first and wires them afterwards, because the handlers and touch areas refer
// to controls of the finished OutputFrame.
TChannelOutputsForm::TChannelOutputsForm(ui::TComponent* Owner) : TChannelForm(Owner) {
  Name = "ChannelOutputsForm";
  SetColor(0x202020);
  auto label = [this](const char* Name, int L, int T, int W) {
    auto* l = new tKXLabel32(this);
    l->Name = Name;
    l->SetBounds(L, T, W, 16);
    l->SetParent(this);
    l->Font.Color = 0xFFFFFF;
    return l;
  };
  auto key = [this](const char* Name, const char* Caption, int L, int T, int W) {
    auto* b = new tKXButton32(this);
    b->Name = Name;
    b->SetBounds(L, T, W, 18);
    b->SetParent(this);
    b->SetAlignment(ui::TAlignment::taCenter);
    b->SetTextLeft(0);
    b->SetCaption(Caption);
    return b;
  };
  // The title twice, one pixel apart, reads as bold.
  TitleLabel2 = label("TitleLabel2", 4, 3, 110);
  TitleLabel1 = label("TitleLabel1", 5, 3, 110);
  CloseButton = key("CloseButton", "CLOSE", 117, 2, 44);
  FeedsChannelLabel = label("FeedsChannelLabel", 2, 24, 108);
  FeedsChannelLabel->SetEditable(true);
  LabelListButton = key("LabelListButton", "list", 112, 22, 24);
  LabelListButton->SetLatching(true);
  KeyboardButton = key("KeyboardButton", "kbd", 138, 22, 23);
  KeyboardButton->SetLatching(true);
  OutputFrame = new TOutputFrame(this);
  OutputFrame->OwnerForm = this;
  OutputFrame->SetParent(this);
  OutputFrame->SetTop(44);
  // This caption is also a flag: OutputFrameSelectButtonChange compares it with "direct" to choose
  // between the two layouts, so changing the text can change behaviour.
  OutputFrame->SelectDirectButton->SetCaption("output");
  PrePostListFrame = new TButtonListFrame(this);
  PrePostListFrame->SetParent(this);
  // The position list starts 124 below the frame's top, at 168, and has room for the five rows of
  // kPositions.
  PrePostListFrame->SetBounds(2, 44 + 124, 120, 5 * TButtonListFrame::kButtonPitch);
  PrePostListFrame->SetVisible(false);
  // The top is worked out from the height, so the panel's lower edge stays at kBottom when the
  // frame's height changes.
  const int height = 44 + TOutputFrame::kHeight;
  SetBounds(0, kBottom - height, kWidth, height);
  AllowButtonTouch = true;
  ChannelLabel = FeedsChannelLabel;

  TOutputFrame* f = OutputFrame;
  // The panel is freed once the close key's own handling is over.
  CloseButton->OnChange = [this](ui::TObject*) { ClosePanelLater(this); };
  for (tKXButton32* b : {f->SelectDirectButton, f->SelectInsertAButton, f->SelectInsertBButton})
    b->OnChange = [this](ui::TObject* s) { OutputFrameSelectButtonChange(s); };
  for (tKXButton32* b : {f->SendRoutingButton, f->ReturnRoutingButton})
    b->OnChange = [this](ui::TObject* s) { RoutingButtonChange(s); };
  f->FXPresetsButton->OnChange = [this](ui::TObject* s) { OutputFrameFXPresetsButtonChange(s); };
  LabelListButton->OnChange = [this](ui::TObject* s) { LabelListButtonChange(s); };
  KeyboardButton->OnChange = [this](ui::TObject* s) { KeyboardButtonChange(s); };
  // These keys need nothing beyond the shared ControllerChange. The line/mic key is wired
  // separately because the phantom key's visibility depends on it.
  for (tKXButton32* b : {f->PadButton, f->SRButton, f->StereoLinkButton, f->PhantomButton, f->SRCButton,
                         f->InputPadButton, f->ListenSafeButton, f->PostFadeInsertButton, f->DirectRoundButton,
                         f->InsertRoundButton, f->ReturnPhaseButton, f->PrePostButton, f->ExternalControlButton})
    b->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  f->LineMicButton->OnChange = [this](ui::TObject* s) { OutputFrameLineMicButtonChange(s); };
  // The view test keeps the phantom key hidden if this value changes in the output view, where
  // ChangeView binds both keys to header 0.
  f->LineMicButton->OnValueChange = [this](ui::TObject*) {
    OutputFrame->PhantomButton->SetVisible(OutputFrame->LineMicButton->Value() != 0 && !OutputView());
  };
  f->InsertPositionButton->OnTouch = [this](ui::TObject* s) { OutputFrameInsertPositionButtonTouch(s); };
  f->InsertPositionButton->OnValueChange = [this](ui::TObject* s) { OutputFrameInsertPositionButtonValueChange(s); };
  for (tKXLabel32* l : {f->SendRouteLabel, f->ReturnRouteLabel})
    l->OnValueChange = [this](ui::TObject* s) { OutputFrameRouteLabelValueChange(s); };
  for (tKXLabel32* l : {f->SendReadout, f->ReturnReadout}) l->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  for (tRotary32* r : {f->SendGainTrim, f->SendGainBroadcast, f->ReturnGain, f->MV9ReturnGain, f->ReturnTrim}) {
    r->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    r->OnValueChange = [this](ui::TObject* s) { RotaryValueChange(s); };
    // The readouts take the rotaries' touches.
    r->TouchRect = gfx::TRect{0, 0, 0, 0};
  }
  f->SendReadout->OnTouch = [this](ui::TObject* s) { OutputFrameSendReadoutTouch(s); };
  f->ReturnReadout->OnTouch = [this](ui::TObject* s) { OutputFrameReturnReadoutTouch(s); };
  // The picture is shared out at 75 pixels from its left edge: the send readout takes touches on
  // the left, the return readout those on the right. AssignRowControllers cuts both areas to the
  // upper half when the panel works by touch-turn or has strip 0.
  const gfx::TRect image = f->AssignableImage->BoundsRect();
  f->SendReadout->TouchRect = gfx::TRect{image.Left, image.Top, image.Left + 75, image.Bottom};
  f->ReturnReadout->TouchRect = gfx::TRect{image.Left + 75, image.Top, image.Right, image.Bottom};
  // The external-control key is named after the first partner enabled.
  const uint16_t ext = ConsoleRec.ExternalOptions;
  // The first bit that matches wins: with bits 2 and 4 both set (0x14) the key takes the caption
  // of bit 2. Bit 1 also makes the key visible in OutputFrameSelectButtonChange but has no caption
  // here, so the frame's own text stays.
  if (ext & (1u << 2))
    f->ExternalControlButton->SetCaption("L-ISA Control");
  else if (ext & (1u << 4))
    f->ExternalControlButton->SetCaption("d&b Control");
  else if (ext & (1u << 5))
    f->ExternalControlButton->SetCaption("AFM Control");
  else if (ext & (1u << 6))
    f->ExternalControlButton->SetCaption("Spacemap Control");
  AssignMouseHandlerAndVisualProperties(this);
}

// The teardown runs here while the members still exist, since closing the names list can call back
// into this object.
TChannelOutputsForm::~TChannelOutputsForm() {
  Closing = true;
  FormClose();
}

// Each step clears the state it acted on, so a later call finds no names list, no held row and no
// calling key left to deal with.
void TChannelOutputsForm::FormClose() {
  CloseNamesList();
  UnassignRow();
  // The key that opened the panel is released, then forgotten, so that nothing reaches it through
  // this panel afterwards.
  if (CallingButton) CallingButton->SetValue(0);
  CallingButton = nullptr;
  // The screen's entry is cleared only while it still names this panel; otherwise a panel that has
  // taken its place would be lost from the register.
  if (ScreenPanel(Screen, tStripPanel::Feeds) == this) SetScreenPanel(Screen, tStripPanel::Feeds, nullptr);
}

// --- the channel's name ----------------------------------------------------------------

void TChannelOutputsForm::EndNameEdit() {
  // ActiveEditLabel can belong to another control, so the edit is ended only when it is this
  // label's and its editor exists.
  if (ActiveEditLabel == FeedsChannelLabel && FeedsChannelLabel->Editor)
    FeedsChannelLabel->EditorExit(FeedsChannelLabel->Editor);
}

// A name without a controller counts as not locked; otherwise the controller's security check for
// this screen decides.
bool TChannelOutputsForm::NameLocked() const {
  const tController* c = BoundController(FeedsChannelLabel);
  return c && !c->SecurityCheck(Screen);
}

void TChannelOutputsForm::CloseNamesList() {
  if (!closeNamesList_) return;
  // The function is moved out and the member emptied before the call. The list's own closing
  // callback also empties the member, which would otherwise destroy the function while it runs,
  // and a nested call now returns at the first test.
  auto close = std::move(closeNamesList_);
  closeNamesList_ = nullptr;
  close();
}

// Works as a toggle: with the list open, a change of the key in either direction closes it. With
// the list closed, letting the key go does nothing, and a refused press puts the key back to 0.
void TChannelOutputsForm::LabelListButtonChange(ui::TObject*) {
  if (NamesListOpen()) {
    CloseNamesList();
    LabelListButton->SetValue(0);
    return;
  }
  if (LabelListButton->Value() == 0) return;
  EndNameEdit();
  if (NameLocked() || !StripPanelFactories.CreateChannelNamesForm) {
    LabelListButton->SetValue(0);
    return;
  }
  // The factory returns the function that closes the list, and an empty one means that no list was
  // opened. The callback passed in covers the list closing by itself: it drops the stored function
  // and releases the key.
  closeNamesList_ = StripPanelFactories.CreateChannelNamesForm(*this, BoundController(FeedsChannelLabel), *LabelListButton,
                                                               [this] {
                                                                 closeNamesList_ = nullptr;
                                                                 LabelListButton->SetValue(0);
                                                               });
  if (!closeNamesList_) LabelListButton->SetValue(0);
}

// Acts on the press only. With no security hook set the press is allowed, and a refusal or a
// missing factory releases the key.
void TChannelOutputsForm::OutputFrameFXPresetsButtonChange(ui::TObject*) {
  tKXButton32* key = OutputFrame->FXPresetsButton;
  if (key->Value() == 0) return;
  // The operator lock tells its refusal in its own box.
  const bool allowed =
      !ModelConsoleHooks.CheckLiveSecurity || ModelConsoleHooks.CheckLiveSecurity(kFXPresetsOperation, Screen);
  if (!allowed || !StripPanelFactories.ToggleFXPresetsForm) {
    key->SetValue(0);
    return;
  }
  // The presets serve the send this view shows: the output, or the insert
  // whose send and return the effect takes. They stand beside the strip,
  // which outlives this panel, and this panel makes room for them.
  key->SetValue(0);
  TChannelForm& strip = MainChannelForm ? *MainChannelForm : *this;
  // The key is passed along only when this panel is its own host. With a strip as host the panel
  // is closed just below, so the presets must not hold a pointer to its key.
  StripPanelFactories.ToggleFXPresetsForm(strip, OutputView() ? mtOutputRouting : mtInsert, OutputView() ? 0 : Band(),
                                          MainChannelForm ? nullptr : key);
  if (MainChannelForm) ClosePanelLater(this);
}

// A running edit is ended on press and release alike, so letting the key go finishes the name. A
// press then starts a new edit, after closing the names list so that the two ways of setting the
// name are not open together.
void TChannelOutputsForm::KeyboardButtonChange(ui::TObject*) {
  EndNameEdit();
  if (KeyboardButton->Value() == 0) return;
  if (NameLocked()) {
    KeyboardButton->SetValue(0);
    return;
  }
  if (NamesListOpen()) {
    CloseNamesList();
    LabelListButton->SetValue(0);
  }
  FeedsChannelLabel->Edit();
}

// A header below 0x1000000 has an empty top byte and is left to the base form. A larger one
// carries parameter, module, channel low byte and channel high byte from the bottom up, as
// wideMeter in ChangeView packs them. That leaves no room for a band, so it comes from RouteView:
// view 2 gives band 1, views 0 and 1 give band 0.
tController* TChannelOutputsForm::GetMessageHeaderController(uint32_t h) const {
  if (h < 0x1000000u) return TChannelForm::GetMessageHeaderController(h);
  // Console-wide meters of the legs follow the insert shown.
  tControlID id(uint8_t(h), uint8_t(h >> 8), uint8_t(std::max(0, RouteView - 1)), uint8_t(h >> 16), uint8_t(h >> 24));
  return TheConsole ? TheConsole->FindControllerID(id) : nullptr;
}

// True for a buss leg, and for an aux or group wider than mono that is not folded. A stereo aux
// therefore counts as a leg until CopyToFolded is set, and SetChannel then leaves its name without
// editing keys.
bool TChannelOutputsForm::LegView(const tConsoleList* aChannel) const {
  if (!aChannel) return false;
  const int type = aChannel->ChannelID() >> 8;
  return type == cgBussLegs ||
         ((type == cgAuxOutputs || type == cgGroupOutputs) && aChannel->ChannelStereoMode() > 1 && !CopyToFolded);
}

// This is the frame's width, which can be less than the channel's: SetStereoMode gives the frame 1
// for an unfolded aux or group.
int TChannelOutputsForm::Signals() const { return OutputFrame->StereoMode; }

// Without a channel there is nothing to connect to, so only the header is stored. ChangeView
// passes header 0 for controls that have no part in the current view.
void TChannelOutputsForm::Bind(tIndicator32* Control, uint32_t Header) {
  if (!Control) return;
  if (Channel)
    ReconnectControl(Control, Header);
  else
    Control->SetMessageHeader(Header);
}

// Makes the adjustments that depend on the channel type before the base form takes the channel,
// using aChannel because Channel may still be the earlier one.
void TChannelOutputsForm::SetChannel(tConsoleList* aChannel) {
  TOutputFrame* f = OutputFrame;
  LabelListButton->SetValue(0);
  if (aChannel) {
    const int type = aChannel->ChannelID() >> 8;
    // Disabled only for a folded channel wider than stereo: mode 2 keeps the key with or without
    // folding, mode 3 loses it when folded.
    f->FXPresetsButton->SetEnabled(!(aChannel->ChannelStereoMode() > 2 && CopyToFolded));
    // The name's parameter is the same for all types and only the module differs: 11 unless a
    // branch below changes it to 23, 33 or 1.
    uint32_t name = StripHeader(pName, 11);
    if (LegView(aChannel)) {
      FeedsChannelLabel->SetLeft(44);
      FeedsChannelLabel->SetEditable(false);
      Shown({LabelListButton, KeyboardButton}, false);
    }
    if (type == cgTalkbackOutputs || type == cgSolo) {
      Shown({f->ChannelLeftButton33, f->ChannelRightButton33, f->ChannelUpButton33, f->ChannelDownButton33,
             f->SelectInsertBButton, f->FXPresetsButton},
            false);
      if (type == cgSolo) name = StripHeader(pName, 23);
    }
    if (type == cgTalkbackOutputs) {
      Shown({f->SelectDirectButton, f->SelectInsertAButton}, false);
      f->AssignableImage->SetVisible(false);
      name = StripHeader(pName, 33);
    }
    if (type == cgTalkbackInput) {
      f->SelectDirectButton->SetVisible(false);
      name = StripHeader(pName, 1);
    }
    FeedsChannelLabel->SetMessageHeader(name);
  }
  // The title and the stereo mode read Channel, so they must follow this call.
  TChannelForm::SetChannel(aChannel);
  if (!Channel) return;
  SetTitle();
  SetStereoMode();
}

// A leg is titled with its buss's type and number plus its own leg name; a solo has no number. The
// number is cut to two digits, so 7 gives "07" and 100 gives "00".
void TChannelOutputsForm::SetTitle() {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch) return;
  int type = ch->ChannelID() >> 8;
  tChannel* buss = type == cgBussLegs ? ch->MainChannel() : nullptr;
  if (buss) type = buss->ChannelID() >> 8;
  const std::string name = ChannelShortName(uint8_t(type));
  std::string text = name;
  if ((ch->ChannelID() >> 8) != cgSolo) {
    if (name.find(' ') != std::string::npos) text += ' ';
    char number[8];
    std::snprintf(number, sizeof number, "%02d", int((buss ? buss : ch)->DataRec.nLogicalChannel) % 100);
    text += number;
    // The leg's position counts from 1: a leg whose low ID byte is 0x12, in a buss that starts at
    // 0x10, is leg 3.
    if (buss) text += StereoLegName(buss->StereoMode(), (ch->ChannelID() & 0xFF) - (buss->BussID() & 0xFF) + 1);
  }
  text += " Outputs";
  TitleLabel1->SetCaption(text);
  TitleLabel2->SetCaption(text);
}

// An unfolded aux or group is shown one leg at a time, so its frame is laid out as mono whatever
// the buss's width. The view is then applied again, because the meters to show and bind depend on
// that layout.
void TChannelOutputsForm::SetStereoMode() {
  if (!Channel) return;
  const int type = Channel->ChannelID() >> 8;
  const bool unfoldedBuss = (type == cgAuxOutputs || type == cgGroupOutputs) && !CopyToFolded;
  OutputFrame->SetStereoMode(unfoldedBuss ? 1 : Channel->ChannelStereoMode());
  SetRouteView();
}

void TChannelOutputsForm::SetMeterStandard(int aStandard) { OutputFrame->SetMeterStandard(aStandard); }

void TChannelOutputsForm::SetRouteView() {
  TOutputFrame* f = OutputFrame;
  tKXButton32* selector =
      RouteView == 1 ? f->SelectInsertAButton : RouteView == 2 ? f->SelectInsertBButton : f->SelectDirectButton;
  // The handler knows the view by the key it is given, so a view set in code takes the same path
  // as a press.
  OutputFrameSelectButtonChange(selector);
}

// Applies a view in a fixed order: selector keys and captions, then visibility from the current
// routes, then the bindings, then the surface row and the routing panel. The row comes after the
// bindings because it hands over controls according to what is visible by then.
void TChannelOutputsForm::OutputFrameSelectButtonChange(ui::TObject* Sender) {
  TOutputFrame* f = OutputFrame;
  const int type = Channel ? Channel->ChannelID() >> 8 : 0;
  const bool solo = type == cgSolo;
  // A solo counts as an outputs panel whatever the caption says.
  const bool outputsPanel = f->SelectDirectButton->Caption() != "direct" || solo;
  if (Sender == f->SelectDirectButton) {
    RouteView = 0;
    f->SelectDirectButton->SetValue(1);
    // HelpContext holds the header of the route this key stands for. The route lambda further down
    // reads it back, so it must be set before the visuals are worked out.
    f->SendRoutingButton->HelpContext = int(StripHeader(pRoute, kOutput));
    if (!outputsPanel) {
      f->SendRoutingButton->SetCaption("direct outs");
      Shown<tIndicator32>({f->PrePostButton, f->PrePostReadout}, true);
      f->PrePostReadout->SetEnabled(false);
    } else {
      // The send controls are hidden first; SetSendVisuals below brings the gain back for an input
      // channel with a usable route.
      f->SendRoutingButton->SetCaption("outputs");
      Shown<tIndicator32>({f->PrePostButton, f->PrePostReadout, f->SendGain, f->SendReadout, f->SendReadoutLabel,
                           f->DirectRoundButton, f->InsertOnLabel},
                          false);
      for (tVMeter32* m : f->SendMeters)
        if (m) m->SetVisible(false);
      if (f->SendMeterScale) f->SendMeterScale->SetVisible(false);
    }
  } else {
    f->SelectDirectButton->SetValue(0);
    Shown<tIndicator32>({f->PrePostButton, f->PrePostReadout}, false);
  }
  if (Sender == f->SelectInsertAButton) {
    RouteView = 1;
    f->SelectInsertAButton->SetValue(1);
    f->SendRoutingButton->SetCaption("ins A send");
    f->SendRoutingButton->HelpContext = int(StripHeader(pRoute, kInsert));
    f->ReturnRoutingButton->SetCaption("ins A return");
    f->ReturnRoutingButton->HelpContext = int(StripHeader(pReturnRoute, kInsert));
  } else {
    f->SelectInsertAButton->SetValue(0);
  }
  if (Sender == f->SelectInsertBButton) {
    RouteView = 2;
    f->SelectInsertBButton->SetValue(1);
    f->SendRoutingButton->SetCaption("ins B send");
    f->SendRoutingButton->HelpContext = int(StripHeader(pRoute, kInsert, 1));
    f->ReturnRoutingButton->SetCaption("ins B return");
    f->ReturnRoutingButton->HelpContext = int(StripHeader(pReturnRoute, kInsert, 1));
  } else {
    f->SelectInsertBButton->SetValue(0);
  }
  const bool insert = !OutputView();
  const int signals = Signals();
  if (outputsPanel && insert && !solo) {
    // The output view hid these meters, so an insert view has to show them again, as many as there
    // are signals: with two signals, meters 0 and 1.
    for (int i = 0; i < 6; ++i)
      if (f->SendMeters[size_t(i)]) f->SendMeters[size_t(i)]->SetVisible(i < signals);
    if (f->SendMeterScale) f->SendMeterScale->SetVisible(f->StereoMode <= 3);
  }
  Shown<tIndicator32>({f->InsertRoundButton, f->ReturnRoutingButton, f->ReturnRouteLabel}, insert);
  if (!insert)
    Shown<tIndicator32>({f->ListenSafeButton, f->PhantomButton, f->LineMicButton, f->SRCButton, f->InputPadButton}, false);
  for (int i = 0; i < 6; ++i)
    if (f->ReturnMeters[size_t(i)]) f->ReturnMeters[size_t(i)]->SetVisible(insert && !solo && i < signals);
  if (f->ReturnMeterScale) f->ReturnMeterScale->SetVisible(insert && !solo && f->StereoMode < 4);
  auto route = [this](tKXButton32* b) {
    const uint32_t h = uint32_t(b->HelpContext);
    return RouteOf(Channel ? GetMessageHeaderController(h) : nullptr);
  };
  SetSendVisuals(route(f->SendRoutingButton));
  // The output view has no return, and passing 0 makes SetReturnVisuals hide its controls.
  SetReturnVisuals(insert ? route(f->ReturnRoutingButton) : 0);
  const bool positioned = (type >= 1 && type <= 7) || type == cgTalkbackInput || type == cgMatrixOutputs;
  f->InsertPositionButton->SetVisible(insert && positioned);
  const uint16_t ext = ConsoleRec.ExternalOptions;
  const bool partner = (ext & ((1u << 1) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 6))) != 0;
  const int mode = Channel ? Channel->ChannelStereoMode() : 1;
  // A group qualifies only when one panel stands for all of it: mono, or stereo while folded.
  const bool externalChannel = IsInputGroup(type) || (type == cgGroupOutputs && (mode == 1 || (mode == 2 && CopyToFolded)));
  f->ExternalControlButton->SetVisible(partner && OutputView() && externalChannel);
  f->ExternalViewButton->SetVisible(partner && OutputView() && IsInputGroup(type));
  ChangeView();
  AssignRow(1);
  // The routing panel follows the view.
  if (f->ReturnRoutingButton->Value() != 0) {
    if (f->ReturnRoutingButton->Visible()) {
      RoutingButtonChange(f->ReturnRoutingButton);
    } else {
      // The return key is gone in the output view, so an open return routing moves to the send
      // key, and the test that follows then runs the routing panel for that key.
      f->ReturnRoutingButton->SetValue(0);
      f->SendRoutingButton->SetValue(1);
    }
  }
  if (f->SendRoutingButton->Value() != 0) RoutingButtonChange(f->SendRoutingButton);
  if (OnOutputFrameSelectionChange) OnOutputFrameSelectionChange(this);
}

// Needs both a socket type from the microphone list and a socket that has the gain parameter. The
// socket number is the route's upper 16 bits, so route 0x00050001 is socket 5.
bool TChannelOutputsForm::ReturnHasMicGain(int32_t aRoute) const {
  const int socket = int(uint32_t(aRoute) >> 16);
  return aRoute > 0 && MicSocketType(SocketType(socket)) && SocketHasParameter(socket, pMicGain);
}

// Binds the shared controls to the output's or the insert's controllers, and chooses the socket
// keys from the route as it stands now.
void TChannelOutputsForm::ChangeView() {
  TOutputFrame* f = OutputFrame;
  // Stays false through the whole rebinding and is set again on the last line, so a return added
  // in between would leave the readouts inactive.
  ReadoutsActive = false;
  // Reset before binding, because the route labels' value handler leaves the caption alone when a
  // label has no controller.
  f->SendRouteLabel->SetCaption("none");
  f->ReturnRouteLabel->SetCaption("none");
  const uint8_t b = uint8_t(Band());
  const int type = Channel ? Channel->ChannelID() >> 8 : 0;
  const bool buss = type == cgAuxOutputs || type == cgGroupOutputs;
  auto wideMeter = [&](tVMeter32* m, uint32_t Meter0, int i) {
    // Leg i of a buss: console-wide, the leg's channel.
    const uint16_t id = uint16_t(Channel->BussID() + i - 1);
    // Leg 1 has the buss's own ID. For a buss at 0x0310, leg 2 is 0x0311, which goes in as 0x11
    // from bit 16 and 0x03 from bit 24. The top byte is what sends the header down the
    // console-wide path in GetMessageHeaderController.
    Bind(m, (Meter0 & 0xFFFF) | uint32_t(id & 0xFF) << 16 | uint32_t(id >> 8) << 24);
  };
  if (OutputView()) {
    Bind(f->SendGain, StripHeader(pSendGain, kOutput));
    Bind(f->SendReadout, StripHeader(pSendGain, kOutput));
    Bind(f->SendRouteLabel, StripHeader(pRoute, kOutput));
    Bind(f->PadButton, StripHeader(pPad, kOutput));
    Bind(f->SRButton, StripHeader(pSR, kOutput));
    Bind(f->StereoLinkButton, StripHeader(pStereoLink, kOutput));
    // The return controls are let go, or they would stay tied to the insert shown before.
    for (tIndicator32* c : std::initializer_list<tIndicator32*>{
             f->ReturnRouteLabel, f->ReturnPhaseButton, f->InputPadButton, f->PhantomButton, f->LineMicButton,
             f->SRCButton, f->ListenSafeButton, f->ReturnGain, f->ReturnTrim, f->ReturnReadout})
      Bind(c, 0);
    for (tVMeter32* m : f->ReturnMeters) Bind(m, 0);
    const uint32_t meter0 = StripHeader(pOutputMeter, kOutput);
    Bind(f->SendMeters[0], meter0);
    const int32_t route = RouteOf(GetMessageHeaderController(StripHeader(pRoute, kOutput)));
    SetSocketButtons(route, f->PadButton, nullptr, f->StereoLinkButton, f->SRButton);
    if (f->SRButton->Visible()) SetSRButton(route);
    const int signals = Signals();
    // The right leg of a stereo output is in the same channel, four parameters on: 44 beside 40.
    if (signals == 2 && f->SendMeters[1]) Bind(f->SendMeters[1], meter0 + kRightMeter);
    for (int i = 1; i < 6; ++i)
      if (f->SendMeters[size_t(i)] && (signals == 1 || (signals > 2 && i >= signals))) Bind(f->SendMeters[size_t(i)], 0);
    if (signals > 2)
      for (int i = 1; i < signals && i < 6; ++i) wideMeter(f->SendMeters[size_t(i)], meter0, i);
  } else {
    Bind(f->SendGain, StripHeader(pSendGain, kInsert, b));
    Bind(f->SendReadout, StripHeader(pSendGain, kInsert, b));
    Bind(f->InsertRoundButton, StripHeader(pInsertOn, kInsert, b));
    Bind(f->SendRouteLabel, StripHeader(pRoute, kInsert, b));
    Bind(f->PadButton, StripHeader(pPad, kInsert, b));
    Bind(f->SRButton, StripHeader(pSR, kInsert, b));
    Bind(f->StereoLinkButton, StripHeader(pStereoLink, kInsert, b));
    Bind(f->InsertPositionButton, StripHeader(pPosition, kInsert, b));
    // This position belongs to the fader module and takes no band, so inserts A and B share it.
    Bind(f->PostFadeInsertButton, StripHeader(pPosition, kFaderModule));
    Bind(f->ReturnRouteLabel, StripHeader(pReturnRoute, kInsert, b));
    Bind(f->ReturnPhaseButton, StripHeader(pPhase, kInsert, b));
    Bind(f->InputPadButton, StripHeader(pInputPad, kInsert, b));
    Bind(f->PhantomButton, StripHeader(pPhantom, kInsert, b));
    Bind(f->LineMicButton, StripHeader(pLineMic, kInsert, b));
    Bind(f->SRCButton, StripHeader(pSRC, kInsert, b));
    Bind(f->ListenSafeButton, StripHeader(pListenSafe, kInsert, b));
    const uint32_t send0 = StripHeader(pSendMeter, kInsert, b), return0 = StripHeader(pReturnMeter, kInsert, b);
    Bind(f->SendMeters[0], send0);
    Bind(f->ReturnMeters[0], return0);
    const int32_t send = RouteOf(GetMessageHeaderController(StripHeader(pRoute, kInsert, b)));
    SetSocketButtons(send, f->PadButton, nullptr, f->StereoLinkButton, f->SRButton);
    if (f->SRButton->Visible()) SetSRButton(send);
    const int32_t ret = RouteOf(GetMessageHeaderController(StripHeader(pReturnRoute, kInsert, b)));
    if (ret != 0) {
      SetSocketButtons(ret, f->PhantomButton, f->InputPadButton, f->SRCButton, f->LineMicButton);
      f->ListenSafeButton->SetVisible(RouteChannelType(ret) > kFirstRackGroup);
    } else {
      Shown<tIndicator32>({f->PhantomButton, f->InputPadButton, f->SRCButton, f->LineMicButton, f->ListenSafeButton},
                          false);
    }
    const bool mic = ReturnHasMicGain(ret);
    // ReturnGain and ReturnTrim are alternatives: the one not in use is unbound, the other is
    // bound, and the readout gets the same parameter. SetReturnVisuals makes the same choice when
    // the route changes later, so the two must agree.
    Bind(mic ? f->ReturnTrim : f->ReturnGain, 0);
    Bind(mic ? f->ReturnGain : f->ReturnTrim, StripHeader(mic ? pMicGain : pTrim, kInsert, b));
    Bind(f->ReturnReadout, StripHeader(mic ? pMicGain : pTrim, kInsert, b));
    const int signals = Signals();
    for (int i = 1; i < 6; ++i) {
      if (signals == 1 || i >= signals) {
        Bind(f->SendMeters[size_t(i)], 0);
        Bind(f->ReturnMeters[size_t(i)], 0);
      }
    }
    // An aux's or group's legs are channels of their own, so they need console-wide headers even
    // in stereo. For other channels the right meters lie four parameters on: 68 for the send and
    // 52 for the return.
    if (signals > 1) {
      if (buss) {
        for (int i = 1; i < signals && i < 6; ++i) {
          wideMeter(f->SendMeters[size_t(i)], send0, i);
          wideMeter(f->ReturnMeters[size_t(i)], return0, i);
        }
      } else {
        Bind(f->SendMeters[1], send0 + kRightMeter);
        Bind(f->ReturnMeters[1], return0 + kRightMeter);
      }
    }
  }
  ReadoutsActive = true;
}

// The gain appears only for a set route whose socket has a type, and in the output view only for
// input channels.
void TChannelOutputsForm::SetSendVisuals(int32_t aRoute) {
  TOutputFrame* f = OutputFrame;
  const int type = Channel ? Channel->ChannelID() >> 8 : 0;
  const bool present =
      (!OutputView() || IsInputGroup(type)) && aRoute > 0 && SocketType(int(uint32_t(aRoute) >> 16)) != 0;
  // The surface is given the gain only while it is visible, so the row is assigned again just when
  // this visibility changes.
  const bool before = f->SendGain->Visible();
  Shown<tIndicator32>({f->SendGain, f->SendReadout, f->SendReadoutLabel}, present);
  f->DirectRoundButton->SetVisible(present && OutputView());
  // The label stays in an insert view without a route, because the insert's round key is shown
  // there too.
  f->InsertOnLabel->SetVisible(present || !OutputView());
  if (before != f->SendGain->Visible()) AssignRow(1);
}

// Shows either the microphone gain or the trim for the return's socket, or hides the whole return
// group when there is no usable route.
void TChannelOutputsForm::SetReturnVisuals(int32_t aRoute) {
  TOutputFrame* f = OutputFrame;
  const bool present = !OutputView() && aRoute > 0 && SocketType(int(uint32_t(aRoute) >> 16)) != 0;
  if (!present) {
    Shown<tIndicator32>({f->ReturnGain, f->ReturnTrim, f->ReturnReadout, f->ReturnReadoutLabel, f->ReturnPhaseButton,
                         f->ReturnPhaseLabel},
                        false);
  } else {
    const bool mic = ReturnHasMicGain(aRoute);
    const uint8_t b = uint8_t(Band());
    // Rebinds only when the readout is on the wrong controller, for instance after the return has
    // moved from a line socket to a microphone socket.
    if (Channel && BoundController(f->ReturnReadout) != GetMessageHeaderController(StripHeader(mic ? pMicGain : pTrim, kInsert, b))) {
      Bind(mic ? f->ReturnTrim : f->ReturnGain, 0);
      Bind(mic ? f->ReturnGain : f->ReturnTrim, StripHeader(mic ? pMicGain : pTrim, kInsert, b));
      Bind(f->ReturnReadout, StripHeader(mic ? pMicGain : pTrim, kInsert, b));
    }
    Shown<tIndicator32>({f->ReturnReadout, f->ReturnReadoutLabel, f->ReturnPhaseButton, f->ReturnPhaseLabel}, true);
    f->ReturnGain->SetVisible(mic);
    f->ReturnTrim->SetVisible(!mic);
  }
  // Which gain is visible may have changed, and the surface encoder takes the visible one.
  AssignRow(1);
}

// Replaces only the second caption, working on a copy of the key's list, and leaves a list of
// fewer than two alone. A route whose type falls outside RackTable keeps rack type -1 and so gets
// "SR 32k".
void TChannelOutputsForm::SetSRButton(int32_t aRoute) {
  std::vector<std::string> captions =
      OutputFrame->SRButton->Commands() ? *OutputFrame->SRButton->Commands() : std::vector<std::string>{};
  if (captions.size() < 2) return;
  const int rack = RouteChannelType(aRoute) - kOutputRackBase;
  int rackType = -1;
  if (rack >= 0 && rack < int(std::size(RackTable))) rackType = RackTable[size_t(rack)].RackType;
  const bool fast = rackType == 2 || rackType == 5 || rackType == 6 || rackType == 10;
  captions[1] = fast ? "SR 96k" : "SR 32k";
  OutputFrame->SRButton->SetCommands(captions);
}

// Brings the caption, socket keys and gain controls into line with the label's route. An unbound
// label is left as it is.
void TChannelOutputsForm::OutputFrameRouteLabelValueChange(ui::TObject* Sender) {
  auto* label = static_cast<tKXLabel32*>(Sender);
  tController* c = BoundController(label);
  if (!c) return;
  std::string text;
  c->GetStringValue(false, text, c->Value);
  if (text.size() > 31) text.resize(31);
  label->SetCaption(text.empty() ? "none" : text);
  TOutputFrame* f = OutputFrame;
  // A local copy: the first output socket that may replace it below shapes the keys and visuals
  // but is not written to the controller.
  int32_t route = RouteOf(c);
  if (label == f->SendRouteLabel) {
    // An output route not set yet: the channel's first output socket.
    if (c->ID.Parameter == pRoute && c->ID.Module == kOutput && route < 1)
      if (auto* ch = dynamic_cast<tChannel*>(Channel);
          ch && ch->DataRec.OutputSockets && ch->DataRec.OutputSockets->Count() > 0)
        route = ch->DataRec.OutputSockets->Integers(0);
    SetSocketButtons(route, f->PadButton, nullptr, f->StereoLinkButton, f->SRButton);
    if (f->SRButton->Visible()) SetSRButton(route);
    SetSendVisuals(route);
  } else {
    SetSocketButtons(route, f->PhantomButton, f->InputPadButton, f->SRCButton, f->LineMicButton);
    f->ListenSafeButton->SetVisible(route > 0 && RouteChannelType(route) > kFirstRackGroup);
    SetReturnVisuals(route);
  }
}

void TChannelOutputsForm::OutputFrameLineMicButtonChange(ui::TObject* Sender) {
  ControllerChange(Sender);
  // Needs no view test, unlike the value handler, because the output view hides the key that gets
  // here.
  OutputFrame->PhantomButton->SetVisible(OutputFrame->LineMicButton->Value() != 0);
}

std::vector<TChannelOutputsForm::tPositionEntry> TChannelOutputsForm::PositionEntries() const {
  std::vector<tPositionEntry> list;
  for (size_t i = 0; i < PrePostListFrame->SelectList.size(); ++i) {
    const auto& e = PrePostListFrame->SelectList[i];
    // DisabledSet goes by list index, not by position value, so it is tested with i.
    list.push_back({e.Caption, e.ID, !PrePostListFrame->DisabledSet.test(i)});
  }
  return list;
}

void TChannelOutputsForm::OutputFrameInsertPositionButtonTouch(ui::TObject*) {
  tKXButton32* button = OutputFrame->InsertPositionButton;
  tController* c = BoundController(button);
  // Puts the key back on the controller's value, since that value selects the row in the list and
  // is what a later choice is compared with.
  if (c) button->SetValue(int(std::lround(c->OutputValue)));
  if (PrePostListFrame->Visible()) {
    PrePostListFrame->SetVisible(false);
    return;
  }
  PrePostListFrame->ClearList();
  const int type = Channel ? Channel->ChannelID() >> 8 : 0;
  // Finds the same channel's other insert: band 1 for insert A, band 0 for insert B.
  tController* other = c ? OPControl(c->Channel(), pPosition, kInsert, uint8_t(c->ID.Band ? 0 : 1)) : nullptr;
  tController* vorne = c ? OPControl(c->Channel(), pPosition, kVornePreAmp) : nullptr;
  for (size_t i = 0; i < std::size(kPositions); ++i) {
    const tPosition& p = kPositions[i];
    // A position already taken by the other insert is offered as disabled: with that one at 4,
    // "pre-EQ/dynamics" cannot be chosen here. The kVornePreAmp position blocks its row in the
    // same way, and a controller that is not found blocks nothing.
    bool enabled = !other || std::lround(other->OutputValue) != p.Value;
    if (vorne && std::lround(vorne->OutputValue) == p.Value) enabled = false;
    const std::string caption = (type == cgTalkbackInput && i == 3) ? "post-EQ/dynamics" : p.Caption;
    PrePostListFrame->AddToList(caption, p.Value, enabled);
  }
  if (type == cgTalkbackInput) PrePostListFrame->SetHeight(101);
  PrePostListFrame->SetList(button->Value(), [this](ui::TObject* s) { PrePostListFrameSelectButtonChange(s); });
  PrePostListFrame->SetVisible(true);
}

// The list's own texts come first, so the talkback wording is kept once the list has been filled.
// Before that, the fixed table serves by value; there 1 and 2 both read "pre-fader", and a value
// outside 0 to 5 leaves the caption unchanged.
void TChannelOutputsForm::OutputFrameInsertPositionButtonValueChange(ui::TObject*) {
  tKXButton32* button = OutputFrame->InsertPositionButton;
  for (const auto& e : PrePostListFrame->SelectList)
    if (e.ID == button->Value()) {
      button->SetCaption(e.Caption);
      return;
    }
  static const char* const kCaptions[] = {"post-fader", "pre-fader", "pre-fader", "pre-dynamics", "pre-EQ", "pre-processing"};
  const int v = button->Value();
  if (v >= 0 && v <= 5) button->SetCaption(kCaptions[v]);
}

void TChannelOutputsForm::PrePostListFrameSelectButtonChange(ui::TObject*) {
  tKXButton32* button = OutputFrame->InsertPositionButton;
  tController* c = BoundController(button);
  const int value = PrePostListFrame->SelectedID();
  // Choosing the position already set writes nothing and just closes the list.
  if (c && value != button->Value()) {
    // Read once, so the controller and the copied update work with the same option state; without
    // the hook it is off.
    const bool option = ChannelFormHooks.OptionActive && ChannelFormHooks.OptionActive(Screen);
    c->SetFromSurface(option, float(value));
    if (auto* ch = dynamic_cast<tChannel*>(Channel))
      ch->CopyControllerUpdate(c->ID, float(value), false, false, false, option, false, CopyToFolded);
  }
  PrePostListFrame->SetVisible(false);
}

// --- the work surface ---------------------------------------------------------------------

void TChannelOutputsForm::AssignChannelStrip(int aWS, int aStrip) {
  // Must come before the new numbers are stored, because UnassignRow uses Screen and nStrip to
  // find the strips to release.
  if (RowAssigned && (aWS != Screen || aStrip != nStrip)) UnassignRow();
  Screen = aWS;
  nStrip = uint8_t(aStrip);
  // Once set, touch-turn stays on, even if the panel later moves to a screen other than 0 or 3.
  UsesTouchTurn = UsesTouchTurn || aWS == 0 || aWS == 3;
}

// Gives the send to one surface strip and the return to the next. Passing null for a control
// leaves that place on the strip empty.
void TChannelOutputsForm::AssignRowControllers(int aWS, int nRow) {
  TOutputFrame* f = OutputFrame;
  // The panel needs two neighbouring strips, so strip 12 starts at 11 and uses 11 and 12.
  // UnassignRow and HoldsRowOf repeat this sum and must match it.
  const int s = nStrip == 12 ? 11 : nStrip;
  const gfx::TRect image = f->AssignableImage->BoundsRect();
  // Without surface strips to use, the readouts divide the upper half of the picture between them,
  // and RowAssigned is left untouched.
  if (s == 0 || UsesTouchTurn) {
    f->SendReadout->TouchRect = {image.Left, image.Top, image.Left + image.Width() / 2, image.Top + image.Height() / 2};
    f->ReturnReadout->TouchRect = {image.Left + image.Width() / 2, image.Top, image.Right, image.Top + image.Height() / 2};
    return;
  }
  const auto& h = ChannelFormHooks;
  if (!h.AssignRowControls) return;
  const int type = Channel ? Channel->ChannelID() >> 8 : 0;
  if (OutputView()) {
    const bool input = IsInputGroup(type);
    const bool sendShown = input && f->SendGain->Visible();
    h.AssignRowControls(aWS, nRow, s, sendShown ? f->SendGain : nullptr, sendShown ? f->DirectRoundButton : nullptr);
    Shown<tIndicator32>({f->PrePostButton, f->PrePostReadout}, input);
    if (input) f->PrePostReadout->SetEnabled(false);
    h.AssignRowControls(aWS, nRow, s + 1, nullptr, input ? f->PrePostButton : nullptr);
  } else {
    h.AssignRowControls(aWS, nRow, s, f->SendGain->Visible() ? f->SendGain : nullptr, f->InsertRoundButton);
    tIndicator32* ret = nullptr;
    // The first visible rotary wins; with none visible, the phase key is withheld as well.
    for (tRotary32* r : {f->ReturnGain, f->MV9ReturnGain, f->ReturnTrim})
      if (!ret && r->Visible()) ret = r;
    h.AssignRowControls(aWS, nRow, s + 1, ret, ret ? f->ReturnPhaseButton : nullptr);
  }
  RowAssigned = true;
}

// In touch-turn use there are no strips to release, so the touch-turn control is cleared instead.
// Otherwise a panel that holds no row does nothing here.
void TChannelOutputsForm::UnassignRow() {
  if (UsesTouchTurn) {
    ClearTouchTurn();
    return;
  }
  if (!RowAssigned) return;
  RowAssigned = false;
  const int s = nStrip == 12 ? 11 : nStrip;
  RevertAssignment(s);
  RevertAssignment(s + 1);
}

// With nStrip 12 this is true for strips 11 and 12; with nStrip 5, for 5 and 6.
bool TChannelOutputsForm::HoldsRowOf(int aStrip) const {
  if (!RowAssigned || UsesTouchTurn) return false;
  const int s = nStrip == 12 ? 11 : nStrip;
  return aStrip == s || aStrip == s + 1;
}

void TChannelOutputsForm::RevertAssignment(int aStrip) {
  if (Screen == 0 || Screen == 3 || aStrip < 1 || aStrip > 12) return;
  // The row is let go; the strip shown there puts its own row back when
  // the surface rows are next assigned.
  if (ChannelFormHooks.AssignRowControls) ChannelFormHooks.AssignRowControls(Screen, 1, aStrip, nullptr, nullptr);
}

// With touch-turn the touch puts the send gain on the touch-turn control. Otherwise it switches
// the whole strip pair on or off, as the return readout's touch does.
void TChannelOutputsForm::OutputFrameSendReadoutTouch(ui::TObject*) {
  TOutputFrame* f = OutputFrame;
  if (UsesTouchTurn) {
    // The key that goes with the gain is the insert's on key, or the direct key for an input
    // channel in the output view; other channels have none there.
    tIndicator32* key = !OutputView() ? f->InsertRoundButton
                        : (Channel && IsInputGroup(Channel->ChannelID() >> 8)) ? f->DirectRoundButton
                                                                                 : nullptr;
    if (ChannelFormHooks.SetTouchTurnControl) ChannelFormHooks.SetTouchTurnControl(Screen, f->SendGain, key);
    return;
  }
  if (RowAssigned)
    UnassignRow();
  else
    AssignRow(1);
}

void TChannelOutputsForm::OutputFrameReturnReadoutTouch(ui::TObject*) {
  TOutputFrame* f = OutputFrame;
  if (UsesTouchTurn) {
    // Only one of the two is shown at a time, so the hidden microphone gain means that the trim is
    // in use.
    tIndicator32* gain = f->ReturnGain->Visible() ? f->ReturnGain : f->ReturnTrim;
    if (ChannelFormHooks.SetTouchTurnControl) ChannelFormHooks.SetTouchTurnControl(Screen, gain, f->ReturnPhaseButton);
    return;
  }
  if (RowAssigned)
    UnassignRow();
  else
    AssignRow(1);
}
