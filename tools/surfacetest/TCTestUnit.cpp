/*
 * Builds the panel's controls and carries messages both ways between them and the board on port
 * nPort. The constructor wires the handlers, which pack their values into bytes and pass them to
 * Send; Process_Message takes the board's reports and sets the same buttons and labels from them.
 * Some state lives in the controls themselves: the locate time is the caption of its label, and
 * the arm and output maps are rebuilt from the button values at each send. CardFrameRate links the
 * rate buttons, DROP and the board's rate report.
 */
#include "tools/surfacetest/TCTestUnit.h"

#include <algorithm>
#include <cstdio>

#include "core/lib/ISAserial.h"
#include "core/model/ConsoleRoutines.h"
#include "tools/surfacetest/LocalIOUnit.h"
#include "tools/surfacetest/MainUnit.h"
#include "ui/kit/Indicators32.h"

namespace {
// Message codes: the first byte given to Send, and the byte after the length in a received
// message. Most serve both ways, but locate, jog and jog mode are only sent, while timecode,
// frequency and GPI are only received.
constexpr uint8_t kTimecode = 0x0F;
constexpr uint8_t kLocate = 0x10;
constexpr uint8_t kSource = 0x12;
constexpr uint8_t kRate = 0x13;
constexpr uint8_t kFrequency = 0x14;
constexpr uint8_t kTCOut = 0x16;
constexpr uint8_t kMCOut = 0x17;
constexpr uint8_t kTrackArms = 0x19;
constexpr uint8_t kGPO = 0x1A;
constexpr uint8_t kGPI = 0x1B;
constexpr uint8_t kTransport = 0x1D;
constexpr uint8_t kJog = 0x1F;
constexpr uint8_t kJogMode = 0x20;
constexpr uint8_t kLoopbackTest = 0x28;
// Added to the rate byte to mark drop frame: 29 with drop travels as 39. As the plain rates end at
// 30, a received value above 30 means drop.
constexpr int kDropFrame = 10;
constexpr gfx::TColor kArmedColour = 0x0000CC;  // RGB (204, 0, 0)

tKXButton32* TCButtonOf(ui::TForm* form, const std::string& caption, int left, int top, int width, bool latching,
                        intptr_t tag) {
  auto* b = new tKXButton32(form);
  b->SetBounds(left, top, width, 24);
  b->SetLatching(latching);
  b->SetCurveMax(1);
  b->SetCaption(caption);
  b->Tag = tag;
  b->SetParent(form);
  return b;
}

tKXLabel32* TCLabelOf(ui::TForm* form, const std::string& caption, int left, int top, int width) {
  auto* l = new tKXLabel32(form);
  l->SetBounds(left, top, width, 22);
  l->SetBorderSize(1);
  l->SetAlignment(ui::TAlignment::taCenter);
  l->SetCaption(caption);
  l->SetCurveMax(1);
  // An indicator: its value is its state, not its text.
  l->ValueAltersText = false;
  l->SetParent(form);
  return l;
}

std::string Two(int v) {
  char t[8];
  std::snprintf(t, sizeof t, "%.2u", unsigned(v));
  return t;
}
}  // namespace

