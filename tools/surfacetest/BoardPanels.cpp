#include "tools/surfacetest/BoardPanels.h"

#include <algorithm>
#include <cstdio>

#include "core/lib/ISAserial.h"
#include "ui/kit/Indicators32.h"

namespace {
constexpr uint8_t kBrightness = '[';
constexpr uint8_t kSupplies = '\\';
constexpr uint8_t kButton = 0x35;

tKXButton32* MakePanelButton(ui::TForm* form, const std::string& caption, int left, int top, int width, bool latching) {
  auto* b = new tKXButton32(form);
  b->SetBounds(left, top, width, 24);
  b->SetLatching(latching);
  b->SetCurveMax(1);
  b->SetCaption(caption);
  b->SetParent(form);
  return b;
}
}  // namespace

// ---- TMV5MacrosForm ----

TMV5MacrosForm::TMV5MacrosForm() : TSurfaceTestPanel("MV5MacrosForm") {
  nPort = 4;
  InButton = MakePanelButton(this, "Received:_Button", 320, 8, 100, true);
}

void TMV5MacrosForm::Process_Message(const std::string& m) {
  if (m.size() < 2 || static_cast<uint8_t>(m[1]) != kButton) return;
  InButton->SetCaption(std::to_string(MessageData(m, 0)));
  InButton->SetValue(MessageData(m, 1) != 0 ? 1 : 0);
}

void TMV5MacrosForm::ClearReadouts() {
  TSurfaceTestPanel::ClearReadouts();
  InButton->SetValue(0);
  InButton->SetCaption("");
}

// ---- TSwitcherForm ----

TSwitcherForm::TSwitcherForm() : TSurfaceTestPanel("SwitcherForm") {
  static const char* const kNames[5] = {"Overbridge Light Brightness", "Surface Screen Brightness",
                                        "Bridge Screen Brightness", "Keyboard Light Brightness",
                                        "Rear Logo Brightness"};
  for (int i = 0; i < 5; ++i) {
    const int top = 40 + i * 30;
    auto* title = new tKXLabel32(this);
    title->SetBounds(8, top, 200, 24);
    title->SetCaption(kNames[i]);
    title->SetParent(this);
    LevelLabels[size_t(i)] = new tKXLabel32(this);
    LevelLabels[size_t(i)]->SetBounds(212, top, 40, 24);
    LevelLabels[size_t(i)]->SetBorderSize(1);
    LevelLabels[size_t(i)]->SetCaption("0");
    LevelLabels[size_t(i)]->SetParent(this);
    DownButtons[size_t(i)] = MakePanelButton(this, "down", 256, top, 50, true);
    UpButtons[size_t(i)] = MakePanelButton(this, "up", 310, top, 50, true);
    DownButtons[size_t(i)]->OnChange = [this, i](ui::TObject*) {
      if (DownButtons[size_t(i)]->Value() == 0) return;
      SetLevel(i, Level(i) - 1);
      DownButtons[size_t(i)]->SetValue(0);
    };
    UpButtons[size_t(i)]->OnChange = [this, i](ui::TObject*) {
      if (UpButtons[size_t(i)]->Value() == 0) return;
      SetLevel(i, Level(i) + 1);
      UpButtons[size_t(i)]->SetValue(0);
    };
    // The keyboard light and rear logo are not fitted.
    if (i >= 3) {
      for (tIndicator32* c : {static_cast<tIndicator32*>(title), static_cast<tIndicator32*>(LevelLabels[size_t(i)]),
                              static_cast<tIndicator32*>(DownButtons[size_t(i)]),
                              static_cast<tIndicator32*>(UpButtons[size_t(i)])}) {
        c->SetVisible(false);
        c->SetEnabled(false);
      }
    }
  }
  PSUa5Vlabel = MakeReadout("PSU A 5V", 400, 40, 50);
  PSUa12VLabel = MakeReadout("PSU A +12V", 400, 70, 50);
  PSUa_12VLabel = MakeReadout("PSU A -12V", 400, 100, 50);
  PSUb5VLabel = MakeReadout("PSU B 5V", 560, 40, 50);
  PSUb12Vlabel = MakeReadout("PSU B +12V", 560, 70, 50);
  PSUb_12Vlabel = MakeReadout("PSU B -12V", 560, 100, 50);
}

int& TSwitcherForm::LevelRef(int index) {
  switch (index) {
    case 0: return LEDLevel;
    case 1: return ScreenLevel;
    case 2: return BridgeLevel;
    case 3: return KeyboardLevel;
    default: return RearLevel;
  }
}

int TSwitcherForm::Level(int index) const { return const_cast<TSwitcherForm*>(this)->LevelRef(index); }

void TSwitcherForm::ShowLevel(int index, int level) {
  LevelRef(index) = level;
  LevelLabels[size_t(index)]->SetCaption(std::to_string(level));
}

void TSwitcherForm::SetLevel(int index, int level) {
  level = std::clamp(level, 0, 15);
  ShowLevel(index, level);
  SendSurfaceMessage(nPort, std::string{static_cast<char>(kBrightness), static_cast<char>(index),
                                        static_cast<char>(level)});
}

void TSwitcherForm::Process_Message(const std::string& m) {
  if (m.size() < 2) return;
  const uint8_t code = static_cast<uint8_t>(m[1]);
  if (code == kBrightness) {
    for (int i = 0; i < 5; ++i) ShowLevel(i, MessageData(m, size_t(i)));
  } else if (code == kSupplies) {
    tKXLabel32* labels[6] = {PSUa5Vlabel, PSUa12VLabel, PSUa_12VLabel, PSUb5VLabel, PSUb12Vlabel, PSUb_12Vlabel};
    for (size_t i = 0; i < 6; ++i) {
      char text[16];
      std::snprintf(text, sizeof text, "%2.1f", MessageData(m, i) / 10.0);
      labels[i]->SetCaption(text);
    }
  }
}

void TSwitcherForm::ClearReadouts() {
  TSurfaceTestPanel::ClearReadouts();
  for (tKXLabel32* l : {PSUa5Vlabel, PSUa12VLabel, PSUa_12VLabel, PSUb5VLabel, PSUb12Vlabel, PSUb_12Vlabel})
    l->SetCaption("");
}
