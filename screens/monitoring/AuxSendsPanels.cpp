#include "screens/monitoring/AuxSendsPanels.h"

#include <algorithm>
#include <string>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "platform/sys/Messages.h"
#include "screens/strips/StripPanels.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/NewControl.h"

namespace {

constexpr gfx::TColor kAuxSendsWhite = 0xFFFFFF;
constexpr uint8_t kSendLevel = 1, kSendOn = 2, kSendPan = 3, kSendPrePost = 4, kSendPivex = 8;
constexpr uint8_t kNameParameter = 255, kAuxNameModule = 11, kPanParameter = 35;

tKXLabel32* AuxSendsText(ui::TWinControl* Parent, const std::string& Name, const char* Caption, int Left, int Top,
                         int Width) {
  auto* l = NewControl<tKXLabel32>(Parent, Name, Left, Top, Width, 14);
  l->SetCaption(Caption);
  l->Font.Color = kAuxSendsWhite;
  l->SetBorderSize(0);
  return l;
}

tKXButton32* AuxSendsButton(ui::TWinControl* Parent, const std::string& Name, const char* Caption, int Left, int Top,
                            int Width, int Height, int CurveMax = 1) {
  auto* b = NewControl<tKXButton32>(Parent, Name, Left, Top, Width, Height);
  b->SetLatching(true);
  b->SetCurveMax(float(CurveMax));
  b->SetCaption(Caption);
  b->Font.Color = kAuxSendsWhite;
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  return b;
}

int ConsoleAuxCount() {
  tGroup* auxes = tConsole::FindGroup(cgAuxOutputs);
  return auxes ? auxes->Count() : 0;
}

// Aux n (1-based) is the n-th channel of the aux group; its sends are the
// aux send modules with the aux's number byte as band.
tChannel* AuxChannelOf(int nAux) {
  tGroup* auxes = tConsole::FindGroup(cgAuxOutputs);
  if (!auxes || nAux < 1 || nAux > auxes->Count()) return nullptr;
  return dynamic_cast<tChannel*>(static_cast<tConsoleList*>(auxes->Items(nAux - 1)));
}

// The send controls take the response the controller library gives sends.
void AuxSendsCurve(tIndicator32* Control, uint8_t Parameter, uint8_t Module) {
  tControllerLibrary* lib = ControllerLibraryEntry(tControlID(Parameter, Module, 0, 0, cgInputs1));
  if (lib && lib->ResponseSeed) Control->SetResponseCurve(*lib->ResponseSeed);
}

// The panel closed by its expand key opens again from the strip shown at
// the same place with the same channel, when there still is one.
struct tAuxSendsReopen {
  int Screen = 0, Strip = 0;
  tConsoleList* Channel = nullptr;
  int Aux = 0;
} AuxSendsReopen;
constexpr sys::UINT kAuxSendsReopenMessage = sys::WM_USER + 0x4B;
sys::HWND AuxSendsReopenWindow = 0;

void ReopenAuxSends() {
  const tAuxSendsReopen r = AuxSendsReopen;
  AuxSendsReopen = {};
  if (!r.Channel || r.Strip < 1 || !ChannelFormHooks.SurfaceStripForms) return;
  for (TChannelForm* f : ChannelFormHooks.SurfaceStripForms(r.Screen))
    if (f && f->nStrip == r.Strip && f->Channel == r.Channel) {
      f->DisplayAuxSendsForm(r.Aux);
      return;
    }
}

}  // namespace

bool TAuxSendsForm::Expanded = false;

tAuxSendsGrid tAuxSendsGrid::Size(int AuxCount, bool Expanded) {
  tAuxSendsGrid g;
  const int needed = (std::max(0, AuxCount) + kNodesPerRow - 1) / kNodesPerRow;
  g.Rows = Expanded ? std::clamp(needed, 2, 5) : 2;
  g.MaxTopRow = std::max(0, needed - g.Rows);
  return g;
}

