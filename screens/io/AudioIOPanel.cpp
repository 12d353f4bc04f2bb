/*
 * Shows the sockets of one rack at a time as touchable strips, beside a scrolling list of racks
 * and a column with three switchable views. ChangePort is the hub: it detaches the old strips,
 * picks a layout from the rack's type, builds that layout on first use and binds its strips to
 * channels. Touching a strip goes through ChannelTouched, which records it in AssignedSocketForm;
 * ShowExpandedSocket then passes its channel to the detail form. The methods share nRack, kind_,
 * AssignedSocketForm and lowerView_. FormCreate must follow the constructor, because it builds the
 * local strips and binds the first rack. Commands and link hooks reach the panel through the
 * global AudioIOForm.
 */
#include "screens/io/AudioIOPanel.h"

#include <algorithm>

#include "console/ConsoleSettings.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Console.h"
#include "core/model/Group.h"
#include "core/model/RackTable.h"
#include "core/modules/AudioModules.h"
#include "core/modules/SoloModule.h"
#include "console/MainFormHooks.h"
#include "core/engine/EngineHooks.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreMaps.h"
#include "links/io/OptocoreRing.h"
#include "links/metering/LinkHooks.h"
#include "screens/io/AudioIOCommands.h"
#include "screens/io/HDSDIPanel.h"
#include "screens/io/KeyedLabel.h"
#include "screens/io/SocketExpanded.h"
#include "screens/io/SocketStrips.h"
#include "ui/kit/ButtonList.h"
#include "platform/ui/Forms.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/WarningForms.h"
#include "ui/kit/Scrollers32.h"

// Null while no panel is open. ShowAudioIOPanel sets it, the destructor clears it, and the hooks
// registered below test it on each call.
TAudioIOForm* AudioIOForm = nullptr;

namespace {

constexpr uint16_t kAudioIOPanelCommand = 2000;
constexpr int kFormWidth = 1024, kFormHeight = 735;
constexpr int kPortTop = 40, kPortPitch = 24, kPortWidth = 126;
constexpr int kStripLeft = 135, kStripPitch = 43;
constexpr int kRowTop = 40;
constexpr int kLastListedRack = 48;
// The expanded socket stands in the values column under the view keys,
// where the two overlays lie over it; "Line Check" over the column, in the
// title row.
constexpr int kExpandedLeft = 864, kExpandedTop = 196;
constexpr int kOverlayHeight = 384;  // down to "Conform All Ports"
constexpr int kViewKeyLeft = 866, kViewKeyTop = 171, kViewKeyWidth = 50, kViewKeyHeight = 23, kViewKeyPitch = 52;
// The arrow stands 7 pixels above the active key, pointing down at it.
constexpr int kArrowWidth = 10, kArrowHeight = 5, kArrowRise = 7;
// A shade lighter than the panel, so that an overlay reads as lying on it
// and the grey captions of disabled keys still read.
constexpr gfx::TColor kOverlayColour = 0xB0A09C;  // RGB (156, 160, 176)
constexpr int kOverlayCloseWidth = 48, kOverlayCloseHeight = 20;
constexpr int kLineCheckLeft = 866, kLineCheckTop = 2, kLineCheckWidth = 100, kLineCheckHeight = 18;

// Card types whose eight strips alternate between input and output. These are card numbers from
// the slot table, not rack types: 5 and 6 also occur in CompactCrateType with another meaning.
bool TwoWayCard(int t) {
  return t == 5 || t == 6 || t == 7 || t == 9 || t == 11 || t == 12 || t == 14 || t == 25 || t == 26 || t == 27 ||
         t == 28 || t == 33;
}
bool CompactCrateType(int t) { return t == 3 || t == 5 || t == 6; }
// A missing group counts as 0 sockets, so the range test in SocketChannel then fails for any
// index.
int SocketCount(int Group) {
  const tGroup* g = tConsole::FindGroup(uint8_t(Group));
  return g ? g->Count() : 0;
}
// The strip's socket, or none when the group has no such socket.
tChannel* SocketChannel(int Socket) {
  // A socket number packs the group in the high byte and the index in the low byte: group 28,
  // index 3 is 28 * 256 + 3 = 7171. The index is checked against the group's size before the
  // lookup, so strips beyond the end of a short group get null and Bind hides them.
  return TheConsole && (Socket & 0xFF) < SocketCount(Socket >> 8) ? TheConsole->FindChannelID(uint16_t(Socket)) : nullptr;
}
// The most racks the port list may hold on this console.
int PortLimit() {
  // 49 equals the number of racks SetPortButtons can list, 0 to 48, so it amounts to no limit of
  // its own. SetPortButtons compares against it differently from the smaller limits.
  if (PhotonsEnabled != 0) return 49;
  switch (ConsoleType) {
    case 15: case 17: return 5;
    case 16: return 4;
    case 18: return 3;
    default: return 49;
  }
}

// The listen controls of both solo busses report here; a change is shown
// whichever of them it came from.
class tListenTallyLabel : public tKXLabel32 {
public:
  using tKXLabel32::tKXLabel32;
  void TallyChanged() override {
    // Passes the tally on as a value change, so the panel can hook it with an ordinary handler.
    if (OnValueChange) OnValueChange(this);
  }
};

// The arrow over the active view key: a small triangle, point down.
class tViewArrow : public tIndicator32 {
public:
  using tIndicator32::tIndicator32;
  void Paint() override {
    if (!IsVisible() || !Canvas) return;
    // With the 10 by 5 size used here the corners lie at offsets (0, 0), (9, 0) and (4, 4); the
    // halving rounds down, so the point sits half a pixel left of the middle.
    const gfx::TPoint points[3] = {
        {Left(), Top()}, {Left() + Width() - 1, Top()}, {Left() + (Width() - 1) / 2, Top() + Height() - 1}};
    Canvas->Brush.Color = gfx::clBlack;
    Canvas->Brush.Style = gfx::TBrushStyle::bsSolid;
    Canvas->Pen.Color = gfx::clBlack;
    Canvas->Polygon(points, 3);
  }
};

}  // namespace

