// The fader module (module type 12): the level-and-mute block of every
// channel with a fader. It owns the channel fader and the control-group
// (VCA) level, the channel mute, the hard mute, the control-group mute and
// the overall mute shown, solo and alternate solo with their solo buss,
// auto PFL and backstop PFL, fader-start and mute-start macros, talk-to,
// the channel safes and gang, link and set membership.
//
// Every fader move and mute press of every channel passes through
// ProcessOutput: one sum, one conversion and one engine message per signal.
// During a cue recall that changes both level and mute of a channel, the
// one that must reach the engine second waits in the deferred list
// (DeferredFaderMessages, AudioModules.h), which the tick empties a few
// ticks later with the values current then.
//
// GUI thread only, inside controller processing.
#pragma once

#include <cstdint>

#include "core/model/Module.h"

class tChannel;
class tController;
struct tEngineHeader;

// The backstop and fader-start settings of the console ini file.
struct tFaderStartSettings {
  int Backstop = 6;         // "Backstop", 5 to 15: raw fader positions
  int BackstopTrigger = 3;  // "BackstopTrigger", 1 to Backstop - 1
  int FaderStartUp = 3;     // "FaderStartUp"
  int FaderStartDown = 1;   // "FaderStartDown"
};
extern tFaderStartSettings FaderStartSettings;

// The one "sends to faders" switch that is on among the aux outputs, and
// the one among the input channels (whose aux sends then sit on the master
// faders); null for none. Held, never owned.
struct tSendsToFaders {
  tController* AuxOutput = nullptr;
  tController* Input = nullptr;
};
extern tSendsToFaders SendsToFaders;
// Sets the values read from the ini file, each held within its range.
void SetFaderStartSettings(int Backstop, int BackstopTrigger, int FaderStartUp, int FaderStartDown);
// The backstop size while the backstop option is on, else 0.
int ActiveBackstopOffset();

// The channel's fader and mute macros: a fader crossing up through HiThresh
// or down through LoThresh runs its up or down macro, a mute change its on
// or off macro (Mute's pending value tells which). Fader modules and
// control groups share the rule.
void RunChannelMacros(const tChannel* Channel, uint8_t ParameterID, uint8_t OldPos, uint8_t NewPos, uint8_t LoThresh,
                      uint8_t HiThresh, const tController* Mute);

// Auto PFL of a strip whose auto PFL is active: the fader crossing the
// upper threshold upwards un-solos it; with "on fade down" set, crossing the
// lower one downwards solos it, and a mute change solos it while muted or
// faded below the lower threshold. Fader strips and control groups alike.
void AutoPFLCrossing(tController* Solo, tController* Fader, uint8_t ParameterID, uint8_t OldPos, uint8_t NewPos,
                     uint8_t LoThresh, uint8_t HiThresh);

class tFaderModule : public tModule {
public:
  using tModule::tModule;
  // Leaves the backstop timers, the deferred messages and the active
  // "sends to faders" slot, which hold it without owning it.
  ~tFaderModule() override;