TTCTestForm::TTCTestForm() : TSurfaceTestPanel("TCTestForm") {
  // The position is the bit number in the transport report, so the order must stay; a null leaves
  // that bit without a label.
  static const char* const kStates[16] = {"play",  "record",  "forward",  "rewind",  nullptr, "stop",
                                          "ready", nullptr,   "cued",     "still",   "reverse", "variable",
                                          "jog",   "shuttle", "sync",     nullptr};
  for (int b = 0; b < 16; ++b)
    if (kStates[b]) StateLabels[size_t(b)] = TCLabelOf(this, kStates[b], 8 + (b % 8) * 64, 40 + (b / 8) * 26, 60);
  HoursLabel = TCLabelOf(this, "00", 540, 40, 40);
  MinutesLabel = TCLabelOf(this, "00", 584, 40, 40);
  SecondsLabel = TCLabelOf(this, "00", 628, 40, 40);
  FramesLabel = TCLabelOf(this, "00", 672, 40, 40);
  FrameCountLabel = TCLabelOf(this, "", 720, 40, 40);
  FrameFreqLabel = TCLabelOf(this, "", 764, 40, 60);

  StopButton = TCButtonOf(this, "stop", 8, 100, 60, false, 1);
  PlayButton = TCButtonOf(this, "play", 72, 100, 60, false, 2);
  RecordButton = TCButtonOf(this, "record", 136, 100, 60, false, 3);
  FForwardButton = TCButtonOf(this, "forward", 200, 100, 60, false, 4);
  RewindButton = TCButtonOf(this, "rewind", 264, 100, 60, false, 5);
  // The tags are command numbers, not the bits of the report: play is sent as 2 but comes back as
  // bit 0.
  for (tKXButton32* b : {StopButton, PlayButton, RecordButton, FForwardButton, RewindButton})
    b->OnChange = [this, b](ui::TObject*) {
      // A press sends whatever the button showed from the board's reports.
      b->SetValue(0);
      Send({kTransport, int(b->Tag)});
    };
  // The tag is the signed jog step; Send keeps its low eight bits, so -4 goes out as 252.
  JogBackButton = TCButtonOf(this, "JOG <", 340, 100, 60, false, -4);
  JogForwardButton = TCButtonOf(this, "JOG >", 404, 100, 60, false, 4);
  for (tKXButton32* b : {JogBackButton, JogForwardButton})
    b->OnChange = [this, b](ui::TObject*) {
      b->SetValue(0);
      Send({kJog, int(b->Tag)});
    };
  JogModeButton = TCButtonOf(this, "JOG_MODE", 468, 100, 70, true, 0);
  ShuttleModeButton = TCButtonOf(this, "SHUTTLE_MODE", 542, 100, 80, true, 1);
  // The byte tells which of the two buttons was switched, not whether it is now on; the transport
  // report sets their shown state.
  for (tKXButton32* b : {JogModeButton, ShuttleModeButton})
    b->OnChange = [this, b](ui::TObject*) { Send({kJogMode, b == ShuttleModeButton ? 1 : 0}); };

  static const char* const kSources[4] = {"MASTER", "MIDI", "9 PIN D", "9 PIN E"};
  // These numbers go out as they are and are matched against the board's source report, so they
  // must agree with the captions above by position.
  static const int kSourceTags[4] = {1, 3, 4, 5};
  for (int i = 0; i < 4; ++i) {
    auto* b = TCButtonOf(this, kSources[i], 8 + i * 64, 132, 60, true, kSourceTags[i]);
    b->OnChange = [this, b](ui::TObject*) { Send({kSource, int(b->Tag)}); };
    SourceButtons[size_t(i)] = b;
  }
  static const char* const kRates[4] = {"24", "25", "29.97", "30"};
  // 29 stands for 29.97, since the rate travels as a whole number.
  static const int kRateTags[4] = {24, 25, 29, 30};
  for (int i = 0; i < 4; ++i) {
    auto* b = TCButtonOf(this, kRates[i], 280 + i * 50, 132, 46, true, kRateTags[i]);
    b->OnChange = [this, b](ui::TObject*) { FrameRateButtonChange(b); };
    RateButtons[size_t(i)] = b;
  }
  DropButton = TCButtonOf(this, "DROP", 484, 132, 50, true, 0);
  DropButton->OnChange = [this](ui::TObject*) { FrameRateButtonChange(DropButton); };
  TCSendMIDIButton = TCButtonOf(this, "MIDI", 560, 132, 50, true, 3);
  TCSendMIDIButton->OnChange = [this](ui::TObject*) {
    Send({kTCOut, int(TCSendMIDIButton->Tag), TCSendMIDIButton->Value() != 0 ? 1 : 0});
  };
  MCSendMIDIButton = TCButtonOf(this, "MIDI", 620, 132, 50, true, 3);
  MCSendSonyButton = TCButtonOf(this, "9 PIN", 674, 132, 50, true, 4);
  for (tKXButton32* b : {MCSendMIDIButton, MCSendSonyButton})
    b->OnChange = [this, b](ui::TObject*) { Send({kMCOut, int(b->Tag), b->Value() != 0 ? 1 : 0}); };

  LocateTimeLabel = TCLabelOf(this, "00:00:00:00", 8, 164, 100);
  LocateButton = TCButtonOf(this, "LOCATE TO", 112, 164, 80, false, 0);
  LocateButton->OnChange = [this](ui::TObject*) {
    LocateButton->SetValue(0);
    int h = 0, m = 0, s = 0, f = 0, q = 0;
    // The caption is the only store of the locate time, so it is parsed again for each send; q is
    // filled in but not used.
    SplitTimecode(StrToTimecode(LocateTimeLabel->Caption(), false), h, m, s, f, false, q);
    Send({kLocate, h, m, s, f});
  };
  for (int field = 0; field < 4; ++field) {
    IncButtons[size_t(field)] = TCButtonOf(this, "+", 200 + field * 60, 164, 26, true, 0);
    DecButtons[size_t(field)] = TCButtonOf(this, "-", 228 + field * 60, 164, 26, true, 0);
    // These buttons latch, so the handler itself switches them off again, and the check for 0
    // keeps that from counting as another step.
    for (auto [b, step] : {std::pair{IncButtons[size_t(field)], 1}, {DecButtons[size_t(field)], -1}})
      b->OnChange = [this, b, field, step](ui::TObject*) {
        if (b->Value() == 0) return;
        b->SetValue(0);
        StepLocate(field, step);
      };
  }

  for (int k = 0; k < 48; ++k) {
    // The first eight are a1 to a8 and the rest d1 to d40: k = 8 gives d1 and k = 47 gives d40.
    const std::string caption = k < 8 ? "a" + std::to_string(k + 1) : "d" + std::to_string(k - 7);
    auto* b = TCButtonOf(this, caption, 8 + (k % 16) * 40, 200 + (k / 16) * 28, 36, true, k + 1);
    // One button's change resends the map of all 48 tracks, because the message has no form for a
    // single track.
    b->OnChange = [this, b](ui::TObject*) {
      b->Font.Color = b->Value() != 0 ? kArmedColour : gfx::clBlack;
      SendTrackArms();
    };
    TrackArmButtons[size_t(k)] = b;
  }
  for (int k = 0; k < 16; ++k) {
    GPILabels[size_t(k)] = TCLabelOf(this, std::to_string(k + 1), 8 + k * 40, 300, 36);
    auto* b = TCButtonOf(this, std::to_string(k + 1), 8 + k * 40, 326, 36, true, k + 1);
    b->OnChange = [this](ui::TObject*) { SendGPOs(); };
    GPOButtons[size_t(k)] = b;
  }
  LoopbackButton = TCButtonOf(this, "TEST", 8, 360, 60, true, 0);
  MIDIloopbackIndicator = TCLabelOf(this, "MIDI", 72, 362, 50);
  SonyLoopbackIndicator = TCLabelOf(this, "9 PIN", 126, 362, 50);
  // Both indicators are cleared when the test is switched on or off, so that no result of an
  // earlier run stays lit.
  LoopbackButton->OnChange = [this](ui::TObject*) {
    Send({kLoopbackTest, LoopbackButton->Value() != 0 ? 1 : 0});
    MIDIloopbackIndicator->SetValue(0);
    SonyLoopbackIndicator->SetValue(0);
  };
  TCButton = TCButtonOf(this, "Audio Channels", 780, 8, 110, false, 0);
  TCButton->OnChange = [this](ui::TObject*) {
    if (!Z6TestForm || !Visible()) return;
    Z6TestForm->LocalIOForm->Show();
    Hide();
  };
  UpdateCodeButton = TCButtonOf(this, "Update Code", 320, 8, 100, true, 0);
  UpdateCodeButton->OnChange = [this](ui::TObject*) {
    if (!Z6TestForm) return;
    // The port is checked against the array size before it is used as an index; a port out of
    // range falls to the second file name.
    const bool gpio = nPort < kMaxSurfacePorts && SurfaceDeviceType[nPort].load() == 129;
    Z6TestForm->UpdateCodeButtonChange(UpdateCodeButton, gpio ? "GPIOandMIDI.hex" : "MV5LocalIO.hex");
  };
}