TAudioIOForm::TAudioIOForm(ui::TComponent* Owner) : TTouchForm(Owner, "AudioIOForm", 0, 33, kFormWidth, kFormHeight) {
  SetTitle("Audio I/O");
  for (int i = 0; i < kPortRows; ++i) {
    auto* b = new tKXButton32(this);
    b->Name = "PortSelectButton" + std::to_string(i);
    b->SetBounds(4, kPortTop + i * kPortPitch, kPortWidth, 22);
    b->SetLatching(true);
    b->SetCurveMax(1);
    b->DownNotify = false;
    b->SetParent(this);
    // The rack is read from the button at the moment of the press, not captured here, because
    // SetPortButtons gives the rows other racks as the list scrolls.
    b->OnChange = [this, b](ui::TObject*) { ChangePort(int(b->MessageHeader())); };
    PortButtons[size_t(i)] = b;
  }
  PortScroller = new tVScroller32(this);
  PortScroller->SetBounds(4 + kPortWidth + 1, kPortTop, 4, kPortRows * kPortPitch);
  PortScroller->SetPageSize(kPortPage);
  PortScroller->SetParent(this);
  // Passing false matters: scrolling the selected rack into range here would pull the list back
  // while the user moves away from it.
  PortScroller->OnValueChange = [this](ui::TObject*) { SetPortButtons(false); };
  auto button = [this](const char* Name, const char* Caption, int Left, int Width) {
    auto* b = new tKXButton32(this);
    b->Name = Name;
    b->SetBounds(Left, kFormHeight - 30, Width, 24);
    b->SetCaption(Caption);
    b->SetCurveMax(1);
    b->SetParent(this);
    return b;
  };
  AddPortButton = button("AddPortButton", "add port", 4, 58);
  RemovePortButton = button("RemovePortButton", " remove port", 64, 70);
  auto* portName = new tKeyedLabel(this);
  // Escape takes nothing and shows the port with its number again.
  portName->OnEditorKey = [this](char& Key) {
    if (Key != 27) return;
    Key = 0;
    CancelNameEditing();
  };
  PortNameLabel = portName;
  PortNameLabel->Name = "PortNameLabel";
  PortNameLabel->SetBounds(kStripLeft, 22, 400, 16);
  PortNameLabel->SetColor(gfx::clNone);
  PortNameLabel->SetParent(this);
  SlotBevel = new tIndicator32(this);
  SlotBevel->Name = "SlotBevel";
  SlotBevel->SetColor(0x00806040);
  SlotBevel->SetVisible(false);
  SlotBevel->SetParent(this);
  // Read once, so a panel that stays open keeps the mode it was opened with. ChangePort uses it to
  // decide which racks may be removed.
  Mode96k = ConsoleRec.SampleFrequency == 96000;
  CreateLowerViews();
  CreateValueControls();
  CreateControlButtons();
  SocketExpandedForm = new TSocketExpandedForm(this);
  SocketExpandedForm->Name = "SocketExpandedForm";
  SocketExpandedForm->SetBounds(kExpandedLeft, kExpandedTop, kSocketExpandedWidth, kSocketExpandedHeight);
  SocketExpandedForm->SetParent(this);
  SocketExpandedForm->SetVisible(false);
  // Needs both the keys and overlays from CreateLowerViews and the expanded form created just
  // above, since it ends by deciding whether that form is visible.
  ApplyLowerView();
  SocketExpandedForm->NextSocket = [this](int Direction) { NextSocket(Direction); };
  ListenTallyLabel = new tListenTallyLabel(this);
  ListenTallyLabel->Name = "ListenTallyLabel";
  ListenTallyLabel->SetVisible(false);
  ListenTallyLabel->SetParent(this);
  ListenTallyLabel->OnValueChange = [this](ui::TObject*) { ListenTallyLabelValueChange(); };
  // The label is entered in the tally list of each solo module's listen control. Those modules are
  // not owned by the panel, so the destructor has to take the label out again or they would keep a
  // dangling pointer.
  for (tSoloModule* solo : SoloModules)
    if (solo && solo->ListenSocketControl) solo->ListenSocketControl->Tallys.AddObject(ListenTallyLabel);
  LineCheckButton = new tKXButton32(this);
  LineCheckButton->Name = "LineCheckButton";
  LineCheckButton->SetBounds(kLineCheckLeft, kLineCheckTop, kLineCheckWidth, kLineCheckHeight);
  LineCheckButton->SetCaption("Line Check");
  LineCheckButton->SetLatching(true);
  LineCheckButton->SetCurveMax(1);
  LineCheckButton->SetParent(this);
  LineCheckButton->OnChange = [this](ui::TObject*) { LineCheckButtonChange(); };
}

TAudioIOForm::~TAudioIOForm() {
  for (tSoloModule* solo : SoloModules)
    if (solo && solo->ListenSocketControl) solo->ListenSocketControl->Tallys.RemoveObject(ListenTallyLabel);
  // The solo module lets go of the shown socket before the strips go.
  CloseHDSDIPanel();
  // A conform cut short by the close ends its box too.
  if (PleaseWaitForm) PleaseWaitForm->FormClose();
  // An open name edit is cancelled while the form still has its channel, before the channel is
  // taken away.
  SocketExpandedForm->CancelSocketEditing();
  SocketExpandedForm->SetChannel(nullptr);
  // Walks every strip made by NewStrip, hidden ones too, so that no strip still holds a channel
  // when it is destroyed.
  for (TSocketChannelForm* s : strips_) s->SetChannel(nullptr);
  if (AudioIOForm == this) AudioIOForm = nullptr;
}

