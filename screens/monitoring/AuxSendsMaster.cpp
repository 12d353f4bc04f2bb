/*
 * Extends the ordinary aux sends form into a grid that can also show many channels' sends to a
 * single aux. Most overrides hand the per-channel mode to the base class and do the per-aux work
 * themselves, by giving each node a message header that names its source channel and taking the
 * aux from the bound channel when the header is resolved to a controller. The channel offset, the
 * row count and then the nodes must be set up in that order, since each step reads the one before.
 * The selection and the touch-turn rotary belong to AuxNodesPanel: touches here are passed to it,
 * and the highlights are drawn from the shared AuxNodesSelection. Node panels and KLANG panels are
 * opened on those of the three bays whose strips show the send's channel.
 */
#include "screens/monitoring/AuxSendsMaster.h"

#include <algorithm>
#include <cstdio>

#include "console/ConfirmForms.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/SendModules.h"
#include "platform/gfx/Bitmap32.h"
#include "screens/monitoring/AuxNodeExpanded.h"
#include "screens/monitoring/AuxNodes.h"
#include "screens/strips/StripPanels.h"
#include "surface/assign/SurfaceInput.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"

namespace {

// Parameter numbers that go into the low byte of a message header. Levels 1 and 12, and ons 2 and
// 13, are pairs: SwitchKlangAssignment swaps one for the other on the same node.
constexpr uint8_t kMasterSendLevel = 1, kMasterSendOn = 2, kMasterSendPan = 3, kMasterSendPrePost = 4,
                  kMasterSendPanLink = 5, kMasterSendPivex = 8, kMasterSendNodeSolo = 10, kMasterSendKlangMode = 11,
                  kMasterSendKlangLevel = 12, kMasterSendKlangOn = 13, kMasterSendKlangSolo = 17,
                  kMasterSafeParameter = 242, kMasterNameParameter = 255, kMasterGroupNameModule = 11,
                  kMasterInputNameModule = 1;
// The node limit bounds NodeCount, the row limit bounds Rows and also fixes the height of the
// rotary backgrounds. With 12 nodes a row, 128 nodes need (128 + 11) / 12 = 11 rows, so the two
// limits agree.
constexpr int kMasterMaxNodes = 128, kMasterMaxRows = 11, kMasterBaseHeight = TAuxSendsForm::kGridTop + 4;
constexpr float kMasterOff = -150.0f;
constexpr gfx::TColor kMasterWhite = 0xFFFFFF, kMasterGrey = 0xA0A0A0, kMasterSilver = 0xC0C0C0, kMasterSafeRed = 216,
                      kMasterActiveBorder = 0xD3CBCB, kMasterInactiveBorder = 0xB8ABAB;
// The level rotaries' backgrounds: the form's own black for a send that
// passes signal, a dimmer grey-black for one that does not.
constexpr gfx::TColor kMasterActiveRotaryBack = 0x181818, kMasterInactiveRotaryBack = 0x0C0C0C;
constexpr int kMasterProcessingModeNone = -1;
constexpr uint16_t kMasterPivexCommand = 450, kMasterAddPivex = 1, kMasterRemovePivex = 9;

// A missing console or group counts as empty, so callers can loop over the result without testing
// for either.
int MasterGroupCount(uint8_t g) {
  tGroup* grp = TheConsole ? tConsole::FindGroup(g) : nullptr;
  return grp ? grp->Count() : 0;
}

// The range test comes first: a count above n proves that the group exists, which is why
// FindGroup's result is used here without its own null test.
tChannel* MasterGroupChannel(uint8_t g, int n) {
  return n >= 0 && n < MasterGroupCount(g) ? tConsole::FindGroup(g)->Channel(n) : nullptr;
}

// Every surface's 2nd-function state counts: the selection drives the pan
// and pre/post while any is in it.
bool MasterAnyFunction2() {
  // Without the hook no surface can report the function, so the answer is false.
  if (!ChannelFormHooks.Function2Active) return false;
  for (int surface = 0; surface < 8; ++surface)
    if (ChannelFormHooks.Function2Active(surface)) return true;
  return false;
}

// Values 0 and 2 both count as not passing, and so does a missing control; any other value passes.
bool MasterPasses(const tController* c) { return c && c->NextValue != 0 && c->NextValue != 2; }

std::unique_ptr<gfx::TBitmap32> MasterRotaryBack(gfx::TColor Colour, int Height) {
  // As wide as the row of a node's picture strip; as high as the grid, the
  // control's own place in it picks the part drawn.
  auto b = std::make_unique<gfx::TBitmap32>(108, Height);
  b->Clear(gfx::Color32(Colour));
  return b;
}

// The node panel open on a bay, or nil.
TAuxNodeExpandedForm* MasterNodePanel(int Screen) {
  // A panel that is already closing is treated as absent, so callers neither close it again nor
  // count it as open. Another kind of panel in the slot fails the cast and gives nil too.
  auto* panel = dynamic_cast<TAuxNodeExpandedForm*>(ScreenPanel(Screen, tStripPanel::AuxNode));
  return panel && !panel->Closing ? panel : nullptr;
}


}  // namespace

