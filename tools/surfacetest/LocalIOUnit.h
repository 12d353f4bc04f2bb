// The local IO board's panel: eight microphone inputs with gain, 48 V
// phantom power and clip indication, four AES pairs with sample-rate
// conversion, output mute and signal indication, loopback, shut-down, the
// supplies and the FPGA's state and date. The board's state arrives through
// its reports; the panel sends what the engineer changes.
#pragma once

#include <array>

#include "tools/surfacetest/TestPanel.h"

class tKXButton32;
class tRotary32;

class TLocalIOForm : public TSurfaceTestPanel {
public:
  TLocalIOForm();

  std::array<tRotary32*, 8> GainRotaries{};
  std::array<tKXLabel32*, 8> GainReadouts{};
  std::array<tKXLabel32*, 8> ClipLabels{};
  std::array<tKXButton32*, 8> PhantomButtons{};
  std::array<tKXButton32*, 8> GainUpButtons{};
  std::array<tKXButton32*, 8> GainDnButtons{};
  // By AES pair 1/2, 3/4, 5/6, 7/8 (message header 8, 10, 12, 14).
  std::array<tKXButton32*, 4> AESSRCButtons{};
  std::array<tKXButton32*, 4> AESOutOffButtons{};
  std::array<tKXLabel32*, 4> AESSignalOKLabels{};
  tKXLabel32* PSUOKLabel = nullptr;
  tKXLabel32* PSU5VLabel = nullptr;
  tKXLabel32* PSU12vLabel = nullptr;
  tKXLabel32* PSU_12vLabel = nullptr;
  tKXLabel32* PSU48vLabel = nullptr;
  tKXLabel32* FPGAdateLabel = nullptr;
  tKXLabel32* FPGAstateLabel = nullptr;
  tKXButton32* LoopbackButton = nullptr;
  tKXButton32* ShutDownButton = nullptr;
  tKXButton32* UpdateCodeButton = nullptr;
  tKXButton32* TCButton = nullptr;

  void SendGain(int input);
  void SendSwitch(tKXButton32* button, uint8_t code);
  void GainStep(int input, int step);
  // The gain text of a curve value: value / 2 - 20 dB.
  static std::string GainText(int curveValue);
  void Process_Message(const std::string& message) override;
  void ClearReadouts() override;

private:
  // The pair of an AES channel 8-15; -1 outside.
  static int PairOf(uint8_t channel);
  void ShowState(tKXLabel32* label, bool on);
};
