/*
 * Builds the panel's controls, turns operator changes into short binary messages to the board on
 * nPort, and shows the board's reports. The same one-letter codes serve both directions: the
 * handlers put them first in what they send, and Process_Message finds them in the second byte of
 * what arrives. Microphone inputs are numbered 0 to 7 and AES channels 8 to 15, with two channels
 * sharing one set of pair controls. Gains travel as a curve value from 0 to 180, which GainText
 * turns into dB.
 */
#include "tools/surfacetest/LocalIOUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/lib/ISAserial.h"
#include "tools/surfacetest/BoardPanels.h"
#include "tools/surfacetest/TCTestUnit.h"
#include "tools/surfacetest/MainUnit.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"

namespace {
constexpr uint8_t kGain = 'F';
constexpr uint8_t kPhantom = 'G';
constexpr uint8_t kClip = 'I';
constexpr uint8_t kAESOff = 'L';
constexpr uint8_t kAESSRC = 'M';
constexpr uint8_t kAESSignal = 'N';
constexpr uint8_t kShutDown = 'Q';
constexpr uint8_t kIOSupplies = 'S';
constexpr uint8_t kFPGADate = 'T';
constexpr uint8_t kFPGAState = 'U';
constexpr uint8_t kLoopback = 'Y';
// The top of the gain range in half-dB steps: GainText gives 70.0 for 180.
constexpr int kMaxGain = 180;
constexpr gfx::TColor kIOOnColour = gfx::clLime;
constexpr gfx::TColor kIOOffColour = gfx::clGray;

// The header is kept on the button so that SendSwitch can later read from it which channel to
// address. Buttons whose handlers do not use it pass 0.
tKXButton32* IOButton(ui::TForm* form, const std::string& caption, int left, int top, int width, bool latching,
                      uint32_t header) {
  auto* b = new tKXButton32(form);
  b->SetBounds(left, top, width, 26);
  b->SetLatching(latching);
  b->SetCurveMax(1);
  b->SetCaption(caption);
  b->SetMessageHeader(header);
  b->SetParent(form);
  return b;
}

tKXLabel32* IOLabel(ui::TForm* form, const std::string& caption, int left, int top, int width) {
  auto* l = new tKXLabel32(form);
  l->SetBounds(left, top, width, 22);
  l->SetBorderSize(1);
  l->SetAlignment(ui::TAlignment::taCenter);
  l->SetCaption(caption);
  l->SetParent(form);
  return l;
}
}  // namespace

