/*
 * Builds and runs a panel that shows the aux sends of one channel as a grid of nodes. Each node's
 * controls carry message headers naming a send by the aux's number byte, so binding a channel,
 * scrolling or handing a send to KLANG comes down to changing headers and reconnecting. TopRow
 * says which aux row heads the grid and AssignedScreenRow which two visible rows the surface
 * drives; every node-to-aux calculation starts from these. One key mode at a time decides what a
 * touch or release on a node does. Adding or removing processing goes through a question box and
 * then the command list, which InstallAuxSendsPanels must have filled first.
 */
#include "screens/monitoring/AuxSendsPanels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/SendModules.h"
#include "console/ConfirmForms.h"
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "platform/sys/Messages.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripRows.h"
#include "snapshots/PivexProcessors.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/TouchForms.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/NewControl.h"

namespace {

// Red sits in the low byte of these colours: 0x0000FF is full red, and 216 is a darker red with no
// green or blue.
constexpr gfx::TColor kAuxSendsWhite = 0xFFFFFF, kAuxSendsRed = 0x0000FF, kSafeRed = 216;
// Parameter bytes that StripHeader joins with mtAuxSend and a band. kSafeParameter serves twice:
// with mtAuxSend it is one node's safe, with mtFader it is the safe of a whole channel.
constexpr uint8_t kSendLevel = 1, kSendOn = 2, kSendPan = 3, kSendPrePost = 4, kSendPanLink = 5, kSendPivex = 8,
                  kSendNodeSolo = 10, kSendKlangMode = 11, kSendKlangLevel = 12, kSendKlangOn = 13,
                  kSendKlangSolo = 17, kSafeParameter = 242;
constexpr uint8_t kNameParameter = 255, kAuxNameModule = 11, kPanParameter = 35;
// The pan's ring on the surface, whatever the pan's colour on the screen.
constexpr uint32_t kPanRing = 0xFF0F5C;
// The KLANG select key's border while the key is up.
constexpr gfx::TColor kKlangSelectBorder = 0xCD8F96;
// The row keys' colour for aux sends.
constexpr int kAuxRowColour = 19;
// Pivex processing as the send's insert controller holds it.
constexpr int kProcessingNone = 0, kProcessingBypassed = 1, kProcessingActive = 2;
// The processing keys' modes (their help contexts).
constexpr int kModeNone = -1, kModeRemove = 0, kModeBypass = 1, kModeAdd = 2;
// The surface's scroll keys.
constexpr int kScrollUpSwitch = 109, kScrollDownSwitch = 110;
// The commands that give and take a send's processor.
constexpr uint16_t kPivexCommand = 450, kAddPivex = 1, kRemovePivex = 9;

tKXLabel32* AuxSendsText(ui::TWinControl* Parent, const std::string& Name, const char* Caption, int Left, int Top,
                         int Width) {
  auto* l = NewControl<tKXLabel32>(Parent, Name, Left, Top, Width, 14);
  l->SetCaption(Caption);
  l->Font.Color = kAuxSendsWhite;
  l->SetBorderSize(0);
  return l;
}

// CurveMax is the key's highest value, one less than the number of captions split by "|".
// LESS|MORE fits the default of 1, and the six pre/post captions need 5.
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

// An invisible key used as a listener. Bound to a controller through its header, it holds that
// controller's value for the code to read and runs OnValueChange when the value moves. For tallies
// that belong to a node, HelpContext is the node index.
tKXButton32* HiddenTally(ui::TWinControl* Parent, const std::string& Name, const char* Caption, int HelpContext) {
  auto* b = AuxSendsButton(Parent, Name, Caption, 0, 0, 4, 4);
  b->SetVisible(false);
  b->HelpContext = HelpContext;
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
  // Numbers below 1 or past the last aux give null, so callers may ask for an aux that does not
  // exist and must test the result.
  if (!auxes || nAux < 1 || nAux > auxes->Count()) return nullptr;
  return dynamic_cast<tChannel*>(static_cast<tConsoleList*>(auxes->Items(nAux - 1)));
}

// The send controls take the response the controller library gives sends.
void AuxSendsCurve(tIndicator32* Control, uint8_t Parameter, uint8_t Module) {
  // The entry is looked up under an input channel's ID whatever channel the panel shows. Without
  // an entry or a response the control keeps the curve it was created with.
  tControllerLibrary* lib = ControllerLibraryEntry(tControlID(Parameter, Module, 0, 0, cgInputs1));
  if (lib && lib->ResponseSeed) Control->SetResponseCurve(*lib->ResponseSeed);
}

// The panel closed by its expand key opens again from the strip shown at
// the same place with the same channel, when there still is one.
struct tAuxSendsReopen {
  int Screen = 0, Strip = 0;
  // Used only to compare with the channel a strip shows now. ReopenAuxSends never follows this
  // pointer, so it does no harm if the channel has gone in the meantime.
  tConsoleList* Channel = nullptr;
  int Aux = 0;
} AuxSendsReopen;
constexpr sys::UINT kAuxSendsReopenMessage = sys::WM_USER + 0x4B;
sys::HWND AuxSendsReopenWindow = 0;

void ReopenAuxSends() {
  // The request is copied and cleared before anything opens, so a second posted message finds no
  // channel and does nothing.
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

// Shared by all panels of this class: the panel that sets it is about to close, and its successor
// reads it while it is being built.
bool TAuxSendsForm::Expanded = false;

// Works out the rows shown and how far the grid can scroll. If the auxes need 7 rows, the expanded
// grid shows 5 and MaxTopRow is 2, while the small grid shows 2 and MaxTopRow is 5. If they need 1
// row, both forms still have 2 rows and no scrolling.
tAuxSendsGrid tAuxSendsGrid::Size(int AuxCount, bool Expanded) {
  tAuxSendsGrid g;
  const int needed = (std::max(0, AuxCount) + kNodesPerRow - 1) / kNodesPerRow;
  g.Rows = Expanded ? std::clamp(needed, 2, 5) : 2;
  g.MaxTopRow = std::max(0, needed - g.Rows);
  return g;
}

// Gives a position relative to the grid's own corner; callers add the margin of 4 and kGridTop.
// One extra pixel follows the fourth column and another the eighth, so column 3 has none, column 5
// has 1 and column 8 has 2.
gfx::TPoint tAuxSendsGrid::NodeOrigin(int SendIndex) {
  const int c = SendIndex % kNodesPerRow, r = SendIndex / kNodesPerRow;
  return {kNodeWidth * c + (c > 3 ? 1 : 0) + (c > 7 ? 1 : 0), kNodeHeight * r};
}

// Stops after the title line and the close and expand keys. SetRowsAndHeight and CreateSends are
// left out because a virtual call made from this constructor would run this class's version; a
// derived panel can call them from its own constructor, where its overrides apply.
TAuxSendsForm::TAuxSendsForm(ui::TComponent* Owner, int aScreen, tDeferBuild) : TChannelForm(Owner, nullptr, aScreen) {
  AuxCount = ConsoleAuxCount();
  ProcessingEditMode = kModeNone;
  SendHeight = 55;
  SetColor(0x181818);
  // Rows still has its starting value here, so this height is provisional until SetRowsAndHeight
  // runs.
  SetBounds(0, kTop, kWidth, kGridTop + Rows * tAuxSendsGrid::kNodeHeight + 4);
  TitleLabel = AuxSendsText(this, "Label1", "aux sends", 4, 4, 80);
  ChannelLabel = AuxSendsText(this, "AuxSendsChannelLabel", "", 90, 4, 120);
  CloseButton = AuxSendsButton(this, "CloseButton", "CLOSE", kWidth - 70, 2, 64, 30, 0);
  CloseButton->SetLatching(false);
  // A finger at the panel's corner still finds the key.
  CloseButton->TouchRect = {CloseButton->Left() - 20, CloseButton->Top() - 8, CloseButton->Left() + 84,
                            CloseButton->Top() + 38};
  CloseButton->OnChange = [this](ui::TObject*) { ClosePanelLater(this); };
  ExpandButton = AuxSendsButton(this, "ExpandButton", "LESS|MORE", kWidth - 140, 2, 64, 30);
  // The value is set before OnChange is attached, so showing the current state cannot start
  // ExpandButtonChange. The key is shown only when the auxes need at least three rows, since two
  // always fit.
  ExpandButton->SetValue(Expanded ? 0 : 1);
  ExpandButton->SetVisible((AuxCount + tAuxSendsGrid::kNodesPerRow - 1) / tAuxSendsGrid::kNodesPerRow >= 3);
  ExpandButton->OnChange = [this](ui::TObject*) { ExpandButtonChange(); };
}

TAuxSendsForm::TAuxSendsForm(ui::TComponent* Owner, int aScreen) : TAuxSendsForm(Owner, aScreen, tDeferBuild{}) {
  // The order counts: CreateSends takes the number of nodes from Rows, and the mouse handlers are
  // given out once the keys and nodes exist.
  SetRowsAndHeight();
  BuildTopKeys();
  CreateSends();
  AssignMouseHandlerAndVisualProperties(this);
}

void TAuxSendsForm::SetRowsAndHeight() {
  const tAuxSendsGrid g = tAuxSendsGrid::Size(AuxCount, Expanded);
  Rows = g.Rows;
  MaxTopRow = g.MaxTopRow;
  SetHeight(kGridTop + Rows * tAuxSendsGrid::kNodeHeight + 4);
}

void TAuxSendsForm::BuildTopKeys() {
  SafeExpButton = AuxSendsButton(this, "SafeExpButton", "all_safe", 214, 2, 58, 30);
  SafeExpButton->SetMessageHeader(StripHeader(kSafeParameter, mtFader));
  SafeExpButton->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  NodeSafeButton = AuxSendsButton(this, "NodeSafeButton", "node_safe", 276, 2, 64, 30);
  NodeSafeButton->OnChange = [this](ui::TObject*) { NodeSafeButtonChange(); };
  PresetsButton = AuxSendsButton(this, "PresetsButton", "presets", 344, 2, 56, 30);
  PresetsButton->OnChange = [this](ui::TObject*) {
    if (StripPanelFactories.DisplayPresetsForm) StripPanelFactories.DisplayPresetsForm(*this, mtAuxSend, Top());
    PresetsButton->SetValue(0);
  };
  ExpCopyToButton = AuxSendsButton(this, "ExpCopyToButton", "copy to", 404, 2, 56, 30);
  ExpCopyToButton->OnChange = [this](ui::TObject*) {
    // Press and release both begin by closing a copy panel that is already open. Only a press with
    // a channel bound and a factory installed opens a new one; otherwise the key drops back to 0.
    if (auto* open = OpenPanels().Find<IChannelCopyPanel>()) {
      open->ForgetCallingButton(ExpCopyToButton);
      open->CloseCopyPanel();
    }
    if (ExpCopyToButton->Value() == 0) return;
    if (Channel && StripPanelFactories.OpenChannelCopyForm)
      StripPanelFactories.OpenChannelCopyForm(*this, ExpCopyToButton, mtAuxSend);
    else
      ExpCopyToButton->SetValue(0);
  };
  AuxSendSoloButton = AuxSendsButton(this, "AuxSendSoloButton", "solo node", 464, 2, 64, 30);
  AuxSendSoloButton->OnChange = [this](ui::TObject*) { AuxSendSoloButtonChange(); };
  KlangSelectButton = AuxSendsButton(this, "KlangSelectButton", "KLANG", 532, 2, 52, 30);
  KlangSelectButton->SetBorderColour1(kKlangSelectBorder);
  KlangSelectButton->SetVisible(TheConsole && TheConsole->IsKlangEnabled());
  KlangSelectButton->OnChange = [this](ui::TObject*) { KlangSelectButtonChange(); };
  PivexProcessingLabel = AuxSendsText(this, "PivexProcessingLabel", "processing:", 592, 10, 74);
  const bool narrow = (AuxCount + tAuxSendsGrid::kNodesPerRow - 1) / tAuxSendsGrid::kNodesPerRow >= 3;
  // With the expand key shown the three keys narrow to make room for it.
  const int width = narrow ? 47 : 55, first = narrow ? 662 : 670, step = narrow ? 59 : 63;
  AddProcessingButton = AuxSendsButton(this, "AddProcessingButton", "add", first, 2, width, 30);
  BypassProcessingButton = AuxSendsButton(this, "BypassProcessingButton", "bypass", first + step, 2, width, 30);
  RemoveProcessingButton = AuxSendsButton(this, "RemoveProcessingButton", "remove", first + 2 * step, 2, width, 30);
  // Each key carries its mode in HelpContext, so the one handler, ProcessingButtonChange, can take
  // the new mode from whichever key was pressed.
  AddProcessingButton->HelpContext = kModeAdd;
  BypassProcessingButton->HelpContext = kModeBypass;
  RemoveProcessingButton->HelpContext = kModeRemove;
  for (tKXButton32* b : {AddProcessingButton, BypassProcessingButton, RemoveProcessingButton})
    b->OnChange = [this](ui::TObject* s) { ProcessingButtonChange(s); };
  // A hidden twin of SafeExpButton with the same header. The visible key sends changes; this one
  // listens for them, and its OnValueChange recolours the aux names.
  AuxSafeTallyButton = HiddenTally(this, "AuxSafeTallyButton", "Safe", 0);
  AuxSafeTallyButton->SetMessageHeader(StripHeader(kSafeParameter, mtFader));
  AuxSafeTallyButton->OnValueChange = [this](ui::TObject* s) { AuxSafeTallyButtonValueChange(s); };
  PivexHighlightBevel = NewControl<tKXBevel32>(this, "PivexHighlightBevel", 4, kGridTop, 85, SendHeight);
  PivexHighlightBevel->SetBorderSize(2);
  PivexHighlightBevel->SetVisible(false);
}

TAuxSendsForm::~TAuxSendsForm() {
  // Set before anything is taken down, because WndProc stops acting on node touches once it is
  // true.
  Closing = true;
  if (ConfirmForm) {
    // The box goes with the panel: its answer would find no panel.
    ConfirmForm->ConfirmEvent = nullptr;
    ConfirmForm->FormClose();
  }
  // Solos and bypasses are ended while the nodes are still bound, since for an aux channel the
  // send is found through the highlighted node.
  if (Channel) {
    CancelPivexSolo();
    CancelPivexBypass();
  }
  // The KLANG panel is closed before the rows are let go, because AuxSendsStrips counts only five
  // strips per row while one is open on this screen.
  if (auto* panels = OpenPanels().Find<IAuxSendProcessing>(); panels && ValidScreenOfPanel())
    panels->CloseKlang(Screen);
  if (auto* open = OpenPanels().Find<IChannelCopyPanel>()) open->ForgetCallingButton(ExpCopyToButton);
  if (ValidScreenOfPanel()) {
    // Restore is true so that the strips under the panel take their rows back. Surface 3 gets the
    // same treatment when the centre section is following this screen.
    UnassignModuleControllers(Screen, true);
    if (ChannelFormHooks.CentreScreen && ChannelFormHooks.CentreScreen() == Screen) UnassignModuleControllers(3, true);
  }
}

// True only once AssignChannelStrip has given the panel a strip, and never on screen 0. Code that
// touches surface rows or the screen's KLANG panel asks this first.
bool TAuxSendsForm::ValidScreenOfPanel() const { return nStrip != 0 && Screen >= 1 && Screen < kPanelScreens; }

// Nodes gets its full size before the first node is built, because BuildNode and the handlers
// index into it. The first node gets its headers directly and the rest through DupComps, which in
// this class makes the same call and in a derived panel may do something else.
void TAuxSendsForm::CreateSends() {
  const int count = std::min(Rows * tAuxSendsGrid::kNodesPerRow, AuxCount);
  Nodes.resize(size_t(std::max(0, count)));
  for (int i = 0; i < count; ++i) {
    BuildNode(i);
    if (i == 0)
      SetAuxMessageHeaders(0, TopRow * tAuxSendsGrid::kNodesPerRow + 1);
    else
      DupComps(i);
  }
}

void TAuxSendsForm::DupComps(int SendIndex) {
  SetAuxMessageHeaders(SendIndex, TopRow * tAuxSendsGrid::kNodesPerRow + SendIndex + 1);
}

// Creates and wires the controls of node i; they get their headers afterwards from
// SetAuxMessageHeaders. Handlers keep the index and look the node up when they run, so no
// reference into the Nodes vector has to stay valid.
void TAuxSendsForm::BuildNode(int i) {
  {
    const gfx::TPoint o = tAuxSendsGrid::NodeOrigin(i);
    const int x = 4 + o.X, y = kGridTop + o.Y;
    const std::string n = std::to_string(i);
    tNode& node = Nodes[size_t(i)];
    // The level column at the left, under the aux's name; the pre/post,
    // the readout and the on key to its right; the pan under the level.
    node.Label = AuxSendsText(this, "AuxSendLabel" + n, "Aux", x + 2, y + 1, 60);
    node.Gain = NewControl<tRotary32>(this, "AuxSendExpGain" + n, x + 3, y + 15, 36, 36);
    AuxSendsCurve(node.Gain, kSendLevel, mtAuxSend);
    node.Gain->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    // The whole node answers for its level: the touch that selects it.
    node.Gain->TouchRect = {x - 3, y - 3, x + 82, y + SendHeight - 3};
    node.Readout = AuxSendsText(this, "AuxSendReadout" + n, "0.0", x + 42, y + 30, 24);
    node.Unit = AuxSendsText(this, "ReadoutdB" + n, "dB", x + 67, y + 30, 16);
    node.Readout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
    node.On = AuxSendsButton(this, "AuxOnButton" + n, "on", x + 42, y + 44, 20, 13);
    node.On->SetNumGlyphs(4);
    node.On->OnChange = [this](ui::TObject* s) { AuxOnButtonChange(s); };
    node.On->OnValueChange = [this](ui::TObject* s) { AuxOnButtonValueChange(s); };
    // Shows the insert controller's value: 0 no processing, 1 bypassed, 2 active. It is disabled
    // because processing changes only through the mode keys.
    node.Pivex = AuxSendsButton(this, "AuxPivexProcessingIndicator" + n, "", x + 66, y + 44, 14, 13, 2);
    node.Pivex->SetNumGlyphs(4);
    node.Pivex->SetEnabled(false);
    node.Pivex->OnValueChange = [this](ui::TObject* s) {
      // Processing on the upper half of the engine shows in its own face.
      auto* b = static_cast<tKXButton32*>(s);
      const auto* ch = dynamic_cast<const tChannel*>(Channel);
      const bool upper = ch && ch->nAudioChannel >= 256;
      b->SetGlyphIndex(b->Value() == kProcessingActive && upper ? 3 : b->Value());
    };
    node.PrePost =
        AuxSendsButton(this, "AuxPrePostButton" + n, "POST_FADE|PRE_FADE|PRE_MUTE|MID_EQ/DYN|PRE_EQ/DYN|PRE_PROC",
                       x + 40, y + 15, 44, 14, 5);
    // Its captions break at their underscores into two small lines.
    node.PrePost->Font.Size = 5;
    node.PrePost->SetBorderSize(0);
    node.PrePost->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    node.Pan = NewControl<tHSlider32>(this, "AuxSendPan" + n, x + 2, y + 50, 38, 7);
    // The curve comes from the panner module's pan, although the slider itself is bound to the aux
    // send's own pan parameter.
    AuxSendsCurve(node.Pan, kPanParameter, mtPanner);
    node.Pan->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    node.Klang = AuxSendsButton(this, "KlangIndicatorButton" + n, "K", x + 64, y + 1, 18, 14, 4);
    node.Klang->SetLatching(false);
    node.Klang->SetVisible(false);
    node.Klang->OnChange = [this, i](ui::TObject*) {
      // Touching the key changes nothing: it only shows the assignment.
      tAuxSendModule* send = NodeSend(i);
      const bool soloed = send && send->KlangSoloControl && send->KlangSoloControl->NextValue != 0;
      // Puts back what the assignment calls for, 1 for assigned and 2 for assigned and soloed, the
      // same values KlangValueChange sets.
      Nodes[size_t(i)].Klang->SetValue(soloed ? 2 : 1);
    };
    node.LinkPan = HiddenTally(this, "AuxLinkPanButton" + n, "Link", i);
    node.NodeSolo = HiddenTally(this, "AuxNodeSoloButton" + n, "", i);
    node.NodeSafe = HiddenTally(this, "AuxNodeSafeTallyButton" + n, "Safe", i);
    node.MixSafe = HiddenTally(this, "AuxMixSafeTallyButton" + n, "MixSafe", i);
    node.KlangSolo = HiddenTally(this, "KlangSoloButton" + n, "", i);
    node.LinkPan->OnValueChange = [this, i](ui::TObject* s) {
      Nodes[size_t(i)].Pan->MarkColour = static_cast<tKXButton32*>(s)->Value() ? kAuxSendsRed : kAuxSendsWhite;
      Nodes[size_t(i)].Pan->Invalidate();
    };
    // The on key's picture also shows the node solo, so a solo change has to redraw a key whose
    // own value did not move.
    node.NodeSolo->OnValueChange = [this, i](ui::TObject*) { AuxOnButtonValueChange(Nodes[size_t(i)].On); };
    for (tKXButton32* t : {node.NodeSafe, node.MixSafe})
      t->OnValueChange = [this](ui::TObject* s) { AuxSafeTallyButtonValueChange(s); };
    for (tKXButton32* t : {node.Klang, node.KlangSolo})
      t->OnValueChange = [this, i](ui::TObject* s) { KlangValueChange(i, static_cast<tIndicator32*>(s)); };
    // HelpContext is how the shared handlers get from a control back to its node:
    // AuxOnButtonValueChange, AuxSendGainTouch and AuxSendGainRelease all read it as the index
    // into Nodes.
    for (tIndicator32* c : std::initializer_list<tIndicator32*>{node.Label, node.Gain, node.Readout, node.Unit, node.On,
                                                                node.Pivex, node.PrePost, node.Pan, node.Klang})
      c->HelpContext = i;
  }
}

// Returns the 1-based aux number behind a node, or 0 for none. With TopRow 0 and 10 auxes, index 3
// is aux 4, while index 10 would be aux 11 and gives 0. A partly filled last row leaves such empty
// nodes after scrolling.
int TAuxSendsForm::NodeAux(int Index) const {
  if (Index < 0 || size_t(Index) >= Nodes.size()) return 0;
  const int aux = TopRow * tAuxSendsGrid::kNodesPerRow + Index + 1;
  return aux <= AuxCount ? aux : 0;
}

// Points a node at an aux, or empties it when ConsoleAux is past the last one. It only writes
// headers and visibility, so if a channel is bound the caller must disconnect before and connect
// after, as Rebind does.
void TAuxSendsForm::SetAuxMessageHeaders(int ScreenAux, int ConsoleAux) {
  if (ScreenAux < 0 || size_t(ScreenAux) >= Nodes.size()) return;
  tNode& n = Nodes[size_t(ScreenAux)];
  tChannel* aux = ConsoleAux <= AuxCount ? AuxChannelOf(ConsoleAux) : nullptr;
  const uint8_t band = aux ? uint8_t(aux->ChannelID() & 0xFF) : 0;
  // Header 0 means the control stands for nothing. The band is the low byte of the aux's channel
  // ID, so all send controls of the node reach the same send module.
  auto send = [&](uint8_t Parameter) { return aux ? StripHeader(Parameter, mtAuxSend, band) : 0u; };
  n.Gain->SetMessageHeader(send(kSendLevel));
  n.Readout->SetMessageHeader(send(kSendLevel));
  n.On->SetMessageHeader(send(kSendOn));
  n.Pan->SetMessageHeader(send(kSendPan));
  n.PrePost->SetMessageHeader(send(kSendPrePost));
  n.Pivex->SetMessageHeader(send(kSendPivex));
  n.LinkPan->SetMessageHeader(send(kSendPanLink));
  n.NodeSolo->SetMessageHeader(send(kSendNodeSolo));
  n.NodeSafe->SetMessageHeader(send(kSafeParameter));
  n.Klang->SetMessageHeader(send(kSendKlangMode));
  n.KlangSolo->SetMessageHeader(send(kSendKlangSolo));
  // The aux's own name and safe, from the aux channel itself.
  n.Label->SetMessageHeader(aux ? StripHeader(kNameParameter, kAuxNameModule, band, cgAuxOutputs) : 0);
  n.MixSafe->SetMessageHeader(aux ? StripHeader(kSafeParameter, mtFader, band, cgAuxOutputs) : 0);
  // A missing aux counts as mono. A mono aux shows the "dB" unit and no pan; a stereo one shows
  // the pan and no unit.
  const bool mono = !aux || aux->ChannelStereoMode() <= 1;
  auto show = [](tIndicator32* c, bool v) {
    if (c->Visible() != v) c->SetVisible(v);
  };
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{n.Gain, n.Readout, n.Label, n.On, n.Pivex, n.PrePost})
    show(c, bool(aux));
  show(n.Unit, aux && mono);
  show(n.Pan, aux && !mono);
  // The KLANG key is only ever hidden here. Showing it is left to SwitchKlangAssignment, which
  // knows whether the send is assigned.
  if (!aux) show(n.Klang, false);
}

void TAuxSendsForm::ConfigurePanel(tConsoleList* aChannel) {
  // The channel's type is the high byte of its ID. No channel gives type 0, which leaves the panel
  // as it was.
  const int type = aChannel ? aChannel->ChannelID() >> 8 : 0;
  if (type < 1 || type > 7) return;
  if (ConfirmForm) {
    ConfirmForm->ConfirmEvent = nullptr;
    ConfirmForm->FormClose();
    // The question is dropped without an answer, so ChangeProcessingConfirmed will not run and the
    // keys AskChangeProcessing disabled have to be enabled here.
    for (tKXButton32* b : {AddProcessingButton, BypassProcessingButton, RemoveProcessingButton}) b->SetEnabled(true);
  }
  if (ValidScreenOfPanel()) SetTop(kTop);
  const bool processing = type <= 5;
  if (ChannelLabel)
    ChannelLabel->SetMessageHeader(StripHeader(kNameParameter, IsInputGroup(type) ? 1 : kAuxNameModule));
  // Types 6 and 7 have no processing keys. The mode is cleared before the keys are hidden, or
  // touches would go on acting in a mode nobody can see or leave.
  if (!processing) ReleaseProcessingButtons();
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{PivexProcessingLabel, AddProcessingButton,
                                                              BypassProcessingButton, RemoveProcessingButton})
    c->SetVisible(processing);
}

