/*
 * Builds a fixed-size dialog of eight port rows plus an "All" row, and edits its own copies of the
 * link settings. The constructor loads the copies from the shared Surface settings, GetValues
 * shows them in the controls, and the change handlers write the user's edits back into the copies.
 * GettingValues is set while the code itself fills the controls, so a handler that fires then
 * returns at once. OK stops the link, stores the copies, restarts the link and writes the ini
 * file; Cancel hides the dialog and leaves the shared settings as they were.
 */
#include "tools/surfacetest/ConfigPorts.h"

#include "core/lib/ComPorts.h"
#include "core/lib/ISAserial.h"
#include "tools/surfacetest/MainUnit.h"

namespace {
const std::vector<std::string> kBaudChoices = {"19200", "38400", "64000", "76800", "102400", "115200"};

// Accepts one to nine decimal digits and nothing else; signs, blanks and an empty text fail and
// leave value untouched. The nine-digit limit keeps the largest result, 999999999, inside int32_t,
// so std::stoi cannot throw.
bool WholeNumber(const std::string& text, int32_t& value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  value = std::stoi(text);
  return true;
}
}  // namespace

bool TConfigPortsForm::LeadingNumber(const std::string& text, int32_t& number) {
  return WholeNumber(text.substr(0, text.find(' ')), number);
}

TConfigPortsForm::TConfigPortsForm(TZ6TestForm* main) : ui::TForm(nullptr), main_(main) {
  Name = "ConfigPortsForm";
  BorderStyle = ui::TFormBorderStyle::bsSingle;
  SetText("Configure Ports");
  SetBounds(0, 0, 420, 330);
  auto label = [this](const std::string& caption, int left, int top) {
    auto* l = new ui::TLabel(this);
    l->SetParent(this);
    l->SetBounds(left, top, 100, 14);
    l->SetText(caption);
  };
  label("Serial Ports", 12, 8);
  label("enabled", 40, 30);
  label("baud rate", 110, 30);
  label("com port", 230, 30);
  // Rows are 26 pixels apart, from 50 for port 0 to 258 for the "All" row at i = 8. In the port
  // rows the handlers use Tag as the index into the copies.
  auto row = [this, &label](int i, const std::string& caption) {
    const int top = 50 + i * 26;
    label(caption, 12, top + 3);
    auto* e = new ui::TCheckBox(this);
    e->SetParent(this);
    e->SetBounds(50, top + 2, 20, 17);
    e->Tag = i;
    auto* b = new ui::TComboBox(this);
    b->SetParent(this);
    b->SetBounds(110, top, 100, 21);
    b->Items = kBaudChoices;
    b->Tag = i;
    return std::make_pair(e, b);
  };
  for (int i = 0; i < 8; ++i) {
    auto [e, b] = row(i, std::to_string(i));
    EnabledBoxes[size_t(i)] = e;
    BaudBoxes[size_t(i)] = b;
    auto* c = new ui::TComboBox(this);
    c->SetParent(this);
    c->SetBounds(230, 50 + i * 26, 170, 21);
    c->Tag = i;
    ComBoxes[size_t(i)] = c;
    e->OnClick = [this, e](ui::TObject*) { EnabledBoxClick(e); };
    b->OnChange = [this, b](ui::TObject*) { BaudBoxChange(b); };
    c->OnChange = [this, c](ui::TObject*) { ComBoxChange(c); };
  }
  auto [all, allBaud] = row(8, "All");
  EnabledAllBox = all;
  BaudAllBox = allBaud;
  EnabledAllBox->OnClick = [this](ui::TObject*) { EnabledAllBoxClick(); };
  BaudAllBox->OnChange = [this](ui::TObject*) { BaudAllBoxChange(); };
  OKButton = new ui::TButton(this);
  OKButton->SetParent(this);
  OKButton->SetBounds(230, 290, 75, 25);
  OKButton->SetText("OK");
  OKButton->OnClick = [this](ui::TObject*) { OKButtonClick(); };
  CancelButton = new ui::TButton(this);
  CancelButton->SetParent(this);
  CancelButton->SetBounds(320, 290, 75, 25);
  CancelButton->SetText("Cancel");
  CancelButton->OnClick = [this](ui::TObject*) { CancelButtonClick(); };

  OnHide = [this](ui::TObject*) { main_->ConfigPortsClosed(); };

  // ---- FormCreate ----
  tmpEnabMask = static_cast<uint16_t>(SurfaceEnabledMask.load() & 0x00FF);
  for (size_t i = 0; i < 8; ++i) {
    tmpBauds[i] = SurfaceBaudRate[i];
    tmpComPorts[i] = SurfaceComPort[i];
  }
  // Has to run after the controls are created and the copies loaded, since it uses both.
  GetValues();
}

