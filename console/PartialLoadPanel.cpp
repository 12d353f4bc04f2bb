/*
 * Runs the panel where an operator picks which parts of a session file to load over the running
 * session. The global SaveLoadFilter holds the choice: button and range handlers edit it, and
 * ShowFilterElements redraws the buttons from it. SetFile must run after construction, because it
 * sets each row's limits from the console and the chosen file. Cues to be added take a separate
 * path: LoadSnapshots reads them aside into FileSnapshots, ImportList lets the user select some,
 * and CopySelectedSnapshots inserts them once the load step reports success.
 */
#include "console/PartialLoadPanel.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "console/ImportSnapshots.h"
#include "console/MainFormHooks.h"
#include "console/SessionCommands.h"
#include "console/SessionLoad.h"
#include "console/sessions/SessionFile.h"
#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "snapshots/SnapshotGroups.h"
#include "snapshots/SnapshotList.h"
#include "console/commands/CommandManager.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "ui/kit/Indicators32.h"

TPartialLoadForm* PartialLoadForm = nullptr;

namespace {

constexpr int kWidth = 420, kHeight = 380;
constexpr uint16_t kPartialLoadPanelCommand = 415;
constexpr gfx::TColor kSelectedText = gfx::clWhite;
constexpr gfx::TColor kUnselectedText = gfx::clGray;
constexpr gfx::TColor kDisabledCaption = 5263440;
// Channel groups of the rows' ranges.
constexpr int kInputsGroup = 1, kMatrixInsGroup = 15, kMatrixOutsGroup = 16, kGraphicEQsGroup = 17,
              kAudioIOGroup = 25;
constexpr int kAudioIOChannels = 27;
// The sample-rate class: 80 kHz and above, or below.
constexpr float kHighRate = 80000;
constexpr int kHighRateKHz = 80;

// The filter elements of each row.
const std::vector<int>& RowElements(int row) {
  // Element order matters: the first element of a row decides whether its button shows as on,
  // while switching the button adds or removes all of them.
  static const std::vector<int> e[5] = {{loadel::Inputs, loadel::Multis},
                                        {loadel::MatrixInputs},
                                        {loadel::MatrixOutputs},
                                        {loadel::GraphicEQs},
                                        {loadel::AudioIO}};
  return e[row];
}

// The elements a section button stands for (its Tag).
std::vector<int> SectionElements(int tag) {
  // One button drives three elements here. They are added and removed together, so testing 212
  // alone is enough to draw the button.
  if (tag == 212) return {212, 228, 243};
  return {tag};
}

// Latching with a curve maximum of 1 makes the value 0 or 1, which the change handlers read as off
// and on.
tKXButton32* Button(ui::TWinControl* parent, const char* name, const char* caption, int l, int t, int w, int h) {
  auto* b = new tKXButton32(parent);
  b->Name = name;
  b->SetBounds(l, t, w, h);
  b->SetLatching(true);
  b->SetCurveMax(1);
  b->SetCaption(caption);
  // A row the file or the console does not offer still reads.
  b->SetDisabledColour(kDisabledCaption);
  b->SetParent(parent);
  return b;
}

tKXLabel32* Text(ui::TWinControl* parent, const char* caption, int l, int t, int w) {
  auto* x = new tKXLabel32(parent);
  x->SetBounds(l, t, w, 18);
  x->SetColor(gfx::clNone);
  x->SetCaption(caption);
  x->SetParent(parent);
  return x;
}

// std::stoi throws on empty, non-numeric or out-of-range text, and each of these becomes 0.
// Leading digits are enough, so "12x" gives 12.
int ToInt(const std::string& s) {
  try {
    return std::stoi(s);
  } catch (...) {
    return 0;
  }
}

}  // namespace

