// The board panels the main window docks under its tab row: the macro
// board panel sets LCD key colours and pictures, LED levels and the GPO
// outputs and shows the GPI inputs and the board's button; the switcher
// panel sets the surface's brightness levels and shows the two power
// supplies. GUI thread only.
// The local IO board's panel is LocalIOUnit.h, the timecode panel
// TCTestUnit.h.
#pragma once

#include <array>

#include "platform/gfx/Bitmap32.h"
#include "platform/sys/Messages.h"
#include "tools/surfacetest/StepRepeat.h"
#include "tools/surfacetest/TestPanel.h"

class tKXButton32;
namespace ui {
class TImage32;
}

class TMV5MacrosForm : public TSurfaceTestPanel {
public:
  TMV5MacrosForm();
  tKXButton32* InButton = nullptr;
  int LCDcolour = 0;
  int SingleLCDColourTo = 13;
  int LEDlevel = 0;
  uint16_t OnLEDID = 0;
  bool LevelChangeAllLEDs = false;
  tKXLabel32* LCDColourLabel = nullptr;
  tKXLabel32* SingleLCDColourLabel = nullptr;
  tKXLabel32* LEDLevelLabel = nullptr;
  tKXLabel32* SingleLEDLabel = nullptr;
  tKXButton32 *LCDColourUp = nullptr, *LCDColourDown = nullptr;
  tKXButton32 *SingleLCDUp = nullptr, *SingleLCDDown = nullptr;
  tKXButton32 *LEDLevelUp = nullptr, *LEDLevelDown = nullptr;
  tKXButton32 *SingleLEDUp = nullptr, *SingleLEDDown = nullptr;
  tKXButton32 *LEDsOnButton = nullptr, *LEDsOffButton = nullptr;
  // The LCD picture and the key it was last sent to (13 until first moved).
  int LCDimageTo = 13;
  ui::TImage32* LCDimage = nullptr;
  gfx::TBitmap32 LCDtextBM;
  bool LCDdrawing = false;
  tKXLabel32* LCDimageLabel = nullptr;
  tKXButton32 *LCDimageUp = nullptr, *LCDimageDown = nullptr;
  tKXButton32 *LCDClearButton = nullptr, *LCDFillButton = nullptr, *LCDTextButton = nullptr,
              *LCDSendAllButton = nullptr;
  // Every 100 ms after about half a second.
  TStepRepeat StepRepeat{100, 4};
  std::array<tKXLabel32*, 16> GPILabels{};
  std::array<tKXButton32*, 16> GPOButtons{};
  tKXButton32* UpdateCodeButton = nullptr;

  void SetLCDcolour(int c);
  void SetSingleLCDcolour(int k);
  // Limits k to 14-23, stores it in LCDimageTo, sends the picture to key k
  // and shows k.
  void SetLCDimage(int k);
  void SendLCDImageAll();  // keys 0 to 23 in order
  void SetLEDlevel(int v);
  void SendLEDlevels(int v);
  void ChangeSingleLED(int step);
  void GPOButtonChange();
  void Process_Message(const std::string& message) override;
  void ClearReadouts() override;
};

class TSwitcherForm : public TSurfaceTestPanel {
public:
  TSwitcherForm();
  int LEDLevel = 0, ScreenLevel = 0, BridgeLevel = 0, KeyboardLevel = 0, RearLevel = 0;
  // Read-outs and step buttons by brightness index (0 overbridge light,
  // 1 surface screen, 2 bridge screen, 3 keyboard light, 4 rear logo).
  std::array<tKXLabel32*, 5> LevelLabels{};
  std::array<tKXButton32*, 5> UpButtons{};
  std::array<tKXButton32*, 5> DownButtons{};
  tKXLabel32* PSUa5Vlabel = nullptr;
  tKXLabel32* PSUa12VLabel = nullptr;
  tKXLabel32* PSUa_12VLabel = nullptr;
  tKXLabel32* PSUb5VLabel = nullptr;
  tKXLabel32* PSUb12Vlabel = nullptr;
  tKXLabel32* PSUb_12Vlabel = nullptr;
  tKXButton32* UpdateCodeButton = nullptr;
  // Every 250 ms after about 0.75 s.
  TStepRepeat StepRepeat{250, 2};

  void SetLEDlevel(int level) { SetLevel(0, level); }
  void SetScreenLevel(int level) { SetLevel(1, level); }
  void SetBridgeLevel(int level) { SetLevel(2, level); }
  void SetKeyboardLevel(int level) { SetLevel(3, level); }
  void SetRearLevel(int level) { SetLevel(4, level); }
  int Level(int index) const;
  void Process_Message(const std::string& message) override;
  void ClearReadouts() override;

private:
  // Limits the level to 0-15, stores and shows it, and sends it.
  void SetLevel(int index, int level);
  void ShowLevel(int index, int level);
  int& LevelRef(int index);
};