// Second stage of construction. Only the local strips are built up front; the other layouts wait
// until a rack needs them.
void TAudioIOForm::FormCreate() {
  TTouchForm::FormCreate();
  BuildLocalIOForms();
  SetPortButtons(false);
  nRack = 1;
  ChangePort(0);
  // Rack 0 is already showing at this point, so an InitialRack of 0 needs nothing more. Any other
  // rack is selected and then scrolled into the list's visible part.
  if (InitialRack != 0) {
    ChangePort(InitialRack);
    SetPortButtons(true);
  }
  // A remap the loops wait for opens the Optocore set-up at once.
  if (OptocoreEnabled && OptocoreVersion == 221 && !NoEngine &&
      (OptocoreRemapPending[0] != 0 || OptocoreRemapPending[1] != 0 || OptocoreInputRemapPending))
    ShowLowerView(tLowerView::SetupOptocore);
  // Opened in Live: the renaming keys show at once what the lock allows.
  CheckSecurity();
}

// Creates a strip hidden and without a channel; Bind shows it later. Each strip must come from
// here, because strips_ is what BoundStrips and the destructor walk.
template <class T>
T* TAudioIOForm::NewStrip(int Left, int Top) {
  auto* s = new T(this);
  s->SetBounds(Left, Top, kSocketStripWidth, kSocketStripHeight);
  s->SetParent(this);
  s->SetVisible(false);
  s->OnStripTouched = [this](TSocketChannelForm& strip) { ChannelTouched(strip); };
  strips_.push_back(s);
  return s;
}

// Gives the strip the channel behind a packed socket number. When the socket does not exist the
// strip is emptied and hidden, so callers can bind a full layout without checking the group's size
// first.
void TAudioIOForm::Bind(TSocketChannelForm* Strip, int Socket) {
  if (!Strip) return;
  tChannel* ch = SocketChannel(Socket);
  Strip->SetChannel(ch);
  Strip->SetVisible(ch != nullptr);
}

// Empties and hides a strip. Null is accepted, so layouts not built yet and grid cells without a
// strip can be passed in freely.
void TAudioIOForm::Detach(TSocketChannelForm* Strip) {
  if (!Strip) return;
  // The selection must go before the channel does, otherwise the expanded form would go on showing
  // a socket whose strip has left the screen.
  if (AssignedSocketForm == Strip) {
    AssignedSocketForm = nullptr;
    ShowExpandedSocket();
  }
  Strip->SetChannel(nullptr);
  Strip->SetVisible(false);
}

// Returns a copy of the pointers, so the caller may sort or filter it without disturbing strips_.
std::vector<TSocketChannelForm*> TAudioIOForm::BoundStrips() const {
  std::vector<TSocketChannelForm*> v;
  for (TSocketChannelForm* s : strips_)
    if (s->Channel && s->Visible()) v.push_back(s);
  return v;
}

// ---- Building ----

void TAudioIOForm::BuildLocalIOForms() {
  const int h = kSocketStripHeight + 4;  // the three local rows
  for (int c = 0; c < 8; ++c) {
    // The second index is the row: 0 at the top, shared by inputs and outputs, 1 for inputs and 2
    // for outputs. Cells such as input row 2 get no strip.
    LocalInputForms[size_t(c)][1] = NewStrip<TSocketInChannelForm>(kStripLeft + c * kStripPitch, kRowTop + h);
    LocalOutputForms[size_t(c)][2] = NewStrip<TSocketOutChannelForm>(kStripLeft + c * kStripPitch, kRowTop + 2 * h);
  }
  // The top row: sockets 8, 10, 12, 14 as input and output pairs.
  for (int k = 0; k < 4; ++k) {
    // Both strips of a pair are stored under the even column. For k = 1 the input stands at 135 +
    // 86 = 221 and the output at 264, both in column 2, and ChangePort binds both to index 10.
    LocalInputForms[size_t(2 * k)][0] = NewStrip<TSocketInChannelForm>(kStripLeft + k * 2 * kStripPitch, kRowTop);
    LocalOutputForms[size_t(2 * k)][0] =
        NewStrip<TSocketOutChannelForm>(kStripLeft + k * 2 * kStripPitch + kStripPitch, kRowTop);
  }
}

// Built once and then reused for each rack of this layout; a change of rack only rebinds the
// channels.
void TAudioIOForm::BuildSocketForms() {
  if (genericBuilt_) return;
  genericBuilt_ = true;
  for (int s = 0; s < 8; ++s)
    for (int c = 0; c < 8; ++c) {
      // Eight input columns, then a 10 pixel gap, then eight output columns. HighlightSlot repeats
      // this arithmetic for its bevel, so the two have to change together.
      InputSocketForms[size_t(s)][size_t(c)] =
          NewStrip<TSocketInChannelForm>(kStripLeft + s * (kSocketStripWidth + 3), kRowTop + c * (kSocketStripHeight + 1));
      OutputSocketForms[size_t(s)][size_t(c)] =
          NewStrip<TSocketOutChannelForm>(kStripLeft + 10 + (8 + s) * (kSocketStripWidth + 3), kRowTop + c * (kSocketStripHeight + 1));
    }
}

// An input and an output strip are stacked on the same spot in each cell.
// SetCompactCrateSocketForms shows at most one of the two, depending on the card in the slot.
void TAudioIOForm::BuildCompactCrateForms() {
  if (compactBuilt_) return;
  compactBuilt_ = true;
  for (int slot = 0; slot < 4; ++slot)
    for (int j = 0; j < 8; ++j) {
      const int top = kRowTop + (3 - slot) * (kSocketStripHeight + 4);  // slot 1 at the bottom
      CompactCrateInputForms[size_t(j)][size_t(slot)] = NewStrip<TSocketInChannelForm>(kStripLeft + 120 + j * kStripPitch, top);
      CompactCrateOutputForms[size_t(j)][size_t(slot)] =
          NewStrip<TSocketOutChannelForm>(kStripLeft + 120 + j * kStripPitch, top);
    }
}

// Four rows of inputs, then a 23 pixel gap and two rows of outputs.
void TAudioIOForm::BuildPCrateForms() {
  if (pcrateBuilt_) return;
  pcrateBuilt_ = true;
  for (int j = 0; j < 8; ++j) {
    for (int slot = 0; slot < 4; ++slot)
      PCrateInputForms[size_t(j)][size_t(slot)] =
          NewStrip<TSocketInChannelForm>(kStripLeft + 120 + j * kStripPitch, kRowTop + slot * (kSocketStripHeight + 1));
    for (int slot = 0; slot < 2; ++slot)
      PCrateOutputForms[size_t(j)][size_t(slot)] =
          NewStrip<TSocketOutChannelForm>(kStripLeft + 120 + j * kStripPitch,
                                          kRowTop + 4 * (kSocketStripHeight + 1) + 23 + slot * (kSocketStripHeight + 1));
  }
}