// Builds the controls, notes the console's channel counts and keeps a copy of the filter for
// REVERT. The rows have no limits until SetFile runs. With the constants above, the panel sits at
// left 302 + 21 = 323 and top 194.
TPartialLoadForm::TPartialLoadForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "PartialLoadForm", (1024 - kWidth) / 2 + 21, (768 - kHeight) / 2, kWidth, kHeight) {
  SetTitle("Partial Load Filters");
  CloseButton->SetCaption("CANCEL");
  CloseButton->OnChange = [this](ui::TObject*) { ClosePanel(); };
  Text(this, "channels to load...", 8, 28, 150);
  Text(this, "from", 150, 28, 40);
  Text(this, "to", 206, 28, 40);
  const struct {
    const char* name;
    const char* caption;
    int group;
  } rows[5] = {{"LoadInputsButton", "input channels", kInputsGroup},
               {"LoadMatrixInputsButton", "matrix inputs", kMatrixInsGroup},
               {"LoadMatrixOutputsButton", "matrix outputs", kMatrixOutsGroup},
               {"LoadGraphicEQsButton", "graphic eqs", kGraphicEQsGroup},
               {"LoadAudioIOButton", "audio i/o devices", kAudioIOGroup}};
  for (int i = 0; i < 5; ++i) {
    tRow& r = Rows[size_t(i)];
    // Rows are 30 apart and 26 high, so their tops run 48, 78, 108, 138, 168.
    const int y = 48 + i * 30;
    r.Group = rows[i].group;
    r.Button = Button(this, rows[i].name, rows[i].caption, 8, y, 130, 26);
    r.Button->OnChange = [this, i](ui::TObject*) { RowButtonChange(i); };
    // Captures by reference because it is only called within this loop pass. The handler it
    // installs outlives the pass, so that one copies the row index and the from/to flag.
    auto label = [&](int left, bool from) {
      auto* l = new tKXLabel32(this);
      l->SetBounds(left, y + 2, 48, 22);
      l->SetColor(gfx::clBlack);
      l->SetBorderSize(1);
      l->SetAlignment(ui::TAlignment::taCenter);
      l->SetEditable(true);
      l->SetNumeric(true);
      l->SetCurveType(cv_Int);
      l->SetCaption("0");
      l->OnChange = [this, i, from](ui::TObject*) { RangeLabelChange(i, from); };
      l->SetParent(this);
      return l;
    };
    r.From = label(146, true);
    r.To = label(202, false);
  }
  // Audio i/o devices are not offered.
  Rows[4].Button->SetVisible(false);
  Rows[4].From->SetVisible(false);
  Rows[4].To->SetVisible(false);

  Text(this, "select to load...", 270, 28, 140);
  // The tag is the filter element the button switches, so a new section needs its element number
  // here and its button in the list in ShowFilterElements.
  const struct {
    tKXButton32** field;
    const char* name;
    const char* caption;
    int tag;
  } sections[] = {{&LoadSnapshotsButton, "LoadSnapshotsButton", "replace snapshots", 210},
                  {&AddSnapshotsButton, "AddSnapshotsButton", "add snapshots", 211},
                  {&LoadPresetsButton, "LoadPresetsButton", "presets", 219},
                  {&LoadMacrosButton, "LoadMacrosButton", "macros", 248},
                  {&LoadBanksButton, "LoadBanksButton", "banks & layout", 212},
                  {&LoadAutomationButton, "LoadAutomationButton", "automation", 241},
                  {&LoadCustomNamesButton, "LoadCustomNamesButton", "custom names", 235},
                  {&LoadSourcesButton, "LoadSourcesButton", "sources", 232},
                  {&LoadSpeakersButton, "LoadSpeakersButton", "speakers", 234}};
  int y = 48;
  for (const auto& s : sections) {
    tKXButton32* b = Button(this, s.name, s.caption, 270, y, 140, 26);
    b->Tag = s.tag;
    b->OnChange = [this, b](ui::TObject*) { SectionButtonChange(b); };
    *s.field = b;
    y += 30;
  }
  // ShowFilterElements draws a disabled button as off, so this one stays unlit whatever the filter
  // holds.
  LoadAutomationButton->SetEnabled(false);

  Text(this, "Anything not included here ", 8, 210, 250);
  Text(this, "for loading will be retained ", 8, 228, 250);
  Text(this, "from the current session", 8, 246, 250);
  RevertButton = Button(this, "RevertButton", "REVERT", 8, kHeight - 42, 90, 32);
  RevertButton->OnChange = [this](ui::TObject* s) { RevertButtonChange(s); };
  LoadButton = Button(this, "LoadButton", "Load    ", kWidth - 108, kHeight - 42, 100, 32);
  LoadButton->InvertOuterBorder = true;
  LoadButton->DownNotify = false;
  LoadButton->OnChange = [this](ui::TObject* s) { LoadButtonChange(s); };

  // Read once per panel: SetFile caps its rows with these counts, so a console change while the
  // panel is open is not picked up.
  if (TheConsole) {
    CurrentInputs = ConsoleRec.nInputs[0];
    CurrentMatrixIns = ConsoleRec.nMatrixInputs;
    CurrentMatrixOuts = ConsoleRec.nMatrixOutputs;
    CurrentGraphicEQs = ConsoleRec.nGraphicEQs;
    CurrentAudioIODevices = std::max(0, TheConsole->ChannelCount(kAudioIOChannels) - 1);
  }
  // Must be copied before SetFile or any handler edits the filter, since REVERT returns to exactly
  // this state.
  SavedFilter = SaveLoadFilter;
}