gfx::TPoint tAuxSendsGrid::NodeOrigin(int SendIndex) {
  const int c = SendIndex % kNodesPerRow, r = SendIndex / kNodesPerRow;
  return {kNodeWidth * c + (c > 3 ? 1 : 0) + (c > 7 ? 1 : 0), kNodeHeight * r};
}

TAuxSendsForm::TAuxSendsForm(ui::TComponent* Owner, int aScreen) : TChannelForm(Owner, nullptr, aScreen) {
  AuxCount = ConsoleAuxCount();
  const tAuxSendsGrid g = tAuxSendsGrid::Size(AuxCount, Expanded);
  Rows = g.Rows;
  MaxTopRow = g.MaxTopRow;
  SendHeight = 55;
  SetColor(0x181818);
  SetBounds(0, kTop, kWidth, kGridTop + Rows * tAuxSendsGrid::kNodeHeight + 4);
  TitleLabel = AuxSendsText(this, "Label1", "aux sends", 4, 4, 80);
  ChannelLabel = AuxSendsText(this, "AuxSendsChannelLabel", "", 90, 4, 120);
  CloseButton = AuxSendsButton(this, "CloseButton", "CLOSE", kWidth - 70, 2, 64, 30, 0);
  CloseButton->SetLatching(false);
  CloseButton->OnChange = [this](ui::TObject*) { ClosePanelLater(this); };
  ExpandButton = AuxSendsButton(this, "ExpandButton", "LESS|MORE", kWidth - 140, 2, 64, 30);
  ExpandButton->SetValue(Expanded ? 0 : 1);
  ExpandButton->SetVisible((AuxCount + tAuxSendsGrid::kNodesPerRow - 1) / tAuxSendsGrid::kNodesPerRow >= 3);
  ExpandButton->OnChange = [this](ui::TObject*) { ExpandButtonChange(); };
  BuildNodes();
  AssignMouseHandlerAndVisualProperties(this);
}

TAuxSendsForm::~TAuxSendsForm() {
  if (ValidScreenOfPanel()) UnassignModuleControllers(Screen);
}

bool TAuxSendsForm::ValidScreenOfPanel() const { return nStrip != 0 && Screen >= 1 && Screen < kPanelScreens; }

void TAuxSendsForm::BuildNodes() {
  const int count = std::min(Rows * tAuxSendsGrid::kNodesPerRow, AuxCount);
  Nodes.resize(size_t(std::max(0, count)));
  for (int i = 0; i < count; ++i) {
    const gfx::TPoint o = tAuxSendsGrid::NodeOrigin(i);
    const int x = 4 + o.X, y = kGridTop + o.Y;
    const std::string n = std::to_string(i);
    tNode& node = Nodes[size_t(i)];
    node.Label = AuxSendsText(this, "AuxSendLabel" + n, "Aux", x + 2, y + 1, 80);
    node.Gain = NewControl<tRotary32>(this, "AuxSendExpGain" + n, x + 2, y + 16, 38, 38);
    AuxSendsCurve(node.Gain, kSendLevel, mtAuxSend);
    node.Gain->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    node.Readout = AuxSendsText(this, "AuxSendReadout" + n, "0.0", x + 42, y + 16, 24);
    node.Unit = AuxSendsText(this, "ReadoutdB" + n, "dB", x + 67, y + 16, 16);
    node.Readout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
    node.On = AuxSendsButton(this, "AuxOnButton" + n, "on", x + 42, y + 32, 20, 20);
    node.On->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    node.Pivex = AuxSendsButton(this, "AuxPivexProcessingIndicator" + n, "", x + 66, y + 34, 14, 14, 2);
    node.Pivex->SetEnabled(false);
    node.PrePost =
        AuxSendsButton(this, "AuxPrePostButton" + n, "POST_FADE|PRE_FADE|PRE_MUTE|MID_EQ/DYN|PRE_EQ/DYN|PRE_PROC",
                       x + 2, y + 1, 80, 14, 5);
    node.PrePost->SetVisible(false);
    node.PrePost->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    node.Pan = NewControl<tHSlider32>(this, "AuxSendPan" + n, x + 42, y + 48, 40, 8);
    AuxSendsCurve(node.Pan, kPanParameter, mtPanner);
    node.Pan->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    for (tIndicator32* c : std::initializer_list<tIndicator32*>{node.Label, node.Gain, node.Readout, node.Unit, node.On,
                                                                node.Pivex, node.PrePost, node.Pan})
      c->HelpContext = i;
    SetAuxMessageHeaders(i, TopRow * tAuxSendsGrid::kNodesPerRow + i + 1);
  }
}

