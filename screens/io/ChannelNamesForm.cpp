/*
 * Lets the operator name a channel by touch, from a grid of built-in or custom names with keys for
 * figures, R, L, letter case and clearing. Each pick ends in CallSetName, which checks security,
 * then writes the title to the channel and to the partner of a plug-in server socket. An opener
 * stores screen, channel and label controller, then calls FormCreate to fill the grid, SetPosition
 * and Show, in that order. The open panels stand in one shared list, through which their grids are
 * refilled when custom names or the console's case setting change elsewhere.
 */
#include "screens/io/ChannelNamesForm.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/model/RackTable.h"
#include "screens/io/CustomChannelNames.h"
#include "screens/io/model/IOStore.h"
#include "screens/strips/StripPanels.h"
#include "ui/kit/Indicators32.h"

namespace {

// Holds plain pointers and owns none of the panels: the constructor adds a panel and the
// destructor removes it.
std::vector<TChannelNamesForm*> OpenNamesForms;
// The custom list was shown last: the next panel starts with it.
bool CustomListShown = false;

constexpr int kNamesCellWidth = 62, kNamesCellHeight = 22, kNamesGridLeft = 4, kNamesGridTop = 26;
constexpr int kNamesFormWidth = kNamesGridLeft * 2 + TChannelNamesForm::kColumns * kNamesCellWidth;
constexpr int kNamesFormHeight = kNamesGridTop + TChannelNamesForm::kRows * kNamesCellHeight + 64;
constexpr TColor kCustomGridColour = 15519174, kBuiltInGridColour = 14734031;
// Plug-in server sockets come in pairs 50 groups apart.
constexpr int kWavesSocketType = 28;
// The step is 50 groups of 256 sockets, and 19711 is the last socket of group 76. An input at
// 7168, group 28, has its partner at 19968, group 78.
constexpr uint16_t kWavesPartnerStep = 12800, kLastWavesInput = 19711;

// Kept in lower case, as WithCase only raises letters. The size is fixed at 120: with fewer
// strings the rest would be null pointers, from which BuiltInChannelNames cannot make strings.
const char* const kBuiltIn[120] = {
    "12 string", "ac", "acoustic", "alto", "amp", "audience", "backing", "backup", "band", "baritone", "bass",
    "bongo", "booth", "bot", "boys", "brass", "bv", "cab", "cd", "cello", "centre", "choir", "chorus", "circle",
    "clarinet", "click", "conga", "crash", "cymbals", "di", "direct", "double", "drums", "far", "feed", "fill",
    "floor", "flute", "front", "fx", "girls", "glock", "gong", "gtr", "guitar", "hand", "harmony", "harp", "hat",
    "head", "hi", "hi-hat", "horn", "keys", "kick", "kit", "l&r", "lead", "left", "lfe", "line", "lo", "loops",
    "lower", "madi", "main", "master", "md", "mic", "mid", "midi", "mono", "mp3", "near", "noise", "o/h", "oboe",
    "opto", "orchestra", "organ", "perc", "piano", "princ", "prog", "rack", "rear", "record", "reverb", "rhythm",
    "ride", "right", "sax", "seq", "side", "snare", "soprano", "spare", "speaker", "stage", "stalls", "strings",
    "sub", "surr", "sync", "synth", "tenor", "timpani", "tom", "top", "track", "trombone", "trumpet", "upper",
    "viola", "violin", "vocal", "vox", "wind", "woodwind", "xylophone"};

// With Capitals at 1 "hi-hat" becomes "Hi-hat", at 2 "HI-HAT"; other values leave it alone. A name
// that starts with a figure, such as "12 string", is unchanged at 1.
std::string WithCase(std::string s) {
  if (ConsoleRec.Capitals == 1 && !s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
  if (ConsoleRec.Capitals == 2)
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

tKXButton32* NamesButton(TChannelNamesForm* Form, const std::string& Name, const std::string& Caption, int Left, int Top,
                         int Width, bool Latching) {
  auto* b = new tKXButton32(Form);
  b->Name = Name;
  b->SetBounds(Left, Top, Width, 24);
  b->SetCaption(Caption);
  b->SetLatching(Latching);
  b->SetCurveMax(1);
  b->DownNotify = false;
  b->SetParent(Form);
  return b;
}

}  // namespace

const std::vector<std::string>& BuiltInChannelNames() {
  static const std::vector<std::string> names(std::begin(kBuiltIn), std::end(kBuiltIn));
  return names;
}

const std::vector<TChannelNamesForm*>& ChannelNamesForms() { return OpenNamesForms; }

// Grids showing the built-in names are left alone, since a custom name does not appear there.
// Except is a panel that refills itself, as EditCustomName does.
void RefillCustomNameGrids(const TChannelNamesForm* Except) {
  for (TChannelNamesForm* f : OpenNamesForms)
    if (f != Except && f->CustomListButton->Value()) f->FillGrid();
}

TChannelNamesForm::TChannelNamesForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "ChannelNamesForm", (1024 - kNamesFormWidth) / 2, 100, kNamesFormWidth, kNamesFormHeight) {
  SetTitle("Channel Name");
  for (int i = 0; i < kColumns * kRows; ++i) {
    auto* cell = new tKXLabel32(this);
    cell->Name = "Cell" + std::to_string(i);
    // Cells run down each column before the next begins: i / kRows is the column, i % kRows the
    // row.
    cell->SetBounds(kNamesGridLeft + (i / kRows) * kNamesCellWidth, kNamesGridTop + (i % kRows) * kNamesCellHeight, kNamesCellWidth - 1,
                    kNamesCellHeight - 1);
    cell->SetTextLeft(2);
    cell->SetTextTop(3);
    cell->Font.Size = 8;
    cell->Font.Color = 0;
    cell->SetParent(this);
    cell->OnTouch = [this, i](ui::TObject*) { GridClick(i); };
    Grid[size_t(i)] = cell;
  }
  const int top = kNamesGridTop + kRows * kNamesCellHeight + 6;
  CapitalsButton = NamesButton(this, "CapitalsButton", "CAPS", kNamesGridLeft, top, 56, true);
  InitialCapsButton = NamesButton(this, "InitialCapsButton", "Initial Cap", kNamesGridLeft + 58, top, 72, true);
  ClearButton = NamesButton(this, "ClearButton", "CLEAR", kNamesGridLeft + 132, top, 56, false);
  const char* figures[12] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "R", "L"};
  for (int k = 0; k < 12; ++k) {
    const std::string name = k < 10 ? std::string("Number") + figures[k] + "Button" : std::string("Letter") + figures[k] + "Button";
    NumberButtons[size_t(k)] = NamesButton(this, name, figures[k], kNamesGridLeft + 192 + k * 26, top, 24, false);
    NumberButtons[size_t(k)]->OnChange = [this, k](ui::TObject*) { NumberButtonChange(NumberButtons[size_t(k)]); };
  }
  CustomListButton = NamesButton(this, "CustomListButton", "custom", kNamesFormWidth - 124, top, 58, true);
  CustomEditButton = NamesButton(this, "CustomEditButton", "edit", kNamesFormWidth - 62, top, 56, true);
  CapitalsButton->OnChange = [this](ui::TObject*) { CapitalsButtonChange(); };
  InitialCapsButton->OnChange = [this](ui::TObject*) { InitialCapsButtonChange(); };
  ClearButton->OnChange = [this](ui::TObject*) { ClearButtonChange(); };
  CustomListButton->OnChange = [this](ui::TObject*) { CustomListButtonChange(); };
  OpenNamesForms.push_back(this);
}