void TAudioIOForm::BuildKzRackForms() {
  if (kzBuilt_) return;
  kzBuilt_ = true;
  for (int card = 0; card < 4; ++card) {
    for (int j = 0; j < 12; ++j)
      KzRackInputForms[size_t(j)][size_t(card)] =
          NewStrip<TSocketInChannelForm>(kStripLeft + j * kStripPitch, kRowTop + card * (kSocketStripHeight + 1));
    for (int j = 0; j < 8; ++j) {
      // Opens gaps in the output row: strip 5 moves 21 pixels to the right, strips 6 and 7 move
      // 42, which sets the AES pair apart from the line outputs.
      const int shift = j == 5 ? 21 : j >= 6 ? 42 : 0;
      KzRackOutputForms[size_t(j)][size_t(card)] =
          NewStrip<TSocketOutChannelForm>(kStripLeft + j * kStripPitch + shift,
                                          kRowTop + 4 * (kSocketStripHeight + 1) + 23 + card * (kSocketStripHeight + 1));
    }
    // The card's switch stands right of its AES pair.
    auto* sw = new TSocketTypeSwitchForm(this);
    sw->Name = "KzRackSwitchForm" + std::to_string(card + 1);
    sw->SetBounds(kStripLeft + 8 * kStripPitch + 42 + 8,
                  kRowTop + 4 * (kSocketStripHeight + 1) + 23 + card * (kSocketStripHeight + 1),
                  kSocketTypeSwitchWidth, kSocketTypeSwitchHeight);
    sw->SetParent(this);
    sw->SetVisible(false);
    sw->ClrSelSocket = this;
    KzRackSwitchForms[size_t(card)] = sw;
  }
}

// ---- Detaching ----

void TAudioIOForm::ClearLocalForms() {
  for (auto& col : LocalInputForms)
    for (auto* s : col) Detach(s);
  for (auto& col : LocalOutputForms)
    for (auto* s : col) Detach(s);
}
void TAudioIOForm::ClearSocketForms() {
  for (auto& slot : InputSocketForms)
    for (auto* s : slot) Detach(s);
  for (auto& slot : OutputSocketForms)
    for (auto* s : slot) Detach(s);
}
void TAudioIOForm::ClearCompactCrateForms() {
  for (auto& row : CompactCrateInputForms)
    for (auto* s : row) Detach(s);
  for (auto& row : CompactCrateOutputForms)
    for (auto* s : row) Detach(s);
}
void TAudioIOForm::ClearPCrateForms() {
  for (auto& row : PCrateInputForms)
    for (auto* s : row) Detach(s);
  for (auto& row : PCrateOutputForms)
    for (auto* s : row) Detach(s);
}
void TAudioIOForm::ClearKzRackForms() {
  // The switches refer to output strips of their card, so they let go of their channel before
  // those strips are detached.
  for (TSocketTypeSwitchForm* sw : KzRackSwitchForms)
    if (sw) {
      sw->SetChannel(nullptr);
      sw->SetVisible(false);
    }
  for (auto& row : KzRackInputForms)
    for (auto* s : row) Detach(s);
  for (auto& row : KzRackOutputForms)
    for (auto* s : row) Detach(s);
}

// ---- Binding ----

void TAudioIOForm::SetSocketForms() {
  BuildSocketForms();
  const int in = RackInputSocketGroup(nRack), out = RackOutputSocketGroup(nRack);
  const int type = RackDeviceType(nRack);
  for (int s = 0; s < 8; ++s)
    for (int c = 0; c < 8; ++c) {
      // Sockets run slot by slot, eight to a column: slot 2, strip 3 is index 2 * 8 + 3 = 19.
      Bind(InputSocketForms[size_t(s)][size_t(c)], in << 8 | (s * 8 + c));
      Bind(OutputSocketForms[size_t(s)][size_t(c)], out << 8 | (s * 8 + c));
      // Rack type 7 shows six input and four output slots.
      if (type == 7 && s >= 6) Detach(InputSocketForms[size_t(s)][size_t(c)]);
      if (type == 7 && s >= 4) Detach(OutputSocketForms[size_t(s)][size_t(c)]);
    }
}

// Each slot has one input card entry and one output card entry in the rack table, at slot + 1 and
// slot + 9. The pair decides whether the slot shows inputs, outputs or both in turn.
void TAudioIOForm::SetCompactCrateSocketForms() {
  BuildCompactCrateForms();
  const int in = RackInputSocketGroup(nRack), out = RackOutputSocketGroup(nRack);
  const tRackRec& r = RackTable[nRack];
  for (int slot = 0; slot < 4; ++slot) {
    // Rack type 6 uses the first two slots; the strips of the other two are detached and stay
    // hidden.
    const bool hidden = r.RackType == 6 && slot >= 2;
    const int inCard = r.Slots[slot + 1][0], outCard = r.Slots[slot + 9][0];
    for (int j = 0; j < 8; ++j) {
      TSocketInChannelForm* i = CompactCrateInputForms[size_t(j)][size_t(slot)];
      TSocketOutChannelForm* o = CompactCrateOutputForms[size_t(j)][size_t(slot)];
      // Both strips of the cell are emptied first, since they overlap and the previous card may
      // have used the other one.
      Detach(i);
      Detach(o);
      if (hidden) continue;
      // The pair shares one index: in slot 1, strip 2 is input 10 and strip 3 is output 8 + 3 - 1
      // = 10.
      if (TwoWayCard(inCard)) {
        // Inputs and outputs of the card alternate: in 0, out 0, in 2 ...
        if (j % 2 == 0)
          Bind(i, in << 8 | (slot * 8 + j));
        else
          Bind(o, out << 8 | (slot * 8 + j - 1));
      } else if (inCard == 0 && (outCard == 1 || outCard == 3 || outCard == 8)) {
        // No input card and an output card of one of these types: all eight strips become outputs.
        Bind(o, out << 8 | (slot * 8 + j));
      } else {
        // Everything else falls through to inputs, including a slot whose two entries are both 0.
        Bind(i, in << 8 | (slot * 8 + j));
      }
    }
  }
}