  // Binds the fields, sets the overall mute; a solo channel's fader starts
  // at 0 dB.
  void CreateControllers() override;
  // The whole state again: solo coefficients of both busses, the mute, the
  // hard mute (or the solo channel's path), talk-to or the fader, and the
  // control groups when the record differs.
  void ResendControllers() override;
  void ControllerTouch(tController* Control, bool IsTouched) override;
  // The fader's output signal: parameter 206 of engine module 10.
  void ResultSignalID(tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;
  // Hard mute: the channel path again, and the trim level (0 while muted).
  void SendHardMute(bool IsMuted) override;

  // ---- Engine messages ----
  void SetDeferredFaderMute(const tController* Current = nullptr);
  void SetDisplayMute();
  void SendMute();
  virtual void SendMuteEngineMessage();
  virtual void SendFaderEngineMessage();
  void SendTrimLevel();
  // The feed switch of this channel into solo buss nSolo + 1 and its tap
  // and gains (parameters 36 and 38 of engine module 4).
  virtual void SetSoloCoefficients(int nSolo, bool IsPFL);

  // ---- Questions ----
  bool IsTalkValid() const;
  bool HasBussing() const;
  bool CanSolo() const;
  bool IsSoloPFL() const;

  // ---- Fader starts, auto PFL, backstop (raw positions 0 to 255) ----
  // The strip screens call this after each fader (33) or mute (34) change.
  void CheckFaderStarts(uint8_t ParameterID, uint8_t OldPos, uint8_t NewPos, uint8_t LoThresh, uint8_t HiThresh);
  void CheckMacros(uint8_t ParameterID, uint8_t OldPos, uint8_t NewPos, uint8_t LoThresh, uint8_t HiThresh);
  void CheckAutoPFL(uint8_t ParameterID, uint8_t OldPos, uint8_t NewPos, uint8_t LoThresh, uint8_t HiThresh);
  void CheckBackstopPFL(uint8_t OldPos, uint8_t NewPos);
  // Every 100 ms while listed: at the end of the count, a fader still held
  // at or below the trigger solos the channel.
  virtual void BackstopFaderTimer();

  // The channel joins the control groups new in NewSet and leaves those
  // gone from it. Its VCA takes the fader of each trimming group it joins
  // and gives back that of each it leaves; a muted group joined mutes its
  // VCA mute, and leaving clears it unless another muted group still holds
  // the channel; an auto-mute group (not on a recall) mutes or opens the
  // channel mute. The record and both "CGs" switches take the new set. The
  // VCA and VCA mute go in through the input queue (next tick) with
  // ViaInputQueue, else at once; when both change, the engine is told first
  // that level and mute change together (parameter 35).
  void SetControlGroups(uint64_t NewSet, bool FromRecall, bool OptionActive, bool ViaInputQueue);
  uint64_t GetCGbits(bool Next) const;
  // The multi switch's reference (member index << 16 | multi ID, 0 for
  // none): the channel joins that multi at that index, or leaves its multi.
  // A reference to a channel that is no multi sets the switch back to 0.
  void SetMultiChannel();

  tController* FaderControl = nullptr;
  tController* VCAControl = nullptr;
  tController* VCAFaderTotalControl = nullptr;
  tController* ChannelMuteControl = nullptr;
  tController* HardMuteControl = nullptr;
  tController* VCAMuteControl = nullptr;
  tController* DisplayMuteControl = nullptr;
  tController* SoloControl = nullptr;
  tController* AlternateSoloControl = nullptr;
  tController* SoloChoiceControl = nullptr;
  tController* SoloSafeControl = nullptr;
  tController* AutoPFLControl = nullptr;
  tController* StatusControl = nullptr;
  tController* GroupTouchControl = nullptr;
  tController* GangTouchControl = nullptr;
  tController* CGReadoutControl = nullptr;
  tController* TalkLevelControl = nullptr;
  tController* TalkOnControl = nullptr;
  tController* TalkDimControl = nullptr;
  tController* AuxToFadersControl = nullptr;
  tController* AuxToRotariesControl = nullptr;
  tController* MultiChannelControl = nullptr;
  tController* ChannelSetsControl[2] = {};
  tController* ControlGroupsControl[2] = {};
  bool AutoPFLActive = false;
  bool BackstopSoloed = false;
  bool WasMuted = false;
  bool DeferFader = false;
  bool DeferMute = false;
  int BackstopTimerCount = 0;

  // The full safe follows the channel's safes (a Pellark block's safe
  // changed).
  void CheckFullSafe();

private:
  tChannel* OwnChannel() const;
  uint8_t OwnGroup() const;
  void ProcessLevel(tController* Control);
  void ProcessSolo(tController* Control);
  void SetSolo(tController* aSoloControl);
  void ProcessSoloChoice(tController* Control);
  void ProcessTalk(tController* Control);
  void SendTalkToBussParameters(tController* Control);
  void SendTalkToDirectParameters(tController* Control);
  void ProcessSafe(tController* Control);
  void SwitchFullSafe(bool IsSafe);
  void ProcessGang(tController* GangControl);
  // The solos that feed solo busses 1 and 2 for the backstop.
  void BackstopSoloPair(tController*& First, tController*& Second) const;
  void LeaveBackstopTimers();
  void Defer(tController* Control);
};
