// The external-control module of a channel (module type 19, and the main
// module of a soft channel, type 20): what the console says about the
// channel towards an outside spatial or control processor: which partner
// drives it, whether its strips show the spatial view, and the object's
// rotaries and buttons whose meaning the partner gives. It never sends
// engine messages: its values leave through the changed-controller queue
// towards the command relay. Its reactions keep the partner, the view and
// a stereo object's legs in step, and show or hide the strips' object
// frames. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model/Module.h"

class tChannel;
class tController;

// Which console channels answer to which object number of the outside
// processor. A channel may own several records (the right leg of a stereo
// AFM object is the number + 1) and several channels may share a number.
// The modules keep it; it is never stored.
struct tExternalChannelRec {
  uint16_t ExtChannelNumber = 0;  // the processor's object number (the key)
  uint16_t AreaNumber = 0;        // d&b mapping area or AFM mapping; 0 otherwise
  uint16_t ChannelType = 0;       // the channel's channel group
  uint16_t ChannelNumber = 0;     // the channel's logical number
  uint8_t Stereo = 0;             // 1: the right leg of a stereo AFM object
};

class tExternalChannelList {
public:
  // The record of the object number for the channel; -1 when none.
  int FindChannelIndex(uint16_t Number, const tChannel* Channel) const;
  bool ContainsChannel(uint16_t ChannelType, uint16_t ChannelNumber) const;
  bool CheckForExtChannelInList(uint16_t Number) const;
  // A channel already on the number only takes the new area; otherwise a
  // new record goes in before those of an equal number.
  void AddChannel(uint16_t Number, uint16_t Area, const tChannel* Channel, bool Stereo);
  void RemoveChannel(uint16_t Number, const tChannel* Channel);
  const std::vector<tExternalChannelRec>& Records() const { return Records_; }
  void Clear() { Records_.clear(); }

private:
  std::vector<tExternalChannelRec> Records_;  // ascending by object number
};
extern tExternalChannelList ExtChannelList;

class tExternalModule : public tModule {
public:
  tExternalModule(tConsoleList* aParent, const tControlID& anID);
  // The channel leaves the map under its object number.
  ~tExternalModule() override;
  // Keeps the map in step with the object number (and the mapping).
  void ProcessExternalChannelNumber();
  // Whether any channel answers to the object number.
  static bool CheckIfExtChannelNumberInList(uint16_t Number);

  void CreateControllers() override;
  // A stereo channel's L-ISA link is at least linked (3), any other
  // channel's is off.
  void ResendControllers() override;
  // The reactions to a changed output (no engine message).
  void ProcessOutput(tController* Control) override;
  // The partner's start values of the object's rotaries and buttons (by
  // the external type at the time of the call; generic OSC keeps them).
  void SetDefaults();
  // The partner's words for the object's rotaries: L-ISA pan as -1 to 1,
  // its sub levels "OFF" or in dB; a Meyer object's names. False leaves
  // the controller's own text.
  bool GetControllerString(const tController* Control, float Value, std::string& Text) const override;

  // The controllers the module knows, by parameter (nil where the library
  // has none).
  tController* FaderControl = nullptr;          // 33, soft channel
  tController* MuteControl = nullptr;           // 34, soft channel
  tController* SoloControl = nullptr;           // 3, soft channel
  tController* ChannelNumberControl = nullptr;  // 5, the partner's object number
  tController* ExternalTypeControl = nullptr;   // 9
  tController* ExternalViewControl = nullptr;   // 8
  tController* LISAEnabledControl = nullptr;    // 7
  tController* LISAStereoControl = nullptr;     // 6

private:
  tChannel* OwnChannel() const;
  bool Stereo() const;
  // Sets another controller's output (its input follows; no reaction runs).
  void Put(uint8_t Parameter, float Value);
  // Every input strip of the channel shows or hides its object frame.
  void ShowView(bool On);
};

// Fills the console model's entry for the external and soft modules' class;
// called where the program starts.
void InstallExternalModules();
