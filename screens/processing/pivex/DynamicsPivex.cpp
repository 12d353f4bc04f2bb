/*
 * Binds the single-band dynamics screen to an aux send node's processor and holds the surface
 * helpers both Pivex dynamics screens use. After the inherited row assignment,
 * AssignModuleControllers collects whichever frames the channel has into a tPivexSection,
 * BindPivexSection writes it to the surface through ChannelFormHooks, and the meter and gate
 * handlers then feed the LEDs. Letting go is a bind of an empty section. The copy keys store a
 * node in one program-wide variable and later read it back as the copy source.
 */
#include "screens/processing/pivex/DynamicsPivex.h"

#include <initializer_list>

#include "core/model/Channel.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "screens/processing/dynamics/ExpDynamicsFrames.h"
#include "screens/processing/pivex/PivexCopy.h"
#include "screens/strips/StripPanels.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"

namespace {

constexpr int kCompOnSwitch = 53, kGateOnSwitch = 54;
constexpr int kCompGainRotary = 60, kCompThresholdRotary = 61, kGateThresholdRotary = 67;
// The centre surface has no selected-channel section.
constexpr int kCentreSurface = 3;
constexpr uint8_t kDynamicsSafeParameter = 245;

}  // namespace

uint32_t& PivexDynamicsCopySource() {
  static uint32_t source = 0;
  return source;
}

// Writes all five places, null ones included, so nothing from an earlier section lingers when the
// new one has fewer controls. A hook that is not set is skipped.
void BindPivexSection(int aWS, const tPivexSection& Section) {
  const auto& h = ChannelFormHooks;
  if (h.AssignSurfaceSwitch) {
    h.AssignSurfaceSwitch(aWS, kCompOnSwitch, Section.CompOn);
    h.AssignSurfaceSwitch(aWS, kGateOnSwitch, Section.GateOn);
  }
  if (h.AssignSurfaceRotary) {
    h.AssignSurfaceRotary(aWS, kCompThresholdRotary, Section.CompThreshold);
    h.AssignSurfaceRotary(aWS, kCompGainRotary, Section.CompGain);
    h.AssignSurfaceRotary(aWS, kGateThresholdRotary, Section.GateThreshold);
  }
}

void ReleasePivexSection(int aWS) { BindPivexSection(aWS, tPivexSection{}); }

void SendPivexGainReduction(int aWS, const tIndicator32* Meter) {
  if (aWS == kCentreSurface || !Meter || !ChannelFormHooks.SendGainReductionLEDs) return;
  ChannelFormHooks.SendGainReductionLEDs(aWS, 1, Meter->Value());
}

void SendPivexGateLights(int aWS, const TExpGateFrame* Gate) {
  if (aWS == kCentreSurface || !ChannelFormHooks.SendGateLEDs) return;
  if (!Gate) {
    // Sent rather than skipped, or lights lit for a previous gate would stay on.
    ChannelFormHooks.SendGateLEDs(aWS, false, 0, 0);
    return;
  }
  // The first flag is true when the red indicator reads 0, and the yellow value is doubled: red 0,
  // yellow 1, green 0 goes out as true, 2, 0.
  ChannelFormHooks.SendGateLEDs(aWS, Gate->GateRedInd->Value() == 0, 2 * Gate->GateYellowInd->Value(),
                                Gate->GateGreenInd->Value());
}

