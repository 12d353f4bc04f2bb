/*
 * Builds and runs the control strip of a solo buss, from its width, modes and levels to its delay,
 * routing and meters. Two strips can stand side by side, reached through SoloChannelForm1 and
 * SoloChannelForm2, and they move as a pair. SetChannel gives a strip its buss; the handlers then
 * look up the solo module or a bound controller at each call and do nothing without one. Touches
 * go to the controllers, and value-change handlers carry the controllers' values back to the
 * display. The strip's controls are also lent to the hardware surface and must be withdrawn before
 * the strip is destroyed.
 */
#include "screens/monitoring/SoloChannelForm.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "console/ConsoleSettings.h"
#include "console/DelayUnitOptions.h"
#include "console/OpenPanels.h"
#include "console/SessionStatus.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Globals.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/modules/FaderModule.h"
#include "core/modules/SoloModule.h"
#include "screens/monitoring/SoloMatrix.h"
#include "screens/monitoring/SoloScreens.h"
#include "screens/strips/OutputsPanel.h"
#include "screens/strips/Readouts.h"
#include "screens/strips/SoloChanstrip.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/meters/FloatingMeter.h"
#include "surface/assign/SurfaceAssign.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/KeyPad.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/TouchForms.h"

namespace {

constexpr int kSoloChannelScreenBottom = 768, kSoloChannelScreenTop = 32, kSoloChannelScreenWidth = 1024;
constexpr gfx::TColor kSoloChannelLit = 0x1E6E1E, kSoloChannelKeyColour = 0x383838;
constexpr int kSoloChannelClearLED1 = 12, kSoloChannelClearLED2 = 0;
constexpr uint32_t kSoloChannelSIPInterval = 500;
// Two beats of 500 ms: the key has to be held for about a second.
constexpr int kSoloChannelSIPBeats = 2;
// Solo delay laws: whole milliseconds linear to 255 ms, else square-law to
// three seconds.
constexpr float kSoloChannelWholeMsTop = 0.255f, kSoloChannelDelayTop = 3.0f;
constexpr uint16_t kSoloChannelFaderBanks = 1700, kSoloChannelAssignFader = 10, kSoloChannelUnassignFader = 11;
// The limits are tested before the step: fewer beats is allowed from 3, so 2 is the least it
// reaches, and more beats up to 31, so 32 is the most.
constexpr int kSoloChannelFewestBeats = 3, kSoloChannelMostBeats = 31, kSoloChannelTypedUnitKeys = 5,
              kSoloChannelFewerBeatsKey = 10, kSoloChannelMoreBeatsKey = 11;
// Meter labels sit centred over meters 6 pixels apart: two small letters.
constexpr int kSoloChannelLabelWidth = 8;
constexpr int kSoloChannelMetersTop = 214, kSoloChannelMetersHeight = 136, kSoloChannelMeterWidth = 5;
// The meters' x by width (columns L, C, R, Sl, Sr, LFE; -1 not moved).
constexpr int kSoloChannelMeterX[8][6] = {
    {29, -1, -1, -1, -1, -1}, {29, -1, 41, -1, -1, -1}, {25, 33, 41, -1, -1, -1}, {25, 42, 32, 49, -1, -1},
    {29, 35, 41, 47, 53, -1}, {23, 38, 29, 53, 59, 44}, {17, 29, 41, 47, 53, -1}, {17, 29, 41, 47, 53, 59},
};
// Turns a column of the position table into a meter index. The two differ because the meters also
// include mLC and mRC, which have no column.
constexpr TSoloChannelForm::tMeter kSoloChannelTableColumns[6] = {
    TSoloChannelForm::mL, TSoloChannelForm::mC, TSoloChannelForm::mR,
    TSoloChannelForm::mSl, TSoloChannelForm::mSr, TSoloChannelForm::mLFE};
// Width 8's extra front meters stand between L, C and R.
constexpr int kSoloChannelLCX = 23, kSoloChannelRCX = 35;
constexpr const char* kSoloChannelUnrouted =
    "Solo Mode changed\r\nAny inputs using this solo signal have been cleared";
constexpr const char* kSoloChannelSIPHint = "Solo In Place\r\nTo enable Solo In Place, press and hold the SIP button";

// The dual AFL/PFL option's bit of the console's extra options.
constexpr uint8_t kSoloChannelDualSoloBit = 1u << 3;

// The master fader entry (lower left, lower right, upper left, upper
// right) of an assign key's position: 13 or 14 upper, -13 or -14 lower.
int SoloChannelMasterFaderEntry(int Position) {
  // 13 gives entry 2, 14 gives 3, -13 gives 0 and -14 gives 1.
  return (Position < 0 ? 0 : 2) + (std::abs(Position) == 14 ? 1 : 0);
}

bool SoloChannelWholeMs() { return (ConsoleRec.LCDoptions & kLCDWholeMsDelays) != 0; }

// A missing controller counts as off.
bool SoloChannelOn(const tController* Control) { return Control && Control->OutputValue != 0; }

// False as well when no hook has been installed, so it may be called at any time.
bool SoloChannelOption(int Screen) {
  return ChannelFormHooks.OptionActive && ChannelFormHooks.OptionActive(Screen);
}

tKXButton32* SoloChannelButton(ui::TWinControl* Parent, const char* Name, const std::string& Caption, int L, int T,
                               int W, int H, bool Latching = true) {
  auto* b = new tKXButton32(Parent);
  b->Name = Name;
  b->SetBounds(L, T, W, H);
  b->SetParent(Parent);
  b->SetLatching(Latching);
  // A latched key shows it is on by more than its pressed border.
  b->SetColor(kSoloChannelKeyColour);
  b->SetAlignment(ui::TAlignment::taCenter);
  if (Latching) b->SetActiveColour(kSoloChannelLit);
  b->SetCurveMax(1);
  b->Font.Color = 0xFFFFFF;
  b->SetCaption(Caption);
  return b;
}

tKXLabel32* SoloChannelLabel(ui::TWinControl* Parent, const char* Name, const std::string& Caption, int L, int T,
                             int W, int H, int Size = 7) {
  auto* l = new tKXLabel32(Parent);
  l->Name = Name;
  l->SetBounds(L, T, W, H);
  l->SetParent(Parent);
  l->Font.Color = 0xFFFFFF;
  l->Font.Size = Size;
  l->SetBorderSize(0);
  l->SetCaption(Caption);
  return l;
}

tRotary32* SoloChannelRotary(ui::TWinControl* Parent, const char* Name, int L, int T) {
  auto* r = new tRotary32(Parent);
  r->Name = Name;
  r->SetBounds(L, T, 32, 32);
  r->SetParent(Parent);
  return r;
}

}  // namespace

// The first strip made becomes solo 1. This has to be settled before FormCreate, which names and
// places the strip by it and fills the matching global pointer only as its last step.
TSoloChannelForm::TSoloChannelForm(ui::TComponent* Owner) : TChannelForm(Owner) {
  Solo1 = SoloChannelForm1 == nullptr;
  FormCreate();
}

// The surface's records hold plain pointers to this strip's keys and rotary, so they are withdrawn
// first. The place is saved for solo 1 alone, since solo 2 is placed from solo 1. Each global is
// cleared only if it points to this form.
TSoloChannelForm::~TSoloChannelForm() {
  ReleaseSurface();
  ClosePopups();
  ClearTouchTurn();
  if (SIPTimer) SIPTimer->SetEnabled(false);
  if (SoloChannelForm1 == this) {
    WriteFormPlacement("SoloChannelForm", Left(), Top(), Width(), Height(), 0);
    SoloChannelForm1 = nullptr;
  }
  if (SoloChannelForm2 == this) SoloChannelForm2 = nullptr;
}

