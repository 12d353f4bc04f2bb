/*
 * Lists the session templates in a grid and starts the loading of the chosen one.
 * ShowTemplatesPanel creates the form, GetValues reads the folder into a sorted list, and the OK
 * button asks about unsaved work before it posts the load command to the main window. The global
 * TemplateFolder has two roles: it is the folder while the panel lists files, and the full path of
 * the chosen file once OK is pressed. ShowTemplatesPanel therefore sets it afresh before each new
 * form.
 */
#include "console/TemplatesPanel.h"

#include <string>

#include "console/LibraryCommands.h"
#include "console/SessionLoad.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/SessionFileList.h"
#include "console/sessions/SessionFolders.h"
#include "core/lib/Utils.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "platform/ui/Controls.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"

TTemplatesForm* TemplatesForm = nullptr;

namespace {

constexpr int kPanelWidth = 620, kPanelHeight = 400;
constexpr uint16_t kTemplatesPanelCommand = 417;
constexpr uint16_t kLoadTemplateCommand = 418;
// The widths add up to 580, so the grid is 582 wide and ends at 586, where the scroller begins.
constexpr std::array<int, 7> kTemplateColWidths = {120, 200, 40, 70, 70, 50, 30};

// Counts for the widths 1, 2, 3, 4, 6 and 8, trailing zero counts left out.
std::string TemplateWidthCounts(const std::array<uint16_t, 8>& n) {
  static constexpr int kWidths[] = {1, 2, 3, 4, 6, 8};
  // Index of the last width with a count. It stays -1 when all are zero, and the result is then an
  // empty string.
  int last = -1;
  for (int i = 0; i < 6; ++i)
    if (n[size_t(kWidths[i] - 1)] != 0) last = i;
  std::string s;
  // The count for a width is at n[width - 1]. With 8 of width 1, 4 of width 2 and 1 of width 6 the
  // text is "8,4,0,0,1": inner zeros stay, so that each position keeps its meaning.
  for (int i = 0; i <= last; ++i) s += (i ? "," : "") + std::to_string(n[size_t(kWidths[i] - 1)]);
  return s;
}

// The button latches, so one whose action is called off has to be set back to 0, as OKButtonChange
// does. The caller attaches the handler.
tKXButton32* PanelButton(ui::TWinControl* parent, const char* name, const char* caption, int left, int top) {
  auto* b = new tKXButton32(parent);
  b->Name = name;
  b->SetBounds(left, top, 100, 32);
  b->SetLatching(true);
  b->SetCurveMax(1);
  b->SetCaption(caption);
  b->InvertOuterBorder = true;
  b->DownNotify = false;
  b->SetParent(parent);
  return b;
}

}  // namespace

TTemplatesForm::TTemplatesForm(ui::TComponent* Owner) : TListForm(Owner, nullptr, "TemplatesForm") {
  // Set here as well as in ShowTemplatesPanel, so that code called during construction already
  // finds the panel.
  TemplatesForm = this;
  // Centres the panel on a 1024 by 768 screen, at 202, 184. The qualified name calls the plain
  // form's version directly.
  ui::TForm::SetBounds((1024 - kPanelWidth) / 2, (768 - kPanelHeight) / 2, kPanelWidth, kPanelHeight);
  SetTitle("Session Templates");
  CloseButton->SetLeft(kPanelWidth - CloseButton->Width() - 2);
  CloseButton->OnChange = [](ui::TObject*) { ShowTemplatesPanel(0); };
  Grid->SetColCount(int(kTemplateColWidths.size()));
  int width = 0;
  for (size_t c = 0; c < kTemplateColWidths.size(); ++c) {
    Grid->SetColWidths(int(c), kTemplateColWidths[c]);
    width += kTemplateColWidths[c];
  }
  Grid->SetBounds(4, 24, width + 2, kPanelHeight - 24 - 48);
  Scroller->SetBounds(Grid->Left() + Grid->Width(), Grid->Top(), Scroller->Width(), Grid->Height());
  OKButton = PanelButton(this, "OKButton", "Load    ", kPanelWidth - 214, kPanelHeight - 40);
  CancelButton = PanelButton(this, "CancelButton", "Cancel  ", kPanelWidth - 108, kPanelHeight - 40);
  OKButton->OnChange = [this](ui::TObject* s) { OKButtonChange(s); };
  CancelButton->OnChange = [this](ui::TObject*) {
    BringToFront();
    ShowTemplatesPanel(0);
  };
  DisplayList = std::make_unique<tFileDisplayList>();
  DisplayList->ChangeSortOrder(soNameUp);
  // The base class works through this plain pointer, while DisplayList owns the object.
  List = DisplayList.get();
  const char* heads[] = {"Name", "Description", "Inp", "Auxes", "Groups", "Matrix", "SR"};
  // Row 0 holds the headings, so the file at grid row n is record n - 1 everywhere below.
  for (int c = 0; c < 7; ++c) Grid->Cells(c, 0) = heads[c];
}

TTemplatesForm::~TTemplatesForm() {
  if (TemplatesForm == this) TemplatesForm = nullptr;
  // DisplayList is destroyed before the base class destructor runs, so the base must not be left
  // with a pointer to it.
  List = nullptr;
}

void TTemplatesForm::FormCreate() {
  TListForm::FormCreate();
  CheckOKEnabled();
}

