/*
 * Translates one HD-SDI card's settings between three forms: the 82-byte list record, the
 * parameter and value bytes exchanged with the card, and the console's own commands. A card
 * message changes the record and yields the changes for the peers; a console command changes the
 * record and yields the messages for the card. Both work on a tHDSDIrec in memory, so a caller
 * reads it from the list first and writes it back afterwards. The values sent are computed from
 * the record, which must therefore be updated before a message is built.
 */
#include "screens/io/model/HDSDIRecord.h"

#include <algorithm>
#include <cstring>

#include "core/lib/KXList.h"

namespace {
// 16-bit fields are stored low byte first whatever the machine: bytes 0x53, 0x01 give 339.
uint16_t Get16(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }
void Put16(uint8_t* b, uint16_t v) {
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
}
// Rack in bits 8 to 15, slot in bits 0 to 7. Changes that concern a channel or group add its
// number from bit 16 up.
int32_t HDSDIIndex(const tHDSDIrec& r) { return int32_t(r.RackSlot >> 8) << 8 | (r.RackSlot & 0xFF); }
// The route commands name a socket as rack x 256 + slot x 8 + socket.
int32_t HDSDISocketIndex(const tHDSDIrec& r, int Socket) {
  // Rack 1, slot 2, socket 3 gives 256 + 2 * 8 + 3 = 275.
  return int32_t(r.RackSlot >> 8) << 8 | ((r.RackSlot & 0xFF) * 8 + Socket);
}
}  // namespace

// Needs 82 readable bytes. Values are taken as stored, without holding them to the ranges. The
// offsets are the session's layout and must match ToBytes.
void tHDSDIrec::FromBytes(const uint8_t* b) {
  Size = Get16(b);
  RackSlot = Get16(b + 2);
  EmbedderEnabled = b[4];
  VideoDelay = b[5];
  VideoDelayOn = b[6];
  AudioDelayOn = b[7];
  for (size_t c = 0; c < 16; ++c) AudioDelayMS[c] = Get16(b + 8 + 2 * c);
  std::memcpy(AudioDelaySamples.data(), b + 40, 16);
  std::memcpy(DeEmbedRoutes.data(), b + 56, 8);
  std::memcpy(EmbedRoutes.data(), b + 64, 16);
  VideoStatus = b[80];
  VideoFormat = b[81];
}

// Writes each of the 82 bytes, so the target needs no clearing beforehand.
void tHDSDIrec::ToBytes(uint8_t* b) const {
  Put16(b, Size);
  Put16(b + 2, RackSlot);
  b[4] = EmbedderEnabled;
  b[5] = VideoDelay;
  b[6] = VideoDelayOn;
  b[7] = AudioDelayOn;
  for (size_t c = 0; c < 16; ++c) Put16(b + 8 + 2 * c, AudioDelayMS[c]);
  std::memcpy(b + 40, AudioDelaySamples.data(), 16);
  std::memcpy(b + 56, DeEmbedRoutes.data(), 8);
  std::memcpy(b + 64, EmbedRoutes.data(), 16);
  b[80] = VideoStatus;
  b[81] = VideoFormat;
}

tHDSDIrec NewHDSDIRecord(int Rack, int Slot) {
  tHDSDIrec r;
  r.RackSlot = uint16_t(Rack << 8 | Slot);
  for (uint8_t k = 0; k < 8; ++k) {
    // De-embed routes count channels from 1 and embed routes count outputs from 1, because 0 means
    // no route in both.
    r.DeEmbedRoutes[k] = uint8_t(k + 1);
    r.EmbedRoutes[k] = uint8_t(k + 1);
  }
  return r;
}

