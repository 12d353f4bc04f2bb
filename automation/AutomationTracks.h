// The automation tracks: one row per automated thing of the console (the
// snapshot track, a heading per section, a track per channel, expanded
// members, control-group faders, pan controls), the automation modes and
// safes shown and switched per track, section and console, and the two
// automation scopes: which module types of each channel type follow the
// global Rec/Play and the global Safe. GUI thread only.
//
// Controls, channels and groups point back to their track (AutoChannel,
// -1 none); the indexes hold only for the current list, which is made anew
// whenever the console or the folding of its sections changes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/lib/KXList.h"
#include "core/model/ControlID.h"

class tRTControl;
class tConsoleList;
class tChannel;
class tGroup;
class tModule;
class tKXButton32;

// Per channel type 1 to 24 (index 0 to 23) the module types in the scope;
// bit 0 stands for the on switch (parameter 34) of fader and control-group
// fader modules. Stored with the session (sections 204 and 205, 24
// little-endian words each).
extern std::array<uint32_t, 24> AutoRecPlayScope;
extern std::array<uint32_t, 24> AutoSafeScope;
// The last cell edited in each scope (the options panel marks it).
extern tControlID LastRecPlayScopeKey;
extern tControlID LastSafeScopeKey;

// Kinds of track.
enum : uint8_t {
  avHeading = 0,   // a section: Module is the group, no controls
  avChannel = 1,   // a channel's fader level and on switch
  avPan = 6,       // one pan control
  avMember = 7,    // an expanded member, or a control-group fader
  avSnapshot = 8,  // the snapshot track, always track 0
};

// Safe flags, gathered over the controls of a track, channel, section or
// the console.
enum : uint8_t {
  sfInScopeNotSafe = 1u << 0,
  sfInScopeSafe = 1u << 1,
  sfOutOfScopeSafe = 1u << 2,
  sfAll = 7,
};

struct tAutoChannelRec {
  static constexpr size_t kMaxNameLength = 31;
  tControlID ID;  // the sort key
  uint8_t AutoViewType = avHeading;
  tConsoleList* Module = nullptr;  // the module; the group of a heading
  // The pending paint range (nothing pending while PaintT1 >= PaintT2) and
  // the time up to which the track was drawn while automation runs.
  int32_t PaintT1 = 0, PaintT2 = 0;
  int32_t LastRT = 0;
  bool Erase = false;
  bool ThickLine = false;  // starts a new group of rows
  uint8_t Indent = 0;
  std::string Name;
  // Control 1 (the level) and control 2 (the switch); either may be null.
  std::array<tRTControl*, 2> Controls{};
  // The mix editor's buttons of the track while it shows the track.
  tKXButton32* RecButton = nullptr;
  tKXButton32* PlayButton = nullptr;
  tKXButton32* SafeButton = nullptr;  // a tSafeButton
  uint8_t Flash = 0;                  // bit 0 record, bit 1 play button
  // The safe value last shown (the safe button's value, 0 to 5).
  uint8_t SafeValue = 0;
};

class tAutoChannels : public tSortedList {
public:
  // Builds the list from the console and makes it the program's list.
  static tAutoChannels* Create();
  ~tAutoChannels() override;

  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
  const void* KeyOf(const void* Item) const override;
  // Clears the back references of the track and frees it.
  void FreeItem(void* Item) override;

  // The track's index, found or made; -1 when no memory was to be had.
  // The controls take their display styles either way.
  int32_t AddItem(const tControlID& ID, tConsoleList* Module, uint8_t Indent, bool ThickLine, uint8_t Style2,
                  uint8_t Style1, tRTControl* Control2, tRTControl* Control1, const std::string& Name, uint8_t Kind);
  // The heading of a section that has one (groups 1 to 6 and 16).
  void AddSectionHeading(tGroup* Group);
  // Writes each track's index into its controls, its channel (channel
  // tracks) and its group (headings).
  void Index_Controllers();
  tAutoChannelRec* AutoChannel(int32_t n) const;
  // 1 or 2: which control of its track the control is; 0 none.
  int ControllerIndex(const tRTControl* Control) const;
  // 1 when control 1 is set, else 2 when control 2 is, else 0.
  static int FirstControllerIndex(const tAutoChannelRec& Track);
  // The repeat timer's flashing of the mode buttons.
  void Flash(bool On);
  // A press of the track's record (1) or play (2) button.
  void SwitchMode(int32_t n, int Button);
  // Shows a mode on track n.
  void IndicateMode(int32_t n, uint8_t Mode);
  // The mode a track stands in: the group's or channel's nominal mode, the
  // snapshot automation mode, else the higher mode of its controls.
  uint8_t TrackMode(int32_t n) const;

private:
  tAutoChannels(int32_t aCapacity);
  void AddChannelTracks(tModule* Module);
};

// The program's track list; null until the console is first built.
extern tAutoChannels* AutoChannels;

// The record and play button values (0 off, 1 on, 3 flashing) of modes 1
// to 6, and the mode that a press of a track's button leads to.
uint8_t RecButtonOfMode(uint8_t Mode);
uint8_t PlayButtonOfMode(uint8_t Mode);
uint8_t ModeAfterPress(uint8_t Mode, int Button);

// The safe button's value for the flags: 0 not safe, 1 partly, 2 safe, and
// 3 more when a control outside the safe scope is safe; and back.
uint8_t SafeValueOfFlags(uint8_t Flags);
uint8_t SafeFlagsOfValue(uint8_t Value);

// The reaction to a recorded mode change of a control.
void ControlModeChanged(tRTControl* Control, uint8_t PreviousMode, uint8_t NewMode);
// The scope edits of the global Rec/Play and Safe scopes; Key is the
// control identity of the scope cell (module, parameter, channel type).
void SetRecPlayScope(const tControlID& Key, bool On);
void SetSafeScope(const tControlID& Key, bool On);
// Whether the cell's family is in the scope now.
bool InRecPlayScope(const tControlID& Key);
bool InSafeScope(const tControlID& Key);
// The same for a control: a leg of a multi-leg output counts with its main
// channel's type.
bool ControlInRecPlayScope(const tRTControl* Control);
bool ControlInSafeScope(const tRTControl* Control);

// Sets a control's safe state: only in isolate or play and, ScopeOnly,
// inside the safe scope; Send mirrors the state to the peers.
void SetControlSafe(tRTControl* Control, bool Safe, bool ScopeOnly, bool Send);
// The safe flags of a track's controls, and the track's display of them.
uint8_t TrackSafeFlags(const tAutoChannelRec& Track);
void UpdateTrackSafe(int32_t n);
// The safe flags of a channel's modules; its track shows them.
uint8_t UpdateChannelSafe(tChannel* Channel);
// A section's flags on its heading (Track -1: found by the group's key),
// then the console's on the global safe button.
void UpdateSectionSafe(tGroup* Group, int32_t Track = -1);
// The section display of the control's section.
void UpdateControlSectionSafe(const tRTControl* Control);
// The union of the headings' safe values of the sections with a safe scope.
uint8_t GlobalSafeFlags();

// Makes the track list anew from the console (a session loaded, the
// console built, the mix editor's view changed).
void RebuildAutomationTracks();
// Frees the list while its console still stands (the console is going).
void FreeAutomationTracks();
