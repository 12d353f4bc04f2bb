/*
 * Shows one aux send of a channel large, with the EQ and dynamics views of its processor beside
 * it, and puts its controls on two strips of a fader bay. InstallAuxNodeExpanded registers the
 * makers; a strip then creates the panel and hands it a send through SetAuxNode, which lets go of
 * the old node, points the controls at the new one, binds the surface and opens the views.
 * Operator changes go out through the OnChange handlers to the controllers, and their values come
 * back through the OnValueChange handlers. A processing value of none closes the panel from within
 * its own tally, so Closing guards against re-entry and the freeing is put off.
 */
#include "screens/monitoring/AuxNodeExpanded.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "console/OpenPanels.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/SendModules.h"
#include "platform/sys/Messages.h"
#include "screens/monitoring/AuxNodes.h"
#include "screens/processing/EQGraphForm.h"
#include "screens/processing/pivex/DynamicsMultibandPivex.h"
#include "screens/processing/pivex/DynamicsPivex.h"
#include "screens/processing/pivex/EQPivexExpanded.h"
#include "screens/strips/EQExpandedForm.h"
#include "screens/strips/StripPanels.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"

namespace {

constexpr uint8_t kNodeLevel = 1, kNodeOn = 2, kNodePan = 3, kNodePrePost = 4, kNodePanLink = 5, kNodePivex = 8,
                  kNodeSolo = 10, kNodeSafeParameter = 242, kNodeNameParameter = 255, kNodeChannelNameModule = 1,
                  kNodeAuxNameModule = 11, kNodePanCurve = 35;
constexpr gfx::TColor kNodeWhite = 0xFFFFFF, kNodeRed = 0x0000FF, kNodeSafeRed = 216;
// Pivex processing as the send's insert controller holds it; the
// indicator's own face for processing on the engine's upper half.
constexpr int kNodeProcessingNone = 0, kNodeBypassed = 1, kNodeProcessingActive = 2, kNodeProcessingUpper = 3;
// A send switched off sits at the bottom of its level's range.
constexpr float kNodeSendOff = -150;
// The aux channel's snapshot-safe bit that keeps its mix.
constexpr uint32_t kNodeMixSafeBit = 4;
// The strips the panel takes on its surface, and its place on its screen.
constexpr int kNodeLevelStrip = 11, kNodePanStrip = 12;
// The panel fits under the EQ view, which stands above it at strip 12
// from the top of the screen.
constexpr int kNodePanelWidth = 167, kNodePanelHeight = 165;
// The pan's surface ring, whatever the pan's colour on the screen.
constexpr uint32_t kNodePanRing = 0xFF0F5C;
// The processor's compressor type (module 5, band 0): 1 is the
// three-band one.
constexpr uint8_t kNodeDynamicsModule = 5, kNodeCompressorType = 58;
constexpr int kNodeMultiband = 1;
// The views' strips: the EQ view stands at strip 12, the dynamics view's
// rows start at strip 2.
constexpr int kNodeEQStrip = 12, kNodeDynamicsStrip = 2;
// The top of the panel picks the dynamics view's first rows, the rest
// its last.
constexpr int kNodeUpperTouch = 100, kNodeUpperRows = 0, kNodeLowerRows = 3;

tKXLabel32* NodeText(ui::TWinControl* Parent, const std::string& Name, const char* Caption, int Left, int Top,
                     int Width) {
  auto* l = NewControl<tKXLabel32>(Parent, Name, Left, Top, Width, 14);
  l->SetCaption(Caption);
  l->Font.Color = kNodeWhite;
  l->SetBorderSize(0);
  return l;
}

// CurveMax is the highest value the key takes: 1 for a plain on/off key, more where the key or
// indicator follows a controller with several states.
tKXButton32* NodeButton(ui::TWinControl* Parent, const std::string& Name, const char* Caption, int Left, int Top,
                        int Width, int Height, int CurveMax = 1) {
  auto* b = NewControl<tKXButton32>(Parent, Name, Left, Top, Width, Height);
  b->SetLatching(true);
  b->SetCurveMax(float(CurveMax));
  b->SetCaption(Caption);
  b->Font.Color = kNodeWhite;
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  return b;
}

// A tally is a hidden key that exists to be bound to a controller: its OnValueChange tells the
// panel of a change that is drawn on some other control.
tKXButton32* NodeTally(ui::TWinControl* Parent, const std::string& Name, const char* Caption) {
  auto* b = NodeButton(Parent, Name, Caption, 0, 0, 4, 4);
  b->SetVisible(false);
  return b;
}

// The send controls take the response the controller library gives sends.
void NodeCurve(tIndicator32* Control, uint8_t Parameter, uint8_t Module) {
  // The lookup uses band 0 of the first input group, so the controls take the same curve whichever
  // send is shown. Without a library entry or a seed the control keeps the curve it has.
  tControllerLibrary* lib = ControllerLibraryEntry(tControlID(Parameter, Module, 0, 0, cgInputs1));
  if (lib && lib->ResponseSeed) Control->SetResponseCurve(*lib->ResponseSeed);
}

// The aux a send feeds: the aux group's channel of the send's band.
tChannel* NodeAuxChannel(int Band) {
  tGroup* auxes = tConsole::FindGroup(cgAuxOutputs);
  if (!auxes) return nullptr;
  for (int i = 0; i < auxes->Count(); ++i) {
    auto* ch = dynamic_cast<tChannel*>(static_cast<tConsoleList*>(auxes->Items(i)));
    // The low byte of a channel ID is the channel's number in its group and the high byte the
    // group, so the band is compared with the low byte alone: band 5 finds the aux whose ID ends
    // in 0x05.
    if (ch && int(ch->ChannelID() & 0xFF) == Band) return ch;
  }
  return nullptr;
}

// Any answer but kNodeProcessingNone also proves that Send and its insert controller exist; the
// bypass handlers rely on that before they use the pointers.
int NodeProcessing(const tAuxSendModule* Send) {
  return Send && Send->PivexInsertControl ? int(std::lround(Send->PivexInsertControl->OutputValue)) : kNodeProcessingNone;
}

// The form a screen's strips stand on: the node panel moves there.
ui::TWinControl* NodeScreenForm(int aWS) {
  // A null answer is normal, when no hook is set or no strip there has a parent. SetAuxNode then
  // leaves the panel on the parent it has.
  if (!ChannelFormHooks.SurfaceStripForms) return nullptr;
  for (TChannelForm* f : ChannelFormHooks.SurfaceStripForms(aWS))
    if (f && f->Parent()) return f->Parent();
  return nullptr;
}

// Tells which of the two dynamics views fits the processor. A missing channel or type controller
// answers false, which leads to the ordinary view.
bool NodeMultiband(tConsoleList* PivexChannel) {
  auto* ch = dynamic_cast<tChannel*>(PivexChannel);
  if (!ch) return false;
  // The ID is built for the parameter first and then given the processor's own channel in its high
  // half, so the search finds that channel's controller.
  tControlID id(kNodeCompressorType, kNodeDynamicsModule, 0, 0, 0);
  id.SetIDhi(ch->ChannelID());
  const tController* type = ch->FindController(id);
  return type && std::lround(type->NextValue) == kNodeMultiband;
}

// The Aux Nodes panel need not be open, hence the test.
void TellAuxNodesOfNodePanels() {
  if (AuxNodesPanel) AuxNodesPanel->PivexProcessingFormsChanged();
}

}  // namespace