TChannelNamesForm::~TChannelNamesForm() {
  OpenNamesForms.erase(std::remove(OpenNamesForms.begin(), OpenNamesForms.end(), this), OpenNamesForms.end());
}

// Called by the openers once the constructor is done. The list key is set first because FillGrid
// reads it to choose the names.
void TChannelNamesForm::FormCreate() {
  TTouchForm::FormCreate();
  CustomListButton->SetValue(CustomListShown);
  CustomEditButton->SetEnabled(CustomListShown);
  FillGrid();
}

void TChannelNamesForm::FillGrid() {
  CapitalsButton->SetValue(ConsoleRec.Capitals == 2);
  InitialCapsButton->SetValue(ConsoleRec.Capitals == 1);
  const bool custom = CustomListButton->Value() != 0;
  const auto& source = custom ? IOStore.CustomChannelNames : BuiltInChannelNames();
  for (int i = 0; i < kColumns * kRows; ++i) {
    Grid[size_t(i)]->SetCaption(i < int(source.size()) ? WithCase(source[size_t(i)]) : "");
    Grid[size_t(i)]->SetColor(custom ? kCustomGridColour : kBuiltInGridColour);
  }
}

void TChannelNamesForm::GridClick(int Cell) {
  // While the edit key is on, a touch names nothing.
  if (Cell < 0 || Cell >= kColumns * kRows || CustomEditButton->Value()) return;
  // The caption is taken as shown, letter case included. The first pick replaces the title and
  // later ones are added: "kick", then "left", gives "kick left".
  const std::string text = Grid[size_t(Cell)]->Caption();
  if (text.empty()) return;
  const std::string title = Channel ? Channel->Title() : "";
  CallSetName(NameFirstClicked ? title + " " + text : text);
  NameFirstClicked = true;
}

void TChannelNamesForm::NumberButtonChange(tKXButton32* Button) {
  const std::string title = Channel ? Channel->Title() : "";
  // Figures and letters join a title that ends in a figure and otherwise follow a blank: "tom"
  // with 1 gives "tom 1", then 2 gives "tom 12", then R gives "tom 12R".
  const bool figureLast = !title.empty() && std::isdigit(static_cast<unsigned char>(title.back()));
  CallSetName(title + (title.empty() || figureLast ? "" : " ") + Button->Caption());
  NameFirstClicked = true;
  Button->SetValue(0);
}

void TChannelNamesForm::ClearButtonChange() {
  CallSetName("");
  // The next grid pick starts a new title instead of being added.
  NameFirstClicked = false;
}

