// The transport of a microcontroller code update: the boot loader's bytes
// go straight to the card slot's connection, and its replies are taken from
// the slot's input queue. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

class TKCIMessengerForm;

class tTivaMessenger {
public:
  virtual ~tTivaMessenger() = default;
  // Bytes handed to the link, 0 when there is none.
  virtual int Send(const void* buffer, int count) = 0;
  // Up to count received bytes, 0 when none are waiting.
  virtual int Receive(void* buffer, int count) = 0;
};

class tTivaEthernetMessenger : public tTivaMessenger {
public:
  // The slot's messenger; held, never owned.
  explicit tTivaEthernetMessenger(TKCIMessengerForm* messenger) : KCIMessenger(messenger) {}
  int Send(const void* buffer, int count) override;
  int Receive(void* buffer, int count) override;

  TKCIMessengerForm* KCIMessenger;
};

class tComPort;

// The service tools' transport: the boot loader's bytes go straight to a
// surface serial port and its replies are read from that port's input
// queue.
class tTivaSerialMessenger : public tTivaMessenger {
public:
  // The port; held, never owned (null: nothing moves).
  explicit tTivaSerialMessenger(tComPort* port) : ComPort(port) {}
  int Send(const void* buffer, int count) override;
  int Receive(void* buffer, int count) override;

  tComPort* ComPort;
};

// Passes the prefix and the bytes in decimal, each followed by a blank, to
// MessageProc.
void DebugDisplay(const std::string& prefix, const void* buffer, int count);