void TAuxSendsForm::ReleaseProcessingButtons() {
  for (tKXButton32* b : {AddProcessingButton, BypassProcessingButton, RemoveProcessingButton}) {
    // OnChange is taken off while the value is set, so that ProcessingButtonChange does not run
    // for a release made by code. That is also why the mode has to be reset by hand below.
    const auto change = b->OnChange;
    b->OnChange = nullptr;
    b->SetValue(0);
    b->OnChange = change;
  }
  ProcessingEditMode = kModeNone;
}

void TAuxSendsForm::SetChannel(tConsoleList* aChannel) {
  // Solos and bypasses belong to the channel being left, so they end before the base class swaps
  // the channel and the nodes lose their way to its sends.
  if (Channel) {
    CancelPivexSolo();
    if (auto* ch = dynamic_cast<tChannel*>(Channel)) ch->CancelPivexBypass();
  }
  if (aChannel && ExpCopyToButton && ExpCopyToButton->Value() != 0)
    if (auto* open = OpenPanels().Find<IChannelCopyPanel>()) {
      open->ForgetCallingButton(ExpCopyToButton);
      open->CloseCopyPanel();
    }
  // Rows are swapped only when one channel replaces another on a panel that already has a strip.
  // The first time, AssignChannelStrip hands the rows out.
  const bool rebind = Channel && aChannel && ValidScreenOfPanel();
  if (rebind) {
    // Restore is false: this panel takes the same rows again a few lines down, so the strips need
    // not take them back in between.
    UnassignModuleControllers(Screen, false);
    if (ChannelFormHooks.CentreScreen && ChannelFormHooks.CentreScreen() == Screen) UnassignModuleControllers(3, false);
  }
  ConfigurePanel(aChannel);
  TChannelForm::SetChannel(aChannel);
  // The rows let go above carry the new channel's sends.
  if (rebind) AssignModuleControllers(Screen);
  // The screen's KLANG panel follows the highlighted node to the new
  // channel's send, or closes when that send is not given to KLANG.
  auto* panels = OpenPanels().Find<IAuxSendProcessing>();
  if (Channel && panels && ValidScreenOfPanel() && panels->OpenKlangAux(Screen) >= 0 &&
      NodeValid(LastSelectedSendIndex)) {
    tAuxSendModule* send = NodeSend(LastSelectedSendIndex);
    if (send && send->KlangModeControl && send->KlangModeControl->OutputValue != 0)
      DisplayKlangProcessing(send->ID.Band);
    else
      panels->CloseKlang(Screen);
  }
  // The KLANG keys and the red names are worked out afresh from the new channel's values.
  for (size_t i = 0; i < Nodes.size(); ++i) KlangValueChange(int(i), Nodes[i].Klang);
  AuxSafeTallyButtonValueChange(AuxSafeTallyButton);
}

