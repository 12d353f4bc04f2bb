/*
 * Turns the multiband dynamics screen into that of an aux send node's processor. Each channel
 * change runs the inherited rebuild first and then hides what a node has no use for. Taking the
 * surface rows also binds controls to the selected-channel section and hooks a meter and a gate
 * indicator, whose changes go out to the surface LEDs; SectionBound records that hold so the
 * destructor can let go. The copy keys share their source node with the single-band screen through
 * PivexDynamicsCopySource.
 */
#include "screens/processing/pivex/DynamicsMultibandPivex.h"

#include <initializer_list>

#include "core/model/Channel.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "screens/processing/dynamics/ExpDynamicsFrames.h"
#include "screens/processing/pivex/DynamicsPivex.h"
#include "screens/processing/pivex/PivexCopy.h"
#include "screens/strips/StripPanels.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Rotary32.h"

namespace {

constexpr uint8_t kMidCompressorBand = 2;
constexpr uint8_t kAllGainParameter = 56, kAllThresholdParameter = 57, kMultibandSafeParameter = 245;

}  // namespace

TDynamicsMultibandPivexForm::TDynamicsMultibandPivexForm(ui::TComponent* Owner) : TDynamicsMultibandForm(Owner) {
  Name = "DynamicsMultibandPivexForm";
  SetLeft(854 - Width());
  StartStrip = 2;
  RowAssigned = 1;
  Label1->SetCaption("pivex");
  SafeExpButton->SetMessageHeader(StripHeader(kMultibandSafeParameter, mtDynamics));
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{LinkRouteLabel, CompLinkButton, CompLinkButtonLabel,
                                                             DynUndoButton}) {
    c->SetVisible(false);
    c->SetEnabled(false);
  }
  EQChannelLabel->SetWidth(130);
  // Hidden rotaries that carry the all-band parameters, so that one surface knob has a control to
  // be bound to; AssignModuleControllers hands them to the section in place of a single band's
  // knobs.
  CompAllThresholds =
      NewControl<tRotary32>(this, "CompAllThresholds", 0, 0, 30, 30, StripHeader(kAllThresholdParameter, mtDynamics));
  CompAllGains = NewControl<tRotary32>(this, "CompAllGains", 0, 0, 30, 30, StripHeader(kAllGainParameter, mtDynamics));
  for (tRotary32* r : {CompAllThresholds, CompAllGains}) {
    r->SetVisible(false);
    // Turned by the surface only: the turn itself is the operator's move.
    r->OnValueChange = [this](ui::TObject* s) { ControllerChange(s); };
  }
  ExpCopyToButton->SetCaption("copy");
  ExpCopyToButton->OnChange = [this](ui::TObject* s) { ExpCopyToButtonChange(s); };
  CopyFrame = NewPivexCopyFrame(this, CopyToButton, CopyFromNodeButton, CopyFromChannelButton);
  CopyToButton->OnChange = [this](ui::TObject* s) { CopyToButtonChange(s); };
  CopyFromNodeButton->OnChange = [this](ui::TObject* s) { CopyFromNodeButtonChange(s); };
  CopyFromChannelButton->OnChange = [this](ui::TObject* s) { CopyFromChannelButtonChange(s); };
}

TDynamicsMultibandPivexForm::~TDynamicsMultibandPivexForm() {
  // Needed when the form goes while still bound: once the base destructor runs, virtual calls no
  // longer reach this class's UnassignModuleControllers. Without the release the surface would be
  // left bound to freed controls.
  if (SectionBound) ReleasePivexSection(Screen);
}

void TDynamicsMultibandPivexForm::SetChannel(tConsoleList* aChannel) {
  TDynamicsMultibandForm::SetChannel(aChannel);
  // The inherited call may have built new frames, so the hiding has to follow it on every channel
  // change.
  if (GateFrame) GateFrame->HideGateKey();
  if (CompSCFrame)
    for (tIndicator32* c :
         std::initializer_list<tIndicator32*>{CompSCFrame->SideChainButton, CompSCFrame->SCLabel, CompSCFrame->SCRouteLabel})
      c->SetVisible(false);
  ExpCopyToButton->SetVisible(true);
  // The sections rebuilt for the channel stand over the open frame.
  if (CopyFrame->Visible()) BringChildToFront(CopyFrame);
  if (aChannel) SetCopyFromButton();
}