void TConfigPortsForm::GetValues() {
  GettingValues = true;
  // Checked when all eight port bits are set. The "All" baud box shows port 0's rate, even where
  // other ports differ.
  EnabledAllBox->SetChecked((tmpEnabMask & 0xFF) == 0xFF);
  BaudAllBox->SetText(std::to_string(tmpBauds[0]));
  for (size_t i = 0; i < 8; ++i) {
    BaudBoxes[i]->SetText(std::to_string(tmpBauds[i]));
    EnabledBoxes[i]->SetChecked((tmpEnabMask & (1u << i)) != 0);
  }
  FillComPortsLists();
  GettingValues = false;
}

void TConfigPortsForm::FillComPortsLists() {
  std::vector<std::string> choices{"<none>"};
  EnumerateComPorts(choices);
  for (size_t i = 0; i < 8; ++i) {
    ui::TComboBox* box = ComBoxes[i];
    box->Items = choices;
    int selected = 0;
    if (tmpComPorts[i] >= 0)
      for (size_t k = 1; k < choices.size(); ++k) {
        int32_t n = 0;
        if (LeadingNumber(choices[k], n) && n == tmpComPorts[i]) selected = int(k);
      }
    box->SetItemIndex(selected);
  }
}

void TConfigPortsForm::BaudAllBoxChange() {
  if (GettingValues) return;
  int32_t v = 0;
  // Text that is not a number changes no rate; GetValues then puts port 0's rate back in the box.
  if (WholeNumber(BaudAllBox->Text(), v)) tmpBauds.fill(v);
  GetValues();
}

void TConfigPortsForm::BaudBoxChange(ui::TComboBox* box) {
  if (GettingValues) return;
  int32_t v = 0;
  const size_t port = size_t(box->Tag);
  if (WholeNumber(box->Text(), v))
    tmpBauds[port] = v;
  else
    box->SetText(std::to_string(tmpBauds[port]));
}

void TConfigPortsForm::ComBoxChange(ui::TComboBox* box) {
  if (GettingValues) return;
  int32_t n = 0;
  tmpComPorts[size_t(box->Tag)] = LeadingNumber(box->Text(), n) ? static_cast<int16_t>(n) : int16_t(-1);
}

void TConfigPortsForm::EnabledAllBoxClick() {
  if (GettingValues) return;
  if (EnabledAllBox->Checked())
    tmpEnabMask = static_cast<uint16_t>(tmpEnabMask | 0x00FF);
  else
    tmpEnabMask = static_cast<uint16_t>(tmpEnabMask & 0xFF00);
  GetValues();
}

void TConfigPortsForm::EnabledBoxClick(ui::TCheckBox* box) {
  if (GettingValues) return;
  const uint16_t bit = static_cast<uint16_t>(1u << box->Tag);
  tmpEnabMask = static_cast<uint16_t>(box->Checked() ? (tmpEnabMask | bit) : (tmpEnabMask & ~bit));
}

void TConfigPortsForm::OKButtonClick() {
  // The link is stopped before its settings change and restarted once they are all stored. Close
  // comes last because hiding the dialog leads the main window to free it.
  StopSurfaceLink();
  // Ports 8-15 keep the bits they had when the link stops.
  SurfaceEnabledMask = static_cast<uint16_t>((SurfaceEnabledMask.load() & 0xFF00) | (tmpEnabMask & 0x00FF));
  for (size_t i = 0; i < 8; ++i) {
    SurfaceBaudRate[i] = tmpBauds[i];
    SurfaceComPort[i] = tmpComPorts[i];
  }
  main_->Start_ISAS(true);
  WriteSerialIni();
  Close();
}

void TConfigPortsForm::CancelButtonClick() { Close(); }

void TConfigPortsForm::Close() { Hide(); }
