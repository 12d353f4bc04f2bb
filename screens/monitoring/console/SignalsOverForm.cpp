/*
 * Keeps and draws the list of sockets that have gone over, and carries out the three commands of
 * its group. The buttons never act on the list directly: they execute a command through
 * CommandList, its handler calls the matching function near the end, and that function does the
 * work and passes the command on when ToNetwork is set. Changes of over state arrive from the
 * model through ModelScreenHooks and reach the open form in UpdateSocket. The list holds socket
 * IDs only; whether one is over now is read from the model each time by SocketOver.
 */
#include "screens/monitoring/console/SignalsOverForm.h"

#include <cstdint>
#include <string>

#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineIDs.h"
#include "core/lib/KXList.h"
#include "core/lib/Utils.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ControllerIDs.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "network/ConsoleNetwork.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"
#include "ui/kit/TouchForms.h"

TSignalsOverForm* SignalsOverForm = nullptr;

namespace {

// The order here is the order on the grid, and it must match the widths below and the headings in
// the constructor.
enum : int { kOversPortCol, kOversIOCol, kOversSocketCol, kOversChanCol, kOversNameCol, kOversLocationCol, kOversCols };
constexpr int kOversColWidths[kOversCols] = {82, 38, 107, 40, 107, 64};
constexpr int kOversGridTop = 30, kOversRowHeight = 20, kOversGridHeight = 242;
// The buttons start at 30 + 242 + 14 = 286 and end at 322, inside the form's height of 340.
constexpr int kOversButtonsTop = kOversGridTop + kOversGridHeight + 14, kOversButtonHeight = 36;
constexpr gfx::TColor kOversFormColour = 0x403830, kOversGridColour = 0x6A5E52;
// The list grows past its first 16 sockets as a session clips.
constexpr int32_t kOversCapacity = 16;
// The active colour of an over row is its colour made this much brighter.
constexpr double kOverActiveScale = 1.4;

// A list item is the socket's ID itself cast to a pointer, not the address of an object, so it
// must never be dereferenced or freed.
uint16_t OversItemSocket(void* Item) { return uint16_t(reinterpret_cast<uintptr_t>(Item)); }
void* OversSocketItem(uint16_t Socket) { return reinterpret_cast<void*>(uintptr_t(Socket)); }

tKXButton32* OversButton(TSignalsOverForm* Form, const char* Name, const char* Caption, int Left, int Width) {
  auto* b = new tKXButton32(Form);
  b->Name = Name;
  b->SetBounds(Left, kOversButtonsTop, Width, kOversButtonHeight);
  b->SetCaption(Caption);
  b->SetColor(0x605448);
  b->SetActiveColour(0x30A0E0);
  b->SetBorderSize(2);
  b->Font.Color = gfx::clWhite;
  b->SetParent(Form);
  return b;
}

// A button press takes the same path as any other run of the command; without a command list it
// does nothing.
void OversRun(uint16_t SubID) {
  if (CommandList) CommandList->Execute(kSignalsOverCommand, SubID, 0, tCommandValue(0), true);
}

// The socket's first module, or null without a console, a channel of that ID or a module in it.
tModule* SocketModule(uint16_t Socket) {
  tChannel* socket = TheConsole ? TheConsole->FindChannelID(Socket) : nullptr;
  return socket && socket->Count() > 0 ? socket->Module(0) : nullptr;
}

}  // namespace

// The high byte of a socket ID is its group and the low byte its place there, so 0x0503 is in
// group 5. A socket without a module or an over control counts as not over.
bool SocketOver(uint16_t Socket) {
  const int g = Socket >> 8;
  // The groups of the console's own signals (the internal sources and
  // outputs) have no over indicator.
  if (!IsSocketGroup(g) || g == cgInternalSources || g == cgInternalOutputs) return false;
  tModule* m = SocketModule(Socket);
  const tController* over = m ? m->FindController(0, ci::socket::Over) : nullptr;
  return over && over->OutputValue != 0;
}

