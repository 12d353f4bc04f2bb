// What the surface test program's main window needs of each board panel
// (local IO, timecode, switcher, macro board): the port it tests, the two
// identification read-outs, and the handler of the board's reports. Each
// panel is a form of its own, docked under the main window's tab row.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Forms.h"

class tKXLabel32;

class TSurfaceTestPanel : public ui::TForm {
public:
  explicit TSurfaceTestPanel(const std::string& name);
  uint8_t nPort = 0;
  tKXLabel32* HardwareIDLabel = nullptr;
  tKXLabel32* CodeVersionLabel = nullptr;
  // One received message: the length byte, the code and its data.
  virtual void Process_Message(const std::string& message) = 0;
  // Empties the read-outs a tab selection refreshes.
  virtual void ClearReadouts();

protected:
  // A read-out with its caption to its left.
  tKXLabel32* MakeReadout(const std::string& caption, int left, int top, int width);
};

// Data byte i of a counted message (after the length and the code); 0 past
// its end.
inline uint8_t MessageData(const std::string& m, size_t i) {
  return i + 2 < m.size() ? static_cast<uint8_t>(m[i + 2]) : 0;
}