void TSoloChannelForm::FormCreate() {
  Name = Solo1 ? "SoloChannelForm" : "SoloChannelForm_2";
  SetColor(0x303030);
  int l = kLeft, t = kTop, w = kWidth, h = kHeight, state = 0;
  if (UseSavedFormPositions && Solo1) {
    // The saved width and height are read but not used: the strip has a fixed size. The left edge
    // is held to the screen's width less two strips, so that solo 2 still fits on the right.
    int sw = w, sh = h;
    if (ReadFormPlacement("SoloChannelForm", l, t, sw, sh, state)) {
      l = std::clamp(l, 0, kSoloChannelScreenWidth - 2 * kWidth);
      t = std::clamp(t, kSoloChannelScreenTop, kSoloChannelScreenBottom - kHeight);
    }
  }
  // Solo 2 starts where solo 1 ends, which is the layout that TouchForm keeps while the pair is
  // moved.
  if (!Solo1 && SoloChannelForm1) {
    l = SoloChannelForm1->Left() + SoloChannelForm1->Width();
    t = SoloChannelForm1->Top();
  }
  SetBounds(l, t, w, h);
  const std::string number = Solo1 ? " Solo 1" : " Solo 2";

  // Titles: labels 1, 2 and 5 drag the strip; 3 and 4 show the channel's
  // label.
  TitleLabel1 = SoloChannelLabel(this, "TitleLabel1", number, 4, 3, 60, 16, 9);
  TitleLabel2 = SoloChannelLabel(this, "TitleLabel2", number, 66, 3, 60, 16, 9);
  TitleLabel3 = SoloChannelLabel(this, "TitleLabel3", "", 128, 3, 80, 16, 8);
  TitleLabel4 = SoloChannelLabel(this, "TitleLabel4", "", 4, 20, 120, 12, 7);
  TitleLabel5 = SoloChannelLabel(this, "TitleLabel5", "", 128, 20, 80, 12, 7);
  TitleLabel2->SetVisible(false);
  TitleLabel3->SetMessageHeader(StripHeader(255, mtSolo));
  TitleLabel4->SetMessageHeader(StripHeader(255, mtSolo));
  CloseButton = SoloChannelButton(this, "CloseButton", "CLOSE", kWidth - 48, 2, 44, 18, false);
  CloseButton->OnChange = [](ui::TObject*) {
    if (CommandList) CommandList->Execute(kViewSolosCommand, 0, 0, 0, true);
  };

  // Width.
  SoloMonoButton = SoloChannelButton(this, "SoloMonoButton", "mono", 4, 38, 52, 20);
  // HelpContext is the width itself on the width keys: 1 and 2 here, 3, 4, 6 and 8 in the surround
  // list. MonoStereoButtonChange sends it to the controller as it stands.
  SoloMonoButton->HelpContext = 1;
  SoloStereoButton = SoloChannelButton(this, "SoloStereoButton", "stereo", 58, 38, 52, 20);
  SoloStereoButton->HelpContext = 2;
  SoloSurroundButton = SoloChannelButton(this, "SoloSurroundButton", "surround", 112, 38, 60, 20);
  // A hidden key that takes the width from the solo mode controller. The operator never touches
  // it; its value change is what makes the strip lay itself out again when the width is changed
  // elsewhere. Its top of 8 is the widest mode.
  SoloModeButton = SoloChannelButton(this, "SoloModeButton", "mode", 0, 0, 10, 10);
  SoloModeButton->SetMessageHeader(StripHeader(2, mtSolo));
  SoloModeButton->SetVisible(false);
  SoloModeButton->SetCurveMax(8);

  // AFL/PFL, single/multi, clear, SIP.
  AFLRoundButton = SoloChannelButton(this, "AFLRoundButton", "", 4, 64, 24, 24);
  AFLRoundButton->SetMessageHeader(StripHeader(4, mtSolo));
  AFLReadout1 = SoloChannelLabel(this, "AFLReadout1", "afl", 30, 64, 26, 12);
  AFLReadout0 = SoloChannelLabel(this, "AFLReadout0", "pfl", 30, 76, 26, 12);
  SoloSingleButton = SoloChannelButton(this, "SoloSingleButton", "", 58, 64, 24, 24);
  SoloSingleButton->SetMessageHeader(StripHeader(5, mtSolo));
  SoloSingleReadout1 = SoloChannelLabel(this, "SoloSingleReadout1", "single", 84, 64, 34, 12);
  SoloSingleReadout0 = SoloChannelLabel(this, "SoloSingleReadout0", "multi", 84, 76, 34, 12);
  SoloClearButton = SoloChannelButton(this, "SoloClearButton", "clear", 120, 64, 44, 24, false);
  SoloClearButton->SetMessageHeader(StripHeader(3, mtSolo));
  SIPButton = SoloChannelButton(this, "SIPButton", "SIP", 166, 64, 44, 24, false);
  SIPButton->SetMessageHeader(StripHeader(6, mtSolo));
  // Has no message header because it shows the opposite of its controller, which is on when the
  // solo is kept off the speakers. The hidden SoloOffButton below takes the controller's value,
  // and its handler sets this key to the reverse.
  ToMonitorsButton = SoloChannelButton(this, "ToMonitorsButton", "to monitors", 212, 64, 69, 24);
  SoloOffButton = SoloChannelButton(this, "SoloOffButton", "mode", 0, 0, 10, 10);
  SoloOffButton->SetMessageHeader(StripHeader(16, mtSolo));
  SoloOffButton->SetVisible(false);

  // Trim, level and delay.
  SoloTrim = SoloChannelRotary(this, "SoloTrim", 4, 96);
  SoloTrim->SetMessageHeader(StripHeader(60, mtSolo));
  SoloChannelLabel(this, "SoloTrimLabel", "trim", 4, 130, 32, 10);
  SoloTrimReadout = SoloChannelLabel(this, "SoloTrimReadout", "0.0", 38, 104, 28, 13);
  // The same header as the rotary's, so that knob and readout name one controller. Level and delay
  // are paired in the same way.
  SoloTrimReadout->SetMessageHeader(StripHeader(60, mtSolo));
  SoloChannelLabel(this, "SoloTrimUnit", "dB", 38, 118, 20, 10);
  SoloLevel = SoloChannelRotary(this, "SoloLevel", 72, 96);
  SoloLevel->SetMessageHeader(StripHeader(33, mtFader));
  SoloChannelLabel(this, "SoloLevelLabel", "level", 72, 130, 32, 10);
  SoloLevelReadout = SoloChannelLabel(this, "SoloLevelReadout", "0.0", 106, 104, 28, 13);
  SoloLevelReadout->SetMessageHeader(StripHeader(33, mtFader));
  SoloChannelLabel(this, "SoloLevelUnit", "dB", 106, 118, 20, 10);
  SoloDelay = SoloChannelRotary(this, "SoloDelay", 140, 96);
  SoloDelay->SetMessageHeader(StripHeader(8, mtSolo));
  SoloChannelLabel(this, "SoloDelayLabel", "delay", 140, 130, 32, 10);
  SoloDelayReadout = SoloChannelLabel(this, "SoloDelayReadout", "0.0", 176, 164, 25, 13);
  SoloDelayReadout->SetMessageHeader(StripHeader(8, mtSolo));
  SoloDelayReadout->SetNumeric(true);
  SoloDelayReadout->Decimal = true;
  SoloDelayUnitLabel = SoloChannelLabel(this, "SoloDelayUnitLabel", "mS", 210, 164, 24, 13);
  DelayOnButton = SoloChannelButton(this, "DelayOnButton", "on", 176, 100, 30, 20);
  DelayOnButton->SetMessageHeader(StripHeader(7, mtSolo));
  NumKeyboardButton = SoloChannelButton(this, "NumKeyboardButton", "keypad", 176, 140, 48, 18);
  SetDelayReadoutLarge(false);

  // No source, OmniSolo, routing.
  SoloChannelLabel(this, "NoSoloCaption", "no source", 4, 150, 50, 12);
  NoSoloRouteLabel = SoloChannelLabel(this, "NoSoloRouteLabel", "none", 56, 150, 60, 12);
  NoSoloRouteLabel->SetMessageHeader(StripHeader(0, mtSolo));
  NoSoloInputButton = SoloChannelButton(this, "NoSoloInputButton", "no solo", 4, 166, 52, 20);
  InsertRoutingButton = SoloChannelButton(this, "InsertRoutingButton", "insert", 58, 166, 52, 20);
  DirectRoutingButton = SoloChannelButton(this, "DirectRoutingButton", "direct outs", 112, 166, 60, 20);
  SendRouteLabel = SoloChannelLabel(this, "SendRouteLabel", "S:", 58, 188, 52, 10, 6);
  SendRouteLabel->SetMessageHeader(StripHeader(254, mtInsert));
  ReturnRouteLabel = SoloChannelLabel(this, "ReturnRouteLabel", "R:", 58, 198, 52, 10, 6);
  ReturnRouteLabel->SetMessageHeader(StripHeader(0, mtInsert));
  DirectOutsLabel = SoloChannelLabel(this, "DirectOutsLabel", "", 112, 188, 60, 10, 6);
  DirectOutsLabel->SetMessageHeader(StripHeader(254, mtOutputRouting));
  OmniSoloButton = SoloChannelButton(this, "OmniSoloButton", "omni solo", 212, 96, 69, 20);
  OmniSoloButton->SetMessageHeader(StripHeader(20, mtSolo));
  OmniSoloRouteLabel = SoloChannelLabel(this, "OmniSoloRouteLabel", "", 212, 118, 69, 12);
  OmniSoloRouteLabel->SetMessageHeader(StripHeader(19, mtSolo));

  // Meters, with their scale one pixel left of the left meter's scale place.
  const char* meterNames[kMeters] = {"LeftSoloMeter51",     "LCSoloMeter51",       "CentreSoloMeter51",
                                     "RCSoloMeter51",       "RightSoloMeter51",    "SurroundSoloMeter51",
                                     "SurroundRSoloMeter51", "SubSoloMeter51"};
  const char* labelCaptions[kMeters] = {"L", "", "C", "", "R", "Sl", "Sr", "~"};
  // The meters are made on top of one another at x 29; PositionMeters spreads them for the width.
  // Their headers run from 48 to 55 in tMeter order, so the order of the names, captions and enum
  // values must stay the same.
  for (int i = 0; i < kMeters; ++i) {
    auto* m = new tVMeter32(this);
    m->Name = meterNames[i];
    m->SetBounds(29, kSoloChannelMetersTop + 14, kSoloChannelMeterWidth, kSoloChannelMetersHeight);
    m->SetParent(this);
    m->SetMessageHeader(StripHeader(uint8_t(48 + i), mtSolo));
    Meters[size_t(i)] = m;
    MeterLabels[size_t(i)] = SoloChannelLabel(this, (std::string(meterNames[i]) + "Label").c_str(), labelCaptions[i],
                                              29, kSoloChannelMetersTop, kSoloChannelLabelWidth, 12, 5);
    MeterLabels[size_t(i)]->SetAlignment(ui::TAlignment::taCenter);
  }
  MeterScale = CreateMeterScale(Meters[mL], false);
  // There may be no scale, so each later use of MeterScale tests it too.
  if (MeterScale) {
    MeterScale->SetLeft(MeterScale->Left() - 1);
    MeterScale->SetColor(gfx::clSilver);
    MeterScale->Font.Color = gfx::clSilver;
  }
  OutputsAFLOnlyLabel = SoloChannelLabel(this, "OutputsAFLOnlyLabel", "inputs", 66, kSoloChannelMetersTop, 40, 12);

  // The surround list.
  SurroundButtonListFrame = new ui::TPanel(this);
  SurroundButtonListFrame->Name = "SurroundButtonListFrame";
  SurroundButtonListFrame->SetBounds(112, 60, 60, 92);
  SurroundButtonListFrame->SetColor(0x202020);
  SurroundButtonListFrame->SetParent(this);
  SurroundButtonListFrame->SetVisible(false);
  LCRButton = SoloChannelButton(SurroundButtonListFrame, "LCRButton", "LCR", 2, 2, 56, 20);
  LCRButton->HelpContext = 3;
  LCRSButton = SoloChannelButton(SurroundButtonListFrame, "LCRSButton", "LCRS", 2, 24, 56, 20);
  LCRSButton->HelpContext = 4;
  Surround51Button = SoloChannelButton(SurroundButtonListFrame, "Surround51Button", "5.1", 2, 46, 56, 20);
  Surround51Button->HelpContext = 6;
  Surround71Button = SoloChannelButton(SurroundButtonListFrame, "Surround71Button", "7.1", 2, 68, 56, 20);
  Surround71Button->HelpContext = 8;

  // Auto-solo.
  AutoSoloEnabledButton = SoloChannelButton(this, "AutoSoloEnabledButton", "disabled|enabled", 120, 216, 70, 20);
  AutoSoloEnabledButton->SetMessageHeader(StripHeader(9, mtSolo));
  ChannelListFrame = SoloChannelLabel(this, "ChannelListFrame", "", 120, 240, 160, 90, 7);
  ChannelListFrame->SetColor(0x181818);
  ClearSafesButton = SoloChannelButton(this, "ClearSafesButton", "clear all", 192, 216, 60, 20, false);

  // The rest.
  FloatingSoloMetersButton = SoloChannelButton(this, "FloatingSoloMetersButton", "floating_meters", 4, 370, 80, 26);
  SoloMixButton = SoloChannelButton(this, "SoloMixButton", "up/down mix", 86, 370, 70, 26);
  DualSoloLCDButton = SoloChannelButton(this, "DualSoloLCDButton", "use LCD_button", 158, 370, 80, 26);
  DualSoloLCDButton->SetMessageHeader(StripHeader(17, mtSolo));
  HeadphonesButton = SoloChannelButton(this, "HeadphonesButton", "headphones", 120, 336, 70, 20);
  HeadphonesButton->SetMessageHeader(StripHeader(15, mtSolo));
  const char* assignCaptions[4] = {"L upper", "R upper", "L lower", "R lower"};
  // The sign says upper or lower and the size says which strip: 13 and 14 upper, -13 and -14
  // lower. AssignButtonChange and SetAssignButtons both work from these numbers.
  const int assignContexts[4] = {13, 14, -13, -14};
  for (int i = 0; i < 4; ++i) {
    AssignButtons[size_t(i)] = SoloChannelButton(this, (std::string("AssignButton") + std::to_string(i)).c_str(),
                                                 assignCaptions[i], 4 + 46 * i, 396, 44, 18);
    AssignButtons[size_t(i)]->HelpContext = assignContexts[i];
  }
  MasterFaderButton = SoloChannelButton(this, "MasterFaderButton", "master_fader", 4, 396, 60, 18);
  SpeakerVolumeButton = SoloChannelButton(this, "SpeakerVolumeButton", "speaker_volume", 66, 396, 60, 18);
  AssignToMasterLevelButton =
      SoloChannelButton(this, "AssignToMasterLevelButton", "assign to master level", 190, 396, 90, 18);
  AssignLevelToLabel = SoloChannelLabel(this, "AssignLevelToLabel", "assign level to", 190, 414, 90, 12);

  // Creation steps: solo 1 hides CLOSE and carries the up/down mix; the
  // surround key by the console's widest mode; the assign keys hidden.
  TitleLabel5->SetVisible(Solo1);
  CloseButton->SetVisible(!Solo1);
  SoloMixButton->SetVisible(Solo1);
  SetDelayCurve();
  // Without a console the widest mode is taken as 2, stereo, which hides the surround key.
  const int maxMode = TheConsole ? TheConsole->MaxSurroundMode() : 2;
  if (maxMode <= 2) SoloSurroundButton->SetVisible(false);
  if (maxMode == 3) SoloSurroundButton->SetCaption("LCR");
  for (tKXButton32* b : AssignButtons) b->SetVisible(false);
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{MasterFaderButton, SpeakerVolumeButton,
                                                             AssignLevelToLabel, HeadphonesButton})
    c->SetVisible(false);
  NoSoloInputButton->SetCaption("no source");
  AllowButtonTouch = true;

  // Handlers.
  for (tKXButton32* b : {SoloMonoButton, SoloStereoButton, LCRButton, LCRSButton, Surround51Button, Surround71Button})
    b->OnChange = [this, b](ui::TObject*) { MonoStereoButtonChange(b); };
  SoloSurroundButton->OnChange = [this](ui::TObject*) { SoloSurroundButtonChange(); };
  SoloModeButton->OnValueChange = [this](ui::TObject*) { SetStereoMode(); };
  for (tKXButton32* b : {AFLRoundButton, SoloSingleButton, SoloClearButton}) {
    // OnChange passes the touch on to the controller, while OnValueChange only brings the lamps
    // and readouts into line. Sending from the second would return a controller's own value to it.
    b->OnChange = [this](ui::TObject* s) { SoloControllerChange(s); };
    b->OnValueChange = [this, b](ui::TObject*) { SoloReadouts(b); };
  }
  SoloTrim->OnChange = [this](ui::TObject* s) { SoloControllerChange(s); };
  // Uses touch and release instead of OnChange, because switching on depends on how long the key
  // is held.
  SIPButton->OnTouch = [this](ui::TObject*) { SIPButtonTouch(); };
  SIPButton->OnRelease = [this](ui::TObject*) { SIPButtonRelease(); };
  SIPButton->OnValueChange = [this](ui::TObject*) { SetMetersVisible(); };
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{DelayOnButton, SoloDelay, SoloLevel,
                                                             AutoSoloEnabledButton, DualSoloLCDButton,
                                                             HeadphonesButton})
    c->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  SoloDelay->OnValueChange = [this](ui::TObject* s) { RotaryValueChange(s); };
  SoloLevel->OnValueChange = [this](ui::TObject* s) { RotaryValueChange(s); };
  SoloTrimReadout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  SoloLevelReadout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  SoloDelayReadout->OnValueChange = [this](ui::TObject*) { SoloDelayReadoutValueChange(); };
  SoloDelayReadout->OnChange = [this](ui::TObject*) { DelayEntered(); };
  NumKeyboardButton->OnChange = [this](ui::TObject*) { NumKeyboardButtonChange(); };
  ClearSafesButton->OnChange = [this](ui::TObject*) { ClearSafesButtonChange(); };
  ToMonitorsButton->OnChange = [this](ui::TObject*) { ToMonitorsButtonChange(); };
  // The key shows the opposite of the controller, and this keeps it right when the controller is
  // moved from elsewhere.
  SoloOffButton->OnValueChange = [this](ui::TObject*) { ToMonitorsButton->SetValue(SoloOffButton->Value() ? 0 : 1); };
  OmniSoloButton->OnChange = [this](ui::TObject*) { OmniSoloButtonChange(); };
  OmniSoloButton->OnValueChange = [this](ui::TObject*) { OmniSoloButtonValueChange(); };
  NoSoloRouteLabel->OnValueChange = [this](ui::TObject*) { NoSoloRouteLabelValueChange(); };
  for (tKXLabel32* l : {SendRouteLabel, ReturnRouteLabel, DirectOutsLabel, OmniSoloRouteLabel, TitleLabel3,
                        TitleLabel4})
    l->OnValueChange = [this, l](ui::TObject*) { RouteLabelValueChange(l); };
  NoSoloInputButton->OnChange = [this](ui::TObject*) { RoutingButtonChange(NoSoloInputButton, 2); };
  InsertRoutingButton->OnChange = [this](ui::TObject*) { RoutingButtonChange(InsertRoutingButton, 1); };
  DirectRoutingButton->OnChange = [this](ui::TObject*) { RoutingButtonChange(DirectRoutingButton, 0); };
  SoloMixButton->OnChange = [this](ui::TObject*) { SoloMixButtonChange(); };
  FloatingSoloMetersButton->OnChange = [this](ui::TObject*) { FloatingMetersButtonChange(); };
  for (tKXButton32* b : AssignButtons) b->OnChange = [this, b](ui::TObject*) { AssignButtonChange(b); };
  for (tKXButton32* b : {MasterFaderButton, SpeakerVolumeButton})
    b->OnChange = [this, b](ui::TObject*) { AssignButtonChange(b); };

  OnPaint = [this](ui::TObject*) { FormPaint(); };
  SIPTimer = std::make_unique<sys::TTimer>();
  SIPTimer->SetInterval(kSoloChannelSIPInterval);
  // Stays off until a touch on the SIP key starts it. A running timer is also the sign that a hold
  // is under way.
  SIPTimer->SetEnabled(false);
  SIPTimer->SetOnTimer([this] { SIPTimerBeat(); });

  FitCaptions(this);
  AssignMouseHandlerAndVisualProperties(this);
  ui::NotifyLoaded(this);
  SetVisible(false);
  if (Solo1)
    SoloChannelForm1 = this;
  else
    SoloChannelForm2 = this;
}