void TDynamicsMultibandPivexForm::AssignModuleControllers(int aWS) {
  TDynamicsMultibandForm::AssignModuleControllers(aWS);
  // Unlike the rows, the section is taken with touch-turn too.
  tPivexSection s;
  TExpCompressorBandFrame* mid = BandFrames[kMidCompressorBand];
  // The middle band stands for all three on the section's compressor switch and reduction LEDs.
  // Without its frame CompOn stays null and that switch is left free, while the all-band rotaries
  // are still bound.
  if (mid) s.CompOn = mid->CompOnRoundButton;
  s.CompThreshold = CompAllThresholds;
  s.CompGain = CompAllGains;
  if (GateFrame) {
    s.GateOn = GateFrame->GateOnRoundButton;
    s.GateThreshold = GateFrame->GateThreshold;
    GateFrame->GateRedInd->OnValueChange = [this](ui::TObject* o) { GateRedIndValueChange(o); };
  } else if (CompSCFrame) {
    // With no gate frame the side-chain compressor takes over the gate's switch and threshold
    // rotary.
    s.GateOn = CompSCFrame->CompOnRoundButton;
    s.GateThreshold = CompSCFrame->SCCompThreshold;
  }
  BindPivexSection(aWS, s);
  SectionBound = true;
  if (mid && mid->DynamicsGRMeter38) {
    mid->DynamicsGRMeter38->OnValueChange = [this](ui::TObject* o) { CompressorGRMeterValueChange(o); };
    // Called once by hand, since the handler otherwise waits for the next change and the LEDs
    // would keep showing an older value.
    CompressorGRMeterValueChange(mid->DynamicsGRMeter38);
  }
  // With no gate frame the handler gets null, skips the frame's part and has the lights turned
  // off.
  GateRedIndValueChange(GateFrame ? GateFrame->GateRedInd : nullptr);
}

void TDynamicsMultibandPivexForm::UnassignModuleControllers(int aWS) {
  TDynamicsMultibandForm::UnassignModuleControllers(aWS);
  // The section's controls are this screen's alone: freed on close and
  // before every rebuild, so that no surface input reaches a control
  // being rebuilt or gone.
  ReleasePivexSection(aWS);
  // Cleared so that a later destructor does not release again and wipe controls another screen has
  // bound since.
  SectionBound = false;
}

void TDynamicsMultibandPivexForm::DisplayDynamicsForm(int BandID) {
  TDynamicsMultibandForm::DisplayDynamicsForm(BandID);
  if (TChannelForm* node = ScreenPanel(Screen, tStripPanel::AuxNode)) node->AssignModules();
}

void TDynamicsMultibandPivexForm::ExpCopyToButtonChange(ui::TObject*) {
  TogglePivexCopyFrame(this, CopyFrame, ExpCopyToButton);
}

void TDynamicsMultibandPivexForm::HideCopyFrame() { HidePivexCopyFrame(CopyFrame, ExpCopyToButton); }

void TDynamicsMultibandPivexForm::CopyToButtonChange(ui::TObject*) {
  if (Channel) PivexDynamicsCopySource() = PivexRouteOf(Channel);
  SetCopyFromButton();
  CopyToButton->SetValue(0);
  HideCopyFrame();
}

void TDynamicsMultibandPivexForm::CopyFromNodeButtonChange(ui::TObject*) {
  CopyDynamicsFrom(PivexDynamicsCopySource());
  // Back to 0 whether or not anything was copied: the key triggers an action and holds no state.
  CopyFromNodeButton->SetValue(0);
  HideCopyFrame();
}

void TDynamicsMultibandPivexForm::CopyFromChannelButtonChange(ui::TObject*) {
  // Goes from the processor to its node's route, then to that node's source channel, whose ID
  // CopyDynamicsFrom looks up.
  if (Channel) CopyDynamicsFrom(PivexChannelOf(PivexRouteOf(Channel)));
  CopyFromChannelButton->SetValue(0);
  HideCopyFrame();
}

void TDynamicsMultibandPivexForm::SetCopyFromButton() {
  ShowPivexCopyFrom(CopyFromNodeButton, PivexDynamicsCopySource(), PivexRouteOf(Channel));
}

void TDynamicsMultibandPivexForm::CopyDynamicsFrom(uint32_t anID) {
  auto* to = dynamic_cast<tChannel*>(Channel);
  tChannel* from = PivexCopySource(anID);
  if (!to || !from) return;
  for (uint8_t band : {0, 1}) CopyDynamicsModule(from->FindModule(mtDynamics, band), to->FindModule(mtDynamics, band));
}

void TDynamicsMultibandPivexForm::CopyDynamicsModule(tModule* FromModule, tModule* ToModule) {
  // Unlike the single-band screen, the type and gate mode go unmarked.
  CopyPivexModule(FromModule, ToModule, kPivexDynamicsSkip, false);
}

void TDynamicsMultibandPivexForm::GateRedIndValueChange(ui::TObject* Sender) {
  // The lambda set in AssignModuleControllers replaced the indicator's former handler, so the
  // frame's own reaction is called from here before the LEDs are refreshed.
  if (GateFrame) GateFrame->GateRedIndValueChange(Sender);
  SendPivexGateLights(Screen, GateFrame);
}

void TDynamicsMultibandPivexForm::CompressorGRMeterValueChange(ui::TObject* Sender) {
  SendPivexGainReduction(Screen, dynamic_cast<tIndicator32*>(Sender));
}
