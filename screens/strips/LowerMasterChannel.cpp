/*
 * Runs two strips of the master section on surface 0. The lower master strip gives its controls
 * message headers that suit the channel's kind and then calls the base class's SetChannel; in
 * aux-to-master mode the same fader and mute carry one send instead. The control-room strip ties
 * fixed buttons to the control-room module and makes going offline a timed hold.
 * CreateMasterSectionStrips deletes an earlier pair before it builds and binds a new one, reached
 * through the two global pointers.
 */
#include "screens/strips/LowerMasterChannel.h"

#include <cmath>

#include "console/ConsoleSettings.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/FaderModule.h"
#include "core/lib/Globals.h"
#include "platform/ui/Forms.h"
#include "screens/strips/OutputChannelForm.h"
#include "ui/kit/TouchForms.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"

TLowerMasterChannelForm* LowerMasterChannelForm = nullptr;
TControlRoomForm* ControlRoomForm = nullptr;

namespace {

// The lower master's parameters of a channel's fader-type module.
constexpr uint8_t kFaderLevel = 33, kFaderTotal = 8, kMute = 29, kCGMute = 34, kHardMute = 2, kKey = 3,
                  kStatus = 253, kRedLamp = 18, kGreenLamp = 19;
// The input meter of an input, the output meter (module 14, parameter 64)
// of every other channel.
constexpr uint32_t kInputMeterHeader = 304, kOutputMeterHeader = 3648;
// Dynamic automation's lamps: the automation module's parameters 1 and 2.
constexpr uint32_t kAutoRedHeader = 2561, kAutoGreenHeader = 2562;
// An aux send's level, mute and KLANG mode; its KLANG level and mute.
constexpr uint8_t kSendLevel = 1, kSendMute = 6, kSendKlangMode = 11, kKlangLevel = 12, kKlangMute = 18;
// The channel name console-wide, and an aux's name.
constexpr uint32_t kNameHeader = 511, kAuxNameHeader = 3071;
// The surface's mute switches start at 23 for strip 1.
constexpr int kFirstMuteSwitch = 22;
// The fader's detent of the lower master, at the law's 0 dB.
constexpr int kLowerMasterDetent = 194;

tChannel* ChannelOfList(tConsoleList* l) { return dynamic_cast<tChannel*>(l); }

template <class T>
T* OwnStripControl(ui::TComponent* Form, const char* Name, int L, int T_, int W, int H) {
  auto* c = new T(Form);
  c->Name = Name;
  c->SetBounds(L, T_, W, H);
  return c;
}

}  // namespace

// --- the lower master strip --------------------------------------------------------------

