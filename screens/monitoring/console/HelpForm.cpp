/*
 * Shows the Keyboard Help panel and runs its command, 190/0. HelpRows gives the texts as a table,
 * and the form's constructor turns them into labels from top to bottom, then sets the height by
 * whether the offline rows are shown. Opening and closing both go through ShowHelpPanel, also from
 * the panel's own close button, so HelpForm, the menu and the network keep in step.
 * InstallKeyboardHelp must have run for the command to exist.
 */
#include "screens/monitoring/console/HelpForm.h"

#include <string>

#include "console/ConsoleSettings.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/model/ConsoleTypes.h"
#include "network/ConsoleNetwork.h"
#include "ui/kit/Indicators32.h"

THelpForm* HelpForm = nullptr;

namespace {

constexpr int kHelpKeyLeft = 12, kHelpTextLeft = 150, kHelpFirstTop = 34, kHelpLinePitch = 17;
constexpr int kHelpGap = 6;  // between one key's rows and the next key's
constexpr gfx::TColor kHelpFormColour = 0x383430, kHelpKeyColour = 0x80E0FF;

// One key: its name (empty for a line across the panel) and the lines of
// what it does.
struct tHelpRow {
  // Must not be null, as the constructor reads its first character to tell a line across the panel
  // from a key.
  const char* Key;
  std::vector<const char*> Lines;
  bool OfflineOnly = false;
};

// The order here is the order on the panel. The offline-only row has to stay last, because the
// constructor hides it by cutting the panel off at the bottom and does not move other rows up.
std::vector<tHelpRow> HelpRows() {
  return {
      {"", {"These keys emulate commands on the console"}},
      {"Right click ...........", {"simulates touching the screen under the mouse pointer"}},
      {"Tab key .................", {"moves between numbers and names while editing;", "Shift-Tab moves backwards"}},
      {"", {"The Function keys can be programmed with Macros, in the Setup menu"}},
      {"cursor keys",
       {"moves the channel assignment left or right.  Click on the surface",
        "to control (or open a channel setup panel on the console)"}},
      {"cursor keys",
       {"on a channel surface: scrolls the aux row assignment up or down;",
        "on the master surface: scrolls up and down the Snapshot List"}},
      {"Control key ..........",
       {"Option/All button: press && release quickly to latch ",
        "(must be held down to affect all unganged channels in a bank)"}},
      {"Shift key ...............",
       {"2nd Function button: press && release quickly to latch; ",
        "also affects how column widths are adjusted by mouse pointer"}},
      {"Pause key ............", {"centres the mouse pointer on the master screen "}},
      {"", {"They only work on one surface screen at a time, so click on the screen you want to control first"}},
      {"F5 ...........................",
       {"switches between master and channel screen", "(can also use the Rotary Resolution button)"},
       true},
  };
}

// The captions' "&&" stands for one ampersand, as the system's labels
// show it.
std::string HelpCaption(const char* Text) {
  std::string s = Text;
  // Erases one of each pair and searches on behind the one that stays, so "press && release"
  // becomes "press & release" and four in a row become two.
  for (size_t at = s.find("&&"); at != std::string::npos; at = s.find("&&", at + 1)) s.erase(at, 1);
  ApplySnapshotWord(s);
  return s;
}

}  // namespace

bool THelpForm::OfflineRowsShown() { return NoSurface != 2 && NoSurfaceHardware; }

THelpForm::THelpForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "HelpForm", (1024 - kWidth) / 2, 120, kWidth, kFullHeight) {
  SetTitle("Keyboard Help");
  SetColor(kHelpFormColour);
  // Asked once while the panel is built; a later change of the settings shows only when it is
  // opened anew.
  const bool offline = OfflineRowsShown();
  int top = kHelpFirstTop;
  // One counter serves keys and texts, so the label names are unique but not consecutive within a
  // kind: HelpText0, HelpKey1, HelpText2 and so on.
  int n = 0;
  for (const tHelpRow& row : HelpRows()) {
    const bool across = row.Key[0] == 0;
    std::vector<tKXLabel32*> made;
    if (!across) made.push_back(NewPanelCaption(this, "HelpKey" + std::to_string(n++), HelpCaption(row.Key), kHelpKeyLeft,
                                                top, kHelpTextLeft - kHelpKeyLeft - 4, kHelpKeyColour));
    int y = top;
    for (const char* line : row.Lines) {
      const int left = across ? kHelpKeyLeft : kHelpTextLeft;
      made.push_back(NewPanelCaption(this, "HelpText" + std::to_string(n++), HelpCaption(line), left, y,
                                     kWidth - left - 8, across ? kHelpKeyColour : gfx::clWhite, across));
      y += kHelpLinePitch;
    }
    // Offline rows are made and listed even when hidden, so Texts has the same entries in both
    // cases.
    for (tKXLabel32* l : made) {
      Texts.push_back(l);
      if (row.OfflineOnly) {
        OfflineTexts.push_back(l);
        l->SetVisible(offline);
      }
    }
    // Each row takes 17 per line plus a gap of 6. The ten rows before F5 have 15 lines, so F5
    // starts at 34 + 255 + 60 = 349 and its two lines end at 383, inside the full height of 391.
    // Without them the panel is 357 high and the last text ends at 343. A change to the rows needs
    // kFullHeight and kOfflineRowsHeight worked out again.
    top = y + kHelpGap;
  }
  ui::TForm::SetBounds(Left(), Top(), kWidth, offline ? kFullHeight : kFullHeight - kOfflineRowsHeight);
  // The button is placed before the titles are sized, since their width runs up to its left edge.
  CloseButton->SetLeft(kWidth - CloseButton->Width() - 2);
  // Closes by the command with value 0 and the network flag set, so the peers are told too.
  // Without a command list the button does nothing.
  CloseButton->OnChange = [](ui::TObject*) {
    if (CommandList) CommandList->Execute(kKeyboardHelpCommand, kKeyboardHelpPanelSubID, 0, tCommandValue(0), true);
  };
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(CloseButton->Left() - 2 - t->Left());
  FormCreate();
}

void ShowHelpPanel(int32_t Index, int32_t Value, bool ToNetwork) {
  const tPanelRequest request = PanelRequest(Value, HelpForm);
  if (request == tPanelRequest::Front) {
    HelpForm->BringToFront();
  } else if (request == tPanelRequest::Close) {
    if (HelpForm) {
      THelpForm* closing = HelpForm;
      // The pointer is cleared before FormClose, so code that runs during the close already finds
      // no open panel.
      HelpForm = nullptr;
      closing->FormClose();
    }
  } else if (!HelpForm) {
    HelpForm = new THelpForm(ScreenForms[0]);
    HelpForm->SetVarPointer(&HelpForm);
    HelpForm->Show();
    HelpForm->BringToFront();
  } else {
    HelpForm->BringToFront();
  }
  // Done for every request, even one that changed nothing.
  RefreshMenuRequired = true;
  if (ToNetwork) NetSendPanelCommand(kKeyboardHelpCommand, kKeyboardHelpPanelSubID, Index, Value, false);
}

void InstallKeyboardHelp() {
  EnsureCommandList();
  CommandList->CreateItem(kKeyboardHelpCommand, kKeyboardHelpPanelSubID, "Keyboard Help", mgViewing,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            ShowHelpPanel(Index, v.Int, ToNetwork);
                          },
                          0, 1);
  // Gives the master form a way to ask whether the panel is open; it looks at HelpForm at each
  // call.
  TMasterForm::RegisterPanelState(kKeyboardHelpCommand, [] { return HelpForm != nullptr; });
}
