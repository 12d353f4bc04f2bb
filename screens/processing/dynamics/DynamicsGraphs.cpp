/*
 * Keeps two graphics panels in one window, the compressor section's on top and the gate section's
 * below. SetChannel finds the channel's two dynamics modules and hangs a hidden key on each one's
 * mode controller. A change of such a key runs SetCompressorMode or SetGateMode, which replaces
 * the panel if its kind no longer fits and then binds it to the screen's channel. The keys must
 * leave the old controllers before the module pointers change, so SetChannel lets go first and the
 * destructor goes through it too. Apart from the window, a command records per screen whether the
 * graph is wanted.
 */
#include "screens/processing/dynamics/DynamicsGraphs.h"

#include <cmath>
#include <string>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/ModuleTypes.h"
#include "screens/processing/dynamics/DynamicsGraphicsPanels.h"
#include "screens/strips/ChannelForm.h"
#include "ui/kit/Indicators32.h"

std::array<bool, 8> ViewDynamicsGraphFlags{};

namespace {

// The compressor's mode is looked up in band 0 of its module, the gate's in band 3.
constexpr uint8_t kWindowCompMode = 58, kWindowGateMode = 11;

// A null module gives a null controller, so callers need to test the result alone.
tController* ModeController(tModule* Module, uint8_t Band, uint8_t Parameter) {
  return Module ? Module->FindController(Band, Parameter) : nullptr;
}

void ViewDynamicsGraphCommand(tCommandList* Sender, uint16_t SubID, int32_t Index, const tCommandValue& Value,
                              bool ToNetwork) {
  ViewDynamicsGraph(Sender, SubID, Index, Value.Int, ToNetwork);
}

}  // namespace

// With panels 235 high the window is 2 * 235 + 16 = 486 high. The top panel takes rows 4 to 238,
// the separator 242 and 243, and the bottom panel starts at 486 - 235 - 4 = 247.
TDynamicsGraphForm::TDynamicsGraphForm(ui::TComponent* aOwner, tKXButton32* aCallingButton, TChannelForm* aDynamicsForm)
    : TTouchForm(aOwner, "DynamicsGraphForm" + std::to_string(aDynamicsForm ? aDynamicsForm->Screen : 0), 0, 0, kWidth,
                 2 * TDynamicsGraphicsForm::kHeight + 16),
      DynamicsForm(aDynamicsForm),
      CallingButton(aCallingButton) {
  SetResizable(false);
  SetColor(0x181818);
  FrameBevel = new tKXBevel32(this);
  FrameBevel->Name = "FrameBevel";
  FrameBevel->SetBounds(0, 0, Width(), Height());
  FrameBevel->SetBorderColour1(0x505050);
  FrameBevel->SetBorderColour2(0x505050);
  FrameBevel->SetBorderSize(2);
  FrameBevel->SetParent(this);
  SeparatorBevel = new tKXBevel32(this);
  SeparatorBevel->Name = "SeparatorBevel";
  SeparatorBevel->SetBounds(4, TDynamicsGraphicsForm::kHeight + 7, Width() - 8, 2);
  SeparatorBevel->SetColor(0x505050);
  SeparatorBevel->SetParent(this);
  // The two keys stay invisible; they are here for the value changes that the handlers below turn
  // into a choice of panel.
  for (tKXButton32** b : {&CompModeTallyButton, &GateModeTallyButton}) {
    *b = new tKXButton32(this);
    (*b)->SetVisible(false);
    (*b)->SetCurveMax(3);
    (*b)->SetParent(this);
  }
  CompModeTallyButton->Name = "CompModeTallyButton";
  GateModeTallyButton->Name = "GateModeTallyButton";
  CompModeTallyButton->OnValueChange = [this](ui::TObject*) { SetCompressorMode(); };
  GateModeTallyButton->OnValueChange = [this](ui::TObject*) { SetGateMode(); };
  // Sharing the screen's parent lets the screen's Left and Top serve directly as this window's
  // coordinates.
  if (DynamicsForm && DynamicsForm->Parent()) SetParent(DynamicsForm->Parent());
  if (DynamicsForm)
    SetBounds(DynamicsForm->Left() + DynamicsForm->Width() - Width(), DynamicsForm->Top() - Height() + 3, Width(),
              Height());
  FormCreate();
  ParentRect = gfx::TRect{};
  // The top panel stands over the touch form's title and close key, out
  // of reach: neither shows a frame peeking out beside it. The window
  // closes by the screen's graph key or with the screen.
  if (CloseButton) {
    CloseButton->OnChange = [this](ui::TObject*) { Close(); };
    CloseButton->SetVisible(false);
  }
  for (tKXLabel32* l : {TitleLabel1, TitleLabel2})
    if (l) l->SetBorderSize(0);
}

// Takes the hidden keys out of the controllers' lists, which would otherwise keep pointers to keys
// that go with this window.
TDynamicsGraphForm::~TDynamicsGraphForm() { SetChannel(nullptr); }

// Adds the key to the controller's tallies or removes it; the key's Tag holds the controller's
// address while it is listed and 0 afterwards. Without a controller nothing changes.
void TDynamicsGraphForm::Follow(tKXButton32* Tally, tModule* Module, uint8_t Band, uint8_t Parameter, bool Add) {
  tController* c = ModeController(Module, Band, Parameter);
  if (!c) return;
  if (Add) {
    Tally->Tag = reinterpret_cast<intptr_t>(c);
    c->Tallys.AddObject(Tally);
  } else {
    c->Tallys.RemoveObject(Tally);
    Tally->Tag = 0;
  }
}