TLowerMasterChannelForm::TLowerMasterChannelForm(ui::TComponent* Owner, tKXLabel32* aChannelLabel)
    : TChannelForm(Owner, nullptr, kSurface) {
  Name = "LowerMasterChannelForm";
  SetBounds(0, 0, kWidth, kHeight);
  BackgroundBevel = OwnStripControl<tKXBevel32>(this, "BackgroundBevel", 0, 0, kWidth, kHeight);
  BackgroundBevel->SetNumGlyphs(1);
  BackgroundBevel->SetParent(this);
  MasterFaderMuteFrame = new TFaderMuteFrame(this);
  MasterFaderMuteFrame->Name = "MasterFaderMuteFrame";
  MasterFaderMuteFrame->SetBounds(0, 0, kWidth, kHeight);
  MasterFaderMuteFrame->SetParent(this);
  // Tallies only: the total and the two mutes are never seen.
  FaderTotReadout = OwnStripControl<tKXLabel32>(this, "FaderTotReadout", 0, 0, 1, 1);
  // No channel is known yet, so the tallies start on the mtFader module; SetChannel moves the
  // total and the mute to the module of the channel's kind.
  FaderTotReadout->SetMessageHeader(StripHeader(kFaderTotal, mtFader));
  MuteTallyButton = OwnStripControl<tKXButton32>(this, "MuteTallyButton", 0, 0, 1, 1);
  MuteTallyButton->SetMessageHeader(StripHeader(kMute, mtFader));
  HardMuteTallyButton = OwnStripControl<tKXButton32>(this, "HardMuteTallyButton", 0, 0, 1, 1);
  HardMuteTallyButton->SetMessageHeader(StripHeader(kHardMute, mtFader));
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{FaderTotReadout, MuteTallyButton, HardMuteTallyButton}) {
    c->SetVisible(false);
    c->SetParent(this);
  }
  MasterFaderMuteFrame->Fader->Mark2Pos = 17;
  MainFaderFrame = MasterFaderMuteFrame;
  ChannelLabel = aChannelLabel;
  TFaderMuteFrame* f = MasterFaderMuteFrame;
  f->Fader->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  f->Fader->OnTouch = [this](ui::TObject* s) { FaderMuteFrameFaderTouch(s); };
  f->Fader->OnRelease = [this](ui::TObject* s) { FaderMuteFrameFaderTouch(s); };
  f->MuteButton1->OnChange = [this](ui::TObject* s) { DisplayMuteChange(s); };
  f->LCDButton->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  // Any offset other than zero selects the trim response, read here once as the strip is built.
  UseCGAuxTrim = ActiveBackstopOffset() != 0;
  TChannelForm::SetFaderResponse(UseCGAuxTrim);
  AssignMouseHandlerAndVisualProperties(this);
  ui::NotifyLoaded(this);
}

TLowerMasterChannelForm::~TLowerMasterChannelForm() {
  if (LowerMasterChannelForm == this) LowerMasterChannelForm = nullptr;
  // The name label may be the creator's: it lets go of its controller here.
  if (ChannelLabel) DisconnectControl(ChannelLabel);
}

// Headers first, channel after: the controls get the parameters of the channel's kind, then the
// base class takes the channel, and SetStereoMode follows because it reads Channel. A null list,
// or one that is not a channel, sets the fader, mute, key and lamp headers to zero instead.
void TLowerMasterChannelForm::SetChannel(tConsoleList* aChannel) {
  TFaderMuteFrame* f = MasterFaderMuteFrame;
  tChannel* ch = ChannelOfList(aChannel);
  if (ch) {
    // The high byte of the ID is the channel's type and the low byte its number: 0x0305 is number
    // 5 of type 3.
    const int type = ch->ID() >> 8;
    CopyToFolded = type == cgMultis || ((type == cgAuxOutputs || type == cgGroupOutputs) && ch->StereoMode() > 1);
    const uint8_t m = ChannelTypeModule(type);
    const bool groupLike = type == cgControlGroups || type == cgSoftChannels || type == cgMultis;
    f->Fader->SetMessageHeader(StripHeader(kFaderLevel, m));
    // Control groups, soft channels and multis use parameter 33 for the total as well as the
    // fader, and 34 for the mute; the other kinds use 8 and 29.
    FaderTotReadout->SetMessageHeader(StripHeader(groupLike ? kFaderLevel : kFaderTotal, m));
    // A talkback input gets header 0 and so no parameter on its mute button; the hidden tally
    // below still carries parameter 29.
    f->MuteButton1->SetMessageHeader(groupLike ? StripHeader(kCGMute, m)
                                               : type == cgTalkbackInput ? 0 : StripHeader(kMute, m));
    MuteTallyButton->SetMessageHeader(StripHeader(groupLike ? kCGMute : kMute, m));
    f->InputMeter->SetMessageHeader(IsInputGroup(type) ? kInputMeterHeader : kOutputMeterHeader);
    f->LCDButton->SetMessageHeader(StripHeader(kKey, m));
    f->StatusLabel->SetMessageHeader(StripHeader(kStatus, m));
    // Without dynamic automation the lamps belong to the channel's module. With it they show the
    // automation module, 2561 being module 10, parameter 1 (10 * 256 + 1), but only for channels
    // on mtFader; the others get header 0.
    if (!IniSettings.DynAutoActive) {
      f->RedInd->SetMessageHeader(StripHeader(kRedLamp, m));
      f->GreenInd->SetMessageHeader(StripHeader(kGreenLamp, m));
    } else if (m == mtFader) {
      f->RedInd->SetMessageHeader(kAutoRedHeader);
      f->GreenInd->SetMessageHeader(kAutoGreenHeader);
    } else {
      f->RedInd->SetMessageHeader(0);
      f->GreenInd->SetMessageHeader(0);
    }
    f->SetStereoMode(ch->StereoMode() ? ch->StereoMode() : 1);
  } else {
    for (tIndicator32* c : std::initializer_list<tIndicator32*>{f->Fader, f->MuteButton1, f->LCDButton, f->RedInd,
                                                               f->GreenInd})
      c->SetMessageHeader(0);
  }
  TChannelForm::SetChannel(aChannel);
  if (ch) {
    SetStereoMode();
    if (ChannelLabel) {
      DisconnectControl(ChannelLabel);
      ChannelLabel->SetMessageHeader(kNameHeader);
      ConnectControl(ChannelLabel);
    }
  } else if (ChannelLabel) {
    DisconnectControl(ChannelLabel);
  }
}

