// What the main form does with the engine link: the engine keys of the
// console ini file, the engine steps of the console's start-up, the engine
// connect handler, the engine work of the quarter-frame tick and the stop
// at shut-down. The main form calls these from its own handlers.
#pragma once

#include <string>

#include "platform/sys/Messages.h"

namespace ini {
class TIniFile;
}

// Reads "EngineIPAddress", "EngineComPort", "NoEngine", "PhotonsEnabled",
// "OptocoreVersion", "FourierInterface", "ToggleKCISyncSource" and the
// link's buffer limits "EngineInputBufferMB" and "EngineOutputBufferMB"
// (16 each) from the console's section. "Logging" also switches the engine
// error logging on.
void LoadEngineINIKeys(ini::TIniFile& iniFile, const std::string& section);

// The engine steps of InitialiseConsole: when the console has a local
// address, derives the engine address and looks for the host board port;
// then, unless the console runs without engine, starts the link (and the
// host board control), creates the card slots, suspends the sequence
// check, hooks the connect handler and resets the sequence.
// When waitForEngine is set, the connect handler posts window message 1325
// (continue start-up) to mainWindow.
void InitialiseEngineLink(sys::HWND mainWindow, bool waitForEngine);

// TMasterForm.EngineConnected.
void EngineConnected();

// The engine work of the quarter-frame tick: the link and host board
// service and the card slots on every tick, and the meter lists again when
// the engine came back; when the tick count divided by 4 has changed, the
// meter service, the meter bridge and the status poll.
void ServiceEngineOnTick(bool fourthTick);

// Shut-down: the engine is asked for the Optocore topology, the link and
// the host board control are stopped (later words are dropped), then the
// card slots are closed.
void StopEngineOnShutdown();