void TDynamicsGraphForm::SetChannel(tConsoleList* aChannel) {
  // Letting go looks the controllers up in the modules of the former channel, so those must still
  // exist here. On the first call both pointers are null and nothing happens.
  Follow(CompModeTallyButton, CompressorModule, 0, kWindowCompMode, false);
  Follow(GateModeTallyButton, GateModule, 3, kWindowGateMode, false);
  CompressorModule = GateModule = nullptr;
  // The cast gives null for a null list and for a list that is not a channel; either way both
  // panels close.
  auto* ch = dynamic_cast<tChannel*>(aChannel);
  if (!ch) {
    ClosePanel(CompressorGraphForm);
    ClosePanel(GateGraphForm);
    return;
  }
  CompressorModule = ch->FindModule(mtDynamics, 0);
  GateModule = ch->FindModule(mtDynamics, 1);
  Follow(CompModeTallyButton, CompressorModule, 0, kWindowCompMode, true);
  Follow(GateModeTallyButton, GateModule, 3, kWindowGateMode, true);
  // Called outright, so the panels take up the new channel even where its modes equal the former
  // one's. They bind to DynamicsForm->Channel and not to aChannel, so the screen must have its
  // channel before this call.
  SetCompressorMode();
  SetGateMode();
}

// Takes the pointer by reference to clear it, so that a later mode change sees no panel and makes
// one. A null panel is fine.
void TDynamicsGraphForm::ClosePanel(TDynamicsGraphicsForm*& Panel) {
  delete Panel;
  Panel = nullptr;
}

void TDynamicsGraphForm::SetCompressorMode() {
  tController* c = ModeController(CompressorModule, 0, kWindowCompMode);
  if (!c || !DynamicsForm) return;
  // The controller's value is rounded to a mode number: 2 gives the de-esser, 1 the three-band
  // panel, and any other value the plain compressor.
  const long m = std::lround(c->OutputValue);
  const tDynamicsPanelKind kind = m == 2   ? tDynamicsPanelKind::DeEsser
                                  : m == 1 ? tDynamicsPanelKind::Multiband
                                           : tDynamicsPanelKind::Compressor;
  // A panel of the right kind is kept and merely bound again below.
  if (!CompressorGraphForm || CompressorGraphForm->Kind != kind) {
    ClosePanel(CompressorGraphForm);
    if (kind == tDynamicsPanelKind::DeEsser)
      CompressorGraphForm = new tDeEsserGraphicsForm(this);
    else if (kind == tDynamicsPanelKind::Multiband)
      CompressorGraphForm = new tMultibandCompGraphicsForm(this);
    else
      CompressorGraphForm = new TCompressorGraphicsForm(this);
    CompressorGraphForm->Screen = DynamicsForm->Screen;
    CompressorGraphForm->SetParent(this);
    CompressorGraphForm->SetBounds(8, 4, CompressorGraphForm->Width(), CompressorGraphForm->Height());
    CheckSize();
  }
  CompressorGraphForm->SetChannel(DynamicsForm->Channel);
  CompressorGraphForm->Show();
}

void TDynamicsGraphForm::SetGateMode() {
  tController* c = ModeController(GateModule, 3, kWindowGateMode);
  if (!c || !DynamicsForm) return;
  // Mode 2 gives the side-chain compressor; any other value gives the gate panel, which serves the
  // ducker as well.
  const tDynamicsPanelKind kind =
      std::lround(c->OutputValue) == 2 ? tDynamicsPanelKind::SCCompressor : tDynamicsPanelKind::Gate;
  if (!GateGraphForm || GateGraphForm->Kind != kind) {
    ClosePanel(GateGraphForm);
    if (kind == tDynamicsPanelKind::SCCompressor)
      GateGraphForm = new tCompressorSCGraphicsForm(this);
    else
      GateGraphForm = new TGateGraphicsForm(this);
    GateGraphForm->Screen = DynamicsForm->Screen;
    GateGraphForm->SetParent(this);
    GateGraphForm->SetBounds(8, Height() - GateGraphForm->Height() - 4, GateGraphForm->Width(),
                             GateGraphForm->Height());
    CheckSize();
  }
  GateGraphForm->SetChannel(DynamicsForm->Channel);
  GateGraphForm->Show();
}

// Fits the window to the two panels' real heights. The bottom edge stays at DynamicsForm->Top() +
// 3 whatever the height, so a taller panel makes the window grow upwards. Until both panels exist
// the height from the constructor stands.
void TDynamicsGraphForm::CheckSize() {
  if (!CompressorGraphForm || !GateGraphForm || !DynamicsForm) return;
  const int h = CompressorGraphForm->Height() + GateGraphForm->Height() + 16;
  SetBounds(Left(), DynamicsForm->Top() - h + 3, Width(), h);
  GateGraphForm->SetTop(h - GateGraphForm->Height() - 4);
}

void TDynamicsGraphForm::Close() {
  if (CallingButton) CallingButton->SetValue(0);
  // Lets go of the mode controllers before the window closes, so that a later mode change cannot
  // make a panel in it.
  SetChannel(nullptr);
  FormClose();
}

void ViewDynamicsGraph(tCommandList*, uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork) {
  // Tested before anything else, since Index picks one of eight flags; a command outside the range
  // is not passed on either.
  if (Index < 0 || Index > 7) return;
  ViewDynamicsGraphFlags[size_t(Index)] = Value != 0;
  if (ToNetwork && NetworkLayerHooks.SendPanelCommand)
    NetworkLayerHooks.SendPanelCommand(kDynamicsGraphCommand, SubID, Index, Value, false);
}

// The command list must exist before an item can be made in it.
void RegisterDynamicsGraphCommands() {
  EnsureCommandList();
  CommandList->CreateItem(kDynamicsGraphCommand, 0, "View Dynamics graph", 0, ViewDynamicsGraphCommand, 0, 1);
}