TPartialLoadForm::~TPartialLoadForm() {
  // The global is cleared only if it still refers to this form, so a newer panel's pointer is left
  // alone.
  if (PartialLoadForm == this) PartialLoadForm = nullptr;
  if (ImportList) {
    ImportList->FormClose();
    ImportList = nullptr;
  }
}

// Changes a button without running its handler, which would otherwise edit the filter or open the
// cue list as if the user had pressed it.
void TPartialLoadForm::SetButton(tKXButton32* b, bool On) {
  const int v = On ? 1 : 0;
  if (b->Value() == v) return;
  auto handler = b->OnChange;
  b->OnChange = nullptr;
  b->SetValue(v);
  b->OnChange = handler;
}

// Fits the stored range to the row's maximum and shows it, without writing it back to the filter.
// With a maximum of 48, a stored 0 to 0 shows as 1 to 48, and 10 to 60 shows as 10 to 48.
void TPartialLoadForm::SetRangeLimits(tRow& Row) {
  const auto& range = SaveLoadFilter.Ranges[size_t(Row.Group - 1)];
  for (tKXLabel32* l : {Row.From, Row.To}) {
    l->SetCurveMin(0);
    l->SetCurveMax(float(Row.Maximum));
  }
  // The lower bound drops to 0 when the maximum is 0, because std::clamp needs its low bound not
  // to exceed its high one.
  const int from = std::clamp(int(range[0]), std::min(1, Row.Maximum), Row.Maximum);
  const int to = range[1] >= 1 && range[1] <= Row.Maximum ? int(range[1]) : Row.Maximum;
  Row.From->SetCaption(std::to_string(from));
  Row.To->SetCaption(std::to_string(to));
}

// Disabling also zeroes the maximum and both captions. Enabling does not bring them back; SetFile
// computes them afresh.
void TPartialLoadForm::EnableRow(tRow& Row, bool Enabled) {
  Row.Button->SetEnabled(Enabled);
  Row.From->SetEnabled(Enabled);
  Row.To->SetEnabled(Enabled);
  if (!Enabled) {
    Row.Maximum = 0;
    for (tKXLabel32* l : {Row.From, Row.To}) {
      l->SetCurveMax(0);
      l->SetCaption("0");
    }
  }
}

// Makes the buttons match the filter, with disabled ones shown off. Call it after enabling or
// disabling rows, since the result depends on both.
void TPartialLoadForm::ShowFilterElements() {
  for (tRow& r : Rows) {
    // The row number comes from the element's position in Rows, whose storage is contiguous.
    const int row = int(&r - Rows.data());
    const bool on = r.Button->Enabled() && SaveLoadFilter.Has(RowElements(row)[0]);
    SetButton(r.Button, on);
    for (tKXLabel32* l : {r.From, r.To}) l->Font.Color = on ? kSelectedText : kUnselectedText;
    r.From->Invalidate();
    r.To->Invalidate();
  }
  for (tKXButton32* b : {LoadSnapshotsButton, AddSnapshotsButton, LoadPresetsButton, LoadMacrosButton, LoadBanksButton,
                         LoadAutomationButton, LoadCustomNamesButton, LoadSourcesButton, LoadSpeakersButton}) {
    const int element = b == LoadAutomationButton ? 242 : int(b->Tag);
    SetButton(b, b->Enabled() && SaveLoadFilter.Has(element));
  }
}