// Binds 4 * 8 = 32 inputs and 2 * 8 = 16 outputs, numbered slot by slot.
void TAudioIOForm::SetPCrateSocketForms() {
  BuildPCrateForms();
  const int in = RackInputSocketGroup(nRack), out = RackOutputSocketGroup(nRack);
  for (int j = 0; j < 8; ++j) {
    for (int slot = 0; slot < 4; ++slot) Bind(PCrateInputForms[size_t(j)][size_t(slot)], in << 8 | (slot * 8 + j));
    for (int slot = 0; slot < 2; ++slot) Bind(PCrateOutputForms[size_t(j)][size_t(slot)], out << 8 | (slot * 8 + j));
  }
}

void TAudioIOForm::SetKzRackSocketForms() {
  BuildKzRackForms();
  const int in = RackInputSocketGroup(nRack), out = RackOutputSocketGroup(nRack);
  for (int card = 0; card < 4; ++card) {
    for (int j = 0; j < 12; ++j) Bind(KzRackInputForms[size_t(j)][size_t(card)], in << 8 | (card * 12 + j));
    for (int j = 0; j < 8; ++j) {
      // Strips 6 and 7 are the card's AES pair, after the 24 line outputs.
      const int socket = j < 6 ? card * 6 + j : 24 + card * 2 + (j - 6);
      // On card 2, strip 3 is line output 2 * 6 + 3 = 15, while strip 7 is 24 + 2 * 2 + 1 = 29.
      Bind(KzRackOutputForms[size_t(j)][size_t(card)], out << 8 | socket);
    }
    // The switch holds the card's six line strips and its AES pair, and
    // the card's mode in its first output socket.
    TSocketTypeSwitchForm* sw = KzRackSwitchForms[size_t(card)];
    // The switch drops its old channel before strips are registered with it again, as this runs
    // each time such a rack is selected.
    sw->SetChannel(nullptr);
    for (int j = 0; j < 8; ++j) {
      TSocketOutChannelForm* strip = KzRackOutputForms[size_t(j)][size_t(card)];
      if (j < 6)
        sw->RegisterLineOutButton(strip);
      else
        sw->RegisterAESButton(strip);
    }
    tChannel* first = SocketChannel(out << 8 | card * 6);
    sw->SetChannel(first);
    sw->SetVisible(first != nullptr);
  }
}

// Drops the selection only if the given strip holds it, so calls for other strips, or for null,
// leave the panel as it is.
void TAudioIOForm::ClearSelectedSocket(const TSocketChannelForm* Strip) {
  if (!AssignedSocketForm || AssignedSocketForm != Strip) return;
  AssignedSocketForm->SetHighlight(false);
  AssignedSocketForm = nullptr;
  ShowExpandedSocket();
  RefreshCardValues();
  HighlightSlot(-1);
}

// Shows another rack, or the same one again after its sockets changed; there is no early return
// for an unchanged rack. A number outside the table is ignored.
void TAudioIOForm::ChangePort(int aRack) {
  if (aRack < 0 || aRack >= kRackCount) return;
  // Detach does not take the highlight off a strip, so it is removed here while the selected strip
  // is still known. Otherwise the strip would come back highlighted when reused.
  if (AssignedSocketForm) AssignedSocketForm->SetHighlight(false);
  AssignedSocketForm = nullptr;
  ShowExpandedSocket();
  HighlightSlot(-1);
  // All layouts are cleared, not just the one in use, because they occupy the same area and their
  // strips would overlap.
  ClearLocalForms();
  ClearSocketForms();
  ClearCompactCrateForms();
  ClearPCrateForms();
  ClearKzRackForms();
  nRack = aRack;
  const int type = RackDeviceType(nRack);
  // kind_ records the layout chosen here: 0 local, 1 generic, 2 compact crate, 3 rack type 4, 4
  // rack type 11. ChannelTouched needs it to turn a socket index into a slot.
  if (nRack == 0) {
    kind_ = 0;
    for (int c = 0; c < 8; ++c) {
      Bind(LocalInputForms[size_t(c)][1], 28 << 8 | c);
      Bind(LocalOutputForms[size_t(c)][2], 78 << 8 | c);
    }
    for (int k = 0; k < 4; ++k) {
      Bind(LocalInputForms[size_t(2 * k)][0], 28 << 8 | (8 + 2 * k));
      Bind(LocalOutputForms[size_t(2 * k)][0], 78 << 8 | (8 + 2 * k));
    }
  } else if (CompactCrateType(type)) {
    kind_ = 2;
    SetCompactCrateSocketForms();
  } else if (type == 4) {
    kind_ = 3;
    SetPCrateSocketForms();
  } else if (type == 11) {
    kind_ = 4;
    SetKzRackSocketForms();
  } else {
    kind_ = 1;
    SetSocketForms();
  }
  PortNameLabel->SetCaption(tConsole::GetRackNumberName(nRack));
  // A hidden row may still carry the rack number from an earlier scroll position, so it has to be
  // visible as well to show as chosen.
  for (tKXButton32* b : PortButtons) b->SetValue(b->IsVisible() && int(b->MessageHeader()) == nRack);
  // The default racks on the first ports stay.
  const bool hasPort = RackTable[nRack].EnginePort != 0;
  // Racks with an engine port are kept up to number 4 at 96 kHz or on console types 21, 23, 24 and
  // 25, and up to number 8 otherwise. Rack 6 with a port is therefore removable at 96 kHz but not
  // on a type 22 console at another rate. Rack 0 cannot be removed at all.
  const int keep = Mode96k || (ConsoleType >= 21 && ConsoleType <= 25 && ConsoleType != 22) ? 4 : 8;
  const bool removable = !(hasPort && nRack <= keep) && nRack != 0;
  RemovePortButton->SetEnabled(removable);
  if (!removable) RemovePortButton->SetValue(0);
  GetValues();
  GetCardValues();
}