// Null when no buss is set or when the channel has no solo module; the callers test for it.
tSoloModule* TSoloChannelForm::SoloModule() const {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  return ch ? dynamic_cast<tSoloModule*>(ch->FindFirstModule(mtSolo)) : nullptr;
}

TSoloChannelForm* TSoloChannelForm::Other() const { return Solo1 ? SoloChannelForm2 : SoloChannelForm1; }

// Reads the value asked for last, not the one in force, so the layout is right straight after a
// touch. A missing module or a mode of 0 counts as stereo. The clamp to 1..8 also protects
// PositionMeters, which uses the result less 1 as a table index.
int TSoloChannelForm::CurrentMode() const {
  tSoloModule* m = SoloModule();
  if (!m || !m->SoloModeControl) return 2;
  const int mode = int(std::lround(m->SoloModeControl->NextValue));
  return mode == 0 ? 2 : std::clamp(mode, 1, 8);
}

// Gives the strip its buss and then brings everything that depends on it up to date. Without a
// solo module it stops after the base's part, so the keys and meters stay as they were.
void TSoloChannelForm::SetChannel(tConsoleList* aChannel) {
  TChannelForm::SetChannel(aChannel);
  tSoloModule* m = SoloModule();
  if (!m) return;
  ChannelListChanged();
  AssignChannelStrip(0, m->BussNumber());
  SetAssignButtons();
  SetStereoMode();
  const int maxMode = TheConsole ? TheConsole->MaxSurroundMode() : 2;
  const int signals = m->MaxSignals;
  // A width is offered only if both the console's widest mode and the signals of this module reach
  // it. With a console mode of 6 and four signals, for example, LCR and LCRS are open and 5.1 is
  // not.
  const bool lcr = maxMode >= 3 && signals >= 3;
  LCRButton->SetEnabled(lcr);
  LCRSButton->SetEnabled(maxMode >= 4 && signals >= 4);
  Surround51Button->SetEnabled(maxMode >= 6 && signals >= 6);
  tSoloModule* solo1 = SoloChannelForm1 ? SoloChannelForm1->SoloModule() : nullptr;
  Surround71Button->SetEnabled(Solo1 && maxMode > 7 && solo1 && solo1->MaxSignals > 7);
  SoloSurroundButton->SetEnabled(lcr);
  SetFloatingMetersButton();
  SetDualSoloButton();
  // The readouts are refreshed by hand here, so they are right for the new buss even if no value
  // changed when it was set.
  NoSoloRouteLabelValueChange();
  SoloReadouts(AFLRoundButton);
  SoloReadouts(SoloClearButton);
}