// Turning up a silent send also switches it on. NextValue is the level just asked for and
// OutputValue the one still in force: from -150 to -40 with the send off, the on control is set to
// 1. A move from -60 to -40 or one that stays at -150 leaves it alone, so a send switched off by
// hand stays off while its level is trimmed.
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
  // Remembers the place by the first aux of the upper row the surface drives, so the new panel can
  // open near it. Without a main strip the channel is null and ReopenAuxSends gives up.
  AuxSendsReopen = {Screen, MainChannelForm ? MainChannelForm->nStrip : 0,
                    MainChannelForm ? MainChannelForm->Channel : nullptr,
                    (TopRow + AssignedScreenRow) * tAuxSendsGrid::kNodesPerRow + 1};
  ClosePanelLater(this);
  // Opening frees the closed panels, this one too: not under its own key.
  if (!AuxSendsReopenWindow)
    AuxSendsReopenWindow = sys::AllocateHWnd([](sys::TMessage& m) {
      if (m.Msg == kAuxSendsReopenMessage) ReopenAuxSends();
    });
  // Posted, not called, so that this handler has returned before the new panel is made. The window
  // that receives it is created at the first press and kept for later ones.
  sys::PostMessage(AuxSendsReopenWindow, kAuxSendsReopenMessage, 0, 0);
}