int TAuxSendsForm::NodeAux(int Index) const {
  if (Index < 0 || size_t(Index) >= Nodes.size()) return 0;
  const int aux = TopRow * tAuxSendsGrid::kNodesPerRow + Index + 1;
  return aux <= AuxCount ? aux : 0;
}

void TAuxSendsForm::SetAuxMessageHeaders(int ScreenAux, int ConsoleAux) {
  if (ScreenAux < 0 || size_t(ScreenAux) >= Nodes.size()) return;
  tNode& n = Nodes[size_t(ScreenAux)];
  tChannel* aux = ConsoleAux <= AuxCount ? AuxChannelOf(ConsoleAux) : nullptr;
  const uint8_t band = aux ? uint8_t(aux->ChannelID() & 0xFF) : 0;
  n.Gain->SetMessageHeader(aux ? StripHeader(kSendLevel, mtAuxSend, band) : 0);
  n.Readout->SetMessageHeader(aux ? StripHeader(kSendLevel, mtAuxSend, band) : 0);
  n.On->SetMessageHeader(aux ? StripHeader(kSendOn, mtAuxSend, band) : 0);
  n.Pan->SetMessageHeader(aux ? StripHeader(kSendPan, mtAuxSend, band) : 0);
  n.PrePost->SetMessageHeader(aux ? StripHeader(kSendPrePost, mtAuxSend, band) : 0);
  n.Pivex->SetMessageHeader(aux ? StripHeader(kSendPivex, mtAuxSend, band) : 0);
  // The aux's own name, from the aux channel itself.
  n.Label->SetMessageHeader(aux ? StripHeader(kNameParameter, kAuxNameModule, band, cgAuxOutputs) : 0);
  const bool mono = !aux || aux->ChannelStereoMode() <= 1;
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{n.Gain, n.Readout, n.Label, n.On, n.Pivex})
    c->SetVisible(bool(aux));
  n.Unit->SetVisible(aux && mono);
  n.Pan->SetVisible(aux && !mono);
}

void TAuxSendsForm::SetChannel(tConsoleList* aChannel) {
  if (ChannelLabel) {
    const int type = aChannel ? aChannel->ChannelID() >> 8 : 0;
    ChannelLabel->SetMessageHeader(StripHeader(kNameParameter, IsInputGroup(type) ? 1 : kAuxNameModule));
  }
  TChannelForm::SetChannel(aChannel);
}

void TAuxSendsForm::ControllerChange(ui::TObject* Sender) {
  tController* level = BoundController(dynamic_cast<tIndicator32*>(Sender));
  TChannelForm::ControllerChange(Sender);
  if (!level || level->ID.Module != mtAuxSend || level->ID.Parameter != kSendLevel) return;
  if (level->OutputValue > -150 || level->NextValue <= -150) return;
  tController* on = GetMessageHeaderController(StripHeader(kSendOn, mtAuxSend, level->ID.Band));
  if (on && on->OutputValue == 0) UpdateController(on, 1);
}

void TAuxSendsForm::ExpandButtonChange() {
  // Pressed, the key reads the other state: "LESS" (0) is the expanded one.
  Expanded = ExpandButton->Value() == 0;
  AuxSendsReopen = {Screen, MainChannelForm ? MainChannelForm->nStrip : 0,
                    MainChannelForm ? MainChannelForm->Channel : nullptr,
                    (TopRow + AssignedScreenRow) * tAuxSendsGrid::kNodesPerRow + 1};
  ClosePanelLater(this);
  // Opening frees the closed panels, this one too: not under its own key.
  if (!AuxSendsReopenWindow)
    AuxSendsReopenWindow = sys::AllocateHWnd([](sys::TMessage& m) {
      if (m.Msg == kAuxSendsReopenMessage) ReopenAuxSends();
    });
  sys::PostMessage(AuxSendsReopenWindow, kAuxSendsReopenMessage, 0, 0);
}