// Writes one line per channel on the auto-solo list, number then title. IDs that the console no
// longer finds are passed over, so the text may have fewer lines than the list has entries.
void TSoloChannelForm::ChannelListChanged() {
  tSoloModule* m = SoloModule();
  std::string text;
  if (m)
    for (uint16_t id : m->AutoSoloList) {
      tChannel* ch = TheConsole ? TheConsole->FindChannelID(id) : nullptr;
      if (!ch) continue;
      std::string number;
      ch->GetFormattedNumber(number);
      if (!text.empty()) text += "\r";
      text += number + " " + ch->DataRec.Title;
    }
  ChannelListFrame->SetCaption(text);
}

// The first buss takes switches 43 to 45 and rotary 3, any other 47 to 49 and rotary 2; switch 46,
// solo in place, goes to the first alone. ReleaseSurface goes through the same numbers, so a
// number added here has to be added there.
void TSoloChannelForm::AssignChannelStrip(int aWS, int aStrip) {
  nStrip = 0;
  const bool first = aStrip == 0;
  AssignSurfaceSwitch(aWS, first ? 43 : 47, AFLRoundButton);
  AssignSurfaceSwitch(aWS, first ? 44 : 48, SoloSingleButton);
  AssignSurfaceSwitch(aWS, first ? 45 : 49, SoloClearButton);
  if (first) AssignSurfaceSwitch(aWS, 46, SIPButton);
  AssignSurfaceRotary(aWS, first ? 3 : 2, SoloTrim);
  SoloReadouts(SoloClearButton);
}

// Looks at what each switch holds now instead of clearing by number, because the other strip or
// another panel may have taken it since.
void TSoloChannelForm::ReleaseSurface() {
  // The keys and the encoder let go of this strip's controls only.
  tSurfaceAssignRec* r = SurfaceRecord(0);
  if (!r) return;
  for (int sw : {43, 44, 45, 46, 47, 48, 49})
    if (tIndicator32* c = r->Switches[size_t(sw)];
        c && (c == AFLRoundButton || c == SoloSingleButton || c == SoloClearButton || c == SIPButton))
      AssignSurfaceSwitch(0, sw, nullptr);
  for (int rot : {2, 3})
    if (r->Rotaries[size_t(rot)] == SoloTrim) AssignSurfaceRotary(0, rot, nullptr);
}