void TAuxSendsForm::Rebind() {
  // Controls are disconnected while they still carry their old headers and connected again once
  // the new ones are in. Without a channel only the headers change.
  DisconnectComponents(this);
  for (size_t i = 0; i < Nodes.size(); ++i)
    SetAuxMessageHeaders(int(i), TopRow * tAuxSendsGrid::kNodesPerRow + int(i) + 1);
  if (Channel) ConnectComponents(this);
}

// Moves the surface's two rows over the visible grid first and scrolls the grid only at its edge.
// With Rows 5 and MaxTopRow 2, repeated down steps take AssignedScreenRow to 1, 2 and 3, then
// TopRow to 1 and 2, then do nothing. With Rows 2 each step scrolls at once. The limit is Rows - 2
// because the surface needs a second row below the first.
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
  // Here a is the aux's row counted from 0. With Rows 2 and MaxTopRow 3, an aux in row 2 gives a
  // scroll of 2, which brings its row to the top. Numbers below 1 are taken as aux 1.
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
  // Set before the rows are assigned: from here on ValidScreenOfPanel holds for bay screens, so
  // later channel changes and the destructor know there are rows to look after.
  nStrip = uint8_t(aStrip);
  AssignModuleControllers(aWS);
}

namespace {
// With a KLANG panel open beside it the panel keeps only the first five
// strips of each row: the KLANG panel takes the others.
int AuxSendsStrips(int aWS) {
  auto* panels = OpenPanels().Find<IAuxSendProcessing>();
  return panels && panels->OpenKlangAux(aWS) >= 0 ? 5 : tAuxSendsGrid::kNodesPerRow;
}
bool Function2(int aWS) { return ChannelFormHooks.Function2Active && ChannelFormHooks.Function2Active(aWS); }
}  // namespace