// Counts the whole source list, also for "129-256": the first 128 are taken off later, in
// SetRowsAndHeight.
int AuxNodesSourceCount(TRangeDisplayMode Range) {
  if (Range == TRangeDisplayMode::DisplayGroups) return MasterGroupCount(cgGroupOutputs);
  int n = 0;
  for (uint8_t g = cgInputs1; g <= cgInputs4; ++g) n += MasterGroupCount(g);
  return n;
}

// Treats the four input groups as one list: n is zero-based and is reduced by each group passed
// over. If the first group held 100 channels, n = 130 would become 30 in the second. A negative n
// or one past the end gives nullptr.
tChannel* AuxNodesSourceChannel(TRangeDisplayMode Range, int n) {
  if (Range == TRangeDisplayMode::DisplayGroups) return MasterGroupChannel(cgGroupOutputs, n);
  for (uint8_t g = cgInputs1; g <= cgInputs4 && n >= 0; ++g) {
    const int count = MasterGroupCount(g);
    if (n < count) return tConsole::FindGroup(g)->Channel(n);
    n -= count;
  }
  return nullptr;
}

TAuxSendsMasterForm::TAuxSendsMasterForm(ui::TComponent* Owner) : TAuxSendsForm(Owner, 0, tDeferBuild{}) {
  // The base was constructed with its build deferred, so the mode, offset and rows can be settled
  // before any node exists. CreateSends sizes Nodes from Rows and NodeCount.
  ActiveDisplayMode = AuxNodesDisplayMode;
  UpdateChannelOffset();
  SetRowsAndHeight();
  // Sized for the most rows the grid can have, not for the rows in use, so a single pair of
  // pictures serves every node wherever it stands.
  const int gridHeight = kGridTop + kMasterMaxRows * tAuxSendsGrid::kNodeHeight;
  Image_AuxSendExpGain_On = MasterRotaryBack(kMasterActiveRotaryBack, gridHeight);
  Image_AuxSendExpGain_Off = MasterRotaryBack(kMasterInactiveRotaryBack, gridHeight);
  BuildTopKeys();
  CreateSends();
  AssignMouseHandlerAndVisualProperties(this);
  // Inside the Aux Nodes panel: the panel closes, and nothing is copied
  // from here.
  CloseButton->SetVisible(false);
  ExpCopyToButton->SetVisible(false);
  ExpandButton->SetVisible(false);
  SetBounds(kLeft, kTopInPanel, kWidth, Height());
  NodeHighlightColour[1] = kNodePanelHighlight;
  UsesTouchTurn = false;
  SafeExpButton->OnValueChange = [this](ui::TObject* s) { AllSafeValueChange(s); };
}

TAuxSendsMasterForm::~TAuxSendsMasterForm() {
  // Set before anything is closed: WndProc does no selection work of its own once the form is
  // closing.
  Closing = true;
  // Without force, this closes just the node panels that show the highlighted node; a bay showing
  // another node keeps its panel.
  HidePivexExpanded(false);
  // A bay's KLANG panel showing the highlighted node goes with the view,
  // unless the bay's own aux sends panel keeps it.
  if (auto* panels = OpenPanels().Find<IAuxSendProcessing>())
    if (tAuxSendModule* m = SelectedAuxModule())
      for (int screen = 1; screen <= 3; ++screen)
        if (!ScreenPanel(screen, tStripPanel::AuxSends) && panels->OpenKlangAux(screen) == m->ID.Band &&
            ChannelFormHooks.SurfaceStripForms)
          for (TChannelForm* f : ChannelFormHooks.SurfaceStripForms(screen))
            if (f && f->Channel == m->Parent) {
              panels->CloseKlang(screen);
              break;
            }
  // The rotary pictures go before the controls that show them.
  for (tNode& n : Nodes) n.Gain->SetBackground(nullptr);
}

// Null in the per-channel mode, where Channel is the source of the sends, and also when nothing is
// bound.
tChannel* TAuxSendsMasterForm::BoundAux() const { return PerAux() ? dynamic_cast<tChannel*>(Channel) : nullptr; }

void TAuxSendsMasterForm::UpdateChannelOffset() {
  ChannelOffset = AuxNodesRange == TRangeDisplayMode::Display256 ? 128 : 0;
}

void TAuxSendsMasterForm::SetRowsAndHeight() {
  // The count is of what the nodes stand for: source channels in the per-aux mode, auxes
  // otherwise. In "129-256" a console with 200 of them leaves 72, and one with 100 gives -28,
  // which the clamp turns into 0 nodes.
  int count = PerAux() ? AuxNodesSourceCount(AuxNodesRange) : MasterGroupCount(cgAuxOutputs);
  if (AuxNodesRange == TRangeDisplayMode::Display256) count -= ChannelOffset;
  NodeCount = std::clamp(count, 0, kMasterMaxNodes);
  // Rounds up to whole rows: at 12 a row, 72 nodes give (72 + 11) / 12 = 6 rows. An empty grid
  // needs 0 but still gets 1 row, so the form keeps a usable height, and MaxTopRow stays at 0
  // instead of going negative.
  const int needed = (NodeCount + tAuxSendsGrid::kNodesPerRow - 1) / tAuxSendsGrid::kNodesPerRow;
  Rows = std::clamp(needed, 1, kMasterMaxRows);
  MaxTopRow = std::max(0, needed - Rows);
  TopRow = 0;
  SetHeight(kMasterBaseHeight + Rows * tAuxSendsGrid::kNodeHeight);
}