// Lays out everything that depends on the width. It runs after a touch on a width key, after the
// mode controller changes and when a buss is set, so it must be fit to run repeatedly. The strip's
// own controls come first, then the other forms that show the same buss.
void TSoloChannelForm::SetStereoMode() {
  SetMetersVisible();
  PositionMeters();
  SurroundButtonListFrame->SetVisible(false);
  const int mode = CurrentMode();
  ShowWidthButtons(mode);
  if (tSoloModule* m = SoloModule()) {
    // Set in opposition: the hidden key follows the controller and the visible one shows its
    // reverse.
    SoloOffButton->SetValue(SoloChannelOn(m->ToSpeakersOffControl) ? 1 : 0);
    ToMonitorsButton->SetValue(SoloChannelOn(m->ToSpeakersOffControl) ? 0 : 1);
  }
  // Every other screen of the buss lays itself out for the width.
  if (auto* ch = dynamic_cast<tChannel*>(Channel); ch && ch->ChannelForms)
    for (int32_t k = 0; k < ch->ChannelForms->Count(); ++k)
      if (auto* bay = dynamic_cast<TSoloChanstripForm*>(static_cast<TChannelForm*>(ch->ChannelForms->Items(k))))
        bay->SetStereoMode();
  // The outputs panel of surface 0 showing this buss follows the width.
  if (auto* panel = dynamic_cast<TChannelOutputsForm*>(ScreenPanel(0, tStripPanel::Feeds));
      panel && panel->Channel == Channel && Channel)
    panel->SetChannel(Channel);
}

// Mode 6 lights surround and 5.1, mode 2 lights stereo alone. Modes 5 and 7 have no key in the
// list, so only the surround key lights for them.
void TSoloChannelForm::ShowWidthButtons(int Mode) {
  SoloMonoButton->SetValue(Mode == 1 ? 1 : 0);
  SoloStereoButton->SetValue(Mode == 2 ? 1 : 0);
  SoloSurroundButton->SetValue(Mode > 2 ? 1 : 0);
  for (tKXButton32* b : {LCRButton, LCRSButton, Surround51Button, Surround71Button})
    b->SetValue(b->HelpContext == Mode ? 1 : 0);
}

// Shows the meters that the width uses: 1 has the left one alone, 4 has L, C, R and one surround,
// 6 adds Sr and the sub, and 8 brings in LC and RC. While solo in place is on, the meters, their
// scale, the mono key and the monitors key are all hidden, so this also runs when the SIP key's
// value changes.
void TSoloChannelForm::SetMetersVisible() {
  tSoloModule* m = SoloModule();
  const bool v = !(m && SoloChannelOn(m->SoloInPlaceControl));
  const int w = CurrentMode();
  const bool shown[kMeters] = {v, v && w > 7, v && w > 2, v && w > 7, v && w > 1, v && w > 3, v && w > 4, v && w > 5};
  for (int i = 0; i < kMeters; ++i) {
    Meters[size_t(i)]->SetVisible(shown[i]);
    // A single mono meter isn't a left one, so its L is left out.
    MeterLabels[size_t(i)]->SetVisible(shown[i] && (i != mL || w > 1));
  }
  if (MeterScale) MeterScale->SetVisible(v);
  SoloMonoButton->SetVisible(v);
  ToMonitorsButton->SetVisible(v);
  if (!Solo1) SoloSurroundButton->SetVisible(false);
}

void TSoloChannelForm::PositionMeters() {
  const int w = CurrentMode();
  const auto& row = kSoloChannelMeterX[w - 1];
  for (int c = 0; c < 6; ++c) {
    // A place of -1 marks a meter that this width doesn't show; it stays where it was, as
    // SetMetersVisible hides it.
    if (row[c] < 0) continue;
    const tMeter m = kSoloChannelTableColumns[c];
    Meters[size_t(m)]->SetLeft(row[c]);
    // Centres a label of 8 over a meter of 5: with the meter at 41 the label goes to 41 + 2 - 4 =
    // 39.
    MeterLabels[size_t(m)]->SetLeft(row[c] + kSoloChannelMeterWidth / 2 - kSoloChannelLabelWidth / 2);
  }
  // Only width 8 shows these two. There they fill the gaps of the last table row: L 17, LC 23, C
  // 29, RC 35 and R 41, each 6 apart.
  Meters[mLC]->SetLeft(kSoloChannelLCX);
  Meters[mRC]->SetLeft(kSoloChannelRCX);
  if (MeterScale) MeterScale->SetLeft(Meters[mL]->Left() - 10 - MeterScale->Width() + kSoloChannelMeterWidth);
  MeterLabels[mSl]->SetCaption(w == 4 ? "S" : "Sl");
  OutputsAFLOnlyLabel->SetLeft(w == 6 ? 72 : 66);
}

// Sets the width from the key's HelpContext. The keys are lit from the controller and not from the
// touch, so a refused or repeated touch leaves the right one on.
void TSoloChannelForm::MonoStereoButtonChange(tKXButton32* Sender) {
  SurroundButtonListFrame->SetVisible(false);
  tSoloModule* m = SoloModule();
  const int mode = CurrentMode();
  if (!m || !m->SoloModeControl) return;
  if (Sender->HelpContext == mode) {
    // Touching the width already chosen keeps it.
    ShowWidthButtons(mode);
    return;
  }
  tController* c = m->SoloModeControl;
  if (!c->SecurityCheck(Screen)) {
    // Refused: the width in force is shown again, with 0 read as stereo as in CurrentMode.
    ShowWidthButtons(int(std::lround(c->OutputValue)) == 0 ? 2 : int(std::lround(c->OutputValue)));
    return;
  }
  c->SetFromSurfaceNow(SoloChannelOption(Screen), float(Sender->HelpContext));
  // Inputs fed from this solo are cleared once the width has changed, and the message appears only
  // if the console reports that it cleared some.
  if (TheConsole && TheConsole->UnrouteInputsUsingSolo(Channel->ChannelID())) ShowInformation(kSoloChannelUnrouted, 0);
  SetStereoMode();
}

// Opens or closes the list of surround widths. The key itself chooses nothing, so its lamp is set
// back to say whether the present width is a surround one.
void TSoloChannelForm::SoloSurroundButtonChange() {
  const int mode = CurrentMode();
  const bool open = !SurroundButtonListFrame->Visible();
  SurroundButtonListFrame->SetVisible(open);
  if (open) {
    ShowWidthButtons(mode);
    if (!Solo1) Surround71Button->SetEnabled(false);
  }
  SoloSurroundButton->SetValue(mode > 2 ? 1 : 0);
}

void TSoloChannelForm::SoloControllerChange(ui::TObject* Sender) {
  auto* ind = dynamic_cast<tIndicator32*>(Sender);
  tController* c = BoundController(ind);
  if (!ind || !c) return;
  // Stops a press on clear that has nothing to clear: the controller is at 0, isn't flashing, and
  // the change isn't an echo of its own value. A press while something is soloed goes on to the
  // controller.
  if (ind == SoloClearButton && ind->Value() != 0 && c->OutputValue == 0 && c->FlashLevel == 0 &&
      !(c->Changes & chBindingEcho)) {
    // Nothing is soloed: the key springs back.
    ind->SetValue(0);
  } else {
    // The display-update bit, a flashing control and the surface's option
    // flag are the base's.
    UpdateController(c, ind->CurveValue());
  }
  SoloReadouts(ind);
}

// Called for one control at a time. AFL/PFL and single/multi are redrawn together whichever of the
// two keys is passed, so SetChannel needs to pass just one of them.
void TSoloChannelForm::SoloReadouts(tIndicator32* Control) {
  if (Control == AFLRoundButton || Control == SoloSingleButton) {
    const bool afl = AFLRoundButton->Value() != 0;
    AFLReadout1->Font.Color = afl ? gfx::clLime : gfx::clGray;
    AFLReadout0->Font.Color = afl ? gfx::clGray : gfx::clLime;
    const bool single = SoloSingleButton->Value() != 0;
    SoloSingleReadout1->Font.Color = single ? gfx::clRed : gfx::clGray;
    SoloSingleReadout0->Font.Color = single ? gfx::clGray : gfx::clRed;
    for (tKXLabel32* l : {AFLReadout1, AFLReadout0, SoloSingleReadout1, SoloSingleReadout0}) l->Invalidate();
  }
  if (Control == SoloClearButton) {
    // The key's LED by its number in the section's LED table: row in the
    // high byte, place in the low byte.
    const int led = Solo1 ? kSoloChannelClearLED1 : kSoloChannelClearLED2;
    // LED 12 is row 0, place 12, and LED 0 is row 0, place 0. It is sent even when the key hasn't
    // changed, which lets AssignChannelStrip use this call to set the lamp of a key just assigned.
    SendSwitchLED(SurfacePort(0), led >> 8, led & 0xFF, SoloClearButton->Value() != 0 ? 1 : 0);
  }
}