void TAuxSendsForm::AssignModuleControllers(int aWS) {
  // A panel used with touch-turn holds no surface rows, so it neither takes nor gives any back.
  if (UsesTouchTurn || !ChannelFormHooks.AssignRowControls) return;
  const int strips = AuxSendsStrips(aWS);
  for (int row = 1; row <= 2; ++row) {
    for (int s = 1; s <= strips; ++s) AssignControllers(aWS, s, row);
    const int first = (AssignedScreenRow + row - 1) * tAuxSendsGrid::kNodesPerRow;
    // The row's display is described by its first node. Header 0, for a row without auxes, makes
    // RowLCDTexts return empty texts and so blanks it.
    DisplayRowLCD(NodeAux(first) != 0 ? Nodes[size_t(first)].Gain->MessageHeader() : 0, aWS, row);
  }
  for (tNode& n : Nodes)
    if (n.Gain->GlyphIndex() == 1) n.Gain->SetGlyphIndex(2);
}

void TAuxSendsForm::AssignControllers(int aWS, int aStrip, int aRow) {
  const auto& h = ChannelFormHooks;
  if (!h.AssignRowControls) return;
  // aRow counts from 1 within the two driven rows and aStrip from 1 within a row. With
  // AssignedScreenRow 1, row 2 and strip 3 is the third node of the third visible row.
  const int b = (AssignedScreenRow + aRow - 1) * tAuxSendsGrid::kNodesPerRow + aStrip - 1;
  if (NodeAux(b) == 0 || !Nodes[size_t(b)].Gain->Visible()) {
    // A position without a node is cleared outright, or the surface would go on driving the
    // control it had before.
    h.AssignRowControls(aWS, aRow, aStrip, nullptr, nullptr);
    return;
  }
  tNode& n = Nodes[size_t(b)];
  const bool second = Function2(aWS);
  // The pre/post key grows a border while the surface switch drives it.
  n.PrePost->SetBounds(n.PrePost->Left(), n.Readout->Top() - (second ? 16 : 15), n.PrePost->Width(), second ? 16 : 14);
  n.PrePost->SetBorderSize(second ? 1 : 0);
  tIndicator32* rotary = n.Gain;
  tIndicator32* push = second ? static_cast<tIndicator32*>(n.PrePost) : n.On;
  uint32_t ring = uint32_t(n.Gain->Color());
  // Under the second function the rotary drives the pan only where one is shown. A node without a
  // pan keeps its level on the rotary, though the switch has already moved to pre/post.
  if (second && n.Pan->Visible()) {
    rotary = n.Pan;
    ring = kPanRing;
  } else {
    n.Gain->SetGlyphIndex(2);
  }
  h.AssignRowControls(aWS, aRow, aStrip, rotary, push);
  int number = 0, sw = 0;
  if (h.SendRotaryLEDs && h.RowControlNumbers && h.RowControlNumbers(aRow, aStrip, number, sw))
    h.SendRotaryLEDs(aWS, number, ring);
}

void TAuxSendsForm::UnassignModuleControllers(int aWS, bool Restore) {
  const auto& h = ChannelFormHooks;
  if (UsesTouchTurn || !h.AssignRowControls) return;
  std::vector<TChannelForm*> strips;
  // Filled only when the rows go back to the strips. Left empty, the loop below just clears the
  // controls. Strip s is entry s - 1, and empty entries and this panel itself are passed over.
  if (Restore && h.SurfaceStripForms) strips = h.SurfaceStripForms(aWS);
  const int count = AuxSendsStrips(aWS);
  for (int s = 1; s <= count; ++s)
    for (int row = 1; row <= 3; ++row) {
      h.AssignRowControls(aWS, row, s, nullptr, nullptr);
      // The strip shown there takes its own rows back.
      if (size_t(s - 1) < strips.size() && strips[size_t(s - 1)] && strips[size_t(s - 1)] != this)
        strips[size_t(s - 1)]->AssignRow(row);
    }
  if (h.DisplayRowLCDs) h.DisplayRowLCDs(aWS);
}

void TAuxSendsForm::ReassignControllers(int aRow, int aStrip1, int aStrip2) {
  for (int s = aStrip1; s <= aStrip2; ++s) AssignControllers(Screen, s, aRow);
  if (ChannelFormHooks.CentreScreen && ChannelFormHooks.CentreScreen() == Screen)
    for (int s = aStrip1; s <= aStrip2; ++s) AssignControllers(3, s, aRow);
}

void TAuxSendsForm::SwitchShiftIndicators(bool) {
  // The master and centre surfaces carry no rows of this panel.
  if (Screen == 0 || Screen == 3 || !ValidScreenOfPanel()) return;
  // The flag is ignored because AssignControllers asks for the second function's state itself;
  // assigning everything again is enough to swap the controls.
  AssignModuleControllers(Screen);
}

// False means the surface has no display for this panel and must be left alone; true with empty
// texts means it should be blanked. The third byte of ControlID is the aux counted from 0.
bool TAuxSendsForm::RowLCDTexts(uint32_t ControlID, int aWS, std::array<std::string, 3>& Texts) const {
  Texts = {};
  if (aWS == 0 || aWS == 3) return false;
  const int auxNumber = int((ControlID >> 16) & 0xFF) + 1;
  if (!ControlID || !AuxChannelOf(auxNumber)) return true;
  const int b = auxNumber - TopRow * tAuxSendsGrid::kNodesPerRow - 1;
  // Gives the first aux of the row that holds b, with TopRow added back to turn a screen row into
  // a console row. The last is cut at AuxCount, so a short row does not name auxes that do not
  // exist.
  const int first = (b / tAuxSendsGrid::kNodesPerRow + TopRow) * tAuxSendsGrid::kNodesPerRow + 1;
  const int last = std::min(first + tAuxSendsGrid::kNodesPerRow - 1, AuxCount);
  Texts[0] = "Aux " + std::to_string(first) + " - " + std::to_string(last);
  if (Function2(aWS)) {
    Texts[1] = NodeValid(b) && Nodes[size_t(b)].Pan->Visible() ? "PAN" : "LEVEL";
    Texts[2] = "POSITION";
  } else {
    Texts[1] = "LEVEL";
    Texts[2] = "ON/OFF";
  }
  for (std::string& t : Texts)
    if (t.size() > 31) t.resize(31);
  return true;
}

void TAuxSendsForm::DisplayRowLCD(uint32_t ControlID, int aWS, int nRow) {
  if (nRow < 1 || nRow > 2) return;
  std::array<std::string, 3> t;
  if (!RowLCDTexts(ControlID, aWS, t)) return;
  int port = 0, key = 0;
  if (!ChannelFormHooks.StripLCDKey || !ChannelFormHooks.StripLCDKey(aWS, 1, port, key)) return;
  // StripLCDKey is asked only for the port. The key it returns is replaced by the row's own.
  key = RowLCDKey(nRow);
  ShowLCDValue(port, key, t[0], t[1], t[2], false, kAuxRowColour, 16);
  if (ChannelFormHooks.SetLCDKeyColours) ChannelFormHooks.SetLCDKeyColours(aWS, key, kAuxRowColour, kAuxRowColour);
}

