// The sends of a channel into the mix busses: the aux send (module type 2,
// one per aux output the channel can feed), the group send (type 3, one per
// channel for every group buss) and the matrix send (type 6, one per matrix
// output). They turn levels, on switches, tap points and pans into the
// feeds of the engine's mixing block (engine module 4; 7 for the matrix).
//
// The aux send also carries the Pivex processor inserted in the send, the
// node solo (listening to what one send sends into the solo busses) and the
// KLANG object values of the send, which no engine message carries.
//
// A change arrives through ProcessOutput (the road of a control change);
// each setter below says what it sends. GUI thread only.
#pragma once

#include <cstdint>

#include "core/model/Module.h"
#include "core/model/ControllerIDs.h"

namespace ci {
namespace auxsend {
constexpr uint8_t SendPan = 3;
constexpr uint8_t PanLink = 5;
constexpr uint8_t SendMute = 6;
constexpr uint8_t PivexInsert = 8;
constexpr uint8_t NodeSolo = 10;
constexpr uint8_t KlangMode = 11;
constexpr uint8_t KlangLevel = 12;
constexpr uint8_t KlangUnmute = 13;
constexpr uint8_t KlangAzimuth = 14;
constexpr uint8_t KlangElevation = 15;
constexpr uint8_t KlangWidth = 16;
constexpr uint8_t KlangSolo = 17;
constexpr uint8_t KlangMute = 18;
constexpr uint8_t NodeSafe = 242;
}  // namespace auxsend
namespace groupsend {
constexpr uint8_t Readout = 10;       // "groups"
constexpr uint8_t SendLevel = 36;     // talkback inputs, one per group
constexpr uint8_t JoinLeave = 222;
}  // namespace groupsend
namespace matrixsend {
constexpr uint8_t SendLevel = 36;
constexpr uint8_t SendOn = 37;
}  // namespace matrixsend
}  // namespace ci

class tController;
class tChannel;

// The engine tap code of an input channel's feed into leg Leg of a buss of
// stereo mode Mode (group and solo feeds); 0 outside the table.
int InputTapCode(int Mode, int Leg);

// Pre/post value to engine tap code; -1 for values without one.
int AuxTapCode(int PrePost, bool PostFadeInsert);

class tAuxSendModule : public tModule {
public:
  tAuxSendModule(tConsoleList* aParent, const tControlID& anID);

  // ---- Overrides, in slot order ----
  void CreateControllers() override;
  void ResendControllers() override;
  void ControllerTouch(tController* Control, bool IsTouched) override;
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;

  // ---- Operations ----
  // Sends the feed switch (parameter 37) to each aux leg; 1 blocks the feed.
  void ProcessAuxOn();
  // The left and right feed gains of the level and pan.
  void GetSendLevels(float& LeftGain, float& RightGain) const;
  // Sends the feed gains (parameter 36); PanOnly: a pan change, which a
  // mono aux does not hear.
  void ProcessLevels(bool PanOnly = false);
  int GetNodeMode() const;
  // Sends the tap code (parameter 38) to each aux leg.
  virtual void ProcessPrePost();
  // Takes the channel's main pan into the send pan while linked.
  void ProcessPanLink();
  int GetPivexChannel() const;
  void SendPivexProcessor(bool ClearingBeforeReallocation);
  void SetPivexProcessor(uint16_t aProcessorID);
  void BypassPivexProcessor(bool IsBypassed);
  void SetPivexProcessorSafe(bool IsSafe);
  void SetSoloCoefficients(int nSolo);
  void ClearSoloCoefficients(int nSolo);
  void RefreshSoloCoefficients();
  void SoloNode(bool Soloed);
  // The fader module's hard mute: a post-mute tap is sent again.
  void ProcessHardMute(bool isHardMuted);
  void ProcessKlangMode();
  // Frees the controllers of Count sends that nothing outside their module
  // holds (tController::FreeUnlisted) as their console goes; a ganged send
  // keeps them for its gang to leave. Touches only these modules: the sends
  // of a console are freed on several threads side by side. A derived
  // module's destructor must not reach the freed controllers.
  static void FreeUnlistedControllers(tAuxSendModule* const* Sends, size_t Count);

