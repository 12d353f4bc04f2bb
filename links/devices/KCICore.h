// The engine's two card slots (engine ports 32 and 33) and the routines
// around them: card message names, the tunnel of engine messages to a
// card's network messages and back, the card-type to IO-device-type maps
// and the rules for which card may sit in which rack slot.
//
// tKCISlot keeps what the card reports, paces its output by the card's
// clear-to-send, polls it once a second and runs its code and FPGA updates.
// Everything here runs on the GUI thread: Service from the quarter-frame
// tick, sends from commands, screens and the engine message sender. The
// slot's events are set by the IO screens; an unset event is skipped.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "links/devices/TivaUpdateUnit.h"
#include "core/engine/EngineHeader.h"
#include "core/model/IODevices.h"
#include "core/model/RackTypes.h"

class TKCIMessengerForm;
class tTivaEthernetMessenger;
struct tEngineMessage;

enum tKCISRCState : uint8_t { src_Off, src_Down, src_Up };
enum tAVBSampleRate : uint8_t { avb_96, avb_48, avb_Mixed };

struct tNeridaSocketDataRec {
  int32_t SocketType = 51;
  float Gain = 0;
  bool Pad = false;
  bool Phantom = false;
  bool Src = false;
  bool DataDirty = false;
};

struct tNeridaDataRec {
  std::array<tNeridaSocketDataRec, 64> SocketData{};
  std::string SpidVersion;
};

// Sent on the wire byte for byte (14 bytes).
struct tKlangIPRec {
  uint8_t NetworkPort = 0;
  uint32_t IPAddress = 0;  // the address's first byte the most significant; sent first
  uint32_t SubnetMask = 0;
  uint32_t GateWay = 0;
  uint8_t DHCPUsage = 0;
};
constexpr int kKlangIPRecBytes = 14;

struct tKlangDataRec {
  std::string DeviceName;    // up to 64 characters
  std::string SerialNumber;  // up to 24
  std::array<uint8_t, 3> Version{};
  uint8_t ExternalDeviceCode = 0;
  std::array<uint16_t, 2> ExternalControlPorts{};  // send, receive
  std::array<tKlangIPRec, 2> IPData{};
};

// Unit switches: "ToggleKCISyncSource" is read by the engine layer's ini
// step; "DanteTalliesExpected" by the rack table's. Card-slot logging is the
// log's "d".
bool KCILogging();

// The KCI card type of a Nerida (Dante) card.
constexpr uint8_t kNeridaCardType = 31;
// The KCI card type of a KLANG card.
constexpr uint8_t kKlangCardType = 36;

class tKCISlot {
public:
  // Opens the slot unless the console runs without an engine or has no
  // engine address.
  explicit tKCISlot(int slotNumber);
  ~tKCISlot();
  tKCISlot(const tKCISlot&) = delete;
  tKCISlot& operator=(const tKCISlot&) = delete;

  void Open();
  void Close();
  // Frames the payload (code, data) and queues it on the messenger.
  void Send(const std::string& payload);
  void Receive(const std::string& payload);
  // Once per quarter-frame tick.
  void Service();
  void Clear();
  void SendAutoBaud();
  void SetSyncSource(bool Active);
  void SetMADITransmitMode(tMADITransmitMode mode);
  void SendMADIPortMode(uint8_t mode);
  void ResetCardDefaults();
  void RequestCardStatus();
  int GetIODeviceType();
  // The card in this slot can stand for a rack of that IO device type.
  bool HoldsDeviceType(int deviceType) const;
  void RefreshIODeviceData(int rack);
  bool MADISRCValid() const;
  void RequestKlangData();
  void SendKlangIPAddress(uint8_t CmdType, const tKlangIPRec& rec);
  void SendKlangDeviceName(const std::string& name);
  void SendKlangExternalControlPorts(uint16_t sendPort, uint16_t receivePort);
  void ReplyKlangIPAddressRequest();
  void SendAVBSampleRate(tAVBSampleRate v);
  void SendAVBNetworkMode(uint8_t v);
  tNeridaSocketDataRec* GetNeridaSocketData(int socket);
  std::string GetNeridaSpidVersion();
  void SetDanteIoGain(int socket, float value);
  void SetDanteIoPhantom(int socket, bool value);
  void SetDanteIoPad(int socket, bool value);
  void SendDanteMicPreMessage(int socket);
  void RequestNeridaData();
  // Code update through the boot loader. False (reason through
  // MessageProc, finish event with tu_SizeError) when the file is missing
  // or the image is refused, or when an update already runs.
  bool UpdateCode(const std::string& fileName, tTivaUpdateEvent finish, tTivaUpdateEvent progress);
  bool UpdateFPGA(const std::string& fileName, tTivaUpdateEvent finish, tTivaUpdateEvent progress);
  bool CodeUpdateRunning() const { return CodeUpdater != nullptr; }
  // The card has answered the slot's polls within their allowance.
  bool OnLine() const { return Messenger_ != nullptr && AYTFailCount < AYTFailMax; }
  // The running code update's last status text; empty when none runs.
  std::string CodeUpdateStatus() const;
  void ViewLog(bool show);
  static uint8_t GetChecksum(const std::string& s);