tIndicator32* TAuxSendsForm::GetAssociatedButton(uint32_t Header) {
  if (tIndicator32* b = TChannelForm::GetAssociatedButton(Header)) return b;
  if (!Channel) return nullptr;
  // Any parameter of a send leads to its on key: the low byte is swapped for kSendOn and the rest
  // must match. A header of 0 becomes plain kSendOn, which the extra test turns away.
  const uint32_t on = (Header & ~0xFFu) | kSendOn;
  for (tNode& n : Nodes)
    if (n.On->MessageHeader() == on && on != kSendOn) return n.On;
  return nullptr;
}

std::vector<tIndicator32*> TAuxSendsForm::SendRowSwitches() {
  std::vector<tIndicator32*> keys;
  for (const tNode& n : Nodes) keys.push_back(n.PrePost);
  return keys;
}

void TAuxSendsForm::AuxOnButtonChange(ui::TObject* Sender) {
  auto* button = static_cast<tIndicator32*>(Sender);
  if (tController* c = BoundController(button)) {
    // The new state is the opposite of the controller's, not the value the key took on when
    // pressed, so key and controller cannot drift apart.
    UpdateController(c, c->NextValue != 0 ? 0 : 1);
    if (Screen >= 1 && Screen < kPanelScreens && ChannelFormHooks.ChannelControllerChange)
      ChannelFormHooks.ChannelControllerChange(Screen, c);
  }
  AuxOnButtonValueChange(Sender);
}

void TAuxSendsForm::AuxOnButtonValueChange(ui::TObject* Sender) {
  auto* on = static_cast<tIndicator32*>(Sender);
  const int i = on->HelpContext;
  if (!NodeValid(i)) return;
  tKXButton32* solo = Nodes[size_t(i)].NodeSolo;
  const tController* c = BoundController(on);
  const int value = c ? int(c->OutputValue != 0) : on->Value();
  // Picks one of four pictures: 0 off, 1 on, and the same two plus 2 while the node is soloed. A
  // send that is on and soloed shows picture 3.
  on->SetGlyphIndex(value + (BoundController(solo) && solo->Value() != 0 ? 2 : 0));
}

void TAuxSendsForm::AuxSafeTallyButtonValueChange(ui::TObject*) {
  const gfx::TColor all = AuxSafeTallyButton && AuxSafeTallyButton->Value() != 0 ? kSafeRed : kAuxSendsWhite;
  for (tNode& n : Nodes) {
    // A name turns red for the aux's own safe or the node's safe, and otherwise takes the
    // channel's colour, which is red for all nodes while the channel is safe.
    const gfx::TColor c = n.MixSafe->Value() != 0 || n.NodeSafe->Value() != 0 ? kSafeRed : all;
    if (n.Label->Font.Color != c) {
      n.Label->Font.Color = c;
      n.Label->Invalidate();
    }
  }
}

void TAuxSendsForm::WndProc(sys::TMessage& msg) {
  // The surface's scroll keys move the panel's rows, not the strip's sends.
  if (msg.Msg == sys::UM_SURFACE_INPUT && (uint32_t(msg.WParam) >> 16 & 0xFFFF) == kWSSwitch) {
    const int index = int(msg.WParam & 0xFFFF);
    if (index == kScrollUpSwitch || index == kScrollDownSwitch) {
      msg.Result = 0;
      // LParam is non-zero for a press. The release is swallowed as well, so the strip's own
      // handling sees neither half of the key.
      if (msg.LParam != 0) ScrollRow(index == kScrollUpSwitch ? -1 : 1);
      return;
    }
  }
  TChannelForm::WndProc(msg);
  if (msg.Msg != ui::UM_TOUCHSCREEN || Closing) return;
  const int state = int(msg.WParam & 0xFF);
  auto* rotary = dynamic_cast<tRotary32*>(LastControlPressed);
  if (!rotary) return;
  // The low two bytes hold parameter and module, so this matches a level rotary whatever its aux.
  // Both levels are tested because SwitchKlangAssignment may have moved the rotary to the KLANG
  // one.
  const uint32_t low = rotary->MessageHeader() & 0xFFFF;
  if (low != StripHeader(kSendLevel, mtAuxSend) && low != StripHeader(kSendKlangLevel, mtAuxSend)) return;
  if (state == ui::tsTouch) AuxSendGainTouch(rotary);
  if (state == ui::tsRelease) AuxSendGainRelease(rotary);
}

// ---- Node operations ---------------------------------------------------------------------------

tAuxSendModule* TAuxSendsForm::NodeSend(int SendIndex) const {
  if (!NodeValid(SendIndex)) return nullptr;
  const tController* level = BoundController(Nodes[size_t(SendIndex)].Gain);
  // The processing indicator is the second way to the module when the level rotary has no
  // controller. Null comes back for a bad index or an unbound node, and callers test for it.
  if (!level) level = BoundController(Nodes[size_t(SendIndex)].Pivex);
  return level ? dynamic_cast<tAuxSendModule*>(level->Parent) : nullptr;
}

void TAuxSendsForm::HighlightNode(int SendIndex, bool WithNP) {
  // Stored even when the index is not valid. The frame is then hidden, and NodeSend gives null for
  // later actions on the highlighted node.
  LastSelectedSendIndex = SendIndex;
  if (!NodeValid(SendIndex)) {
    PivexHighlightBevel->SetVisible(false);
    return;
  }
  const gfx::TPoint o = tAuxSendsGrid::NodeOrigin(SendIndex);
  const int column = SendIndex % tAuxSendsGrid::kNodesPerRow;
  int left = o.X - 3, width = 85;
  // The first column's frame starts at its node's edge instead of 3 pixels before it, and the
  // first and last columns are 84 wide instead of 85.
  if (column == 0) {
    left = 0;
    width = 84;
  }
  if (column == tAuxSendsGrid::kNodesPerRow - 1) width = 84;
  PivexHighlightBevel->SetBounds(4 + left, kGridTop + o.Y, width, SendHeight);
  const gfx::TColor c = NodeHighlightColour[WithNP ? 1 : 0];
  PivexHighlightBevel->SetBorderColour1(c);
  PivexHighlightBevel->SetBorderColour2(c);
  PivexHighlightBevel->SetVisible(true);
}

namespace {
void Toggle(TChannelForm& Form, tController* c) {
  // Works from NextValue, the value last asked for, so a second toggle reverses the first even if
  // that has not reached OutputValue yet.
  if (c) Form.UpdateController(c, c->NextValue != 0 ? 0 : 1);
}
// A missing send or insert controller counts as no processing. Any other result therefore proves
// both exist, which ToggleBypass relies on when it uses them without a further test.
int Processing(const tAuxSendModule* send) {
  return send && send->PivexInsertControl ? int(std::lround(send->PivexInsertControl->OutputValue)) : kProcessingNone;
}
}  // namespace

void TAuxSendsForm::ToggleBypass(int SendIndex) {
  tAuxSendModule* send = NodeSend(SendIndex);
  if (const int p = Processing(send); p != kProcessingNone)
    UpdateController(send->PivexInsertControl, p == kProcessingBypassed ? kProcessingActive : kProcessingBypassed);
}

// Handles the actions that take effect on touch: solo, safe, KLANG assignment or bypass, as the
// keys say. The node is highlighted first, so it is selected even when no send is behind it. While
// a question is open touches do nothing, since the answer belongs to the node already asked about.
void TAuxSendsForm::AuxSendGainTouch(ui::TObject* Sender) {
  if (ConfirmForm) return;
  const int i = static_cast<tIndicator32*>(Sender)->HelpContext;
  HighlightNode(i, false);
  tAuxSendModule* send = NodeSend(i);
  if (!send) return;
  if (ProcessingEditMode == kModeNone) {
    if (AuxSendSoloButton->Value() != 0) {
      Toggle(*this, send->NodeSoloControl);
    } else if (NodeSafeButton->Value() != 0) {
      Toggle(*this, send->SafeControl);
    } else if (KlangSelectButton->Value() != 0 && send->KlangModeControl) {
      if (send->KlangModeControl->OutputValue != 0)
        UpdateController(send->KlangModeControl, 0);
      else
        UpdateController(send->KlangModeControl, 3);
    }
  } else if (ProcessingEditMode == kModeBypass) {
    ToggleBypass(i);
  }
}

