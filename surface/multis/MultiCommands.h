// Command group 407: the multi channels' commands. A multi is a channel of
// channel group 18 (IDs 0x1200 + n) whose members are input channels that
// carry its ID and their member index; the commands create a multi, set its
// mode, delete an empty one and choose the member whose controls its
// strips show. Every handler passes a change made here on to the peers; a
// peer's change is not passed on again.
//
// GUI thread only.
#pragma once

#include <cstdint>

class tChannel;

enum : uint16_t {
  kMultiCommand = 407,
  kMultiOnTop = 1,
  kMultiCreate = 10,
  kMultiMode = 11,
  kMultiDelete = 19,
};

// 407/10: an existing multi only takes the mode; otherwise the multi is
// added to channel group 18, which is made (holding that multi) when the
// console has none yet. An ID outside the multis' range is ignored.
void CreateMultiChannel(int32_t ID, int32_t Mode, bool Local);
// 407/11: the multi's mode; the member on top falls back to the first when
// it is not below the member count, and its strips show it again.
void SetMultiChannelMode(int32_t ID, int32_t Mode, bool Local);
// 407/19: deletes a multi without members: its fader strips are taken off
// the banks first. One with members, or none at all, is left alone.
void DeleteMultiChannel(int32_t ID, bool Local);
// 407/1: the member whose controls the strips of a multi (or of a surround
// aux or group buss) show; each strip screen of the channel is bound again.
void SelectMultiOnTop(int32_t ID, int32_t Member, bool Local);

// The multi with that ID, or none.
tChannel* FindMulti(int32_t ID);

// Registers group 407 (the program's start).
void RegisterMultiCommands();
