/*
 * Builds the two panels, turns their controls into surface messages and shows what the boards send
 * back. The constructors create the controls and tie each step pair, through StepRepeat, to a
 * setter that limits the value, stores it, sends it to nPort and updates its caption.
 * Process_Message is the way back: it picks the read-outs by the code in the second byte of the
 * message. The stored values are what the next step starts from, so they have to agree with the
 * captions.
 */
#include "tools/surfacetest/BoardPanels.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "core/lib/ISAserial.h"
#include "platform/ui/Forms.h"
#include "tools/surfacetest/LCDPicture.h"
#include "tools/surfacetest/MainUnit.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/LCDbuttons.h"

namespace {
// The macro board's own LCD keys (the colour and the picture go to one of
// them); "Send All" covers keys 0 to 23.
constexpr int kFirstMacroKey = 14, kLastMacroKey = 23;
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

namespace {
// '5' is 0x35, the same code as kButton: sent, it sets a key's colour; received, it reports the
// board's button.
constexpr uint8_t kMacroLCDColour = '5';
constexpr uint8_t kMacroLEDs = '4';
constexpr uint8_t kMacroGPO = 0x1A;
constexpr uint8_t kMacroGPI = 0x1B;

tKXLabel32* MacroReadout(ui::TForm* form, int left, int top) {
  auto* l = new tKXLabel32(form);
  l->SetBounds(left, top, 50, 24);
  l->SetBorderSize(1);
  l->SetAlignment(ui::TAlignment::taCenter);
  l->SetCaption("");
  l->SetParent(form);
  return l;
}

}  // namespace

TMV5MacrosForm::TMV5MacrosForm() : TSurfaceTestPanel("MV5MacrosForm") {
  nPort = 4;
  InButton = MakePanelButton(this, "Received:_Button", 320, 8, 100, true);
  // Fills the member pointers through references, so a row must be built before AddPair is given
  // its buttons; until then they are null.
  auto row = [this](const std::string& caption, int top, tKXButton32*& down, tKXLabel32*& label, tKXButton32*& up) {
    auto* t = new tKXLabel32(this);
    t->SetBounds(8, top, 120, 24);
    t->SetCaption(caption);
    t->SetParent(this);
    down = MakePanelButton(this, "-", 132, top, 30, true);
    label = MacroReadout(this, 166, top);
    up = MakePanelButton(this, "+", 220, top, 30, true);
  };
  row("LCD colour", 40, LCDColourDown, LCDColourLabel, LCDColourUp);
  row("to LCD key", 70, SingleLCDDown, SingleLCDColourLabel, SingleLCDUp);
  row("LED level", 100, LEDLevelDown, LEDLevelLabel, LEDLevelUp);
  row("single LED", 130, SingleLEDDown, SingleLEDLabel, SingleLEDUp);
  LCDColourLabel->SetCaption("0");
  // 13 matches the starting value of SingleLCDColourTo, one below the first macro key. A first
  // step of either +1 or -1 lands on 14, because the setter limits 12 to 14 as well.
  SingleLCDColourLabel->SetCaption("13");
  LEDLevelLabel->SetCaption("0");
  row("LCD image to", 160, LCDimageDown, LCDimageLabel, LCDimageUp);
  LCDimageLabel->SetCaption("13");
  // The handlers read the stored value at each step and leave the limits to the setters. Holding a
  // button at the end of a range therefore sends the same value again.
  StepRepeat.AddPair(LCDColourDown, LCDColourUp, [this](int d) { SetLCDcolour(LCDcolour + d); });
  // The colour's target key starts the timer when touched but never repeats.
  StepRepeat.AddPair(SingleLCDDown, SingleLCDUp, [this](int d) { SetSingleLCDcolour(SingleLCDColourTo + d); },
                     false);
  StepRepeat.AddPair(LEDLevelDown, LEDLevelUp, [this](int d) { SetLEDlevel(LEDlevel + d); });
  StepRepeat.AddPair(SingleLEDDown, SingleLEDUp, [this](int d) { ChangeSingleLED(d); });
  StepRepeat.AddPair(LCDimageDown, LCDimageUp, [this](int d) { SetLCDimage(LCDimageTo + d); });
  LCDimage = new ui::TImage32(this);
  LCDimage->SetParent(this);
  LCDimage->SetBounds(260, 160, kLCDWidth, kLCDHeight);
  surfacetest::DrawLCDStartPicture(LCDimage->Bitmap);
  surfacetest::AttachLCDDrawing(LCDimage, LCDdrawing);
  surfacetest::DrawLCDTextPicture(LCDtextBM);
  LCDClearButton = MakePanelButton(this, "Clear", 300, 160, 50, false);
  LCDFillButton = MakePanelButton(this, "Fill", 354, 160, 50, false);
  LCDTextButton = MakePanelButton(this, "Text", 408, 160, 50, false);
  LCDSendAllButton = MakePanelButton(this, "Send All", 462, 160, 70, false);
  // Clear, Fill and Text change only the picture on the panel; sending it is left to SetLCDimage
  // and SendLCDImageAll.
  LCDClearButton->OnChange = [this](ui::TObject*) {
    surfacetest::ClearLCDPicture(LCDimage->Bitmap);
    LCDimage->Invalidate();
  };
  LCDFillButton->OnChange = [this](ui::TObject*) {
    surfacetest::FillLCDPicture(LCDimage->Bitmap);
    LCDimage->Invalidate();
  };
  LCDTextButton->OnChange = [this](ui::TObject*) {
    LCDimage->Bitmap.Assign(LCDtextBM);
    LCDimage->Invalidate();
  };
  LCDSendAllButton->OnChange = [this](ui::TObject*) { SendLCDImageAll(); };
  // A step of 16 is wider than the range ChangeSingleLED allows, so the left button goes to LED 3
  // and any other button to LED 0. The very first click only shows the present LED.
  SingleLEDLabel->OnMouseDown = [this](ui::TObject*, ui::TMouseButton button, ui::TShiftState, int, int) {
    ChangeSingleLED(button == ui::TMouseButton::mbLeft ? 16 : -16);
  };
  LEDsOnButton = MakePanelButton(this, "On", 260, 100, 50, false);
  LEDsOffButton = MakePanelButton(this, "Off", 314, 100, 50, false);
  LEDsOnButton->OnChange = [this](ui::TObject*) {
    // This flag stays set after the message, so later changes of the LED level also go to all LEDs
    // until ChangeSingleLED clears it.
    LevelChangeAllLEDs = true;
    SendLEDlevels(LEDlevel);
  };
  // Sends 0 without changing LEDlevel, so "On" brings back the level that was set before.
  LEDsOffButton->OnChange = [this](ui::TObject*) {
    LevelChangeAllLEDs = true;
    SendLEDlevels(0);
  };
  // The right button on "On" switches all LEDs off, as "Off" does.
  LEDsOnButton->OnMouseDown = [this](ui::TObject*, ui::TMouseButton button, ui::TShiftState, int, int) {
    if (button != ui::TMouseButton::mbRight) return;
    LevelChangeAllLEDs = true;
    SendLEDlevels(0);
  };
  // Index k stands for bit k in the GPI and GPO maps, while the captions count from 1.
  for (int k = 0; k < 16; ++k) {
    auto* l = new tKXLabel32(this);
    l->SetBounds(8 + k * 40, 196, 36, 24);
    l->SetBorderSize(1);
    l->SetAlignment(ui::TAlignment::taCenter);
    l->SetCaption(std::to_string(k + 1));
    l->SetCurveMax(1);
    l->ValueAltersText = false;
    l->SetParent(this);
    GPILabels[size_t(k)] = l;
    auto* b = MakePanelButton(this, std::to_string(k + 1), 8 + k * 40, 226, 36, true);
    b->Tag = k + 1;
    // Every change sends the state of all sixteen outputs, not just the one that was pressed.
    b->OnChange = [this](ui::TObject*) { GPOButtonChange(); };
    GPOButtons[size_t(k)] = b;
  }
  UpdateCodeButton = MakePanelButton(this, "Update Code", 440, 8, 100, true);
  UpdateCodeButton->OnChange = [this](ui::TObject*) {
    if (!Z6TestForm) return;
    // The type is read when the button is used, so the file follows the board now on the port. A
    // port beyond the table counts as type 0 and gets the last file in the choice.
    const uint16_t type = nPort < kMaxSurfacePorts ? SurfaceDeviceType[nPort].load() : 0;
    Z6TestForm->UpdateCodeButtonChange(UpdateCodeButton, type == 129   ? "GPIOandMIDI.hex"
                                                         : type == 133 ? "MV5 GPIO macro.hex"
                                                                       : "MV5LocalIO.hex");
  };
}

// The colour goes to the key in SingleLCDColourTo, which is 13 until the target row is first
// stepped.
void TMV5MacrosForm::SetLCDcolour(int c) {
  LCDcolour = std::clamp(c, 0, 25);
  // The braces make a string of exactly three characters, so a zero colour is sent as a byte and
  // does not end the text.
  SendSurfaceMessage(nPort, std::string{static_cast<char>(kMacroLCDColour), static_cast<char>(SingleLCDColourTo),
                                        static_cast<char>(LCDcolour)});
  LCDColourLabel->SetCaption(std::to_string(LCDcolour));
}

// Each step sends the picture, so holding a button leaves it on every key passed on the way.
void TMV5MacrosForm::SetLCDimage(int k) {
  LCDimageTo = std::clamp(k, kFirstMacroKey, kLastMacroKey);
  SendLCDBitmap(nPort, LCDimageTo, LCDimage->Bitmap, 0, kLCDHeight, true);
  LCDimageLabel->SetCaption(std::to_string(LCDimageTo));
}

// Covers keys below the macro range too, 24 pictures in all, and leaves LCDimageTo where it was.
void TMV5MacrosForm::SendLCDImageAll() {
  for (int n = 0; n <= kLastMacroKey; ++n) SendLCDBitmap(nPort, n, LCDimage->Bitmap, 0, kLCDHeight, true);
}

// The new target gets the present colour at once. Nothing is sent to the key left behind, so it is
// not set back.
void TMV5MacrosForm::SetSingleLCDcolour(int k) {
  SingleLCDColourTo = std::clamp(k, kFirstMacroKey, kLastMacroKey);
  SendSurfaceMessage(nPort, std::string{static_cast<char>(kMacroLCDColour), static_cast<char>(SingleLCDColourTo),
                                        static_cast<char>(LCDcolour)});
  SingleLCDColourLabel->SetCaption(std::to_string(SingleLCDColourTo));
}

// Whether this reaches one LED or all of them depends on what was used last: the single LED row,
// or "On" and "Off".
void TMV5MacrosForm::SetLEDlevel(int v) {
  LEDlevel = std::clamp(v, 0, 15);
  LEDLevelLabel->SetCaption(std::to_string(LEDlevel));
  SendLEDlevels(LEDlevel);
}

// For all LEDs the message is the code, two zeros and sixteen equal levels, 19 bytes. For one LED
// it is the code, a zero, the LED number and the level: LED 2 at level 9 gives 0x34, 0, 2, 9.
void TMV5MacrosForm::SendLEDlevels(int v) {
  std::string m{static_cast<char>(kMacroLEDs), 0};
  if (LevelChangeAllLEDs) {
    m += '\0';
    m.append(16, static_cast<char>(v));
  } else {
    m += static_cast<char>(OnLEDID);
    m += static_cast<char>(v);
  }
  SendSurfaceMessage(nPort, m);
}

// Moves a single lit LED along. The empty caption marks the first use, when the present LED is lit
// without a step.
void TMV5MacrosForm::ChangeSingleLED(int step) {
  // Must come before the sends below, or they would go to all LEDs.
  LevelChangeAllLEDs = false;
  if (!SingleLEDLabel->Caption().empty()) {
    // The old LED is switched off while OnLEDID still names it; after the step it could no longer
    // be reached and would stay lit.
    SendLEDlevels(0);
    OnLEDID = static_cast<uint16_t>(std::clamp(int(OnLEDID) + step, 0, 3));
  }
  SendLEDlevels(LEDlevel);
  char text[16];
  // LED 2 is shown as "00:02".
  std::snprintf(text, sizeof text, "%.2u:%.2u", 0u, unsigned(OnLEDID));
  SingleLEDLabel->SetCaption(text);
}

// Sends the outputs as a bit map, low byte first. Buttons 1 and 10 pressed set bits 0 and 9, which
// makes 0x0201 and goes out as 0x01, 0x02.
void TMV5MacrosForm::GPOButtonChange() {
  uint16_t map = 0;
  for (int k = 0; k < 16; ++k)
    if (GPOButtons[size_t(k)]->Value() != 0) map = static_cast<uint16_t>(map | 1u << k);
  SendSurfaceMessage(nPort, std::string{static_cast<char>(kMacroGPO), static_cast<char>(map & 0xFF),
                                        static_cast<char>(map >> 8)});
}

void TMV5MacrosForm::Process_Message(const std::string& m) {
  if (m.size() < 2) return;
  // Low byte first, as in GPOButtonChange; only the GPO and GPI cases use the map.
  const int map = MessageData(m, 0) | MessageData(m, 1) << 8;
  switch (static_cast<uint8_t>(m[1])) {
    case kButton:
      InButton->SetCaption(std::to_string(MessageData(m, 0)));
      InButton->SetValue(MessageData(m, 1) != 0 ? 1 : 0);
      break;
    case kMacroGPO:
      // The shift binds before the mask, so this takes bit k. The buttons follow what the board
      // reports, whatever was pressed here.
      for (int k = 0; k < 16; ++k) GPOButtons[size_t(k)]->SetValue(map >> k & 1);
      break;
    case kMacroGPI:
      // Only labels whose input has changed are set: going from 0x0001 to 0x0003 touches label 2
      // alone.
      for (int k = 0; k < 16; ++k)
        if (GPILabels[size_t(k)]->Value() != (map >> k & 1)) GPILabels[size_t(k)]->SetValue(map >> k & 1);
      break;
    default:
      break;
  }
}

// Beyond what the base class clears, only the button read-out goes blank here; the GPI and GPO
// displays keep their last state.
void TMV5MacrosForm::ClearReadouts() {
  TSurfaceTestPanel::ClearReadouts();
  InButton->SetValue(0);
  InButton->SetCaption("");
}

// ---- TSwitcherForm ----

TSwitcherForm::TSwitcherForm() : TSurfaceTestPanel("SwitcherForm") {
  // The order is the brightness index that LevelRef and the brightness messages use, so a name
  // cannot be moved on its own.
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
    // i is captured by value because the handler outlives the loop; the level itself is read
    // afresh at each step.
    StepRepeat.AddPair(DownButtons[size_t(i)], UpButtons[size_t(i)], [this, i](int d) { SetLevel(i, Level(i) + d); });
    // The keyboard light and rear logo are not fitted.
    if (i >= 3) {
      // The casts give the list one common pointer type. These controls are hidden rather than
      // left out, because ShowLevel writes to all five labels whenever a brightness message
      // arrives.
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
  UpdateCodeButton = MakePanelButton(this, "Update Code", 320, 8, 100, true);
  UpdateCodeButton->OnChange = [this](ui::TObject*) {
    if (Z6TestForm) Z6TestForm->UpdateCodeButtonChange(UpdateCodeButton, "MV5PowerCon.hex");
  };
  auto* note = new tKXLabel32(this);
  note->SetBounds(424, 10, 100, 22);
  note->SetCaption("(handshake off)");
  note->SetParent(this);
}

// Ties an index to its member for both reading and writing. Callers must keep to 0 to 4: a higher
// index would land on RearLevel here but lie outside LevelLabels.
int& TSwitcherForm::LevelRef(int index) {
  switch (index) {
    case 0: return LEDLevel;
    case 1: return ScreenLevel;
    case 2: return BridgeLevel;
    case 3: return KeyboardLevel;
    default: return RearLevel;
  }
}

// The cast lets a const method share the switch in LevelRef; the value is only read, so the object
// does not change.
int TSwitcherForm::Level(int index) const { return const_cast<TSwitcherForm*>(this)->LevelRef(index); }

// Stores and shows without sending, so that levels reported by the board are not sent back to it.
// SetLevel adds the limit and the message.
void TSwitcherForm::ShowLevel(int index, int level) {
  LevelRef(index) = level;
  LevelLabels[size_t(index)]->SetCaption(std::to_string(level));
}

// A step up from 15 gives 16, is limited to 15 and is sent again as 15.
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
    // One message carries all five levels in index order, and they are taken as they come, without
    // the limit SetLevel applies.
    for (int i = 0; i < 5; ++i) ShowLevel(i, MessageData(m, size_t(i)));
  } else if (code == kSupplies) {
    // This order must match the order of the values in the message: three for supply A, then three
    // for supply B.
    tKXLabel32* labels[6] = {PSUa5Vlabel, PSUa12VLabel, PSUa_12VLabel, PSUb5VLabel, PSUb12Vlabel, PSUb_12Vlabel};
    for (size_t i = 0; i < 6; ++i) {
      char text[16];
      // Values come in tenths, so 51 is shown as 5.1 and 120 as 12.0.
      std::snprintf(text, sizeof text, "%2.1f", MessageData(m, i) / 10.0);
      labels[i]->SetCaption(text);
    }
  }
}

// Empties the supply read-outs but keeps the brightness levels, since the next step still counts
// from them.
void TSwitcherForm::ClearReadouts() {
  TSurfaceTestPanel::ClearReadouts();
  for (tKXLabel32* l : {PSUa5Vlabel, PSUa12VLabel, PSUa_12VLabel, PSUb5VLabel, PSUb12Vlabel, PSUb_12Vlabel})
    l->SetCaption("");
}