// Node 0 must get its headers first, because DupComps derives the others from it in the per-aux
// mode. The console number passed for node 0 is 1, as SetAuxMessageHeaders counts from one.
void TAuxSendsMasterForm::CreateSends() {
  const int count = std::min(Rows * tAuxSendsGrid::kNodesPerRow, NodeCount);
  Nodes.resize(size_t(std::max(0, count)));
  for (int i = 0; i < count; ++i) {
    BuildNode(i);
    // The level wears the selection's ring (glyphs 1 and 3), the pan its
    // 2nd-function mark (glyph 1).
    Nodes[size_t(i)].Gain->SetNumGlyphs(4);
    Nodes[size_t(i)].Pan->SetNumGlyphs(2);
    Nodes[size_t(i)].Gain->OnValueChange = [this](ui::TObject* s) { AuxSendGainValueChange(s); };
    if (i == 0)
      SetAuxMessageHeaders(0, 1);
    else
      DupComps(i);
  }
}

// Turns a node index into a place in the source list, adding the rows scrolled past and the
// range's offset. With TopRow 0, node 5 gives 5 in "1-128" and 133 in "129-256".
tChannel* TAuxSendsMasterForm::NodeSource(int SendIndex) const {
  if (SendIndex < 0 || SendIndex >= NodeCount) return nullptr;
  return AuxNodesSourceChannel(AuxNodesRange, TopRow * tAuxSendsGrid::kNodesPerRow + SendIndex + ChannelOffset);
}

void TAuxSendsMasterForm::DupComps(int SendIndex) {
  if (!PerAux()) {
    TAuxSendsForm::DupComps(SendIndex);
    return;
  }
  // Node 0's headers, each with this node's channel in the upper half.
  tChannel* source = NodeSource(SendIndex);
  // A node with no source is blanked rather than left with the headers of the channel it showed
  // before.
  if (!source || !NodeValid(SendIndex)) {
    SetSourceMessageHeaders(SendIndex, nullptr);
    return;
  }
  const tNode& first = Nodes[0];
  tNode& n = Nodes[size_t(SendIndex)];
  // The channel ID has the type in its high byte and the number in its low byte, so shifted up it
  // fills the header's top half. For type 1, number 5, the ID 0x0105 becomes 0x01050000, and the
  // module and parameter below it are kept from node 0.
  const uint32_t id = uint32_t(source->ChannelID()) << 16;
  auto take = [&](tIndicator32* To, const tIndicator32* From) {
    To->SetMessageHeader((From->MessageHeader() & 0xFFFF) | id);
  };
  take(n.Gain, first.Gain);
  take(n.Readout, first.Readout);
  take(n.On, first.On);
  take(n.Pan, first.Pan);
  take(n.PrePost, first.PrePost);
  take(n.Pivex, first.Pivex);
  take(n.LinkPan, first.LinkPan);
  take(n.NodeSolo, first.NodeSolo);
  take(n.NodeSafe, first.NodeSafe);
  take(n.Klang, first.Klang);
  take(n.KlangSolo, first.KlangSolo);
  take(n.MixSafe, first.MixSafe);
  // The name follows the channel's kind: a group's own name module.
  SetSourceMessageHeaders(SendIndex, source);
}

void TAuxSendsMasterForm::SetAuxMessageHeaders(int nScreenAux, int nConsoleAux) {
  if (!PerAux()) {
    // "129-256" shows the auxes from 129 on, numbered and bound alike.
    TAuxSendsForm::SetAuxMessageHeaders(nScreenAux, nConsoleAux + ChannelOffset);
    return;
  }
  // nConsoleAux is one-based while NodeSource is zero-based, hence the minus one. A number past
  // the last node passes nullptr, which blanks the node.
  SetSourceMessageHeaders(nScreenAux, nConsoleAux <= NodeCount ? NodeSource(nConsoleAux - 1) : nullptr);
}