// Each branch compares with the record before storing, so a message that repeats the present state
// gives no change and the peers hear nothing twice.
std::vector<tHDSDIChange> ApplyHDSDICardMessage(tHDSDIrec& r, uint8_t P, uint8_t V) {
  std::vector<tHDSDIChange> out;
  const int32_t index = HDSDIIndex(r);
  // The low byte and the high nibble of a delay arrive in separate messages, and each is merged
  // with the stored other part. The merged value is held to the limit: a stored 255 that gets high
  // nibble 1 becomes 511 and is kept as 339.
  auto delayMS = [&](size_t c, uint16_t ms) {
    ms = std::min(ms, tHDSDIrec::kMaxAudioDelayMS);
    if (ms == r.AudioDelayMS[c]) return;
    r.AudioDelayMS[c] = ms;
    out.push_back({4, int32_t(c) << 16 | index, ms});
  };
  auto delaySamples = [&](size_t c, uint8_t samples) {
    samples = std::min(samples, tHDSDIrec::kMaxAudioDelaySamples);
    if (samples == r.AudioDelaySamples[c]) return;
    r.AudioDelaySamples[c] = samples;
    out.push_back({5, int32_t(c) << 16 | index, samples});
  };
  if (P == 0) {
    // Only bit 5 counts. The values this console sends agree with that: 225 has the bit set, 193
    // has it clear.
    const uint8_t on = (V >> 5) & 1;
    if (on != r.AudioDelayOn) {
      r.AudioDelayOn = on;
      out.push_back({3, index, on});
    }
  } else if (P == 1) {
    // The four group switches sit in the high nibble. Going from groups 0011 to 0101 reports group
    // 1 off and group 2 on (counted from 0).
    const uint8_t groups = V >> 4;
    for (int g = 0; g < 4; ++g) {
      const int bit = (groups >> g) & 1;
      if (bit != ((r.EmbedderEnabled >> g) & 1)) out.push_back({10, g << 16 | index, bit});
    }
    // Stored after the loop, which still needs the old switches to find the differences.
    r.EmbedderEnabled = groups;
  } else if (P == 5) {
    // Delay and switch share one byte: 133 means 5 frames, switched on. They are compared apart,
    // so one message can give two changes.
    const uint8_t frames = V % 16;
    const uint8_t on = V > 127;
    if (frames != r.VideoDelay) {
      r.VideoDelay = frames;
      out.push_back({1, index, frames});
    }
    if (on != r.VideoDelayOn) {
      r.VideoDelayOn = on;
      out.push_back({2, index, on});
    }
  } else if (P >= 8 && P <= 15) {
    const size_t k = P - 8;
    // Two channels share a byte, the even one in the low nibble, in steps of 3 samples: 0x21 gives
    // 3 and 6. The highest nibble, 15, gives exactly the limit of 45.
    delaySamples(2 * k, uint8_t((V % 16) * 3));
    delaySamples(2 * k + 1, uint8_t((V / 16) * 3));
  } else if (P >= 16 && P <= 23) {
    const size_t k = P - 16;
    // A channel index past the sixteenth is held to the last channel.
    const uint8_t channel = uint8_t(std::min<int>(V + 1, tHDSDIrec::kChannels));
    if (channel != r.DeEmbedRoutes[k]) {
      r.DeEmbedRoutes[k] = channel;
      out.push_back({11, HDSDISocketIndex(r, int(k)), channel});
    }
  } else if (P >= 32 && P <= 47) {
    const size_t c = P - 32;
    // Replaces the low byte only; the high part stays until its own message comes.
    delayMS(c, uint16_t((r.AudioDelayMS[c] & 0xFF00) | V));
  } else if (P >= 48 && P <= 63) {
    const size_t c = P - 48;
    const uint8_t was = r.EmbedRoutes[c];
    // 16 to 23 name output sockets 1 to 8; any other value means that the channel passes through.
    // For channel index 3, value 18 stores output 3 and reports socket index 2 with value 4.
    if (V >= 16 && V <= 23) {
      const uint8_t output = uint8_t(V - 15);
      if (output != was) {
        r.EmbedRoutes[c] = output;
        out.push_back({12, HDSDISocketIndex(r, V - 16), int32_t(c) + 1});
      }
    } else if (was != 0) {
      r.EmbedRoutes[c] = 0;
      // A route that ends is reported on the socket that fed the channel until now, with the
      // channel negated. ApplyHDSDICommand reads the sign of sub-ID 12 the same way.
      out.push_back({12, HDSDISocketIndex(r, was - 1), -(int32_t(c) + 1)});
    }
  } else if (P == 67) {
    r.VideoStatus = V;
  } else if (P == 107) {
    r.VideoFormat = V;
  } else if (P >= 88 && P <= 95) {
    const size_t k = P - 88;
    // The high nibbles of two neighbouring channels share a byte; each is joined to the low byte
    // its channel already has.
    delayMS(2 * k, uint16_t((V % 16) << 8 | (r.AudioDelayMS[2 * k] & 0xFF)));
    delayMS(2 * k + 1, uint16_t((V / 16) << 8 | (r.AudioDelayMS[2 * k + 1] & 0xFF)));
  }
  return out;
}