TLocalIOForm::TLocalIOForm() : TSurfaceTestPanel("LocalIOForm") {
  for (int i = 0; i < 8; ++i) {
    const int left = 8 + i * 70;
    const uint32_t header = uint32_t(i);
    auto* r = new tRotary32(this);
    r->SetBounds(left, 40, 60, 60);
    r->SetCurveMax(kMaxGain);
    r->SetMessageHeader(header);
    r->SetParent(this);
    r->OnChange = [this, i](ui::TObject*) { SendGain(i); };
    GainRotaries[size_t(i)] = r;
    GainReadouts[size_t(i)] = IOLabel(this, GainText(0), left, 104, 60);
    GainDnButtons[size_t(i)] = IOButton(this, "dn", left, 130, 28, true, header);
    GainUpButtons[size_t(i)] = IOButton(this, "up", left + 32, 130, 28, true, header);
    // The button works as a momentary key: its value is set back to 0 before the step is made.
    // Should that reset raise OnChange again, the test for 0 ends the second call, so one press
    // moves the gain by one step.
    GainDnButtons[size_t(i)]->OnChange = [this, i](ui::TObject*) {
      if (GainDnButtons[size_t(i)]->Value() == 0) return;
      GainDnButtons[size_t(i)]->SetValue(0);
      GainStep(i, -1);
    };
    GainUpButtons[size_t(i)]->OnChange = [this, i](ui::TObject*) {
      if (GainUpButtons[size_t(i)]->Value() == 0) return;
      GainUpButtons[size_t(i)]->SetValue(0);
      GainStep(i, 1);
    };
    PhantomButtons[size_t(i)] = IOButton(this, "48v", left, 160, 60, true, header);
    PhantomButtons[size_t(i)]->OnChange = [this, i](ui::TObject*) { SendSwitch(PhantomButtons[size_t(i)], kPhantom); };
    ClipLabels[size_t(i)] = IOLabel(this, "clip " + std::to_string(i + 1), left, 190, 60);
    ClipLabels[size_t(i)]->SetColor(kIOOffColour);
  }
  static const char* const kPairs[4] = {"1/2", "3/4", "5/6", "7/8"};
  for (int p = 0; p < 4; ++p) {
    const int top = 230 + p * 30;
    // An AES pair is addressed by its first channel: p = 0 gives 8 for "1/2" and p = 3 gives 14
    // for "7/8". PairOf maps reports back to p.
    const uint32_t header = uint32_t(8 + 2 * p);
    IOLabel(this, std::string("AES ") + kPairs[p], 8, top, 70);
    AESSRCButtons[size_t(p)] = IOButton(this, "S R C", 82, top, 60, true, header);
    AESOutOffButtons[size_t(p)] = IOButton(this, "off", 146, top, 50, true, header);
    AESSignalOKLabels[size_t(p)] = IOLabel(this, "signal ok", 200, top, 80);
    AESSignalOKLabels[size_t(p)]->SetColor(kIOOffColour);
    AESSRCButtons[size_t(p)]->OnChange = [this, p](ui::TObject*) { SendSwitch(AESSRCButtons[size_t(p)], kAESSRC); };
    AESOutOffButtons[size_t(p)]->OnChange = [this, p](ui::TObject*) {
      SendSwitch(AESOutOffButtons[size_t(p)], kAESOff);
    };
  }
  PSUOKLabel = MakeReadout("PSU", 320, 230, 50);
  PSU5VLabel = MakeReadout("+5V", 320, 256, 50);
  PSU12vLabel = MakeReadout("+12V", 320, 282, 50);
  PSU_12vLabel = MakeReadout("-12V", 320, 308, 50);
  PSU48vLabel = MakeReadout("+48V", 320, 334, 50);
  FPGAdateLabel = MakeReadout("FPGA date", 480, 230, 90);
  FPGAstateLabel = MakeReadout("FPGA state", 480, 256, 50);
  LoopbackButton = IOButton(this, "loopback", 600, 8, 80, true, 0);
  LoopbackButton->OnChange = [this](ui::TObject*) {
    // Loopback and shut-down concern the whole board, so their messages hold just the code and a 0
    // or 1, with no channel between them.
    SendSurfaceMessage(nPort, std::string{static_cast<char>(kLoopback), static_cast<char>(LoopbackButton->Value() != 0)});
  };
  ShutDownButton = IOButton(this, "shut_down", 684, 8, 80, true, 0);
  ShutDownButton->OnChange = [this](ui::TObject*) {
    SendSurfaceMessage(nPort, std::string{static_cast<char>(kShutDown), static_cast<char>(ShutDownButton->Value() != 0)});
  };
  UpdateCodeButton = IOButton(this, "Update Code", 320, 8, 100, true, 0);
  UpdateCodeButton->OnChange = [this](ui::TObject*) {
    if (Z6TestForm) Z6TestForm->UpdateCodeButtonChange(UpdateCodeButton, "LocalIO/MV5LocalIO.hex");
  };
  auto* note = new tKXLabel32(this);
  note->SetBounds(424, 10, 100, 22);
  note->SetCaption("(handshake off)");
  note->SetParent(this);
  TCButton = IOButton(this, "TC & Transport", 780, 8, 110, false, 0);
  TCButton->OnChange = [this](ui::TObject*) {
    // Changes are ignored while this panel is hidden. The timecode panel gets its port before it
    // is shown, and this panel then makes way for it.
    if (!Z6TestForm || !Visible()) return;
    Z6TestForm->TCTestForm->nPort = TimecodePort.load();
    Z6TestForm->TCTestForm->Show();
    Hide();
  };
}

// Half a dB per step, starting at -20 dB: 0 gives "-20.0", 40 gives "0.0" and 41 gives "0.5".
std::string TLocalIOForm::GainText(int curveValue) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", curveValue / 2.0 - 20.0);
  return text;
}

// Reads the gain from the rotary rather than taking it as an argument, so callers must set the
// rotary first. Rounding and clamping to 0..180 make the value fit the message's single byte, and
// the readout shows the value that was sent.
void TLocalIOForm::SendGain(int input) {
  const int g = std::clamp(int(std::lround(GainRotaries[size_t(input)]->CurveValue())), 0, kMaxGain);
  SendSurfaceMessage(nPort, std::string{static_cast<char>(kGain), static_cast<char>(input), static_cast<char>(g)});
  GainReadouts[size_t(input)]->SetCaption(GainText(g));
}