// Binds one node to its source channel, or empties it for nullptr. The aux does not appear in
// these headers: GetMessageHeaderController adds it from the bound channel, so the same headers
// serve whichever aux is shown.
void TAuxSendsMasterForm::SetSourceMessageHeaders(int SendIndex, tChannel* aChannel) {
  if (!NodeValid(SendIndex)) return;
  tNode& n = Nodes[size_t(SendIndex)];
  auto show = [](tIndicator32* c, bool v) {
    if (c->Visible() != v) c->SetVisible(v);
  };
  // Zeroing the headers unbinds the controls. Hiding Gain matters beyond its looks, since
  // ShowAuxBussPans takes a visible Gain as the sign that the node is in use.
  if (!aChannel) {
    for (tIndicator32* c :
         std::initializer_list<tIndicator32*>{n.Gain, n.Readout, n.Label, n.On, n.Pivex, n.PrePost, n.LinkPan,
                                              n.NodeSolo, n.NodeSafe, n.MixSafe, n.Klang, n.KlangSolo, n.Pan})
      c->SetMessageHeader(0);
    for (tIndicator32* c : std::initializer_list<tIndicator32*>{n.Gain, n.Readout, n.Label, n.On, n.Pivex, n.PrePost,
                                                                n.Unit, n.Pan, n.Klang})
      show(c, false);
    return;
  }
  const uint8_t number = uint8_t(aChannel->ChannelID() & 0xFF), type = uint8_t(aChannel->ChannelID() >> 8);
  auto send = [&](uint8_t Parameter) { return StripHeader(Parameter, mtAuxSend, number, type); };
  n.Gain->SetMessageHeader(send(kMasterSendLevel));
  n.Readout->SetMessageHeader(send(kMasterSendLevel));
  n.On->SetMessageHeader(send(kMasterSendOn));
  n.Pan->SetMessageHeader(send(kMasterSendPan));
  n.PrePost->SetMessageHeader(send(kMasterSendPrePost));
  n.Pivex->SetMessageHeader(send(kMasterSendPivex));
  n.LinkPan->SetMessageHeader(send(kMasterSendPanLink));
  n.NodeSolo->SetMessageHeader(send(kMasterSendNodeSolo));
  n.NodeSafe->SetMessageHeader(send(kMasterSafeParameter));
  n.Klang->SetMessageHeader(send(kMasterSendKlangMode));
  n.KlangSolo->SetMessageHeader(send(kMasterSendKlangSolo));
  // The source channel's own name and safe.
  n.Label->SetMessageHeader(StripHeader(
      kMasterNameParameter, type == cgGroupOutputs ? kMasterGroupNameModule : kMasterInputNameModule, number, type));
  n.MixSafe->SetMessageHeader(StripHeader(kMasterSafeParameter, mtFader, number, type));
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{n.Gain, n.Readout, n.Label, n.On, n.Pivex, n.PrePost})
    show(c, true);
  // Unit and Pan are not shown together. ShowAuxBussPans decides between them again once the aux's
  // stereo mode is known.
  show(n.Unit, !n.Pan->Visible());
}

// Reads the header as parameter, module, channel number and type from the lowest byte up. A header
// has no room for the band, so for a send it comes from the bound aux: number 5 of type 1 with aux
// number 3 bound looks up band 3 of channel 5. Other modules use band 0.
tController* TAuxSendsMasterForm::GetMessageHeaderController(uint32_t aMessageHeader) const {
  if (!PerAux() || (aMessageHeader >> 16) == 0) return TAuxSendsForm::GetMessageHeaderController(aMessageHeader);
  const uint8_t module = uint8_t(aMessageHeader >> 8);
  tChannel* aux = BoundAux();
  const uint8_t band = module == mtAuxSend && aux ? uint8_t(aux->ChannelID() & 0xFF) : 0;
  // Without an aux a send header has no meaning; going on would look up band 0, another aux's
  // send.
  if (module == mtAuxSend && !aux) return nullptr;
  const tControlID id(uint8_t(aMessageHeader), module, band, uint8_t(aMessageHeader >> 16),
                      uint8_t(aMessageHeader >> 24));
  return TheConsole ? TheConsole->FindControllerID(id) : nullptr;
}

void TAuxSendsMasterForm::ConfigurePanel(tConsoleList* aChannel) {
  if (!PerAux()) {
    TAuxSendsForm::ConfigurePanel(aChannel);
    return;
  }
  // A question still open concerns the channel shown before. Its event is unhooked before the form
  // closes, so closing cannot run it, and the three keys are therefore enabled here, as
  // ChangeProcessingConfirmed does after an answer.
  if (ConfirmForm) {
    ConfirmForm->ConfirmEvent = nullptr;
    ConfirmForm->FormClose();
    ConfirmForm = nullptr;
    for (tKXButton32* b : {AddProcessingButton, BypassProcessingButton, RemoveProcessingButton}) b->SetEnabled(true);
  }
  const int type = aChannel ? aChannel->ChannelID() >> 8 : 0;
  // A null channel has become type 0 and stops here, leaving the headers as they are; the open
  // question has been dismissed by then all the same.
  if (type < 1 || type > 7) return;
  const uint8_t number = uint8_t(aChannel->ChannelID() & 0xFF);
  if (ChannelLabel)
    ChannelLabel->SetMessageHeader(StripHeader(kMasterNameParameter, kMasterGroupNameModule, number, uint8_t(type)));
  SafeExpButton->SetMessageHeader(StripHeader(kMasterSafeParameter, mtFader, number, uint8_t(type)));
  // Groups take no Pivex processing.
  const bool processing = AuxNodesRange != TRangeDisplayMode::DisplayGroups;
  // The keys are released before they are hidden, so that an armed processing mode does not stay
  // on with nothing visible to end it.
  if (!processing) ReleaseProcessingButtons();
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{PivexProcessingLabel, AddProcessingButton,
                                                              BypassProcessingButton, RemoveProcessingButton})
    c->SetVisible(processing);
}

// The offset is refreshed first because the node bindings depend on it. The node panels are closed
// before the base call, while the highlighted node still refers to the old channel. Colours, pans
// and highlights follow it, as they read the new binding.
void TAuxSendsMasterForm::SetChannel(tConsoleList* aChannel) {
  UpdateChannelOffset();
  HidePivexExpanded(false);
  TAuxSendsForm::SetChannel(aChannel);
  for (tNode& n : Nodes) AuxUpdateNodeState(n.On);
  // The main screen's open presets panel follows the grid's channel.
  if (aChannel && StripPanelFactories.HandOverPresetsForm)
    StripPanelFactories.HandOverPresetsForm(*this, [](const tConsoleList*) { return true; });
  if (PerAux() && aChannel) ShowAuxBussPans();
  RefreshSendHighlights();
}