namespace {
constexpr uint8_t kAudioDelaySwitch = 0, kEmbedders = 1, kVideoDelay = 5, kSampleDelays = 8, kDeEmbedders = 16,
                  kDelayLow = 32, kEmbedChannels = 48, kVideoStatus = 67, kDelayHigh = 88, kVideoFormat = 107,
                  kDelayDone = 127;
constexpr uint8_t kDelayOn = 225, kDelayOff = 193;
uint8_t Packed(unsigned Low, unsigned High) { return uint8_t((Low & 0x0F) | (High & 0x0F) << 4); }
// Below 0 toggles, otherwise on for anything but 0.
uint8_t Switched(uint8_t Was, int32_t Value) { return Value < 0 ? uint8_t(!Was) : uint8_t(Value != 0); }
}  // namespace

// The inverse of the decoding in ApplyHDSDICardMessage, so both must change together. A parameter
// not listed here gives 0.
uint8_t HDSDICardValue(const tHDSDIrec& r, uint8_t P) {
  if (P == kAudioDelaySwitch) return r.AudioDelayOn ? kDelayOn : kDelayOff;
  if (P == kEmbedders) return uint8_t(r.EmbedderEnabled << 4);
  if (P == kVideoDelay) return uint8_t((r.VideoDelay & 0x0F) | (r.VideoDelayOn ? 128 : 0));
  if (P >= kSampleDelays && P < kSampleDelays + 8) {
    const size_t k = P - kSampleDelays;
    // Whole steps of 3, rounded down: 10 samples go out as 3, which would read back as 9.
    return Packed(r.AudioDelaySamples[2 * k] / 3u, r.AudioDelaySamples[2 * k + 1] / 3u);
  }
  // The card counts channels from 0. A route of 0 would wrap to 255, so both senders skip sockets
  // without a route.
  if (P >= kDeEmbedders && P < kDeEmbedders + 8) return uint8_t(r.DeEmbedRoutes[P - kDeEmbedders] - 1);
  // The cast keeps the low byte: 339 is 0x153, so 0x53 goes here and 1 goes into the kDelayHigh
  // nibble.
  if (P >= kDelayLow && P < kDelayLow + 16) return uint8_t(r.AudioDelayMS[P - kDelayLow]);
  if (P >= kEmbedChannels && P < kEmbedChannels + 16) {
    const size_t c = P - kEmbedChannels;
    // A channel that passes through is sent its own index, which is below 16 and so reads back as
    // no route. Outputs 1 to 8 become 16 to 23.
    return r.EmbedRoutes[c] == 0 ? uint8_t(c) : uint8_t(15 + r.EmbedRoutes[c]);
  }
  if (P >= kDelayHigh && P < kDelayHigh + 8) {
    const size_t k = P - kDelayHigh;
    return Packed(r.AudioDelayMS[2 * k] >> 8u, r.AudioDelayMS[2 * k + 1] >> 8u);
  }
  if (P == kVideoStatus) return r.VideoStatus;
  if (P == kVideoFormat) return r.VideoFormat;
  return 0;
}

