// The numbers the device links speak: the engine host board's message
// headers, the card messages and card types of the card slots, and the
// commands and status codes of the microcontrollers' serial boot loader.
#pragma once

#include <cstdint>

// ---- Engine host board messages (header byte) ----
namespace HostMsg {
constexpr uint8_t AYT = 0;
constexpr uint8_t Restart = 1;
constexpr uint8_t Error = 2;
constexpr uint8_t Boot = 4;
constexpr uint8_t Echo = 5;
constexpr uint8_t UpdateHostFPGA = 39;
constexpr uint8_t UpdateUSBAudio = 40;
constexpr uint8_t UpdateXMOS = 41;
constexpr uint8_t Status = 60;
constexpr uint8_t SampleRate = 61;
constexpr uint8_t ResetEngine = 62;
constexpr uint8_t UpdateEngineFPGA = 63;
constexpr uint8_t SyncSource = 64;
constexpr uint8_t Temperature = 65;
constexpr uint8_t Voltages = 66;
constexpr uint8_t IPAddress = 68;
constexpr uint8_t SubnetMask = 69;
constexpr uint8_t UDPorTCP = 70;
constexpr uint8_t SetDateTime = 71;
constexpr uint8_t RecoveryState = 80;
}  // namespace HostMsg

// ---- Card messages (code byte of a card-slot message) ----
namespace KCIMsg {
constexpr uint8_t EnterBootLoader = 4;
constexpr uint8_t MessageError = 2;
constexpr uint8_t ResetDefaults = 6;
constexpr uint8_t KCIStatus = 30;
constexpr uint8_t KelvraControl = 31;
constexpr uint8_t SyncSource = 33;
constexpr uint8_t MADIMode = 35;
constexpr uint8_t MADIConnection = 36;
constexpr uint8_t InputSR = 37;
constexpr uint8_t CardStatus = 38;
constexpr uint8_t UpdateFPGA = 39;
constexpr uint8_t RackType = 40;
constexpr uint8_t RackSlot = 41;
constexpr uint8_t RackCode = 42;
constexpr uint8_t RackVoltage = 43;
constexpr uint8_t InputSRC = 45;
constexpr uint8_t ClearToSend = 50;
constexpr uint8_t MADIPortMode = 53;
constexpr uint8_t MADISMUX = 55;
constexpr uint8_t NetworkID = 56;
constexpr uint8_t DanteMessage = 65;
constexpr uint8_t DanteTallies = 66;
constexpr uint8_t AMMMeter = 72;
constexpr uint8_t AVBSampleRate = 81;
constexpr uint8_t AVBNetworkMode = 82;
constexpr uint8_t KlangIPAddress = 96;
constexpr uint8_t KlangSerialNumber = 97;
constexpr uint8_t KlangDeviceName = 98;
constexpr uint8_t KlangVersion = 99;
constexpr uint8_t KlangWriteLog = 100;
constexpr uint8_t KlangExternalControlPort = 101;
}  // namespace KCIMsg

// Single link bytes a card sends where a message would start.
namespace KCILink {
constexpr uint8_t InApplication = 0xAA;
constexpr uint8_t InBootLoader = 0xCC;
}  // namespace KCILink

// ---- Card types reported in the card status ----
namespace KCICard {
constexpr uint8_t MADI = 20;
constexpr uint8_t MADI2 = 24;
constexpr uint8_t Nerida = 31;
// Types that the slot treats as no card.
constexpr bool CountsAsEmpty(uint8_t t) { return t == 28 || t == 32 || t == 35; }
constexpr bool IsMADI(uint8_t t) { return t == MADI || t == MADI2; }
}  // namespace KCICard


// ---- Serial boot loader of the microcontrollers ----
namespace TivaCmd {
constexpr uint8_t Ping = 0x20;
constexpr uint8_t Download = 0x21;
constexpr uint8_t Run = 0x22;
constexpr uint8_t GetStatus = 0x23;
constexpr uint8_t SendData = 0x24;
constexpr uint8_t Reset = 0x25;
constexpr uint8_t Nak = 0x33;
constexpr uint8_t Success = 0x40;
constexpr uint8_t UnknownCommand = 0x41;
constexpr uint8_t BadCommand = 0x42;
constexpr uint8_t BadAddress = 0x43;
constexpr uint8_t FlashFailure = 0x44;
constexpr uint8_t AutoBaud = 0x55;
constexpr uint8_t NotBootLoader = 0xAA;
constexpr uint8_t Ack = 0xCC;
// The updater's own abort reasons.
constexpr uint8_t RetriesExceeded = 253;
constexpr uint8_t Timeout = 254;
constexpr uint8_t BadDataReceived = 255;
// The refused-image reason (an image the loader could not take).
constexpr uint8_t BadImage = 252;
}  // namespace TivaCmd

// File-update packet kinds (after the update header byte).
namespace TivaPacket {
constexpr uint8_t Start = 0;
constexpr uint8_t Data = 1;
constexpr uint8_t End = 2;
constexpr uint8_t EraseProgress = 3;
}  // namespace TivaPacket