// The panel is told first so that it drops its own pointer to the channel, which may clear this
// grid as well. The second test clears the grid if it is still bound, so Channel never outlives
// its object here.
void TAuxSendsMasterForm::ChannelFreed() {
  if (AuxNodesPanel && AuxNodesPanel->AuxSendsForm == this) AuxNodesPanel->SetChannel(nullptr);
  if (Channel) SetChannel(nullptr);
}

// A node in use shows Pan when the aux is stereo and Unit when it is not. On a stereo aux with the
// KLANG key visible it shows neither, as that key takes the pan's place.
void TAuxSendsMasterForm::ShowAuxBussPans() {
  tChannel* aux = BoundAux();
  const bool stereo = aux && aux->ChannelStereoMode() > 1;
  for (tNode& n : Nodes) {
    const bool present = n.Gain->Visible();
    const bool pan = present && stereo && !n.Klang->Visible();
    if (n.Pan->Visible() != pan) n.Pan->SetVisible(pan);
    const bool unit = present && !stereo;
    if (n.Unit->Visible() != unit) n.Unit->SetVisible(unit);
  }
}

void TAuxSendsMasterForm::SwitchKlangAssignment(int SendIndex, bool isAssigned) {
  // The base deals with a channel's sends to the first 128 auxes; the per-aux mode and the auxes
  // from 129 on are handled below.
  if (!PerAux() && ChannelOffset == 0) {
    TAuxSendsForm::SwitchKlangAssignment(SendIndex, isAssigned);
    return;
  }
  if (!NodeValid(SendIndex)) return;
  tNode& n = Nodes[size_t(SendIndex)];
  if (!n.Klang) return;
  // The node's aux: the bound one, or the node's own beyond 128.
  tChannel* aux = PerAux() ? BoundAux() : MasterGroupChannel(cgAuxOutputs, SendIndex + ChannelOffset);
  if (!aux || (PerAux() && !NodeSource(SendIndex))) return;
  const bool bypassed = TheConsole && TheConsole->IsKlangBypassed();
  n.Klang->SetVisible(isAssigned);
  // While KLANG is bypassed the key stays visible, so the assignment can be seen, but cannot be
  // operated.
  n.Klang->SetEnabled(!bypassed);
  {
    // The handler is taken off during SetValue, so that showing the state is not mistaken for the
    // operator pressing the key.
    const auto change = n.Klang->OnValueChange;
    n.Klang->OnValueChange = nullptr;
    // The key shows 0 when not assigned, 1 when assigned and 2 when assigned with its KLANG solo
    // on.
    n.Klang->SetValue(int(isAssigned) + (isAssigned && n.KlangSolo->Value() != 0 ? 1 : 0));
    n.Klang->OnValueChange = change;
  }
  n.Pan->SetVisible(!isAssigned && aux->ChannelStereoMode() > 1);
  const bool klang = isAssigned && !bypassed;
  const uint8_t level = klang ? kMasterSendKlangLevel : kMasterSendLevel,
                on = klang ? kMasterSendKlangOn : kMasterSendOn;
  // Level, readout and on are switched together, so testing the level's parameter is enough, and
  // an unchanged assignment causes no reconnecting.
  if ((n.Gain->MessageHeader() & 0xFF) != level) {
    // Only the parameter changes: the node keeps its channel and aux.
    auto with = [](const tIndicator32* c, uint8_t p) { return (c->MessageHeader() & ~0xFFu) | p; };
    ReconnectControl(n.Gain, with(n.Gain, level));
    ReconnectControl(n.Readout, with(n.Readout, level));
    ReconnectControl(n.On, with(n.On, on));
  }
}

tAuxSendModule* TAuxSendsMasterForm::SelectedAuxModule() const { return NodeSend(LastSelectedSendIndex); }

void TAuxSendsMasterForm::ControllerChange(ui::TObject* Sender) {
  TAuxSendsForm::ControllerChange(Sender);
  if (Sender == SafeExpButton) AllSafeValueChange(Sender);
  // Comes after the base has handled the change, so the colours are worked out from the values now
  // shown.
  AuxUpdateNodeState(Sender);
}

void TAuxSendsMasterForm::AllSafeValueChange(ui::TObject*) {
  for (tNode& n : Nodes) AuxSafeTallyButtonValueChange(n.NodeSafe);
}

void TAuxSendsMasterForm::AuxSendGainValueChange(ui::TObject* Sender) { AuxUpdateNodeState(Sender); }

void TAuxSendsMasterForm::AuxSafeTallyButtonValueChange(ui::TObject* Sender) {
  TAuxSendsForm::AuxSafeTallyButtonValueChange(Sender);
  auto* c = dynamic_cast<tIndicator32*>(Sender);
  // The channel-wide safe recolours every node; a node's tally its own.
  if (!c || c == AuxSafeTallyButton || !NodeValid(c->HelpContext)) {
    for (tNode& n : Nodes) AuxUpdateNodeState(n.On);
    return;
  }
  AuxUpdateNodeState(Nodes[size_t(c->HelpContext)].On);
}

void TAuxSendsMasterForm::AuxOnButtonValueChange(ui::TObject* Sender) {
  TAuxSendsForm::AuxOnButtonValueChange(Sender);
  AuxUpdateNodeState(Sender);
}