// Builds the controls without a channel or a node; nothing is bound until SetAuxNode. The order of
// handlers and headers here matters little for that reason, but the headers of the send's controls
// are left to SetAuxMessageHeaders because they hold the send's number.
TAuxNodeExpandedForm::TAuxNodeExpandedForm(ui::TComponent* Owner, int aScreen) : TChannelForm(Owner, nullptr, aScreen) {
  SetColor(0x181818);
  // With the sizes above, the panel stands at 854, 602, so that its right edge is at 1021 and its
  // bottom at 767.
  SetBounds(1021 - kNodePanelWidth, 767 - kNodePanelHeight, kNodePanelWidth, kNodePanelHeight);
  AllowButtonTouch = true;
  NodeText(this, "Label1", "aux send", 4, 2, 50);
  AuxSendChannelLabel = NodeText(this, "AuxSendChannelLabel", "", 56, 2, 107);
  AuxSendChannelLabel->SetMessageHeader(StripHeader(kNodeNameParameter, kNodeChannelNameModule));
  ChannelLabel = AuxSendChannelLabel;
  AuxSendLabel = NodeText(this, "AuxSendLabel", "Aux", 4, 17, 100);
  AuxSendLabel->SetMessageHeader(StripHeader(kNodeNameParameter, kNodeAuxNameModule, 0, cgAuxOutputs));

  // The level at the left with its readout, the on key at the right.
  NodeText(this, "Label2", "gain", 4, 32, 40);
  AuxSendGain = NewControl<tRotary32>(this, "AuxSendGain", 6, 46, 38, 38);
  NodeCurve(AuxSendGain, kNodeLevel, mtAuxSend);
  AuxSendGain->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  AuxSendReadout = NodeText(this, "AuxSendReadout", "0.0", 48, 60, 34);
  AuxSendReadout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  NodeText(this, "Label3", "dB", 84, 60, 18);
  NodeText(this, "Label4", "on", 112, 17, 40);
  AuxOnExpButton = NodeButton(this, "AuxOnExpButton", "on", 112, 32, 50, 20);
  AuxOnExpButton->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  AuxOnIndicator = NodeButton(this, "AuxOnIndicator", "", 112, 55, 50, 6, 3);
  AuxOnIndicator->SetNumGlyphs(4);
  // It shows state and takes no touch; the glyph is worked out from two controllers in
  // AuxOnIndicatorValueChange.
  AuxOnIndicator->SetEnabled(false);
  AuxOnIndicator->OnValueChange = [this](ui::TObject*) { AuxOnIndicatorValueChange(); };

  PanLabel = NodeText(this, "Label5", "pan", 4, 88, 26);
  AuxSendPan = NewControl<tHSlider32>(this, "AuxSendPan", 30, 90, 92, 12);
  AuxSendPan->SetAutoSize(false);
  // The curve comes from the panner module's parameter, while the slider itself is bound to the
  // send's own pan in SetAuxMessageHeaders.
  NodeCurve(AuxSendPan, kNodePanCurve, mtPanner);
  AuxSendPan->TrackColour = 0x505050;
  AuxSendPan->SetTrackWidth(4);
  AuxSendPan->TrackEndMark = 0;
  AuxSendPan->Mark1Pos = 3;
  AuxSendPan->Mark2Pos = 7;
  AuxSendPan->FlashPos = 0;
  AuxSendPan->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  AuxPanReadout = NodeText(this, "AuxPanReadout", "-100", 126, 88, 38);
  AuxPanReadout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };

  // The highest value of 5 gives six states, 0 to 5, one for each caption in the readout below, in
  // the same order.
  AuxPrePostExpButton = NodeButton(this, "AuxPrePostExpButton", "", 4, 106, 36, 16, 5);
  AuxPrePostExpButton->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  AuxPrePostReadout = NodeText(this, "AuxPrePostReadout",
                               "post-fade|pre-fade|pre-mute|mid-eq/dyn|pre-eq/dyn|pre-proc", 44, 107, 96);

  NodeText(this, "Label6", "solo", 4, 126, 30);
  NodeText(this, "Label7", "node", 4, 140, 30);
  AuxNodeSoloButton = NodeButton(this, "AuxNodeSoloButton", "solo", 34, 127, 36, 26);
  AuxNodeSoloButton->OnChange = [this](ui::TObject*) { AuxNodeSoloButtonChange(); };
  AuxNodeSoloButton->OnValueChange = [this](ui::TObject*) { AuxOnIndicatorValueChange(); };

  NodeText(this, "Label8", "processing", 70, 124, 58);
  NodeText(this, "Label9", "pivex", 70, 140, 30);
  AuxPivexProcessingIndicator = NodeButton(this, "AuxPivexProcessingIndicator", "", 106, 141, 14, 13, 3);
  AuxPivexProcessingIndicator->SetNumGlyphs(4);
  AuxPivexProcessingIndicator->SetEnabled(false);
  AuxPivexProcessingIndicator->OnValueChange = [this](ui::TObject*) { AuxPivexProcessingIndicatorValueChange(); };
  NodeText(this, "Label10", "bypass", 129, 124, 37);
  AuxPivexProcBypassButton = NodeButton(this, "AuxPivexProcBypassButton", "", 130, 139, 33, 18, 2);
  AuxPivexProcBypassButton->OnChange = [this](ui::TObject*) { AuxPivexProcBypassButtonChange(); };
  AuxPivexProcBypassButton->OnValueChange = [this](ui::TObject*) { AuxPivexProcBypassButtonValueChange(); };

  AuxLinkPanTallyButton = NodeTally(this, "AuxLinkPanTallyButton", "Link");
  AuxLinkPanTallyButton->OnValueChange = [this](ui::TObject*) { AuxLinkPanTallyButtonValueChange(); };
  AuxSafeTallyButton = NodeTally(this, "AuxSafeTallyButton", "Safe");
  AuxSafeTallyButton->SetMessageHeader(StripHeader(kNodeSafeParameter, mtFader));
  AuxMixSafeTallyButton = NodeTally(this, "AuxMixSafeTallyButton", "MixSafe");
  for (tKXButton32* t : {AuxSafeTallyButton, AuxMixSafeTallyButton})
    t->OnValueChange = [this](ui::TObject*) { AuxSafeTallyButtonValueChange(); };
  AssignMouseHandlerAndVisualProperties(this);
}

