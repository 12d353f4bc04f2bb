// The IO device manager: ties the console's racks to the devices that
// serve them. It works on the session's configured devices (one per rack as
// the operator set the racks up, stored with the session:
// SessionDeviceList) and the devices that reported themselves on an
// engine port (DiscoveredDeviceList, never stored).
//
// Here is what creating a rack's device asks of it: a new device gets the
// default sockets of its type, and its rack takes the on-line state of a
// device already heard on that port. One manager for the whole run
// (IODeviceManager). GUI thread only.
#pragma once

#include <cstdint>
#include <string>

class tIODevice;
class tIODeviceList;
struct tNeridaSocketDataRec;

class tIODeviceManager {
public:
  // ---- Devices ----
  // A new device of the type on the port, with the default sockets of its
  // type, added to the list; a device the list held on that port is freed
  // (the list keeps one per port). Gives the new device.
  tIODevice* CreateDevice(tIODeviceList& List, uint8_t DeviceType, uint8_t PortNumber, uint8_t PortType);
  // The configured device of rack nRack (1 to 49; others give none) from
  // the rack's type and port, then the rack's on-line state from a device
  // heard on that port (CheckRackOnline).
  tIODevice* CreateDevice(int nRack);

  // Removes and frees the list's device on the port, when there is one.
  void DeleteDevice(tIODeviceList& List, int aPortType, int PortNumber);
  // The discovered device on the engine port: one of another type is
  // replaced, none is made (port type and number from the port).
  tIODevice* FindDeviceReceivedFrom(int EnginePortID, uint8_t DeviceType);
  // Both lists hold a device on the port and they are the same device.
  bool PortConformed(int aPortType, int PortNumber) const;

  // ---- On-line state ----
  // When a discovered device sits on the port, its rack takes the device's
  // on-line state.
  void CheckRackOnline(int PortType, int PortNumber);
  // Once a second: a Vessik device silent since its last discovery message
  // goes off line at the sixth check, and its rack with it.
  void ServiceAYTs();

  // ---- Device messages (engine chat kinds 13 and 14) ----
  // One message from an engine port: discovery (announce, socket report)
  // or control (a device's value, echoed back and logged, applied to no
  // controller). Messages from anything but an engine port are refused
  // and logged.
  void ReceiveDeviceMessage(int EnginePortID, int MessageType, const uint8_t* Message, int MessageLength);
  // Every device message sent or received goes to the log.
  bool Logging = false;

  // A Nerida card's report of one socket (the card slots' event).
  void ReceiveKciNeridaSocketData(int KCISlotNumber, int SocketNumber, const tNeridaSocketDataRec& Data,
                                  bool FirstMessage, bool FullControl);

  // The sockets a new device of its type has (counts and socket types).
  static void SetDefaultSockets(tIODevice& Device);

  // ---- Control values to the devices ----
  // A socket value for the device on the port (the socket modules' sender,
  // through ModelScreenHooks.SendIODeviceControllerValue). A card slot's
  // Nerida card keeps the gain, pad and phantom of the socket and gets its
  // mic-pre settings; any other device that was heard and is on line gets
  // the 8-byte record: queued when the device has a control queue (only the
  // latest value per socket and parameter waits for the next burst), at
  // once otherwise. A device not heard gets nothing. One off line keeps
  // its latest value per socket and parameter when it has a control queue
  // and its rack is not in receive only: the values go out through the
  // throttle when it is back under full control.
  void SendControllerValue(uint8_t aPortType, uint8_t PortNumber, float Value, uint16_t Socket, uint8_t Parameter);
  void SendRemoteControllerValue(uint8_t aPortType, uint8_t PortNumber, float Value, uint16_t Socket,
                                 uint8_t Parameter);
  void SendKCIControllerValue(int Slot, uint8_t Parameter, float Value, uint16_t Socket);
  // Every 10 ms tick: a burst of queued records to each device on line, a
  // Vessik device every VessikInterval ticks, a Nerida card every
  // DanteMessageInterval ticks; the first burst goes on the first tick.
  void ServiceDeviceQueues();

  // Settings from the console ini file: records per burst and the ticks
  // between Nerida bursts.
  int VessikMessageRate = 2;
  int DanteMessageRate = 9;
  int DanteMessageInterval = 10;
  // Ticks left before the next burst.
  int VessikThrottleIntervalCount = 0;
  int DanteThrottleIntervalCount = 0;

private:
  // The rack on the device's engine port is marked present and answering
  // (on) or no longer answering (off); a Vessik device also names its
  // rack's reported type.
  void SetRackOnline(const tIODevice& Device, bool IsOnLine);
  void ReceiveDiscoveryMessage(int EnginePortID, int Length, const uint8_t* Message);
  void ReceiveSocketReport(tIODevice& Device, int Length, const uint8_t* Message);
  void ReceiveControlMessage(int EnginePortID, int Length, const uint8_t* Message);
  void SendDiscoveryReply(int EnginePortID, uint8_t SubType);
  void SendDeviceMessage(int EnginePortID, int MessageType, const uint8_t* Data, int Length);
  void LogDeviceMessage(const std::string& Prefix, int MessageType, const uint8_t* Data, int Length) const;
};

extern tIODeviceManager IODeviceManager;

// Connects the manager where the program starts: the socket modules' IO
// device values come to SendControllerValue.
void InstallIODeviceManager();