std::vector<tHDSDISend> ApplyHDSDICommand(tHDSDIrec& r, uint16_t SubID, int Item, int32_t Value) {
  std::vector<tHDSDISend> out;
  // Takes the value from the record at the moment of the call, so each case changes the record
  // first.
  auto send = [&](uint8_t P) { out.push_back({P, HDSDICardValue(r, P)}); };
  const bool channel = Item >= 0 && Item < tHDSDIrec::kChannels;
  switch (SubID) {
    case 1:
      r.VideoDelay = uint8_t(std::clamp<int32_t>(Value, 0, tHDSDIrec::kMaxVideoDelay));
      // The frames and the switch travel in the same parameter, so sub-IDs 1 and 2 both send it
      // whole.
      send(kVideoDelay);
      break;
    case 2:
      r.VideoDelayOn = Switched(r.VideoDelayOn, Value);
      send(kVideoDelay);
      break;
    case 3:
      r.AudioDelayOn = Switched(r.AudioDelayOn, Value);
      send(kAudioDelaySwitch);
      break;
    case 4:
      if (!channel) break;
      r.AudioDelayMS[size_t(Item)] = uint16_t(std::clamp<int32_t>(Value, 0, tHDSDIrec::kMaxAudioDelayMS));
      send(uint8_t(kDelayLow + Item));
      // The high nibble is shared with the neighbouring channel, whose part is sent again
      // unchanged. Item 5 sends parameters 37 and 90, then kDelayDone.
      send(uint8_t(kDelayHigh + Item / 2));
      out.push_back({kDelayDone, 0});
      break;
    case 5:
      if (!channel) break;
      r.AudioDelaySamples[size_t(Item)] = uint8_t(std::clamp<int32_t>(Value, 0, tHDSDIrec::kMaxAudioDelaySamples));
      send(uint8_t(kSampleDelays + Item / 2));
      out.push_back({kDelayDone, 0});
      break;
    case 10:
      // The record holds four groups; any other changes nothing, though
      // the card still hears the groups as they are.
      if (Item >= 0 && Item < 4) {
        const uint8_t bit = uint8_t(1u << Item);
        // Given the group's present state, a negative Value flips just this bit.
        if (Switched((r.EmbedderEnabled & bit) != 0, Value))
          r.EmbedderEnabled |= bit;
        else
          r.EmbedderEnabled &= uint8_t(~bit);
      }
      send(kEmbedders);
      break;
    case 11:
      if (Item < 0 || Item > 7 || Value < 0 || Value > tHDSDIrec::kChannels) break;
      r.DeEmbedRoutes[size_t(Item)] = uint8_t(Value);
      // Value 0 is kept in the record only; the card is sent nothing, as its channel numbers have
      // none for no route.
      if (Value != 0) send(uint8_t(kDeEmbedders + Item));
      break;
    case 12: {
      if (Item < 0 || Item > 7 || Value > tHDSDIrec::kChannels || Value < -tHDSDIrec::kChannels || Value == 0) break;
      const uint8_t output = uint8_t(Item + 1);
      if (Value > 0) {
        // The new route is set and sent first, then other channels fed by the same output are
        // released, so that one output feeds one channel.
        r.EmbedRoutes[size_t(Value - 1)] = output;
        send(uint8_t(kEmbedChannels + Value - 1));
        for (int c = 0; c < tHDSDIrec::kChannels; ++c)
          if (c != Value - 1 && r.EmbedRoutes[size_t(c)] == output) {
            r.EmbedRoutes[size_t(c)] = 0;
            send(uint8_t(kEmbedChannels + c));
          }
      } else if (r.EmbedRoutes[size_t(-Value - 1)] == output) {
        // Released only if this output feeds the channel, so a late command cannot cut another
        // output's route. Value -4 means channel index 3, parameter 51.
        r.EmbedRoutes[size_t(-Value - 1)] = 0;
        send(uint8_t(kEmbedChannels - Value - 1));
      }
      break;
    }
    default:
      break;
  }
  return out;
}

// Both halves of each delay go out before kDelayDone, as in ApplyHDSDICommand. The video status
// and format are left out, since the card reports them.
std::vector<tHDSDISend> HDSDIAllSettings(const tHDSDIrec& r) {
  std::vector<tHDSDISend> out;
  auto send = [&](int P) { out.push_back({uint8_t(P), HDSDICardValue(r, uint8_t(P))}); };
  send(kVideoDelay);
  send(kEmbedders);
  for (int k = 0; k < 8; ++k) {
    send(kSampleDelays + k);
    send(kDelayHigh + k);
  }
  for (int c = 0; c < 16; ++c) send(kDelayLow + c);
  out.push_back({kDelayDone, 0});
  send(kAudioDelaySwitch);
  for (int k = 0; k < 8; ++k)
    if (r.DeEmbedRoutes[size_t(k)] != 0) send(kDeEmbedders + k);
  for (int c = 0; c < 16; ++c) send(kEmbedChannels + c);
  return out;
}

// Unlike HDSDIAllSettings, this asks for the video status and format as well and for all eight
// de-embed sockets, 61 parameters in all.
std::vector<uint8_t> HDSDIRequestedParameters() {
  std::vector<uint8_t> out{kAudioDelaySwitch, kEmbedders, kVideoFormat, kVideoStatus, kVideoDelay};
  for (int k = 0; k < 8; ++k) {
    out.push_back(uint8_t(kSampleDelays + k));
    out.push_back(uint8_t(kDelayHigh + k));
  }
  for (int c = 0; c < 16; ++c) out.push_back(uint8_t(kDelayLow + c));
  for (int k = 0; k < 8; ++k) out.push_back(uint8_t(kDeEmbedders + k));
  for (int c = 0; c < 16; ++c) out.push_back(uint8_t(kEmbedChannels + c));
  return out;
}