// After FormClose the steps have been run already and Closing is set; this covers a panel deleted
// without it, for instance along with its owner.
TAuxNodeExpandedForm::~TAuxNodeExpandedForm() {
  if (!Closing) ReleaseNode();
}

// A panel fresh from the factory has screen -1, which counts as no bay, so nothing is bound or
// released on a surface before a node is set.
bool TAuxNodeExpandedForm::OnFaderBay() const { return Screen >= 1 && Screen < kPanelScreens; }

// A processor ID of 0 means the send has none. The result may be null and callers pass it on: the
// dynamics view closes on null, while the EQ view stays and is given the null channel.
tConsoleList* TAuxNodeExpandedForm::ProcessorChannel() const {
  if (!AuxSendModule || AuxSendModule->PivexProcessorID == 0 || !TheConsole) return nullptr;
  return TheConsole->FindChannelID(AuxSendModule->PivexProcessorID);
}

// The order matters: the old node is let go while Screen, Channel and AuxSendModule still name it,
// then the panel moves, then the headers and the channel are set, and the surface and views come
// last because they read the new state.
void TAuxNodeExpandedForm::SetAuxNode(tAuxSendModule* anAuxSendModule, int aWS) {
  if (Closing || !anAuxSendModule) return;
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (ch && AuxSendModule) {
    if (OnFaderBay()) {
      UnassignModuleControllers(Screen, false);
      if (ChannelFormHooks.CentreScreen && ChannelFormHooks.CentreScreen() == Screen) UnassignModuleControllers(3, false);
    }
    // Another send of the same channel keeps that channel's node solos and bypasses; they end only
    // when the panel goes over to another channel.
    if (anAuxSendModule->Parent != Channel) {
      ch->CancelPivexSolos(nullptr);
      ch->CancelPivexBypass();
    }
  }
  AuxSendModule = anAuxSendModule;
  if (aWS != Screen) {
    // The slot is emptied only if it holds this panel, and below the new one is filled only if it
    // is free, so another panel's entry is not overwritten.
    if (ScreenPanel(Screen, tStripPanel::AuxNode) == this) SetScreenPanel(Screen, tStripPanel::AuxNode, nullptr);
    if (ui::TWinControl* form = NodeScreenForm(aWS)) SetParent(form);
    AssignChannelStrip(aWS, kNodeLevelStrip);
    if (!ScreenPanel(aWS, tStripPanel::AuxNode)) SetScreenPanel(aWS, tStripPanel::AuxNode, this);
  }
  // The headers go in before the channel, because binding the channel can already run the tallies,
  // and these must then find the new send's controllers.
  SetAuxMessageHeaders();
  SetChannel(AuxSendModule->Parent);
  // A node without processing closed the panel as it was bound.
  if (Closing) return;
  AssignModules();
  Show();
  tConsoleList* processor = ProcessorChannel();
  DisplayPivexEQ(processor);
  DisplayPivexDynamics(processor);
  TellAuxNodesOfNodePanels();
}