// Handles the steps that open something, a question box or the KLANG panel, once the finger has
// lifted. Remove asks only where there is processing and add only where there is none.
void TAuxSendsForm::AuxSendGainRelease(ui::TObject* Sender) {
  if (ConfirmForm) return;
  const int i = static_cast<tIndicator32*>(Sender)->HelpContext;
  tAuxSendModule* send = NodeSend(i);
  if (!send) return;
  if (ProcessingEditMode == kModeNone) {
    if (AuxSendSoloButton->Value() == 0 && send->KlangModeControl) HandleKlangTouched(send->KlangModeControl);
  } else if (ProcessingEditMode == kModeRemove) {
    if (Processing(send) != kProcessingNone) ConfirmChangeProcessing(i);
  } else if (ProcessingEditMode == kModeAdd) {
    if (Processing(send) == kProcessingNone) ConfirmAddProcessor(i);
  }
}

namespace {
// A key let go from code, without running its own handling.
void Release(tKXButton32* b) {
  if (!b || b->Value() == 0) return;
  const auto change = b->OnChange;
  b->OnChange = nullptr;
  b->SetValue(0);
  b->OnChange = change;
}
}  // namespace

void TAuxSendsForm::AuxSendSoloButtonChange() {
  if (AuxSendSoloButton->Value() != 0) {
    Release(KlangSelectButton);
    // Release skips the KLANG key's own handler, so the border that handler would have reset is
    // put back here.
    KlangSelectButton->SetBorderColour1(kKlangSelectBorder);
    Release(NodeSafeButton);
    ReleaseProcessingButtons();
    if (tAuxSendModule* send = NodeSend(LastSelectedSendIndex)) Toggle(*this, send->NodeSoloControl);
  } else {
    CancelPivexSolo();
  }
}

void TAuxSendsForm::KlangSelectButtonChange() {
  if (KlangSelectButton->Value() != 0) {
    if (AuxSendSoloButton->Value() != 0) {
      Release(AuxSendSoloButton);
      // Needed because Release did not run the solo key's handler, which would have cancelled the
      // solos.
      CancelPivexSolo();
    }
    Release(NodeSafeButton);
    ReleaseProcessingButtons();
    KlangSelectButton->SetBorderColour1(KlangSelectButton->ActiveColour());
  } else {
    KlangSelectButton->SetBorderColour1(kKlangSelectBorder);
  }
}

void TAuxSendsForm::NodeSafeButtonChange() {
  if (NodeSafeButton->Value() == 0) return;
  if (AuxSendSoloButton->Value() != 0) {
    Release(AuxSendSoloButton);
    CancelPivexSolo();
  }
  Release(KlangSelectButton);
  KlangSelectButton->SetBorderColour1(kKlangSelectBorder);
  ReleaseProcessingButtons();
}

void TAuxSendsForm::ProcessingButtonChange(ui::TObject* Sender) {
  auto* pressed = static_cast<tKXButton32*>(Sender);
  // Leaving bypass mode ends every bypass made in it.
  if (ProcessingEditMode == kModeBypass) CancelPivexBypass();
  ProcessingEditMode = pressed->Value() != 0 ? pressed->HelpContext : kModeNone;
  // The other two keys are let go without their handlers, which would otherwise set the mode back
  // to none.
  for (tKXButton32* b : {AddProcessingButton, BypassProcessingButton, RemoveProcessingButton})
    if (b != pressed) Release(b);
  // One mode at a time, but a node solo may stay on while nodes are
  // bypassed to hear them.
  if (ProcessingEditMode != kModeNone) {
    if (ProcessingEditMode != kModeBypass && AuxSendSoloButton->Value() != 0) {
      CancelPivexSolo();
      Release(AuxSendSoloButton);
    }
    Release(KlangSelectButton);
    KlangSelectButton->SetBorderColour1(kKlangSelectBorder);
    Release(NodeSafeButton);
  }
  // The new mode acts at once on the node already highlighted, under the same conditions as a
  // touch. Pressing remove with an active node selected asks straight away; pressing add on it
  // does nothing.
  if (tAuxSendModule* send = NodeSend(LastSelectedSendIndex)) {
    const int p = Processing(send);
    if (ProcessingEditMode == kModeRemove && p != kProcessingNone) ConfirmChangeProcessing(LastSelectedSendIndex);
    if (ProcessingEditMode == kModeBypass && p != kProcessingNone) ToggleBypass(LastSelectedSendIndex);
    if (ProcessingEditMode == kModeAdd && p == kProcessingNone) ConfirmAddProcessor(LastSelectedSendIndex);
  }
}

void TAuxSendsForm::CancelPivexSolo() {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch) return;
  const int type = ch->ChannelID() >> 8;
  // Input and group channels cancel the solos of all their sends through the channel. For an aux
  // channel only the highlighted node's solo is cleared, and other types are left alone.
  if (type == cgInputs1 || type == cgGroupOutputs) {
    ch->CancelPivexSolos(nullptr);
  } else if (type == cgAuxOutputs) {
    if (tAuxSendModule* send = NodeSend(LastSelectedSendIndex); send && send->NodeSoloControl)
      UpdateController(send->NodeSoloControl, 0);
  }
}

void TAuxSendsForm::CancelPivexBypass() {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch) return;
  const int type = ch->ChannelID() >> 8;
  if (type == cgInputs1 || type == cgGroupOutputs) {
    ch->CancelPivexBypass();
  } else if (type == cgAuxOutputs) {
    // Only a bypassed send goes back to active; the test keeps a send without processing from
    // being switched on.
    if (tAuxSendModule* send = NodeSend(LastSelectedSendIndex); Processing(send) == kProcessingBypassed)
      UpdateController(send->PivexInsertControl, kProcessingActive);
  }
}

void TAuxSendsForm::ConfirmAddProcessor(int SendIndex) {
  tAuxSendModule* send = NodeSend(SendIndex);
  if (!send) return;
  // A negative result means no processor can be had, so the user is told at once instead of being
  // asked a question that could not be carried out.
  if (tPivexProcessors::ObtainProcessing(send) < 0) {
    ShowInformation(
        "Maximum Pivex Processors in use\r\nTo make this pivex processor available,\r\n"
        "remove processing from another aux send node",
        Screen);
    return;
  }
  ConfirmChangeProcessing(SendIndex);
}

namespace {
std::string QuestionName(const tChannel* c) {
  std::string name;
  c->GetDefaultChannelName(name);
  // The title is added only where it differs from the default name: "Ch 1" titled "Kick" reads "Ch
  // 1 Kick", and an untitled channel is not named twice.
  if (c->Title() != name) name += " " + c->Title();
  return name;
}
}  // namespace

void TAuxSendsForm::ConfirmChangeProcessing(int SendIndex) {
  if (!NodeValid(SendIndex) || !Channel) return;
  // Counted from 0. The same number travels as the box's UserData and becomes the command's index,
  // while AuxChannelOf wants it counted from 1.
  const int auxIndex = TopRow * tAuxSendsGrid::kNodesPerRow + SendIndex;
  tChannel* aux = AuxChannelOf(auxIndex + 1);
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!aux || !ch) return;
  AskChangeProcessing(SendIndex, *ch, *aux, auxIndex);
}