void TTemplatesForm::GetValues() {
  // Nothing is put between the two parts, so TemplateFolder must end with a separator and must not
  // hold a file path at this point.
  DisplayList->Fill(TemplateFolder + "*.ses");
  DisplayList->ChangeSortOrder(soNameUp);
  FillGrid();
  CheckOKEnabled();
}

// The heading row and a row past the end both leave OK disabled, so an empty list can never be
// confirmed.
void TTemplatesForm::CheckOKEnabled() {
  OKButton->SetEnabled(ActiveRow >= 1 && ActiveRow <= ItemCount());
}

void TTemplatesForm::FillRow(int Row) {
  if (Row < 1 || Row > ItemCount()) return;
  const tFileDisplayRec* r = DisplayList->Rec(Row - 1);
  // The row may still show another file from before the last sort or fill, and an old-format file
  // writes only its name.
  for (int c = 0; c < 7; ++c) Grid->Cells(c, Row).clear();
  // The name is cut at the first dot, not the last: "Show.v2.ses" is shown as "Show". A name that
  // begins with a dot is kept whole, as it would otherwise be blank.
  const size_t dot = r->FileName.find('.');
  Grid->Cells(0, Row) = dot == std::string::npos || dot == 0 ? r->FileName : r->FileName.substr(0, dot);
  if (r->OldFormat) return;
  Grid->Cells(1, Row) = r->Title;
  Grid->Cells(2, Row) = std::to_string(r->nInputs);
  Grid->Cells(3, Row) = TemplateWidthCounts(r->nAuxes);
  Grid->Cells(4, Row) = TemplateWidthCounts(r->nGroups);
  // The cell stays blank only when both counts are zero; no inputs with 8 outputs gives "0/8".
  if (r->MatrixInputs != 0 || r->MatrixOutputs != 0)
    Grid->Cells(5, Row) = std::to_string(r->MatrixInputs) + "/" + std::to_string(r->MatrixOutputs);
  Grid->Cells(6, Row) = std::to_string(r->SampleRate);
}

void TTemplatesForm::SetCellFont(gfx::TFont& Font, int Col, int Row) {
  TListForm::SetCellFont(Font, Col, Row);
  Font.Size = (Col == 0 && Row > 0) ? 9 : 8;
  if (Col == 0) Font.Style = gfx::fsBold;
  // Grey marks the rows that SelectRow refuses.
  if (Row > 0 && Row <= ItemCount() && DisplayList->Rec(Row - 1)->OldFormat) Font.Color = gfx::clGray;
}

void TTemplatesForm::SelectRow(int Col, int Row) {
  // Returning before the base class is called leaves the earlier selection as it was.
  if (Row < 1 || Row > ItemCount() || DisplayList->Rec(Row - 1)->OldFormat) return;
  TListForm::SelectRow(Col, Row);
  CheckOKEnabled();
}

void TTemplatesForm::OKButtonChange(ui::TObject*) {
  if (ActiveRow < 1 || ActiveRow > ItemCount()) return;
  // Kept so that a refusal can restore it. The callback captures a copy, because it may run after
  // this function has returned.
  const std::string folder = TemplateFolder;
  TemplateFolder = folder + DisplayList->Rec(ActiveRow - 1)->FileName;
  ConfirmUnsavedSession(this, [this, folder](bool yes) {
    if (yes) {
      // The message carries the address of the global string, which outlives both this form and
      // this call; a local string could be gone before the message is handled.
      if (const sys::HWND w = MainWindowHandle.load())
        sys::PostMessage(w, ui::WM_COMMAND, sys::WPARAM(kLoadTemplateCommand), reinterpret_cast<sys::LPARAM>(&TemplateFolder));
      ShowTemplatesPanel(0);
    } else {
      // Without this the still open panel would use the file's path as its folder at the next
      // GetValues.
      TemplateFolder = folder;
      OKButton->SetValue(0);
    }
  });
}

void CloseTemplatesPanel() {
  if (TemplatesForm) {
    TTemplatesForm* p = TemplatesForm;
    // Cleared before FormClose, so that anything called during the closing sees no panel and
    // cannot close it a second time.
    TemplatesForm = nullptr;
    p->FormClose();
  }
}

// A negative value toggles the panel, 0 closes it and 1 opens it if absent. A value of 2 closes a
// panel that is on top and raises one that is covered, but does not open one.
void ShowTemplatesPanel(int Value) {
  if (Value < 0) Value = TemplatesForm ? 0 : 1;
  if (Value == 0) {
    CloseTemplatesPanel();
  } else if (Value == 1) {
    if (TemplatesForm || !ScreenForms[0]) return;
    CloseFileScreens();
    // Must come before the form is created: after an earlier load the string still holds that
    // template's full path.
    TemplateFolder = TemplatesFolder();
    TemplatesForm = new TTemplatesForm(ScreenForms[0]);
    TemplatesForm->SetVarPointer(&TemplatesForm);
    TemplatesForm->FormCreate();
    TemplatesForm->Show();
  } else if (Value == 2 && TemplatesForm) {
    if (TemplatesForm->IsOnTop())
      CloseTemplatesPanel();
    else
      TemplatesForm->BringToFront();
  }
}

void RegisterTemplatesCommands() {
  EnsureCommandList();
  // The handler ignores its forward flag, so it does not pass the opening or closing of this panel
  // on to the peers.
  CommandList->CreateItem(kTemplatesPanelCommand, 0, "Session Templates panel", mgFiling,
                          [](tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool) { ShowTemplatesPanel(v.Int); },
                          0, 1);
}