// Adjusts the meters to the width of the current Channel, which must be set first. Meter 0 is not
// reconnected and serves as the reference for the others; places without a meter are skipped.
void TLowerMasterChannelForm::SetStereoMode() {
  tChannel* ch = ChannelOfList(Channel);
  if (!ch) return;
  TFaderMuteFrame* f = MasterFaderMuteFrame;
  const int type = ch->ID() >> 8;
  f->SetStereoMode(ch->StereoMode() ? ch->StereoMode() : 1);
  tVMeter32* first = f->Meters[0];
  for (int i = 1; i < TFaderMuteFrame::kMeters; ++i) {
    tVMeter32* m = f->Meters[size_t(i)];
    if (!m) continue;
    if (type == cgAuxOutputs || type == cgGroupOutputs) {
      // A buss's extra meters show its legs by their offset.
      const int offset = int(m->MessageHeader() & 0xFF) - int(first->MessageHeader() & 0xFF);
      const int leg = FaderMeterSignal(ch->StereoMode(), offset);
      // Leg 2 is the buss itself and leg 3 the next ID. With BussID 0x0305 and the first meter on
      // 0x0E40, leg 3 gives 0x03060E40: channel in the upper 16 bits, module and parameter in the
      // lower. Below 2 the meter is left as it was.
      if (leg >= 2)
        ReconnectControl(m, uint32_t(uint16_t(ch->BussID() + leg - 2)) << 16 | (first->MessageHeader() & 0xFFFF));
    } else {
      ReconnectControl(m, m->MessageHeader());
    }
  }
}

// Points the fader and mute at one send of aChannel. A null channel, a console without aux outputs
// or an index out of range leaves the strip as it was.
void TLowerMasterChannelForm::SetAuxSend(tConsoleList* aChannel, int Index) {
  tGroup* auxes = TheConsole ? TheConsole->FindGroup(cgAuxOutputs) : nullptr;
  if (!aChannel || !auxes || Index < 0 || Index >= auxes->Count()) return;
  tChannel* aux = auxes->Channel(Index);
  TFaderMuteFrame* f = MasterFaderMuteFrame;
  // The band sits in bits 16 to 23 and the module in bits 8 to 15; the low byte stays zero, so the
  // parameter can simply be added, 1 or 12 for the fader.
  const uint32_t h = uint32_t(uint8_t(aux->ID())) << 16 | uint32_t(mtAuxSend) << 8;
  f->Fader->SetMessageHeader(h + GetAuxParameterID(aChannel, h, false));
  f->MuteButton1->SetMessageHeader(h + GetAuxParameterID(aChannel, h, true));
  f->LCDButton->SetMessageHeader(f->Fader->MessageHeader());
  // The full 16-bit ID goes in the upper half here, not the band alone: this addresses the aux
  // channel itself, so the label shows the aux's name.
  f->StatusLabel->SetMessageHeader(uint32_t(aux->ID()) << 16 | kAuxNameHeader);
  for (tIndicator32* c : {static_cast<tIndicator32*>(f->RedInd), static_cast<tIndicator32*>(f->GreenInd)}) {
    c->SetMessageHeader(0);
    c->SetValue(0);
  }
  AuxToMaster = true;
  // The base version is needed here: this class's own SetChannel would overwrite the send headers
  // with those of the channel's fader and mute.
  TChannelForm::SetChannel(aChannel);
  if (ChannelLabel) ReconnectControl(ChannelLabel, kNameHeader);
}

