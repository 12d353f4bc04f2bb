// The console's main form: so far its window (the receiver of the log-text
// message), the start lines of the log and the logging keys of the console
// ini file. The drawn form, start-up, timers and shut-down build on this.
#pragma once

#include <string>

#include "platform/sys/Messages.h"

namespace ini {
class TIniFile;
}

class TMasterForm {
public:
  // Allocates the window on the calling (GUI) thread, makes it the main
  // window and writes the start lines to the log.
  TMasterForm();
  ~TMasterForm();
  TMasterForm(const TMasterForm&) = delete;
  TMasterForm& operator=(const TMasterForm&) = delete;

  sys::HWND Handle() const { return Handle_; }

  // Reads the console ini file's keys for this console (the section is the
  // console name): "Logging" and "TimingEnabled".
  void LoadINIfile(ini::TIniFile& iniFile, const std::string& section);

  // Log-text message (2279): LParam is the address of the text. Shown
  // through MessageProc when a displayed category is on; never written to
  // the log file.
  void umLog(sys::TMessage& msg);

private:
  void WndProc(sys::TMessage& msg);
  sys::HWND Handle_ = 0;
};