// ---- Solo in place ----

void TSoloChannelForm::SIPButtonTouch() {
  tSoloModule* m = SoloModule();
  tController* c = m ? m->SoloInPlaceControl : nullptr;
  if (!c) return;
  if (c->FlashLevel != 0 || c->OutputValue != 0) {
    // Switching off needs no hold.
    UpdateController(c, 0);
    return;
  }
  // The key is put back to off, so it doesn't show solo in place as on before the hold is
  // complete.
  SIPButton->SetValue(0);
  SIPTimeCount = kSoloChannelSIPBeats;
  SIPTimer->SetEnabled(true);
}

// A timer still running means the key was let go too early, so the hold is dropped and the hint
// explains it. After a completed hold, or after switching off, the timer is stopped and the
// release does nothing.
void TSoloChannelForm::SIPButtonRelease() {
  if (!SIPTimer->Enabled()) return;
  SIPTimer->SetEnabled(false);
  SIPTimeCount = 0;
  ShowInformation(kSoloChannelSIPHint, Screen);
}

bool TSoloChannelForm::SIPTimerRunning() const { return SIPTimer && SIPTimer->Enabled(); }

void TSoloChannelForm::SIPTimerBeat() {
  if (!SIPTimer->Enabled()) return;
  // From 2, the first beat leaves 1 and waits, and the second reaches 0 and goes on to switch.
  if (--SIPTimeCount > 0) return;
  SIPTimer->SetEnabled(false);
  tSoloModule* m = SoloModule();
  // The finger has to be on the key still, and the buss may have gone during the hold, so both are
  // tested again before the controller is set.
  if (SIPButton->TouchCount <= 0 || !m || !m->SoloInPlaceControl) return;
  SIPButton->SetValue(1);
  UpdateController(m->SoloInPlaceControl, 1);
}

// ---- Auto-solo, monitors, OmniSolo ----

void TSoloChannelForm::ClearSafesButtonChange() {
  ClearSafesButton->SetValue(0);
  tSoloModule* m = SoloModule();
  if (!m || !m->SoloModeControl || !m->SoloModeControl->SecurityCheck(Screen)) return;
  const int bit = Solo1 ? 1 : 2;
  for (uint16_t id : m->AutoSoloList) {
    tChannel* ch = TheConsole ? TheConsole->FindChannelID(id) : nullptr;
    auto* f = ch ? dynamic_cast<tFaderModule*>(ch->FaderModule) : nullptr;
    if (!f || !f->SoloSafeControl) continue;
    const int safe = int(std::lround(f->SoloSafeControl->NextValue));
    // Bit 1 belongs to solo 1 and bit 2 to solo 2: a channel at 3 cleared from solo 1 becomes 3 &
    // ~1 = 2 and keeps its place with solo 2. Starting from NextValue takes in a change that
    // hasn't come into force yet.
    f->SoloSafeControl->NonSurfaceInputToAll(CurrentAutomationTime(), float(safe & ~bit));
  }
  m->AutoSoloList.clear();
  ChannelListChanged();
}

void TSoloChannelForm::ToMonitorsButtonChange() {
  tSoloModule* m = SoloModule();
  tController* c = m ? m->ToSpeakersOffControl : nullptr;
  if (!c) return;
  if (!c->SecurityCheck(Screen)) {
    ToMonitorsButton->SetValue(SoloChannelOn(c) ? 0 : 1);
    return;
  }
  // Key on sends 1 - 1 = 0, which lets the solo through to the speakers; key off sends 1.
  c->SetFromSurface(SoloChannelOption(Screen), float(1 - (ToMonitorsButton->Value() ? 1 : 0)));
}

void TSoloChannelForm::OmniSoloButtonChange() {
  tSoloModule* m = SoloModule();
  tController* c = BoundController(OmniSoloButton);
  if (!m || !c) return;
  const bool on = OmniSoloButton->Value() != 0;
  // With no buss chosen there is nothing to hear through, so the key goes back to the controller's
  // value. The command below still runs, so the operator can choose one.
  if (on && m->OmniSoloBussID() == 0) {
    OmniSoloButton->SetValue(SoloChannelOn(c) ? 1 : 0);
  } else {
    ControllerChange(OmniSoloButton);
    if (on && SessionStatusForm) SessionStatusForm->UpdateSoloMode();
  }
  if (on && CommandList) CommandList->Execute(kOmniSoloCommand, 0, m->BussNumber(), 1, true);
}

// Does for a change from outside what OmniSoloButtonChange does for a touch. An echo, a switch-off
// or a finger on the key ends it early; without the touch test the command would run twice for one
// press.
void TSoloChannelForm::OmniSoloButtonValueChange() {
  tController* c = BoundController(OmniSoloButton);
  if (!c || (c->Changes & chBindingEcho) || !SoloChannelOn(c) || OmniSoloButton->TouchCount > 0) return;
  // Turned on from elsewhere.
  if (SessionStatusForm) SessionStatusForm->UpdateSoloMode();
  if (tSoloModule* m = SoloModule(); m && CommandList) CommandList->Execute(kOmniSoloCommand, 0, m->BussNumber(), 1, true);
}

// ---- Routing ----

bool TSoloChannelForm::OpenedOutputsPanel() const {
  TChannelForm* p = ScreenPanel(0, tStripPanel::Feeds);
  return p && p->MainChannelForm == this;
}

// The three routing keys share one panel, so whatever is open is closed first and the other two
// keys go off. A key that went off ends there, which makes a second touch close the panel.
void TSoloChannelForm::RoutingButtonChange(tKXButton32* Sender, int RouteView) {
  const bool on = Sender->Value() != 0;
  if (ScreenPanel(0, tStripPanel::Feeds)) CloseScreenPanel(0, tStripPanel::Feeds);
  for (tKXButton32* b : {NoSoloInputButton, InsertRoutingButton, DirectRoutingButton})
    if (b != Sender) b->SetValue(0);
  RoutingCaller = nullptr;
  if (!on || !Channel) return;
  // Set before the panel is opened, because AssignFeedsForm places the panel by this key.
  RoutingCaller = Sender;
  DisplayFeedsForm(RouteView);
  if (auto* outputs = dynamic_cast<TChannelOutputsForm*>(ScreenPanel(0, tStripPanel::Feeds)))
    outputs->CallingButton = Sender;
}

void TSoloChannelForm::AssignFeedsForm(TChannelForm& Panel) {
  Panel.MainChannelForm = this;
  tKXButton32* b = RoutingCaller ? RoutingCaller : DirectRoutingButton;
  // The panel goes under its key, unless it would then pass the bottom at 768. With the key's
  // lower edge at 500, a panel of 300 would end at 800, so it goes above the key instead, but no
  // higher than 32.
  int top = Top() + b->Top() + b->Height();
  if (top + Panel.Height() > kSoloChannelScreenBottom)
    top = std::max(kSoloChannelScreenTop, Top() + b->Top() - Panel.Height());
  // Starts level with the key and is pushed left as far as the screen's edge requires.
  int left = std::clamp(Left() + b->Left(), 0, kSoloChannelScreenWidth - Panel.Width());
  Panel.SetBounds(left, top, Panel.Width(), Panel.Height());
  Panel.SetChannel(Channel);
  Panel.Show();
  ui::RaiseFormWindow(&Panel);
}

// Shows the route by name, or "none" when the controller gives no text or there is no controller.
void TSoloChannelForm::NoSoloRouteLabelValueChange() {
  tController* c = BoundController(NoSoloRouteLabel);
  std::string text;
  if (c) c->GetStringValue(false, text, c->OutputValue);
  NoSoloRouteLabel->SetCaption(text.empty() ? "none" : text);
  // An open set-up of this buss shows the route again.
  if (TChannelForm* p = ScreenPanel(0, tStripPanel::Feeds); p && p->Channel == Channel && Channel)
    p->SetChannel(Channel);
}

