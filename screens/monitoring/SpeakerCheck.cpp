/*
 * Builds a small touch panel for trying speakers one at a time, and the command that opens and
 * closes it. A press on a bound key goes through AudioControllerChange to its controller; a mode
 * change made elsewhere comes back through OnValueChange to SwitchSoloMute. The "mutes" key has no
 * controller and works by flipping "solos". One file-level pointer tells whether the panel is
 * open, kept by the command and the destructor. FormCreate must follow construction, as it sets
 * the first captions and mode.
 */
#include "screens/monitoring/SpeakerCheck.h"

#include <string>

#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/modules/ControlRoomModule.h"
#include "network/ConsoleNetwork.h"
#include "screens/monitoring/ControlRoomControls.h"
#include "screens/monitoring/Monitoring.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/NewControl.h"

namespace {

constexpr gfx::TColor kSpeakerCheckWhite = 0xFFFFFF, kSpeakerCheckKeyColour = 0x505050,
                       kSpeakerCheckModeLit = 0x00C0FF;
// The speaker keys stand as the speakers do around the listener: the
// fronts in a row, the sub in the middle, the surrounds behind.
constexpr int kSpeakerCheckKeyWidth = 56, kSpeakerCheckKeyHeight = 40;
// Columns step by 64, a 56 wide key and a gap of 8; rows step by 44, a 40 high key and a gap of 4.
// The mode keys end at 212 + 76 = 288, which leaves 12 at the right of the 300 wide form, as at
// the left.
constexpr int kSpeakerCheckCol0 = 12, kSpeakerCheckCol1 = 76, kSpeakerCheckCol2 = 140;
constexpr int kSpeakerCheckRow0 = 34, kSpeakerCheckRow1 = 78, kSpeakerCheckRow2 = 122;
constexpr int kSpeakerCheckModeLeft = 212, kSpeakerCheckModeWidth = 76;

TSpeakerCheckForm* SpeakerCheckForm = nullptr;

// The active colour set here lasts on the two mode keys; SwitchSoloMute later gives the speaker
// keys their own.
tKXButton32* SpeakerCheckKey(TSpeakerCheckForm* Form, const char* Name, const char* Caption, int Left, int Top,
                             int Width) {
  tKXButton32* b = NewKey(Form, Name, Caption, Left, Top, Width, kSpeakerCheckKeyHeight, true);
  b->Font.Color = kSpeakerCheckWhite;
  b->SetColor(kSpeakerCheckKeyColour);
  b->SetActiveColour(kSpeakerCheckModeLit);
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  return b;
}

}  // namespace

