// The input modules: the first stage of every input channel, of the
// talkback input and of every matrix input (module type 1), and of every
// aux, group, matrix and solo output and buss leg (module type 11).
//
// A source is a route controller (parameter 0; band 0 the main input, band
// 1 the alternative or merge input). Changing it disconnects the previous
// source, connects the new one and tells the engine, per leg, where the
// module's input comes from: a route message whose two data words are the
// engine header of the source signal. The trims of the legs (trim, phase,
// balance, width, left-right swap, mid-side decoding, main/alt choice) are
// folded into a gain matrix that goes to the engine as the trim parameter
// of each leg and band.
//
// The generic input module holds the route logic that the socket, graphic
// EQ, FennikRack and talkback trim modules share.
//
// GUI thread only, inside controller processing.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

#include "core/model/Module.h"
#include "core/modules/StemOrder.h"

class tChannel;
class tController;
struct tEngineHeader;


class tGenericInputModule : public tModule {
public:
  using tModule::tModule;

  void CreateControllers() override;
  // The tModule resend, then the main route again.
  void ResendControllers() override;
  // Parameter 0: the previous source is dropped, the new one taken (a
  // refusal puts the route back to 0 locally); others: the plain send.
  void ProcessOutput(tController* Control) override;

  // Takes a source: per leg the source's socket is claimed, an effect
  // input is noted in the source's OutputSockets, the channel's input
  // route is set and the routes are sent; merge routes go to the buss legs
  // and the channel may take the socket's name. False when leg 0's source
  // is missing or refuses (the stored route is then 0).
  virtual bool ConnectInput(int32_t aRoute, bool Alt);
  // Drops a source: the reverse of ConnectInput (no engine message).
  virtual void DisconnectInput(int32_t aRoute, bool Alt);
  // Sends the route message of every leg (only leg 0 on an effect).
  virtual void SendInputRoute(int32_t aRoute, bool Alt);

  // The engine header of the signal a route names (all zero: none),
  // raised to the route's leg on a multi-leg source.
  static void RouteSourceHeader(const tConsoleList* From, int32_t aRoute, tEngineHeader& Header);

  // The ident oscillator of multi-signal busses.
  void ToggleOscStereoID(bool LeftOn, bool RightOn);
  void ToggleOscSurroundID(bool IsOn);
  uint8_t GetPreferredIdent() const;
  int32_t GetSurroundIDOsc(bool Noise) const;

  tController* StemOrderControl = nullptr;
  tController* SourceRouteControl = nullptr;
  tController* AltSourceRouteControl = nullptr;

protected:
  tChannel* OwnChannel() const;
  int StemOrderValue() const;
  // Legs a route walks over: every signal, or only leg 0 on an effect.
  int RouteLegs() const;
};

class tInputModule : public tGenericInputModule {
public:
  using tGenericInputModule::tGenericInputModule;
  ~tInputModule() override;

  void CreateControllers() override;
  void ResendControllers() override;
  // Talkback input parameters 0 and 1 address channel 256 of section 0;
  // matrix inputs address engine module 7; tube and warmth go as 26-28;
  // a trim corrected by gain tracking goes as 29.
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ResultSignalID(tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;
  bool ProcessingActive() override;
  bool ConnectInput(int32_t aRoute, bool Alt) override;
  void DisconnectInput(int32_t aRoute, bool Alt) override;
  void SendInputRoute(int32_t aRoute, bool Alt) override;

  // Sends the gain matrix of every leg (trim parameter, bands 0 and 1).
  void SendInputTrims();
  // Holds the selected input's trim within its socket's range.
  void LimitTrim();
  void ConnectSurroundIdent();
  // The first rack meter meters the signal of the route's source (and the
  // fifth the next source's on a multi-signal channel); inputs and the
  // talkback input only.
  void ConnectMeters(int32_t aRoute);
  bool IsListenSafe() const;
  bool ListenSafe() const override { return IsListenSafe(); }
  void ActivateJoinGroup();
  void DeactivateJoinGroup();

  // The gain matrix of a stereo input: [leg][band] (band 0 the first source
  // leg, band 1 the second).
  std::array<std::array<float, 2>, 2> StereoTrimMatrix() const;

  tController* TrimControl = nullptr;
  tController* PhaseControl = nullptr;
  tController* GainTrackControl = nullptr;
  tController* AltInputControl = nullptr;
  tController* AltTrimControl = nullptr;
  tController* AltLevelControl = nullptr;
  tController* TubeSwitchControl = nullptr;
  tController* TubeDriveControl = nullptr;
  tController* TubeBiasControl = nullptr;
  tController* TubeWarmthControl = nullptr;
  tController* TubeWarmthTallyControl = nullptr;
  tController* BalanceControl = nullptr;
  tController* BalancePosControl = nullptr;
  tController* WidthControl = nullptr;
  tController* WidthPosControl = nullptr;
  tController* LRSwopControl = nullptr;
  tController* MSDecodeControl = nullptr;
  tController* LeftToBothControl = nullptr;
  tController* RightToBothControl = nullptr;
  tController* SurroundIdentControl = nullptr;
  tController* InputTypeTallyControl = nullptr;
  tController* JoinActiveControl = nullptr;
  std::array<tController*, 2> LineMicControls{};
  std::array<tController*, 2> ListenSafeControls{};
  std::array<tController*, 8> RackMeters{};
  float WidthCoefficient = 0;

private:
  bool IsStereoInput() const;
  // The connected input is the one "main/alt in" selects, on a channel
  // whose rack meters follow it.
  bool MetersFollow(bool Alt) const;
  void SetTubeTally();
  void ProcessSocketSetting(tController* Control);
  void CountTube(bool On);
  bool TubeCounted = false;
};

// Console-wide values of the input modules.
struct tInputModuleGlobals {
  // Channels other than buss legs whose tube is on.
  int TubeCount = 0;
  // Group outputs whose join-leave control is on, by channel number.
  std::bitset<256> JoinLeaveSet;
  std::string JoinLeaveName;
};
extern tInputModuleGlobals InputModuleGlobals;

// W of the width matrix for a width value v (-1 to 1): 0 normal stereo,
// -1 at v = 1 (wider), 0.5 at v = -1 (mono).
float WidthCoefficientOf(float Width);