TDynamicsPivexForm::TDynamicsPivexForm(ui::TComponent* Owner) : TDynamicsForm(Owner) {
  Name = "DynamicsPivexForm";
  // Keeps the right edge at 854 whatever the width: a form 400 wide would start at 454.
  SetLeft(854 - Width());
  StartStrip = 2;
  Label1->SetCaption("pivex");
  SafeExpButton->SetMessageHeader(StripHeader(kDynamicsSafeParameter, mtDynamics));
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{LinkRouteLabel, CompLinkButton, CompLinkButtonLabel,
                                                             DynUndoButton}) {
    c->SetVisible(false);
    c->SetEnabled(false);
  }
  EQChannelLabel->SetWidth(130);
  ExpCopyToButton->SetCaption("copy");
  ExpCopyToButton->OnChange = [this](ui::TObject* s) { ExpCopyToButtonChange(s); };
  CopyFrame = NewPivexCopyFrame(this, CopyToButton, CopyFromNodeButton, CopyFromChannelButton);
  CopyToButton->OnChange = [this](ui::TObject* s) { CopyToButtonChange(s); };
  CopyFromNodeButton->OnChange = [this](ui::TObject* s) { CopyFromNodeButtonChange(s); };
  CopyFromChannelButton->OnChange = [this](ui::TObject* s) { CopyFromChannelButtonChange(s); };
}

TDynamicsPivexForm::~TDynamicsPivexForm() {
  // The inherited release runs as the plain screen's: the section is let
  // go here, before the controls it answers to go.
  if (SectionBound) ReleasePivexSection(Screen);
}

void TDynamicsPivexForm::SetChannel(tConsoleList* aChannel) {
  TDynamicsForm::SetChannel(aChannel);
  // A send's processor keys from nothing but itself.
  if (GateFrame) GateFrame->HideGateKey();
  if (CompSCFrame)
    for (tIndicator32* c :
         std::initializer_list<tIndicator32*>{CompSCFrame->SideChainButton, CompSCFrame->SCLabel, CompSCFrame->SCRouteLabel})
      c->SetVisible(false);
  ExpCopyToButton->SetVisible(true);
  // The sections rebuilt for the channel stand over the open frame.
  if (CopyFrame->Visible()) BringChildToFront(CopyFrame);
  // Skipped when the screen is detached with a null channel, as SetCopyFromButton asks for the
  // route of Channel.
  if (aChannel) SetCopyFromButton();
}

void TDynamicsPivexForm::AssignModuleControllers(int aWS) {
  TDynamicsForm::AssignModuleControllers(aWS);
  // With touch-turn the rows are assigned but the section is left alone; UnassignModuleControllers
  // makes the same test, so it does not free what was not taken.
  if (UsesTouchTurn) return;
  tPivexSection s;
  tIndicator32* meter = nullptr;
  // Fills the section from the frames present. A de-esser with a gate, for example, gets switch 53
  // and rotary 61 for itself, 54 and 67 for the gate, and leaves gain rotary 60 free, since
  // s.CompGain stays null.
  if (CompFrame) {
    s.CompOn = CompFrame->CompOnRoundButton;
    s.CompThreshold = CompFrame->CompThreshold;
    s.CompGain = CompFrame->CompressorGain;
    meter = CompFrame->DynamicsGRMeter38;
  } else if (DesserFrame) {
    s.CompOn = DesserFrame->CompOnRoundButton;
    s.CompThreshold = DesserFrame->DesserThreshold;
    meter = DesserFrame->DynamicsGRMeter38;
  }
  if (GateFrame) {
    s.GateOn = GateFrame->GateOnRoundButton;
    s.GateThreshold = GateFrame->GateThreshold;
    GateFrame->GateRedInd->OnValueChange = [this](ui::TObject* o) { GateRedIndValueChange(o); };
  } else if (CompSCFrame) {
    s.GateOn = CompSCFrame->CompOnRoundButton;
    s.GateThreshold = CompSCFrame->SCCompThreshold;
    CompSCFrame->DynamicsGRMeter38->OnValueChange = [this](ui::TObject* o) { CompressorGRMeterValueChange(o); };
  }
  BindPivexSection(aWS, s);
  SectionBound = true;
  if (meter) {
    meter->OnValueChange = [this](ui::TObject* o) { CompressorGRMeterValueChange(o); };
    CompressorGRMeterValueChange(meter);
  }
  GateRedIndValueChange(GateFrame ? GateFrame->GateRedInd : nullptr);
}