TSpeakerCheckForm::TSpeakerCheckForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "SpeakerCheckForm", kLeft, kTop, kWidth, kHeight) {
  SetTitle("Speaker Check");
  // The title stands clear of the close key on a panel this narrow.
  TitleLabel1->SetBounds(1, 1, kWidth - 56, 20);
  TitleLabel2->SetBounds(2, 2, kWidth - 56, 20);
  LeftSpeakerButton = SpeakerCheckKey(this, "LeftSpeakerButton", "L", kSpeakerCheckCol0, kSpeakerCheckRow0,
                                      kSpeakerCheckKeyWidth);
  CentreSpeakerButton = SpeakerCheckKey(this, "CentreSpeakerButton", "C", kSpeakerCheckCol1, kSpeakerCheckRow0,
                                        kSpeakerCheckKeyWidth);
  RightSpeakerButton = SpeakerCheckKey(this, "RightSpeakerButton", "R", kSpeakerCheckCol2, kSpeakerCheckRow0,
                                       kSpeakerCheckKeyWidth);
  SubSpeakerButton = SpeakerCheckKey(this, "SubSpeakerButton", "LFE", kSpeakerCheckCol1, kSpeakerCheckRow1,
                                     kSpeakerCheckKeyWidth);
  SLSpeakerButton = SpeakerCheckKey(this, "SLSpeakerButton", "Sl", kSpeakerCheckCol0, kSpeakerCheckRow2,
                                    kSpeakerCheckKeyWidth);
  SRSpeakerButton = SpeakerCheckKey(this, "SRSpeakerButton", "Sr", kSpeakerCheckCol2, kSpeakerCheckRow2,
                                    kSpeakerCheckKeyWidth);
  SoloSpeakersButton = SpeakerCheckKey(this, "SoloSpeakersButton", "solos", kSpeakerCheckModeLeft,
                                       kSpeakerCheckRow0, kSpeakerCheckModeWidth);
  MuteSpeakersButton = SpeakerCheckKey(this, "MuteSpeakersButton", "mutes", kSpeakerCheckModeLeft,
                                       kSpeakerCheckRow1, kSpeakerCheckModeWidth);

  // One index serves both arrays, so the order of SpeakerButtons counts, not the order in which
  // the keys were made: "LFE" is made fourth but stands at index 5 and gets parameter 110.
  const auto keys = SpeakerButtons();
  for (size_t i = 0; i < keys.size(); ++i) {
    tKXButton32* b = keys[i];
    BindControlRoomControl(b, speakercheck::kSpeakerParameters[i]);
    b->OnChange = [this, b](ui::TObject*) { AudioControllerChange(b); };
  }
  BindControlRoomControl(SoloSpeakersButton, speakercheck::kSoloMuteParameter);
  SoloSpeakersButton->OnChange = [this](ui::TObject*) { AudioControllerChange(SoloSpeakersButton); };
  // The mode changed by itself (from the surface, a peer): the panel
  // follows, unless it is the panel's own exchange.
  SoloSpeakersButton->OnValueChange = [this](ui::TObject*) {
    // While Toggling, the controller still has its old NextValue; a redraw now would set both keys
    // back before the new mode was handed over.
    if (!Toggling) SwitchSoloMute();
  };
  MuteSpeakersButton->OnChange = [this](ui::TObject*) { MuteSpeakersButtonChange(); };
  CloseButton->OnChange = [this](ui::TObject*) { ClosePanel(); };
  if (BoundControlRoomController(SoloSpeakersButton)) CRChannel = ChannelIDOf(cgMonitoring, 0);
}

TSpeakerCheckForm::~TSpeakerCheckForm() {
  if (SpeakerCheckForm == this) SpeakerCheckForm = nullptr;
  // The keys are unbound before the solos are cancelled, so the cancelling does not reach the keys
  // of a form that is going away.
  for (tKXButton32* b : SpeakerButtons()) UnbindControlRoomControl(b);
  UnbindControlRoomControl(SoloSpeakersButton);
  // The check is over: no speaker may stay soloed or muted behind a
  // closed panel.
  if (ControlRoomModule) ControlRoomModule->CancelSpeakerSolos();
}

void TSpeakerCheckForm::FormCreate() {
  TTouchForm::FormCreate();
  EnlargeTouchRects(this, kTouchMargin);
  // Stays 0 when there is no console or channel; SetStereoMode then leaves the "L" key alone
  // enabled.
  int width = 0;
  if (TheConsole && CRChannel)
    if (tChannel* ch = TheConsole->FindChannelID(CRChannel)) width = ch->ChannelStereoMode();
  SetStereoMode(width);
  SwitchSoloMute();
}

// Width 2 enables L and R, 3 adds C, 4 adds the left surround key as "S", and 5 or more names that
// key "Sl" and adds Sr and LFE together.
void TSpeakerCheckForm::SetStereoMode(int Width) {
  const struct {
    tKXButton32* Key;
    const char* Caption;
    bool Enabled;
  } keys[] = {{LeftSpeakerButton, Width == 1 ? "M" : "L", true},
              {CentreSpeakerButton, "C", Width > 2},
              {RightSpeakerButton, "R", Width > 1},
              {SLSpeakerButton, Width == 4 ? "S" : "Sl", Width > 3},
              {SRSpeakerButton, "Sr", Width > 4},
              {SubSpeakerButton, "LFE", Width > 4}};
  for (const auto& k : keys) {
    k.Key->SetEnabled(k.Enabled);
    k.Key->SetCaption(k.Enabled ? k.Caption : "");
  }
}