// KLANG counts only if the console has it enabled and not bypassed and the send's own mode
// controller stands above 0. If the channel, the send module or that controller is missing, the
// ordinary parameters are returned.
uint8_t TLowerMasterChannelForm::GetAuxParameterID(tConsoleList* aChannel, uint32_t Header, bool ForSwitch) const {
  bool klang = false;
  if (tChannel* ch = ChannelOfList(aChannel); ch && TheConsole && TheConsole->IsKlangEnabled() &&
                                             !TheConsole->IsKlangBypassed()) {
    const uint8_t band = uint8_t(Header >> 16);
    if (tModule* send = ch->FindModule(uint8_t(Header >> 8), band))
      if (tController* mode = send->FindController(band, kSendKlangMode)) klang = mode->OutputValue > 0;
  }
  if (ForSwitch) return klang ? kKlangMute : kSendMute;
  return klang ? kKlangLevel : kSendLevel;
}

// In aux-to-master mode the fader holds a send's header, which the reconnect here would replace,
// so the call does nothing.
void TLowerMasterChannelForm::AssignChannelFader(int aWS, int aStrip) {
  if (AuxToMaster) return;
  const auto& h = ChannelFormHooks;
  // The surface fader is let go before its control may change header, and taken up again below if
  // there is a channel. Strip 13 is fader 12.
  if (h.AssignSurfaceFader) h.AssignSurfaceFader(aWS, aStrip - 1, 0, nullptr);
  tChannel* ch = ChannelOfList(Channel);
  tVSlider32* fader = MasterFaderMuteFrame->Fader;
  const uint32_t header = ch ? StripHeader(kFaderLevel, ChannelTypeModule(ch->ID() >> 8)) : 0;
  if (fader->MessageHeader() != header) ReconnectControl(fader, header);
  if (h.AssignSurfaceFader && ch) h.AssignSurfaceFader(aWS, aStrip - 1, kLowerMasterDetent, fader);
}

// Records the screen and strip number, then places the mute: strip 13 uses switch 22 + 13 = 35. A
// missing channel or the solo channel clears that switch. The fader is not placed here and needs
// AssignChannelFader.
void TLowerMasterChannelForm::AssignChannelStrip(int aWS, int aStrip) {
  Screen = aWS;
  nStrip = uint8_t(aStrip);
  const auto& h = ChannelFormHooks;
  if (h.SetSurfaceStripForm) h.SetSurfaceStripForm(aWS, aStrip, this);
  tChannel* ch = ChannelOfList(Channel);
  if (h.AssignSurfaceSwitch)
    h.AssignSurfaceSwitch(aWS, kFirstMuteSwitch + aStrip,
                          ch && (ch->ID() >> 8) != cgSolo ? MasterFaderMuteFrame->MuteButton1 : nullptr);
  AssignChannelLCD(aWS, aStrip);
}

// --- the control-room strip --------------------------------------------------------------

namespace {
constexpr const char* kOfflineHelp =
    "Surface Offline\r\nTo switch the surface offline from the engine\r\npress and hold the surface offline button";
constexpr uint32_t kPopupInterval = 500;
// A null controller gives header 0, so the strip can be built without a control-room module.
uint32_t ControlHeader(const tController* c) { return c ? StripHeader(c->ID.Parameter, mtControlRoom, c->ID.Band) : 0; }
}  // namespace