// Rebuilds the list from the racks that have an input or an output socket group, then deals the
// visible part out to the buttons. Rack numbers may have gaps, so a row's position says nothing
// about its rack.
void TAudioIOForm::SetPortButtons(bool ScrollIntoRange) {
  listed_.clear();
  for (int r = 0; r <= kLastListedRack; ++r)
    if (tConsole::FindGroup(uint8_t(RackInputSocketGroup(r))) || tConsole::FindGroup(uint8_t(RackOutputSocketGroup(r))))
      listed_.push_back(r);
  const int count = int(listed_.size());
  // The range never falls below one full page, which keeps the maximum valid when few racks or
  // none are listed.
  PortScroller->SetCurveMax(float(std::max(count, kPortPage) - 1));
  if (ScrollIntoRange) {
    const auto it = std::find(listed_.begin(), listed_.end(), nRack);
    if (it != listed_.end()) {
      // Scrolls no further than needed: a rack above the page becomes its first row, one below
      // becomes its last, and one already in view moves nothing.
      const int position = int(it - listed_.begin());
      if (position < PortScroller->Value())
        PortScroller->SetValue(position);
      else if (position >= PortScroller->Value() + kPortPage)
        PortScroller->SetValue(position - kPortPage + 1);
    }
  }
  const int scroll = PortScroller->Value();
  for (int i = 0; i < kPortRows; ++i) {
    tKXButton32* b = PortButtons[size_t(i)];
    const int index = scroll + i;
    const bool shown = i < kPortPage && index < count;
    b->SetVisible(shown);
    if (!shown) continue;
    const int rack = listed_[size_t(index)];
    b->SetMessageHeader(uint32_t(rack));
    b->SetCaption(tConsole::GetRackNumberName(rack));
    b->SetValue(rack == nRack);
  }
  const int limit = PortLimit();
  // At the limit of 49 the key goes off once all 49 racks are listed. The smaller limits allow one
  // entry more: with a limit of 4 the key is still enabled at 4 entries and disabled at 5.
  AddPortButton->SetEnabled(limit == 49 ? count < 49 : count <= limit);
}

// The single way to select a strip, used by a touch as well as by NextSocket, so highlight, bevel,
// expanded form and card values change together.
void TAudioIOForm::ChannelTouched(TSocketChannelForm& Strip) {
  CancelNameEditing();
  if (AssignedSocketForm) AssignedSocketForm->SetHighlight(false);
  if (kind_ != 0) {
    const int socket = Strip.SocketNumber();
    const int index = socket & 0xFF;
    int slot = kind_ == 4 ? (Strip.Outputs ? index / 6 : index / 12) : index / 8;
    // These two layouts have separate input and output banks, so output slots are numbered from 8
    // up. In the generic layout output index 19 gives 19 / 8 = 2, then slot 10, which
    // HighlightSlot places over column 2 of the output bank.
    if (Strip.Outputs && (kind_ == 1 || kind_ == 3)) slot += 8;
    HighlightSlot(slot);
  }
  Strip.SetHighlight(true);
  // Must be set before ShowExpandedSocket, which takes its channel from here.
  AssignedSocketForm = &Strip;
  ShowExpandedSocket();
  // The arrow keys reach the panel while a strip is selected, unless the
  // name edit went on to the new socket and keeps the keys. The keys come
  // to the window's form, the master screen the panel stands on: the
  // panel's own choice of control never saw them.
  if (!SocketExpandedForm->SocketNameLabel->Editor) SetFocus();
  GetCardValues();
}

// The slot number is stored even when no bevel is drawn; -1 stands for no slot.
void TAudioIOForm::HighlightSlot(int nSlot) {
  highlightedSlot_ = nSlot;
  if (nSlot < 0 || kind_ == 0) {
    SlotBevel->SetVisible(false);
    return;
  }
  const int column = nSlot < 8 ? nSlot : nSlot - 8;
  SlotBevel->SetBounds(kStripLeft + (nSlot >= 8 ? 10 + 8 * (kSocketStripWidth + 3) : 0) + column * (kSocketStripWidth + 3),
                       kRowTop - 4, kSocketStripWidth + 2, 4);
  SlotBevel->SetVisible(true);
}

// For a changed set of racks. The list is rebuilt first, since the search below relies on it; if
// the shown rack has disappeared, the panel falls back to rack 0.
void TAudioIOForm::RefreshPorts() {
  SetPortButtons(false);
  const int rack = nRack;
  ChangePort(std::find(listed_.begin(), listed_.end(), rack) != listed_.end() ? rack : 0);
}

// Lighter than RefreshPorts: the strips keep their channels and the selection stays, and only what
// they display is renewed.
void TAudioIOForm::RefreshCards() {
  for (TSocketChannelForm* s : BoundStrips()) s->RefreshSocket();
  GetValues();
  GetCardValues();
}

// Returns whether the Optocore may be conformed and sets the three related keys to match. Without
// an engine it returns false and leaves the keys alone.
bool TAudioIOForm::CheckRemapOptocoreEnabled() {
  if (NoEngine) return false;
  tEngineIOLimits limits;
  const bool fits = CheckEngineIOLimits(limits);
  OptocoreCheckLimitsMessage = limits.Message.substr(0, 255);
  const bool result = fits && OptocoreLockMask[0] == 0 && OptocoreLockMask[1] == 0;
  if (RemapInputsButton) {
    // Remapping inputs needs only the I/O limits to fit. Conforming also needs both loops
    // unlocked, and the remap-all key further requires a single console on each loop.
    RemapInputsButton->SetEnabled(fits);
    const bool single = result && OptocoreLoopSingleConsole(0) && OptocoreLoopSingleConsole(1);
    ConformRemapAllButton->SetEnabled(single);
    // A disabled key is also released, so it cannot stay pressed once its action is no longer
    // possible.
    if (!single) ConformRemapAllButton->SetValue(0);
    ConformOptocoreButton->SetEnabled(result);
    if (!result) ConformOptocoreButton->SetValue(0);
  }
  return result;
}