void TSpeakerCheckForm::SwitchSoloMute() {
  const tController* mode = BoundControlRoomController(SoloSpeakersButton);
  // NextValue is read rather than the key, so the panel shows the mode the controller is going to.
  // The key's own value counts when nothing is bound.
  const bool solos = mode ? mode->NextValue != 0 : SoloSpeakersButton->Value() != 0;
  SoloSpeakersButton->SetValue(solos ? 1 : 0);
  MuteSpeakersButton->SetValue(solos ? 0 : 1);
  for (tKXButton32* b : SpeakerButtons()) b->SetActiveColour(solos ? speakercheck::kSoloColour : speakercheck::kMuteColour);
}

void TSpeakerCheckForm::AudioControllerChange(tIndicator32* Control) {
  tController* c = BoundControlRoomController(Control);
  if (!c) return;
  // The key has already moved when this runs, so a refused change has to be undone by showing the
  // controller's value again.
  if (c->SecurityCheck(0))
    c->SetFromSurface(false, Control->CurveValue());
  else
    ShowControllerValue(Control, c, true);
  // Runs after a refusal too: NextValue is unchanged then, so a refused press on "mutes" is taken
  // back on both keys.
  if (c->ID.Parameter == speakercheck::kSoloMuteParameter) SwitchSoloMute();
}

void TSpeakerCheckForm::MuteSpeakersButtonChange() {
  Toggling = true;
  // "mutes" at 1 puts "solos" at 0, and "mutes" at 0 puts "solos" at 1, so pressing the lit key
  // changes to the other mode.
  SoloSpeakersButton->SetValue(MuteSpeakersButton->Value() != 0 ? 0 : 1);
  AudioControllerChange(SoloSpeakersButton);
  Toggling = false;
}

void TSpeakerCheckForm::ClosePanel() {
  if (CommandList) CommandList->Execute(speakercheck::kGroup, speakercheck::kPanelSub, 0, 0, true);
}

// ---- The panel command ----

TSpeakerCheckForm* SpeakerCheckPanel() { return SpeakerCheckForm; }

void SpeakerCheckCommand(int32_t Index, int32_t Value, bool ToNetwork) {
  if (Value == 2) Value = 0;
  const bool open = SpeakerCheckForm != nullptr;
  const bool wanted = Value < 0 ? !open : Value != 0;
  // A toggle (-1) on an open panel gives wanted false and goes on to close it; 1 on an open panel
  // ends here, with nothing sent to peers.
  if (wanted == open) return;
  if (wanted) {
    ui::TComponent* owner = MonitoringPanel();
    if (!owner) owner = ScreenForms[0];
    SpeakerCheckForm = new TSpeakerCheckForm(owner);
    SpeakerCheckForm->FormCreate();
    SpeakerCheckForm->Show();
    SpeakerCheckForm->BringToFront();
    SetSpeakerCheckButton(true);
  } else {
    TSpeakerCheckForm* closing = SpeakerCheckForm;
    SpeakerCheckForm = nullptr;
    closing->FormClose();
    SetSpeakerCheckButton(false);
  }
  RefreshMenuRequired = true;
  // Peers get the resulting state, not the toggle, so a console whose panel stood the other way
  // ends up the same.
  if (ToNetwork) NetSendPanelCommand(speakercheck::kGroup, speakercheck::kPanelSub, Index, wanted ? 1 : 0, false);
}

void SpeakerCheckSetStereoMode(int Width) {
  if (SpeakerCheckForm) SpeakerCheckForm->SetStereoMode(Width);
}

void CloseSpeakerCheckPanel() {
  if (!SpeakerCheckForm) return;
  // The destructor sets SpeakerCheckForm to null, so a second call does nothing.
  delete SpeakerCheckForm;
  SetSpeakerCheckButton(false);
}

void InstallSpeakerCheckPanel() {
  EnsureCommandList();
  CommandList->CreateItem(speakercheck::kGroup, speakercheck::kPanelSub, "Speaker Check panel", 0,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            SpeakerCheckCommand(Index, v.Int, ToNetwork);
                          },
                          0, 1);
  TMasterForm::RegisterPanelState(speakercheck::kGroup, [] { return SpeakerCheckForm != nullptr; });
}