  // ---- Reported state ----
  const uint8_t SlotNumber;
  uint8_t CardType = 0;
  uint8_t CardVersion = 0;
  uint8_t Temperature = 0;
  std::string FPGAVersion = std::string(10, ' ');
  uint32_t CardSampleRate = 0;
  std::array<uint32_t, 8> InputSampleRates{};
  uint8_t SyncSource = 0;
  bool SyncSourceActive = false;
  bool SRCActive = false, SRCError = false;
  tKCISRCState SRCState = src_Off;
  std::array<uint8_t, 2> MADIChannelCount{};
  std::array<bool, 2> MADITrue96{};
  std::array<uint8_t, 2> MADIConnection{};
  bool IODeviceDataChanged = false;
  tIODeviceData IODeviceData;
  std::unique_ptr<tKlangDataRec> KlangData;
  tAVBSampleRate AVBSampleRate = avb_96;
  uint8_t AVBNetworkMode = 0;
  TKCIMessengerForm* Messenger() const { return Messenger_.get(); }
  bool InBootLoader = false;
  bool ClearToSend = false;
  std::string ReceiveBuffer;
  int nRack = -1;
  int AYTQFCount = 0, AYTFailCount = 0;
  const int AYTFailMax = 5;
  int ClearToSendFailCount = 0;
  int SRCTimerCount = 0;
  tMADITransmitMode MADITransmitMode = madi48k;
  std::unique_ptr<tNeridaDataRec> NeridaData;

  // ---- Events (IO screens and rack table users) ----
  std::function<void(int nRack, uint8_t NetworkID)> fOnNetworkIDReceived;
  std::function<void(int nRack)> fOnKCIcardOnLine;
  std::function<void(int nRack, int nKCISlot, const std::string& MADIMessage)> fOnMADIMessageReceived;
  std::function<void(int nRack, const tIODeviceData& DeviceData)> fOnRackDeviceDataReceived;
  std::function<void(int nRack, int nSocket, int ShareValue)> fOnAMMShareMeterReceived;
  std::function<void(int nRack, int KlangMessageType, int AckCode)> fOnKlangMessageReceived;
  std::function<void(int KCISlotNumber, int SocketNumber, const tNeridaSocketDataRec& socketData,
                     bool FirstMessage, bool fullControl)>
      fOnKciNeridaSocketDataReceived;

  static constexpr size_t kReceiveBufferCap = 64 * 1024;
  static constexpr int kTicksPerSecond = 100;
  static constexpr int kClearToSendMaxTicks = 1000;
  static constexpr int kOutputHoldBytes = 512;
  static constexpr uint32_t kBootLoaderEntryMs = 1000;

private:
  void Parse();
  void ProcessCardStatus(uint8_t type, uint8_t version, uint32_t rate, const std::string& fpga, uint8_t temperature);
  void UpdatePortSampleRate();
  void ClearIODeviceData();
  void ClearKlangData();
  void ClearDanteData();
  void ResetLink();
  void ReceiveKlang(uint8_t code, const std::string& payload);
  void ReceiveDante(const std::string& payload);
  void SendDanteCommand(uint8_t command, uint8_t socket, uint8_t socketType, const std::string& data);
  void CodeUpdateEnded(float progress, tTivaUpdateError code);
  void FPGAUpdaterFinished(float progress, tTivaUpdateError code);
  std::string Log(const std::string& dir, const std::string& payload) const;

  std::unique_ptr<TKCIMessengerForm> Messenger_;
  std::unique_ptr<tTivaEthernetMessenger> UpdateMessenger;
  std::unique_ptr<tTivaUpdater> CodeUpdater;
  std::unique_ptr<tTivaFileUpdater> FPGAUpdater;
  // Updaters that have ended, freed at the next service: their end is
  // reported from inside them.
  std::unique_ptr<tTivaUpdater> endedCode_;
  std::unique_ptr<tTivaFileUpdater> endedFPGA_;
  std::unique_ptr<tTivaEthernetMessenger> endedMessenger_;
  tTivaUpdateEvent CodeUpdateFinishedEvent, FPGAUpdateFinishedEvent;
  bool overflowLogged_ = false;
};

// The two slots; null until CreateKCISlots and after FreeKCISlots.
extern tKCISlot* KCISlots[2];
void CreateKCISlots();
void FreeKCISlots();
void ServiceKCISlots();

std::string KCIMessageName(uint8_t code);
uint16_t EngineIDToKCICode(uint16_t engineID, uint16_t channel);
// False when the code is not one of the table's.
bool KCICodeToEngineID(uint16_t code, tEngineHeader& header);
uint16_t KCIWordChecksum(const uint16_t* words, int count);
// A module-11 message for slot 0 or 1 (Band 32 or 33), data as the engine
// words carry it.
void SendEngineMessageToKCISlot(const tEngineHeader& header, const uint32_t* data, int bytes);
// A card network message (16-bit words) as an engine message record, with
// every whole data word it carries; all zero for a code not in the table.
void UnpackKCIEngineMessage(const std::string& networkMessage, tEngineMessage& message);
void SetKCISlotsSyncSource(int enginePort);
// The card type in slot 0 or 1, 0 without a slot or card.
int KCISlotCardType(int slot);
// Hands the engine link its way to the card slots (EngineCardSlotHooks);
// every slot does so as it starts, and the main form where it starts.
void InstallCardSlotLink();
bool KCISlotHoldsDeviceType(int slot, int deviceType);
int KCICardTypeToIODeviceType(int cardType);
int IODeviceTypeToKCICardType(int deviceType);
bool KCICardAllowedInSlotType(int slot, int cardType);
bool RackSlotAcceptsCard(int rack, int slot, int cardType);
