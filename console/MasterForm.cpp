#include "console/MasterForm.h"

#include "automation/AutomationState.h"
#include "core/lib/ISAserial.h"
#include "core/modules/AudioModules.h"
#include "core/lib/Log.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "links/engine/EngineHooks.h"
#include "core/lib/Utils.h"
#include "platform/ini/IniFile.h"

TMasterForm::TMasterForm() {
  Handle_ = sys::AllocateHWnd([this](sys::TMessage& m) { WndProc(m); });
  MainWindowHandle = Handle_;
  // The engine layer sits below the console types and value routines; it
  // reaches them through its hooks.
  EngineHooks::PostOverload = [](uint8_t code, int param) { PostOverload(code, param); };
  SurfaceOverloadProc = [](uint8_t code, int32_t param) { PostOverload(code, param); };
  // Channels create their modules through the factory, and every control
  // reads the automation clock, from the start.
  InstallModuleFactory();
  ConnectAutomationToRTControls();
  EngineHooks::BCDDateToStr = [](uint32_t date) {
    return BCDDateToStr({static_cast<uint8_t>(date), static_cast<uint8_t>(date >> 8),
                         static_cast<uint8_t>(date >> 16), static_cast<uint8_t>(date >> 24)});
  };
  uint16_t build = 0;
  AppendToLogFile("");
  LogLine("starting software version " + GetFileVersionStr("", build));
}

TMasterForm::~TMasterForm() {
  sys::HWND expected = Handle_;
  MainWindowHandle.compare_exchange_strong(expected, 0);
  sys::DeallocateHWnd(Handle_);
}

void TMasterForm::LoadINIfile(ini::TIniFile& iniFile, const std::string& section) {
  SetLoggingCategories(iniFile.ReadString(section, "Logging", ""));
  SetTimingEnabled(iniFile.ReadInteger(section, "TimingEnabled", 0));
}

void TMasterForm::umLog(sys::TMessage& msg) {
  if (!msg.LParam || !LogTextShown()) return;
  const auto& text = *reinterpret_cast<const std::string*>(msg.LParam);
  if (MessageProc) MessageProc(text);
}

void TMasterForm::WndProc(sys::TMessage& msg) {
  switch (msg.Msg) {
    case sys::UM_LOG:
      umLog(msg);
      break;
    default:
      break;
  }
}
