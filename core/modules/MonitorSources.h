// The two console-wide lists behind the control-room monitoring: the
// monitoring sources (one tAudioSource each, tied to a source button) and
// the speaker sets (tied to speaker buttons A, B and C), and the toggle
// table of the five source toggles. Both lists exist for the whole run;
// the control room module of the console model reads them when it
// connects sources to the monitor matrix and routes speakers. GUI thread
// only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/lib/KXList.h"
#include "core/modules/FeedMatrix.h"

// A route command of the Sources or Speakers panel run for one leg or
// speaker (index: source or set x 65536 + leg or speaker) with the route it
// takes, not passed on to network peers. Going through the commands lets
// the control room reconnect what it hears and an open panel refresh.
using tRouteCommand = std::function<void(int32_t anIndex, int32_t aRoute)>;

class tSourcesList : public tKXObjectList<tAudioSource> {
public:
  tSourcesList();
  void* LoadItem(tKXStream& stream) override;
  void StoreItem(tKXStream& stream, void* item) override;

  // The source at anIndex, or null outside the list.
  tAudioSource* AudioSource(int anIndex) const;
  // Every leg fed from channel or socket aSocketID (the upper half of its
  // route) is routed to nothing through SourceInputRoute; true when any
  // leg was. A socket ID of 0 names no signal and clears nothing.
  bool ClearRoutes(uint16_t aSocketID, const tRouteCommand& SourceInputRoute) const;
};

// One speaker of a set (18 bytes stored).
struct tSpeakerRec {
  int32_t OutputRoute = 0;
  int32_t SendRoute = 0;    // insert send
  int32_t ReturnRoute = 0;  // insert return
  float TrimLevel = 0;      // dB
  uint8_t SendSwitches = 0;
  uint8_t ReturnSwitches = 0;
};

class tSpeakers {
public:
  // OnFlags: bits 0 and 1 the calibrated level in use (1 or 2), then these.
  static constexpr uint8_t kCalibrationMask = 0x03, kDelayOn = 0x40, kInsertOn = 0x80;

  // A new set takes the next ID of the speaker-set list.
  explicit tSpeakers(uint8_t aStereoMode);

  // Every speaker has an insert send and return (true for no speakers).
  bool InsertValid() const;
  // aRoute feeds a speaker's output, insert send or pre-output.
  bool UsingOutput(int32_t aRoute) const;

  std::string Name;  // at most 15 characters
  uint8_t StereoMode = 1;
  uint16_t ID = 0;
  uint8_t OnFlags = 0;
  std::array<std::string, 2> CalibratedLabel;
  std::array<float, 2> CalibratedLevel{-40, -40};
  // The speaker button (1 A, 2 B, 3 C) the set answers to; 0 none.
  uint8_t AssignedButton = 0;
  std::vector<tSpeakerRec> SpeakerData;
  std::vector<float> SpeakerDelays;  // seconds
  std::vector<int32_t> PreOutputRoutes;
};

// The route commands of a speaker, one per kind of route.
struct tSpeakerRouteCommands {
  tRouteCommand InsertSend, InsertReturn, Output, PreOutput;
};

class tSpeakersList : public tKXObjectList<tSpeakers> {
public:
  tSpeakersList();
  // The sets, then LastAssignedID as a block of 2 bytes.
  void Load(tKXStream& stream) override;
  void Store(tKXStream& stream) override;
  void* LoadItem(tKXStream& stream) override;
  void StoreItem(tKXStream& stream, void* item) override;

  // The set at anIndex, or null outside the list.
  tSpeakers* Speakers(int anIndex) const;
  // The first set on speaker button 1..3; null for any other button.
  tSpeakers* FindAssignedSpeakers(int nSpeakerButton) const;
  // Some speaker of some set returns its insert from aRoute.
  bool UsingInsertReturn(int32_t aRoute) const;
  // Every speaker route that uses channel or socket aSocketID is routed to
  // nothing through its command, per speaker in the order insert send,
  // insert return, output, pre-output; true when any was. A socket ID of 0
  // clears nothing.
  bool ClearRoutes(uint16_t aSocketID, const tSpeakerRouteCommands& Commands) const;

  // The last ID given to a new set; IDs are never reused while it grows.
  uint16_t LastAssignedID = 0;
};

// The console's monitoring sources and speaker sets.
tSourcesList& SourcesList();
tSpeakersList& SpeakersList();

// The toggle table: for toggles 0 to 4, one action per control-room source
// control (0 the speaker insert, 1..12 the source buttons, 13 the speaker
// delay). All "none" at program start.
enum tToggleAction : uint8_t { taNone = 0, taOn = 1, taOff = 2, taTogOn = 3, taTogOff = 4 };
constexpr int kToggles = 5, kToggleEntries = 14;
using tToggleTable = std::array<std::array<uint8_t, kToggleEntries>, kToggles>;
extern tToggleTable MonitoringToggles;