// Aims the controls at the send numbered by its module's band and decides whether the pan is
// visible. AssignModuleControllers reads that visibility, so this has to run before the surface is
// bound.
void TAuxNodeExpandedForm::SetAuxMessageHeaders() {
  if (!AuxSendModule) return;
  const uint8_t n = AuxSendModule->ID.Band;
  const std::pair<tIndicator32*, uint8_t> relative[] = {
      {AuxSendGain, kNodeLevel},         {AuxSendReadout, kNodeLevel},         {AuxSendPan, kNodePan},
      {AuxPanReadout, kNodePan},         {AuxOnExpButton, kNodeOn},            {AuxOnIndicator, kNodeOn},
      {AuxNodeSoloButton, kNodeSolo},    {AuxPrePostExpButton, kNodePrePost},  {AuxPrePostReadout, kNodePrePost},
      {AuxLinkPanTallyButton, kNodePanLink}, {AuxPivexProcBypassButton, kNodePivex},
      {AuxPivexProcessingIndicator, kNodePivex}};
  for (const auto& [c, parameter] : relative) c->SetMessageHeader(StripHeader(parameter, mtAuxSend, n));
  // Only the band byte, bits 16 to 23, is replaced; the aux group and the name parameter set in
  // the constructor stay. Send 5 puts 0x00050000 there.
  AuxSendLabel->SetMessageHeader((AuxSendLabel->MessageHeader() & ~0x00FF0000u) | uint32_t(n) << 16);
  tChannel* aux = NodeAuxChannel(n);
  // This tally watches the aux output, not the send's channel, so the aux's whole ID goes into the
  // upper half of the header. Without an aux the header is 0.
  AuxMixSafeTallyButton->SetMessageHeader(
      aux ? StripHeader(kNodeSafeParameter, mtFader) | uint32_t(aux->ChannelID()) << 16 : 0);
  // An aux that can't be found leaves the pan visible; only a known aux of stereo mode 1 or less
  // hides it.
  const bool pan = !aux || aux->ChannelStereoMode() > 1;
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{AuxSendPan, AuxPanReadout, PanLabel})
    if (c->Visible() != pan) c->SetVisible(pan);
}

void TAuxNodeExpandedForm::ControllerChange(ui::TObject* Sender) {
  // The controller is looked up before the base handles the change, and the tests below then
  // compare its output value with the next value.
  tController* level = BoundController(dynamic_cast<tIndicator32*>(Sender));
  TChannelForm::ControllerChange(Sender);
  if (!level || level->ID.Module != mtAuxSend || level->ID.Parameter != kNodeLevel) return;
  // Goes on only when the output is still at the bottom and the next value has left it. From -150
  // to -60 switches the send on; from -20 to -10 returns here, so a send switched off by hand at a
  // normal level stays off.
  if (level->OutputValue > kNodeSendOff || level->NextValue <= kNodeSendOff) return;
  tController* on = GetMessageHeaderController(StripHeader(kNodeOn, mtAuxSend, level->ID.Band));
  if (on && on->OutputValue == 0) UpdateController(on, 1);
}