// Asks the console's routing for the other end of the socket, so the answer follows the routes as
// they are now and must not be kept.
tChannel* SocketUserChannel(uint16_t Socket) {
  if (!TheConsole) return nullptr;
  // A route carries the channel ID in its upper 16 bits: socket 0x1203 becomes 0x12030000, and the
  // user's ID is shifted back down the same way. The shifts are done unsigned so that a set top
  // bit does no harm.
  const int32_t route = int32_t(uint32_t(Socket) << 16);
  const int32_t user =
      IsOutputSocketGroup(Socket >> 8) ? TheConsole->OutputSocketUser(route, 1) : TheConsole->InputSocketUser(route, 1);
  tChannel* channel = user ? TheConsole->FindChannelID(uint16_t(uint32_t(user) >> 16)) : nullptr;
  // The list shows the whole buss, not one leg of it. This second lookup can also give null.
  if (channel && channel->ChannelGroup() == cgBussLegs) channel = TheConsole->FindChannelID(channel->BussID());
  return channel;
}

TSignalsOverForm::TSignalsOverForm(ui::TComponent* Owner, bool Fill)
    : TListForm(Owner, nullptr, "SignalsOverForm"), overs_(std::make_unique<tKXRefList>(kOversCapacity, "Signal Overs")) {
  // The base class is constructed before overs_ exists, so it was given a null list and gets the
  // real one only here.
  List = overs_.get();
  SetTitle("Signal Overs");
  SetColor(kOversFormColour);
  ResetWidthsButton->SetVisible(false);
  Grid->SetColCount(kOversCols);
  Grid->FixedRows = 1;
  int width = 0;
  for (int c = 0; c < kOversCols; ++c) {
    Grid->SetColWidths(c, kOversColWidths[c]);
    DefaultColWidths.push_back(kOversColWidths[c]);
    width += kOversColWidths[c];
  }
  Grid->SetDefaultRowHeight(kOversRowHeight);
  // The column widths add up to 438, which makes the grid 440 wide and puts the scroller at 448.
  Grid->SetBounds(8, kOversGridTop, width + 2, kOversGridHeight);
  Grid->SetColor(kOversGridColour);
  const char* heads[kOversCols] = {"port", "i/o", "socket", "chan", "name", "location"};
  for (int c = 0; c < kOversCols; ++c) Grid->Cells(c, 0) = heads[c];
  Scroller->SetBounds(Grid->Left() + Grid->Width(), kOversGridTop, Scroller->Width(), kOversGridHeight);
  fDarkColour = ScaleColour(kOversGridColour, 0.5);
  fBrightColour = ScaleColour(kOversGridColour, 1.4);
  gridColour_ = CellColour;
  // Over rows take the over colour; the others keep the grid's.
  Grid->OnDrawCell = [this](ui::TObject* s, int c, int r, gfx::TRect rect, ui::TGridDrawState st) {
    // The colours are members shared by all cells, so they are changed for this one cell and put
    // back after drawing; otherwise the cells drawn next would take the over colour too.
    const gfx::TColor cell = CellColour, active = ActiveColour;
    if (RowOver(r)) {
      CellColour = kOverColour;
      ActiveColour = ScaleColour(kOverColour, kOverActiveScale);
    }
    GridDrawCell(s, c, r, rect, st);
    CellColour = cell;
    ActiveColour = active;
  };

  ClearIndicatorsButton = OversButton(this, "ClearIndicatorsButton", "clear over_indicators", 8, 120);
  ClearListButton = OversButton(this, "ClearListButton", "  clear list", 136, 100);
  ClearIndicatorsButton->OnChange = [](ui::TObject*) { OversRun(kClearOverIndicatorsSubID); };
  ClearListButton->OnChange = [](ui::TObject*) { OversRun(kClearOversListSubID); };

  // Centred on a 1024 by 768 screen, at 232, 214. The qualified name calls the TForm version even
  // if a class in between overrides it.
  ui::TForm::SetBounds((1024 - kWidth) / 2, (768 - kHeight) / 2, kWidth, kHeight);
  CloseButton->SetLeft(kWidth - CloseButton->Width() - 2);
  // Closing goes through the panel command with value 2, so ShowSignalsOverPanel does the closing
  // and clears SignalsOverForm.
  CloseButton->OnChange = [](ui::TObject*) {
    if (CommandList) CommandList->Execute(kSignalsOverCommand, kSignalsOverPanelSubID, 0, tCommandValue(2), true);
  };
  // Needs the close button in its final place, since the titles end 2 pixels before it.
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(CloseButton->Left() - 2 - t->Left());

  // The range also takes in the internal groups; SocketOver turns those down, so they need no test
  // here.
  if (Fill && TheConsole)
    for (int g = cgInternalSources; g <= cgLastOutputSockets; ++g)
      if (tGroup* group = tConsole::FindGroup(uint8_t(g)))
        for (int32_t i = 0; i < group->Count(); ++i)
          if (tChannel* socket = group->Channel(i); socket && SocketOver(socket->ID()))
            overs_->Add(OversSocketItem(socket->ID()));
  FormCreate();
}