std::string HDSDIFrameRateText(uint8_t VideoStatus) {
  static const char* const kRates[5] = {"24fps", "25fps", "30fps", "50fps", "60fps"};
  const int code = VideoStatus & 0x0F;
  // Two codes share each rate, so ten codes cover the five entries; a higher one would run past
  // the table. Code 3 gives "25fps", code 2 "25fps drop".
  if (code > 9) return {};
  std::string text = kRates[code / 2];
  // Bit 0 clear marks a drop-frame rate.
  if ((VideoStatus & 1) == 0) text += " drop";
  return text;
}

std::string HDSDIFormatText(uint8_t VideoFormat) {
  static const char* const kFormats[49] = {
      "296M, 1280x720/60",
      "296M, 1280x720/60 EM",
      "296M, 1280x720/30",
      "296M, 1280x720/30 EM",
      "296M, 1280x720/50",
      "296M, 1280x720/50 EM",
      "296M, 1280x720/25",
      "296M, 1280x720/25 EM",
      "296M, 1280x720/24",
      "296M, 1280x720/24 EM",
      "274M, 1920x1080/60(2:1)",
      "274M, 1920x1080/30",
      "274M, 1920x1080/50(2:1)",
      "274M, 1920x1080/25",
      "274M, 1920x1080/25 EM",
      "274M, 1920x1080/25 PsF EM",
      "274M, 1920x1080/24",
      "274M, 1920x1080/24 PsF",
      "274M, 1920x1080/24 EM",
      "274M, 1920x1080/24 PsF EM",
      "295M, 1920x1080/50(2:1)",
      "260M, 1920x1035/60(2:1)",
      "125M, 1440x487/60(2:1)",
      "125M, 1440x507/60(2:1)",
      "ITU-R BT.656 1440x576/50(2:1)",
      "125M, 525-line 487 generic",
      "ITU-R BT.656 625-line generic",
      "125M, 525-line 507 generic",
      "",
      "HD unknown",
      "SD unknown",
      "",
      "425M (4:4:4), 1280x720/60",
      "",
      "",
      "",
      "425M (4:4:4), 1280x720/50",
      "",
      "425M (4:4:4), 1280x720/25",
      "",
      "425M (4:4:4), 1280x720/24",
      "",
      "425M (4:4:4), 1920x1080/60(2:1)",
      "425M (4:2:2), 1920x1080/60",
      "425M (4:4:4), 1920x1080/50(2:1)",
      "425M (4:2:2), 1920x1080/50",
      "",
      "",
      "425M (4:4:4), 1920x1080/24",
  };
  const int index = VideoFormat & 0x3F;
  // Bit 7 must be set for the format to count, and the low six bits choose the entry: 141 gives
  // entry 13. They can reach 63, hence the check against the last entry, 48.
  if ((VideoFormat & 0x80) == 0 || index > 48) return {};
  return kFormats[index];
}

bool ReadHDSDIRecord(const tDataList& List, int Rack, int Slot, tHDSDIrec& Record) {
  const auto* b = static_cast<const uint8_t*>(List.FindItem(uint16_t(Rack << 8 | Slot)));
  // A shorter record would be read past its end. On false, Record is left untouched.
  if (!b || tDataList::RecordSize(b) < tHDSDIrec::kSize) return false;
  Record.FromBytes(b);
  return true;
}

bool WriteHDSDIRecord(tDataList& List, const tHDSDIrec& Record) {
  // The record's own RackSlot is the key, so changing it would write to another slot's record. No
  // record is created here.
  auto* b = static_cast<uint8_t*>(List.FindItem(Record.RackSlot));
  if (!b || tDataList::RecordSize(b) < tHDSDIrec::kSize) return false;
  Record.ToBytes(b);
  return true;
}

void CreateHDSDIRecord(tDataList& List, int Rack, int Slot) {
  const uint16_t key = uint16_t(Rack << 8 | Slot);
  // An existing record keeps its settings, so the call can be repeated.
  if (List.FindItem(key)) return;
  NewHDSDIRecord(Rack, Slot).ToBytes(static_cast<uint8_t*>(List.CreateItem(tHDSDIrec::kSize, key)));
}

void FreeHDSDIRecord(tDataList& List, int Rack, int Slot) {
  if (void* item = List.FindItem(uint16_t(Rack << 8 | Slot))) List.FreeItem(item);
}