// Recolours one node to show whether its send passes signal and whether it is safe. Sender may be
// any control of the node, as HelpContext carries the node index; if that control is not bound,
// the level's controller is used to find the send.
void TAuxSendsMasterForm::AuxUpdateNodeState(ui::TObject* Sender) {
  auto* control = dynamic_cast<tIndicator32*>(Sender);
  if (!control || !NodeValid(control->HelpContext)) return;
  tNode& n = Nodes[size_t(control->HelpContext)];
  tController* c = BoundController(control);
  if (!c) c = BoundController(n.Gain);
  if (!c) return;
  // The channel-wide key, the source channel's safe and the node's own safe count alike: any one
  // of them marks the name.
  const bool safeKey =
      (SafeExpButton && SafeExpButton->Value() != 0) || n.MixSafe->Value() != 0 || n.NodeSafe->Value() != 0;
  auto setFont = [](tIndicator32* l, gfx::TColor colour) {
    if (l->Font.Color == colour) return;
    l->Font.Color = colour;
    l->Invalidate();
  };
  if (auto* m = dynamic_cast<tAuxSendModule*>(c->Parent)) {
    const bool enabled = TheConsole && TheConsole->IsKlangEnabled();
    const bool bypassed = TheConsole && TheConsole->IsKlangBypassed();
    const float mode = m->KlangModeControl ? m->KlangModeControl->NextValue : 0;
    // Starts as passing and is only turned off. For a send outside KLANG (mode 0) its own level
    // and on decide: a level of -150 dB or lower, an off switch or a missing control makes it
    // inactive.
    bool active = true;
    // A send given to KLANG while KLANG is bypassed is heard by its KLANG
    // level and on alone.
    if ((mode == 0 || !enabled || !bypassed) &&
        (!m->GainControl || m->GainControl->NextValue <= kMasterOff || !MasterPasses(m->OnControl)))
      active = false;
    else if (mode != 0)
      active =
          m->KlangGainControl && m->KlangGainControl->NextValue > kMasterOff && MasterPasses(m->KlangUnmuteControl);
    setFont(n.Label, active ? kMasterWhite : kMasterGrey);
    setFont(n.PrePost, active ? kMasterWhite : kMasterSilver);
    setFont(n.Readout, active ? kMasterWhite : kMasterGrey);
    const gfx::TColor border = active ? kMasterActiveBorder : kMasterInactiveBorder;
    if (n.Readout->BorderColour2() != border) n.Readout->SetBorderColour2(border);
    gfx::TBitmap32* back = active ? Image_AuxSendExpGain_On.get() : Image_AuxSendExpGain_Off.get();
    if (n.Gain->Background() != back) n.Gain->SetBackground(back);
    // Must come after the activity colours, because red replaces the label's white or grey. The
    // readout keeps its own colour, so a safe send still shows whether it passes.
    if ((m->SafeControl && m->SafeControl->NextValue != 0) || safeKey) setFont(n.Label, kMasterSafeRed);
  } else if (c->Parent && c->Parent->ID.Module == mtFader) {
    // For a fader-module control there is no send to judge by. When the safe ends, the label takes
    // the readout's colour, which still holds the activity found last, so an inactive node returns
    // to grey.
    setFont(n.Label, safeKey ? kMasterSafeRed : n.Readout->Font.Color);
  }
}

void TAuxSendsMasterForm::SwitchShiftIndicators(bool ShiftPressed) {
  TAuxSendsForm::SwitchShiftIndicators(ShiftPressed);
  if (Channel) RefreshSendHighlights();
}

// While a processing key is armed or the solo key is down, a touch on a node is meant for that
// function and leaves the selection alone.
void TAuxSendsMasterForm::SetAssignedSend(int SendIndex) {
  if (ProcessingEditMode != kMasterProcessingModeNone || AuxSendSoloButton->Value() != 0) return;
  // The selection is the panel's: it takes or drops the node and shows it
  // here.
  if (AuxNodesPanel && AuxNodesPanel->AuxSendsForm == this) AuxNodesPanel->SetAssignedSend(SendIndex);
}

void TAuxSendsMasterForm::SetSendHighlights(int SendIndex) {
  if (!NodeValid(SendIndex)) return;
  tNode& n = Nodes[size_t(SendIndex)];
  // The size test is needed because bitset::test throws for a position out of range.
  const bool selected = size_t(SendIndex) < AuxNodesSelection.size() && AuxNodesSelection.test(size_t(SendIndex));
  const bool function2 = MasterAnyFunction2();
  int gain = 0, pan = 0, top = n.Readout->Top() - 15, height = 14, border = 0;
  if (selected) {
    const bool ownRotary = AuxNodesPanel && TouchTurnTarget() && TouchTurnTarget() == AuxNodesPanel->TouchTurnRotary;
    // Glyph 1 marks a selected level that the touch-turn rotary drives now; glyph 3 a selected one
    // it does not, because another control holds the rotary or 2nd function has moved it to the
    // pan.
    gain = ownRotary && !function2 ? 1 : 3;
    pan = function2 ? 1 : 0;
    if (function2) {
      // Pre/post grows and gets a border while 2nd function makes it the key's target. With the
      // readout at 100 it goes from 85 to 99 normally, and from 82 to 98 here.
      top = n.Readout->Top() - 18;
      height = 16;
      border = 1;
    }
  }
  if (n.Gain->GlyphIndex() != gain) n.Gain->SetGlyphIndex(gain);
  if (n.Pan->Visible() && n.Pan->GlyphIndex() != pan) n.Pan->SetGlyphIndex(pan);
  if (n.PrePost->Top() != top || n.PrePost->Height() != height)
    n.PrePost->SetBounds(n.PrePost->Left(), top, n.PrePost->Width(), height);
  if (n.PrePost->BorderSize() != border) n.PrePost->SetBorderSize(border);
}

