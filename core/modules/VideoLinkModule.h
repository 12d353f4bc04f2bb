// The video link module (one per video link channel, at most three): it
// commands the video link device on the engine's IO. The device answers
// every command with an acknowledge; until that comes the command is
// repeated, and the commands behind it wait in a queue, so that the device
// never sees them out of order. The queue and the waiting command live in
// module 0. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/lib/FiFo.h"
#include "core/model/Module.h"
#include "core/engine/EngineHeader.h"

class tVideoLinkModule : public tModule {
public:
  // The device's command numbers (the engine parameter of a command).
  enum : uint8_t { vcNetOutput = 2, vcCameraFormat = 4, vcCameraMirror = 5, vcScreenSource = 6, vcExtOutput = 7 };
  // Service runs (every 40 ms) before an unacknowledged command goes again.
  static constexpr int32_t kAckWaitRuns = 5;
  static constexpr int32_t kQueueEntries = 256;

  tVideoLinkModule(tConsoleList* aParent, const tControlID& anID);
  ~tVideoLinkModule() override;

  void CreateControllers() override;
  void ResendControllers() override;
  void ProcessOutput(tController* Control) override;

  bool SwitchScreenSource(int nChannel);
  void ProcessScreenSource();
  void SwitchExtOutput(int32_t Route);
  void SwitchNetOutput(int nChannel, bool FromSnapshot);
  void ConnectNetInput(int32_t aRoute);
  void ConnectNetOutput(bool Connect);
  void SendCommand(const tEngineHeader& Header, uint32_t Data);

  // From the engine receive dispatcher: a message of the video link band.
  static void ReceiveAcknowledge(const tEngineHeader& Header, uint32_t Data);
  // Every fourth 10 ms tick of the main loop.
  static void ServiceCommands();
  // The header of command number Command.
  static tEngineHeader CommandHeader(uint8_t Command);

  tController* ScreenSourceRouteControl = nullptr;
  tController* ScreenSourceSwitchControl = nullptr;
  tController* ScreenSelfControl = nullptr;
  tController* NetOutputControl = nullptr;
  bool NetOutputConnected = false;
  std::unique_ptr<tLongFiFo> CommandFiFo;
  tEngineHeader HeaderWaitingAck;
  uint32_t DataWaitingAck = 0;
  int32_t AckWaitCount = 0;

private:
  int OwnChannel() const { return ID.Channel; }
  void Command(uint8_t Number, uint32_t Data);
  void SendWaiting(const tEngineHeader& Header, uint32_t Data);
};

// The video link modules by channel number, and the last screen-source
// command value sent (0, nothing on the screen, before the first).
extern std::array<tVideoLinkModule*, 3> VideoLinkModules;
extern int32_t LastScreenSourceSent;