void TAuxSendsForm::AskChangeProcessing(int SendIndex, const tChannel& Source, const tChannel& Aux,
                                        intptr_t UserData) {
  const std::string question = std::string(RemoveProcessingButton->Value() != 0
                                               ? "Do you want to remove processing from this node?\r\n"
                                               : "Do you want to add processing to this node?\r\n") +
                               QuestionName(&Source) + " to " + QuestionName(&Aux);
  const gfx::TRect t = Nodes[size_t(SendIndex)].Gain->TouchRect;
  const ui::TPoint origin = FormOrigin();
  const int h = t.Bottom - t.Top;
  // The node's rectangle moved down by its own height, in screen coordinates: a node from 40 to 95
  // gives an area from 95 to 150, so the box does not cover the node in question.
  const gfx::TRect area{origin.X + t.Left, origin.Y + t.Top + h, origin.X + t.Right, origin.Y + t.Bottom + h};
  // The keys are locked while the question is open because the answer reads RemoveProcessingButton
  // again; a change in between would carry out the opposite of what was asked.
  for (tKXButton32* b : {AddProcessingButton, BypassProcessingButton, RemoveProcessingButton}) b->SetEnabled(false);
  ConfirmForm = ConfirmBox(
      this, area, question, [this](tConfirmForm* s, bool yes) { ChangeProcessingConfirmed(s, yes); }, UserData);
  if (ConfirmForm) ConfirmForm->SetVarPointer(&ConfirmForm);
}

void TAuxSendsForm::ChangeProcessingConfirmed(tConfirmForm* Sender, bool Confirmed) {
  for (tKXButton32* b : {AddProcessingButton, BypassProcessingButton, RemoveProcessingButton}) b->SetEnabled(true);
  const intptr_t aux = Sender ? Sender->UserData : 0;
  ConfirmForm = nullptr;
  // A yes is carried out only for channels of the first input group; for other types the answer
  // just ends the question.
  if (!Confirmed || !Channel || (Channel->ChannelID() >> 8) != cgInputs1) return;
  EnsureCommandList();
  // Going through the command list instead of calling the processors lets the command also pass
  // the change on to the network, which the final true asks for.
  CommandList->Execute(kPivexCommand, RemoveProcessingButton->Value() != 0 ? kRemovePivex : kAddPivex, int32_t(aux),
                       int32_t(Channel->ChannelID()), true);
}

void TAuxSendsForm::HandleKlangTouched(tController* KlangModeControl) {
  auto* panels = OpenPanels().Find<IAuxSendProcessing>();
  if (!panels || !KlangModeControl) return;
  if (KlangModeControl->OutputValue != 0 && TheConsole && TheConsole->IsKlangEnabled())
    DisplayKlangProcessing(KlangModeControl->ID.Band);
  else if (ValidScreenOfPanel() && panels->OpenKlangAux(Screen) >= 0)
    panels->CloseKlang(Screen);
}

// Shows or hides a node's KLANG key and moves its level, readout and on key between the send's own
// controllers and the KLANG ones. While KLANG is bypassed the key stays visible but disabled, and
// the controls go back to the normal send.
void TAuxSendsForm::SwitchKlangAssignment(int SendIndex, bool isAssigned) {
  if (!NodeValid(SendIndex) || NodeAux(SendIndex) == 0) return;
  tNode& n = Nodes[size_t(SendIndex)];
  const bool bypassed = TheConsole && TheConsole->IsKlangBypassed();
  n.Klang->SetVisible(isAssigned);
  n.Klang->SetEnabled(!bypassed);
  {
    const auto change = n.Klang->OnValueChange;
    // Detached for the moment because the handler is KlangValueChange, which calls this method.
    n.Klang->OnValueChange = nullptr;
    // 0 for not assigned, 1 for assigned, 2 for assigned and soloed.
    n.Klang->SetValue(int(isAssigned) + (isAssigned && n.KlangSolo->Value() != 0 ? 1 : 0));
    n.Klang->OnValueChange = change;
  }
  tChannel* aux = AuxChannelOf(NodeAux(SendIndex));
  n.Pan->SetVisible(!isAssigned && aux && aux->ChannelStereoMode() > 1);
  // The band is read back from the rotary's present header, which keeps it through every swap, so
  // only the parameter changes. The rotary's parameter stands for all three controls, which always
  // move together.
  const uint8_t band = uint8_t((n.Gain->MessageHeader() >> 16) & 0xFF);
  const bool klang = isAssigned && !bypassed;
  const uint8_t level = klang ? kSendKlangLevel : kSendLevel, on = klang ? kSendKlangOn : kSendOn;
  if ((n.Gain->MessageHeader() & 0xFF) != level) {
    ReconnectControl(n.Gain, StripHeader(level, mtAuxSend, band));
    ReconnectControl(n.Readout, StripHeader(level, mtAuxSend, band));
    ReconnectControl(n.On, StripHeader(on, mtAuxSend, band));
  }
}

void TAuxSendsForm::KlangValueChange(int SendIndex, tIndicator32* Control) {
  tAuxSendModule* send = NodeSend(SendIndex);
  if (!send || !BoundController(Control)) return;
  const bool enabled = TheConsole && TheConsole->IsKlangEnabled();
  const bool assigned = enabled && send->KlangModeControl && send->KlangModeControl->OutputValue != 0;
  tNode& n = Nodes[size_t(SendIndex)];
  // The key's visibility is the record of whether the node is already set up for KLANG. If it
  // agrees with the send, at most the solo picture is refreshed; the controls are reconnected only
  // on a real change.
  if (assigned == n.Klang->Visible()) {
    if (!assigned) return;
    const auto change = n.Klang->OnValueChange;
    n.Klang->OnValueChange = nullptr;
    n.Klang->SetValue(send->KlangSoloControl && send->KlangSoloControl->NextValue != 0 ? 2 : 1);
    n.Klang->OnValueChange = change;
    return;
  }
  SwitchKlangAssignment(SendIndex, assigned);
  auto* panels = OpenPanels().Find<IAuxSendProcessing>();
  // The screen's KLANG panel is closed only if it shows the very send that has just been taken
  // from KLANG.
  if (!assigned && panels && ValidScreenOfPanel() && panels->OpenKlangAux(Screen) == send->ID.Band)
    panels->CloseKlang(Screen);
}

// Index is the aux counted from 0 and Value the source channel's ID, which together find the send.
// The command is passed to the network even when no send or processor group is found here.
void AddPivexProcessorCommand(tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  tPivexProcessors* group = tPivexProcessors::Find();
  if (tAuxSendModule* send = PivexSendOf(uint16_t(Value.Int), Index); send && group) group->AddProcessor(send);
  if (ToNetwork && NetworkLayerHooks.SendCommand) NetworkLayerHooks.SendCommand(kPivexCommand, kAddPivex, Index, Value.Int);
}

void RemovePivexProcessorCommand(tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool ToNetwork) {
  tPivexProcessors* group = tPivexProcessors::Find();
  if (tAuxSendModule* send = PivexSendOf(uint16_t(Value.Int), Index); send && group) group->RemoveProcessor(send);
  if (ToNetwork && NetworkLayerHooks.SendCommand)
    NetworkLayerHooks.SendCommand(kPivexCommand, kRemovePivex, Index, Value.Int);
}

void InstallAuxSendsPanels() {
  // CommandList is used directly on the next lines, so it has to exist by then.
  EnsureCommandList();
  CommandList->CreateItem(kPivexCommand, kAddPivex, "Add Pivex Processor", 0, AddPivexProcessorCommand, 0, 0);
  CommandList->CreateItem(kPivexCommand, kRemovePivex, "Remove Pivex Processor", 0, RemovePivexProcessorCommand, 0, 0);
  StripPanelFactories.CreateAuxSendsForm = [](TChannelForm& Strip, int nAux) -> TChannelForm* {
    auto* panel = new TAuxSendsForm(Strip.Owner(), Strip.Screen);
    panel->MainChannelForm = &Strip;
    // Copied before the panel is given a strip, since AssignModuleControllers checks it to decide
    // whether to take surface rows.
    panel->UsesTouchTurn = Strip.UsesTouchTurn;
    // No channel is bound yet, so scrolling to the aux only rewrites headers; the controls connect
    // when the channel is set.
    panel->OpenAtAux(nAux);
    return panel;
  };
}