// A negative value toggles, 0 closes, 1 opens unless already open, and 2 closes the panel if it is
// on top or else brings it to the front. Value 2 does nothing while no panel exists.
void ShowAudioIOPanel(int Value) {
  if (Value < 0) Value = AudioIOForm ? 0 : 1;
  if (Value == 0) {
    if (AudioIOForm) AudioIOForm->FormClose();
  } else if (Value == 1) {
    if (AudioIOForm) return;
    AudioIOForm = new TAudioIOForm(ScreenForms[0]);
    AudioIOForm->SetVarPointer(&AudioIOForm);
    // Called after the global is set, so anything FormCreate triggers that looks up the panel
    // already finds it.
    AudioIOForm->FormCreate();
    AudioIOForm->Show();
  } else if (Value == 2 && AudioIOForm) {
    if (AudioIOForm->IsOnTop())
      AudioIOForm->FormClose();
    else
      AudioIOForm->BringToFront();
  }
}

void RegisterAudioIOPanelCommand() {
  EnsureCommandList();
  CommandList->CreateItem(kAudioIOPanelCommand, 0, "Audio I/O", 0,
                          [](tCommandList*, uint16_t, int32_t, const tCommandValue& Value, bool Local) {
                            ShowAudioIOPanel(Value.Int);
                            // Only a command given locally is sent on to the network. One that
                            // came from elsewhere is carried out without being sent again, which
                            // prevents an endless echo.
                            if (Local && NetworkLayerHooks.SendPanelCommand)
                              NetworkLayerHooks.SendPanelCommand(kAudioIOPanelCommand, 0, 0, Value.Int, false);
                          },
                          -1, 2);
  // The engine links refresh the panel only while it is open.
  LinkScreenHooks.RefreshAudioIOPorts = [] {
    if (AudioIOForm) AudioIOForm->RefreshPorts();
  };
  LinkScreenHooks.RefreshAudioIOCards = [] {
    if (AudioIOForm) AudioIOForm->RefreshCards();
  };
  LinkScreenHooks.CheckRemapOptocoreEnabled = [] {
    if (AudioIOForm) AudioIOForm->CheckRemapOptocoreEnabled();
  };
}

// Brings the expanded form in line with the selection, the current view and an open drop-down
// list. It can be called after a change to any of these, as it works everything out afresh.
void TAudioIOForm::ShowExpandedSocket() {
  if (!SocketExpandedForm) return;
  tConsoleList* socket = AssignedSocketForm ? AssignedSocketForm->Channel : nullptr;
  // The form carries an open name edit over to the new socket itself.
  if (SocketExpandedForm->Channel != socket) SocketExpandedForm->SetChannel(socket);
  // The socket shows in its own view only; an open drop-down list stands
  // in the same column.
  const bool listOpen = SelectFrame && SelectFrame->Visible();
  // The channel is handed over even when the form stays hidden, so it is up to date once the view
  // returns or the list closes.
  const bool shown = socket && lowerView_ == tLowerView::CardsSockets && !listOpen;
  if (SocketExpandedForm->Visible() != shown) SocketExpandedForm->SetVisible(shown);
  if (shown) BringChildToFront(SocketExpandedForm);
}

// Goes through the command list instead of switching the mode directly, marked as a local command.
void TAudioIOForm::LineCheckButtonChange() {
  if (CommandList)
    CommandList->Execute(uint16_t(kAudioIOPanelCommand), uint16_t(kLineCheckModeSub), 0,
                         tCommandValue(LineCheckButton->Value() != 0 ? 1 : 0), true);
}

void TAudioIOForm::ListenTallyLabelValueChange() {
  // The stored choice may exceed the number of solo modules; it then counts as no module and the
  // plain title is shown.
  const size_t choice = ConsoleRec.SocketListenSoloChoice;
  const tSoloModule* solo = choice < SoloModules.size() ? SoloModules[choice] : nullptr;
  std::string title = "Audio I/O";
  if (solo && solo->ListenSocket) title = ("Audio I/O - Listening to " + solo->ListenSocket->Title()).substr(0, 56);
  SetTitle(title);
  SocketExpandedForm->UpdateSocketListenButton();
}

// Moves the selection to the neighbour in socket number order. It stops at either end without
// wrapping round, and any direction that is not negative counts as forward.
void TAudioIOForm::NextSocket(int Direction) {
  if (!AssignedSocketForm) return;
  std::vector<TSocketChannelForm*> shown;
  // Sockets of type 0 are skipped. If the selected strip is itself of type 0 it is missing from
  // this list, and the step does nothing.
  for (TSocketChannelForm* s : BoundStrips())
    if (s->Visible() && SocketType(s->SocketNumber()) != 0) shown.push_back(s);
  std::sort(shown.begin(), shown.end(),
            [](const TSocketChannelForm* a, const TSocketChannelForm* b) { return a->SocketNumber() < b->SocketNumber(); });
  const auto at = std::find(shown.begin(), shown.end(), AssignedSocketForm);
  if (at == shown.end()) return;
  const long next = long(at - shown.begin()) + (Direction < 0 ? -1 : 1);
  if (next < 0 || next >= long(shown.size())) return;
  ChannelTouched(*shown[size_t(next)]);
}

// ---- The lower area's three views ----