void TAuxNodeExpandedForm::AssignChannelStrip(int aWS, int aStrip) {
  Screen = aWS;
  nStrip = uint8_t(aStrip);
  // The centre bay's rows belong to its bank: the node there is turned by
  // the touch-turn encoder alone.
  if (aWS == 3) UsesTouchTurn = true;
}

// aWS is passed in rather than taken from Screen because AssignModules calls this a second time
// for surface 3 when the panel's screen is the centre one.
void TAuxNodeExpandedForm::AssignModuleControllers(int aWS) {
  const auto& h = ChannelFormHooks;
  if (UsesTouchTurn || aWS < 1 || aWS >= kPanelScreens || !h.AssignRowControls || !AuxSendModule) return;
  h.AssignRowControls(aWS, 1, kNodeLevelStrip, AuxSendGain, AuxOnExpButton);
  AuxSendGain->SetGlyphIndex(2);
  int rotary = 0, sw = 0;
  if (h.SendRotaryLEDs && h.RowControlNumbers && h.RowControlNumbers(1, kNodeLevelStrip, rotary, sw))
    h.SendRotaryLEDs(aWS, rotary, uint32_t(AuxSendGain->Color()));
  // A hidden pan leaves its rotary without a control and its ring colour unsent, but the pre/post
  // key still gets the strip's switch.
  const bool pan = AuxSendPan->Visible();
  h.AssignRowControls(aWS, 1, kNodePanStrip, pan ? AuxSendPan : nullptr, AuxPrePostExpButton);
  if (pan && h.SendRotaryLEDs && h.RowControlNumbers && h.RowControlNumbers(1, kNodePanStrip, rotary, sw))
    h.SendRotaryLEDs(aWS, rotary, kNodePanRing);
  h.AssignRowControls(aWS, 2, kNodeLevelStrip, nullptr, AuxNodeSoloButton);
  h.AssignRowControls(aWS, 2, kNodePanStrip, nullptr, AuxPivexProcBypassButton);
  // The lamp handler checks that the switch holds the bypass key, so it can run only after row 2
  // is assigned.
  AuxPivexProcBypassButtonValueChange();
}

void TAuxNodeExpandedForm::UnassignModuleControllers(int aWS, bool Restore) {
  const auto& h = ChannelFormHooks;
  // With the touch-turn encoder the panel took no strips: the bay's own
  // rows stay as they are.
  if (UsesTouchTurn || aWS < 1 || aWS >= kPanelScreens || !h.AssignRowControls) return;
  // Without Restore the list stays empty, so the loop below just clears the rows. SetAuxNode uses
  // that, as it binds again itself; ReleaseNode asks for the restore.
  std::vector<TChannelForm*> strips;
  if (Restore && h.SurfaceStripForms) strips = h.SurfaceStripForms(aWS);
  for (int s : {kNodeLevelStrip, kNodePanStrip}) {
    // Strips count from 1 and the list from 0: strip 11 is element 10. A list too short gives null
    // and the rows are only cleared.
    TChannelForm* strip = size_t(s - 1) < strips.size() ? strips[size_t(s - 1)] : nullptr;
    for (int row = 1; row <= 3; ++row) {
      h.AssignRowControls(aWS, row, s, nullptr, nullptr);
      // A strip screen going (the panel goes with its strip) takes nothing.
      if (strip && strip != this && !strip->Closing) strip->AssignRow(row);
    }
  }
}

void TAuxNodeExpandedForm::AssignModules() {
  AssignModuleControllers(Screen);
  if (ChannelFormHooks.CentreScreen && OnFaderBay() && ChannelFormHooks.CentreScreen() == Screen)
    AssignModuleControllers(3);
}

void TAuxNodeExpandedForm::SwitchShiftIndicators(bool ShiftPressed) {
  TChannelForm::SwitchShiftIndicators(ShiftPressed);
  if (EQPivexForm) EQPivexForm->SwitchShiftIndicators(ShiftPressed);
}

void TAuxNodeExpandedForm::DisplayDynamicsForm(int) { DisplayPivexDynamics(ProcessorChannel()); }