// Sends the code and its data without a length byte, although received messages begin with one.
// Each int is cut to its low eight bits, so callers must split wider values themselves.
void TTCTestForm::Send(std::initializer_list<int> bytes) {
  std::string m;
  for (int b : bytes) m += static_cast<char>(static_cast<uint8_t>(b));
  SendSurfaceMessage(nPort, m);
}

// The board takes rate and drop in one byte, so either control sends both. DROP has no rate of its
// own and uses CardFrameRate: at 29, switching it on sends 39 and switching it off sends 29.
void TTCTestForm::FrameRateButtonChange(tKXButton32* button) {
  const bool drop = DropButton->Value() != 0;
  if (button == DropButton) {
    Send({kRate, CardFrameRate + (drop ? kDropFrame : 0)});
    return;
  }
  Send({kRate, int(button->Tag) + (drop ? kDropFrame : 0)});
  // Kept without the drop offset, otherwise the next change of DROP would add it a second time.
  CardFrameRate = static_cast<uint8_t>(button->Tag);
}

// Steps one field of the locate time and writes the caption back. Fields are held at their ends
// and never carry: 59 seconds plus one stays 59 and the minutes do not move. Nothing is sent until
// LOCATE TO is pressed.
void TTCTestForm::StepLocate(int field, int step) {
  int f[4] = {};
  int q = 0;
  SplitTimecode(StrToTimecode(LocateTimeLabel->Caption(), false), f[0], f[1], f[2], f[3], false, q);
  // The frames end at FrameRate - 1, so 24 at 25 frames; the max keeps the upper bound from
  // falling below 0, which std::clamp does not allow.
  const int top[4] = {23, 59, 59, std::max(0, FrameRate - 1)};
  f[field] = std::clamp(f[field] + step, 0, top[field]);
  char text[32];
  std::snprintf(text, sizeof text, "%.2u:%.2u:%.2u:%.2u", unsigned(f[0]), unsigned(f[1]), unsigned(f[2]),
                unsigned(f[3]));
  LocateTimeLabel->SetCaption(text);
}