// The pointer is cleared only if it still names this form, as a closing form has already been
// replaced by null or even by a newer panel. List is cleared because overs_ is destroyed before
// the base class destructor runs.
TSignalsOverForm::~TSignalsOverForm() {
  if (SignalsOverForm == this) SignalsOverForm = nullptr;
  List = nullptr;
}

int TSignalsOverForm::SocketCount() const { return overs_->Count(); }

// Index is not checked here; callers keep it from 0 to SocketCount() - 1.
uint16_t TSignalsOverForm::SocketAt(int Index) const { return OversItemSocket(overs_->Items(Index)); }

// Row 0 holds the headings, so row 1 shows item 0. The range is tested first because SocketAt does
// not check it.
bool TSignalsOverForm::RowOver(int Row) const {
  return Row >= 1 && Row <= SocketCount() && SocketOver(SocketAt(Row - 1));
}

// A listed socket that is no longer over keeps its row, which only loses the over colour. A new
// one changes the number of rows, so the whole grid is filled again.
void TSignalsOverForm::UpdateSocket(uint16_t Socket) {
  const int32_t at = overs_->IndexOf(OversSocketItem(Socket));
  if (at < 0) {
    if (!SocketOver(Socket)) return;
    overs_->Add(OversSocketItem(Socket));
    FillGrid();
    RepaintGrid();
    return;
  }
  FillRow(at + 1);
  RepaintItem(at);
}

void TSignalsOverForm::ClearOversList() {
  // Runs from the end so that a deletion does not shift the items still to be tested.
  for (int32_t i = overs_->Count() - 1; i >= 0; --i)
    if (!SocketOver(SocketAt(i))) overs_->Delete(i);
  // With row 5 active and 3 sockets left, no row stays active.
  if (ActiveRow > overs_->Count()) ActiveRow = 0;
  FillGrid();
  RepaintGrid();
}

void TSignalsOverForm::FillRow(int Row) {
  // Cleared first, so that each early return below leaves blanks and not the text of an earlier
  // socket.
  for (int c = 0; c < kOversCols; ++c) Grid->Cells(c, Row).clear();
  if (Row < 1 || Row > SocketCount() || !TheConsole) return;
  const uint16_t id = SocketAt(Row - 1);
  const int g = id >> 8;
  tGroup* group = tConsole::FindGroup(uint8_t(g));
  tChannel* socket = TheConsole->FindChannelID(id);
  if (!group || !socket) return;
  Grid->Cells(kOversPortCol, Row) = group->Name;
  // Relies on the order of the group numbers: those below cgInternalOutputs are shown as inputs.
  Grid->Cells(kOversIOCol, Row) = g < cgInternalOutputs ? "IN" : "OUT";
  std::string name = socket->DataRec.Title;
  if (name.empty()) socket->GetDefaultChannelName(name);
  Grid->Cells(kOversSocketCol, Row) = name;
  tChannel* user = SocketUserChannel(id);
  // A socket nobody uses keeps its first three cells, and the channel cells stay blank.
  if (!user) return;
  user->GetFormattedNumber(Grid->Cells(kOversChanCol, Row));
  std::string userName = user->DataRec.Title;
  if (userName.empty()) user->GetDefaultChannelName(userName);
  Grid->Cells(kOversNameCol, Row) = userName;
  if (ModelSurfaceHooks.FormatChannelLocation)
    Grid->Cells(kOversLocationCol, Row) = ModelSurfaceHooks.FormatChannelLocation(user);
}