void TAuxSendsMasterForm::RefreshSendHighlights() {
  for (size_t i = 0; i < Nodes.size(); ++i) SetSendHighlights(int(i));
}

void TAuxSendsMasterForm::HighlightNode(int SendIndex, bool WithNP) {
  TAuxSendsForm::HighlightNode(SendIndex, WithNP);
  // A node without a send is reported as -1, so the panel does not offer "bring to surface" for
  // it.
  if (AuxNodesPanel && AuxNodesPanel->AuxSendsForm == this)
    AuxNodesPanel->HighlightNode(NodeSend(SendIndex) ? SendIndex : -1);
}

void TAuxSendsMasterForm::AuxSendGainTouch(ui::TObject* Sender) {
  // Compared before the base call, which may make the touched node the last selected one and so
  // hide the change.
  const int i = static_cast<tIndicator32*>(Sender)->HelpContext;
  // Another node: the last one's solo and bypass end first.
  if (i != LastSelectedSendIndex) {
    CancelPivexSolo();
    CancelPivexBypass();
  }
  TAuxSendsForm::AuxSendGainTouch(Sender);
  tAuxSendModule* m = NodeSend(i);
  // A node with processing inserted opens its panel on the bays showing its channel. Touching one
  // without it closes every open node panel, whichever node it shows.
  if (m && m->PivexInsertControl && m->PivexInsertControl->OutputValue != 0)
    DisplayPivexExpanded(m);
  else
    HidePivexExpanded(true);
}

void TAuxSendsMasterForm::WndProc(sys::TMessage& msg) {
  // The base goes first because the code below relies on LastControlPressed for this touch, and
  // Closing is tested after it in case the touch closed the form.
  TAuxSendsForm::WndProc(msg);
  if (msg.Msg != ui::UM_TOUCHSCREEN || Closing) return;
  const int state = int(msg.WParam & 0xFF);
  // The node touched joins or leaves the panel's selection.
  if (state == ui::tsTouch)
    for (const tNode& n : Nodes)
      if (LastControlPressed && LastControlPressed == n.Gain) {
        SetAssignedSend(n.Gain->HelpContext);
        break;
      }
  // Runs for every touch message, not just the first contact: as long as nodes are selected,
  // touching the grid takes the rotary back from whatever control holds it.
  if (AuxNodesSelection.any() && AuxNodesPanel && TouchTurnTarget() != AuxNodesPanel->TouchTurnRotary)
    AuxNodesPanel->AssignTouchTurn();
}

void TAuxSendsMasterForm::ConfirmChangeProcessing(int SendIndex) {
  if (!NodeValid(SendIndex) || !Channel) return;
  // Zero-based within the full list, with the range's offset included: node 5 in "129-256" is 133
  // when TopRow is 0.
  const int index = TopRow * tAuxSendsGrid::kNodesPerRow + SendIndex + ChannelOffset;
  tChannel* source = PerAux() ? NodeSource(SendIndex) : dynamic_cast<tChannel*>(Channel);
  tChannel* aux = PerAux() ? BoundAux() : MasterGroupChannel(cgAuxOutputs, index);
  if (!source || !aux) return;
  AskChangeProcessing(SendIndex, *source, *aux, index);
}

void TAuxSendsMasterForm::ChangeProcessingConfirmed(tConfirmForm* Sender, bool Confirmed) {
  // Takes the range's offset off again, so 133 in "129-256" becomes node 5. The node's send and
  // the add or remove choice are read before the answer is handled, because that may change the
  // keys.
  const int node = int(Sender ? Sender->UserData : 0) - ChannelOffset;
  tAuxSendModule* m = NodeValid(node)
                          ? dynamic_cast<tAuxSendModule*>(BoundController(Nodes[size_t(node)].Pivex)
                                                              ? BoundController(Nodes[size_t(node)].Pivex)->Parent
                                                              : nullptr)
                          : nullptr;
  const bool add = RemoveProcessingButton->Value() == 0;
  if (!PerAux()) {
    TAuxSendsForm::ChangeProcessingConfirmed(Sender, Confirmed);
  } else {
    for (tKXButton32* b : {AddProcessingButton, BypassProcessingButton, RemoveProcessingButton}) b->SetEnabled(true);
    ConfirmForm = nullptr;
    auto* source = m ? dynamic_cast<tChannel*>(m->Parent) : nullptr;
    if (!Confirmed || !source || !IsInputGroup(source->ChannelID() >> 8)) return;
    EnsureCommandList();
    // Index: the aux, zero-based as the send's band; value: the input.
    CommandList->Execute(kMasterPivexCommand, add ? kMasterAddPivex : kMasterRemovePivex, int32_t(m->ID.Band),
                         int32_t(source->ChannelID()), true);
  }
  auto* source = m ? dynamic_cast<tChannel*>(m->Parent) : nullptr;
  // Opens the node's panel after the command has been issued, and only for a confirmed add on an
  // input channel.
  if (Confirmed && add && source && IsInputGroup(source->ChannelID() >> 8)) DisplayPivexExpanded(m);
}

