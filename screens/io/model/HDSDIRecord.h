// One HD-SDI card's settings, as the HD-SDI list keeps them (one 82-byte
// record per rack slot, stored whole in the session, so the layout is the
// file's), and what a message from the card does to them. GUI thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class tDataList;

struct tHDSDIrec {
  static constexpr uint16_t kSize = 82;
  static constexpr uint16_t kMaxAudioDelayMS = 339;
  static constexpr uint8_t kMaxAudioDelaySamples = 45;
  static constexpr uint8_t kMaxVideoDelay = 15;
  static constexpr uint8_t kChannels = 16;

  uint16_t Size = kSize;
  uint16_t RackSlot = 0;          // rack x 256 + slot (0 to 7)
  uint8_t EmbedderEnabled = 0;    // bit g: SDI audio group g + 1 embedded
  uint8_t VideoDelay = 0;         // frames
  uint8_t VideoDelayOn = 0;
  uint8_t AudioDelayOn = 0;
  std::array<uint16_t, 16> AudioDelayMS{};
  std::array<uint8_t, 16> AudioDelaySamples{};
  std::array<uint8_t, 8> DeEmbedRoutes{};  // input socket k takes channel 1 to 16, 0 none
  std::array<uint8_t, 16> EmbedRoutes{};   // channel c fed by output socket 1 to 8, 0 passes through
  uint8_t VideoStatus = 0;
  uint8_t VideoFormat = 0;

  void FromBytes(const uint8_t* b);
  void ToBytes(uint8_t* b) const;
};

// A new card's record: input socket k takes channel k + 1, output socket c
// feeds channel c, channels 9 to 16 pass through.
tHDSDIrec NewHDSDIRecord(int Rack, int Slot);

// A change the card reported, to be passed on to the console's peers as
// command 2020/SubID.
struct tHDSDIChange {
  uint16_t SubID;
  int32_t Index;
  int32_t Value;
  bool operator==(const tHDSDIChange&) const = default;
};
// Applies a card message (parameter, value) to the record. Values are held
// to the record's ranges before they are kept, so that nothing out of range
// is stored or passed on; gives the changes to pass on. Parameters 67 and
// 107 (the video status and format) change the record and pass nothing on;
// unknown parameters change nothing.
std::vector<tHDSDIChange> ApplyHDSDICardMessage(tHDSDIrec& Record, uint8_t Parameter, uint8_t Value);

// One card message the console sends: a parameter and its value.
struct tHDSDISend {
  uint8_t Parameter;
  uint8_t Value;
  bool operator==(const tHDSDISend&) const = default;
};
// The card's value of a parameter as the record gives it (the delay pairs
// packed a nibble each, the embed routes as the card numbers them).
uint8_t HDSDICardValue(const tHDSDIrec& Record, uint8_t Parameter);
// A setting of command group 2020 (sub-IDs 1 to 5, 10 to 12) applied to the
// record: Item is the channel (4, 5), the group (10), the input socket (11)
// or the output socket (12) the command names, unused otherwise; values are
// held to the record's ranges. Gives what the card must be told, in order;
// nothing for a value the command ignores.
std::vector<tHDSDISend> ApplyHDSDICommand(tHDSDIrec& Record, uint16_t SubID, int Item, int32_t Value);
// The whole record as the card is sent it, and the parameters the card is
// asked for, both in the card's order.
std::vector<tHDSDISend> HDSDIAllSettings(const tHDSDIrec& Record);
std::vector<uint8_t> HDSDIRequestedParameters();
// The video details the card reports: the frame rate ("25fps drop") from
// the video status, the format's name from the video format (empty when
// not valid or unknown).
std::string HDSDIFrameRateText(uint8_t VideoStatus);
std::string HDSDIFormatText(uint8_t VideoFormat);

// The record of the rack slot in the list, read or written whole; false
// when the list holds none.
bool ReadHDSDIRecord(const tDataList& List, int Rack, int Slot, tHDSDIrec& Record);
bool WriteHDSDIRecord(tDataList& List, const tHDSDIrec& Record);
// A slot that takes an HD-SDI card gets a new record (none when it has
// one); one whose card goes loses it.
void CreateHDSDIRecord(tDataList& List, int Rack, int Slot);
void FreeHDSDIRecord(tDataList& List, int Rack, int Slot);