TControlRoomForm::TControlRoomForm(ui::TComponent* Owner) : TChannelForm(Owner, nullptr, 0) {
  Name = "ControlRoomForm";
  SetBounds(0, 0, 85, 200);
  auto key = [this](const char* Name, const char* Caption, int Top, const tController* c) {
    auto* b = OwnStripControl<tKXButton32>(this, Name, 4, Top, 77, 18);
    b->SetLatching(true);
    b->SetCurveMax(1);
    b->SetCaption(Caption);
    b->SetMessageHeader(ControlHeader(c));
    b->SetParent(this);
    return b;
  };
  tCRModule* cr = ControlRoomModule;
  HeadphoneMuteButton = key("HeadphoneMuteButton", "mute", 4, cr ? cr->HeadphoneMuteControl : nullptr);
  HeadPhoneLevel = OwnStripControl<tRotary32>(this, "HeadPhoneLevel", 28, 24, 28, 28);
  HeadPhoneLevel->SetMessageHeader(ControlHeader(cr ? cr->HeadphoneLevelControl : nullptr));
  HeadPhoneLevel->SetParent(this);
  ReturnToAudioButton = key("ReturnToAudioButton", "return to audio", 56, cr ? cr->ReturnToAudioControl : nullptr);
  EngineOfflineButton = key("EngineOfflineButton", "surface offline", 78, cr ? cr->EngineOfflineControl : nullptr);
  AutoRecButton = key("AutoRecButton", "rec", 100, cr ? cr->AutoRecControl : nullptr);
  AutoPlayButton = key("AutoPlayButton", "play", 122, cr ? cr->AutoPlayControl : nullptr);
  AutoOnButton = key("AutoOnButton", "on", 144, cr ? cr->AutoOnControl : nullptr);
  // These controls send their change straight on. The offline button is left out because its press
  // must last before offline is sent, and return to audio has a handler that also sets its LED.
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{HeadphoneMuteButton, HeadPhoneLevel, AutoRecButton,
                                                             AutoPlayButton, AutoOnButton})
    c->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  ReturnToAudioButton->OnChange = [this](ui::TObject* s) { ReturnToAudioButtonChange(s); };
  ReturnToAudioButton->OnValueChange = [this](ui::TObject*) { SendReturnToAudioLED(); };
  EngineOfflineButton->OnTouch = [this](ui::TObject* s) { EngineOfflineButtonTouch(s); };
  EngineOfflineButton->OnRelease = [this](ui::TObject* s) { EngineOfflineButtonRelease(s); };
  PopupTimer.SetInterval(kPopupInterval);
  PopupTimer.SetOnTimer([this] { PopupTimerEvent(); });
  AssignMouseHandlerAndVisualProperties(this);
  FitCaptions(this);
  ui::NotifyLoaded(this);
  if (cr) SetChannel(cr->Parent);
  // A surface reset reaches the strip through the registry.
  entry_.Open();
}

TControlRoomForm::~TControlRoomForm() {
  PopupTimer.SetEnabled(false);
  if (ControlRoomForm == this) ControlRoomForm = nullptr;
}

// Can be repeated: it puts the same controls on the same places, and RefreshLEDs calls it again
// for that reason.
void TControlRoomForm::InitialAssignment() {
  const auto& h = ChannelFormHooks;
  if (h.AssignSurfaceSwitch) {
    h.AssignSurfaceSwitch(0, kHeadphoneMuteSwitch, HeadphoneMuteButton);
    h.AssignSurfaceSwitch(0, kEngineOfflineSwitch, EngineOfflineButton);
    h.AssignSurfaceSwitch(0, kReturnToAudioSwitch, ReturnToAudioButton);
    if (IniSettings.DynAutoActive) {
      h.AssignSurfaceSwitch(0, kAutoRecSwitch, AutoRecButton);
      h.AssignSurfaceSwitch(0, kAutoPlaySwitch, AutoPlayButton);
      h.AssignSurfaceSwitch(0, kAutoOnSwitch, AutoOnButton);
    }
  }
  if (h.AssignSurfaceFader) h.AssignSurfaceFader(0, kHeadphoneFader, 0, HeadPhoneLevel);
}

