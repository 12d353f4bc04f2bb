// What a partial load takes from a session file: the console-wide filter
// that the partial-load panel edits (it outlives every session), and the
// routine that applies a file's chosen IO and channels to the running
// console. The sections themselves are read by the session loader, which
// takes only the filtered ones while a partial load is pending.
// GUI thread only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

// Filter elements: a section tag stands for itself; 176 + T for the
// channels of channel type T.
namespace loadel {
constexpr int First = 176;
constexpr int Last = 255;
constexpr int Inputs = 177;
constexpr int MatrixInputs = 191;
constexpr int MatrixOutputs = 192;
constexpr int GraphicEQs = 193;
constexpr int Multis = 194;
constexpr int LastChannelElement = 200;
constexpr int AudioIO = 246;
}  // namespace loadel

struct tSaveLoadFilter {
  static constexpr int kRangeGroups = 25;
  std::bitset<loadel::Last - loadel::First + 1> Elements;
  // From and to channel numbers (1-based) of channel groups 1 to 25.
  std::array<std::array<uint16_t, 2>, kRangeGroups> Ranges{};

  bool Has(int Element) const;
  void Add(int Element);
  void Remove(int Element);
  // Any element from Lo to Hi is set.
  bool AnyOf(int Lo, int Hi) const;
  // Channel number n (1-based) of group G lies in the chosen range.
  bool InRange(int Group, int n) const;
};
extern tSaveLoadFilter SaveLoadFilter;
// A partial load is running: the session loader takes only the filtered
// sections and leaves the console tree in place.
extern bool PartialLoadPending;

// Applies the file's chosen IO (rack table, HD-SDI list, socket group lists
// and the socket groups' names) and the chosen channels' stored values to
// the running console. All of it is read first: a file that fails part way
// changes nothing. Result 0, a header result (13, 14) or an error code;
// ErrorText receives the failure's text.
int PartialLoadChannels(const std::string& FileName, std::string* ErrorText = nullptr);