// Keeps one view from node to node and moves its contents: the dynamic EQ bands open on the old
// node are noted, the view is bound to the new processor, and the same bands are opened again.
void TAuxNodeExpandedForm::DisplayPivexEQ(tConsoleList* PivexChannel) {
  unsigned openBands = 0;
  const bool made = !EQPivexForm;
  if (EQPivexForm) {
    openBands = EQPivexForm->OpenDynamicEQBands();
    // The surface lets go of the old node's EQ before the new one binds.
    EQPivexForm->AssignFilters = EQPivexForm->AssignEQ = false;
    EQPivexForm->AssignModuleControllers(EQPivexForm->Screen);
  } else {
    EQPivexForm = new TEQPivexExpandedForm(Parent() ? static_cast<ui::TComponent*>(Parent()) : Owner(), Screen);
    // The screen's own EQ panel would stand where the view stands.
    if (TChannelForm* eq = ScreenPanel(Screen, tStripPanel::EQ)) eq->SetChannel(nullptr);
  }
  TEQPivexExpandedForm* view = EQPivexForm;
  if (made || view->Screen != Screen) {
    if (Parent()) view->SetParent(Parent());
    view->SetTop(0);
    view->AssignChannelStrip(Screen, kNodeEQStrip);
  }
  // On a bay whose pointer is a finger the view's keys keep the pointer
  // and its rotaries are the surface's alone.
  if (LeftButtonTouch) view->SetLeftButtonTouch(false, true);
  view->CopyToFolded = CopyToFolded;
  view->SetChannel(PivexChannel);
  view->AssignModuleControllers(Screen);
  // The view reports to this panel, and its close key shuts the whole panel with both views, not
  // the view alone.
  view->MainChannelForm = this;
  view->CloseButton->OnChange = [this](ui::TObject*) { CloseButtonChange(); };
  view->Show();
  if (auto* graph = dynamic_cast<TEQGraphForm*>(view->EQGraphForm)) graph->SetEQForm(*view);
  // Bit b stands for band b: a mask of 5 reopens bands 0 and 2. This waits until the view has its
  // channel, and skips bands whose form is already there.
  for (int b = 0; b < 4; ++b)
    if ((openBands >> b & 1) && !view->DynamicEQForms[size_t(b)]) view->CreateDynamicEQForm(b, true);
}

// The pointer is cleared before FormClose, so that code run during the closing no longer finds the
// view.
void TAuxNodeExpandedForm::CloseDynamicsView() {
  if (auto* view = dynamic_cast<TDynamicsForm*>(DynamicsPivexForm)) {
    DynamicsPivexForm = nullptr;
    // Its rows go back and it is freed after the handling under way.
    view->FormClose();
  }
  DynamicsPivexForm = nullptr;
}

void TAuxNodeExpandedForm::DisplayPivexDynamics(tConsoleList* PivexChannel) {
  if (!PivexChannel) {
    CloseDynamicsView();
    return;
  }
  const bool multiband = NodeMultiband(PivexChannel);
  // The two kinds of processor need different view classes, so a view of the wrong kind is closed
  // and made again. An ordinary view gives false here; for a three-band processor that differs
  // from true and the view goes. A view that fits is kept.
  if (DynamicsPivexForm && (dynamic_cast<TDynamicsMultibandPivexForm*>(DynamicsPivexForm) != nullptr) != multiband)
    CloseDynamicsView();
  ui::TComponent* owner = Parent() ? static_cast<ui::TComponent*>(Parent()) : Owner();
  const bool made = !DynamicsPivexForm;
  if (made) {
    if (multiband)
      DynamicsPivexForm = new TDynamicsMultibandPivexForm(owner);
    else
      DynamicsPivexForm = new TDynamicsPivexForm(owner);
  }
  auto* view = static_cast<TDynamicsForm*>(DynamicsPivexForm);
  if (made || view->Screen != Screen) {
    if (Parent()) view->SetParent(Parent());
    view->AssignChannelStrip(Screen, kNodeDynamicsStrip);
  }
  const int area = Parent() ? Parent()->Width() : kScreenWidth;
  // Puts the view to the left of the panel with a small gap. On a parent 1024 wide, a view 400
  // wide gets 1024 - 400 - 167 - 4 = 453 and ends at 853, just short of the panel's left edge.
  view->SetLeft(area - view->Width() - Width() - 4);
  view->MainChannelForm = this;
  view->CloseButton->OnChange = [this](ui::TObject*) { CloseButtonChange(); };
  view->CopyToFolded = CopyToFolded;
  view->SetChannel(PivexChannel);
  if (LeftButtonTouch) view->SetLeftButtonTouch(false, true);
  view->Show();
}

void TAuxNodeExpandedForm::CloseButtonChange() { FormClose(); }

void TAuxNodeExpandedForm::FormClose() {
  if (Closing) return;
  ReleaseNode();
  // A key or a tally of the panel may still be handling: the panel is
  // freed at the next opening or closing.
  ClosePanelLater(this);
}

