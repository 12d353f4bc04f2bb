// A channel group: the console holds one per channel type, each holding its
// channels in channel order, with the per-type snapshot scopes, the overview
// and delay options and the automation channel. Also the channel type table
// (group names, default-name prefixes, default module recall scopes).
// GUI thread only.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "core/model/Module.h"

class tChannel;
class tConsole;
struct tChannelBankRec;

// ---- Channel types ----
// The group name of a channel type; empty for a type without one (socket
// groups of racks take their rack's name, see tGroup::BuildGroupName).
std::string GroupTypeName(int ChannelType);
// The default channel-name prefix ("Ch", "Aux" ...); empty for socket groups.
std::string GroupTypePrefix(int ChannelType);
// The default module recall scope of a new group of the type (without the
// copying rules of the socket groups).
uint32_t GroupTypeModuleScope(int ChannelType);

class tGroup : public tConsoleList {
public:
  static constexpr int kStoredSize = 108;

  // A new group of aCount channels; IDs and StereoModes hold one character
  // per channel (channel number, stereo mode) or are empty.
  tGroup(tConsole* aParent, int aTypeID, int aCount, const std::string& IDs,
         const std::string& StereoModes);
  // Reads a group after the console has read its object ID.
  explicit tGroup(tKXStream& stream);
  ~tGroup() override;

  static tGroup* Create(tConsole* aParent, int aTypeID, int aCount, const std::string& IDs,
                        const std::string& StereoModes) {
    return new tGroup(aParent, aTypeID, aCount, IDs, StereoModes);
  }
  static tGroup* LoadGroup(tKXStream& stream) { return new tGroup(stream); }
  // Reads past a stored group (after its object ID) and its channels
  // without making any: gives the group's type and stored name. Raises as
  // the load does on a damaged record.
  struct tStoredHeading {
    uint8_t ID = 0;
    std::string Name;
  };
  static tStoredHeading SkipStored(tKXStream& stream);

  void Store(tKXStream& stream) override;
  void* LoadItem(tKXStream& stream) override;
  void StoreItem(tKXStream& stream, void* item) override;

  tChannel* Channel(int32_t Index) const { return static_cast<tChannel*>(Items(Index)); }
  int FindChannelIndex(uint16_t ChannelID) const;
  void BuildGroupName();
  void SetMasterGroupID();
  void SetTalkbackInputRoute();
  void SetBankDefaultRotaries(tChannelBankRec& BankRec, int Strip) const;
  void SetStereoDynamicsLinks();
  void SwitchAutoMode(uint8_t NewMode);
  void AddFilterModules();
  void AddPellarkVorneModules();
  void SetCGAuxSends();

  // The stored block: exactly the 108 bytes Store writes (unused name
  // characters 0) and the reverse, without the conversions of Load.
  void EncodeBlock(uint8_t out[kStoredSize]) const;
  void DecodeBlock(const uint8_t in[kStoredSize]);

  uint8_t ID = 0;
  std::string Name;  // at most 31 characters
  uint32_t GlobalModuleRecallScope = 0;
  uint32_t GlobalModuleUpdateScope = 0;
  std::bitset<256> GlobalControllerRecallScope;
  std::bitset<256> GlobalControllerUpdateScope;
  uint8_t OverviewOptions = 0;
  uint8_t DelayUnits = 0;
  uint8_t RepeatsPerBar = 4;
  int32_t AutoChannel = -1;

protected:
  // The file-type hooks of the groups of this console type.
  void AfterTypeKnown(bool Loading);
};

// The talkback input channel (the first channel of the type-12 group).
extern tChannel* TalkbackInputChannel;
