/*
 * Finds where the engine is, then opens, feeds and closes the one link to it. The address and port
 * functions fill globals that StartEngineLink reads, so they have to run first. Messages pass
 * through the global EngineMessengerForm, and host board calls through EngineHostHooks; while
 * either is unset, its calls do nothing. The meter functions share a step counter that turns input
 * backlog into an update interval for the engine.
 */
#include "core/engine/EngineEthernet.h"

#include "core/engine/EngineIDs.h"

#include <cstring>

#include "core/lib/ComPorts.h"
#include "core/lib/Log.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineIDs.h"
#include "core/engine/EngineMessenger.h"
#include "platform/net/Net.h"
#include "platform/sys/Sys.h"

std::string EngineIPAddress;
int EngineComPort = 0;
uint16_t EnginePort = 52000;
size_t EngineInBufferLimit = 16u << 20;
size_t EngineOutBufferLimit = 16u << 20;
TEngineMessengerForm* EngineMessengerForm = nullptr;
tEngineHostHooks EngineHostHooks;
float MeterUpdateInterval = 0;

namespace {
int MeterPreviousBacklog = 0;
int MeterStepCounter = 0;
}  // namespace

bool SetEngineIPAddress() {
  uint32_t a = 0;
  if (!net::ParseIPv4(LocalIPAddress, a) || a == 0 || a == net::NoAddress) return false;
  // The engine is taken to sit one above the console: last octet 10 gives 11, while 254 gives 255
  // and is refused.
  uint32_t last = (a & 0xFF) + 1;
  // A last octet of 0 or 255 is no engine host's address: the network or
  // broadcast address. The engine's address must then be set by hand.
  if (last >= 255) {
    LogLine("Engine address not derived from " + LocalIPAddress +
            ": the next address is no host address; set \"EngineIPAddress\"");
    return false;
  }
  EngineIPAddress = net::FormatIPv4((a & 0xFFFFFF00u) | last);
  return true;
}

bool EngineHostComPortIn(const std::vector<std::string>& Ports, int& Port) {
  for (const std::string& entry : Ports) {
    size_t blank = entry.find(' ');
    if (blank == std::string::npos) continue;
    if (entry.compare(blank + 1, 6, "USBSER") != 0) continue;
    try {
      size_t used = 0;
      int n = std::stoi(entry.substr(0, blank), &used);
      // Only a wholly numeric prefix counts: "3 USBSER000" gives 3, "3x USBSER000" gives 0. Either
      // way the search ends here.
      Port = used == blank ? n : 0;
    } catch (...) {
      Port = 0;
    }
    return true;
  }
  return false;
}

void FindEngineHostComPort() {
  std::vector<std::string> ports;
  EnumerateComPorts(ports);
  // The result can be ignored: without a USB serial entry, a port set earlier stays.
  EngineHostComPortIn(ports, EngineComPort);
}

void StartEngineLink() {
  // The host board: TCP chosen, its recovery state asked, its engine
  // events hooked to the message handler.
  if (EngineComPort > 0 && EngineHostHooks.Start) EngineHostHooks.Start(EngineComPort);
  if (!EngineIPAddress.empty() && !EngineMessengerForm) {
    EngineMessengerForm = new TEngineMessengerForm(EngineIPAddress, EnginePort);
    EngineMessengerForm->FormCreate();
  }
}

void StopEngineLink() {
  if (EngineHostHooks.Stop) EngineHostHooks.Stop();
  TEngineMessengerForm* form = EngineMessengerForm;
  // Cleared before closing, because FormClose services window messages while it waits, and code
  // run from there must find no link.
  EngineMessengerForm = nullptr;
  if (form) {
    form->FormClose();
    delete form;
  }
}

void ShowEngineMessenger(bool) {}

void Engine_SendWord(uint32_t value) {
  if (EngineMessengerForm) EngineMessengerForm->SendEthernetLong(value);
}

void Engine_SendWords(const uint32_t* words, int count) {
  if (EngineMessengerForm) EngineMessengerForm->SendEthernetWords(words, count);
}

void ResetEngineHost() {
  if (EngineHostHooks.ResetEngine) EngineHostHooks.ResetEngine();
}

void ServiceEngineHost() {
  if (EngineHostHooks.Service) EngineHostHooks.Service();
}

uint8_t EngineOutputQueueUsed() { return EngineMessengerForm ? EngineMessengerForm->OutputQueueUsed() : 0; }

void EngineQueueSizes(int& in, int& out) {
  // Without a link both arguments keep the caller's values.
  if (!EngineMessengerForm) return;
  in = EngineMessengerForm->InputQueued();
  out = EngineMessengerForm->OutputQueued();
}

void ResetMeterUpdateRate() {
  MeterPreviousBacklog = 0;
  MeterStepCounter = 0;
  // No step uses 0, so the next interval chosen counts as a change and is sent.
  MeterUpdateInterval = 0;
}

void AdjustMeterUpdateRate(bool overrun) {
  if (!EngineMessengerForm) return;
  int b = EngineMessengerForm->InputQueued();
  // Steps up only when an overrun meets a backlog that was already there and grew; an overrun with
  // a steady backlog leaves the counter alone.
  if (overrun && MeterPreviousBacklog > 0 && b > MeterPreviousBacklog)
    ++MeterStepCounter;
  else if (MeterStepCounter > 0 && !overrun && (b == 0 || b < MeterPreviousBacklog))
    --MeterStepCounter;
  MeterPreviousBacklog = b;
  float interval = MeterUpdateInterval;
  // Counts between the steps keep the current interval, which prevents flapping: 0.08 set at 10
  // holds at 9 to 1 and returns to 0.04 only at 0 with an empty queue.
  if (MeterStepCounter == 0 && b == 0)
    interval = 0.04f;
  else if (MeterStepCounter == 10)
    interval = 0.08f;
  else if (MeterStepCounter == 20)
    interval = 0.16f;
  else if (MeterStepCounter > 30)
    interval = 0.255f;
  if (interval != MeterUpdateInterval) {
    MeterUpdateInterval = interval;
    uint32_t bits;
    // The value travels as the float's raw bits in one data word.
    std::memcpy(&bits, &interval, 4);
    tEngineHeader h;
    Engine_SetID(engineid::MeterUpdateRate, h);
    Engine_SendIDValueIfSet(h, bits);
    if (LogEngine && MessageProc) MessageProc("MeterUpdateRate " + std::to_string(interval));
  }
}

void tHestorMessageHandler::EngineResetComplete(int running) {
  int low = running & 0xFF;
  if (low == 7) {
    if (MessageProc) MessageProc("Engine restarted successfully");
  } else {
    std::string text = "Engine did not restart all FPGAs: ";
    // A clear bit names its FPGA: 5 (binary 101) reports "2 not started".
    if (!(low & 1)) text += "1 ";
    if (!(low & 2)) text += "2 ";
    if (!(low & 4)) text += "3 ";
    text += "not started";
    if (MessageProc) MessageProc(text);
  }
  // A partial restart also completes the awaited reset; the message alone tells the difference.
  if (AwaitedReply.IDlo() == engineid::ResetEngine) ReplyStatus = esAckOK;
}