void TAuxSendsMasterForm::HandleKlangTouched(tController* KlangModeControl) {
  auto* panels = OpenPanels().Find<IAuxSendProcessing>();
  if (!AuxNodesPanel || !panels || !KlangModeControl || !TheConsole || !TheConsole->IsKlangEnabled()) return;
  auto* m = dynamic_cast<tAuxSendModule*>(KlangModeControl->Parent);
  if (!m) return;
  for (int screen = 1; screen <= 3; ++screen) {
    // A bay with a node panel open is left as it is, whichever aux that panel shows.
    if (panels->OpenNodeAux(screen) >= 0) continue;
    TChannelForm* strip = DisplayProcessingChannelForm(m, screen);
    if (!strip) continue;
    CloseOtherChannelScreens(screen, ScreenPanel(screen, tStripPanel::Klang));
    if (KlangModeControl->OutputValue != 0)
      panels->ShowKlang(*strip, m->ID.Band);
    else
      panels->CloseKlang(screen);
  }
}

// Finds the strip among the bay's first 12 that shows the send's channel, or gives nullptr.
// AssignedStrip counts from 1 with 0 for none, so the strip at index 4 is number 5; if another
// strip is assigned, the assignment moves to the one found.
TChannelForm* TAuxSendsMasterForm::DisplayProcessingChannelForm(tAuxSendModule* AuxSendModule, int nSurface) {
  if (!AuxSendModule || !ChannelFormHooks.SurfaceStripForms) return nullptr;
  const std::vector<TChannelForm*> strips = ChannelFormHooks.SurfaceStripForms(nSurface);
  for (size_t s = 0; s < strips.size() && s < 12; ++s) {
    TChannelForm* f = strips[s];
    if (!f || f->Channel != AuxSendModule->Parent) continue;
    tChannelBankRec* bank = ChannelBanks ? ChannelBanks->CurrentBank(nSurface) : nullptr;
    if (bank && bank->AssignedStrip != 0 && bank->AssignedStrip != s + 1 && ChannelFormHooks.ManualAssignment)
      ChannelFormHooks.ManualAssignment(*f);
    return f;
  }
  return nullptr;
}

void TAuxSendsMasterForm::DisplayPivexExpanded(tAuxSendModule* AuxSendModule) {
  if (!AuxNodesPanel || !AuxSendModule) return;
  for (int screen = 1; screen <= 3; ++screen) {
    if (TChannelForm* strip = DisplayProcessingChannelForm(AuxSendModule, screen)) {
      CloseOtherChannelScreens(screen, ScreenPanel(screen, tStripPanel::AuxNode));
      strip->DisplayAuxNodeExpanded(AuxSendModule);
    } else if (auto* panel = MasterNodePanel(screen)) {
      panel->FormClose();
    }
  }
}

// With ForceClose every open node panel goes; without it, just those showing the highlighted
// node's send, and none when no send is highlighted.
void TAuxSendsMasterForm::HidePivexExpanded(bool ForceClose) {
  tAuxSendModule* m = SelectedAuxModule();
  for (int screen = 1; screen <= 3; ++screen) {
    TAuxNodeExpandedForm* panel = MasterNodePanel(screen);
    if (panel && (ForceClose || (m && panel->AuxSendModule == m))) panel->FormClose();
  }
}

// Looks for the highlighted node's own panel on the three bays, stopping at the first match, then
// repeats the highlight with the result.
void TAuxSendsMasterForm::AuxNodeFormChanged(ui::TObject*) {
  bool withNP = false;
  if (tAuxSendModule* m = SelectedAuxModule())
    for (int screen = 1; screen <= 3 && !withNP; ++screen) {
      const TAuxNodeExpandedForm* panel = MasterNodePanel(screen);
      withNP = panel && !panel->Closing && panel->AuxSendModule == m;
    }
  HighlightNode(LastSelectedSendIndex, withNP);
}

std::string TAuxSendsMasterForm::ControlIDToString(const tControlID& aCtrlID) {
  char text[96];
  // Three-digit fields give 58 characters, well within the buffer; longer text would be cut off by
  // snprintf, not written past the end.
  std::snprintf(text, sizeof text, "parameter: %3d, module: %3d, band: %3d, ch #%3d, type: %3d", aCtrlID.Parameter,
                aCtrlID.Module, aCtrlID.Band, aCtrlID.Channel, aCtrlID.ChannelType);
  return text;
}

void TAuxSendsMasterForm::Paint() {
  TAuxSendsForm::Paint();
  // Black edges keep the grid apart from the panel's frame.
  Canvas.Pen.Color = gfx::clBlack;
  // Drawn after the base so that the lines lie on top. The right edge is at Width() - 1, the last
  // column inside the form.
  Canvas.MoveTo(0, 0);
  Canvas.LineTo(0, Height());
  Canvas.MoveTo(Width() - 1, 0);
  Canvas.LineTo(Width() - 1, Height());
}