void TAudioIOForm::CreateLowerViews() {
  auto key = [this](const std::string& Name, const std::string& Caption, int Column) {
    auto* b = new tKXButton32(this);
    b->Name = Name;
    // Column 2 starts at 866 + 2 * 52 = 970 and ends at 1020, just inside the 1024 pixel form, so
    // a fourth key would not fit.
    b->SetBounds(kViewKeyLeft + Column * kViewKeyPitch, kViewKeyTop, kViewKeyWidth, kViewKeyHeight);
    b->SetCaption(Caption);
    b->Font.Size = 7;
    b->SetCurveMax(1);
    b->SetLatching(true);
    b->SetParent(this);
    return b;
  };
  // "Setup Optocore" comes last: on a console without the loops it is
  // hidden and leaves no gap between the other two.
  CardsSocketsButton = key("CardsSocketsButton", "Cards &_Sockets", 0);
  CardsSocketsButton->OnChange = [this](ui::TObject*) { CardsSocketsButtonChange(); };
  SplitsSharingButton = key("SplitsSharingButton", "Splits &_Sharing", 1);
  SplitsSharingButton->OnChange = [this](ui::TObject*) { SplitsSharingButtonChange(); };
  SetupOptocoreButton = key("SetupOptocoreButton", "Setup_Optocore", 2);
  SetupOptocoreButton->OnChange = [this](ui::TObject*) { SetupOptocoreButtonChange(); };
  BottomPanelArrow = new tViewArrow(this);
  BottomPanelArrow->Name = "BottomPanelArrow";
  BottomPanelArrow->SetBounds(0, 0, kArrowWidth, kArrowHeight);
  BottomPanelArrow->SetParent(this);
  // Builds one overlay panel, hidden, with its captions and close key. CaptionTops needs an entry
  // for each caption, and the close key is handed back through the reference parameter.
  auto overlay = [this](const std::string& Name, const std::vector<std::string>& Captions,
                        const std::vector<int>& CaptionTops, tKXButton32*& Close) {
    auto* p = new ui::TPanel(this);
    p->Name = Name;
    p->SetBounds(kExpandedLeft, kExpandedTop, kSocketExpandedWidth, kOverlayHeight);
    p->SetColor(kOverlayColour);
    p->SetVisible(false);
    p->SetParent(this);
    for (size_t i = 0; i < Captions.size(); ++i) {
      auto* l = new tKXLabel32(this);
      l->Name = Name + "Caption" + std::to_string(i + 1);
      l->SetBounds(2, CaptionTops[i], kSocketExpandedWidth - 4, 16);
      l->SetCaption(Captions[i]);
      l->SetColor(gfx::clNone);
      l->SetBorderSize(0);
      l->Font.Color = gfx::clNavy;
      l->SetParent(p);
    }
    Close = new tKXButton32(this);
    Close->Name = Name + "CloseButton";
    Close->SetBounds(kSocketExpandedWidth - kOverlayCloseWidth - 2, 2, kOverlayCloseWidth, kOverlayCloseHeight);
    Close->SetCaption("CLOSE");
    Close->SetColor(gfx::clSilver);
    Close->SetCurveMax(1);
    Close->DownNotify = false;
    Close->SetParent(p);
    Close->OnChange = [this](ui::TObject*) { ShowLowerView(tLowerView::CardsSockets); };
    return p;
  };
  // Each overlay's first caption stands under its "CLOSE".
  SetupOptocorePanel = overlay("SetupOptocorePanel", {" Quick Optocore Setup", " Custom Optocore Setup"}, {24, 108},
                               SetupOptocoreCloseButton);
  SplitsSharingPanel = overlay("SplitsSharingPanel", {" Rack Sharing", " Card Splits"}, {24, 150}, SplitsSharingCloseButton);
}

// Sets keys, overlays and arrow purely from lowerView_, so exactly one key shows as pressed
// whichever way the view was changed.
void TAudioIOForm::ApplyLowerView() {
  CardsSocketsButton->SetValue(lowerView_ == tLowerView::CardsSockets ? 1 : 0);
  SetupOptocoreButton->SetValue(lowerView_ == tLowerView::SetupOptocore ? 1 : 0);
  SplitsSharingButton->SetValue(lowerView_ == tLowerView::SplitsSharing ? 1 : 0);
  SetupOptocorePanel->SetVisible(lowerView_ == tLowerView::SetupOptocore);
  SplitsSharingPanel->SetVisible(lowerView_ == tLowerView::SplitsSharing);
  if (lowerView_ == tLowerView::SetupOptocore) BringChildToFront(SetupOptocorePanel);
  if (lowerView_ == tLowerView::SplitsSharing) BringChildToFront(SplitsSharingPanel);
  tKXButton32* active = lowerView_ == tLowerView::SetupOptocore   ? SetupOptocoreButton
                        : lowerView_ == tLowerView::SplitsSharing ? SplitsSharingButton
                                                                  : CardsSocketsButton;
  // Centres the arrow over the active key: for the first one, left is 866 + (50 - 10) / 2 = 886
  // and top is 171 - 7 = 164.
  BottomPanelArrow->SetBounds(active->Left() + (active->Width() - kArrowWidth) / 2, active->Top() - kArrowRise,
                              kArrowWidth, kArrowHeight);
  ShowExpandedSocket();
}

// The way to change views once the panel is built. Pending confirmations, drop-down lists and name
// edits belong to the view being left, so they are cancelled before the switch.
void TAudioIOForm::ShowLowerView(tLowerView View) {
  // Remembered before lowerView_ is overwritten, because the values are read again on leaving the
  // Optocore view as well as on entering it.
  const bool optocoreBefore = lowerView_ == tLowerView::SetupOptocore;
  CancelConfirm();
  CancelActiveDropDown();
  CancelNameEditing();
  SocketExpandedForm->CancelSocketEditing();
  lowerView_ = View;
  ApplyLowerView();
  if (optocoreBefore || View == tLowerView::SetupOptocore) GetValues();
}

// A second press would release the latching key, but ApplyLowerView presses it again.
void TAudioIOForm::CardsSocketsButtonChange() {
  // The key cannot be released: it is the view the others return to.
  ShowLowerView(tLowerView::CardsSockets);
}

// Pressing the key opens its overlay; releasing it returns to the sockets view, just as the
// overlay's own close key does.
void TAudioIOForm::SetupOptocoreButtonChange() {
  ShowLowerView(SetupOptocoreButton->Value() != 0 ? tLowerView::SetupOptocore : tLowerView::CardsSockets);
}

void TAudioIOForm::SplitsSharingButtonChange() {
  ShowLowerView(SplitsSharingButton->Value() != 0 ? tLowerView::SplitsSharing : tLowerView::CardsSockets);
}
