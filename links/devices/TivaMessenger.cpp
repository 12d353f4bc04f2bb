/*
 * Moves boot loader bytes between an updater and its link, which is either a card slot's messenger
 * or a serial port. Without a link both directions return 0, so the updater sees silence.
 */
#include "links/devices/TivaMessenger.h"

#include "core/lib/ComPorts.h"
#include "core/lib/Log.h"
#include "links/devices/KCIMessenger.h"

int tTivaEthernetMessenger::Send(const void* buffer, int count) {
  // Goes straight to the connection, so messages still waiting in the output queue are sent after
  // these bytes.
  return KCIMessenger ? KCIMessenger->SendBuffer(buffer, count) : 0;
}

int tTivaEthernetMessenger::Receive(void* buffer, int count) {
  return KCIMessenger ? KCIMessenger->ReceiveBuffer(buffer, count) : 0;
}

void DebugDisplay(const std::string& prefix, const void* buffer, int count) {
  std::string text = prefix;
  const auto* p = static_cast<const uint8_t*>(buffer);
  for (int i = 0; i < count; ++i) text += std::to_string(p[i]) + " ";
  if (MessageProc) MessageProc(text);
}

int tTivaSerialMessenger::Send(const void* buffer, int count) {
  if (!ComPort || count <= 0) return 0;
  return ComPort->Send(buffer, count);
}

int tTivaSerialMessenger::Receive(void* buffer, int count) {
  if (!ComPort || count <= 0) return 0;
  return ComPort->Receive(buffer, count);
}
