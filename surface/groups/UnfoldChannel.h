// The strip at the head of an unfolded multi, or of a surround aux or group
// buss's legs, on a fader bay: its fader and mute, FOLD (back to the bay's
// bank), one key per member (a buss's members are its legs) that picks the
// member on top, and the member links: "set links" hands out one
// free link number that every member touched then joins, "link all" and
// "clear all links" act on every member at once. A link never keeps a
// single member. The match keys copy one kind of setting (trim and delay,
// filters and EQ, dynamics, aux sends, fader and mute) from the member on
// top to the other members, and to the multi itself when another member is
// on top.
//
// GUI thread only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>

#include "screens/strips/ChannelForm.h"

class tChannel;
class tKXButton32;
class tKXLabel32;
class tRotary32;

class TUnfoldChannelForm : public TChannelForm {
public:
  static constexpr int kWidth = 85;
  static constexpr int kMembers = 11;

  TUnfoldChannelForm(ui::TComponent* Owner, int aScreen);
  ~TUnfoldChannelForm() override;

  void SetChannel(tConsoleList* aChannel) override;
  // The strip takes the selected-channel section: the section goes dark
  // and the other panels of the screen close; a buss's EQ panel works for
  // the buss from this strip (copying to its legs), a multi leaves the
  // section and the EQ panel to none.
  void AssignModules() override;
  // The selected-channel section: a buss's compressor and gate keys and
  // encoders, its HARD and SAFE keys; a multi's section keeps none of
  // the strip's. The section's LCD key names the first member.
  void AssignModuleControllers(int aWS) override;
  // The unfolded strip carries no row controls.
  void AssignRowControllers(int aWS, int nRow) override;
  void SwitchAssignHighlight(bool) override {}

  // Member key i down exactly when it is the member on top and the multi
  // has folded controls.
  void SetOnTopButton();
  void MemberButtonChange(int Member);
  // "set links" on: the lowest link number no multi member uses is handed
  // out; off: none.
  void StartSelectingLinks();
  void FinishSelectingLinks();
  // Member i's link: off when it has one, else the number handed out. A
  // link left with one member ends.
  void SetLink(int Member);
  // "link all" (On) or "clear all links".
  void SetAllLinks(bool On);
  // A match key: the console's preset scope becomes the key's module types
  // (and stays so), and the member on top's settings of those types go to
  // every other member and, unless the first member is on top, to the
  // multi. Nothing without a member on top.
  void MatchSettings(uint8_t ModuleID);
  // The module types a match key copies, by the key's module (help
  // context); none for any other.
  static std::bitset<256> MatchScope(uint8_t ModuleID);

  // The member index of a channel among the multi's members, or -1.
  int MemberIndexOf(const tConsoleList* aChannel) const;

  // The multi shown, or none.
  tChannel* Multi() const;
  // The surround aux or group buss shown, or none.
  tChannel* Buss() const;
  // The multi or the buss.
  tChannel* Unfolded() const;
  tChannel* Member(int i) const;

  tKXButton32* FoldButton = nullptr;
  tKXLabel32* TypeLabel = nullptr;
  std::array<tKXButton32*, kMembers> MemberButtons{};
  std::array<tKXButton32*, kMembers> MemberLinks{};
  tKXButton32* SetLinksButton = nullptr;
  tKXButton32* ClearAllLinksButton = nullptr;
  tKXLabel32* MatchAllMessage = nullptr;
  tKXButton32* MatchTrimButton = nullptr;
  tKXButton32* MatchEQButton = nullptr;
  tKXButton32* MatchDynamicsButton = nullptr;
  tKXButton32* MatchAuxSendsButton = nullptr;
  tKXButton32* MatchFaderButton = nullptr;
  // A buss's own compressor and gate, hard mute and safe; hidden on a
  // multi.
  tKXButton32* CompOnButton = nullptr;
  tKXButton32* GateOnButton = nullptr;
  tRotary32* CompThreshold = nullptr;
  tRotary32* CompGain = nullptr;
  tRotary32* GateThreshold = nullptr;
  tKXButton32* KillButton = nullptr;
  tKXButton32* SafeButton = nullptr;
  // A buss's leg on top's gang; hidden on a multi.
  tKXButton32* UnfoldGangButton = nullptr;
  tKXButton32* SetAllLinksButton = nullptr;
  // The link number being handed out; 0 while "set links" is off.
  int32_t SelectingLink = 0;
  std::bitset<256> LinksUsed;
  // FOLD pressed: the bay goes back to its bank.
  std::function<void()> OnFold;

private:
  void RefreshLinksUsed();
  // The first member of a surround buss is its left leg: its name reads
  // " L" at the end.
  void MarkLeftLeg();
  int FreeLink() const;
};

// The unfolded strip shown on a screen, or none.
TUnfoldChannelForm* UnfoldStripOfScreen(int Screen);
// The member strips' link keys reach the unfolded strip of their screen
// (the program's start).
void InstallUnfoldStrips();