// Packs eight tracks to a byte, the lowest track in the lowest bit: d2 is k = 9, so it sets bit 1
// of map[1].
void TTCTestForm::SendTrackArms() {
  uint8_t map[6] = {};
  for (int k = 0; k < 48; ++k)
    if (TrackArmButtons[size_t(k)]->Value() != 0) map[k / 8] = static_cast<uint8_t>(map[k / 8] | 1u << (k % 8));
  Send({kTrackArms, map[0], map[1], map[2], map[3], map[4], map[5]});
}

// One bit for each output, low byte first: output 9 is k = 8 and goes out as 0 followed by 1.
void TTCTestForm::SendGPOs() {
  uint16_t map = 0;
  for (int k = 0; k < 16; ++k)
    if (GPOButtons[size_t(k)]->Value() != 0) map = static_cast<uint16_t>(map | 1u << k);
  Send({kGPO, map & 0xFF, map >> 8});
}

// Shows one report of the board. The message is the length byte, the code and the data, and d(0)
// is the first data byte; one too short to hold a code is dropped, and codes not listed are
// ignored.
void TTCTestForm::Process_Message(const std::string& m) {
  if (m.size() < 2) return;
  auto d = [&m](size_t i) { return MessageData(m, i); };
  switch (static_cast<uint8_t>(m[1])) {
    case kTimecode: {
      tKXLabel32* labels[4] = {HoursLabel, MinutesLabel, SecondsLabel, FramesLabel};
      for (size_t i = 0; i < 4; ++i)
        if (labels[i]->Caption() != Two(d(i))) labels[i]->SetCaption(Two(d(i)));
      break;
    }
    case kSource:
      for (tKXButton32* b : SourceButtons) b->SetValue(b->Tag == d(0) ? 1 : 0);
      break;
    case kRate: {
      // A byte of 39 lights DROP and leaves 29, which then selects the 29.97 button.
      int r = d(0);
      DropButton->SetValue(r > 30 ? 1 : 0);
      if (r > 30) r -= kDropFrame;
      for (tKXButton32* b : RateButtons) b->SetValue(b->Tag == r ? 1 : 0);
      CardFrameRate = static_cast<uint8_t>(r);
      // FrameRate counts whole frames, so 29 becomes 30 and the frames run from 0 to 29. Any other
      // rate leaves it as it was, though CardFrameRate has already taken the new value.
      if (r == 24 || r == 25 || r == 30) FrameRate = r;
      if (r == 29) FrameRate = 30;
      FrameCountLabel->SetCaption(std::to_string(r));
      break;
    }
    case kFrequency:
      FrameFreqLabel->SetCaption(std::to_string(d(0)));
      break;
    case kTCOut:
      // The first data byte names the output, by the same number as the button's tag; a report for
      // another output changes nothing.
      if (d(0) == 3) TCSendMIDIButton->SetValue(d(1) != 0 ? 1 : 0);
      break;
    case kMCOut:
      if (d(0) == 3) MCSendMIDIButton->SetValue(d(1) != 0 ? 1 : 0);
      if (d(0) == 4) MCSendSonyButton->SetValue(d(1) != 0 ? 1 : 0);
      break;
    case kTrackArms:
      for (size_t k = 0; k < 48; ++k) {
        // Data byte k / 8 lies at m[k / 8 + 2]. Tracks beyond the end of a short message show as
        // not armed: with three data bytes, those from k = 24 on.
        const bool armed = k / 8 + 2 < m.size() && (d(k / 8) >> (k % 8) & 1) != 0;
        TrackArmButtons[k]->SetValue(armed ? 1 : 0);
        TrackArmButtons[k]->Font.Color = armed ? kArmedColour : gfx::clBlack;
      }
      break;
    case kGPO:
      for (int k = 0; k < 16; ++k) GPOButtons[size_t(k)]->SetValue(((d(0) | d(1) << 8) >> k) & 1);
      break;
    case kGPI:
      for (int k = 0; k < 16; ++k) {
        const int v = ((d(0) | d(1) << 8) >> k) & 1;
        // Only inputs that differ from the label are written, so a repeated report leaves the
        // labels alone.
        if (GPILabels[size_t(k)]->Value() != v) GPILabels[size_t(k)]->SetValue(v);
      }
      break;
    case kTransport: {
      // Low byte first: 0x20 then 0x10 gives 0x1020, bits 5 and 12, which lights the stop and jog
      // labels and the stop and JOG_MODE buttons.
      const int state = d(0) | d(1) << 8;
      for (int b = 0; b < 16; ++b)
        if (StateLabels[size_t(b)] && StateLabels[size_t(b)]->Value() != ((state >> b) & 1))
          StateLabels[size_t(b)]->SetValue((state >> b) & 1);
      RewindButton->SetValue(state >> 3 & 1);
      FForwardButton->SetValue(state >> 2 & 1);
      PlayButton->SetValue(state & 1);
      StopButton->SetValue(state >> 5 & 1);
      RecordButton->SetValue(state >> 1 & 1);
      JogModeButton->SetValue(state >> 12 & 1);
      ShuttleModeButton->SetValue(state >> 13 & 1);
      break;
    }
    case kLoopbackTest:
      // A result that arrives after the test was switched off is ignored, so the cleared
      // indicators stay clear. Bit 0 is MIDI and bit 1 is 9-pin; 3 lights both.
      if (LoopbackButton->Value() != 0) {
        MIDIloopbackIndicator->SetValue(d(0) & 1);
        SonyLoopbackIndicator->SetValue(d(0) >> 1 & 1);
      }
      break;
    default:
      break;
  }
}
