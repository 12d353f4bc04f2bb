// The direct output of a channel (module type 14): routes the channel's
// legs, in stem order, to consecutive destinations (output sockets, or the
// inputs of effect, graphic EQ and FennikRack channels), sets their level,
// tap point and on state, mirrors pad, sample-rate conversion and stereo
// link onto the sockets, and gives the channel a mix-minus buss on request.
//
// A destination learns its source through its own source route controller;
// its module makes the engine connection and adds the entry to this
// channel's OutputSockets, which this module reads and never edits.
//
// GUI thread only, inside controller processing.
#pragma once

#include <array>
#include <cstdint>

#include "core/model/Module.h"

class tChannel;
class tController;
class tPannerModule;
struct tEngineHeader;

class tOutputModule : public tModule {
public:
  using tModule::tModule;
  ~tOutputModule() override;

  void CreateControllers() override;
  // Mono-to-stereo put right, the mix-minus node sent, the tModule resend,
  // then the tap point processed again (which reroutes and sends gains).
  void ResendControllers() override;
  // The signal the direct output carries: the fader module's signal 206
  // (204 with a post-fade insert) post-fade, 204 pre-fade, 203 pre-EQ.
  void ResultSignalID(tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;

  // ResultSignalID, or the mix-minus node's signal while there is one.
  void OutputSignalID(tEngineHeader& Header) const;
  // The channel's output signal is the direct output's: OutputSignalID.
  bool DirectOutputSignalID(tEngineHeader& Header) const override;
  // Sets the destinations' source routes from aRoute on; true when the last
  // destination set took the value.
  bool ConnectOutput(int32_t aRoute, bool FromSnapshot, bool UpdateOption, bool ForceMono);
  // Clears the destinations' source routes that still name this channel.
  void DisconnectOutput(int32_t aRoute, bool FromSnapshot, bool UpdateOption, bool ForceMono);
  // Every destination disconnected and connected again in its order, so
  // that each takes the channel's current signal; always ends.
  void RerouteOutputs(uint16_t ChangeFlags);
  void ConnectDirectMeters(int32_t aRoute);
  virtual void ResendPostFadeOutputs();
  // The level of every output socket leg (0 while not active); a stereo
  // input's legs follow its panner's left and right coefficients.
  void SendOutputGains(bool IsActive = true);
  void SendMixMinusNode(bool IsActive);
  void AllocateMixMinusNode();
  void DeallocateMixMinusNode();

  tController* RouteControl = nullptr;
  tController* StemOrderControl = nullptr;
  tController* MonoToStereoControl = nullptr;
  tController* GainControl = nullptr;
  tController* OnControl = nullptr;
  tController* PrePostControl = nullptr;
  tController* MixMinusControl = nullptr;
  tController* LeftDirectMeter = nullptr;
  tController* RightDirectMeter = nullptr;
  std::array<tController*, 8> Meters{};
  // The channel's panner on inputs; held, never owned.
  tPannerModule* PannerModule = nullptr;
  int32_t MixMinusNode = -1;
  bool TalkActive = false;
  float TalkTrimdB = 0;

private:
  tChannel* OwnChannel() const;
  int Legs() const;
  int StemOrderValue() const;
  bool Split(int32_t aRoute, bool AnyDestination) const;
  void ProcessSocketSetting(tController* Control);
};