void TSoloChannelForm::RouteLabelValueChange(tKXLabel32* Label) {
  tController* c = BoundController(Label);
  if (!c) return;
  std::string text;
  c->GetStringValue(false, text, c->OutputValue);
  if (Label == SendRouteLabel) text = "S:" + text;
  if (Label == ReturnRouteLabel) text = "R:" + text;
  // The prefix goes on before the cut, so it counts among the 31 characters.
  Label->SetCaption(text.substr(0, 31));
}

// ---- Delay ----

void TSoloChannelForm::ChooseTouchTurnTarget(tIndicator32*& Control, tIndicator32*& Switch) {
  if (Control == SoloDelay) Switch = DelayOnButton;
  if (Control == SoloLevel) Switch = nullptr;
}

void TSoloChannelForm::SetDelayCurve() {
  // These limits serve more than the rotary: DelayEntered passes them on as the range for a typed
  // delay.
  SoloDelay->SetCurveMin(0);
  if (SoloChannelWholeMs()) {
    SoloDelay->SetCurveMax(kSoloChannelWholeMsTop);
    SoloDelay->SetCurveType(cv_Lin);
  } else {
    SoloDelay->SetCurveMax(kSoloChannelDelayTop);
    SoloDelay->SetCurveType(cv_Sqr);
  }
}

// Shows the delay in force. In whole milliseconds 0.0254 s is 25.4 and shows as 25; otherwise the
// solo group's unit decides, and FormatDelay sets the unit label along with the text.
void TSoloChannelForm::SoloDelayReadoutValueChange() {
  tController* c = BoundController(SoloDelayReadout);
  if (!c) return;
  std::string text;
  if (SoloChannelWholeMs()) {
    text = std::to_string(int(std::lround(c->OutputValue * 1000)));
    SoloDelayUnitLabel->SetCaption("mS");
  } else {
    FormatDelay(SoloDelayUnitLabel, cgSolo, text, c->OutputValue);
  }
  // The unit always follows; an entry being typed keeps its text.
  if (!SoloDelayReadout->Editor) SoloDelayReadout->SetCaption(text.substr(0, 31));
}

// Enlarges the readout while a value is typed and brings it back after. The left edge is kept and
// just the bold bit of the font style is changed.
void TSoloChannelForm::SetDelayReadoutLarge(bool Large) {
  tKXLabel32* r = SoloDelayReadout;
  if (Large) {
    r->SetBounds(r->Left(), 160, 32, 17);
    r->Font.Size = 9;
    r->Font.Style = uint8_t(r->Font.Style | gfx::fsBold);
  } else {
    r->SetBounds(r->Left(), 164, 25, 13);
    r->Font.Size = 7;
    r->Font.Style = uint8_t(r->Font.Style & ~gfx::fsBold);
  }
  r->Invalidate();
}

// Opens the keypad on the delay readout or, when the key went off or the lock refuses, puts the
// readout back. An editor still open is closed first, so there is no second one on the same
// readout.
void TSoloChannelForm::NumKeyboardButtonChange() {
  if (SoloDelayReadout->Editor) SoloDelayReadout->EditorExit(SoloDelayReadout->Editor);
  tController* c = BoundController(SoloDelay);
  if (!NumKeyboardButton->Value() || !c || !c->SecurityCheck(Screen)) {
    NumKeyboardButton->SetValue(0);
    SetDelayReadoutLarge(false);
    SoloDelayReadoutValueChange();
    return;
  }
  SoloDelayReadoutValueChange();
  SetDelayReadoutLarge(true);
  // KeyPadMode is shared by all keypads. It is 3 only while this editor is being opened and goes
  // back at once, so the next keypad isn't affected.
  const uint8_t mode = KeyPadMode;
  KeyPadMode = 3;
  SoloDelayReadout->Edit();
  SetKeyPadCallingButton(NumKeyboardButton);
  KeyPadMode = mode;
  if (!SoloDelayReadout->Editor) return;
  // The editor's own key handler is kept and called from the new one, so Enter and the digits work
  // as before and only Escape is treated differently.
  auto own = SoloDelayReadout->Editor->OnKeyPress;
  SoloDelayReadout->Editor->OnKeyPress = [this, own](ui::TObject* s, char& k) {
    const bool escape = k == 27;
    if (escape) {
      // Escape: the entry is dropped and the editor closes as on Enter.
      if (SoloDelayReadout->Editor) SoloDelayReadout->Editor->Modified = false;
      k = 13;
    }
    if (own) own(s, k);
    if (escape) {
      NumKeyboardButton->SetValue(0);
      SetDelayReadoutLarge(false);
      SoloDelayReadoutValueChange();
    }
  };
  const tGroup* g = tConsole::FindGroup(cgSolo);
  ShowKeyPadDelayUnits(SoloDelayReadout->Editor, g ? g->DelayUnits : 0, g ? g->RepeatsPerBar : 4,
                       [this](ui::TObject* s) { DelayUnitsButtonChange(static_cast<tKXButton32*>(s)); });
  // The beats a bar that the bpm unit counts in, beside the units.
  for (TKeyPadForm* k : KeyPads)
    if (k->Editor == SoloDelayReadout->Editor) {
      for (tKXButton32* b : {k->DecBPBButton, k->IncBPBButton}) b->SetVisible(true);
      for (tKXLabel32* l : {k->BPBReadout, k->BPBLabel}) l->SetVisible(true);
    }
}

// Takes the typed text in the unit shown beside it. Text that gives no value, or the value already
// in force, sends nothing. In each case the key goes off and the readout returns to its small size
// with the controller's value.
void TSoloChannelForm::DelayEntered() {
  tController* c = BoundController(SoloDelay);
  if (c) {
    const std::string unit = SoloChannelWholeMs() ? std::string("mS") : SoloDelayUnitLabel->Caption();
    const std::optional<float> seconds =
        ParseUnitValue(SoloDelayReadout->Caption(), unit, SoloDelay->CurveMin(), SoloDelay->CurveMax());
    if (seconds && *seconds != c->OutputValue) c->SetFromSurfaceNow(SoloChannelOption(Screen), *seconds);
  }
  NumKeyboardButton->SetValue(0);
  SetDelayReadoutLarge(false);
  SoloDelayReadoutValueChange();
}

// Key numbers 0 to 5 choose a unit, while 10 and 11 take one beat off the bar or add one. The beat
// count is read before the command; the group is read again after it, so that the keypad shows the
// new unit and count.
void TSoloChannelForm::DelayUnitsButtonChange(tKXButton32* Button) {
  if (!Button || !CommandList) return;
  const int tag = DelayUnitKeyNumber(Button);
  const tGroup* g = tConsole::FindGroup(cgSolo);
  const int beats = g ? g->RepeatsPerBar : 4;
  if (tag >= 0 && tag <= kSoloChannelTypedUnitKeys)
    CommandList->Execute(kOptionsCommandGroup, optOutputDelayUnits, 0, tag, true);
  else if (tag == kSoloChannelFewerBeatsKey && beats >= kSoloChannelFewestBeats)
    CommandList->Execute(kOptionsCommandGroup, optRepeatsPerBar, 0, beats - 1, true);
  else if (tag == kSoloChannelMoreBeatsKey && beats <= kSoloChannelMostBeats)
    CommandList->Execute(kOptionsCommandGroup, optRepeatsPerBar, 0, beats + 1, true);
  SoloDelayReadoutValueChange();
  if (SoloDelayReadout->Editor)
    ShowKeyPadDelayUnits(SoloDelayReadout->Editor, g ? g->DelayUnits : 0, g ? g->RepeatsPerBar : 4,
                         [this](ui::TObject* s) { DelayUnitsButtonChange(static_cast<tKXButton32*>(s)); });
}

// Changes the rotary between the two delay laws without changing the delay. The same delay lies at
// another point of the new curve, so the rotary is set again from the controller. The echo flag
// stands meanwhile, so that this move isn't taken for the operator's, and it must be cleared again
// afterwards.
void TSoloChannelForm::SwitchDelayWholeMilliseconds() {
  tController* c = BoundController(SoloDelay);
  if (c) c->Changes |= chBindingEcho;
  SetDelayCurve();
  if (c) {
    SoloDelay->SetCurveValue(c->OutputValue);
    c->Changes &= uint16_t(~chBindingEcho);
  }
  SoloDelayReadoutValueChange();
}