// Closing is set first because ending the solos and bypasses changes values the panel's own
// controls follow; their handlers then return early and FormClose can't start a second time.
void TAuxNodeExpandedForm::ReleaseNode() {
  Closing = true;
  if (auto* ch = dynamic_cast<tChannel*>(Channel)) {
    ch->CancelPivexSolos(nullptr);
    ch->CancelPivexBypass();
  }
  if (EQPivexForm) {
    if (ChannelFormHooks.ClearSelectedChannelSection && OnFaderBay())
      ChannelFormHooks.ClearSelectedChannelSection(Screen);
    TEQPivexExpandedForm* view = EQPivexForm;
    EQPivexForm = nullptr;
    // It frees itself once the handling under way is over.
    view->FormClose();
  }
  CloseDynamicsView();
  if (OnFaderBay()) {
    UnassignModuleControllers(Screen, true);
    if (ChannelFormHooks.CentreScreen && ChannelFormHooks.CentreScreen() == Screen) UnassignModuleControllers(3, true);
  }
  TellAuxNodesOfNodePanels();
  // The channel's own strip on this screen, if its bank shows it, binds its controls again now
  // that the panel has let go. The first match is enough.
  if (Channel && OnFaderBay() && ChannelFormHooks.SurfaceStripForms)
    for (TChannelForm* f : ChannelFormHooks.SurfaceStripForms(Screen))
      if (f && f != this && !f->Closing && f->Channel == Channel && f->IsBankAssignedForm()) {
        f->AssignModules();
        break;
      }
  // The controls stay bound until the panel is freed: this may run inside
  // one of their own tallies.
  ClearTouchTurn();
  if (ScreenPanel(Screen, tStripPanel::AuxNode) == this) SetScreenPanel(Screen, tStripPanel::AuxNode, nullptr);
}

// Serves both safe tallies: the name turns red if either the send's channel is safe or the aux
// keeps its mix. The mix half is read from the aux's data and not from the tally, which only
// prompts the redraw. Safe bits of 6 hold bit 4 and count; 3 does not.
void TAuxNodeExpandedForm::AuxSafeTallyButtonValueChange() {
  const tController* channelSafe = BoundController(AuxSafeTallyButton);
  bool safe = channelSafe && channelSafe->OutputValue != 0;
  if (AuxSendModule)
    if (tChannel* aux = NodeAuxChannel(AuxSendModule->ID.Band); aux && (aux->DataRec.SnapshotSafe & kNodeMixSafeBit))
      safe = true;
  const gfx::TColor c = safe ? kNodeSafeRed : kNodeWhite;
  if (AuxSendLabel->Font.Color != c) {
    AuxSendLabel->Font.Color = c;
    AuxSendLabel->Invalidate();
  }
}

void TAuxNodeExpandedForm::AuxLinkPanTallyButtonValueChange() {
  AuxSendPan->MarkColour = AuxLinkPanTallyButton->Value() != 0 ? kNodeRed : kNodeWhite;
  AuxSendPan->Invalidate();
}

// The key's own value is ignored: the insert controller decides, so 1 (bypassed) becomes 2
// (active) and anything else with processing becomes 1. A send without processing is left alone.
void TAuxNodeExpandedForm::AuxPivexProcBypassButtonChange() {
  const int p = NodeProcessing(AuxSendModule);
  if (p == kNodeProcessingNone) return;
  tController* insert = AuxSendModule->PivexInsertControl;
  UpdateController(insert, p == kNodeBypassed ? kNodeProcessingActive : kNodeBypassed);
  if (OnFaderBay() && ChannelFormHooks.ChannelControllerChange) ChannelFormHooks.ChannelControllerChange(Screen, insert);
}

// The key is bound to the insert controller, whose active value of 2 would look like a pressed
// key. This turns it into pressed for bypassed and released for active.
void TAuxNodeExpandedForm::AuxPivexProcBypassButtonValueChange() {
  if (Closing || NodeProcessing(AuxSendModule) == kNodeProcessingNone) return;
  const bool bypassed = NodeProcessing(AuxSendModule) == kNodeBypassed;
  const auto change = AuxPivexProcBypassButton->OnChange;
  // The handler is taken off while the value is corrected, since a correction taken for a press
  // would toggle the insert. It has to be put back on the way out.
  AuxPivexProcBypassButton->OnChange = nullptr;
  if ((AuxPivexProcBypassButton->Value() != 0) != bypassed) AuxPivexProcBypassButton->SetValue(bypassed ? 1 : 0);
  AuxPivexProcBypassButton->OnChange = change;
  const auto& h = ChannelFormHooks;
  int rotary = 0, sw = 0;
  // The lamp is touched only while the switch still holds this key; another control may have taken
  // the row since.
  if (OnFaderBay() && h.SurfaceSwitchControl && h.SetSwitchLED && h.RowControlNumbers &&
      h.RowControlNumbers(2, kNodePanStrip, rotary, sw) && h.SurfaceSwitchControl(Screen, sw) == AuxPivexProcBypassButton)
    h.SetSwitchLED(Screen, sw, bypassed);
}