void TDynamicsPivexForm::UnassignModuleControllers(int aWS) {
  TDynamicsForm::UnassignModuleControllers(aWS);
  if (UsesTouchTurn) return;
  // Whether the rows are handed back or cleared, the section's controls
  // are this screen's: they are freed now, so that no surface input
  // reaches a control being rebuilt or gone; the next owner binds them.
  ReleasePivexSection(aWS);
  SectionBound = false;
}

void TDynamicsPivexForm::DisplayDynamicsForm(int BandID) {
  TDynamicsForm::DisplayDynamicsForm(BandID);
  // Comes after the inherited call, so the node panel's strips are assigned last and hold over
  // whatever that call put there.
  if (TChannelForm* node = ScreenPanel(Screen, tStripPanel::AuxNode)) node->AssignModules();
}

void TDynamicsPivexForm::ExpCopyToButtonChange(ui::TObject*) { TogglePivexCopyFrame(this, CopyFrame, ExpCopyToButton); }

void TDynamicsPivexForm::HideCopyFrame() { HidePivexCopyFrame(CopyFrame, ExpCopyToButton); }

void TDynamicsPivexForm::CopyToButtonChange(ui::TObject*) {
  // What is kept is the node's route, a number and not a pointer: the source channel is looked up
  // anew at each copy, so it may change or go in between.
  if (Channel) PivexDynamicsCopySource() = PivexRouteOf(Channel);
  SetCopyFromButton();
  CopyToButton->SetValue(0);
  HideCopyFrame();
}

void TDynamicsPivexForm::CopyFromNodeButtonChange(ui::TObject*) {
  CopyDynamicsFrom(PivexDynamicsCopySource());
  CopyFromNodeButton->SetValue(0);
  HideCopyFrame();
}

void TDynamicsPivexForm::CopyFromChannelButtonChange(ui::TObject*) {
  if (Channel) CopyDynamicsFrom(PivexChannelOf(PivexRouteOf(Channel)));
  CopyFromChannelButton->SetValue(0);
  HideCopyFrame();
}

void TDynamicsPivexForm::SetCopyFromButton() {
  ShowPivexCopyFrom(CopyFromNodeButton, PivexDynamicsCopySource(), PivexRouteOf(Channel));
}

void TDynamicsPivexForm::CopyDynamicsFrom(uint32_t anID) {
  auto* to = dynamic_cast<tChannel*>(Channel);
  tChannel* from = PivexCopySource(anID);
  // The cast also yields null for a null Channel, so one test covers no channel, a channel of
  // another kind and a source that cannot be found.
  if (!to || !from) return;
  for (uint8_t band : {0, 1}) CopyDynamicsModule(from->FindModule(mtDynamics, band), to->FindModule(mtDynamics, band));
}

void TDynamicsPivexForm::CopyDynamicsModule(tModule* FromModule, tModule* ToModule) {
  // The final true asks for the type and gate mode to be marked; the parameters in
  // kPivexDynamicsSkip are left out of the copy.
  CopyPivexModule(FromModule, ToModule, kPivexDynamicsSkip, true);
}

void TDynamicsPivexForm::GateRedIndValueChange(ui::TObject* Sender) {
  if (GateFrame) GateFrame->GateRedIndValueChange(Sender);
  // The red indicator is the one trigger hooked here, yet the yellow and green values are read and
  // sent along with it.
  SendPivexGateLights(Screen, GateFrame);
}

void TDynamicsPivexForm::CompressorGRMeterValueChange(ui::TObject* Sender) {
  // The side-chain compressor's reduction is bar 2, which has no LEDs.
  if (CompSCFrame && Sender == CompSCFrame->DynamicsGRMeter38) return;
  SendPivexGainReduction(Screen, dynamic_cast<tIndicator32*>(Sender));
}
