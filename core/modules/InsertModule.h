// A hardware insert point of a channel (module type 8; band 0 insert A,
// band 1 insert B). The channel's signal leaves through output sockets of
// the IO racks (the send route) and comes back through input sockets (the
// return route). The module keeps both routes, the send and return gains,
// the return phase, its position in the channel path, the stem order in
// which a multi-leg channel's legs take consecutive sockets, and remote
// control of the sockets' preamp and output settings from the channel.
//
// Changes of "in" and of the position resend the channel path between the
// engine's deferred-processing brackets (0x0048 with 1, then 0), so that the
// engine applies them together. A route that a socket does not take comes
// back as 0 on its controller; nothing is reported. GUI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "core/model/Module.h"
#include "core/model/ControllerIDs.h"

namespace ci::insert {
constexpr uint8_t ReturnRoute = 0;
constexpr uint8_t ReturnGain = 1;
constexpr uint8_t ReturnPhase = 3;
constexpr uint8_t ReturnMeter = 48;  // 48 to 55, by leg
constexpr uint8_t SendGain = 60;
constexpr uint8_t SendMeter = 64;    // 64 to 71, by leg
// Settings of the return sockets, set from the channel.
constexpr uint8_t ListenSafe = 128;
constexpr uint8_t LineMic = 129;
constexpr uint8_t Phantom = 131;
constexpr uint8_t InputSRC = 132;
constexpr uint8_t AnalogGain = 134;
constexpr uint8_t InputPad = 137;
// Settings of the send sockets.
constexpr uint8_t OutputStLink = 138;
constexpr uint8_t OutputPad = 144;
constexpr uint8_t OutputSR = 147;
constexpr uint8_t MonoToStereo = 232;
constexpr uint8_t StemOrder = 233;
constexpr uint8_t SendRoute = Route;
}  // namespace ci::insert

class tController;
class tChannel;

// Socket routes: socket group in bits 24-31, socket in bits 16-23, leg in
// bits 8-15.
constexpr int32_t kFirstInputSocketRoute = 0x1C000000;
constexpr int32_t kLastInputSocketRoute = 0x4CFFFFFF;
constexpr int32_t kFirstOutputSocketRoute = 0x4D000000;
constexpr int32_t kLastOutputSocketRoute = 0x7EFFFFFF;
constexpr bool IsInputSocketRoute(int32_t r) { return r >= kFirstInputSocketRoute && r <= kLastInputSocketRoute; }
constexpr bool IsOutputSocketRoute(int32_t r) { return r >= kFirstOutputSocketRoute && r <= kLastOutputSocketRoute; }

class tInsertModule : public tModule {
public:
  static constexpr int kMeters = 8;

  tInsertModule(tConsoleList* aParent, const tControlID& anID);

  // Binds the controllers; insert A starts at position 4.
  void CreateControllers() override;
  // Corrects mono-to-stereo, then sends the send gain and the return route.
  void ResendControllers() override;
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ResultSignalID(tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;

  // The insert as a source: channel ID, insert band, leg and module type 8.
  int32_t GetSourceRouteID(int Leg = 0) const;
  // Routes the channel's legs to the output sockets from aRoute on; true
  // when the first socket took the insert.
  bool ConnectOutput(int32_t aRoute, bool FromSnapshot, bool Flag, bool UpdateOptionActive);
  void DisconnectOutput(int32_t aRoute, bool FromSnapshot, bool Flag, bool UpdateOptionActive);
  // Takes the return from the input sockets from aRoute on; false when the
  // first socket's channel does not exist.
  bool ConnectInput(int32_t aRoute);
  void DisconnectInput(int32_t aRoute);
  // Sends the source of each return position, then the return gain.
  void SendReturnRoute();

  tController* StemOrderControl = nullptr;     // 233
  tController* MonoToStereoControl = nullptr;  // 232
  tController* SendRouteControl = nullptr;     // 254
  tController* ReturnRouteControl = nullptr;   // 0
  tController* SendGainControl = nullptr;      // 60
  tController* ReturnGainControl = nullptr;    // 1
  tController* ReturnPhaseControl = nullptr;   // 3
  tController* SwitchControl = nullptr;        // 2
  tController* PositionControl = nullptr;      // 225
  std::array<tController*, kMeters> SendMeters{};    // 64-71
  std::array<tController*, kMeters> ReturnMeters{};  // 48-55

private:
  int StemOrder() const;
  int Positions() const;
  int StemLeg(int Position) const;
  bool BussOutput() const;
  void SendReturnGain();
  void SendSendGain();
  void RemoteControl(tController* Control, int32_t FirstRoute, uint8_t SocketModule);
  void ResendPath(bool PostFadeChanged);
};