  // ---- Controllers, bound by parameter ----
  tController* OnControl = nullptr;             // 2
  tController* MuteControl = nullptr;           // 6, the inverse of on
  tController* NodeSoloControl = nullptr;       // 10
  tController* GainControl = nullptr;           // 1
  tController* PanControl = nullptr;            // 3
  tController* PanLinkControl = nullptr;        // 5: 0 free, 1 follows, 2 reversed
  tController* PrePostControl = nullptr;        // 4
  tController* PivexInsertControl = nullptr;    // 8: 0 none, 1 bypassed, 2 in
  tController* SafeControl = nullptr;           // 242
  tController* KlangModeControl = nullptr;      // 11
  tController* KlangGainControl = nullptr;      // 12
  tController* KlangUnmuteControl = nullptr;    // 13
  tController* KlangMuteControl = nullptr;      // 18
  tController* KlangAzimuthControl = nullptr;   // 14
  tController* KlangElevationControl = nullptr; // 15
  tController* KlangWidthControl = nullptr;     // 16
  tController* KlangSoloControl = nullptr;      // 17

  int32_t AuxBussID = -1;     // the aux output's first engine channel
  uint8_t AuxStereoMode = 1;  // the aux output's stereo mode
  uint16_t PivexProcessorID = 0;
  bool PivexSoloActivatedChannelSolo = false;
  bool HardMuted = false;

private:
  // Binds the controller pointers above to the module's controllers.
  void BindControllers();
  void FindAuxBuss();
  int SourceLegs() const;
  void LimitKlangValue(tController* Control);
  // The solo busses the node solo feeds (bit 0 buss 1, bit 1 buss 2).
  int UsedSoloBusses() const;
};

// As a console goes: frees the channel's aux sends whose controllers
// nothing outside them holds (tController::FreeUnlisted), with those
// controllers, and takes them out of the channel; a send that keeps a
// controller, is ganged or is automated stays for the channel to free.
// Touches only the channel and its sends, so the channels of a console may
// be freed side by side.
void FreeChannelSendsApart(tConsoleList& Channel);

class tGroupSendModule : public tModule {
public:
  tGroupSendModule(tConsoleList* aParent, const tControlID& anID);

  void CreateControllers() override;
  void ResendControllers() override;
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;

  // Switches the output module's mix-minus off when it names this buss and
  // the channel no longer routes to it.
  void CheckMixMinus(int BussID);
  // "join-leave group" := 1 when every group of the join-leave set that
  // this module has is routed, else 0 (shown, not sent).
  void CheckJoinLeave();
  // Routes the channel to every group of the join-leave set (Joining) or
  // away from them, as surface input.
  void JoinLeaveGroups(bool Joining);

  tController* JoinLeaveControl = nullptr;          // 222
  tController* BussRouteReadoutControl = nullptr;   // 10
  bool Resending = false;

private:
  void SendTaps(tController* Route);
};

// The group send of every input and group output checks its join-leave
// display (the join-leave set changed).
void RefreshGroupSendJoinSelects();

class tMatrixSendModule : public tModule {
public:
  tMatrixSendModule(tConsoleList* aParent, const tControlID& anID);

  void CreateControllers() override;
  void ResendControllers() override;
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;

  tController* GainControl = nullptr;         // 36
  tController* OnControl = nullptr;           // 37
  tController* DelayControl = nullptr;        // 8
  tController* DelaySwitchControl = nullptr;  // 7
  bool Resending = false;

private:
  // A talkback input feeds matrix input 31 while the console has fewer than
  // 32 matrix inputs; with all 32 in use its matrix sends stay silent.
  bool TalkbackWithoutMatrixInput() const;
};