void TControlRoomForm::RefreshLEDs() {
  InitialAssignment();
  SendReturnToAudioLED();
}

void TControlRoomForm::SendReturnToAudioLED() {
  if (ChannelFormHooks.SendSurfaceLED) ChannelFormHooks.SendSurfaceLED(0, kReturnToAudioLED, ReturnToAudioButton->Value() != 0);
}

void TControlRoomForm::ReturnToAudioButtonChange(ui::TObject* Sender) {
  ControllerChange(Sender);
  SendReturnToAudioLED();
}

// Starts the hold, or goes back online at once. A nonzero FlashLevel on the bound controller marks
// the offline state; without a bound controller the press is treated as a hold.
void TControlRoomForm::EngineOfflineButtonTouch(ui::TObject* Sender) {
  tController* c = BoundController(EngineOfflineButton);
  if (c && c->FlashLevel) {
    // Offline already: the press brings the surface back at once.
    ControllerChange(Sender);
    return;
  }
  // The latching button is put back to 0, so that it does not stand at offline before the hold is
  // complete.
  EngineOfflineButton->SetValue(0);
  EngineOfflineTimeCount = kOfflineHoldTicks;
  PopupTimer.SetEnabled(true);
}

// With ticks of 500 ms and a count of 2, the first tick leaves 1 and returns, and the second
// reaches 0 after about a second. The timer is then stopped, so one hold acts once.
void TControlRoomForm::PopupTimerEvent() {
  if (--EngineOfflineTimeCount > 0) return;
  PopupTimer.SetEnabled(false);
  if (EngineOfflineButton->TouchCount == 0) return;
  EngineOfflineButton->SetValue(1);
  ControllerChange(EngineOfflineButton);
}

// A running timer means the hold was too short, so the help appears. After a full hold, or a press
// that brought the surface back, the timer is off and the release does nothing.
void TControlRoomForm::EngineOfflineButtonRelease(ui::TObject*) {
  if (!PopupTimer.Enabled()) return;
  PopupTimer.SetEnabled(false);
  if (ModelConsoleHooks.ShowInformation) ModelConsoleHooks.ShowInformation(kOfflineHelp, 0, nullptr);
}

// --- made by the console's start ----------------------------------------------------------

void FreeMasterSectionStrips() {
  delete LowerMasterChannelForm;
  LowerMasterChannelForm = nullptr;
  delete ControlRoomForm;
  ControlRoomForm = nullptr;
}

void CreateMasterSectionStrips() {
  FreeMasterSectionStrips();
  if (!TheConsole) return;
  ui::TCustomForm* main = ScreenForms[0];
  ControlRoomForm = new TControlRoomForm(main);
  ControlRoomForm->InitialAssignment();
  LowerMasterChannelForm = new TLowerMasterChannelForm(main, nullptr);
  // The strip's name label goes with the strip.
  auto* label = new tKXLabel32(LowerMasterChannelForm);
  label->Name = "LowerMasterChannelLabel";
  label->SetVisible(false);
  // Must be set before SetChannel below, which connects the name to it.
  LowerMasterChannelForm->ChannelLabel = label;
  if (main) LowerMasterChannelForm->SetParent(main);
  LowerMasterChannelForm->SetVisible(false);
  // The lower master shows the channel the layout keeps for it (the
  // master section's strip 13).
  const uint16_t id = ConsoleLayout.MasterFaderChannelIDs[2];
  // An ID of 0 means that no channel is kept; SetChannel then gets null and clears the strip's
  // main headers.
  tChannel* ch = id ? TheConsole->FindChannelID(id) : nullptr;
  LowerMasterChannelForm->SetChannel(ch);
  LowerMasterChannelForm->AssignChannelStrip(TLowerMasterChannelForm::kSurface, TLowerMasterChannelForm::kStrip);
  LowerMasterChannelForm->AssignChannelFader(TLowerMasterChannelForm::kSurface, TLowerMasterChannelForm::kStrip);
}