// Points the panel at a file and recomputes everything that depends on it. Setting stays true
// throughout, so captions written here cannot reach the filter through RangeLabelChange.
void TPartialLoadForm::SetFile(const tFileDisplayRec& Rec, const std::string& Folder) {
  Setting = true;
  FileRec = Rec;
  FileFolder = Folder;
  SetTitle("Partial Load Filters: " + Rec.FileName);
  // Another file: its own cues replace those shown.
  const bool listOpen = ImportList != nullptr;
  // Empties the list but keeps its window, so the next line can refill it. This also removes 211,
  // which is put back only if the new file's cues can be read.
  ClearSnapshots(false);
  if (listOpen && LoadSnapshots()) SaveLoadFilter.Add(211);
  // A row reaches only as far as both sides have channels: 64 console inputs and 48 in the file
  // give 48. The last two rows are capped by the console alone.
  Rows[0].Maximum = std::min<int>(CurrentInputs, Rec.nInputs);
  Rows[1].Maximum = std::min<int>(CurrentMatrixIns, Rec.MatrixInputs);
  Rows[2].Maximum = std::min<int>(CurrentMatrixOuts, Rec.MatrixOutputs);
  Rows[3].Maximum = CurrentGraphicEQs;
  Rows[4].Maximum = CurrentAudioIODevices;
  // Rows switched off for the previous file must be enabled again before this file's own
  // exclusions are applied.
  for (tRow& r : Rows) {
    r.Button->SetEnabled(true);
    r.From->SetEnabled(true);
    r.To->SetEnabled(true);
    SetRangeLimits(r);
  }
  if (Rows[1].Maximum == 0 || CurrentMatrixIns == 0) EnableRow(Rows[1], false);
  if (Rows[2].Maximum == 0 || CurrentMatrixOuts == 0) EnableRow(Rows[2], false);
  // Audio i/o devices follow the sample-rate class: both at 80 kHz or above,
  // or neither.
  const bool consoleHigh = ConsoleRec.SampleFrequency >= kHighRate;
  // The console rate is compared in Hz and the file's in kHz. A 96 kHz console with a 48 kHz file
  // differs in class, so the row is disabled and its element leaves the filter.
  const bool fileHigh = Rec.SampleRate >= kHighRateKHz;
  if (consoleHigh != fileHigh) {
    EnableRow(Rows[4], false);
    SaveLoadFilter.Remove(loadel::AudioIO);
  }
  ShowFilterElements();
  UpdateSnapshotsSelected();
  Setting = false;
}

// Runs after the button has taken its new value. Switching a row off removes its elements but
// leaves its stored range in place.
void TPartialLoadForm::RowButtonChange(int Row) {
  tRow& r = Rows[size_t(Row)];
  for (int e : RowElements(Row)) {
    if (r.Button->Value() != 0)
      SaveLoadFilter.Add(e);
    else
      SaveLoadFilter.Remove(e);
  }
  // The range shown is the range taken.
  if (r.Button->Value() != 0) {
    auto& range = SaveLoadFilter.Ranges[size_t(r.Group - 1)];
    range[0] = uint16_t(ToInt(r.From->Caption()));
    range[1] = uint16_t(ToInt(r.To->Caption()));
  }
  ShowFilterElements();
}

void TPartialLoadForm::SectionButtonChange(tKXButton32* b) {
  const int tag = int(b->Tag);
  if (b->Value() != 0) {
    for (int e : SectionElements(tag)) SaveLoadFilter.Add(e);
    if (tag == 211) {
      // Adding cues and replacing them exclude each other.
      const bool replacing = SaveLoadFilter.Has(210);
      SaveLoadFilter.Remove(210);
      if (!LoadSnapshots()) {
        SaveLoadFilter.Remove(211);
        if (replacing) SaveLoadFilter.Add(210);
      }
    } else if (tag == 210) {
      // Closes the cue list and drops 211, so only the replacing element remains.
      ClearSnapshots(true);
      SetButton(AddSnapshotsButton, false);
    }
  } else if (tag != 211) {
    for (int e : SectionElements(tag)) SaveLoadFilter.Remove(e);
  } else if (ImportList) {
    ClearSnapshots(true);
  } else {
    // The list was closed: the button reopens it.
    SetButton(AddSnapshotsButton, true);
    SaveLoadFilter.Add(211);
    if (!LoadSnapshots()) SaveLoadFilter.Remove(211);
  }
  ShowFilterElements();
  UpdateSnapshotsSelected();
}