// The heading row, rows past the list and sockets without a user are selected as in any list form,
// but bring nothing to the surface.
void TSignalsOverForm::SelectRow(int Col, int Row) {
  TListForm::SelectRow(Col, Row);
  if (Row < 1 || Row > SocketCount()) return;
  if (tChannel* user = SocketUserChannel(SocketAt(Row - 1)); user && ModelSurfaceHooks.BringChannelToSurface)
    ModelSurfaceHooks.BringChannelToSurface(user);
}

void ShowSignalsOverPanel(int32_t Index, int32_t Value, bool ToNetwork) {
  const bool open = SignalsOverForm != nullptr;
  // With the panel open, -1 asks for it closed; 0 and 2 ask for it closed in either state, and 1
  // for it open.
  const bool wanted = Value < 0 ? !open : Value != 0 && Value != 2;
  if (wanted == open) return;
  if (wanted) {
    SignalsOverForm = new TSignalsOverForm(ScreenForms[0], Index == 0);
    if (ScreenForms[0]) SignalsOverForm->SetParent(ScreenForms[0]);
    SignalsOverForm->SetVarPointer(&SignalsOverForm);
    SignalsOverForm->Show();
    SignalsOverForm->BringToFront();
  } else {
    TSignalsOverForm* closing = SignalsOverForm;
    // Cleared before FormClose, so that whatever runs during the close already finds the panel
    // gone.
    SignalsOverForm = nullptr;
    closing->FormClose();
  }
  RefreshMenuRequired = true;
  if (ToNetwork) NetSendPanelCommand(kSignalsOverCommand, kSignalsOverPanelSubID, Index, Value, false);
}

// Only sends to the engine; the list is not touched, so the sockets stay listed until the list
// itself is cleared.
void ClearOverIndicatorsCommand(int32_t Index, bool ToNetwork) {
  tEngineHeader h;
  Engine_SetID(engineid::ClearOverLatches, h);
  Engine_SendIDValue(h, 1);
  if (ToNetwork) NetSendPanelCommand(kSignalsOverCommand, kClearOverIndicatorsSubID, Index, 0, false);
}

// The command is passed on even when no panel is open here.
void ClearOversListCommand(int32_t Index, bool ToNetwork) {
  if (SignalsOverForm) SignalsOverForm->ClearOversList();
  if (ToNetwork) NetSendPanelCommand(kSignalsOverCommand, kClearOversListSubID, Index, 0, false);
}

void InstallSignalsOverPanel() {
  // Must come first, as the items below are created through CommandList.
  EnsureCommandList();
  CommandList->CreateItem(kSignalsOverCommand, kSignalsOverPanelSubID, "Signals Over panel", kSignalsOverCommand,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            ShowSignalsOverPanel(Index, v.Int, ToNetwork);
                          },
                          0, 1);
  CommandList->CreateItem(kSignalsOverCommand, kClearOverIndicatorsSubID, "Clear Over Indicators", kSignalsOverCommand,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue&, bool ToNetwork) {
                            ClearOverIndicatorsCommand(Index, ToNetwork);
                          },
                          0, 0);
  CommandList->CreateItem(kSignalsOverCommand, kClearOversListSubID, "Clear Overs List", kSignalsOverCommand,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue&, bool ToNetwork) {
                            ClearOversListCommand(Index, ToNetwork);
                          },
                          0, 0);
  TMasterForm::RegisterPanelState(kSignalsOverCommand, [] { return SignalsOverForm != nullptr; });
  ModelScreenHooks.SignalsOverPanelOpen = [] { return SignalsOverForm != nullptr; };
  // An over while no list is shown opens an empty one, on this console only.
  ModelScreenHooks.ShowSignalsOverPanel = [] { ShowSignalsOverPanel(1, 1, false); };
  // The model may report a socket while the panel is closed; that report is dropped.
  ModelScreenHooks.UpdateSignalsOverPanel = [](uint16_t Socket) {
    if (SignalsOverForm) SignalsOverForm->UpdateSocket(Socket);
  };
}