// ---- Panels ----

void TSoloChannelForm::SoloMixButtonChange() {
  auto* open = dynamic_cast<TSoloMatrixForm*>(OpenPanels().Find<ISoloMixPanel>());
  if (open && open->CallingButton == SoloMixButton) {
    open->ClosePanel();
    SoloMixButton->SetValue(0);
    return;
  }
  if (!SoloMixButton->Value()) return;
  if (OpenedOutputsPanel()) CloseScreenPanel(0, tStripPanel::Feeds);
  ui::TComponent* owner = Owner() ? Owner() : this;
  OpenSoloMatrixPanel(owner, SoloMixButton, 0, 0, Left(), Top() + SoloMixButton->Top() + SoloMixButton->Height());
  // Lit by whether a panel is really open, not by the touch.
  SoloMixButton->SetValue(OpenPanels().Find<ISoloMixPanel>() ? 1 : 0);
}

void TSoloChannelForm::FloatingMetersButtonChange() {
  if (!Channel || !CommandList) return;
  CommandList->Execute(kFloatingMeterCommand, FloatingSoloMetersButton->Value() ? 1 : 9, Channel->ChannelID(), 0, true);
  // The key is set from the channel's record after the command, so it shows what the command did
  // and not what was touched.
  SetFloatingMetersButton();
}

void TSoloChannelForm::SetFloatingMetersButton() {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  FloatingSoloMetersButton->SetValue(ch && ch->DataRec.FloatingMeterView >= 64 ? 1 : 0);
}

void TSoloChannelForm::SetDualSoloButton() { DualSoloLCDButton->SetVisible((ConsoleRec.ExtraOptions & kSoloChannelDualSoloBit) != 0); }

void TSoloChannelForm::SetAssignButtons() {
  const uint16_t id = Channel ? Channel->ChannelID() : 0;
  for (tKXButton32* b : AssignButtons) {
    // An entry holds a channel ID. The test for 0 below keeps a strip without a buss from lighting
    // the keys of empty entries.
    const uint16_t held = ConsoleLayout.MasterFaderChannelIDs[size_t(SoloChannelMasterFaderEntry(b->HelpContext))];
    b->SetValue(id != 0 && held == id ? 1 : 0);
  }
}

// The first two keys only exclude each other and send nothing. The four position keys assign this
// buss to a master fader or take it off, and are then set again from the console's layout, as they
// are after a refusal.
void TSoloChannelForm::AssignButtonChange(tKXButton32* Sender) {
  if (Sender == MasterFaderButton || Sender == SpeakerVolumeButton) {
    if (Sender->Value()) (Sender == MasterFaderButton ? SpeakerVolumeButton : MasterFaderButton)->SetValue(0);
    return;
  }
  if (!Channel || !CommandList || !CheckLiveSecurity(this, 2, Screen)) {
    SetAssignButtons();
    return;
  }
  const int pos = Sender->HelpContext;
  const int strip = std::abs(pos);
  // Upper: the master section's slot 0; lower: surface -1's slot 0.
  const int32_t slot = pos < 0 ? int32_t(uint32_t(0xFFFF) << 16) : 0;
  // Assigning packs the channel ID in the high half and the strip as a bit in the low half: ID
  // 0x0901 on strip 13 gives 0x09010000 | 0x2000 = 0x09012000. Taking off sends the plain strip
  // number, 13, instead of the bit.
  if (Sender->Value())
    CommandList->Execute(kSoloChannelFaderBanks, kSoloChannelAssignFader, slot,
                         int32_t(uint32_t(Channel->ChannelID()) << 16 | (1u << strip)), true);
  else
    CommandList->Execute(kSoloChannelFaderBanks, kSoloChannelUnassignFader, slot, strip, true);
  SetAssignButtons();
}

// Closes whatever stands over or beside the strip and puts out the keys that opened it. A feeds
// panel opened by another strip stays, but the mix panel is closed whoever opened it.
void TSoloChannelForm::ClosePopups() {
  if (OpenedOutputsPanel()) CloseScreenPanel(0, tStripPanel::Feeds);
  for (tKXButton32* b : {NoSoloInputButton, InsertRoutingButton, DirectRoutingButton}) b->SetValue(0);
  if (auto* open = dynamic_cast<TSoloMatrixForm*>(OpenPanels().Find<ISoloMixPanel>())) open->ClosePanel();
  SoloMixButton->SetValue(0);
  SurroundButtonListFrame->SetVisible(false);
}

void TSoloChannelForm::ShowStrip() {
  SetVisible(true);
  ui::RaiseFormWindow(this);
}

// The popups go first, since they are placed by the strip and would be left standing without it.
// ClearTouchTurn drops the hold on a control that can no longer be seen.
void TSoloChannelForm::HideStrip() {
  ClosePopups();
  ClearTouchTurn();
  SetVisible(false);
}

void TSoloChannelForm::SetMeterStandard(int aStandard) {
  if (MeterScale) MeterScale->SwitchMeterStandard(aStandard);
  for (tVMeter32* m : Meters) SetMeterStandardColours(m, aStandard);
}

// ---- Moving ----

void TSoloChannelForm::TouchForm(int State, int X, int Y) {
  switch (State) {
    case 1:
      ClosePopups();
      if (TSoloChannelForm* o = Other()) o->ClosePopups();
      for (TSoloChannelForm* f : {SoloChannelForm1, SoloChannelForm2})
        if (f) ui::RaiseFormWindow(f);
      TouchMoving = true;
      TouchPoint = {X, Y};
      break;
    case 3: {
      if (!TouchMoving) return;
      TSoloChannelForm* o = Other();
      const int pair = Width() + (o ? o->Width() : 0);
      // Solo 1 stands left of solo 2: the pair stays on the screen.
      const int minLeft = Solo1 ? 0 : (o ? o->Width() : 0);
      // With two strips of 280, solo 1 may stand from 0 to 1024 - 560 = 464 and solo 2 from 280 to
      // 1024 - 280 = 744, so neither leaves the screen whichever one is dragged.
      const int maxLeft = kSoloChannelScreenWidth - (Solo1 ? pair : Width());
      const int left = std::clamp(Left() + X - TouchPoint.X, minLeft, std::max(minLeft, maxLeft));
      const int top = std::clamp(Top() + Y - TouchPoint.Y, kSoloChannelScreenTop, kSoloChannelScreenBottom - Height());
      // The finger's last point is kept even when the strip was stopped at an edge, so the strip
      // follows at once when the finger turns back.
      TouchPoint = {X, Y};
      SetBounds(left, top, Width(), Height());
      // The partner is placed from the limited position and not from the finger's travel, so the
      // two can't drift apart.
      if (o) o->SetBounds(Solo1 ? left + Width() : left - o->Width(), top, o->Width(), o->Height());
      break;
    }
    default:
      TouchMoving = false;
      break;
  }
}

// Takes touches on the title labels for moving the strip and leaves the rest to the base. Once a
// move has begun, each touch message goes to TouchForm until one that isn't a move ends it, even
// if the finger is over another control.
void TSoloChannelForm::WndProc(sys::TMessage& msg) {
  if (msg.Msg == ui::UM_TOUCHSCREEN && Channel) {
    const int state = int(msg.WParam & 0xFF);
    // The 16-bit casts keep the sign: 0xFFF6 is -10, a finger to the left of the form, which
    // happens while the strip is stopped at an edge.
    const int x = int16_t(msg.LParam & 0xFFFF), y = int16_t((msg.LParam >> 16) & 0xFFFF);
    if (state == ui::tsTouch) {
      auto* c = FindTouchControl(x, y);
      if (c == TitleLabel2 || c == TitleLabel4 || c == TitleLabel5 || c == TitleLabel1) {
        TouchForm(1, Left() + x, Top() + y);
        msg.Result = 0;
        return;
      }
    } else if (TouchMoving) {
      // Adding the form's corner turns the point into screen coordinates, as TouchForm expects.
      TouchForm(state == ui::tsMove ? 3 : 0, Left() + x, Top() + y);
      msg.Result = 0;
      return;
    }
  }
  TChannelForm::WndProc(msg);
}

void TSoloChannelForm::FormPaint() { PaintFormBorder(this, 2); }