void TAuxSendsForm::Rebind() {
  DisconnectComponents(this);
  for (size_t i = 0; i < Nodes.size(); ++i)
    SetAuxMessageHeaders(int(i), TopRow * tAuxSendsGrid::kNodesPerRow + int(i) + 1);
  if (Channel) ConnectComponents(this);
}

void TAuxSendsForm::ScrollRow(int Dir) {
  const int a = AssignedScreenRow + Dir;
  if (a >= 0 && a <= Rows - 2) {
    if (a == AssignedScreenRow) return;
    AssignedScreenRow = a;
  } else {
    const int top = std::clamp(TopRow + Dir, 0, MaxTopRow);
    if (top == TopRow) return;
    TopRow = top;
    Rebind();
  }
  if (ValidScreenOfPanel()) AssignModuleControllers(Screen);
}

void TAuxSendsForm::OpenAtAux(int nAux) {
  const int a = (std::max(1, nAux) - 1) / tAuxSendsGrid::kNodesPerRow;
  if (Rows < a + 2) {
    AssignedScreenRow = Rows - 2;
    const int scroll = std::min(a - (Rows - 2), MaxTopRow);
    if (scroll != 0) {
      TopRow = std::clamp(scroll, 0, MaxTopRow);
      Rebind();
    }
  }
}

void TAuxSendsForm::AssignChannelStrip(int aWS, int aStrip) {
  Screen = aWS;
  nStrip = uint8_t(aStrip);
  AssignModuleControllers(aWS);
}

void TAuxSendsForm::AssignModuleControllers(int aWS) {
  const auto& h = ChannelFormHooks;
  if (UsesTouchTurn || !h.AssignRowControls) return;
  for (int row = 1; row <= 2; ++row) {
    for (int s = 1; s <= tAuxSendsGrid::kNodesPerRow; ++s) {
      const int b = (AssignedScreenRow + row - 1) * tAuxSendsGrid::kNodesPerRow + s - 1;
      if (NodeAux(b) == 0 || !Nodes[size_t(b)].Gain->Visible()) {
        h.AssignRowControls(aWS, row, s, nullptr, nullptr);
        continue;
      }
      h.AssignRowControls(aWS, row, s, Nodes[size_t(b)].Gain, Nodes[size_t(b)].On);
    }
    const int first = (AssignedScreenRow + row - 1) * tAuxSendsGrid::kNodesPerRow;
    if (NodeAux(first) != 0) DisplayRowLCD(Nodes[size_t(first)].Gain->MessageHeader(), aWS, row);
  }
}

void TAuxSendsForm::UnassignModuleControllers(int aWS) {
  const auto& h = ChannelFormHooks;
  if (UsesTouchTurn || !h.AssignRowControls) return;
  std::vector<TChannelForm*> strips;
  if (h.SurfaceStripForms) strips = h.SurfaceStripForms(aWS);
  for (int s = 1; s <= tAuxSendsGrid::kNodesPerRow; ++s)
    for (int row = 1; row <= 3; ++row) {
      h.AssignRowControls(aWS, row, s, nullptr, nullptr);
      // The strip shown there takes its own rows back.
      if (size_t(s - 1) < strips.size() && strips[size_t(s - 1)] && strips[size_t(s - 1)] != this)
        strips[size_t(s - 1)]->AssignRow(row);
    }
  if (h.DisplayRowLCDs) h.DisplayRowLCDs(aWS);
}

void InstallAuxSendsPanels() {
  StripPanelFactories.CreateAuxSendsForm = [](TChannelForm& Strip, int nAux) -> TChannelForm* {
    auto* panel = new TAuxSendsForm(Strip.Owner(), Strip.Screen);
    panel->MainChannelForm = &Strip;
    panel->LeftButtonTouch = Strip.LeftButtonTouch;
    panel->OpenAtAux(nAux);
    return panel;
  };
}
