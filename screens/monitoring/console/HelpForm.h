// The Keyboard Help panel of the offline editor and command 190/0: what the
// computer's keys do in place of the console's. The F5 rows are shown only
// when the program runs as the offline editor (no first work-surface port
// and the ini key "NoSurface" not 2); otherwise the panel is shorter by
// them. One panel at most, kept in HelpForm while open. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/kit/TouchForms.h"

class tKXLabel32;

enum : uint16_t { kKeyboardHelpCommand = 190, kKeyboardHelpPanelSubID = 0 };

class THelpForm : public TTouchForm {
public:
  static constexpr int kWidth = 560;
  // The panel's height with the F5 rows, and what they take.
  static constexpr int kFullHeight = 391, kOfflineRowsHeight = 34;

  explicit THelpForm(ui::TComponent* Owner);

  // Every text of the panel in order (the key, then what it does), and the
  // F5 rows among them.
  std::vector<tKXLabel32*> Texts;
  std::vector<tKXLabel32*> OfflineTexts;
  // The program runs as the offline editor: the F5 rows are shown.
  static bool OfflineRowsShown();
};

extern THelpForm* HelpForm;

// 190/0: below 0 toggles, 0 closes, 1 opens, 2 closes when on top else
// brings to front.
void ShowHelpPanel(int32_t Index, int32_t Value, bool ToNetwork);

void InstallKeyboardHelp();