// Stepping below 0 or above 180 stays at the limit, and the message is still sent. The rotary is
// set before SendGain because SendGain reads it back.
void TLocalIOForm::GainStep(int input, int step) {
  tRotary32* r = GainRotaries[size_t(input)];
  const int g = std::clamp(int(std::lround(r->CurveValue())) + step, 0, kMaxGain);
  r->SetCurveValue(float(g));
  SendGain(input);
}

// The message is the code, the channel from the button's header, and 1 or 0. For example, phantom
// power on for the third input sends 'G', 2, 1.
void TLocalIOForm::SendSwitch(tKXButton32* button, uint8_t code) {
  SendSurfaceMessage(nPort, std::string{static_cast<char>(code), static_cast<char>(button->MessageHeader()),
                                        static_cast<char>(button->Value() != 0 ? 1 : 0)});
}

// Both channels of a pair give the same index: 8 and 9 give 0, 14 and 15 give 3. Callers must test
// for -1 before using the result, as it would become a huge index once cast to size_t.
int TLocalIOForm::PairOf(uint8_t channel) { return channel >= 8 && channel <= 15 ? (channel - 8) / 2 : -1; }

void TLocalIOForm::ShowState(tKXLabel32* label, bool on) { label->SetColor(on ? kIOOnColour : kIOOffColour); }

void TLocalIOForm::Process_Message(const std::string& m) {
  // Two bytes are the least that hold a code at m[1]; the data follow from m[2]. This also keeps
  // the substr(2, 8) for the FPGA date within its valid start position.
  if (m.size() < 2) return;
  // For channel messages n is the channel and s its state or value. Board-wide reports, such as
  // shut-down and loopback, carry their state in n instead.
  const uint8_t n = MessageData(m, 0), s = MessageData(m, 1);
  switch (static_cast<uint8_t>(m[1])) {
    case kGain:
      if (n < 8) {
        // A reported gain above 180 is shown as 180, in the rotary and the readout alike.
        GainRotaries[n]->SetCurveValue(float(std::min<int>(s, kMaxGain)));
        GainReadouts[n]->SetCaption(GainText(std::min<int>(s, kMaxGain)));
      }
      break;
    case kPhantom:
      if (n < 8) PhantomButtons[n]->SetValue(s != 0 ? 1 : 0);
      break;
    case kClip:
      if (n < 8) ShowState(ClipLabels[n], s != 0);
      break;
    case kAESOff:
      if (PairOf(n) >= 0) AESOutOffButtons[size_t(PairOf(n))]->SetValue(s != 0 ? 1 : 0);
      break;
    case kAESSRC:
      if (PairOf(n) >= 0) AESSRCButtons[size_t(PairOf(n))]->SetValue(s != 0 ? 1 : 0);
      break;
    case kAESSignal:
      if (PairOf(n) >= 0) ShowState(AESSignalOKLabels[size_t(PairOf(n))], s != 0);
      break;
    case kShutDown:
      ShutDownButton->SetValue(n != 0 ? 1 : 0);
      break;
    case kIOSupplies: {
      PSUOKLabel->SetCaption(MessageData(m, 4) != 0 ? "ERR" : "OK");
      char text[16];
      // The first three supplies arrive in tenths of a volt and the fourth in whole volts: 51
      // shows as "5.1" and 48 as "48.0". The fifth data byte is the error state, where 0 means OK.
      const double values[4] = {MessageData(m, 0) / 10.0, MessageData(m, 1) / 10.0, MessageData(m, 2) / 10.0,
                                double(MessageData(m, 3))};
      tKXLabel32* labels[4] = {PSU5VLabel, PSU12vLabel, PSU_12vLabel, PSU48vLabel};
      for (size_t i = 0; i < 4; ++i) {
        std::snprintf(text, sizeof text, "%2.1f", values[i]);
        labels[i]->SetCaption(text);
      }
      break;
    }
    case kFPGADate:
      FPGAdateLabel->SetCaption(m.substr(2, 8));
      break;
    case kFPGAState:
      FPGAstateLabel->SetCaption(n == 1 ? "OK" : "ERR");
      break;
    case kLoopback:
      LoopbackButton->SetValue(n != 0 ? 1 : 0);
      break;
    default:
      break;
  }
}

void TLocalIOForm::ClearReadouts() {
  TSurfaceTestPanel::ClearReadouts();
  // Blanks the four voltages as well, after the base class has cleared its own readouts.
  for (tKXLabel32* l : {PSU5VLabel, PSU12vLabel, PSU_12vLabel, PSU48vLabel})
    l->SetCaption("");
}