void TChannelNamesForm::CapitalsButtonChange() {
  // Releasing CAPS gives 0, the names as stored, not the initial capitals that may have been set
  // before. FillGrid then sets the other case key to suit.
  ConsoleRec.Capitals = CapitalsButton->Value() ? 2 : 0;
  FillGrid();
}

void TChannelNamesForm::InitialCapsButtonChange() {
  ConsoleRec.Capitals = InitialCapsButton->Value() ? 1 : 0;
  FillGrid();
}

void TChannelNamesForm::CustomListButtonChange() {
  CustomListShown = CustomListButton->Value() != 0;
  // Editing ends at each change of list, so it does not carry over to the built-in names.
  CustomEditButton->SetValue(0);
  CustomEditButton->SetEnabled(CustomListShown);
  FillGrid();
}

void TChannelNamesForm::EditCustomName(int Cell, const std::string& Text) {
  if (Cell < 0 || Cell >= kColumns * kRows || !CustomListButton->Value()) return;
  // The text is cut for the comparison, so one that differs only beyond kCustomChannelNameLength
  // sends no command.
  if (IOStore.CustomChannelNames[size_t(Cell)] == Text.substr(0, kCustomChannelNameLength)) return;
  if (CommandList)
    CommandList->Execute(kChannelNamesCommand, kCustomChannelNameSub, Cell, tCommandValue::OfText(Text), true);
  FillGrid();
  RefillCustomNameGrids(this);
}

void TChannelNamesForm::CallSetName(const std::string& Name) {
  // Without a label controller no security check is made; without a channel nothing is named.
  if (!Channel || (LabelController && !LabelController->SecurityCheck(nWS))) return;
  Channel->SetChannelName(Name, false, false, false);
  // A plug-in server socket names its partner the same.
  const int id = Channel->ChannelID();
  if (SocketType(id) == kWavesSocketType)
    if (tChannel* partner = Channel->FindChannel(uint16_t(id <= kLastWavesInput ? id + kWavesPartnerStep : id - kWavesPartnerStep)))
      partner->SetChannelName(Name, false, false, false);
}

// Places the panel 3 pixels above the calling button, or beneath it when that would run off the
// top of the screen. Without a button it goes to the top edge.
void TChannelNamesForm::SetPosition(const tKXButton32* CallingButton) {
  int top = 0;
  if (CallingButton) {
    const int parentTop = CallingButton->Parent() ? CallingButton->Parent()->Top() : 0;
    top = parentTop + CallingButton->Top() - Height() - 3;
    if (top < 0) top = parentTop + CallingButton->Top() + CallingButton->Height() + 3;
  }
  SetBounds((1024 - Width()) / 2, top, Width(), Height());
}

TChannelNamesForm* OpenChannelNames(ui::TComponent* Owner, int Screen, tChannel* Channel, tController* Label,
                                    const tKXButton32* CallingButton) {
  auto* form = new TChannelNamesForm(Owner);
  form->nWS = Screen;
  form->Channel = Channel;
  form->LabelController = Label;
  if (auto* parent = dynamic_cast<ui::TWinControl*>(Owner)) form->SetParent(parent);
  form->FormCreate();
  form->SetPosition(CallingButton);
  form->Show();
  return form;
}

void InstallChannelNamesPanel() {
  // An input renamed elsewhere (a recalled session, a peer console) can
  // come with the console's case setting changed too: the open panels show
  // their names again so what is picked next matches what is shown.
  ModelScreenHooks.RefreshChannelNamesPanel = [] {
    for (TChannelNamesForm* f : OpenNamesForms) {
      f->FillGrid();
      f->Repaint();
    }
  };
  StripPanelFactories.CreateChannelNamesForm = [](TChannelForm& Panel, tController* Name, tKXButton32& CallingButton,
                                                  std::function<void()> Closed) -> std::function<void()> {
    auto* form = new TChannelNamesForm(Panel.Owner());
    // The list's own record of itself, cleared as it closes: what closes it
    // from the panel asks it first.
    auto self = std::make_shared<TChannelNamesForm*>(form);
    // The form gets a bare pointer into self, so self has to stay alive as long as the form may
    // use it: the close key's handler and the returned function each hold a share.
    form->SetVarPointer(self.get());
    form->nWS = Panel.Screen;
    form->Channel = dynamic_cast<tChannel*>(Panel.Channel);
    form->LabelController = Name;
    if (const ui::TWinControl* parent = Panel.Parent()) form->ParentRect = parent->BoundsRect();
    form->FormCreate();
    form->CloseButton->OnChange = [form, self, Closed](ui::TObject* Sender) {
      // Closed is told before the form closes, while this handler and what it holds still exist.
      if (Closed) Closed();
      form->CloseButtonChange(Sender);
    };
    form->SetPosition(&CallingButton);
    form->Show();
    return [self] {
      // Once the list's record has been cleared the pointer is null and the call does nothing.
      if (*self) (*self)->FormClose();
    };
  };
}