// Reads the current file's cues into FileSnapshots and shows them, opening the list if needed. It
// returns false after warning the user, leaving any cues held earlier untouched. Callers set or
// remove 211 themselves.
bool TPartialLoadForm::LoadSnapshots() {
  const std::string file = FileFolder + FileRec.FileName;
  // The file's cues are read into a list of their own; the filter and the
  // pending flag are set aside and come back on every way out.
  const tSaveLoadFilter filter = SaveLoadFilter;
  const bool pending = PartialLoadPending;
  std::unique_ptr<tSnapshotList> cues;
  std::string error;
  int result;
  {
    // The loader gets the address of a local pointer, so this must be reset before the function
    // ends. Meanwhile the filter holds 210 alone, keeping the user's other choices out of this
    // read.
    CueListReadAside = &cues;
    SaveLoadFilter = tSaveLoadFilter();
    SaveLoadFilter.Add(210);
    PartialLoadPending = true;
    try {
      result = LoadSessionFile(file, fkind::Session, &error);
    } catch (const std::exception& e) {
      result = -1;
      error = e.what();
    }
    CueListReadAside = nullptr;
    SaveLoadFilter = filter;
    PartialLoadPending = pending;
  }
  if (result == 0 && !cues) cues = std::make_unique<tSnapshotList>();  // a file of no cue list
  if (result != 0) {
    LogLine("cannot read the cues of " + file + ": " + error);
    ShowWarning("Cannot read the " + LowerCase(SnapshotTerm) + "s of " + file, 0);
    SetButton(AddSnapshotsButton, false);
    return false;
  }
  // FileSnapshots owns the cues and the list form gets only a raw pointer, so the form must be
  // handed the new one whenever this changes.
  FileSnapshots = std::move(cues);
  if (!ImportList) {
    ImportList = new TImportSnapshotsForm(Owner(), FileSnapshots.get(), [this] { UpdateSnapshotsSelected(); });
    ImportList->SetVarPointer(&ImportList);
    ImportList->FormCreate();
    // Opens just below the add button, or above it if the bottom edge would pass 768. At the
    // panel's initial position the top is 194 + 78 + 26 = 298, leaving room for a list 470 high.
    int top = Top() + AddSnapshotsButton->Top() + AddSnapshotsButton->Height();
    if (top + ImportList->Height() > 768) top = Top() + AddSnapshotsButton->Top() - ImportList->Height();
    ImportList->SetBounds(Left() + (Width() - ImportList->Width()) / 2, top, ImportList->Width(), ImportList->Height());
    ImportList->Show();
    ImportList->BringToFront();
  } else {
    ImportList->SetCues(FileSnapshots.get());
  }
  return true;
}

// Drops the cues being added along with their filter element. The list must let go of them before
// FileSnapshots is reset, because it works on a raw pointer into that object.
void TPartialLoadForm::ClearSnapshots(bool CloseList) {
  SaveLoadFilter.Remove(211);
  if (ImportList) {
    if (CloseList) {
      TImportSnapshotsForm* list = ImportList;
      // Cleared before closing, so code reached from FormClose already sees the list as gone.
      ImportList = nullptr;
      list->FormClose();
    } else {
      ImportList->SetCues(nullptr);
    }
  }
  FileSnapshots.reset();
}

// Returns a copy, empty unless both the list and its cues exist, so the result stays usable after
// the list closes.
std::vector<int> TPartialLoadForm::SelectedSnapshots() const {
  return ImportList && FileSnapshots ? ImportList->Selected : std::vector<int>();
}

// Inserts the selected cues into the running session and marks it changed. The list closes last,
// because both the selection and the cues are needed until then.
void TPartialLoadForm::CopySelectedSnapshots() {
  if (!FileSnapshots) return;
  SnapshotList().InsertLoaded(*FileSnapshots, SelectedSnapshots());
  SetSessionChanged(true);
  SetSnapshotsChanged(true);
  ClearSnapshots(true);
}

// Keeps the add button in step with the selection: with the term "snapshot", one selected reads
// "add 1 snapshot" and three read "add 3 snapshots". With none selected, the button is lit only
// while the list is open.
void TPartialLoadForm::UpdateSnapshotsSelected() {
  const std::string term = LowerCase(SnapshotTerm);
  const size_t n = SelectedSnapshots().size();
  if (FileSnapshots && n > 0) {
    AddSnapshotsButton->SetCaption("add " + std::to_string(n) + " " + term + (n > 1 ? "s" : ""));
  } else {
    AddSnapshotsButton->SetCaption("add " + term + "s");
    SetButton(AddSnapshotsButton, ImportList != nullptr);
    if (!ImportList) SaveLoadFilter.Remove(211);
  }
}

// Clamps the edited end to 0 up to the row's maximum and stores it at once, even if the row is
// off.
void TPartialLoadForm::RangeLabelChange(int Row, bool IsFrom) {
  if (Setting) return;
  tRow& r = Rows[size_t(Row)];
  tKXLabel32* l = IsFrom ? r.From : r.To;
  tKXLabel32* other = IsFrom ? r.To : r.From;
  const int v = std::clamp(ToInt(l->Caption()), 0, r.Maximum);
  auto& range = SaveLoadFilter.Ranges[size_t(r.Group - 1)];
  range[IsFrom ? 0 : 1] = uint16_t(v);
  // Writing captions can call this handler again; the flag makes such a nested call return
  // immediately.
  Setting = true;
  l->SetCaption(std::to_string(v));
  const int o = ToInt(other->Caption());
  // The other end follows so that from never passes to.
  if ((IsFrom && v > o) || (!IsFrom && v < o)) {
    // With a range of 5 to 10, setting from to 20 moves to up to 20 as well, in both the caption
    // and the filter.
    other->SetCaption(std::to_string(v));
    range[IsFrom ? 1 : 0] = uint16_t(v);
  }
  Setting = false;
}