void TAuxNodeExpandedForm::AuxPivexProcessingIndicatorValueChange() {
  if (!BoundController(AuxPivexProcessingIndicator) || Closing) return;
  const int v = AuxPivexProcessingIndicator->Value();
  if (v == kNodeProcessingNone) {
    // The processor went: nothing is left to show.
    CloseButtonChange();
    return;
  }
  const auto* ch = dynamic_cast<const tChannel*>(Channel);
  // Value 3 is a face only and is not written to the controller: an active insert on a channel
  // with audio number 256 or above shows it, while number 255 shows face 2.
  AuxPivexProcessingIndicator->SetGlyphIndex(v == kNodeProcessingActive && ch && ch->nAudioChannel >= 256 ? kNodeProcessingUpper
                                                                                                     : v);
}

void TAuxNodeExpandedForm::AuxNodeSoloButtonChange() {
  ControllerChange(AuxNodeSoloButton);
  AuxOnIndicatorValueChange();
}

void TAuxNodeExpandedForm::AuxOnIndicatorValueChange() {
  const tController* on = BoundController(AuxOnIndicator);
  const tController* solo = BoundController(AuxNodeSoloButton);
  if (!on || !solo) return;
  // The four faces are off, on, solo and on with solo: a send that is off but soloed gives 0 + 2 =
  // 2, and one that is on and soloed gives 3.
  AuxOnIndicator->SetGlyphIndex(int(on->NextValue != 0) + 2 * int(solo->NextValue != 0));
}

// The base goes first and may close the panel, so Closing and the view are tested after it.
void TAuxNodeExpandedForm::WndProc(sys::TMessage& msg) {
  TChannelForm::WndProc(msg);
  if (msg.Msg != ui::UM_TOUCHSCREEN || Closing || !DynamicsPivexForm) return;
  if (int(msg.WParam & 0xFF) != ui::tsTouch) return;
  // The upper half of LParam is the vertical position, read as signed 16 bits. A touch at 40 shows
  // the first rows, one at 120 the last.
  const int y = int16_t((msg.LParam >> 16) & 0xFFFF);
  DynamicsPivexForm->DisplayDynamicsForm(y < kNodeUpperTouch ? kNodeUpperRows : kNodeLowerRows);
}

// ---- The strips' node half of the aux-send processing calls -------------------------------------

namespace {

// The node panels answer the strips; no KLANG panel is built, so the
// KLANG half answers as none open.
class TAuxNodeProcessing : public IAuxSendProcessing {
public:
  int OpenKlangAux(int) const override { return -1; }
  int OpenNodeAux(int Screen) const override {
    auto* panel = dynamic_cast<TAuxNodeExpandedForm*>(ScreenPanel(Screen, tStripPanel::AuxNode));
    // A panel that is closing answers as none, even though it may still hold the screen's slot at
    // that moment.
    return panel && panel->AuxSendModule && !panel->Closing ? panel->AuxSendModule->ID.Band : -1;
  }
  int RememberedNodeAux() const override { return -1; }
  int NodeDisplayMode() const override { return 0; }
  void ShowKlang(TChannelForm&, int) override {}
  void CloseKlang(int) override {}
  void ShowNode(TChannelForm& Strip, int Aux) override {
    // The strip's channel on top is used; if it has no send of that number, nothing opens.
    auto* ch = dynamic_cast<tChannel*>(Strip.GetOnTopChannel());
    if (!ch) return;
    if (auto* send = dynamic_cast<tAuxSendModule*>(ch->FindModule(mtAuxSend, uint8_t(Aux))))
      Strip.DisplayAuxNodeExpanded(send);
  }
  void CloseNode(int Screen) override {
    if (ScreenPanel(Screen, tStripPanel::AuxNode)) CloseScreenPanel(Screen, tStripPanel::AuxNode);
  }
};
// The registry is given this object's address, so it must last as long as the program. It holds no
// state of its own and finds the open panel through the screen's slot on each call.
TAuxNodeProcessing AuxNodeProcessing;

}  // namespace

void InstallAuxNodeExpanded() {
  StripPanelFactories.CreateAuxNodeExpandedForm = [](TChannelForm& Strip) -> TChannelForm* {
    // Screen -1 makes the first SetAuxNode treat the panel as moving, which gives it its parent
    // form, strip and slot.
    auto* panel = new TAuxNodeExpandedForm(&Strip, -1);
    // Both flags are copied before a node is set, because the views take them over when they are
    // opened.
    panel->CopyToFolded = Strip.CopyToFolded;
    panel->LeftButtonTouch = Strip.LeftButtonTouch;
    return panel;
  };
  StripPanelFactories.SetAuxNode = [](TChannelForm& Panel, tAuxSendModule* Node, int aWS) {
    if (auto* panel = dynamic_cast<TAuxNodeExpandedForm*>(&Panel)) panel->SetAuxNode(Node, aWS);
  };
  OpenPanels().Opened<IAuxSendProcessing>(&AuxNodeProcessing);
}
