// The glue of the engine link: the engine's address and the host board's
// serial port at start-up, start and stop of the link and the host board
// control, the word and message bridge of the message layer, and the
// adaptive meter update interval.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TEngineMessengerForm;

// Console ini key "EngineIPAddress" (empty: derived from the own address).
extern std::string EngineIPAddress;
// Console ini key "EngineComPort" (0: none known).
extern int EngineComPort;
// TCP port of the engine host (52000; tests and demo runs move it).
extern uint16_t EnginePort;
// Limits of the link's input and output buffers in bytes (16 MiB each).
extern size_t EngineInBufferLimit;
extern size_t EngineOutBufferLimit;
// The engine link form; null when not started or closed.
extern TEngineMessengerForm* EngineMessengerForm;
// The meter update interval last sent with 0x0C10 (0 before the first).
extern float MeterUpdateInterval;

bool SetEngineIPAddress();
void FindEngineHostComPort();
// With a host board port: creates the host board control (EngineHostHooks);
// then the link.
void StartEngineLink();
// Frees the host board control, then closes the link.
void StopEngineLink();
void ShowEngineMessenger(bool show);
void Engine_SendWord(uint32_t value);
// One whole message at once (the layer's senders use this).
void Engine_SendWords(const uint32_t* words, int count);
// The host board's engine reset; its keep-alive count and received
// messages (every tick). Nothing without a host board.
void ResetEngineHost();
void ServiceEngineHost();
uint8_t EngineOutputQueueUsed();
void EngineQueueSizes(int& in, int& out);
void AdjustMeterUpdateRate(bool overrun);
// Puts the meter-rate state back to program start.
void ResetMeterUpdateRate();

// The engine host board, which the device links drive above this layer:
// InstallEngineHostLink (links/devices/HestorHost) fills these where the main
// form starts. Unset: no host board, nothing done.
struct tEngineHostHooks {
  // Creates the host board control on a port (TCP chosen, its recovery
  // state read, its engine events hooked to tHestorMessageHandler).
  std::function<void(int ComPort)> Start;
  std::function<void()> Stop;
  std::function<void()> ResetEngine;
  // Its keep-alive count and received messages, every tick.
  std::function<void()> Service;
  // The link that comes next is TCP.
  std::function<void()> UseTCP;
};
extern tEngineHostHooks EngineHostHooks;

// The host board's port in a serial port list ("<number> <device name>" per
// entry): the first USB serial entry's number, 0 when that entry has none.
// False, and Port untouched, without a USB serial entry.
bool EngineHostComPortIn(const std::vector<std::string>& Ports, int& Port);

// The host board's engine events.
class tHestorMessageHandler {
public:
  static void SampleRateChange() {}
  // Bits 0 to 2 of the low byte: FPGA 1 to 3 running.
  static void EngineResetComplete(int running);
};