void TPartialLoadForm::LoadButtonChange(ui::TObject*) {
  if (Parent()) SetFocus();
  tSaveLoadFilter f = SaveLoadFilter;
  // Element 211 is handled by this panel, not by a session load, so it must not count when
  // deciding whether a load is pending.
  f.Remove(211);
  PartialLoadPending = f.Elements.any();
  const bool adding = SaveLoadFilter.Has(211) && !SelectedSnapshots().empty();
  if (!PartialLoadPending && !adding) {
    ShowInformation("Partial Load\r\nNothing selected for loading", 0);
    ClosePanel();
    return;
  }
  // Runs once the load or the confirmation has an answer. Cues are inserted only on success, and
  // after a session load, so they join the session that results. On refusal the latching Load
  // button is released.
  auto done = [this, adding](bool ok) {
    if (ok && adding) {
      filecommand::CancelMirroring();
      CopySelectedSnapshots();
    }
    if (!ok) SetButton(LoadButton, false);
  };
  // The load screen hands its file to its load command, which runs the
  // partial load; a refusal keeps the panel open with Load off.
  if (PartialLoadPending && FileScreen) {
    // A false return means the load was not accepted, so the button is released here too.
    if (!FileScreen->PartialLoadFile(done)) SetButton(LoadButton, false);
    return;
  }
  // Only cues to add: no session load, the running session stays.
  ConfirmUnsavedSession(this, [this, done](bool ok) {
    done(ok);
    if (ok && FileScreen) FileScreen->CloseScreen();
  });
}

// Restores the filter as it was when the panel opened, then runs SetFile again so limits, captions
// and buttons follow it. The button latches and has to be released by hand.
void TPartialLoadForm::RevertButtonChange(ui::TObject*) {
  SaveLoadFilter = SavedFilter;
  SetFile(FileRec, FileFolder);
  SetButton(RevertButton, false);
}

// The flag makes a repeated or nested call harmless. The global is cleared before the load screen
// is told, so ClosePartialLoadPanel finds no panel if called from there.
void TPartialLoadForm::ClosePanel() {
  if (closing_) return;
  closing_ = true;
  ClearSnapshots(true);
  if (PartialLoadForm == this) PartialLoadForm = nullptr;
  // Resets the screen's action only while it is still the partial load, leaving an action chosen
  // since then alone.
  if (FileScreen && FileScreen->Action == faPartialLoad) FileScreen->SetAction(0);
  FormClose();
}

// Works as a toggle: with a panel open it closes that one and ignores the given file. Without a
// main screen form to own the panel, nothing opens.
void ShowPartialLoadPanel(const tFileDisplayRec& Rec, const std::string& Folder) {
  if (PartialLoadForm) {
    PartialLoadForm->ClosePanel();
    return;
  }
  ui::TCustomForm* owner = ScreenForms[0];
  if (!owner) return;
  PartialLoadForm = new TPartialLoadForm(owner);
  PartialLoadForm->SetVarPointer(&PartialLoadForm);
  PartialLoadForm->FormCreate();
  PartialLoadForm->SetFile(Rec, Folder);
  PartialLoadForm->Show();
  PartialLoadForm->BringToFront();
}

void ClosePartialLoadPanel() {
  if (PartialLoadForm) PartialLoadForm->ClosePanel();
}

void RegisterPartialLoadCommands() {
  EnsureCommandList();
  // The panel belongs to the load screen's selected file: the screen opens
  // it; as a command it only closes an open panel.
  CommandList->CreateItem(kPartialLoadPanelCommand, 0, "Partial Load panel", 0,
                          [](tCommandList*, uint16_t, int32_t, const tCommandValue&, bool) {
                            if (FileScreen && FileScreen->ActiveRec())
                              ShowPartialLoadPanel(*FileScreen->ActiveRec(), FileScreen->ReturnedPath);
                            else
                              ClosePartialLoadPanel();
                          },
                          -1, -1);
}
